#pragma once
// File helpers of the mail sources, the after-conversion tasks and the job-file writers: temporary
// names, delete / copy / move of file lists (with the trash), special folders and file details.
#include "DateTime.h"

#include <QString>
#include <QStringList>

// The shell folder numbers the programs ask for.
enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_STARTUP = 0x0007,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_MYDOCUMENTS = CSIDL_PERSONAL,
};

class TFileUtils {
public:
    // A new, empty, uniquely named file (mode 0600) in DirName (the private temporary folder when
    // empty) whose name starts with the first three characters of Prefix ("tmp" when both are empty).
    // Raises EInOutError "一時ファイルの作成に失敗しました。" with the reason and the folder.
    static QString CreateTempFileName(const QString& DirName, const QString& Prefix);
    // A new, empty, uniquely named folder (mode 0700), named as CreateTempFileName names files.
    static QString CreateTempDirectory(const QString& DirName, const QString& Prefix);

    // Deletes the existing entries (folders with their contents; links themselves, never their
    // targets), into the trash when GoTrashBox is set. True when everything went or nothing existed.
    static bool RemoveFile(const QString& FileName, bool GoTrashBox);
    static bool RemoveFile(const QStringList& FileNames, bool GoTrashBox);

    // Copies the existing entries into Dir (made when missing). An entry already in Dir is replaced,
    // after asking the user when Confirmation is set.
    static bool Copy(const QString& FileName, const QString& Dir, bool Confirmation = false);
    static bool Copy(const QStringList& FileNames, const QString& Dir, bool Confirmation = false);
    // Moves the existing entries into Dir (made when missing); an entry already in Dir is never
    // replaced: that entry stays where it is and the result is false.
    static bool Move(const QString& FileName, const QString& Dir);
    static bool Move(const QStringList& FileNames, const QString& Dir);

    // %NAME% references expanded from the environment (APPDATA, LOCALAPPDATA, USERPROFILE, TEMP and
    // TMP fall back to their Linux counterparts); unknown references stay as they are.
    static QString ExpandEnv(const QString& Path);
    // The folder for a CSIDL_ number; empty for one this system has no counterpart of.
    static QString GetSpecialFolderLocation(int CSIDL, quintptr Handle = 0);
    // The code page of the file's byte-order mark (CheckFileBom of its first 10 bytes, a shorter file
    // padded with zero bytes); EInOutError when it cannot be opened.
    static uint16_t GetFileEncodingFromBom(const QString& FileName);

    // Writes an empty file, replacing an existing one. False when it cannot be written.
    static bool CreateDummyFile(const QString& FileName);
    // The size of the first entry (by name, without regard to case) the name, which may hold the
    // wildcards * and ?, matches; 0 when none.
    static qint64 GetFileSize(const QString& FileName);
    // The creation time where the file system keeps one, else the last write time.
    static TDateTime GetFileTimeStamp(const QString& Path);
    // Sets the access and write times (Linux keeps no settable creation time).
    static bool SetFileTimeStamp(const QString& Path, TDateTime DateTime);
    // Linux has no short names: the path unchanged.
    static QString GetLongPathName(const QString& Path);
    // FileName with every character a file name cannot hold here or on Windows replaced: TAB, CR, LF
    // and other control characters by a space, "\" by "￥", double quote by "”", / : * ? < > | by
    // their full-width forms.
    static QString GetUsingFileName(const QString& FileName);
    // Every existing entry followed by U+0000, and one more U+0000; empty when none exists.
    static QString GetDoubleTerminatedPath(const QStringList& List);

    // The trash of the user's home (the freedesktop trash).
    static int GetRecycleBinItemsCount();
    static void EmptyRecycleBin();

private:
    static QStringList ExistingEntries(const QStringList& FileNames);
};
