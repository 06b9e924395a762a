#include "TEMLParser.h"

#include "Exceptions.h"
#include "TEMLMail.h"
#include "UserInteraction.h"
#include "UtilityFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {
constexpr int kReadBufferKiB = 10;
}

TEMLParser::TEMLParser(const QString& folder, TParseOption option) : FParseOption(option), FFolder(folder) {
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!QFileInfo(dir).isDir())
        return;
    // Names alone are listed and sorted: every path shares the folder in front of them.
    std::vector<QString> names;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Only regular files named *.eml are mails: a folder, a socket or a FIFO named so is not one
        // (and reading a FIFO would never end).
        const QString name = info.fileName();
        if (name.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive) && info.isFile())
            names.push_back(name);
        UserInteraction().ProcessMessages();
    }
    // The system lists a folder in no fixed order; a run reads its mails by name.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    FFiles.reserve(names.size());
    for (const QString& name : names)
        FFiles.push_back(dir + name);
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
            TUtilityFiles::SplitFileLines(TUtilityFiles::LoadFileBytes(path, kReadBufferKiB)), option,
            QString());
        mail->SetFilePath(path);
        return mail;
    };
}

QString TEMLParser::GetSourcePath() const {
    return FFolder;
}

QList<QByteArray> TEMLParser::GetMail(int index) {
    CheckIndex(index);
    return TUtilityFiles::LoadArrayFromFile(FFiles[size_t(index)], kReadBufferKiB);
}
