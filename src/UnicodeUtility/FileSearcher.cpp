/*
 * Walks a folder tree lazily, one file per FindNext call. The first call lists the folder; its own
 * files are handed out first, then each subfolder is given to a child searcher with the same
 * settings, which does the same one level down. Changing a setting resets the walk, and once
 * FindNext has returned false it keeps doing so until a reset.
 */
#include "FileSearcher.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

TFileSearcher::TFileSearcher() = default;
TFileSearcher::~TFileSearcher() = default;

void TFileSearcher::SetFolder(const QString& folder) {
    FFolder = folder;
    // Paths are built by plain concatenation, so the folder must end in a slash.
    if (!FFolder.endsWith('/'))
        FFolder += '/';
    Reset();
}

void TFileSearcher::SetSearchSubFolders(bool on) {
    FSearchSubFolders = on;
    Reset();
}

void TFileSearcher::SetExtensions(const QStringList& list) {
    FExtensions = list;
    Reset();
}

void TFileSearcher::Reset() {
    // The old lists may stay, because clearing FListed makes the next FindNext rebuild them.
    FChild.reset();
    FListed = false;
}

void TFileSearcher::ListFolder() {
    FFiles.clear();
    const QDir dir(FFolder);
    // Hidden entries are left out, as the file search never returned them.
    const QStringList names = dir.entryList(QDir::Files, QDir::Unsorted);
    QSet<QString> listed;
    for (const QString& ext : std::as_const(FExtensions)) {
        if (ext.isEmpty())
            continue;
        const bool all = ext == QLatin1String("*");
        const QString suffix = '.' + ext;
        for (const QString& name : names) {
            if (!all && !name.endsWith(suffix, Qt::CaseInsensitive))
                continue;
            const QString path = FFolder + name;
            // A file that matches several extensions, such as "txt" and "*", is listed once.
            if (!listed.contains(path)) {
                listed.insert(path);
                FFiles << path;
            }
        }
    }
    std::stable_sort(FFiles.begin(), FFiles.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        // Names equal but for case fall back to an exact comparison, which keeps their order
        // fixed.
        return c != 0 ? c < 0 : a < b;
    });
    FSubFolders.clear();
    if (FSearchSubFolders) {
        // Linked folders are not entered: a link back up the tree would never end.
        const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo& entry : entries)
            if (!entry.isSymLink())
                FSubFolders << FFolder + entry.fileName();
    }
    FListed = true;
}

bool TFileSearcher::FindNext() {
    FCurrentFile.clear();
    if (!FListed)
        ListFolder();
    if (!FFiles.isEmpty()) {
        FCurrentFile = FFiles.takeFirst();
        return true;
    }
    if (FSubFolders.isEmpty() && !FChild)
        return false;
    for (;;) {
        if (!FChild) {
            FChild = std::make_unique<TFileSearcher>();
            FChild->FSearchSubFolders = FSearchSubFolders;
            FChild->FExtensions = FExtensions;
            // takeFirst needs a non-empty list: the checks before the loop and after each finished
            // child guarantee it.
            FChild->SetFolder(FSubFolders.takeFirst());
        }
        if (FChild->FindNext()) {
            FCurrentFile = FChild->GetFileName();
            return true;
        }
        FChild.reset();
        if (FSubFolders.isEmpty())
            return false;
    }
}
