/*
 * Checks the mail objects that hold a message before it is sent: address pairs, attachments and
 * the mail that gathers them. SampleMail builds a mail with each part filled in, using values with
 * commas, quotes and blank lines; the ini round trip and the equality tests start from it. The ini
 * tests write a mail to a section, read it into a new one and compare the two, then load
 * hand-written sections with gaps. The rest pins the text forms, the check for missing addresses,
 * the content types by file name and the order the comparers give.
 */
#include "EMail.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>

// GoogleTest finds this through the type of its argument, so it has to stand in the global
// namespace beside QString. In the unnamed namespace below it would not be found, and failures
// would not show readable text. Being static, it cannot clash with the same helper in another test
// file.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The values are chosen to break a careless writer: a recipient without a name, a comma inside a
// name, a comma and quotes in the subject, a comma in a header value and an empty line in the
// body. When a field is added to the mail, fill it here too, or the round trip will not notice its
// loss.
IMailDataPtr SampleMail() {
    IMailDataPtr mail = CreateMailData();
    mail->SetFrom(CreateMailAddressPair(QStringLiteral("送信者"), QStringLiteral("from@example.jp")));
    mail->AddRecipients(QStringLiteral("宛先 一"), QStringLiteral("to1@example.jp"));
    mail->AddRecipients(QStringLiteral("to2@example.jp"));
    // The one-argument form takes name and address from a single text. The quotes keep the comma
    // part of the name; without them it would read as a separator between two addresses.
    mail->AddCc(QStringLiteral("\"Cc, Person\" <cc@example.jp>"));
    mail->AddBcc(QStringLiteral("Bcc"), QStringLiteral("bcc@example.jp"));
    mail->AddAttached(CreateMailDataAttached(QStringLiteral("/tmp/a b.csv"), QStringLiteral("a b.csv"),
                                             QStringLiteral("text/csv")));
    mail->AddHeader(QStringLiteral("X-Mailer"), QStringLiteral("Keltra"));
    mail->AddHeader(QStringLiteral("X-Note"), QStringLiteral("a, b"));
    mail->SetSubject(QStringLiteral("エラー, 報告 \"重要\""));
    // The body ends with a line break on purpose. Loading ends each line with CR LF, so a body
    // without the last break would come back two characters longer and the round trip would not
    // compare equal.
    mail->SetBody(QStringLiteral("一行目\r\n\r\n三行目\r\n"));
    mail->SetMessageId(QStringLiteral("<1@example.jp>"));
    return mail;
}

} // namespace

TEST(MailAddressPair, TextFormsAndEquality) {
    auto pair = CreateMailAddressPair(QStringLiteral("Taro Yamada <taro@example.jp>"));
    EXPECT_EQ(pair->GetName(), QStringLiteral("Taro Yamada"));
    EXPECT_EQ(pair->GetAddress(), QStringLiteral("taro@example.jp"));
    EXPECT_EQ(pair->GetText(), QStringLiteral("Taro Yamada <taro@example.jp>"));
    // The older notation, with the name in parentheses after the address, is understood as well.
    EXPECT_EQ(CreateMailAddressPair(QStringLiteral("taro@example.jp (Taro)"))->GetName(),
              QStringLiteral("Taro"));
    EXPECT_EQ(CreateMailAddressPair(QString(), QStringLiteral("a@b.jp"))->GetText(),
              QStringLiteral("a@b.jp"));

    EXPECT_TRUE(pair->Equal(pair->Clone()));
    // The clone is separate from the original, so renaming it cannot touch pair. The new name
    // differs in case alone, which is enough to make the two unequal.
    auto other = pair->Clone();
    other->SetName(QStringLiteral("taro yamada"));
    EXPECT_TRUE(pair->NotEqual(other));

    TMailAddressPairDynArray two{CreateMailAddressPair(QStringLiteral("A"), QStringLiteral("a@x.jp")),
                                 CreateMailAddressPair(QString(), QStringLiteral("b@x.jp"))};
    EXPECT_EQ(MailAddressPair::ToCommaText(two), QStringLiteral("A <a@x.jp>, b@x.jp"));
    // A comma as separator gets a blank after it, the same as the default. A semicolon is used
    // exactly as given, without a blank.
    EXPECT_EQ(MailAddressPair::ToCommaText(two, QStringLiteral(",")), QStringLiteral("A <a@x.jp>, b@x.jp"));
    EXPECT_EQ(MailAddressPair::ToCommaText(two, QStringLiteral(";")), QStringLiteral("A <a@x.jp>;b@x.jp"));
    EXPECT_EQ(MailData::ToText(two), QStringLiteral("A <a@x.jp>, b@x.jp"));

    TMailAddressPairDynArray parsed = MailData::ToMailAddressList(QStringLiteral("A <a@x.jp>, b@x.jp"));
    // The parsed pairs are other objects than those in two, so this holds only if the lists are
    // compared by content and not by pointer.
    EXPECT_TRUE(Equal(parsed, two));
    EXPECT_TRUE(Equal(MailAddressPairDynArray::Clone(two), two));
    EXPECT_FALSE(Equal(parsed, TMailAddressPairDynArray{two[0]}));
}

// Check gathers what is missing into one message, a line for each fault, the sender before the
// recipients. Each call starts the message afresh: it shrinks to one line once a recipient is
// there, and is empty after a check that succeeds.
TEST(MailData, CheckNamesWhatIsMissing) {
    IMailDataPtr mail = CreateMailData();
    EXPECT_FALSE(mail->Check());
    EXPECT_EQ(mail->GetErrorMessage(), QStringLiteral("差出人のメールアドレスが設定されていません。\n"
                                                      "宛先のメールアドレスが設定されていません。"));
    mail->AddRecipients(QString(), QStringLiteral("to@x.jp"));
    EXPECT_FALSE(mail->Check());
    EXPECT_EQ(mail->GetErrorMessage(), QStringLiteral("差出人のメールアドレスが設定されていません。"));
    // GetFrom hands out the mail's own pair, not a copy, so setting the address through it changes
    // the mail.
    mail->GetFrom()->SetAddress(QStringLiteral("from@x.jp"));
    EXPECT_TRUE(mail->Check());
    EXPECT_EQ(mail->GetErrorMessage(), QString());
    mail->SetTo({});
    EXPECT_FALSE(mail->Check());
    EXPECT_EQ(mail->GetErrorMessage(), QStringLiteral("宛先のメールアドレスが設定されていません。"));
}

TEST(MailData, IniRoundTripKeepsEverything) {
    QTemporaryDir dir;
    IMailDataPtr mail = SampleMail();
    // The same ini object is written and then read, so this covers keys and values, not a trip
    // through the disk.
    TMemIniFile ini(dir.filePath(QStringLiteral("job.ini")));
    mail->SaveToIni(ini, QStringLiteral("MAIL_DATA"));

    // Pins the names and the order of the keys. A list is stored as its count followed by entries
    // numbered from 0, so two recipients give ToCount, then ToName0 to ToAddress1. Renaming a key
    // would leave saved sections unreadable.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("MAIL_DATA")),
              (QStringList{QStringLiteral("FromName"),
                           QStringLiteral("FromAddress"),
                           QStringLiteral("ToCount"),
                           QStringLiteral("ToName0"),
                           QStringLiteral("ToAddress0"),
                           QStringLiteral("ToName1"),
                           QStringLiteral("ToAddress1"),
                           QStringLiteral("CcCount"),
                           QStringLiteral("CcName0"),
                           QStringLiteral("CcAddress0"),
                           QStringLiteral("BccCount"),
                           QStringLiteral("BccName0"),
                           QStringLiteral("BccAddress0"),
                           QStringLiteral("AttachedCount"),
                           QStringLiteral("AttachedPath0"),
                           QStringLiteral("AttachedName0"),
                           QStringLiteral("AttachedContentType0"),
                           QStringLiteral("Subject"),
                           QStringLiteral("Body"),
                           QStringLiteral("Header"),
                           QStringLiteral("MessageID")}));
    // An ini value has to fit on one line, so the body is stored as comma text with one field per
    // line. The empty second line becomes the empty field between the two commas, and the final
    // line break adds no field.
    EXPECT_EQ(ini.ReadString(QStringLiteral("MAIL_DATA"), QStringLiteral("Body")),
              QStringLiteral("一行目,,三行目"));

    IMailDataPtr back = CreateMailData();
    back->LoadFromIni(ini, QStringLiteral("MAIL_DATA"));
    EXPECT_EQ(back->GetSubject(), mail->GetSubject());
    EXPECT_EQ(back->GetBody(), mail->GetBody());
    EXPECT_EQ(back->GetCcText(), QStringLiteral("\"Cc, Person\" <cc@example.jp>"));
    EXPECT_TRUE(back->Equal(mail)) << back->GetRecipientsText().toStdString();
    EXPECT_TRUE(mail->Equal(mail->Clone()));
}

TEST(MailData, LoadingOlderAndSparseSections) {
    TMemIniFile ini;
    // The counts promise more than the section holds. Recipient 0 has a name but an empty address
    // and is skipped, recipient 1 is still read, the one Cc has no keys at all, and attachment 0
    // has no path. A gap drops that entry and does not end the list.
    ini.SetStrings({QStringLiteral("[M]"), QStringLiteral("ToCount=2"), QStringLiteral("ToName0=skipped"),
                    QStringLiteral("ToAddress0="), QStringLiteral("ToName1=Second"),
                    QStringLiteral("ToAddress1=second@x.jp"), QStringLiteral("CcCount=1"),
                    QStringLiteral("AttachedCount=2"), QStringLiteral("AttachedPath1=/a.pdf"),
                    QStringLiteral("Subject=\"件名, です  \",\"\""), QStringLiteral("Body=a,b"),
                    QStringLiteral("Header=X-A=1,noequals,\"X-B=two words\""), QStringLiteral("[Old]"),
                    QStringLiteral("tocount_missing=1")});
    IMailDataPtr mail = CreateMailData();
    mail->LoadFromIni(ini, QStringLiteral("M"));
    ASSERT_EQ(mail->GetTo().size(), 1);
    EXPECT_EQ(mail->GetTo()[0]->GetName(), QStringLiteral("Second"));
    EXPECT_TRUE(mail->GetCc().isEmpty());
    ASSERT_EQ(mail->GetAttached().size(), 1);
    EXPECT_EQ(mail->GetAttached()[0]->GetPath(), QStringLiteral("/a.pdf"));
    EXPECT_EQ(mail->GetSubject(), QStringLiteral("件名, です")); // trailing blanks and line breaks go
    EXPECT_EQ(mail->GetBody(), QStringLiteral("a\r\nb\r\n"));
    // A header item without "=" is dropped. The quotes around the last one belong to the comma
    // text and keep its blank.
    EXPECT_EQ(mail->GetHeader(), (QStringList{QStringLiteral("X-A=1"), QStringLiteral("X-B=two words")}));

    // Without "ToCount" there is exactly one recipient, even an empty one.
    IMailDataPtr old = CreateMailData();
    old->LoadFromIni(ini, QStringLiteral("Old"));
    ASSERT_EQ(old->GetTo().size(), 1);
    EXPECT_EQ(old->GetTo()[0]->GetAddress(), QString());
}

TEST(MailData, HeaderItemsAndEquality) {
    IMailDataPtr mail = SampleMail();
    // Header names match without regard to case. Adding one that exists replaces it where it
    // stands and takes over the new spelling, so the item stays in front of X-Note.
    mail->AddHeader(QStringLiteral("x-mailer"), QStringLiteral("Other"));
    EXPECT_EQ(mail->GetHeader(),
              (QStringList{QStringLiteral("x-mailer=Other"), QStringLiteral("X-Note=a, b")}));
    // An empty value removes the item instead of storing an empty header.
    mail->AddHeader(QStringLiteral("X-MAILER"), QString());
    EXPECT_EQ(mail->GetHeader(), QStringList{QStringLiteral("X-Note=a, b")});

    IMailDataPtr a = SampleMail();
    IMailDataPtr b = a->Clone();
    b->Check(); // the error message plays no part
    EXPECT_TRUE(a->Equal(b));
    b->SetHeader({QStringLiteral("X-Note=a, b"), QStringLiteral("X-Mailer=Keltra")});
    EXPECT_TRUE(a->NotEqual(b)); // same items, other order
    b = a->Clone();
    b->GetCc()[0]->SetAddress(QStringLiteral("changed@x.jp"));
    EXPECT_FALSE(a->Equal(b));
    EXPECT_EQ(a->GetCc()[0]->GetAddress(), QStringLiteral("cc@example.jp")); // the clone's pairs are its own
}

TEST(MailData, CommaTextOfLines) {
    // A field that contains a comma or a blank is quoted, so the comma inside the first line is
    // not taken for a line's end.
    EXPECT_EQ(TMailData::ToCommaText(QStringLiteral("a, b\r\nc")), QStringLiteral("\"a, b\",c"));
    EXPECT_EQ(TMailData::FromCommaText(QStringLiteral("\"a, b\",c")), QStringLiteral("a, b\r\nc\r\n"));
    // LF, CR and CR LF each end a line. The way back writes CR LF throughout, so the original kind
    // of line break is not kept.
    EXPECT_EQ(TMailData::ToCommaText(QStringLiteral("x\ny\rz\n")), QStringLiteral("x,y,z"));
    // Empty text stays empty: no line is made of it, and so no line break is added.
    EXPECT_EQ(TMailData::FromCommaText(QString()), QString());
}

TEST(MailDataAttached, ContentTypes) {
    // The extension counts in either case. A name without one gets the general binary type, and so
    // does setup.exe. The last two rows have a dot in a folder's name, behind either kind of
    // slash.
    const struct {
        const char* file;
        const char* type;
    } cases[] = {{"report.PDF", "application/pdf"},
                 {"README", "application/octet-stream"},
                 {"setup.exe", "application/octet-stream"},
                 {"page.html", "text/html"},
                 {"photo.JPEG", "image/jpeg"},
                 {"a.tar.gzip", "application/x-tar"},
                 {"clip.3gp", "video/3gpp"},
                 {"clip.avi", "video/x-msvideo"},
                 {"dir.v2/file", "application/octet-stream"},
                 {"C:\\dir.x\\mail.txt", "text/plain"}};
    for (const auto& c : cases)
        EXPECT_EQ(MailDataAttached::GetFileContentType(QString::fromUtf8(c.file)),
                  QString::fromLatin1(c.type))
            << c.file;

    auto attached = CreateMailDataAttached(QStringLiteral("/p"), QStringLiteral("n"));
    // The content type stays empty when the caller gives none. It is not filled in from the name,
    // for which GetFileContentType would have answered with the general binary type.
    EXPECT_EQ(attached->GetContentType(), QString());
    EXPECT_TRUE(attached->Equal(attached->Clone()));
    EXPECT_FALSE(attached->Equal(CreateMailDataAttached(QStringLiteral("/p"))));
}

TEST(MailDataComparers, ShorterFirstThenFieldByField) {
    TMailAddressPairDynArrayComparer pairs;
    auto p = [](const char* n, const char* a) {
        return CreateMailAddressPair(QString::fromLatin1(n), QString::fromLatin1(a));
    };
    // The length decides before any content: one pair of z sorts ahead of two pairs of a.
    EXPECT_LT(pairs.Compare({p("z", "z")}, {p("a", "a"), p("a", "a")}), 0);
    // The name is compared before the address, so b with address a comes after a with address z.
    EXPECT_GT(pairs.Compare({p("b", "a")}, {p("a", "z")}), 0);
    EXPECT_LT(pairs.Compare({p("a", "a")}, {p("a", "b")}), 0);
    // Characters compare by their code, and B (66) comes before a (97). A comparison that ignored
    // case would turn this round.
    EXPECT_LT(pairs.Compare({p("B", "a")}, {p("a", "a")}), 0); // ordinal
    EXPECT_EQ(pairs.Compare({p("a", "a")}, {p("a", "a")}), 0);

    TMailDataAttachedDynArrayComparer attached;
    auto f = [](const char* path, const char* name, const char* type) {
        return CreateMailDataAttached(QString::fromLatin1(path), QString::fromLatin1(name),
                                      QString::fromLatin1(type));
    };
    // The path outweighs name and type together. The next line has equal paths and names, so there
    // the type decides.
    EXPECT_LT(attached.Compare({f("/a", "z", "z")}, {f("/b", "a", "a")}), 0);
    EXPECT_GT(attached.Compare({f("/a", "a", "b")}, {f("/a", "a", "a")}), 0);
    EXPECT_EQ(attached.Compare({}, {}), 0);
}
