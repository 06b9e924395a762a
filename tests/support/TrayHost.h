#pragma once
// Runs a window program on a private X server beside a real tray host (trayer) until the program has
// gone into the tray, and reads back the tray's pixels: whether its icon is drawn there.
#include "Xvfb.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// Whatever is missing to run it, or empty.
inline QString TrayHostMissing() {
    if (!TXvfb::Installed())
        return QStringLiteral("Xvfb is not installed");
    for (const char* tool : {"xwininfo", "xwd", "trayer"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool) + QStringLiteral(" is not installed");
    return {};
}

// The colours inside the tray host's window once a window of the program's class is embedded in it
// (and a second longer); empty when none came within 30 seconds. The program runs with a home of its
// own, its settings file (a path under the settings folder) holding the given text; `before`, shell
// commands run in that home first, sets up what the program is to meet there (a process it leaves
// running as $holder ends with the program).
inline QSet<QRgb> TrayColours(const QString& program, const QStringList& arguments,
                              const QString& windowClass, const QString& settingsFile,
                              const QByteArray& settings, const QString& before = QString()) {
    const TXvfb x;
    QTemporaryDir home;
    if (x.Display().isEmpty() || !home.isValid())
        return {};
    const QDir d(home.path());
    const QDir config(d.filePath(QStringLiteral("config")));
    config.mkpath(QFileInfo(settingsFile).path());
    d.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(d.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(config.filePath(settingsFile));
    if (!file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size())
        return {};
    file.close();

    const QString script = QStringLiteral(R"(
cd "$HOME" && eval "$BEFORE"
trayer --widthtype request --transparent false --tint 0xffffff & tray=$!
i=0; while [ $i -lt 100 ] && ! xwininfo -name panel >/dev/null 2>&1; do sleep 0.1; i=$((i+1)); done
"$PROGRAM" "$@" & pid=$!
i=0; while [ $i -lt 300 ] && ! xwininfo -name panel -tree 2>/dev/null | grep -q "(\"$CLASS\""; do
  sleep 0.1; i=$((i+1))
done
sleep 1
xwininfo -name panel > "$HOME/panel.txt"
xwd -root -silent > "$HOME/root.xwd"
kill -TERM $pid
i=0; while [ $i -lt 50 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i+1)); done
kill -KILL $pid 2>/dev/null; kill $tray ${holder:-}
)");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("PROGRAM"), program);
    env.insert(QStringLiteral("CLASS"), windowClass);
    env.insert(QStringLiteral("BEFORE"), before);
    // Without a desktop bus the tray icon is a window of its own, as with the tray hosts of X.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess run;
    run.setProcessEnvironment(x.On(env));
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QStringLiteral("sh"),
              QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + arguments);
    if (!run.waitForFinished(120000)) {
        run.kill();
        run.waitForFinished();
        return {};
    }

    // Where the tray host's window lies on the screen.
    QFile info(d.filePath(QStringLiteral("panel.txt")));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(info.readAll());
    auto number = [&text](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(text).captured(1).toInt();
    };
    const QRect panel(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                      number("Height"));

    const QImage screen = ReadXwd(d.filePath(QStringLiteral("root.xwd")));
    QSet<QRgb> seen;
    const QRect inside = panel.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            seen.insert(screen.pixel(x, y) | 0xFF000000u);
    return seen;
}
