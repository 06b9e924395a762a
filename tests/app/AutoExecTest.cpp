// The batch-file wizard driven through its widgets; its script runs the program.
#include "DialogTestSupport.h"
#include "TFormAutoExec.h"
#include "TSettingFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

class AutoExecTest : public TDialogTest {
protected:
    void SetUp() override {
        TDialogTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        wizard_ = std::make_unique<TFormAutoExec>(nullptr);
        wizard_->SetProgramPath(QStringLiteral(KELTRAMAIN));
    }
    template <class T> T* W(const char* name) { return Child<T>(*wizard_, name); }
    void Press(const char* name) { W<QPushButton>(name)->click(); }
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // The example's mails, copied into the folder (made when missing).
    static void CopyExampleMails(const QString& folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        const QDir mails(QStringLiteral(KELTRA_EXAMPLES "/mail"));
        for (const QString& f : mails.entryList({QStringLiteral("*.eml")}, QDir::Files))
            QFile::copy(mails.filePath(f), folder + QLatin1Char('/') + f);
    }

    QTemporaryDir dir_;
    std::unique_ptr<TFormAutoExec> wizard_;
};

TEST_F(AutoExecTest, MissingProjectOrCsvKeepsTheWizardOnTheirPage) {
    // The tabs read as normal text; the checks below hold whichever way the page is reached.
    EXPECT_TRUE(W<QTabWidget>("PageControl1")->tabBar()->isEnabled());
    W<QLineEdit>("EditParamFile")->setText(Path("none.KLX"));
    Press("BitBtnNext");
    EXPECT_EQ(Messages(QStringLiteral("information")),
              QStringList{QStringLiteral("パラメータ設定ファイルの場所が選択されていません。")});
    EXPECT_EQ(W<QTabWidget>("PageControl1")->currentIndex(), 0);
    Press("BtnMake");
    EXPECT_EQ(Messages(QStringLiteral("error")), QStringList{QStringLiteral("パラメータ設定ファイルが見つかりません。")});

    QFile(Path("p.KLX")).open(QIODevice::WriteOnly);
    W<QLineEdit>("EditParamFile")->setText(Path("p.KLX"));
    Press("BitBtnNext");
    EXPECT_EQ(W<QTabWidget>("PageControl1")->currentIndex(), 1);
    Press("BtnMake");
    EXPECT_EQ(Messages(QStringLiteral("error")).last(), QStringLiteral("保存するCSVファイルのファイル名が未入力です。"));
    EXPECT_EQ(wizard_->focusWidget(), W<QLineEdit>("EditCSVFile"));

    // A path no script line can hold is refused with the reason.
    W<QLineEdit>("EditCSVFile")->setText(Path("a\nb.csv"));
    Press("BtnMake");
    EXPECT_EQ(Messages(QStringLiteral("error")).size(), 3);
    EXPECT_NE(wizard_->result(), QDialog::Accepted);

    // An existing script is kept unless the user says Yes.
    QFile(Path("run.sh")).open(QIODevice::WriteOnly);
    W<QLineEdit>("EditCSVFile")->setText(Path("out.csv"));
    ui_.QueueFileName(Path("run.sh"));
    ui_.QueueAnswer(IUserInteraction::Answer::No);
    Press("BtnMake");
    EXPECT_EQ(QFileInfo(Path("run.sh")).size(), 0);
    EXPECT_NE(wizard_->result(), QDialog::Accepted);
}

TEST_F(AutoExecTest, TheScriptRunsTheExampleFromAFolderWithBlanksQuotesAndJapanese) {
    const QString folder = Path(QStringLiteral("受注 \"2026\" it's"));
    CopyExampleMails(folder + QStringLiteral("/mail"));
    // Saved by the program itself, so that the folder's name is stored the way it reads it back.
    TSettingFile project;
    project.Load(QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"));
    project.MailDirectory = folder + QStringLiteral("/mail");
    const QString projectFile = project.Save(folder + QStringLiteral("/注文.KLX"));
    wizard_->SetProjectFile(projectFile);
    W<QCheckBox>("CheckBoxWindowMinimize")->setChecked(true);
    Press("BitBtnNext");
    W<QLineEdit>("EditCSVFile")->setText(folder + QStringLiteral("/結果 'a'.csv"));
    W<QComboBox>("ComboBoxFileEncoding")->setCurrentIndex(1);
    W<QCheckBox>("CheckBoxBackup")->setChecked(true);
    ui_.QueueFileName(folder + QStringLiteral("/実行"));
    Press("BtnMake");
    EXPECT_EQ(Messages(QStringLiteral("information")), QStringList{QStringLiteral("作成しました。")});
    EXPECT_EQ(wizard_->result(), QDialog::Accepted);
    const QString script = folder + QStringLiteral("/実行.sh");
    ASSERT_TRUE(QFileInfo(script).isExecutable());

    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
    env.insert(QStringLiteral("HOME"), dir_.path()); // the run lock of its own
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
    sh.setProcessEnvironment(env);
    sh.start(script, {});
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    QFile csv(folder + QStringLiteral("/結果 'a'.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 as chosen";
    EXPECT_EQ(bytes.count("\r\n"), 6);
}

// The README's example project reads its mails by the relative path examples/mail. cron starts the
// script in the home folder, with a small environment of its own: the script goes back to where it
// was made first, and the wizard says that the project holds a relative path.
TEST_F(AutoExecTest, TheScriptOfAProjectWithARelativeMailFolderRunsTheSameFromCron) {
    const QString work = Path(QStringLiteral("作業 'w'"));
    CopyExampleMails(work + QStringLiteral("/examples/mail"));
    QFile::copy(QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"), work + QStringLiteral("/examples/orders.KLX"));
    const QString home = Path(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));

    {
        // The wizard works where the program was started.
        const QString started = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work));
        wizard_->SetProjectFile(QStringLiteral("examples/orders.KLX"));
        Press("BitBtnNext");
        W<QLineEdit>("EditCSVFile")->setText(QStringLiteral("orders.csv"));
        W<QComboBox>("ComboBoxFileEncoding")->setCurrentIndex(1);
        ui_.QueueFileName(work + QStringLiteral("/orders.sh"));
        Press("BtnMake");
        QDir::setCurrent(started);
    }
    const QStringList told = Messages(QStringLiteral("information"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("作成しました。\n\n")));
    EXPECT_TRUE(told[0].contains(QStringLiteral("\nメールの場所: examples/mail\n"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("\n") + work)) << told[0].toStdString();

    QProcess sh;
    QProcessEnvironment cron;
    cron.insert(QStringLiteral("HOME"), home);
    cron.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    cron.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    sh.setProcessEnvironment(cron);
    sh.setWorkingDirectory(home);
    sh.start(work + QStringLiteral("/orders.sh"), {});
    ASSERT_TRUE(sh.waitForFinished(120000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    QFile csv(work + QStringLiteral("/orders.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 as chosen";
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(text.startsWith(QStringLiteral("注文番号,お名前,メールアドレス,商品名,数量,受信日時\r\n")))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 6);
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n20261204-0005,\"田中 健\",ken.tanaka@example.com,")))
        << text.toStdString();
}

} // namespace
