// Renders the main program's windows, filled with the example project, into PNG files:
//   keltramain_screenshots <folder>
#include "TFormMain.h"
#include "TTaskTrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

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
        QApplication::processEvents();
        const QString file = out.filePath(QString::fromLatin1(names[i]) + QStringLiteral(".png"));
        if (!form.grab().save(file)) {
            std::fprintf(stderr, "%s: 書き込めません\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
