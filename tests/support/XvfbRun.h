#pragma once
// Arguments that give an xvfb-run call an X server of its own. With "-a" alone, tests started
// together pick the same free display number and one of them loses its server; each test process
// starts its search at a number of its own instead.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>

inline QStringList XvfbRunArguments() {
    return {QStringLiteral("-a"), QStringLiteral("-n"),
            QString::number(100 + QCoreApplication::applicationPid() % 400 * 10)};
}

// The environment of a program started on an X server of its own, with its home in the given folder:
// the settings under "config", the private run folder "runtime", and no display of the test's own.
inline QProcessEnvironment XProgramEnvironment(const QString& home) {
    const QDir d(home);
    d.mkpath(QStringLiteral("config"));
    d.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(d.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), d.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}
