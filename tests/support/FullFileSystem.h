#pragma once
// A small file system of the test's own that can be filled up, to see what a save does on a full
// disk. It is a tmpfs mounted for the test, which needs root (as in CI); elsewhere SkipReason says
// why there is none and the test skips.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class TFullFileSystem {
public:
    explicit TFullFileSystem(int kilobytes = 64) {
        if (::geteuid() != 0) {
            skipReason_ = "mounting a small file system needs root";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        if (!dir_.isValid() || ::mount("tmpfs", Encoded(dir_.path()).constData(), "tmpfs",
                                       MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            skipReason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~TFullFileSystem() {
        if (mounted_)
            ::umount2(Encoded(dir_.path()).constData(), MNT_DETACH);
    }
    TFullFileSystem(const TFullFileSystem&) = delete;
    TFullFileSystem& operator=(const TFullFileSystem&) = delete;

    bool IsMounted() const { return mounted_; }
    const std::string& SkipReason() const { return skipReason_; }
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // Puts a file in while there is room; false when it does not fit.
    bool Put(const QString& name, const QByteArray& bytes) const {
        QFile f(Path(name));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
               f.flush();
    }

    // Takes every free block, so that the next write needing one fails with ENOSPC.
    bool Fill() const {
        const int fd = ::open(Encoded(Path(QStringLiteral(".filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    static QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

    QTemporaryDir dir_;
    bool mounted_ = false;
    std::string skipReason_;
};

// Skips the running test when no full file system can be had.
#define KELTRA_NEED_FULL_FILE_SYSTEM(fs)                                                                     \
    do {                                                                                                 \
        if (!(fs).IsMounted())                                                                           \
            GTEST_SKIP() << (fs).SkipReason();                                                           \
    } while (false)
