#include "TBasicMail.h"

#include "Tbasicmailparser.h"

TBasicMailParser::TMailBuilder TBasicMailParser::ReadMail(int index) {
    // Built right here, on the caller's thread.
    auto mail = std::make_shared<std::unique_ptr<TBasicMail>>(CreateMail(index, QString()));
    return [mail] { return std::move(*mail); };
}

TBasicMail::~TBasicMail() = default;

THeaderMap TBasicMail::GetHeaderMapWithAttachedFileNames() const {
    THeaderMap map = GetHeaderMap();
    for (const QString& name : GetAttachedFileNames())
        map[kAttachedFileNameKey].append(name);
    return map;
}

QString TBasicMail::GetFilePath() const {
    return QString();
}

QStringList TBasicMail::GetBodyWithInlineText() const {
    return GetBody();
}
