#include "TOutlookParser.h"

#include "Exceptions.h"
#include "TOutlookMail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

std::unique_ptr<TOutlook>& Connection() {
    static std::unique_ptr<TOutlook> connection;
    return connection;
}

// The plain file name an attachment is saved under: its last path component, control and reserved
// characters replaced, never empty, "." or "..", with room left for a number.
QString AttachmentFileName(const QString& attachmentName) {
    QString name = attachmentName;
    const qsizetype cut = std::max({name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')),
                                    name.lastIndexOf(QLatin1Char(':'))});
    name = name.mid(cut + 1);
    static const QString reserved = QStringLiteral("<>:\"/\\|?*");
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || reserved.contains(c))
            c = QLatin1Char('_');
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("attachment");
    // File names are at most 255 bytes; "(9999)" must still fit.
    while (QFile::encodeName(name).size() > 255 - 6)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return name;
}

// Creates an empty file for an attachment in the folder and returns its path: the attachment's own
// name when it is free, else the name numbered "name(2).ext" up to 9999, so that an attachment never
// replaces a file nor lands outside the folder. Empty when every name is taken.
QString CreateAttachmentFile(const QString& folder, const QString& attachmentName) {
    const QString name = AttachmentFileName(attachmentName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    for (int number = 1; number <= 9999; ++number) {
        const QString path =
            folder + (number == 1 ? name : QStringLiteral("%1(%2)%3").arg(base).arg(number).arg(extension));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        throw EInOutError(
            QStringLiteral("添付ファイル %1 を作成できません。%2").arg(path, file.errorString()));
    }
    return QString();
}

} // namespace

TOutlook* GetOutlook() {
    std::unique_ptr<TOutlook>& connection = Connection();
    if (connection)
        return connection.get();
    std::unique_ptr<TOutlook> outlook = TOutlook::Attach();
    if (outlook) {
        outlook->Connect();
    } else {
        outlook = std::make_unique<TOutlook>();
        outlook->Connect();
        // An Outlook the program started shows its Inbox, as the user would see it started.
        outlook->ShowDefaultFolder(OutlookApi::olFolderInbox);
    }
    connection = std::move(outlook);
    return connection.get();
}

void ReleaseOutlook() {
    Connection().reset();
}

bool OutlookExists() {
    return Connection() != nullptr;
}

TOutlookParser::TOutlookParser(TOutlook* outlook, const QString& path) : FSourcePath(path) {
    FFolder = outlook->FindFolder(path);
}

TOutlookParser::~TOutlookParser() = default;

int TOutlookParser::GetCount() {
    if (!FFolder || FFolder->GetDefaultItemType() != OutlookApi::olMailItem)
        return 0;
    if (FCount == 0)
        FCount = FFolder->GetItems()->GetCount();
    return FCount;
}

std::unique_ptr<TBasicMail> TOutlookParser::CreateMail(int index, const QString& attachmentFolder) {
    if (!FFolder || index < 0 || index >= (FCount > 0 ? FCount : GetCount()))
        throw EArgumentException(QStringLiteral("インデックスが範囲外です (%1)。").arg(index));
    Outlook::TMailItem item = FFolder->GetItems()->GetItem(index);
    auto mail = std::make_unique<TOutlookMail>(item);
    if (attachmentFolder.isEmpty())
        return mail;

    const QString folder =
        attachmentFolder.endsWith(QLatin1Char('/')) ? attachmentFolder : attachmentFolder + QLatin1Char('/');
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return mail;
    for (const Outlook::TAttachment& attachment : item.GetAttachments()) {
        const QString path = CreateAttachmentFile(folder, attachment.GetFileName());
        if (path.isEmpty())
            continue;
        try {
            attachment.SaveAsFile(path);
        } catch (...) {
            // No empty or half-written file is left behind for a failed save.
            QFile::remove(path);
            throw;
        }
    }
    return mail;
}

QString TOutlookParser::GetSourcePath() const {
    return FSourcePath;
}

QList<QByteArray> TOutlookParser::GetMail(int /*index*/) {
    throw Exception(QStringLiteral("できません。orz"));
}
