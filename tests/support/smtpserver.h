/*
 * Starts a local mail server as a child process and gives a test its port, the messages it
 * received, and email settings that reach it. The usual order is: make a certificate with
 * makeCertificate, start SmtpServer with it, then pass the same certificate to settings() so the
 * client trusts the server. The constructor blocks until the script prints "ready <port>". The
 * destructor kills the process. messages() reads what the script wrote as JSON files under the
 * given directory.
 */
#pragma once

// A real local mail server for the notice tests: scripts/smtp-server.py
// (Debian's python3-aiosmtpd) with implicit TLS and a login, on 127.0.0.1,
// using a self-signed certificate the test makes with openssl.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/settings.h"

namespace crtest {

// When CR_SOURCE_DIR is unset this falls back to the working directory, so the script path only
// resolves if the test runs from the source tree.
inline QString sourceDirectory() {
    const QString d = qEnvironmentVariable("CR_SOURCE_DIR");
    return d.isEmpty() ? QDir::currentPath() : d;
}

// A self-signed certificate for 127.0.0.1: <dir>/<name>.pem and its key.
inline QString makeCertificate(const QString &dir, const QString &name) {
    // The key file sits beside the certificate with the same name, which is what the SmtpServer
    // constructor relies on when it derives the key path.
    const QString cert = dir + QLatin1Char('/') + name + QStringLiteral(".pem");
    const QString key = dir + QLatin1Char('/') + name + QStringLiteral(".key");
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // -nodes leaves the key unencrypted, so the server script can load it without a passphrase.
    // This throws if openssl exits non-zero or takes over 60 s.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error("openssl could not make a certificate");
    return cert;
}

class SmtpServer {
public:
    static constexpr const char *kUser = "avisos@loja.local";
    static constexpr const char *kPassword = "s3nha-do-teste";

    // `cert`: the certificate made by makeCertificate (its key beside it).
    // `hang`: accepts connections and never answers.
    SmtpServer(const QString &dir, const QString &cert, bool hang = false) : m_dir(dir) {
        // The key path is derived by swapping ".pem" for ".key", matching the names
        // makeCertificate writes.
        QString key = cert;
        key.replace(QStringLiteral(".pem"), QStringLiteral(".key"));
        QStringList args{sourceDirectory() + QStringLiteral("/scripts/smtp-server.py"),
                         QStringLiteral("--dir"),
                         dir,
                         QStringLiteral("--cert"),
                         cert,
                         QStringLiteral("--key"),
                         key,
                         QStringLiteral("--user"),
                         QString::fromLatin1(kUser),
                         QStringLiteral("--password"),
                         QString::fromLatin1(kPassword)};
        if (hang) args << QStringLiteral("--hang");
        // The script's stderr goes straight to the test's stderr, while stdout is kept so the
        // ready line can be read from it.
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral("/usr/bin/python3"), args);
        // Output is accumulated across reads because the ready line can arrive in pieces. The port
        // is only parsed once the newline after it is in: "ready 40123\n" gives the text from six
        // past "ready " up to the newline, so 40123. If 20 s pass with no output, or the process
        // ends, the loop stops and the constructor throws.
        while (m_proc.waitForReadyRead(20000)) {
            m_out += m_proc.readAllStandardOutput();
            const qsizetype at = m_out.indexOf("ready ");
            if (at >= 0 && m_out.indexOf('\n', at) > at) {
                m_port = m_out.mid(at + 6, m_out.indexOf('\n', at) - at - 6).trimmed().toInt();
                return;
            }
        }
        throw std::runtime_error("the mail server did not start (python3-aiosmtpd installed?)");
    }
    // The process is killed without a graceful stop, with up to 5 s to reap it.
    ~SmtpServer() {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    int port() const { return m_port; }

    // The messages received so far, as the server decoded them.
    QList<QJsonObject> messages() const {
        // Files are read in name order. A file that cannot be opened is skipped, and one that is
        // not valid JSON yields an empty object.
        QList<QJsonObject> out;
        const QDir d(m_dir + QStringLiteral("/messages"));
        for (const QString &f : d.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(d.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                out.append(QJsonDocument::fromJson(file.readAll()).object());
        }
        return out;
    }

    // The [EMAIL] settings that reach this server and trust `trusted`.
    cr::Settings::Email settings(const QString &trusted) const {
        // The port comes from the running server. certificados is the trusted certificate, so the
        // client verifies this server's self-signed certificate instead of refusing it.
        cr::Settings::Email e;
        e.servidor = QStringLiteral("127.0.0.1");
        e.porta = m_port;
        e.usuario = QString::fromLatin1(kUser);
        e.senha = QString::fromLatin1(kPassword);
        e.remetente = QString::fromLatin1(kUser);
        e.nomeRemetente = QStringLiteral("Loja São José");
        e.destinatario = QStringLiteral("gerencia@loja.local");
        e.nomeDestinatario = QStringLiteral("Gerência da Loja");
        e.certificados = trusted;
        e.tempoLimite = 5;
        return e;
    }

private:
    QString m_dir;
    QProcess m_proc;
    QByteArray m_out;
    int m_port = 0;
};

}  // namespace crtest
