/*
 * Holds a mail as editable data, keeps it in a section of an INI file and fills the message object
 * that is sent. Address texts are taken apart and put together by the TIdEMailAddress classes,
 * while the lists here hold shared pointers to name and address pairs. SaveToIni and LoadFromIni
 * must agree on their keys: lists are a count followed by entries numbered from 0, and texts of
 * several lines are packed into one comma text. SetMessage does the encoding and does not call
 * Check, so a caller that wants the addresses checked has to do so itself.
 */
#include "EMail.h"

#include "CodePageConv.h"
#include "EMailAddress.h"
#include "MailMessage.h"
#include "StringList.h"
#include "StringUtility.h"
#include "UtilityCommon.h"

#include <QFileInfo>

namespace {

const QString kCheckNoFrom = QStringLiteral("差出人のメールアドレスが設定されていません。");
const QString kCheckNoTo = QStringLiteral("宛先のメールアドレスが設定されていません。");

// Cuts blanks and control characters, CR and LF among them, from the end: "report \r\n" becomes
// "report". Leading blanks stay, and so does a full-width space, whose code lies above 0x20.
QString TrimRightBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 0x20)
        --end;
    text.truncate(end);
    return text;
}

// Reduces Qt's result, of which just the sign has a meaning, to -1, 0 or 1 for the comparers
// below.
int CompareText(const QString& left, const QString& right) {
    int c = QString::compare(left, right, Qt::CaseSensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Two pairs of kind "To" give ToCount=2, ToName0, ToAddress0, ToName1 and ToAddress1. Entries with
// higher numbers from a longer list are not removed here, but the count keeps ReadPairs from
// reaching them.
void WritePairs(TMemIniFile& ini, const QString& section, const QString& kind,
                const TMailAddressPairDynArray& pairs) {
    ini.WriteInteger(section, kind + QStringLiteral("Count"), int(pairs.size()));
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        ini.WriteString(section, kind + QStringLiteral("Name") + QString::number(i), pairs[i]->GetName());
        ini.WriteString(section, kind + QStringLiteral("Address") + QString::number(i),
                        pairs[i]->GetAddress());
    }
}

// Reads what WritePairs wrote. A missing count means an empty list.
TMailAddressPairDynArray ReadPairs(const TMemIniFile& ini, const QString& section, const QString& kind) {
    TMailAddressPairDynArray pairs;
    const int count = ini.ReadInteger(section, kind + QStringLiteral("Count"), 0);
    for (int i = 0; i < count; ++i) {
        QString address = ini.ReadString(section, kind + QStringLiteral("Address") + QString::number(i));
        // An entry without an address is dropped, even if it has a name, so the list can come out
        // shorter than the count.
        if (address.isEmpty())
            continue;
        pairs.append(CreateMailAddressPair(
            ini.ReadString(section, kind + QStringLiteral("Name") + QString::number(i)), address));
    }
    return pairs;
}

// Mails go out as Japanese mail programs expect them: ISO-2022-JP, header texts as encoded words.
constexpr unsigned kSendCodePage = 50220;

QString SendCharset() {
    return Utility::Common::TCodePage::CodePageToCharset(kSendCodePage).toUpper();
}

QString EncodedWord(const QString& text) {
    return EncodeHeaderWord(text, kSendCodePage, SendCharset());
}

// The display name becomes an encoded word; the address goes out as it is.
TMailMessage::TAddress AddressItem(const IMailAddressPairPtr& pair) {
    return {EncodedWord(pair->GetName()), pair->GetAddress()};
}

// Clears the target first, so filling the same message a second time does not double its
// recipients.
void FillAddresses(QList<TMailMessage::TAddress>& items, const TMailAddressPairDynArray& pairs) {
    items.clear();
    for (const IMailAddressPairPtr& pair : pairs)
        items.append(AddressItem(pair));
}

// The body's lines, whatever their breaks, each ended by CR LF.
QString CrLfLines(const QString& text) {
    QString lines = text;
    // CR LF must be reduced before the single CR, or one break would turn into two. "a\r\nb\rc"
    // becomes "a\nb\nc" here and "a\r\nb\r\nc" in the next step; a last line without a break gets
    // none.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

} // namespace

TMailAddressPair::TMailAddressPair(const QString& Text) {
    SetText(Text);
}

TMailAddressPair::TMailAddressPair(const QString& AName, const QString& AAddress)
    : FName(AName), FAddress(AAddress) {}

// Put together anew from name and address, so the result need not match, character by character,
// the text SetText was given.
QString TMailAddressPair::GetText() const {
    return TIdEMailAddressItem(FName, FAddress).Text();
}

// Both parts are replaced, so a name set earlier does not survive a new text.
void TMailAddressPair::SetText(const QString& Value) {
    TIdEMailAddressItem item(Value);
    FName = item.Name();
    FAddress = item.Address();
}

IMailAddressPairPtr TMailAddressPair::Clone() const {
    return CreateMailAddressPair(FName, FAddress);
}

// A null pair is unequal to any other. Names and addresses are compared exactly, upper and lower
// case included.
bool TMailAddressPair::Equal(const IMailAddressPairPtr& Other) const {
    return Other && FName == Other->GetName() && FAddress == Other->GetAddress();
}

IMailDataAttachedPtr TMailDataAttached::Clone() const {
    return CreateMailDataAttached(FPath, FName, FContentType);
}

bool TMailDataAttached::Equal(const IMailDataAttachedPtr& Other) const {
    return Other && FPath == Other->GetPath() && FName == Other->GetName() &&
           FContentType == Other->GetContentType();
}

// The sender starts as an empty pair and not as null, because loading, saving, checking and
// sending call its methods without testing the pointer.
TMailData::TMailData() : FFrom(CreateMailAddressPair(QString(), QString())) {}

QString TMailData::GetRecipientsText() const {
    return MailData::ToText(FTo);
}
// Replaces the whole list, and the text may name several recipients. AddRecipients, in contrast,
// appends and makes a single pair of its text.
void TMailData::SetRecipientsText(const QString& Value) {
    FTo = MailData::ToMailAddressList(Value);
}
void TMailData::SetCcText(const QString& Value) {
    FCc = MailData::ToMailAddressList(Value);
}
QString TMailData::GetCcText() const {
    return MailData::ToText(FCc);
}
QString TMailData::GetBccText() const {
    return MailData::ToText(FBcc);
}
void TMailData::SetBccText(const QString& Value) {
    FBcc = MailData::ToMailAddressList(Value);
}

void TMailData::AddRecipients(const QString& Name, const QString& Address) {
    FTo.append(CreateMailAddressPair(Name, Address));
}
void TMailData::AddRecipients(const QString& Text) {
    FTo.append(CreateMailAddressPair(Text));
}
void TMailData::AddCc(const QString& Name, const QString& Address) {
    FCc.append(CreateMailAddressPair(Name, Address));
}
void TMailData::AddCc(const QString& Text) {
    FCc.append(CreateMailAddressPair(Text));
}
void TMailData::AddBcc(const QString& Name, const QString& Address) {
    FBcc.append(CreateMailAddressPair(Name, Address));
}
void TMailData::AddBcc(const QString& Text) {
    FBcc.append(CreateMailAddressPair(Text));
}

// Headers are kept as a list of "name=value" strings, which SetMessage splits again into name and
// value.
void TMailData::AddHeader(const QString& Header, const QString& Data) {
    Platform::SetValue(FHeader, Header, Data);
}

// Writes the content of the mail; the error message left by Check is not part of it. A key changed
// here has to change in LoadFromIni too, or mails already stored lose that value.
void TMailData::SaveToIni(TMemIniFile& IniFile, const QString& Section) const {
    IniFile.WriteString(Section, QStringLiteral("FromName"), FFrom->GetName());
    IniFile.WriteString(Section, QStringLiteral("FromAddress"), FFrom->GetAddress());
    WritePairs(IniFile, Section, QStringLiteral("To"), FTo);
    WritePairs(IniFile, Section, QStringLiteral("Cc"), FCc);
    WritePairs(IniFile, Section, QStringLiteral("Bcc"), FBcc);
    IniFile.WriteInteger(Section, QStringLiteral("AttachedCount"), int(FAttached.size()));
    for (qsizetype i = 0; i < FAttached.size(); ++i) {
        const QString n = QString::number(i);
        IniFile.WriteString(Section, QStringLiteral("AttachedPath") + n, FAttached[i]->GetPath());
        IniFile.WriteString(Section, QStringLiteral("AttachedName") + n, FAttached[i]->GetName());
        IniFile.WriteString(Section, QStringLiteral("AttachedContentType") + n,
                            FAttached[i]->GetContentType());
    }
    // An INI value is a single line, so the line breaks of subject and body are turned into the
    // separators of a comma text.
    IniFile.WriteString(Section, QStringLiteral("Subject"), ToCommaText(FSubject));
    IniFile.WriteString(Section, QStringLiteral("Body"), ToCommaText(FBody));
    IniFile.WriteString(Section, QStringLiteral("Header"), Platform::CommaText(FHeader));
    IniFile.WriteString(Section, QStringLiteral("MessageID"), FMessageId);
}

void TMailData::LoadFromIni(const TMemIniFile& IniFile, const QString& Section) {
    // The sender's pair is changed in place, so whoever shares the pointer sees the new values;
    // Clone gives a mail a sender of its own.
    FFrom->SetName(IniFile.ReadString(Section, QStringLiteral("FromName")));
    FFrom->SetAddress(IniFile.ReadString(Section, QStringLiteral("FromAddress")));

    // The presence of the key decides, not its value: a stored count of 0 is read as no recipients
    // and does not lead to the older keys.
    if (HasKeyInSection(IniFile, Section, QStringLiteral("ToCount"))) {
        FTo = ReadPairs(IniFile, Section, QStringLiteral("To"));
    } else {
        // Older jobs name one recipient without numbers.
        FTo.clear();
        FTo.append(CreateMailAddressPair(IniFile.ReadString(Section, QStringLiteral("ToName")),
                                         IniFile.ReadString(Section, QStringLiteral("ToAddress"))));
    }
    FCc = ReadPairs(IniFile, Section, QStringLiteral("Cc"));
    FBcc = ReadPairs(IniFile, Section, QStringLiteral("Bcc"));

    FAttached.clear();
    const int attached = IniFile.ReadInteger(Section, QStringLiteral("AttachedCount"), 0);
    for (int i = 0; i < attached; ++i) {
        const QString n = QString::number(i);
        QString path = IniFile.ReadString(Section, QStringLiteral("AttachedPath") + n);
        // An attachment without a path names no file and is left out; the numbers of the others
        // may therefore shift at the next save.
        if (path.isEmpty())
            continue;
        FAttached.append(
            CreateMailDataAttached(path, IniFile.ReadString(Section, QStringLiteral("AttachedName") + n),
                                   IniFile.ReadString(Section, QStringLiteral("AttachedContentType") + n)));
    }

    // FromCommaText ends each line with CR LF, which has no place at the end of a subject, so it
    // is trimmed off together with other trailing blanks.
    FSubject = TrimRightBlanks(FromCommaText(IniFile.ReadString(Section, QStringLiteral("Subject"))));
    // The body keeps that ending: one stored as the single line "a" comes back as "a\r\n".
    FBody = FromCommaText(IniFile.ReadString(Section, QStringLiteral("Body")));

    const QStringList header =
        Platform::SplitCommaText(IniFile.ReadString(Section, QStringLiteral("Header")));
    // An item without "=" has no name and value to split into and is skipped.
    for (const QString& item : header)
        if (item.contains(QLatin1Char('=')))
            AddHeader(Platform::NameOf(item), Platform::ValueOf(item));

    FMessageId = IniFile.ReadString(Section, QStringLiteral("MessageID"));
}

// Overwrites the message's fields from this mail, so one message object can be filled several
// times. The mail itself stays unchanged.
void TMailData::SetMessage(TMailMessage& IdMessage, bool RequireAttachedFile) const {
    IdMessage.From = AddressItem(FFrom);
    FillAddresses(IdMessage.To, FTo);
    FillAddresses(IdMessage.Cc, FCc);
    FillAddresses(IdMessage.Bcc, FBcc);
    // Emptied in either case: without RequireAttachedFile the message carries no attachments, not
    // those of an earlier call.
    IdMessage.Attachments.clear();
    if (RequireAttachedFile) {
        // The file goes under its own name; the attachment's name and content type stay behind.
        for (const IMailDataAttachedPtr& attached : FAttached)
            IdMessage.Attachments.append(
                {attached->GetPath(), EncodedWord(QFileInfo(attached->GetPath()).fileName())});
    }
    IdMessage.Subject = EncodedWord(FSubject);
    IdMessage.CharSet = SendCharset();
    // Breaks are unified while the body is still text; after that it becomes bytes in the code
    // page whose name was just put into CharSet. The two must stay a pair, or the receiver would
    // decode the body wrongly.
    IdMessage.Body = Platform::CodePages::Encode(CrLfLines(FBody), kSendCodePage);
    // Extra headers from an earlier filling would otherwise remain beside the ones set below.
    IdMessage.ClearExtraHeaders();
    for (const QString& item : FHeader)
        IdMessage.SetExtraHeader(Platform::NameOf(item), EncodedWord(Platform::ValueOf(item)));
    IdMessage.MessageId = FMessageId;
}

// Collects both problems instead of stopping at the first: without a sender address and without
// recipients the message has two lines. It is rebuilt at each call, and an empty one means
// success.
bool TMailData::Check() {
    FErrorMessage.clear();
    if (FFrom->GetAddress().isEmpty())
        FErrorMessage = kCheckNoFrom;
    if (FTo.isEmpty()) {
        if (!FErrorMessage.isEmpty())
            FErrorMessage += QLatin1Char('\n');
        FErrorMessage += kCheckNoTo;
    }
    return FErrorMessage.isEmpty();
}

bool TMailData::Equal(const IMailDataPtr& Other) const {
    if (!Other)
        return false;
    const IMailData& other = *Other;
    // The free functions need the "::" because the member named Equal hides them here. Order
    // counts in the address lists, the attachments and the headers, and the error message of the
    // last check is not compared.
    return FFrom->Equal(other.GetFrom()) && ::Equal(FTo, other.GetTo()) && FSubject == other.GetSubject() &&
           FBody == other.GetBody() && ::Equal(FCc, other.GetCc()) && ::Equal(FBcc, other.GetBcc()) &&
           ::Equal(FAttached, other.GetAttached()) &&
           FHeader.join(QStringLiteral("\r\n")) == other.GetHeader().join(QStringLiteral("\r\n")) &&
           FMessageId == other.GetMessageId();
}

// Sender, recipients and attachments are cloned one by one, since copying the lists alone would
// leave both mails sharing the same objects. The strings and the header list are values and can
// simply be assigned.
IMailDataPtr TMailData::Clone() const {
    auto copy = std::make_shared<TMailData>();
    copy->FFrom = FFrom->Clone();
    copy->FTo = MailAddressPairDynArray::Clone(FTo);
    copy->FCc = MailAddressPairDynArray::Clone(FCc);
    copy->FBcc = MailAddressPairDynArray::Clone(FBcc);
    copy->FAttached = MailDataAttachedDynArray::Clone(FAttached);
    copy->FHeader = FHeader;
    copy->FSubject = FSubject;
    copy->FBody = FBody;
    copy->FErrorMessage = FErrorMessage;
    copy->FMessageId = FMessageId;
    return copy;
}

// Each line becomes one item, so "a" and "b" on two lines are stored as "a,b".
QString TMailData::ToCommaText(const QString& Text) {
    return Platform::CommaText(TUtility::SplitLine(Text));
}

// The way back from ToCommaText: "a,b" gives "a\r\nb\r\n". The last line gets a break too, whether
// or not the text had one before it was packed.
QString TMailData::FromCommaText(const QString& Text) {
    QString result;
    for (const QString& line : Platform::SplitCommaText(Text))
        result += line + QStringLiteral("\r\n");
    return result;
}

bool TMailData::HasKeyInSection(const TMemIniFile& IniFile, const QString& Section, const QString& Key) {
    return IniFile.ValueExists(Section, Key);
}

IMailAddressPairPtr CreateMailAddressPair(const QString& Text) {
    return std::make_shared<TMailAddressPair>(Text);
}

IMailAddressPairPtr CreateMailAddressPair(const QString& Name, const QString& Address) {
    return std::make_shared<TMailAddressPair>(Name, Address);
}

IMailDataAttachedPtr CreateMailDataAttached(const QString& Path) {
    return std::make_shared<TMailDataAttached>(Path);
}

IMailDataAttachedPtr CreateMailDataAttached(const QString& Path, const QString& Name) {
    return std::make_shared<TMailDataAttached>(Path, Name);
}

IMailDataAttachedPtr CreateMailDataAttached(const QString& Path, const QString& Name,
                                            const QString& ContentType) {
    return std::make_shared<TMailDataAttached>(Path, Name, ContentType);
}

IMailDataPtr CreateMailData() {
    return std::make_shared<TMailData>();
}

// The sizes are compared first, which also keeps the index valid for Right. The same addresses in
// another order count as different.
bool Equal(const TMailAddressPairDynArray& Left, const TMailAddressPairDynArray& Right) {
    if (Left.size() != Right.size())
        return false;
    for (qsizetype i = 0; i < Left.size(); ++i)
        if (!Left[i]->Equal(Right[i]))
            return false;
    return true;
}

// Works as the comparison of address lists does: equal length, then equal items at equal
// positions.
bool Equal(const TMailDataAttachedDynArray& Left, const TMailDataAttachedDynArray& Right) {
    if (Left.size() != Right.size())
        return false;
    for (qsizetype i = 0; i < Left.size(); ++i)
        if (!Left[i]->Equal(Right[i]))
            return false;
    return true;
}

// The result has pairs of its own, so editing one of them leaves the source as it was. The
// pointers in the source must not be null.
TMailAddressPairDynArray MailAddressPairDynArray::Clone(const TMailAddressPairDynArray& Source) {
    TMailAddressPairDynArray result;
    result.reserve(Source.size());
    for (const auto& pair : Source)
        result.append(pair->Clone());
    return result;
}

TMailDataAttachedDynArray MailDataAttachedDynArray::Clone(const TMailDataAttachedDynArray& Source) {
    TMailDataAttachedDynArray result;
    result.reserve(Source.size());
    for (const auto& attached : Source)
        result.append(attached->Clone());
    return result;
}

QString MailAddressPair::ToCommaText(const TMailAddressPairDynArray& Address) {
    return ToCommaText(Address, QStringLiteral(","));
}

// The comma is the separator that address lists are written with, so the list class formats the
// whole text. With any other separator the texts of the single pairs are joined, and
// ToMailAddressList is not the counterpart for those.
QString MailAddressPair::ToCommaText(const TMailAddressPairDynArray& Address, const QString& Sep) {
    if (Sep == QStringLiteral(",")) {
        TIdEMailAddressList list;
        for (const auto& pair : Address)
            list.Add(TIdEMailAddressItem(pair->GetName(), pair->GetAddress()));
        return list.EMailAddresses();
    }
    QStringList texts;
    for (const auto& pair : Address)
        texts.append(pair->GetText());
    return TUtility::Join(texts, Sep);
}

// Splits a text with several addresses by the same list class that ToText formats with. The text
// setters for To, Cc and Bcc all come through here.
TMailAddressPairDynArray MailData::ToMailAddressList(const QString& Text) {
    TMailAddressPairDynArray pairs;
    for (const TIdEMailAddressItem& item : TIdEMailAddressList(Text))
        pairs.append(CreateMailAddressPair(item.Name(), item.Address()));
    return pairs;
}

QString MailData::ToText(const TMailAddressPairDynArray& AddressList) {
    return MailAddressPair::ToCommaText(AddressList);
}

QString MailDataAttached::GetFileContentType(const QString& FileName) {
    // Extensions are written in lower case with their dot and parted by one blank, as the lookup
    // below expects; an upper-case entry would not be found. The first matching row wins.
    static const struct {
        const char* type;
        const char* extensions;
    } table[] = {
        {"text/plain", ".txt"},
        {"text/csv", ".csv"},
        {"text/xml", ".xml"},
        {"text/html", ".htm .html"},
        {"image/gif", ".gif"},
        {"image/jpeg", ".jpg .jpeg"},
        {"image/png", ".png"},
        {"image/tiff", ".tif .tiff"},
        {"image/x-bmp", ".bmp"},
        {"application/postscript", ".ps .eps .epsf .ai"},
        {"application/zip", ".zip"},
        {"application/x-lzh", ".lzh"},
        {"application/x-tar", ".tar .gzip"},
        {"application/mac-compactpro", ".cpt"},
        {"application/msword", ".doc"},
        {"application/vnd.ms-excel", ".xls"},
        {"application/vnd.ms-powerpoint", ".ppt"},
        {"application/rtf", ".rtf"},
        {"application/pdf", ".pdf"},
        {"application/css", ".css"},
        {"audio/basic", ".au"},
        {"audio/x-pn-realaudio-plugin", ".rpm"},
        {"application/x-director", ".swa"},
        {"audio/mpeg", ".mp3"},
        {"audio/mp4", ".mp4"},
        {"audio/x-wav", ".wav"},
        {"audio/midi", ".midi"},
        {"video/mpeg", ".mpeg .mpg"},
        {"video/x-msvideo", ".avi"},
        {"video/x-ms-wmv", ".wmv"},
        {"application/x-shockwave-flash", ".flash"},
        {"application/x-smaf", ".mmf .smaf"},
        {"text/x-hdml", ".hdml"},
        {"video/3gpp2", ".3gpp2 .3g2 .amc"},
        {"application/x-kjx", ".kjx"},
        {"video/3gpp", ".3gpp .3gp .amr .asf"},
        {"application/x-jam", ".jam"},
        {"application/java-archive", ".jar"},
        {"text/vnd.sun.j2me.app-descriptor", ".jad"},
    };
    // The extension is the last "." of the name part and what follows it.
    qsizetype nameStart =
        std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\'))) + 1;
    qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder's name does not count: in "a.b/readme" it stands at 1 while the name
    // starts at 4. Without any dot the position is -1, which fails the test as well.
    if (dot >= nameStart) {
        const QString extension = FileName.mid(dot).toLower();
        // Splitting at the blanks compares whole extensions, so ".mp" does not match ".mp3".
        // "Report.TXT" is looked up as ".txt" and gives text/plain; "data.tar.gz" is looked up as
        // ".gz", which no row has, and gets the general type at the end.
        for (const auto& row : table)
            if (QString::fromLatin1(row.extensions).split(QLatin1Char(' ')).contains(extension))
                return QString::fromLatin1(row.type);
    }
    return QStringLiteral("application/octet-stream");
}

// Orders by length first, so a list of one pair comes before a list of two whatever their names.
// Lists of equal length are decided by the first pair that differs, by name and then by address.
int TMailAddressPairDynArrayComparer::Compare(const TMailAddressPairDynArray& Left,
                                              const TMailAddressPairDynArray& Right) const {
    if (Left.size() != Right.size())
        return Left.size() < Right.size() ? -1 : 1;
    for (qsizetype i = 0; i < Left.size(); ++i) {
        // A result other than 0 settles the order at once; 0 leads on to the next field.
        if (int c = CompareText(Left[i]->GetName(), Right[i]->GetName()))
            return c;
        if (int c = CompareText(Left[i]->GetAddress(), Right[i]->GetAddress()))
            return c;
    }
    return 0;
}

// The same scheme for attachments, with path, name and content type compared in that order. The
// result is 0 for just those lists whose entries agree in all three, position by position.
int TMailDataAttachedDynArrayComparer::Compare(const TMailDataAttachedDynArray& Left,
                                               const TMailDataAttachedDynArray& Right) const {
    if (Left.size() != Right.size())
        return Left.size() < Right.size() ? -1 : 1;
    for (qsizetype i = 0; i < Left.size(); ++i) {
        if (int c = CompareText(Left[i]->GetPath(), Right[i]->GetPath()))
            return c;
        if (int c = CompareText(Left[i]->GetName(), Right[i]->GetName()))
            return c;
        if (int c = CompareText(Left[i]->GetContentType(), Right[i]->GetContentType()))
            return c;
    }
    return 0;
}
