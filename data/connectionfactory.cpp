#include "data/connectionfactory.h"

#include "core/settings.h"

namespace cr {

QString databaseUser() { return QStringLiteral("root"); }
QString databasePassword() { return QStringLiteral("kqv7315"); }

int &ConnectionLostCount() {
    static int count = 0;
    return count;
}

Connection::LostAction connectionLostPolicy() {
    int &n = ConnectionLostCount();
    if (n < 5) {
        ++n;
        return Connection::LostAction::ReconnectExecute;
    }
    n = 0;
    return Connection::LostAction::Raise;
}

ConnectionOptions connectionOptions(const Settings &s) {
    ConnectionOptions o;
    o.host = s.servidor;
    o.port = s.porta;
    o.database = s.banco;
    o.readTimeout = s.tempoLimite;
    o.writeTimeout = s.tempoLimite;
    return o;
}

void configureConnection(Connection &c, const ConnectionOptions &o) {
    c.setHost(o.host);
    c.setPort(o.port);
    c.setDatabase(o.database);
    c.setUserName(databaseUser());
    c.setPassword(databasePassword());
    c.setConnectTimeout(o.connectTimeout);
    c.setReadWriteTimeouts(o.readTimeout, o.writeTimeout);
    c.onConnectionLost = o.lossPolicy ? std::function<Connection::LostAction()>(connectionLostPolicy)
                                      : std::function<Connection::LostAction()>();
}

std::unique_ptr<Connection> makeConnection(const ConnectionOptions &o, const QString &name,
                                           QObject *parent) {
    auto c = std::make_unique<Connection>(name, parent);
    configureConnection(*c, o);
    return c;
}

std::unique_ptr<Connection> makeSiblingConnection(const Connection &source, const QString &name,
                                                  QObject *parent) {
    auto c = std::make_unique<Connection>(name, parent);
    c->copySettingsFrom(source);
    return c;
}

}  // namespace cr
