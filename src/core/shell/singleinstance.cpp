/*
 * Keeps one lock file per executable name so that a second copy can see that the first is still
 * running. The constructor only works out the path and builds the QLockFile, so nothing is locked
 * until tryLock is called. The lock is released when the object, and with it the QLockFile, is
 * destroyed.
 */
#include "shell/singleinstance.h"

#include "shell/strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

QString alreadyRunningText()
{
    return Str::text(Str::AlreadyRunning);
}

SingleInstance::SingleInstance(const QString& name, const QString& dir)
{
    QString base = name;
    // An empty name falls back to the executable's base name, then to a fixed name, so the lock
    // file is never called just ".lock".
    if (base.isEmpty()) base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (base.isEmpty()) base = u"tarn"_s;
    QString where = dir;
    // Some platforms report no runtime location, so the temporary directory is the last fallback.
    if (where.isEmpty()) where = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (where.isEmpty()) where = QDir::tempPath();
    // The directory may not exist yet, and the lock file cannot be created without it.
    QDir().mkpath(where);
    m_path = QDir(where).filePath(base + u".lock"_s);
    m_lock = std::make_unique<QLockFile>(m_path);
    // The lock is held for hours; only a dead owner makes it stale.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryLock()
{
    // A lock this object already holds counts as success, so calling tryLock again never fails.
    if (m_lock->isLocked()) return true;
    // A time-out of 0 makes one attempt and returns at once when another live process holds the
    // file.
    return m_lock->tryLock(0);
}

bool SingleInstance::isLocked() const
{
    return m_lock->isLocked();
}
