/*
 * Assembles the profile page as one string. It holds the head with its title and inline style, the
 * heading and iteration line, the inline pyramid SVG, and one table row per IndicatorRows entry.
 * Every Windows-1252 text passes through MarkupText, while the dash and middle dot that the code
 * adds itself are literals appended after the escaping.
 */
#include "app/profile/profile_html.h"

#include "app/profile/indicator_rows.h"
#include "app/profile/markup.h"
#include "app/profile/pyramid_svg.h"
#include "engine/util/texts.h"

namespace app::profile {
namespace {

// The style holds no "<" or "&", so it can be inserted without escaping.
constexpr const char* kStyle =
    "body{font-family:'Liberation Sans',Arial,Helvetica,sans-serif;margin:2em;color:#222}"
    "h1{font-size:1.4em;margin-bottom:0.2em}"
    "p.iteration{margin-top:0;color:#555}"
    "svg{display:block;max-width:100%;height:auto;margin:1em 0}"
    "table.indicators{border-collapse:collapse}"
    "table.indicators th{text-align:left;font-weight:normal;padding:0.25em 1.5em 0.25em 0}"
    "table.indicators td{text-align:right;padding:0.25em 0}"
    "table.indicators tr{border-bottom:1px solid #ddd}";

}  // namespace

std::string ProfileHtmlPage(std::string_view areaName, std::string_view key,
                            std::string_view iterationLabel, const AgeIndicators& indicators,
                            const PyramidDrawing& pyramid) {
  const std::string name = MarkupText(morvane::TrimRight(areaName));
  const std::string iteration = MarkupText(iterationLabel);
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n";
  // The dash is a literal added after MarkupText, not passed through the Windows-1252 conversion.
  out += "<title>" + name + " \u2014 " + iteration + "</title>\n";
  out += std::string("<style>") + kStyle + "</style>\n</head>\n<body>\n";
  out += "<h1>" + name + "</h1>\n<p class=\"iteration\">" + iteration;
  // When the key is empty, the separator is left out along with it.
  if (!key.empty()) out += " \u00B7 " + MarkupText(key);
  out += "</p>\n";
  out += PyramidSvg(pyramid, SvgForm::Inline);
  out += "<table class=\"indicators\">\n";
  for (const auto& row : IndicatorRows(indicators)) {
    // A value of kNoValueText (byte 0x97) comes out as the UTF-8 em dash through MarkupText.
    out += "<tr><th>" + MarkupText(row.label) + "</th><td>" + MarkupText(row.value) +
           "</td></tr>\n";
  }
  out += "</table>\n</body>\n</html>\n";
  return out;
}

}  // namespace app::profile
