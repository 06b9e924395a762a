/*
 * Maps a fixed list of key positions to names and looks those names up in a version table copied
 * at construction. An empty table is refused there, so lookups work on at least one entry.
 */
#include "Tkappinfo.h"

#include "Exceptions.h"

#include <array>

namespace {
// Callers address keys by position, so reordering changes what GetValue returns: index 3 is
// "FileVersion".
const std::array<const char*, 11> kKeys = {"Comments",        "CompanyName",      "FileDescription", "FileVersion",
                                           "InternalName",    "LegalCopyright",   "LegalTradeMarks", "OriginalFilename",
                                           "PrivateBuild",    "ProductName",      "ProductVersion"};
}

TkAppInfo::TkAppInfo() : TkAppInfo(Platform::BuildVersionTable()) {}

TkAppInfo::TkAppInfo(const Platform::VersionTable& table) : table_(table) {
    if (table_.empty())
        throw Exception(QStringLiteral("バージョン情報を取得できません"));
}

QString TkAppInfo::KeyName(int index) {
    return index >= 0 && index < int(kKeys.size()) ? QString::fromLatin1(kKeys[size_t(index)]) : QString();
}

QString TkAppInfo::GetValue(int index) const {
    const QString key = KeyName(index);
    if (key.isEmpty())
        return {};
    // A linear search for the exact spelling; the first match wins.
    for (const auto& [k, v] : table_)
        if (k == key)
            return v;
    return {};
}
