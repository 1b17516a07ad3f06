#include "viewer/Groupedit.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numberfield.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symword.h"
#include "scenery/Symtrack.h"
#include "viewer/Trackrepair.h"
#include "viewer/Viewunits.h"

namespace viewer {

namespace {

// Every track of the scenery's track list that is still written, in list order. The list is read
// anew at every step, so tracks a tool adds on the way are visited too.
template <class Fn>
void EachGroupTrack(SymScenery& scenery, Fn fn) {
  if (!scenery.HasLists()) return;
  const SymList* list = scenery.List(symtype::Track);
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    auto* t = static_cast<SymTrack*>(list->ObjectAt(i));
    if (t && !t->IsConverted()) fn(*t);
  }
}

double ChordSquared(const SymTrack& t) { return SymPoint::DistanceSquared(t.point1, t.point2); }

// The most pieces "Podziel dłuższe tory" makes of one track: a longer one is a damaged entry.
constexpr double kMostPieces = 65536;

// The 2-5-13 profile: the slope its tracks get, and whether a neighbour lets a track take it.
constexpr double kProfileSlope = 1.3;
bool PlainWithBallast(const SymTrack* t) {
  return !t || (t->kind == symtrack::Normal && t->Texture2File() != nullptr);
}
bool TakesProfile(const SymTrack& t) {
  return t.kind == symtrack::Normal && t.Texture1Value() == 4 && t.Texture2Value(1) == 0.5 &&
         PlainWithBallast(t.LinkByCode(0).track) && PlainWithBallast(t.LinkByCode(1).track);
}

}  // namespace

// ---- a group from a property ----

bool HasProperty(const SymTrack& track, GroupProperty property) {
  switch (property) {
    case GroupProperty::Reducible:
      return IsReducibleStraight(track);
    case GroupProperty::TooLong:
      return ChordSquared(track) > 240000;
    case GroupProperty::TooShort:
      return ChordSquared(track) < 4;
    case GroupProperty::NoChainage: {
      const double c = track.chainage;
      return c >= 0 && c <= 500;
    }
  }
  return false;
}

namespace {
// The walk of GroupFromProperty, with the property's test known to the compiler. It reads a few
// fields of each track and is bound by memory: each track's lines are asked for some steps before
// the track is read. Marking changes no list, so the tracks taken ahead are those read then.
template <class Test>
int32_t MarkGroup(SymScenery& scenery, Test test) {
  if (!scenery.HasLists()) return 0;
  const SymList* list = scenery.List(symtype::Track);
  if (!list) return 0;
  constexpr int kAhead = 8;
  const int n = list->Count();
  SymTrack* ahead[kAhead] = {};
  auto take = [&](int i) {
    auto* t = static_cast<SymTrack*>(list->ObjectAt(i));
    if (t) {
      const char* at = reinterpret_cast<const char*>(t);
      __builtin_prefetch(at);
      __builtin_prefetch(at + 64);
      __builtin_prefetch(at + 128);
      __builtin_prefetch(at + sizeof(SymTrack) - 1);
    }
    ahead[i % kAhead] = t;
  };
  for (int i = 0; i < kAhead && i < n; ++i) take(i);
  int32_t count = 0;
  for (int i = 0; i < n; ++i) {
    SymTrack* t = ahead[i % kAhead];
    if (i + kAhead < n) take(i + kAhead);
    if (!t || t->IsConverted()) continue;
    const bool member = test(*t);
    t->SetGroupMark(member ? kGroupMember : 0);
    count += member;
  }
  return count;
}
}  // namespace

int32_t GroupFromProperty(SymScenery& scenery, GroupProperty property) {
  if (property == GroupProperty::Reducible)
    return MarkGroup(scenery, [](const SymTrack& t) { return IsReducibleStraight(t); });
  return MarkGroup(scenery, [property](const SymTrack& t) { return HasProperty(t, property); });
}

std::string GroupCaption(GroupProperty property, int32_t count) {
  std::string_view text;
  switch (property) {
    case GroupProperty::Reducible:
      text = "Znaleziono torów redukowalnych: "_cp;
      break;
    case GroupProperty::TooLong:
      text = "Znaleziono odcinków zbyt długich: "_cp;
      break;
    case GroupProperty::TooShort:
      text = "Znaleziono odcinków zbyt krótkich: "_cp;
      break;
    case GroupProperty::NoChainage:
      text = "Znaleziono odcinków bez jawnego kilometrażu: "_cp;
      break;
  }
  return std::string(text) + std::to_string(count);
}

// ---- the moved set ----

int32_t MovedSetFromGroup(SymScenery& scenery, bool add) {
  int32_t count = 0;
  EachGroupTrack(scenery, [&](SymTrack& t) {
    if (!(t.GroupMark() & kGroupMember)) return;
    if (add)
      t.flags |= symflag::Moved;
    else
      t.flags &= ~symflag::Moved;
    ++count;
  });
  return count;
}

// ---- edits of the group ----

GroupEditOutcome EditGroupTracks(SymScenery& scenery, GroupEdit edit, const GroupEditValue& value) {
  GroupEditOutcome out;
  EachGroupTrack(scenery, [&](SymTrack& t) {
    if (t.GroupMark() != kGroupMember) return;
    ++out.members;
    t.SetGroupMark(0);
    bool changed = false;
    switch (edit) {
      case GroupEdit::Velocity:
        if (t.Velocity() != value.number) {
          t.SetVelocity(value.number);
          changed = true;
        }
        break;
      case GroupEdit::NoClatter:
        if (!t.IsSwitch() && t.ValueC() != -1) {
          t.SetValueC(-1);
          changed = true;
        }
        break;
      case GroupEdit::BallastHeight:
        if (!t.IsSwitch() && t.Texture2Value(0) != 0.6) {
          t.SetTexture2Value(0, 0.6);
          changed = true;
        }
        break;
      case GroupEdit::Isolation:
        // A name that would split the track's line is never written (CheckIsolationName says why).
        if (t.Isolated() != value.text && IsSceneryWord(value.text)) {
          t.SetIsolated(value.text);
          changed = true;
        }
        break;
    }
    if (!changed) return;
    t.MarkModified();
    ++out.changed;
  });
  return out;
}

std::string CheckVelocityText(std::string_view text, double& velocity) {
  static const plat::NumberField kVelocity{"Prędkość [km/h] (-1: bez ograniczenia)"_cp, -1, 1000};
  std::string refusal;
  const std::optional<double> v = plat::ReadNumberField(text, kVelocity, &refusal);
  if (v) velocity = *v;
  return refusal;
}

std::string CheckIsolationName(std::string_view name) {
  return SceneryWordRefusal("Nazwa odcinka izolowanego"_cp, name);
}

// ---- edits of every track ----

std::optional<int32_t> DivideLimit(std::string_view text, std::string* refusal) {
  static const plat::NumberField kLimit{"Mks. długość odcinka [m]"_cp, 1, 1000000, false, {}, true};
  const std::optional<double> typed = plat::ReadNumberField(text, kLimit, refusal);
  if (!typed) return std::nullopt;
  return std::max(50, int32_t(*typed));
}

DivideOutcome DivideLongTracks(SymScenery& scenery, int32_t limit) {
  DivideOutcome out;
  const double l = limit;
  // Tracks over the limit that stay as they are: asked again in a later pass they would split
  // nothing, or split without end.
  std::unordered_set<const SymTrack*> passed;
  bool split = true;
  while (split) {
    split = false;
    EachGroupTrack(scenery, [&](SymTrack& t) {
      if (passed.count(&t)) return;
      for (;;) {
        const double length = t.Length();
        if (!(length > l)) return;
        if (t.IsSwitch() || !std::isfinite(length) || length / l > kMostPieces) {
          passed.insert(&t);
          ++out.passedOver;
          return;
        }
        if (!t.SplitInTwo(true)) {
          passed.insert(&t);
          ++out.passedOver;
          return;
        }
        ++out.splits;
        split = true;
        // One try: a halving that left the track as long (a curve whose half still spans more)
        // would be made again and again.
        if (!(t.Length() < length)) {
          passed.insert(&t);
          ++out.passedOver;
          return;
        }
      }
    });
  }
  return out;
}

int32_t FlattenTracks(SymScenery& scenery) {
  int32_t count = 0;
  EachGroupTrack(scenery, [&](SymTrack& t) {
    for (int end : {1, 2}) {
      t.Point(end).y = 0.2;
      t.Vector(end).y = 0;
    }
    // A crossing's second branch is joined like a switch's: left high, its joints would open.
    if (t.HasBranch())
      for (int end : {3, 4}) {
        t.Point(end).y = 0.2;
        t.Vector(end).y = 0;
      }
    t.MarkModified();
    ++count;
  });
  return count;
}

int32_t BallastProfile2513(SymScenery& scenery) {
  int32_t changes = 0;
  EachGroupTrack(scenery, [&](SymTrack& t) {
    if (!TakesProfile(t) || t.Texture2Value(2) == kProfileSlope) return;
    t.SetTexture2Value(2, kProfileSlope);
    t.MarkModified();
    ++changes;
  });
  for (int round = 0; round < 1000; ++round) {
    int32_t changed = 0;
    EachGroupTrack(scenery, [&](SymTrack& t) {
      if (!TakesProfile(t) || t.Texture2Value(2) != kProfileSlope) return;
      const SymTrack::Link a = t.LinkByCode(0), b = t.LinkByCode(1);
      if (a.track && a.code == symtrack::ToPoint1 && a.track->Texture2Value(2) != t.Texture2Value(2)) {
        t.SetTexture2Value(2, a.track->Texture2Value(2));
        t.MarkModified();
        ++changed;
      }
      if (b.track && b.code != symtrack::ToPoint1 && b.track->Texture2Value(2) != t.Texture2Value(2)) {
        t.SetTexture2Value(2, b.track->Texture2Value(2));
        t.MarkModified();
        ++changed;
      }
    });
    changes += changed;
    if (changed == 0) break;
  }
  return changes;
}

std::string GroupEditResult(std::string_view what, const GroupEditOutcome& outcome) {
  if (outcome.members == 0)
    return std::string(what) + std::string(": grupa jest pusta (żaden tor nie jest zaznaczony), nic nie zmieniono"_cp);
  return std::string(what) + std::string(": zmienionych torów "_cp) + std::to_string(outcome.changed) + " z " +
         std::to_string(outcome.members) + " w grupie";
}

}  // namespace viewer
