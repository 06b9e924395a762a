#include "TDBXMail.h"

TDBXMail::TDBXMail(const QList<QByteArray>& rawLines, const TOeDbx::TExtraFields& fields, TParseOption option,
                   int codePage, const QString& attachmentFolder)
    : TMail(rawLines, option, codePage, attachmentFolder) {
    const THeaderMap own = TMail::GetHeaderMap();
    for (const auto& [key, value] : fields) {
        const QString name = QString::fromLatin1(key);
        // The mail's own header of that name wins.
        if (own.find(name) == own.end())
            FExtra[name] = QStringList{QString::fromLatin1(value)};
    }
}

TDBXMail::~TDBXMail() = default;

THeaderMap TDBXMail::GetHeaderMap() const {
    THeaderMap map = TMail::GetHeaderMap();
    map.insert(FExtra.begin(), FExtra.end());
    return map;
}
