#include "TWindowProgram.h"

#include "Help.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QWidget>

#include <cstdio>

namespace Gui {

bool RefuseWithoutDisplay(const QString& message) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return true;
}

bool RefuseWithoutDisplayNamed(const QString& programName) {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    std::fprintf(
        stderr, "%s\n",
        QStringLiteral(
            "画面がないため、ウィンドウを開けません。%1 は画面のあるデスクトップで起動してください。")
            .arg(programName)
            .toLocal8Bit()
            .constData());
    return true;
}

void InstallQtTranslation(QTranslator& translator) {
    if (translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

namespace {
const char* const kHelpSection = "keltraHelpSection";
}

void SetWindowHelp(QWidget* window, const QString& page) {
    auto* help = new QAction(window);
    help->setObjectName(QStringLiteral("ActionHelpF1"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(help, &QAction::triggered, window, [window, page] {
        QString section;
        for (QWidget* w = QApplication::focusWidget(); w && section.isEmpty() && w != window;
             w = w->parentWidget())
            section = w->property(kHelpSection).toString();
        Platform::ShowHelpPage(section.isEmpty() ? page : page + QLatin1Char('#') + section);
    });
    window->addAction(help);
}

void SetHelpSection(QWidget* widget, const QString& anchor) {
    widget->setProperty(kHelpSection, anchor);
}

QList<QPointer<QWidget>> HideTopLevelWindows() {
    QList<QPointer<QWidget>> hidden;
    for (QWidget* w : QApplication::topLevelWidgets())
        // The tray icon is a window of its own on X11; hidden, it leaves an empty slot in the tray.
        if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog) &&
            !w->inherits("QSystemTrayIconSys")) {
            hidden.append(w);
            w->hide();
        }
    return hidden;
}

void RestoreWindows(QWidget* main, const QList<QPointer<QWidget>>& hidden) {
    main->show();
    for (qsizetype i = hidden.size() - 1; i >= 0; --i)
        if (hidden[i])
            hidden[i]->show();
    QCoreApplication::processEvents();
    if (main->isMinimized())
        main->showNormal();
    main->raise();
    main->activateWindow();
}

} // namespace Gui
