// The record-set framework's values, field definitions and field objects: what a record set says
// about its columns (TFieldDef), and the typed accessors through which callers read and write
// the current record (TField and its string, integer, float, date, boolean and memo classes).
// A field never holds a value itself: every read and write goes through its record set's
// GetFieldData / SetFieldData, in the field's native form:
//   string   the characters followed by a 0 byte (DataSize = Size + 1)
//   integer  a signed integer of DataSize bytes (4, or 8 for wide numbers), native order
//   float    a double
//   date     a 32-bit day number counted from 1 January 0001 (the time stamp's date)
//   boolean  two bytes, 0 or 1 in the first
//   memo     no data: the text goes through the record set's blob streams
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/os/exception.h"

namespace platform::recordset {

class TDataSet;
class TField;

// A failure of the record-set framework or of a record set built on it.
class EDatabaseError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// The silent exception: an operation was given up on purpose (an error event answered "abort").
class EAbort : public platform::Exception {
 public:
  EAbort() : platform::Exception("Operation aborted") {}
};

// Raises EDatabaseError with Message, preceded by "<name>: " when Component has a name.
[[noreturn]] void DatabaseError(const std::string& Message, const TDataSet* Component = nullptr);

enum class TFieldType : uint8_t { ftUnknown, ftString, ftInteger, ftFloat, ftDate, ftBoolean, ftMemo };
enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };

// A value of no particular type: null, a boolean, a whole number, a double (dates as date-times)
// or a text.
class Variant {
 public:
  Variant() = default;
  Variant(bool v) : value_(v) {}
  Variant(int v) : value_(int64_t{v}) {}
  Variant(int64_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(std::string v) : value_(std::move(v)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  bool IsText() const { return std::holds_alternative<std::string>(value_); }
  // The value as text: "" for null, "True"/"False", whole numbers in decimal, doubles as
  // FloatToStr writes them.
  std::string ToString() const;
  bool operator==(const Variant&) const = default;

  const std::variant<std::monostate, bool, int64_t, double, std::string>& Value() const {
    return value_;
  }

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string> value_;
};

// One column as the record set describes it.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;
  bool Required = false;
  int FieldNo = 0;  // from 1
};

// The record set's column descriptions, filled by its InternalInitFieldDefs on demand.
class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet& Owner) : owner_(Owner) {}
  void Clear() { defs_.clear(); }
  void Add(const std::string& Name, TFieldType DataType, int Size, bool Required, int FieldNo);
  size_t Count() const { return defs_.size(); }
  const TFieldDef& operator[](size_t I) const { return defs_[I]; }
  // The definition of Name (compared without case), null when none.
  const TFieldDef* Find(const std::string& Name) const;
  bool Updated() const { return updated_; }
  void SetUpdated(bool Value) { updated_ = Value; }
  // Has the record set describe its columns again when the list is out of date.
  void Update();

 private:
  TDataSet& owner_;
  std::vector<TFieldDef> defs_;
  bool updated_ = false;
};

using TFieldNotifyEvent = std::function<void(TField&)>;

// A column of the current record. Created by the record set (default fields) or by the caller
// and handed to the record set (persistent fields: data fields bound by name, calculated and
// lookup fields with a slot in the calculated-fields part of every record buffer).
class TField {
 public:
  TField(TFieldType DataType, int DataSize);
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& Name);
  // The display label, or the field name when it has none.
  const std::string& DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const std::string& Label) { displayLabel_ = Label; }
  TFieldType DataType() const { return dataType_; }
  TFieldKind FieldKind() const { return kind_; }
  void SetFieldKind(TFieldKind Kind) { kind_ = Kind; }
  bool Calculated() const { return kind_ == TFieldKind::fkCalculated; }
  bool Lookup() const { return kind_ == TFieldKind::fkLookup; }
  // Data fields: the column number (from 1) once bound; calculated and lookup fields: 0.
  int FieldNo() const { return fieldNo_; }
  // Calculated and lookup fields: the offset of the field's slot in the calculated-fields part.
  int Offset() const { return offset_; }
  // Bytes of the native form (see the top of this file).
  int DataSize() const { return dataSize_; }
  // The declared size (a string's width; numbers of record sets that keep one: their width).
  int Size() const { return size_; }
  // Raises EDatabaseError "Invalid field size" when the class takes no such size.
  void SetSize(int Size);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value) { readOnly_ = Value; }
  bool IsBlob() const { return dataType_ == TFieldType::ftMemo; }
  TDataSet* DataSet() const { return dataSet_; }

  // Lookup fields: the value is LookupResultField of the record of LookupDataSet whose
  // LookupKeyFields equal this record's KeyFields (";"-separated lists).
  TDataSet* LookupDataSet = nullptr;
  std::string KeyFields;
  std::string LookupKeyFields;
  std::string LookupResultField;

  // Called before a new value is stored; reads of the field inside see the new value. A
  // handler refuses the value by raising.
  TFieldNotifyEvent OnValidate;
  // Called after the value changed.
  TFieldNotifyEvent OnChange;

  // Reading: a null field reads as "", 0, false.
  bool IsNull() const;
  virtual std::string AsString() const;
  virtual int64_t AsInteger() const;
  int64_t AsLargeInt() const { return AsInteger(); }
  virtual double AsFloat() const;
  virtual double AsDateTime() const;
  virtual bool AsBoolean() const;
  virtual Variant Value() const;
  // The text a user edits (for most classes AsString).
  virtual std::string Text() const { return AsString(); }

  // Writing (the record set must be in an editing state).
  virtual void SetAsString(const std::string& Value);
  virtual void SetAsInteger(int64_t Value);
  void SetAsLargeInt(int64_t Value) { SetAsInteger(Value); }
  virtual void SetAsFloat(double Value);
  virtual void SetAsDateTime(double Value);
  virtual void SetAsBoolean(bool Value);
  virtual void SetValue(const Variant& Value);
  virtual void SetText(const std::string& Value) { SetAsString(Value); }
  void Clear() { SetData(nullptr); }

  // The native form: GetData copies it to Buffer (DataSize bytes) and says whether the field has
  // a value; SetData stores it (null Buffer: no value).
  bool GetData(void* Buffer) const;
  void SetData(const void* Buffer);
  // Runs OnValidate with Buffer as the field's pending value.
  void Validate(const void* Buffer);

 protected:
  // Whether the class takes Size (the base takes only 0).
  virtual bool IsValidSize(int Size) const { return Size == 0; }
  void SetDataSize(int Bytes) { dataSize_ = Bytes; }
  [[noreturn]] void ConversionError(const std::string& Type) const;
  [[noreturn]] void ValueError(const std::string& Text) const;

 private:
  friend class TDataSet;
  std::string fieldName_;
  std::string displayLabel_;
  TFieldType dataType_;
  TFieldKind kind_ = TFieldKind::fkData;
  int dataSize_;
  int size_ = 0;
  int fieldNo_ = 0;
  int offset_ = 0;
  bool readOnly_ = false;
  TDataSet* dataSet_ = nullptr;
  bool validating_ = false;           // OnValidate runs: reads see pending_
  const void* pending_ = nullptr;     // the pending value (null: none)
};

class TStringField : public TField {
 public:
  explicit TStringField(int Size = 20);
  std::string AsString() const override;
  int64_t AsInteger() const override;
  double AsFloat() const override;
  bool AsBoolean() const override;
  Variant Value() const override;
  void SetAsString(const std::string& Value) override;
  void SetAsInteger(int64_t Value) override { SetAsString(std::to_string(Value)); }
  void SetAsFloat(double Value) override;
  void SetAsBoolean(bool Value) override { SetAsString(Value ? "T" : "F"); }

 protected:
  bool IsValidSize(int Size) const override { return Size >= 1 && Size <= 8192; }
};

// A whole number of 4 or 8 bytes; values are carried exactly, and one that the field's bytes
// cannot hold is refused, never cut.
class TIntegerField : public TField {
 public:
  TIntegerField();
  std::string AsString() const override;
  int64_t AsInteger() const override;
  double AsFloat() const override { return static_cast<double>(AsInteger()); }
  bool AsBoolean() const override { return AsInteger() != 0; }
  Variant Value() const override;
  void SetAsString(const std::string& Value) override;
  void SetAsInteger(int64_t Value) override;
  // Rounds half away from zero; a value outside the field's range is refused.
  void SetAsFloat(double Value) override;
  void SetAsBoolean(bool Value) override { SetAsInteger(Value ? 1 : 0); }
  // 4 or 8: set by the record set when it binds the field to a column of that width.
  void SetIntegerBytes(int Bytes) { SetDataSize(Bytes == 8 ? 8 : 4); }

 private:
  // The value; false when the field is null.
  bool ReadValue(int64_t& Value) const;
};

class TFloatField : public TField {
 public:
  TFloatField();
  std::string AsString() const override;
  int64_t AsInteger() const override;
  double AsFloat() const override;
  Variant Value() const override;
  void SetAsString(const std::string& Value) override;
  void SetAsInteger(int64_t Value) override { SetAsFloat(static_cast<double>(Value)); }
  void SetAsFloat(double Value) override;
};

class TDateField : public TField {
 public:
  TDateField();
  std::string AsString() const override;
  double AsDateTime() const override;
  double AsFloat() const override { return AsDateTime(); }
  Variant Value() const override;
  void SetAsString(const std::string& Value) override;
  void SetAsDateTime(double Value) override;
  void SetAsFloat(double Value) override { SetAsDateTime(Value); }
};

class TBooleanField : public TField {
 public:
  TBooleanField();
  // "True" / "False" ("" when null).
  std::string AsString() const override;
  bool AsBoolean() const override;
  int64_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  Variant Value() const override;
  // "" clears; a prefix of "True" or "False" (any case) sets it; anything else is refused.
  void SetAsString(const std::string& Value) override;
  void SetAsBoolean(bool Value) override;
  void SetAsInteger(int64_t Value) override { SetAsBoolean(Value != 0); }
};

// A text of any length kept outside the record (read and written through the record set's blob
// streams).
class TMemoField : public TField {
 public:
  TMemoField();
  std::string AsString() const override;
  Variant Value() const override { return Variant(AsString()); }
  void SetAsString(const std::string& Value) override;

 protected:
  bool IsValidSize(int Size) const override { return Size >= 0; }
};

// A new field object of the framework's own class for Type.
std::unique_ptr<TField> CreateFrameworkField(TFieldType Type);

}  // namespace platform::recordset
