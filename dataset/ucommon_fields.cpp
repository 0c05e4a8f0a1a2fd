// The engine dataset's record conversions: the field layout over the typed record, the typed
// record to and from the record buffer (layout in dataset/ucommon.h), one field between the
// record buffer and the framework's native forms, and the engine's date texts as date-time values.
#include <algorithm>
#include <cstring>

#include "dataset/ucommon.h"
#include "engine/util/dates.h"
#include "engine/util/startup.h"
#include "engine/util/texts.h"
#include "platform/formats/datetime.h"

namespace morvane {

namespace fmt = platform::formats;
using rs::TRecordBuffer;

// Only the first 10 characters after leading blanks are read. A text that ValidDateText accepts is
// parsed through the copy `checked`, so `given` stays as read for the fallback. The blank date
// text gives 0, which the conversions below treat as an empty date.
double DateTextToDateTime(const std::string& text, bool fallback) {
  const std::string given = TrimLeft(text).substr(0, 10);
  std::string checked = given;
  if (ValidDateText(checked)) {
    if (checked == BlankDateText(Settings.DateConvention)) return 0;
    // Texts of 2 to 8 characters get the century digits. For example, "12/31/99" under a
    // convention other than 1 becomes "12/31/", then the century digits, then "99". Under
    // convention 1 the digits go in front of the whole text.
    if (checked.size() <= 8 && checked.size() >= 2) {
      // A two-digit year takes its century from the engine's window.
      if (Settings.DateConvention == 1)
        checked = CenturyDigits(checked.substr(0, 2)) + checked;
      else
        checked.insert(checked.size() - 2, CenturyDigits(checked.substr(checked.size() - 2)));
    }
    return fmt::StrToDate(checked);
  }
  // A text that ValidDateText rejects is handed to StrToDate unchanged only when `fallback` is
  // set, as SetAsString does. LoadField passes false, so a stored date it cannot read loads as 0.
  if (fallback && !given.empty()) return fmt::StrToDate(given);
  return 0;
}

// GetData fails for an empty field, which gives an empty string. Otherwise the stored day number
// becomes a date-time at midnight and is formatted, cut to 10 characters. The version
// ValidDateText leaves in `checked` is returned when it accepts it; if not, the formatted text is
// returned.
std::string TXqDateField::AsString() const {
  int32_t day = 0;
  if (!GetData(&day)) return std::string();
  const std::string text = fmt::DateToStr(fmt::TimeStampToDateTime({0, day})).substr(0, 10);
  std::string checked = text;
  return ValidDateText(checked) ? checked : text;
}

// Both sides are compared after trimming trailing blanks, so the blank date text with or without
// padding clears the field instead of being parsed.
void TXqDateField::SetAsString(const std::string& value) {
  if (TrimRight(value) == TrimRight(BlankDateText(Settings.DateConvention))) {
    Clear();
    return;
  }
  SetAsDateTime(DateTextToDateTime(value, true));
}

// Without a current work area, no fields are listed and no record is bound. Dates get a display
// length of 10 with the century setting and 8 without it; the descriptor keeps the stored width. A
// live set points at the area's typed record, so reads see later changes. Otherwise the TypedSize
// bytes are copied, and the values stay as they were when the props were built.
TDbfFieldProps::TDbfFieldProps(bool live) {
  WorkArea* a = CurrentWorkArea();
  if (a == nullptr) return;
  for (const FieldDescriptor& d : a->Table.Fields) {
    TDTField f;
    f.Name = d.Name;
    f.FieldType = d.Type;
    f.Len = d.Type == 'D' ? (Settings.CenturyOn ? 10 : 8) : d.Width;
    f.Dec = d.Decimals;
    f.Offset = static_cast<uint16_t>(d.TypedOffset);
    f.Descriptor = d;
    fields_.push_back(std::move(f));
  }
  if (live) {
    buffer_ = a->Typed;
  } else {
    copy_.assign(a->Typed, a->Typed + a->TypedSize);
    buffer_ = copy_.data();
  }
}

// The vector is indexed from 1 by field number (ComputeFieldBytes leaves entry 0 at 0). The index
// is not checked here.
int TXqDataSet::BufferBytes(int i) const { return FFieldBytes[static_cast<size_t>(i)]; }

// Gives the bytes one field takes in the record buffer. C takes a length byte plus the width, so
// width 10 takes 11. D takes 8 (a double date-time). N/F take 8 for a double when there are
// decimals, else the typed slot size. L takes 2, other types take 4, and an unnamed field takes
// nothing.
int TXqDataSet::BytesOfField(const TDTField& f) {
  if (f.Name.empty()) return 0;
  switch (f.FieldType) {
    case 'C': return f.Descriptor.Width + 1;
    case 'D': return 8;
    case 'N':
    case 'F': return f.Dec > 0 ? 8 : static_cast<int>(TypedSlotSize(f.Descriptor));
    case 'L': return 2;
    default: return 4;
  }
}

// 0 serves as "no place in the buffer", because byte 0 of each buffer holds the record's status
// byte. Callers skip fields with offset 0, including numbers out of range.
int TXqDataSet::FieldOffset(int n) const {
  if (n < 1 || static_cast<size_t>(n) >= FFieldOffsets.size()) return 0;
  return FFieldOffsets[static_cast<size_t>(n)];
}

void TXqDataSet::ComputeFieldBytes() {
  // One extra entry, so that field i sits at index i.
  FFieldBytes.assign(static_cast<size_t>(FFieldProps->Count()) + 1, 0);
  for (int i = 1; i <= FFieldProps->Count(); ++i)
    FFieldBytes[static_cast<size_t>(i)] = static_cast<uint16_t>(BytesOfField(FFieldProps->Field(i)));
}

// Computed once and cached while FDataSize is nonzero. For example, a C field of width 10 and an L
// field give 1 + 11 + 2 = 14.
int TXqDataSet::XqiGetRecordSize() {
  if (FDataSize == 0 && FFieldProps) {
    FDataSize = 1;
    for (int i = 1; i <= FFieldProps->Count(); ++i) FDataSize += BufferBytes(i);
  }
  return FDataSize;
}

// Converts one typed slot into its record-buffer form. C copies the length byte and the width,
// clamping the length byte to the width, so a corrupt length cannot make readers go past the text.
// D reads the slot's length byte and text (at most width+2 characters, so a century date fits an
// 8-wide descriptor). N/F with decimals are rounded through text to the declared decimals. L is
// widened to 2 bytes.
void TXqDataSet::LoadField(int i, const uint8_t* slot, uint8_t* dest) const {
  const TDTField& f = FFieldProps->Field(i);
  switch (f.FieldType) {
    case 'C':
      std::memcpy(dest, slot, size_t{f.Descriptor.Width} + 1);
      dest[0] = std::min<uint8_t>(dest[0], f.Descriptor.Width);
      break;
    case 'D': {
      const std::string text(reinterpret_cast<const char*>(slot + 1),
                             std::min<size_t>(slot[0], size_t{f.Descriptor.Width} + 2));
      const double value = DateTextToDateTime(text, false);
      std::memcpy(dest, &value, sizeof value);
      break;
    }
    case 'N':
    case 'F':
      if (f.Dec > 0) {
        double value;
        std::memcpy(&value, slot, sizeof value);
        value = TextToReal(NumberToText(0, f.Dec, value));  // rounded to the declared decimals
        std::memcpy(dest, &value, sizeof value);
      } else {
        std::memcpy(dest, slot, TypedSlotSize(f.Descriptor));
      }
      break;
    case 'L':
      dest[0] = slot[0];
      dest[1] = 0;
      break;
    default: std::memcpy(dest, slot, 4); break;
  }
}

// The reverse of LoadField. A date of 0 is written as the blank date text. A formatted date that
// ValidDateText rejects is reported and also stored blank. The length byte records how many text
// bytes follow, at most width+2. Logicals are stored as exactly 0 or 1. N/F values go in
// unrounded.
void TXqDataSet::StoreField(int i, const uint8_t* src, uint8_t* slot) {
  const TDTField& f = FFieldProps->Field(i);
  switch (f.FieldType) {
    case 'C':
      std::memcpy(slot, src, size_t{f.Descriptor.Width} + 1);
      slot[0] = std::min<uint8_t>(slot[0], f.Descriptor.Width);
      break;
    case 'D': {
      double value;
      std::memcpy(&value, src, sizeof value);
      const std::string blank = BlankDateText(Settings.DateConvention);
      std::string text = value != 0 ? TrimRight(fmt::DateToStr(value)).substr(0, 10) : blank;
      if (!ValidDateText(text)) {
        ShowEngineMessage("        Invalid date       ");
        text = blank;
      }
      const size_t length = std::min(text.size(), size_t{f.Descriptor.Width} + 2);
      slot[0] = static_cast<uint8_t>(length);
      std::memcpy(slot + 1, text.data(), length);
      break;
    }
    case 'N':
    case 'F':
      std::memcpy(slot, src, f.Dec > 0 ? 8 : TypedSlotSize(f.Descriptor));
      break;
    case 'L': slot[0] = src[0] != 0 ? 1 : 0; break;
    default: std::memcpy(slot, src, 4); break;
  }
}

// When the props are not live, their own copy of the typed record is used, so no work area is
// touched.
const uint8_t* TXqDataSet::EngineSlot(int i) {
  if (!FFieldProps->Live()) return FFieldProps->Address(i);
  return TypedFieldSlot(*GetWorkArea(FArea), i);
}

uint8_t* TXqDataSet::EngineSlotForWrite(int i) {
  if (!FFieldProps->Live()) return FFieldProps->Address(i);
  return TypedFieldSlotForWrite(*GetWorkArea(FArea), i);
}

// A linear search over the entries. Passing nullptr finds an entry freed by ForgetPending, which
// LoadRecordFromEngine reuses.
TXqDataSet::PendingBuffer* TXqDataSet::PendingOf(TRecordBuffer buffer) {
  for (PendingBuffer& p : FPending)
    if (p.Buffer == buffer) return &p;
  return nullptr;
}

// The entry is marked free (its Buffer set to nullptr) rather than erased, so it can hold a later
// buffer.
void TXqDataSet::ForgetPending(TRecordBuffer buffer) {
  if (PendingBuffer* p = PendingOf(buffer)) p->Buffer = nullptr;
}

// Converts field i from the raw record bytes on its first read. The Loaded flag is set before the
// offset check, so a field without a place in the buffer is also never visited again. The field
// passes through FScratchTyped, which LoadRecordFromEngine sized to the area's TypedSize, and is
// then converted by LoadField like an eager load.
void TXqDataSet::LoadPendingField(PendingBuffer& p, int i) {
  if (p.Loaded[static_cast<size_t>(i)] != 0) return;
  p.Loaded[static_cast<size_t>(i)] = 1;
  const int offset = FieldOffset(i);
  if (offset == 0) return;
  const TDTField& f = FFieldProps->Field(i);
  RecordFieldToTyped(f.Descriptor, p.Raw.data(), FScratchTyped.data());
  LoadField(i, FScratchTyped.data() + f.Descriptor.TypedOffset, p.Buffer + offset);
}

// Converts every field not yet read, then frees the entry. After this the buffer holds all its
// values itself, and no later read converts the raw bytes over them.
void TXqDataSet::LoadAllPending(TRecordBuffer buffer) {
  PendingBuffer* p = PendingOf(buffer);
  if (p == nullptr) return;
  for (int i = 1; i <= FFieldProps->Count(); ++i) LoadPendingField(*p, i);
  p->Buffer = nullptr;
}

// A pending field is converted before its address is returned, so both readers and writers see the
// engine's value and not the unconverted zeros.
uint8_t* TXqDataSet::FieldBytes(TRecordBuffer buffer, int n) {
  const int offset = FieldOffset(n);
  if (offset == 0 || buffer == nullptr) return nullptr;
  if (PendingBuffer* p = PendingOf(buffer)) LoadPendingField(*p, n);
  return buffer + offset;
}

// The lazy path is taken only for a live set whose typed record is lazy and has nothing written to
// it. The entry is chosen in this order: the one already bound to this buffer, then a free one,
// then a new one. Raw is a copy of the table's current record, so moving the area later does not
// change what is converted.
void TXqDataSet::LoadRecordFromEngine(TRecordBuffer buffer) {
  if (!FFieldProps) return;
  WorkArea* area = FFieldProps->Live() ? GetWorkArea(FArea) : nullptr;
  if (area != nullptr && area->LazyTyped && !area->AllWritten && area->WrittenSlots.empty()) {
    // The typed record holds nothing but the record as read: keep its raw bytes and convert each
    // field when it is first read.
    buffer[0] = area->Typed[0];
    PendingBuffer* p = PendingOf(buffer);
    if (p == nullptr) p = PendingOf(nullptr);
    if (p == nullptr) p = &FPending.emplace_back();
    p->Buffer = buffer;
    p->Raw.assign(area->Table.Record(), area->Table.Record() + area->Table.RecordLength);
    p->Loaded.assign(static_cast<size_t>(FFieldProps->Count()) + 1, 0);
    if (FScratchTyped.size() < area->TypedSize) FScratchTyped.assign(area->TypedSize, 0);
    return;
  }
  // Dropping a pending entry first keeps its stale raw bytes from overwriting the values loaded
  // below.
  ForgetPending(buffer);
  buffer[0] = *FFieldProps->Address(0);
  for (int i = 1; i <= FFieldProps->Count(); ++i) {
    const int offset = FieldOffset(i);
    if (offset != 0) LoadField(i, EngineSlot(i), buffer + offset);
  }
}

// The status byte is always written first. A single field (which) is range-checked and written
// alone. For all fields, the pending entry is resolved and released before the loop, so every
// field written comes from converted bytes.
void TXqDataSet::StoreRecordToEngine(TRecordBuffer buffer, int which) {
  if (!FFieldProps) return;
  *FFieldProps->Address(0) = buffer[0];
  if (which != kAllFields) {
    if (which < 1 || which > FFieldProps->Count()) return;
    if (uint8_t* bytes = FieldBytes(buffer, which)) StoreField(which, bytes, EngineSlotForWrite(which));
    return;
  }
  LoadAllPending(buffer);
  for (int i = 1; i <= FFieldProps->Count(); ++i)
    if (uint8_t* bytes = FieldBytes(buffer, i)) StoreField(i, bytes, EngineSlotForWrite(i));
}

void TXqDataSet::SaveActiveBuffer() {
  // Pending fields are converted before the base class saves the buffer, so the active buffer
  // holds all its values at that point.
  LoadAllPending(ActiveBuffer());
  TXqPrimDataset::SaveActiveBuffer();
}

void TXqDataSet::RestoreActiveBuffer() {
  // The buffer's contents now come from the base class, so a pending entry for it would replace
  // them with the old raw bytes on the next read.
  TXqPrimDataset::RestoreActiveBuffer();
  ForgetPending(ActiveBuffer());
}

void TXqDataSet::ClearActiveBuffer() {
  TXqPrimDataset::ClearActiveBuffer();
  ForgetPending(ActiveBuffer());
}

void TXqDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // Released before the buffer is freed, so no entry refers to freed memory and the entry can be
  // reused.
  ForgetPending(buffer);
  TXqPrimDataset::FreeRecordBuffer(buffer);
}

// A null dest returns at once with isBlank false. Otherwise dest is zeroed first, so short copies
// and blanks leave no old bytes behind. A field without a place in the buffer reads as blank, and
// so does a date stored as 0.
int TXqDataSet::XqiGetFieldData(const rs::TField& field, TRecordBuffer recBuf, bool& isBlank,
                                void* dest) {
  isBlank = false;
  if (dest == nullptr) return kXqOk;
  std::memset(dest, 0, static_cast<size_t>(field.DataSize()));
  const uint8_t* src = FieldBytes(recBuf, field.FieldNo());
  if (src == nullptr) {
    isBlank = true;
    return kXqOk;
  }
  switch (field.DataType()) {
    case rs::TFieldType::ftString: {
      // The length is clamped to DataSize-1, which keeps the terminator left by the memset.
      size_t length = std::min<size_t>(src[0], static_cast<size_t>(field.DataSize() - 1));
      while (length > 0 && src[length] <= ' ') --length;
      std::memcpy(dest, src + 1, length);
      break;
    }
    case rs::TFieldType::ftDate: {
      double value;
      std::memcpy(&value, src, sizeof value);
      if (value == 0) {
        isBlank = true;
      } else {
        const int32_t day = fmt::DateTimeToTimeStamp(value).Date;
        std::memcpy(dest, &day, sizeof day);
      }
      break;
    }
    default:
      std::memcpy(dest, src, static_cast<size_t>(std::min(field.DataSize(), BufferBytes(field.FieldNo()))));
      break;
  }
  return kXqOk;
}

// Strings are stored as a length byte (the strnlen within the copied bytes, at most 255) followed
// by the zero-filled width. Dates arrive as day numbers and are stored as date-times at midnight.
// A null src zeroes the field, which reads back as an empty string or a blank date. Each put
// writes that one field to the engine at once through StoreRecordToEngine.
int TXqDataSet::XqiPutFieldData(rs::TField& field, TRecordBuffer recBuf, const void* src) {
  const int n = field.FieldNo();
  // Converted first when pending, so that the value written stays.
  uint8_t* dest = FieldBytes(recBuf, n);
  if (dest == nullptr) return kXqOk;
  const int bytes = BufferBytes(n);
  if (src != nullptr) {
    switch (field.DataType()) {
      case rs::TFieldType::ftString: {
        const size_t width = static_cast<size_t>(bytes - 1);
        const char* text = static_cast<const char*>(src);
        const size_t copied = std::min(width, static_cast<size_t>(field.DataSize()));
        dest[0] = static_cast<uint8_t>(std::min<size_t>(strnlen(text, copied), 255));
        std::memset(dest + 1, 0, width);
        std::memcpy(dest + 1, text, copied);
        break;
      }
      case rs::TFieldType::ftDate: {
        int32_t day;
        std::memcpy(&day, src, sizeof day);
        const double value = fmt::TimeStampToDateTime({0, day});
        std::memcpy(dest, &value, sizeof value);
        break;
      }
      default:
        std::memcpy(dest, src, static_cast<size_t>(std::min(field.DataSize(), bytes)));
        break;
    }
  } else {
    std::memset(dest, 0, static_cast<size_t>(bytes));
  }
  StoreRecordToEngine(recBuf, n);
  return kXqOk;
}

}  // namespace morvane
