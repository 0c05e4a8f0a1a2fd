#include "app/profile/markup.h"

#include "platform/codepage/codepage.h"

namespace app::profile {

// Converts the text from Windows-1252 to UTF-8 first, then escapes it byte by byte. UTF-8
// multibyte sequences use only bytes of 0x80 and above, so they pass through unchanged and only
// ASCII bytes are escaped or replaced.
std::string MarkupText(std::string_view ansi) {
  const std::string utf8 = platform::codepage::AnsiToUtf8(ansi);
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t': case '\n': case '\r': out += c; break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

}  // namespace app::profile
