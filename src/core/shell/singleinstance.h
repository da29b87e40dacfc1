#pragma once
// One running copy per operator account on a workstation. A lock file in the
// per-user runtime directory, named after the executable, is held for the
// life of the process; the operating system's process check lets a copy that
// crashed be replaced without manual clean-up.
#include <QString>
#include <memory>

class QLockFile;

// Shown (caption "系统提示", error icon) when a second copy is started: "程序已经在运行...".
QString alreadyRunningText();

class SingleInstance
{
public:
    // `name` defaults to the executable's base name; `dir` to the per-user runtime directory.
    explicit SingleInstance(const QString& name = QString(), const QString& dir = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock (or already held it).
    bool tryLock();
    bool isLocked() const;
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
