/*
 * Keeps the application settings in one shared object that reads its INI file when built and
 * writes it when destroyed. The settings live in the fields between those two moments, while the
 * recent list is not cached: each call on it goes back to the file. Saving and list changes both
 * start from the file's present contents, so neither drops the other's section.
 */
#include "Tappini.h"

#include "Exceptions.h"
#include "IniFile.h"
#include "Paths.h"
#include "Tcharnkfconv.h"
#include "UserInteraction.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {
const QString kInfo = QStringLiteral("INFO");
const QString kRecent = QStringLiteral("Setting File");
constexpr int kMaxRecent = 10;

// Handing out the holder by reference lets GetInstance fill and FreeInstance empty the same
// pointer.
std::unique_ptr<TAppIni>& Instance() {
    static std::unique_ptr<TAppIni> instance;
    return instance;
}

QString RecentKey(int i) {
    return QStringLiteral("File") + QString::number(i);
}
} // namespace

TAppIni& TAppIni::GetInstance() {
    auto& p = Instance();
    if (!p)
        p = std::make_unique<TAppIni>();
    return *p;
}

void TAppIni::FreeInstance() {
    Instance().reset();
}

TAppIni::TAppIni() : FFileName(Platform::AppDataDir() + QStringLiteral("/Orbanis/Keltra/Keltra.ini")) {
    // A failure becomes a warning and construction goes on; fields not yet read keep their
    // in-class defaults.
    try {
        MakeFolder();
        Load();
    } catch (const Exception& e) {
        UserInteraction().ShowWarning(QStringLiteral("設定ファイルの読み込みに失敗しました。\n") +
                                      e.Message());
    }
}

TAppIni::~TAppIni() {
    // Only an existing file is rewritten, so a file the user cleared during the run stays cleared.
    if (!FSaveOnDestroy || !QFileInfo::exists(FFileName))
        return;
    // An exception leaving a destructor would end the process, so a failed save is turned into a
    // warning here.
    try {
        Save();
    } catch (const Exception& e) {
        UserInteraction().ShowWarning(e.Message());
    }
}

void TAppIni::MakeFolder() const {
    const QString dir = QFileInfo(FFileName).absolutePath();
    // mkpath also succeeds when the folder exists, so this can run before every write.
    if (!QDir().mkpath(dir))
        throw EInOutError(QStringLiteral("フォルダ %1 を作成できません。").arg(dir));
}

void TAppIni::Load() {
    if (!QFileInfo::exists(FFileName))
        return;
    const TMemIniFile ini(FFileName);
    LastParamFile = ini.ReadString(kInfo, QStringLiteral("LastParamFile"), QString());
    // The fallbacks here repeat the initialisers in the class, which apply when there is no file
    // at all; change both together.
    WindowHeight = ini.ReadInteger(kInfo, QStringLiteral("WindowHeight"), 437);
    WindowWidth = ini.ReadInteger(kInfo, QStringLiteral("WindowWidth"), 464);
    FWindowMonitors = ini.ReadInteger(kInfo, QStringLiteral("FWindowMonitors"), 0);
    RestoreWindowSize = ini.ReadBool(kInfo, QStringLiteral("RestoreWindowSize"), false);
    RestoreParamFile = ini.ReadBool(kInfo, QStringLiteral("RestoreParamFile"), false);
    InTaskTray = ini.ReadBool(kInfo, QStringLiteral("InTaskTray"), false);
    // Goes through the setter so that the global switch follows the stored value, not just the
    // field.
    SetUseNkf32DLL(ini.ReadBool(kInfo, QStringLiteral("UseNkf32DLL"), false));
}

void TAppIni::Save() {
    MakeFolder();
    TMemIniFile ini(FFileName);
    ini.WriteString(kInfo, QStringLiteral("LastParamFile"), LastParamFile);
    ini.WriteInteger(kInfo, QStringLiteral("WindowHeight"), WindowHeight);
    ini.WriteInteger(kInfo, QStringLiteral("WindowWidth"), WindowWidth);
    ini.WriteInteger(kInfo, QStringLiteral("FWindowMonitors"), FWindowMonitors);
    ini.WriteBool(kInfo, QStringLiteral("RestoreWindowSize"), RestoreWindowSize);
    ini.WriteBool(kInfo, QStringLiteral("RestoreParamFile"), RestoreParamFile);
    ini.WriteBool(kInfo, QStringLiteral("InTaskTray"), InTaskTray);
    ini.WriteBool(kInfo, QStringLiteral("UseNkf32DLL"), UseNkf32DLL);
    ini.UpdateFile();
}

void TAppIni::SetUseNkf32DLL(bool value) {
    // Field and global switch change together. The leading :: on the second call matters: the
    // plain name would find this method and recurse without end.
    UseNkf32DLL = value;
    ::SetUseNkf32DLL(value);
}

bool TAppIni::ReadForRecentList(TMemIniFile& ini) const {
    try {
        ini.Rename(FFileName, true);
        return true;
    } catch (const EIniFileException&) {
        // A file the reader refuses was reported when the settings were read; the list is no reason
        // to fail the opening of a project.
        return false;
    }
}

QStringList TAppIni::GetRecentFiles() const {
    QStringList files;
    try {
        const TMemIniFile ini(FFileName);
        for (int i = 0; i < kMaxRecent; ++i) {
            const QString value = ini.ReadString(kRecent, RecentKey(i), QString());
            if (!value.isEmpty())
                files.append(value);
        }
    } catch (const Exception&) {
        // A file the reader refuses was reported when the settings were read; the menu shows none.
    }
    return files;
}

void TAppIni::AddRecentFile(const QString& path) {
    // The new path goes first and its older entry is skipped below: adding C to A, B, C gives C,
    // A, B.
    QStringList files{path};
    for (const QString& f : GetRecentFiles()) {
        if (f != path)
            files.append(f);
    }
    TMemIniFile ini;
    if (!ReadForRecentList(ini))
        return;
    // Erasing first removes old keys, and writing renumbers from File0, closing gaps left by a
    // removal. Ten stored files plus a new one make eleven, so the last one falls off.
    ini.EraseSection(kRecent);
    for (int i = 0; i < files.size() && i < kMaxRecent; ++i)
        ini.WriteString(kRecent, RecentKey(i), files[i]);
    MakeFolder();
    ini.UpdateFile();
}

void TAppIni::RemoveRecentFile(const QString& path) {
    TMemIniFile ini;
    if (!ReadForRecentList(ini))
        return;
    for (int i = 0; i < kMaxRecent; ++i) {
        // Removing File1 leaves File0 and File2 as they are; GetRecentFiles skips the gap until
        // the next addition renumbers the list.
        if (ini.ValueExists(kRecent, RecentKey(i)) && ini.ReadString(kRecent, RecentKey(i)) == path) {
            ini.DeleteKey(kRecent, RecentKey(i));
            ini.UpdateFile();
            return;
        }
    }
}
