// The output-order editor driven through its widgets.
#include "../support/WidgetChecks.h"
#include "DialogTestSupport.h"
#include "TFormEditParamOrder.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Starts each test with three parameters in the left grid and none in the right one. The helpers
// work through the grids and buttons themselves, so a test sees the order a user would see.
class EditParamOrderTest : public TDialogTest {
protected:
    void SetUp() override {
        TDialogTest::SetUp();
        dialog_ = std::make_unique<TFormEditParamOrder>(nullptr);
        std::vector<TOrderedParamString> params;
        for (const char* name : {"A", "B", "C"}) {
            TOrderedParamString p = MakeParam(QString::fromLatin1(name), QString::fromLatin1(name), int(params.size()));
            // The search order runs 0, 1, 2 for A, B, C; the first test checks that moving leaves
            // it as it was.
            p.SetParamOrder(int(params.size()));
            params.push_back(p);
        }
        dialog_->SetList(params);
        // Click aims at the middle of a cell, so the grids have to be laid out first.
        dialog_->show();
    }
    QTableView* Grid(const char* name) { return Child<QTableView>(*dialog_, name); }
    QStringList Names(const char* grid) {
        QStringList names;
        QAbstractItemModel* m = Grid(grid)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            names.append(m->data(m->index(r, 3)).toString());
        return names;
    }
    QString Selected(const char* grid) {
        const QModelIndex i = Grid(grid)->currentIndex();
        return i.isValid() ? i.model()->data(i.model()->index(i.row(), 3)).toString() : QString();
    }
    void Click(const char* grid, const QString& name) {
        const int row = int(Names(grid).indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        QTableView* g = Grid(grid);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, 1)).center());
    }
    void Press(const char* button) { Child<QToolButton>(*dialog_, button)->click(); }
    void Move(const QString& name) {
        Click("SourceGrid", name);
        Press("BtnAdd");
    }

    std::unique_ptr<TFormEditParamOrder> dialog_;
};

const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C");

TEST_F(EditParamOrderTest, ColumnsFollowTheOrderOfMovingAndTheSearchOrderStays) {
    EXPECT_EQ(Names("SourceGrid"), (QStringList{A, B, C}));
    // An empty grid still has one row, with a blank name.
    EXPECT_EQ(Names("OrderedGrid"), QStringList{QString()});
    Move(C);
    Move(A);
    Move(B);
    EXPECT_EQ(Names("OrderedGrid"), (QStringList{C, A, B}));
    Child<QPushButton>(*dialog_, "BtnOK")->click();
    ASSERT_EQ(dialog_->result(), QDialog::Accepted);
    // The result keeps the search order A, B, C, and the moves are found in the field order
    // instead: C went first and gets 0, A gets 1 and B gets 2.
    const auto result = dialog_->GetResult();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].GetFieldName(), A);
    EXPECT_EQ(result[0].GetFieldOrder(), 1);
    EXPECT_EQ(result[1].GetFieldOrder(), 2);
    EXPECT_EQ(result[2].GetFieldOrder(), 0);
    EXPECT_EQ(result[2].GetParamOrder(), 2);
}

TEST_F(EditParamOrderTest, AddingGoesAfterTheSelectedAndRemovingGoesToTheEndOfTheLeft) {
    Move(A);
    Move(C);
    // Selecting A again makes B land between the two instead of after C.
    Click("OrderedGrid", A);
    Move(B);
    EXPECT_EQ(Names("OrderedGrid"), (QStringList{A, B, C}));
    EXPECT_EQ(Selected("OrderedGrid"), B);
    // Click finds the blank row of the empty grid by its empty name, so BtnAdd really is pressed
    // with nothing to move.
    Move(QString()); // the empty left grid: nothing happens
    Click("OrderedGrid", A);
    Press("BtnDelete");
    EXPECT_EQ(Names("SourceGrid"), QStringList{A});
    Click("OrderedGrid", C);
    // The signal is sent by hand with the current index, in place of a timed double click; it must
    // remove the row just as BtnDelete does.
    emit Grid("OrderedGrid")->doubleClicked(Grid("OrderedGrid")->currentIndex());
    EXPECT_EQ(Names("SourceGrid"), (QStringList{A, C}));
    EXPECT_EQ(Selected("SourceGrid"), C);
}

TEST_F(EditParamOrderTest, RemoveAllThenAddAllPutsTheLeftOnesFirst) {
    Move(B);
    Move(C);
    Press("BtnDeleteAll");
    EXPECT_EQ(Names("SourceGrid"), (QStringList{A, B, C}));
    Press("BtnAddAll");
    EXPECT_EQ(Names("OrderedGrid"), (QStringList{A, B, C}));
    Press("BtnDeleteAll");
    // C leaves and returns alone while A and B stay on the left. It must line up behind them, or
    // the last order would begin with C.
    Move(C);
    Press("BtnDeleteAll");
    Press("BtnAddAll");
    EXPECT_EQ(Names("OrderedGrid"), (QStringList{A, B, C}));
}

TEST_F(EditParamOrderTest, OkWithParametersLeftAsksAndOnlyYesCloses) {
    Move(A);
    Move(C);
    // The answer has to be queued before the click, because the question is asked and answered
    // within it.
    ui_.QueueAnswer(IUserInteraction::Answer::No);
    Child<QPushButton>(*dialog_, "BtnOK")->click();
    EXPECT_NE(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(Messages(QStringLiteral("question")),
              QStringList{QStringLiteral("未設定のパラメータがあります。\nパラメータを登録してよろしいですか？")});
    ui_.QueueAnswer(IUserInteraction::Answer::Yes);
    Child<QPushButton>(*dialog_, "BtnOK")->click();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    // B was left behind, so the accepted result is without it.
    const auto result = dialog_->GetResult();
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].GetFieldName(), A);
    EXPECT_EQ(result[1].GetFieldName(), C);
    Child<QPushButton>(*dialog_, "BtnRetry")->click();
    EXPECT_EQ(Names("SourceGrid"), (QStringList{A, B, C}));
}

TEST_F(EditParamOrderTest, BothGridsShowEveryColumnAndResetStandsWithTheOtherButtons) {
    dialog_->setFont(JapaneseDesktopFont());
    Move(A);
    // Lets the layout take up the new font before the columns are measured.
    QApplication::processEvents();
    for (const char* grid : {"SourceGrid", "OrderedGrid"}) {
        const QStringList hidden = ColumnsOutOfView(Grid(grid));
        EXPECT_TRUE(hidden.isEmpty()) << grid << ": " << hidden.join(QLatin1Char(' ')).toStdString();
    }
    // Each button must stand to the right of the one before, which also fixes their order.
    int x = 0;
    for (const char* name : {"BtnOK", "BtnRetry", "BtnCancel", "BtnHelp"}) {
        const int left = Child<QPushButton>(*dialog_, name)->x();
        EXPECT_GT(left, x) << name;
        x = left;
    }
}

TEST_F(EditParamOrderTest, TabLeavesBothGrids) {
    Move(A);
    dialog_->activateWindow();
    // Keyboard focus needs an active window, so the Tab check waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    for (const char* grid : {"SourceGrid", "OrderedGrid"})
        EXPECT_EQ(TabLeaves(Grid(grid)).toStdString(), "") << grid;
}

} // namespace
