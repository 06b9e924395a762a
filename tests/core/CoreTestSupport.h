#pragma once
// Small helpers the core tests share: dates, fixture files and a full disk.
#include "DateTime.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

inline TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return TDateTime(TDateTime::EncodeDate(y, mo, d) + TDateTime::EncodeTime(h, mi, s, ms));
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A full disk for as long as it lives, made with the process's file-size limit.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) : FPrevious(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit limit = FSaved;
        limit.rlim_cur = bytes;
        FSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FPrevious);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    bool IsSet() const { return FSet; }

private:
    void (*FPrevious)(int);
    rlimit FSaved{};
    bool FSet = false;
};

// A home folder of the test's own for as long as it lives: the private run folder, where the records
// of saves lie, follows it.
class THomeForTest {
public:
    explicit THomeForTest(const QString& home)
        : FSaved(qgetenv("HOME")), FHad(qEnvironmentVariableIsSet("HOME")) {
        // The run folder goes into an existing home only.
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
    }
    ~THomeForTest() {
        if (FHad)
            qputenv("HOME", FSaved);
        else
            qunsetenv("HOME");
    }
    THomeForTest(const THomeForTest&) = delete;
    THomeForTest& operator=(const THomeForTest&) = delete;

private:
    QByteArray FSaved;
    bool FHad;
};
