#pragma once
// Every install of the build tree writes the build tree's install_manifest.txt: tests that install
// (and uninstall by that list) take this lock, so that two running at once never read each other's.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class TInstallLock {
public:
    explicit TInstallLock(const QString& buildDir)
        : fd_(::open(QFile::encodeName(buildDir + QStringLiteral("/install-tests.lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0) {
            }
    }
    ~TInstallLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TInstallLock(const TInstallLock&) = delete;
    TInstallLock& operator=(const TInstallLock&) = delete;

private:
    int fd_;
};
