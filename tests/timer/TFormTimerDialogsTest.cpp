// The item editor's checks and rows, the log window and the settings dialog.
#include "../support/WidgetChecks.h"
#include "TFormLog.h"
#include "TFormTimerConfig.h"
#include "TFormTimerTask.h"
#include "TVantorTimerConfig.h"
#include "TimerTestSupport.h"
#include "UserInteraction.h"
#include "WindowHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace {

// An hourly row that passes Check, from which tests change single fields. The starting time has 27
// seconds on purpose: they must not reach the input.
TTimerTaskInput Valid(const QString& klx) {
    TTimerTaskInput in = TTimerTaskInput::Initial(QDateTime(QDate(2026, 12, 10), QTime(9, 41, 27)));
    in.KlxFilename = klx;
    in.CsvFilename = QStringLiteral("/tmp/out.csv");
    return in;
}

// GoogleTest builds a new fixture for each test, so the recorded messages start empty. Members are
// constructed before SetUp runs, so one that needs the application in its constructor would come
// too early here. The scope holds a pointer to the recorder and has to stay declared after it, so
// that it is destroyed first.
class TFormTimerDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    TOrdersFolder folder;
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope{&ui};
};

} // namespace

// Check reports one problem at a time, so the order of its tests decides what the user sees first.
// Each case breaks a fresh valid input in its own way.
TEST_F(TFormTimerDialogsTest, EditorChecksInTheirOrder) {
    const QString klx = folder.Project("a");
    // An empty message means the input is accepted. The field alone does not tell: a missing
    // weekday or month is a problem too, but has NoField.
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
             // Both paths are bad here, and only the project's message may come back.
             in.KlxFilename = QStringLiteral("/no/such.KLX");
             in.CsvFilename = QStringLiteral("  ");
         },
         QStringLiteral("実行するKeltraのプロジェクトファイルが見つかりません。"), F::KlxField},
        {"blank CSV", [](F& in) { in.CsvFilename = QStringLiteral(" "); },
         QStringLiteral("CSVファイルの保存場所が設定されていません。"), F::CsvField},
        // The rule takes a minute past 59 as 59, which the grid then shows.
        {"minute 75", [](F& in) { in.HourMinute = QStringLiteral("75"); }, QString(), F::NoField},
        {"no weekday", [](F& in) { in.Kind = F::WeekKind; },
         QStringLiteral("実行する曜日が選択されていません。"), F::NoField},
        {"day between blanks",
         [](F& in) {
             // The blanks around the number are ignored, so " 7 " is a valid day.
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
             // 32 is just past the last real day and is refused, while 99 in the next case is
             // accepted as the last day of the month.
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
             // The day is valid and no month is set, so the message can only be about the months.
             in.Kind = F::MonthKind;
             in.MonthDay = QStringLiteral("1");
         },
         QStringLiteral("実行する月が選択されていません。"), F::NoField},
    };
    for (const Case& c : cases) {
        // A new input for each case keeps one case's change out of the next.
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

    // The same input now makes a weekly row: Kind alone chooses which group of fields MakeItem
    // reads, and the hourly values stay behind unused.
    in.Kind = TTimerTaskInput::WeekKind;
    in.DayOfWeek = {1};
    in.WeekStartTime = QTime(7, 30, 59);
    auto weekly = in.MakeItem();
    EXPECT_EQ(weekly->GetTask()->GetDescription(), QStringLiteral("日曜日 7時30分"));
    QStringList values;
    weekly->GetTask()->SaveTo(values);
    // The description never shows seconds, so only the saved values prove that the 59 was dropped.
    EXPECT_TRUE(values.contains(QStringLiteral("StartTimeSec=0")));

    // The dialog shows a monthly row on the last day of February and March.
    TFormTimerTask dialog;
    // 23 / 24.0 of a day is 23:00; the divisor must be a floating-point number, as an integer
    // division would give midnight.
    auto monthly = std::make_unique<TTimerProjectItem>(
        klx, QStringLiteral("/tmp/m.csv"),
        std::make_unique<TMonthTask>(TDateTime(23 / 24.0), std::set<int>{2, 3}, 99), 1, 1);
    dialog.LoadItem(*monthly);
    EXPECT_EQ(dialog.findChild<QComboBox*>("ComboBoxTaskType")->currentIndex(), 3);
    // The dialog has not been shown, so isVisible would be false for every group. isVisibleTo
    // tells whether the group would appear along with the dialog.
    EXPECT_TRUE(dialog.findChild<QWidget*>("GroupBoxMonthTask")->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.findChild<QWidget*>("GroupBoxHourTask")->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("EditMonthStartDay")->text(), "99");
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("CheckBoxFebruary")->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("CheckBoxMarch")->isChecked());
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("CheckBoxJanuary")->isChecked());
    EXPECT_EQ(dialog.findChild<QComboBox*>("ComboBoxSaveType")->currentText(), QStringLiteral("上書き"));
    // Loading and making the row again without a change must give an equal rule, or merely opening
    // and confirming a row would alter it.
    EXPECT_TRUE(dialog.MakeItem()->GetTask()->Equals(monthly->GetTask()));

    // A day past the 31st warns and keeps the dialog open on the day field.
    dialog.findChild<QLineEdit*>("EditMonthStartDay")->setText(QStringLiteral("45"));
    dialog.BtnOKClick();
    // Rejected is also the result of a dialog that was never closed, so this shows that the click
    // did not accept it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // This has to be an ASSERT, because the next lines index the first record.
    ASSERT_EQ(ui.Records().size(), 1);
    EXPECT_EQ(ui.Records()[0].kind, "warning");
    EXPECT_EQ(ui.Records()[0].message, QStringLiteral("実行する日に間違いがあります。"));

    // A minute of 75 is taken; the row's rule runs at minute 59.
    dialog.findChild<QComboBox*>("ComboBoxTaskType")->setCurrentIndex(0);
    // The 45 is still in the day field, but that belongs to the monthly kind. The click below
    // succeeds because only the chosen kind's fields are checked.
    dialog.findChild<QLineEdit*>("EditHourTaskMinute")->setText(QStringLiteral("75"));
    dialog.BtnOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.MakeItem()->GetTask()->GetDescription(), QStringLiteral("毎時 59分"));
}

// Goes through the four rule kinds in one open dialog. Each kind shows other fields, but the
// window must not resize and its keyboard letters must not clash.
TEST_F(TFormTimerDialogsTest, EditorKeepsItsSizeAndEachRuleKindHasLettersOfItsOwn) {
    TFormTimerTask dialog;
    dialog.show();
    auto* kind = dialog.findChild<QComboBox*>("ComboBoxTaskType");
    const QSize size = dialog.size();
    for (int k = 0; k < 4; ++k) {
        kind->setCurrentIndex(k);
        // Lets the pending layout and paint events run before the sizes are measured.
        QApplication::processEvents();
        EXPECT_EQ(dialog.size(), size) << k;
        const QStringList squeezed = Squeezed(&dialog);
        EXPECT_TRUE(squeezed.isEmpty()) << k << ": " << squeezed.join(QStringLiteral("; ")).toStdString();
        // The letters of the buttons and the labels shown together are all different; the week's
        // boxes keep the letters of their captions, two of which the rule kind and help also use.
        if (k == 2)
            continue;
        // Maps each shortcut to the text that uses it, so that a clash can name both texts.
        QMap<QString, QString> letters;
        for (QWidget* w : dialog.findChildren<QWidget*>()) {
            QString text;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
                text = l->text();
            // QKeySequence takes the letter after the ampersand: "1月(&J)" gives Alt+J. A text
            // without one gives an empty sequence and is skipped below, as are hidden widgets,
            // whose letters may be used again by another kind. A label counts only with a buddy,
            // since without one its letter has nothing to focus.
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (!w->isVisible() || key.isEmpty())
                continue;
            EXPECT_FALSE(letters.contains(key.toString()))
                << k << ": " << qPrintable(text) << " and " << qPrintable(letters.value(key.toString()));
            letters.insert(key.toString(), text);
        }
    }
    // The loop above leaves out the weekly kind and only asks that letters differ; these three
    // captions are checked for their exact letters.
    for (const auto& [name, caption] : {std::pair{"CheckBoxJanuary", "1月(&J)"},
                                        {"CheckBoxAugust", "8月(&G)"},
                                        {"CheckBoxDecember", "12月(&E)"}})
        EXPECT_EQ(dialog.findChild<QCheckBox*>(name)->text(), QString::fromUtf8(caption));
}

// Digits typed into a date or time field are taken from its first section on once its letter is
// pressed, also when a click had put the caret there before, and once more after typing.
TEST_F(TFormTimerDialogsTest, TimeAndDateFieldsTakeDigitsTypedAfterTheirLetter) {
    TFormTimerTask dialog;
    dialog.show();
    dialog.activateWindow();
    // Alt shortcuts work only in the active window, so the test cannot go on without it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* kind = dialog.findChild<QComboBox*>("ComboBoxTaskType");
    // One field to try: the rule kind that shows it, its object name, its letter, the digits typed
    // and the value they should give.
    struct TCase {
        int Kind;
        const char* Field;
        Qt::Key Letter;
        const char* Typed;
        QDateTime Expected; // the time alone for a time field, the date alone for a date field
    };
    // For time fields only the displayed text is compared, so the day in the expected value does
    // not matter.
    const QDate anyDay(2000, 1, 1);
    const QDateTime time(anyDay, QTime(18, 42)), date(QDate(2031, 7, 5), QTime());
    // The digits fill the sections from left to right. In "20280229" the leap year is in place
    // before the day, so the 29th of February can be accepted.
    const TCase cases[] = {
        {1, "DateTimePickerDayTaskStartTime", Qt::Key_T, "0730", QDateTime(anyDay, QTime(7, 30))},
        {2, "DateTimePickerWeekTaskStartTime", Qt::Key_T, "2315", QDateTime(anyDay, QTime(23, 15))},
        {3, "DateTimePickerMonthTaskStartTime", Qt::Key_T, "0005", QDateTime(anyDay, QTime(0, 5))},
        {1, "DateTimePickerDayTaskStartDate", Qt::Key_D, "20270315", QDateTime(QDate(2027, 3, 15), QTime())},
        {0, "DateTimePickerHourTaskStartDate", Qt::Key_D, "20280229", QDateTime(QDate(2028, 2, 29), QTime())},
    };
    // The field's text: the time keeps the seconds of the clock it started from, unseen.
    const auto check = [](QDateTimeEdit* field, const QDateTime& expected) {
        EXPECT_EQ(field->text(), expected.toString(field->displayFormat()))
            << field->objectName().toStdString();
    };
    for (const TCase& c : cases) {
        // The field's group has to be shown first, because a hidden field takes neither the click
        // nor its letter.
        kind->setCurrentIndex(c.Kind);
        auto* field = dialog.findChild<QDateTimeEdit*>(QLatin1String(c.Field));
        auto* line = field->findChild<QLineEdit*>();
        // A click at the field's left edge: the caret before the first section, nothing selected.
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(2, line->height() / 2));
        // The click lands on the inner line edit, but the focus belongs to the date or time field
        // around it.
        ASSERT_EQ(QApplication::focusWidget(), field) << c.Field;
        QTest::keyClick(&dialog, c.Letter, Qt::AltModifier);
        QTest::keyClicks(field, QLatin1String(c.Typed));
        check(field, c.Expected);
        // The letter again, the caret standing after the last section typed.
        const bool isTime = qobject_cast<QTimeEdit*>(field) != nullptr;
        // The value typed this time differs from the first. If the letter did not go back to the
        // first section, "1842" would start in the minutes and the text would not match.
        QTest::keyClick(&dialog, c.Letter, Qt::AltModifier);
        QTest::keyClicks(field, QLatin1String(isTime ? "1842" : "20310705"));
        check(field, isTime ? time : date);
        // Typed after a click alone: into the section clicked.
        kind->setFocus();
        // The focus was moved away above, so this click alone brings it back. The field now holds
        // the second value, so the check passes only if the new digits are really taken.
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(2, line->height() / 2));
        QTest::keyClicks(field, QLatin1String(c.Typed));
        check(field, c.Expected);
    }
}

// The answer of the save dialog must reach both the path field and the encoding box, and from
// there the row that is made.
TEST_F(TFormTimerDialogsTest, TheCsvFileDialogChoosesTheEncodingToo) {
    // A save dialog that answers with a file and UTF-8, noting what it was started with.
    struct TDialogs : TRecordingUserInteraction {
        QString startPath, startEncoding;
        // Path and encoding serve as input and output. The suggested values are noted first,
        // because the answer then overwrites them.
        bool GetSaveTextFileName(const QString&, const QString&, QString& path, QString& encoding) override {
            startPath = path;
            startEncoding = encoding;
            path = QStringLiteral("/tmp/orders");
            encoding = QStringLiteral("UTF-8");
            return true;
        }
    } dialogs;
    // Takes the place of the fixture's recorder for this test. It is declared after the object it
    // points to and so goes away before it.
    TScopedUserInteraction answering(&dialogs);
    TFormTimerTask dialog;
    dialog.findChild<QLineEdit*>("EditCsvFilename")->setText(QStringLiteral("/tmp/old.csv"));
    dialog.findChild<QToolButton*>("BtnCsvFile")->click();
    EXPECT_EQ(dialogs.startPath, QStringLiteral("/tmp/old.csv"));
    EXPECT_EQ(dialogs.startEncoding, QStringLiteral("ANSI"));
    // The answer had no extension, so the dialog added ".CSV".
    EXPECT_EQ(dialog.findChild<QLineEdit*>("EditCsvFilename")->text(), QStringLiteral("/tmp/orders.CSV"));
    // Entry 1 is UTF-8 and is stored in the row as encoding 1; the dialog had started from "ANSI".
    EXPECT_EQ(dialog.findChild<QComboBox*>("ComboBoxEncoding")->currentIndex(), 1);
    EXPECT_EQ(dialog.MakeItem()->GetCsvFileEncoding(), 1);
}

TEST_F(TFormTimerDialogsTest, OpeningTheProjectInTheMainProgram) {
    // A stand-in main program that writes down its arguments.
    const QString bin = folder.Path("bin");
    QDir().mkpath(bin);
    const QString args = folder.Path("args");
    // The script puts each argument in brackets, so a path split at a blank would show as two
    // pairs. Without arguments printf still prints its format once, which gives "[]".
    WriteAll(bin + "/keltramain", "#!/bin/sh\nprintf '[%s]' \"$@\" > '" + QFile::encodeName(args) + "'\n");
    QFile::setPermissions(bin + "/keltramain", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString klx = folder.Project("a");
    for (const auto& [given, expected] :
         {std::pair{klx, "[" + QFile::encodeName(klx) + "]"}, std::pair{QString(), QByteArray("[]")}}) {
        // The wait below ends as soon as the file has content, so the previous run's file would
        // end it at once with the old arguments.
        QFile::remove(args);
        // An empty string means the program was started; otherwise the result is the message for
        // the user.
        EXPECT_EQ(StartMainProgram(bin, given), QString());
        // The start does not wait for the program, so its output is polled, 100 times 20 ms or
        // about two seconds at most.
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
    // The log is filled before the window exists, so the first check covers the lines the window
    // has to fetch when it is connected. The log is declared first because the window is given a
    // pointer to it and must be destroyed before it.
    TTimerLog log;
    log.Add(QStringLiteral("前の行"));
    log.AddError(QStringLiteral("x"));
    TFormLog form;
    form.SetTimerLog(&log);
    EXPECT_EQ(form.GetText(), QStringLiteral("前の行\n[ERROR]x"));
    form.show();
    EXPECT_EQ(form.size(), QSize(393, 209));
    // Centred before the frame was known: off by the frame's width at most.
    EXPECT_LE((form.frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center())
                  .manhattanLength(),
              2 * (form.frameGeometry().width() - form.width()));
    log.Add(QStringLiteral("次"));
    EXPECT_TRUE(form.GetText().endsWith(QStringLiteral("\n次")));

    ui.QueueFileName(folder.Path("run"));
    form.ActionSaveToFileExecute();
    // The saved file differs from the shown text: the Japanese characters take two bytes each
    // instead of UTF-8's three, and every line, the last included, ends in CR LF.
    EXPECT_EQ(ReadAll(folder.Path("run.LOG")),
              QByteArray("\x91\x4f\x82\xcc\x8d\x73\r\n[ERROR]x\r\n\x8e\x9f\r\n"));

    // Clearing empties the log itself and not only the window, so the next line added stands
    // alone, with no line break before it.
    form.ActionClearLogExecute();
    EXPECT_TRUE(log.GetLines().isEmpty());
    EXPECT_EQ(form.GetText(), QString());
    log.Add(QStringLiteral("新しい行"));
    EXPECT_EQ(form.GetText(), QStringLiteral("新しい行"));
}

TEST_F(TFormTimerDialogsTest, SettingsDialogWritesTheSettingsAndTheLoginStart) {
    TVantorTimerConfig config;
    TFormTimerConfig dialog(nullptr, config);
    // "Start minimised" is left out on purpose: it must read back as false, which shows that each
    // box is stored under its own setting.
    for (const char* name :
         {"CheckBoxOpenFile", "CheckBoxStartTimer", "CheckBoxInTaskTray", "CheckBoxCreateShortcutStartup"})
        dialog.findChild<QCheckBox*>(name)->setChecked(true);
    dialog.BitBtn1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A second object loads the stored settings, so the checks see what was written and not what
    // the dialog left in memory.
    TVantorTimerConfig read;
    read.Load();
    EXPECT_TRUE(read.GetOpenFile());
    EXPECT_TRUE(read.GetStartTimer());
    EXPECT_TRUE(read.GetInTaskTray());
    EXPECT_FALSE(read.GetStartupMinimized());
    EXPECT_TRUE(TVantorTimerConfig::HasStartupEntry());

    // The all-users buttons carry the administrator's icon; their hints go to the status bar.
    for (const char* name : {"BtnExtLinkAllUser", "BtnExtUnlinkAllUser"})
        EXPECT_TRUE(IsDrawn(dialog.findChild<QPushButton*>(name)->icon())) << name;
    EXPECT_TRUE(dialog.findChild<QPushButton*>("BtnExtLink")->icon().isNull());
    dialog.show();
    dialog.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(2);
    // The event is sent straight to the button, so the hint does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(dialog.findChild<QPushButton*>("BtnExtLink"), &enter);
    auto* status = dialog.findChild<QStatusBar*>("StatusBar1");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->currentMessage(),
              QStringLiteral("現在のユーザーの拡張子「.KPG」をKeltraに関連づけします。"));

    // A new dialog has to find the login start switched on; clearing the box and confirming then
    // removes the entry again, so none is left behind by this test.
    TFormTimerConfig again(nullptr, read);
    EXPECT_TRUE(again.findChild<QCheckBox*>("CheckBoxCreateShortcutStartup")->isChecked());
    again.findChild<QCheckBox*>("CheckBoxCreateShortcutStartup")->setChecked(false);
    again.BitBtn1Click();
    EXPECT_FALSE(TVantorTimerConfig::HasStartupEntry());
}

TEST_F(TFormTimerDialogsTest, TheVersionDialogShowsTheProgramsIconAtItsSize) {
    Gui::SetProgram(QStringLiteral("KeltraTimer"), QStringLiteral("keltratimer"));
    TFormTimerAbout about;
    about.show();
    EXPECT_EQ(about.size(), QSize(337, 159));
    bool drawn = false;
    // One label with a drawn picture is enough. Labels that hold only text have a null pixmap and
    // are passed over.
    for (const QLabel* label : about.findChildren<QLabel*>())
        drawn = drawn || (!label->pixmap().isNull() && IsDrawn(QIcon(label->pixmap())));
    EXPECT_TRUE(drawn);
}
