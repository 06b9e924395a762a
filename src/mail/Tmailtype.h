#pragma once
// The mail-source kinds a project can name, their names in the mail-type box and their location hints.
#include <QString>
#include <QStringList>

#include <utility>

using TMailType = int;

namespace MailType {
constexpr TMailType None = -1;
constexpr TMailType EmlFolder = 0;
constexpr TMailType OutlookExpress = 1;
constexpr TMailType UnixMbox = 2;
constexpr TMailType Shuriken = 3; // withdrawn
constexpr TMailType Eudora = 4;   // withdrawn
constexpr TMailType TextFolder = 5;
constexpr TMailType Outlook = 6;
constexpr TMailType Thunderbird = 7;
} // namespace MailType

// Where the withdrawn-kind warning sends users for the older versions.
inline const QString kOldVersionDownloadUrl = QStringLiteral("https://keltra.example.jp/download/");

// The six kinds in box order, each as prefix + name + suffix.
QStringList MailTypeNames(const QString& prefix, const QString& suffix);
// Exception "予期せぬエラー(491)" for a position outside 0 to 5.
TMailType MailTypeFromComboIndex(int index);
// Withdrawn kinds are warned about and fall back to position 0.
int MailTypeToComboIndex(TMailType type);
// Exception with help context 1 for a value outside -1 to 7.
TMailType CheckMailType(int value);
// -1 for a value outside 0 to 7.
TMailType MailTypeFromInt(int value);
// (help topic, prompt) of the location box.
std::pair<int, QString> MailTypeLocationHint(TMailType type);
