// Version 14 to 15: the cross-section profile of a path (bytes 80-83) moves into the name record
// its word 84 links; segments with equal profiles share one record.
#include <map>
#include <string>
#include <unordered_map>

#include "store/Texts.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

namespace {

struct Profile {
  uint16_t a, b, c, d;
};

Profile ProfileOf(const VsfRecord* r) { return {r->U16At(28), r->U16At(30), r->U16At(32), r->U16At(34)}; }
bool operator==(const Profile& x, const Profile& y) {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d;
}

void SetProfile(VsfRecord* r, const Profile& p) {
  r->SetU16At(28, p.a), r->SetU16At(30, p.b), r->SetU16At(32, p.c), r->SetU16At(34, p.d);
}

// Name records that can carry a profile (kinds 0x2000-0x207F), found by text and profile and
// by text alone among those without one, the first in slot order either way. Kept up to date
// as records take profiles, so a store of a million segments is searched by key.
class ProfileNames {
 public:
  explicit ProfileNames(BinManager& s) {
    ForEachSlot(s, [this](VsfRecord* r, int) { Add(r); });
  }
  VsfRecord* WithProfile(const std::string& text, const Profile& p) const {
    return First(byProfile_, Key(text, p));
  }
  VsfRecord* WithoutProfile(const std::string& text) const { return First(free_, text); }
  // A record leaves the index before its profile changes and comes back after.
  void Remove(VsfRecord* r) { Update(r, false); }
  void Add(VsfRecord* r) { Update(r, true); }

 private:
  using Slots = std::map<int, VsfRecord*>;
  using Index = std::unordered_map<std::string, Slots>;

  static VsfRecord* First(const Index& index, const std::string& key) {
    auto it = index.find(key);
    return it == index.end() || it->second.empty() ? nullptr : it->second.begin()->second;
  }
  static std::string Key(std::string text, const Profile& p) {
    text += '\0';
    for (uint16_t v : {p.a, p.b, p.c, p.d}) text += char(v & 0xFF), text += char(v >> 8);
    return text;
  }
  void Update(VsfRecord* r, bool add) {
    if ((r->kind & 0xFF80) != 0x2000) return;
    std::string text = NameTextOf(r);
    Profile p = ProfileOf(r);
    int n = SlotOf(r);
    auto put = [&](Index& index, const std::string& key) {
      if (add)
        index[key].emplace(n, r);
      else if (auto it = index.find(key); it != index.end())
        it->second.erase(n);
    };
    put(byProfile_, Key(text, p));
    if (p.d == 0) put(free_, text);
  }

  Index byProfile_, free_;
};

}  // namespace

void UpgradeFrom14(BinManager& s) {
  ForEachSlot(s, [](VsfRecord* r, int) {
    unsigned char* b = r->Bytes();
    if (IsTrack(r) && b[83] == 0)
      b[80] = 20, b[81] = IsTrackSwitch(r) ? 2 : 0, b[83] = 17;
    else if (IsRoad(r) && b[83] == 0)
      b[80] = 20, b[81] = 0, b[83] = 85;
  });
  ProfileNames names(s);
  ForEachSlot(s, [&](VsfRecord* r, int) {
    if (!IsPathSegment(r)) return;
    unsigned char* b = r->Bytes();
    Profile p{b[80], b[81], b[82], uint16_t(int8_t(b[83]) * 10)};
    auto clear = [b] { b[80] = b[81] = b[82] = b[83] = 0; };
    VsfRecord* named = LinkedRecord(s, r->word84);
    if (named && ProfileOf(named) == p) return clear();
    if (named && named->U16At(34) == 0) {
      names.Remove(named);
      SetProfile(named, p);
      names.Add(named);
      return clear();
    }
    std::string text = named ? NameTextOf(named) : "none";
    uint32_t word20 = named ? named->U32At(20) : 6000;
    VsfRecord* target = names.WithProfile(text, p);
    if (!target) {
      target = names.WithoutProfile(text);
      if (target) {
        names.Remove(target);
        target->SetU32At(20, word20);
        SetProfile(target, p);
        names.Add(target);
      }
    }
    if (!target) {
      target = CreateRecord(uint16_t(0x2000 + r->Layer()), 1, true);
      SetRecordText(target, text);
      target->SetU32At(20, word20);
      SetProfile(target, p);
      names.Add(target);
    }
    r->word84 = IdOfRecord(target);
    clear();
  });
}

}  // namespace store
