// Opening an AX dataset and the geography list: File > Open, Sort Listbox, Find in List,
// SelectAll, Clear and the race list.
#include <algorithm>

#include "app/tract1/ax_layout.h"
#include "app/tract1/folders.h"
#include "app/tract1/long_work.h"
#include "app/tract1/tract1.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "engine/util/texts.h"
#include "platform/codepage/codepage.h"
#include "platform/os/files.h"

namespace app {
namespace {

std::string FileNameOnly(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens `file` as `dbf`'s index. False when it is missing (2), damaged or left half-changed by a
// crash (222) or of another version (223): the caller builds it again. Any other failure is
// reported with the engine's switches as they are.
bool OpenUsableIndex(morvane::TXqDbf& dbf, const std::string& file) {
  const bool check = morvane::SetErrorCheck(false);
  bool opened = false;
  try {
    opened = dbf.SetIndexTo(file) != 0;
  } catch (const morvane::EMorvaneError&) {
    opened = false;
  }
  morvane::SetErrorCheck(check);
  if (opened) return true;
  const uint16_t code = morvane::Errors.DbfError;
  if (code == 2 || code == 222 || code == 223) {
    morvane::TakeErrorDetail();
    morvane::Errors.DbfError = 0;
    return false;
  }
  morvane::ReportError(code != 0 ? code : 222, morvane::TakeErrorDetail());
  return false;
}

}  // namespace

std::string IndexFileOf(const std::string& datasetPath) {
  return morvane::ForceExtension(datasetPath, "mdx");
}

void Ttract1f::UseIndexList(morvane::TXqDbf& dbf, const char* keyExpr) {
  dbf.IndexList() = {std::string("dummy_tag,F,F,") + keyExpr, ""};
}

bool Ttract1f::Open1Click() {
  SetStatusText("Open dataset starting ...");
  if (dbf1.Active()) dbf1.Close();
  platform::ui::FileDialogRequest request;
  request.defaultExt = "dbf";
  request.filter = "DBF files (*.dbf)";
  request.fileName = "*.dbf";
  request.initialDir = programFolder;
  const std::optional<std::string> chosen = ui_.OpenFileDialog(request);
  if (!chosen) return false;
  return OpenChosen(*chosen);
}

bool Ttract1f::Open1Click(const std::string& chosen) {
  SetStatusText("Open dataset starting ...");
  if (dbf1.Active()) dbf1.Close();
  return OpenChosen(chosen);
}

bool Ttract1f::OpenChosen(const std::string& path) {
  if (platform::codepage::LowerAnsi(FileNameOnly(path)) == kTemplateTableName) {
    ui_.ShowMessage("File selected is reserved for AX use only.");
    return false;
  }
  datasetFileName = path;
  indexFileName = IndexFileOf(path);
  if (platform::codepage::LowerAnsi(morvane::SplitPath(path).Ext) != ".dbf") {
    ui_.ShowMessage("Invalid file type.");
    return false;
  }
  return OpenDataset(path);
}

bool Ttract1f::OpenDataset(const std::string& path) {
  cellFields_.clear();
  UseIndexList(dbf1, kAxKeyExpr);
  dbf1.SetDbfFileName(path);
  {
    ComponentProgress progress(dbf1);  // an index built again while opening shows its progress
    dbf1.SetActive(true);
  }
  if (!dbf1.Active()) return false;
  SetStatusText(path + " ... indexing ...");
  // A missing index is built with the key that creation uses. An index that cannot be used (a
  // damaged file, or one a crash left half-changed) is built again too, rather than answering
  // lookups with wrong records.
  if (!platform::os::FileExists(indexFileName)) {
    IndexBuildProgress progress(indexFileName);
    dbf1.IndexOnOne(kAxKeyExpr, indexFileName);
  }
  if (!OpenUsableIndex(dbf1, indexFileName)) {
    if (morvane::Errors.DbfError != 0) return false;
    {
      IndexBuildProgress progress(indexFileName);
      dbf1.IndexOnOne(kAxKeyExpr, indexFileName);
    }
    if (dbf1.SetIndexTo(indexFileName) == 0) return false;
  }
  SetStatusText(path + " ... setting filter ...");
  ListBox1.Clear();
  SetStatusText(path);
  ListBox1.Visible = false;
  dbf1.GoFirst();
  for (int64_t read = 1; !dbf1.IsEof(); ++read) {
    if (dbf1.GetFieldStr("race") == " ") {
      ListBox1.Add(dbf1.GetFieldStr("sumlev") + morvane::TrimRight(dbf1.GetFieldStr("geocode")) +
                   " " + morvane::TrimRight(dbf1.GetFieldStr("name")));
    }
    dbf1.Skip(1);
    if ((read & 0xFFF) == 0) ui_.ProcessMessages();  // a national dataset takes a while
  }
  ListBox1.Visible = true;
  SetMessageState(grid1, "Dataset open; select geography using listbox at left ...");
  SetMessageState(grid2, "Dataset open; select geography using listbox at left ...");
  SetStatusText(path + " ... filter: " + racecombo.Text());
  return true;
}

void Ttract1f::SortListbox1Click() {
  UseIndexList(dbfa, kSortKeyExpr);
  dbfa.SetDbfFileName(programFolder + kSortTableName);
  dbfa.SetActive(true);
  dbfa.SetExclusive(true);
  dbfa.Zap();
  int64_t done = 0;
  for (const std::string& entry : ListBox1.Items) {
    auto part = [&entry](size_t from, size_t count) {
      return from < entry.size() ? entry.substr(from, count) : std::string();
    };
    dbfa.AppendBlank();
    dbfa.SetFieldStr("sumlev", part(0, 3));
    dbfa.SetFieldStr("code", part(3, 11));
    dbfa.SetFieldStr("name", part(15, kSortNameWidth));
    dbfa.ReplaceRec();
    if ((++done & 0xFFF) == 0) ui_.ProcessMessages();
  }
  const std::string sortIndex = IndexFileOf(programFolder + kSortTableName);
  dbfa.IndexOnOne(kSortKeyExpr, sortIndex);
  dbfa.SetIndexTo(sortIndex);
  dbfa.GoFirst();
  ListBox1.Clear();
  while (!dbfa.IsEof()) {
    ListBox1.Add(dbfa.GetFieldStr("sumlev") + dbfa.GetFieldStr("code") + " " +
                 dbfa.GetFieldStr("name"));
    dbfa.Skip(1);
    if ((++done & 0xFFF) == 0) ui_.ProcessMessages();
  }
  dbfa.Close();
}

void Ttract1f::Edit1DblClick() {
  std::fill(ListBox1.Selected.begin(), ListBox1.Selected.end(), false);
  const std::string& text = Edit1.Text;
  int found = -1;
  if (!text.empty()) {
    for (int i = 0; i < ListBox1.Count(); ++i) {
      if (ListBox1.Items[static_cast<size_t>(i)].find(text) != std::string::npos) {
        found = i;
        break;
      }
    }
  }
  if (found >= 0) {
    ListBox1.Selected[static_cast<size_t>(found)] = true;
    ListBox1.TopIndex = found;
    ListBox1.ItemIndex = found;  // the entry found is the current one (the profile shows it)
  } else {
    ui_.ShowMessage("Not found.");
  }
  SetFocus(RadioGroup1.Name);
}

void Ttract1f::Button1Click() {
  std::fill(ListBox1.Selected.begin(), ListBox1.Selected.end(), true);
  ListBox1.TopIndex = 0;
}

void Ttract1f::Button3Click() {
  std::fill(ListBox1.Selected.begin(), ListBox1.Selected.end(), false);
  ListBox1.TopIndex = 0;
}

void Ttract1f::racecomboChange() {
  SetFocus(RadioGroup1.Name);
  SetStatusText(dbf1.DbfFileName() + " ... filter: " + racecombo.Text());
}

}  // namespace app
