// F1 in each window of the main program, and each of its help buttons, open the page of that window.
#include "DialogTestSupport.h"
#include "HelpTestSupport.h"
#include "TConvertRun.h"
#include "TFormAbout.h"
#include "TFormAutoExec.h"
#include "TFormConvert.h"
#include "TFormConvertDialogs.h"
#include "TFormEditParamOrder.h"
#include "TFormErrorMailLog.h"
#include "TFormParamEdit.h"
#include "TFormParamMailEdit.h"
#include "TFormSaveCSVDialog.h"
#include "TFormSetting.h"
#include "TFormSettingClear.h"
#include "TFormSettingProject.h"
#include "TFormSpaceParamEdit.h"
#include "TSettingFile.h"
#include "Tappini.h"
#include "WidgetChecks.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// Builds the program's windows one by one, asks each for help by F1 and by its help commands, and
// compares what was opened with the expected HelpPage. The first test walks a table of window
// factories; the second takes the main window and moves between its controls and tabs. Both run on
// settings kept in a temporary folder, which SetUp puts in place before any window can ask for
// TAppIni.
class HelpTest : public TDialogTest {
protected:
    void SetUp() override {
        TDialogTest::SetUp();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + QStringLiteral("/config")));
        qputenv("KELTRA_CREDENTIAL_STORE", "file");
        // Dropped after the variables are set, so that the next GetInstance starts from the
        // temporary folder and not from an instance an earlier test made.
        TAppIni::FreeInstance();
    }
    // Runs before dir_ is destroyed, so the instance goes while its folder still exists and the
    // next test does not inherit it.
    void TearDown() override { TAppIni::FreeInstance(); }

    // A run of the example project over a copy of its mails.
    std::unique_ptr<TConvertRun> ExampleRun() {
        // The mails are copied so that a run works on files in dir_ and leaves the examples as
        // they are.
        const QDir mails(QStringLiteral(KELTRA_EXAMPLES "/mail"));
        QDir(dir_.path()).mkpath(QStringLiteral("mail"));
        for (const QString& f : mails.entryList({QStringLiteral("*.eml")}, QDir::Files))
            QFile::copy(mails.filePath(f), dir_.filePath(QStringLiteral("mail/") + f));
        TSettingFile project;
        project.Load(QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"));
        // Set after Load, which would otherwise leave the run pointing at the directory named in
        // the project file.
        project.MailDirectory = dir_.filePath(QStringLiteral("mail"));
        return std::make_unique<TConvertRun>(project, QString());
    }

    QTemporaryDir dir_;
};

TEST_F(HelpTest, EveryWindowOpensItsOwnPage) {
    struct Case {
        // A factory rather than a finished window: each window is made only when its turn comes
        // and is destroyed before the next one.
        std::function<std::unique_ptr<QWidget>()> make;
        QString page;
        QStringList helpCommands; // help buttons and actions, by object name
    };
    const QString settingsFile = dir_.filePath(QStringLiteral("config/Keltra.ini"));
    const std::vector<Case> cases = {
        {[] { return std::make_unique<TFormParamEdit>(nullptr); }, HelpPage::ParamEdit, {"BtnHelp"}},
        {[] { return std::make_unique<TFormSpaceParamEdit>(nullptr, TOrderedParamString::rtBlank); },
         HelpPage::SpaceParamEdit,
         {"BtnHelp"}},
        {[] { return std::make_unique<TFormParamMailEdit>(nullptr); },
         HelpPage::ParamMailEdit,
         {"ActionHelpShow"}},
        {[] { return std::make_unique<TFormEditParamOrder>(nullptr); }, HelpPage::ParamOrder, {"BtnHelp"}},
        {[] { return std::make_unique<TFormSaveCSVDialog>(nullptr); }, HelpPage::SaveCsv, {"BtnHelp"}},
        {[] { return std::make_unique<TFormSettingProject>(nullptr); },
         HelpPage::ProjectSettings,
         {"BtnHelp"}},
        {[] { return std::make_unique<TFormErrorMailLog>(nullptr); }, HelpPage::ErrorMailLog, {}},
        {[] { return std::make_unique<TFormAutoExec>(nullptr); },
         HelpPage::AutoExec,
         {"BtnHelp1", "BtnHelp2"}},
        {[] {
             // GetInstance is called when the factory runs, so the form gets the instance made
             // after SetUp freed the old one.
             return std::make_unique<TFormSetting>(nullptr, QStringLiteral("Keltraファイル"),
                                                   QStringLiteral(".KLX"), &TAppIni::GetInstance());
         },
         HelpPage::Settings,
         {"BtnHelp"}},
        {[settingsFile] {
             return std::make_unique<TFormSettingClear>(nullptr, QStringLiteral(".KLX"), settingsFile);
         },
         HelpPage::SettingClear,
         {"BtnHelp"}},
        {[] { return std::make_unique<TFormAbout>(nullptr); }, HelpPage::About, {}},
        {[this] {
             // Needs the fixture, because ExampleRun copies its mails into dir_; the form takes
             // over both the run and the dialogs.
             return std::make_unique<TFormConvert>(nullptr, ExampleRun(),
                                                   std::make_unique<TFormConvertDialogs>());
         },
         HelpPage::Convert,
         {"BtnHelp"}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QWidget> window = c.make();
        SCOPED_TRACE(window->objectName().toStdString());
        ExpectF1Opens(ui_, window.get(), c.page);
        // Joining the faults into one string makes a failure print them all; an empty string means
        // none were found.
        EXPECT_EQ(KeyboardFaults(window.get()).join(QLatin1Char('\n')).toStdString(), "");
        for (const QString& name : c.helpCommands) {
            // Looked up as a plain QObject because a command may be a button, such as BtnHelp, or
            // an action, such as ActionHelpShow. Each name in the table has to be one of the two.
            QObject* command = window->findChild<QObject*>(name);
            ASSERT_NE(command, nullptr) << name.toStdString();
            EXPECT_EQ(HelpOpened(ui_,
                                 [command] {
                                     if (auto* b = qobject_cast<QAbstractButton*>(command))
                                         b->click();
                                     else
                                         qobject_cast<QAction*>(command)->trigger();
                                 }),
                      HelpUrl(c.page))
                << name.toStdString();
        }
    }
}

TEST_F(HelpTest, MainWindowOpensTheSectionOfTheFocusedControlAndTheMenuTheContents) {
    TFormMain form(std::make_unique<TFormMainDialogsDouble>(), std::make_unique<TTaskTrayIconDouble>(false));
    auto* pages = Child<QTabWidget>(form, "PageControlMain");
    // With the form itself as the target, the page is expected without a section; the controls
    // below add their own anchor to the same page.
    ExpectF1Opens(ui_, &form, HelpPage::Main);
    ExpectF1Opens(ui_, Child<QComboBox>(form, "ComboBoxMailType"),
                  HelpPage::Main + QStringLiteral("#mail-type"));
    ExpectF1Opens(ui_, Child<QComboBox>(form, "ComboBoxDirectory"),
                  HelpPage::Main + QStringLiteral("#mail-location"));
    // One anchor for each tab, in tab order: a tab added to or moved in PageControlMain needs the
    // same change here.
    const char* const sections[] = {"parameters", "load-condition", "after-task", "attached-file"};
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // The widget after the page in the focus chain stands in for a focused control of that
        // tab. With i = 1 the expected address ends in "#load-condition".
        QWidget* control = pages->currentWidget()->nextInFocusChain();
        ExpectF1Opens(ui_, control, HelpPage::Main + QLatin1Char('#') + QLatin1String(sections[i]));
    }
    // The last tab is still current here, yet the menu action must open the contents page and not
    // that tab's section.
    EXPECT_EQ(
        HelpOpened(ui_, [&] { form.findChild<QAction*>(QStringLiteral("ActionHelpShowHejp"))->trigger(); }),
        HelpUrl(HelpPage::Contents));
}

} // namespace
