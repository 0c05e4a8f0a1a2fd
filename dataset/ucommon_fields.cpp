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

double DateTextToDateTime(const std::string& text, bool fallback) {
  const std::string given = TrimLeft(text).substr(0, 10);
  std::string checked = given;
  if (ValidDateText(checked)) {
    if (checked == BlankDateText(Settings.DateConvention)) return 0;
    if (checked.size() <= 8 && checked.size() >= 2) {
      // A two-digit year takes its century from the engine's window.
      if (Settings.DateConvention == 1)
        checked = CenturyDigits(checked.substr(0, 2)) + checked;
      else
        checked.insert(checked.size() - 2, CenturyDigits(checked.substr(checked.size() - 2)));
    }
    return fmt::StrToDate(checked);
  }
  if (fallback && !given.empty()) return fmt::StrToDate(given);
  return 0;
}

std::string TXqDateField::AsString() const {
  int32_t day = 0;
  if (!GetData(&day)) return std::string();
  const std::string text = fmt::DateToStr(fmt::TimeStampToDateTime({0, day})).substr(0, 10);
  std::string checked = text;
  return ValidDateText(checked) ? checked : text;
}

void TXqDateField::SetAsString(const std::string& value) {
  if (TrimRight(value) == TrimRight(BlankDateText(Settings.DateConvention))) {
    Clear();
    return;
  }
  SetAsDateTime(DateTextToDateTime(value, true));
}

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

int TXqDataSet::BufferBytes(int i) const {
  const TDTField& f = FFieldProps->Field(i);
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

int TXqDataSet::FieldOffset(int n) const {
  if (n < 1 || static_cast<size_t>(n) >= FFieldOffsets.size()) return 0;
  return FFieldOffsets[static_cast<size_t>(n)];
}

int TXqDataSet::XqiGetRecordSize() {
  if (FDataSize == 0 && FFieldProps) {
    FDataSize = 1;
    for (int i = 1; i <= FFieldProps->Count(); ++i) FDataSize += BufferBytes(i);
  }
  return FDataSize;
}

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

void TXqDataSet::LoadRecordFromEngine(TRecordBuffer buffer) {
  if (!FFieldProps) return;
  buffer[0] = *FFieldProps->Address(0);
  for (int i = 1; i <= FFieldProps->Count(); ++i) {
    const int offset = FieldOffset(i);
    if (offset != 0) LoadField(i, FFieldProps->Address(i), buffer + offset);
  }
}

void TXqDataSet::StoreRecordToEngine(TRecordBuffer buffer, int which) {
  if (!FFieldProps) return;
  *FFieldProps->Address(0) = buffer[0];
  for (int i = 1; i <= FFieldProps->Count(); ++i) {
    if (which != kAllFields && i != which) continue;
    const int offset = FieldOffset(i);
    if (offset != 0) StoreField(i, buffer + offset, FFieldProps->Address(i));
    if (i == which) break;
  }
}

int TXqDataSet::XqiGetFieldData(const rs::TField& field, TRecordBuffer recBuf, bool& isBlank,
                                void* dest) {
  isBlank = false;
  if (dest == nullptr) return kXqOk;
  std::memset(dest, 0, static_cast<size_t>(field.DataSize()));
  const int offset = FieldOffset(field.FieldNo());
  if (offset == 0) {
    isBlank = true;
    return kXqOk;
  }
  const uint8_t* src = recBuf + offset;
  switch (field.DataType()) {
    case rs::TFieldType::ftString: {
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

int TXqDataSet::XqiPutFieldData(rs::TField& field, TRecordBuffer recBuf, const void* src) {
  const int n = field.FieldNo();
  const int offset = FieldOffset(n);
  if (offset == 0) return kXqOk;
  uint8_t* dest = recBuf + offset;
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
