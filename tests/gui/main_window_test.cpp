// The Qt window, offscreen: its frame, menus and toolbar, the left panel, the report grids as
// rendered, events reaching the handlers, and the picture `agemill --screenshot` writes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/tract1/report_layout.h"
#include "app/tract1/tract1.h"
#include "gui/grid_view.h"
#include "gui/main_window.h"
#include "gui/qt_ui.h"
#include "tests/gui/gui_fixture.h"

namespace {

using gui::ReportGridModel;

// The main window as the program shows it at start.
class WindowTest : public guitest::WindowFixture {
 protected:
  // The rectangle of `w` in window coordinates.
  QRect InWindow(QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); }
};

// The fixture has already shown the window and processed its events, so the title, the 873x593
// size and the status text checked here are those the program shows at start.
TEST_F(WindowTest, FrameIsTheCentredAgemillWindow) {
  EXPECT_EQ(window->windowTitle(), "Agemill");
  EXPECT_EQ(window->size(), QSize(873, 593));
  // centred on the screen, give or take the window frame the platform adds
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Centres are compared, so a frame added evenly around the window cancels out; up to 4 pixels
  // are allowed on each axis.
  EXPECT_LE(std::abs(window->geometry().center().x() - screen.center().x()), 4);
  EXPECT_LE(std::abs(window->geometry().center().y() - screen.center().y()), 4);
  EXPECT_TRUE(tract->SetUpDone());  // showing the window ran the set-up
  EXPECT_EQ(Find<QLabel>("StatusText")->text(), "No AX dataset open; use File>Open to start ...");
}

// The table's order is the order of the menus on the bar and of each menu's actions, so an item
// that is added, removed or moved fails the count, name or caption check below.
TEST_F(WindowTest, MenuBarAndToolbarShowTheMenuWithItsStates) {
  struct Item {
    const char* name;
    const char* caption;
    bool enabled;
  };
  struct Menu {
    const char* name;
    const char* caption;
    std::vector<Item> items;  // nullptr caption: a separator
  } menus[] = {
      {"File1", "&File",
       {{"Load1", "&Create AX Dataset", true}, {"Open1", "&Open AX Dataset", true},
        {"N1", nullptr, false}, {"SaveAsGrid1", "&SaveGrid as CSV", true},
        {"SaveGridtoHTML1", "SaveGrid as HTML", true}, {"SaveGrid2As1", "SaveGrid as RTF", true},
        {"SaveProfileHTML1", "Save profile as HTML", true}, {"N2", nullptr, false}, {"Exit1", "&Exit", true}}},
      {"Tools1", "&Tools",
       {{"HTMLBatch1", "HTML Batch", true}, {"Specifications1", "&Specifications", false}}},
      {"Options1", "&Options",
       {{"Year1", "Set &Options", true}, {"SortListbox1", "&Sort Listbox", true}}},
      {"Help1", "&Help",
       {{"Web1", "&Web", true}, {"FactFinder21", "&FactFinder2", true},
        {"About1", "&About", true}}},
  };
  QList<QAction*> bar = window->menuBar()->actions();
  // The loop indexes bar[0..3] against menus[0..3], so the bar must hold exactly the four menus,
  // no more and no fewer.
  ASSERT_EQ(bar.size(), 4);
  auto* toolBar = Find<QToolBar>("ToolBar1");
  ASSERT_NE(toolBar, nullptr);
  EXPECT_EQ(window->toolBarArea(toolBar), Qt::TopToolBarArea);
  for (int m = 0; m < 4; ++m) {
    SCOPED_TRACE(menus[m].name);
    QMenu* menu = bar[m]->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), menus[m].name);
    EXPECT_EQ(bar[m]->text(), menus[m].caption);
    QList<QAction*> actions = menu->actions();
    // The counts are compared before the loop so that menus[m].items is never read past its end;
    // the cast matches QList's size type.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(menus[m].items.size()));
    for (qsizetype i = 0; i < actions.size(); ++i) {
      const Item& expected = menus[m].items[static_cast<size_t>(i)];
      // For a separator only its kind is checked, not its name or caption.
      if (expected.caption == nullptr) {
        EXPECT_TRUE(actions[i]->isSeparator()) << expected.name;
        continue;
      }
      EXPECT_EQ(actions[i]->objectName(), expected.name);
      EXPECT_EQ(actions[i]->text(), expected.caption);
      // Of all the items, only Specifications is expected to be disabled.
      EXPECT_EQ(actions[i]->isEnabled(), expected.enabled) << expected.name;
    }
    // the toolbar's button for this menu drops the very same menu
    auto* button = window->findChild<QToolButton*>(QString("ToolButton_") + menus[m].name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), menus[m].caption);
    // The button must hold the very menu object from the bar, not a copy, so both always show the
    // same items and states; it is found by the name ToolButton_ followed by the menu's object
    // name.
    EXPECT_EQ(button->menu(), menu);
    EXPECT_TRUE(button->isVisible());
  }
}

TEST_F(WindowTest, LeftPanelHoldsTheControlsAboveTheList) {
  auto* view = Find<QGroupBox>("RadioGroup1");
  auto* gender = Find<QGroupBox>("Radiogroup2");
  ASSERT_TRUE(view && gender);
  EXPECT_EQ(view->title(), "View/Grid");
  EXPECT_EQ(gender->title(), "Gender");
  EXPECT_TRUE(view->isEnabled());
  // The Gender group starts disabled, which is why its buttons below report disabled even though
  // Total is checked.
  EXPECT_FALSE(gender->isEnabled());

  struct Radio {
    const char* name;
    const char* text;
    bool enabled, checked;
  } radios[] = {
      {"RadioGroup1_0", "1-Single year", true, true},
      {"RadioGroup1_1", "2-Grouped", true, false},
      {"RadioGroup1_2", "3-Multicultural", true, false},
      {"RadioGroup1_3", "4-Projections", false, false},
      {"Radiogroup2_0", "Total", false, true},  // the group is disabled
      {"Radiogroup2_1", "Male", false, false},
      {"Radiogroup2_2", "Female", false, false},
  };
  for (const Radio& r : radios) {
    auto* b = Find<QRadioButton>(r.name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), r.text);
    EXPECT_EQ(b->isEnabled(), r.enabled) << r.name;
    EXPECT_EQ(b->isChecked(), r.checked) << r.name;
    // the caption fits its button
    EXPECT_LE(b->sizeHint().width(), b->width()) << r.name;
  }

  auto* race = Find<QComboBox>("racecombo");
  ASSERT_NE(race, nullptr);
  // The combo holds nine entries: Total Population first and selected, H-Hispanic last at index 8.
  EXPECT_EQ(race->count(), 9);
  EXPECT_EQ(race->currentIndex(), 0);
  // The leading spaces are part of the caption and must be kept.
  EXPECT_EQ(race->currentText(), "   Total Population");
  EXPECT_EQ(race->itemText(8), "H-Hispanic");
  EXPECT_EQ(Find<QLabel>("racelabel")->text(), "Race/Ethnicity");

  struct Button {
    const char* name;
    const char* text;
    const char* hint;
  } buttons[] = {{"Button3", "Clear", "Clear selections"},
                 {"Button1", "SelectAll", "Select all items in listbox"},
                 {"Button2", "Go", ""}};
  for (const Button& b : buttons) {
    auto* w = Find<QPushButton>(b.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->text(), b.text);
    // Go has no tooltip, so the expected text is empty.
    EXPECT_EQ(w->toolTip(), b.hint);
  }
  auto* edit = Find<QLineEdit>("Edit1");
  EXPECT_EQ(edit->text(), "14015003001903");
  EXPECT_EQ(edit->toolTip(), "dbl-click to find matches");
  EXPECT_EQ(Find<QLabel>("findlabel")->text(), "Find in List");
  auto* save = Find<QCheckBox>("savetofile1");
  EXPECT_EQ(save->text(), "Save to File");
  EXPECT_FALSE(save->isChecked());
  EXPECT_EQ(save->toolTip(), "... save selections to file");

  // geometry: 178 pixels wide, controls in the upper 208, the list filling the rest
  QWidget* left = Find<QWidget>("LeftPanel");
  QWidget* controls = Find<QWidget>("ControlsPanel");
  auto* list = Find<QListView>("ListBox1");
  EXPECT_EQ(left->width(), 178);
  // The controls panel sits at the top left of the left panel, 178 wide and 208 high.
  EXPECT_EQ(controls->geometry(), QRect(0, 0, 178, 208));
  // The list starts at y 208, right under the controls. QRect::bottom is top plus height minus
  // one, so a list ending at left->height() - 1 fills the panel to its last pixel.
  EXPECT_EQ(list->geometry().top(), 208);
  EXPECT_EQ(list->geometry().bottom(), left->height() - 1);
  EXPECT_EQ(list->width(), 178);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  // Only direct children are checked: each must lie wholly inside the panel's rectangle, so a
  // control pushed below row 208 or past column 178 fails.
  for (QWidget* child : controls->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_TRUE(controls->rect().contains(child->geometry())) << child->objectName().toStdString();
  }
  auto* splitter = Find<QSplitter>("Splitter1");
  // The left panel is the splitter's first widget and the right panel its second.
  EXPECT_EQ(splitter->widget(0), left);
  EXPECT_EQ(splitter->widget(1), Find<QWidget>("RightPanel"));
}

// At start, Grid 1 shows a title row and a message row, and it is the only grid shown.
TEST_F(WindowTest, ExactlyGridOneIsVisibleInItsMessageState) {
  auto* g1 = Find<gui::ReportGridView>("grid1");
  auto* g2 = Find<gui::ReportGridView>("grid2");
  auto* g3 = Find<gui::ReportGridView>("grid3");
  ASSERT_TRUE(g1 && g2 && g3);
  EXPECT_TRUE(g1->isVisible());
  EXPECT_FALSE(g2->isVisible());
  EXPECT_FALSE(g3->isVisible());
  EXPECT_EQ(g1->size(), Find<QWidget>("RightPanel")->size());  // fills the panel

  QAbstractItemModel* m = g1->model();
  // Each of the two rows is one cell spanning all seven columns, so the whole text fits in a
  // single line.
  EXPECT_EQ(m->rowCount(), 2);
  EXPECT_EQ(m->columnCount(), 7);
  EXPECT_EQ(m->index(0, 0).data().toString(), "Kestrelon Agemill");
  EXPECT_EQ(m->index(1, 0).data().toString(),
            "No dataset open; File>Open to use existing dataset or File>Create to create new "
            "dataset");
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(g1->columnSpan(r, 0), 7);
    EXPECT_EQ(g1->rowSpan(r, 0), 1);
    // Rows of 17 pixels and the column widths below, 540 pixels in all, are the grid's defaults
    // before any report is laid out.
    EXPECT_EQ(g1->rowHeight(r), 17);
  }
  const int widths[] = {120, 80, 60, 80, 60, 80, 60};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(g1->columnWidth(c), widths[c]);
}

// Lays out a 5-column, 110-row report and checks how the view renders it, both through the model's
// roles and through the pixels of a grab.
TEST_F(WindowTest, GridsRenderTextsSpansSizesAlignmentAndWrap) {
  platform::grid::ReportGrid& g = tract->grid1;
  // The 5 and 110 are the column and row counts, as the checks on the model below confirm.
  app::LayoutReportGrid(g, 5, 110, "Grid 1: Total Population Single Year of Age - Census 2010 - "
                                   " Total Population");
  // The header is set at column 1 of row 2 and merged over two columns; its length makes it wrap
  // inside the 40-pixel row.
  g.SetCell(1, 2, "0500100000 Autauga County, Alabama");  // a long header that wraps
  g.MergeCells(1, 2, 2, 1);
  g.SetCell(0, 3, "Total Population");
  g.SetCell(1, 3, "      54,571");
  g.SetCell(2, 3, "      100.00");
  g.SetCell(0, 4, "Caf\xE9");  // a Windows-1252 text
  window->SyncFromModel();

  auto* view = Find<gui::ReportGridView>("grid1");
  QAbstractItemModel* m = view->model();
  EXPECT_EQ(m->rowCount(), 110);
  EXPECT_EQ(m->columnCount(), 5);
  EXPECT_EQ(view->columnSpan(0, 0), 5);  // the 7-column title cut at the edge
  EXPECT_EQ(view->columnSpan(2, 1), 2);
  EXPECT_EQ(view->columnSpan(3, 1), 1);
  // Only the wrapped header row grows to 40 pixels; the value rows keep the default 17.
  EXPECT_EQ(view->rowHeight(2), 40);
  EXPECT_EQ(view->rowHeight(3), 17);
  // The Windows-1252 byte E9 set in the model must reach the view as the UTF-8 é, C3 A9.
  EXPECT_EQ(m->index(4, 0).data().toString(), QString::fromUtf8("Caf\xC3\xA9"));
  auto align = [&](int row, int col) {
    // The alignment is masked to its horizontal part, so vertical flags the model may add do not
    // change the comparison.
    return Qt::Alignment(m->index(row, col).data(Qt::TextAlignmentRole).toInt()) &
           Qt::AlignHorizontal_Mask;
  };
  // The padded number is right-aligned, while the label in column 0 and the header are
  // left-aligned.
  EXPECT_EQ(align(3, 1), Qt::AlignRight);
  EXPECT_EQ(align(3, 0), Qt::AlignLeft);
  EXPECT_EQ(align(2, 1), Qt::AlignLeft);
  // Word wrap is on only for the header cell, not for the value row.
  EXPECT_TRUE(m->index(2, 1).data(ReportGridModel::kWordWrapRole).toBool());
  EXPECT_FALSE(m->index(3, 1).data(ReportGridModel::kWordWrapRole).toBool());

  // the value is drawn at the right end of its cell: dark pixels there, none at the left end
  QImage picture = window->grab().toImage();
  QRect cell = view->visualRect(m->index(3, 1));
  cell.translate(view->viewport()->mapTo(window.get(), QPoint(0, 0)));
  // Counts the pixels in r, both edges included, whose gray level is below 110.
  auto darkIn = [&](const QRect& r) {
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) dark += qGray(picture.pixel(x, y)) < 110;
    return dark;
  };
  // The right probe is 26 pixels wide, ending 4 before the cell's right edge, and the left probe
  // covers 20 pixels from its left edge plus 2. Both are inset 2 pixels top and bottom, so the
  // grid lines are not counted. Right-aligned 54,571 must darken the first probe and leave the
  // second clear.
  EXPECT_GT(darkIn(QRect(cell.right() - 30, cell.top() + 2, 26, cell.height() - 4)), 0);
  EXPECT_EQ(darkIn(QRect(cell.left() + 2, cell.top() + 2, 20, cell.height() - 4)), 0);
  // the wrapped header takes a second line inside its 40-pixel row
  QRect header = view->visualRect(m->index(2, 1));
  header.translate(view->viewport()->mapTo(window.get(), QPoint(0, 0)));
  // This probe starts 20 pixels below the row's top, past a first line of text, so dark pixels
  // there mean that a second line was drawn.
  EXPECT_GT(darkIn(QRect(header.left() + 2, header.top() + 20, 60, 14)), 0);
}

TEST_F(WindowTest, EventsReachTheHandlersAndTheWindowFollows) {
  // click() emits the same signals as a user's click, so the handler runs and the window then
  // shows only the chosen grid.
  Find<QRadioButton>("RadioGroup1_1")->click();
  EXPECT_EQ(tract->VisibleGrid(), 2);
  EXPECT_FALSE(Find<QWidget>("grid1")->isVisible());
  EXPECT_TRUE(Find<QWidget>("grid2")->isVisible());
  Find<QRadioButton>("RadioGroup1_2")->click();
  EXPECT_TRUE(Find<QWidget>("grid3")->isVisible());
  EXPECT_FALSE(Find<QWidget>("grid2")->isVisible());

  // what the user typed or chose reaches the models with the next event
  tract->ListBox1.Add("05001001..... Autauga County");
  tract->ListBox1.Add("05001003..... Baldwin County");
  // The two entries are pushed to the view first, so the list has rows to select.
  window->SyncFromModel();
  Find<QLineEdit>("Edit1")->setText("1400");
  Find<QCheckBox>("savetofile1")->setChecked(true);
  auto* list = Find<QListView>("ListBox1");
  ASSERT_EQ(list->model()->rowCount(), 2);
  // The text, the check and the selection change only the widgets; the click on RadioGroup1_0 is
  // the next event, and it is what carries them into the tract's fields.
  list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
  Find<QRadioButton>("RadioGroup1_0")->click();
  EXPECT_EQ(tract->Edit1.Text, "1400");
  EXPECT_TRUE(tract->savetofile1.Checked);
  // Selected holds one flag per entry, in the list's order: only the second entry is selected.
  EXPECT_EQ(tract->ListBox1.Selected, (std::vector<bool>{false, true}));
  EXPECT_EQ(tract->VisibleGrid(), 1);

  // the status line shows what the handlers put there
  tract->SetStatusText("Open dataset starting ...");
  EXPECT_EQ(Find<QLabel>("StatusText")->text(), "Open dataset starting ...");

  // a disabled item does nothing; File > Exit closes the window
  window->findChild<QAction*>("Specifications1")->trigger();
  EXPECT_TRUE(window->isVisible());
  window->findChild<QAction*>("Exit1")->trigger();
  EXPECT_FALSE(window->isVisible());
}

// Each description|pattern pair becomes one filter. The pattern is dropped when the description
// already holds it in parentheses; when it does not, as in dbf|*.dbf, it is added as dbf (*.dbf).
// A description alone is kept as it is.
TEST(QtUiFilters, NameFiltersCarryTheirPatterns) {
  EXPECT_EQ(gui::QtNameFilters("CSV files (*.csv)|*.csv"), QStringList{"CSV files (*.csv)"});
  EXPECT_EQ(gui::QtNameFilters("DBF files (*.dbf)"), QStringList{"DBF files (*.dbf)"});
  EXPECT_EQ(gui::QtNameFilters("dbf|*.dbf"), QStringList{"dbf (*.dbf)"});
  EXPECT_EQ(gui::QtNameFilters("txt files (*.txt)|*.txt|All files (*.*)|*.*"),
            (QStringList{"txt files (*.txt)", "All files (*.*)"}));
}

// The rectangles are measured in this process's window and then looked for in the picture of the
// separate program, which holds only because both draw with the same fonts and style.
TEST_F(WindowTest, ScreenshotShowsTheWindow) {
  // Where the window's parts are, from this process's window (same fonts and style).
  auto* view = Find<gui::ReportGridView>("grid1");
  QRect title = view->visualRect(view->model()->index(0, 0));
  title.translate(view->viewport()->mapTo(window.get(), QPoint(0, 0)));
  QRect status = InWindow(Find<QLabel>("StatusText"));
  QRect gridEmpty = InWindow(view);
  // The probe is a 40x40 square whose top left is the grid's centre, expected to be empty grid
  // area.
  gridEmpty = QRect(gridEmpty.center(), QSize(40, 40));
  QRect controls = InWindow(Find<QWidget>("ControlsPanel"));

  const QString png = QString::fromStdString(dir.file("agemill.png"));
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("AGEMILL_HOME", QString::fromStdString(dir.path()));
  process.setProcessEnvironment(env);
  // Started with no dataset, the program shows its start-up window and writes it to png; the
  // picture is checked only after it exits.
  process.start(AGEMILL_EXE, {"--screenshot", png});
  // The wait is up to 60 seconds; a program that does not end in time fails the test here.
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

  QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(873, 593));
  auto count = [&](const QRect& r, auto pred) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += pred(image.pixel(x, y));
    return n;
  };
  auto dark = [](QRgb p) { return qGray(p) < 100; };
  // White asks for each channel above 250, which is stricter than a gray level and fails on tinted
  // pixels.
  auto white = [](QRgb p) { return qRed(p) > 250 && qGreen(p) > 250 && qBlue(p) > 250; };
  EXPECT_GT(count(title, dark), 20) << "the title text in row 0 of the grid";
  EXPECT_GT(count(status, dark), 20) << "the status text";
  // Every pixel of the probe must be white, not just most of them.
  EXPECT_EQ(count(gridEmpty, white), gridEmpty.width() * gridEmpty.height())
      << "the grid's empty area is white";
  EXPECT_GT(count(controls, dark), 100) << "the left panel's controls";
  // Less than half of the controls panel may be white, so its widgets must really be drawn.
  EXPECT_LT(count(controls, white), controls.width() * controls.height() / 2);
}

}  // namespace

namespace {

// Scans guide.html for each <img src=" and takes the name up to the next quote; each search
// resumes one byte after the previous match.
TEST(UserGuide, EveryPictureOfTheGuideIsAPictureOfTheWindowBesideIt) {
  // Help > Web opens the guide from the shipped folder; its pictures are taken there by the build.
  const std::string share = std::string(AGEMILL_TEST_SHARE_DIR) + "/";
  const std::string guide = testsupport::ReadFileText(share + "guide.html");
  int pictures = 0;
  for (size_t at = guide.find("<img src=\""); at != std::string::npos;
       at = guide.find("<img src=\"", at + 1)) {
    // 10 is the length of the <img src=" prefix, so from points at the picture's first character.
    const size_t from = at + 10;
    const std::string name = guide.substr(from, guide.find('"', from) - from);
    SCOPED_TRACE(name);
    const QImage image(QString::fromStdString(share + name));
    ASSERT_FALSE(image.isNull()) << "missing or not a picture";
    // Each picture must have the window's size, 873x593, as the program's screenshot writes it.
    EXPECT_EQ(image.size(), QSize(873, 593));
    ++pictures;
  }
  // Requiring at least one picture stops a guide with no pictures, or a scan that matched nothing,
  // from passing.
  EXPECT_GT(pictures, 0);
}

}  // namespace
