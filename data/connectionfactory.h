#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "data/connection.h"

namespace cr {

struct Settings;

// The suite's fixed database login: every program of the suite logs in so.
QString databaseUser();
QString databasePassword();

// Connection losses over the life of the process; only the loss policy
// touches it.
int &ConnectionLostCount();

// The loss policy: five losses are overcome by reconnecting and running the
// failed operation again, the sixth is raised and the count starts over.
Connection::LostAction connectionLostPolicy();

// Everything a connection is built from.
struct ConnectionOptions {
    QString host;
    int port = 0;
    QString database;
    int connectTimeout = 10;  // seconds to reach the server
    int readTimeout = 60;     // seconds a silent server may keep a statement waiting
    int writeTimeout = 60;
    bool lossPolicy = true;   // the program's policy; off: every loss is raised
    QString user = databaseUser();
    QString password = databasePassword();
    bool tls = false;   // TLS with the server's certificate and name verified
    QString tlsCaFile;  // PEM of trusted CAs; empty: the system's
    // A setting that forbids connecting (an invalid TLSBANCO): every open
    // fails with this text and nothing reaches the server.
    QString refusal;
};

// The sentence for a TLSBANCO value other than 1, 0 or empty.
QString invalidTlsSettingMessage();

// The options the program uses, from the settings of Admin.ini.
ConnectionOptions connectionOptions(const Settings &s);

// Applies the options and the credentials to a connection (closed or not;
// they take effect at the next connect).
void configureConnection(Connection &c, const ConnectionOptions &o);

// A new connection, configured but not yet open.
std::unique_ptr<Connection> makeConnection(const ConnectionOptions &o, const QString &name,
                                           QObject *parent = nullptr);

// A second session of the same login as `source` (the background
// refresh): same settings, losses raised to the caller, who hands them to
// the loss policy on the window's thread.
std::unique_ptr<Connection> makeSiblingConnection(const Connection &source, const QString &name,
                                                  QObject *parent = nullptr);

}  // namespace cr
