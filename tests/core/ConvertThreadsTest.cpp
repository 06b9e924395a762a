// A conversion on several threads must give exactly what it gives on one: rows, errors and which
// mail raised them, messages and their order, attachment files, converted files and dates.
#include "../platform/TzGuard.h"
#include "Exceptions.h"
#include "MailUtils.h"
#include "TCSVConverter.h"
#include "TEMLParser.h"
#include "TFilterRuleItem.h"
#include "TLoadMailCondition.h"
#include "TMail.h"
#include "TMBOXParser.h"
#include "TOeDbx.h"
#include "TOrderedParamString.h"
#include "UserInteraction.h"
#include "Ttextfileparser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <new>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The build has to define the macro as a string literal, because QStringLiteral takes no run-time
// value.
const QString kCorpus = QStringLiteral(KELTRA_CORPUS);

// Fills in the long positional constructor so that the tests state only what differs. The order
// also makes the column title: 3 gives "c3".
TOrderedParamString Param(int order, const QString& key, int posType, bool regExp = false,
                          int rowType = TOrderedParamString::rtSingleLine) {
    return TOrderedParamString(order, key, order, QStringLiteral("c%1").arg(order), rowType, posType, regExp,
                               false, true, 0, true, 0, false, 0, QString(), false, false, false, 2, false, 0,
                               QString());
}

std::vector<TOrderedParamString> Params() {
    std::vector<TOrderedParamString> params = {
        Param(0, QStringLiteral("Subject:"), TOrderedParamString::ptHeader),
        Param(1, QStringLiteral("From:"), TOrderedParamString::ptHeader),
        Param(2, QStringLiteral("Date:"), TOrderedParamString::ptHeader),
        Param(3, kAttachedFileNameKey, TOrderedParamString::ptHeader),
        Param(4, QStringLiteral("【ご注文番号】"), TOrderedParamString::ptBody),
        // Too costly for the matcher on the mail that holds a long run of "a": that mail fails.
        Param(5, QStringLiteral("(a+)+b"), TOrderedParamString::ptBody, true),
        Param(6, QStringLiteral("品名:"), TOrderedParamString::ptBody, false, TOrderedParamString::rtMultiLine),
        // Numbered across the mails, in order.
        TOrderedParamString::CreateLineNumberParam(QStringLiteral("No")),
    };
    // RunConversion calls this function for each run, so numbering starts afresh every time. A
    // count carried over would make the rows of two otherwise equal runs differ.
    TOrderedParamString::ResetLineNumbers(params);
    return params;
}

// Everything a run shows, in order.
struct TRunRecord {
    // Rows, warnings and errors share one list, so a message that comes out at the wrong point
    // between two rows counts as a difference.
    QStringList events;
    QStringList attachments; // name and digest of every file in the attachment folder
    QStringList convertedFiles;
    // Plain doubles, compared exactly: each thread count must arrive at the very same value.
    double newest = 0;
    double oldestFailed = 0;

    bool operator==(const TRunRecord&) const = default;
};

using TSourceFactory = std::function<std::unique_ptr<TBasicMailParser>()>;

// Performs one complete conversion and returns all that can be observed of it. Each call builds
// its own parser, parameters and converter, so two records differ only through the arguments.
TRunRecord RunConversion(const TSourceFactory& source, int threads, const QString& attachmentFolder,
               const TLoadMailCondition* condition) {
    // All runs use the same folder. Files left by an earlier run would take names that this run
    // needs and would also be listed in its record.
    QDir(attachmentFolder).removeRecursively();
    QDir().mkpath(attachmentFolder);
    // Declared before the converter and so destroyed after it, which keeps the recorder in place
    // for messages that arrive while the converter is still shutting down.
    TRecordingUserInteraction ui;
    const TScopedUserInteraction scoped(&ui);
    TCSVConverter converter(source(), Params(), attachmentFolder, false);
    // Threads, repeat and condition are all set before First starts the run.
    converter.SetThreadCount(threads);
    converter.SetParamRepeat(true);
    if (condition)
        converter.SetLoadMailCondition(*condition);
    TRunRecord record;
    // The scheduler's loop: a failed mail is logged and the run goes on.
    for (converter.First(); !converter.IsEnd(); converter.Next()) {
        // Marks the start of each mail in the event list. Whatever follows, up to the next marker,
        // belongs to this mail, and that is how an error is tied to the mail that raised it.
        const QString mail = QStringLiteral("mail %1").arg(converter.GetCurrentIndex());
        UserInteraction().ShowInformation(mail);
        try {
            for (const auto& row : converter.ConvertMail())
                UserInteraction().ShowInformation(QStringList(row.begin(), row.end()).join(QLatin1Char('|')));
        } catch (const Exception& e) {
            // Only Exception is caught here. Any other kind, such as std::bad_alloc from a
            // builder, has to be turned into one by the converter or it would end the run.
            UserInteraction().ShowError(e.Message());
        }
    }
    for (const auto& shown : ui.Records())
        record.events << shown.kind + QStringLiteral(": ") + shown.message;
    // QDirIterator promises no order, so the list is sorted before it is compared. The digest ties
    // each name to its content: two attachments that swapped names would leave the names alone
    // equal.
    QDirIterator files(attachmentFolder, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        record.attachments << files.fileName() + QLatin1Char(' ') +
                                  QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    }
    record.attachments.sort();
    record.convertedFiles = converter.GetConvertedFiles();
    record.newest = converter.GetNewestMailDate().Value();
    record.oldestFailed = converter.GetOldestFailedMailDate().Value();
    return record;
}

// Orders with attachments of one name, one nameless attachment, a mail the matcher gives up on, a
// header that does not decode, and mails the condition refuses.
QByteArray GeneratedMailbox() {
    QByteArray box;
    for (int i = 0; i < 60; ++i) {
        // Days run from 1 to 28 and start again, so mail 28 is dated 1 December once more and
        // source order is not date order. The newest date can't simply be taken from the last
        // mail.
        const int day = 1 + i % 28;
        box += "From shop@example.jp Tue Dec  1 10:00:00 2026\n";
        box += "From: shop" + QByteArray::number(i % 7) + "@example.jp\n";
        box += "Subject: =?ISO-2022-JP?B?GyRCQ21KOBsoQg==?= " + QByteArray::number(i) + "\n";
        // Mails 5, 16, 27, 38 and 49 get a second Subject whose bytes are not valid UTF-8.
        if (i % 11 == 5)
            box += "Subject: =?UTF-8?B?\xff\xfe broken?=\n";
        box += "Date: " + QByteArray::number(day) + " Dec 2026 10:00:00 +0900\n";
        // Mails 4, 13, 22 and so on up to 58, seven in all, carry the other domain, which gives a
        // rule on Message-ID something to tell apart.
        box += "Message-ID: <" + QByteArray::number(i) + (i % 9 == 4 ? "@spam.example>" : "@shop.example.jp>") +
               "\nMIME-Version: 1.0\n";
        box += "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain; "
               "charset=utf-8\n\n";
        box += "【ご注文番号】2026-" + QByteArray::number(i) + "\n品名:\n緑茶\n抹茶\n\n";
        // Forty "a" with no "b" after them: the nested repeat in (a+)+b can split the run in
        // exponentially many ways before it fails, so the matcher gives up on this mail alone.
        if (i == 23)
            box += QByteArray(40, 'a') + "c\n";
        // A second order number in the same body, which gives parameter repetition something to
        // repeat.
        box += "【ご注文番号】2026-" + QByteArray::number(i) + "-2\n";
        // Twenty mails attach a file of the same name with different content, "estimate 0",
        // "estimate 3" and so on. Which of them gets the plain name depends on the order of
        // saving, so that order must not depend on the threads.
        if (i % 3 == 0) {
            box += "--b\nContent-Type: application/pdf\nContent-Transfer-Encoding: base64\n"
                   "Content-Disposition: attachment; filename=\"見積書.pdf\"\n\n";
            box += QByteArray("estimate " + QByteArray::number(i)).toBase64() + "\n";
        }
        if (i % 10 == 7)
            box += "--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment\n\nraw\n";
        box += "--b--\n\n";
    }
    return box;
}

class ConvertThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Takes the run on one thread as the truth and compares runs on 2 and 8 threads with it, field
    // by field, so a failure names the part that differs and the thread count.
    void ExpectSameOnEveryThreadCount(const TSourceFactory& source, const TLoadMailCondition* condition = nullptr) {
        const TRunRecord one = RunConversion(source, 1, Path("attached"), condition);
        // Two empty runs would compare equal and prove nothing, so a source without a single mail
        // fails here.
        ASSERT_FALSE(one.events.isEmpty());
        for (int threads : {2, 8}) {
            const TRunRecord many = RunConversion(source, threads, Path("attached"), condition);
            EXPECT_EQ(many.events, one.events) << threads;
            EXPECT_EQ(many.attachments, one.attachments) << threads;
            EXPECT_EQ(many.convertedFiles, one.convertedFiles) << threads;
            EXPECT_EQ(many.newest, one.newest) << threads;
            EXPECT_EQ(many.oldestFailed, one.oldestFailed) << threads;
        }
    }

    // The mails state +0900 while the condition's dates carry no zone. Pinning the zone makes the
    // same mails fall inside the range on every machine.
    TzGuard tz_{"Asia/Tokyo"};
    QTemporaryDir dir_;
};

TEST_F(ConvertThreadsTest, GeneratedMailboxWithFailuresAttachmentsAndConditions) {
    QFile file(Path("orders.mbox"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GeneratedMailbox());
    // Closed so that the content has reached the disk before the parser opens the file by its
    // path.
    file.close();
    const TSourceFactory mbox = [&] { return std::make_unique<TMBOXParser>(Path("orders.mbox"), TParseOption{}); };

    const TRunRecord one = RunConversion(mbox, 1, Path("attached"), nullptr);
    // The fixture shows what it is meant to: a failing mail and equal attachment names.
    EXPECT_EQ(one.events.filter(QStringLiteral("error: ")).size(), 1) << one.events.join('\n').toStdString();
    // Twenty are expected from the generator; the looser bound is enough to show that names
    // collide often.
    EXPECT_GT(one.attachments.filter(QStringLiteral("見積書")).size(), 10);
    ExpectSameOnEveryThreadCount(mbox);

    // The second pass adds a date range and a rule, so some mails are passed over. Skipped mails
    // must not disturb the order of rows, line numbers or the two dates on any thread count.
    TLoadMailCondition condition(TDateTime::EncodeDate(2026, 12, 3), TDateTime::EncodeDate(2026, 12, 20),
                                 {TFilterRuleItem(-1, "Message-ID", "shop.example.jp", 0, false, false, false)});
    condition.IsCheckDate = true;
    ExpectSameOnEveryThreadCount(mbox, &condition);
}

// Mails that take their time in no particular order, some with a warning while they are built, one
// that cannot be read.
class TSlowSource : public TBasicMailParser {
public:
    // Several batches of mails, so that batches finish out of order too.
    int GetCount() override { return 100; }
    // Reads and builds in one go through ReadMail, so both ways of getting a mail give the same
    // warnings and errors.
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString&) override { return ReadMail(index)(); }
    QString GetSourcePath() const override { return QString(); }
    QList<QByteArray> GetMail(int) override { return {}; }
    bool CanBuildInParallel() const override { return true; }
    // Splits a mail into two steps that fail in different places: mail 13 throws here, while it is
    // being read, and mails 29 and 42 throw later, when the returned builder runs.
    TMailBuilder ReadMail(int index) override {
        if (index == 13)
            throw EInOutError(QStringLiteral("読めません %1").arg(index));
        // Captures the index by value and nothing else, so the builder can run on another thread
        // after this call has returned.
        return [index]() -> std::unique_ptr<TBasicMail> {
            // The waits for mails 0 to 5 are 0, 1200, 900, 600, 300 and 0 microseconds, so later
            // mails are often ready before earlier ones.
            std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 5 * 300));
            // None of the failing mails 13, 29 and 42 is a multiple of 4, so no mail has both a
            // warning and an error.
            if (index % 4 == 0)
                UserInteraction().ShowWarning(QStringLiteral("警告 %1").arg(index));
            if (index == 29)
                throw EConvertError(QStringLiteral("壊れています %1").arg(index));
            // Memory running out fails this mail alone.
            if (index == 42)
                throw std::bad_alloc();
            return std::make_unique<TMail>(
                QList<QByteArray>{"Subject: " + QByteArray::number(index), "Date: 2 Dec 2026 10:00:00 +0900", "",
                                  "【ご注文番号】" + QByteArray::number(index)},
                TParseOption{}, 50220, QString());
        };
    }
};

TEST_F(ConvertThreadsTest, MessagesAndErrorsComeInSourceOrder) {
    const TRunRecord one = RunConversion([] { return std::make_unique<TSlowSource>(); }, 1, Path("attached"), nullptr);
    // Mails 0, 4 and so on up to 96 make 25 warnings; the three errors are mails 13, 29 and 42.
    EXPECT_EQ(one.events.filter(QStringLiteral("warning: ")).size(), 25);
    EXPECT_EQ(one.events.filter(QStringLiteral("error: ")).size(), 3);
    // Mail 42 gives no warning, so its error must be the very next event after its marker.
    EXPECT_EQ(one.events.at(one.events.indexOf(QStringLiteral("information: mail 42")) + 1),
              QStringLiteral("error: メモリが足りないため、このメールを変換できませんでした。"));
    ExpectSameOnEveryThreadCount([] { return std::make_unique<TSlowSource>(); });
}

TEST_F(ConvertThreadsTest, CorpusSourcesOfEveryKind) {
    const QStringList mboxes = QDir(kCorpus + "/mimekit/mbox").entryList({"*.mbox.txt"}, QDir::Files);
    // Without this a missing folder would skip the loop and the test would pass without reading a
    // mailbox.
    ASSERT_FALSE(mboxes.isEmpty());
    for (const QString& name : mboxes) {
        SCOPED_TRACE(name.toStdString());
        ExpectSameOnEveryThreadCount(
            [&] { return std::make_unique<TMBOXParser>(kCorpus + "/mimekit/mbox/" + name, TParseOption{}); });
    }
    // Folders of single mails, including malformed ones, where a failure must fall on the same
    // mail for every thread count.
    for (const char* folder : {"mail-gem/plain_emails", "mail-gem/attachment_emails", "mail-gem/mime_emails",
                                 "mail-gem/multi_charset", "mail-gem/error_emails"}) {
        SCOPED_TRACE(folder);
        ExpectSameOnEveryThreadCount([&] { return std::make_unique<TEMLParser>(kCorpus + "/" + QString::fromLatin1(folder), TParseOption{}); });
    }
    ExpectSameOnEveryThreadCount([&] { return std::make_unique<TOeDbx::TDBXParser>(kCorpus + "/dbx/Inbox.dbx", TParseOption{}); });
    ExpectSameOnEveryThreadCount([&] { return std::make_unique<TTextFileParser>(kCorpus + "/mail-gem/rfc2822"); });
}

} // namespace
