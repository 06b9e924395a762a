// Renders the sending program's window into PNG files in the folder given as the argument: after a
// send, and after a failure with a message of several lines. The main program has a TFormMain of
// its own, so the files carry the program's name.
#include "TFormMain.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

namespace {

bool Save(sender::TFormMain& form, const QString& folder, const QString& name) {
    form.show();
    form.adjustSize();
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!form.grab().save(path)) {
        std::fprintf(stderr, "%s を保存できません。\n", path.toUtf8().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(sender::kApplicationTitle);
    if (argc != 2) {
        std::fprintf(stderr, "使い方: relvox_screenshots <フォルダ>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    {
        sender::TFormMain form{QString()};
        form.SetProgress(3);
        form.SetStatus(QStringLiteral("メールを送信しました。"));
        ok = Save(form, folder, QStringLiteral("TFormMain-relvox")) && ok;
    }
    {
        sender::TFormMain form{QString()};
        form.SetProgress(2);
        form.SetStatus(QStringLiteral("SMTPサーバの接続に失敗しました。\nメールサーバー smtp.example.jp:587 "
                                      "に接続できません。(Connection refused)"));
        ok = Save(form, folder, QStringLiteral("TFormMain-relvox-error")) && ok;
    }
    return ok ? 0 : 1;
}
