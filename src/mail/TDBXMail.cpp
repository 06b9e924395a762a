/*
 * Builds the mail through TMail, then adds the store's fields to its header map; keys are compared
 * exactly, so they need the map's form, "SUBJECT:".
 */
#include "TDBXMail.h"

TDBXMail::TDBXMail(const QList<QByteArray>& rawLines, const TOeDbx::TExtraFields& fields, TParseOption option,
                   int codePage, const QString& attachmentFolder)
    : TMail(rawLines, option, codePage, attachmentFolder) {
    THeaderMap& map = HeaderMap();
    // The mail's own header of that name wins.
    for (const auto& [key, value] : fields)
        map.try_emplace(QString::fromLatin1(key), QStringList{QString::fromLatin1(value)});
}

TDBXMail::~TDBXMail() = default;
