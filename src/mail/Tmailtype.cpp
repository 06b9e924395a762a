/*
 * Converts between mail kind numbers, positions in the selection box, and the names and hints
 * shown for them. Kinds 3 and 4 have no place in the box, so positions and kinds part ways after
 * 2: position 3 is kind 5 and position 5 is kind 7. The name list, the code table and the switch
 * back to a position repeat one order and must change together.
 */
#include "Tmailtype.h"

#include "Exceptions.h"
#include "UserInteraction.h"

QStringList MailTypeNames(const QString& prefix, const QString& suffix) {
    static const char* const names[] = {
        "メールをコピーしたフォルダ(EMLファイル)",
        "Outlook Express 5/6のDBXファイル",
        "Unix mbox形式のファイル",
        "テキストファイル",
        "Outlookのメール",
        "Thunderbirdのメール",
    };
    QStringList list;
    for (const char* name : names)
        list << prefix + QString::fromUtf8(name) + suffix;
    return list;
}

TMailType MailTypeFromComboIndex(int index) {
    static const TMailType codes[] = {0, 1, 2, 5, 6, 7};
    // The bound 5 is the last index of codes, so a new entry there needs this limit raised too.
    if (index < 0 || index > 5)
        throw Exception(QStringLiteral("予期せぬエラー(491)"));
    return codes[index];
}

int MailTypeToComboIndex(TMailType type) {
    switch (type) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 5:
        return 3;
    case 6:
        return 4;
    case 7:
        return 5;
    case 3:
    case 4: {
        const QString name = type == 3 ? QStringLiteral("Shuriken/Shuriken Pro形式のファイル")
                                       : QStringLiteral("Eudoraのmbxファイル");
        // The warning is shown on each call with kind 3 or 4, before position 0 is returned.
        UserInteraction().ShowWarning(
            name +
            QStringLiteral("のサポートは終了しました。\n必要であれば、旧バージョンをご利用"
                           "ください。\n\n旧バージョンはホームページからダウンロードで"
                           "きます。\n") +
            kOldVersionDownloadUrl);
        return 0;
    }
    default:
        return 0;
    }
}

TMailType CheckMailType(int value) {
    // Kinds 3 and 4 pass here, as does -1.
    if (value >= -1 && value <= 7)
        return value;
    throw Exception(
        QStringLiteral("メールの処理方法が不正です。\nこのエラーはバグです。\n作者まで連絡していただけると"
                       "喜びます。"),
        1);
}

TMailType MailTypeFromInt(int value) {
    return value >= 0 && value <= 7 ? value : -1;
}

std::pair<int, QString> MailTypeLocationHint(TMailType type) {
    switch (type) {
    case 0:
        return {38, QStringLiteral("変換するメールをコピーしたフォルダを指定してください。")};
    case 1:
        return {8, QStringLiteral("変換するOutlook Express 5/6のDBXファイルを指定してください。")};
    case 2:
        return {34, QStringLiteral("変換するUnix mbox形式のファイルを指定してください。")};
    case 5:
        return {168, QStringLiteral("変換するテキストファイルのあるフォルダを指定してください。")};
    case 6:
        return {174, QStringLiteral("変換するOutlookのメールのあるフォルダを指定してください。")};
    case 7:
        return {186, QStringLiteral("変換するThunderbirdのメールファイルを指定してください。")};
    default:
        return {0, QString()};
    }
}
