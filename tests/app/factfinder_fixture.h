// FactFinder downloads built by the tests: nine PCT12 files of areas whose 209 counts per
// iteration the test chooses, so that every grid value can be checked against numbers computed
// from the input itself, never from the dataset. Options make the files damaged in the ways the
// creation must notice.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace apptest {

inline constexpr int kCells = 209;
inline constexpr int kIterations = 9;
inline constexpr const char* kSuffixes[kIterations] = {"", "a", "b", "c", "d", "e", "f", "g", "h"};
inline constexpr char kRaces[] = " ABCDEFGH";

using Cells = std::array<int64_t, kCells>;  // cell 1 at index 0

struct FfArea {
  std::string id1;      // "0500000US01001"
  std::string geocode;  // "01001"
  std::string name;     // as written in the file (Windows-1252 or UTF-8 bytes, see FfOptions)
  std::array<Cells, kIterations> cells{};

  // The count of a field (4..212) of iteration `it`: field n holds cell n - 3.
  int64_t Field(int it, int field) const { return cells[it][field - 4]; }
};

// An area whose counts follow a simple rule from `seed`: every age category of every iteration
// different, the totals the sums of their parts.
inline FfArea MakeArea(const std::string& sumlev, const std::string& geocode,
                       const std::string& name, int seed) {
  FfArea a;
  a.id1 = sumlev + "0000US" + geocode;
  a.geocode = geocode;
  a.name = name;
  for (int it = 0; it < kIterations; ++it) {
    Cells& c = a.cells[it];
    int64_t male = 0, female = 0;
    for (int k = 0; k < 103; ++k) {
      c[2 + k] = (seed * 7 + it * 13 + k * 3) % 97 + (k < 100 ? 5 : 0);
      c[106 + k] = (seed * 11 + it * 5 + k * 7) % 89 + (k < 100 ? 3 : 0);
      male += c[2 + k];
      female += c[106 + k];
    }
    c[1] = male;
    c[105] = female;
    c[0] = male + female;
  }
  return a;
}

struct FfOptions {
  const char* eol = "\r\n";
  bool lastLineWithoutEol = false;   // every file's last line has no line end
  int missingIteration = -1;         // this iteration's file is not written
  bool utf8Bom = false;              // files start with a UTF-8 byte-order mark
};

inline std::string CsvValue(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The text of iteration `it`'s file.
inline std::string FactFinderText(const std::vector<FfArea>& areas, int it, const FfOptions& o) {
  std::string text = o.utf8Bom ? "\xEF\xBB\xBF" : "";
  text += std::string("Test download, iteration ") + kRaces[it] + o.eol;
  text += std::string("PCT12. SEX BY SINGLE YEAR OF AGE") + o.eol;
  text += "GEO.id,GEO.id2,GEO.display-label";
  for (int c = 1; c <= kCells; ++c) text += ",HD01_S" + std::to_string(1000 + c).substr(1);
  text += o.eol;
  text += "Id,Id2,Geography";
  for (int c = 1; c <= kCells; ++c) text += ",Count " + std::to_string(c);
  for (size_t i = 0; i < areas.size(); ++i) {
    text += o.eol;
    const FfArea& a = areas[i];
    text += CsvValue(a.id1) + "," + CsvValue(a.geocode) + "," + CsvValue(a.name);
    for (int64_t v : a.cells[it]) text += "," + std::to_string(v);
  }
  if (!o.lastLineWithoutEol) text += o.eol;
  return text;
}

// Writes stem + suffix + ".csv" for the nine iterations.
inline void WriteFactFinder(const std::string& stem, const std::vector<FfArea>& areas,
                            const FfOptions& o = {}) {
  for (int it = 0; it < kIterations; ++it) {
    if (it == o.missingIteration) continue;
    testsupport::WriteFileText(stem + kSuffixes[it] + ".csv", FactFinderText(areas, it, o));
  }
}

// A few counties and tracts of two states, in file order.
inline std::vector<FfArea> SampleAreas() {
  return {MakeArea("050", "01001", "Autauga County, Alabama", 1),
          MakeArea("050", "01003", "Baldwin County, Alabama", 2),
          MakeArea("140", "01001020100", "Census Tract 201, Autauga County, Alabama", 3),
          MakeArea("140", "01001020200", "Census Tract 202, Autauga County, Alabama", 4),
          MakeArea("050", "02013", "Aleutians East Borough, Alaska", 5),
          MakeArea("040", "01", "Alabama", 6)};
}

}  // namespace apptest
