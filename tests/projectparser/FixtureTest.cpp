// The hand-made old projects of every version: opened by the project reader of the programs (through
// the library beside them), and run by keltramain on the example mails.
#include "ParserTestSupport.h"

#include "DateTime.h"
#include "Exceptions.h"

#include <QProcess>

#include <functional>

namespace {

// Runs parallel to kNames: the entry at an index is the search key of the parameter whose column
// name stands at the same index there. A change to one list needs the same change in the other,
// and in the cells of kRows.
const QStringList kKeys = {QStringLiteral("【ご注文番号】"),     QStringLiteral("【お名前】"),
                           QStringLiteral("【メールアドレス】"), QStringLiteral("【商品名】"),
                           QStringLiteral("【数量】"),           QStringLiteral("Date:")};
const QStringList kNames = {QStringLiteral("注文番号"),       QStringLiteral("お名前"),
                            QStringLiteral("メールアドレス"), QStringLiteral("商品名"),
                            QStringLiteral("数量"),           QStringLiteral("受信日時")};

// Adds the day and the time of day as two parts of one value; without a time it is midnight.
TDateTime Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    return TDateTime(TDateTime::EncodeDate(y, m, d) + TDateTime::EncodeTime(h, n, s, 0));
}

// What one old project must load as and produce. The lists keys, names, searchOrders and
// columnOrders are indexed by parameter, and only the length of keys is compared with the project,
// so the other three must be just as long. A column order is the place of that parameter in the
// CSV: {1, 2, 3, 4, 5, 0} puts the sixth parameter first.
struct FixtureCase {
    const char* file;
    QStringList keys;
    QStringList names;
    std::vector<int> searchOrders;
    std::vector<int> columnOrders;
    bool trim;
    std::function<void(const TSettingFile&)> settings;
    // The CSV keltramain writes from the example mails (UTF-8 with a byte-order mark, rows in CR LF).
    QStringList csv;
};

// The cells follow kNames and the rows run from the earliest mail to the latest. Cases that sort
// or move columns derive their expected rows from these.
const QStringList kRows = {
    QStringLiteral("20261201-0001,\"山田 太郎\",taro.yamada@example.jp,\"有機緑茶 静岡産 "
                   "100g\",3,\"2026/12/01 10:15:00\""),
    QStringLiteral("20261201-0002,\"佐藤 花子\",hanako.sato@example.co.jp,\"南部鉄器 急須 "
                   "0.6L\",1,\"2026/12/02 11:15:00\""),
    QStringLiteral("20261202-0003,\"鈴木 一郎\",ichiro@example.ne.jp,\"京都 抹茶 缶入り 30g\",5,\"2026/12/03 "
                   "12:15:00\""),
    QStringLiteral("20261203-0004,\"髙橋 美咲\",misaki.takahashi@example.jp,\"波佐見焼 湯呑み "
                   "①番柄\",2,\"2026/12/04 13:15:00\""),
    QStringLiteral("20261204-0005,\"田中 健\",ken.tanaka@example.com,\"ほうじ茶 ティーバッグ "
                   "20包\",10,\"2026/12/05 14:15:00\""),
};

QStringList Csv(const QString& header, const QStringList& rows) {
    return QStringList{header} + rows;
}

// The rows with their last cell moved to the front.
QStringList DateFirst(const QStringList& rows) {
    QStringList out;
    for (const QString& row : rows) {
        // The date is the last cell and is quoted, so the last comma followed by a quote is the
        // one before it. For the first row, the part after that comma is "2026/12/01 10:15:00"
        // with its quotes, and the part before it ends in the quantity 3.
        const qsizetype cut = row.lastIndexOf(QLatin1String(",\""));
        out.append(row.mid(cut + 1) + u',' + row.left(cut));
    }
    return out;
}

// The values expected alike from versions 0, 1 and 2. The empty sort list fits their CSV, whose
// rows stay in mail order.
void CheckOldDefaults(const TSettingFile& p) {
    const TLoadMailCondition* c = p.GetLoadCondition();
    EXPECT_FALSE(c->IsCheckDate);
    EXPECT_EQ(c->LoadDateType, 0);
    EXPECT_FALSE(p.UseErrorMail);
    EXPECT_FALSE(p.ReceiveConfig->Pop3Config.Enabled);
    EXPECT_EQ(p.Timer.Second, 600);
    EXPECT_TRUE(p.SortInfos.empty());
}

// Both tests walk this table: the loading test uses everything but the CSV, the running test just
// the file name and the CSV.
std::vector<FixtureCase> Cases() {
    const std::vector<int> inOrder = {0, 1, 2, 3, 4, 5};
    const QString header = kNames.join(u',');
    std::vector<FixtureCase> cases;
    // The keys are passed twice because the column names of this version are the keys themselves,
    // which is why the CSV header is made from them too.
    cases.push_back({"orders-v0.ini", kKeys, kKeys, inOrder, inOrder, false,
                     [](const TSettingFile& p) {
                         EXPECT_EQ(p.MailDirectory, QStringLiteral("mail")); // blanks and quotes dropped
                         EXPECT_FALSE(p.CsvSaveParam.MakeBackup);
                         EXPECT_EQ(p.CsvSaveParam.FileName, QStringLiteral("受注一覧.csv"));
                         EXPECT_EQ(p.CsvSaveParam.SaveType, 1);
                         EXPECT_EQ(p.CsvSaveParam.FileEncoding, 1);
                         CheckOldDefaults(p);
                     },
                     Csv(kKeys.join(u','), kRows)});
    // The received date is the sixth parameter but the first column, so the header and the rows
    // have it moved to the front.
    cases.push_back({"orders-v1.ini",
                     kKeys,
                     kNames,
                     inOrder,
                     {1, 2, 3, 4, 5, 0},
                     false,
                     [](const TSettingFile& p) {
                         EXPECT_TRUE(p.CsvSaveParam.MakeBackup);
                         EXPECT_EQ(p.CsvSaveParam.FileEncoding, 0);
                         CheckOldDefaults(p);
                     },
                     Csv(QStringLiteral("受信日時,") + kNames.mid(0, 5).join(u','), DateFirst(kRows))});
    // Trimming is expected from this version on; the two before it load with it off.
    cases.push_back({"orders-v2.ini", kKeys, kNames, inOrder, inOrder, true,
                     [](const TSettingFile& p) {
                         EXPECT_EQ(p.CsvSaveParam.FileName, QStringLiteral("orders.csv"));
                         CheckOldDefaults(p);
                     },
                     Csv(header, kRows)});
    // The sort is on column 0, the order number, and descending, so the expected rows are kRows
    // read backwards.
    cases.push_back({"orders-v3.KLX", kKeys, kNames, inOrder, inOrder, true,
                     [](const TSettingFile& p) {
                         EXPECT_EQ(p.CsvSaveParam.FileName, QStringLiteral("受注.csv"));
                         EXPECT_EQ(p.CsvSaveParam.SaveType, 1);
                         const TLoadMailCondition* c = p.GetLoadCondition();
                         EXPECT_FALSE(c->IsCheckDate);
                         EXPECT_EQ(c->LoadDateType, TLoadMailCondition::ldtRange);
                         EXPECT_EQ(c->LoadDateFrom, Date(2026, 11, 1));
                         // The end of the range is the last second of the day, so that the whole
                         // of 31 December counts.
                         EXPECT_EQ(c->LoadDateTo, Date(2026, 12, 31, 23, 59, 59));
                         // The kind and folder of a move that is off were never read.
                         EXPECT_FALSE(p.AfterTaskMoveMail);
                         EXPECT_EQ(p.AfterTaskMoveType, 0);
                         EXPECT_EQ(p.AfterTaskMoveDir, QString());
                         EXPECT_EQ(p.SortInfos, (std::vector<TCsvSorter::TSortInfo>{{0, 1}}));
                     },
                     Csv(header, QStringList(kRows.rbegin(), kRows.rend()))});
    cases.push_back(
        {"orders-v4.KLX",
         kKeys + QStringList{QStringLiteral("From:")},
         kNames + QStringList{QStringLiteral("送信元")},
         {0, 1, 2, 3, 4, 5, 6},
         {0, 1, 2, 3, 4, 5, 6},
         true,
         [](const TSettingFile& p) {
             // "PARAM_ROW_TYPE0 = 0" is no line of that key for the old reader.
             EXPECT_EQ(p.Params()[0].GetRowType(), TOrderedParamString::rtSingleLine);
             EXPECT_EQ(p.Params()[6].GetMailAddress(), 1);
             EXPECT_TRUE(p.AfterTaskMoveMail);
             EXPECT_EQ(p.AfterTaskMoveType, 2);
             // Column 2 is the mail address. Descending order gives taro, misaki, ken, ichiro,
             // hanako, which are rows 0, 3, 4, 2 and 1 of kRows.
             EXPECT_EQ(p.SortInfos, (std::vector<TCsvSorter::TSortInfo>{{2, 1}}));
         },
         // Sorted by the mail address, descending; the sender's address alone.
         Csv(header + QStringLiteral(",送信元"),
             {kRows[0] + QStringLiteral(",shop@example.jp"), kRows[3] + QStringLiteral(",shop@example.jp"),
              kRows[4] + QStringLiteral(",shop@example.jp"), kRows[2] + QStringLiteral(",shop@example.jp"),
              kRows[1] + QStringLiteral(",shop@example.jp")})});
    cases.push_back({"orders-v5.KLX", kKeys, kNames, inOrder, inOrder, true,
                     [](const TSettingFile& p) {
                         EXPECT_EQ(p.Params()[2].GetMailAddress(), 1);
                         EXPECT_TRUE(p.UseErrorMail);
                         EXPECT_EQ(p.MailServerConfig->SmtpServer(), QStringLiteral("smtp.example.jp"));
                         EXPECT_EQ(p.MailServerConfig->SmtpServerPort(), 587);
                         EXPECT_EQ(p.MailServerConfig->SmtpPassword(), QStringLiteral("himitsu"));
                         EXPECT_EQ(p.ErrorMail.Subject, QStringLiteral("変換エラーのお知らせ"));
                         EXPECT_EQ(p.ErrorMail.Body, (QStringList{QStringLiteral("変換に失敗しました。"),
                                                                  QStringLiteral("ご確認ください。")}));
                         EXPECT_EQ(p.AttachedFileSaveDir, QStringLiteral("添付ファイル"));
                         EXPECT_TRUE(p.Timer.EnableStartUp);
                         // Differs from the 600 that CheckOldDefaults expects, so a stored
                         // interval can be told from the default one.
                         EXPECT_EQ(p.Timer.Second, 300);
                     },
                     Csv(header, kRows)});
    cases.push_back(
        {"orders-v6.KLX", kKeys, kNames, inOrder, inOrder, true,
         [](const TSettingFile& p) {
             EXPECT_EQ(p.Params()[0].GetStartLineNumber(), 2);
             EXPECT_EQ(p.Params()[0].GetKeySearchRange(), QStringLiteral("お届けまで"));
             // Old releases had no "continue" kind; this program writes it into the old files it runs.
             EXPECT_EQ(p.GetLoadCondition()->LoadDateType, TLoadMailCondition::ldtContinue);
             // This is before the earliest mail, 10:15 on the same day, so the limit drops no row
             // from the expected CSV.
             EXPECT_EQ(DateTimeToStr(p.GetLoadCondition()->LoadDateFrom),
                       QStringLiteral("2026/12/01 9:30:00"));
             const TPop3Config& pop = p.ReceiveConfig->Pop3Config;
             EXPECT_EQ(pop.Host, QStringLiteral("pop.example.jp"));
             EXPECT_EQ(pop.Username, QStringLiteral("hanako"));
             EXPECT_EQ(pop.Password, QStringLiteral("pop-himitsu"));
             EXPECT_EQ(pop.Port, 995);
             EXPECT_TRUE(pop.POP3S);
             // The POP3 details are loaded although receiving by POP3 is off, unlike the move
             // settings of version 3, which are left at their defaults.
             EXPECT_FALSE(pop.Enabled);
             EXPECT_TRUE(pop.DeleteMail);
             EXPECT_EQ(p.ReceiveConfig->SAVE_DIR, QStringLiteral("受信メール"));
             const QStringList* uidls =
                 p.ReceiveConfig->Uidl->GetUidl(QStringLiteral("hanako@pop.example.jp"));
             // The ids are kept under user@host. The assertion leaves the lambda on null, before
             // the pointer is used.
             ASSERT_NE(uidls, nullptr);
             EXPECT_EQ(*uidls, (QStringList{QStringLiteral("uid-0001"), QStringLiteral("uid-0002")}));
         },
         Csv(header, kRows)});
    return cases;
}

class FixtureTest : public ParserTest {
protected:
    // The fixture and the example mails in a folder of their own, as a user keeps them.
    QString CopyFixture(const QString& name) {
        // Repeated for each case because a run can empty this folder, as version 4 does. Mails
        // that are still there stay as they are, since QFile::copy does not overwrite.
        QDir(dir_.path()).mkpath(QStringLiteral("mail"));
        const QDir mails(QStringLiteral(KELTRA_EXAMPLES "/mail"));
        for (const QString& m : mails.entryList({QStringLiteral("*.eml")}, QDir::Files))
            QFile::copy(mails.filePath(m), Path(QStringLiteral("mail/") + m));
        // QFile::copy fails when the target exists, so an earlier copy, perhaps changed by a run,
        // has to go first.
        QFile::remove(Path(name));
        QFile::copy(Fixture(name), Path(name));
        return Path(name);
    }
};

TEST_F(FixtureTest, EveryOldVersionOpensWithItsParametersAndSettings) {
    for (const FixtureCase& c : Cases()) {
        SCOPED_TRACE(c.file);
        const QString path = CopyFixture(QString::fromLatin1(c.file));
        const QByteArray before = FileBytes(path);
        // A new object for each case, so that no setting of the previous project can pass for one
        // of this file.
        TSettingFile project;
        try {
            project.Load(path);
        } catch (const Exception& e) {
            // A project that fails to load is reported under its file name and the loop goes on
            // with the next version.
            ADD_FAILURE() << e.Message().toStdString();
            continue;
        }
        EXPECT_EQ(FileBytes(path), before); // the old file is only read
        EXPECT_EQ(project.MailType, 0);
        EXPECT_EQ(project.MailDirectory, QStringLiteral("mail"));
        const auto& params = project.Params();
        // The loop below indexes the expected lists by parameter, so a different count ends the
        // test here instead of reading past their end.
        ASSERT_EQ(params.size(), size_t(c.keys.size()));
        for (size_t i = 0; i < params.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(params[i].GetParamKey(), c.keys[qsizetype(i)]);
            EXPECT_EQ(params[i].GetFieldName(), c.names[qsizetype(i)]);
            EXPECT_EQ(params[i].GetParamOrder(), c.searchOrders[i]);
            EXPECT_EQ(params[i].GetFieldOrder(), c.columnOrders[i]);
            // A key ending in a colon, such as "Date:" or "From:", names a mail header; the
            // bracketed ones are looked for in the body.
            EXPECT_EQ(params[i].GetPosType(), c.keys[qsizetype(i)].endsWith(u':')
                                                  ? TOrderedParamString::ptHeader
                                                  : TOrderedParamString::ptBody);
            EXPECT_EQ(params[i].IsTrim(), c.trim);
        }
        c.settings(project);
    }
}

TEST_F(FixtureTest, KeltramainRunsEveryOldVersionOnTheExampleMails) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(Path(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This and HOME point into the test's folder, so the program finds and leaves its per-user
    // files there and not in the account of whoever runs the test.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), dir_.path());
    // A fixed zone keeps the dates in the CSV from depending on the zone of the machine.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
    // Without a display or a chosen Qt platform, the run shows that the program converts mails
    // with no desktop session, as under cron.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const FixtureCase& c : Cases()) {
        SCOPED_TRACE(c.file);
        const QString project = CopyFixture(QString::fromLatin1(c.file));
        const QString csv = Path(QStringLiteral("out.csv"));
        // Versions 2, 5 and 6 expect the same CSV, so a file left by an earlier case could hide a
        // run that wrote nothing.
        QFile::remove(csv);
        QProcess run;
        run.setProcessEnvironment(env);
        // The project lies in this folder as well, so its relative mail folder "mail" means the
        // copied mails whether it is taken from the project or from the working directory.
        run.setWorkingDirectory(dir_.path());
        // The output path is given here, so the result is read from out.csv whatever file name the
        // project stores.
        run.start(QStringLiteral(KELTRAMAIN), {QStringLiteral("-a"), project, csv, QStringLiteral("0"),
                                               QStringLiteral("0"), QStringLiteral("1")});
        // Allows two minutes, and also fails if the program could not be started.
        ASSERT_TRUE(run.waitForFinished(120000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        // The last row ends in CR LF too. QString::fromUtf8 drops a leading byte-order mark, so
        // this comparison cannot see it and the raw bytes are checked next.
        EXPECT_EQ(QString::fromUtf8(FileBytes(csv)),
                  c.csv.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        EXPECT_TRUE(FileBytes(csv).startsWith("\xEF\xBB\xBF"));
        // Version 4 deletes the converted mails afterwards.
        EXPECT_EQ(QDir(Path(QStringLiteral("mail"))).isEmpty(), c.file == std::string("orders-v4.KLX"));
    }
}

} // namespace
