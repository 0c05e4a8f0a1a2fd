// ROUND, STR, SOUNDEX and the integer arguments of the expression functions.
#include "engine/expr/numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/util/texts.h"

namespace morvane::expr {

int64_t ToInteger(double X) {
  if (std::isnan(X)) return 0;
  if (X >= 9.2e18) return INT64_MAX;
  if (X <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(X);
}

// Zero and non-finite values are returned as they are, so -0 keeps its sign and infinities and NaN
// never reach the text conversion.
double RoundDecimal(double X, int64_t Decimals) {
  if (!std::isfinite(X) || X == 0) return X;
  if (Decimals < 0) Decimals = 0;
  if (Decimals > kMaxFixedDecimals) return X;  // beyond the last decimal a double can hold
  char text[kFixedTextCapacity];
  // The rounding happens in the fixed-point text. Parsing that text back gives the double nearest
  // the rounded decimal: 2.345 at 2 decimals reads back as 2.35.
  const size_t n = FixedDecimalText(X, static_cast<int>(Decimals), text);
  double value = 0;
  std::from_chars(text, text + n, value);
  return value;
}

namespace {

// Text (a number's fixed-point text) right-aligned in Length characters of Out, or Length "*".
size_t LayOut(const char* Text, size_t N, bool Fits, int64_t Length, char* Out) {
  // Length is clamped so that the output never exceeds the 256 bytes of Out: 300 writes 255
  // characters, and -5 writes nothing and returns 0.
  const size_t length = static_cast<size_t>(Length < 0 ? 0 : Length > 255 ? 255 : Length);
  // An infinity, NaN or a text longer than the field fills the whole field with stars. For
  // example, 12345.6 with 2 decimals is "12345.60", 8 characters, so Length 5 gives "*****".
  if (!Fits || N > length) {
    std::memset(Out, '*', length);
    return length;
  }
  // Blanks pad on the left: "3.14" in Length 6 gets 2 blanks and becomes "  3.14".
  const size_t pad = length - N;
  std::memset(Out, ' ', pad);
  std::memcpy(Out + pad, Text, N);
  return length;
}

int StrDecimals(int64_t Decimals) {
  return static_cast<int>(Decimals < 0 ? 0 : Decimals > 255 ? 255 : Decimals);
}

}  // namespace

size_t FormatStr(double X, int64_t Length, int64_t Decimals, char* Out) {
  char text[kFixedTextCapacity];
  const size_t n = FixedDecimalText(X, StrDecimals(Decimals), text);
  return LayOut(text, n, std::isfinite(X), Length, Out);
}

size_t FormatStrWhole(int64_t X, int64_t Length, int64_t Decimals, char* Out) {
  // The buffer holds a sign, 19 digits, the point and up to 255 zeros, which is 276 characters at
  // most.
  char text[300];
  size_t n = static_cast<size_t>(std::to_chars(text, text + 24, X).ptr - text);
  const int decimals = StrDecimals(Decimals);
  // A whole number has only zeros after the point: 42 with 2 decimals is "42.00".
  if (decimals > 0) {
    text[n++] = '.';
    std::memset(text + n, '0', static_cast<size_t>(decimals));
    n += static_cast<size_t>(decimals);
  }
  return LayOut(text, n, true, Length, Out);
}

void Soundex(const char* Text, size_t Length, char* Out) {
  // The digit of each letter A..Z.
  static const char kDigit[27] = "01230120022455012623010202";
  if (Length > 100) Length = 100;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  auto digitOf = [](char c) { return c >= 'A' && c <= 'Z' ? kDigit[c - 'A'] : '0'; };
  // The output starts as "0000", so codes of fewer than four characters end in zeros, and empty
  // text gives "0000".
  std::memcpy(Out, "0000", 4);
  if (Length == 0) return;
  const char first = upper(Text[0]);
  Out[0] = first;
  // previous starts at the first letter's digit, so a next letter with the same digit is not
  // written a second time.
  char previous = digitOf(first);
  size_t filled = 1;
  for (size_t i = 1; i < Length && filled < 4; ++i) {
    const char c = upper(Text[i]);
    // Non-letters are skipped without changing previous, so letters on both sides of them still
    // merge.
    if (c < 'A' || c > 'Z') continue;
    const char d = digitOf(c);
    // A letter whose digit is '0' writes nothing but resets previous, so a repeated digit after it
    // is written again.
    if (d != previous && d != '0') Out[filled++] = d;
    previous = d;
  }
}

}  // namespace morvane::expr
