/*
 * Checks how a saved project's load condition is carried from one run to the next, and how single
 * sections of the project file are rewritten. Most tests build a task on a condition object and a
 * file path, call Execute with the newest mail date and sometimes the oldest failed one, then
 * compare the object in memory with what a fresh read of the file gives. The two must agree after
 * every run, whether it succeeded or not. The last two tests call the section writers directly and
 * check that the rest of the file survives.
 */
#include "Exceptions.h"
#include "IniFile.h"
#include "Pop3TestSupport.h"
#include "TConvertAfterTaskLoadMailConditionContinue.h"
#include "TLoadMailCondition.h"
#include "TMailReveiveConfig.h"
#include "Tsettingfileparserunicode.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "CoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A saved project with a continue condition from 2024-04-01 10:00:00, among other sections.
const QByteArray kProject = "[EML]\r\nPARAM=0\r\nParamRepeat=0\r\nMAILTYPE=0\r\nDIRECTORY=/mail\r\n"
                            "[LoadCondition]\r\nLoadDate=1\r\nIsCheckDate=1\r\nLoadDateType=6\r\n"
                            "LoadDateValue=0\r\nLoadDateValueType=-1\r\nLoadDateFrom=2024/04/01 10:00:00\r\n"
                            "FLoadDateTo=2024/04/01\r\nFILTER_RULE_COUNT=0\r\nExtra=kept\r\n"
                            "[AFTER_TASK]\r\nAFTER_TASK_MOVE_MAIL=1\r\n[SYSTEM]\r\nVERSION=7\r\n";

// Each test gets its own directory and a fresh copy of kProject, so a rewrite in one test can't
// reach another.
class ContinueTaskTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(path, kProject); }
    // Opens the file anew on each call, so a test sees what the next program start would load and
    // not a cached value.
    TLoadMailCondition Saved() const {
        TMemIniFile ini(path);
        return TLoadMailCondition::Read(ini, "LoadCondition");
    }
    // Must stay above path, whose initializer calls it: members are built in declaration order.
    QTemporaryDir dir;
    QString path = dir.filePath("p.KLX");
    // Starts at the same moment as LoadDateFrom in kProject, so object and file agree before a
    // task runs.
    TLoadMailCondition condition{At(2024, 4, 1, 10), TLoadMailCondition::ldtContinue, {}};
    QStringList files;
};

TEST_F(ContinueTaskTest, MovesTheDateForwardAndRewritesOnlyThatSection) {
    TConvertAfterTaskLoadMailConditionContinue task(&condition, path);
    EXPECT_TRUE(task.Execute({files, At(2024, 4, 3, 8, 30, 5)}));
    EXPECT_EQ(condition.LoadDateFrom, At(2024, 4, 3, 8, 30, 5));
    EXPECT_EQ(Saved().LoadDateFrom, At(2024, 4, 3, 8, 30, 5));
    // Beyond the new date, a key the condition doesn't know (Extra), the other sections and the
    // order of the sections must all survive the rewrite.
    TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString("LoadCondition", "LoadDate"), "1");
    EXPECT_EQ(ini.ReadString("LoadCondition", "Extra"), "kept");
    EXPECT_EQ(ini.ReadString("EML", "DIRECTORY"), "/mail");
    EXPECT_EQ(ini.ReadSections(), QStringList({"EML", "LoadCondition", "AFTER_TASK", "SYSTEM"}));
    EXPECT_EQ(task.GetErrorMessage(), "");
    EXPECT_EQ(task.GetDescription(), QStringLiteral("読み込み条件「前回の続き」の日時を更新する"));
}

TEST_F(ContinueTaskTest, NeverMovesTheDateBackwards) {
    // A run that read no mail date, or only older mails, would otherwise convert old mail again.
    for (const TDateTime newest : {TDateTime(), At(2024, 3, 1), At(2024, 4, 1, 10)}) {
        // The loop resets neither condition nor file, because each pass must leave both untouched.
        // The three dates are no date at all, an older one, and one equal to the stored date, so
        // even a tie leaves the bytes as they were.
        TConvertAfterTaskLoadMailConditionContinue task(&condition, path);
        EXPECT_TRUE(task.Execute({files, newest}));
        EXPECT_EQ(condition.LoadDateFrom, At(2024, 4, 1, 10));
        EXPECT_EQ(FileBytes(path), kProject);
    }
}

TEST_F(ContinueTaskTest, NeverMovesTheDatePastTheRunsStart) {
    // One mail dated years ahead would otherwise keep every later mail out of every later run.
    const auto previous = TLoadMailCondition::SetClock([] { return At(2024, 4, 5, 9, 30); });
    // The false clock is in place only while the task is built and is put back before Execute. The
    // result of 9:30 on 5 April therefore shows that the limit is taken at construction; a limit
    // read in Execute would give the real present time.
    TConvertAfterTaskLoadMailConditionContinue task(&condition, path);
    TLoadMailCondition::SetClock(previous);
    EXPECT_TRUE(task.Execute({files, At(2099, 12, 31, 23, 59, 59)}));
    EXPECT_EQ(condition.LoadDateFrom, At(2024, 4, 5, 9, 30));
    EXPECT_EQ(Saved().LoadDateFrom, At(2024, 4, 5, 9, 30));
}

TEST_F(ContinueTaskTest, StopsJustShortOfTheOldestFailedMail) {
    // A run that went on after a failed mail: the next run must read that mail again.
    struct Case {
        // The expected date is the earlier of newest and one second before failed. Failed at
        // 08:30:05 gives 08:30:04; failed on 4 April with newest on 3 April leaves 3 April; failed
        // at 10:00:01 gives 10:00:00, which is where the condition already stood.
        TDateTime newest, failed, expected;
    };
    for (const Case& c : {Case{At(2024, 4, 5), At(2024, 4, 3, 8, 30, 5), At(2024, 4, 3, 8, 30, 4)},
                          Case{At(2024, 4, 3), At(2024, 4, 4), At(2024, 4, 3)},
                          Case{At(2024, 4, 5), At(2024, 4, 1, 10, 0, 1), At(2024, 4, 1, 10)}}) {
        // File and condition both go back to 1 April 10:00 for each case. Without this the first
        // case would leave 3 April 08:30:04, and the second, which expects 3 April 00:00, would be
        // refused as a step backwards.
        WriteFile(path, kProject);
        condition.LoadDateFrom = At(2024, 4, 1, 10);
        TConvertAfterTaskLoadMailConditionContinue task(&condition, path);
        EXPECT_TRUE(task.Execute({files, c.newest, c.failed}));
        // Compared as text because taking a second off a floating-point date need not give the
        // same bits as At does. The saved value has been through the file's text form, so it is
        // compared directly.
        EXPECT_EQ(DateTimeToStr(condition.LoadDateFrom), DateTimeToStr(c.expected));
        EXPECT_EQ(Saved().LoadDateFrom, c.expected);
        EXPECT_TRUE(Saved().IsMatch(c.failed));
    }
}

TEST_F(ContinueTaskTest, AConditionGivenForTheRunStaysInTheProject) {
    // A project saved with the date check off and another kind, run with a date on the command line:
    // the next load must give the same "continue" condition, whether the run found newer mail or not.
    QByteArray unchecked = kProject;
    // The search text has to match kProject byte for byte, line breaks included.
    // QByteArray::replace does nothing when it finds no match, and the test would then run on a
    // project that already has the date check on.
    unchecked.replace("LoadDate=1\r\nIsCheckDate=1\r\nLoadDateType=6",
                      "LoadDate=0\r\nIsCheckDate=0\r\nLoadDateType=0");
    // Only the first date is newer than the given one. The other two don't move the date, yet the
    // section must still be written, since the file holds another kind of condition; compare the
    // earlier test, where file and condition already agree and no byte changes.
    for (const TDateTime newest : {At(2024, 4, 3, 8, 30, 5), TDateTime(), At(2024, 3, 1)}) {
        WriteFile(path, unchecked);
        TLoadMailCondition given(At(2024, 4, 1, 10), TLoadMailCondition::ldtContinue, {});
        given.IsCheckDate = true;
        TConvertAfterTaskLoadMailConditionContinue task(&given, path);
        EXPECT_TRUE(task.Execute({files, newest}));
        const TLoadMailCondition saved = ReadLoadConditionSection(path);
        EXPECT_TRUE(saved.IsCheckDate);
        EXPECT_EQ(saved.LoadDateType, TLoadMailCondition::ldtContinue);
        EXPECT_EQ(saved.LoadDateFrom, std::max(newest, At(2024, 4, 1, 10)));
        EXPECT_EQ(given.LoadDateFrom, saved.LoadDateFrom);
    }
}

TEST_F(ContinueTaskTest, DoesNothingForOtherKindsOrAnUnsavedProject) {
    // Three reasons to do nothing: a condition of another kind, an empty path and a null
    // condition. All count as success, and 1 May is later than the stored date, so a task that did
    // act would show.
    TLoadMailCondition since(At(2024, 4, 1, 10), TLoadMailCondition::ldtSince, {});
    TConvertAfterTaskLoadMailConditionContinue other(&since, path);
    EXPECT_TRUE(other.Execute({files, At(2024, 5, 1)}));
    EXPECT_EQ(since.LoadDateFrom, At(2024, 4, 1, 10));
    TConvertAfterTaskLoadMailConditionContinue unsaved(&condition, QString());
    EXPECT_TRUE(unsaved.Execute({files, At(2024, 5, 1)}));
    TConvertAfterTaskLoadMailConditionContinue none(nullptr, path);
    EXPECT_TRUE(none.Execute({files, At(2024, 5, 1)}));
    EXPECT_EQ(condition.LoadDateFrom, At(2024, 4, 1, 10));
    EXPECT_EQ(FileBytes(path), kProject);
}

TEST_F(ContinueTaskTest, AProjectThatCannotBeWrittenIsReportedAndKeepsItsDate) {
    // The file is never created, so saving has to fail. The condition in memory must then keep its
    // old date, or it would run ahead of what is stored.
    const QString gone = dir.filePath("gone.KLX");
    TConvertAfterTaskLoadMailConditionContinue task(&condition, gone);
    EXPECT_FALSE(task.Execute({files, At(2024, 5, 1)}));
    EXPECT_TRUE(task.GetErrorMessage().startsWith(
        QStringLiteral("読み込み条件「前回の続き」の日時をプロジェクトファイルに保存できませんでした。")));
    EXPECT_TRUE(task.GetErrorMessage().contains(gone));
    EXPECT_EQ(condition.LoadDateFrom, At(2024, 4, 1, 10));
    EXPECT_FALSE(QFile::exists(gone)); // no stub project left behind
}

TEST_F(ContinueTaskTest, EqualityLooksAtClassConditionAndPath) {
    TLoadMailCondition same = condition;
    // The second task points at a different object with equal contents, so equality goes by value
    // and not by address. Changing that object afterwards makes the tasks unequal, which shows
    // that the task refers to the caller's condition and keeps no copy; the condition must outlive
    // it.
    TConvertAfterTaskLoadMailConditionContinue a(&condition, path), b(&same, path), c(&condition, "x.KLX");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    same.SetFromDate(At(2000, 1, 1));
    EXPECT_FALSE(a == b);
    const TConvertAfterTask move(0, "");
    EXPECT_FALSE(a == static_cast<const IConvertAfterTask&>(move));
}

// The readers of old projects read lines as our INI reader does not ("KEY = 1" is no key for them):
// a rewrite of the condition leaves every other line of such a file as it was, in every encoding.
TEST(ProjectRewriteTest, AnOldProjectKeepsEveryLineTheConditionDoesNotChange) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.KLX");
    const QString text =
        QStringLiteral("[SYSTEM]\nVERSION=4\n[EML]\nPARAM=1\nFIELD_NAME0=件名\n"
                       "PARAM_ROW_TYPE0 = 0\n\n;memo\n[LoadCondition]\nLoadDateFrom = 2024/04/01\n"
                       "Extra = kept\n\n[CSV]\nSAVETYPE=0  \n");
    // The length is passed explicitly because UTF-16 text holds zero bytes: "[" is 5B 00. Units
    // are copied in host order, which fits the FF FE mark on a little-endian machine.
    const auto utf16 = [](const QString& s) {
        return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    QString noSection = text.left(text.indexOf(QStringLiteral("[LoadCondition]")));
    noSection.chop(1); // no line break at the end
    // The added lines for the case without a section are its new heading and an empty string. The
    // empty string comes from splitting after the final line break, which the input lacked and the
    // rewrite adds.
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList added; // lines other than the condition's keys
    } cases[] = {
        {"Shift_JIS, CR LF", crlf.toUtf8().replace("件名", "\x8c\x8f\x96\xbc"), {}},
        {"LF", text.toUtf8().replace("件名", "\x8c\x8f\x96\xbc"), {}},
        {"no condition section, no last line break",
         noSection.toUtf8().replace("件名", "\x8c\x8f\x96\xbc"),
         {"[LoadCondition]", ""}},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + crlf.toUtf8(), {}},
        {"UTF-16", utf16(crlf), {}},
    };
    // Drops the lines the condition owns and returns the rest. The pattern demands "=" after the
    // key, so LoadDate doesn't swallow longer names, and it accepts "LoadDateFrom = ...".
    // Splitting at LF alone leaves each CR in its line, so a changed line ending shows up as a
    // difference.
    const auto others = [](const QByteArray& bytes) {
        static const QRegularExpression own(QStringLiteral(
            "^(LoadDate|IsCheckDate|LoadDateType|LoadDateValue|LoadDateValueType|LoadDateFrom|FLoadDateTo|"
            "FILTER_RULE_COUNT)\\s*="));
        QStringList lines;
        for (const QString& line : TMemIniFile::DecodeBytes(bytes).split(u'\n'))
            if (!own.match(line).hasMatch())
                lines << line;
        return lines;
    };
    TLoadMailCondition condition(At(2024, 4, 3, 8, 30, 5), TLoadMailCondition::ldtContinue, {});
    condition.IsCheckDate = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.bytes);
        // A null condition must leave the file byte for byte as it was.
        SaveLoadConditionSection(path, nullptr);
        EXPECT_EQ(FileBytes(path), c.bytes);
        SaveLoadConditionSection(path, &condition);
        const QByteArray rewritten = FileBytes(path);
        // Three bytes cover the whole UTF-8 mark, or the UTF-16 mark and half of the first
        // character.
        EXPECT_EQ(rewritten.left(3), c.bytes.left(3));
        EXPECT_EQ(others(rewritten), others(c.bytes) + c.added);
        const TLoadMailCondition saved = ReadLoadConditionSection(path);
        EXPECT_TRUE(saved.IsCheckDate);
        EXPECT_EQ(saved.LoadDateType, TLoadMailCondition::ldtContinue);
        EXPECT_EQ(saved.LoadDateFrom, At(2024, 4, 3, 8, 30, 5));
        // Written again with the same condition, nothing changes.
        SaveLoadConditionSection(path, &condition);
        EXPECT_EQ(FileBytes(path), rewritten);
    }
}

TEST(ProjectRewriteTest, Pop3RewriteKeepsEverythingElse) {
    // Not named again: it acts by being alive, so it has to exist before the section is saved and
    // until it has been loaded back.
    TPrivateCredentialStore store;
    QTemporaryDir dir;
    const QString path = dir.filePath("p.KLX");
    WriteFile(path, "[EML]\r\nDIRECTORY=/mail\r\n[POP3]\r\nHost=old\r\nStale=1\r\n[UIDL]\r\nu@old=a,b\r\n"
                    "[TIMER]\r\nSecond=30\r\n[SYSTEM]\r\nVERSION=7\r\n");
    TMailReveiveConfig config(true, "pop.example.jp", "taro", "secret", 995, true, false, "/in");
    config.Uidl->SetUidl("taro@pop.example.jp", QStringList{"x1", "X1"});
    SavePop3Section(path, config);
    TMemIniFile ini(path);
    // POP3 and UIDL are replaced whole and move to the end, unlike the condition section, which is
    // edited in place. That is why the Stale key and the u@old entry are gone.
    EXPECT_EQ(ini.ReadSections(), QStringList({"EML", "TIMER", "SYSTEM", "POP3", "UIDL"}));
    EXPECT_FALSE(ini.ValueExists("POP3", "Stale"));
    EXPECT_EQ(ini.ReadString("POP3", "Password"), "");
    EXPECT_EQ(ini.ReadSection("UIDL"), QStringList{"taro@pop.example.jp"});
    EXPECT_EQ(ini.ReadString("TIMER", "Second"), "30");
    // Starts from other values than config, so equality can only come from loading. Asking for
    // "pop3" also shows that the section name is matched without regard to case.
    TMailReveiveConfig back(false, "", "", "", 110, false, false, "");
    EXPECT_TRUE(back.LoadFromIni(ini, "pop3"));
    EXPECT_TRUE(back == config);
    EXPECT_FALSE(FileBytes(path).contains("secret"));

    EXPECT_THROW(SavePop3Section(dir.filePath("missing.KLX"), config), EInOutError);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.KLX")));
}

} // namespace
