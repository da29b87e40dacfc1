#pragma once
// A small pool of connections to one database definition: at most
// `maxConnections` open at once, idle ones closed after `idleExpiryMs`, and a
// connection that no longer answers is dropped rather than handed out. A
// connection belongs to one caller (and so to one thread) while it is out.
#include "db/connection.h"

#include <QElapsedTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace db {

class Pool;

// A connection on loan from the pool; it goes back when this is destroyed.
class PooledConnection
{
public:
    PooledConnection() = default;
    PooledConnection(Pool* pool, std::unique_ptr<Connection> c) : m_pool(pool), m_conn(std::move(c)) {}
    PooledConnection(PooledConnection&&) noexcept = default;
    PooledConnection& operator=(PooledConnection&& o) noexcept;
    ~PooledConnection();

    explicit operator bool() const { return m_conn && m_conn->isOpen(); }
    Connection* operator->() const { return m_conn.get(); }
    Connection& operator*() const { return *m_conn; }
    Connection* get() const { return m_conn.get(); }
    // The connection is broken or left in an unknown state: close it instead of reusing it.
    void discard();
    void release();

private:
    Pool* m_pool = nullptr;
    std::unique_ptr<Connection> m_conn;
};

class Pool
{
public:
    explicit Pool(ConnParams params, int maxConnections = 10, int idleExpiryMs = 90000);
    ~Pool();

    void setParams(const ConnParams& p); // closes idle connections
    ConnParams params() const;

    // A live connection, or an empty one when the server cannot be reached
    // (`error` then says why). Waits up to `waitMs` when all are out.
    PooledConnection acquire(QString* error = nullptr, int waitMs = 30000);

    // Connections idle for less than this are handed out without a ping.
    static constexpr qint64 kTrustIdleMs = 1000;

    void closeIdle();   // closes every idle connection now
    void expireIdle();  // closes those idle for longer than the expiry
    int openCount() const;
    int idleCount() const;

private:
    friend class PooledConnection;
    void giveBack(std::unique_ptr<Connection> c, bool reusable);

    struct Idle
    {
        std::unique_ptr<Connection> conn;
        QElapsedTimer since;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    ConnParams m_params;
    int m_max;
    int m_idleExpiryMs;
    int m_out = 0;
    std::vector<Idle> m_idle;
    quint64 m_generation = 0;
};

} // namespace db
