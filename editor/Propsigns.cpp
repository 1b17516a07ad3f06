/*
 * Turns a placed record (signal, pole, point object or vehicle) into the texts and lists of its
 * property page, and writes typed texts and list choices back into it. FillSign reads the fields
 * that StorePlace and the Choose functions write, so both sides have to keep the same scales and
 * the same split by object class and signal type. Typed numbers are read and range-checked before
 * the record is touched, and a refusal text reports the field that failed. Changes go straight
 * into the record in the current store; those that alter its shape are usually followed by
 * ReshapeObject and by setting the shared RepaintNeeded flag.
 */
#include "editor/Propsigns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <unordered_set>

#include "common/Funkcje.h"
#include "convert/Signalcode.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Poles.h"
#include "store/Terrain.h"
#include "store/Texts.h"

namespace editor::proper {

using store::VsfRecord;

namespace {

// Minus 10000 m at 8192 units to the metre; PlaceOnTerrain takes heights at or below it as no
// terrain.
constexpr int32_t kNoTerrain = -81920000;
constexpr double kAlongTrackReach = 32768000.0;  // 4000 m
constexpr double kAroundReach = 16384000.0;      // 2000 m

// Refusals of values that would wrap their fields (Windows-1250 literals at file scope).
constexpr std::string_view kOffsetTooLarge = "Przesunięcie poza zakresem ±32.767 m: nie zapisano."_cp;
constexpr std::string_view kPoleP6TooLarge = "Parametr 6 słupa poza zakresem 0..12.75 m: nie zapisano."_cp;
constexpr std::string_view kPoleP7TooLarge = "Parametr 7 słupa poza zakresem ±1.27 m: nie zapisano."_cp;
constexpr std::string_view kHolderTooLarge = "Wymiar mocowania poza zakresem ±32.767 m: nie zapisano."_cp;

// An infinite or NaN value read from a record is shown as 0.
std::string Fmt(std::string_view pattern, double v) {
  return plat::FormatFloat(pattern, std::isfinite(v) ? v : 0);
}

// Visits the records with a non-zero kind, and does nothing while no store is open.
template <typename F>
void ForEachRecord(F&& f) {
  if (store::CurrentStore)
    store::CurrentStore->EachCountedSlot([&](VsfRecord* y) {
      if (y->kind != 0) f(y);
    });
}

// A signal of whatever type. AddSignal passes the result of LiveRecord on unchecked, so null has
// to answer false here.
bool IsSignal(const VsfRecord* r) { return store::IsSignalOfType(r, -1); }

// Millimetres of metres read, when they fit a 16-bit field.
bool Millimetres(double metres, int16_t& out) {
  const double mm = std::round(metres * 1000);
  // Written as a negation so that NaN fails too. 32.7674 m rounds to 32767 and fits; -32768 is
  // refused, which keeps the range symmetrical.
  if (!(std::abs(mm) <= 32767)) return false;
  out = int16_t(mm);
  return true;
}
// A signal's whole-number parameter: an empty field is `none`, any other text must be a whole
// number of the field's range.
std::optional<long long> WholeParameter(std::string_view text, long long none, const NumberField& field,
                                        std::string* refusal) {
  // A field holding nothing but spaces counts as empty.
  if (text.find_first_not_of(' ') == std::string_view::npos) return none;
  const std::optional<double> v = ReadNumberField(text, field, refusal);
  if (!v) return std::nullopt;
  return static_cast<long long>(*v);
}

// Adds the signal `id` names unless it is the shown one, differs from it in kind bit 4, or is
// already listed; both links of a segment can thus be offered without checks by the caller.
void AddSignal(std::vector<ListItem>& out, std::unordered_set<uint32_t>& listed, VsfRecord* shown,
               uint32_t id) {
  VsfRecord* s = LiveRecord(id);
  if (!IsSignal(s) || s == shown || (s->kind & 4) != (shown->kind & 4)) return;
  const uint32_t sid = store::IdOfRecord(s);
  if (listed.insert(sid).second) out.push_back({store::GetObjectText(s), sid});
}

// Distance in the plane, height ignored. Doubles are needed because the squared 4000 m reach is
// about 1.07e15, far beyond 32 bits.
double DistanceSq(const store::StorePoint& a, const store::StorePoint& b) {
  const double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y);
  return dx * dx + dy * dy;
}

}  // namespace

// The two hex digits under which the parameter captions are looked up. Later cases override
// earlier ones: the layer's upper digit, the full layer for a point object, 90 plus the type for a
// signal, so type 3 gives "93".
std::string PlacementKey(const VsfRecord* o) {
  if (!o) return {};
  int code = o->Layer() & 0xF0;
  if (store::IsPointObject(o)) code = o->Layer();
  if (IsSignal(o)) code = 0x90 + (o->kind & 7);
  char key[4];
  std::snprintf(key, sizeof key, "%02X", code);
  return key;
}

// Signal types are 0x200 apart, which leaves room for the texture kind 0x100 higher: type 3 on
// layer 0x90 gives 0x2000 + 0x600 + 0x90 = 0x2690 for files and 0x2790 for textures.
uint16_t FileKindOf(const VsfRecord* o) {
  const unsigned type = IsSignal(o) ? (o->kind & 7) * 0x200u : 0;
  return uint16_t(0x2000 + type + o->Layer());
}
uint16_t TextureKindOf(const VsfRecord* o) { return uint16_t(FileKindOf(o) + 0x100); }
// Moves the upper digit of the low byte down, so 0x2690 becomes 0x2609; the lists accept both
// forms.
uint16_t ShortKind(uint16_t kind) { return uint16_t((kind & 0xFF00) | ((kind & 0xFF) >> 4)); }

// Not a pure reader: a signal whose +104 is zero and whose model file is found in the list gets
// its code derived here, and `codeDerived` reports it.
SignView FillSign(VsfRecord* o, const RowLookup& p6Rows, const RowLookup& p7Rows, bool sortFiles) {
  SignView v;
  if (!store::IsPlacedObject(o)) return v;
  v.signal = IsSignal(o);
  v.pole = store::IsPole(o);
  v.pointObject = store::IsPointObject(o);
  v.h = Fmt("0.###", o->I16At(80) * 0.001);
  v.v = Fmt("0.###", o->I16At(82) * 0.001);
  // The offset counts 8192 to the metre: 12288 shows as 1.5.
  v.p1 = Fmt("0.####", o->offset / 8192.0);
  v.angle = Fmt("0.####", double(o->angle.Get()) * 180 / std::numbers::pi);
  const std::string key = PlacementKey(o);
  v.p6Label = p6Rows ? p6Rows(key) : std::string();
  v.p7Label = p7Rows ? p7Rows(key) : std::string();
  const int type = o->kind & 7;
  if (v.signal && type >= 4) v.p6Label.clear();  // no field keeps it
  v.p6Shown = !v.p6Label.empty();
  v.p7Shown = !v.p7Label.empty();
  if (v.pointObject || store::IsVehicle(o)) {
    v.p6 = Fmt("0.###", o->F32At(100));
    v.p7 = plat::FloatToStr(std::isfinite(o->F32At(104)) ? o->F32At(104) : 0);
  } else if (v.pole) {
    // A pole keeps parameter 6 as an unsigned byte in steps of 0.05 and parameter 7 as a signed
    // byte in steps of 0.01: 30 shows as 1.5, and 0xF6, which is -10, as -0.1.
    v.p6 = Fmt("0.###", o->Bytes()[96] * 0.05);
    v.p7 = Fmt("0.###", int8_t(o->Bytes()[97]) * 0.01);
  } else if (type == 0 || type == 2 || type == 3) {
    // Hundredths in 16-bit words: 500 shows as 5.
    v.p6 = Fmt("0.###", o->I16At(92) * 0.01);
    v.p7 = Fmt("0.###", o->I16At(94) * 0.01);
  } else if (type == 1) {
    v.p6 = std::to_string(o->I16At(92));
    v.p7 = std::to_string(o->I16At(94));
  } else {
    v.p7 = std::to_string(store::DecodeCompactValue(o->Bytes()[103]));
  }
  // The file and texture lists: the object's kinds, their short forms, and what it names.
  const uint16_t fileKind = FileKindOf(o), texKind = TextureKindOf(o);
  // Record IDs are multiples of 128, so the low seven bits of a link are dropped before comparing.
  // A zero left over means that nothing is named.
  const uint32_t file = o->word84 & ~0x7Fu, texture = o->word88 & ~0x7Fu;
  // Entry 0 stands for no texture, which is why the search for the named one starts at 1.
  v.textures.push_back({"[none]", 0});
  ForEachRecord([&](VsfRecord* y) {
    const uint32_t id = store::IdOfRecord(y);
    // The file the object names is listed even when its kind matches neither form, so that the
    // current choice can still be selected.
    if (y->kind == fileKind || y->kind == ShortKind(fileKind) || (file && id == file))
      v.files.push_back({store::GetObjectTextWithKind(y, fileKind), id});
    if (y->kind == texKind || y->kind == ShortKind(texKind) || (texture && id == texture))
      v.textures.push_back({store::GetObjectTextWithKind(y, texKind), id});
  });
  if (sortFiles)
    std::stable_sort(v.files.begin(), v.files.end(), [](auto& a, auto& b) { return a.text < b.text; });
  // Sought after the sort, because sorting moves the entries.
  for (size_t i = 0; i < v.files.size(); ++i)
    if (file && v.files[i].id == file) v.fileIndex = int(i);
  for (size_t i = 1; i < v.textures.size(); ++i)
    if (texture && v.textures[i].id == texture) v.textureIndex = int(i);
  v.listsEnabled = o->Layer() != 0xAF;
  if (v.pointObject) {
    // Any non-zero link counts as a manual angle, including the bare mark 1 that StorePlace sets.
    // Values from 128 on are links to records, and just those enable the control.
    v.manualAngle = o->end1Link != 0 || o->end2Link != 0;
    v.manualAngleEnabled = o->end1Link >= 128 || o->end2Link >= 128;
  }
  v.relationShown = v.pole || (v.signal && type != 1);
  // A link below 128 names no parent record.
  v.onTerrainShown = o->nameLink < 128;
  if (v.pole) {
    v.wireSlots = store::BranchSlot(o) ? 2 : 1;
    v.relationKey = "8_rel";
    VsfRecord* wire = LiveRecord(o->U32At(104));
    v.relationText = wire ? store::GetObjectText(wire) : "none";
  }
  if (v.signal) {
    // Relies on `fileIndex`, so the lists must be filled first.
    if (o->U32At(104) == 0 && v.fileIndex >= 0) {
      convert::DeriveSignalCode(o);
      store::RepaintNeeded = true;
      v.codeDerived = true;
    }
    v.relationKey = "9_rel";
    VsfRecord* related = LiveRecord(o->word96);
    v.relationText = related ? store::GetObjectText(related) : std::string();
    VsfRecord* parent = LiveRecord(o->nameLink);
    // Bit 1 tells that the parent has a live parent of its own, bit 0 that the value is negative.
    // With both the answer is 3, which agrees with item 3 of SetSeenFrom.
    v.seen = (parent && LiveRecord(parent->nameLink) ? 2 : 0) + (o->value < 0 ? 1 : 0);
    v.signType = type;
  }
  return v;
}

// All or nothing: the first half reads and checks each text, the second half writes. A new check
// belongs before the first write, or a refused entry would leave the record half changed.
PlaceChange StorePlace(VsfRecord* o, const PlaceTexts& t) {
  PlaceChange out;
  if (!store::IsPlacedObject(o)) return out;
  // The offsets and the rotation are numbers or nothing is stored; a signal's whole-number
  // parameters keep their meaning for a text that is none (below).
  static const NumberField kRight{"W prawo [m]"_cp, -32.767, 32.767};
  static const NumberField kUp{"W górę [m]"_cp, -32.767, 32.767};
  static const NumberField kTurn{"Obrót [°]"_cp, -36000, 36000};
  // Each field is read only if the one before it was accepted, so `refusal` keeps the first
  // failure and an empty `turn` covers all three.
  const std::optional<double> right = ReadNumberField(t.h, kRight, &out.refusal);
  const std::optional<double> upward = right ? ReadNumberField(t.v, kUp, &out.refusal) : std::nullopt;
  const std::optional<double> turn = upward ? ReadNumberField(t.angle, kTurn, &out.refusal) : std::nullopt;
  if (!turn) return out;
  int16_t h = 0, up = 0;
  if (!Millimetres(*right, h) || !Millimetres(*upward, up)) {
    out.refusal = std::string(kOffsetTooLarge);
    return out;
  }
  const int type = o->kind & 7;
  // Parameters first: a value that would wrap refuses the whole entry.
  const bool signal = IsSignal(o);
  long long w6 = 0, w7 = 0;
  double pole6 = 0, pole7 = 0;
  double point6 = 0, point7 = 0;
  if (store::IsPole(o)) {
    static const NumberField kP6{"Parametr 6 słupa [m]"_cp, -12.75, 12.75};
    static const NumberField kP7{"Parametr 7 słupa [m]"_cp, -1.27, 1.27};
    const std::optional<double> p6 = ReadNumberField(t.p6, kP6, &out.refusal);
    const std::optional<double> p7 = p6 ? ReadNumberField(t.p7, kP7, &out.refusal) : std::nullopt;
    if (!p7) return out;
    // The byte has no sign, so the sign typed is dropped: -1.5 gives 30, the same as 1.5. The
    // limit 12.75 gives exactly 255.
    pole6 = std::abs(std::round(20 * *p6));
    pole7 = std::floor(100 * *p7 + 0.5);
    if (!(pole6 <= 255)) out.refusal = std::string(kPoleP6TooLarge);
    if (!(std::abs(pole7) <= 127)) out.refusal = std::string(kPoleP7TooLarge);
  } else if (store::IsPointObject(o) || store::IsVehicle(o)) {
    static const NumberField kP6{"Parametr 6", -1e9, 1e9};
    static const NumberField kP7{"Parametr 7", -1e9, 1e9};
    const std::optional<double> p6 = ReadNumberField(t.p6, kP6, &out.refusal);
    const std::optional<double> p7 = p6 ? ReadNumberField(t.p7, kP7, &out.refusal) : std::nullopt;
    if (!p7) return out;
    point6 = *p6, point7 = *p7;
  } else if (signal) {
    // Type 1 keeps whole 16-bit words, types 2 and 3 hundredths of them, the others a compact
    // byte; an empty parameter 7 of type 1 is 3, every other empty one 0.
    static const NumberField kWide6{"Parametr 6 sygnału"_cp, -32767, 32767, false, {}, true};
    static const NumberField kWide7{"Parametr 7 sygnału"_cp, -32767, 32767, false, {}, true};
    // The value is stored times 100: 327 gives 32700, which fits 16 bits, while 328 would give
    // 32800 and wrap.
    static const NumberField kNarrow6{"Parametr 6 sygnału"_cp, -327, 327, false, {}, true};
    static const NumberField kNarrow7{"Parametr 7 sygnału"_cp, -327, 327, false, {}, true};
    static const NumberField kCompact7{"Parametr 7 sygnału"_cp, -1, 100000, false, {}, true};
    const bool wide = type == 1, narrow = type == 2 || type == 3 || type == 0;
    // Parameter 6 starts as 0 so that types 4 to 7, which read none, still go on to parameter 7.
    // Parameter 7 starts empty, so a refused parameter 6 ends in the return below.
    std::optional<long long> p6 = 0, p7;
    if (wide || narrow) p6 = WholeParameter(t.p6, 0, wide ? kWide6 : kNarrow6, &out.refusal);
    if (p6) p7 = WholeParameter(t.p7, wide ? 3 : 0, wide ? kWide7 : narrow ? kNarrow7 : kCompact7, &out.refusal);
    if (!p7) return out;
    w6 = *p6, w7 = *p7;
  }
  // Catches the pole limits above, which set a refusal without returning. Nothing has been written
  // up to this point.
  if (!out.refusal.empty()) return out;

  // Storing an unchanged offset leaves bit 0x80 as it was; a changed one sets it and tells the
  // page.
  if (h != o->I16At(80)) {
    o->SetU16At(80, uint16_t(h));
    o->kind |= 0x80;
    out.lockedNow = true;
  }
  o->SetU16At(82, uint16_t(up));
  const double a = *turn * std::numbers::pi / 180;
  // Differences up to 0.002 rad, about 0.11 degrees, are ignored, so the rounding of the displayed
  // text does not mark the angle as manual.
  const double old = o->angle.Get();
  // A rotation the file left unreadable counts as different, so a typed one replaces it.
  if (!std::isfinite(old) || std::abs(a - old) > 0.002) {
    o->angle = float(a);
    // The mark 1 goes in only where the field is empty; overwriting would lose a neighbour's link.
    if (o->end1Link == 0) o->end1Link = 1;
  }
  if (store::IsPointObject(o) || store::IsVehicle(o)) {
    o->SetF32At(100, float(point6));
    o->SetF32At(104, float(point7));
  } else if (store::IsPole(o)) {
    o->Bytes()[96] = uint8_t(pole6);
    o->Bytes()[97] = uint8_t(int8_t(pole7));
  } else if (signal && type == 1) {
    o->SetU16At(92, uint16_t(int16_t(w6)));
    o->SetU16At(94, uint16_t(int16_t(w7)));
  } else if (signal && type <= 3) {
    o->SetU16At(92, uint16_t(int16_t(100 * w6)));
    o->SetU16At(94, uint16_t(int16_t(100 * w7)));
  } else if (signal) {
    // Clamped while still 64 bits wide, before the conversion to int.
    o->Bytes()[103] = store::EncodeCompactValue(int(std::clamp<long long>(w7, -1, 100000)));
  }
  store::ReshapeObject(o, 0);
  store::RepaintNeeded = true;
  return out;
}

// Builds a name for a type 7 signal from its grade line. Line text "LK12-3.400" is cut at the last
// separator to "LK12-3"; a value of 250000 gives 250000 / 100000 + 1 = 3, hence "LK12-3_SBL_3".
// The result is empty when no grade line is found or its text does not start with "LK".
std::string SblName(VsfRecord* o) {
  if (!store::IsSignalOfType(o, 7)) return {};
  VsfRecord* line = LiveRecord(o->nameLink);
  // The parent may be the grade line itself or a record hanging on one, so one more step up is
  // tried.
  if (line && !store::IsLevelLine(line)) line = LiveRecord(line->nameLink);
  if (!store::IsLevelLine(line)) return {};
  // Back to the first grade-line record of the chain; a ring ends where it closes.
  std::unordered_set<const VsfRecord*> seen{line};
  for (VsfRecord* back = LiveRecord(line->end1Link); store::IsLevelLine(back) && seen.insert(back).second;
       back = LiveRecord(back->end1Link))
    line = back;
  std::string name = store::GetObjectText(line);
  if (name.rfind("LK", 0) != 0) return {};
  const size_t cut = name.find_last_of("./-");
  if (cut != std::string::npos) name.resize(cut);
  if (name.empty()) return {};
  // The sign of the value tells the side, so it is dropped: signals on both sides are numbered
  // alike. Widening first keeps the absolute value from overflowing.
  const long long km = std::llabs(static_cast<long long>(o->value.Get())) / 100000 + 1;
  return name + "_SBL_" + std::to_string(km);
}

// Returns the new name, or an empty text when the name stayed. Names already starting with LK or
// PL, in either letter case, are kept.
std::string RecalculateSign(VsfRecord* o) {
  if (!store::IsPlacedObject(o)) return {};
  store::ReshapeObject(o, 0);
  std::string renamed;
  if (store::IsSignalOfType(o, 7)) {
    const std::string now = plat::UpperCase1250(store::GetObjectText(o));
    if (now.rfind("LK", 0) != 0 && now.rfind("PL", 0) != 0) {
      renamed = SblName(o);
      if (!renamed.empty()) store::SetObjectText(o, renamed);
    }
  }
  store::RepaintNeeded = true;
  return renamed;
}

// Looks for "maszt" in the file's text regardless of letter case; ChooseModelFile returns this
// answer to its caller.
bool ChangesArms(const VsfRecord* o, uint32_t id) {
  if (!store::IsPlacedObject(o) || o->Layer() != 0xA9) return false;
  VsfRecord* file = LiveRecord(id);
  return file && plat::LowerCase1250(store::GetObjectText(file)).find("maszt") != std::string::npos;
}

bool ChooseModelFile(VsfRecord* o, uint32_t id) {
  if (!store::IsPlacedObject(o)) return false;
  o->word84 = id;
  if (store::IsPole(o)) {
    // The pole's geometry is renewed from the new file before the pole is reshaped; the pole
    // linked before it is then reshaped too.
    store::UpdatePoleGeometry(o, nullptr, true);
    store::ReshapeObject(o, 0);
    if (o->end1Link >= 128)
      if (VsfRecord* prev = LiveRecord(o->end1Link); store::IsPlacedObject(prev))
        store::ReshapeObject(prev, 0);
  }
  // Choosing no file leaves the code derived earlier in place.
  if (IsSignal(o) && id) {
    convert::DeriveSignalCode(o);
    store::RepaintNeeded = true;
  }
  return ChangesArms(o, id);
}

// Returns -1 without a gantry or a matching type record, otherwise the number of poles changed,
// which may be 0. `typeText` is set once a type is found.
int ReplaceDroppers(VsfRecord* gantry, std::string& typeText) {
  if (!gantry) return -1;
  VsfRecord* type = nullptr;
  ForEachRecord([&](VsfRecord* y) {
    // The walk runs on to the end; testing `type` keeps the first match in store order.
    if (!type && y->count == 1 && y->kind == 0x2080 &&
        store::GetObjectText(y).find("podw-3") != std::string::npos)
      type = y;
  });
  if (!type) return -1;
  typeText = store::GetObjectText(type);
  const uint32_t gid = store::IdOfRecord(gantry), tid = store::IdOfRecord(type);
  int changed = 0;
  ForEachRecord([&](VsfRecord* y) {
    if (y->count == 1 && store::IsPole(y) && (y->baseLink & ~0x7Fu) == gid) {
      y->word84 = tid;
      ++changed;
    }
  });
  store::RepaintNeeded = true;
  return changed;
}

void ChooseTexture(VsfRecord* o, uint32_t id) {
  if (store::IsPlacedObject(o)) o->word88 = id;
}

// `offset` is the byte position of the link to set, for example 84 for the model file.
void TakeNewFile(VsfRecord* o, VsfRecord* file, int offset) {
  if (!o || !file) return;
  o->SetU32At(offset, store::IdOfRecord(file));
  store::LinkIntoChain(file, file);
}

// Along the track, walks the segments one way from the signal's parent; otherwise, or when the
// parent is no path segment, gathers the signals within 2000 m.
std::vector<ListItem> RelatedSignals(VsfRecord* o, bool alongTrack) {
  std::vector<ListItem> out;
  if (!IsSignal(o)) return out;
  std::unordered_set<uint32_t> listed;
  VsfRecord* parent = LiveRecord(o->nameLink);
  const uint32_t id = store::IdOfRecord(o);
  if (alongTrack && store::IsPathSegment(parent)) {
    // The direction of the walk. The parent's link that names this signal decides: +100 gives 1,
    // +96 gives 0. If neither does, equal signs of the two values give 1, with zero counted as
    // positive.
    uint8_t flag = 0;
    if ((parent->word100 & ~0x7Fu) == id)
      flag = 1;
    else if ((parent->word96 & ~0x7Fu) == id)
      flag = 0;
    else
      flag = (o->value < 0) == (parent->value < 0) ? 1 : 0;
    const double reach = kAlongTrackReach * kAlongTrackReach;
    std::unordered_set<const VsfRecord*> seen;
    // The set of visited segments ends the walk on a closed track.
    for (VsfRecord* seg = parent; seg && seen.insert(seg).second;
         seg = store::NeighbourByDirection(seg, flag)) {
      // Measured in a straight line from the signal, not along the track; the first segment out of
      // reach ends the walk.
      if (DistanceSq(seg->Control1(), o->Control1()) > reach) break;
      // Records of another class add nothing but do not stop the walk.
      if (!store::IsPathSegment(seg)) continue;
      AddSignal(out, listed, o, seg->word96);
      AddSignal(out, listed, o, seg->word100);
    }
    return out;
  }
  const double reach = kAroundReach * kAroundReach;
  const unsigned cls = o->kind & 4;
  const double x = o->Control1().x, y = o->Control1().y;
  ForEachRecord([&](VsfRecord* s) {
    if (s->Group() != 9 || (s->kind & 4) != cls || s == o) return;
    const double dx = double(s->Control1().x) - x, dy = double(s->Control1().y) - y;
    if (dx * dx + dy * dy <= reach) out.push_back({store::GetObjectText(s), store::IdOfRecord(s)});
  });
  return out;
}

std::vector<ListItem> WireObjects(const VsfRecord* o) {
  std::vector<ListItem> out;
  if (!store::IsPole(o)) return out;
  // Layer 0x80 gives kind 0x2280; NewWireObject creates records of the same kind, so they turn up
  // in this list.
  const uint16_t kind = uint16_t(0x2200 + o->Layer());
  ForEachRecord([&](VsfRecord* y) {
    if (y->kind == kind) out.push_back({store::GetObjectText(y), store::IdOfRecord(y)});
  });
  return out;
}

// A signal keeps the link at +96 and ignores `poles`; a pole keeps it at +104 and passes it to the
// other poles given.
void ChooseRelated(VsfRecord* o, uint32_t id, const std::vector<VsfRecord*>& poles) {
  if (IsSignal(o)) {
    o->word96 = id;
  } else if (store::IsPole(o)) {
    o->SetU32At(104, id);
    for (VsfRecord* p : poles)
      if (store::IsPole(p)) p->SetU32At(104, id);
  }
}

VsfRecord* NewWireObject(VsfRecord* pole, const std::vector<VsfRecord*>& poles) {
  if (!store::IsPole(pole) || !store::CurrentStore) return nullptr;
  VsfRecord* w = store::CreateRecord(uint16_t(0x2200 + pole->Layer()), 1, false);
  if (!w) return nullptr;
  const uint32_t id = store::IdOfRecord(w);
  // The number in the name is the ID divided by 128: ID 1280 gives "drut10".
  store::SetRecordText(w, "drut" + std::to_string(id / 128));
  w->nameLink = store::IdOfRecord(pole);
  const int16_t defaults[] = {3300, 4500, 10, 0, 12, 1, 400, 4000, 4, 40};
  // Ten 16-bit words, filling +32 to +51.
  for (int i = 0; i < 10; ++i) w->SetU16At(32 + 2 * i, uint16_t(defaults[i]));
  ChooseRelated(pole, id, poles);
  store::LinkIntoChain(w, w);
  return w;
}

// The sign of the value holds the side and its magnitude is kept. True means that the signal was
// reshaped here; the branch with a grandparent changes the sign and answers false, as refused
// calls do.
bool SetSeenFrom(VsfRecord* o, int item) {
  if (!IsSignal(o) || item < 0 || item > 3) return false;
  VsfRecord* parent = LiveRecord(o->nameLink);
  if (!parent) return false;
  int64_t side = o->value;
  // Zero has no sign, so the chosen side would be lost.
  if (side == 0) side = 1;
  // The magnitude of the lowest 32-bit number is 2147483648, one too many for the field, hence the
  // cap.
  side = std::min<int64_t>(std::llabs(side), INT32_MAX);
  if (VsfRecord* grand = LiveRecord(parent->nameLink)) {
    // The dot product of the two directions in the plane: positive when parent and grandparent run
    // the same way.
    const double dot =
        (double(parent->End2().x) - parent->End1().x) * (double(grand->End2().x) - grand->End1().x) +
        (double(parent->End2().y) - parent->End1().y) * (double(grand->End2().y) - grand->End1().y);
    const int same = dot > 0 ? 1 : -1;
    // Items 0 and 1 count along the grandparent, items 2 and 3 set the sign directly. With
    // opposite directions `same` is -1, so item 0 stores a negative value and item 1 a positive
    // one.
    const int sign = item == 0 ? same : item == 1 ? -same : item == 2 ? 1 : -1;
    o->value = int32_t(sign * side);
    return false;
  }
  o->value = int32_t(item == 1 || item == 3 ? -side : side);
  store::ReshapeObject(o, 0);
  store::RepaintNeeded = true;
  return true;
}

bool SetSignalType(VsfRecord* o, int type) {
  if (!IsSignal(o)) return false;
  // Replaces the low three bits and leaves the other flags of the kind alone.
  const uint16_t now = uint16_t((o->kind & ~7u) | unsigned(type & 7));
  if (now == o->kind) return false;
  o->kind = now;
  store::RepaintNeeded = true;
  return true;
}

int DeriveAllSignalCodes() {
  int n = 0;
  ForEachRecord([&](VsfRecord* y) {
    if (y->Group() == 9) {
      convert::DeriveSignalCode(y);
      ++n;
    }
  });
  store::RepaintNeeded = true;
  return n;
}

std::string SetWireHeights(const std::vector<VsfRecord*>& poles, std::string_view text) {
  // An empty field is the usual 5.6 m; any other text must be a height of the field's range.
  static const NumberField kHeight{"Słupy z listy na [m]"_cp, -32.767, 32.767};
  std::string refusal;
  const std::optional<double> metres =
      text.find_first_not_of(' ') == std::string_view::npos ? 5.6 : ReadNumberField(text, kHeight, &refusal);
  int16_t v = 0;
  if (!metres) return refusal;
  if (!Millimetres(*metres, v)) return std::string(kOffsetTooLarge);
  VsfRecord* before = nullptr;
  for (VsfRecord* p : poles) {
    if (!store::IsPole(p)) continue;
    // The height goes only to poles with bit 0x40, the bit HeightFromBallast sets, but the others
    // are reshaped too.
    if (p->kind & 0x40) p->SetU16At(82, uint16_t(v));
    store::ReshapeObject(p, 0);
    // The previous pole of the list is reshaped again once its successor has its new height, so
    // the order of `poles` matters.
    if (before) store::ReshapeObject(before, 0);
    before = p;
  }
  store::RepaintNeeded = true;
  return {};
}

std::string HeightFromBallast(VsfRecord* o) {
  if (!store::IsPlacedObject(o)) return {};
  store::UpdateClearanceFromTrack(o);
  o->kind |= 0x40;
  store::ReshapeObject(o, 0);
  store::RepaintNeeded = true;
  // Read back after the reshape, so the text shows what the record now holds.
  return Fmt("0.###", o->I16At(82) * 0.001);
}

std::string HeightFromGradeLine(VsfRecord* o, std::string& refusal) {
  refusal.clear();
  if (!store::IsPlacedObject(o)) return {};
  // Stays 0 when the parent is no path segment or has no grade line; the height then becomes 0.
  int v = 0;
  VsfRecord* parent = LiveRecord(o->nameLink);
  if (store::IsPathSegment(parent))
    if (VsfRecord* g = LiveRecord(parent->nameLink); store::IsLevelLine(g)) v = g->U16At(80);
  // The negated value has to fit 16 bits: 32768 becomes -32768 and fits, 32769 does not. A value
  // of 600 is stored as -600 and shown as -0.6.
  if (v > 32768) {
    refusal = std::string(kOffsetTooLarge);
    return {};
  }
  o->SetU16At(82, uint16_t(int16_t(-v)));
  o->kind |= 0x40;
  store::ReshapeObject(o, 0);
  store::RepaintNeeded = true;
  return Fmt("0.###", o->I16At(82) * 0.001);
}

bool PlaceOnTerrain(VsfRecord* o) {
  if (!store::IsPlacedObject(o)) return false;
  const double h = std::trunc(store::TerrainHeightAt(o->Control1(), nullptr, false));
  // The negated tests turn NaN away as well, and the upper limit keeps the conversion to 32 bits
  // in range.
  if (!(h > kNoTerrain) || !(h < 2147483647.0)) return false;
  o->Control1().z = int32_t(h);
  store::RepaintNeeded = true;
  return true;
}

// Positions above 0 select the second pair, provided the pole has a branch slot to hold it.
int HolderPair(const VsfRecord* pole, int position) {
  if (!store::IsPole(pole) || position <= 0) return 0;
  return store::BranchSlot(pole) ? 1 : 0;
}

HolderTexts ShowHolders(const VsfRecord* pole, int pair) {
  HolderTexts t;
  if (!store::IsPole(pole)) return t;
  const VsfRecord* slot = pair == 1 ? store::BranchSlot(pole) : pole;
  // Without a branch slot the pole's own values are shown, whereas StoreHolders stores nothing in
  // that case.
  if (!slot) slot = pole;
  for (int i = 0; i < 8; ++i) {
    const int at = 112 + 2 * i;
    // Two groups of four words from +112 on: three lengths in millimetres, then an angle in tenths
    // held in the low 12 bits, so 900 shows as 90.
    t[i] = i % 4 == 3 ? Fmt("0.#", (slot->U16At(at) & 0xFFF) * 0.1) : Fmt("0.###", slot->I16At(at) * 0.001);
  }
  return t;
}

// Reads all six lengths before writing any, so a refused one leaves the slot unchanged.
std::string StoreHolders(VsfRecord* pole, int pair, const HolderTexts& texts) {
  if (!store::IsPole(pole)) return {};
  VsfRecord* slot = pair == 1 ? store::BranchSlot(pole) : pole;
  if (!slot) return {};
  static const NumberField kFields[3] = {{"Poziomo [m]", -32.767, 32.767},
                                         {"Pionowo [m]", -32.767, 32.767},
                                         {"Wzdłuż [m]"_cp, -32.767, 32.767}};
  int16_t mm[8] = {};
  for (int i = 0; i < 8; ++i) {
    if (i % 4 == 3) continue;  // the angle is shown only
    std::string refusal;
    const std::optional<double> metres = ReadNumberField(texts[i], kFields[i % 4], &refusal);
    if (!metres) return refusal;
    if (!Millimetres(*metres, mm[i])) return std::string(kHolderTooLarge);
  }
  // The angle words at +118 and +126 are skipped and keep all their bits.
  for (int i = 0; i < 8; ++i)
    if (i % 4 != 3) slot->SetU16At(112 + 2 * i, uint16_t(mm[i]));
  return {};
}

bool ResetHoldersFromFile(VsfRecord* pole) {
  // Without a live model file there is nothing to take the holders from, so the pole stays as it
  // is.
  if (!store::IsPole(pole) || !LiveRecord(pole->word84)) return false;
  store::ReshapeObject(pole, 2);
  store::RepaintNeeded = true;
  return true;
}

}  // namespace editor::proper
