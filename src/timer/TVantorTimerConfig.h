#pragma once
// The scheduler's own settings, in $XDG_CONFIG_HOME/Orbanis/KeltraTimer/KeltraTimer.ini, and its
// start at login (an XDG autostart entry).
#include <QString>

class TVantorTimerConfig {
public:
    // Works out the path and makes the folder; reads nothing.
    TVantorTimerConfig();

    void Load();
    // Raises EIniFileException when the file cannot be written.
    void Save() const;

    bool GetInTaskTray() const { return inTaskTray_; }
    void SetInTaskTray(bool v) { inTaskTray_ = v; }
    bool GetStartupMinimized() const { return startupMinimized_; }
    void SetStartupMinimized(bool v) { startupMinimized_ = v; }
    bool GetStartTimer() const { return startTimer_; }
    void SetStartTimer(bool v) { startTimer_ = v; }
    bool GetOpenFile() const { return openFile_; }
    void SetOpenFile(bool v) { openFile_ = v; }
    const QString& GetLastFile() const { return lastFile_; }
    void SetLastFile(const QString& v) { lastFile_ = v; }
    const QString& GetFileName() const { return fileName_; }

    // The autostart entry that starts the given program at login.
    static QString StartupEntryPath();
    static bool HasStartupEntry();
    // Raises EInOutError when the entry cannot be written or removed.
    static void SetStartupEntry(bool on, const QString& programPath);

private:
    bool inTaskTray_ = false;
    bool startupMinimized_ = false;
    bool startTimer_ = false;
    bool openFile_ = false;
    QString lastFile_;
    QString fileName_;
};
