/*
 * Converts between Qt strings and the program's byte strings: Windows-1252 text goes through UTF-8
 * with the codepage functions, paths through QFile's name encoding, and shown messages are read as
 * UTF-8 when valid, else as Windows-1252.
 */
#include "gui/text.h"

#include <QFile>

#include "platform/codepage/codepage.h"

namespace gui {

QString FromAnsi(const std::string& ansi) {
  return QString::fromStdString(platform::codepage::AnsiToUtf8(ansi));
}

std::string ToAnsi(const QString& text) {
  return platform::codepage::Utf8ToAnsi(text.toStdString());
}

QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromShown(const std::string& text) {
  // ASCII reads the same either way
  if (platform::codepage::IsValidUtf8(text)) return QString::fromStdString(text);
  return FromAnsi(text);
}

}  // namespace gui
