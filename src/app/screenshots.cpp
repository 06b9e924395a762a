// Renders the main program's windows, filled with the example project, into PNG files:
//   keltramain_screenshots <folder>
#include "TFormConvert.h"
#include "TFormConvertDialogs.h"
#include "TFormMain.h"
#include "TFormSaveCSVDialog.h"
#include "TTaskTrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "使い方: keltramain_screenshots <フォルダ>\n");
        return 2;
    }
    // The user's settings and recent list stay untouched.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keltra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Keltra メール自動データベース変換ソフト"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Qt's own dialogs speak Japanese as in the program.
    QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
    auto save = [&out](QWidget& w, const char* name) {
        QApplication::processEvents();
        const QString file = out.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (w.grab().save(file))
            return true;
        std::fprintf(stderr, "%s: 書き込めません\n", qPrintable(file));
        return false;
    };

    TFormMain form(std::make_unique<TFormMainDialogs>(), std::make_unique<TTaskTrayIcon>(),
                   {QStringLiteral(KELTRA_EXAMPLES "/orders.KLX")});
    form.show();
    QApplication::processEvents();
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControlMain"));
    const char* const names[] = {"TFormMain", "TFormMain-LoadCondition", "TFormMain-AfterTask",
                                 "TFormMain-AttachedFile"};
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabEnabled(i))
            continue;
        pages->setCurrentIndex(i);
        if (!save(form, names[i]))
            return 1;
    }

    // The example's run, and the dialogs of its save.
    if (form.StartConvert() != 1 || !form.ConvertForm())
        return 1;
    TFormConvert& convert = *form.ConvertForm();
    convert.resize(1100, 480);
    if (!save(convert, "TFormConvert"))
        return 1;
    TFormSaveCSVDialog existing(&convert);
    existing.SetFileName(QStringLiteral("/home/yamada/ドキュメント/注文一覧.csv"));
    existing.SetSaveMode(1);
    existing.SetMakeBackup(true);
    existing.show();
    if (!save(existing, "TFormSaveCSVDialog"))
        return 1;
    const std::unique_ptr<QFileDialog> file =
        MakeCsvFileDialog(&convert, QDir::current().filePath(QStringLiteral("注文一覧.csv")), 1);
    file->show();
    return save(*file, "SaveTextFileDialog1") ? 0 : 1;
}
