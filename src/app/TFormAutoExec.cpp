/*
 * Builds a two-page dialog that collects a project file, a CSV file and save options, and turns
 * them into a batch script for unattended runs. The first page's next button checks the project
 * file; the second page's create button checks both fields, has TAutoExecParam compose the script,
 * asks where to put it and writes it. Nothing is written before these checks and questions are
 * through, and a failure or a refusal leaves the dialog open with its entries. After the write,
 * RelativePaths reads the project to tell the user which places depend on the working folder.
 */
#include "TFormAutoExec.h"

#include "ConvertAfterTask.h"
#include "Exceptions.h"
#include "Help.h"
#include "TSettingFile.h"
#include "TWindowProgram.h"
#include "Tautoexecparam.h"
#include "Tmailtype.h"
#include "UserInteraction.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The places a run of the project reads or writes by a path relative to the working folder, each as
// "<what>: <path>". None for a project that cannot be read: the run tells why itself.
QStringList RelativePaths(const QString& projectFile) {
    // Reads the project file from disk into an object of its own, so the answer reflects what is
    // saved there. For example, a MailDirectory of "mails" adds "メールの場所: mails", while
    // "/var/mails" adds nothing.
    TSettingFile project;
    try {
        project.Load(projectFile);
    } catch (const Exception&) {
        // The script has been written by the time this is called, so an unreadable project only
        // leaves out the extra note.
        return {};
    }
    QStringList found;
    // The empty test is needed because Qt counts an empty path as relative, and a place that is
    // not set would be listed.
    auto add = [&found](const QString& what, const QString& path) {
        if (!path.isEmpty() && QDir::isRelativePath(path))
            found << what + QStringLiteral(": ") + path;
    };
    // An Outlook folder is named inside Outlook's data, not in the file system.
    if (project.MailType != MailType::Outlook)
        add(QStringLiteral("メールの場所"), project.MailDirectory);
    // The destination matters only when mails are moved and the move goes to a folder; otherwise a
    // leftover path in the project is not reported.
    if (project.AfterTaskMoveMail && project.AfterTaskMoveType == TConvertAfterTask::MoveFolder)
        add(QStringLiteral("メールの移動先フォルダ"), project.AfterTaskMoveDir);
    add(QStringLiteral("添付ファイルの保存先フォルダ"), project.AttachedFileSaveDir);
    // ReceiveConfig can be null, so it is tested before its POP3 settings. The two folders count
    // only while receiving is enabled.
    if (project.ReceiveConfig && project.ReceiveConfig->Pop3Config.Enabled) {
        add(QStringLiteral("受信したメールの保存先フォルダ"), project.ReceiveConfig->SAVE_DIR);
        add(QStringLiteral("受信したメールのバックアップフォルダ"), project.ReceiveConfig->MAIL_BACKUP_DIR);
    }
    return found;
}

} // namespace

TFormAutoExec::TFormAutoExec(QWidget* owner)
    : TDialogForm(owner), FProgramPath(QCoreApplication::applicationFilePath()) {
    setObjectName(QStringLiteral("FormAutoExec"));
    setWindowTitle(QStringLiteral("自動実行バッチファイル作成"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The order of the tabs fixes the page numbers used below: 0 is the project page, 1 the CSV
    // page.
    PageControl1->addTab(CreateProjectPage(), QStringLiteral("プロジェクトファイル(&1)"));
    PageControl1->addTab(CreateCsvPage(), QStringLiteral("CSVファイル(&2)"));
    // The wizard's buttons move between the pages, and so do the tabs: "作成(&N)" checks the project
    // again, so going to the second page directly skips nothing.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    // This call also creates the status bar, which TDialogForm needs to show status tips.
    layout->addWidget(StatusBar());
    PageControl1->setCurrentIndex(0);
    Gui::SetWindowHelp(this, HelpPage::AutoExec);
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

// Creates the project path field and the minimize check box, which ActionButtonCreateExecute reads
// later. The page has its own button row from Buttons.
QWidget* TFormAutoExec::CreateProjectPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheetProjectFile"));
    EditParamFile = new QLineEdit(page);
    EditParamFile->setObjectName(QStringLiteral("EditParamFile"));
    auto* label = new QLabel(QStringLiteral("プロジェクトファイルの場所(&F)"), page);
    label->setBuddy(EditParamFile);
    QPushButton* open = MakeButton(page, "BtnParamFileOpen", QStringLiteral("参照(&D)"));
    CheckBoxWindowMinimize = new QCheckBox(QStringLiteral("Keltraを最小化して実行する(&M)"), page);
    CheckBoxWindowMinimize->setObjectName(QStringLiteral("CheckBoxWindowMinimize"));
    auto* layout = new QGridLayout(page);
    layout->addWidget(label, 0, 0, 1, 2);
    layout->addWidget(EditParamFile, 1, 0);
    layout->addWidget(open, 1, 1);
    layout->addWidget(CheckBoxWindowMinimize, 2, 0, 1, 2);
    layout->setRowStretch(3, 1);
    layout->addWidget(Buttons(page, true), 4, 0, 1, 2);
    connect(open, &QPushButton::clicked, this, [this] {
        // The typed path goes in as the dialog's preset and comes back as the choice. The field
        // changes only when the dialog returns true, so a cancel keeps the typed text.
        QString path = EditParamFile->text();
        if (UserInteraction().GetOpenFileName(QString(), QStringLiteral("設定ファイル(*.KLX *.INI *.klx *.ini)"), path))
            EditParamFile->setText(path);
    });
    return page;
}

QWidget* TFormAutoExec::CreateCsvPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet2"));
    EditCSVFile = new QLineEdit(page);
    EditCSVFile->setObjectName(QStringLiteral("EditCSVFile"));
    auto* label = new QLabel(QStringLiteral("保存するCSVファイルのファイル名(&F)"), page);
    label->setBuddy(EditCSVFile);
    QPushButton* open = MakeButton(page, "BtnCSVFileOpen", QStringLiteral("参照(&D)"));
    ComboBoxFileEncoding = new QComboBox(page);
    ComboBoxFileEncoding->setObjectName(QStringLiteral("ComboBoxFileEncoding"));
    // The order is part of the script's input: index 0 is ANSI and 1 is UTF-8, and the index is
    // passed on as it stands.
    ComboBoxFileEncoding->addItems({QStringLiteral("ANSI"), QStringLiteral("UTF-8")});
    auto* encodingLabel = new QLabel(QStringLiteral("保存するCSVファイルの文字コード(&P)"), page);
    encodingLabel->setBuddy(ComboBoxFileEncoding);
    // MakeRadioGroup numbers the buttons from 0, so SaveParam->checkedId() gives 0 for overwrite
    // and 1 for append. Overwrite is checked at the start, so there is a valid choice even if the
    // user never touches the group.
    QGroupBox* save = MakeRadioGroup(page, QStringLiteral("RadioGroupSaveParam"),
                                     QStringLiteral("保存条件(同名のファイルがすでにあるとき)"),
                                     {QStringLiteral("上書き保存(&S)"), QStringLiteral("追加保存(&A)")}, SaveParam);
    CheckBoxBackup = new QCheckBox(QStringLiteral("バックアップファイルを作成する(&K)"), page);
    CheckBoxBackup->setObjectName(QStringLiteral("CheckBoxBackup"));
    auto* layout = new QGridLayout(page);
    layout->addWidget(label, 0, 0, 1, 2);
    layout->addWidget(EditCSVFile, 1, 0);
    layout->addWidget(open, 1, 1);
    auto* encoding = new QHBoxLayout;
    encoding->addWidget(encodingLabel);
    encoding->addWidget(ComboBoxFileEncoding);
    encoding->addStretch(1);
    layout->addLayout(encoding, 2, 0, 1, 2);
    layout->addWidget(save, 3, 0, 1, 2);
    layout->addWidget(CheckBoxBackup, 4, 0, 1, 2);
    layout->setRowStretch(5, 1);
    layout->addWidget(Buttons(page, false), 6, 0, 1, 2);
    connect(open, &QPushButton::clicked, this, [this] {
        QString path = EditCSVFile->text();
        if (UserInteraction().GetSaveFileName(QString(), QStringLiteral("CSVファイル(*.csv)"), path))
            EditCSVFile->setText(path);
    });
    return page;
}

// Each page gets its own row, as the buttons lie inside the page. Help and cancel carry a 1 or 2
// in their object names, so that the two sets can be told apart by name.
QWidget* TFormAutoExec::Buttons(QWidget* page, bool first) {
    auto* row = new QWidget(page);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* help = MakeButton(row, first ? "BtnHelp1" : "BtnHelp2", QStringLiteral("ヘルプ(&H)"));
    connect(help, &QPushButton::clicked, this, [] { Platform::ShowHelpPage(HelpPage::AutoExec); });
    layout->addWidget(help);
    layout->addStretch(1);
    if (first) {
        QPushButton* next = MakeButton(row, "BitBtnNext", QStringLiteral("次へ(&N)"));
        next->setDefault(true);
        connect(next, &QPushButton::clicked, this, &TFormAutoExec::ActionButtonNextExecute);
        layout->addWidget(next);
    } else {
        QPushButton* back = MakeButton(row, "BtnBack", QStringLiteral("戻る(&B)"));
        connect(back, &QPushButton::clicked, this, [this] { PageControl1->setCurrentIndex(0); });
        QPushButton* make = MakeButton(row, "BtnMake", QStringLiteral("作成(&N)"));
        make->setDefault(true);
        connect(make, &QPushButton::clicked, this, &TFormAutoExec::ActionButtonCreateExecute);
        layout->addWidget(back);
        layout->addWidget(make);
    }
    QPushButton* cancel = MakeButton(row, first ? "BtnCancel1" : "BtnCancel2", QStringLiteral("キャンセル"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel);
    return row;
}

// Takes the path unchecked; the next and create commands test it when they run.
void TFormAutoExec::SetProjectFile(const QString& path) {
    EditParamFile->setText(path);
}

void TFormAutoExec::ActionButtonNextExecute() {
    // isFile is false for an empty text, a missing file and a folder, so the one test covers all
    // three.
    if (!QFileInfo(EditParamFile->text()).isFile()) {
        UserInteraction().ShowInformation(QStringLiteral("パラメータ設定ファイルの場所が選択されていません。"));
        EditParamFile->setFocus();
        return;
    }
    PageControl1->setCurrentIndex(1);
}

// The order matters: inputs first, then the script text, then the questions about the target, and
// the write last. A return on the way leaves the dialog open for another try.
void TFormAutoExec::ActionButtonCreateExecute() {
    // The same test as on the first page, needed here because the tabs lead past the next button
    // and the file may have gone since. It turns back to page 0 so that the field is visible when
    // it takes the focus.
    if (!QFileInfo(EditParamFile->text()).isFile()) {
        UserInteraction().ShowError(QStringLiteral("パラメータ設定ファイルが見つかりません。"));
        PageControl1->setCurrentIndex(0);
        EditParamFile->setFocus();
        return;
    }
    if (EditCSVFile->text().isEmpty()) {
        UserInteraction().ShowError(QStringLiteral("保存するCSVファイルのファイル名が未入力です。"));
        EditCSVFile->setFocus();
        return;
    }
    // Declared outside the try because it is written only after the file questions. Project and
    // CSV go in as absolute paths: with /home/a/work as working folder, "out.csv" becomes
    // /home/a/work/out.csv.
    QString script;
    // Runs read relative paths from the working folder: the script goes there first, so that cron,
    // which starts it in the home folder, reads what a run from here reads.
    const QString workingFolder = QDir::currentPath();
    try {
        // A path the one script line cannot hold is refused before anything is asked.
        script = TAutoExecParam::MakeBatchScript(
            FProgramPath, QFileInfo(EditParamFile->text()).absoluteFilePath(),
            QFileInfo(EditCSVFile->text()).absoluteFilePath(), SaveParam->checkedId(),
            CheckBoxBackup->isChecked(), ComboBoxFileEncoding->currentIndex(),
            CheckBoxWindowMinimize->isChecked(), workingFolder);
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
        return;
    }
    // Presets the file dialog with the project's folder; the same variable then takes the chosen
    // file name.
    QString path = QFileInfo(EditParamFile->text()).absolutePath();
    if (!UserInteraction().GetSaveFileName(QStringLiteral("保存するバッチファイルのファイル名"),
                                           QStringLiteral("バッチファイル(*.sh)"), path))
        return;
    // "run" becomes "run.sh", while "run.txt" keeps its ending. This must come before the
    // existence test, which has to look at the name that will be written.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".sh");
    // Only Yes goes on. No and Cancel both return to the open dialog without touching the existing
    // file.
    if (QFileInfo::exists(path) &&
        UserInteraction().Ask(QStringLiteral("すでに同名のファイルが存在します。\n上書きしますか?"),
                              IUserInteraction::Buttons::YesNoCancel,
                              IUserInteraction::Answer::No) != IUserInteraction::Answer::Yes)
        return;
    // A failed write shows its reason and skips accept(), so the user can choose another place
    // without entering everything again.
    try {
        TAutoExecParam::SaveBatchFile(path, script);
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
        return;
    }
    // The message always confirms the script; the list of places and the working folder are added
    // only when the project has relative paths.
    QString done = QStringLiteral("作成しました。");
    const QStringList relative = RelativePaths(EditParamFile->text());
    if (!relative.isEmpty())
        done +=
            QStringLiteral("\n\nプロジェクトには、作業フォルダからの相対パスで指定した場所があります。\n") +
            relative.join(QLatin1Char('\n')) +
            QStringLiteral(
                "\n\nスクリプトは次のフォルダに移動してから実行するため、cron などほかのフォルダから"
                "起動しても同じ場所を使います。\n") +
            workingFolder;
    UserInteraction().ShowInformation(done);
    accept();
}
