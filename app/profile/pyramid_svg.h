// The pyramid drawing as SVG, for `agemill pyramid -o FILE.svg` and inline in the profile page.
//
// The document (UTF-8) holds, in drawing order: <g class="grid"> with the grid <line>s;
// <g class="bars"> with the 42 bars, each
//   <rect class="male|female" data-age="15-19" data-count="1234" x= y= width= height= fill=>
//     <title>Female, 15-19 years: 1,234</title></rect>
// (data-count the group's count as a plain whole number, the <title> shown by browsers on
// hover); <g class="axes"> with the axis and tick <line>s; <g class="labels"> with every <text>.
// The bars are the only <rect> elements. Coordinates are drawing units with up to 3 decimals.
#pragma once

#include <string>

#include "app/profile/pyramid.h"

namespace app::profile {

enum class SvgForm {
  Document,  // a stand-alone file: XML declaration, then the <svg> element
  Inline,    // the <svg> element only, for embedding in an HTML page
};

// The drawing as SVG text (UTF-8; every text from the model converted and XML-escaped).
std::string PyramidSvg(const PyramidDrawing& drawing, SvgForm form = SvgForm::Document);

}  // namespace app::profile
