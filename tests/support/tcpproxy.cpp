/*
 * Runs the relay's single loop thread. The constructor listens on an ephemeral loopback port and
 * opens a pipe whose write end wakes poll(). run() polls the listener, the pipe and both sockets
 * of every link, and forwards bytes. Along the way it counts query packets to fire an armed cut,
 * feeds server bytes through readServer/onPacket to count result rows, and keeps back server bytes
 * for held links. The control methods only set atomics or fields under m_mutex. m_links is touched
 * by the loop thread alone, and by closeAll in the destructor once that thread has been joined.
 */
#include "tests/support/tcpproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace crtest {

namespace {
// Returns -1 when the server port refuses, and the caller then drops the accepted client.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may write only part of the buffer, so this loops. MSG_NOSIGNAL turns a write to a closed
// peer into a failure instead of SIGPIPE. It returns false on any error or zero-byte write.
bool sendAll(int fd, const char *p, ssize_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= w;
    }
    return true;
}
}  // namespace

TcpProxy::TcpProxy(int serverPort) : m_serverPort(serverPort) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address leaves the port at 0, so the system picks a free one, which getsockname
    // then reports.
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 16) != 0)
        throw std::runtime_error("proxy: cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    // One byte written to this pipe makes poll() return at once instead of after its 200 ms
    // timeout.
    if (::pipe(m_wake) != 0) throw std::runtime_error("proxy: pipe");
    m_thread = std::thread([this] { run(); });
}

TcpProxy::~TcpProxy() {
    // m_stop is set before the wake byte so the woken thread sees it and leaves the loop. The join
    // must come before closeAll because m_links belongs to that thread.
    m_stop = true;
    const char b = 0;
    [[maybe_unused]] auto r = ::write(m_wake[1], &b, 1);
    m_thread.join();
    closeAll();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

// Arming resets the counter and the cut flag and clears any text trigger, so only this count-based
// cut is armed.
void TcpProxy::cutAtStatement(int n, bool deliver) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_cutAt = n;
    m_deliver = deliver;
    m_cutText.clear();
    m_seen = 0;
    m_cut = false;
}

// m_cutAt is set to 0 to disable the count trigger. The text path never withholds the statement,
// so the server always gets it.
void TcpProxy::cutAfterText(const QByteArray &text) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_cutAt = 0;
    m_cutText = text;
    m_seen = 0;
    m_cut = false;
}

// Read under the mutex only when a link is accepted, so links that are already open are not
// affected.
void TcpProxy::holdNewLinksAfter(qint64 bytes) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_holdBytes = bytes;
}

void TcpProxy::releaseHeld() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_holdBytes = -1;
    }
    // The loop takes this flag with exchange(), so each release flushes the held links once.
    m_release = true;
    const char b = 0;
    [[maybe_unused]] auto r = ::write(m_wake[1], &b, 1);
}

void TcpProxy::closeAll() {
    // Called only from the loop thread or after join. It drops every link, not only the one that
    // triggered a cut.
    for (const Link &l : m_links) {
        ::shutdown(l.client, SHUT_RDWR);
        ::close(l.client);
        ::close(l.server);
    }
    m_links.clear();
}

void TcpProxy::run() {
    // One recv takes at most 64 KiB, so a large server packet spans reads. readServer keeps its
    // place between them.
    std::vector<char> buf(1 << 16);
    while (!m_stop) {
        // Layout: index 0 is the listener and 1 is the pipe. Then each link adds its client at an
        // even index and its server at the next odd one, so link = (i-2)/2. For example, i = 5 is
        // the server side of link 1.
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (const Link &l : m_links) {
            fds.push_back({l.client, POLLIN, 0});
            fds.push_back({l.server, POLLIN, 0});
        }
        // The 200 ms timeout lets m_stop be seen even if no wake byte arrives. Timeouts and errors
        // just start the next round.
        if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c >= 0) {
                // When refusing, the client connection is accepted and closed at once, so the
                // program sees the server vanish instead of a hang.
                const int s = m_refusing ? -1 : connectTo(m_serverPort);
                if (s < 0) {
                    ::close(c);
                } else {
                    Link link;
                    link.client = c;
                    link.server = s;
                    std::lock_guard<std::mutex> g(m_mutex);
                    if (m_holdBytes >= 0) {
                        link.held = true;
                        link.allowance = m_holdBytes;
                    }
                    m_links.push_back(std::move(link));
                }
            }
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            [[maybe_unused]] auto r = ::read(m_wake[0], drain, sizeof drain);
        }
        // Pending bytes of held links go to the client in one piece, and the links then relay
        // normally.
        if (m_release.exchange(false))
            for (Link &l : m_links)
                if (l.held) {
                    l.held = false;
                    sendAll(l.client, l.pending.constData(), l.pending.size());
                    l.pending.clear();
                }
        bool cutNow = false;
        // The loop stops after a cut because closeAll empties m_links, which the remaining fds no
        // longer match.
        for (size_t i = 2; i < fds.size() && !cutNow; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Link &link = m_links[(i - 2) / 2];
            // l keeps the descriptors, while link is the reference whose reader, allowance and
            // pending are updated.
            const Link l = link;
            const bool fromClient = (i % 2) == 0;
            const int from = fromClient ? l.client : l.server;
            const int to = fromClient ? l.server : l.client;
            const ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
            // Peer closed or error: both sides are closed and the link erased. The loop breaks
            // because the erase shifts links against the fds indices; a held link's kept bytes go
            // with it.
            if (n <= 0) {
                ::close(l.client);
                ::close(l.server);
                m_links.erase(m_links.begin() + long((i - 2) / 2));
                break;
            }
            // Only the client's bytes are swallowed. Server bytes still flow.
            if (fromClient && m_silent) continue;
            bool deliver = true;
            bool cutAfter = false;
            // Byte 4 is the command byte after the 4-byte packet header, so this assumes each
            // client read starts at a packet boundary. Any new command resets the reader, and only
            // a query arms row counting for its answer.
            if (fromClient && n > 4) {
                link.reader = Reader{};
                if (buf[4] == 0x03) link.reader.state = Reader::First;  // its answer is read
            }
            if (!fromClient) {
                // Bytes and rows are counted before the delay and the hold, so they include data
                // not yet passed to the client.
                m_bytes += n;
                readServer(link.reader, buf.data(), n);
                if (m_delayMs > 0) ::usleep(useconds_t(m_delayMs) * 1000);
            }
            if (!fromClient && link.held) {
                // For example, with an allowance of 100 and a 300-byte read, 100 bytes pass, the
                // allowance drops to 0, and 200 bytes go to pending. Every later read goes to
                // pending in full.
                const qint64 pass = std::min<qint64>(n, link.allowance);
                link.allowance -= pass;
                if (pass > 0) sendAll(l.client, buf.data(), pass);
                link.pending.append(buf.data() + pass, int(n - pass));
                continue;
            }
            if (fromClient && n > 4 && buf[4] == 0x03) {  // a statement (COM_QUERY)
                // The cut fields are set from the test thread, hence the lock.
                std::lock_guard<std::mutex> g(m_mutex);
                const int seen = ++m_seen;
                // m_cutAt is reset on firing, so one arming cuts once.
                if (m_cutAt > 0 && seen == m_cutAt) {
                    deliver = m_deliver;
                    cutAfter = true;
                    m_cutAt = 0;
                } else if (!m_cutText.isEmpty() &&
                           QByteArray(buf.data() + 5, int(n) - 5).contains(m_cutText)) {
                    // The text is searched from byte 5, past header and command, and only within
                    // this one read.
                    cutAfter = true;
                    m_cutText.clear();
                }
            }
            if (deliver && !sendAll(to, buf.data(), n)) continue;
            if (cutAfter) {
                // Let the server act on what it got, then drop every link
                // before its answer can come back.
                if (deliver) ::usleep(150 * 1000);
                // With delivery, the 150 ms pause gives the server time to act. The cut then lands
                // before its answer is relayed.
                m_cut = true;
                cutNow = true;
            }
        }
        if (cutNow) closeAll();
    }
}

// Server bytes are parsed as packets across reads. The 4-byte header may itself be split, so it is
// accumulated first. Its 3 low bytes give a little-endian length, so 05 00 00 01 means a 5-byte
// body. onPacket gets each packet's first body byte once, then the rest of the body is skipped.
void TcpProxy::readServer(Reader &r, const char *p, qint64 n) {
    qint64 i = 0;
    while (i < n) {
        if (!r.inBody) {
            while (i < n && r.header.size() < 4) r.header.append(p[i++]);
            if (r.header.size() < 4) return;
            const auto *h = reinterpret_cast<const unsigned char *>(r.header.constData());
            r.length = quint32(h[0]) | quint32(h[1]) << 8 | quint32(h[2]) << 16;
            r.header.clear();
            r.bodyLeft = r.length;
            r.inBody = true;
            r.firstPending = true;
            // An empty packet has no first byte, so 0 is passed and the next header follows
            // directly.
            if (r.length == 0) {
                onPacket(r, 0, 0);
                r.inBody = false;
            }
            continue;
        }
        if (r.firstPending) {
            onPacket(r, static_cast<unsigned char>(p[i]), r.length);
            r.firstPending = false;
        }
        const qint64 take = std::min<qint64>(r.bodyLeft, n - i);
        i += take;
        r.bodyLeft -= take;
        if (r.bodyLeft == 0) r.inBody = false;
    }
}

void TcpProxy::onPacket(Reader &r, unsigned char first, quint32 length) {
    // End of a result: EOF or OK with the 0xFE header, or an error.
    const bool end = (first == 0xFE && length < 0xFFFFFF) || first == 0xFF;
    // A query answer starts with a packet whose first byte is OK (0x00), error (0xFF) or 0xFB and
    // up, which means no rows. Anything else is the column count. Then come that many definition
    // packets, possibly an EOF, then rows until an end packet. For example, 2 columns and 3 rows:
    // Columns(2) becomes AfterColumns, the EOF moves to Rows, 3 rows are counted, and the EOF
    // returns to Idle.
    switch (r.state) {
        case Reader::Idle:
            return;
        case Reader::First:
            if (first == 0x00 || first == 0xFF || first >= 0xFB) {
                r.state = Reader::Idle;
                return;
            }
            r.columnsLeft = first;
            r.state = Reader::Columns;
            return;
        case Reader::Columns:
            if (--r.columnsLeft <= 0) r.state = Reader::AfterColumns;
            return;
        case Reader::AfterColumns:
            r.state = Reader::Rows;
            // When the server omits that EOF, the first packet here is already a row and is
            // counted.
            if (end) return;  // the EOF after the column definitions
            ++m_rows;
            return;
        case Reader::Rows:
            if (end) {
                r.state = Reader::Idle;
                return;
            }
            ++m_rows;
            return;
    }
}

}  // namespace crtest
