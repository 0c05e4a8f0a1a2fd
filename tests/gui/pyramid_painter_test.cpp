// The pyramid painted by Qt, offscreen: the picture has the asked size and is not blank, every
// bar shows in its colour where the model puts it, and an independent SVG renderer (Qt SVG)
// draws the SVG of the same model with the bars in the same places. Saving as PNG writes a
// readable picture or fails with the file's name.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <string>

#include "app/profile/pyramid.h"
#include "app/profile/pyramid_svg.h"
#include "gui/pyramid_painter.h"
#include "platform/os/exception.h"
#include "tests/support/test_support.h"

namespace {

using namespace app::profile;

PyramidDrawing Sample() {
  FiveYearGroups groups;
  for (int g = 0; g < kPyramidGroups; ++g) {
    groups.males[g] = 1000.0 * (kPyramidGroups - g);
    groups.females[g] = 1100.0 * (kPyramidGroups - g) + 50 * g;
  }
  return BuildPyramid(groups, "Pulaski County \x97 Total population");
}

bool Near(QColor a, Rgb b, int tolerance = 8) {
  return std::abs(a.red() - b.r) <= tolerance && std::abs(a.green() - b.g) <= tolerance &&
         std::abs(a.blue() - b.b) <= tolerance;
}

// Every bar's centre shows the bar's colour.
void ExpectBarsAt(const QImage& image, const PyramidDrawing& d, double scale, const char* what) {
  for (const auto& b : d.bars) {
    if (b.width < 2) continue;
    const int x = static_cast<int>((b.x + b.width / 2) * scale);
    const int y = static_cast<int>((b.y + b.height / 2) * scale);
    EXPECT_TRUE(Near(image.pixelColor(x, y), BarFill(b.sex)))
        << what << ": " << b.tooltip << " at " << x << "," << y << " is "
        << image.pixelColor(x, y).name().toStdString();
  }
}

TEST(PyramidPainterTest, PictureOfTheModel) {
  const PyramidDrawing d = Sample();
  for (double scale : {1.0, 2.0}) {
    const QImage image = gui::RenderPyramid(d, scale);
    EXPECT_EQ(static_cast<int>(d.width * scale), image.width());
    EXPECT_EQ(static_cast<int>(d.height * scale), image.height());
    ExpectBarsAt(image, d, scale, "painted");
  }

  // Not blank: bar colours, and dark text pixels in the title's band.
  const QImage image = gui::RenderPyramid(d);
  int male = 0, female = 0, dark = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      male += Near(c, kMaleFill, 0);
      female += Near(c, kFemaleFill, 0);
      dark += y < 40 && c.lightness() < 100;
    }
  }
  EXPECT_GT(male, 1000);
  EXPECT_GT(female, 1000);
  EXPECT_GT(dark, 50);
  // Outside the bars, beyond the longest one, stays background.
  EXPECT_TRUE(Near(image.pixelColor(2, static_cast<int>(d.height / 2)), kBackground, 0));
}

TEST(PyramidPainterTest, SvgRendersTheSameBars) {
  const PyramidDrawing d = Sample();
  const std::string svg = PyramidSvg(d);
  QSvgRenderer renderer(QByteArray::fromStdString(svg));
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(QSize(static_cast<int>(d.width), static_cast<int>(d.height)), renderer.defaultSize());
  QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  ExpectBarsAt(image, d, 1.0, "SVG");
}

TEST(PyramidPainterTest, SavesPng) {
  testsupport::TempDir dir;
  const PyramidDrawing d = Sample();
  const std::string path = dir.file("pyramid.png");
  gui::SavePyramidPng(d, path);
  QImage loaded;
  ASSERT_TRUE(loaded.load(QString::fromStdString(path), "PNG"));
  EXPECT_EQ(QSize(800, 600), loaded.size());

  const std::string bad = dir.file("missing-folder/pyramid.png");
  try {
    gui::SavePyramidPng(d, bad);
    ADD_FAILURE() << "saving into a missing folder succeeded";
  } catch (const platform::Exception& e) {
    EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
  }
}

}  // namespace
