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

class TShell {
public:
    static QString GetSpecialFolderLocation(int CSIDL, quintptr Handle = 0);
};
