#include "store/Storewide.h"

#include "editor/EditorState.h"
#include "store/Binman.h"
#include "store/Reshape.h"

namespace store {

uint32_t OptionWords[4] = {kDefaultOptionWord0, 0, 0, 0};
VsfRecord* CurrentSettingsRecord = nullptr;

void LoadOptionsRecord(int32_t key) {
  VsfRecord* found = nullptr;
  if (CurrentStore) {
    for (int n = 1; n < CurrentStore->SlotCount(); ++n) {
      VsfRecord* r = CurrentStore->SlotAt(n);
      if (!r) break;
      if (r->count < 1 || r->kind != kKindSettings) continue;
      if (key >= 0) {
        if (r->value == key) {
          found = r;
          break;
        }
      } else if (r->value > -1 && (!found || r->value > found->value)) {
        found = r;
      }
    }
  }
  CurrentSettingsRecord = found;
  if (found) OptionWords[0] = found->U32At(20);
  if (CurrentEditorState) {
    CurrentEditorState->selectedLine = nullptr;
    CurrentEditorState->selectOnActivate = nullptr;
    CurrentEditorState->locatePending = false;
    CurrentEditorState->selectPending = false;
  }
  RepaintNeeded = true;
}

namespace {

// Coordinates wrap rather than overflow when a damaged file asks for an absurd shift.
inline void AddWrapped(LeI32& v, int32_t d) { v = int32_t(uint32_t(v.Get()) + uint32_t(d)); }
inline void AddWrappedAt(VsfRecord* r, int offset, int32_t d) {
  r->SetU32At(offset, r->U32At(offset) + uint32_t(d));
}

void MovePoints(VsfRecord* r, int32_t dx, int32_t dy) {
  for (StorePoint& p : r->points) AddWrapped(p.x, dx), AddWrapped(p.y, dy);
}

}  // namespace

void ShiftRecordsBy(int32_t s0, int32_t dx, int32_t dy, bool pointsAndTriangles) {
  BinManager* s = CurrentStore;
  if (!s) return;
  if (s0 < 1) s0 = 1;
  int e = s->SlotCount();
  if (pointsAndTriangles) {
    for (int n = s0; n < e; ++n) {
      VsfRecord* r = s->SlotAt(n);
      if (!r) break;
      if (r->count < 1) continue;
      if (r->kind == kKindBoundary) {
        e = n;
        break;
      }
      int g = r->Group();
      if (g == 1 || g == 3) MovePoints(r, dx, dy);
    }
  }
  for (int n = s0; n < e; ++n) {
    VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->Layer() < 0x40 || r->Layer() > 0xBF) continue;
    SetRecordMark(r, 0);
    MovePoints(r, dx, dy);
    if (r->count < 1) continue;
    if (r->Layer() == 0x70) {
      StoreOffsetAndAngle(r);
    } else if (IsPointObject(r)) {
      AddWrappedAt(r, 92, dx), AddWrappedAt(r, 96, dy);
    } else if (IsLevelLine(r) && !IsStraightLevelLineOrWall(r)) {
      AddWrappedAt(r, 84, dx), AddWrappedAt(r, 88, dy);
    } else if (IsCurveParams(r)) {
      AddWrappedAt(r, 80, dx), AddWrappedAt(r, 84, dy);
      AddWrappedAt(r, 92, dx), AddWrappedAt(r, 96, dy);
    }
  }
  for (int n = s0; n < e; ++n) {
    VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->count < 1 || !IsStraightOrTurnout(r) || r->baseLink < 128) continue;
    VsfRecord* base = RecordById(r->baseLink);
    if (base && base->Layer() != 0x70) SetRecordMark(base, 2);
  }
  for (int round = 0; round < 100; ++round) {
    int waiting = 0;
    for (int n = s0; n < e; ++n) {
      VsfRecord* r = s->SlotAt(n);
      if (!r) break;
      if (r->count < 1 || !HasCurveGeometry(r) || RecordMark(r) != 2) continue;
      VsfRecord* base = RecordById(r->baseLink);
      if (!base) {
        SetRecordMark(r, 0);
      } else if (RecordMark(base) == 0 || base == r) {
        StoreOffsetAndAngle(r);
        SetRecordMark(r, 0);
      } else {
        ++waiting;
      }
    }
    if (waiting == 0) break;
  }
  RepaintNeeded = true;
}

}  // namespace store
