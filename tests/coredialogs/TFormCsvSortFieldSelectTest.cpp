/*
 * Checks the dialog in which a CSV column is picked for sorting. The list starts with a row for no
 * column, so column n, counted from 0, sits in row n + 1. SetSelectedColumn and GetSelectedColumn
 * use the zero-based column, with -1 for that first row. List and Cell reach the dialog's tree
 * view and its model from outside. Tests that call exec() queue their click or key beforehand,
 * because exec() doesn't return until the dialog closes.
 */
#include "TFormCsvSortFieldSelect.h"

#include "../support/WidgetChecks.h"
#include "HelpTestSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Kept until the process ends: destroying it after the test framework's own statics crashes.
QApplication& App() {
    // QApplication keeps referring to argc and argv for as long as it lives, so both have to be
    // static.
    static int argc = 1;
    static char name[] = "coredialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class TFormCsvSortFieldSelectTest : public ::testing::Test {
protected:
    // Qt needs the application object before the first widget is made.
    void SetUp() override { App(); }

    static QTreeView* List(TFormCsvSortFieldSelect& form) { return form.findChild<QTreeView*>(); }
    static QString Cell(TFormCsvSortFieldSelect& form, int row, int column) {
        QAbstractItemModel* model = List(form)->model();
        return model->data(model->index(row, column)).toString();
    }
};

TEST_F(TFormCsvSortFieldSelectTest, RowsShowNumberColumnLettersAndFieldNames) {
    TFormCsvSortFieldSelect form(nullptr, {QStringLiteral("受注番号"), QStringLiteral("氏名")});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("並び替え条件の列の選択"));
    QAbstractItemModel* model = List(form)->model();
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("No."));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("CSVファイルの列"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("フィールド名"));

    EXPECT_EQ(Cell(form, 0, 0), QString());
    EXPECT_EQ(Cell(form, 0, 1), QStringLiteral("(なし)"));
    EXPECT_EQ(Cell(form, 0, 2), QString());
    EXPECT_EQ(Cell(form, 1, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(form, 1, 1), QStringLiteral("A列"));
    EXPECT_EQ(Cell(form, 1, 2), QStringLiteral("受注番号"));
    EXPECT_EQ(Cell(form, 2, 1), QStringLiteral("B列"));
    EXPECT_EQ(Cell(form, 2, 2), QStringLiteral("氏名"));
}

TEST_F(TFormCsvSortFieldSelectTest, WithoutFieldNamesOffersEveryColumnToXFD) {
    TFormCsvSortFieldSelect form(nullptr, {});
    QAbstractItemModel* model = List(form)->model();
    // There are 16384 columns and the row for none. The last one is XFD: 24 * 676 + 6 * 26 + 4 =
    // 16384. Row 27 is AA by the same count, 1 * 26 + 1.
    ASSERT_EQ(model->rowCount(), 16385);
    EXPECT_EQ(Cell(form, 27, 1), QStringLiteral("AA列"));
    EXPECT_EQ(Cell(form, 16384, 0), QStringLiteral("16384"));
    EXPECT_EQ(Cell(form, 16384, 1), QStringLiteral("XFD列"));
    EXPECT_EQ(Cell(form, 16384, 2), QString());

    form.SetSelectedColumn(16383);
    EXPECT_EQ(form.GetSelectedColumn(), 16383);
}

TEST_F(TFormCsvSortFieldSelectTest, SelectedColumnRoundTripsAndFallsBackToNone) {
    TFormCsvSortFieldSelect form(nullptr, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(form.GetSelectedColumn(), -2); // nothing selected yet
    struct Case {
        int set;
        int expected;
    };
    // With three names the valid columns are 0 to 2. Anything outside selects the first row and
    // reads back as -1, which differs from the -2 of a list where nothing is selected. The closing
    // 1 shows that a valid choice still works afterwards.
    for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{3, -1}, Case{-1, -1}, Case{-5, -1}, Case{1, 1}}) {
        form.SetSelectedColumn(c.set);
        EXPECT_EQ(form.GetSelectedColumn(), c.expected) << c.set;
    }
}

TEST_F(TFormCsvSortFieldSelectTest, OkAcceptsAndEscapeCancels) {
    TFormCsvSortFieldSelect form(nullptr, {QStringLiteral("a"), QStringLiteral("b")});
    form.SetSelectedColumn(1);
    // The timer fires once exec() runs its event loop. Passing the form as context drops the call
    // if the form is destroyed first.
    QTimer::singleShot(0, &form, [&form] {
        for (QPushButton* b : form.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("OK"))
                b->click();
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(form.GetSelectedColumn(), 1);

    QTimer::singleShot(0, &form, [&form] { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);

    // Enter presses the default button.
    QTimer::singleShot(0, &form, [&form] { QTest::keyClick(&form, Qt::Key_Return); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
}

TEST_F(TFormCsvSortFieldSelectTest, AFixedSizeThatShowsTheWholeInstructionAndNoneWithTheChosenColumn) {
    TFormCsvSortFieldSelect form(nullptr, {QStringLiteral("注文番号"), QStringLiteral("お名前"),
                                           QStringLiteral("メールアドレス"), QStringLiteral("商品名")});
    // Set before the form is shown, so that sizes are measured with the font that the Japanese
    // texts need.
    form.setFont(JapaneseDesktopFont());
    form.SetSelectedColumn(3);
    form.show();
    QApplication::processEvents();
    // Equal minimum and maximum sizes mean that the user can't resize the dialog.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_GE(form.width(), 327);
    EXPECT_GE(form.height(), 228);
    const QStringList squeezed = Squeezed(&form);
    EXPECT_TRUE(squeezed.isEmpty()) << squeezed.join(QStringLiteral("; ")).toStdString();
    QTreeView* list = List(form);
    const QRect none = list->visualRect(list->model()->index(0, 1));
    // Column 3 sits in row 4, the last of five. Both it and row 0 must lie wholly inside the
    // viewport, so the list has to show all five rows without scrolling.
    const QRect chosen = list->visualRect(list->model()->index(4, 1));
    EXPECT_TRUE(list->viewport()->rect().contains(none));
    EXPECT_TRUE(list->viewport()->rect().contains(chosen));
}

TEST_F(TFormCsvSortFieldSelectTest, F1OpensTheChoosersPage) {
    TRecordingUserInteraction ui;
    // Has to be in place before F1 is pressed, so that opening the help page is recorded in ui.
    TScopedUserInteraction scope(&ui);
    TFormCsvSortFieldSelect form(nullptr, {QStringLiteral("受注番号")});
    ExpectF1Opens(ui, &form, HelpPage::SortColumn);
    EXPECT_EQ(KeyboardFaults(&form).join(QLatin1Char('\n')).toStdString(), "");
}

} // namespace
