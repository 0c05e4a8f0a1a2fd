// The program in its window, driven as a user drives it: File > Create, File > Open, areas picked
// with the mouse, Go, the views, the race list, Options, and the exports, every dialog a real Qt
// dialog answered by the test; what a cancelled dialog leaves; the window's painting, busy cursor
// and progress windows during a long creation; and one handler at a time.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "gui/profile_panel.h"
#include "platform/grid/report_grid.h"
#include "tests/gui/gui_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::FfArea;
using guitest::Choose;
using guitest::Press;
using guitest::Type;
using guitest::Use;

// The sample areas and a county whose name has a letter outside ASCII (Windows-1252 in the file).
// In list (index) order: Alabama, Autauga, Baldwin, Aleutians East, Dona Ana, the two tracts.
std::vector<FfArea> Areas() {
  std::vector<FfArea> areas = apptest::SampleAreas();
  areas.push_back(apptest::MakeArea("050", "35013",
                                    "Do\xF1"
                                    "a Ana County, New Mexico",
                                    7));
  return areas;
}
constexpr int kAutauga = 1, kDonaAna = 4;  // list rows
const QString kDonaAnaName = QString::fromUtf8(
    "Do\xC3\xB1"
    "a Ana County, New Mexico");

// The digits of a count or a percentage as shown ("      12,804" -> "12804").
QString Digits(const QString& shown) {
  QString out;
  for (QChar c : shown) {
    if (c.isDigit()) out += c;
  }
  return out;
}
QString Number(int64_t value) { return QString::number(value); }

// v(L) of iteration `it`: the male plus female count of age category L (fields 6 to 108).
int64_t V(const FfArea& a, int it, int L) { return a.Field(it, L) + a.Field(it, L + 104); }

class UserPathTest : public guitest::WindowFixture {
 protected:
  QString StatusLine() { return Find<QLabel>("StatusText")->text(); }
  // Every cell text of the three grids, the list's entries and selection: what a cancelled dialog
  // must leave as it was.
  std::vector<QString> WindowState() {
    std::vector<QString> state;
    for (int g = 1; g <= 3; ++g) {
      QAbstractItemModel* m = Grid(g)->model();
      state.push_back(QString("grid %1: %2 x %3").arg(g).arg(m->columnCount()).arg(m->rowCount()));
      for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
          state.push_back(m->index(r, c).data().toString());
    }
    for (const QString& e : Entries()) state.push_back(e);
    for (const QModelIndex& i : List()->selectionModel()->selectedIndexes())
      state.push_back("selected " + QString::number(i.row()));
    return state;
  }
  // The files of the program folder with their sizes (the work file aside: every creation that
  // gets past its input query rewrites it).
  std::map<std::string, uintmax_t> Files() {
    std::map<std::string, uintmax_t> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (e.is_regular_file() && e.path().filename() != "$$temp.csv") {
        files[e.path().string()] = e.file_size();
      }
    }
    return files;
  }
};

TEST_F(UserPathTest, FromCreateToASavedCsv) {
  const std::vector<FfArea> areas = Areas();
  const std::string dataset = CreateThroughWindow(areas);
  EXPECT_TRUE(fs::exists(dataset));
  EXPECT_TRUE(fs::exists(dir.file("ax.mdx")));
  EXPECT_EQ(StatusLine(), "Dataset created ... optionally File>Open to use.");
  // what the creation's dialogs proposed, each waiting under the normal cursor
  const std::vector<guitest::ShownDialog>& shown = ui.Shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].kind, "QInputDialog");
  EXPECT_EQ(shown[0].title, "FactFinder CSV File Name Template");
  EXPECT_EQ(shown[0].text, QString::fromStdString(Folder() + "DEC_10_SF1_PCT12"));
  EXPECT_EQ(shown[2].kind, "QFileDialog");
  EXPECT_EQ(shown[2].title, "New AX Dataset: file will be overwritten.");
  EXPECT_EQ(shown[2].text, "newfile.dbf");
  EXPECT_EQ(shown[2].folder, QString::fromStdString(dir.path()));
  EXPECT_EQ(shown[2].defaultSuffix, "dbf");
  for (const guitest::ShownDialog& s : shown) EXPECT_FALSE(s.busyCursor) << s.title.toStdString();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the busy cursor went with the handler

  OpenThroughWindow(dataset);
  EXPECT_EQ(ui.Shown().back().title, "Open");  // the open dialog has no title of its own: Qt's
  EXPECT_EQ(ui.Shown().back().filters, QStringList{"DBF files (*.dbf)"});
  const QStringList entries = Entries();
  ASSERT_EQ(entries.size(), 7);
  EXPECT_EQ(entries[0], "04001......... Alabama");
  EXPECT_EQ(entries[kAutauga], "05001001...... Autauga County, Alabama");
  EXPECT_EQ(entries[kDonaAna], "05035013...... " + kDonaAnaName);
  EXPECT_EQ(entries[6], "14001001020200 Census Tract 202, Autauga County, Alabama");
  EXPECT_EQ(StatusLine(), QString::fromStdString(dataset) + " ... filter:    Total Population");
  EXPECT_EQ(Cell(1, 0, 1), "Dataset open; select geography using listbox at left ...");

  // two areas, a click and a Ctrl+click, then Go
  ClickEntry(kAutauga);
  ClickEntry(kDonaAna, Qt::ControlModifier);
  Click("Button2");
  EXPECT_EQ(VisibleGrid(), 1);
  ASSERT_EQ(Grid(1)->model()->columnCount(), 7);
  const FfArea& autauga = areas[0];
  const FfArea& dona = areas[6];
  EXPECT_EQ(Cell(1, 1, 2), "01001 Autauga County, Alabama");
  EXPECT_EQ(Cell(1, 3, 2), "35013 " + kDonaAnaName);
  EXPECT_EQ(Cell(1, 5, 2), "Summary for Areas");
  EXPECT_EQ(Digits(Cell(1, 1, 3)), Number(autauga.Field(0, 4)));
  EXPECT_EQ(Digits(Cell(1, 3, 4)), Number(V(dona, 0, 6)));
  EXPECT_EQ(Digits(Cell(1, 5, 3)), Number(autauga.Field(0, 4) + dona.Field(0, 4)));
  EXPECT_EQ(StatusLine(), "Last area displayed ... [05035013...... ]");

  // Grid 3 and its CSV
  Click("RadioGroup1_2");
  EXPECT_EQ(VisibleGrid(), 3);
  const std::string csv = dir.file("profile.csv");
  ui.Queue(Choose(csv));
  ui.Queue(Press(QMessageBox::Ok, "done."));
  Menu("SaveAsGrid1");
  const guitest::ShownDialog& save = ui.Shown()[ui.Shown().size() - 2];
  EXPECT_EQ(save.title, "Save Grid3 to CSV");
  EXPECT_EQ(save.text, "g3.csv");
  EXPECT_EQ(save.filters, QStringList{"CSV files (*.csv)"});
  const auto rows = platform::grid::ReportGrid::ParseCSV(testsupport::ReadFileText(csv));
  ASSERT_EQ(rows.size(), 60u);
  EXPECT_EQ(rows[0][0], "Kestrelon Agemill");
  ASSERT_GE(rows[2].size(), 7u);
  EXPECT_EQ(QString::fromStdString(rows[2][3]), "35013 " + kDonaAnaName);  // UTF-8 in the file
  EXPECT_EQ(rows[3][0], "Total Population");
  EXPECT_EQ(Digits(QString::fromStdString(rows[3][1])), Number(autauga.Field(0, 4)));
  EXPECT_EQ(rows[9][0], "White alone");
  EXPECT_EQ(Digits(QString::fromStdString(rows[9][3])), Number(dona.Field(1, 4)));
}

TEST_F(UserPathTest, ADoubleClickOnTheListShowsThatArea) {
  const std::vector<FfArea> areas = Areas();
  OpenThroughWindow(CreateThroughWindow(areas));
  ClickEntry(kAutauga);
  DoubleClickEntry(kDonaAna);
  EXPECT_EQ(tract->ListBox1.SelCount(), 1);
  ASSERT_EQ(Grid(1)->model()->columnCount(), 5);  // one area: no summary pair
  EXPECT_EQ(Cell(1, 1, 2), "35013 " + kDonaAnaName);
  EXPECT_EQ(Digits(Cell(1, 1, 3)), Number(areas[6].Field(0, 4)));
}

TEST_F(UserPathTest, TheListTools) {
  OpenThroughWindow(CreateThroughWindow(Areas()));
  auto selectedRows = [&] {
    std::vector<int> rows;
    for (const QModelIndex& i : List()->selectionModel()->selectedIndexes())
      rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  Click("Button1");  // SelectAll
  EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  Click("Button3");  // Clear
  EXPECT_TRUE(selectedRows().empty());

  // Find in List: a double-click on the field selects the first entry holding its text
  auto* find = Find<QLineEdit>("Edit1");
  find->clear();
  QTest::keyClicks(find, "Tract 2");
  QTest::mouseDClick(find, Qt::LeftButton);
  EXPECT_EQ(selectedRows(), (std::vector<int>{5}));
  find->selectAll();
  QTest::keyClicks(find, "Nowhere");
  ui.Queue(Press(QMessageBox::Ok, "Not found."));
  QTest::mouseDClick(find, Qt::LeftButton);
  EXPECT_TRUE(selectedRows().empty());

  // Options > Sort Listbox: by summary level, then name
  Menu("SortListbox1");
  const QStringList sorted = Entries();
  ASSERT_EQ(sorted.size(), 7);
  EXPECT_TRUE(sorted[1].startsWith("05002013...... Aleutians East Borough"))
      << sorted[1].toStdString();
  EXPECT_TRUE(sorted[4].startsWith("05035013...... " + kDonaAnaName)) << sorted[4].toStdString();
}

TEST_F(UserPathTest, EveryExportWritesItsFile) {
  OpenThroughWindow(CreateThroughWindow(Areas()));
  ClickEntry(kAutauga);
  ClickEntry(kDonaAna, Qt::ControlModifier);
  Click("Button2");
  // RTF of Grid 2, a name typed without extension
  Click("RadioGroup1_1");
  ui.Queue(Choose(dir.file("groups")));
  ui.Queue(Press(QMessageBox::Ok, "done."));
  Menu("SaveGrid2As1");
  EXPECT_EQ(testsupport::ReadFileText(dir.file("groups.rtf")).rfind("{\\rtf1", 0), 0u);
  // HTML is of Grid 3 only
  ui.Queue(Press(QMessageBox::Ok, "Not available this version."));
  Menu("SaveGridtoHTML1");
  Click("RadioGroup1_2");
  ui.Queue(Choose(dir.file("profile.htm")));
  Menu("SaveGridtoHTML1");
  EXPECT_EQ(StatusLine(), QString::fromStdString("Saved to file: " + dir.file("profile.htm")));
  const std::string page = testsupport::ReadFileText(dir.file("profile.htm"));
  EXPECT_NE(page.find("Do\xF1"
                      "a Ana County"),
            std::string::npos);  // the page's own encoding
  // the batch: one page per entry into the folder chosen, under the batch's progress window
  const std::string out = dir.file("pages");
  fs::create_directory(out);
  ui.Queue(Choose(out));
  ui.Queue(Press());
  Menu("HTMLBatch1");
  EXPECT_TRUE(
      ui.Shown().back().text.startsWith(QString::fromStdString("7 pages written to " + out + "/.")))
      << ui.Shown().back().text.toStdString();
  EXPECT_EQ(ui.Shown()[ui.Shown().size() - 2].kind, "QFileDialog");  // the folder dialog
  for (const char* page :
       {"f04001.htm", "f05035013.htm", "f14001001020.htm", "f14001001020-2.htm"}) {
    EXPECT_TRUE(fs::exists(out + "/" + page)) << page;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 7);
  EXPECT_EQ(tract->ListBox1.SelCount(), 1);  // the batch leaves the last entry selected
}

TEST_F(UserPathTest, TheHelpMenu) {
  Menu("Web1");
  Menu("FactFinder21");
  ASSERT_EQ(ui.OpenedUrls().size(), 2u);
  const QUrl guide(QString::fromStdString(ui.OpenedUrls()[0]));
  EXPECT_TRUE(guide.isLocalFile());
  EXPECT_TRUE(fs::exists(guide.toLocalFile().toStdString())) << ui.OpenedUrls()[0];
  EXPECT_EQ(ui.OpenedUrls()[1], "https://data.census.gov/");
}

TEST_F(UserPathTest, TheViewSwitchShowsTheGridOfTheCheckedView) {
  OpenThroughWindow(CreateThroughWindow(Areas()));
  ClickEntry(kAutauga);
  Click("Button2");
  struct View {
    const char* radio;
    int grid;
    const char* title;
    int rows;
  } views[] = {
      {"RadioGroup1_1", 2, "Grid 2: Population by Age Group -- Census 2010", 40},
      {"RadioGroup1_2", 3,
       "Grid 3: Multicultural Gender by Age Group Demographic Profile -- Census 2010", 60},
      {"RadioGroup1_0", 1,
       "Grid 1: Total Population Single Year of Age - Census 2010 -  Total Population", 110},
      {"RadioGroup1_3", 1, nullptr, 0},  // "4-Projections" is disabled: nothing changes
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.radio);
    Click(v.radio);
    EXPECT_EQ(VisibleGrid(), v.grid);
    EXPECT_EQ(tract->VisibleGrid(), v.grid);
    EXPECT_EQ(Grid(v.grid)->size(), Find<QWidget>("RightPanel")->size());
    if (v.title == nullptr) continue;
    EXPECT_EQ(Cell(v.grid, 0, 1), v.title);
    EXPECT_EQ(Grid(v.grid)->model()->rowCount(), v.rows);
    EXPECT_EQ(Cell(v.grid, 1, 2), "01001 Autauga County, Alabama");
  }
}

TEST_F(UserPathTest, TheRaceListChoosesTheIterationOfGridsOneAndTwo) {
  const std::vector<FfArea> areas = Areas();
  const std::string dataset = CreateThroughWindow(areas);
  OpenThroughWindow(dataset);
  auto* race = Find<QComboBox>("racecombo");
  race->setFocus();
  QTest::keyClick(race, Qt::Key_End);  // the last item, "H-Hispanic"
  EXPECT_EQ(race->currentText(), "H-Hispanic");
  EXPECT_EQ(StatusLine(), QString::fromStdString(dataset) + " ... filter: H-Hispanic");
  ClickEntry(kAutauga);
  Click("Button2");
  EXPECT_TRUE(Cell(1, 0, 1).endsWith("- Census 2010 - Hispanic")) << Cell(1, 0, 1).toStdString();
  EXPECT_EQ(Digits(Cell(1, 1, 3)), Number(areas[0].Field(8, 4)));
  EXPECT_EQ(Digits(Cell(2, 1, 4)),
            Number(V(areas[0], 8, 6) + V(areas[0], 8, 7) + V(areas[0], 8, 8) + V(areas[0], 8, 9) +
                   V(areas[0], 8, 10)));
  EXPECT_EQ(StatusLine(), "Last area displayed ... [05001001......H]");
}

TEST_F(UserPathTest, OptionsChangeTheAgesOfTheNextGrid3) {
  const std::vector<FfArea> areas = Areas();
  OpenThroughWindow(CreateThroughWindow(areas));
  ClickEntry(kAutauga);
  Click("Button2");
  EXPECT_EQ(Cell(3, 0, 4), "  Age 0-0 years");  // no settings file: both ages 0

  ui.Queue(Use([](QDialog& d) {
    for (auto [name, text] : {std::pair{"loage", "18"}, std::pair{"hiage", "64"}}) {
      auto* spin = d.findChild<QSpinBox*>(name);
      ASSERT_NE(spin, nullptr) << name;
      spin->setFocus();
      QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(spin, text);
    }
    d.findChild<QAction*>("Exit1")->trigger();  // the dialog's File > Exit
  }));
  Menu("Year1");
  EXPECT_EQ(ui.Shown().back().title, "Options");
  EXPECT_EQ(tract->settings.age1(), 18);
  EXPECT_EQ(tract->settings.age2(), 64);
  EXPECT_FALSE(fs::exists(Folder() + "agemill.ini"));  // Exit writes nothing
  EXPECT_EQ(Cell(3, 0, 4), "  Age 0-0 years");         // the grid changes with the next computation

  Click("Button2");
  const FfArea& a = areas[0];
  int64_t male = 0, female = 0;
  for (int age = 18; age <= 64; ++age) {
    male += a.Field(0, age + 6);
    female += a.Field(0, age + 110);
  }
  EXPECT_EQ(Cell(3, 0, 4), "  Age 18-64 years");
  EXPECT_EQ(Cell(3, 0, 6), "    Age 18-64 years");
  EXPECT_EQ(Digits(Cell(3, 1, 4)), Number(male + female));
  EXPECT_EQ(Digits(Cell(3, 1, 6)), Number(male));
  EXPECT_EQ(Digits(Cell(3, 1, 8)), Number(female));
}

TEST_F(UserPathTest, ACancelledDialogChangesNothing) {
  const std::string dataset = CreateThroughWindow(Areas());
  OpenThroughWindow(dataset);
  ClickEntry(kAutauga);
  ClickEntry(kDonaAna, Qt::ControlModifier);
  Click("Button2");
  const std::string templ = dir.file("dl");
  struct Case {
    const char* what;
    int view;  // the view checked before
    std::function<void()> act;
  };
  // In this order: the creations and the open close the dataset, which Go needs.
  const Case cases[] = {
      {"Go with Save to File, its save dialog cancelled", 1,
       [&] {
         Click("savetofile1");
         ui.Queue(Choose(std::nullopt));
         Click("Button2");
         Click("savetofile1");
       }},
      {"SaveGrid as CSV", 2,
       [&] {
         ui.Queue(Choose(std::nullopt));
         Menu("SaveAsGrid1");
       }},
      {"SaveGrid as RTF", 1,
       [&] {
         ui.Queue(Choose(std::nullopt));
         Menu("SaveGrid2As1");
       }},
      {"SaveGrid as HTML", 3,
       [&] {
         ui.Queue(Choose(std::nullopt));
         Menu("SaveGridtoHTML1");
       }},
      {"HTML Batch", 3,
       [&] {
         ui.Queue(Choose(std::nullopt));
         Menu("HTMLBatch1");
       }},
      {"Options closed with Exit after edits", 1,
       [&] {
         ui.Queue(Use([](QDialog& d) {
           auto* edit = d.findChild<QLineEdit*>("Edit1");
           QTest::keyClicks(edit, "/somewhere/else");
           d.findChild<QAction*>("Exit1")->trigger();
         }));
         Menu("Year1");
         EXPECT_EQ(tract->settings.optfile1, "");
       }},
      {"Options, the Open dialog of the GeoList File cancelled", 1,
       [&] {
         ui.Queue(Use([](QDialog& d) {
           QTest::mouseClick(d.findChild<QPushButton*>("Button2"), Qt::LeftButton);
           d.reject();  // the window's close button
         }));
         ui.Queue(Choose(std::nullopt));
         Menu("Year1");
         EXPECT_EQ(tract->settings.optfile3, "");
       }},
      {"Create, its input query cancelled", 1,
       [&] {
         ui.Queue(Type(std::nullopt));
         ui.Queue(Press(QMessageBox::Ok, "Canceled; no action."));
         Menu("Load1");
       }},
      {"Create, its save dialog cancelled", 1,
       [&] {
         ui.Queue(Type(QString::fromStdString(templ)));
         ui.Queue(
             Press(QMessageBox::Ok, QString::fromStdString("Folder/name template is: " + templ)));
         ui.Queue(Choose(std::nullopt));
         Menu("Load1");
       }},
      {"Open", 2,
       [&] {
         ui.Queue(Choose(std::nullopt));
         Menu("Open1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Click(("RadioGroup1_" + std::to_string(c.view - 1)).c_str());
    const std::vector<QString> before = WindowState();
    const auto files = Files();
    const size_t shown = ui.Shown().size();
    c.act();
    EXPECT_EQ(ui.Pending(), 0u);
    ui.DropPending();
    EXPECT_GT(ui.Shown().size(), shown);
    EXPECT_EQ(WindowState(), before);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(VisibleGrid(), c.view);
  }
  EXPECT_FALSE(tract->dbf1.Active());  // a cancelled open leaves the previous dataset closed
}

// Counts the main window's paints while a handler runs, with the window invalidated every 20 ms as
// a window that is uncovered or resized would be, and notes the captions of the other windows that
// paint (the progress windows).
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* window) : window_(window) {
    qApp->installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, [this] { window_->update(); });
    timer_.start(20);
    clock_.start();
  }
  ~PaintWatch() override { qApp->removeEventFilter(this); }
  void Start() {
    times_ = {clock_.elapsed()};
    statuses_ = {Status()};
    measuring_ = true;
  }
  void Stop() {
    times_.push_back(clock_.elapsed());
    statuses_.push_back(Status());
    measuring_ = false;
  }
  int paints = 0;                // main window paint passes while measuring
  bool busyAtEveryPaint = true;  // the busy cursor showed at each of them
  std::set<QString> otherWindows;
  // The longest time the main window went unpainted while measuring.
  qint64 LongestGap() const {
    qint64 gap = 0;
    for (size_t i = 1; i < times_.size(); ++i) gap = std::max(gap, times_[i] - times_[i - 1]);
    return gap;
  }
  // The status line's text when the longest gap began.
  QString LongestGapStatus() const {
    qint64 gap = -1;
    QString status;
    for (size_t i = 1; i < times_.size(); ++i) {
      if (times_[i] - times_[i - 1] > gap) {
        gap = times_[i] - times_[i - 1];
        status = statuses_[i - 1];
      }
    }
    return status;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !measuring_) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr) return false;
    if (w->window() != window_) {
      otherWindows.insert(w->window()->windowTitle());
      return false;
    }
    const qint64 now = clock_.elapsed();
    if (now != times_.back()) {
      times_.push_back(now);
      statuses_.push_back(Status());
      ++paints;
      const QCursor* cursor = QApplication::overrideCursor();
      busyAtEveryPaint = busyAtEveryPaint && cursor && cursor->shape() == Qt::WaitCursor;
    }
    return false;
  }

 private:
  QString Status() const { return window_->findChild<QLabel*>("StatusText")->text(); }

  QWidget* window_;
  QTimer timer_;
  QElapsedTimer clock_;
  std::vector<qint64> times_;
  std::vector<QString> statuses_;
  bool measuring_ = false;
};

TEST_F(UserPathTest, TheWindowKeepsPaintingAndShowsProgressDuringACreation) {
  // a few thousand tracts
  std::vector<FfArea> areas;
  for (int i = 0; i < 3000; ++i) {
    char code[12];
    std::snprintf(code, sizeof code, "%05d%06d", 1001 + i / 100, 100 + i % 100 * 100);
    areas.push_back(apptest::MakeArea("140", code, "Census Tract " + std::to_string(i), i));
  }
  PaintWatch watch(window.get());
  ui.onDialog = [&](QDialog& d) {
    auto* box = qobject_cast<QMessageBox*>(&d);
    if (box && box->text().startsWith("Folder/name template is:")) watch.Start();
    if (box && box->text() == "done.") watch.Stop();
  };
  const std::string dataset = CreateThroughWindow(areas);
  EXPECT_TRUE(fs::exists(dataset));
  EXPECT_GT(watch.paints, 5);
  EXPECT_TRUE(watch.busyAtEveryPaint);
  EXPECT_TRUE(watch.otherWindows.count("Appending...")) << "the import's progress window";
  EXPECT_TRUE(
      watch.otherWindows.count(QString::fromStdString("Indexing " + dir.file("ax.mdx") + "...")))
      << "the index build's progress window";
  // The figure, for the record (timings are not asserted).
  RecordProperty("longest_unpainted_ms", static_cast<int>(watch.LongestGap()));
  std::printf("creation of %zu areas: %d repaints, longest time unpainted %lld ms (from \"%s\")\n",
              areas.size(), watch.paints, static_cast<long long>(watch.LongestGap()),
              watch.LongestGapStatus().toUtf8().constData());
}

TEST_F(UserPathTest, OneHandlerAtATimeAndClosingWaitsForIt) {
  bool checked = false;
  ui.onDialog = [&](QDialog& d) {
    auto* box = qobject_cast<QMessageBox*>(&d);
    if (box == nullptr || box->text() != "done.") return;
    // While File > Create waits on its last message the user chooses File > Open and closes the
    // window: the open never starts (it would ask for a file), the window stays for now.
    EXPECT_TRUE(window->Busy());
    Find<QAction>("Open1")->trigger();
    Click("Button2");
    window->close();
    EXPECT_TRUE(window->isVisible());
    checked = true;
  };
  CreateThroughWindow(Areas());
  EXPECT_TRUE(checked);
  EXPECT_EQ(ui.Shown().size(), 4u);
  EXPECT_FALSE(window->isVisible());  // closed when the creation had ended
}

TEST_F(UserPathTest, ATableThatIsNoAxDatasetIsAnErrorAndTheWindowGoesOn) {
  const std::string dataset = CreateThroughWindow(Areas());
  OpenThroughWindow(dataset);
  const QStringList entries = Entries();
  // the sort table of the program folder: a DBF file, but not of the AX layout
  ui.Queue(Choose(Folder() + "$$listbox.dbf"));
  ui.Queue(Press());
  Menu("Open1");
  const guitest::ShownDialog& error = ui.Shown().back();
  EXPECT_EQ(error.kind, "QMessageBox");
  EXPECT_EQ(error.title, "Agemill");
  EXPECT_FALSE(error.text.isEmpty());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->Busy());
  // the program goes on: the dataset opens again
  OpenThroughWindow(dataset);
  EXPECT_EQ(Entries(), entries);
  ClickEntry(kAutauga);
  Click("Button2");
  EXPECT_EQ(Cell(1, 1, 2), "01001 Autauga County, Alabama");
}

}  // namespace

namespace {

// The profile panel as the user reads it: its caption, its indicator rows (label -> value), the
// number of bars its pyramid draws.
struct ShownProfile {
  QString caption;
  std::map<QString, QString> rows;
  int bars = -1;  // -1: no pyramid
};
ShownProfile ReadProfile(gui::MainWindow& window) {
  gui::ProfilePanel* panel = window.Profile();
  ShownProfile shown;
  shown.caption = panel->Caption()->text();
  QTableWidget* table = panel->Indicators();
  for (int r = 0; r < table->rowCount(); ++r) {
    shown.rows[table->item(r, 0)->text()] = table->item(r, 1)->text();
  }
  if (panel->Pyramid()->HasDrawing()) {
    shown.bars = static_cast<int>(panel->Pyramid()->Drawing().bars.size());
  }
  return shown;
}

}  // namespace

TEST_F(UserPathTest, TheProfilePanelFollowsTheListAndTheRaceList) {
  const std::vector<FfArea> areas = Areas();
  const std::string dataset = CreateThroughWindow(areas);
  ShownProfile p = ReadProfile(*window);
  EXPECT_EQ(p.caption, "Open an AX dataset to see the age profile of an area.");
  EXPECT_TRUE(p.rows.empty());
  EXPECT_EQ(p.bars, -1);

  OpenThroughWindow(dataset);
  EXPECT_EQ(ReadProfile(*window).caption, "Select an area in the list to see its age profile.");

  // a click on an entry shows its profile
  ClickEntry(kAutauga);
  p = ReadProfile(*window);
  EXPECT_EQ(p.caption, QString::fromUtf8("05001001 Autauga County, Alabama \xE2\x80\x94 Total Population"));
  EXPECT_EQ(p.bars, 42);
  ASSERT_EQ(p.rows.size(), 10u);
  EXPECT_EQ(Digits(p.rows["Total population"]), Number(areas[0].Field(0, 4)));
  EXPECT_EQ(Digits(p.rows["Males"]), Number(areas[0].Field(0, 5)));
  EXPECT_EQ(Digits(p.rows["Females"]), Number(areas[0].Field(0, 109)));

  // the arrow keys move the profile through the list, names outside ASCII included
  List()->setFocus();
  for (int row = kAutauga; row < kDonaAna; ++row) QTest::keyClick(List(), Qt::Key_Down);
  p = ReadProfile(*window);
  EXPECT_EQ(p.caption, "05035013 " + kDonaAnaName + QString::fromUtf8(" \xE2\x80\x94 Total Population"));
  EXPECT_EQ(Digits(p.rows["Total population"]), Number(areas[6].Field(0, 4)));

  // another race: the same area's record of that iteration
  auto* race = Find<QComboBox>("racecombo");
  race->setFocus();
  QTest::keyClick(race, Qt::Key_End);  // "H-Hispanic"
  p = ReadProfile(*window);
  EXPECT_TRUE(p.caption.endsWith(QString::fromUtf8("\xE2\x80\x94 Hispanic"))) << p.caption.toStdString();
  EXPECT_EQ(Digits(p.rows["Total population"]), Number(areas[6].Field(8, 4)));
  EXPECT_EQ(p.bars, 42);

  // Find in List makes the entry it finds the one the panel shows
  auto* find = Find<QLineEdit>("Edit1");
  find->clear();
  QTest::keyClicks(find, "Tract 202");
  QTest::mouseDClick(find, Qt::LeftButton);
  EXPECT_TRUE(ReadProfile(*window).caption.startsWith("14001001020200 Census Tract 202"))
      << ReadProfile(*window).caption.toStdString();
}
