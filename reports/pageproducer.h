#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "data/connectionfactory.h"
#include "reports/frame.h"

namespace reports {

// Lays out a form's pages on a thread of its own, over a connection of its
// own, and hands them over packed as they are ready, so the preview can show
// the first page while the rest is still coming from the server.
class PageProducer : public QObject {
    Q_OBJECT
public:
    // `form` must stream its rows (ReportForm::streamsRows). The producer's
    // session is a sibling of `source` (same server, account and timeouts);
    // `source` also ends that session when the producer is stopped mid-way,
    // so the server stops sending what nobody will read. It is used on the
    // calling thread only and must outlive the producer.
    PageProducer(std::unique_ptr<ReportForm> form, cr::Connection &source,
                 QObject *parent = nullptr);
    ~PageProducer() override;  // stops

    void start();
    // Stops preparing and waits for the thread; nothing more is handed over.
    void stop();

    // The pages laid out since the last call, packed, in order.
    std::vector<QByteArray> takePages();
    bool isFinished() const { return m_finished; }
    // What ended the run, when it failed (rethrow it to report it).
    std::exception_ptr error() const;
    unsigned long sessionId() const { return m_session; }
    const ReportForm &form() const { return *m_form; }

    // Nanoseconds from start() to the server's first row and to the first
    // page handed over; -1 until then (the bench's figures).
    qint64 firstRowNs() const { return m_firstRowNs; }
    qint64 firstPageNs() const { return m_firstPageNs; }

    // Producers whose thread has not ended yet, process-wide.
    static int running();

signals:
    // Pages are waiting in takePages(); sent once until they are taken.
    void pagesReady();
    // The last page was handed over, or the run failed or was stopped.
    void finished();

private:
    void work();
    void hand(QByteArray packed);

    class Sink;
    std::unique_ptr<ReportForm> m_form;
    // Holds the settings the worker's session is made from; never opened.
    std::unique_ptr<cr::Connection> m_proto;
    cr::Connection *m_killer;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_ready;  // guarded by m_mutex
    bool m_notified = false;          // guarded by m_mutex
    std::exception_ptr m_error;       // guarded by m_mutex
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<unsigned long> m_session{0};
    QElapsedTimer m_clock;
    std::atomic<qint64> m_firstRowNs{-1};
    std::atomic<qint64> m_firstPageNs{-1};
};

}  // namespace reports
