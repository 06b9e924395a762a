/*
 * Runs the converter over mail files and pins down what ends up in the result table, on disk and
 * in the converter's records. A fixture copies five example order mails into a temporary inbox,
 * and RunLoop drives a converter in a fixed order: header, ConvertMail for each mail,
 * RunAfterTasks, then the sort. A failure in that loop stops the steps behind it. Other tests step
 * through the mails themselves to look at failed mails, column order and after-task errors. An
 * in-memory Outlook server covers mails that have no file.
 */
#include "TCSVConverter.h"
#include "../platform/TzGuard.h"
#include "ConvertAfterTask.h"
#include "Exceptions.h"
#include "MailUtils.h"
#include "MemoryOutlook.h"
#include "TCSVConvertResult.h"
#include "TEMLParser.h"
#include "TFilterRuleItem.h"
#include "TLoadMailCondition.h"
#include "TOrderedParamString.h"
#include "TOutlookParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Rows = TCSVConvertResult::TRows;

// Cleaned first: the test-data folder need not exist for ".." to pass through it.
const QString kExamples = QDir::cleanPath(QStringLiteral(KELTRA_TEST_DATA "/../../examples/mail"));

// The order fills both the first and the third argument. Keys are plain text here; a test that
// needs an expression turns it on with SetRegExp.
TOrderedParamString BodyParam(int order, const QString& key, const QString& name) {
    return TOrderedParamString(order, key, order, name, TOrderedParamString::rtSingleLine,
                               TOrderedParamString::ptBody, false, false, true, 0, true, 0, false, 0,
                               QString(), false, false, false, 2, false, 0, QString());
}

TOrderedParamString HeaderParam(int order, const QString& key, const QString& name, int mailAddress = 0) {
    return TOrderedParamString(order, key, order, name, TOrderedParamString::rtSingleLine,
                               TOrderedParamString::ptHeader, false, false, false, 0, true, mailAddress,
                               false, 0, QString(), false, false, false, 2, false, 0, QString());
}

// The project's columns: order number, name, quantity, sender address, Date.
std::vector<TOrderedParamString> OrderParams() {
    return {BodyParam(0, "【ご注文番号】", "注文番号"), BodyParam(1, "【お名前】", "氏名"),
            BodyParam(2, "【数量】", "数量"), HeaderParam(3, "From:", "送信元", 1),
            HeaderParam(4, "Date:", "日付")};
}

TDateTime MailDate(const char* text) {
    return TMailUtils::ConvertDateTime_RFC2822(QString::fromLatin1(text));
}

// The conversion window's loop: 0 finished, 2 a mail or an after-task failed. The after-tasks run as
// their own step, after the rows are in the table.
struct RunOutcome {
    int result = 0;
    QString log;
};

// Leaves the table as far as it got. A failing mail ends the run at once, before the after-tasks,
// so no source file is moved or deleted, while the rows of earlier mails stay. A failing
// after-task comes when all rows are present and costs only the sort. Only Exception is caught;
// anything else goes through to the test.
RunOutcome RunLoop(TCSVConverter& converter, TCSVConvertResult& table) {
    RunOutcome outcome;
    const std::vector<QString> names = converter.GetParamNames();
    table.SetColumnCount(int(names.size()));
    table.SetHeader(names);
    for (converter.First(); !converter.IsEnd(); converter.Next()) {
        try {
            Rows rows = converter.ConvertMail();
            if (!rows.empty())
                table.AddRows(std::move(rows));
        } catch (const Exception& e) {
            // The index counts from zero and the log from one: a failure at index 2 starts the log
            // with "3: ".
            outcome.log = QStringLiteral("%1: %2").arg(converter.GetCurrentIndex() + 1).arg(e.Message());
            outcome.result = 2;
            return outcome;
        }
    }
    outcome.log = converter.RunAfterTasks();
    if (!outcome.log.isEmpty()) {
        outcome.result = 2;
        return outcome;
    }
    if (!converter.GetSortInfos().empty())
        table.Sort(converter.GetSortInfos());
    return outcome;
}

class TCSVConverterTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running. The count of five matters because
    // the tests name these files and expect their rows.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(inbox()));
        const QStringList examples = QDir(kExamples).entryList({"*.eml"}, QDir::Files);
        ASSERT_EQ(examples.size(), 5) << kExamples.toStdString();
        for (const QString& name : examples)
            ASSERT_TRUE(QFile::copy(kExamples + "/" + name, inbox() + "/" + name)) << name.toStdString();
    }

    QString inbox() const { return dir.filePath("inbox"); }
    QString mail(const QString& name) const { return inbox() + "/" + name; }

    // The parser lists the inbox while the converter is being built, so a file a test needs has to
    // be written before Make, and one removed afterwards is still visited. params is a copy, so
    // resetting its line numbers leaves the caller's list alone.
    std::unique_ptr<TCSVConverter> Make(const QString& attachmentFolder = QString(),
                                        std::vector<TOrderedParamString> params = OrderParams()) {
        TOrderedParamString::ResetLineNumbers(params);
        return std::make_unique<TCSVConverter>(std::make_unique<TEMLParser>(inbox(), TParseOption{}), params,
                                               attachmentFolder, false);
    }

    // The file closes when f goes out of scope, so its bytes are on disk on return.
    void Write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Fixes the local zone for each test, so bounds made with EncodeDate and cells such as
    // 2026/12/01 10:15:00 do not depend on the zone of the machine.
    TzGuard tz{"Asia/Tokyo"};
    QTemporaryDir dir;
};

TEST_F(TCSVConverterTest, RunsAnEmlFolderIntoASortedTableAndMovesTheFiles) {
    auto converter = Make();
    const QString done = dir.filePath("done");
    ASSERT_TRUE(QDir().mkpath(done));
    Write(done + "/order-05.eml", "older file of the same name");
    converter->AddAfterTask(std::make_unique<TConvertAfterTask>(TConvertAfterTask::MoveFolder, done));
    EXPECT_EQ(converter->GetMailCount(), 5);

    TCSVConvertResult table;
    const RunOutcome outcome = RunLoop(*converter, table);

    // The move never overwrites: the mail whose name is taken goes under the next free one.
    EXPECT_EQ(outcome.result, 0) << outcome.log.toStdString();
    EXPECT_TRUE(QDir(inbox()).entryList({"*.eml"}, QDir::Files).isEmpty());
    EXPECT_EQ(QDir(done).entryList({"*.eml"}, QDir::Files),
              (QStringList{"order-01.eml", "order-02.eml", "order-03.eml", "order-04.eml", "order-05 (2).eml",
                           "order-05.eml"}));
    QFile kept(done + "/order-05.eml");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "older file of the same name");

    EXPECT_EQ(converter->GetConvertedFiles().size(), 5);
    EXPECT_EQ(table.GetHeader(), (std::vector<QString>{"注文番号", "氏名", "数量", "送信元", "日付"}));
    // GetCellText takes column and row, with the column letters in row 0, so column 4 reads E.
    // Mail rows start at row 2 there, while GetRow counts them from 0.
    EXPECT_EQ(table.GetCellText(4, 0), QStringLiteral("E"));
    ASSERT_EQ(table.GetRowCount(), 5);
    EXPECT_EQ(table.GetRow(0), (TCsvSorter::TRow{"20261201-0001", "山田 太郎", "3", "shop@example.jp",
                                                 "2026/12/01 10:15:00"}));
    // The variant 髙 must come through decoding as itself and not turn into the common 高.
    EXPECT_EQ(table.GetRow(3)[1], QStringLiteral("髙橋 美咲"));

    // Sorting is the caller's step after clean after-tasks; here by hand.
    converter->SetSortInfos({{2, 1}, {0, 0}}); // quantity descending (as text), then order number
    table.Sort(converter->GetSortInfos());
    QStringList order;
    for (int r = 2; r < table.GetRowCount() + 2; ++r)
        order.append(table.GetCellText(0, r) + "/" + table.GetCellText(2, r));
    // As text, 10 sorts below 2 because its first character is smaller, and above 1 because it is
    // longer. Descending order is therefore 5, 3, 2, 10, 1.
    EXPECT_EQ(order, (QStringList{"20261202-0003/5", "20261201-0001/3", "20261203-0004/2", "20261204-0005/10",
                                  "20261201-0002/1"}));
}

TEST_F(TCSVConverterTest, RecycleAndDeleteTakeOnlyTheConvertedFiles) {
    // Keep the trash of this test out of the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("xdg-data")));
    const QString trash = dir.filePath("xdg-data/Trash/files");
    // Both kinds look at one trash folder, so the recycle run has to come first: the delete run
    // expects to find the three files it left.
    for (int kind : {TConvertAfterTask::MoveRecycleBin, TConvertAfterTask::Delete}) {
        SCOPED_TRACE(kind);
        auto converter = Make();
        // Only mails from 3 December on are converted.
        TLoadMailCondition since(TDateTime::EncodeDate(2026, 12, 3), TLoadMailCondition::ldtSince, {});
        // With the check on, order-01 and order-02 fall before the bound at 00:00 on 3 December
        // and stay in the inbox; with it off, all five would be taken.
        since.IsCheckDate = true;
        converter->SetLoadMailCondition(since);
        converter->AddAfterTask(std::make_unique<TConvertAfterTask>(kind, QString()));
        TCSVConvertResult table;
        EXPECT_EQ(RunLoop(*converter, table).result, 0);
        EXPECT_EQ(table.GetRowCount(), 3);
        EXPECT_EQ(QDir(inbox()).entryList({"*.eml"}, QDir::Files),
                  (QStringList{"order-01.eml", "order-02.eml"}));
        const QStringList trashed = QDir(trash).entryList(QDir::Files);
        if (kind == TConvertAfterTask::MoveRecycleBin)
            EXPECT_EQ(trashed, (QStringList{"order-03.eml", "order-04.eml", "order-05.eml"}));
        else
            EXPECT_EQ(trashed.size(), 3); // the earlier run's, nothing more

        // Put the files back for the next kind.
        for (const QString name : {"order-03.eml", "order-04.eml", "order-05.eml"})
            ASSERT_TRUE(QFile::copy(kExamples + "/" + name, mail(name)));
    }
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(TCSVConverterTest, StopsAtTheFirstFailingMailWithoutAfterTasks) {
    auto converter = Make();
    // Registered to prove that it does not run: RunLoop returns before RunAfterTasks, so the four
    // files left in the inbox survive.
    converter->AddAfterTask(std::make_unique<TConvertAfterTask>(TConvertAfterTask::Delete, QString()));
    // The source listed the file; it is gone by the time the run reaches it.
    ASSERT_TRUE(QFile::remove(mail("order-03.eml")));
    TCSVConvertResult table;
    const RunOutcome outcome = RunLoop(*converter, table);
    EXPECT_EQ(outcome.result, 2);
    EXPECT_TRUE(outcome.log.startsWith(QStringLiteral("3: "))) << outcome.log.toStdString();
    EXPECT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(converter->GetConvertedFiles(), (QStringList{mail("order-01.eml"), mail("order-02.eml")}));
    EXPECT_EQ(QDir(inbox()).entryList({"*.eml"}, QDir::Files).size(), 4); // nothing deleted

    // A key that is no valid expression fails the first mail that reaches it.
    std::vector<TOrderedParamString> bad = OrderParams();
    // Without the flag an open parenthesis would be an ordinary character to search for. Make does
    // not validate, so the broken expression is met only inside ConvertMail.
    bad[0].SetRegExp(true);
    bad[0].SetParamKey("(");
    auto broken = Make(QString(), bad);
    TCSVConvertResult none;
    EXPECT_EQ(RunLoop(*broken, none).result, 2);
    EXPECT_EQ(none.GetRowCount(), 0);
    EXPECT_TRUE(broken->GetConvertedFiles().isEmpty());
}

TEST_F(TCSVConverterTest, RefusedMailsLeaveNoPathNoAttachmentAndNoNewestDate) {
    // A mail from the future that the filter rule refuses.
    Write(mail("order-99.eml"), "From: other@example.org\r\nDate: Fri, 01 Jan 2100 09:00:00 +0900\r\n"
                                "Message-ID: <spam@example.org>\r\nSubject: x\r\n\r\n【ご注文番号】999\r\n");
    const QString attachments = dir.filePath("attached");
    ASSERT_TRUE(QDir().mkpath(attachments));
    auto converter = Make(attachments);
    TLoadMailCondition condition(
        TDateTime::EncodeDate(2026, 12, 2), TDateTime::EncodeDate(2100, 12, 31),
        {TFilterRuleItem(-1, "Message-ID", "shop.example.jp", 0, false, false, false)});
    condition.IsCheckDate = true;
    // Refuses order-04, the one mail with an attachment, by its date.
    condition.LoadDateTo = MailDate("Fri, 04 Dec 2026 13:00:00 +0900");
    converter->SetLoadMailCondition(condition);
    converter->SetParamRepeat(true);

    TCSVConvertResult table;
    EXPECT_EQ(RunLoop(*converter, table).result, 0);
    EXPECT_EQ(converter->GetConvertedFiles(), (QStringList{mail("order-02.eml"), mail("order-03.eml")}));
    EXPECT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(converter->GetNewestMailDate(), MailDate("Thu, 03 Dec 2026 12:15:00 +0900"));
    EXPECT_TRUE(QDir(attachments).isEmpty());

    // Once the condition lets it through, its attachment is written.
    condition.LoadDateTo = TLoadMailCondition::MaxDate();
    auto second = Make(attachments);
    second->SetLoadMailCondition(condition);
    TCSVConvertResult all;
    EXPECT_EQ(RunLoop(*second, all).result, 0);
    // Now order-02 to order-05 convert. The newest date stays at 5 December 2026 and does not jump
    // to 2100, because order-99 is still refused and a refused mail must not move it.
    EXPECT_EQ(all.GetRowCount(), 4);
    EXPECT_EQ(second->GetNewestMailDate(), MailDate("Sat, 05 Dec 2026 14:15:00 +0900"));
    EXPECT_EQ(QDir(attachments).entryList(QDir::Files), QStringList{QStringLiteral("注文書.pdf")});
}

TEST_F(TCSVConverterTest, AFailedMailMovesNoNewestDateAndIsKeptAsTheOldestFailure) {
    // A pattern whose search gives up on one line that only order-00 holds: that mail fails.
    std::vector<TOrderedParamString> params = OrderParams();
    // Forty letters a can be split among the groups of (a+)+ in 2 to the power of 39 ways, and
    // with no b behind them none matches; the search gives up and ConvertMail throws.
    TOrderedParamString evil = BodyParam(5, "(a+)+b", "x");
    evil.SetRegExp(true);
    params.push_back(evil);
    Write(mail("order-00.eml"), "From: a@example.jp\r\nDate: Wed, 02 Dec 2026 09:00:00 +0900\r\nSubject: x\r\n\r\n" +
                                    QByteArray(40, 'a') + "c\r\n");
    auto converter = Make(QString(), params);
    TLoadMailCondition since(TDateTime::EncodeDate(2026, 12, 1), TLoadMailCondition::ldtContinue, {});
    since.IsCheckDate = true;
    converter->SetLoadMailCondition(since);
    int failed = 0;
    // Written out instead of calling RunLoop, which would stop at order-00 and never reach the
    // later mails. Going on after the failure lets both records be checked: the failed mail's date
    // and the newest converted one.
    for (converter->First(); !converter->IsEnd(); converter->Next()) {
        try {
            converter->ConvertMail();
        } catch (const Exception&) {
            ++failed;
        }
    }
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(converter->GetConvertedFiles().contains(mail("order-00.eml")));
    EXPECT_EQ(converter->GetOldestFailedMailDate(), MailDate("Wed, 02 Dec 2026 09:00:00 +0900"));
    EXPECT_EQ(converter->GetNewestMailDate(), MailDate("Sat, 05 Dec 2026 14:15:00 +0900"));

    // A clean run records no failure.
    auto clean = Make();
    clean->SetLoadMailCondition(since);
    TCSVConvertResult table;
    EXPECT_EQ(RunLoop(*clean, table).result, 0);
    EXPECT_EQ(clean->GetOldestFailedMailDate(), TDateTime());
}

TEST_F(TCSVConverterTest, DateTestAndConditionEdges) {
    auto converter = Make();
    TLoadMailCondition since(TDateTime::EncodeDate(2000, 1, 1), TLoadMailCondition::ldtSince, {});
    since.IsCheckDate = true;
    converter->SetLoadMailCondition(since);
    // The headers come as a map from the upper-case name with its colon to the lines of the value.
    // A date that is empty or cannot be read counts as not matching.
    for (const char* bad : {"", "not a date", "32 Foo 2026 99:99:99"})
        EXPECT_FALSE(converter->IsMatchLoadDate({{"DATE:", {QString::fromLatin1(bad)}}})) << bad;
    EXPECT_FALSE(converter->IsMatchLoadDate({{"SUBJECT:", {"x"}}}));
    // Folded Date lines are read as one text.
    EXPECT_TRUE(converter->IsMatchLoadDate({{"DATE:", {"Tue, 01 Dec 2026", "10:15:00 +0900"}}}));
    EXPECT_EQ(converter->GetNewestMailDate(), TDateTime()); // only converted mails move it

    // A mail without a Date fails a date condition; the others run and only they count.
    Write(mail("order-00.eml"), "From: a@example.jp\r\nSubject: no date\r\n\r\n【ご注文番号】0\r\n");
    auto withUndated = Make();
    withUndated->SetLoadMailCondition(since);
    TCSVConvertResult table;
    EXPECT_EQ(RunLoop(*withUndated, table).result, 0);
    EXPECT_EQ(table.GetRowCount(), 5);
    EXPECT_FALSE(withUndated->GetConvertedFiles().contains(mail("order-00.eml")));

    // Without the date check and without rules every mail passes and no date is read.
    TLoadMailCondition open;
    auto unconditioned = Make();
    unconditioned->SetLoadMailCondition(open);
    TCSVConvertResult every;
    EXPECT_EQ(RunLoop(*unconditioned, every).result, 0);
    EXPECT_EQ(every.GetRowCount(), 6);
    EXPECT_EQ(unconditioned->GetNewestMailDate(), TDateTime());
    EXPECT_EQ(every.GetRow(0)[3], QStringLiteral("a@example.jp"));
    EXPECT_EQ(every.GetRow(0)[4], QString()); // no Date header: an empty cell
}

// Records what it was given and fails when told to.
class RecordingTask : public IConvertAfterTask {
public:
    // The message doubles as the outcome: an empty one means success. The list behind seen is
    // borrowed and shared, so it must outlive the tasks; the test declares it before the
    // converter.
    RecordingTask(QString message, QStringList* seen) : message_(std::move(message)), seen_(seen) {}
    bool Execute(const TConvertAfterTaskContext& context) override {
        // Stores the message, the number of converted files and the newest date as one text, such
        // as ":0:0" for a successful task after an empty run.
        seen_->append(QStringLiteral("%1:%2:%3")
                          .arg(message_)
                          .arg(context.ConvertedFiles.size())
                          .arg(context.NewestMailDate.Value()));
        return message_.isEmpty();
    }
    QString GetDescription() const override { return QString(); }
    QString GetErrorMessage() const override { return message_; }
    bool operator==(const IConvertAfterTask& other) const override { return &other == this; }

private:
    QString message_;
    QStringList* seen_;
};

TEST_F(TCSVConverterTest, EmptySourceStillRunsEveryAfterTaskAndJoinsTheirErrors) {
    QStringList seen;
    // The folder does not exist, which counts as having no mails and not as an error, so First
    // lands at the end at once.
    TCSVConverter converter(std::make_unique<TEMLParser>(dir.filePath("nothing-here"), TParseOption{}),
                            OrderParams(), QString(), false);
    converter.AddAfterTask(std::make_unique<RecordingTask>("一つ目", &seen));
    converter.AddAfterTask(std::make_unique<RecordingTask>(QString(), &seen));
    converter.AddAfterTask(std::make_unique<RecordingTask>("二つ目", &seen));
    converter.AddAfterTask(nullptr);
    converter.First();
    EXPECT_TRUE(converter.IsEnd());
    EXPECT_EQ(converter.GetMailCount(), 0);
    // A failing task does not stop those behind it. The error texts are joined by a line break,
    // and the successful task in the middle adds no blank line.
    EXPECT_EQ(converter.RunAfterTasks(), QStringLiteral("一つ目\r\n二つ目"));
    EXPECT_EQ(seen, (QStringList{"一つ目:0:0", ":0:0", "二つ目:0:0"}));
}

TEST_F(TCSVConverterTest, ParamNamesFollowColumnOrderAndBlankColumnsStayEmpty) {
    // Body parameters are searched in list order; the columns follow the column order.
    std::vector<TOrderedParamString> params{BodyParam(0, "【ご注文番号】", "注文番号"),
                                            TOrderedParamString::CreateBlankParam("備考"),
                                            BodyParam(1, "【数量】", "数量")};
    // The column numbers reverse the list: 数量 gets 0, 備考 1 and 注文番号 2. GetParamNames and the rows
    // follow them, while GetParams hands the list back in its original order.
    params[0].SetFieldOrder(2);
    params[1].SetFieldOrder(1);
    params[2].SetFieldOrder(0);
    auto converter = Make(QString(), params);
    EXPECT_EQ(converter->GetParamNames(), (std::vector<QString>{"数量", "備考", "注文番号"}));
    EXPECT_EQ(converter->GetParams(), params);
    converter->First();
    // The blank column has no key to search for but still takes its place with an empty cell, so
    // the values stay under their headers.
    EXPECT_EQ(converter->ConvertMail(), (Rows{{"3", "", "20261201-0001"}}));
    // ConvertMail reads the same mail again until Next.
    EXPECT_EQ(converter->ConvertMail(), (Rows{{"3", "", "20261201-0001"}}));
    converter->Next();
    EXPECT_EQ(converter->ConvertMail()[0][2], QStringLiteral("20261201-0002"));
}

TEST(TCSVConverterOutlookTest, OutlookMailsPassFilterRulesAndOutlookIsQuitOnRequest) {
    using namespace OutlookApi::Memory;
    auto server = std::make_shared<TMemServer>();
    TScopedServer scoped(server);
    auto store = server->nameSpace->AddStore(QStringLiteral("Personal"));
    auto inbox = store->AddFolder(QStringLiteral("Inbox"));
    server->nameSpace->defaultFolders.insert(OutlookApi::olFolderInbox, inbox);
    server->running = true;
    inbox->AddMail(QStringLiteral("注文"))->body = QStringLiteral("【ご注文番号】A-1");

    TCSVConverter::ExitOutlook(); // no connection: nothing happens
    EXPECT_EQ(server->quit, 0);

    // GetOutlook opens the connection that the last ExitOutlook closes. None existed before this
    // point, which is why the earlier call left quit at 0.
    TCSVConverter converter(std::make_unique<TOutlookParser>(GetOutlook(), QStringLiteral("Personal\\Inbox")),
                            {BodyParam(0, "【ご注文番号】", "注文番号")}, QString(), false);
    // A rule no mail could pass: Outlook items have no parsed header block and are not tested.
    converter.SetLoadMailCondition(
        TLoadMailCondition({TFilterRuleItem(-1, "X-Never", "nothing", 0, false, false, false)}));
    TCSVConvertResult table;
    EXPECT_EQ(RunLoop(converter, table).result, 0);
    ASSERT_EQ(table.GetRowCount(), 1);
    EXPECT_EQ(table.GetRow(0), (TCsvSorter::TRow{"A-1"}));
    EXPECT_TRUE(converter.GetConvertedFiles().isEmpty()); // no mail file to move

    TCSVConverter::ExitOutlook();
    EXPECT_EQ(server->quit, 1);
    EXPECT_FALSE(OutlookExists());
}

} // namespace
