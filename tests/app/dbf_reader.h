// A reader of DBF files written for the tests, independent of the engine: it parses the header
// and the fixed-width records itself, so that what the program wrote is checked byte for byte
// rather than through the code that wrote it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace apptest {

struct RawField {
  std::string name;  // as stored, upper case
  char type = 'C';
  int width = 0;
};

struct RawTable {
  uint8_t version = 0;
  uint8_t productionIndex = 0;  // header byte 28
  std::vector<RawField> fields;
  // Per record: the deletion byte, then each field's bytes as stored (not trimmed).
  std::vector<std::vector<std::string>> records;
  std::vector<char> deleted;

  int FieldIndex(const std::string& upperName) const {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name == upperName) return static_cast<int>(i);
    }
    return -1;
  }
  // The stored text of a field by name in record r (from 0).
  const std::string& Text(size_t r, const std::string& upperName) const {
    return records.at(r).at(static_cast<size_t>(FieldIndex(upperName)));
  }
};

inline RawTable ReadRawTable(const std::string& path) {
  const testsupport::Bytes b = testsupport::ReadFileBytes(path);
  RawTable t;
  if (b.size() < 32) return t;
  auto u16 = [&b](size_t o) { return static_cast<size_t>(b[o] | (b[o + 1] << 8)); };
  const size_t count = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<size_t>(b[7]) << 24);
  const size_t headerLength = u16(8), recordLength = u16(10);
  t.version = b[0];
  t.productionIndex = b[28];
  for (size_t d = 32; d + 32 <= headerLength && b[d] != 0x0D; d += 32) {
    RawField f;
    for (size_t k = 0; k < 11 && b[d + k] != 0; ++k) f.name += static_cast<char>(b[d + k]);
    f.type = static_cast<char>(b[d + 11]);
    f.width = b[d + 16];
    t.fields.push_back(f);
  }
  for (size_t r = 0; r < count; ++r) {
    const size_t at = headerLength + r * recordLength;
    if (at + recordLength > b.size()) break;
    t.deleted.push_back(static_cast<char>(b[at]));
    std::vector<std::string> values;
    size_t o = at + 1;
    for (const RawField& f : t.fields) {
      values.emplace_back(reinterpret_cast<const char*>(&b[o]), static_cast<size_t>(f.width));
      o += static_cast<size_t>(f.width);
    }
    t.records.push_back(std::move(values));
  }
  return t;
}

inline std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline std::string TrimLeft(std::string s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

}  // namespace apptest
