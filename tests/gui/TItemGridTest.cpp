// The result grid reads the run's table in place.
#include "TItemGrid.h"

#include <QApplication>
#include <QHeaderView>

#include <gtest/gtest.h>

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

QString Cell(const TItemGrid& grid, int row, int column) {
    return grid.model()->index(row, column).data().toString();
}

} // namespace

TEST(TItemGridTest, ShowsTheTableInPlaceWithLettersNamesAndRowNumbers) {
    EnsureApp();
    TCSVConvertResult result;
    TItemGrid grid(result);
    // An empty table: one empty row, numbered 1.
    EXPECT_EQ(grid.model()->rowCount(), 1);
    EXPECT_EQ(grid.model()->columnCount(), 0);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Vertical).toString(), "1");

    result.SetColumnCount(2);
    result.SetHeader({QStringLiteral("注文番号"), QStringLiteral("備考")});
    EXPECT_EQ(grid.model()->columnCount(), 2);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("B\n備考"));

    result.AddRows({{QStringLiteral("0001"), QStringLiteral("一行目\n二行目")}});
    grid.SetItemCount(result.GetRowCount());
    EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral("一行目\n二行目"));
    // Rows appended later show once the count is set; cells are never copied into the grid.
    result.AddRows({{QStringLiteral("0002"), QString()}, {QStringLiteral("0003"), QString()}});
    EXPECT_EQ(grid.model()->rowCount(), 1);
    grid.SetItemCount(result.GetRowCount());
    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_EQ(Cell(grid, 2, 0), "0003");
    EXPECT_EQ(grid.model()->headerData(2, Qt::Vertical).toString(), "3");
}

TEST(TItemGridTest, ColumnWidthsByMode) {
    EnsureApp();
    TCSVConvertResult result;
    TItemGrid grid(result);
    grid.resize(600, 300);
    grid.show();
    QApplication::processEvents();
    const int client = grid.viewport()->width();
    // One column takes the width less 5.
    result.SetColumnCount(1);
    grid.AdjustColWidths();
    EXPECT_EQ(grid.GetColWidth(0), client - 5);
    // Too many for the width: 100 each, and the grid scrolls.
    result.SetColumnCount(12);
    grid.AdjustColWidths();
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(grid.GetColWidth(c), 100) << c;
    // Mode 2 keeps what the user dragged.
    grid.SetColWidthMode(2);
    grid.SetColWidth(0, 240);
    grid.resize(700, 300);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetColWidth(0), 240);
}

TEST(TItemGridTest, AGridThatGoesFirstLeavesTheTableUsable) {
    EnsureApp();
    TCSVConvertResult result;
    { TItemGrid grid(result); }
    result.SetColumnCount(3); // would reach the freed grid's handler otherwise
    EXPECT_EQ(result.GetColCount(), 3);
}
