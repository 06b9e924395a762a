// Renders the association window, as a job for ".KLX" asks for it, into <folder>/TFormAssoctraMain.png.
#include "TFormAssoctraMain.h"
#include "Tassoctra.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Gui::SetProgram(QStringLiteral("Assoctra  関連づけ設定ソフト"), QStringLiteral("keltramain"));
    if (argc != 2)
        return 2;
    QTemporaryDir tmp;
    // A private data home, so the window shows "no association" whatever this machine has.
    qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toUtf8());
    const QString job = tmp.filePath(QStringLiteral("job.ini"));
    TAssoctra::WriteRegisterFile(job, QStringLiteral("/usr/local/lib/keltra/keltramain"), QStringLiteral(".KLX"),
                                 QStringLiteral("Keltra プロジェクト"), QStringLiteral("/usr/local/lib/keltra/keltramain"),
                                 0, false);
    TFormAssoctraMain form({job});
    form.show();
    form.StartupIdle();
    QApplication::processEvents();
    return form.grab().save(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("TFormAssoctraMain.png"))) ? 0 : 1;
}
