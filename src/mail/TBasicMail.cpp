#include "TBasicMail.h"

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
