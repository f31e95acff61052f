#pragma once

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace crtest {

// A TCP relay between the program's connection and the test server, on a
// thread of its own, that can cut the link at a chosen moment: before a
// statement reaches the server, or after the server got it but before its
// answer comes back (a lost COMMIT). It only listens on 127.0.0.1.
class TcpProxy {
public:
    explicit TcpProxy(int serverPort);
    ~TcpProxy();
    int port() const { return m_port; }

    // Cuts every open link when the client sends its n-th statement from
    // now on (1-based): `deliver` says whether the server gets it first.
    void cutAtStatement(int n, bool deliver);
    // Cuts after the server got the first statement containing `text`
    // (its answer is dropped).
    void cutAfterText(const QByteArray &text);
    // While on, what the client sends is swallowed and nothing comes back:
    // a frozen server or a half-open link.
    void setSilent(bool on) { m_silent = on; }
    // While on, new links are refused (the server looks gone).
    void setRefusing(bool on) { m_refusing = on; }
    // While above zero, each piece of the server's answers waits this long
    // before it is passed on: a slow server.
    void setAnswerDelay(int ms) { m_delayMs = ms; }
    // Result rows and bytes the server sent through the relay so far.
    qint64 rowsFromServer() const { return m_rows; }
    qint64 bytesFromServer() const { return m_bytes; }
    // Links opened from now on pass the first `bytes` of the server's
    // answers, then keep the rest back until releaseHeld(): a server that
    // stalls in the middle of a long result. A link the server closes meanwhile
    // is closed at once, what was kept back dropped.
    void holdNewLinksAfter(qint64 bytes);
    void releaseHeld();
    // Statements relayed since the last cut was armed.
    int statementsSeen() const { return m_seen; }
    bool hasCut() const { return m_cut; }

private:
    void run();
    void closeAll();

    int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refusing{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_seen{0};
    std::atomic<bool> m_cut{false};
    std::atomic<int> m_delayMs{0};
    std::atomic<qint64> m_rows{0};
    std::atomic<qint64> m_bytes{0};
    std::mutex m_mutex;
    int m_cutAt = 0;  // 0: none
    bool m_deliver = false;
    QByteArray m_cutText;
    // Where the server's side of a link stands in the protocol, to count
    // the rows of text results.
    struct Reader {
        enum State { Idle, First, Columns, AfterColumns, Rows } state = Idle;
        qint64 columnsLeft = 0;
        QByteArray header;
        qint64 bodyLeft = 0;
        bool inBody = false;
        bool firstPending = false;
        quint32 length = 0;
    };
    qint64 m_holdBytes = -1;  // -1: new links are not held
    std::atomic<bool> m_release{false};
    struct Link {
        int client = -1;
        int server = -1;
        Reader reader;
        bool held = false;
        qint64 allowance = 0;
        QByteArray pending;
    };
    void readServer(Reader &r, const char *p, qint64 n);
    void onPacket(Reader &r, unsigned char first, quint32 length);
    std::vector<Link> m_links;
};

}  // namespace crtest
