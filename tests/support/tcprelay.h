#pragma once
// A TCP relay of ours between the client and a server on loopback: every
// connection made to its port is passed on to the server, byte for byte, and
// the test may cut connections at will (both sockets shut at once, as a
// network fault would), so a client's connection breaks in the middle of a
// statement while the server may still finish it. Header-only, so benchmark
// programs can use it as well as the tests.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

class TcpRelay
{
public:
    explicit TcpRelay(unsigned short upstreamPort) : m_upstream(upstreamPort) {}
    ~TcpRelay() { stop(); }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // Listens on a free loopback port; false when it cannot.
    bool start()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listen < 0) return false;
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 64) != 0)
            return false;
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        if (::pipe(m_wake) != 0) return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        if (!m_thread.joinable()) return;
        m_stop = true;
        wake();
        m_thread.join();
        std::lock_guard l(m_m);
        for (const Pair& p : m_pairs) {
            ::close(p.client);
            ::close(p.server);
        }
        m_pairs.clear();
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    unsigned short port() const { return m_port; }

    // Cuts one live connection chosen at random; false when none is open.
    bool cutRandom()
    {
        std::lock_guard l(m_m);
        if (m_pairs.empty()) return false;
        std::uniform_int_distribution<size_t> pick(0, m_pairs.size() - 1);
        cut(m_pairs[pick(m_random)]);
        return true;
    }
    // Cuts every live connection.
    int cutAll()
    {
        std::lock_guard l(m_m);
        for (const Pair& p : m_pairs)
            cut(p);
        return int(m_pairs.size());
    }
    // The next time a client sends bytes containing `pattern` they reach
    // the server, but the server's answer never reaches the client: the
    // connection is cut a moment later. The server thus carries out a
    // statement whose answer is lost (a COMMIT, a CALL).
    void loseAnswerTo(const std::string& pattern)
    {
        std::lock_guard l(m_m);
        m_trigger = pattern;
    }
    int connections() const
    {
        std::lock_guard l(m_m);
        return int(m_pairs.size());
    }
    int cuts() const { return m_cuts.load(); }

private:
    struct Pair
    {
        int client = -1;
        int server = -1;
        bool dropAnswers = false;
        std::chrono::steady_clock::time_point dropSince;
    };

    void armTrigger(int client, const std::string& sent)
    {
        std::lock_guard l(m_m);
        if (m_trigger.empty() || sent.find(m_trigger) == std::string::npos) return;
        m_trigger.clear();
        for (Pair& p : m_pairs)
            if (p.client == client) {
                p.dropAnswers = true;
                p.dropSince = std::chrono::steady_clock::now();
            }
    }
    bool dropping(int client) const
    {
        std::lock_guard l(m_m);
        for (const Pair& p : m_pairs)
            if (p.client == client) return p.dropAnswers;
        return false;
    }

    void cut(const Pair& p)
    {
        // Shut, not closed: the relay thread closes them when it sees the end.
        ::shutdown(p.client, SHUT_RDWR);
        ::shutdown(p.server, SHUT_RDWR);
        ++m_cuts;
        wake();
    }
    void wake()
    {
        const char b = 1;
        [[maybe_unused]] const auto n = ::write(m_wake[1], &b, 1);
    }
    int connectUpstream() const
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_upstream);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            return -1;
        }
        const int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return s;
    }
    // Moves what is readable from `from` to `to`; false at the end of
    // either. `seen` gets what passed; `drop` discards it instead.
    static bool pump(int from, int to, std::string* seen = nullptr, bool drop = false)
    {
        char buf[16384];
        const ssize_t n = ::recv(from, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (seen) seen->assign(buf, size_t(n));
        if (drop) return true;
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::send(to, buf + off, size_t(n - off), MSG_NOSIGNAL);
            if (w <= 0) return false;
            off += w;
        }
        return true;
    }
    void run()
    {
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            std::vector<Pair> pairs;
            {
                std::lock_guard l(m_m);
                pairs = m_pairs;
            }
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            // Even with nothing to read, pending cuts (a lost answer) are due.
            if (::poll(fds.data(), fds.size(), 50) < 0) continue;
            if (fds[1].revents) {
                char b[64];
                [[maybe_unused]] const auto n = ::read(m_wake[0], b, sizeof b);
            }
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(m_listen, nullptr, nullptr);
                if (c >= 0) {
                    const int s = connectUpstream();
                    if (s < 0) {
                        ::close(c);
                    } else {
                        const int one = 1;
                        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                        std::lock_guard l(m_m);
                        m_pairs.push_back({c, s});
                    }
                }
            }
            std::vector<Pair> ended;
            const auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < pairs.size(); ++i) {
                const short rc = fds[2 + 2 * i].revents, rs = fds[3 + 2 * i].revents;
                bool alive = true;
                std::string sent;
                if (rc) alive = pump(pairs[i].client, pairs[i].server, &sent);
                if (alive && !sent.empty()) armTrigger(pairs[i].client, sent);
                if (alive && rs)
                    alive = pump(pairs[i].server, pairs[i].client, nullptr, dropping(pairs[i].client));
                // The server had its moment to read the statement: now the cut.
                if (alive && pairs[i].dropAnswers &&
                    now - pairs[i].dropSince > std::chrono::milliseconds(150)) {
                    alive = false;
                    ++m_cuts;
                }
                if (!alive) ended.push_back(pairs[i]);
            }
            if (ended.empty()) continue;
            std::lock_guard l(m_m);
            for (const Pair& e : ended) {
                ::shutdown(e.client, SHUT_RDWR);
                ::shutdown(e.server, SHUT_RDWR);
                ::close(e.client);
                ::close(e.server);
                std::erase_if(m_pairs, [&](const Pair& p) { return p.client == e.client; });
            }
        }
    }

    unsigned short m_upstream;
    unsigned short m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic_bool m_stop{false};
    mutable std::mutex m_m;
    std::vector<Pair> m_pairs;
    std::atomic<int> m_cuts{0};
    std::string m_trigger;
    std::mt19937 m_random{20240613};
};

} // namespace testsupport
