// Field objects and field definitions of the record-set framework (contracts in
// platform/recordset/fields.h): each class converts between its native form and the values
// callers read and write.
#include "platform/recordset/fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/formats/datetime.h"
#include "platform/recordset/recordset.h"

namespace platform::recordset {

namespace fmt = platform::formats;

namespace {

// Room for a string field's native form: on the stack for the usual widths. Not cleared: the
// record set fills every byte of a value it reads, and SetAsString fills what it writes.
class TextBuffer {
 public:
  // Sizes up to 256 bytes use the local array and larger ones use the heap. A 20-character string
  // field (DataSize 21) stays on the stack; a field of width 300 (DataSize 301) allocates.
  explicit TextBuffer(size_t size) {
    if (size > sizeof local_) heap_.assign(size, '\0');
  }
  // An empty heap_ means the local array is in use.
  char* data() { return heap_.empty() ? local_ : heap_.data(); }

 private:
  char local_[256];
  std::vector<char> heap_;
};

// Uppercases ASCII letters only. Used for case-blind name lookup and for boolean words.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Strips leading and trailing bytes at or below space (blanks and control characters). The bytes
// are read as unsigned, so bytes above 127 are kept.
std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

// Always throws. A named component prefixes the message, as in "Orders: Invalid field size".
void DatabaseError(const std::string& message, const TDataSet* component) {
  if (component != nullptr && !component->Name().empty())
    throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

std::string Variant::ToString() const {
  struct Visitor {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return fmt::FloatToStr(v); }
    std::string operator()(const std::string& v) const { return v; }
  };
  // Each alternative held in value_ gets its own conversion through the visitor.
  return std::visit(Visitor{}, value_);
}

void TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required,
                     int fieldNo) {
  defs_.push_back({name, type, size, required, fieldNo});
}

// A linear scan over uppercased names that returns the first match, so among names differing only
// in case the earliest added wins. The pointer stays valid until defs_ is changed.
const TFieldDef* TFieldDefs::Find(const std::string& name) const {
  const std::string key = Upper(name);
  for (const TFieldDef& d : defs_)
    if (Upper(d.Name) == key) return &d;
  return nullptr;
}

// The owner is asked only while the list is marked stale (SetUpdated(false)). updated_ is set
// after the call, so if InternalInitFieldDefs throws, the next Update tries again.
void TFieldDefs::Update() {
  if (updated_) return;
  owner_.InternalInitFieldDefs();
  updated_ = true;
}

TField::TField(TFieldType type, int dataSize) : dataType_(type), dataSize_(dataSize) {}

TField::~TField() = default;

void TField::SetFieldName(const std::string& name) {
  fieldName_ = name;
  // Tells the record set that its bindings by name are out of date.
  if (dataSet_ != nullptr) dataSet_->namesChanged_ = true;
}

// The class's IsValidSize checks the size before it is stored. A string field's DataSize also
// grows to hold the terminating 0: size 40 gives 41 bytes.
void TField::SetSize(int size) {
  if (!IsValidSize(size)) DatabaseError("Invalid field size", dataSet_);
  size_ = size;
  if (dataType_ == TFieldType::ftString) dataSize_ = size + 1;
}

// While OnValidate runs, reads answer from the pending buffer so the handler sees the new value. A
// null pending value, such as a Clear being validated, reads as null. Otherwise the record set
// answers.
bool TField::GetData(void* buffer) const {
  if (validating_) {
    if (pending_ == nullptr) return false;
    if (buffer != nullptr) std::memcpy(buffer, pending_, static_cast<size_t>(dataSize_));
    return true;
  }
  // DatabaseError throws, so GetFieldData is reached only when a record set is attached.
  if (dataSet_ == nullptr) DatabaseError("Missing data set for field '" + DisplayName() + "'");
  return dataSet_->GetFieldData(*this, buffer);
}

void TField::SetData(const void* buffer) {
  if (dataSet_ == nullptr) DatabaseError("Missing data set for field '" + DisplayName() + "'");
  dataSet_->SetFieldData(*this, buffer);
}

// With no handler, nothing is recorded. Reset clears the state in its destructor, so this also
// happens when the handler throws to refuse the value; reads then go back to the record set.
void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  validating_ = true;
  pending_ = buffer;
  struct Reset {
    TField& f;
    ~Reset() {
      f.validating_ = false;
      f.pending_ = nullptr;
    }
  } reset{*this};
  OnValidate(*this);
}

bool TField::IsNull() const {
  // Asked with room for the value, so that the record set reports a blank value as such.
  std::vector<uint8_t> scratch(static_cast<size_t>(std::max(dataSize_, 1)));
  return !GetData(scratch.data());
}

void TField::ConversionError(const std::string& type) const {
  throw fmt::EConvertError("Field '" + DisplayName() + "' cannot be read as " + type);
}

void TField::ValueError(const std::string& text) const {
  throw fmt::EConvertError("'" + text + "' is not a valid value for field '" + DisplayName() + "'");
}

// The base class knows no conversion, so each getter raises EConvertError naming the field and the
// wanted type. Subclasses override the ones they support.
std::string TField::AsString() const { ConversionError("a text"); }
int64_t TField::AsInteger() const { ConversionError("an integer"); }
double TField::AsFloat() const { ConversionError("a float"); }
double TField::AsDateTime() const { ConversionError("a date"); }
bool TField::AsBoolean() const { ConversionError("a boolean"); }
Variant TField::Value() const { ConversionError("a value"); }
// The base setters refuse every value and show it as text in the message.
void TField::SetAsString(const std::string& value) { ValueError(value); }
void TField::SetAsInteger(int64_t value) { ValueError(std::to_string(value)); }
void TField::SetAsFloat(double value) { ValueError(fmt::FloatToStr(value)); }
void TField::SetAsDateTime(double value) { ValueError(fmt::FloatToStr(value)); }
void TField::SetAsBoolean(bool value) { ValueError(value ? "True" : "False"); }

// Dispatches on the held type: null clears, and every other type goes to the matching setter. A
// class that does not override that setter therefore refuses the value.
void TField::SetValue(const Variant& value) {
  struct Visitor {
    TField& f;
    void operator()(std::monostate) const { f.Clear(); }
    void operator()(bool v) const { f.SetAsBoolean(v); }
    void operator()(int64_t v) const { f.SetAsInteger(v); }
    void operator()(double v) const { f.SetAsFloat(v); }
    void operator()(const std::string& v) const { f.SetAsString(v); }
  };
  std::visit(Visitor{*this}, value.Value());
}

// String fields.

TStringField::TStringField(int size) : TField(TFieldType::ftString, size + 1) { SetSize(size); }

// Reads DataSize bytes and stops at the first 0. The strnlen bound keeps the read inside the
// buffer even without a terminator. A null field reads as "".
std::string TStringField::AsString() const {
  TextBuffer buffer(static_cast<size_t>(DataSize()));
  if (!GetData(buffer.data())) return std::string();
  return std::string(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(DataSize())));
}

// The text is parsed as it stands. Text that does not parse raises EConvertError quoting it.
int64_t TStringField::AsInteger() const {
  const std::string text = AsString();
  int64_t v = 0;
  if (!fmt::TryStrToInt64(text, v))
    throw fmt::EConvertError("'" + text + "' is not a valid integer value");
  return v;
}

double TStringField::AsFloat() const {
  const std::string text = AsString();
  double v = 0;
  if (!fmt::TryStrToFloat(text, v))
    throw fmt::EConvertError("'" + text + "' is not a valid floating point value");
  return v;
}

// True only when the text starts with T, t, Y or y: "yes" and "Tx" are true, while "1" and "" are
// false.
bool TStringField::AsBoolean() const {
  const std::string text = AsString();
  return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

// Unlike AsString, a null field gives a null Variant and not "".
Variant TStringField::Value() const {
  TextBuffer buffer(static_cast<size_t>(DataSize()));
  if (!GetData(buffer.data())) return Variant();
  return Variant(std::string(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(DataSize()))));
}

// A longer value is cut to Size characters and the rest of DataSize is zero-filled. The terminator
// is therefore always present and every byte is set. With Size 5, "abcdefg" stores "abcde" and a
// 0.
void TStringField::SetAsString(const std::string& value) {
  TextBuffer buffer(static_cast<size_t>(DataSize()));
  const size_t length = std::min(value.size(), static_cast<size_t>(Size()));
  std::memcpy(buffer.data(), value.data(), length);
  std::memset(buffer.data() + length, 0, static_cast<size_t>(DataSize()) - length);
  SetData(buffer.data());
}

// Stores the text FloatToStr writes.
void TStringField::SetAsFloat(double value) { SetAsString(fmt::FloatToStr(value)); }

// Integer fields.

TIntegerField::TIntegerField() : TField(TFieldType::ftInteger, 4) {}

// Reads into a zeroed 8-byte buffer whatever the width. A 4-byte value goes through int32_t, so it
// is sign-extended: stored -1 reads as -1, not 4294967295.
bool TIntegerField::ReadValue(int64_t& value) const {
  uint8_t buffer[8] = {};
  if (!GetData(buffer)) return false;
  if (DataSize() == 8) {
    std::memcpy(&value, buffer, sizeof value);
  } else {
    int32_t narrow;
    std::memcpy(&narrow, buffer, sizeof narrow);
    value = narrow;
  }
  return true;
}

int64_t TIntegerField::AsInteger() const {
  int64_t v = 0;
  // A null field reads as 0.
  return ReadValue(v) ? v : 0;
}

std::string TIntegerField::AsString() const {
  int64_t v = 0;
  return ReadValue(v) ? std::to_string(v) : std::string();
}

Variant TIntegerField::Value() const {
  int64_t v = 0;
  return ReadValue(v) ? Variant(v) : Variant();
}

// Blank or whitespace-only text clears the field. Other text is parsed untrimmed.
void TIntegerField::SetAsString(const std::string& value) {
  if (Trimmed(value).empty()) {
    Clear();
    return;
  }
  int64_t v = 0;
  if (!fmt::TryStrToInt64(value, v))
    throw fmt::EConvertError("'" + value + "' is not a valid integer value");
  SetAsInteger(v);
}

// A 4-byte field raises DatabaseError for a value outside the int32 range rather than cutting it;
// 3000000000 is refused.
void TIntegerField::SetAsInteger(int64_t value) {
  uint8_t buffer[8] = {};
  if (DataSize() == 8) {
    std::memcpy(buffer, &value, sizeof value);
  } else {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
      DatabaseError(std::to_string(value) + " is not a valid value for field '" + DisplayName() +
                    "'. The allowed range is -2147483648 to 2147483647");
    const int32_t narrow = static_cast<int32_t>(value);
    std::memcpy(buffer, &narrow, sizeof narrow);
  }
  SetData(buffer);
}

void TIntegerField::SetAsFloat(double value) {
  // std::round rounds half away from zero: 2.5 becomes 3 and -2.5 becomes -3. NaN and infinities
  // fail isfinite and are refused. SetAsInteger then applies the 4-byte limit as well.
  const double rounded = std::round(value);
  // 2^63 is the first double that no int64 holds.
  if (!std::isfinite(rounded) || rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
    DatabaseError(fmt::FloatToStr(value) + " is not a valid value for field '" + DisplayName() + "'");
  SetAsInteger(static_cast<int64_t>(rounded));
}

// Float fields.

TFloatField::TFloatField() : TField(TFieldType::ftFloat, 8) {}

double TFloatField::AsFloat() const {
  double v = 0;
  // The double is copied straight into v. A null field reads as 0.
  return GetData(&v) ? v : 0;
}

// llround also rounds half away from zero, so 2.5 reads as 3.
int64_t TFloatField::AsInteger() const { return std::llround(AsFloat()); }

std::string TFloatField::AsString() const {
  double v = 0;
  return GetData(&v) ? fmt::FloatToStr(v) : std::string();
}

Variant TFloatField::Value() const {
  double v = 0;
  return GetData(&v) ? Variant(v) : Variant();
}

// Blank text clears the field. Other text must parse as a float or EConvertError is raised.
void TFloatField::SetAsString(const std::string& value) {
  if (Trimmed(value).empty()) {
    Clear();
    return;
  }
  double v = 0;
  if (!fmt::TryStrToFloat(value, v))
    throw fmt::EConvertError("'" + value + "' is not a valid floating point value");
  SetAsFloat(v);
}

// The value's 8 bytes are the native form.
void TFloatField::SetAsFloat(double value) { SetData(&value); }

// Date fields.

TDateField::TDateField() : TField(TFieldType::ftDate, 4) {}

double TDateField::AsDateTime() const {
  int32_t day = 0;
  if (!GetData(&day)) return 0;
  // The day number becomes a time stamp with time 0, so the date-time is midnight of that day. A
  // null field reads as 0.
  return fmt::TimeStampToDateTime({0, day});
}

std::string TDateField::AsString() const {
  int32_t day = 0;
  if (!GetData(&day)) return std::string();
  return fmt::DateToStr(fmt::TimeStampToDateTime({0, day}));
}

Variant TDateField::Value() const {
  int32_t day = 0;
  if (!GetData(&day)) return Variant();
  return Variant(fmt::TimeStampToDateTime({0, day}));
}

void TDateField::SetAsString(const std::string& value) {
  if (Trimmed(value).empty()) {
    Clear();
    return;
  }
  SetAsDateTime(fmt::StrToDate(value));
}

void TDateField::SetAsDateTime(double value) {
  // Only the Date part of the time stamp is kept, so any time of day is dropped.
  const int32_t day = fmt::DateTimeToTimeStamp(value).Date;
  SetData(&day);
}

// Boolean fields.

TBooleanField::TBooleanField() : TField(TFieldType::ftBoolean, 2) {}

bool TBooleanField::AsBoolean() const {
  uint8_t buffer[2] = {};
  if (!GetData(buffer)) return false;
  // Only the first byte matters; any non-zero value is true.
  return buffer[0] != 0;
}

std::string TBooleanField::AsString() const {
  uint8_t buffer[2] = {};
  if (!GetData(buffer)) return std::string();
  return buffer[0] != 0 ? "True" : "False";
}

Variant TBooleanField::Value() const {
  uint8_t buffer[2] = {};
  if (!GetData(buffer)) return Variant();
  return Variant(buffer[0] != 0);
}

void TBooleanField::SetAsString(const std::string& value) {
  // After trimming and uppercasing, any non-empty prefix of TRUE or FALSE is accepted. "t" and
  // "Tru" set true, "fa" sets false, and "yes" or "TRUEX" raise. The first letters differ, so no
  // text matches both.
  const std::string text = Upper(Trimmed(value));
  if (text.empty()) {
    Clear();
  } else if (std::string("TRUE").compare(0, text.size(), text) == 0 && text.size() <= 4) {
    SetAsBoolean(true);
  } else if (std::string("FALSE").compare(0, text.size(), text) == 0 && text.size() <= 5) {
    SetAsBoolean(false);
  } else {
    throw fmt::EConvertError("'" + value + "' is not a valid boolean value");
  }
}

void TBooleanField::SetAsBoolean(bool value) {
  // The second byte is always 0.
  const uint8_t buffer[2] = {static_cast<uint8_t>(value ? 1 : 0), 0};
  SetData(buffer);
}

// Memo fields.

TMemoField::TMemoField() : TField(TFieldType::ftMemo, 0) {}

// Reads the blob stream in 4096-byte chunks until Read returns 0 or less. The stream is released
// when it leaves scope. const_cast is needed because CreateBlobStream takes a non-const field.
std::string TMemoField::AsString() const {
  if (DataSet() == nullptr) DatabaseError("Missing data set for field '" + DisplayName() + "'");
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(const_cast<TMemoField&>(*this),
                                                                TBlobStreamMode::bmRead);
  std::string text;
  char chunk[4096];
  for (int32_t n; (n = stream->Read(chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  return text;
}

// Writes at most 1 MiB per call so each count fits in int32_t. A write that returns 0 or less
// raises, which ends the loop. An empty value opens the write stream but writes nothing.
void TMemoField::SetAsString(const std::string& value) {
  if (DataSet() == nullptr) DatabaseError("Missing data set for field '" + DisplayName() + "'");
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
  size_t done = 0;
  while (done < value.size()) {
    const int32_t chunk = static_cast<int32_t>(std::min<size_t>(value.size() - done, 1 << 20));
    const int32_t n = stream->Write(value.data() + done, chunk);
    if (n <= 0) DatabaseError("Cannot write the memo of field '" + DisplayName() + "'", DataSet());
    done += static_cast<size_t>(n);
  }
}

// String fields get the default width of 20. Any other type, such as ftUnknown, raises "Field type
// not supported".
std::unique_ptr<TField> CreateFrameworkField(TFieldType type) {
  switch (type) {
    case TFieldType::ftString: return std::make_unique<TStringField>();
    case TFieldType::ftInteger: return std::make_unique<TIntegerField>();
    case TFieldType::ftFloat: return std::make_unique<TFloatField>();
    case TFieldType::ftDate: return std::make_unique<TDateField>();
    case TFieldType::ftBoolean: return std::make_unique<TBooleanField>();
    case TFieldType::ftMemo: return std::make_unique<TMemoField>();
    default: DatabaseError("Field type not supported");
  }
}

}  // namespace platform::recordset
