// The import report and the CSV form of morvane import (contracts in cli_import.h).
#include "cli/morvane/cli_import.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "engine/dbf/memo.h"
#include "engine/dbf/updates.h"
#include "engine/dbf/value_text.h"
#include "engine/dbf/workarea.h"
#include "engine/util/errors.h"
#include "engine/util/texts.h"
#include "platform/codepage/codepage.h"

namespace morvane_cli {

namespace {

// RFC 4180 records of a file, read through a buffer: a quoted field runs to the quote that is not
// doubled, taking commas and line breaks; a quote inside an unquoted field is taken as it is, as
// are characters after a closing quote. Physical lines are counted for messages.
class CsvReader {
 public:
  // The reader only borrows the FILE and never closes it. Bytes are read in 64 KiB blocks, and a
  // record or field may run across any number of blocks.
  explicit CsvReader(std::FILE* file) : file_(file), buffer_(1 << 16) {}

  // The next record that is not an empty line: its fields (raw bytes) and the line it starts on.
  // False at the end of the file. Unclosed is set when the file ended inside quotes.
  bool Next(std::vector<std::string>& fields, int64_t& line, bool& unclosed) {
    // This loop runs again only after an empty line. Every other pass returns one record.
    for (;;) {
      fields.clear();
      unclosed = false;
      int c = Get();
      if (c == kEnd) return false;
      // The start line is taken before the record is read. Line breaks inside quotes then advance
      // line_ without changing the line that messages report.
      line = line_;
      // Only a record that starts with CR or LF counts as empty. A line of spaces gives one field
      // of spaces.
      if (c == '\n' || c == '\r') {  // an empty line
        EndLine(c);
        continue;
      }
      std::string field;
      bool inQuotes = false, atStart = true;
      for (;; c = Get()) {
        if (c == kEnd) {
          unclosed = inQuotes;
          break;
        }
        if (inQuotes) {
          if (c == '"') {
            // A doubled quote inside quotes gives one quote. For example, "a""b" reads as a"b.
            if (Peek() == '"') {
              Get();
              field += '"';
            } else {
              inQuotes = false;
            }
          } else {
            // The bytes of a line break inside quotes stay in the value. CR LF advances line_
            // once, on the LF, and a lone CR or LF advances it once.
            if (c == '\n' || (c == '\r' && Peek() != '\n')) ++line_;
            field += static_cast<char>(c);
          }
          continue;
        }
        // A quote opens quoting only as a field's first byte. ab"c reads as ab"c, and "a"b reads
        // as ab, because the b after the closing quote is taken as it is.
        if (c == '"' && atStart) {
          inQuotes = true;
          atStart = false;
          continue;
        }
        if (c == ',') {
          fields.push_back(std::move(field));
          field.clear();
          atStart = true;
          continue;
        }
        if (c == '\n' || c == '\r') {
          EndLine(c);
          break;
        }
        atStart = false;
        field += static_cast<char>(c);
      }
      // The last field is always pushed, so a record has at least one field. For example, a, gives
      // two fields: "a" and "".
      fields.push_back(std::move(field));
      return true;
    }
  }
  // Bytes consumed so far, and whether a read failed.
  uint64_t Consumed() const { return consumed_; }
  bool Failed() const { return failed_; }
  // Skips a UTF-8 byte-order mark at the very start.
  void SkipByteOrderMark() {
    // The Peek fills the buffer first when it is empty. Fill then makes sure three bytes are there
    // when the file has them, so the mark is compared in one piece.
    if (Peek() == 0xEF && Fill() && fill_ - pos_ >= 3 &&
        std::memcmp(buffer_.data() + pos_, "\xEF\xBB\xBF", 3) == 0) {
      pos_ += 3;
      consumed_ += 3;
    }
  }

 private:
  static constexpr int kEnd = -1;
  // Makes at least 3 bytes available when the file has them.
  bool Fill() {
    // Unread bytes are moved to the front before reading, so a short remainder (under 3 bytes) is
    // joined to the next read.
    if (fill_ - pos_ >= 3 || eof_) return fill_ > pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, fill_ - pos_);
    fill_ -= pos_;
    pos_ = 0;
    // A read of 0 bytes ends the input for good. ferror tells a failed read apart from the end of
    // the file.
    while (!eof_ && fill_ < buffer_.size()) {
      const size_t got = std::fread(buffer_.data() + fill_, 1, buffer_.size() - fill_, file_);
      if (got == 0) {
        eof_ = true;
        failed_ = std::ferror(file_) != 0;
      }
      fill_ += got;
      if (fill_ - pos_ >= 3) break;
    }
    return fill_ > pos_;
  }
  int Peek() {
    // Bytes come back as 0 to 255, so a 0xFF byte is never mistaken for kEnd (-1).
    if (pos_ >= fill_ && !Fill()) return kEnd;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  int Get() {
    const int c = Peek();
    if (c != kEnd) {
      ++pos_;
      ++consumed_;
    }
    return c;
  }
  // A line end outside quotes: CR LF counts once.
  void EndLine(int c) {
    // A lone CR also ends a line. CR LF is taken as one line end.
    if (c == '\r' && Peek() == '\n') Get();
    ++line_;
  }

  std::FILE* file_;
  std::vector<char> buffer_;
  size_t pos_ = 0, fill_ = 0;
  bool eof_ = false, failed_ = false;
  uint64_t consumed_ = 0;
  int64_t line_ = 1;
};

// Closes a FILE on scope exit.
struct FileCloser {
  std::FILE* f;
  ~FileCloser() {
    if (f != nullptr) std::fclose(f);
  }
};

// Engine text of a CSV value in the file's encoding.
std::string Decode(const std::string& raw, int encoding, LostCharacters& lost) {
  // Encoding 0 converts from UTF-8 and counts the characters Windows-1252 lacks. 437 is translated
  // to engine text. Any other value passes the bytes through as engine text.
  if (encoding == 0) return lost.FromUtf8(raw);
  if (encoding == 437) return platform::codepage::OemToAnsi(raw);
  return raw;
}

// Case and surrounding blanks are ignored. For example, " yes " is true, while "F", "0" and "" are
// false.
bool IsTrue(const std::string& text) {
  const std::string t = morvane::UpperText(morvane::Trim(text));
  return t == "T" || t == "Y" || t == ".T." || t == "TRUE" || t == "YES" || t == "1";
}

}  // namespace

int ReportImport(const morvane::DelimitedImportResult& r, const std::vector<std::string>& names,
                 const LostCharacters& lost, const std::string& report, uint16_t code) {
  // The counts go to standard output before any message on standard error.
  PrintLine("appended: " + std::to_string(r.Appended));
  PrintLine("failed lines: " + std::to_string(r.FailedLines));
  PrintLine("failed values: " + std::to_string(r.FailedValueCount()));
  // A field index is reported only when both Failed and names have that index.
  for (size_t i = 0; i < r.Failed.size() && i < names.size(); ++i) {
    const morvane::FailedValues& f = r.Failed[i];
    if (f.Count == 0) continue;
    PrintError("import: " + names[i] + ": " + std::to_string(f.Count) +
               (f.Count == 1 ? " value" : " values") +
               " not stored as they read (not a value of the field's type, too wide, or beyond "
               "what it holds exactly); the first on line " + std::to_string(f.FirstLine) +
               ": \"" + f.FirstValue + "\"");
  }
  lost.Warn("import");
  // When lines failed, the last engine code gives the status, or 1 when no code was set. The saved
  // report is printed, or the code's error text when the report is empty, and nothing is printed
  // when both are empty.
  if (r.FailedLines > 0) {
    const std::string text = report.empty() ? morvane::ErrorText(code) : report;
    if (!text.empty()) PrintError(text);
    return morvane::ExitStatusOf(code != 0 ? code : 1);
  }
  // Values that were not stored as they read, with no failed line, give 1.
  return r.FailedValueCount() > 0 ? 1 : kExitOk;
}

int EncodingOf(const std::string& name) {
  const std::string n = morvane::LowerText(name);
  // An empty name means UTF-8, the default.
  if (n.empty() || n == "utf-8" || n == "utf8") return 0;
  if (n == "windows-1252" || n == "cp1252" || n == "1252" || n == "ansi") return 1252;
  if (n == "cp437" || n == "437" || n == "ibm437" || n == "oem") return 437;
  return -1;
}

int ImportCsv(const std::string& file, const CsvImportOptions& options, bool progress) {
  // The table of the current work area must already be open. Its fields give both the column order
  // without a header and the names that header columns are matched against.
  morvane::WorkArea& area = *morvane::CurrentWorkArea();
  const std::vector<morvane::FieldDescriptor>& fields = area.Table.Fields;
  std::vector<std::string> names;
  for (const morvane::FieldDescriptor& f : fields) names.push_back(f.Name);
  const int encoding = EncodingOf(options.encoding);
  // For a table with OEM translation, CheckOem counts the characters of engine text that code page
  // 437 lacks.
  const bool oem = area.Table.OemTranslation;

  // Binary mode passes CR bytes to the reader unchanged, so CR LF, LF and CR are handled there.
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) {
    PrintError("import: cannot open " + file + "; nothing was appended");
    return morvane::ExitStatusOf(2);
  }
  FileCloser closer{f};
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  CsvReader reader(f);
  if (encoding == 0) reader.SkipByteOrderMark();

  LostCharacters lost;
  std::vector<std::string> values;
  int64_t line = 0;
  bool unclosed = false;

  // Column j goes to field target[j] (kDeleted: the deletion mark).
  constexpr int kDeleted = -1;
  std::vector<int> target;
  if (options.header) {
    // A file that is empty, or that holds only empty lines, has no header record.
    if (!reader.Next(values, line, unclosed)) {
      PrintError("import: " + file + " has no header line; nothing was appended");
      return kExitUsage;
    }
    std::map<std::string, size_t> seen;
    for (const std::string& raw : values) {
      const std::string name = morvane::UpperText(morvane::Trim(Decode(raw, encoding, lost)));
      int n = name == "_DELETED" ? kDeleted : morvane::FieldNo(name);
      // FieldNo can match a name that is cut to a field name's length. Comparing the whole name
      // refuses that match, so a column named, say, CUSTOMERNAME is not taken as field CUSTOMERNA.
      if (n > 0 && names[static_cast<size_t>(n - 1)] != name) n = 0;  // a longer name, cut
      if (n == 0) {
        PrintError("import: the header's column \"" + name + "\" is no field of " +
                   morvane::AreaFileName() + "; nothing was appended");
        return kExitUsage;
      }
      // _DELETED is checked too, so the deletion mark cannot be set by two columns.
      if (seen.count(name) != 0) {
        PrintError("import: the header names " + name + " twice; nothing was appended");
        return kExitUsage;
      }
      seen[name] = target.size();
      target.push_back(n == kDeleted ? kDeleted : n - 1);
    }
  } else {
    // Without a header, column j goes to field j. Columns beyond the field count are left out and
    // reported as long lines.
    for (size_t i = 0; i < fields.size(); ++i) target.push_back(static_cast<int>(i));
  }

  morvane::DelimitedImportResult result;
  result.Opened = true;
  // Failed has one entry per field, indexed by field number and not by column.
  result.Failed.resize(fields.size());
  int64_t longLines = 0, firstLong = 0;
  std::string report;
  uint16_t code = 0;
  // line is captured by reference, so FirstLine is the line on which the current record starts.
  // Only the first failure keeps its value, cut to 255 bytes.
  auto failed = [&](size_t field, const std::string& value) {
    morvane::FailedValues& c = result.Failed[field];
    if (c.Count++ == 0) {
      c.FirstLine = static_cast<int32_t>(line);
      c.FirstValue = value.substr(0, 255);
    }
  };
  // Engine errors (a memo that cannot be written, a failed append) are counted, not raised.
  const bool check = morvane::SetErrorCheck(false);
  const bool showProgress = progress && morvane::ProgressHooks.Open != nullptr && size > 0;
  if (showProgress) morvane::ProgressHooks.Open("Appending...");
  int steps = 0;
  while (reader.Next(values, line, unclosed)) {
    // An unclosed quote stops the import. The records before it stay appended.
    if (unclosed) {  // the rest of the file is one value: nothing of it is appended
      PrintError("import: line " + std::to_string(line) +
                 ": a quoted value is not closed before the end of the file");
      ++result.FailedLines;
      break;
    }
    morvane::Errors.DbfError = 0;
    // Clearing the record means a field with no column in a short line does not carry over the
    // previous record's value.
    morvane::ClearRecord();
    if (values.size() > target.size() && longLines++ == 0) firstLong = line;
    for (size_t j = 0; j < values.size() && j < target.size(); ++j) {
      const std::string text = Decode(values[j], encoding, lost);
      if (target[j] == kDeleted) {
        area.Typed[0] = IsTrue(text) ? 1 : 0;
        continue;
      }
      const morvane::FieldDescriptor& fd = fields[static_cast<size_t>(target[j])];
      uint8_t* slot = area.Typed + fd.TypedOffset;
      // An empty memo text stores block 0 without writing a memo. If the write fails, the value is
      // counted as failed and block 0 is stored, but the record is still appended.
      if (fd.Type == 'M') {
        lost.CheckOem(text, oem);
        int32_t block = 0;
        if (!text.empty()) {
          block = morvane::WriteMemoText(text, oem);
          if (morvane::Errors.DbfError != 0) {
            code = morvane::Errors.DbfError;
            report = morvane::ErrorReport();
            failed(static_cast<size_t>(target[j]), text);
            block = 0;
          }
        }
        std::memcpy(slot, &block, sizeof block);
        continue;
      }
      // Only the bytes that fit the field's width are checked, so characters beyond the width are
      // not counted as lost.
      if (fd.Type == 'C') lost.CheckOem(text.substr(0, fd.Width), oem);
      // A value that StoreValueText refuses or changes is counted, but the record is still
      // appended.
      if (!morvane::StoreValueText(fd, area.Typed, text)) failed(static_cast<size_t>(target[j]), text);
    }
    // DbfError is cleared again so that a memo error already counted is not taken as a failed
    // append.
    morvane::Errors.DbfError = 0;
    morvane::Append();
    if (morvane::Errors.DbfError == 0) {
      ++result.Appended;
    } else {
      ++result.FailedLines;
      code = morvane::Errors.DbfError;
      report = morvane::ErrorReport();
    }
    if (showProgress) {
      // Due is the percentage of bytes consumed, and Step is called once per percent reached, up
      // to 100. For example, 50,000 of 200,000 bytes gives 25.
      const int due = static_cast<int>(reader.Consumed() * 100 / static_cast<uint64_t>(size));
      for (; steps < due && steps < 100; ++steps)
        if (morvane::ProgressHooks.Step != nullptr) morvane::ProgressHooks.Step();
    }
  }
  if (showProgress && morvane::ProgressHooks.Close != nullptr) morvane::ProgressHooks.Close();
  morvane::SetErrorCheck(check);
  // A read failure counts as one failed line. Code 100 is used only when no engine error was kept.
  if (reader.Failed()) {
    PrintError("import: reading " + file + " failed after line " + std::to_string(line));
    ++result.FailedLines;
    if (code == 0) code = 100;
  }
  if (longLines > 0)
    PrintError("import: " + std::to_string(longLines) +
               (longLines == 1 ? " line has" : " lines have") + " more values than " +
               (options.header ? "the header has columns" : "the table has fields") +
               "; the extra values were left out (the first on line " +
               std::to_string(firstLong) + ")");
  const int status = ReportImport(result, names, lost, report, code);
  // Long lines alone change a success status of 0 into 1.
  return status == kExitOk && longLines > 0 ? 1 : status;
}

}  // namespace morvane_cli
