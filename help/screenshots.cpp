// Renders a help page as a help viewer shows it into a PNG file:
//   help_screenshots <folder>
#include <QApplication>
#include <QDir>
#include <QTextBrowser>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "使い方: help_screenshots <フォルダ>\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // A page that cannot be written does not stop the loop. The failure is kept for the exit code,
    // which becomes 1, while 2 means a wrong argument count.
    int status = 0;
    for (const char* page : {"index", "main"}) {
        QTextBrowser browser;
        browser.resize(820, 1000);
        // KELTRA_HELP_PAGES has to be a string literal, since the compiler joins it to the file
        // pattern.
        browser.setSource(QUrl::fromLocalFile(QStringLiteral(KELTRA_HELP_PAGES "/%1.html").arg(page)));
        browser.show();
        // Handles the events queued by show() before grab() renders the widget.
        QApplication::processEvents();
        const QString file = out.filePath(QStringLiteral("help-%1.png").arg(page));
        if (!browser.grab().save(file)) {
            std::fprintf(stderr, "%s: 書き込めません\n", qPrintable(file));
            status = 1;
        }
    }
    return status;
}
