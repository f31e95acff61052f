#pragma once

// Sends the cancellation notices in the background: one worker thread, one
// message at a time, over SMTP with implicit TLS (libcurl), three attempts
// each. Its stages come back to the thread that owns the mailer through
// queued signals, where each notice's outcome is recorded on its own sale
// (saida.cancelado). No widgets.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/settings.h"
#include "data/connection.h"
#include "sales/notice.h"

namespace sales {

// Stages of one notice, as the log box numbers them.
enum MailStage {
    StageStart = 0,
    StageHeaders = 1,
    StageParts = 2,
    StageLogin = 3,
    StageSending = 4,
    StageRecipient = 5,
    StageData = 6,
    StageLogout = 10,
    StageDone = 11,
    StageError = 12,
};

// The log box line of a stage ("Iniciando envio do email..." + subject,
// ...); empty for the stages that add none.
QString stageLine(int stage);

class NoticeMailer : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttempts = 3;

    explicit NoticeMailer(QObject *parent = nullptr);
    // Stops at once: the notice being sent is abandoned.
    ~NoticeMailer() override;

    // The program's mailer: made on first use, it outlives the windows so a
    // notice whose window was closed still gets its outcome recorded. When
    // the program ends it gives the notices in flight a few seconds.
    static NoticeMailer *shared();

    // Queues the notice; its outcome ('S' sent, 'N' not sent) is recorded
    // on sale n.sale.nota through `conn`, on this object's thread. Without a
    // server, sender or recipient in `server` nothing is attempted and 'N'
    // is recorded.
    void send(const Notice &n, const cr::Settings::Email &server, cr::Connection *conn);

    // Notices queued whose outcome is not recorded yet.
    int pending() const { return int(m_jobs.size()); }

    // Lets the notices in flight finish for up to `graceMs`, then abandons
    // the rest (recorded as not sent) and stops the worker.
    void shutdown(int graceMs);

    // The time between two attempts (tests shorten it).
    void setRetryPauseMs(int ms) { m_retryPauseMs = ms; }

signals:
    // A line for the log box of the sales window, naming its sale.
    void logLine(qint64 nota, const QString &line);
    void stageReached(qint64 nota, int stage);
    // The outcome is in the database (or could not be written: `written`).
    void outcomeRecorded(qint64 nota, bool sent, bool written);

    // Worker to owner; always connected queued.
    void workerReport(quint64 job, int stage, const QString &detail);

private:
    struct Job {
        quint64 id = 0;
        Notice notice;
        cr::Settings::Email server;
    };
    struct Tracked {
        qint64 nota = 0;
        QPointer<cr::Connection> conn;
    };

    void onWorkerReport(quint64 job, int stage, const QString &detail);
    void record(quint64 job, bool sent);
    void startWorker();
    void workerLoop();
    // One attempt; empty when the message was accepted, else the reason.
    QString attempt(const Job &job, bool firstAttempt);
    void waitForRetry();

    QHash<quint64, Tracked> m_jobs;
    quint64 m_nextId = 1;
    int m_retryPauseMs = 1000;

    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::atomic<bool> m_abort{false};
    std::atomic<qint64> m_deadline{0};  // ms since epoch; 0: none
};

}  // namespace sales
