/*
 * Sends cancellation notices over SMTPS with libcurl, on one background thread, and records on
 * each sale whether its notice went out. send checks the configuration and queues a Job under
 * m_mutex, and workerLoop takes the jobs in order, making up to kAttempts attempts with a pause
 * between them. The worker and the curl callbacks emit workerReport, which the queued connection
 * delivers on the mailer's own thread. There onWorkerReport writes log lines, and record stores
 * the outcome through recordNoticeOutcome. m_abort and m_deadline are shared with every callback,
 * and shutdown sets the deadline, joins the thread, then delivers the reports still queued.
 */
#include "sales/mailer.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QTimer>
#include <QUuid>
#include <chrono>

namespace sales {

namespace {

// Stage values that are not stages of the notice itself.
constexpr int kAttemptFailed = -1;  // another attempt follows
// Like kAttemptFailed, it lies outside the stage range, so onWorkerReport handles it before
// stageReached.
constexpr int kNotAttempted = -2;   // nothing was sent at all

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// A function-local static in ensureCurl runs curl_global_init once, on the first mailer
// constructed, and curl_global_cleanup at static destruction.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void ensureCurl() { static CurlGlobal g; }

// What the operator reads when an attempt fails.
QString reasonOf(CURLcode code, const char *detail) {
    // Several curl codes share one message; any code not listed is reported as a refusal of the
    // message.
    QString why;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            why = QStringLiteral("o servidor de e-mail não atende");
            break;
        case CURLE_LOGIN_DENIED:
            why = QStringLiteral("usuário ou senha recusados pelo servidor de e-mail");
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            why = QStringLiteral("o certificado do servidor de e-mail não é confiável");
            break;
        case CURLE_SSL_CACERT_BADFILE:
            why = QStringLiteral("o arquivo de certificados (CERTIFICADOS) não pôde ser lido");
            break;
        case CURLE_SSL_CONNECT_ERROR:
            why = QStringLiteral("a conexão segura (TLS) com o servidor de e-mail falhou");
            break;
        case CURLE_OPERATION_TIMEDOUT:
            why = QStringLiteral("o servidor de e-mail não respondeu a tempo");
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            why = QStringLiteral("envio interrompido: o programa foi encerrado");
            break;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            why = QStringLiteral("a conexão com o servidor de e-mail caiu");
            break;
        default:
            why = QStringLiteral("o servidor de e-mail recusou a mensagem");
            break;
    }
    // The curl error buffer is preferred when it holds text; otherwise the generic text for the
    // code is used.
    const QString text = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
    return why + QStringLiteral(" (") + text.trimmed() + QLatin1Char(')');
}

// RFC 5322 date, in UTC so no offset arithmetic is needed.
QByteArray dateHeader() {
    // The C locale keeps day and month abbreviations in English whatever the user's locale is, as
    // the header format requires.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return "Date: " +
           QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
           " +0000";
}

// Takes the text after the last '@'; an address with no '@', or nothing after it, gives localhost.
QByteArray domainOf(const QString &address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const QString d = at < 0 ? QString() : address.mid(at + 1).trimmed();
    return d.isEmpty() ? QByteArrayLiteral("localhost") : d.toUtf8();
}

// One attempt's state the callbacks see.
struct AttemptContext {
    // The mailer is used only to emit; the two atomics point at the mailer's own flags, so
    // shutdown reaches a running attempt.
    NoticeMailer *mailer;
    quint64 job;
    const std::atomic<bool> *abort;
    const std::atomic<qint64> *deadline;
    // Set by the first AUTH line, so that a later AUTH line in the same attempt reports no second
    // StageLogin.
    bool loginSeen = false;
};

// A deadline of 0 means none is set.
bool shouldAbort(const AttemptContext &c) {
    const qint64 d = c.deadline->load();
    return c.abort->load() || (d != 0 && nowMs() > d);
}

// A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, which reasonOf words as an
// interrupted send.
int onProgress(void *p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return shouldAbort(*static_cast<AttemptContext *>(p)) ? 1 : 0;
}

// The SMTP commands going out tell the stages; nothing of them is kept
// (the AUTH line carries the password).
int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *p) {
    // Only the outgoing protocol lines are of interest; received lines and data are ignored.
    if (type != CURLINFO_HEADER_OUT) return 0;
    auto *c = static_cast<AttemptContext *>(p);
    // Nine bytes are enough for the longest prefix, MAIL FROM. Upper-casing lets lower-case
    // commands match as well.
    const QByteArray cmd = QByteArray(data, qsizetype(std::min<size_t>(size, 9))).toUpper();
    // -100 marks a line that names no stage; such lines emit nothing.
    int stage = -100;
    if (cmd.startsWith("AUTH")) {
        if (c->loginSeen) return 0;
        c->loginSeen = true;
        stage = StageLogin;
    } else if (cmd.startsWith("MAIL FROM")) {
        stage = StageSending;
    } else if (cmd.startsWith("RCPT TO")) {
        stage = StageRecipient;
    } else if (cmd.startsWith("DATA")) {
        stage = StageData;
    } else if (cmd.startsWith("QUIT")) {
        stage = StageLogout;
    }
    // Emitted on the worker thread; the queued connection runs the handler on the mailer's thread.
    if (stage != -100) emit c->mailer->workerReport(c->job, stage, QString());
    return 0;
}

// Frees the list when the attempt's scope ends, which is after curl_easy_perform is done with it.
struct Slist {
    curl_slist *list = nullptr;
    void add(const QByteArray &line) { list = curl_slist_append(list, line.constData()); }
    ~Slist() { curl_slist_free_all(list); }
};

}  // namespace

// Stages not listed here, such as StageRecipient, StageData and StageLogout, give an empty line,
// so onWorkerReport logs nothing for them.
QString stageLine(int stage) {
    switch (stage) {
        case StageStart:
        case StageSending:
            return QStringLiteral("Iniciando envio do email...") + noticeSubject();
        case StageHeaders:
        case StageParts:
        case StageLogin:
            return QStringLiteral("Configurando envio de email");
        case StageDone:
            return QStringLiteral("Email enviado com sucesso - ") + noticeSubject();
        case StageError:
            return QStringLiteral("Erro ao enviar email - ") + noticeSubject();
        default:
            return {};
    }
}

NoticeMailer::NoticeMailer(QObject *parent) : QObject(parent) {
    ensureCurl();
    // Queued even when emitted from this thread, so m_jobs is only touched on the mailer's thread,
    // never by the worker.
    connect(this, &NoticeMailer::workerReport, this, &NoticeMailer::onWorkerReport,
            Qt::QueuedConnection);
}

NoticeMailer::~NoticeMailer() {
    // With m_abort set and a deadline of now, a running attempt is stopped by its progress
    // callback and any pause ends at once.
    m_abort = true;
    shutdown(0);
}

NoticeMailer *NoticeMailer::shared() {
    static QPointer<NoticeMailer> instance;
    // QPointer becomes null if the instance is deleted, and a new one is made on the next call.
    if (!instance) {
        instance = new NoticeMailer(QCoreApplication::instance());
        // The data module is still there when the event loop ends.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, instance,
                [m = instance.data()] { m->shutdown(5000); });
    }
    return instance;
}

// The job is tracked before any check, so that a kNotAttempted report still finds it and records
// 'N' on the sale.
void NoticeMailer::send(const Notice &n, const cr::Settings::Email &server, cr::Connection *conn) {
    const quint64 id = m_nextId++;
    m_jobs.insert(id, Tracked{n.sale.nota, conn});
    QString missing;
    // Only the first empty key, in this order, is named in the message.
    if (server.servidor.trimmed().isEmpty())
        missing = QStringLiteral("SERVIDOR");
    else if (server.remetente.trimmed().isEmpty())
        missing = QStringLiteral("REMETENTE");
    else if (server.destinatario.trimmed().isEmpty())
        missing = QStringLiteral("DESTINATARIO");
    if (!missing.isEmpty()) {
        emit workerReport(id, kNotAttempted,
                          QStringLiteral("e-mail não configurado (Admin.ini, seção [EMAIL], chave "
                                         "%1)")
                              .arg(missing));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // After shutdown no job is queued; the refusal is reported like a missing configuration.
        if (m_stopping) {
            emit workerReport(id, kNotAttempted, QStringLiteral("o programa está sendo encerrado"));
            return;
        }
        m_queue.push_back(Job{id, n, server});
    }
    // The thread is started lazily on the first queued job, and notified after the lock is
    // released.
    startWorker();
    m_wake.notify_one();
}

void NoticeMailer::startWorker() {
    if (!m_thread.joinable()) m_thread = std::thread([this] { workerLoop(); });
}

void NoticeMailer::shutdown(int graceMs) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // A negative grace counts as 0. The deadline only moves earlier: a 5000 ms grace set at
        // aboutToQuit is cut to now by the destructor's call.
        const qint64 d = nowMs() + std::max(0, graceMs);
        if (m_deadline == 0 || d < m_deadline) m_deadline = d;
    }
    // Wakes the worker whether it waits for a job or sits in waitForRetry.
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    // What the worker reported last is recorded before anything goes away.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// Returns after m_retryPauseMs, or earlier once abort or the deadline is reached, rechecked when
// shutdown notifies.
void NoticeMailer::waitForRetry() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_retryPauseMs), [this] {
        const qint64 d = m_deadline.load();
        return m_abort.load() || (d != 0 && nowMs() > d);
    });
}

void NoticeMailer::workerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Returns only when the queue is empty and stopping is set, so jobs queued before
            // shutdown are still taken.
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty()) return;
            job = m_queue.front();
            m_queue.pop_front();
        }
        const auto late = [this] {
            const qint64 d = m_deadline.load();
            return m_abort.load() || (d != 0 && nowMs() > d);
        };
        // Jobs taken after the deadline are not tried; each one is still reported as StageError,
        // so its sale gets 'N'.
        if (late()) {
            emit workerReport(job.id, StageError,
                              QStringLiteral("envio abandonado: o programa foi encerrado"));
            continue;
        }
        QString reason;
        // Only the first attempt reports the start, header and part stages, so retries don't
        // repeat those log lines.
        for (int a = 1; a <= kAttempts; ++a) {
            reason = attempt(job, a == 1);
            if (reason.isEmpty() || late()) break;
            // No failure line follows the last attempt; its reason goes out with StageError
            // instead.
            if (a < kAttempts) {
                emit workerReport(job.id, kAttemptFailed,
                                  QStringLiteral("Tentativa %1 de %2 falhou: %3")
                                      .arg(a)
                                      .arg(kAttempts)
                                      .arg(reason));
                waitForRetry();
                if (late()) break;
            }
        }
        emit workerReport(job.id, reason.isEmpty() ? StageDone : StageError, reason);
    }
}

QString NoticeMailer::attempt(const Job &job, bool firstAttempt) {
    const cr::Settings::Email &s = job.server;
    if (firstAttempt) emit workerReport(job.id, StageStart, QString());
    CURL *h = curl_easy_init();
    if (!h) return QStringLiteral("o cliente de e-mail não pôde ser iniciado");

    Slist headers;
    headers.add(dateHeader());
    headers.add("From: " + mailbox(s.nomeRemetente, s.remetente));
    headers.add("To: " + mailbox(s.nomeDestinatario, s.destinatario));
    headers.add("Subject: " + encodeHeaderText(noticeSubject()));
    // A fresh identifier is made on each attempt, carrying the sale number and the sender's
    // domain.
    headers.add("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
                '.' + QByteArray::number(job.notice.sale.nota) + '@' + domainOf(s.remetente) + '>');
    if (firstAttempt) emit workerReport(job.id, StageHeaders, QString());

    // multipart/alternative: plain text first, HTML last.
    const QByteArray text = noticeText(job.notice).toUtf8();
    const QByteArray html = noticeHtml(job.notice).toUtf8();
    // The outer MIME holds one multipart/alternative part, with text and HTML as its subparts.
    // curl_mime_subparts hands alt to that part, so freeing mime frees alt too.
    curl_mime *mime = curl_mime_init(h);
    curl_mime *alt = curl_mime_init(h);
    curl_mimepart *part = curl_mime_addpart(alt);
    curl_mime_data(part, text.constData(), size_t(text.size()));
    curl_mime_type(part, "text/plain; charset=UTF-8");
    curl_mime_encoder(part, "quoted-printable");
    part = curl_mime_addpart(alt);
    curl_mime_data(part, html.constData(), size_t(html.size()));
    curl_mime_type(part, "text/html; charset=UTF-8");
    curl_mime_encoder(part, "quoted-printable");
    part = curl_mime_addpart(mime);
    curl_mime_subparts(part, alt);
    curl_mime_type(part, "multipart/alternative");
    Slist partHeaders;
    partHeaders.add("Content-Disposition: inline");
    // Ownership flag 0: partHeaders keeps the list and frees it itself, after the transfer.
    curl_mime_headers(part, partHeaders.list, 0);
    if (firstAttempt) emit workerReport(job.id, StageParts, QString());

    Slist rcpt;
    rcpt.add('<' + s.destinatario.trimmed().toUtf8() + '>');
    // smtps means TLS from the first byte on the configured port.
    const QByteArray url =
        "smtps://" + s.servidor.trimmed().toUtf8() + ':' + QByteArray::number(s.porta);
    const QByteArray from = '<' + s.remetente.trimmed().toUtf8() + '>';
    const QByteArray user = s.usuario.toUtf8(), pass = s.senha.toUtf8();
    const QByteArray ca = s.certificados.toUtf8();
    char errbuf[CURL_ERROR_SIZE] = {0};
    AttemptContext ctx{this, job.id, &m_abort, &m_deadline};

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without CERTIFICADOS, curl's default certificate bundle is used.
    if (!ca.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    // Authentication is attempted only when a user name is configured.
    if (!user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, pass.constData());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.list);
    // For SMTP with a MIME body, curl sends this list as the message headers.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
    // Keeps curl's timeouts from using signals, which this worker thread must not receive.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // tempoLimite is in seconds and bounds both the connection and the whole transfer.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(s.tempoLimite));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, long(s.tempoLimite));
    // Progress must be enabled for onProgress to be called at all.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ctx);
    // Verbose mode is what makes curl call onDebug, which derives the stages.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &ctx);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(h);
    // The handle is cleaned up before the MIME tree it refers to is freed.
    curl_easy_cleanup(h);
    curl_mime_free(mime);
    return rc == CURLE_OK ? QString() : reasonOf(rc, errbuf);
}

// A job already recorded and removed from m_jobs is ignored, so late reports for it do nothing.
void NoticeMailer::onWorkerReport(quint64 job, int stage, const QString &detail) {
    const auto it = m_jobs.constFind(job);
    if (it == m_jobs.constEnd()) return;
    const qint64 nota = it->nota;
    const QString prefix = QStringLiteral("Venda %1: ").arg(nota);
    // A failed attempt that is followed by another is only logged; nothing is recorded yet.
    if (stage == kAttemptFailed) {
        emit logLine(nota, prefix + detail);
        return;
    }
    if (stage == kNotAttempted) {
        emit logLine(nota, prefix + QStringLiteral("e-mail não enviado: ") + detail);
        record(job, false);
        return;
    }
    emit stageReached(nota, stage);
    const QString line = stageLine(stage);
    if (!line.isEmpty()) emit logLine(nota, prefix + line);
    if (stage == StageError && !detail.isEmpty())
        emit logLine(nota, prefix + QStringLiteral("motivo: ") + detail);
    // Only the final stages write to the sale: StageDone as sent, StageError as not sent.
    if (stage == StageDone || stage == StageError) record(job, stage == StageDone);
}

void NoticeMailer::record(quint64 job, bool sent) {
    const auto it = m_jobs.constFind(job);
    if (it == m_jobs.constEnd()) return;
    const Tracked t = *it;
    // Never inside another action's transaction: wait for it to end.
    if (t.conn && t.conn->inUnit()) {
        QTimer::singleShot(50, this, [this, job, sent] { record(job, sent); });
        return;
    }
    // Removed before writing, so a second report for the same job can't record twice.
    m_jobs.remove(job);
    const QString prefix = QStringLiteral("Venda %1: ").arg(t.nota);
    bool written = false;
    if (!t.conn) {
        emit logLine(t.nota, prefix + QStringLiteral("conexão encerrada; o resultado do envio não "
                                                     "foi gravado."));
    } else {
        try {
            recordNoticeOutcome(*t.conn, t.nota, sent);
            written = true;
        } catch (const std::exception &e) {
            emit logLine(t.nota, prefix + QStringLiteral("o resultado do envio não foi gravado: ") +
                                     QString::fromUtf8(e.what()));
        }
    }
    // written tells listeners whether the database actually took the outcome; sent alone doesn't
    // say that.
    emit outcomeRecorded(t.nota, sent, written);
}

}  // namespace sales
