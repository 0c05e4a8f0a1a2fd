// Text at the GUI's edge: the program's Windows-1252 byte strings to and from Qt's strings,
// file-system paths (bytes as the system stores them) to and from Qt's strings, and messages that
// may hold either.
#pragma once

#include <QString>
#include <string>

namespace gui {

QString FromAnsi(const std::string& ansi);
std::string ToAnsi(const QString& text);

QString FromPath(const std::string& path);
std::string ToPath(const QString& path);

// A text the program shows that may carry a path beside its own Windows-1252 words ("Required
// file not found: " + a file name): read as UTF-8 when it is valid UTF-8 with a non-ASCII
// character (a path as the file system stores it), else as Windows-1252. Windows-1252 text
// practically never forms valid UTF-8 sequences (it would need pairs such as "Ã©").
QString FromShown(const std::string& text);

}  // namespace gui
