/*
 * Turns a version key into its text in two steps: the enum value picks a name from a fixed table,
 * and that name is then searched, ignoring case, in the table of the build.
 */
#include "AppInfo.h"

#include "VersionTable.h"

#include <array>

namespace {
// Stands in the order of TVerResourceKey, whose values are the indexes.
constexpr std::array<const char*, 12> kNames = {"Comments",        "CompanyName",      "FileDescription",
                                                "FileVersion",     "InternalName",     "LegalCopyright",
                                                "LegalTrademarks", "OriginalFilename", "PrivateBuild",
                                                "ProductName",     "ProductVersion",   "SpecialBuild"};
}

QString TAppInfo::KeyName(TVerResourceKey KeyWord) {
    const auto i = size_t(KeyWord);
    // A negative value becomes huge as size_t, so one comparison covers both ends.
    return i < kNames.size() ? QString::fromLatin1(kNames[i]) : QString();
}

QString TAppInfo::GetVersionInfo(TVerResourceKey KeyWord) {
    const QString name = KeyName(KeyWord);
    if (name.isEmpty())
        return QString();
    for (const auto& [key, value] : Platform::BuildVersionTable())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}
