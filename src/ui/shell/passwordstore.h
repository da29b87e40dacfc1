#pragma once
// Where the login window keeps remembered passwords: the desktop keychain
// (Secret Service, KWallet) when one answers, otherwise nowhere — passwords
// are never written to the settings files.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class PasswordStore : public QObject
{
    Q_OBJECT
public:
    using ProbeFn = std::function<void(bool available, const QString& reason)>;
    using ReadFn = std::function<void(bool found, const QString& password)>;

    explicit PasswordStore(QObject* parent = nullptr) : QObject(parent) {}

    // Finds out whether passwords can be kept; `reason` says why not.
    virtual void probe(ProbeFn done) = 0;
    virtual void read(const QString& key, ReadFn done) = 0;
    virtual void write(const QString& key, const QString& password) = 0;
    virtual void remove(const QString& key) = 0;
};

// The desktop keychain when the program was built with it; otherwise a store
// that reports itself unavailable.
std::unique_ptr<PasswordStore> makeDesktopPasswordStore(QObject* parent = nullptr);

// A store that keeps nothing and says so.
class NoPasswordStore : public PasswordStore
{
    Q_OBJECT
public:
    explicit NoPasswordStore(QString reason, QObject* parent = nullptr)
        : PasswordStore(parent), m_reason(std::move(reason))
    {}
    void probe(ProbeFn done) override { done(false, m_reason); }
    void read(const QString&, ReadFn done) override { done(false, {}); }
    void write(const QString&, const QString&) override {}
    void remove(const QString&) override {}

private:
    QString m_reason;
};
