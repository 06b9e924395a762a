// The scheduler's main window offscreen, with the clock driven by the test and the dialogs answered
// in place of the modal ones.
#include "TFormTimerMain.h"
#include "../support/WidgetChecks.h"
#include "HelpTestSupport.h"
#include "TFormLog.h"
#include "TFormTimerConfig.h"
#include "TFormTimerConvert.h"
#include "TFormTimerTask.h"
#include "TTaskTrayIcon.h"
#include "TTimerProjectGrid.h"
#include "Tappini.h"
#include "TimerClock.h"
#include "TimerTestSupport.h"
#include "UserInteraction.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

namespace {

// Stands in for the editor and settings windows, so no modal loop blocks a test. EditItem notes
// which row it was asked about and hands over the item the test put in next.
class TTestDialogs : public TFormTimerMainDialogs {
public:
    std::unique_ptr<TTimerProjectItem> EditItem(QWidget*, const TTimerProjectItem* current) override {
        edited = current;
        // Moving out leaves next null, so a prepared item serves one call. A later call without a
        // refill returns null, and the row being edited stays as it is.
        return next ? std::move(next) : nullptr;
    }
    void EditSettings(QWidget*, TVantorTimerConfig&) override {}
    void ShowAbout(QWidget*) override {}

    std::unique_ptr<TTimerProjectItem> next;
    // Borrowed pointer. An edit that succeeds may replace the row behind it, so the tests compare
    // it and do not dereference it.
    const TTimerProjectItem* edited = nullptr;
};

// Records what the window asks of the tray. Icons and tips are kept as lists rather than as the
// last value, so a test can count how often a state was shown during a run that has already ended.
class TTestTray : public ITaskTrayIcon {
public:
    bool IsAvailable() const override { return true; }
    void SetVisible(bool v) override { visible = v; }
    bool IsVisible() const override { return visible; }
    void SetIcon(const QIcon& icon, const QString& tip) override {
        icons << icon;
        toolTips << tip;
    }
    void SetContextMenu(QMenu*) override {}
    void SetOnDoubleClick(std::function<void()>) override {}
    bool visible = false;
    QList<QIcon> icons;
    QStringList toolTips;
};

// A moment on the one fixed day the tests use. Date and time of day add up because a TDateTime
// counts in days with the time as a fraction: 9:00 adds 0.375.
TDateTime At(int h, int m, int s = 0) {
    return TDateTime(TDateTime::EncodeDate(2026, 12, 10) + TDateTime::EncodeTime(h, m, s, 0));
}

// A daily row for the given time. A saveType of 1 overwrites the CSV and 0 appends to it, as the
// first test shows with a.csv and b.csv. The file encoding is fixed at 1.
std::unique_ptr<TTimerProjectItem> Daily(const QString& klx, const QString& csv, int h, int m, int saveType) {
    return std::make_unique<TTimerProjectItem>(klx, csv, std::make_unique<TDayTask>(At(h, m), At(0, 0)),
                                               saveType, 1);
}

class TFormTimerMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // The clock reads the member now on each call, so a test moves time just by assigning to
        // now.
        TimerClock::SetForTesting([this] { return now; });
        auto dialogs = std::make_unique<TTestDialogs>();
        auto tray = std::make_unique<TTestTray>();
        // The plain pointers are taken before the moves below, which empty the two locals. From
        // then on they are valid only while this form lives.
        this->dialogs = dialogs.get();
        this->tray = tray.get();
        form = std::make_unique<TFormTimerMain>(std::move(dialogs), std::move(tray));
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The form goes first, while the test clock is still in place. The clock must be taken out
        // here too, because its lambda holds this fixture and would outlive it.
        form.reset();
        TimerClock::SetForTesting({});
    }
    QStringList Errors() const { return form->Log().GetLines().filter(QStringLiteral("[ERROR]")); }
    // The CSV as text lines without the byte-order mark. Empty parts are skipped, so the closing
    // CR LF does not count as a line: "old\r\n" gives one line.
    QStringList Lines(const QString& path) const {
        QString text = QString::fromUtf8(ReadAll(path));
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    TOrdersFolder folder;
    // Ten seconds before the 9:00 rows are due, so starting the timer does not yet make them run.
    TDateTime now = At(8, 59, 50);
    TRecordingUserInteraction ui;
    // Declared after ui and before form. Members are destroyed in reverse order, so the scope ends
    // while ui still exists.
    TScopedUserInteraction scope{&ui};
    TTestDialogs* dialogs = nullptr;
    TTestTray* tray = nullptr;
    std::unique_ptr<TFormTimerMain> form;
};

} // namespace

TEST_F(TFormTimerMainTest, RunsTwoRowsAtTheirTimesAndLogsAFailingRowWhileTheOthersRun) {
    // Makes a project whose after-task moves its mails to a folder of their own. An empty mail
    // folder then proves that the after-task ran, and a full one that it did not.
    auto withMove = [this](const QString& name) {
        const QString done = folder.Path("done-" + name);
        QDir().mkpath(done);
        return folder.Project(name, [done](TSettingFile& p) {
            p.AfterTaskMoveMail = true;
            p.AfterTaskMoveType = 0;
            p.AfterTaskMoveDir = done;
        });
    };
    const QString a = withMove("a"), b = withMove("b"), c = withMove("c");
    WriteAll(folder.Path("a.csv"), "old\r\n");
    // The byte-order mark and the two lines let the append be checked: they must still be there,
    // with the new rows behind them.
    WriteAll(folder.Path("b.csv"), "\xEF\xBB\xBFheader\r\nearlier row\r\n");
    // a overwrites at 9:00; c, at the same time, cannot write its CSV; b appends at 9:10.
    form->Project().Add(Daily(a, folder.Path("a.csv"), 9, 0, 1));
    // The folder "missing" is not created, so the conversion itself works and only the saving
    // fails.
    form->Project().Add(Daily(c, folder.Path("missing/c.csv"), 9, 0, 1));
    form->Project().Add(Daily(b, folder.Path("b.csv"), 9, 10, 0));
    // The rows went straight into the project, past the window's commands, so the grid has to be
    // told.
    form->Grid().Refresh();

    form->Action("ActionScheduleStart")->trigger();
    ASSERT_TRUE(form->IsTimerOn());
    EXPECT_FALSE(form->Action("ActionScheduleAdd")->isEnabled());

    now = At(9, 0, 5);
    // The tick is called directly instead of waiting for the real timer. The checks below rely on
    // it returning only after the queued rows have run.
    form->Timer1Timer();
    // One header line and five mails make six lines. The "old" line is gone, since this row
    // overwrites.
    EXPECT_EQ(Lines(folder.Path("a.csv")).size(), 6);
    EXPECT_TRUE(Lines(folder.Path("a.csv"))[0].startsWith(QStringLiteral("注文番号,")));
    EXPECT_TRUE(folder.Mails("a").isEmpty());
    // The failing row: its error in the log, no after-task, the log window open.
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors()[0].startsWith(QStringLiteral("[ERROR]ファイルへの保存に失敗しました。\n")))
        << Errors()[0].toStdString();
    // The five mails of c are still in place: moving them after a failed save would lose the data
    // from both sides.
    EXPECT_EQ(folder.Mails("c").size(), 5);
    ASSERT_NE(form->LogForm(), nullptr);
    EXPECT_TRUE(form->LogForm()->isVisible());
    EXPECT_TRUE(form->LogForm()->GetText().contains(QStringLiteral("ファイルへの保存に失敗しました。")));
    // b's time has not come.
    EXPECT_EQ(Lines(folder.Path("b.csv")).size(), 2);
    EXPECT_EQ(folder.Mails("b").size(), 5);
    // The closing message is the same although one of the two rows failed. The failure shows in
    // the log only.
    EXPECT_EQ(form->statusBar()->currentMessage(), QStringLiteral("変換終了"));

    now = At(9, 10, 5);
    form->Timer1Timer();
    const QStringList appended = Lines(folder.Path("b.csv"));
    // Two lines from before plus five mails make seven. The append writes no second header, so
    // index 2 is already an order.
    ASSERT_EQ(appended.size(), 7);
    EXPECT_EQ(appended[1], "earlier row");
    EXPECT_TRUE(appended[2].startsWith(QStringLiteral("20261201-0001,")));
    EXPECT_TRUE(folder.Mails("b").isEmpty());
    // Still the one error from 9:00, so b added none.
    EXPECT_EQ(Errors().size(), 1);
    // Three starts in total: a and c at 9:00, b at 9:10. The failing row counts as started too.
    EXPECT_EQ(form->Log().GetLines().filter(QStringLiteral(" 変換処理を開始しました。")).size(), 3);
    EXPECT_EQ(tray->toolTips.filter(QStringLiteral("KeltraTimer - 変換中 -")).size(), 3);

    // Nothing is due any more; a tick that queues nothing runs nothing.
    now = At(9, 10, 15);
    form->Timer1Timer();
    EXPECT_EQ(form->Log().GetLines().filter(QStringLiteral(" 変換処理を開始しました。")).size(), 3);
    // Not one question or message was put to the user. A scheduled run has to go on with nobody at
    // the screen.
    EXPECT_TRUE(ui.Records().isEmpty());
}

TEST_F(TFormTimerMainTest, RowsDeletedWhileQueuedAreSkippedAndATickDuringARunOnlyQueues) {
    const QString a = folder.Project("a");
    form->Project().Add(Daily(a, folder.Path("a.csv"), 9, 0, 1));
    form->Project().Add(Daily(a, folder.Path("b.csv"), 9, 0, 1));
    form->Grid().Refresh();
    form->Action("ActionScheduleStart")->trigger();
    now = At(9, 0, 5);
    // During the first run the second row is deleted and another tick comes in.
    bool ticked = false;
    QTimer poll;
    // With an interval of 0 the poll fires whenever events are processed, which includes the
    // moments when the conversion lets the event loop run. That is how the test gets inside a
    // running tick.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ticked || !form->IsBusy())
            return;
        // Set before the nested tick, because that tick may process events and bring the poll back
        // in here.
        ticked = true;
        // Row 1 was queued by the same tick as row 0 and is still waiting, so the queue now holds
        // a row that the project no longer has.
        form->Project().DeleteAt(1);
        now = At(9, 0, 15);
        form->Timer1Timer();
    });
    poll.start(0);
    form->Timer1Timer();
    // Without this check the test would also pass if the poll had never got in during the run.
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(QFile::exists(folder.Path("a.csv")));
    EXPECT_FALSE(QFile::exists(folder.Path("b.csv")));
    // A single start shows both things at once: the deleted row was skipped, and the nested tick
    // began no conversion of its own.
    EXPECT_EQ(form->Log().GetLines().filter(QStringLiteral(" 変換処理を開始しました。")).size(), 1);
}

TEST_F(TFormTimerMainTest, ScheduleCommandsAndTheFile) {
    const QString a = folder.Project("a");
    // Without a file the title ends in the blank that otherwise separates the program's name from
    // the file's.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("KeltraTimer "));
    // Add, then edit in place.
    dialogs->next = Daily(a, folder.Path("a.csv"), 9, 0, 1);
    form->Action("ActionScheduleAdd")->trigger();
    dialogs->next = Daily(a, folder.Path("b.csv"), 10, 0, 0);
    form->Action("ActionScheduleAdd")->trigger();
    ASSERT_EQ(form->Project().Count(), 2);
    form->Grid().SetCurrentRow(0);
    dialogs->next = Daily(a, folder.Path("edited.csv"), 11, 30, 0);
    form->Action("ActionScheduleEdit")->trigger();
    EXPECT_NE(dialogs->edited, nullptr); // the editor was filled from the selected row
    ASSERT_EQ(form->Project().Count(), 2);
    // The edited row keeps its place at index 0 and the count stays 2, so an edit replaces and
    // does not append.
    EXPECT_EQ(form->Project().GetItems()[0]->GetCsvFilename(), folder.Path("edited.csv"));
    EXPECT_EQ(form->Grid().model()->index(0, 1).data().toString(), QStringLiteral("毎日 11時30分"));

    // Copy and paste twice: two new rows, independent of the copied one.
    form->Action("ActionScheduleCopy")->trigger();
    form->Action("ActionSchedulePaste")->trigger();
    form->Action("ActionSchedulePaste")->trigger();
    ASSERT_EQ(form->Project().Count(), 4);
    // Row 0 is now daily at 11:30 and row 1 at 10:00, so equal rules prove that the last row was
    // pasted from row 0.
    EXPECT_TRUE(form->Project().GetItems()[3]->GetTask()->Equals(form->Project().GetItems()[0]->GetTask()));
    // The row pasted last becomes the current one, and the delete below therefore acts on it.
    EXPECT_EQ(form->Grid().GetCurrentRow(), 3);

    // Delete asks; only Yes deletes.
    ui.QueueAnswer(IUserInteraction::Answer::No);
    form->Action("ActionScheduleDelete")->trigger();
    EXPECT_EQ(form->Project().Count(), 4);
    ui.QueueAnswer(IUserInteraction::Answer::Yes);
    form->Action("ActionScheduleDelete")->trigger();
    EXPECT_EQ(form->Project().Count(), 3);
    EXPECT_EQ(ui.Records().last().message,
              QStringLiteral("選択されているプロジェクトを削除します。\nよろしいですか。"));

    // Save As, New, Open.
    const QString kpg = folder.Path("s");
    // The name is given without an extension. Saving a schedule that has no file yet asks for a
    // name and adds ".kpg" to the answer.
    ui.QueueFileName(kpg);
    form->Action("ActionFileSave")->trigger();
    EXPECT_EQ(form->FileName(), kpg + ".kpg");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("KeltraTimer s.kpg"));
    form->Action("ActionFileCreate")->trigger();
    EXPECT_EQ(form->Project().Count(), 0);
    // An empty project still shows one blank row in the grid. No item stands behind it, so the
    // selected item has to be null rather than an index into an empty list.
    EXPECT_EQ(form->Grid().model()->rowCount(), 1);
    EXPECT_EQ(form->Grid().GetSelectedItem(), nullptr);
    ui.QueueFileName(kpg + ".kpg");
    form->Action("ActionFileOpen")->trigger();
    EXPECT_EQ(form->Project().Count(), 3);

    // While the timer runs the rows cannot be changed.
    form->Action("ActionScheduleStart")->trigger();
    for (const char* name :
         {"ActionScheduleAdd", "ActionScheduleEdit", "ActionScheduleDelete", "ActionScheduleConvert"})
        EXPECT_FALSE(form->Action(name)->isEnabled()) << name;
    EXPECT_TRUE(form->Action("ActionScheduleStart")->isChecked());
    // The action is a toggle: the second trigger stops the timer and frees the editing commands
    // again.
    form->Action("ActionScheduleStart")->trigger();
    EXPECT_TRUE(form->Action("ActionScheduleAdd")->isEnabled());
}

TEST_F(TFormTimerMainTest, ARunByHandAndClosingKeepTheSettingsApart) {
    // The main program's settings as they stand when the scheduler starts.
    const QString mainIni = folder.Path("config/Orbanis/Keltra/Keltra.ini");
    QDir().mkpath(QFileInfo(mainIni).absolutePath());
    WriteAll(mainIni, "[INFO]\r\nUseNkf32DLL=0\r\n");
    // An instance held since SetUp would not know the file just written, so it is dropped before
    // the new form is built.
    TAppIni::FreeInstance();
    // The new form is built first and the one from SetUp is destroyed by the assignment. The
    // fixture's dialogs and tray pointers belong to that old form and must not be used in this
    // test from here on. The schedule named here does not exist.
    form = std::make_unique<TFormTimerMain>(std::make_unique<TTestDialogs>(), std::make_unique<TTestTray>(),
                                            QStringList{folder.Path("none.kpg")});
    form->show();
    QApplication::processEvents();

    const QString a = folder.Project("a");
    form->Project().Add(Daily(a, folder.Path("a.csv"), 9, 0, 1));
    form->Project().Add(Daily(folder.Path("gone.KLX"), folder.Path("g.csv"), 9, 0, 1));
    form->Grid().Refresh();
    form->Grid().SetCurrentRow(0);
    // The clock stands at 8:59:50 and the timer is off, so a conversion by hand does not depend on
    // the row's time.
    form->Action("ActionScheduleConvert")->trigger();
    EXPECT_EQ(Lines(folder.Path("a.csv")).size(), 6);
    EXPECT_EQ(form->LogForm(), nullptr); // a clean run opens nothing
    form->Grid().SetCurrentRow(1);
    form->Action("ActionScheduleConvert")->trigger();
    ASSERT_NE(form->LogForm(), nullptr);
    // Comparing the whole list also proves that the first row left no error behind.
    EXPECT_EQ(Errors(), QStringList{"[ERROR]" + folder.Path("gone.KLX") +
                                    QStringLiteral("ファイルが見つかりません。")});

    // The main program changes its settings meanwhile; the scheduler's end leaves them alone.
    ui.QueueFileName(folder.Path("s.kpg"));
    form->Action("ActionFileSaveAs")->trigger();
    // The value is changed from 0 to 1 while the form lives. If the scheduler wrote back what it
    // had read at the start, the 0 would return.
    WriteAll(mainIni, "[INFO]\r\nUseNkf32DLL=1\r\n");
    form->close();
    // The form and the settings instance are both gone before the file is read, so a write made at
    // either end would be caught.
    form.reset();
    TAppIni::FreeInstance();
    EXPECT_EQ(ReadAll(mainIni), "[INFO]\r\nUseNkf32DLL=1\r\n");
    // A fresh object reads from disk, so this proves that the scheduler did save its own setting,
    // the last file, while it left the main program's file alone.
    TVantorTimerConfig config;
    config.Load();
    EXPECT_EQ(config.GetLastFile(), folder.Path("s.kpg"));
}

TEST_F(TFormTimerMainTest, StartsWithTheGivenScheduleAndTheTimerTheSettingsAskFor) {
    const QString a = folder.Project("a");
    TTimerProject project;
    project.Add(Daily(a, folder.Path("a.csv"), 9, 0, 1));
    project.SaveToFile(folder.Path("given.kpg"));
    TVantorTimerConfig config;
    config.SetStartTimer(true);
    config.SetOpenFile(true);
    config.SetLastFile(folder.Path("gone.kpg")); // no longer there: nothing is said
    // Saved before the form is built, since the settings are to take effect at start.
    config.Save();
    form = std::make_unique<TFormTimerMain>(std::make_unique<TTestDialogs>(), std::make_unique<TTestTray>(),
                                            QStringList{folder.Path("given.kpg")});
    form->show();
    QApplication::processEvents();
    // The schedule given as an argument wins over the last file, although opening the last file is
    // switched on.
    EXPECT_EQ(form->FileName(), folder.Path("given.kpg"));
    EXPECT_EQ(form->Grid().model()->index(0, 0).data().toString(), a);
    EXPECT_TRUE(form->IsTimerOn());
    EXPECT_TRUE(ui.Records().isEmpty());
}

// A window popping up while the program sits in the tray would disturb the user, so the log is
// filled but held back until the main window returns.
TEST_F(TFormTimerMainTest, AFailedRunInTheTrayShowsItsLogOnRestore) {
    form->Project().Add(Daily(folder.Path("gone.KLX"), folder.Path("g.csv"), 9, 0, 1));
    form->Grid().Refresh();
    form->HideToTray();
    EXPECT_TRUE(tray->visible);
    EXPECT_FALSE(form->isVisible());
    form->Action("ActionScheduleStart")->trigger();
    now = At(9, 0, 5);
    form->Timer1Timer();
    // The log window already exists at this point and is merely hidden, which is why both checks
    // are needed.
    ASSERT_NE(form->LogForm(), nullptr);
    EXPECT_FALSE(form->LogForm()->isVisible());
    form->RestoreFromTray();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->LogForm()->isVisible());
    EXPECT_FALSE(tray->visible);
}

TEST_F(TFormTimerMainTest, TabLeavesTheGridAndAltWithALetterPressesAButton) {
    form->Project().Add(Daily(folder.Project("a"), folder.Path("a.csv"), 9, 0, 1));
    form->Project().Add(Daily(folder.Project("b"), folder.Path("b.csv"), 10, 0, 1));
    form->Grid().Refresh();
    form->activateWindow();
    // Focus and Alt shortcuts work only in the active window, and offscreen the activation may
    // take a moment.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    TTimerProjectGrid& grid = form->Grid();
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.GetCurrentRow(), 1);
    QTest::keyClick(&grid, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), &grid);
    // Tab has to leave the grid as a whole; if the grid took it as movement between cells, the
    // keyboard could not reach the buttons.
    EXPECT_EQ(grid.GetCurrentRow(), 1);

    QSignalSpy edit(form->Action("ActionScheduleEdit"), &QAction::triggered);
    QTest::keyClick(form.get(), Qt::Key_E, Qt::AltModifier);
    // The action may be triggered only after keyClick has returned, so the count is waited for.
    EXPECT_TRUE(WaitFor([&] { return edit.count() == 1; }));
    // No item was prepared in next, so the editor returned null and row 1 is still the same
    // object.
    EXPECT_EQ(dialogs->edited, form->Project().GetItems()[1]);

    // Each letter shown, the tool bar's too, reaches its control alone; the log's opens the log.
    EXPECT_EQ(KeyboardFaults(form.get()).join(QLatin1Char('\n')).toStdString(), "");
    QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return form->LogForm() && form->LogForm()->isVisible(); }));
}

TEST_F(TFormTimerMainTest, TheTrayImagesAreDrawn) {
    form->SetTrayConverting();
    form->SetTrayIdle();
    ASSERT_GE(tray->icons.size(), 2);
    for (const QIcon& icon : tray->icons)
        EXPECT_TRUE(IsDrawn(icon));
}

TEST_F(TFormTimerMainTest, EveryWindowOpensItsOwnPageAndTheVersionDialogTheContents) {
    // The run and the config are declared before the windows that are given them, so they are
    // destroyed after those windows.
    TTimerRun run(form->Log(), *form);
    TVantorTimerConfig config;
    TFormTimerTask task;
    TFormTimerConfig settings(nullptr, config);
    TFormTimerAbout about(nullptr);
    TFormLog log;
    TFormTimerConvert convert(nullptr, run);
    // One line per window. A null helpButton means that there is no button to press, and the
    // default for sharedLetters must stay a string, because it is passed on without a null check.
    const struct {
        QWidget* window;
        QString page;
        const char* helpButton;
        const char* sharedLetters = ""; // Alt letters the window gives two controls
    } cases[] = {
        {form.get(), HelpPage::TimerMain, nullptr},
        {&task, HelpPage::TimerTask, "BitBtn1"},
        {&settings, HelpPage::TimerSettings, "BtnHelp"},
        {&about, HelpPage::TimerAbout, nullptr},
        {&log, HelpPage::TimerLog, nullptr},
        {&convert, HelpPage::TimerConvert, "BtnHelp"},
    };
    for (const auto& c : cases) {
        ExpectF1Opens(ui, c.window, c.page);
        EXPECT_EQ(KeyboardFaults(c.window, QString::fromLatin1(c.sharedLetters))
                      .join(QLatin1Char('\n'))
                      .toStdString(),
                  "");
        if (c.helpButton) {
            // The table's names have to match the object names of the buttons, since findChild
            // returns null for a name it does not find.
            EXPECT_EQ(HelpOpened(ui, [&] { c.window->findChild<QAbstractButton*>(c.helpButton)->click(); }),
                      HelpUrl(c.page));
        }
    }
    // The signal is emitted directly, which spares the test from finding the link's place inside
    // the label.
    auto* link = about.findChild<QLabel*>(QStringLiteral("lblURL"));
    EXPECT_EQ(HelpOpened(ui, [link] { emit link->linkActivated(QStringLiteral("help")); }),
              HelpUrl(HelpPage::Contents));
}
