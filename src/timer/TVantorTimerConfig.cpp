/*
 * Keeps the timer program's options in an INI file and its start at login in a separate desktop
 * entry. Load and Save carry the option fields between memory and the INI file. The login setting
 * has no field: it is on exactly when the entry file exists, so Save does not touch it.
 */
#include "TVantorTimerConfig.h"

#include "Exceptions.h"
#include "IniFile.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString kMain = QStringLiteral("MAIN");
const QString kTitle = QStringLiteral("KeltraTimer");

// A desktop-entry value: backslashes and line breaks escaped; Exec arguments quoted.
QString ExecQuoted(const QString& path) {
    // Backslashes go first, or those added by the later steps would be multiplied too. A reader
    // undoes two layers, the value's escapes and then the quoting, so one backslash becomes four,
    // and a dollar sign gets two in front. A percent sign is doubled because a single one starts a
    // field code in Exec.
    QString s = path;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\\\""))
        .replace(QLatin1Char('`'), QStringLiteral("\\\\`"))
        .replace(QLatin1Char('$'), QStringLiteral("\\\\$"))
        .replace(QLatin1Char('%'), QStringLiteral("%%"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}
} // namespace

TVantorTimerConfig::TVantorTimerConfig() {
    const QString dir = Platform::AppDataDir() + QStringLiteral("/Orbanis/") + kTitle;
    QDir().mkpath(dir);
    fileName_ = dir + QLatin1Char('/') + kTitle + QStringLiteral(".ini");
}

void TVantorTimerConfig::Load() {
    const TMemIniFile ini(fileName_);
    inTaskTray_ = ini.ReadBool(kMain, QStringLiteral("InTaskTray"), false);
    startupMinimized_ = ini.ReadBool(kMain, QStringLiteral("StartupMinimized"), false);
    startTimer_ = ini.ReadBool(kMain, QStringLiteral("StartTimer"), false);
    openFile_ = ini.ReadBool(kMain, QStringLiteral("OpenFile"), false);
    lastFile_ = ini.ReadString(kMain, QStringLiteral("LastFile"));
}

void TVantorTimerConfig::Save() const {
    TMemIniFile ini(fileName_);
    ini.WriteBool(kMain, QStringLiteral("InTaskTray"), inTaskTray_);
    ini.WriteBool(kMain, QStringLiteral("StartupMinimized"), startupMinimized_);
    ini.WriteBool(kMain, QStringLiteral("StartTimer"), startTimer_);
    ini.WriteBool(kMain, QStringLiteral("OpenFile"), openFile_);
    ini.WriteString(kMain, QStringLiteral("LastFile"), lastFile_);
    ini.UpdateFile();
}

QString TVantorTimerConfig::StartupEntryPath() {
    return Platform::AppDataDir() + QStringLiteral("/autostart/keltratimer.desktop");
}

bool TVantorTimerConfig::HasStartupEntry() {
    return QFileInfo::exists(StartupEntryPath());
}

void TVantorTimerConfig::SetStartupEntry(bool on, const QString& programPath) {
    const QString path = StartupEntryPath();
    // Turning it off when no entry exists succeeds without doing anything.
    if (!on) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw EInOutError(QStringLiteral("%1 を削除できません。").arg(path));
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray text =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=KeltraTimer\nExec=%1\n"
                       "Icon=keltratimer\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
            .arg(ExecQuoted(programPath))
            .toUtf8();
    QSaveFile f(path);
    // QSaveFile writes a temporary file and replaces the entry on commit. Without the fallback,
    // open fails where no temporary file can be made, instead of writing over the old entry in
    // place.
    f.setDirectWriteFallback(false);
    // A short write counts as a failure too, and leaving before commit keeps the previous entry.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush() || !f.commit())
        throw EInOutError(QStringLiteral("%1 に書き込めません。").arg(path));
}
