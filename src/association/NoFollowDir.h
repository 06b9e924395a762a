#pragma once
// A folder of the association's trees, held open and used only relative to itself, so that a
// symbolic link planted in the tree is never followed: the all-users worker runs as root over
// /usr/local/share, where the group staff may write. Files are replaced by a new file and a rename,
// never written in place. Every refusal and failure is an ELinkExtentionError naming the path.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TNoFollowDir {
public:
    TNoFollowDir() = default;
    ~TNoFollowDir();
    TNoFollowDir(TNoFollowDir&& other) noexcept;
    TNoFollowDir& operator=(TNoFollowDir&& other) noexcept;
    TNoFollowDir(const TNoFollowDir&) = delete;
    TNoFollowDir& operator=(const TNoFollowDir&) = delete;

    // The folder root/sub[0]/sub[1]/... With strictRoot every part of root from "/" is taken without
    // following links too; otherwise root itself (the user's own choice) may be reached through one.
    // Without create a missing folder gives an absent one, in which every name is missing.
    static TNoFollowDir Open(const QString& root, const QStringList& sub, bool strictRoot, bool create);

    bool Present() const { return fd_ >= 0; }
    QString Path() const { return path_; }
    QString PathOf(const QString& name) const { return path_ + QLatin1Char('/') + name; }

    // Refuses a name that is a link or not a regular file; a missing name is fine.
    void CheckFile(const QString& name) const;
    // The file's bytes; empty when missing. Refuses as CheckFile does.
    QByteArray Read(const QString& name) const;
    // Replaces the file (or makes it) through a new file in this folder and a rename.
    void Write(const QString& name, const QByteArray& bytes) const;
    // Removes the file; a missing one is no error.
    void Remove(const QString& name) const;

private:
    int fd_ = -1;
    QString path_;
};
