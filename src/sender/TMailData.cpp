#include "TMailData.h"

#include "StringList.h"

namespace sender {

namespace {

QList<TMailAddressPair> ReadPairs(const TMemIniFile& ini, const QString& section, const QString& kind) {
    QList<TMailAddressPair> pairs;
    const int count = ini.ReadInteger(section, kind + QStringLiteral("Count"), 0);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        const QString address = ini.ReadString(section, kind + QStringLiteral("Address") + n);
        if (!address.isEmpty())
            pairs.append({ini.ReadString(section, kind + QStringLiteral("Name") + n), address});
    }
    return pairs;
}

QString JoinLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

void TMailData::LoadFromIni(const TMemIniFile& ini, const QString& section) {
    FFrom = {ini.ReadString(section, QStringLiteral("FromName")),
             ini.ReadString(section, QStringLiteral("FromAddress"))};

    FTo.clear();
    if (HasKeyInSection(ini, section, QStringLiteral("ToCount")))
        FTo = ReadPairs(ini, section, QStringLiteral("To"));
    else
        FTo.append({ini.ReadString(section, QStringLiteral("ToName")),
                    ini.ReadString(section, QStringLiteral("ToAddress"))});
    FCc = ReadPairs(ini, section, QStringLiteral("Cc"));
    FBcc = ReadPairs(ini, section, QStringLiteral("Bcc"));

    FAttached.clear();
    const int attached = ini.ReadInteger(section, QStringLiteral("AttachedCount"), 0);
    for (int i = 0; i < attached; ++i) {
        const QString n = QString::number(i);
        TMailDataAttached a{ini.ReadString(section, QStringLiteral("AttachedPath") + n),
                            ini.ReadString(section, QStringLiteral("AttachedName") + n),
                            ini.ReadString(section, QStringLiteral("AttachedContentType") + n)};
        if (!a.Path.isEmpty())
            FAttached.append(a);
    }

    QString subject = JoinLines(Platform::SplitCommaText(ini.ReadString(section, QStringLiteral("Subject"))));
    while (!subject.isEmpty() && subject.back().unicode() <= 32)
        subject.chop(1);
    FSubject = subject;
    FBody = JoinLines(Platform::SplitCommaText(ini.ReadString(section, QStringLiteral("Body"))));

    FHeader.clear();
    for (const QString& item : Platform::SplitCommaText(ini.ReadString(section, QStringLiteral("Header")))) {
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
    FErrorMessage.clear();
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
