#pragma once
// The user's application settings (main-window size, start-up and tray behaviour, the NKF switch)
// and the list of recently used projects, kept in Keltra.ini in the settings folder.
#include <QString>
#include <QStringList>

class TMemIniFile;

class TAppIni {
public:
    static TAppIni& GetInstance();
    // Deletes the object (saving it when the file exists); the next GetInstance loads a new one.
    static void FreeInstance();

    TAppIni();
    virtual ~TAppIni();
    TAppIni(const TAppIni&) = delete;
    TAppIni& operator=(const TAppIni&) = delete;

    void Load();
    // A program that only reads these settings (the scheduler) leaves the file alone when it ends,
    // so that what it read at its start never replaces the main program's later choices.
    void SetSaveOnDestroy(bool value) { FSaveOnDestroy = value; }
    // Raises EIniFileException (or EInOutError for the folder) when the file cannot be written.
    void Save();

    void SetUseNkf32DLL(bool value);
    bool GetUseNkf32DLL() const { return UseNkf32DLL; }

    // Non-empty values of File0 to File9, in key order.
    QStringList GetRecentFiles() const;
    void AddRecentFile(const QString& path);
    void RemoveRecentFile(const QString& path);

    QString GetFileName() const { return FFileName; }

    QString LastParamFile;
    int WindowHeight = 437;
    int WindowWidth = 464;
    bool RestoreWindowSize = false;
    bool RestoreParamFile = false;
    bool InTaskTray = false;
    int FWindowMonitors = 0;

private:
    void MakeFolder() const;
    // Reads the file into ini for a change of the recent list; false when the reader refuses it.
    bool ReadForRecentList(TMemIniFile& ini) const;

    QString FFileName;
    bool UseNkf32DLL = false;
    bool FSaveOnDestroy = true;
};
