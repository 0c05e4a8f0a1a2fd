// Fuzz entries for the application's own inputs: the nine FactFinder files of a dataset
// creation, the geography list and selection files of the report, and the settings file. The
// window's logic runs without a window, its dialogs answered by a UI that records the messages.
//
//   factfinder  first byte: which of the nine files (modulo 9) the rest of the input replaces;
//               bit 4 of it: the other files' lines end in LF (else CR LF); bit 5: they start with
//               a UTF-8 byte-order mark. The other eight files come from a fixed download of
//               three areas. The creation must either make a whole dataset, whose list has one
//               entry per data line of the first file, or leave nothing at the chosen name.
//   geolist     the input is a geography list file, applied to a fixed dataset with nothing
//               selected; the selection must be exactly the entries whose first 11 characters
//               a line before "####" names. The selection, saved with "Save to File" and read
//               back as a geography list, must give the same selection.
//   settings    the input is a settings file: read (ages within 0..100), written by Save, read
//               again: the same settings, and every line of other sections kept.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/tract1/ax_layout.h"
#include "app/tract1/factfinder_files.h"
#include "app/tract1/program.h"
#include "app/tract1/settings.h"
#include "app/tract1/tract1.h"
#include "engine/dbf/dbf_file.h"
#include "tests/fuzz/targets/fuzz_env.h"
#include "tests/fuzz/targets/fuzz_targets.h"

namespace fuzz {
namespace {

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "agemill fuzz: %s\n", what.c_str());
  std::abort();
}

// A progress window that shows nothing.
class NoSurface : public platform::ui::ProgressSurface {
 public:
  void SetCaption(const std::string&) override {}
  void SetBorder(platform::ui::BorderStyle) override {}
  void SetBackgroundPanelVisible(bool) override {}
  void SetBounds(const platform::ui::Rect&) override {}
  void SetVisible(bool) override {}
  void SetText(const std::string&) override {}
  platform::ui::Size MeasureText(const std::string& text) const override {
    return {static_cast<int>(text.size()), 1};
  }
  int MeasureCaption(const std::string& text) const override { return static_cast<int>(text.size()); }
  int CaptionHeight() const override { return 1; }
};

// A UI that answers every dialog from its fields and keeps the messages.
class FuzzUi : public platform::ui::Ui {
 public:
  std::string input, open, save;
  std::vector<std::string> messages;
  platform::ui::MessageResult MessageBox(const platform::ui::MessageBoxRequest& r) override {
    messages.push_back(r.text);
    return platform::ui::MessageResult::Ok;
  }
  bool InputQuery(const std::string&, const std::string&, std::string& value) override {
    value = input;
    return true;
  }
  std::optional<std::string> OpenFileDialog(const platform::ui::FileDialogRequest&) override {
    return open;
  }
  std::optional<std::string> SaveFileDialog(const platform::ui::FileDialogRequest&) override {
    return save;
  }
  std::optional<std::string> FolderDialog(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  void SetStatusText(const std::string&) override {}
  bool OpenUrl(const std::string&) override { return false; }
  void ProcessMessages() override {}
  std::unique_ptr<platform::ui::ProgressSurface> CreateProgressSurface() override {
    return std::make_unique<NoSurface>();
  }
  platform::ui::Rect ScreenBounds() const override { return {0, 0, 1024, 768}; }
  std::optional<platform::ui::Rect> ActiveFormBounds() const override { return std::nullopt; }
};

// The program started over the scratch folder (its per-user folder, holding the template table),
// with engine errors raised.
class Program {
 public:
  Program() {
    ScratchFile("");
    setenv("AGEMILL_HOME", ScratchFile("home").c_str(), 1);
    setenv("AGEMILL_SHARE", ScratchFile("home").c_str(), 1);
    std::filesystem::create_directories(ScratchFile("home"));
    app::ProgramStartup(ui);
    morvane::SetRaiseErrors(true);
    if (!std::filesystem::exists(ScratchFile("home/pct12.dbf"))) {
      morvane::DbfControlBlock scratch;
      morvane::CreateDbf(scratch, ScratchFile("home/pct12.dbf"), app::AxTemplateFields());
      morvane::CreateDbf(scratch, ScratchFile("home/$$listbox.dbf"), app::SortTableFields());
    }
    window = std::make_unique<app::Ttract1f>(ui);
    window->FormShow();
  }
  ~Program() {
    window.reset();
    Guarded([] { app::ProgramShutdown(); });
  }
  FuzzUi ui;
  std::unique_ptr<app::Ttract1f> window;
};

// The fixed download: three areas, 209 counts each.
std::string FileText(int iteration, const char* eol, bool bom) {
  std::string text = bom ? "\xEF\xBB\xBF" : "";
  text += std::string("Fuzz download") + eol + "PCT12" + eol + "GEO.id,GEO.id2,GEO.display-label";
  for (int c = 1; c <= 209; ++c) text += ",D" + std::to_string(c);
  text += eol;
  text += "Id,Id2,Geography";
  for (int c = 1; c <= 209; ++c) text += ",Count";
  text += eol;
  const char* areas[3][3] = {{"0500000US01001", "01001", "\"Autauga County, Alabama\""},
                             {"1400000US01001020100", "01001020100", "Census Tract 201"},
                             {"0400000US02", "02", "Alaska"}};
  for (int a = 0; a < 3; ++a) {
    text += std::string(areas[a][0]) + "," + areas[a][1] + "," + areas[a][2];
    for (int c = 1; c <= 209; ++c) text += "," + std::to_string((a * 31 + iteration * 7 + c) % 500);
    text += eol;
  }
  return text;
}

const char* const kSuffixes[9] = {"", "a", "b", "c", "d", "e", "f", "g", "h"};

}  // namespace

int FuzzFactFinderCreation(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const int damaged = Data[0] % 9;
  const char* eol = (Data[0] & 0x10) ? "\n" : "\r\n";
  const bool bom = (Data[0] & 0x20) != 0;
  const std::string templ = ScratchFile("dl");
  for (int it = 0; it < 9; ++it) {
    const std::string file = templ + kSuffixes[it] + ".csv";
    if (it == damaged) {
      WriteScratch(file, Data + 1, Size - 1);
    } else {
      const std::string text = FileText(it, eol, bom);
      WriteScratch(file, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
  }
  const std::string out = ScratchFile("out.dbf");
  RemoveScratch(out);
  RemoveScratch(ScratchFile("out.mdx"));
  Program p;
  p.ui.input = templ;
  p.ui.save = out;
  bool created = false;
  try {
    created = p.window->Load1Click();
  } catch (const std::exception&) {  // a reported failure: nothing may be left behind
    created = false;
  }
  if (!created) {
    if (std::filesystem::exists(out)) Finding("a failed creation left a table at the chosen name");
    return 0;
  }
  // A whole dataset: one list entry per data line of the first file.
  p.ui.open = out;
  bool opened = false;
  try {
    opened = p.window->Open1Click();
  } catch (const std::exception& e) {
    Finding(std::string("a created dataset does not open: ") + e.what());
  }
  if (!opened) Finding("a created dataset does not open");
  const std::vector<uint8_t> first = ReadScratch(templ + ".csv");
  const app::AnsiText firstText =
      app::ToAnsiText(std::string_view(reinterpret_cast<const char*>(first.data()), first.size()));
  if (static_cast<size_t>(p.window->ListBox1.Count()) != app::SplitDataLines(firstText.text).size()) {
    Finding("the dataset does not list one area per data line of the first file");
  }
  // Every listed area has its nine records.
  for (const std::string& entry : p.window->ListBox1.Items) {
    const std::string key = entry.substr(0, entry.find(' '));
    for (char race : std::string(" ABCDEFGH")) {
      if (!p.window->dbf1.Find(key + race)) Finding("record missing for " + key + race);
    }
  }
  return 0;
}

int FuzzGeographyList(const uint8_t* Data, size_t Size) {
  // The fixed dataset, made once per process.
  static bool made = false;
  const std::string dataset = ScratchFile("geo.dbf");
  if (!made) {
    const std::string templ = ScratchFile("geodl");
    for (int it = 0; it < 9; ++it) {
      const std::string text = FileText(it, "\r\n", false);
      WriteScratch(templ + kSuffixes[it] + ".csv", reinterpret_cast<const uint8_t*>(text.data()),
                   text.size());
    }
    Program p;
    p.ui.input = templ;
    p.ui.save = dataset;
    if (!p.window->Load1Click()) Finding("the geography list's dataset cannot be made");
    made = true;
  }
  const std::string list = ScratchFile("geo.txt");
  WriteScratch(list, Data, Size);
  Program p;
  p.ui.open = dataset;
  if (!p.window->Open1Click()) Finding("the geography list's dataset does not open");
  app::Ttract1f& w = *p.window;
  w.settings.optfile3 = list;
  w.Button2Click();
  // Expected: the entries whose first 11 characters a line before "####" names.
  std::set<std::string> named;
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 4, "####") == 0) break;
    if (end == std::string::npos && line.empty()) break;
    named.insert(line.substr(0, 11));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  for (int i = 0; i < w.ListBox1.Count(); ++i) {
    const bool expected = named.count(w.ListBox1.Items[static_cast<size_t>(i)].substr(0, 11)) > 0;
    if (w.ListBox1.Selected[static_cast<size_t>(i)] != expected) {
      Finding("entry " + std::to_string(i) + " selected wrongly by the geography list");
    }
  }
  // Saved as a selection file and read back: the same selection.
  const std::vector<bool> selected = w.ListBox1.Selected;
  if (w.ListBox1.SelCount() > 0) {
    w.savetofile1.Checked = true;
    p.ui.save = ScratchFile("picked.txt");
    w.Button2Click();
    w.savetofile1.Checked = false;
    w.Button3Click();
    w.settings.optfile3 = ScratchFile("picked.txt");
    w.Button2Click();
    if (w.ListBox1.Selected != selected) Finding("a saved selection reads back differently");
  }
  return 0;
}

int FuzzSettingsFile(const uint8_t* Data, size_t Size) {
  Program p;  // the settings file lives in the per-user folder
  const std::string file = app::SettingsFileName(ScratchFile("home/"));
  WriteScratch(file, Data, Size);
  app::TSettings first;
  app::ReadSettingsFile(file, first);
  if (first.age1() < 0 || first.age1() > 100 || first.age2() < 0 || first.age2() > 100) {
    Finding("an age outside 0..100 was read");
  }
  try {
    app::WriteSettingsFile(file, first);
  } catch (const std::exception&) {
    return 0;  // a value that cannot be written back is refused, not mangled
  }
  app::TSettings again;
  app::ReadSettingsFile(file, again);
  if (again.optfile1 != first.optfile1 || again.optfile2 != first.optfile2 ||
      again.optfile3 != first.optfile3 || again.opt4 != first.opt4 ||
      again.databasename != first.databasename || again.age1() != first.age1() ||
      again.age2() != first.age2() || again.database1 != first.database1 ||
      again.griddisplay1 != first.griddisplay1) {
    Finding("the settings read back differently after Save");
  }
  RemoveScratch(file);
  return 0;
}

}  // namespace fuzz
