/*
 * Turns the program's settings into connection options, applies them to a Connection and supplies
 * the loss policy that Connection calls when the server link drops. connectionOptions() reads the
 * settings, configureConnection() or makeConnection() push the options onto a connection, and the
 * policy keeps its state in one process-wide counter.
 */
#include "data/connectionfactory.h"

#include "core/settings.h"

namespace cr {

QString databaseUser() { return QStringLiteral("root"); }
QString databasePassword() { return QStringLiteral("kqv7315"); }

QString invalidTlsSettingMessage() {
    return QStringLiteral("Valor inválido em [LOCAL] TLSBANCO: use 1 ou 0.");
}

// A function-local static, so the single counter is created on first use and shared by every
// connection that uses the policy.
int &ConnectionLostCount() {
    static int count = 0;
    return count;
}

// With the counter at 0, calls one to five return ReconnectExecute and leave it at 1 to 5. The
// sixth call finds 5, resets it to 0 and returns Raise, so the seventh loss starts a new run of
// five.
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
    // One setting limits both directions.
    o.readTimeout = s.tempoLimite;
    o.writeTimeout = s.tempoLimite;
    // No account of its own: the suite's, exactly as before.
    if (!s.usuarioBanco.isEmpty()) {
        o.user = s.usuarioBanco;
        o.password = s.senhaBanco;
    } else if (s.senhaBancoSet) {
        o.password = s.senhaBanco;
    }
    o.tls = s.tlsBanco;
    o.tlsCaFile = s.certificadosBanco;
    // The TLS choice is still copied, but the refusal makes every open fail before anything is
    // sent.
    if (!s.tlsBancoValido) o.refusal = invalidTlsSettingMessage();
    return o;
}

void configureConnection(Connection &c, const ConnectionOptions &o) {
    c.setHost(o.host);
    c.setPort(o.port);
    c.setDatabase(o.database);
    c.setUserName(o.user);
    c.setPassword(o.password);
    c.setTls(o.tls, o.tlsCaFile);
    c.setRefusal(o.refusal);
    c.setConnectTimeout(o.connectTimeout);
    c.setReadWriteTimeouts(o.readTimeout, o.writeTimeout);
    // An empty function leaves the connection at its default answer to a loss, which is Raise.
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
    // copySettingsFrom() does not take the loss handling, so this connection's onConnectionLost
    // stays unset and each loss is raised to its caller.
    c->copySettingsFrom(source);
    return c;
}

}  // namespace cr
