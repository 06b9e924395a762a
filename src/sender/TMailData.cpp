#include "TMailData.h"

#include "StringList.h"

#include <QHash>

#include <algorithm>

namespace sender {

namespace {

// The keys of one section, looked up without regard to case; the first of a name counts, as in
// TMemIniFile. A job with many numbered keys is then read in one pass, not one scan per key.
class TSectionKeys {
public:
    TSectionKeys(const TMemIniFile& ini, const QString& section) {
        for (const QString& entry : ini.ReadSectionValues(section)) {
            const QString key = Platform::NameOf(entry).toLower();
            if (!FValues.contains(key))
                FValues.insert(key, Platform::ValueOf(entry));
        }
    }
    QString String(const QString& key) const { return FValues.value(key.toLower()); }
    int Integer(const QString& key, int def) const {
        int v = def;
        return TMemIniFile::ParseInteger(String(key), &v) ? v : def;
    }
    bool Has(const QString& key) const { return FValues.contains(key.toLower()); }

private:
    QHash<QString, QString> FValues;
};

QString JoinLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// The count of a list, or 0 with the problem added to `error` when it is larger than a job may hold:
// the entries are then not read at all.
int ReadCount(const TSectionKeys& keys, const QString& key, QString& error) {
    const int count = keys.Integer(key, 0);
    if (count <= TMailData::kMaxListCount)
        return std::max(0, count);
    if (!error.isEmpty())
        error += QLatin1Char('\n');
    error += QStringLiteral("%1が大きすぎます。(%2、上限は%3です)")
                 .arg(key)
                 .arg(count)
                 .arg(TMailData::kMaxListCount);
    return 0;
}

QList<TMailAddressPair> ReadPairs(const TSectionKeys& keys, const QString& kind, QString& error) {
    QList<TMailAddressPair> pairs;
    const int count = ReadCount(keys, kind + QStringLiteral("Count"), error);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        const QString address = keys.String(kind + QStringLiteral("Address") + n);
        if (!address.isEmpty())
            pairs.append({keys.String(kind + QStringLiteral("Name") + n), address});
    }
    return pairs;
}

} // namespace

void TMailData::LoadFromIni(const TMemIniFile& ini, const QString& section) {
    const TSectionKeys keys(ini, section);
    FLoadError.clear();
    FFrom = {keys.String(QStringLiteral("FromName")), keys.String(QStringLiteral("FromAddress"))};

    FTo.clear();
    if (keys.Has(QStringLiteral("ToCount")))
        FTo = ReadPairs(keys, QStringLiteral("To"), FLoadError);
    else
        FTo.append({keys.String(QStringLiteral("ToName")), keys.String(QStringLiteral("ToAddress"))});
    FCc = ReadPairs(keys, QStringLiteral("Cc"), FLoadError);
    FBcc = ReadPairs(keys, QStringLiteral("Bcc"), FLoadError);

    FAttached.clear();
    const int attached = ReadCount(keys, QStringLiteral("AttachedCount"), FLoadError);
    for (int i = 0; i < attached; ++i) {
        const QString n = QString::number(i);
        TMailDataAttached a{keys.String(QStringLiteral("AttachedPath") + n),
                            keys.String(QStringLiteral("AttachedName") + n),
                            keys.String(QStringLiteral("AttachedContentType") + n)};
        if (!a.Path.isEmpty())
            FAttached.append(a);
    }

    QString subject = JoinLines(Platform::SplitCommaText(keys.String(QStringLiteral("Subject"))));
    while (!subject.isEmpty() && subject.back().unicode() <= 32)
        subject.chop(1);
    FSubject = subject;
    FBody = JoinLines(Platform::SplitCommaText(keys.String(QStringLiteral("Body"))));

    FHeader.clear();
    for (const QString& item : Platform::SplitCommaText(keys.String(QStringLiteral("Header")))) {
        // An item without "=" names no field.
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq > 0)
            AddHeader(item.left(eq), item.mid(eq + 1));
    }
}

void TMailData::AddHeader(const QString& name, const QString& value) {
    for (auto it = FHeader.cbegin(); it != FHeader.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return;
    FHeader.insert(name, value);
}

bool TMailData::Check() {
    // A list too long to read was not read: its problem is the one to tell.
    FErrorMessage = FLoadError;
    if (!FErrorMessage.isEmpty())
        return false;
    if (FFrom.Address.isEmpty())
        FErrorMessage = QStringLiteral("差出人のメールアドレスが設定されていません。");
    // A recipient without an address is no recipient: the server would only refuse the empty one.
    bool anyTo = false;
    for (const TMailAddressPair& p : std::as_const(FTo))
        anyTo = anyTo || !p.Address.isEmpty();
    if (!anyTo) {
        if (!FErrorMessage.isEmpty())
            FErrorMessage += QLatin1Char('\n');
        FErrorMessage += QStringLiteral("宛先のメールアドレスが設定されていません。");
    }
    return FErrorMessage.isEmpty();
}

bool TMailData::HasKeyInSection(const TMemIniFile& ini, const QString& section, const QString& key) {
    return ini.ValueExists(section, key);
}

} // namespace sender
