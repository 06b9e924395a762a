#pragma once
// A shared library loaded from an absolute path and freed when the holder goes, on every path.
#include <QString>

class TDll {
public:
    // Loads the library at this absolute path (never through the search path). IsLoaded() tells
    // whether it worked.
    explicit TDll(const QString& absolutePath);
    ~TDll();
    TDll(const TDll&) = delete;
    TDll& operator=(const TDll&) = delete;

    bool IsLoaded() const { return handle_ != nullptr; }
    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

// The old-project converter library next to the running program.
QString OldProjectParserLibraryPath();

// Converts an old project file into a version-7 project at newPath through the converter library's
// Import. Raises Exception "libVantorProjectParser.soの読み込みに失敗しました。" when the library or
// its export is missing, or the library's own message when the conversion fails.
void ImportOldProjectFile(const QString& oldPath, const QString& newPath,
                          const QString& libraryPath = OldProjectParserLibraryPath());
