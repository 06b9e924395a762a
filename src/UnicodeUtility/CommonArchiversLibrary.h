#pragma once
// Unpacking archived mailboxes. Each archive kind keeps the name and command of the archiver it
// stood for; the work itself is done by libarchive, which extracts only regular files and never
// writes outside the destination folder.
#include <QString>

#include <cstdint>
#include <memory>

struct archive;

enum class TArchieveType { NONE = 0, LZH = 1, ZIP = 2, CAB = 3, TAR = 4 };

class IArchiveFile {
public:
    virtual ~IArchiveFile() = default;
    virtual bool LoadDll() = 0;
    virtual void CheckDll() = 0;
    virtual QString GetOutput() const = 0;
    virtual int GetVersion() = 0;
    virtual bool CheckArchive(const QString& ArchiveFile) = 0;
    virtual bool Melt(void* Handle, const QString& ArchiveFile, const QString& Dir) = 0;
    virtual QString GetDllName() const = 0;
};
using IArchiveFilePtr = std::shared_ptr<IArchiveFile>;

// Bounds on what one extraction may write, so a hostile archive cannot fill the disk.
struct TArchiveLimits {
    std::int64_t MaxEntries = 100000;
    std::int64_t MaxTotalBytes = std::int64_t(4) << 30;
};

class TArchiveFile : public IArchiveFile {
public:
    ~TArchiveFile() override;

    bool LoadDll() override;
    void CheckDll() override;
    QString GetOutput() const override { return FOutput; }
    int GetVersion() override;
    bool CheckArchive(const QString& ArchiveFile) override;
    bool Melt(void* Handle, const QString& ArchiveFile, const QString& Dir) override;
    QString GetDllName() const override { return FDllName; }

    QString GetPrefix() const { return FPrefix; }
    // The archiver's command line for this extraction (kept for the output text).
    virtual QString GetMeltCommand(const QString& ArchiveFile, const QString& Dir) const = 0;
    static QString ToCommandStringFromFile(const QString& FileName);

    static TArchiveLimits Limits();
    static void SetLimits(const TArchiveLimits& limits);

protected:
    void Init(const QString& DllName, const QString& Prefix);
    // Enables the formats of this kind on a reader; false when the library lacks one.
    virtual bool EnableFormats(archive* reader) const = 0;

private:
    bool Extract(const QString& ArchiveFile, const QString& Dir);

    bool FDll = false;
    QString FDllName;
    QString FPrefix;
    QString FOutput;
};

class TUnLha : public TArchiveFile {
public:
    TUnLha() { Init("UNLHA32.DLL", "Unlha"); }
    QString GetMeltCommand(const QString& ArchiveFile, const QString& Dir) const override;

protected:
    bool EnableFormats(archive* reader) const override;
};

class TUnZip : public TArchiveFile {
public:
    TUnZip() { Init("UNZIP32.DLL", "UnZip"); }
    QString GetMeltCommand(const QString& ArchiveFile, const QString& Dir) const override;

protected:
    bool EnableFormats(archive* reader) const override;
};

class TCab : public TArchiveFile {
public:
    TCab() { Init("CAB32.DLL", "Cab"); }
    QString GetMeltCommand(const QString& ArchiveFile, const QString& Dir) const override;

protected:
    bool EnableFormats(archive* reader) const override;
};

class TTar : public TArchiveFile {
public:
    TTar() { Init("TAR32.DLL", "Tar"); }
    QString GetMeltCommand(const QString& ArchiveFile, const QString& Dir) const override;

protected:
    bool EnableFormats(archive* reader) const override;
};

IArchiveFilePtr CreateUnLha();
IArchiveFilePtr CreateUnZip();
IArchiveFilePtr CreateCab();
IArchiveFilePtr CreateTar();

struct TArchiver {
    void* FHandle = nullptr;
    QString FMessage;

    TArchiver() = default;
    explicit TArchiver(void* Handle) : FHandle(Handle) {}
    static TArchiver Create(void* Handle) { return TArchiver(Handle); }

    // The kind by the file name's last extension; EArgumentException for a name no path can hold.
    static TArchieveType GetArchiveType(const QString& FileName);
    static IArchiveFilePtr GetArchiveFile(const QString& FileName);
    static IArchiveFilePtr GetArchiveFile(TArchieveType ArchiveType);
    // Empty when the kind is NONE or can be handled; otherwise the archiver's name.
    static QString HasArchiveDll(TArchieveType ArchiveType);

    bool Melt(const QString& FileName, const QString& Dir);
};
