// F1 in a window: the window's page, or the section of the control that has the focus; a word when
// the pages are not installed.
#include "HelpTestSupport.h"
#include "Paths.h"
#include "TWindowProgram.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

void App() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

TEST(WindowHelpTest, F1OpensTheWindowsPageAtTheSectionOfTheFocusedControl) {
    App();
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    QTemporaryDir programs;
    Platform::SetProgramDirForTesting(programs.path());
    QWidget window;
    auto* plain = new QLineEdit(&window);
    auto* page = new QWidget(&window);
    auto* inner = new QLineEdit(page);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(plain);
    layout->addWidget(page);
    Gui::SetWindowHelp(&window, QStringLiteral("main.html"));
    Gui::SetHelpSection(page, QStringLiteral("parameters"));

    // Not installed: the user learns where the pages were looked for.
    const QString missing = programs.path() + QStringLiteral("/help/main.html");
    EXPECT_EQ(HelpOpened(ui, [&] { PressF1(plain); }),
              (QStringLiteral("ヘルプが見つかりません。\n") + missing).toStdString());

    QDir(programs.path()).mkpath(QStringLiteral("help"));
    QFile file(missing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(HelpOpened(ui, [&] { PressF1(plain); }), HelpUrl(QStringLiteral("main.html")));
    // A control inside a section, however deep, opens that section.
    EXPECT_EQ(HelpOpened(ui, [&] { PressF1(inner); }), HelpUrl(QStringLiteral("main.html#parameters")));
    Platform::SetProgramDirForTesting(QString());
}

} // namespace
