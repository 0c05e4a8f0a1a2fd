// The population pyramid drawn with Qt: the profile's drawing model (app/profile/pyramid.h)
// painted on any QPainter, rendered to an image and saved as PNG, so that the window's panel and
// `agemill pyramid -o FILE.png` show the same drawing as the SVG. Needs a QGuiApplication (for
// the fonts); works on the offscreen platform.
#pragma once

#include <QImage>
#include <string>

#include "app/profile/pyramid.h"

class QPainter;

namespace gui {

// Paints every shape of `drawing` in drawing units (the painter's current transform maps them
// to the device) in the model's order: grid lines, bars, axis lines, texts. Paints no
// background. The painter's state is restored afterwards.
void PaintPyramid(QPainter& painter, const app::profile::PyramidDrawing& drawing);

// The drawing on a white image of round(width * scale) x round(height * scale) pixels
// (scale > 0; 2 for a sharper picture), antialiased.
QImage RenderPyramid(const app::profile::PyramidDrawing& drawing, double scale = 1.0);

// RenderPyramid saved as a PNG file at `path` (file-system bytes), replacing any file there.
// Throws platform::Exception naming the file when it cannot be written.
void SavePyramidPng(const app::profile::PyramidDrawing& drawing, const std::string& path,
                    double scale = 1.0);

}  // namespace gui
