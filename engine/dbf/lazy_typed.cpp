// The lazy typed record of a work area (contracts in engine/dbf/workarea.h): a record read marks
// every field's slot stale instead of decoding it, a slot is decoded from the record buffer when
// it is asked for, and a write encodes only the slots written since the read. Decoding and
// encoding one field are RecordFieldToTyped and TypedFieldToRecord, the same routines whole
// records go through, so a field reads and writes alike in both modes.
#include <algorithm>

#include "engine/dbf/workarea.h"

namespace morvane {

namespace {

void Decode(WorkArea& a, size_t i) {
  RecordFieldToTyped(a.Table.Fields[i], a.Table.Record(), a.Typed);
  a.SlotStates[i] = kSlotDecoded;
}

void DecodeStale(WorkArea& a) {
  for (size_t i = 0; i < a.SlotStates.size(); ++i)
    if (a.SlotStates[i] == kSlotStale) Decode(a, i);
}

}  // namespace

void SetLazyTypedRecord(bool on) {
  WorkArea* a = CheckInUse("SetLazyTypedRecord");
  if (a == nullptr || on == a->LazyTyped || (on && !a->OwnsTyped)) return;
  if (on) {
    // Whatever the typed record holds now may have been written by the caller.
    a->SlotStates.assign(a->Table.Fields.size(), kSlotDecoded);
    a->WrittenSlots.clear();
    a->AllWritten = true;
    a->LazyTyped = true;
  } else {
    DecodeStale(*a);
    a->LazyTyped = false;
  }
}

const uint8_t* TypedFieldSlot(WorkArea& a, int n) {
  const size_t i = static_cast<size_t>(n - 1);
  if (a.LazyTyped && a.SlotStates[i] == kSlotStale) Decode(a, i);
  return a.Typed + a.Table.Fields[i].TypedOffset;
}

uint8_t* TypedFieldSlotForWrite(WorkArea& a, int n) {
  const size_t i = static_cast<size_t>(n - 1);
  if (a.LazyTyped) {
    if (a.SlotStates[i] == kSlotStale) Decode(a, i);
    if (a.SlotStates[i] != kSlotWritten) {
      a.SlotStates[i] = kSlotWritten;
      a.WrittenSlots.push_back(static_cast<uint16_t>(i));
    }
  }
  return a.Typed + a.Table.Fields[i].TypedOffset;
}

void TypedRecordRead(WorkArea& a) {
  if (!a.LazyTyped) {
    RecordToTyped(a.Table, a.Typed);
    return;
  }
  a.Typed[0] = a.Table.Record()[0] == '*' ? 1 : 0;
  std::fill(a.SlotStates.begin(), a.SlotStates.end(), kSlotStale);
  a.WrittenSlots.clear();
  a.AllWritten = false;
}

void TypedRecordWrite(WorkArea& a) {
  a.Table.CleanRecord = 0;
  if (!a.LazyTyped || a.AllWritten) {
    TypedToRecord(a.Table, a.Typed);
    return;
  }
  char* record = a.Table.Record();
  record[0] = a.Typed[0] ? '*' : ' ';
  for (uint16_t i : a.WrittenSlots) TypedFieldToRecord(a.Table.Fields[i], a.Typed, record);
}

void MaterializeTypedRecord(WorkArea& a) {
  if (!a.LazyTyped) return;
  DecodeStale(a);
  a.AllWritten = true;
}

EagerTypedRecord::EagerTypedRecord(WorkArea& area) : area_(area), lazy_(area.LazyTyped) {
  if (!lazy_) return;
  DecodeStale(area_);
  area_.LazyTyped = false;
}

EagerTypedRecord::~EagerTypedRecord() {
  if (!lazy_) return;
  // Every slot is decoded; which were written before or during the scope is not known, so a
  // write before the next read encodes them all.
  std::fill(area_.SlotStates.begin(), area_.SlotStates.end(), kSlotDecoded);
  area_.WrittenSlots.clear();
  area_.AllWritten = true;
  area_.LazyTyped = true;
}

}  // namespace morvane
