// A project made from nothing through the windows alone, offscreen, then run unattended by the program.
#include "DialogTestSupport.h"
#include "TFormEditParamOrder.h"
#include "TFormParamEdit.h"
#include "TFormParamMailEdit.h"
#include "Tappini.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace {

// The real dialogs, driven as a user would instead of being run modally.
class TDrivenDialogs : public TFormMainDialogs {
public:
    // Stands in for the modal call: the dialog is shown without an event loop of its own, both
    // keys are found in the sample mail and inserted, and closing it with Yes hands the parameters
    // back through result. On any other outcome result stays untouched and false is returned.
    bool EditParamsFromMail(const std::vector<TOrderedParamString>& params, const QStringList& mailLines,
                            std::vector<TOrderedParamString>& result) override {
        TFormParamMailEdit dialog(FOwner);
        dialog.AppendParams(params);
        dialog.SetMailLines(mailLines);
        dialog.show();
        // Inserting opens a parameter editor. This runner takes the place of running it modally:
        // it presses OK on the values offered and reports whether the editor accepted them.
        dialog.SetEditorRunner([](TFormAbstructParamEdit& editor) {
            Child<QPushButton>(editor, "BtnOK")->click();
            return editor.result() == QDialog::Accepted;
        });
        auto* text = Child<QPlainTextEdit>(dialog, "FEditor");
        for (const QString& key : {QStringLiteral("【ご注文番号】"), QStringLiteral("【数量】")}) {
            // find() searches forward from the cursor, so each key starts from the top again. The
            // match it leaves selected is the text the insert action takes as the key.
            text->moveCursor(QTextCursor::Start);
            EXPECT_TRUE(text->find(key)) << key.toStdString();
            dialog.findChild<QAction*>(QStringLiteral("ActionParamInsert"))->trigger();
        }
        // Queued before close(), because closing asks its question at once and needs the answer
        // ready.
        Ui->QueueAnswer(IUserInteraction::Answer::Yes);
        dialog.close();
        if (dialog.result() != QDialog::Accepted)
            return false;
        result = dialog.GetParams();
        return true;
    }
    // The quantity column first.
    bool EditParamOrder(const std::vector<TOrderedParamString>& params,
                        std::vector<TOrderedParamString>& result) override {
        TFormEditParamOrder dialog(FOwner);
        dialog.SetList(params);
        auto* source = Child<QTableView>(dialog, "SourceGrid");
        // Row 1 is 【数量】, since EditParamsFromMail inserted it second. The first Add takes it; the
        // second comes without a new selection and has to take the row that is left, 【ご注文番号】.
        source->selectRow(1);
        Child<QToolButton>(dialog, "BtnAdd")->click();
        Child<QToolButton>(dialog, "BtnAdd")->click();
        Child<QPushButton>(dialog, "BtnOK")->click();
        if (dialog.result() != QDialog::Accepted)
            return false;
        result = dialog.GetResult();
        return true;
    }

    // Not owned, and used unchecked in EditParamsFromMail, so it must be set before the form can
    // open that dialog.
    TRecordingUserInteraction* Ui = nullptr;
};

class MakeProjectTest : public TDialogTest {
protected:
    void SetUp() override {
        TDialogTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        qputenv("KELTRA_CREDENTIAL_STORE", "file");
        // Drops settings loaded by an earlier test, so that the next use reads them under the
        // configuration folder set just above.
        TAppIni::FreeInstance();
        QDir(dir_.path()).mkpath(QStringLiteral("mail"));
        const QDir mails(QStringLiteral(KELTRA_EXAMPLES "/mail"));
        for (const QString& f : mails.entryList({QStringLiteral("*.eml")}, QDir::Files))
            QFile::copy(mails.filePath(f), Path("mail/" + f));
    }
    void TearDown() override {
        form_.reset();
        TAppIni::FreeInstance();
    }
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // trigger() on a disabled action does nothing and says nothing, hence the check first. A
    // failed ASSERT leaves only this helper; the test itself goes on.
    void Trigger(const char* name) {
        auto* a = form_->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }

    QTemporaryDir dir_;
    std::unique_ptr<TFormMain> form_;
};

TEST_F(MakeProjectTest, AProjectMadeInTheWindowsConvertsUnattended) {
    auto dialogs = std::make_unique<TDrivenDialogs>();
    // Has to come before the move below, which leaves the local pointer empty.
    dialogs->Ui = &ui_;
    form_ = std::make_unique<TFormMain>(std::move(dialogs), std::make_unique<TTaskTrayIconDouble>(false));
    form_->show();

    // The mail source.
    ui_.QueueFolder(Path("mail"));
    Trigger("ActionSelectDirectory");
    EXPECT_EQ(Child<QComboBox>(*form_, "ComboBoxDirectory")->currentText(), Path("mail"));

    // Parameters from the first mail, then the quantity made the first column.
    Trigger("ActionEditParamInMail");
    Trigger("ActionParamSortEdit");

    // Mails sent from 2 December on.
    auto* checkDate = Child<QCheckBox>(*form_, "CheckBoxLoadDate");
    checkDate->click();
    auto* type = Child<QComboBox>(*form_, "ComboBoxLoadDateType");
    type->setCurrentIndex(4);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so it is sent by hand. The same goes for editingFinished() after setDate() and setTime().
    emit type->activated(4);
    Child<QDateEdit>(*form_, "DateTimePickerLoadDateFromDate")->setDate(QDate(2026, 12, 2));
    Child<QTimeEdit>(*form_, "DateTimePickerLoadDateFromTime")->setTime(QTime(0, 0));
    emit Child<QDateEdit>(*form_, "DateTimePickerLoadDateFromDate")->editingFinished();

    // And only mails not addressed to example.com.
    auto* header = Child<QComboBox>(*form_, "ComboBoxConditionHeader");
    header->lineEdit()->insert(QStringLiteral("To (宛先)"));
    Child<QComboBox>(*form_, "ComboBoxConditionText")->lineEdit()->insert(QStringLiteral("example.com"));
    Child<QRadioButton>(*form_, "RadioButtonFindType1")->click();
    Trigger("ActionConditionInsert");
    // The edits so far must count as unsaved; the save below has to reset this.
    EXPECT_TRUE(form_->Logic().IsModified());

    const QString project = Path("made.KLX");
    ui_.QueueFileName(project);
    Trigger("ActionSaveSetting");
    ASSERT_TRUE(QFile::exists(project)) << Messages(QStringLiteral("warning")).join('|').toStdString();
    EXPECT_FALSE(form_->Logic().IsModified());

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
    env.insert(QStringLiteral("HOME"), dir_.path()); // the run lock of its own
    // Fixes the local time of the run, so that the date limit does not depend on the zone of the
    // machine.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
    env.insert(QStringLiteral("KELTRA_CREDENTIAL_STORE"), QStringLiteral("file"));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(KELTRAMAIN), {QStringLiteral("-a"), project, Path("out.csv"), QStringLiteral("0"),
                                          QStringLiteral("0"), QStringLiteral("1")});
    // start() returns at once. This waits up to 60 seconds and is also false when the program
    // could not be started.
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QFile csv(Path("out.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Compared byte for byte: the UTF-8 byte order mark, CRLF line ends and the row order all
    // count. The quantity stands first although its key was inserted second, which shows that the
    // order chosen in EditParamOrder went through the saved project into the run.
    EXPECT_EQ(csv.readAll(),
              QStringLiteral("\uFEFF【数量】,【ご注文番号】\r\n1,20261201-0002\r\n5,20261202-0003\r\n"
                             "2,20261203-0004\r\n")
                  .toUtf8());
}

} // namespace
