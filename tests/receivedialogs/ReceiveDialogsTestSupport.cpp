/*
 * Makes the program's single QApplication before the first test runs and replaces line edit text
 * by simulated keystrokes.
 */
#include "ReceiveDialogsTestSupport.h"

#include <QTest>

QApplication& TestApp() {
    // Static, because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "receivedialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

namespace {
class TAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TestApp(); }
};
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TAppEnvironment);
} // namespace

void TypeInto(QWidget* parent, const char* name, const QString& text) {
    auto* edit = Child<QLineEdit>(parent, name);
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}
