// The window's command line, run as a user runs it: agemill DATASET --area KEY... --race CODE
// --view N --screenshot FILE.png opens the dataset, selects the areas, runs Go, shows the view and
// saves the picture of the window; wrong command lines and failures end with a message and an
// exit status, never with a dialog nobody can answer.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "cli/agemill/batch.h"
#include "tests/gui/gui_fixture.h"

namespace {

class CommandLineTest : public guitest::WindowFixture {
 protected:
  struct Run {
    int exitCode = -1;
    QString err;
  };
  // agemill with `args` in this test's program folder, offscreen.
  Run Agemill(const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("AGEMILL_HOME", QString::fromStdString(dir.path()));
    env.insert("AGEMILL_SHARE", QString::fromStdString(ShareFolder()));
    process.setProcessEnvironment(env);
    process.start(AGEMILL_EXE, args);
    Run run;
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "agemill did not end: " << args.join(' ').toStdString();
      return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
  }
};

TEST_F(CommandLineTest, TheScreenshotShowsTwoAreasInGrid3) {
  const std::string dataset = CreateThroughWindow(apptest::SampleAreas());
  // The same window in this process, prepared as the program prepares it.
  agemill_cli::WindowArgs args;
  args.dataset = dataset;
  args.areas = {"05001001", "05001003"};
  args.view = 3;
  std::string error;
  bool prepared = false;
  window->RunHandler([&] { prepared = agemill_cli::PrepareWindow(*tract, args, error); });
  ASSERT_TRUE(prepared) << error;
  EXPECT_EQ(VisibleGrid(), 3);
  EXPECT_EQ(Cell(3, 1, 2), "01001 Autauga County, Alabama");
  EXPECT_EQ(Cell(3, 3, 2), "01003 Baldwin County, Alabama");
  EXPECT_EQ(Cell(3, 5, 2), "Summary for Areas");
  QApplication::processEvents();
  const QImage expected = window->grab().toImage();
  tract->dbf1.Close();  // the dataset is opened for exclusive use: the program below needs it

  const QString png = QString::fromStdString(dir.file("two-areas.png"));
  const Run run = Agemill({QString::fromStdString(dataset), "--area", "05001001", "--area",
                           "05001003......", "--view", "3", "--screenshot", png});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), window->size());
  EXPECT_EQ(image.size(), QSize(873, 593));
  // not blank: the grid's values are drawn, in dark text on white, over much of the right panel
  QRect grid = Grid(3)->viewport()->rect();
  grid.translate(Grid(3)->viewport()->mapTo(window.get(), QPoint(0, 0)));
  int dark = 0, white = 0;
  for (int y = grid.top(); y <= grid.bottom(); ++y) {
    for (int x = grid.left(); x <= grid.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      dark += qGray(p) < 100;
      white += qGray(p) > 250;
    }
  }
  const int area = grid.width() * grid.height();
  EXPECT_GT(dark, area / 50) << "too little text in the grid";
  EXPECT_GT(white, area / 3);
  // and it is the window this process shows for the same command line, give or take a caret
  int differing = 0;
  const QImage ours = expected.convertToFormat(image.format());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) differing += image.pixel(x, y) != ours.pixel(x, y);
  EXPECT_LT(differing, image.width() * image.height() / 50);
}

TEST_F(CommandLineTest, WrongCommandLinesAndFailuresEndWithAMessage) {
  const std::string dataset = CreateThroughWindow(apptest::SampleAreas());
  const QString ds = QString::fromStdString(dataset);
  const QString png = QString::fromStdString(dir.file("x.png"));
  struct Case {
    const char* what;
    QStringList args;
    int exitCode;
    const char* message;
  } cases[] = {
      {"a view that is not there", {ds, "--view", "4"}, 2, "--view takes 1, 2 or 3"},
      {"areas without a dataset", {"--area", "05001001"}, 2, "--area needs a dataset"},
      {"a race that is not there", {ds, "--race", "Z"}, 2, "--race takes total or a letter"},
      {"an area the dataset lacks",
       {ds, "--area", "99999", "--screenshot", png},
       1,
       "area 99999 is not in the dataset"},
      {"a dataset that is not there",
       {QString::fromStdString(dir.file("none.dbf")), "--screenshot", png},
       1,
       "no such file"},
      {"the reserved template table",
       {QString::fromStdString(ShareFolder() + "pct12.dbf"), "--screenshot", png},
       1,
       "File selected is reserved for AX use only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Run run = Agemill(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
  }
}

}  // namespace
