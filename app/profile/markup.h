// Text inside XML and HTML documents (the pyramid's SVG, the profile page): the program's
// Windows-1252 texts made into escaped UTF-8 that keeps the document well-formed whatever the
// text holds.
#pragma once

#include <string>
#include <string_view>

namespace app::profile {

// `ansi` (Windows-1252) as UTF-8 with & < > " ' written as &amp; &lt; &gt; &quot; &#39;, fit for
// element content and for attribute values in either quote. Control characters XML does not
// allow (codes 0 to 31 other than tab, LF and CR) become "?".
std::string MarkupText(std::string_view ansi);

}  // namespace app::profile
