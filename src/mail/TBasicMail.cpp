/*
 * Gives mail classes their inherited defaults: header maps extended by attachment names, a key
 * lookup that returns the whole map, an empty path, and a parser's eager builder.
 */
#include "TBasicMail.h"

#include "Tbasicmailparser.h"

TBasicMailParser::TMailBuilder TBasicMailParser::ReadMail(int index) {
    // Built right here, on the caller's thread.
    auto mail = std::make_shared<std::unique_ptr<TBasicMail>>(CreateMail(index, QString()));
    // A lambda holding the unique_ptr itself could not be copied; copies of this one share one
    // holder, so only the first call gets the mail and later calls get null.
    return [mail] { return std::move(*mail); };
}

TBasicMail::~TBasicMail() = default;

THeaderMap TBasicMail::GetHeaderMapWithAttachedFileNames() const {
    THeaderMap map = GetHeaderMap();
    AddAttachedFileNames(map);
    return map;
}

THeaderMap TBasicMail::GetHeaders(const QStringList&) const {
    return GetHeaderMap();
}

THeaderMap TBasicMail::GetHeadersWithAttachedFileNames(const QStringList& keys) const {
    THeaderMap map = GetHeaders(keys);
    AddAttachedFileNames(map);
    return map;
}

void TBasicMail::AddAttachedFileNames(THeaderMap& map) const {
    for (const QString& name : GetAttachedFileNames())
        map[kAttachedFileNameKey].append(name);
}

QString TBasicMail::GetFilePath() const {
    return QString();
}

QStringList TBasicMail::GetBodyWithInlineText() const {
    return GetBody();
}
