/*
 * Creates the desktop password store. With TARN_HAVE_KEYCHAIN defined, it is a QtKeychain-backed
 * PasswordStore using the login::kKeychainService service name; otherwise it is a NoPasswordStore
 * carrying the reason to show. Every keychain operation starts a job that is parented to the store
 * and deletes itself when it finishes. probe and read report through their callbacks from the
 * job's finished signal, so their results arrive on the event loop.
 */
#include "shell/passwordstore.h"

#include "shell/login.h"

#include <QPointer>

using namespace Qt::StringLiterals;

#ifdef TARN_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>

namespace {

class KeychainPasswordStore : public PasswordStore
{
public:
    explicit KeychainPasswordStore(QObject* parent) : PasswordStore(parent) {}

    void probe(ProbeFn done) override
    {
        // Reading an entry that need not exist tells whether a keychain answers.
        auto* job = newRead(u"probe"_s);
        // The store is the connection context, so the callback is dropped if the store is
        // destroyed first. EntryNotFound counts as available: the keychain answered and simply has
        // no probe entry.
        connect(job, &QKeychain::Job::finished, this, [done](QKeychain::Job* j) {
            const QKeychain::Error e = j->error();
            if (e == QKeychain::NoError || e == QKeychain::EntryNotFound) {
                done(true, {});
            } else {
                done(false, u"本机没有可用的密码保管服务（%1），不能保存密码"_s.arg(j->errorString()));
            }
        });
        job->start();
    }

    void read(const QString& key, ReadFn done) override
    {
        auto* job = newRead(key);
        connect(job, &QKeychain::Job::finished, this, [done](QKeychain::Job* j) {
            // The job is the ReadPasswordJob made by newRead, so the cast holds. Any error, a
            // missing entry included, reports found=false with an empty password.
            auto* r = static_cast<QKeychain::ReadPasswordJob*>(j);
            if (r->error() == QKeychain::NoError)
                done(true, r->textData());
            else
                done(false, {});
        });
        job->start();
    }

    // No callback is given, so the caller learns nothing about whether the write succeeded; remove
    // behaves the same.
    void write(const QString& key, const QString& password) override
    {
        auto* job = new QKeychain::WritePasswordJob(QString::fromUtf16(login::kKeychainService), this);
        job->setAutoDelete(true);
        job->setKey(key);
        job->setTextData(password);
        job->start();
    }

    void remove(const QString& key) override
    {
        auto* job = new QKeychain::DeletePasswordJob(QString::fromUtf16(login::kKeychainService), this);
        job->setAutoDelete(true);
        job->setKey(key);
        job->start();
    }

private:
    QKeychain::ReadPasswordJob* newRead(const QString& key)
    {
        auto* job = new QKeychain::ReadPasswordJob(QString::fromUtf16(login::kKeychainService), this);
        job->setAutoDelete(true);
        job->setKey(key);
        return job;
    }
};

} // namespace

std::unique_ptr<PasswordStore> makeDesktopPasswordStore(QObject* parent)
{
    return std::make_unique<KeychainPasswordStore>(parent);
}

#else

std::unique_ptr<PasswordStore> makeDesktopPasswordStore(QObject* parent)
{
    return std::make_unique<NoPasswordStore>(u"本程序未带密码保管功能，不能保存密码"_s, parent);
}

#endif
