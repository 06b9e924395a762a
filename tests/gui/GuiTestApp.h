#pragma once
// The one widget application of the gui test program, made by whichever test needs it first.
#include <QApplication>

inline void EnsureGuiApp() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}
