#pragma once
// The environment of a program a test starts: its settings, runtime and home folders (and so its run
// lock) inside the test's own folder, never the user's nor those of the tests running beside it.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

inline QProcessEnvironment
ProgramEnvironment(const QString& folder,
                   QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    const QDir d(folder);
    d.mkpath(QStringLiteral("config"));
    d.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(d.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), d.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), folder);
    return env;
}
