#pragma once
// Whether a running process has switched its core dumps off, as /proc tells it of any process: its
// soft core-size limit is 0. Waits for it, since a process sets it once it has started.
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <sys/resource.h>

// For a child process modifier: lets the child write cores as far as its hard limit allows, so that
// only the program itself can have switched them off.
inline void AllowCoreDumps() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_CORE, &limit);
    }
}

inline QString SoftCoreLimit(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Max core file size"))
            return QString::fromLatin1(line.mid(26)).simplified().section(QLatin1Char(' '), 0, 0);
    return {};
}

inline bool WaitForNoCoreDumps(qint64 pid, int msecs = 60000) {
    const QDeadlineTimer deadline(msecs);
    while (SoftCoreLimit(pid) != QLatin1String("0")) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}
