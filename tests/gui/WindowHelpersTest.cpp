// Where windows open, buttons that carry actions, screen tips and the programs' icons.
#include "WindowHelpers.h"
#include "../support/WidgetChecks.h"
#include "GuiTestApp.h"
#include "ProgramIcon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(WindowHelpersTest, AWindowCentredOnAnOwnerAtTheScreensEdgeOpensWholeOnTheScreen) {
    EnsureGuiApp();
    // A 500 by 300 window centred on the 200 by 150 owner at the top left corner would begin 150
    // pixels left of the screen and 75 above it, so it has to be pushed back inside.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(screen.left(), screen.top() + 40, 200, 150);
    owner.show();
    // QRect::bottomRight() is the last pixel inside the rectangle, not the one after it.
    // Subtracting 199 and 149 therefore puts the far corner of a 200 by 150 owner exactly on it.
    for (const QPoint corner : {screen.topLeft(), screen.bottomRight() - QPoint(199, 149)}) {
        owner.move(corner);
        QWidget window(&owner, Qt::Window);
        window.resize(500, 300);
        Gui::CentreWindow(&window, &owner);
        EXPECT_TRUE(screen.contains(window.frameGeometry())) << corner.x() << "," << corner.y();
    }
    // Centred on the owner where there is room.
    owner.move(screen.center() - QPoint(100, 75));
    QWidget window(&owner, Qt::Window);
    window.resize(300, 200);
    Gui::CentreWindow(&window, &owner);
    EXPECT_EQ(window.frameGeometry().center(), owner.frameGeometry().center());
}

TEST(WindowHelpersTest, AButtonKeepsItsActionsAcceleratorThroughChangesOfTheAction) {
    EnsureGuiApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QAction save(QStringLiteral("保存(&S)"), &window);
    auto* button = new QToolButton(&window);
    // Plain setDefaultAction() gives a tool button the action's text without its "&", so Alt finds
    // no letter on it. SetButtonAction has to put the letter back and keep it there.
    Gui::SetButtonAction(button, &save);
    layout->addWidget(button);
    QAction receive(QStringLiteral("メール受信(&R)"), &window);
    auto* own = new QToolButton(&window);
    // The third argument gives this button a text of its own. Its letter is X although the
    // action's text says R, and later changes of the action must not bring R back.
    Gui::SetButtonAction(own, &receive, QStringLiteral("メール受信(&X)"));
    layout->addWidget(own);
    window.show();
    window.activateWindow();
    // Qt delivers shortcuts to the active window, so the key presses below would be lost if they
    // came sooner.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Each change of the enabled state makes the action announce a change, on which a tool button
    // copies its action's text again. Going off and on also leaves the action able to trigger.
    save.setEnabled(false);
    save.setEnabled(true);
    EXPECT_EQ(button->text(), QStringLiteral("保存(&S)"));
    EXPECT_EQ(own->text(), QStringLiteral("メール受信(&X)"));
    QSignalSpy saved(&save, &QAction::triggered);
    QSignalSpy received(&receive, &QAction::triggered);
    QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return saved.count() == 1 && received.count() == 1; }));
    EXPECT_EQ(KeyboardFaults(&window).join(QLatin1Char('\n')).toStdString(), "");
}

// Four controls, each out of reach of Alt in its own way: a tool button that lost its letter, a
// button whose shortcut was cleared, a label without a buddy, and a letter used twice.
TEST(WindowHelpersTest, TheKeyboardCheckFindsWhatAltCannotReach) {
    EnsureGuiApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QAction save(QStringLiteral("保存(&S)"), &window);
    auto* plain = new QToolButton(&window);
    plain->setObjectName(QStringLiteral("Plain"));
    plain->setDefaultAction(&save);
    layout->addWidget(plain);
    auto* cleared = new QPushButton(QStringLiteral("開く(&O)"), &window);
    cleared->setObjectName(QStringLiteral("Cleared"));
    // Setting the text had made Alt+O the shortcut. Clearing it afterwards leaves the letter
    // showing in the text with no key behind it.
    cleared->setShortcut(QKeySequence());
    layout->addWidget(cleared);
    auto* alone = new QLabel(QStringLiteral("名前(&N)"), &window);
    alone->setObjectName(QStringLiteral("Alone"));
    layout->addWidget(alone);
    auto* again = new QCheckBox(QStringLiteral("上書き(&O)"), &window);
    again->setObjectName(QStringLiteral("Again"));
    layout->addWidget(again);
    window.show();
    const QStringList faults = KeyboardFaults(&window);
    EXPECT_EQ(faults.size(), 4) << faults.join(QLatin1Char('\n')).toStdString();
    for (const char* name : {"Plain", "Cleared", "Alone", "Again"})
        EXPECT_TRUE(faults.join(QLatin1Char(' ')).contains(QLatin1String(name))) << name;
    // Naming O in the second argument takes one fault off the four. Only the count is pinned here,
    // not which control drops out.
    EXPECT_EQ(KeyboardFaults(&window, QStringLiteral("O")).size(), 3);
}

TEST(WindowHelpersTest, ScreenTipsCarryTheStatusTextAndTheFooter) {
    EnsureGuiApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QToolButton(&window);
    button->setToolTip(QStringLiteral("パラメータを追加"));
    button->setStatusTip(QStringLiteral("新しいパラメータを追加します。"));
    layout->addWidget(button);
    Gui::ShowScreenTips(&window, QStringLiteral("詳細は F1 キーを押してください。"));
    window.show();
    // The tip is asked for by a hand-made event instead of by resting the mouse, so no delay is
    // involved. The event needs the same point twice, in the button's own coordinates and in the
    // screen's.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &help);
    const QString tip = QToolTip::text();
    EXPECT_TRUE(tip.contains(QStringLiteral("パラメータを追加")));
    EXPECT_TRUE(tip.contains(QStringLiteral("新しいパラメータを追加します。")));
    EXPECT_TRUE(tip.contains(QStringLiteral("詳細は F1 キーを押してください。")));
    // The tip belongs to the whole application, so it is taken down here and does not stay up for
    // the tests that follow.
    QToolTip::hideText();
}

TEST(WindowHelpersTest, TheProgramsIconsAreBuiltIn) {
    EnsureGuiApp();
    for (const char* name : {"keltramain", "keltratimer"})
        EXPECT_TRUE(IsDrawn(Gui::ProgramIcon(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(IsDrawn(Gui::AdministratorIcon()));
}

} // namespace
