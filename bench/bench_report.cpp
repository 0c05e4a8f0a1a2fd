// Printing the figures of an agemill_bench run: a fixed-width table, then the targets.
#include "bench/bench_report.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace axbench {

namespace {

// A step counts as run when it succeeded or left a failure message, so an empty side (Ok false and
// no Failure) reads as not run and prints "-" rather than "failed".
bool Ran(const StepResult& R) { return R.Ok || !R.Failure.empty(); }

// 1234567 -> "1,234,567".
std::string Grouped(double Value) {
  // Rounds to the nearest whole number before grouping, so 1234567.6 gives "1,234,568".
  std::string digits = std::to_string(static_cast<long long>(std::llround(Value)));
  std::string out;
  // Skipping the minus sign keeps a comma from following it: "-123456" has seven characters, so i
  // = 1 satisfies (7 - 1) % 3 == 0 but not i > lead, and the result is "-123,456".
  const size_t lead = digits[0] == '-' ? 1 : 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: with seven
    // digits that happens at i = 1 and i = 4.
    if (i > lead && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Fixed(double Value, int Decimals) {
  // NaN from an unmeasured side, or infinity from a zero-second divisor, prints as "-".
  if (!std::isfinite(Value)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
  return text;
}

// A negative size, such as FileBytes' -1 for an unreadable file, prints "?"; other sizes are
// decimal megabytes, so 52,300,000 bytes gives "52.3 MB".
std::string Megabytes(int64_t Bytes) { return Bytes < 0 ? "?" : Fixed(static_cast<double>(Bytes) / 1e6, 1) + " MB"; }

// Failed or unrun steps give NaN, which carries through every ratio below so that Fixed prints "-"
// and Target says "not measured".
double Seconds(const StepResult& R) { return R.Ok ? R.Number("seconds") : std::nan(""); }

// The cell of one side: its time (or lookup rate), "failed", or "-" when it was not run.
std::string Cell(const StepResult& R, bool Rate) {
  if (!Ran(R)) return "-";
  if (!R.Ok) return "failed";
  const double s = Seconds(R);
  // The lookup rate is calls over the timed seconds: 500,000 calls in 2.0 s give "250,000/s".
  if (Rate) return Grouped(R.Number("calls") / s) + "/s";
  return Fixed(s, 2) + " s";
}

std::string Ratio(const StepResult& A, const StepResult& B) {
  const double a = Seconds(A), b = Seconds(B);
  // A ratio needs both times finite and a positive divisor: 1.2 s against 0.4 s gives "3.00".
  return std::isfinite(a) && std::isfinite(b) && b > 0 ? Fixed(a / b, 2) : "-";
}

// PeakKB is divided by 1024 to give MiB, so 10240 prints "10.0"; only a successful step reports a
// peak.
std::string Peak(const StepResult& R) { return R.Ok ? Fixed(static_cast<double>(R.PeakKB) / 1024.0, 1) : "-"; }

void Line(std::FILE* Out, const std::string& Label, const std::string& Ours, const std::string& Theirs,
          const std::string& Limit, const std::string& RatioTheirs, const std::string& RatioLimit,
          const std::string& PeakOurs, const std::string& PeakTheirs) {
  // These widths must match the header row printed through the same function, or the columns drift
  // apart.
  std::fprintf(Out, "%-34s %12s %12s %10s %12s %11s %9s %8s\n", Label.c_str(), Ours.c_str(), Theirs.c_str(),
               Limit.c_str(), RatioTheirs.c_str(), RatioLimit.c_str(), PeakOurs.c_str(), PeakTheirs.c_str());
}

void Row(std::FILE* Out, const std::string& Label, const Comparison& C, bool Rate = false) {
  // The limit column always shows a time, even on rate rows, and only ours and SQLite get a peak
  // column.
  Line(Out, Label, Cell(C.Ours, Rate), Cell(C.Theirs, Rate), Cell(C.Limit, false), Ratio(C.Ours, C.Theirs),
       Ratio(C.Ours, C.Limit), Peak(C.Ours), Peak(C.Theirs));
}

// One line of the targets section: what is asked, the figure, and whether it is met.
void Target(std::FILE* Out, const char* What, const std::string& Figure, double Value, double Bound,
            bool AtLeast) {
  // Non-finite values are reported first; otherwise AtLeast picks a floor (>=) or a ceiling (<=),
  // so 2.4 against a ceiling of 3.0 is "met".
  const char* verdict = !std::isfinite(Value) ? "not measured"
                        : (AtLeast ? Value >= Bound : Value <= Bound) ? "met"
                                                                     : "not met";
  std::fprintf(Out, "  %-48s %-32s %s\n", What, Figure.c_str(), verdict);
}

}  // namespace

bool Report::AllOk() const {
  // A step that never started does not fail the run; only one that started and did not succeed
  // does.
  for (const StepResult* r : {&Generate, &Idle, &WorkFile, &ImportFsync, &WalkBare, &WalkRecordSet,
                              &ReportReads, &AppOpenList, &AppReport, &AppProfile, &AppHtmlBatch}) {
    if (Ran(*r) && !r->Ok) return false;
  }
  for (const Comparison* c :
       {&Import, &Keys, &DatasetKeys, &Index, &SharedIndex, &Find, &ReadIndex, &ReadRecord,
        &AppCreate}) {
    // All three sides of each comparison are checked the same way.
    for (const StepResult* r : {&c->Ours, &c->Theirs, &c->Limit}) {
      if (Ran(*r) && !r->Ok) return false;
    }
  }
  return true;
}

void PrintReport(const Report& R, std::FILE* Out) {
  std::fprintf(Out, "\nAgemill benchmark: %s census-tract areas x 9 iterations = %s records\n",
               Grouped(static_cast<double>(R.Areas)).c_str(), Grouped(static_cast<double>(R.Records)).c_str());
  std::fprintf(Out, "input %s of CSV lines; table %s; index %s; SQLite database %s\n",
               Megabytes(R.InputBytes).c_str(), Megabytes(R.TableBytes).c_str(), Megabytes(R.IndexBytes).c_str(),
               Megabytes(R.SqliteBytes).c_str());
  std::fprintf(Out, "%ld cores; load average %s at the start, %s at the end; SQLite %s; a bare step process peaks at %s MiB\n",
               sysconf(_SC_NPROCESSORS_ONLN), R.LoadBefore.c_str(), R.LoadAfter.c_str(), R.SqliteVersion.c_str(),
               Peak(R.Idle).c_str());
  // The limit count is never below 3, so with Repeat 1 the line reads "fastest of 1 run(s), the
  // limit's of 3".
  std::fprintf(Out, "Times in seconds (lookups per second); ratios are of times: below 1 the engine is faster.\n"
                    "The limit reads the step's input and writes a file of its output's size, without fsync.\n"
                    "Each figure is the fastest of %d run(s), the limit's of %d.\n\n",
               R.Repeat, std::max(R.Repeat, 3));
  Line(Out, "step", "ours", "SQLite", "limit", "ours/SQLite", "ours/limit", "peak MiB", "SQLite");

  // One-sided steps are wrapped with empty SQLite and limit sides, which print as not run, so
  // their ratios show "-".
  const Comparison generate{R.Generate, {}, {}};
  const Comparison work{R.WorkFile, {}, {}};
  Row(Out, "sample files (factfinder-sample)", generate);
  Row(Out, "work file (9 files' data lines)", work);
  Row(Out, "import (AppendFromDelimited)", R.Import);
  Row(Out, "key fields (Replace per record)", R.Keys);
  Row(Out, "key fields through dbf1", R.DatasetKeys);

  // Creation as a whole: import plus key fields, against SQLite's one pass.
  Comparison create = R.Import;
  // The combined time is stored back as text in Figures so that Seconds reads it through Number:
  // an import of 1.50 s plus keys of 0.70 s gives 2.20 s; the peak is the larger of the two.
  if (R.Import.Ours.Ok && R.Keys.Ours.Ok) {
    create.Ours.Figures["seconds"] = std::to_string(Seconds(R.Import.Ours) + Seconds(R.Keys.Ours));
    create.Ours.PeakKB = std::max(R.Import.Ours.PeakKB, R.Keys.Ours.PeakKB);
  } else {
    // If either half failed, the row shows the failing half: the key fields when the import
    // succeeded, otherwise the import.
    create.Ours = R.Import.Ours.Ok ? R.Keys.Ours : R.Import.Ours;
  }
  Row(Out, "creation = import + key fields", create);
  Row(Out, "index build, exclusive (IndexOn)", R.Index);
  Row(Out, "index build, shared (morvane index)", R.SharedIndex);
  Row(Out, "random Find (" + Grouped(static_cast<double>(R.Finds)) + " lookups)", R.Find, true);
  Row(Out, "report: Find, 209 GetFieldNum x 9,000", {R.ReportReads, {}, {}});
  Row(Out, "read every record, index order", R.ReadIndex);
  Row(Out, "read every record, record order", R.ReadRecord);
  // The fsync variant sits in the limit column, so it prints as a time and both ratios are "-".
  const Comparison fsynced{{}, {}, R.ImportFsync};
  Row(Out, "import's limit with fsync", fsynced);
  const std::string walk = "walk " + Grouped(static_cast<double>(R.WalkRecords)) + " records, ";
  // Walk rows print as rates; the walk steps report their record count as calls.
  Row(Out, walk + "work area", {R.WalkBare, {}, {}}, true);
  Row(Out, walk + "record set", {R.WalkRecordSet, {}, {}}, true);
  // The application's own jobs.
  Row(Out, "File > Create, end to end (SQLite: import + index)", R.AppCreate);
  Row(Out, "File > Open: open and list fill", {R.AppOpenList, {}, {}});
  Row(Out, "Go on " + Grouped(R.AppReport.Number("areas")) + " tracts (3 grids)", {R.AppReport, {}, {}});
  Row(Out, "agemill profile --all (open included)", {R.AppProfile, {}, {}});
  Row(Out, "HTML batch, " + Grouped(R.AppHtmlBatch.Number("pages")) + " county pages",
      {R.AppHtmlBatch, {}, {}});

  std::fprintf(Out, "\nTargets\n");
  // These are plain divisions; a failed side gives NaN, and a zero time gives a non-finite value,
  // so Target reports either as "not measured".
  const double importLimit = Seconds(R.Import.Ours) / Seconds(R.Import.Limit);
  const double importSqlite = Seconds(R.Import.Ours) / Seconds(R.Import.Theirs);
  const double indexSqlite = Seconds(R.Index.Ours) / Seconds(R.Index.Theirs);
  const double sharedSqlite = Seconds(R.SharedIndex.Ours) / Seconds(R.SharedIndex.Theirs);
  const double finds = R.Find.Ours.Ok ? R.Find.Ours.Number("calls") / Seconds(R.Find.Ours) : std::nan("");
  Target(Out, "import within 3 x the machine's limit", "ours/limit " + Fixed(importLimit, 2), importLimit, 3.0, false);
  Target(Out, "import at most 1/4 of SQLite's time", "ours/SQLite " + Fixed(importSqlite, 2), importSqlite, 0.25,
         false);
  Target(Out, "index build at most SQLite's CREATE INDEX", "ours/SQLite " + Fixed(indexSqlite, 2), indexSqlite,
         1.0, false);
  Target(Out, "morvane index, shared, at most CREATE INDEX", "ours/SQLite " + Fixed(sharedSqlite, 2),
         sharedSqlite, 1.0, false);
  Target(Out, "at least 200,000 random Find calls a second", std::isfinite(finds) ? Grouped(finds) + "/s" : "-",
         finds, 200000, true);
  const double keysImport = Seconds(R.DatasetKeys.Ours) / Seconds(R.Import.Ours);
  Target(Out, "key fields through dbf1 at most the import's time", "keys/import " + Fixed(keysImport, 2),
         keysImport, 1.0, false);
  // Both key passes hash the finished table; equal hashes mean both paths wrote the same bytes.
  const bool sameBytes = R.DatasetKeys.Ours.Ok && R.Keys.Ours.Ok &&
                         R.DatasetKeys.Ours.Number("hash") == R.Keys.Ours.Number("hash");
  // Passing 1 or 0 against a floor of 1 makes this target "met" only when the hashes are equal,
  // and it is never "not measured".
  Target(Out, "key fields through dbf1: the same bytes", sameBytes ? "hashes equal" : "hashes differ",
         sameBytes ? 1 : 0, 1, true);
  // Both walks cover the same records, so bare time over record-set time is the record set's rate
  // over the bare rate: 0.20 s against 0.25 s gives 0.80, which clears 2/3.
  const double walkRatio = Seconds(R.WalkBare) / Seconds(R.WalkRecordSet);
  Target(Out, "record-set walk at least 2/3 of the bare walk's rate", "rate ratio " + Fixed(walkRatio, 2),
         walkRatio, 2.0 / 3.0, true);
  const double reportSeconds = Seconds(R.ReportReads);
  Target(Out, "a report's reads of 1,000 areas under 0.5 s", Fixed(reportSeconds, 2) + " s", reportSeconds, 0.5,
         false);
  const double createSqlite = Seconds(R.AppCreate.Ours) / Seconds(R.AppCreate.Theirs);
  Target(Out, "creation at most 1/2 of SQLite's import + index", "ours/SQLite " + Fixed(createSqlite, 2),
         createSqlite, 0.5, false);
  // An open step that did not succeed yields NaN here and so "not measured".
  Target(Out, "open + list fill under a second", Fixed(Seconds(R.AppOpenList), 2) + " s",
         Seconds(R.AppOpenList), 1.0, false);
  Target(Out, "a report of 1,000 tracts under half a second", Fixed(Seconds(R.AppReport), 2) + " s",
         Seconds(R.AppReport), 0.5, false);
  Target(Out, "the county HTML batch under three seconds", Fixed(Seconds(R.AppHtmlBatch), 2) + " s",
         Seconds(R.AppHtmlBatch), 3.0, false);
  // The build's fixed memory is about 0.3 MB (its buffers and one run of 8,189 entries); a
  // build that kept every key in memory would grow by the whole sort, records x (key + 4).
  const double growth = R.Index.Ours.Ok ? R.Index.Ours.Number("growth KB") / 1024.0 : std::nan("");
  // This is records times 19 bytes in MiB; 1,000,000 records give about 18.1 MiB.
  const double allKeys = static_cast<double>(R.Records) * (15 + 4) / (1024.0 * 1024.0);
  // The growth is the rise in the build step's peak resident size, in KB, converted to MiB; it
  // must stay at or below 1 MiB.
  Target(Out, "index build memory fixed (at most 1 MiB more)",
         "grew " + Fixed(growth, 1) + " MiB (all keys: " + Fixed(allKeys, 1) + " MiB)", growth, 1.0, false);
}

}  // namespace axbench
