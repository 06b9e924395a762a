#include "TEMLParser.h"

#include "Exceptions.h"
#include "TEMLMail.h"
#include "UserInteraction.h"
#include "UtilityFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>

TEMLParser::TEMLParser(const QString& folder, TParseOption option) : FParseOption(option), FFolder(folder) {
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!QFileInfo(dir).isDir())
        return;
    // Names alone are listed and sorted: every path shares the folder in front of them.
    std::vector<QString> names;
    if (DIR* listing = ::opendir(QFile::encodeName(dir).constData())) {
        while (const dirent* entry = ::readdir(listing)) {
            const QString name = QFile::decodeName(entry->d_name);
            // Only regular files named *.eml are mails: a folder, a socket or a FIFO named so is not
            // one (and reading a FIFO would never end). The listing tells most entries' kind; a link
            // or an entry of no told kind is asked about.
            if (name.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive) &&
                (entry->d_type == DT_REG || ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
                                             QFileInfo(dir + name).isFile())))
                names.push_back(name);
            UserInteraction().ProcessMessages();
        }
        ::closedir(listing);
    }
    // The system lists a folder in no fixed order; a run reads its mails by name, letters of either
    // case alike. Names of ASCII alone (nearly all) are compared by a lower-case copy made once.
    struct TName {
        QString name;
        QByteArray lower; // empty: not ASCII alone
    };
    std::vector<TName> sorted;
    sorted.reserve(names.size());
    for (QString& name : names) {
        const bool ascii =
            std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
        QByteArray lower = ascii ? name.toLatin1().toLower() : QByteArray();
        sorted.push_back({std::move(name), std::move(lower)});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const TName& a, const TName& b) {
        const int c = !a.lower.isEmpty() && !b.lower.isEmpty() ? a.lower.compare(b.lower)
                                                               : a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    FFiles.reserve(sorted.size());
    for (const TName& entry : sorted)
        FFiles.push_back(dir + entry.name);
}

TEMLParser::~TEMLParser() = default;

int TEMLParser::GetCount() {
    return int(FFiles.size());
}

void TEMLParser::CheckIndex(int index) const {
    if (index < 0 || size_t(index) >= FFiles.size())
        throw EArgumentException(QStringLiteral("インデックスが範囲外です (%1)。").arg(index));
}

std::unique_ptr<TBasicMail> TEMLParser::CreateMail(int index, const QString& attachmentFolder) {
    CheckIndex(index);
    auto mail = std::make_unique<TEMLMail>(GetMail(index), FParseOption, attachmentFolder);
    mail->SetFilePath(FFiles[size_t(index)]);
    return mail;
}

TBasicMailParser::TMailBuilder TEMLParser::ReadMail(int index) {
    CheckIndex(index);
    // The thread that builds the mail reads its file too, so that files are read side by side.
    return [option = FParseOption, path = FFiles[size_t(index)]]() -> std::unique_ptr<TBasicMail> {
        auto mail = std::make_unique<TEMLMail>(
            TUtilityFiles::SplitFileLines(TUtilityFiles::LoadMailFileBytes(path)), option, QString());
        mail->SetFilePath(path);
        return mail;
    };
}

QString TEMLParser::GetSourcePath() const {
    return FFolder;
}

QList<QByteArray> TEMLParser::GetMail(int index) {
    CheckIndex(index);
    return TUtilityFiles::SplitFileLines(TUtilityFiles::LoadMailFileBytes(FFiles[size_t(index)]));
}
