/*
 * Lists a folder once in the constructor and turns each listed file into mail text on request. An
 * index refers to the sorted list, which does not change afterwards, so it names the same path for
 * the life of the object. CreateMail has BuildMailText read the file and put a header before its
 * text, then lets TTextFileMail split the two again.
 */
#include "Ttextfileparser.h"

#include "Exceptions.h"
#include "StringUtility.h"
#include "Ttextfilemail.h"
#include "UserInteraction.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

TTextFileParser::TTextFileParser(const QString& folder) : FFolder(folder) {
    // The slash is needed because paths are built as dir plus file name; FFolder keeps the
    // caller's spelling.
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!QFileInfo(dir).isDir())
        return;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        // Only regular files: reading a FIFO or a socket would never end.
        if (it.fileInfo().isFile())
            FFiles.push_back(dir + it.fileName());
        UserInteraction().ProcessMessages();
    }
    // The system lists a folder in no fixed order; a run reads its files by name.
    std::stable_sort(FFiles.begin(), FFiles.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names differing only in case, such as "a.txt" and "A.txt", tie above; the exact
        // comparison puts "A.txt" first, so their order does not depend on the listing.
        return c != 0 ? c < 0 : a < b;
    });
}

TTextFileParser::~TTextFileParser() = default;

int TTextFileParser::GetCount() {
    return int(FFiles.size());
}

std::unique_ptr<TBasicMail> TTextFileParser::CreateMail(int index, const QString& /*attachmentFolder*/) {
    // BuildMailText checks the index and throws, so the unchecked FFiles access below is reached
    // only with a valid one.
    auto mail = std::make_unique<TTextFileMail>(BuildMailText(index));
    mail->SetFilePath(FFiles[size_t(index)]);
    return mail;
}

QString TTextFileParser::GetSourcePath() const {
    return FFolder;
}

QList<QByteArray> TTextFileParser::GetMail(int /*index*/) {
    throw Exception(QStringLiteral("TTextFileParser::GetMail is not used."));
}

QString TTextFileParser::BuildMailText(int index) const {
    if (index < 0 || size_t(index) >= FFiles.size())
        throw std::out_of_range("invalid vector<T> subscript");
    const QString& path = FFiles[size_t(index)];
    const QFileInfo info(path);
    const QString text = TUtility::ToUnicode(TUtility::LoadMailFileBytes(path));
    return QStringLiteral("Subject:") + info.fileName() + QStringLiteral("\r\nDate:") +
           GetFileDateText(path) + QStringLiteral("\r\n\r\n") + text;
}

QString TTextFileParser::GetFileDateText(const QString& path) {
    const QDateTime modified = QFileInfo(path).lastModified();
    const TDateTime time =
        modified.isValid() ? TDateTime::FromQDateTime(modified.toLocalTime()) : TDateTime(0);
    return TMailUtils::DateToStrRFC2822(time);
}
