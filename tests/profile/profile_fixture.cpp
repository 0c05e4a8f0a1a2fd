/*
 * Builds census records from a few age counts and reads XML back through an outside parser for the
 * profile suites. Record sums counts into the cell layout below. ParseXml writes the text into a
 * fresh temporary folder and runs an external Python script on it through a shell pipe. It turns
 * each line the script prints into an XmlElement, and WithTag filters those elements by tag,
 * keeping document order.
 */
#include "tests/profile/profile_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "tests/support/test_support.h"

namespace profiletest {

CensusCells Record(const std::vector<AgeCount>& counts) {
  CensusCells cells{};
  for (const auto& c : counts) {
    // Male single-year cells start at 2 and female ones at 106, with the sex totals in 1 and 105
    // and the grand total in 0. For example, {M, 14, 3} adds 3 to cells 16, 1 and 0, and repeated
    // counts for one category accumulate.
    const int first = c.sex == Sex::Male ? 2 : 106;
    cells[first + c.category] += c.count;
    cells[c.sex == Sex::Male ? 1 : 105] += c.count;
    cells[0] += c.count;
  }
  return cells;
}

std::vector<XmlElement> ParseXml(const std::string& text) {
  testsupport::TempDir dir;
  const std::string file = dir.file("document.xml");
  testsupport::WriteFileText(file, text);
  // The paths are single-quoted for the shell, and 2>&1 folds the script's error text into the
  // output that the failure message shows.
  const std::string command = std::string("'") + AGEMILL_PYTHON + "' '" + XML_DUMP_SCRIPT +
                              "' '" + file + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the XML parser refused the document: " << output << "\n" << text;
    return {};
  }
  std::vector<XmlElement> elements;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
      size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 3) {
      ADD_FAILURE() << "unexpected parser output: " << line;
      continue;
    }
    XmlElement e{fields[0], fields[1], fields[2], {}};
    for (size_t i = 3; i < fields.size(); ++i) {
      // When no tab is left, tab is npos and substr takes the rest of the line. A field without
      // '=' gets npos + 1, which wraps to 0, so its whole text becomes both name and value.
      const size_t eq = fields[i].find('=');
      e.attributes[fields[i].substr(0, eq)] = fields[i].substr(eq + 1);
    }
    elements.push_back(std::move(e));
  }
  return elements;
}

std::vector<XmlElement> WithTag(const std::vector<XmlElement>& elements, const std::string& tag) {
  std::vector<XmlElement> out;
  for (const auto& e : elements) {
    if (e.tag == tag) out.push_back(e);
  }
  return out;
}

}  // namespace profiletest
