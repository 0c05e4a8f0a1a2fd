/*
 * Builds the About box's text lines, then appends the compiled-in file version to the last one.
 */
#include "app/about/about.h"

namespace app {

TAboutf::TAboutf() : Lines{"Kestrelon Ambrevale", "", "Version: "} { FormCreate(); }

void TAboutf::FormCreate() { Lines.back() += kFileVersion; }

}  // namespace app
