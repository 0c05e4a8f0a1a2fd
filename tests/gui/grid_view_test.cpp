// A report grid in the window as the user works with it: cells chosen with the mouse and copied
// with Ctrl+C as tab-separated lines, and cells that cannot be edited.
#include <QClipboard>
#include <QLineEdit>

#include "app/tract1/report_layout.h"
#include "tests/gui/gui_fixture.h"

namespace {

class GridViewTest : public guitest::WindowFixture {
 protected:
  // Fills Grid 1 of the model with a small report: a header in row 2 spanning two columns and two
  // value rows whose numbers keep their leading padding. SetCell takes the column first, so the
  // cell set as (1, 3) is the view's row 3, column 1.
  GridViewTest() {
    platform::grid::ReportGrid& g = tract->grid1;
    app::LayoutReportGrid(g, 5, 110, "Grid 1: Total Population Single Year of Age");
    g.SetCell(1, 2, "01001 Autauga County, Alabama");
    g.MergeCells(1, 2, 2, 1);
    g.SetCell(0, 3, "Total Population");
    g.SetCell(1, 3, "      54,571");
    g.SetCell(2, 3, "      100.00");
    g.SetCell(0, 4, "Under 1 year");
    g.SetCell(1, 4, "         657");
    g.SetCell(2, 4, "        1.20");
    // The byte E9 in this one-byte code page is é; the copy case below expects it on the clipboard
    // as the UTF-8 pair C3 A9.
    g.SetCell(3, 4, "Caf\xE9");  // a Windows-1252 text
    // The view shows only what was copied from the model, so without this sync the cells set above
    // would not appear.
    window->SyncFromModel();
  }
  // Clicks cell (col, row) of Grid 1 with `modifiers`.
  void ClickCell(int col, int row, Qt::KeyboardModifiers modifiers = {}) {
    gui::ReportGridView* view = Grid(1);
    // The click lands in the viewport at the centre of the cell's visual rectangle, so a merged or
    // resized cell is still hit.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(view->model()->index(row, col)).center());
  }
};

TEST_F(GridViewTest, CtrlCCopiesTheChosenCellsAsTabSeparatedLines) {
  struct Case {
    const char* what;
    int fromCol, fromRow, toCol, toRow;
    QString copied;
  } cases[] = {
      {"one cell, its padding trimmed", 1, 3, 1, 3, "54,571\n"},
      {"a block", 0, 3, 2, 4, "Total Population\t54,571\t100.00\nUnder 1 year\t657\t1.20\n"},
      {"a text outside ASCII", 3, 4, 3, 4, QString::fromUtf8("Caf\xC3\xA9\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing first means a Ctrl+C that copied nothing fails the case instead of passing with the
    // previous case's text.
    QApplication::clipboard()->clear();
    ClickCell(c.fromCol, c.fromRow);
    // Shift extends the selection from the first click to this one. The block case selects columns
    // 0 to 2 of rows 3 and 4, giving two lines of three tab-separated, untrimmed-of-nothing
    // values, each line ending in a newline.
    ClickCell(c.toCol, c.toRow, Qt::ShiftModifier);
    QTest::keyClick(Grid(1), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
  }
}

TEST_F(GridViewTest, CellsCannotBeEdited) {
  gui::ReportGridView* view = Grid(1);
  // The index is (row 3, column 1), which is the cell set as (1, 3) with the padded 54,571.
  const QModelIndex cell = view->model()->index(3, 1);
  const QPoint at = view->visualRect(cell).center();
  // A double-click, F2, typed digits and Return are the usual ways to open and commit an editor in
  // a Qt item view; none of them may change the value in the model or in the grid.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  QTest::keyClick(view, Qt::Key_F2);
  QTest::keyClicks(view, "123");
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(view->viewport()->findChild<QLineEdit*>(), nullptr) << "an editor opened";
  EXPECT_EQ(tract->grid1.Cell(1, 3), "      54,571");
  EXPECT_EQ(cell.data().toString(), "      54,571");
  EXPECT_FALSE(cell.flags() & Qt::ItemIsEditable);
}

}  // namespace
