/*
 * Paints the pyramid drawing model with QPainter in fixed layers and renders it to an image or a
 * PNG file at a chosen scale. PaintPyramid is the shared core. RenderPyramid fills an image with
 * the model's background colour, scales the painter and calls PaintPyramid; SavePyramidPng writes
 * that image. Each text is moved by its measured width to honour its anchor.
 */
#include "gui/pyramid_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "gui/text.h"
#include "platform/os/exception.h"

namespace gui {
namespace {

using app::profile::PyramidDrawing;
using app::profile::PyramidLine;
using app::profile::Rgb;
using app::profile::TextAnchor;

QColor Colour(Rgb c) { return QColor(c.r, c.g, c.b); }

void PaintLines(QPainter& painter, const std::vector<PyramidLine>& lines) {
  for (const auto& l : lines) {
    QPen pen(Colour(l.stroke), l.strokeWidth);
    // Flat caps end each line exactly at its end points instead of half a pen width beyond them.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2));
  }
}

}  // namespace

void PaintPyramid(QPainter& painter, const PyramidDrawing& d) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  PaintLines(painter, d.gridLines);
  // With no pen, the bars are filled without an outline.
  painter.setPen(Qt::NoPen);
  for (const auto& b : d.bars) {
    painter.fillRect(QRectF(b.x, b.y, b.width, b.height), Colour(app::profile::BarFill(b.sex)));
  }
  PaintLines(painter, d.axisLines);

  painter.setPen(Colour(app::profile::kTextColour));
  for (const auto& t : d.texts) {
    QFont font(QString::fromLatin1(app::profile::kFontFamily));
    // Rounds the size to whole pixels with a floor of 1. For example, 0.4 becomes 1 and 11.5
    // becomes 12.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(t.size))));
    font.setBold(t.bold);
    painter.setFont(font);
    const QString text = FromAnsi(t.text);
    double x = t.x;
    if (t.anchor != TextAnchor::Start) {
      const double advance = QFontMetricsF(font).horizontalAdvance(text);
      // Middle shifts left by half the measured advance, and any other non-Start anchor shifts
      // left by all of it. With an advance of 40 at x 100, that gives 80 and 60.
      x -= t.anchor == TextAnchor::Middle ? advance / 2 : advance;
    }
    // The point given to drawText is the baseline of the text.
    painter.drawText(QPointF(x, t.y), text);
  }
  painter.restore();
}

QImage RenderPyramid(const PyramidDrawing& d, double scale) {
  // Written as !(scale > 0) so that NaN is rejected along with zero and negative values.
  if (!(scale > 0)) throw std::invalid_argument("RenderPyramid: the scale must be above 0");
  // For example, a 400x420 drawing at scale 2 gives an 800x840 image.
  QImage image(static_cast<int>(std::lround(d.width * scale)),
               static_cast<int>(std::lround(d.height * scale)), QImage::Format_ARGB32);
  image.fill(Colour(app::profile::kBackground));
  QPainter painter(&image);
  painter.scale(scale, scale);
  PaintPyramid(painter, d);
  // Ends painting before the image is returned.
  painter.end();
  return image;
}

void SavePyramidPng(const PyramidDrawing& d, const std::string& path, double scale) {
  // QImage::save reports failure as false, and the exception names the path.
  if (!RenderPyramid(d, scale).save(FromPath(path), "PNG")) {
    throw platform::Exception("Cannot write file \"" + path + "\".");
  }
}

}  // namespace gui
