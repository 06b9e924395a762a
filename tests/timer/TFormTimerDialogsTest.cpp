// The item editor's checks and rows, the log window and the settings dialog.
#include "TFormLog.h"
#include "TFormTimerConfig.h"
#include "TFormTimerTask.h"
#include "TVantorTimerConfig.h"
#include "TimerTestSupport.h"
#include "UserInteraction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace {

TTimerTaskInput Valid(const QString& klx) {
    TTimerTaskInput in = TTimerTaskInput::Initial(QDateTime(QDate(2026, 12, 10), QTime(9, 41, 27)));
    in.KlxFilename = klx;
    in.CsvFilename = QStringLiteral("/tmp/out.csv");
    return in;
}

class TFormTimerDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    TOrdersFolder folder;
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope{&ui};
};

} // namespace

TEST_F(TFormTimerDialogsTest, EditorChecksInTheirOrder) {
    const QString klx = folder.Project("a");
    struct Case {
        const char* what;
        std::function<void(TTimerTaskInput&)> change;
        QString message;
        TTimerTaskInput::TField field;
    };
    using F = TTimerTaskInput;
    const std::vector<Case> cases = {
        {"valid hourly", [](F&) {}, QString(), F::NoField},
        {"both paths wrong: the project first",
         [](F& in) {
             in.KlxFilename = QStringLiteral("/no/such.KLX");
             in.CsvFilename = QStringLiteral("  ");
         },
         QStringLiteral("実行するKeltraのプロジェクトファイルが見つかりません。"), F::KlxField},
        {"blank CSV", [](F& in) { in.CsvFilename = QStringLiteral(" "); },
         QStringLiteral("CSVファイルの保存場所が設定されていません。"), F::CsvField},
        {"minute 75", [](F& in) { in.HourMinute = QStringLiteral("75"); },
         QStringLiteral("開始分に間違いがあります。"), F::MinuteField},
        {"minute 59", [](F& in) { in.HourMinute = QStringLiteral("59"); }, QString(), F::NoField},
        {"no weekday", [](F& in) { in.Kind = F::WeekKind; },
         QStringLiteral("実行する曜日が選択されていません。"), F::NoField},
        {"day between blanks",
         [](F& in) {
             in.Kind = F::MonthKind;
             in.MonthDay = QStringLiteral(" 7 ");
             in.Month = {1};
         },
         QString(), F::NoField},
        {"empty day",
         [](F& in) {
             in.Kind = F::MonthKind;
             in.MonthDay = QString();
             in.Month = {1};
         },
         QStringLiteral("実行する日に間違いがあります。"), F::DayField},
        {"day 32",
         [](F& in) {
             in.Kind = F::MonthKind;
             in.MonthDay = QStringLiteral("32");
             in.Month = {1};
         },
         QStringLiteral("実行する日に間違いがあります。"), F::DayField},
        {"last day",
         [](F& in) {
             in.Kind = F::MonthKind;
             in.MonthDay = QStringLiteral("99");
             in.Month = {2};
         },
         QString(), F::NoField},
        {"no month",
         [](F& in) {
             in.Kind = F::MonthKind;
             in.MonthDay = QStringLiteral("1");
         },
         QStringLiteral("実行する月が選択されていません。"), F::NoField},
    };
    for (const Case& c : cases) {
        TTimerTaskInput in = Valid(klx);
        c.change(in);
        const TTimerTaskInput::TProblem problem = in.Check();
        EXPECT_EQ(problem.Message, c.message) << c.what;
        EXPECT_EQ(problem.Field, c.field) << c.what;
    }
}

TEST_F(TFormTimerDialogsTest, EditorBuildsRowsWithoutSecondsAndLoadsThemBack) {
    const QString klx = folder.Project("a");
    TTimerTaskInput in = Valid(klx);
    EXPECT_EQ(in.DayStartTime, QTime(9, 41)); // the clock's seconds are dropped
    auto hourly = in.MakeItem();
    EXPECT_EQ(hourly->GetTask()->GetDescription(), QStringLiteral("毎時 0分"));
    EXPECT_EQ(hourly->GetSaveType(), 0);
    EXPECT_EQ(hourly->GetCsvFileEncoding(), 0);

    in.Kind = TTimerTaskInput::WeekKind;
    in.DayOfWeek = {1};
    in.WeekStartTime = QTime(7, 30, 59);
    auto weekly = in.MakeItem();
    EXPECT_EQ(weekly->GetTask()->GetDescription(), QStringLiteral("日曜日 7時30分"));
    QStringList values;
    weekly->GetTask()->SaveTo(values);
    EXPECT_TRUE(values.contains(QStringLiteral("StartTimeSec=0")));

    // The dialog shows a monthly row on the last day of February and March.
    TFormTimerTask dialog;
    auto monthly = std::make_unique<TTimerProjectItem>(
        klx, QStringLiteral("/tmp/m.csv"),
        std::make_unique<TMonthTask>(TDateTime(23 / 24.0), std::set<int>{2, 3}, 99), 1, 1);
    dialog.LoadItem(*monthly);
    EXPECT_EQ(dialog.findChild<QComboBox*>("ComboBoxTaskType")->currentIndex(), 3);
    EXPECT_TRUE(dialog.findChild<QWidget*>("GroupBoxMonthTask")->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.findChild<QWidget*>("GroupBoxHourTask")->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("EditMonthStartDay")->text(), "99");
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("CheckBoxFebruary")->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("CheckBoxMarch")->isChecked());
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("CheckBoxJanuary")->isChecked());
    EXPECT_EQ(dialog.findChild<QComboBox*>("ComboBoxSaveType")->currentText(), QStringLiteral("上書き"));
    EXPECT_TRUE(dialog.MakeItem()->GetTask()->Equals(monthly->GetTask()));

    // OK with a minute out of range warns and keeps the dialog open.
    dialog.findChild<QComboBox*>("ComboBoxTaskType")->setCurrentIndex(0);
    dialog.findChild<QLineEdit*>("EditHourTaskMinute")->setText(QStringLiteral("75"));
    dialog.BtnOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(ui.Records().size(), 1);
    EXPECT_EQ(ui.Records()[0].kind, "warning");
    EXPECT_EQ(ui.Records()[0].message, QStringLiteral("開始分に間違いがあります。"));
}

TEST_F(TFormTimerDialogsTest, TheCsvFileDialogChoosesTheEncodingToo) {
    // A save dialog that answers with a file and UTF-8, noting what it was started with.
    struct TDialogs : TRecordingUserInteraction {
        QString startPath, startEncoding;
        bool GetSaveTextFileName(const QString&, const QString&, QString& path, QString& encoding) override {
            startPath = path;
            startEncoding = encoding;
            path = QStringLiteral("/tmp/orders");
            encoding = QStringLiteral("UTF-8");
            return true;
        }
    } dialogs;
    TScopedUserInteraction answering(&dialogs);
    TFormTimerTask dialog;
    dialog.findChild<QLineEdit*>("EditCsvFilename")->setText(QStringLiteral("/tmp/old.csv"));
    dialog.findChild<QToolButton*>("BtnCsvFile")->click();
    EXPECT_EQ(dialogs.startPath, QStringLiteral("/tmp/old.csv"));
    EXPECT_EQ(dialogs.startEncoding, QStringLiteral("ANSI"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("EditCsvFilename")->text(), QStringLiteral("/tmp/orders.CSV"));
    EXPECT_EQ(dialog.findChild<QComboBox*>("ComboBoxEncoding")->currentIndex(), 1);
    EXPECT_EQ(dialog.MakeItem()->GetCsvFileEncoding(), 1);
}

TEST_F(TFormTimerDialogsTest, OpeningTheProjectInTheMainProgram) {
    // A stand-in main program that writes down its arguments.
    const QString bin = folder.Path("bin");
    QDir().mkpath(bin);
    const QString args = folder.Path("args");
    WriteAll(bin + "/keltramain", "#!/bin/sh\nprintf '[%s]' \"$@\" > '" + QFile::encodeName(args) + "'\n");
    QFile::setPermissions(bin + "/keltramain", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString klx = folder.Project("a");
    for (const auto& [given, expected] :
         {std::pair{klx, "[" + QFile::encodeName(klx) + "]"}, std::pair{QString(), QByteArray("[]")}}) {
        QFile::remove(args);
        EXPECT_EQ(StartMainProgram(bin, given), QString());
        for (int i = 0; i < 100 && ReadAll(args).isEmpty(); ++i)
            QTest::qWait(20);
        EXPECT_EQ(ReadAll(args), expected);
    }
    EXPECT_EQ(
        StartMainProgram(folder.Path("nowhere"), klx),
        QStringLiteral(
            "keltramainが見つかりません。\nKeltraTimerはKeltraと同じフォルダにインストールしてください。"));
}

TEST_F(TFormTimerDialogsTest, TheLogWindowFollowsTheLogAndSavesWhatItShows) {
    TTimerLog log;
    log.Add(QStringLiteral("前の行"));
    log.AddError(QStringLiteral("x"));
    TFormLog form;
    form.SetTimerLog(&log);
    EXPECT_EQ(form.GetText(), QStringLiteral("前の行\n[ERROR]x"));
    log.Add(QStringLiteral("次"));
    EXPECT_TRUE(form.GetText().endsWith(QStringLiteral("\n次")));

    ui.QueueFileName(folder.Path("run"));
    form.ActionSaveToFileExecute();
    EXPECT_EQ(ReadAll(folder.Path("run.LOG")),
              QByteArray("\x91\x4f\x82\xcc\x8d\x73\r\n[ERROR]x\r\n\x8e\x9f\r\n"));

    form.ActionClearLogExecute();
    EXPECT_TRUE(log.GetLines().isEmpty());
    EXPECT_EQ(form.GetText(), QString());
    log.Add(QStringLiteral("新しい行"));
    EXPECT_EQ(form.GetText(), QStringLiteral("新しい行"));
}

TEST_F(TFormTimerDialogsTest, SettingsDialogWritesTheSettingsAndTheLoginStart) {
    TVantorTimerConfig config;
    TFormTimerConfig dialog(nullptr, config);
    for (const char* name :
         {"CheckBoxOpenFile", "CheckBoxStartTimer", "CheckBoxInTaskTray", "CheckBoxCreateShortcutStartup"})
        dialog.findChild<QCheckBox*>(name)->setChecked(true);
    dialog.BitBtn1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    TVantorTimerConfig read;
    read.Load();
    EXPECT_TRUE(read.GetOpenFile());
    EXPECT_TRUE(read.GetStartTimer());
    EXPECT_TRUE(read.GetInTaskTray());
    EXPECT_FALSE(read.GetStartupMinimized());
    EXPECT_TRUE(TVantorTimerConfig::HasStartupEntry());

    TFormTimerConfig again(nullptr, read);
    EXPECT_TRUE(again.findChild<QCheckBox*>("CheckBoxCreateShortcutStartup")->isChecked());
    again.findChild<QCheckBox*>("CheckBoxCreateShortcutStartup")->setChecked(false);
    again.BitBtn1Click();
    EXPECT_FALSE(TVantorTimerConfig::HasStartupEntry());
}
