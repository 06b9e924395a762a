// The Qt message boxes of the user-interaction interface, answered by clicking their buttons.
#include "TQtUserInteraction.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

QApplication& App() {
    // Static because QApplication holds on to argc and argv after this function returns.
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    // One application per process, whichever test of the program makes it first.
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    return *qApp;
}

// Once the box is up: its button texts, the default button's text, then a click on `press`.
struct TSeen {
    QStringList buttons;
    QString defaultButton;
};

// Call this before the box is opened: the box blocks its caller, and the queued function runs
// inside the box's own event loop. It keeps a reference to seen, which must therefore live until
// the box has closed.
void AnswerNextBox(TSeen& seen, const QString& press) {
    QTimer::singleShot(0, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            seen.buttons.append(b->text());
        // The order of the buttons depends on the platform's style, so both sides are sorted
        // before they are compared.
        seen.buttons.sort();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        // The click comes last because it closes the box, and the texts have to be read before
        // that.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == press)
                b->click();
    });
}

TEST(TQtUserInteractionTest, QuestionsHaveJapaneseButtonsAndTheGivenDefault) {
    App();
    TQtUserInteraction qt;
    IUserInteraction& ui = qt;
    using A = IUserInteraction::Answer;
    using B = IUserInteraction::Buttons;
    struct Case {
        B buttons;
        A defaultAnswer;
        QString press;
        A expected;
        QStringList texts;
        QString defaultText;
    };
    // In the first two cases the pressed button is not the default one, so the expected answer can
    // come only from the click.
    const Case cases[] = {
        {B::YesNo,
         A::No,
         QStringLiteral("はい(&Y)"),
         A::Yes,
         {"いいえ(&N)", "はい(&Y)"},
         QStringLiteral("いいえ(&N)")},
        {B::YesNoCancel,
         A::Yes,
         QStringLiteral("キャンセル"),
         A::Cancel,
         {"いいえ(&N)", "キャンセル", "はい(&Y)"},
         QStringLiteral("はい(&Y)")},
        {B::OkCancel, A::Ok, QStringLiteral("OK"), A::Ok, {"OK", "キャンセル"}, QStringLiteral("OK")},
    };
    for (const Case& c : cases) {
        TSeen seen;
        AnswerNextBox(seen, c.press);
        EXPECT_EQ(ui.Ask(QStringLiteral("続けますか？"), c.buttons, c.defaultAnswer), c.expected);
        QStringList texts = c.texts;
        texts.sort();
        EXPECT_EQ(seen.buttons, texts);
        EXPECT_EQ(seen.defaultButton, c.defaultText);
    }
    TSeen seen;
    AnswerNextBox(seen, QStringLiteral("OK"));
    ui.ShowWarning(QStringLiteral("ファイルが見つかりません。"));
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
}

TEST(TQtUserInteractionTest, AltWithAButtonsLetterAnswers) {
    App();
    TQtUserInteraction qt;
    IUserInteraction& ui = qt;
    // The default is Cancel in both rounds, so neither Yes nor No can come from it.
    for (const auto& [key, expected] :
         {std::pair{Qt::Key_Y, IUserInteraction::Answer::Yes}, {Qt::Key_N, IUserInteraction::Answer::No}}) {
        // The init-capture makes a plain copy, because C++17 doesn't let a lambda capture a
        // structured binding by name.
        QTimer::singleShot(0, [key = key] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            box->activateWindow();
            // A button's Alt shortcut works only in the active window, and activation may arrive
            // later than the request. The letter after & in the text, as in はい(&Y), is the one
            // that counts.
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            QTest::keyClick(box, key, Qt::AltModifier);
        });
        EXPECT_EQ(ui.Ask(QStringLiteral("上書きしますか？"), IUserInteraction::Buttons::YesNoCancel,
                         IUserInteraction::Answer::Cancel),
                  expected);
    }
}

// A dialog of the second window has just closed, so no window is active: the boxes asked then belong
// to that window, not to the one opened first, and give it back the keyboard when they close.
TEST(TQtUserInteractionTest, ABoxBelongsToTheWindowThatAskedAndGivesItTheFocusBack) {
    App();
    TQtUserInteraction qt;
    IUserInteraction& ui = qt;
    QWidget first, second;
    first.show();
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    // Opens a dialog on the given window and closes it at once, which leaves the state described
    // above. The zero timer accepts it as soon as exec() starts handling events.
    const auto closeADialogOf = [](QWidget* owner) {
        QDialog dialog(owner);
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        dialog.exec();
    };
    using A = IUserInteraction::Answer;
    const std::function<void()> asks[] = {
        [&] { ui.ShowWarning(QStringLiteral("警告")); },
        [&] { ui.ShowError(QStringLiteral("エラー")); },
        [&] { ui.Ask(QStringLiteral("続けますか？"), IUserInteraction::Buttons::YesNoCancel, A::Yes); },
    };
    for (const auto& ask : asks) {
        // Repeated for each kind of box, so that every one starts from a dialog that has just
        // closed.
        closeADialogOf(&second);
        // Stays null if the box has no parent, and the comparison with second then fails.
        QWidget* owner = nullptr;
        QTimer::singleShot(0, [&owner] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Read before the click, since the box may be gone once ask() returns.
            owner = box->parentWidget();
            // Any button will do, because the answer isn't checked here. The box just has to
            // close.
            box->buttons().constFirst()->click();
        });
        ask();
        EXPECT_EQ(owner, &second);
        // The window system hands the focus back with a delay, so this waits for it and doesn't
        // test the state at once.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&second));
    }
}

} // namespace
