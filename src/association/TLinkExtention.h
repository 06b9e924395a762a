#pragma once
// The association of one file extension, kept the freedesktop way: a shared-mime-info type with a
// glob on the extension, a .desktop entry that opens it, and the default in mimeapps.list. For the
// current user under $XDG_DATA_HOME / $XDG_CONFIG_HOME, for all users under /usr/local/share.
#include <QString>

#include <memory>
#include <stdexcept>

class TLinkExtention {
public:
    struct TIconInfo {
        QString FileName;
        int Index = 0;
    };

    static void Link(const QString& ext, const QString& command, const QString& iconFile, int iconIndex,
                     const QString& fileType, bool allUsers);
    static void Unlink(const QString& ext, bool allUsers);
    static QString GetCommand(const QString& ext);
    static QString GetFileType(const QString& ext);
    static TIconInfo GetIconInfo(const QString& ext);

    // Tests point the all-users tree somewhere writable and switch the xdg-mime query off.
    static void SetSystemDataDirForTesting(const QString& dir);
    static void SetUseXdgMimeForTesting(bool use);
    // Tests put stand-ins for the database tools here. Empty: the system's own folders.
    static void SetToolDirForTesting(const QString& dir);
};

// Every failure is one of these, with a message for the user.
class ELinkExtentionError : public std::runtime_error {
public:
    explicit ELinkExtentionError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

class TLinkExtentionBase {
public:
    class IllegalExtException : public ELinkExtentionError {
    public:
        using ELinkExtentionError::ELinkExtentionError;
    };

    virtual ~TLinkExtentionBase() = default;
    virtual void Link(const QString& ext, const QString& command, const QString& iconFile, int iconIndex,
                      const QString& fileType, bool allUsers) = 0;
    virtual void Unlink(const QString& ext, bool allUsers) = 0;
    virtual QString GetCommand(const QString& ext) = 0;
    virtual QString GetProgramPath(const QString& ext) = 0;
    virtual QString GetProgId(const QString& ext) = 0;
    virtual QString GetFileType(const QString& ext) = 0;
    virtual TLinkExtention::TIconInfo GetIconInfo(const QString& ext) = 0;

    // A dot followed by 1 to 16 ASCII letters or digits; anything else could reach file names,
    // globs and, for all users, files written as root.
    static void CheckExtension(const QString& ext);
};

class TLinkExtentionXdg : public TLinkExtentionBase {
public:
    void Link(const QString& ext, const QString& command, const QString& iconFile, int iconIndex,
              const QString& fileType, bool allUsers) override;
    void Unlink(const QString& ext, bool allUsers) override;
    // The readers show what a file manager does now: the merged view of the user's and the system's
    // files, whatever the all-users flag.
    QString GetCommand(const QString& ext) override;
    QString GetProgramPath(const QString& ext) override;
    // The MIME type a file of the extension has.
    QString GetProgId(const QString& ext) override;
    QString GetFileType(const QString& ext) override;
    TLinkExtention::TIconInfo GetIconInfo(const QString& ext) override;
};

// The names our files use for an extension (".KLX" → "application/x-keltra-klx", "keltra-klx").
namespace Association {
QString MimeTypeName(const QString& ext);
QString EntryBaseName(const QString& ext);
// The desktop-entry Exec line for a command as the job gives it ("prog" "%1"); throws unless the
// command is the program beside this one that opens the extension, followed by "%1" and nothing else.
QString ExecLine(const QString& ext, const QString& command);
// The job's form of an Exec line: field codes back to "%1".
QString CommandFromExec(const QString& exec);
// The theme icon for an icon file: our programs' own icons, else the file's base name.
QString IconName(const QString& iconFile);
} // namespace Association
