/*
 * Checks that the maker turns a mail type, a location and run settings into a working converter,
 * or refuses them with a message and a help topic. The fixture sets up temporary mail folders
 * beside an in-memory Outlook server, and Failure turns a thrown Exception into a pair, so that
 * refusals and passes compare alike. Settings go in first, Validate throws on a wrong one, and
 * CreateParser or CreateConverter then builds the source. The last two tests also drive the
 * converter mail by mail and finish with RunAfterTasks.
 */
#include "TCSVConverterMaker.h"
#include "Exceptions.h"
#include "MemoryOutlook.h"
#include "Pop3TestSupport.h"
#include "TCSVConverter.h"
#include "TConvertAfterTaskLoadMailConditionContinue.h"
#include "TEMLParser.h"
#include "TOeDbx.h"
#include "TOutlookParser.h"
#include "TSettingFile.h"
#include "TThunderbirdParser.h"
#include "Tbasicmailparser.h"
#include "Ttextfileparser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace OutlookApi::Memory;

namespace {

const QString kCorpus = QStringLiteral(KELTRA_CORPUS);
const QString kMbox = kCorpus + "/mimekit/mbox/simple.mbox.txt";

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// A topic of -1 means that nothing was thrown; 0 cannot serve for that, since an unknown mail type
// is refused with topic 0. Exceptions of other classes pass through and fail the test.
std::pair<QString, int> Failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return {e.Message(), e.HelpContext()};
    }
    return {QStringLiteral("<none>"), -1};
}

class ConverterMakerTest : public ::testing::Test {
protected:
    ConverterMakerTest() : server(std::make_shared<TMemServer>()), scoped(server) {
        inbox = server->nameSpace->AddStore("Personal")->AddFolder("Inbox");
        inbox->AddMail(U("注文"));
        inbox->AddMail(U("問い合わせ"));
        server->nameSpace->defaultFolders.insert(OutlookApi::olFolderInbox, inbox);
        server->running = true;
        QDir(dir.path()).mkpath("eml");
        QDir(dir.path()).mkpath("text");
        QDir(dir.path()).mkpath("done");
        for (const char* name : {"basic_email.eml", "raw_email_simple.eml"})
            QFile::copy(kCorpus + "/mail-gem/plain_emails/" + name, dir.filePath(QString("eml/") + name));
        QFile text(dir.filePath("text/memo.txt"));
        EXPECT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("注文番号: 42\r\n");
    }
    // The body runs before scoped and server are destroyed, so the release happens while this
    // test's server is still in place.
    ~ConverterMakerTest() override { ReleaseOutlook(); }

    // One line-number column is enough to pass the parameter check, which refuses an empty list.
    // Nothing is validated here, so a test can hand in a wrong location on purpose.
    std::unique_ptr<TCSVConverterMaker> Maker(TMailType type, const QString& location) {
        auto maker = std::make_unique<TCSVConverterMaker>();
        maker->SetParams({TOrderedParamString::CreateLineNumberParam("No")});
        maker->SetSource(type, location);
        return maker;
    }

    std::shared_ptr<TMemServer> server;
    TScopedServer scoped;
    std::shared_ptr<TMemFolder> inbox;
    QTemporaryDir dir;
};

// A location can be wrong by not existing or by being of the wrong kind, such as a file where type
// 0 wants a folder. Types 2 and 7 share their message, so only the topics, 34 and 186, tell them
// apart. Types -1 and 8 are refused although their folder exists.
TEST_F(ConverterMakerTest, ValidationNamesTheWrongSettingWithItsHelpTopic) {
    const QString missing = dir.filePath("missing");
    const QString folder = dir.filePath("eml");
    const struct {
        TMailType type;
        QString location;
        const char* message;
        int topic;
    } cases[] = {
        {0, missing, "メールのあるフォルダを指定してください。", 38},
        {0, kMbox, "メールのあるフォルダを指定してください。", 38},
        {1, missing, "DBXファイルを指定してください。", 21},
        {2, folder, "Unix mbox形式のファイルを指定してください。", 34},
        {3, missing, "Shuriken形式のファイルを指定してください。", 21},
        {4, missing, "Eudoraのmbxファイルを指定してください。", 21},
        {5, missing, "テキストファイルのあるフォルダを指定してください。", 168},
        {6, "Personal\\Outbox", "Outlookのメールのあるフォルダを指定してください。", 174},
        {7, missing, "Unix mbox形式のファイルを指定してください。", 186},
        {-1, folder, "メールの処理方法を指定してください。", 0},
        {8, folder, "メールの処理方法を指定してください。", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto maker = Maker(c.type, c.location);
        EXPECT_EQ(Failure([&] { maker->Validate(true); }), std::make_pair(U(c.message), c.topic));
    }

    auto noParams = Maker(0, folder);
    noParams->SetParams({});
    EXPECT_EQ(Failure([&] { noParams->Validate(true); }),
              std::make_pair(U("パラメータが指定されていません。"), 10));
    // The flag decides whether parameters are checked: the same empty list is refused with true
    // and passes with false.
    EXPECT_EQ(Failure([&] { noParams->Validate(false); }).second, -1);

    auto move = Maker(0, folder);
    move->SetAfterTask(0, missing);
    EXPECT_EQ(Failure([&] { move->Validate(true); }),
              std::make_pair(U("終了処理に間違いがあります。\n移動先フォルダが見つかりません。"), 181));
    // Kind 0 needs an existing destination folder; these three pass with the same nonexistent
    // path.
    for (int kind : {-1, 1, 2}) {
        move->SetAfterTask(kind, missing);
        EXPECT_EQ(Failure([&] { move->Validate(true); }).second, -1);
    }
}

// A key that is no regular expression stops the run before any mail, naming the parameter, the reason
// and where in the key it lies; a key the converter never compiles is let through.
TEST_F(ConverterMakerTest, ValidationNamesAKeyThatIsNoRegularExpression) {
    const auto param = [](const QString& key, int rowType, int posType, bool regExp) {
        return TOrderedParamString(1, key, 1, U("注文番号"), rowType, posType, regExp, false, false, 0, false,
                                   0, false, 0, QString(), false, false, false, 2, false, 0, QString());
    };
    auto maker = Maker(0, dir.filePath("eml"));
    // The position of a wrong character, or the end of a key left open.
    const struct {
        const char* key;
        const char* reason;
    } cases[] = {
        {"*注文", "繰り返し（*、+、?、{ }）の前に繰り返すものがありません。（1 文字目）"},
        {"注文(番号", "( と ) の対応が取れていません。（末尾）"},
        {"注文\\", "\\ の後に続く文字が正しくありません。（末尾）"},
    };
    for (const auto& c : cases) {
        maker->SetParams(
            {param(U(c.key), TOrderedParamString::rtSingleLine, TOrderedParamString::ptBody, true)});
        // In the key *注文 the star at offset 0 is reported as character 1, so positions count from
        // one. An open parenthesis or a trailing backslash is reported at the end of the key
        // instead.
        EXPECT_EQ(Failure([&] { maker->Validate(true); }).first.toStdString(),
                  std::string("パラメータ「注文番号」の正規表現「") + c.key + "」が正しくありません。\n" +
                      c.reason);
    }
    // The same broken key passes twice, first as plain text and then as a header name. The last
    // key, ^, is a valid expression although it matches an empty string.
    for (const TOrderedParamString& p :
         {param(U("注文(番号"), TOrderedParamString::rtSingleLine, TOrderedParamString::ptBody, false),
          param(U("注文(番号"), TOrderedParamString::rtSingleLine, TOrderedParamString::ptHeader, true),
          param(U("^"), TOrderedParamString::rtSingleLine, TOrderedParamString::ptBody, true)}) {
        maker->SetParams({p});
        EXPECT_EQ(Failure([&] { maker->Validate(true); }).second, -1) << p.GetParamKey().toStdString();
    }
}

TEST_F(ConverterMakerTest, EveryKindPassesWithItsLocationAndBuildsItsSource) {
    // A count of -1 means that the exact number is left open and only more than zero is asked for.
    // Each isItsSource converts a dynamic_cast result to bool, so a parser of another class gives
    // false.
    const struct {
        TMailType type;
        QString location;
        std::function<bool(TBasicMailParser*)> isItsSource;
        int count;
    } cases[] = {
        {0, dir.filePath("eml"), [](TBasicMailParser* p) { return dynamic_cast<TEMLParser*>(p); }, 2},
        {2, kMbox, [](TBasicMailParser* p) { return dynamic_cast<TThunderbirdParser*>(p); }, -1},
        {7, kMbox, [](TBasicMailParser* p) { return dynamic_cast<TThunderbirdParser*>(p); }, -1},
        {5, dir.filePath("text"), [](TBasicMailParser* p) { return dynamic_cast<TTextFileParser*>(p); }, 1},
        {6, "Personal\\Inbox", [](TBasicMailParser* p) { return dynamic_cast<TOutlookParser*>(p); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto maker = Maker(c.type, c.location);
        EXPECT_EQ(Failure([&] { maker->Validate(true); }).second, -1);
        EXPECT_TRUE(c.isItsSource(maker->CreateParser().get()));
        auto converter = maker->CreateConverter();
        ASSERT_NE(converter, nullptr);
        if (c.count >= 0)
            EXPECT_EQ(converter->GetMailCount(), c.count);
        else
            EXPECT_GT(converter->GetMailCount(), 0);
    }

    // An Outlook Express store: a file that is none is refused by the store reader itself.
    auto dbx = Maker(1, kMbox);
    // Called outside Failure, so a refusal would end the test. Validation accepts a file in
    // another format, and so does CreateParser; the error first appears at GetCount.
    dbx->Validate(true);
    auto parser = dbx->CreateParser();
    EXPECT_TRUE(dynamic_cast<TOeDbx::TDBXParser*>(parser.get()));
    EXPECT_THROW(parser->GetCount(), TOeDbx::DbxException);
}

TEST_F(ConverterMakerTest, WithdrawnKindsPassValidationButGetNoSource) {
    for (TMailType type : {3, 4, 9}) {
        auto maker = Maker(type, kMbox);
        // Type 9 is asked only for its parser. Types 3 and 4 show that passing Validate is no
        // promise of a source: CreateParser still throws the internal-error message.
        if (type != 9) {
            EXPECT_EQ(Failure([&] { maker->Validate(true); }).second, -1);
        }
        EXPECT_EQ(Failure([&] { maker->CreateParser(); }).first,
                  U("このエラーはバグです。\n開発者まで連絡していただけると喜びます。"));
    }
}

TEST_F(ConverterMakerTest, OutlookValidationStartsFromAFreshConnection) {
    auto maker = Maker(6, "Personal\\Inbox");
    maker->Validate(true);
    // Taken after the first validation, so the difference measures the second alone: exactly one
    // more call shows a new connection instead of a reused one.
    const int namespaces = server->application->Calls("GetNamespace");
    maker->Validate(true); // the user may have closed Outlook meanwhile: connect anew
    EXPECT_EQ(server->application->Calls("GetNamespace"), namespaces + 1);
    EXPECT_TRUE(OutlookExists());

    TCSVConverter::ExitOutlook();
    EXPECT_FALSE(OutlookExists());
    EXPECT_EQ(server->quit, 1);
}

TEST_F(ConverterMakerTest, TheConverterRunsWithTheBuildersSettings) {
    auto maker = Maker(0, dir.filePath("eml"));
    auto params = std::vector<TOrderedParamString>{TOrderedParamString::CreateLineNumberParam("No")};
    params[0].NextLineNumber();
    maker->SetParams(params); // numbering starts again from 1
    maker->SetAfterTask(0, dir.filePath("done"));
    maker->SetLoadMailCondition(TLoadMailCondition(std::vector<TFilterRuleItem>{}));
    // The pair is column and direction, with 1 for descending. The converter only carries it: the
    // loop below still yields 1 and then 2, which a descending sort would have reversed.
    maker->SetSortInfos({{0, 1}});
    maker->ExitOutlook = true;
    maker->Validate(true);
    auto converter = maker->CreateConverter();
    EXPECT_TRUE(converter->IsExitOutlook);
    EXPECT_EQ(converter->GetSortInfos(), (std::vector<TCsvSorter::TSortInfo>{{0, 1}}));
    ASSERT_NE(converter->GetLoadMailCondition(), nullptr);
    converter->GetLoadMailCondition()->IsCheckDate = false;
    std::vector<QString> numbers;
    for (converter->First(); !converter->IsEnd(); converter->Next())
        for (const auto& row : converter->ConvertMail())
            numbers.push_back(row.at(0));
    EXPECT_EQ(numbers, (std::vector<QString>{"1", "2"}));
    EXPECT_EQ(converter->RunAfterTasks(), "");
    EXPECT_EQ(QDir(dir.filePath("done")).entryList(QDir::Files).size(), 2);
}

TEST_F(ConverterMakerTest, AContinueRunKeepsTheNewestDateEvenWhenTheMoveFails) {
    TPrivateCredentialStore store;
    TSettingFile project;
    TLoadMailCondition since(TDateTime::EncodeDate(2000, 1, 1), TLoadMailCondition::ldtContinue, {});
    since.IsCheckDate = true;
    project.SetLoadCondition(since);
    const QString path = project.Save(dir.filePath("run"));

    auto maker = Maker(0, dir.filePath("eml"));
    maker->SetLoadMailCondition(*project.GetLoadCondition());
    maker->SetAfterTask(0, dir.filePath("eml/basic_email.eml/done")); // below a file: cannot be made
    // Validate is left out because it refuses a destination that does not exist; here the failure
    // has to come from the after-task itself.
    auto converter = maker->CreateConverter();
    // Added behind the maker's move task, so it runs when that one has already failed. The project
    // file at path must still receive the new date.
    converter->AddAfterTask(std::make_unique<TConvertAfterTaskLoadMailConditionContinue>(
        converter->GetLoadMailCondition(), path));
    int rows = 0;
    for (converter->First(); !converter->IsEnd(); converter->Next())
        rows += int(converter->ConvertMail().size());
    EXPECT_EQ(rows, 2);
    EXPECT_NE(converter->RunAfterTasks(), "");

    TSettingFile reloaded;
    reloaded.Load(path);
    EXPECT_GT(converter->GetNewestMailDate().Value(), TDateTime::EncodeDate(2008, 11, 1).Value());
    // Values count days, so 0.5 / 86400 allows a difference of half a second after saving and
    // loading.
    EXPECT_NEAR(reloaded.GetLoadCondition()->LoadDateFrom.Value(), converter->GetNewestMailDate().Value(),
                0.5 / 86400);
}

} // namespace
