// The parameters-from-a-sample-mail dialog driven through its widgets.
#include "../support/WidgetChecks.h"
#include "DialogTestSupport.h"
#include "TFormAbstructParamEdit.h"
#include "TFormMainDialogs.h"
#include "TFormParamMailEdit.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Drives the dialog that makes parameters out of text selected in a sample mail. SetUp() gives it
// three lines and an editor runner, so that inserting or updating a parameter opens an editor
// which is filled in and accepted at once instead of waiting for a user. The runner notes in
// Opened which editor came up and writes Rename into its field name if that is set. Tests select
// text by character position, trigger the dialog's actions and read GetParams(). Closing asks a
// question, so an answer must be queued before it.
class ParamMailEditTest : public TDialogTest {
protected:
    void SetUp() override {
        TDialogTest::SetUp();
        dialog_ = std::make_unique<TFormParamMailEdit>(nullptr);
        dialog_->SetMailLines({QStringLiteral("山田 太郎 様"), QStringLiteral("【お名前】山田 太郎"),
                               QStringLiteral("【数量】3")});
        dialog_->SetEditorRunner([this](TFormAbstructParamEdit& editor) {
            Opened.append(editor.objectName());
            if (!Rename.isEmpty())
                Child<QLineEdit>(editor, "EditFieldName")->setText(Rename);
            Child<QPushButton>(editor, "BtnOK")->click();
            return editor.result() == QDialog::Accepted;
        });
        dialog_->show();
    }
    void Select(int from, int length) {
        auto* text = Child<QPlainTextEdit>(*dialog_, "FEditor");
        QTextCursor c = text->textCursor();
        // The first call sets the anchor and the second moves only the end, which makes the
        // selection. textCursor() returned a copy, so it has to be set back to take effect.
        c.setPosition(from);
        c.setPosition(from + length, QTextCursor::KeepAnchor);
        text->setTextCursor(c);
    }
    QAction* Action(const char* name) { return dialog_->findChild<QAction*>(QString::fromLatin1(name)); }

    std::unique_ptr<TFormParamMailEdit> dialog_;
    QStringList Opened;
    QString Rename;
};

TEST_F(ParamMailEditTest, ASelectedLineBecomesAKeyWithoutItsLineBreak) {
    // "【お名前】" with the line break after the first line's end selected in front of it.
    Select(7, 6);
    // A break in front belongs to the key and is kept as "\n". Only the one at the end is dropped,
    // as the selection of 11 characters below shows.
    EXPECT_EQ(dialog_->SelectedKey(), QStringLiteral("\n【お名前】"));
    Select(8, 10);
    EXPECT_EQ(dialog_->SelectedKey(), QStringLiteral("【お名前】山田 太郎"));
    Select(8, 11);
    EXPECT_EQ(dialog_->SelectedKey(), QStringLiteral("【お名前】山田 太郎")) << "the line break goes";
    // Five characters from position 8 are exactly 【お名前】. The key also serves as the field name.
    Select(8, 5);
    Action("ActionParamInsert")->trigger();
    const auto params = dialog_->GetParams();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].GetParamKey(), QStringLiteral("【お名前】"));
    EXPECT_EQ(params[0].GetFieldName(), QStringLiteral("【お名前】"));
    EXPECT_EQ(params[0].GetRowType(), TOrderedParamString::rtSingleLine);
    EXPECT_EQ(params[0].GetParamOrder(), 0);
}

// Rows and columns are separate orders. The rows start as a, blank, c with columns 2, 1, 0; moving
// c up gives a, c, blank, while the columns stay with their parameters. Both updates must change
// the name and keep the column, so c still has 0 and the blank one 1.
TEST_F(ParamMailEditTest, EditsKeepTheColumnAndTheActionsFollowTheSelection) {
    std::vector<TOrderedParamString> params{MakeParam(QStringLiteral("a"), QStringLiteral("A"), 2),
                                            TOrderedParamString::CreateBlankParam(QStringLiteral("空")),
                                            MakeParam(QStringLiteral("c"), QStringLiteral("C"), 0)};
    params[1].SetFieldOrder(1);
    dialog_->AppendParams(params);
    // The last row is the selected one after appending, so there is nowhere further down to go.
    EXPECT_FALSE(Action("ActionParamDown")->isEnabled());
    EXPECT_TRUE(Action("ActionParamUp")->isEnabled());
    Action("ActionParamUp")->trigger();
    Rename = QStringLiteral("備考");
    Action("ActionParamUpdate")->trigger();
    EXPECT_EQ(Opened, QStringList{QStringLiteral("FormParamEdit")});
    // The blank parameter is now the last row, pushed there by the move. Updating it has to open
    // the other kind of editor.
    Child<QTableView>(*dialog_, "ParamGrid")->selectRow(2);
    Action("ActionParamUpdate")->trigger();
    EXPECT_EQ(Opened.last(), QStringLiteral("FormSpaceParamEdit"));
    EXPECT_FALSE(Action("ActionParamDown")->isEnabled());
    const auto result = dialog_->GetParams();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[1].GetFieldName(), QStringLiteral("備考"));
    EXPECT_EQ(result[1].GetFieldOrder(), 0);
    EXPECT_EQ(result[2].GetFieldName(), QStringLiteral("備考"));
    EXPECT_EQ(result[2].GetRowType(), TOrderedParamString::rtBlank);
    EXPECT_EQ(result[2].GetFieldOrder(), 1);
}

TEST_F(ParamMailEditTest, AnAddedParameterBecomesTheLastColumnAsInTheMainWindow) {
    dialog_->AppendParams({MakeParam(QStringLiteral("a"), QStringLiteral("A"), 1),
                           MakeParam(QStringLiteral("b"), QStringLiteral("B"), 0)});
    Select(8, 5);
    Action("ActionParamInsert")->trigger();
    const auto params = dialog_->GetParams();
    ASSERT_EQ(params.size(), 3u);
    // Columns 0 and 1 are taken, whatever their row order, so the new parameter gets 2.
    EXPECT_EQ(params[2].GetFieldOrder(), 2);
    QAbstractItemModel* grid = Child<QTableView>(*dialog_, "ParamGrid")->model();
    // The grid shows the column as a letter, counted from A for 0, so 2 reads C.
    EXPECT_EQ(grid->data(grid->index(2, 2)).toString(), QStringLiteral("C"));
}

TEST_F(ParamMailEditTest, ClosingAsksAndOnlyCancelKeepsTheDialogOpen) {
    // Alt with the letter the tool bar's close shows closes too.
    dialog_->activateWindow();
    // Shortcuts only work in the active window, and activation arrives later through the event
    // loop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    ui_.QueueAnswer(IUserInteraction::Answer::Cancel);
    QTest::keyClick(dialog_.get(), Qt::Key_X, Qt::AltModifier);
    // Waits for the question to be recorded before looking at the window, which would be visible
    // before the key has been handled too.
    EXPECT_TRUE(WaitFor([this] { return Messages(QStringLiteral("question")).size() == 1; }));
    EXPECT_TRUE(dialog_->isVisible());
    ui_.QueueAnswer(IUserInteraction::Answer::No);
    dialog_->close();
    EXPECT_FALSE(dialog_->isVisible());
    // No closes the dialog but gives up the parameters, unlike Yes, which accepts them.
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_EQ(Messages(QStringLiteral("question")).size(), 2);
    EXPECT_EQ(Messages(QStringLiteral("question"))[0],
              QStringLiteral("設定されたパラメータを登録します。よろしいですか？"));
}

TEST_F(ParamMailEditTest, EveryColumnOfTheGridIsInViewAtTheFirstSize) {
    dialog_->setFont(JapaneseDesktopFont());
    dialog_->AppendParams({MakeParam(QStringLiteral("【お名前】"), QStringLiteral("お名前"), 0)});
    // Lets the new font and the added row reach the layout before the columns are measured.
    QApplication::processEvents();
    const QStringList hidden = ColumnsOutOfView(Child<QTableView>(*dialog_, "ParamGrid"));
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ParamMailEditTest, TabLeavesTheGrid) {
    // A table view by default uses Tab to go from cell to cell, so there must be cells in which
    // the focus could be caught.
    dialog_->AppendParams({MakeParam(QStringLiteral("【お名前】"), QStringLiteral("お名前"), 0),
                           MakeParam(QStringLiteral("【数量】"), QStringLiteral("数量"), 1)});
    dialog_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    EXPECT_EQ(TabLeaves(Child<QTableView>(*dialog_, "ParamGrid")).toStdString(), "");
}

TEST_F(ParamMailEditTest, TheOwnerHasTheKeyboardAgainAfterTheDialogWasClosedWithYes) {
    // The fixture's own dialog goes first, so that it cannot hold or take the activation this test
    // is about.
    dialog_.reset();
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    // Closed by its title bar (Alt+F4) and the question answered yes.
    ui_.QueueAnswer(IUserInteraction::Answer::Yes);
    // Set up before the call below, which blocks in the modal dialog's event loop. The timer fires
    // inside that loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->close();
    });
    TFormMainDialogs dialogs(&owner);
    std::vector<TOrderedParamString> result;
    EXPECT_TRUE(dialogs.EditParamsFromMail({}, {QStringLiteral("本文")}, result));
    // The window system passes the activation back some time after the dialog is gone, so it is
    // waited for.
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &owner; }));
}

} // namespace
