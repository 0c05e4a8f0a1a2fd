// Saving the grids: the checked view's grid as CSV or RTF, Grid 3 as a fixed HTML page, and the
// HTML batch that computes and saves one page per list entry into a folder the user chooses.
#include <algorithm>
#include <fstream>
#include <map>

#include "app/tract1/tract1.h"
#include "dataset/xqmsg.h"
#include "platform/os/exception.h"
#include "platform/os/files.h"

namespace app {
namespace {

using platform::grid::ReportGrid;

constexpr const char* kGuideUrl = "https://www.census.gov/topics/population/age-and-sex.html";

// The indent of a Grid 3 row label on the HTML page.
const char* Indent(int row) {
  // Row 3 gets no indent, rows in kOne get one "&nbsp;" step, rows in kTwo get two, and every
  // other row gets three; for example, row 9 gets one, row 10 gets two and row 12 gets three.
  static constexpr int kOne[] = {4, 5, 7, 9, 15, 21, 27, 33, 39, 45, 51};
  static constexpr int kTwo[] = {6,  8,  10, 11, 13, 16, 17, 19, 22, 23, 25, 28, 29,
                                 31, 34, 35, 37, 40, 41, 43, 46, 47, 49, 52, 53, 55};
  if (row == 3) return "";
  if (std::find(std::begin(kOne), std::end(kOne), row) != std::end(kOne)) return " &nbsp; ";
  if (std::find(std::begin(kTwo), std::end(kTwo), row) != std::end(kTwo)) return " &nbsp; &nbsp; ";
  return " &nbsp; &nbsp; &nbsp; ";
}

// This is true for rows 3, 9, 15 and so on up to 51: nine header rows, six apart. For example, row
// 21 is a header because (21 - 3) % 6 == 0. These rows get bold labels and a beige background.
bool IsBlockHeader(int row) { return row >= 3 && row <= 51 && (row - 3) % 6 == 0; }

// The batch file name of a list entry: "f", its first 11 characters without ".", ".htm".
std::string BatchName(const std::string& entry) {
  // substr copes with entries shorter than 11 characters. Names that end up equal after the dots
  // are removed are told apart by HTMLBatch1Click, which also adds the ".htm" extension.
  std::string stem = entry.substr(0, 11);
  stem.erase(std::remove(stem.begin(), stem.end(), '.'), stem.end());
  return "f" + stem;
}

void WriteTextFile(const std::string& file, const std::string& text) {
  // Binary mode keeps the "\r\n" line ends as they are, and trunc replaces any existing file. A
  // failed open, write or flush throws instead of leaving the failure unreported.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())).flush()) {
    throw platform::Exception("Cannot write " + file);
  }
}

}  // namespace

// Builds the whole page in memory. Each call to line ends with CRLF, while the cells appended with
// out += stay on their row's line. Only grid columns 0 to 6 are written, which is why the
// full-width rows use colspan=7.
std::string Grid3Html(const ReportGrid& g) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\r\n"; };
  line("<HTML>");
  line("<HEAD> ");
  line("<TITLE>Multicultural Gender by Age Group Demographic Profile</TITLE> ");
  line("<style>");
  line(".ws8b {font-family: Verdana, Helvetica, Arial, sans-serif; font-size: 8pt;  } ");
  line(".ws9b {font-family: Verdana, Helvetica, Arial, sans-serif; font-size: 10pt;  } ");
  line("table { border-width: 1px; border-color: lightgray; border-style: dotted; }td { "
       "border-width: 1px;  border-color: lightgray;border-style: dotted; }");
  line("</style>");
  line("</HEAD>    ");
  line("<BODY >");
  line("<table width=700 cellspacing=0 cellpadding=1 border=1 style=\"text-indent:0;\">");
  for (int row = 0; row <= 1; ++row) {
    line("<tr><td class=\"ws8b\" width=700 colspan=7>" + g.Cell(0, row));
    line("</td></tr>");
  }
  line("<tr><td class=\"ws8b\" width=220>" + g.Cell(0, 2));
  // Each header text sits in the odd column of a pair that SetHeader merged, so here it spans two
  // HTML cells.
  for (int j = 1; j <= 3; ++j) {
    out += "</td><td class=\"ws8b\" width=160 align=left colspan=2>" + g.Cell(2 * j - 1, 2);
  }
  line("</td></tr>");
  // With Grid 3's 60 rows this covers rows 3 to 56: the nine six-row blocks, ending at 51 + 5.
  for (int i = 3; i <= g.RowCount() - 4; ++i) {
    const bool header = IsBlockHeader(i);
    if (header) {
      line("<tr><td class=\"ws8b\" width=220 bgcolor=\"beige\">" + std::string(Indent(i)) + "<b>" +
           g.Cell(0, i) + "</b>");
    } else {
      line("<tr><td class=\"ws8b\" width=220>" + std::string(Indent(i)) + g.Cell(0, i));
    }
    for (int j = 1; j <= 3; ++j) {
      if (header) {
        out += "</td><td class=\"ws8b\" width=100 bgcolor=\"beige\" align=right>" +
               g.Cell(2 * j - 1, i) + "</td><td class=\"ws8b\" width=60 bgcolor=\"beige\" "
               "align=right>" + g.Cell(2 * j, i);
      } else {
        out += "</td><td class=\"ws8b\" width=100 align=right>" + g.Cell(2 * j - 1, i) +
               "</td><td class=\"ws8b\" width=60 align=right>" + g.Cell(2 * j, i);
      }
    }
    line("</td></tr>");
  }
  line(std::string("<tr><td class=\"ws8b\" width=700 colspan=7>") + "Data source: <a href=\"" +
       kSf1InfoUrl + "\" target=_blank>Census 2010 Summary File 1</a>" + "</td></tr>");
  line(std::string("<tr><td class=\"ws8b\" width=700 colspan=7>") +
       "Additional information: <a href=\"" + kGuideUrl + "\" target=_blank>" + kGuideUrl +
       "</a>" + "</td></tr>");
  line("</table>");
  line("</body></html> ");
  return out;
}

// Writes grid3 whatever view is checked; both callers return early unless view 3 is checked.
void Ttract1f::WriteGrid3Html(const std::string& file) const {
  WriteTextFile(file, Grid3Html(grid3));
}

// The suggested name follows the checked view; for example, view 2 gives "g2.csv". False means the
// dialog was cancelled.
bool Ttract1f::SaveAsGrid1Click() {
  const int view = CheckedView();
  platform::ui::FileDialogRequest request;
  request.defaultExt = "csv";
  request.filter = "CSV files (*.csv)|*.csv";
  request.fileName = "g" + std::to_string(view) + ".csv";
  request.title = "Save Grid" + std::to_string(view) + " to CSV";
  request.initialDir = programFolder;
  const std::optional<std::string> file = ui_.SaveFileDialog(request);
  if (!file) return false;
  CheckedGrid().SaveToCSV(*file);
  ui_.ShowMessage("done.");
  return true;
}

bool Ttract1f::SaveGrid2As1Click() {
  const int view = CheckedView();
  platform::ui::FileDialogRequest request;
  request.defaultExt = "rtf";
  request.filter = "RTF files (*.rtf)|*.rtf";
  request.fileName = "g" + std::to_string(view) + ".rtf";
  request.title = "Save Grid" + std::to_string(view) + " to RTF";
  request.initialDir = programFolder;
  const std::optional<std::string> file = ui_.SaveFileDialog(request);
  if (!file) return false;
  CheckedGrid().ExportToRTF(*file);
  ui_.ShowMessage("done.");
  return true;
}

// Inside a batch, no dialog is shown and no status is set: the file name comes from
// batchFileName_, which HTMLBatch1Click sets before each call.
bool Ttract1f::SaveGridtoHTML1Click() {
  if (CheckedView() != 3) {
    ui_.ShowMessage("Not available this version.");
    return false;
  }
  std::string file;
  if (batchSender_) {
    file = batchFileName_;
  } else {
    platform::ui::FileDialogRequest request;
    request.defaultExt = "htm";
    request.filter = "HTML files (*.htm)|*.htm";
    request.fileName = "g3.htm";
    request.initialDir = programFolder;
    const std::optional<std::string> chosen = ui_.SaveFileDialog(request);
    if (!chosen) return false;
    file = *chosen;
    SetStatusText("Saved to file: " + file);
  }
  WriteGrid3Html(file);
  return true;
}

// The counters are reset before the empty-list check, so an empty list returns true with zero
// pages and no message.
bool Ttract1f::HTMLBatch1Click() {
  batchPages_ = 0;
  batchShared_ = 0;
  if (ListBox1.Count() == 0) return true;
  // The pages are of Grid 3 only: with another view there is nothing to write for any entry.
  if (CheckedView() != 3) {
    ui_.ShowMessage("Not available this version.");
    return false;
  }
  const std::string start =
      !settings.optfile2.empty() && platform::os::DirectoryExists(settings.optfile2)
          ? settings.optfile2
          : programFolder;
  const std::optional<std::string> folder = ui_.FolderDialog("HTML Batch: folder for the pages", start);
  if (!folder) return false;
  batchFolder_ = *folder;
  // A trailing '/' lets the file names be appended directly to the folder.
  if (batchFolder_.empty() || batchFolder_.back() != '/') batchFolder_ += '/';

  // Each pass selects exactly one entry and clears the one before it, so ComputeTables computes
  // that single area and never falls back to the geography list file. The last entry stays
  // selected afterwards.
  std::fill(ListBox1.Selected.begin(), ListBox1.Selected.end(), false);
  const int total = ListBox1.Count();
  morvane::TXqMsg progress(ui_);
  progress.SetCaption("HTML Batch");
  std::map<std::string, int> used;  // batch name -> pages written under it so far
  std::vector<std::string> missing;
  // The destructor sets batchSender_ back to false on every exit from the loop, including an
  // exception thrown by ComputeTables or WriteGrid3Html.
  struct SenderReset {
    bool& flag;
    ~SenderReset() { flag = false; }
  } reset{batchSender_};
  batchSender_ = true;
  for (int i = 0; i < total; ++i) {
    if (i > 0) ListBox1.Selected[static_cast<size_t>(i - 1)] = false;
    ListBox1.Selected[static_cast<size_t>(i)] = true;
    progress.ShowText(std::to_string(i + 1) + " of " + std::to_string(total));
    ComputeTables(true);
    // ComputeTables clears missing_ on each call, so the records are collected here across all
    // entries and moved back after the loop.
    missing.insert(missing.end(), missing_.begin(), missing_.end());
    const std::string name = BatchName(ListBox1.Items[static_cast<size_t>(i)]);
    // Post-increment yields the earlier count. For example, the third entry with the same name
    // sees 2 and gets the suffix "-3"; the first sees 0 and gets no suffix.
    const int seen = used[name]++;
    if (seen > 0) ++batchShared_;
    batchFileName_ = batchFolder_ + name + (seen > 0 ? "-" + std::to_string(seen + 1) : "") + ".htm";
    WriteGrid3Html(batchFileName_);
    ++batchPages_;
  }
  missing_ = std::move(missing);
  if (!missing_.empty()) {
    std::string message = "These records are not in the dataset; their cells are left empty:";
    for (const std::string& m : missing_) message += "\n" + m;
    ui_.ShowMessage(message);
  }
  // batchShared_ counts only the second and later pages of each shared name, not the first.
  std::string message = std::to_string(batchPages_) + " pages written to " + batchFolder_ + ".";
  if (batchShared_ > 0) {
    message += " " + std::to_string(batchShared_) +
               " entries share the first 11 characters of an earlier entry; their pages have "
               "names ending in -2, -3 and so on.";
  }
  ui_.ShowMessage(message);
  return true;
}

}  // namespace app
