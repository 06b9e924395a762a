#pragma once
// Hands out the files of a folder tree one at a time, listing one folder per level at a time.
#include <QString>
#include <QStringList>

#include <memory>

class TFileSearcher {
public:
    TFileSearcher();
    ~TFileSearcher();
    TFileSearcher(const TFileSearcher&) = delete;
    TFileSearcher& operator=(const TFileSearcher&) = delete;

    void SetFolder(const QString& folder);
    void SetSearchSubFolders(bool on);
    // Extensions without dot; "*" takes every file. Matched without regard to case.
    void SetExtensions(const QStringList& list);

    bool FindNext();
    QString GetFileName() const { return FCurrentFile; }

    void Reset();

private:
    void ListFolder();

    QString FFolder;
    bool FSearchSubFolders = false;
    QStringList FExtensions{QStringLiteral("*")};
    QStringList FFiles;
    QStringList FSubFolders;
    std::unique_ptr<TFileSearcher> FChild;
    bool FListed = false;
    QString FCurrentFile;
};
