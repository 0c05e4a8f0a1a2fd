// The steps of agemill_bench that use the table component as the application does: the
// key-field pass of dataset creation through dbf1 (SetFieldStr of race, geocode and sumlev,
// ReplaceRec, Skip(1) per record), and the full walk of a 200,000-record AX table through the
// record set next to the bare work-area walk. Engine errors raise (as in the application's batch
// jobs): a failure is printed and the step fails.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ax_layout.h"
#include "bench/bench_steps.h"
#include "bench/step_process.h"
#include "dataset/uxqfds.h"
#include "engine/dbf/workarea.h"
#include "engine/util/errors.h"
#include "engine/util/startup.h"
#include "platform/os/files.h"

namespace axbench {

namespace {

// Engine and dataset start-up and shut-down around one step, with errors raised.
class Engine {
 public:
  Engine() {
    morvane::EngineStartup();
    morvane::DatasetStartup();
    morvane::SetRaiseErrors(true);
  }
  ~Engine() { morvane::EngineShutdown(); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

// Opens Path in Dbf as the application opens a dataset: exclusive, no progress windows.
void OpenLikeTheApplication(morvane::TXqDbf& Dbf, const std::string& Path) {
  Dbf.SetExclusive(true);
  Dbf.SetShowProgress(false);
  Dbf.SetDbfFileName(Path);
  Dbf.Open();
}

// The key of record r of the walk table: tracts in table order, nine iterations each.
std::string WalkKey(long r) {
  char text[32];
  std::snprintf(text, sizeof text, "140%011ld%c", r / kIterations, kRaceCodes[r % kIterations]);
  return text;
}

std::string_view SlotText(int Field) {
  const uint8_t* slot = morvane::FieldAddress(Field);
  return {reinterpret_cast<const char*>(slot + 1), slot[0]};
}

}  // namespace

uint64_t FileHash(const std::string& Path) {
  namespace os = platform::os;
  const os::Handle h = os::FileOpen(Path, os::fmOpenRead | os::fmShareDenyNone);
  if (h == os::kInvalidHandle) return 0;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a, 64 bits
  std::string buffer(1 << 20, '\0');
  int64_t at = 0;
  for (int64_t n; (n = os::FileReadAt(h, static_cast<uint64_t>(at), buffer.data(), buffer.size())) > 0; at += n)
    for (int64_t i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(buffer[static_cast<size_t>(i)])) * 1099511628211ull;
  os::FileClose(h);
  return hash;
}

int StepDatasetKeys(const StepOptions& O) {
  const BenchPaths P(O.Dir);
  Engine engine;
  return Guarded("key fields through dbf1", [&] {
    morvane::TXqDbf dbf1("dbf1");
    OpenLikeTheApplication(dbf1, P.Table);
    const int64_t start = NowNanoseconds();
    long records = 0;
    for (dbf1.GoFirst(); !dbf1.IsEof(); dbf1.Skip(1), ++records) {
      dbf1.SetFieldStr("race", std::string(1, RaceOfRecord(records, O.Areas)));
      std::string geocode = dbf1.GetFieldStr("geocode");
      while (!geocode.empty() && geocode.back() == ' ') geocode.pop_back();
      if (geocode.size() < static_cast<size_t>(kGeocodeWidth)) geocode.resize(kGeocodeWidth, '.');
      dbf1.SetFieldStr("geocode", geocode);
      dbf1.SetFieldStr("sumlev", dbf1.GetFieldStr("id1").substr(0, 3));
      dbf1.ReplaceRec();
    }
    dbf1.Close();
    const double seconds = SecondsSince(start);
    PutFigure("seconds", seconds);
    PutFigure("records", records);
    PutFigure("hash", static_cast<double>(FileHash(P.Table) >> 11));
    return records == O.Areas * kIterations ? 0 : 1;
  });
}

int StepDatasetReport(const StepOptions& O) {
  const BenchPaths P(O.Dir);
  Engine engine;
  return Guarded("report reads through dbf1", [&] {
    // The keys of 1,000 areas (all nine iterations each), taken before the component opens.
    constexpr long kAreasRead = 1000;
    std::vector<std::string> keys;
    morvane::Use(P.Table + " EXCLUSIVE", nullptr, 0);
    for (long i = 0; i < kAreasRead; ++i) {
      const long area = (i * 7919) % O.Areas;
      for (int it = 0; it < kIterations; ++it) {
        morvane::RawGo(static_cast<int32_t>(it * O.Areas + area + 1));
        std::string key(SlotText(kSumlevField));
        key += SlotText(kGeocodeField);
        key += SlotText(kRaceField);
        keys.push_back(key);
      }
    }
    morvane::CloseArea();
    std::vector<std::string> names;
    for (int i = 1; i <= kCellCount; ++i) names.push_back("p" + std::to_string(i));

    morvane::TXqDbf dbf1("dbf1");
    OpenLikeTheApplication(dbf1, P.Table);
    if (dbf1.SetIndexTo(P.Index) != 1) return 1;
    long found = 0;
    double total = 0;
    const int64_t start = NowNanoseconds();
    for (const std::string& key : keys) {
      if (!dbf1.Find(key)) continue;
      ++found;
      for (const std::string& name : names) total += dbf1.GetFieldNum(name);
    }
    const double seconds = SecondsSince(start);
    dbf1.Close();
    PutFigure("seconds", seconds);
    PutFigure("calls", static_cast<double>(found) * kCellCount);
    PutFigure("checksum", total);
    return found == static_cast<long>(keys.size()) ? 0 : 1;
  });
}

int StepWalkTable(const StepOptions& O) {
  const BenchPaths P(O.Dir);
  Engine engine;
  morvane::SetRaiseErrors(false);
  morvane::SetErrorCheck(false);
  if (!WriteAxTable(P.WalkTable, O.WalkRecords, WalkKey)) {
    std::fprintf(stderr, "agemill_bench: walk table: %s\n", morvane::ErrorReport().c_str());
    return 1;
  }
  PutFigure("seconds", 0);
  return 0;
}

int StepWalkBare(const StepOptions& O) {
  const BenchPaths P(O.Dir);
  Engine engine;
  return Guarded("bare walk", [&] {
    morvane::Use(P.WalkTable + " EXCLUSIVE", nullptr, 0);
    long records = 0;
    uint64_t checksum = 0;
    const int64_t start = NowNanoseconds();
    for (morvane::GoTop(); !morvane::dEOF(); morvane::Skip(1), ++records) {
      checksum += SlotText(kSumlevField).size() + SlotText(kGeocodeField).size();
      int32_t cell;
      std::memcpy(&cell, morvane::FieldAddress(kNameField + 1), sizeof cell);
      checksum += static_cast<uint64_t>(cell);
    }
    const double seconds = SecondsSince(start);
    morvane::CloseArea();
    PutFigure("seconds", seconds);
    PutFigure("records", records);
    PutFigure("calls", records);
    PutFigure("checksum", static_cast<double>(checksum));
    return records == O.WalkRecords ? 0 : 1;
  });
}

int StepWalkRecordSet(const StepOptions& O) {
  const BenchPaths P(O.Dir);
  Engine engine;
  return Guarded("record-set walk", [&] {
    morvane::TXqDbf dbf1("dbf1");
    OpenLikeTheApplication(dbf1, P.WalkTable);
    long records = 0;
    uint64_t checksum = 0;
    const int64_t start = NowNanoseconds();
    for (dbf1.First(); !dbf1.Eof(); dbf1.Next(), ++records) {
      checksum += dbf1.FieldByName("sumlev").AsString().size() + dbf1.FieldByName("geocode").AsString().size();
      checksum += static_cast<uint64_t>(dbf1.FieldByName("p1").AsInteger());
    }
    const double seconds = SecondsSince(start);
    dbf1.Close();
    PutFigure("seconds", seconds);
    PutFigure("records", records);
    PutFigure("calls", records);
    PutFigure("checksum", static_cast<double>(checksum));
    return records == O.WalkRecords ? 0 : 1;
  });
}

}  // namespace axbench
