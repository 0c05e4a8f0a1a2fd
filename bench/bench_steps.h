// The steps of agemill_bench. Each runs in a process of its own (agemill_bench --step NAME ...),
// does one job on the files of the benchmark folder, and prints what it measured as "key: value"
// lines ("seconds" is always the timed part alone). The exit status is 0 on success; a failure
// is explained on standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace axbench {

// Runs Body (returning a step's exit status); an exception is printed, naming What, and makes
// the step fail.
template <typename Fn>
int Guarded(const char* What, Fn Body) {
  try {
    return Body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "agemill_bench: %s: %s\n", What, e.what());
    return 1;
  }
}

// The arguments every step receives.
struct StepOptions {
  std::string Dir;          // the benchmark folder
  long Areas = 0;           // areas per iteration file (the table has 9 x Areas records)
  long Finds = 0;           // point lookups to time (find steps)
  uint64_t Seed = 1;        // of the random lookups
  std::string Order;        // read steps: "record" or "index"
  std::string ReadFile;     // limit step: the file to read whole
  uint64_t WriteBytes = 0;  // limit step: bytes to write to a new file
  bool Fsync = false;       // limit step: fsync the written file before the clock stops
  long WalkRecords = 200000;  // records of the walk table
};

// The files of the benchmark folder.
struct BenchPaths {
  explicit BenchPaths(const std::string& Dir)
      : Template(Dir + "/DEC_10_SF1_PCT12"),
        WorkFile(Dir + "/work.csv"),
        Table(Dir + "/ax.dbf"),
        Index(Dir + "/ax.mdx"),
        Sqlite(Dir + "/ax.sqlite"),
        LimitOut(Dir + "/limit.out"),
        WalkTable(Dir + "/walk.dbf"),
        AppTable(Dir + "/app.dbf"),
        CountyTemplate(Dir + "/counties/DEC_10_SF1_PCT12"),
        CountyTable(Dir + "/counties.dbf"),
        Pages(Dir + "/pages") {}
  std::string Template;  // the nine input files: Template + "", "a" ... "h" + ".csv"
  std::string WorkFile;  // their data lines, total population first, then A to H
  std::string Table;     // the AX-layout table
  std::string Index;     // its index file
  std::string Sqlite;    // the SQLite database
  std::string LimitOut;  // scratch file of the machine's limit (removed after each use)
  std::string WalkTable; // the AX-layout table of the walks (WalkRecords records)
  std::string AppTable;  // the dataset the application creates from Template's files
  std::string CountyTemplate;  // a county-level download (every county of the nation)
  std::string CountyTable;     // its dataset
  std::string Pages;           // the HTML batch's folder
};

// The application's jobs (app_steps.cpp), as the window's handlers run them.
int StepAppCreate(const StepOptions& O);         // File > Create: the nine files to app.dbf
int StepAppOpenList(const StepOptions& O);       // File > Open of app.dbf: open and list fill
int StepAppReport(const StepOptions& O);         // Go on 1,000 tracts: the three grids
int StepAppCountyDataset(const StepOptions& O);  // the county dataset (untimed)
int StepAppHtmlBatch(const StepOptions& O);      // Tools > HTML Batch over every county
int StepAppProfile(const StepOptions& O);        // agemill profile --all on app.dbf

// Nothing: the peak memory of a bare step process, the floor under every other figure.
int StepIdle(const StepOptions& O);
// The work file: the data lines of the nine input files (their first 4 lines skipped), byte for
// byte, in iteration order, as dataset creation gathers them.
int StepWorkFile(const StepOptions& O);
// The machine's limit: reads ReadFile whole (1 MiB reads) and writes WriteBytes to a new file
// (1 MiB writes), with an fsync before the clock stops when Fsync is set.
int StepLimit(const StepOptions& O);

// The engine's steps (engine_steps.cpp).
int StepEngineImport(const StepOptions& O);  // new AX table, AppendFromDelimited of the work file
int StepEngineKeys(const StepOptions& O);    // race, padded geocode and sumlev: Replace per record
int StepEngineIndex(const StepOptions& O);   // IndexOn("sumlev + geocode + race")
int StepEngineFind(const StepOptions& O);    // random Find of existing keys, read the total
int StepEngineRead(const StepOptions& O);    // every record through the work area, Skip(1)

// The table component's steps (dataset_steps.cpp).
int StepDatasetKeys(const StepOptions& O);    // the key fields through dbf1, as the application
int StepDatasetReport(const StepOptions& O);  // Find and 209 GetFieldNum for 1,000 areas x 9
int StepWalkTable(const StepOptions& O);      // writes the walk table (untimed)
int StepWalkBare(const StepOptions& O);       // the walk table through the work area: GoTop, Skip(1)
int StepWalkRecordSet(const StepOptions& O);  // the same through dbf1: First, Next, FieldByName

// SQLite's steps (sqlite_steps.cpp).
int StepSqliteImport(const StepOptions& O);  // the work file's lines, prepared INSERT, one transaction
int StepSqliteIndex(const StepOptions& O);   // CREATE INDEX on (sumlev, geocode, race)
int StepSqliteFind(const StepOptions& O);    // prepared point queries of existing keys
int StepSqliteRead(const StepOptions& O);    // full scan, in rowid order or through the index

// Seconds since Start on the steady clock.
double SecondsSince(int64_t StartNanoseconds);
int64_t NowNanoseconds();

// The size of a file in bytes, -1 when it cannot be read.
int64_t FileBytes(const std::string& Path);
// A 64-bit hash (FNV-1a) of a file's bytes; 0 when it cannot be read.
uint64_t FileHash(const std::string& Path);

// The race code of 0-based record (or line) number R of the work file with Areas areas per
// iteration: records are assigned to iterations by position.
char RaceOfRecord(long R, long Areas);

}  // namespace axbench
