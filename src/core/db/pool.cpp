/*
 * Hands out connections on loan and takes them back under one mutex. acquire reserves a slot by
 * counting it out, then reuses an idle connection or opens a new one outside the lock. A
 * PooledConnection that holds a pool gives its slot back through giveBack when released, discarded
 * or destroyed. Idle connections sit newest last in m_idle, each with a timer started when it came
 * back, and each giveBack wakes one waiter on m_cv.
 */
#include "db/pool.h"

#include <chrono>

namespace db {

PooledConnection& PooledConnection::operator=(PooledConnection&& o) noexcept
{
    if (this != &o) {
        release();
        m_pool = o.m_pool;
        m_conn = std::move(o.m_conn);
        // Clearing the source's pool stops its destructor from giving the slot back a second time.
        o.m_pool = nullptr;
    }
    return *this;
}

PooledConnection::~PooledConnection() { release(); }

void PooledConnection::discard()
{
    // A closed connection fails the isOpen test in giveBack, so it is dropped while its slot is
    // still freed.
    if (m_conn) m_conn->close();
    release();
}

void PooledConnection::release()
{
    if (m_pool) m_pool->giveBack(std::move(m_conn), true);
    m_pool = nullptr;
    m_conn.reset();
}

Pool::Pool(ConnParams params, int maxConnections, int idleExpiryMs)
    : m_params(std::move(params)), m_max(maxConnections), m_idleExpiryMs(idleExpiryMs)
{
}

Pool::~Pool() { closeIdle(); }

void Pool::setParams(const ConnParams& p)
{
    std::lock_guard lock(m_mutex);
    m_params = p;
    // Clearing the idle list closes those connections, so the next acquire opens with the new
    // parameters.
    m_idle.clear();
    ++m_generation;
}

ConnParams Pool::params() const
{
    std::lock_guard lock(m_mutex);
    return m_params;
}

PooledConnection Pool::acquire(QString* error, int waitMs)
{
    std::unique_ptr<Connection> conn;
    ConnParams params;
    qint64 idleMs = 0;
    {
        std::unique_lock lock(m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (m_idle.empty() && m_out >= m_max) {
            if (m_cv.wait_until(lock, deadline) == std::cv_status::timeout && m_idle.empty() && m_out >= m_max) {
                if (error) *error = QStringLiteral("all %1 database connections are in use").arg(m_max);
                return {};
            }
        }
        // Most recently used first: it is the most likely to be alive and warm.
        while (!m_idle.empty()) {
            Idle idle = std::move(m_idle.back());
            m_idle.pop_back();
            // An expired connection is destroyed, which closes it, and the next idle one is tried.
            if (idle.since.elapsed() > m_idleExpiryMs) continue;
            conn = std::move(idle.conn);
            idleMs = idle.since.elapsed();
            break;
        }
        // The slot is counted before the lock is released, so opening a connection outside the
        // lock cannot push the count past m_max.
        ++m_out;
        params = m_params;
    }
    if (conn) {
        // A connection that sat idle may have died with the server; check it
        // before use. One just given back is trusted: a ping per statement
        // would double the round trips of short calls.
        if (idleMs < kTrustIdleMs || conn->ping()) return PooledConnection(this, std::move(conn));
        conn.reset();
    }
    conn = std::make_unique<Connection>();
    if (!conn->open(params)) {
        if (error) *error = conn->lastError();
        // Frees the slot reserved above and wakes one waiter, since no connection is handed out.
        giveBack(nullptr, false);
        return {};
    }
    return PooledConnection(this, std::move(conn));
}

void Pool::giveBack(std::unique_ptr<Connection> c, bool reusable)
{
    {
        std::lock_guard lock(m_mutex);
        --m_out;
        // Once m_max connections are idle, a returned one is destroyed instead of kept.
        if (c && reusable && c->isOpen() && int(m_idle.size()) < m_max) {
            Idle idle;
            idle.conn = std::move(c);
            idle.since.start();
            m_idle.push_back(std::move(idle));
        }
    }
    m_cv.notify_one();
}

void Pool::closeIdle()
{
    std::lock_guard lock(m_mutex);
    m_idle.clear();
}

void Pool::expireIdle()
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_idle, [this](const Idle& i) { return i.since.elapsed() > m_idleExpiryMs; });
}

int Pool::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_out + int(m_idle.size());
}

int Pool::idleCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_idle.size());
}

} // namespace db
