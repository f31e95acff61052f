#include "reports/pageproducer.h"

#include <utility>

namespace reports {

namespace {
std::atomic<int> g_running{0};
std::atomic<int> g_serial{0};
}  // namespace

class PageProducer::Sink : public rpt::PageSink {
public:
    explicit Sink(PageProducer &owner) : m_owner(owner) {}
    void page(rpt::Page &&p) override {
        if (m_owner.m_stop) throw Cancelled();
        m_owner.hand(rpt::packPage(p));
    }

private:
    PageProducer &m_owner;
};

// A sibling takes no loss policy: a loss here is the preview's error, as the
// rows already shown cannot be asked for again on a new session.
PageProducer::PageProducer(std::unique_ptr<ReportForm> form, cr::Connection &source,
                           QObject *parent)
    : QObject(parent),
      m_form(std::move(form)),
      m_proto(cr::makeSiblingConnection(source, QStringLiteral("PreviewPages"))),
      m_killer(&source) {}

PageProducer::~PageProducer() { stop(); }

int PageProducer::running() { return g_running; }

void PageProducer::start() {
    if (m_thread.joinable() || m_finished) return;
    ++g_running;
    m_clock.start();
    m_thread = std::thread([this] { work(); });
}

void PageProducer::stop() {
    if (!m_thread.joinable()) return;
    if (!m_finished) {
        // Either the thread sees the flag before its query starts, or the
        // session id is here to end the query on the server.
        m_stop = true;
        if (const unsigned long id = m_session; id && m_killer) m_killer->killSession(id);
    }
    m_thread.join();
}

std::vector<QByteArray> PageProducer::takePages() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_notified = false;
    return std::exchange(m_ready, {});
}

std::exception_ptr PageProducer::error() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_error;
}

void PageProducer::hand(QByteArray packed) {
    bool notify = false;
    if (m_firstPageNs < 0) m_firstPageNs = m_clock.nsecsElapsed();
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_ready.push_back(std::move(packed));
        notify = !std::exchange(m_notified, true);
    }
    if (notify) emit pagesReady();
}

void PageProducer::work() {
    try {
        // Made, used and closed on this thread only.
        const auto conn =
            cr::makeSiblingConnection(*m_proto, QStringLiteral("PreviewPages%1").arg(++g_serial));
        conn->open();
        m_session = conn->threadId();
        if (!m_stop) {
            Sink sink(*this);
            m_form->stream(sink, *conn, [this] {
                if (m_firstRowNs < 0) m_firstRowNs = m_clock.nsecsElapsed();
            });
        }
    } catch (const Cancelled &) {
    } catch (...) {
        if (!m_stop) {
            std::lock_guard<std::mutex> g(m_mutex);
            m_error = std::current_exception();
        }
    }
    m_finished = true;
    --g_running;
    emit finished();
}

}  // namespace reports
