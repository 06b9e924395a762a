/*
 * Builds the main window and joins its controls to FLogic, which holds the values and does the
 * work. A change the user makes is stored in FLogic.Controls; LoadControls goes the other way,
 * with FLoading set so that nothing is stored back. Commands run inside Run, which shows
 * exceptions as messages, and UpdateActions then sets what is enabled. A conversion gets its own
 * window, and FConverting locks the project while it is open. The first idle moment starts an
 * unattended run or reopens the last project, and closing waits for an open conversion window.
 */
#include "TFormMain.h"

#include "Exceptions.h"
#include "Help.h"
#include "PathProblem.h"
#include "TConvertRun.h"
#include "TDialogForm.h"
#include "TFormConvert.h"
#include "TFormConvertDialogs.h"
#include "TFormPop3EventLog.h"
#include "TFrameConfigPop3Filter.h"
#include "TFrameLoadDate.h"
#include "TGridConvertParam.h"
#include "TQtUserInteraction.h"
#include "TRunRecord.h"
#include "TSettingFile.h"
#include "TTaskTrayIcon.h"
#include "TUnattendedRun.h"
#include "TWindowProgram.h"
#include "Tappini.h"
#include "Tautoexecparam.h"
#include "TkVantorInfo.h"
#include "UserInteraction.h"
#include "UtilityVclUtils.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

QString AppTitle() {
    return Gui::ApplicationTitle();
}

// The tray images of the four states: normal, converting, finished, failed.
QIcon TrayImage(int state) {
    // The position in this table is the state number that SetTrayIconState gets: 0 normal, 1
    // converting, 2 finished, 3 failed. The suffix table there has the same order, so a new state
    // needs an entry in both and a wider clamp.
    static const QColor colours[] = {QColor(0x1E, 0x6F, 0xC8), QColor(0xE8, 0x9B, 0x14),
                                     QColor(0x2E, 0x9E, 0x4A), QColor(0xD0, 0x30, 0x30)};
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined contents; the clear fill leaves the corners outside the rounded
    // square transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colours[std::clamp(state, 0, 3)]);
    painter.setPen(Qt::white);
    painter.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    painter.setFont(QFont(QString(), 14, QFont::Bold));
    painter.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("K"));
    return QIcon(pixmap);
}

} // namespace

// FLogic is built on *FDialogs, so FDialogs has to be a member declared before it and has to
// outlive it. The dialogs and the tray icon are passed in, which lets a caller replace them; the
// window owns both from here on.
TFormMain::TFormMain(std::unique_ptr<TFormMainDialogs> dialogs, std::unique_ptr<ITaskTrayIcon> tray,
                     const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), FDialogs(std::move(dialogs)), FTray(std::move(tray)), FLogic(*FDialogs) {
    setObjectName(QStringLiteral("FormMain"));
    FDialogs->SetOwner(this);
    setAcceptDrops(true);
    setStatusTip(QStringLiteral("[F1]キーでヘルプを表示します。"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    // The actions come first, because the menus, the tool bar and the pages below take the action
    // pointers as they are built.
    CreateActions();
    CreateMenus();
    CreateToolBar();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // Narrow margins: the load-condition page needs the room at the window's first size.
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(CreateTopPanel());
    PageControlMain = new QTabWidget(central);
    PageControlMain->setObjectName(QStringLiteral("PageControlMain"));
    // The order of the tabs is the order of the help sections further down in this constructor;
    // the two have to be changed together.
    PageControlMain->addTab(CreateParameterPage(), QStringLiteral("パラメータ(&1)"));
    PageControlMain->addTab(CreateLoadConditionPage(), QStringLiteral("読込条件(&2)"));
    PageControlMain->addTab(CreateAfterPage(), QStringLiteral("終了処理(&3)"));
    PageControlMain->addTab(CreateAttachedFilePage(), QStringLiteral("添付ファイル(&4)"));
    layout->addWidget(PageControlMain, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QAction* a : {ActionConvert, ActionClose}) {
        auto* b = new QToolButton(central);
        b->setObjectName(a == ActionConvert ? QStringLiteral("BtnConvert") : QStringLiteral("BtnClose"));
        // Both buttons show an action, so their enabled state follows UpdateActions without any
        // code for the button itself.
        Gui::SetButtonAction(b, a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(90);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);
    setCentralWidget(central);

    CreateTray();
    // All pages and the tray must exist by now, because the connections take the addresses of
    // their controls.
    ConnectControls();
    Gui::ShowScreenTips(this, QStringLiteral("詳細は F1 キーを押してください。"));
    // A client area of 456 by 538 under the menu. The layouts keep the window from getting smaller
    // than its controls need, also when a page grows (a date range takes a second row).
    resize(QSize(456, 538 + menuBar()->sizeHint().height()).expandedTo(minimumSizeHint()));

    // The callbacks are set once every control exists, since LoadControls writes to all the pages.
    // From here on FLogic can announce a change, and the window follows it.
    FLogic.OnControlsLoaded = [this] { LoadControls(); };
    FLogic.OnProjectFileChanged = [this] { ProjectFileChanged(); };
    FLogic.OnStatus = [this](const QString& text) { statusBar()->showMessage(text); };

    SetTaskTray(false);
    SetTrayIconState(0);
    // The entries have to be in the box before LoadControls selects one of them by its index.
    ComboBoxMailType->addItems(MailTypeNames(QString(), QStringLiteral("から")));
    LoadControls();
    // LoadControls sets the index by program, and that does not emit the activated signal this
    // method hangs on. The hints for the first mail type are therefore set by hand.
    ComboBoxMailTypeChange();
    ProjectFileChanged();
    UpdateActions();
    Gui::SetWindowHelp(this, HelpPage::Main);
    // F1 on a control shows the section about it.
    Gui::SetHelpSection(ComboBoxMailType, QStringLiteral("mail-type"));
    Gui::SetHelpSection(ComboBoxDirectory, QStringLiteral("mail-location"));
    const QString pages[] = {QStringLiteral("parameters"), QStringLiteral("load-condition"),
                             QStringLiteral("after-task"), QStringLiteral("attached-file")};
    // The loop runs to the number of tabs, so a fifth tab would need a fifth name in the table
    // above.
    for (int i = 0; i < PageControlMain->count(); ++i)
        Gui::SetHelpSection(PageControlMain->widget(i), pages[i]);
    // Comes last because a project named on the command line is opened at once and fills the
    // controls through the callbacks set above. An unattended run is only noted here; it begins in
    // OnFirstIdle.
    ProcessCommandLine(arguments);
}

// Members are destroyed before the base class deletes the child widgets, which would leave
// children holding references into a dead FLogic. The steps here cut those ties in time.
// FConvertForm may be null, and delete accepts that.
TFormMain::~TFormMain() {
    // The conversion window uses the save options of the logic, which goes before the children.
    delete FConvertForm.data();
    // The grid's view goes before the logic it watches.
    FLogic.Grid().SetOnChange({});
}

// The window is the parent, so it frees the action. The object name does more than identify it:
// the button names on the parameter page are cut from it. An empty hint or shortcut leaves Qt's
// default in place.
QAction* TFormMain::MakeAction(const char* name, const QString& caption, const QString& hint,
                               const QKeySequence& shortcut) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        TDialogForm::SetHint(a, hint);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    return a;
}

// Works in two halves: first all actions are made, then each gets its handler. An action made
// without a handler in the second half would show in the menus and do nothing.
void TFormMain::CreateActions() {
    ActionCreateNewParam =
        MakeAction("ActionCreateNewParam", QStringLiteral("プロジェクトの新規作成(&N)"),
                   QStringLiteral("プロジェクトの新規作成|プロジェクトを新規に作成します。"),
                   QKeySequence(QStringLiteral("Ctrl+N")));
    ActionOpenSetting =
        MakeAction("ActionOpenSetting", QStringLiteral("プロジェクトを開く(&O)"),
                   QStringLiteral("プロジェクトファイルを開く|プロジェクトファイルを開きます。"),
                   QKeySequence(QStringLiteral("Ctrl+O")));
    ActionSaveSetting = MakeAction(
        "ActionSaveSetting", QStringLiteral("プロジェクトを名前を付けて保存(&A)"),
        QStringLiteral(
            "プロジェクトをファイルに名前を付けて保存する|プロジェクトをファイルに名前を付けて保存します。"));
    ActionSaveOverwrite = MakeAction(
        "ActionSaveOverwrite", QStringLiteral("プロジェクトの上書き保存(&S)"),
        QStringLiteral(
            "プロジェクトをファイルに上書き保存する|プロジェクトをファイルを上書きして保存します。"),
        QKeySequence(QStringLiteral("Ctrl+S")));
    ActionFileSaveParamsOnly = MakeAction("ActionFileSaveParamsOnly", QStringLiteral("パラメータを保存"),
                                          QStringLiteral("パラメータの設定だけをファイルに保存します。"));
    ActionConvert = MakeAction("ActionConvert", QStringLiteral("変換(&Y)"),
                               QStringLiteral("メールの変換処理を実行|メールの変換処理を実行します。"),
                               QKeySequence(QStringLiteral("F5")));
    ActionClose = MakeAction("ActionClose", QStringLiteral("閉じる(&X)"),
                             QStringLiteral("閉じる|Keltraを終了します。"));
    ActionSelectDirectory = MakeAction(
        "ActionSelectDirectory", QStringLiteral("参照(&S)"),
        QStringLiteral(
            "参照|選択されているメールの処理方法にあわせてメールの場所を指定するダイアログが表示します。"));
    ActionInsertParam = MakeAction(
        "ActionInsertParam", QStringLiteral("追加(&I)"),
        QStringLiteral("パラメータを追加|新しいパラメータを追加するためのパラメータ入力画面を表示します。"));
    ActionEditParam =
        MakeAction("ActionEditParam", QStringLiteral("修正(&E)"),
                   QStringLiteral("パラメータを修正|パラメータリストで選択されているパラメータを修正する"
                                  "ためのパラメータ入力画面を表示します。"));
    ActionRemoveParam = MakeAction(
        "ActionRemoveParam", QStringLiteral("削除(&R)"),
        QStringLiteral("パラメータを削除|パラメータリストで選択されているパラメータを削除します。"));
    ActionParamCopy = MakeAction("ActionParamCopy", QStringLiteral("複製(&L)"),
                                 QStringLiteral("パラメータの複製を作成|パラメータの複製を作成します。"));
    ActionUpParam = MakeAction(
        "ActionUpParam", QStringLiteral("上へ(&U)"),
        QStringLiteral(
            "パラメータを上に移動|パラメータリストで選択されているパラメータの順番を上へ移動します。"));
    ActionDownParam = MakeAction(
        "ActionDownParam", QStringLiteral("下へ(&D)"),
        QStringLiteral(
            "パラメータを下に移動|パラメータリストで選択されているパラメータの順番を下へ移動します。"));
    ActionParamSort = MakeAction(
        "ActionParamSort", QStringLiteral("ソート"),
        QStringLiteral(
            "パラメータの出力順序を登録順にする|パラメータの列を、パラメータの順番にあわせて並び替えます。"));
    ActionParamSortEdit =
        MakeAction("ActionParamSortEdit", QStringLiteral("順序変更"),
                   QStringLiteral("パラメータの出力順を変更する|パラメータの列を設定する「パラメータ"
                                  "の出力順序設定画面」を表示します。"));
    ActionInsertSpaceParam =
        MakeAction("ActionInsertSpaceParam", QStringLiteral("空列の追加(&T)"),
                   QStringLiteral("空列の追加|空列を追加するための「空列入力画面」を表示します。"));
    ActionInsertAutoNumberParam =
        MakeAction("ActionInsertAutoNumberParam", QStringLiteral("行番号列の追加(&A)"),
                   QStringLiteral("行番号の列を追加します。"));
    ActionEditParamInMail = MakeAction(
        "ActionEditParamInMail", QStringLiteral("メールからパラメータを登録"),
        QStringLiteral("メールからパラメータを登録|「メールからパラメータ登録画面」を表示します。"));
    ActionParamSelect =
        MakeAction("ActionParamSelect", QStringLiteral("グリッドのパラメータを選択したときのイベント"));
    ActionParamUndo = MakeAction("ActionParamUndo", QStringLiteral("元に戻す"));
    ActionParamRedo = MakeAction("ActionParamRedo", QStringLiteral("やり直す"));
    ActionSettingPop3 = MakeAction("ActionSettingPop3", QStringLiteral("メールサーバーの設定(&M)"),
                                   QStringLiteral("メールを受信するためのメールサーバーの設定を行います。"));
    ActionEmlReceive = MakeAction("ActionEmlReceive", QStringLiteral("メール受信(&R)"));
    ActionSettingPop3ClearLog =
        MakeAction("ActionSettingPop3ClearLog", QStringLiteral("メール受信記録の初期化"),
                   QStringLiteral("メールの受信記録を初期化します。受信済みのメールを再度受信できます。"));
    ActionSettingPop3LogSave = MakeAction("ActionSettingPop3LogSave", QStringLiteral("プロトコルログをとる"),
                                          QStringLiteral("サーバーとのやりとりを記録します。"));
    // The check mark itself is the switch for the protocol log: AddProtocolLog and UpdateActions
    // read it from the action, and no separate flag is kept.
    ActionSettingPop3LogSave->setCheckable(true);
    ActionSettingPop3LogShow =
        MakeAction("ActionSettingPop3LogShow", QStringLiteral("プロトコルログを表示する"),
                   QStringLiteral("サーバーとのやりとりを表示します。"));
    ActionSettingCommon =
        MakeAction("ActionSettingCommon", QStringLiteral("全般設定(&T)"),
                   QStringLiteral("全般設定|Keltra全般の設定を行う「設定画面」を表示します。"));
    ActionSettingProject =
        MakeAction("ActionSettingProject", QStringLiteral("プロジェクトの設定(&P)"),
                   QStringLiteral("プロジェクトの設定|使用中のプロジェクトの設定を行う「プロジェクト"
                                  "の設定画面」を表示します。"));
    ActionSettingAutoExcec = MakeAction(
        "ActionSettingAutoExcec", QStringLiteral("自動実行処理バッチファイルの作成(&B)"),
        QStringLiteral(
            "自動実行処理バッチファイルの作成|自動実行処理バッチファイルを作成するための「自動実行処理バッチ"
            "ファイル作成画面」を表示します。"));
    ActionSettingClear = MakeAction(
        "ActionSettingClear", QStringLiteral("設定の削除(&R)"),
        QStringLiteral("設定を削除|「全般設定」と「関連付け」の設定を削除し、初期状態に戻します。"));
    ActionHelpShowHejp = MakeAction("ActionHelpShowHejp", QStringLiteral("トピックの検索(&H)"),
                                    QStringLiteral("トピックの検索|Keltraのヘルプを表示します。"));
    ActionHelpShowVersion =
        MakeAction("ActionHelpShowVersion", QStringLiteral("バージョン情報(&A)"),
                   QStringLiteral("バージョン情報|Keltraのバージョン情報画面を表示します。"));
    ActionHelpShowDownloadPage =
        MakeAction("ActionHelpShowDownloadPage", QStringLiteral("最新版のダウンロード"),
                   QStringLiteral("Keltraの最新版をダウンロードするページを表示します。"));
    ActionHelpShowVersionUpMailMagazinePage = MakeAction(
        "ActionHelpShowVersionUpMailMagazinePage", QStringLiteral("バージョンアップお知らせメールマガジン"),
        QStringLiteral("Keltraバージョンアップお知らせメールマガジンの登録・解除ページを表示します。"));
    ActionTaskTrayRestore =
        MakeAction("ActionTaskTrayRestore", QStringLiteral("元のサイズに戻す"),
                   QStringLiteral("元のサイズに戻す|ソフトウェアを元のサイズに戻します。"));
    ActionAfterMoveMailDirSelect =
        MakeAction("ActionAfterMoveMailDirSelect", QStringLiteral("参照"),
                   QStringLiteral("移動先フォルダの参照|移動先フォルダを参照します。"));
    // A second close action beside ActionClose, because one action has a single caption and the
    // menus use another one than the button.
    FMenuClose = MakeAction("MenuFileClose", QStringLiteral("閉じる(&C)"),
                            QStringLiteral("閉じる|Keltraを終了します。"));

    using C = TFormMainDialogs;
    // The handlers capture a reference to the member, not to something local, so it still holds
    // when they run long after this method has returned.
    TFormMainLogic& l = FLogic;
    // Ties an action to its command. The command runs inside Run, so an exception ends as a
    // message and does not reach Qt's event loop, and UpdateActions follows even after a failure.
    // Commands connected in this way need no refresh of their own.
    auto on = [this](QAction* a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [this, f] {
            Run(f);
            UpdateActions();
        });
    };
    // Unsaved changes are offered for saving before a new project replaces them.
    on(ActionCreateNewParam, [&l] {
        if (l.CloseQuery())
            l.NewProject();
    });
    on(ActionOpenSetting, [&l] { l.OpenProjectDialog(); });
    on(ActionSaveSetting, [&l] { l.SaveProjectAs(false); });
    on(ActionSaveOverwrite, [&l] { l.SaveOverwriteCommand(); });
    on(ActionFileSaveParamsOnly, [&l] { l.SaveProjectAs(true); });
    on(ActionConvert, [this] { StartConvert(); });
    // Closing is connected directly: closeEvent puts its own question inside Run and refreshes the
    // actions itself when the user stays.
    connect(ActionClose, &QAction::triggered, this, &QWidget::close);
    connect(FMenuClose, &QAction::triggered, this, &QWidget::close);
    on(ActionSelectDirectory, [this] {
        QString path;
        if (!FDialogs->SelectMailSource(FLogic.GetMailType(), ComboBoxDirectory->currentText(), path))
            return;
        // The chosen path goes into the list once only. Setting the text then emits
        // editTextChanged, and that connection stores the path in FLogic.Controls, so it needs no
        // assignment here.
        if (ComboBoxDirectory->findText(path) < 0)
            ComboBoxDirectory->addItem(path);
        ComboBoxDirectory->setEditText(path);
    });
    on(ActionInsertParam, [&l] { l.InsertParam(TOrderedParamString::rtMultiLine); });
    on(ActionEditParam, [&l] { l.EditParam(); });
    on(ActionRemoveParam, [&l] { l.RemoveParam(); });
    on(ActionParamCopy, [&l] { l.CopyParam(); });
    on(ActionUpParam, [&l] { l.UpParam(); });
    on(ActionDownParam, [&l] { l.DownParam(); });
    on(ActionParamSort, [&l] { l.ParamSort(); });
    on(ActionParamSortEdit, [&l] { l.ParamSortEdit(); });
    on(ActionInsertSpaceParam, [&l] { l.InsertParam(TOrderedParamString::rtBlank); });
    on(ActionInsertAutoNumberParam, [&l] { l.InsertParam(TOrderedParamString::rtLineNumber); });
    on(ActionEditParamInMail, [this] {
        // Tests the stored value, which follows the edit text on every change. Without a location
        // the focus goes to the box where it is entered, and no dialog opens.
        if (FLogic.Controls.MailDirectory.isEmpty()) {
            UserInteraction().ShowInformation(QStringLiteral("メールの場所を指定してください。"));
            ComboBoxDirectory->setFocus();
            return;
        }
        FLogic.ParamsFromMail();
    });
    // The empty handler has a purpose: selecting a row triggers this action, and the UpdateActions
    // that follows each command adjusts edit, remove, up and down to the new row.
    on(ActionParamSelect, [] {});
    on(ActionParamUndo, [&l] { l.Undo(); });
    on(ActionParamRedo, [&l] { l.Redo(); });
    on(ActionSettingPop3, [this] { ActionSettingPop3Execute(); });
    // The result that ReceiveMail returns is not used here; problems reported as exceptions have
    // been shown by then.
    on(ActionEmlReceive, [this] { ReceiveMail(); });
    on(ActionSettingPop3ClearLog, [&l] { l.ClearReceiveLog(); });
    on(ActionSettingPop3LogSave, [this] { ActionSettingPop3LogSaveExecute(); });
    on(ActionSettingPop3LogShow, [this] { ActionSettingPop3LogShowExecute(); });
    on(ActionSettingCommon, [this] { OpenLater(C::SettingCommon); });
    on(ActionSettingProject, [this] { FDialogs->EditProjectSettings(FLogic.Project()); });
    on(ActionSettingAutoExcec, [this] { OpenLater(C::SettingAutoExec); });
    on(ActionSettingClear, [this] { OpenLater(C::SettingClear); });
    on(ActionHelpShowHejp, [this] { ShowHelp(); });
    on(ActionHelpShowVersion, [this] { OpenLater(C::About); });
    on(ActionHelpShowDownloadPage, [] {
        // The page name is appended as it stands, so the home page address has to end with a
        // slash.
        UserInteraction().OpenUrl(TkVantorInfo::GetInstance().GetHomePage() + QStringLiteral("download/"));
    });
    on(ActionHelpShowVersionUpMailMagazinePage, [] {
        UserInteraction().OpenUrl(TkVantorInfo::GetInstance().GetHomePage() +
                                  QStringLiteral("mailmagazine/"));
    });
    on(ActionTaskTrayRestore, [this] { RestoreFromTray(); });
    on(ActionAfterMoveMailDirSelect, [this] {
        // The dialog changes the value in FLogic, not the edit field, so the controls are filled
        // again after a choice. A false result leaves them alone.
        if (FLogic.SelectAfterMoveDir())
            LoadControls();
    });
}

void TFormMain::CreateMenus() {
    MenuFile = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    MenuFile->addActions({ActionCreateNewParam, ActionOpenSetting, ActionSaveOverwrite, ActionSaveSetting});
    MenuFile->addSeparator();
    MenuFile->addAction(ActionFileSaveParamsOnly);
    MenuFile->addSeparator();
    MenuFile->addAction(ActionConvert);
    MenuFile->addSeparator();
    MenuFile->addAction(FMenuClose);
    // Seven commands and three separators make ten here. MenuFileClick deletes everything from
    // this position on and puts the recent files there, so a new fixed entry must be added above
    // this line or it vanishes when the menu first opens.
    FMenuFileFixedCount = int(MenuFile->actions().size());
    connect(MenuFile, &QMenu::aboutToShow, this, &TFormMain::MenuFileClick);

    QMenu* param = menuBar()->addMenu(QStringLiteral("パラメータ(&P)"));
    param->setObjectName(QStringLiteral("MenuParam"));
    param->addAction(ActionSelectDirectory);
    param->addSeparator();
    param->addActions({ActionInsertParam, ActionEditParam, ActionRemoveParam, ActionParamCopy});
    param->addSeparator();
    param->addActions({ActionInsertSpaceParam, ActionInsertAutoNumberParam});
    param->addSeparator();
    param->addActions({ActionUpParam, ActionDownParam});
    param->addSeparator();
    param->addActions({ActionParamSort, ActionParamSortEdit});
    param->addSeparator();
    param->addActions({ActionParamUndo, ActionParamRedo});
    param->addSeparator();
    param->addAction(ActionEditParamInMail);

    QMenu* pop3 = menuBar()->addMenu(QStringLiteral("メール受信(&M)"));
    pop3->setObjectName(QStringLiteral("MenuPop3"));
    pop3->addActions({ActionSettingPop3, ActionEmlReceive});
    pop3->addSeparator();
    pop3->addActions({ActionSettingPop3LogSave, ActionSettingPop3LogShow});
    pop3->addSeparator();
    pop3->addAction(ActionSettingPop3ClearLog);
    // Refreshed on opening, so that the entries match the receive settings and the protocol log
    // switch at that moment.
    connect(pop3, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

    QMenu* setting = menuBar()->addMenu(QStringLiteral("設定(&T)"));
    setting->setObjectName(QStringLiteral("MenuSetting"));
    setting->addActions({ActionSettingCommon, ActionSettingProject});
    setting->addSeparator();
    setting->addAction(ActionSettingAutoExcec);
    setting->addSeparator();
    setting->addAction(ActionSettingClear);

    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("MenuHelp"));
    help->addActions({ActionHelpShowHejp, ActionHelpShowVersion});
    help->addSeparator();
    help->addActions({ActionHelpShowDownloadPage, ActionHelpShowVersionUpMailMagazinePage});
}

void TFormMain::CreateToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("ActionToolBar1"));
    bar->setObjectName(QStringLiteral("ActionToolBar1"));
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    QStyle* s = style();
    // The icons are set on the actions and not on tool buttons, so they also appear in the menus.
    // The buttons on the pages ask for text only and do not show them.
    const std::pair<QAction*, QStyle::StandardPixmap> icons[] = {
        {ActionCreateNewParam, QStyle::SP_FileIcon},
        {ActionOpenSetting, QStyle::SP_DialogOpenButton},
        {ActionSaveOverwrite, QStyle::SP_DialogSaveButton},
        {ActionInsertParam, QStyle::SP_FileDialogNewFolder},
        {ActionEditParam, QStyle::SP_FileDialogDetailedView},
        {ActionRemoveParam, QStyle::SP_TrashIcon},
        {ActionEditParamInMail, QStyle::SP_FileDialogContentsView},
        {ActionConvert, QStyle::SP_MediaPlay},
        {ActionEmlReceive, QStyle::SP_ArrowDown},
        {ActionHelpShowHejp, QStyle::SP_MessageBoxQuestion},
    };
    for (const auto& [action, pixmap] : icons)
        action->setIcon(s->standardIcon(pixmap));
    // Here the tool bar makes its buttons; widgetForAction further down finds them only after
    // this.
    bar->addActions({ActionCreateNewParam, ActionOpenSetting, ActionSaveOverwrite});
    bar->addSeparator();
    bar->addActions({ActionInsertParam, ActionEditParam, ActionRemoveParam, ActionEditParamInMail});
    bar->addSeparator();
    bar->addActions({ActionConvert, ActionEmlReceive});
    bar->addSeparator();
    bar->addAction(ActionHelpShowHejp);
    // These two show captions of their own beside the icon.
    const std::pair<QAction*, QString> captioned[] = {
        {ActionEditParamInMail, QStringLiteral("メールからパラメータを登録(&Z)")},
        {ActionEmlReceive, QStringLiteral("メール受信(&G)")}};
    for (const auto& [action, caption] : captioned) {
        // The tool bar makes a QToolButton for a plain action, so the cast holds as long as both
        // actions have been added above. The pointer is used unchecked: an action listed here but
        // not added to the bar would crash at start.
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        Gui::SetButtonAction(button, action, caption);
    }
}

QWidget* TFormMain::CreateTopPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelTop"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    ComboBoxMailType = new QComboBox(panel);
    ComboBoxMailType->setObjectName(QStringLiteral("ComboBoxMailType"));
    ComboBoxMailType->setToolTip(QStringLiteral("メールの形式"));
    ComboBoxMailType->setStatusTip(QStringLiteral("メールの形式"));
    auto* labelType = new QLabel(QStringLiteral("メールの処理方法(&C)"), panel);
    labelType->setObjectName(QStringLiteral("LabelMailType"));
    labelType->setBuddy(ComboBoxMailType);
    ComboBoxDirectory = new QComboBox(panel);
    ComboBoxDirectory->setObjectName(QStringLiteral("ComboBoxDirectory"));
    ComboBoxDirectory->setEditable(true);
    // Pressing Enter in the box adds nothing to its list; entries come from the browse command.
    ComboBoxDirectory->setInsertPolicy(QComboBox::NoInsert);
    // The width follows a minimum of ten characters and not the longest entry, so a long path in
    // the list does not force the window wider.
    ComboBoxDirectory->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxDirectory->setMinimumContentsLength(10);
    auto* labelDir = new QLabel(QStringLiteral("メールの場所(&O)"), panel);
    labelDir->setObjectName(QStringLiteral("LabelDir"));
    labelDir->setBuddy(ComboBoxDirectory);
    auto* select = new QToolButton(panel);
    select->setObjectName(QStringLiteral("BtnSelectDirectory"));
    Gui::SetButtonAction(select, ActionSelectDirectory);
    grid->addWidget(labelType, 0, 0);
    grid->addWidget(ComboBoxMailType, 0, 1, 1, 2);
    grid->addWidget(labelDir, 1, 0);
    grid->addWidget(ComboBoxDirectory, 1, 1);
    grid->addWidget(select, 1, 2);
    grid->setColumnStretch(1, 1);
    return panel;
}

QWidget* TFormMain::CreateLoadConditionPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheetLoadCondition"));
    // Kept so that UpdateActions can disable the whole page in one call while a conversion is
    // open.
    TabSheetLoadCondition = page;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    // Wraps content in a titled group of its own. The stretch shares out the spare height: the
    // date part gets 0 and keeps to its needs, the header filter gets 1 and grows with the window.
    const auto category = [page, layout](const QString& title, QWidget* content, int stretch) {
        auto* group = new QGroupBox(title, page);
        auto* inner = new QVBoxLayout(group);
        inner->setContentsMargins(2, 2, 2, 2);
        // The content was created as a child of the page and moves to the group here, which then
        // frees it.
        content->setParent(group);
        inner->addWidget(content);
        layout->addWidget(group, stretch);
    };
    FrameLoadDate = new TFrameLoadDate(page);
    category(QStringLiteral("日付指定"), FrameLoadDate, 0);
    FrameFilter = new TFrameConfigPop3Filter(page);
    FrameFilter->setObjectName(QStringLiteral("FrameConfigPop3Filter1"));
    FrameFilter->SetConditionCaption(QStringLiteral("読み込むメールをメールのヘッダーで絞り込みます"));
    category(QStringLiteral("ヘッダー指定"), FrameFilter, 1);
    return page;
}

QWidget* TFormMain::CreateParameterPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheetParameter"));
    auto* layout = new QHBoxLayout(page);
    // The grid view works on FLogic's own grid and not on a copy, so the parameter commands change
    // what is shown. This is also the tie that the destructor has to cut.
    FParamGrid = new TGridConvertParam(FLogic.Grid(), page);
    FParamGrid->setObjectName(QStringLiteral("ParamGrid"));
    FParamGrid->setToolTip(QStringLiteral("メールの読み込み条件"));
    FParamGrid->setStatusTip(FParamGrid->toolTip());
    // With this policy Qt builds the pop-up menu from the actions added to the grid, so their
    // order below is the menu's order.
    FParamGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The grid's pop-up menu.
    auto separator = [this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        return s;
    };
    FParamGrid->addActions({ActionInsertParam, ActionEditParam, ActionRemoveParam, ActionInsertSpaceParam,
                            ActionInsertAutoNumberParam, ActionParamCopy, separator(), ActionUpParam,
                            ActionDownParam, separator(), ActionParamUndo, ActionParamRedo});
    // Carries a new selection to UpdateActions by way of the otherwise empty ActionParamSelect.
    connect(FParamGrid, &TGridConvertParam::RowSelected, ActionParamSelect, &QAction::trigger);
    connect(FParamGrid, &QAbstractItemView::doubleClicked, ActionEditParam, [this] {
        // The double click obeys the same rules as the button: with no parameter to edit, or while
        // a conversion is open, nothing happens.
        if (ActionEditParam->isEnabled())
            ActionEditParam->trigger();
    });
    layout->addWidget(FParamGrid, 1);

    auto* buttons = new QWidget(page);
    buttons->setObjectName(QStringLiteral("PanelParamButton"));
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (QAction* a :
         {ActionInsertParam, ActionEditParam, ActionRemoveParam, ActionParamCopy, ActionUpParam,
          ActionDownParam, ActionParamSort, ActionParamSortEdit, ActionParamUndo, ActionParamRedo}) {
        auto* b = new QToolButton(buttons);
        // Cuts "Action" off the name: "ActionUpParam" gives "BtnUpParam".
        b->setObjectName(QStringLiteral("Btn") + a->objectName().mid(6));
        Gui::SetButtonAction(b, a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(b);
    }
    column->addStretch(1);
    CheckBoxParamRepeat = new QCheckBox(QStringLiteral("繰り返し"), buttons);
    CheckBoxParamRepeat->setObjectName(QStringLiteral("CheckBoxParamRepeat"));
    column->addWidget(CheckBoxParamRepeat);
    layout->addWidget(buttons);
    return page;
}

QWidget* TFormMain::CreateAfterPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheetAfterCondition"));
    // Like the load-condition page, kept so that it can be disabled as a whole during a
    // conversion.
    TabSheetAfterCondition = page;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("変換処理を終了したときに行う処理を設定します"), page));

    // On two lines, so that the page fits the window's first width.
    CheckBoxAfterMoveMail = new QCheckBox(
        QStringLiteral("変換処理を行ったメールを移動する\n(EMLファイルとテキストファイルのみ)"), page);
    CheckBoxAfterMoveMail->setObjectName(QStringLiteral("CheckBoxAfterMoveMail"));
    layout->addWidget(CheckBoxAfterMoveMail);
    auto* move = new QGridLayout;
    move->setContentsMargins(20, 0, 0, 0);
    ComboBoxAfterMoveType = new QComboBox(page);
    ComboBoxAfterMoveType->setObjectName(QStringLiteral("ComboBoxAfterMoveType"));
    // The index is stored as AfterMoveType, so the order counts. Entry 0 is the only one that
    // needs a target folder, and ComboBoxAfterMoveTypeChange shows the folder row for it alone.
    ComboBoxAfterMoveType->addItems({QStringLiteral("指定したフォルダに移動する"),
                                     QStringLiteral("ごみ箱に移動する"), QStringLiteral("削除する")});
    move->addWidget(ComboBoxAfterMoveType, 0, 0, 1, 3);
    LabelAfterMailDir = new QLabel(QStringLiteral("移動先フォルダ"), page);
    EditAfterMailDir = new QLineEdit(page);
    EditAfterMailDir->setObjectName(QStringLiteral("EditAfterMailDir"));
    LabelAfterMailDir->setBuddy(EditAfterMailDir);
    BtnAfterMoveMailDirSelect = new QToolButton(page);
    BtnAfterMoveMailDirSelect->setObjectName(QStringLiteral("BtnAfterMoveMailDirSelect"));
    BtnAfterMoveMailDirSelect->setDefaultAction(ActionAfterMoveMailDirSelect);
    move->addWidget(LabelAfterMailDir, 1, 0);
    move->addWidget(EditAfterMailDir, 1, 1);
    move->addWidget(BtnAfterMoveMailDirSelect, 1, 2);
    move->setColumnStretch(1, 1);
    layout->addLayout(move);

    CheckBoxAfterSort = new QCheckBox(QStringLiteral("CSVを並び替える"), page);
    CheckBoxAfterSort->setObjectName(QStringLiteral("CheckBoxAfterSort"));
    layout->addWidget(CheckBoxAfterSort);
    auto* keys = new QGridLayout;
    keys->setContentsMargins(20, 0, 0, 0);
    const QString labels[] = {QStringLiteral("最優先されるキー"), QStringLiteral("2番目に優先されるキー"),
                              QStringLiteral("3番目に優先されるキー")};
    // Builds the rows for three sort keys. The arrays count from 0 and the object names from 1, so
    // the first key's button is BtnAfterSortKeySelect[0] with the name "BtnAfterSortKeySelect1".
    for (int i = 0; i < 3; ++i) {
        StaticTextAfterKey[i] = new QLabel(page);
        StaticTextAfterKey[i]->setObjectName(QStringLiteral("StaticTextAfterKey%1").arg(i + 1));
        StaticTextAfterKey[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Wide enough for a three-letter column name, so that the row keeps its shape when another
        // key is chosen.
        StaticTextAfterKey[i]->setMinimumWidth(
            fontMetrics().horizontalAdvance(QStringLiteral("XFD列(なし)")));
        BtnAfterSortKeySelect[i] = new QPushButton(QStringLiteral("..."), page);
        BtnAfterSortKeySelect[i]->setObjectName(QStringLiteral("BtnAfterSortKeySelect%1").arg(i + 1));
        BtnAfterSortKeySelect[i]->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("....")) +
                                                  16);
        ComboBoxAfterSortOrder[i] = new QComboBox(page);
        ComboBoxAfterSortOrder[i]->setObjectName(QStringLiteral("ComboBoxAfterSortOrder%1").arg(i + 1));
        // Index 0 is ascending and 1 descending; that index is what goes into SortOrders.
        ComboBoxAfterSortOrder[i]->addItems({QStringLiteral("昇順"), QStringLiteral("降順")});
        ComboBoxAfterSortOrder[i]->setToolTip(
            QStringLiteral("「昇順」を選択すると、数値の小さい順、アルファベット順、または日付の古い順に並べ"
                           "替えられます。"));
        keys->addWidget(new QLabel(labels[i], page), i, 0);
        keys->addWidget(StaticTextAfterKey[i], i, 1);
        keys->addWidget(BtnAfterSortKeySelect[i], i, 2);
        keys->addWidget(ComboBoxAfterSortOrder[i], i, 3);
    }
    keys->setColumnStretch(1, 1);
    layout->addLayout(keys);

    CheckBoxAfterExitOutlook = new QCheckBox(QStringLiteral("Outlookを終了する"), page);
    CheckBoxAfterExitOutlook->setObjectName(QStringLiteral("CheckBoxAfterExitOutlook"));
    CheckBoxAfterExitOutlook->setToolTip(QStringLiteral("起動しているOutlookを終了する"));
    layout->addWidget(CheckBoxAfterExitOutlook);
    layout->addStretch(1);
    return page;
}

QWidget* TFormMain::CreateAttachedFilePage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheetAttachedFile"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("添付ファイルの処理を設定します"), page));
    // The check box decides whether the folder row below it is seen at all;
    // CheckBoxAttachedFileClick shows and hides the three controls together.
    CheckBoxAttachedFile = new QCheckBox(QStringLiteral("添付ファイルをフォルダーに保存する"), page);
    CheckBoxAttachedFile->setObjectName(QStringLiteral("CheckBoxAttachedFile"));
    layout->addWidget(CheckBoxAttachedFile);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 0, 0);
    LabelAttachedFileSaveDir = new QLabel(QStringLiteral("保存先フォルダー"), page);
    EditAttachedFileSaveDir = new QLineEdit(page);
    EditAttachedFileSaveDir->setObjectName(QStringLiteral("EditAttachedFileSaveDir"));
    LabelAttachedFileSaveDir->setBuddy(EditAttachedFileSaveDir);
    BtnAttachedFileSaveDir = new QPushButton(QStringLiteral("参照"), page);
    BtnAttachedFileSaveDir->setObjectName(QStringLiteral("BtnAttachedFileSaveDir"));
    row->addWidget(LabelAttachedFileSaveDir);
    row->addWidget(EditAttachedFileSaveDir, 1);
    row->addWidget(BtnAttachedFileSaveDir);
    layout->addLayout(row);
    layout->addStretch(1);
    return page;
}

void TFormMain::CreateTray() {
    PopupMenuTaskTray = new QMenu(this);
    PopupMenuTaskTray->setObjectName(QStringLiteral("PopupMenuTaskTray"));
    // The tray menu uses the window's own actions, so the convert entry is greyed out along with
    // the button during a conversion.
    PopupMenuTaskTray->addActions({ActionTaskTrayRestore, ActionConvert});
    PopupMenuTaskTray->addSeparator();
    PopupMenuTaskTray->addAction(FMenuClose);
    FTray->SetContextMenu(PopupMenuTaskTray);
    // Goes through the action, so a double click does exactly what the restore entry of the menu
    // does.
    FTray->SetOnDoubleClick([this] { ActionTaskTrayRestore->trigger(); });
}

void TFormMain::ConnectControls() {
    // Refers to the member of FLogic, so the handlers below can keep the reference after this
    // method ends.
    TFormMainControls& c = FLogic.Controls;
    // Control changes go into the logic's values; while the controls are filled from them, nothing.
    auto store = [this](auto f) {
        // Returns a handler that takes whatever arguments the signal has and passes them to f.
        // While FLoading is set it does nothing, which keeps LoadControls from writing half-filled
        // controls back. Otherwise the actions are refreshed after every stored value.
        return [this, f](auto... args) {
            if (FLoading)
                return;
            f(args...);
            UpdateActions();
        };
    };
    // Qt reports -1 when no entry is selected; it is stored as 0, so MailTypeIndex is never
    // negative.
    connect(ComboBoxMailType, &QComboBox::currentIndexChanged, this,
            store([&c](int i) { c.MailTypeIndex = std::max(i, 0); }));
    // The hints follow a choice by the user here; the constructor sets the first ones itself.
    connect(ComboBoxMailType, &QComboBox::activated, this, [this] { ComboBoxMailTypeChange(); });
    connect(ComboBoxDirectory, &QComboBox::editTextChanged, this,
            store([&c](const QString& t) { c.MailDirectory = t; }));
    connect(FrameLoadDate, &TFrameLoadDate::Changed, this, store([this, &c] {
                // The date frame supplies a whole condition, and assigning it replaces the filter
                // rules as well. They are saved first and put back afterwards, or a change of the
                // date would replace the header filter.
                const std::vector<TFilterRuleItem> rules = c.LoadCondition.GetFilterRules();
                c.LoadCondition = *FrameLoadDate->GetDateCondition();
                c.LoadCondition.SetFilterRules(rules);
            }));
    connect(FrameFilter, &TFrameConfigPop3Filter::RulesChanged, this,
            store([this, &c] { c.LoadCondition.SetFilterRules(FrameFilter->GetRules()); }));
    connect(CheckBoxParamRepeat, &QCheckBox::toggled, this, store([&c](bool on) { c.ParamRepeat = on; }));
    // The clicked signal comes from the user alone, not from setChecked. The controls that depend
    // on this box are therefore adjusted a second time in LoadControls; the same goes for the sort
    // and attachment boxes below.
    connect(CheckBoxAfterMoveMail, &QCheckBox::clicked, this, store([this, &c](bool on) {
                c.AfterMoveMail = on;
                CheckBoxAfterMoveMailClick();
            }));
    connect(ComboBoxAfterMoveType, &QComboBox::activated, this, store([this, &c](int i) {
                c.AfterMoveType = i;
                // The value is stored first, then the folder row is shown or hidden to match the
                // new entry.
                ComboBoxAfterMoveTypeChange();
            }));
    connect(EditAfterMailDir, &QLineEdit::textChanged, this,
            store([&c](const QString& t) { c.AfterMoveDir = t; }));
    connect(CheckBoxAfterSort, &QCheckBox::clicked, this, store([this, &c](bool on) {
                c.Sort = on;
                CheckBoxAfterSortClick();
            }));
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value, since the loop variable is gone when the button is
        // clicked. The key is chosen in a dialog and stored by FLogic, so this handler does not go
        // through store; it redraws just the one text, and only after a choice was made.
        connect(BtnAfterSortKeySelect[i], &QPushButton::clicked, this, [this, i] {
            Run([this, i] {
                if (FLogic.SelectSortKey(i))
                    ShowSortKey(i);
            });
        });
        connect(ComboBoxAfterSortOrder[i], &QComboBox::activated, this,
                store([&c, i](int order) { c.SortOrders[size_t(i)] = order; }));
    }
    connect(CheckBoxAfterExitOutlook, &QCheckBox::toggled, this,
            store([&c](bool on) { c.ExitOutlook = on; }));
    connect(CheckBoxAttachedFile, &QCheckBox::clicked, this, store([this, &c](bool on) {
                c.AttachedFile = on;
                CheckBoxAttachedFileClick();
            }));
    connect(EditAttachedFileSaveDir, &QLineEdit::textChanged, this,
            store([&c](const QString& t) { c.AttachedFileDir = t; }));
    // Works like the folder choice for moved mails: FLogic keeps the new path and the controls are
    // filled from it again.
    connect(BtnAttachedFileSaveDir, &QPushButton::clicked, this, [this] {
        Run([this] {
            if (FLogic.SelectAttachedFileDir())
                LoadControls();
        });
    });
}

// The place where exceptions from a command become messages. Nothing tells the caller about a
// failure, and the code after the call runs on; callers that need an answer therefore preset a
// variable to the failed value and let the command overwrite it. Exceptions of other types pass
// through.
void TFormMain::Run(const std::function<void()>& command) {
    try {
        command();
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
    } catch (const std::exception& e) {
        UserInteraction().ShowError(QString::fromLocal8Bit(e.what()));
    }
}

// Copies every value of FLogic.Controls into its control. A new setting needs a line here as well
// as a connection in ConnectControls; with only one of the two, the screen and the stored value
// drift apart.
void TFormMain::LoadControls() {
    const TFormMainControls& c = FLogic.Controls;
    // Setting the controls emits the same change signals as the user's input. The flag makes the
    // store handlers ignore them until everything is filled.
    FLoading = true;
    ComboBoxMailType->setCurrentIndex(c.MailTypeIndex);
    ComboBoxDirectory->setEditText(c.MailDirectory);
    CheckBoxParamRepeat->setChecked(c.ParamRepeat);
    FrameLoadDate->SetDateCondition(c.LoadCondition);
    // The rules travel inside the load condition but are shown in a frame of their own, so both
    // frames are filled from the one value.
    FrameFilter->SetRules(c.LoadCondition.GetFilterRules());
    CheckBoxAfterMoveMail->setChecked(c.AfterMoveMail);
    ComboBoxAfterMoveType->setCurrentIndex(c.AfterMoveType);
    EditAfterMailDir->setText(c.AfterMoveDir);
    CheckBoxAfterSort->setChecked(c.Sort);
    for (int i = 0; i < 3; ++i) {
        ComboBoxAfterSortOrder[i]->setCurrentIndex(c.SortOrders[size_t(i)]);
        ShowSortKey(i);
    }
    CheckBoxAfterExitOutlook->setChecked(c.ExitOutlook);
    CheckBoxAttachedFile->setChecked(c.AttachedFile);
    EditAttachedFileSaveDir->setText(c.AttachedFileDir);
    FLoading = false;
    // Setting a check mark by program emits no clicked signal, so the dependent controls are
    // shown, hidden or enabled by hand. These calls read the controls and have to come after they
    // are filled.
    CheckBoxAfterMoveMailClick();
    CheckBoxAfterSortClick();
    CheckBoxAttachedFileClick();
    UpdateActions();
}

void TFormMain::ProjectFileChanged() {
    setWindowTitle(FLogic.Caption(AppTitle()));
}

void TFormMain::ComboBoxMailTypeChange() {
    // Returns two texts, of which the window uses the second for the location box and the browse
    // command.
    const auto [help, hint] = MailTypeLocationHint(FLogic.GetMailType());
    (void)help;
    ComboBoxDirectory->setToolTip(hint);
    ComboBoxDirectory->setStatusTip(hint);
    ActionSelectDirectory->setStatusTip(hint);
}

void TFormMain::CheckBoxAfterMoveMailClick() {
    const bool on = CheckBoxAfterMoveMail->isChecked();
    ComboBoxAfterMoveType->setEnabled(on);
    // With the box ticked, the chosen action decides about the folder row; without it the row is
    // hidden whatever is chosen. The choice itself stays visible but greyed out.
    if (on) {
        ComboBoxAfterMoveTypeChange();
    } else {
        LabelAfterMailDir->setVisible(false);
        EditAfterMailDir->setVisible(false);
        BtnAfterMoveMailDirSelect->setVisible(false);
    }
}

void TFormMain::ComboBoxAfterMoveTypeChange() {
    const int kind = ComboBoxAfterMoveType->currentIndex();
    // With no entry selected the folder row stays as it is.
    if (kind < 0)
        return;
    for (QWidget* w :
         std::initializer_list<QWidget*>{LabelAfterMailDir, EditAfterMailDir, BtnAfterMoveMailDirSelect})
        w->setVisible(kind == 0);
}

void TFormMain::CheckBoxAfterSortClick() {
    const bool on = CheckBoxAfterSort->isChecked();
    for (int i = 0; i < 3; ++i) {
        StaticTextAfterKey[i]->setEnabled(on);
        // Covers the moment of the click; UpdateActions runs afterwards and also asks whether the
        // column dialog is built before it leaves these buttons enabled.
        BtnAfterSortKeySelect[i]->setEnabled(on);
        ComboBoxAfterSortOrder[i]->setEnabled(on);
    }
}

void TFormMain::ShowSortKey(int key) {
    // FLogic words the text, so this works equally after a choice and after a project was loaded.
    StaticTextAfterKey[size_t(key)]->setText(FLogic.SortKeyText(key));
}

void TFormMain::CheckBoxAttachedFileClick() {
    const bool on = CheckBoxAttachedFile->isChecked();
    LabelAttachedFileSaveDir->setVisible(on);
    EditAttachedFileSaveDir->setVisible(on);
    BtnAttachedFileSaveDir->setVisible(on);
}

// Sets the enabled state in two passes. The first works it out afresh from the logic and from
// which dialogs are built; the second takes away what may not happen during a conversion. It keeps
// no state, so it can be called after any change, and is.
void TFormMain::UpdateActions() {
    using C = TFormMainDialogs;
    const TFormMainLogic::TParamActions p = FLogic.GetParamActions();
    // Adding and editing need the parameter editor, so they depend on it; remove, copy, up and
    // down work without a dialog and follow the logic alone.
    const bool editor = FDialogs->IsBuilt(C::ParamEdit);
    ActionInsertParam->setEnabled(editor);
    ActionInsertSpaceParam->setEnabled(editor);
    ActionInsertAutoNumberParam->setEnabled(editor);
    ActionEditParam->setEnabled(editor && p.Edit);
    ActionRemoveParam->setEnabled(p.Remove);
    ActionParamCopy->setEnabled(p.Copy);
    ActionUpParam->setEnabled(p.Up);
    ActionDownParam->setEnabled(p.Down);
    ActionParamUndo->setEnabled(p.Undo);
    ActionParamRedo->setEnabled(p.Redo);
    ActionParamSort->setEnabled(p.Sort);
    ActionParamSortEdit->setEnabled(p.Order && FDialogs->IsBuilt(C::ParamOrderEdit));
    ActionEditParamInMail->setEnabled(FDialogs->IsBuilt(C::ParamsFromMail));
    ActionSelectDirectory->setEnabled(FDialogs->IsBuilt(C::MailSource));
    ActionConvert->setEnabled(FDialogs->IsBuilt(C::Convert));
    ActionSettingPop3->setEnabled(FDialogs->IsBuilt(C::Pop3Setting));
    // Needs both a receive setup that FLogic accepts and the receive dialog.
    ActionEmlReceive->setEnabled(FLogic.IsReceiveEnabled() && FDialogs->IsBuilt(C::Pop3Receive));
    ActionSettingPop3ClearLog->setEnabled(FDialogs->IsBuilt(C::Pop3ClearLog));
    ActionSettingPop3LogSave->setEnabled(FDialogs->IsBuilt(C::Pop3LogSave));
    // The protocol log can be shown only while it is being recorded.
    ActionSettingPop3LogShow->setEnabled(FDialogs->IsBuilt(C::Pop3LogShow) &&
                                         ActionSettingPop3LogSave->isChecked());
    ActionSettingCommon->setEnabled(FDialogs->IsBuilt(C::SettingCommon));
    ActionSettingProject->setEnabled(FDialogs->IsBuilt(C::SettingProject));
    ActionSettingAutoExcec->setEnabled(FDialogs->IsBuilt(C::SettingAutoExec));
    ActionSettingClear->setEnabled(FDialogs->IsBuilt(C::SettingClear));
    ActionHelpShowVersion->setEnabled(FDialogs->IsBuilt(C::About));
    // The key buttons need the column dialog and a ticked sort box. This overrides what
    // CheckBoxAfterSortClick set.
    const bool sortKeys = FDialogs->IsBuilt(C::SortColumn) && CheckBoxAfterSort->isChecked();
    for (QPushButton* b : BtnAfterSortKeySelect)
        b->setEnabled(sortKeys);

    // While a conversion window is open, nothing may change what its run was built from, and no
    // second run may start (window messages run during a run).
    const bool idle = !FConverting;
    ActionCreateNewParam->setEnabled(idle);
    ActionOpenSetting->setEnabled(idle);
    // These actions keep the result of the first pass and lose it only during a conversion. That
    // works because the first pass sets each of them anew: with the editor built,
    // ActionInsertParam is switched on there and off here while converting, and at the next call
    // after the run it stays on. An action listed here but not set above would never come back.
    for (QAction* a : {ActionInsertParam, ActionEditParam, ActionRemoveParam, ActionParamCopy, ActionUpParam,
                       ActionDownParam, ActionParamSort, ActionParamSortEdit, ActionInsertSpaceParam,
                       ActionInsertAutoNumberParam, ActionEditParamInMail, ActionParamUndo, ActionParamRedo,
                       ActionSelectDirectory, ActionConvert, ActionEmlReceive})
        a->setEnabled(idle && a->isEnabled());
    // Inputs have no condition of their own, so they follow the conversion alone.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ComboBoxMailType, ComboBoxDirectory, TabSheetLoadCondition, TabSheetAfterCondition, FParamGrid})
        w->setEnabled(idle);
}

void TFormMain::OpenLater(TFormMainDialogs::TCommand command) {
    FDialogs->Open(command, FLogic.GetProjectFile());
}

// ---- POP3

void TFormMain::ActionSettingPop3Execute() {
    // Stays false when the command throws, and then the controls are not filled again.
    bool changed = false;
    Run([&] { changed = FLogic.EditReceiveSettings(); });
    if (changed)
        LoadControls();
    UpdateActions();
}

int TFormMain::ReceiveMail() {
    // The value returned when receiving ends in an exception; otherwise the result of FLogic
    // replaces it.
    int result = 2;
    Run([&] { result = FLogic.ReceiveMail([this](const QString& text, bool) { AddProtocolLog(text); }); });
    return result;
}

void TFormMain::AddProtocolLog(const QString& text) {
    // A line is kept only while recording is on and the log window exists; otherwise it is dropped
    // without a message.
    if (ActionSettingPop3LogSave->isChecked() && FPop3EventLog)
        FPop3EventLog->AddLine(text);
}

void TFormMain::ActionSettingPop3LogSaveExecute() {
    // Each switch starts over: the old window and its lines are deleted, and switching on makes an
    // empty one. Deleting a null pointer is allowed, so the first switch needs no test.
    delete FPop3EventLog;
    FPop3EventLog = ActionSettingPop3LogSave->isChecked() ? new TFormPop3EventLog(this) : nullptr;
    UpdateActions();
}

void TFormMain::ActionSettingPop3LogShowExecute() {
    // Makes an empty log window when there is none yet, so the calls below always have one.
    if (!FPop3EventLog)
        FPop3EventLog = new TFormPop3EventLog(this);
    FPop3EventLog->show();
    FPop3EventLog->raise();
}

void TFormMain::ShowHelp() {
    Platform::ShowHelpPage(HelpPage::Contents);
}

TFormConvert* TFormMain::ConvertForm() const {
    return FConvertForm;
}

void TFormMain::SetConverting(bool converting) {
    // The flag and the controls change together. Code that sets the flag must clear it on every
    // way out, or the project stays locked.
    FConverting = converting;
    UpdateActions();
}

void TFormMain::ConvertStarted() {
    SetTrayIconState(1);
}

void TFormMain::ConvertEnded(bool failed) {
    // The finished or failed image stays until the conversion window closes; ConvertFinished then
    // goes back to the normal one.
    SetTrayIconState(failed ? 3 : 2);
}

// Sets up a conversion, shows its window and runs it to the end. Returns 1 when the run was
// started and 0 when it never began. The optional runDate comes from an unattended run and
// replaces the project's date for this run alone; the command in the window passes none.
int TFormMain::StartConvert(const TLoadMailCondition* runDate) {
    // Locks the project before anything is prepared, because window messages are handled during
    // the set-up and could otherwise change it or start a second run.
    SetConverting(true);
    if (FConvertForm) {
        UserInteraction().ShowError(QStringLiteral(
            "変換処理は実行されています。\nこのエラーはバグです。\n作者まで連絡していただけると喜びます。"));
        // The lock stays on here: it belongs to the window that is already open, and
        // ConvertFinished releases it.
        return 0;
    }
    std::unique_ptr<TConvertRun> run;
    std::unique_ptr<TSettingFile> project;
    // A run of the project that ended part way is finished or undone first, and a "前回の続き" date it
    // moved holds here too, so this run does not convert its mails again.
    const TRunRecord::TResolved resolved = TRunRecord::ResolveProject(FLogic.GetProjectFile());
    if (resolved.Continued)
        AdoptContinuedCondition(*resolved.Continued);
    try {
        // Builds a separate settings object out of the current project. A run date is applied to
        // that object, so the values shown in the window do not change.
        project = FLogic.MakeSettingFile();
        if (runDate)
            TConvertRun::ApplyRunDate(*project, *runDate);
        // Lives to the end of the try block, so the normal cursor is back before the conversion
        // window appears, and also after an exception.
        const auto wait = Utility::VclUtils::CreateCursorHourGlass();
        run = std::make_unique<TConvertRun>(*project, FLogic.GetProjectFile());
    } catch (const Exception& e) {
        // The project is declared outside the try block so that it can be used here. It is null
        // when making it was what failed, and then the message goes without the extra line.
        UserInteraction().ShowError(e.Message() + (project ? SourceProblemLine(*project) : QString()));
        SetConverting(false);
        return 0;
    }
    // Window messages ran while the run was set up: a close then leaves nothing to run in.
    if (FClosed) {
        // A close during the set-up found no conversion window to wait for and went through at
        // once, so the run is dropped and the lock released.
        SetConverting(false);
        return 0;
    }
    auto* form = new TFormConvert(this, std::move(run), FDialogs->CreateConvertDialogs(nullptr));
    // Set before the window is shown or run, so that a close during the run finds it in
    // closeEvent.
    FConvertForm = form;
    form->SetNotes(resolved.Lines());
    form->SetSaveParam(&FLogic.CsvSaveParam());
    form->SetConfigProject([this] { FDialogs->EditProjectSettings(FLogic.Project()); });
    // All callbacks have to be in place before Run, which reports its start and end from inside
    // the call.
    form->OnStarted = [this] { ConvertStarted(); };
    form->OnEnded = [this](bool failed) { ConvertEnded(failed); };
    form->OnFinished = [this](TFormConvert* f) { ConvertFinished(f); };
    // Gives up the lock as soon as the run allows it, while its window may still be open. FAutoRun
    // is null in an ordinary run.
    form->OnUnattendedReleaseLock = [this] {
        if (FAutoRun)
            FAutoRun->UnlockMutex();
    };
    // The run did not save. Its status is kept, and EndAutoExec drops the parameters, so the
    // program goes on without closing itself.
    form->OnUnattendedEnded = [this](int code) {
        FExitCode = code;
        EndAutoExec();
    };
    // In the tray the run goes on in a hidden window that comes back with the others.
    // A minimised program (started with "/minimize" where there is no tray) stays so.
    if (FInTaskTray)
        FHiddenForms.append(form);
    else if (isMinimized())
        form->showMinimized();
    else
        form->show();
    // Returns only when the conversion has ended; meanwhile messages are handled, and the window
    // may close and free itself. For that reason form is not used after this line.
    form->Run();
    return 1;
}

// Moves the starting date of the window forward to the one a run has reached, never back. With 1
// May shown and 8 May reached, both the window and the project take 8 May. With 10 May shown, or
// with another kind of date chosen on either side, nothing changes.
void TFormMain::AdoptContinuedCondition(const TLoadMailCondition& ran) {
    TLoadMailCondition& shown = FLogic.Controls.LoadCondition;
    if (ran.LoadDateType == TLoadMailCondition::ldtContinue && shown.LoadDateType == ran.LoadDateType &&
        ran.LoadDateFrom.Value() > shown.LoadDateFrom.Value()) {
        shown.SetFromDate(ran.LoadDateFrom);
        // The project holds a condition of its own beside the control values, and it may be null.
        // Both are moved, so that they agree.
        if (TLoadMailCondition* held = FLogic.Project().GetLoadCondition())
            held->SetFromDate(ran.LoadDateFrom);
    }
}

// The conversion window calls this when it closes. The form still exists here and its results can
// be read, but the main window forgets it now. For a run without user, or one the user ended by
// closing the program, this is also where the program stops.
void TFormMain::ConvertFinished(TFormConvert* form) {
    // A "前回の続き" date the run moved forward in the project file holds in the window too, so that
    // saving the project later does not put the old date back.
    if (const TLoadMailCondition* ran = form->ConvertRun().GetContinuedCondition())
        AdoptContinuedCondition(*ran);
    // Cleared before any closing below, since closeEvent and the recent-files menu take a set
    // pointer for a conversion in progress.
    FConvertForm = nullptr;
    // A window hidden in the tray is on the list of those to bring back, and a closed one must not
    // stay there.
    FHiddenForms.removeAll(form);
    SetConverting(false);
    SetTrayIconState(0);
    // Asked before EndAutoExec, which frees the parameters this answer comes from.
    const bool unattended = TAutoExecParam::GetInstance().IsAutoExec();
    if (unattended) {
        FExitCode = form->GetExitCode();
        EndAutoExec();
    }
    // Makes up for the close that closeEvent put off while the conversion window was open.
    if (FQuitRequested)
        FormClose();
    // The main window's own close event was ignored or never came, so nothing else would end the
    // event loop. The status goes to exec and from there to RunMainWindow.
    if (unattended || FQuitRequested)
        QCoreApplication::exit(FExitCode);
}

// Carries out the run asked for with "-a": it prepares, opens the project in the window and starts
// the conversion. True means that the conversion ran, and ConvertFinished then deals with the end.
// False means that none was carried out; FExitCode holds the reason, and the window stays open
// unless it was closed.
bool TFormMain::RunAutoExec() {
    FAutoRun = std::make_unique<TUnattendedRun>();
    // With windows the mail is received in the receive window, which shows its progress and can be
    // cancelled.
    FAutoRun->SetReceiver([this](TMailReveiveConfig& settings, std::function<void()> onUidlRecorded) {
        // The outcome joins two answers of the receive dialog: its return value and the flag it
        // sets through the pointer.
        TUnattendedRun::TReceiveOutcome outcome;
        outcome.Result = FDialogs->ReceiveMail(
            settings, [this](const QString& text, bool) { AddProtocolLog(text); }, onUidlRecorded,
            &outcome.UidlRecordFailed);
        return outcome;
    });
    FAutoRun->SetLockWaiter([this](Platform::TRunLock& lock) { return WaitForRunLock(lock); });
    TSettingFile project;
    try {
        // May wait for another run inside WaitForRunLock, and so may handle window messages, a
        // close among them.
        FExitCode = FAutoRun->Prepare(project);
    } catch (const TUnattendedRun::EWaitClosed&) {
        // Closed while another run held the lock: nothing of this run has happened, and the
        // program ends as one that was interrupted.
        FExitCode = TUnattendedRun::Interrupted;
        EndAutoExec();
        // Tells OnFirstIdle that the program is ending, so it does not open the last project any
        // more.
        FClosed = true;
        QCoreApplication::exit(FExitCode);
        return false;
    }
    if (FExitCode == TConvertRun::Done) {
        const TAutoExecParam& params = TAutoExecParam::GetInstance();
        // The load condition points into the parameter instance, which therefore has to stay until
        // EndAutoExec. A project that cannot be opened stops here, before any conversion is set
        // up.
        if (OpenProject(params.GetProjectFile()) && StartConvert(params.GetLoadCondition()) == 1)
            return true;
        // Closed while the project was read or the run set up (the session ended): no run began.
        FExitCode = FClosed ? TConvertRun::RunFailed : TConvertRun::BadProject;
    }
    // Reached when the preparation or the start failed: the lock is given up so that other runs
    // can go on, though this window may stay open.
    EndAutoExec();
    return false;
}

// Waits for another unattended run without freezing the window. A timer tries the lock four times
// a second inside an event loop of its own, which ends when the lock is held, when the try throws,
// when the box is cancelled or when the window is closed. Returns whether the lock is held.
bool TFormMain::WaitForRunLock(Platform::TRunLock& lock) {
    const QString waiting = QStringLiteral("ほかの自動実行が終わるのを待っています。");
    // Nothing may change the project meanwhile, nor start a run; the tray's menu stays open to it.
    SetConverting(true);
    statusBar()->showMessage(waiting);
    FTray->SetIcon(TrayImage(0), AppTitle() + QStringLiteral(" - ") + waiting);
    QMessageBox box(QMessageBox::Information, AppTitle(),
                    waiting + QStringLiteral("\nキャンセルすると、この自動実行は行いません。"), QMessageBox::Cancel,
                    this);
    box.setObjectName(QStringLiteral("BoxWaitForRunLock"));
    box.setInformativeText(TAutoExecParam::GetInstance().GetProjectFile());
    box.setWindowModality(Qt::WindowModal);
    // In the tray the box waits hidden and comes back with the other windows.
    if (FInTaskTray)
        FHiddenForms.append(&box);
    else if (isMinimized())
        box.showMinimized();
    else
        box.show();

    QEventLoop loop;
    // Lets closeEvent reach the loop. It points to a local object, so it has to be null again
    // before this method returns.
    FWaitLoop = &loop;
    bool held = false;
    std::exception_ptr failure;
    QTimer poll;
    poll.setInterval(250);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        try {
            held = lock.TryLock();
        } catch (...) {
            // An exception must not pass through Qt's event loop. It is kept here and thrown again
            // once the loop has ended and the window is back in order.
            failure = std::current_exception();
        }
        if (held || failure)
            loop.quit();
    });
    // Cancel finishes the box and ends the loop with held still false.
    connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    FWaitLoop = nullptr;
    // The box is a local object, and the list of windows to restore must not keep its address.
    FHiddenForms.removeAll(&box);
    statusBar()->clearMessage();
    SetTrayIconState(0);
    SetConverting(false);
    // Comes after the clean-up, so the caller gets the error with the tray icon and the lock of
    // the project already reset.
    if (failure)
        std::rethrow_exception(failure);
    return held;
}

// Ends the unattended state from whichever path gets there first. The lock may have been given up
// earlier through OnUnattendedReleaseLock, so UnlockMutex has to bear a second call. The test
// covers the case that no unattended run was made.
void TFormMain::EndAutoExec() {
    TAutoExecParam::FreeInstance();
    if (FAutoRun)
        FAutoRun->UnlockMutex();
}

void TFormMain::MenuFileClick() {
    // A copy of the list, so removing entries from the menu does not shift the positions the loop
    // runs over.
    const QList<QAction*> actions = MenuFile->actions();
    for (qsizetype i = FMenuFileFixedCount; i < actions.size(); ++i) {
        MenuFile->removeAction(actions[i]);
        // Deleted later and not at once, because the menu may still be handling an event of the
        // old entry.
        actions[i]->deleteLater();
    }
    QAction* separator = MenuFile->addSeparator();
    separator->setParent(MenuFile);
    const QStringList recent = TAppIni::GetInstance().GetRecentFiles();
    for (int i = 0; i < recent.size(); ++i) {
        // The number is the access key: the first file reads "&0." followed by its path and opens
        // with 0. From the eleventh entry on, only the first digit works as the key.
        auto* item = new QAction(QStringLiteral("&%1.%2").arg(i).arg(recent[i]), MenuFile);
        item->setObjectName(QStringLiteral("MenuRecent%1").arg(i));
        item->setToolTip(recent[i]);
        item->setStatusTip(recent[i]);
        // These entries are made here and unknown to UpdateActions, so they need their own block
        // against opening a project during a conversion.
        item->setEnabled(!FConvertForm);
        // Passes the position and not the path. The menu is built anew each time it opens, which
        // keeps the positions in step with the stored list.
        connect(item, &QAction::triggered, this, [this, i] {
            Run([this, i] { FLogic.OpenRecent(i); });
            UpdateActions();
        });
        MenuFile->addAction(item);
    }
}

bool TFormMain::OpenProject(const QString& path) {
    // Stays false when opening throws; Run has then shown the message already.
    bool opened = false;
    Run([&] { opened = FLogic.OpenProject(path); });
    UpdateActions();
    return opened;
}

void TFormMain::ProcessCommandLine(const QStringList& arguments) {
    if (arguments.isEmpty())
        return;
    // The switch counts only as the first argument. Its parameters are parsed and kept for
    // OnFirstIdle; any other command line is searched for a project file.
    if (arguments.first() == QLatin1String("-a"))
        TAutoExecParam::Parse(arguments.mid(1));
    else
        OpenProjectFromCommandLine(arguments);
}

void TFormMain::OpenProjectFromCommandLine(const QStringList& arguments) {
    for (const QString& a : arguments) {
        const QFileInfo info(a);
        // The ending is compared in capitals, so "Orders.klx" and "ORDERS.KLX" both match, while a
        // folder of such a name is refused. Switches like "/minimize" have no such ending and are
        // passed over. Only the first match is opened, even if opening it fails.
        if (info.suffix().toUpper() == QLatin1String("KLX") && info.isFile()) {
            OpenProject(a);
            return;
        }
    }
}

// ---- task tray

void TFormMain::SetTaskTray(bool inTray) {
    // The flag and the icon change together: the icon is there only while the program sits in the
    // tray.
    FInTaskTray = inTray;
    FTray->SetVisible(inTray);
}

void TFormMain::SetTrayIconState(int state) {
    FTrayIconState = state;
    // The texts are plain char strings and are read as UTF-8. Each is appended to the title, so
    // state 1 gives the title followed by " - 変換中 -"; state 0 shows the title alone.
    static const char* const suffixes[] = {"", " - 変換中 -", " - 変換終了 -", " - エラー -"};
    FTray->SetIcon(TrayImage(state), AppTitle() + QString::fromUtf8(suffixes[std::clamp(state, 0, 3)]));
}

void TFormMain::HideAllForms() {
    // Remembers the windows it hid, so that RestoreFromTray brings back those and no others.
    FHiddenForms = Gui::HideTopLevelWindows();
}

void TFormMain::RestoreFromTray() {
    // The list is emptied as it is handed over, so a later restore does not show the same windows
    // again. FInTaskTray is still set at this point, which keeps changeEvent from sending the
    // window straight back to the tray.
    Gui::RestoreWindows(this, std::exchange(FHiddenForms, {}));
    SetTaskTray(false);
}

// ---- events

void TFormMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Reacts only to being minimised, and only once: when the window is in the tray already,
    // further state changes are left alone.
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || FInTaskTray)
        return;
    // Without a tray the window stays an ordinary minimised window; the setting itself is kept.
    if (TAppIni::GetInstance().InTaskTray && FTray->IsAvailable()) {
        // Set before the delayed hiding, so a second state change in between finds the flag and
        // does not start another one.
        SetTaskTray(true);
        // Hiding inside the state change confuses some window managers; do it right after.
        QTimer::singleShot(0, this, [this] { HideAllForms(); });
    }
}

bool TFormMain::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The layout has just taken in a change of what the controls need (a date range shown, a
    // project opened): a window it made larger goes back to its size as far as they now allow.
    if (event->type() == QEvent::LayoutRequest && FNormalSize.isValid() && isVisible() &&
        windowState() == Qt::WindowNoState) {
        // FNormalSize is the size the user last had. If it was 560 high and a date range pushed
        // the window to 600, it goes back to 560 once the range is hidden again. If the controls
        // still need 580, it stops there.
        const QSize normal = FNormalSize.expandedTo(minimumSize());
        if (normal.width() < width() || normal.height() < height())
            resize(normal.boundedTo(size()));
    }
    return handled;
}

void TFormMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (windowState() != Qt::WindowNoState)
        return;
    // Grown to the least size the controls need is the layout's doing, not the user's.
    const QSize now = event->size(), old = event->oldSize();
    // A growth that ends exactly at the minimum is taken for the layout's work and not recorded:
    // from 456 to 500 with a minimum of 500 keeps 456. Shrinking to 500, or growing to 520, is
    // recorded. The first event has no valid old size and always counts. Width and height are
    // judged apart, since the layout may push only one of them.
    if (!(old.isValid() && old.width() < now.width() && now.width() == minimumWidth()))
        FNormalSize.setWidth(now.width());
    if (!(old.isValid() && old.height() < now.height() && now.height() == minimumHeight()))
        FNormalSize.setHeight(now.height());
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window is shown again each time it comes back from the tray; its size and the start-up
    // work belong to the first time alone.
    if (FShown)
        return;
    FShown = true;
    ApplyStoredWindowSize();
    // A timer of zero waits until the event loop runs. An unattended run started right here would
    // run inside the show call, before exec has begun.
    QTimer::singleShot(0, this, [this] { OnFirstIdle(); });
}

// Applies the size kept by the last FormClose, if the user wants that. The stored number of
// screens tells whether the desk has changed since.
void TFormMain::ApplyStoredWindowSize() {
    const TAppIni& settings = TAppIni::GetInstance();
    if (!settings.RestoreWindowSize)
        return;
    int height = settings.WindowHeight;
    int width = settings.WindowWidth;
    if (QGuiApplication::screens().size() != settings.FWindowMonitors) {
        // With another number of screens the stored size may no longer fit, so it is cut to the
        // main screen: 2500 by 1000 on a screen of 1920 by 1080 becomes 1920 by 1000. With the
        // same number it is used as stored.
        const QSize screen = UserInteraction().PrimaryScreenSize();
        height = std::min(height, screen.height());
        width = std::min(width, screen.width());
    }
    resize(width, height);
}

// Decides what happens once the window is up. An unattended run comes first, and when it was
// carried out or the window was closed, nothing else is done. Otherwise the last project is
// opened, provided that the user wants it, no project is open yet and the file still exists.
void TFormMain::OnFirstIdle() {
    if ((TAutoExecParam::GetInstance().IsAutoExec() && RunAutoExec()) || FClosed)
        return;
    const TAppIni& settings = TAppIni::GetInstance();
    if (settings.RestoreParamFile && FLogic.GetProjectFile().isEmpty() &&
        QFileInfo(settings.LastParamFile).isFile())
        OpenProject(settings.LastParamFile);
}

// Handles a close in order of what is going on: a wait for another run, a close already under way,
// unsaved changes, an open conversion window, and last the plain case. All but the last ignore the
// event, and the end comes later or not at all.
void TFormMain::closeEvent(QCloseEvent* event) {
    // Closed while the unattended run waits for another run: the run ends, having done nothing.
    if (FWaitLoop) {
        event->ignore();
        // Ends the loop in WaitForRunLock as if the box had been cancelled. The window itself
        // stays until RunAutoExec leaves the program.
        FWaitLoop->quit();
        return;
    }
    // The user has already been asked and the conversion window is closing; another click must not
    // bring up the question again.
    if (FQuitRequested && FConvertForm) {
        event->ignore();
        return;
    }
    // Stays false when the question or the saving it offers throws, so the window is kept open and
    // the changes are not lost.
    bool close = false;
    Run([&] { close = FLogic.CloseQuery(); });
    if (!close) {
        event->ignore();
        UpdateActions();
        return;
    }
    if (FConvertForm) {
        // The conversion window closes first (a run stops before its next mail); the program ends
        // when it has.
        FQuitRequested = true;
        event->ignore();
        // The flag above is set before this call because the window may finish within it, and
        // ConvertFinished reads the flag to end the program.
        FConvertForm->close();
        return;
    }
    // Closed from the tray (its menu, or the end of the session) the window was hidden already, and
    // Qt ends the program only when a window on screen closes.
    const bool fromTray = !isVisible();
    // Writes the settings while the window still has its size and state. It comes only after every
    // reason to stay open has been ruled out.
    FormClose();
    FClosed = true;
    event->accept();
    if (fromTray)
        QCoreApplication::quit();
}

void TFormMain::FormClose() {
    TAppIni& settings = TAppIni::GetInstance();
    // Without an open project the file remembered from an earlier session is kept.
    if (!FLogic.GetProjectFile().isEmpty())
        settings.LastParamFile = FLogic.GetProjectFile();
    settings.FWindowMonitors = int(QGuiApplication::screens().size());
    // A minimised or maximised window does not have the size the user set, so the stored one is
    // left unchanged.
    if (!isMinimized() && !isMaximized()) {
        settings.WindowHeight = height();
        settings.WindowWidth = width();
    }
    // The reference settings points into the instance freed here, so it must not be used after
    // this line. An error while freeing is shown as a message and does not escape from the close
    // event.
    Run([] { TAppIni::FreeInstance(); });
    SetTaskTray(false);
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    // Accepts every kind of link at this stage; the drop sorts out what is a file on this machine.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
    // A dropped project or mail would change what the running conversion was built from, so it is
    // left unaccepted.
    if (FConvertForm)
        return;
    QStringList names;
    // Links to anything but local files are passed over without a message, and the list may end up
    // empty.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names.append(url.toLocalFile());
    Run([&] { FLogic.DropFiles(names); });
    UpdateActions();
    event->acceptProposedAction();
}

// ---- program entry

bool HasMinimizeSwitch(const QStringList& arguments) {
    // Takes the word after a single slash or dash, in capitals or not, at any position:
    // "/minimize" and "-Minimize" count, "--minimize" does not, because a dash is left over after
    // the first character is cut.
    for (const QString& a : arguments)
        if ((a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('-'))) &&
            a.mid(1).compare(QLatin1String("minimize"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Runs the program with its main window and returns the exit status for the process. The helpers
// that must outlast the window are made before the try block, so they are still there when a
// handler shows an error.
int RunMainWindow(const QStringList& arguments) {
    // Without a display the window would wait unseen for ever.
    if (Gui::RefuseWithoutDisplay(QStringLiteral(
            "画面がないため、ウィンドウを開けません。画面なしで変換するには -a を指定してください。")))
        return 2;
    TQtUserInteraction ui;
    // Makes ui the one that UserInteraction hands out. It is declared after ui and so ends before
    // it, which leaves no moment with a dangling object.
    TScopedUserInteraction scope(&ui);
    // Qt's own dialogs (file dialogs, standard buttons) speak Japanese when the translation is installed.
    QTranslator translator;
    // The translator is a local object that has to live as long as dialogs can appear, which is
    // why it belongs to this function and not to the try block.
    Gui::InstallQtTranslation(translator);

    // "-a" starts an unattended run at the first idle moment; "/minimize" with it also puts the
    // windows into the tray (kept in the settings).
    const bool unattended = !arguments.isEmpty() && arguments.first() == QLatin1String("-a");
    int code = 0;
    try {
        // Has to come before the window is shown: showMinimized leads to changeEvent, which reads
        // this setting to decide between the tray and the task bar.
        if (unattended && HasMinimizeSwitch(arguments))
            TAppIni::GetInstance().InTaskTray = true;
        // The constructor already opens a project named in the arguments, before the window is on
        // the screen.
        TFormMain form(std::make_unique<TFormMainDialogs>(), std::make_unique<TTaskTrayIcon>(), arguments);
        // A session that ends (SIGTERM) closes the window as the user would.
        const Gui::TCloseOnTerminate closeOnTerminate(&form);
        if (HasMinimizeSwitch(arguments))
            form.showMinimized();
        else
            form.show();
        // Returns when the window is closed or when the unattended run calls exit with its status.
        code = QApplication::exec();
        // An unattended run stopped by the signal before its CSV was complete ends by it, as it
        // does without a display; after that the signal waited for the after-tasks.
        if (unattended && Gui::TCloseOnTerminate::Terminated())
            Gui::TCloseOnTerminate::EndBySignal();
        // A plain close ends the loop with 0 and would hide the result of an earlier unattended
        // run, so the window's own status is used then. A status other than 0 from the loop is
        // kept.
        if (code == 0)
            code = form.GetExitCode();
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
        if (unattended)
            code = TConvertRun::BadProject;
    }
    // The window has been destroyed with the end of the try block, so nothing uses the two
    // instances any more when they are freed.
    TAutoExecParam::FreeInstance();
    TAppIni::FreeInstance();
    return code;
}
