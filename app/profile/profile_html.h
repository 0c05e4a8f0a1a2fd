// The profile page of one area and iteration (File > "Save profile as HTML"): a UTF-8 HTML
// document that declares its charset, with the area's heading, the pyramid inline as SVG and the
// indicators table.
//
// Layout of the page (also well-formed XML, so that XML tools can read it):
//   <!DOCTYPE html><html lang="en"><head><meta charset="utf-8"/><title>name — iteration</title>
//   <style>...</style></head><body>
//   <h1>name</h1><p class="iteration">iteration · key</p>
//   <svg ...>the pyramid (see pyramid_svg.h)</svg>
//   <table class="indicators"><tr><th>label</th><td>value</td></tr> x 10 (indicator_rows.h)
//   </table></body></html>
#pragma once

#include <string>
#include <string_view>

#include "app/profile/indicators.h"
#include "app/profile/pyramid.h"

namespace app::profile {

// The whole page as UTF-8 text. `areaName` (trailing blanks dropped), `key` (the 14-character
// key prefix; left out when empty) and `iterationLabel` are Windows-1252 like the dataset's
// texts; every text is converted and escaped. `pyramid` is normally BuildPyramid of the same
// record.
std::string ProfileHtmlPage(std::string_view areaName, std::string_view key,
                            std::string_view iterationLabel, const AgeIndicators& indicators,
                            const PyramidDrawing& pyramid);

}  // namespace app::profile
