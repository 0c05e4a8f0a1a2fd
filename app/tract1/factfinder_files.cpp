#include "app/tract1/factfinder_files.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage/codepage.h"
#include "platform/os/exception.h"
#include "platform/os/files.h"

namespace app {

namespace os = platform::os;

std::string ReadWholeFile(const std::string& path) {
  const os::Handle h = os::FileOpen(path, os::fmOpenRead | os::fmShareDenyNone);
  if (h == os::kInvalidHandle) {
    throw platform::Exception("Cannot open " + path + " (error " +
                              std::to_string(os::LastError()) + ")");
  }
  std::string bytes;
  const int64_t size = os::FileSize(h);
  if (size > 0) bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  // The file may change size while it is read: read until a read returns nothing.
  for (;;) {
    if (done == bytes.size()) bytes.resize(std::max<size_t>(bytes.size() * 2, 65536));
    const int64_t n = os::FileReadAt(h, done, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      const uint32_t code = os::LastError();
      os::FileClose(h);
      throw platform::Exception("Cannot read " + path + " (error " + std::to_string(code) + ")");
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  os::FileClose(h);
  bytes.resize(done);
  return bytes;
}

bool HasDataAfterHeader(std::string_view bytes) {
  size_t pos = 0;
  for (int i = 0; i < kHeaderLines; ++i) {
    const size_t lf = bytes.find('\n', pos);
    if (lf == std::string_view::npos) return false;
    pos = lf + 1;
  }
  return pos < bytes.size();
}

int64_t CountFileLines(std::string_view bytes) {
  const int64_t lf = std::count(bytes.begin(), bytes.end(), '\n');
  return lf + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
}

AnsiText ToAnsiText(std::string_view bytes) {
  platform::codepage::ExternalText decoded = platform::codepage::DecodeExternalText(bytes);
  AnsiText result;
  result.text = std::move(decoded.text);
  result.wasUtf8 = decoded.wasUtf8;
  int64_t first = -1;  // line of the first character that cannot be stored as it is
  if (decoded.lacking > 0) {
    first = 1 + std::count(bytes.begin(),
                           bytes.begin() + static_cast<ptrdiff_t>(decoded.firstLacking), '\n');
  }
  result.unmappable = static_cast<int64_t>(decoded.lacking);
  // The dataset keeps its text in the OEM code page: a Windows-1252 character that page lacks
  // is stored as its nearest form too. Only the bytes above 0x7F need looking at.
  const std::string_view text = result.text;
  size_t firstOem = std::string_view::npos;
  for (size_t i = platform::codepage::FirstHighByte(text); i < text.size();
       i += 1 + platform::codepage::FirstHighByte(text.substr(i + 1))) {
    const char c = text[i];
    if (platform::codepage::OemToAnsi(platform::codepage::AnsiToOem(c)) == c) continue;
    ++result.unmappable;
    if (firstOem == std::string_view::npos) firstOem = i;
  }
  if (firstOem != std::string_view::npos) {
    const int64_t line =
        1 + std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(firstOem), '\n');
    if (first < 0 || line < first) first = line;
  }
  result.firstUnmappableLine = first < 0 ? 0 : first;
  return result;
}

std::vector<DataLine> SplitDataLines(std::string_view text) {
  std::vector<DataLine> lines;
  size_t pos = 0;
  int64_t number = 0;
  while (pos < text.size()) {
    // One line: up to LF, CR LF or a lone CR (found with memchr: lines are long).
    const char* at = text.data() + pos;
    const size_t rest = text.size() - pos;
    const void* lf = std::memchr(at, '\n', rest);
    size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - text.data())
                               : text.size();
    if (const void* cr = std::memchr(at, '\r', end - pos)) {
      end = static_cast<size_t>(static_cast<const char*>(cr) - text.data());
    }
    const std::string_view line = text.substr(pos, end - pos);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      pos = end + 2;
    } else {
      pos = end + 1;
    }
    ++number;
    if (number <= kHeaderLines) continue;
    if (!line.empty() && line[0] == '\x1A') break;  // the end-of-file byte ends the input
    if (line.empty()) continue;
    lines.push_back({line, number});
  }
  return lines;
}

std::string_view AreaIdentifier(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && line[start] == ' ') ++start;
  // The end of the value that begins at `from`: after its closing quote when it is quoted,
  // else at the next comma (or the line's end).
  auto valueEnd = [&line](size_t from) {
    if (from < line.size() && line[from] == '"') {
      size_t close = line.find('"', from + 1);
      while (close != std::string_view::npos && close + 1 < line.size() && line[close + 1] == '"') {
        close = line.find('"', close + 2);
      }
      return close == std::string_view::npos ? line.size() : close + 1;
    }
    return std::min(line.find(',', from), line.size());
  };
  const size_t first = valueEnd(start);
  if (first >= line.size() || line[first] != ',') return line.substr(start, first - start);
  return line.substr(start, valueEnd(first + 1) - start);
}

std::vector<std::string> ParseCsvLine(std::string_view line) {
  std::vector<std::string> values(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        values.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        values.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      values.emplace_back();
    } else {
      values.back() += c;
    }
  }
  return values;
}

QuotedLine PrepareQuotedLine(std::string_view line) {
  QuotedLine result;
  // Only a doubled quote can put a quote inside a value of a well-formed line.
  if (line.find("\"\"") == std::string_view::npos) return result;
  const std::vector<std::string> values = ParseCsvLine(line);
  bool any = false;
  for (const std::string& v : values) any = any || v.find('"') != std::string::npos;
  if (!any) return result;
  for (size_t i = 0; i < values.size(); ++i) {
    std::string plain = values[i];
    if (plain.find('"') != std::string::npos) {
      result.quoted.emplace_back(static_cast<int>(i + 1), plain);
      plain.erase(std::remove(plain.begin(), plain.end(), '"'), plain.end());
    }
    if (i > 0) result.line += ',';
    result.line += '"' + plain + '"';
  }
  return result;
}

}  // namespace app
