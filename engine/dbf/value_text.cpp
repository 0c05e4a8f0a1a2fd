// Text values stored by field type into the typed record (layout in engine/dbf/typed_record.cpp:
// C length byte + characters; D length byte + date text; N/F double with decimals, else a 32- or
// 64-bit integer; L one byte 0/1).
#include "engine/dbf/value_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/util/dates.h"
#include "engine/util/startup.h"
#include "engine/util/texts.h"

namespace morvane {

namespace {

bool IsBlankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A length-prefixed text into a slot that holds at most Capacity characters.
void PutCounted(uint8_t* slot, std::string_view text, size_t capacity) {
  const size_t length = std::min(text.size(), capacity);
  slot[0] = static_cast<uint8_t>(length);
  std::memcpy(slot + 1, text.data(), length);
}

// Whether a double holds the number text Text exactly down to Decimals decimals: at most 15
// significant digits from the first non-zero digit to the last decimal kept (any number of that
// many digits reads back from a double unchanged).
bool DoubleHoldsText(std::string_view text, int decimals) {
  std::string t(text);
  CleanNumberText(t);
  const size_t point = t.find('.');
  const size_t end = point == std::string::npos ? t.size()
                                                : std::min(t.size(), point + 1 + size_t(decimals));
  int significant = 0;
  for (size_t i = 0; i < end; ++i) {
    if (t[i] < '0' || t[i] > '9') continue;
    if (significant > 0 || t[i] != '0') ++significant;
  }
  return significant <= 15;
}

// The logical value of a text: T, Y, .T., .Y., TRUE, YES and 1 are true; F, N, .F., .N., FALSE,
// NO, 0 and a blank text are false (letters in either case, blanks around ignored). Any other
// text is true when it starts with T, t, Y or y, and Clean is then false.
bool LogicalOf(std::string_view value, bool& clean) {
  size_t b = 0, e = value.size();
  while (b < e && static_cast<unsigned char>(value[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(value[e - 1]) <= 32) --e;
  std::string word(value.substr(b, e - b));
  for (char& c : word) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  for (const char* t : {"T", "Y", ".T.", ".Y.", "TRUE", "YES", "1"})
    if (word == t) return clean = true;
  for (const char* f : {"", "F", "N", ".F.", ".N.", "FALSE", "NO", "0"})
    if (word == f) return !(clean = true);
  clean = false;
  const char c = value.empty() ? ' ' : value[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// The number of characters the whole number V takes ("-" included).
size_t WholeLength(int64_t v) {
  size_t n = v < 0 ? 2 : 1;
  for (uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); m >= 10; m /= 10)
    ++n;
  return n;
}

}  // namespace

bool TakesValueText(const FieldDescriptor& field) {
  switch (field.Type) {
    case 'C':
    case 'D':
    case 'F':
    case 'L':
    case 'N':
      return true;
    default:
      return false;
  }
}

bool StoreValueText(const FieldDescriptor& field, uint8_t* typed, std::string_view value) {
  uint8_t* slot = typed + field.TypedOffset;
  switch (field.Type) {
    case 'C':
      PutCounted(slot, value, field.Width);
      return true;
    case 'D': {
      // The slot holds the width + 2 characters of a date text, 10 for the usual width of 8.
      const size_t capacity = std::min<size_t>(10, size_t{field.Width} + 2);
      std::string text = AllDigits(value) ? YYYYMMDDToDate(value) : std::string(value);
      text.resize(std::min(text.size(), size_t{10}));
      const bool valid = IsBlankText(text) || ValidDateText(text);
      if (!valid || IsBlankText(text)) text = BlankDateText(Settings.DateConvention);
      PutCounted(slot, text, capacity);
      return valid;
    }
    case 'N':
    case 'F': {
      // A clean number that the field holds as it reads, rounded to the field's decimals;
      // anything else is stored all the same (as the cleaning reads it, "*" when too wide).
      const bool clean = IsCleanNumberText(value, true);
      if (field.Decimals > 0) {
        const double v = TextToReal(value);
        std::memcpy(slot, &v, sizeof v);
        char text[kFixedTextCapacity];
        return clean && FixedDecimalText(v, field.Decimals, text) <= field.Width &&
               DoubleHoldsText(value, field.Decimals);
      }
      int64_t v = 0;
      const bool inRange = TextToWhole(value, v);
      if (IsWideWholeField(field)) {
        if (!inRange) v = kWholeBeyondRange;
        std::memcpy(slot, &v, sizeof v);
      } else {
        const int32_t narrow = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        std::memcpy(slot, &narrow, sizeof narrow);
      }
      return clean && inRange && WholeLength(v) <= field.Width;
    }
    case 'L': {
      bool clean = true;
      slot[0] = LogicalOf(value, clean) ? 1 : 0;
      return clean;
    }
    default:
      return true;  // memo fields take no value from a text
  }
}

bool StoreValueTextInBlankRecord(const FieldDescriptor& field, char* record,
                                 std::string_view value, uint8_t* scratch) {
  char* p = record + field.Offset;
  const size_t width = field.Width;
  if (field.Type == 'C') {
    // The blank record's field is all blanks.
    std::memcpy(p, value.data(), std::min(value.size(), width));
    return true;
  }
  if ((field.Type == 'N' || field.Type == 'F') && field.Decimals == 0 && AllDigits(value)) {
    // Plain digits are written as they are, without leading zeros, right-aligned, or as "*" fill
    // when wider than the field: what the typed slot would give for them as long as they lie
    // within its range (18 digits always do). The blank record's field holds blanks and a "0"
    // in its last byte, which the last digit overwrites.
    size_t first = 0;
    while (first + 1 < value.size() && value[first] == '0') ++first;
    const size_t length = value.size() - first;
    if (length <= 18) {
      if (length > width) {
        std::memset(p, '*', width);
        return false;
      }
      std::memcpy(p + width - length, value.data() + first, length);
      return true;
    }
  }
  const bool valid = StoreValueText(field, scratch, value);
  TypedFieldToRecord(field, scratch, record);
  return valid;
}

}  // namespace morvane
