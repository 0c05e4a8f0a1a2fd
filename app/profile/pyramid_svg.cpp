/*
 * Writes a PyramidDrawing as one SVG text, without computing any positions itself: every
 * coordinate, colour and string comes from the model, and each text goes through MarkupText. The
 * shapes are emitted in four groups (grid, bars, axes, labels) in the same order the model lists
 * them, so later groups paint over earlier ones.
 */
#include "app/profile/pyramid_svg.h"

#include <cmath>
#include <cstdio>

#include "app/profile/markup.h"
#include "app/profile/number_text.h"

namespace app::profile {
namespace {

// A coordinate: at most 3 decimals, no trailing zeros.
std::string Num(double value) {
  // Trims the fixed three-decimal form, so a text such as 12.500 becomes 12.5 and 40.000 becomes
  // 40.
  std::string text = FixedText(value, 3);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Upper-case hex: kMaleFill gives "#3B6FB6"; the buffer of 8 holds the hash, six digits and the
// terminator.
std::string Colour(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

void AppendLine(std::string& out, const PyramidLine& l) {
  out += "<line x1=\"" + Num(l.x1) + "\" y1=\"" + Num(l.y1) + "\" x2=\"" + Num(l.x2) +
         "\" y2=\"" + Num(l.y2) + "\" stroke=\"" + Colour(l.stroke) + "\" stroke-width=\"" +
         Num(l.strokeWidth) + "\"/>\n";
}

const char* AnchorName(TextAnchor a) {
  switch (a) {
    case TextAnchor::Start: return "start";
    case TextAnchor::Middle: return "middle";
    case TextAnchor::End: return "end";
  }
  // Reached only for a value outside the three enumerators.
  return "start";
}

}  // namespace

std::string PyramidSvg(const PyramidDrawing& d, SvgForm form) {
  std::string out;
  if (form == SvgForm::Document) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The width, height and viewBox are the same numbers, so one drawing unit is one pixel; the
  // title doubles as the accessible label of the whole image.
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(d.width) + "\" height=\"" +
         Num(d.height) + "\" viewBox=\"0 0 " + Num(d.width) + " " + Num(d.height) +
         "\" font-family=\"" + MarkupText(kFontFamily) +
         ", Arial, Helvetica, sans-serif\" style=\"background-color:" + Colour(kBackground) +
         "\" role=\"img\" aria-label=\"" + MarkupText(d.title) + "\">\n";

  out += "<g class=\"grid\">\n";
  for (const auto& l : d.gridLines) AppendLine(out, l);
  out += "</g>\n<g class=\"bars\">\n";
  for (const auto& b : d.bars) {
    out += std::string("<rect class=\"") + (b.sex == Sex::Male ? "male" : "female") +
           "\" data-age=\"" + MarkupText(GroupLabel(b.group)) + "\" data-count=\"" +
           WholeText(b.count) + "\" x=\"" + Num(b.x) + "\" y=\"" + Num(b.y) + "\" width=\"" +
           Num(b.width) + "\" height=\"" + Num(b.height) + "\" fill=\"" +
           Colour(BarFill(b.sex)) + "\"><title>" + MarkupText(b.tooltip) + "</title></rect>\n";
  }
  out += "</g>\n<g class=\"axes\">\n";
  for (const auto& l : d.axisLines) AppendLine(out, l);
  // The fill on the group gives every text the same colour, so each <text> needs none of its own.
  out += "</g>\n<g class=\"labels\" fill=\"" + Colour(kTextColour) + "\">\n";
  for (const auto& t : d.texts) {
    out += "<text x=\"" + Num(t.x) + "\" y=\"" + Num(t.y) + "\" font-size=\"" + Num(t.size) +
           "\" text-anchor=\"" + AnchorName(t.anchor) + "\"" +
           (t.bold ? " font-weight=\"bold\"" : "") + ">" + MarkupText(t.text) + "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace app::profile
