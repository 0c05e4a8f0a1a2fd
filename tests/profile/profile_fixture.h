// Shared by the profile suites: census records built from a few age counts, and XML read back
// through an independent parser.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/profile/census_cells.h"

namespace profiletest {

using app::profile::CensusCells;
using app::profile::Sex;

struct AgeCount {
  Sex sex;
  int category;  // 0..99 single years, 100 = 100-104, 101 = 105-109, 102 = 110+
  double count;
};

// A record holding exactly these counts, its totals (cells 1, 2 and 106) their sums.
CensusCells Record(const std::vector<AgeCount>& counts);

struct XmlElement {
  std::string tag;
  std::string parent;  // the parent's tag, "" for the root
  std::string text;    // the element's own text, trimmed
  std::map<std::string, std::string> attributes;
  std::string Attr(const std::string& name) const {
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
  }
};

// The elements of an XML text in document order, as python3's xml.etree reads them. Records a
// test failure (and returns nothing) when the text is not well-formed or the parser cannot run.
std::vector<XmlElement> ParseXml(const std::string& text);

// The elements with this tag.
std::vector<XmlElement> WithTag(const std::vector<XmlElement>& elements, const std::string& tag);

}  // namespace profiletest
