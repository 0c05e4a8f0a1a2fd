// The age profile of one area: its census cells read through dbf1, and File > Save profile as
// HTML (the pyramid and the indicators of the current entry for the chosen race).
#include <fstream>

#include "app/profile/indicators.h"
#include "app/profile/profile_html.h"
#include "app/profile/pyramid.h"
#include "app/tract1/ax_layout.h"
#include "app/tract1/tract1.h"
#include "engine/util/texts.h"
#include "platform/os/exception.h"

namespace app {

int Ttract1f::ProfileEntry() const {
  if (ListBox1.ItemIndex >= 0 && ListBox1.ItemIndex < ListBox1.Count()) return ListBox1.ItemIndex;
  const std::vector<int> selected = SelectedEntries();
  return selected.empty() ? -1 : selected.front();
}

char Ttract1f::RaceCode() const {
  const std::string item = racecombo.Text();
  return item.empty() ? ' ' : item[0];
}

std::string Ttract1f::RaceLabel() const {
  const std::string item = racecombo.Text();
  return morvane::Trim(item.size() > 2 ? item.substr(2) : std::string());
}

std::optional<profile::CensusCells> Ttract1f::ReadCells(const std::string& keyPrefix, char race) {
  if (!dbf1.Find(keyPrefix + race)) return std::nullopt;
  // The fields' positions once per open dataset, found by name (the layout's own order is not
  // relied upon): values are then read by position.
  if (cellFields_.empty()) {
    for (int f = 0; f < kCellCount; ++f) {
      const platform::recordset::TField& field = dbf1.FieldByName(dbf1.Field(kFirstCellField + f));
      size_t at = 0;
      while (&dbf1.Fields(at) != &field) ++at;  // FieldByName gave one of the set's own fields
      cellFields_.push_back(at);
    }
  }
  profile::CensusCells cells{};
  for (int f = 0; f < kCellCount; ++f) {
    cells[static_cast<size_t>(f)] = dbf1.Fields(cellFields_[static_cast<size_t>(f)]).AsFloat();
  }
  return cells;
}

namespace {

// An entry's key prefix (its first word) and area name (from column 16, without trailing blanks).
std::string EntryKey(const std::string& text) { return text.substr(0, text.find(' ')); }
std::string EntryName(const std::string& text) {
  return morvane::TrimRight(text.size() > 15 ? text.substr(15) : std::string());
}

}  // namespace

Ttract1f::ProfileView Ttract1f::CurrentProfile(profile::PyramidSize size) {
  ProfileView view;
  if (!dbf1.Active()) {
    view.caption = "Open an AX dataset to see the age profile of an area.";
    return view;
  }
  const int entry = ProfileEntry();
  if (entry < 0) {
    view.caption = "Select an area in the list to see its age profile.";
    return view;
  }
  const std::string& text = ListBox1.Items[static_cast<size_t>(entry)];
  const std::string key = EntryKey(text);
  const std::string name = EntryName(text);
  // The key as people write it, without the list's "." padding.
  view.caption = key.substr(0, key.find_last_not_of('.') + 1) + " " + name + " \x97 " + RaceLabel();
  try {
    const std::optional<profile::CensusCells> cells = ReadCells(key, RaceCode());
    if (!cells) {
      view.caption += ": not in the dataset";
      return view;
    }
    view.rows = profile::IndicatorRows(profile::ComputeIndicators(*cells));
    view.pyramid = profile::BuildPyramid(*cells, name, RaceLabel(), size);
    view.shown = true;
  } catch (const std::exception& e) {
    // A damaged record or table: the panel says so; the error box is for the user's own actions.
    view.caption += ": " + std::string(e.what());
    view.rows.clear();
  }
  return view;
}

bool Ttract1f::SaveProfileHTML1Click() {
  const int entry = ProfileEntry();
  if (entry < 0) {
    ui_.ShowMessage("Select an area in the list first.");
    return false;
  }
  const std::string& text = ListBox1.Items[static_cast<size_t>(entry)];
  const std::string key = EntryKey(text);
  const std::string name = EntryName(text);
  const std::optional<profile::CensusCells> cells = ReadCells(key, RaceCode());
  if (!cells) {
    ui_.ShowMessage("These records are not in the dataset; their cells are left empty:\n" + key +
                    " " + RaceLabel());
    return false;
  }
  platform::ui::FileDialogRequest request;
  request.defaultExt = "html";
  request.filter = "HTML files (*.html)|*.html";
  request.fileName = "profile.html";
  request.title = "Save profile as HTML";
  request.initialDir = programFolder;
  const std::optional<std::string> file = ui_.SaveFileDialog(request);
  if (!file) return false;
  const profile::AgeIndicators indicators = profile::ComputeIndicators(*cells);
  const std::string page = profile::ProfileHtmlPage(
      name, key, RaceLabel(), indicators, profile::BuildPyramid(*cells, name, RaceLabel()));
  std::ofstream out(*file, std::ios::binary | std::ios::trunc);
  if (!out || !out.write(page.data(), static_cast<std::streamsize>(page.size())).flush()) {
    throw platform::Exception("Cannot write " + *file);
  }
  SetStatusText("Saved to file: " + *file);
  return true;
}

}  // namespace app
