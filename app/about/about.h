// The About box's logic: its caption, size and text lines, the last of which carries the
// program's file version (compiled in, as this system has no version resource).
#pragma once

#include <string>
#include <vector>

namespace app {

// The program's file version: the project's version (CMakeLists.txt), which the Debian package
// and the manual pages carry too.
inline constexpr const char* kFileVersion = AGEMILL_VERSION;

class TAboutf {
 public:
  static constexpr const char* kCaption = "About Kestrelon Ambrevale";
  static constexpr int kClientWidth = 369, kClientHeight = 187;

  // Creates the box and runs FormCreate.
  TAboutf();
  // Appends the file version to the last line.
  void FormCreate();
  // "OK": closes the box.
  void Button1Click() { closed_ = true; }
  bool Closed() const { return closed_; }

  // The text area's lines: "Kestrelon Ambrevale", "", "Version: " + the file version.
  std::vector<std::string> Lines;

 private:
  bool closed_ = false;
};

}  // namespace app
