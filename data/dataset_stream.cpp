// A streamed open: the first rows on screen at once, the rest appended in
// chunks as they arrive, each chunk its own turn of the event loop.
#include <QRegularExpression>
#include <QTimer>

#include "data/backgroundrefresh.h"
#include "data/dataset.h"
#include "data/dataset_p.h"
#include "data/datasetstream.h"

namespace cr {

using namespace detail;

namespace {
// open() returns with the whole result when it is in within kWholeMs of
// the server's first answer; else with what came by then, at least
// kFirstRows rows unless kFirstGraceMs passed. The rest is appended at most
// kChunkRows a turn of the event loop.
constexpr int kFirstRows = 100;
constexpr int kWholeMs = 60;
constexpr int kFirstGraceMs = 400;
constexpr int kChunkRows = 4000;
// A server that sorts the whole result before its first row (a filesort)
// keeps the stream silent: after kSilentMs the first screen is read on its
// own, through the LIMIT the server serves from an index.
constexpr int kSilentMs = 80;
constexpr int kFirstScreenRows = 100;

bool &streamingDefault() {
    static bool on = true;
    return on;
}
}  // namespace

void Dataset::setStreaming(bool on) { streamingDefault() = on; }
bool Dataset::streaming() { return streamingDefault(); }

unsigned long Dataset::streamSessionId() const { return m_stream ? m_stream->sessionId() : 0; }

bool Dataset::canStream() const {
    if (!m_streamedOpen || !streamingDefault() || m_master) return false;
    if (m_filtered && m_filter) return false;
    // Another session sees neither this one's open unit nor its private tables.
    if (m_conn->inUnit()) return false;
    return !readsPrivateTable(tablesRead(m_sql));
}

void Dataset::stopStream() {
    if (!m_stream) return;
    m_stream.reset();
    m_drainPosted = false;
    m_prefill = 0;
    m_prefixBuf.clear();
}

void Dataset::openStreamed() {
    for (;;) {
        m_streamMono = monotonicMs();
        noteSyncRead();
        m_stream = std::make_unique<StreamRead>(*m_conn, m_sql, m_params, [this] { postDrain(); });
        m_prefill = 0;
        m_prefixBuf.clear();
        static const QRegularExpression limit(QStringLiteral("\\bLIMIT\\b|;\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
        if (!m_stream->waitColumns(kSilentMs) && !limit.match(m_sql).hasMatch()) {
            // The program's connection is free: the stream has its own.
            ResultSet first;
            try {
                first = m_conn->select(m_sql + QStringLiteral("\nLIMIT %1").arg(kFirstScreenRows),
                                       m_params);
            } catch (...) {
                stopStream();
                throw;
            }
            m_prefill = int(first.rows.size());
            if (m_prefill == 0) m_prefill = -1;  // nothing to match; still drop columns
            adoptOpened(first.columns, std::move(first.rows));
            postDrain();
            return;
        }
        m_stream->waitFirst(kFirstRows, kWholeMs, kFirstGraceMs);
        StreamRead::Taken t = m_stream->take(kChunkRows);
        if (t.failed) {
            m_stream.reset();
            const DbError e(t.error, t.errorSql, t.errorCode);
            // Nothing shown yet: the policy may run the open again.
            if (Connection::isLostConnection(t.errorCode) && m_conn->onConnectionLost &&
                m_conn->onConnectionLost() != Connection::LostAction::Raise)
                continue;
            throw e;
        }
        adoptOpened(t.columns, std::move(t.rows));
        if (t.more || t.done) postDrain();
        return;
    }
}

void Dataset::postDrain() {
    if (m_drainPosted) return;
    m_drainPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_drainPosted = false;
        drainStream();
    });
}

void Dataset::drainStream() {
    if (!m_stream || !isActive()) return;
    if (m_state != State::Browse) return;  // the row under edit stays put
    StreamRead::Taken t = m_stream->take(kChunkRows);
    if (t.failed) {
        // Never a part of the list shown as the whole: the list goes, and
        // the policy either runs the open again or the error is shown.
        stopStream();
        close();
        const DbError e(t.error, t.errorSql, t.errorCode);
        if (Connection::isLostConnection(t.errorCode) && m_conn->onConnectionLost &&
            m_conn->onConnectionLost() != Connection::LostAction::Raise) {
            try {
                open();
            } catch (const DbError &again) {
                reportError(again);
            }
            return;
        }
        reportError(e);
        return;
    }
    if (m_prefill != 0 && !t.failed) {
        // The stream's first rows stand for those the first-screen read
        // showed: equal ones are dropped, changed ones merged in.
        const int want = std::max(m_prefill, 0);
        const int n = std::min<int>(want - int(m_prefixBuf.size()), int(t.rows.size()));
        m_prefixBuf += t.rows.mid(0, n);
        t.rows.remove(0, n);
        if (m_prefixBuf.size() < want && !t.done) {
            if (t.more) postDrain();
            return;
        }
        // The first-screen read began after the stream's, so its values
        // (and what the operator saved since) are the newer ones; only rows
        // that entered or left in between take the stream's consistent view
        // (the next refresh then reads the change).
        bool same = m_prefixBuf.size() == m_rows.size();
        for (int i = 0; same && i < m_prefixBuf.size(); ++i)
            same = m_keyCol >= 0 ? keyOf(m_prefixBuf[i]) == keyOf(m_rows[i])
                                 : m_prefixBuf[i] == m_rows[i];
        if (!same) applyRows(std::exchange(m_prefixBuf, {}));
        m_prefixBuf.clear();
        m_prefill = 0;
    }
    if (!t.rows.isEmpty()) {
        const int from = int(m_rows.size());
        emit rowsAboutToBeInserted(from, from + int(t.rows.size()) - 1);
        m_rows += t.rows;
        emit rowsInserted();
        bumpGeneration();
        if (m_current < 0) {
            m_current = 0;
            m_bof = true;
            m_eof = false;
            emit currentChanged();
        }
    }
    if (t.done) {
        // The change hint compares with the second this read began.
        m_lastFullStart = t.serverStart;
        m_lastReadMono = m_streamMono;
        m_lastEndMono = monotonicMs();
        // An open, not a refresh: the next change is read at once, as after
        // a whole read on the program's connection.
        m_lastCostMs = 0;
        stopStream();
        emit streamFinished();
        return;
    }
    if (t.more) postDrain();
}

}  // namespace cr
