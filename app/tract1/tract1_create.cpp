// File > Create AX Dataset: the nine FactFinder files of one download become one AX dataset with
// its index. The dataset is built under its own name inside a private folder next to the chosen
// file and moved into place only when everything succeeded, so that a failure or a kill never
// leaves a table at the chosen name that looks complete but is not, and never touches an
// existing dataset of that name.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "app/tract1/ax_layout.h"
#include "app/tract1/factfinder_files.h"
#include "app/tract1/folders.h"
#include "app/tract1/long_work.h"
#include "app/tract1/tract1.h"
#include "engine/util/errors.h"
#include "engine/util/texts.h"
#include "platform/os/exception.h"
#include "platform/os/files.h"

namespace app {

namespace {

namespace fs = std::filesystem;
namespace os = platform::os;

// The work file, written through the platform's file services in large pieces. Throws
// platform::Exception naming the file when a write fails.
class WorkFile {
 public:
  explicit WorkFile(std::string path) : path_(std::move(path)) {
    handle_ = os::FileCreate(path_, os::fmOpenReadWrite | os::fmShareExclusive);
    if (handle_ == os::kInvalidHandle) Fail("create");
  }
  ~WorkFile() { Close(); }
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  void Append(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kChunk) Flush();
  }
  void Close() {
    if (handle_ == os::kInvalidHandle) return;
    const bool flushed = TryFlush();
    os::FileClose(handle_);
    handle_ = os::kInvalidHandle;
    if (!flushed) Fail("write");
  }

 private:
  static constexpr size_t kChunk = 1 << 20;
  bool TryFlush() {
    if (buffer_.empty()) return true;
    const int64_t n = os::FileWriteAt(handle_, offset_, buffer_.data(), buffer_.size());
    if (n != static_cast<int64_t>(buffer_.size())) return false;
    offset_ += buffer_.size();
    buffer_.clear();
    return true;
  }
  void Flush() {
    if (!TryFlush()) Fail("write");
  }
  [[noreturn]] void Fail(const char* what) {
    const uint32_t code = os::LastError();
    if (handle_ != os::kInvalidHandle) os::FileClose(handle_);
    handle_ = os::kInvalidHandle;
    buffer_.clear();
    throw platform::Exception(std::string("Cannot ") + what + " " + path_ + " (error " +
                              std::to_string(code) + ")");
  }

  std::string path_;
  os::Handle handle_ = os::kInvalidHandle;
  std::string buffer_;
  uint64_t offset_ = 0;
};

// A private folder beside the chosen dataset in which the new dataset is built. Removed with
// everything in it unless Release() moved the dataset out.
class BuildFolder {
 public:
  explicit BuildFolder(const std::string& target) {
    const fs::path parent = fs::path(target).parent_path();
    std::string pattern = (parent.empty() ? fs::path(".") : parent).string() + "/.agemill-new-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw platform::Exception("Cannot create a folder beside " + target + " to build the dataset");
    }
    path_ = pattern + "/";
  }
  ~BuildFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  BuildFolder(const BuildFolder&) = delete;
  BuildFolder& operator=(const BuildFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string FileNameOnly(const std::string& path) { return fs::path(path).filename().string(); }

// Moves the built table and index onto their final names. The old index goes first, so that at
// every moment the final name holds either the old table or the new one, and an index that is
// either its own or missing (a missing index is built when the dataset is opened).
void MoveIntoPlace(const std::string& builtTable, const std::string& builtIndex,
                   const std::string& table, const std::string& index) {
  std::error_code ec;
  fs::remove(index, ec);
  if (ec) throw platform::Exception("Cannot replace " + index + ": " + ec.message());
  fs::rename(builtTable, table, ec);
  if (ec) throw platform::Exception("Cannot write " + table + ": " + ec.message());
  fs::rename(builtIndex, index, ec);
  if (ec) throw platform::Exception("Cannot write " + index + ": " + ec.message());
}

}  // namespace

bool Ttract1f::Load1Click() {
  SetStatusText("Create AX dataset starting ...");
  std::string templ = programFolder + "DEC_10_SF1_PCT12";
  if (!ui_.InputQuery("FactFinder CSV File Name Template", "Enter folder/name", templ)) {
    ui_.ShowMessage("Canceled; no action.");
    return false;
  }
  ui_.ShowMessage("Folder/name template is: " + templ);

  const std::string workName = programFolder + "$$temp.csv";
  WorkFile work(workName);  // created or emptied
  const std::string first = templ + ".csv";
  if (!os::FileExists(first)) {
    ui_.ShowMessage("Required file not found: " + first);
    return false;
  }
  std::string bytes;
  try {
    bytes = ReadWholeFile(first);
  } catch (const platform::Exception&) {
    ui_.ShowMessage("Error encountered while reading file: " + first);
    return false;
  }
  if (!HasDataAfterHeader(bytes)) {
    ui_.ShowMessage("Error encountered while reading file: " + first);
    return false;
  }
  const int64_t lineCount = CountFileLines(bytes);
  SetStatusText("Create in progress ... recs per iteration: " + std::to_string(lineCount));

  // Copy the data lines of the nine files, checking that each lists the areas of the first.
  std::vector<std::string> areas;
  // Values with quotes in them, by record (from 0, in the work file's order), to be written over
  // what the import stored.
  std::unordered_map<int64_t, std::vector<std::pair<int, std::string>>> quotedValues;
  int64_t lacking = 0;
  std::string firstLacking;
  for (int it = 0; it < kIterationCount; ++it) {
    const std::string file = templ + kIterationSuffixes[it] + ".csv";
    if (it > 0) {
      if (!os::FileExists(file)) {
        ui_.ShowMessage("Required file not found: " + file);
        return false;
      }
      bytes = ReadWholeFile(file);
    }
    const AnsiText text = ToAnsiText(bytes);
    if (text.unmappable > 0 && lacking == 0) {
      firstLacking = file + ", line " + std::to_string(text.firstUnmappableLine);
    }
    lacking += text.unmappable;
    const std::vector<DataLine> lines = SplitDataLines(text.text);
    if (it == 0) {
      areas.reserve(lines.size());
      for (const DataLine& line : lines) areas.emplace_back(AreaIdentifier(line.text));
    } else {
      const size_t common = std::min(lines.size(), areas.size());
      size_t k = 0;
      while (k < common && AreaIdentifier(lines[k].text) == areas[k]) ++k;
      if (k < common || lines.size() != areas.size()) {
        std::string detail;
        if (k < common) {
          detail = "line " + std::to_string(lines[k].lineNumber) + " is area \"" +
                   std::string(AreaIdentifier(lines[k].text)) + "\" where " + first + " has \"" +
                   areas[k] + "\"";
        } else if (lines.size() < areas.size()) {
          detail = "it ends before area \"" + areas[k] + "\"";
        } else {
          detail = "line " + std::to_string(lines[k].lineNumber) + " is an area (\"" +
                   std::string(AreaIdentifier(lines[k].text)) + "\") that " + first +
                   " does not have";
        }
        ui_.ShowMessage("The file " + file + " does not list the same areas as " + first + ": " +
                        detail + ". No dataset was created.");
        return false;
      }
    }
    for (size_t k = 0; k < lines.size(); ++k) {
      QuotedLine q = PrepareQuotedLine(lines[k].text);
      if (q.quoted.empty()) {
        work.Append(lines[k].text);
      } else {
        work.Append(q.line);
        quotedValues[static_cast<int64_t>(it) * static_cast<int64_t>(areas.size()) +
                     static_cast<int64_t>(k)] = std::move(q.quoted);
      }
      work.Append("\r\n");
    }
    bytes.clear();
    ui_.ProcessMessages();
  }
  work.Close();
  const int64_t areaCount = static_cast<int64_t>(areas.size());
  areas.clear();
  areas.shrink_to_fit();

  SetStatusText("Create AX dataset in progress ... append iterations stage.");
  platform::ui::FileDialogRequest save;
  save.fileName = "newfile.dbf";
  save.filter = "dbf|*.dbf";
  save.defaultExt = "dbf";
  save.initialDir = programFolder;
  save.title = "New AX Dataset: file will be overwritten.";
  if (dbf1.Active()) dbf1.Close();
  // The template is only copied: it has no index and gets none.
  dbf1.IndexList().clear();
  dbf1.SetDbfFileName(programFolder + kTemplateTableName);
  dbf1.SetActive(true);
  const std::optional<std::string> chosen = ui_.SaveFileDialog(save);
  if (!chosen) {
    dbf1.Close();
    return false;
  }
  const std::string target = os::ExpandPath(*chosen);
  const std::string targetIndex = IndexFileOf(target);
  BuildFolder build(target);
  // Whatever fails from here on, dbf1 is left closed (the build folder goes with its files).
  struct CloseOnExit {
    morvane::TXqDbf& dbf;
    ~CloseOnExit() {
      try {
        if (dbf.Active()) dbf.Close();
      } catch (const std::exception&) {
      }
    }
  } closeOnExit{dbf1};
  const std::string builtTable = build.path() + FileNameOnly(target);
  const std::string builtIndex = IndexFileOf(builtTable);
  dbf1.CopyTo(builtTable);
  const bool copied = morvane::Errors.DbfError == 0;
  dbf1.Close();
  if (!copied) return false;

  // The new table is opened without an index: the import and the key fields go faster without
  // one, and the index is built once at the end.
  dbf1.SetDbfFileName(builtTable);
  dbf1.SetActive(true);
  dbf1.Zap();
  int appended = 0;
  {
    ComponentProgress progress(dbf1);
    appended = dbf1.AppendFromDelimited(workName);
  }
  const int64_t expected = areaCount * kIterationCount;
  if (appended != expected) {
    dbf1.Close();
    ui_.ShowMessage("The import of " + workName + " gave " + std::to_string(appended) +
                    " records where " + std::to_string(expected) +
                    " were expected. No dataset was created.");
    return false;
  }
  dbf1.GoFirst();
  int64_t done = 0;
  for (int it = 0; it < kIterationCount; ++it) {
    const std::string race(1, kRaceCodes[it]);
    for (int64_t n = 0; n < areaCount; ++n) {
      dbf1.SetFieldStr("race", race);
      std::string g = morvane::TrimRight(dbf1.GetFieldStr("geocode"));
      if (g.size() < static_cast<size_t>(kGeocodeWidth)) g.append(kGeocodeWidth - g.size(), '.');
      dbf1.SetFieldStr("geocode", g);
      dbf1.SetFieldStr("sumlev", dbf1.GetFieldStr("id1").substr(0, kSumlevWidth));
      if (!quotedValues.empty()) {
        if (auto q = quotedValues.find(done); q != quotedValues.end()) {
          for (const auto& [field, value] : q->second) dbf1.SetFieldStr(dbf1.Field(field), value);
        }
      }
      dbf1.ReplaceRec();
      dbf1.Skip(1);
      if ((++done & 0xFFF) == 0) ui_.ProcessMessages();
    }
  }
  SetStatusText("Create AX dataset in progress .. indexing");
  datasetFileName = target;
  indexFileName = targetIndex;
  int indexed = 0;
  {
    IndexBuildProgress progress(targetIndex);
    indexed = dbf1.IndexOnOne(kAxKeyExpr, builtIndex);
  }
  dbf1.Close();
  if (indexed == 0 || morvane::Errors.DbfError != 0) return false;
  MoveIntoPlace(builtTable, builtIndex, target, targetIndex);

  if (lacking > 0) {
    ui_.ShowMessage(std::to_string(lacking) +
                    " characters of the input have no form in the dataset's code pages and were "
                    "stored as their nearest form or \"?\"; the first is in " + firstLacking + ".");
  }
  ui_.ShowMessage("done.");
  SetStatusText("Dataset created ... optionally File>Open to use.");
  return true;
}

}  // namespace app
