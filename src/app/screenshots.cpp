// Renders the main program's windows and dialogs, filled with the example project, into PNG files:
//   keltramain_screenshots <folder>
#include "MemoryOutlook.h"
#include "TFormAbout.h"
#include "TFormAutoExec.h"
#include "TFormConvert.h"
#include "TFormConvertDialogs.h"
#include "TFormCsvSortFieldSelect.h"
#include "TFormEditParamOrder.h"
#include "TFormErrorMailLog.h"
#include "TFormMain.h"
#include "TFormOutlookSelectDir.h"
#include "TFormParamEdit.h"
#include "TFormParamMailEdit.h"
#include "TFormSaveCSVDialog.h"
#include "TFormSetting.h"
#include "TFormSettingClear.h"
#include "TFormSettingProject.h"
#include "TFormSpaceParamEdit.h"
#include "TOutlookParser.h"
#include "TSettingFile.h"
#include "TTaskTrayIcon.h"
#include "Tappini.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeWidget>

#include <cstdio>

namespace {

// The folder of the pictures, set once in main before the first Save. Nothing here creates it, so
// it must exist already or no picture can be written.
QDir g_out;
// Never cleared once set: one picture that cannot be written turns the exit status into 1, while
// the remaining ones are still made.
bool g_failed = false;

// Runs the pending events between showing and grabbing, so the layout and the first painting are
// done before the picture is taken. The window stays visible afterwards, which lets a caller
// change its state and save it again.
void Save(QWidget& w, const QString& name) {
    w.show();
    QApplication::processEvents();
    const QString file = g_out.filePath(name + QStringLiteral(".png"));
    if (!w.grab().save(file)) {
        std::fprintf(stderr, "%s: 書き込めません\n", qPrintable(file));
        g_failed = true;
    }
}

// Every page of every page control, one picture each.
void SavePages(QWidget& w, const QString& name, const char* pagesName) {
    // The lookup goes by Qt object name and its result is used without a test, so pagesName must
    // name a tab widget inside w.
    auto* pages = w.findChild<QTabWidget*>(QString::fromLatin1(pagesName));
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // The first page takes the bare name and the others count from 2: three pages of
        // TFormAutoExec would give TFormAutoExec, TFormAutoExec-2 and TFormAutoExec-3.
        Save(w, i == 0 ? name : name + QStringLiteral("-%1").arg(i + 1));
    }
}

} // namespace

// One main window serves the whole sequence. Later dialogs take it as their parent although they
// live on the stack; being declared after it, they are destroyed before it, so the parent never
// deletes them a second time. Keep that order when adding a dialog.
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "使い方: keltramain_screenshots <フォルダ>\n");
        return 2;
    }
    // The user's settings and recent list stay untouched.
    QTemporaryDir config;
    // Must come before anything looks up the configuration folder. The temporary folder is
    // declared ahead of the application and the windows, so it is removed only after they are
    // gone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keltra"));
    Gui::SetProgram(QStringLiteral("Keltra メール自動データベース変換ソフト"), QStringLiteral("keltramain"));
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    // Qt's own dialogs speak Japanese as in the program.
    QTranslator translator;
    // Without the translation the run goes on, and Qt's own texts stay in English.
    if (translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);

    // KELTRA_EXAMPLES has to be a string literal, since it is joined to the file name at compile
    // time.
    const QString example = QStringLiteral(KELTRA_EXAMPLES "/orders.KLX");
    TFormMain form(std::make_unique<TFormMainDialogs>(), std::make_unique<TTaskTrayIcon>(), {example});
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControlMain"));
    const char* const names[] = {"TFormMain", "TFormMain-LoadCondition", "TFormMain-AfterTask",
                                 "TFormMain-AttachedFile"};
    // The page number indexes names, so the control may have at most four pages; a fifth needs an
    // entry of its own first.
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        Save(form, QString::fromLatin1(names[i]));
    }

    // The example's run, and the dialogs of its save.
    if (form.StartConvert() != 1 || !form.ConvertForm())
        return 1;
    {
        TFormConvert& convert = *form.ConvertForm();
        convert.resize(1100, 480);
        Save(convert, QStringLiteral("TFormConvert"));
        TFormSaveCSVDialog existing(&convert);
        existing.SetFileName(QStringLiteral("/home/yamada/ドキュメント/注文一覧.csv"));
        existing.SetSaveMode(1);
        existing.SetMakeBackup(true);
        Save(existing, QStringLiteral("TFormSaveCSVDialog"));
        const std::unique_ptr<QFileDialog> file =
            MakeCsvFileDialog(&convert, QDir::current().filePath(QStringLiteral("注文一覧.csv")), 1);
        Save(*file, QStringLiteral("SaveTextFileDialog1"));
        // The main window's settings are locked while a conversion window is open.
        convert.close();
    }
    // processEvents does not carry out deleteLater while no event loop is running, so those
    // deletions are sent by hand. This stands after the block because the two dialogs in it are
    // children of the conversion window and must be gone before it is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The date frame with its widest choice, a range.
    pages->setCurrentIndex(1);
    // click() emits clicked as a user's click does; setChecked would emit only the toggled signal.
    form.findChild<QCheckBox*>(QStringLiteral("CheckBoxLoadDate"))->click();
    auto* type = form.findChild<QComboBox*>(QStringLiteral("ComboBoxLoadDateType"));
    type->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
    // slots connected to it are reached by emitting it here.
    emit type->activated(2);
    Save(form, QStringLiteral("TFormMain-LoadCondition-Range"));

    TSettingFile project;
    project.Load(example);
    const std::vector<TOrderedParamString>& params = project.Params();

    TFormParamEdit edit(&form);
    // Needs at least one parameter in the example project.
    edit.SetParam(params.front());
    SavePages(edit, QStringLiteral("TFormParamEdit"), "PageControl");
    TFormSpaceParamEdit space(&form, TOrderedParamString::rtLineNumber);
    Save(space, QStringLiteral("TFormSpaceParamEdit"));

    TFormParamMailEdit mailEdit(&form);
    mailEdit.AppendParams(params);
    mailEdit.SetMailLines(
        {QStringLiteral("山田 太郎 様"), QString(),
         QStringLiteral("この度はオンラインショップをご利用いただき、誠にありがとうございます。"), QString(),
         QStringLiteral("【ご注文番号】20261201-0001"), QStringLiteral("【お名前】山田 太郎"),
         QStringLiteral("【数量】3")});
    Save(mailEdit, QStringLiteral("TFormParamMailEdit"));

    TFormEditParamOrder order(&form);
    order.SetList(params);
    Save(order, QStringLiteral("TFormEditParamOrder"));

    // The sort-column chooser of the after-task page, its second column chosen.
    QStringList fieldNames;
    for (const TOrderedParamString& p : params)
        fieldNames.append(p.GetFieldName());
    TFormCsvSortFieldSelect sortColumn(&form, fieldNames);
    sortColumn.setWindowTitle(QStringLiteral("終了処理ソート列の選択"));
    sortColumn.SetSelectedColumn(1);
    Save(sortColumn, QStringLiteral("TFormCsvSortFieldSelect"));

    TFormSettingProject settings(&form);
    // Set before LoadFromProject, which hands the project's values to the dialog.
    project.UseErrorMail = true;
    settings.LoadFromProject(project);
    SavePages(settings, QStringLiteral("TFormSettingProject"), "PageControl1");
    auto* errorPages = settings.findChild<QTabWidget*>(QStringLiteral("PageControlErrorMail"));
    // SavePages left the outer control on its last page, and the inner pages are shot there. Index
    // 0 is skipped, so the names begin with i = 1 as TFormSettingProject-4-2.
    for (int i = 1; i < errorPages->count(); ++i) {
        errorPages->setCurrentIndex(i);
        Save(settings, QStringLiteral("TFormSettingProject-4-%1").arg(i + 1));
    }
    TFormErrorMailLog log(&settings);
    log.SetLogText(QStringLiteral("220 smtp.example.jp ESMTP\r\nEHLO localhost\r\n250 OK"));
    Save(log, QStringLiteral("TFormErrorMailLog"));

    TFormAutoExec wizard(&form);
    wizard.SetProjectFile(example);
    SavePages(wizard, QStringLiteral("TFormAutoExec"), "PageControl1");

    {
        TFormSetting common(&form, QStringLiteral("Keltraファイル"), QStringLiteral(".KLX"),
                            &TAppIni::GetInstance());
        SavePages(common, QStringLiteral("TFormSetting"), "PageControl1");
    }
    {
        TFormSettingClear clear(&form, QStringLiteral(".KLX"), TAppIni::GetInstance().GetFileName());
        Save(clear, QStringLiteral("TFormSettingClear"));
        TFormAbout about(&form);
        Save(about, QStringLiteral("TFormAbout"));
    }

    using namespace OutlookApi::Memory;
    auto server = std::make_shared<TMemServer>();
    TScopedServer scoped(server);
    auto store = server->nameSpace->AddStore(QStringLiteral("個人用フォルダ"));
    auto inbox = store->AddFolder(QStringLiteral("受信トレイ"));
    auto orders = inbox->AddFolder(QStringLiteral("注文メール"));
    for (int i = 1; i <= 3; ++i) {
        auto mail = orders->AddMail(QStringLiteral("【茶の葉オンラインショップ】ご注文ありがとうございます"));
        mail->senderName = QStringLiteral("茶の葉オンラインショップ");
        mail->body = QStringLiteral("山田 太郎 様\r\n\r\nこの度はご利用いただき、誠にありがとうございます。");
        // Gives the mails distinct times: 1, 2 and 3 December 2026, each at 10:15.
        mail->receivedTime = TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, i), QTime(10, 15)));
    }
    store->AddFolder(QStringLiteral("送信済みアイテム"));
    server->running = true;
    {
        TFormOutlookSelectDir outlook(&form, *GetOutlook());
        outlook.FillTree();
        auto* tree = outlook.findChild<QTreeWidget*>(QStringLiteral("TreeViewFolder"));
        // Follows the order of the AddFolder calls: first store, its first folder, then that
        // folder's first subfolder. Adding another folder ahead of them would select a different
        // one.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
        Save(outlook, QStringLiteral("TFormOutlookSelectDir"));
        outlook.findChild<QPushButton*>(QStringLiteral("BtnViewMail"))->click();
        Save(outlook.Preview(), QStringLiteral("TFormOutlookSelectDirMail"));
    }
    // Comes after the block, because the dialog was given a reference to the object from
    // GetOutlook, and before scoped and server are destroyed on return.
    ReleaseOutlook();
    // 0 means that each picture was saved; 1 that one could not be written, as when the example's
    // conversion did not start; 2 is kept for wrong arguments.
    return g_failed ? 1 : 0;
}
