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
    QDirIterator it(dir, QStringList{QStringLiteral("*.eml")},
                    QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Only regular files are mails: a folder, a socket or a FIFO named *.eml is not one (and
        // reading a FIFO would never end).
        if (info.isFile() && info.fileName().endsWith(QLatin1String(".eml"), Qt::CaseInsensitive))
            FFiles.push_back(dir + info.fileName());
        UserInteraction().ProcessMessages();
    }
    // The system lists a folder in no fixed order; a run reads its mails by name.
    std::stable_sort(FFiles.begin(), FFiles.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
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
            TUtilityFiles::SplitFileLines(TUtilityFiles::LoadFileBytes(path, kReadBufferKiB)), option, QString());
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
