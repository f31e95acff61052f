#pragma once

#include <QString>
#include <memory>

#include "data/connection.h"
#include "data/connectionfactory.h"
#include "data/tdm.h"

namespace crtest {

// The private server of this test run. scripts/test.sh starts it and passes
// CR_TEST_PORT; a suite run on its own starts one in the build folder.
struct Server {
    int port = 0;
    static const Server &instance();
};

// A fresh database made from data/schema.sql, dropped when this goes away.
class TestDb {
public:
    explicit TestDb(const QString &name);
    ~TestDb();
    const QString &name() const { return m_name; }
    int port() const { return Server::instance().port; }

    // How the program would reach this database (no loss policy). With
    // CR_TEST_LEAST_PRIVILEGE=1 the program's account is one of its own with
    // only SELECT, INSERT, UPDATE, DELETE and CREATE TEMPORARY TABLES on this
    // database; fixtures (exec, query) still run as the administrator.
    cr::ConnectionOptions options(const QString &database) const;
    // A new connection to this database, as the program makes it.
    std::unique_ptr<cr::Connection> connect(const QString &connName = {}) const;
    // The program's data module on this database, as start-up makes it:
    // the settings point here (the suite sets the rest before), the module
    // is initialised and installed as the current one.
    std::unique_ptr<cr::TDM> startDataModule() const;
    // Runs statements as the administrator (another session).
    void exec(const QString &sql);
    // Kills the session with this server thread id.
    void kill(unsigned long threadId);
    cr::ResultSet query(const QString &sql);
    QVariant scalar(const QString &sql);

private:
    QString m_name;
    QString m_user, m_password;  // the least-privilege account, if any
    std::unique_ptr<cr::Connection> m_admin;
};

}  // namespace crtest
