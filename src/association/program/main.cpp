// Assoctra: registers or removes the file association its job file asks for. Always ends with 0;
// success and failure are told in message boxes.
#include "TFormAssoctraMain.h"
#include "TQtUserInteraction.h"
#include "WindowHelpers.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Assoctra"));
    QApplication::setOrganizationName(QStringLiteral("Orbanis"));
    Gui::SetProgram(QStringLiteral("Assoctra  関連づけ設定ソフト"), QStringLiteral("keltramain"));
    TQtUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    try {
        TFormAssoctraMain form(app.arguments().mid(1));
        form.show();
        app.exec();
    } catch (const std::exception& e) {
        ui.ShowWarning(QString::fromLocal8Bit(e.what()), QString());
    } catch (...) {
        ui.ShowWarning(QString(), QString());
    }
    return 0;
}
