/*
 * Gives each test suite a fresh database on a MariaDB server. Server::instance resolves the
 * server's port once per process, from CR_TEST_PORT or by starting a private server through a
 * script. A TestDb creates a database named after the suite and the process id and loads the
 * schema file into it. It can also convert the database to latin1, or create a user limited to
 * data statements. options() is the one place connection settings are built, used by connect(), by
 * startDataModule's global settings and by callers such as the link-cut loop. Every other helper
 * runs on the admin connection. The destructor drops the database and user.
 */
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <stdexcept>

#include "core/settings.h"

namespace crtest {

namespace {
// The environment wins over the path compiled in as CR_SOURCE_DIR_DEFAULT.
QString sourceDir() {
    const QString d = qEnvironmentVariable("CR_SOURCE_DIR");
    if (!d.isEmpty()) return d;
    return QStringLiteral(CR_SOURCE_DIR_DEFAULT);
}

// Statements must end with ';' at a line end, because the text is split on ";\n". Lines whose
// trimmed text starts with "--" are dropped, and a trailing ';' left on the last statement is
// stripped. For example, "CREATE TABLE a (x INT);\n-- note\nCREATE TABLE b (y INT);\n" gives two
// statements.
QStringList schemaStatements() {
    QString path = qEnvironmentVariable("CR_SCHEMA");
    if (path.isEmpty()) path = sourceDir() + QStringLiteral("/data/schema.sql");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    const QString text = QString::fromUtf8(f.readAll());
    QStringList out;
    for (const QString &s : text.split(QStringLiteral(";\n"))) {
        QString t;
        for (const QString &line : s.split(u'\n'))
            if (!line.trimmed().startsWith(QLatin1String("--"))) t += line + u'\n';
        if (!t.trimmed().isEmpty()) out.append(t.trimmed().remove(QRegularExpression(";$")));
    }
    return out;
}
}  // namespace

const Server &Server::instance() {
    // A function-local static is initialized once even with several threads, so the server starts
    // at most once per process. If initialization throws, the next call tries again.
    static Server s = [] {
        Server srv;
        srv.port = qEnvironmentVariableIntValue("CR_TEST_PORT");
        // The script is expected to print the port on stdout, and it gets up to 120 s. A port of
        // 0, from no output or a failed start, throws with the script's stderr.
        if (srv.port == 0) {
            const QString dir = QDir::tempPath() + QStringLiteral("/cr-testdb-standalone");
            QProcess p;
            p.start(QStringLiteral("bash"),
                    {sourceDir() + QStringLiteral("/scripts/mariadb-private.sh"),
                     QStringLiteral("start"), dir});
            p.waitForFinished(120000);
            srv.port = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toInt();
            if (srv.port == 0)
                throw std::runtime_error("private MariaDB did not start: " +
                                         p.readAllStandardError().toStdString());
        }
        return srv;
    }();
    return s;
}

cr::ConnectionOptions TestDb::options(const QString &database) const {
    cr::ConnectionOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port();
    o.database = database;
    o.lossPolicy = false;  // a suite that tests the policy sets it itself
    // Only the suite's own database gets the limited user. The admin connection, which names no
    // database, keeps the options' default credentials.
    if (!m_user.isEmpty() && database == m_name) {
        o.user = m_user;
        o.password = m_password;
    }
    // CR_TEST_TLS_CA: every connection is TLS, verified against that CA.
    o.tlsCaFile = qEnvironmentVariable("CR_TEST_TLS_CA");
    o.tls = !o.tlsCaFile.isEmpty();
    return o;
}

TestDb::TestDb(const QString &name) {
    // The pid in the name keeps test processes apart. Dropping first removes a leftover from an
    // earlier run that had the same pid.
    m_name = QStringLiteral("t_%1_%2").arg(name.toLower()).arg(QCoreApplication::applicationPid());
    m_admin = cr::makeConnection(options(QString()), QStringLiteral("admin_") + m_name);
    m_admin->open();
    m_admin->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
    m_admin->execute(QStringLiteral("CREATE DATABASE `%1`").arg(m_name));
    // USE makes the schema's unqualified CREATE statements land in the new database.
    m_admin->execute(QStringLiteral("USE `%1`").arg(m_name));
    for (const QString &s : schemaStatements()) m_admin->execute(s);
    // CR_TEST_CHARSET=latin1 gives the legacy schema of the shops' servers.
    const QString charset = qEnvironmentVariable("CR_TEST_CHARSET");
    if (charset == QLatin1String("latin1")) {
        m_admin->execute(
            QStringLiteral("ALTER DATABASE `%1` CHARACTER SET latin1 COLLATE latin1_swedish_ci")
                .arg(m_name));
        // ALTER DATABASE only changes the default for tables created later, so each existing table
        // is converted too.
        const cr::ResultSet tables = m_admin->select(QStringLiteral("SHOW TABLES"));
        for (const cr::Row &t : tables.rows)
            m_admin->execute(QStringLiteral("ALTER TABLE `%1` CONVERT TO CHARACTER SET latin1 "
                                            "COLLATE latin1_swedish_ci")
                                 .arg(t.value(0, tables.columns[0]).toString()));
    }
    if (qEnvironmentVariable("CR_TEST_LEAST_PRIVILEGE") == QLatin1String("1")) {
        // The static serial gives a second TestDb in the same process its own user name.
        static int serial = 0;
        m_user = QStringLiteral("crlp_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        m_password = QUuid::createUuid().toString(QUuid::Id128);
        m_admin->execute(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(m_user));
        m_admin->execute(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'")
                             .arg(m_user, m_password));
        // The user can read and change rows and create temporary tables, so any schema change the
        // program tries fails in this mode.
        m_admin->execute(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE TEMPORARY "
                                        "TABLES ON `%1`.* TO '%2'@'127.0.0.1'")
                             .arg(m_name, m_user));
    }
}

TestDb::~TestDb() {
    try {
        // A destructor must not throw, so cleanup errors are ignored.
        m_admin->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
        if (!m_user.isEmpty())
            m_admin->execute(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(m_user));
    } catch (...) {
    }
}

// An empty name gets a random one, so connection names stay unique.
std::unique_ptr<cr::Connection> TestDb::connect(const QString &connName) const {
    auto c = cr::makeConnection(
        options(m_name), connName.isEmpty() ? QUuid::createUuid().toString(QUuid::Id128) : connName);
    c->open();
    return c;
}

std::unique_ptr<cr::TDM> TestDb::startDataModule() const {
    // These values go into the process-wide settings, which the data module reads in initialize().
    // They mirror what options() gives for this database.
    cr::settings().servidor = QStringLiteral("127.0.0.1");
    cr::settings().porta = port();
    cr::settings().banco = m_name;
    cr::settings().usuarioBanco = m_user;
    cr::settings().senhaBanco = m_password;
    cr::settings().certificadosBanco = qEnvironmentVariable("CR_TEST_TLS_CA");
    cr::settings().tlsBanco = !cr::settings().certificadosBanco.isEmpty();
    auto dm = std::make_unique<cr::TDM>();
    // The module is installed with setDM before initialize() runs, while the caller owns it
    // through the returned pointer.
    cr::setDM(dm.get());
    dm->initialize();
    return dm;
}

void TestDb::exec(const QString &sql) { m_admin->execute(sql); }

// KILL CONNECTION ends that server session from the server side, as if the server dropped the
// link.
void TestDb::kill(unsigned long threadId) {
    m_admin->execute(QStringLiteral("KILL CONNECTION %1").arg(threadId));
}

cr::ResultSet TestDb::query(const QString &sql) { return m_admin->select(sql); }

// No rows gives an empty QVariant. Otherwise the result is the first column of the first row.
QVariant TestDb::scalar(const QString &sql) {
    const cr::ResultSet rs = m_admin->select(sql);
    if (rs.rows.isEmpty()) return {};
    return rs.rows[0].value(0, rs.columns[0]);
}

}  // namespace crtest
