#pragma once
// Temporary files and folders that delete themselves when the last reference goes away.
#include <QString>

#include <memory>

class ITempFile {
public:
    virtual ~ITempFile() = default;
    virtual QString GetFileName() const = 0;
};
using ITempFilePtr = std::shared_ptr<ITempFile>;

class ITempDirectory {
public:
    virtual ~ITempDirectory() = default;
    // The folder, ending in "/".
    virtual QString GetPath() const = 0;
};
using ITempDirectoryPtr = std::shared_ptr<ITempDirectory>;

// Removes its folder with everything in it when destroyed: into the trash when goTrashBox is set,
// for good otherwise. Failures are ignored.
class TTempDirectory : public ITempDirectory {
public:
    TTempDirectory(const QString& path, bool goTrashBox);
    ~TTempDirectory() override;
    QString GetPath() const override { return FPath; }

private:
    QString FPath;
    bool FGoTrashBox;
};

namespace Utility::Common {

// A new, empty file (mode 0600) in the private temporary folder. With a non-empty Ext (with or
// without its period) the file is renamed to carry that extension; when that rename fails the file
// keeps its first name. Raises EInOutError when no file can be made.
ITempFilePtr CreateTempFile(const QString& Ext = QString());

// Copies SourceFileName to DestFileName (replacing it) and answers a guard of the copy. Raises
// EInOutError when the copy fails.
ITempFilePtr CreateTempFile(const QString& SourceFileName, const QString& DestFileName);

} // namespace Utility::Common
