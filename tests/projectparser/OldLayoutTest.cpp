// How each old layout turns into parameters and settings: the rules and quirks of the old readers.
#include "ParserTestSupport.h"

#include "DateTime.h"
#include "IniFile.h"
#include "TLoadMailCondition.h"
#include "Tsettingfileparserunicode.h"

namespace {

class OldLayoutTest : public ParserTest {
protected:
    // Goes the whole way: the text is written in code page 932, converted by Import and read back
    // by TSettingFile. The name counts as much as the text, since .ini and .KLX files are read by
    // different rules. The vector is returned by value because the project it comes from is gone
    // when the call ends.
    std::vector<TOrderedParamString> Params(const QString& name, const QString& text) {
        return Convert(WriteOld(name, text))->Params();
    }
};

QStringList Keys(const std::vector<TOrderedParamString>& params) {
    QStringList keys;
    for (const auto& p : params)
        keys.append(p.GetParamKey());
    return keys;
}

TEST_F(OldLayoutTest, Layout0EndsAtTheFirstEmptyKeyAndNamesColumnsByTheirKeys) {
    // There is no SYSTEM section, which counts as version 0. PARAM asks for three, but PARAM2 is
    // absent, so reading stops there with two.
    const auto params =
        Params(QStringLiteral("v0.ini"), QStringLiteral("[EML]\nPARAM=3\nPARAM0=【件名】\nPARAM1=本文:\n"
                                                        "PARAM_ROW_TYPE1=0\nENDSTR=以上\n"));
    ASSERT_EQ(params.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(params[size_t(i)].GetParamOrder(), i);
        EXPECT_EQ(params[size_t(i)].GetFieldOrder(), i);
        EXPECT_EQ(params[size_t(i)].GetFieldName(), params[size_t(i)].GetParamKey());
        EXPECT_TRUE(params[size_t(i)].IsEndStringLineHead());
    }
    EXPECT_EQ(params[0].GetFieldName(), QStringLiteral("【件名】"));
    // The file's end string belongs to its last multi-line body parameter.
    EXPECT_EQ(params[0].GetEndString(), QString());
    EXPECT_EQ(params[1].GetEndString(), QStringLiteral("以上"));
}

TEST_F(OldLayoutTest, Layout1TakesColumnOrdersFromTheList) {
    const QString body = QStringLiteral("[SYSTEM]\nVERSION=1\n[EML]\nPARAM=3\nPARAM0=a\nPARAM1=b\nPARAM2=c\n"
                                        "PARAM_FIELD_NAME1=氏名\nPARAM_ORDER=%1\n");
    struct Case {
        QString list;
        std::vector<int> columns;
    };
    // A list shorter than the parameters leaves the rest in their own place.
    for (const Case& c :
         {Case{QStringLiteral("2,0,1"), {2, 0, 1}}, Case{QStringLiteral("\"1\" 0"), {1, 0, 2}},
          Case{QStringLiteral("1"), {1, 1, 2}}, Case{QString(), {0, 1, 2}}}) {
        SCOPED_TRACE(c.list.toStdString());
        const auto params = Params(QStringLiteral("v1.ini"), body.arg(c.list));
        ASSERT_EQ(params.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(params[i].GetParamOrder(), int(i));
            // In the list with the quoted 1 the quotes are dropped and the blank separates:
            // parameter 0 goes to column 1, parameter 1 to column 0, and parameter 2 keeps 2. The
            // list with a single 1 gives 1, 1, 2, so two parameters may share a column.
            EXPECT_EQ(params[i].GetFieldOrder(), c.columns[i]);
        }
        EXPECT_EQ(params[1].GetFieldName(), QStringLiteral("氏名"));
    }
}

TEST_F(OldLayoutTest, OnlyTheLastMultiLineBodyParameterKeepsTheEndStringBeforeVersion4) {
    struct Case {
        QString name;
        QString head; // SYSTEM section and its version
        int lastRowType;
        bool endString;
        bool lineHeadOfFirst;
    };
    const Case cases[] = {
        {QStringLiteral("v2.ini"), QStringLiteral("[SYSTEM]\nVERSION=2\n"), 0, true, true},
        {QStringLiteral("v2.ini"), QStringLiteral("[SYSTEM]\nVERSION=2\n"), 1, false, true},
        {QStringLiteral("v3.KLX"), QStringLiteral("[SYSTEM]\nVERSION=3\n"), 0, true, false},
        {QStringLiteral("v3.KLX"), QStringLiteral("[SYSTEM]\nVERSION=3\n"), 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + QString::number(c.lastRowType)).toStdString());
        const auto params =
            Params(c.name, c.head + QStringLiteral("[EML]\nPARAM=2\nPARAM_KEY0=a\nPARAM_ROW_TYPE0=0\n"
                                                   "PARAM_KEY1=b\nPARAM_ROW_TYPE1=%1\nENDSTR=--\n")
                                        .arg(c.lastRowType));
        ASSERT_EQ(params.size(), 2u);
        // The first parameter is multi-line in each case, yet does not get the string. If the last
        // one is not multi-line, the string is dropped and not handed back to the first.
        EXPECT_EQ(params[0].GetEndString(), QString());
        EXPECT_EQ(params[0].IsEndStringLineHead(), c.lineHeadOfFirst);
        EXPECT_EQ(params[1].GetEndString(), c.endString ? QStringLiteral("--") : QString());
        // In an .ini file the flag is on for both parameters, in version 3 only where the end
        // string landed. So v3.KLX with row type 1 expects false, as there is no string.
        EXPECT_EQ(params[1].IsEndStringLineHead(), c.endString || c.name.endsWith(QLatin1String(".ini")));
    }
}

TEST_F(OldLayoutTest, Version4ReadsModesAsFlagsAndDerivesTheLineHead) {
    // In version 4 each parameter has an end string of its own. The file does not state the line
    // head: it comes out off beside the regular expression and on beside the left match.
    const auto params =
        Params(QStringLiteral("v4.KLX"),
               QStringLiteral("[SYSTEM]\nVERSION=4\n[EML]\nPARAM=3\n"
                              "PARAM_KEY0=a\nPARAM_ROW_TYPE0=0\nENDSTR0=end\nENDSTR_REGEXP0=1\n"
                              "PARAM_KEY1=b\nPARAM_ROW_TYPE1=0\nENDSTR1=end\nENDSTR_LEFTMATCH1=1\n"
                              "PARAM_KEY2=From:\nPARAM_POS_TYPE2=1\nMAIL_ADDRESS2=1\nSAME_LINE2=5\n"));
    ASSERT_EQ(params.size(), 3u);
    EXPECT_TRUE(params[0].IsEndStringRegExp());
    EXPECT_FALSE(params[0].IsEndStringLineHead());
    EXPECT_TRUE(params[1].IsEndStringLineHead());
    EXPECT_TRUE(params[1].IsEndStringLeftMatch());
    EXPECT_EQ(params[2].GetMailAddress(), 1);
    EXPECT_EQ(params[2].GetSameLine(), 1);
}

TEST_F(OldLayoutTest, Versions5And6ReadOneSectionPerParameterAndSkipMissingOnes) {
    // PARAM counts section numbers here, not sections found: PARAM_1 is missing and passed over,
    // and PARAM_2 still gets read. Layout 0 would have stopped at the gap.
    const auto v5 =
        Params(QStringLiteral("v5.KLX"),
               QStringLiteral("[SYSTEM]\nVERSION=5\n[EML]\nPARAM=3\n[PARAM_0]\nPARAM_KEY=a\nSAME_LINE=3\n"
                              "START_LINE_NUMBER=9\n[PARAM_2]\nPARAM_KEY=c\n"));
    EXPECT_EQ(Keys(v5), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // The same SAME_LINE=3 is only a flag in version 5 and gives 1; version 6 below keeps the
    // number 3.
    EXPECT_EQ(v5[0].GetSameLine(), 1);
    EXPECT_EQ(v5[0].GetStartLineNumber(), 2); // version 5 had no start line number

    const auto v6 =
        Params(QStringLiteral("v6.KLX"),
               QStringLiteral("[SYSTEM]\nVERSION=6\n[EML]\nPARAM=2\n[PARAM_0]\nPARAM_KEY=a\nSAME_LINE=3\n"
                              "START_LINE_NUMBER=0\n[PARAM_1]\nPARAM_KEY=b\nSTART_LINE_NUMBER=9\n"
                              "STRING_COUNT=12\nCONTAIN_PARAMSTRING=1\nKEY_SEARCH_RANGE=＝＝＝\n"));
    ASSERT_EQ(v6.size(), 2u);
    EXPECT_EQ(v6[0].GetSameLine(), 3);
    EXPECT_EQ(v6[0].GetStartLineNumber(), 2);
    EXPECT_EQ(v6[1].GetStartLineNumber(), 9);
    EXPECT_EQ(v6[1].GetStringCount(), 12);
    EXPECT_TRUE(v6[1].GetContainParamString());
    EXPECT_EQ(v6[1].GetKeySearchRange(), QStringLiteral("＝＝＝"));
}

TEST_F(OldLayoutTest, AnyOtherVersionOfAProjectFileIsReadInTheCurrentLayout) {
    // No version, 2 and -1 stand for whatever is not 3 to 6. Version 2 has an old layout only in
    // .ini files; in a project file it means nothing special.
    for (const QString& system :
         {QString(), QStringLiteral("[SYSTEM]\nVERSION=2\n"), QStringLiteral("[SYSTEM]\nVERSION=-1\n")}) {
        SCOPED_TRACE(system.toStdString());
        // Lower-case extension: still a project file. Texts are Base64 in this layout.
        const auto params = Params(QStringLiteral("cur.klx"),
                                   system + QStringLiteral("[EML]\nPARAM=1\n[PARAM_0]\nPARAM_KEY=") +
                                       EncodeProjectString(QStringLiteral("【件名】")) +
                                       QStringLiteral("\nPARAM_ROW_TYPE=0\n"));
        ASSERT_EQ(params.size(), 1u);
        EXPECT_EQ(params[0].GetParamKey(), QStringLiteral("【件名】"));
        EXPECT_EQ(params[0].GetRowType(), TOrderedParamString::rtMultiLine);
    }
}

// A count never makes parameters the file does not hold, and never more than the CSV columns.
TEST_F(OldLayoutTest, CountsAreBoundedByWhatTheFileHoldsAndTheColumnLimit) {
    for (const QString& head :
         {QStringLiteral("[SYSTEM]\nVERSION=2\n"), QStringLiteral("[SYSTEM]\nVERSION=1\n")}) {
        const QString key = head.contains(u'2') ? QStringLiteral("PARAM_KEY") : QStringLiteral("PARAM");
        // The count claims two billion while only keys 0 and 7 exist. Both are found across the
        // gap, in order, and the work must not follow the count or the test would hardly end.
        const auto params =
            Params(QStringLiteral("big.ini"), head + QStringLiteral("[EML]\nPARAM=2000000000\n%1=a\n%2=b\n")
                                                         .arg(key + u'0', key + QStringLiteral("7")));
        EXPECT_EQ(Keys(params), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
    QString many = QStringLiteral("[SYSTEM]\nVERSION=3\n[EML]\nPARAM=16385\n");
    // Writes 16385 keys, 0 to 16384, to match PARAM; that is one more than the 16384 that are
    // kept.
    for (int i = 0; i <= 16384; ++i)
        many += QStringLiteral("PARAM_KEY%1=k\n").arg(i);
    EXPECT_EQ(Params(QStringLiteral("many.KLX"), many).size(), 16384u);
    EXPECT_TRUE(Params(QStringLiteral("none.KLX"),
                       QStringLiteral("[SYSTEM]\nVERSION=4\n[EML]\nPARAM=-5\nPARAM_KEY0=a\n"))
                    .empty());
}

TEST_F(OldLayoutTest, TheOldestFormatIsReadAsTheSystemProfileFunctionsDid) {
    const QString longValue(3000, u'x');
    // Names match in any letter case and with blanks around them, and one matching pair of double
    // or single quotes comes off a value. Quotes that do not pair stay: the CSV name is kept as it
    // is, with the quote and the blank after it.
    auto project = Convert(WriteOld(
        QStringLiteral("p.ini"), QStringLiteral("[ system ]\n version = 0 \n[eml]\n MailType = 5 \n"
                                                "DIRECTORY = \"C:\\メール\"\nPARAM=2\nparam0 = '【件名】'\n"
                                                "PARAM1=%1\n[CSV]\nSAVEFILENAME=\" a.csv\n")
                                     .arg(longValue)));
    EXPECT_EQ(project->MailType, 5);
    EXPECT_EQ(project->MailDirectory, QStringLiteral("C:\\メール"));
    ASSERT_EQ(project->Params().size(), 2u);
    EXPECT_EQ(project->Params()[0].GetParamKey(), QStringLiteral("【件名】"));
    // 3000 characters go in and 2047 come out: a longer value is cut, not refused.
    EXPECT_EQ(project->Params()[1].GetParamKey(), longValue.left(2047));
    EXPECT_EQ(project->CsvSaveParam.FileName, QStringLiteral("\" a.csv"));

    // A version that has no parameter layout reads the rest all the same.
    project =
        Convert(WriteOld(QStringLiteral("p3.ini"), QStringLiteral("[SYSTEM]\nVERSION=3\n[EML]\nMAILTYPE=2\n"
                                                                  "DIRECTORY=/var/mail/taro\nPARAM=1\n"
                                                                  "PARAM_KEY0=a\n[CSV]\nSAVETYPE=1\n")));
    // PARAM=1 and PARAM_KEY0 are in the file, but an .ini has no parameter layout for version 3,
    // so no parameter comes out and nothing fails.
    EXPECT_TRUE(project->Params().empty());
    EXPECT_EQ(project->MailType, 2);
    EXPECT_EQ(project->MailDirectory, QStringLiteral("/var/mail/taro"));
    EXPECT_EQ(project->CsvSaveParam.SaveType, 1);
}

TEST_F(OldLayoutTest, SettingsTakeOnlyTheValuesOldReleasesKnew) {
    const auto project = Convert(
        WriteOld(QStringLiteral("s.KLX"), QStringLiteral("[SYSTEM]\nVERSION=5\n[EML]\nMAILTYPE=3\n"
                                                         "[CSV]\nSAVEFILEENCODING=2\n"
                                                         "[LoadCondition]\nLoadDate=1\nLoadDateType=1\n"
                                                         "LoadDateValueType=7\nLoadDateFrom=壊れた日付\n"
                                                         "[AFTER_TASK]\nAFTER_TASK_MOVE_MAIL=0\n"
                                                         "AFTER_TASK_MOVE_TYPE=2\nSORT=2,1,3\n")));
    EXPECT_EQ(project->MailType, 3);
    // An encoding of 2 is not accepted from an old project, so it falls back to 0; the move type 2
    // further down does likewise.
    EXPECT_EQ(project->CsvSaveParam.FileEncoding, 0);
    // The date condition as written: the defaults of an old project where the file had nothing usable.
    const TMemIniFile written(Path(QStringLiteral("converted.KLX")));
    const QString lc = QStringLiteral("LoadCondition");
    EXPECT_EQ(written.ReadInteger(lc, QStringLiteral("LoadDate"), -1), 1);
    EXPECT_EQ(written.ReadInteger(lc, QStringLiteral("LoadDateType"), -1), TLoadMailCondition::ldtRecent);
    // LoadDateValue is absent and takes 7; LoadDateValueType holds an unknown 7 and falls back to
    // days.
    EXPECT_EQ(written.ReadInteger(lc, QStringLiteral("LoadDateValue"), -1), 7);
    EXPECT_EQ(written.ReadInteger(lc, QStringLiteral("LoadDateValueType"), -1), TLoadMailCondition::ldvDays);
    const TDateTime today = TDateTime::Now().DatePart();
    // The text in the file is no date, so the default counts back from midnight today: 7 days for
    // the start, today itself for the end, which had no key. The end is stored as FLoadDateTo,
    // spelled with the F.
    EXPECT_EQ(written.ReadString(lc, QStringLiteral("LoadDateFrom")), DateTimeToStr(TDateTime(today - 7)));
    EXPECT_EQ(written.ReadString(lc, QStringLiteral("FLoadDateTo")), DateTimeToStr(today));
    EXPECT_FALSE(project->AfterTaskMoveMail);
    EXPECT_EQ(project->AfterTaskMoveType, 0);
    // SORT is read in pairs of column and order: 2,1 makes one entry, and the 3 left without a
    // partner is dropped.
    ASSERT_EQ(project->SortInfos.size(), 1u);
    EXPECT_EQ(project->SortInfos[0].Column, 2);
    EXPECT_EQ(project->SortInfos[0].Order, 1);
}

// The continue task rewrites the date condition of the old file a run was made from; the file stays
// of its version, and the next open, directly or through Import, reads the same condition back.
TEST_F(OldLayoutTest, AContinueDateWrittenIntoAnOldProjectIsReadBack) {
    const QString path = Path(QStringLiteral("old.KLX"));
    ASSERT_TRUE(QFile::copy(Fixture(QStringLiteral("orders-v5.KLX")), path));
    // QFile::copy takes over the permissions, so a copy of a read-only fixture could not be
    // rewritten without this.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TLoadMailCondition continued(
        TDateTime(TDateTime::EncodeDate(2026, 12, 5) + TDateTime::EncodeTime(14, 15, 0, 0)),
        TLoadMailCondition::ldtContinue, {});
    continued.IsCheckDate = true;
    SaveLoadConditionSection(path, &continued);
    // Only the section changes. Had the version gone up to 7, the next open would read the old
    // parameters by the rules of the current layout.
    EXPECT_EQ(TMemIniFile(path).ReadInteger(QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), 0), 5);

    TSettingFile opened;
    opened.Load(path);
    const auto imported = Convert(path);
    // Two ways to the same state: the reader opening the old file itself, and the file that Import
    // wrote. The loop holds plain pointers, so imported has to live until it is done.
    for (const TSettingFile* project : {&opened, imported.get()}) {
        const TLoadMailCondition* c = project->GetLoadCondition();
        EXPECT_TRUE(c->IsCheckDate);
        EXPECT_EQ(c->LoadDateType, TLoadMailCondition::ldtContinue);
        EXPECT_EQ(DateTimeToStr(c->LoadDateFrom), QStringLiteral("2026/12/05 14:15:00"));
        EXPECT_EQ(project->Params().size(), 6u);
    }
}

} // namespace
