#pragma once
// Helpers that stand in for the system's process, text-mapping and shell-folder services.
#include <QString>

// The text mappings Convert understands (the values of the system's mapping flags).
enum : unsigned {
    LCMAP_LOWERCASE = 0x00000100,
    LCMAP_UPPERCASE = 0x00000200,
    LCMAP_HIRAGANA = 0x00100000,
    LCMAP_KATAKANA = 0x00200000,
    LCMAP_HALFWIDTH = 0x00400000,
    LCMAP_FULLWIDTH = 0x00800000,
};

class TCreateProcess {
public:
    // Starts the command line (split into program and arguments as a shell would, but run without
    // one) and waits for its end, letting pending events run every 100 ms. The exit code; -1 when
    // the program could not be started or did not end normally. ShowWindow has no meaning here.
    static int ExecAndWait(const QString& CommandLine, int ShowWindow = 0);
};

namespace Utility::Windows {

class TStringUtils {
public:
    // The text mapped by the LCMAP_ flags (case, hiragana/katakana, half/full width, applied in that
    // order); unchanged for flags it does not know or a mapping that fails.
    static QString Convert(const QString& Text, unsigned dwMapFlags);
};

} // namespace Utility::Windows

// Shortcuts are the desktop's own: a desktop entry (".desktop") that starts a program, or a symbolic
// link. The startup folder is the user's autostart folder.
class TShell {
public:
    static QString GetSpecialFolderLocation(int CSIDL, quintptr Handle = 0);

    // Writes a desktop entry into ADirectory that starts AExeFileName in the target's folder, named
    // AShortCutFileName + ".desktop", or the target's file name + "へのショートカット.desktop" when
    // AShortCutFileName is empty. True when the file was saved.
    static bool CreateShortCutLink(const QString& AExeFileName, const QString& ADirectory,
                                   const QString& AShortCutFileName = QString());
    // CreateShortCutLink into the autostart folder, made when missing.
    static bool CreateShortCutLinkToStartup(const QString& AExeFileName,
                                            const QString& AShortCutFileName = QString());
    // The first shortcut (a symbolic link or a "*.desktop" file, by name) at the top level of
    // SearchFolder whose target is FindPath; empty when none. Paths compare exactly, as the file
    // system tells them apart.
    static QString FindFileShortCutLink(const QString& FindPath, const QString& SearchFolder);
    // Deletes the shortcut FindFileShortCutLink finds (never its target); true when one was deleted.
    static bool DeleteShorCutLink(const QString& FindPath, const QString& SearchFolder);
    static bool DeleteShortCutLinkFromStartup(const QString& AExeFileName);
    // The target of a shortcut: a symbolic link's target (absolute), or the program of a desktop
    // entry's Exec, or the URL of a link entry. Empty when the file cannot be read as either.
    static QString GetLinkPathName(const QString& LinkFile);
};
