/*
 * Gives tracks their isolation sections, judging by names or by a loaded scenery, and repairs,
 * colours and measures the section records. Each whole-store operation runs inside Guarded, walks
 * the current store with EachRecord and changes existing records through an undo point, so a
 * thrown failure puts the store back. A track names its section by an ID in one word. The two
 * linking operations share a scheme of marks: 1 for a link just made, 2 for one that already
 * agreed, 3 for a conflict. Records that are missing are made after the walk, and their name
 * chains are built at the end.
 */
#include "editor/Isolations.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/Switchcare.h"
#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"
#include "scenery/Symclass.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Texts.h"

using store::VsfRecord;
using namespace plat::literals;

namespace editor {

namespace {

constexpr int kIsolationLink = 80;  // of a path segment: the isolation name record's ID
// IsolationCentres rewrites this word and the two centre words together; a section that no track
// names gets 0 in all three.
constexpr int kTrackCount = 8;      // of an isolation record
constexpr int kCentreEast = 20, kCentreNorth = 24;
constexpr int kColourWord = 44;

bool Live(const VsfRecord* r) { return r && r->count >= 1; }
// The low four bits are free because a new section takes them from the layer of the track it is
// made for: layer 0x43 gives kind 0x2F43.
bool IsIsolation(const VsfRecord* r) { return Live(r) && (r->kind & 0xFFF0) == 0x2F40; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperLatin(char c) { return c >= 'A' && c <= 'Z'; }

// The record a link word names, only when it is a record in use.
VsfRecord* LiveRecord(uint32_t link) {
  VsfRecord* r = store::RecordById(link);
  return Live(r) ? r : nullptr;
}

// Every record in use, in slot order; block by block, as the slots of a block lie side by side.
template <class Visit>
void EachRecord(Visit&& visit) {
  store::BinManager* s = store::CurrentStore;
  if (!s) return;
  const int count = s->SlotCount();
  // Slot 0 is left out. The slot count is read once before the loop, so records a visitor added
  // past it would not be visited. A run ends at the block's end or at the last slot, whichever
  // comes first, since the pointer may only be stepped inside one block.
  for (int n = 1; n < count;) {
    int block = 0, index = 0;
    VsfRecord* r = s->SlotAt(n);
    if (!r || !s->Locate(n, block, index)) break;
    const int run = std::min(count - n, (block == 0 ? s->FirstBlockSlots() : store::BinManager::kBlockSlots) - index);
    for (VsfRecord* end = r + run; r != end; ++r)
      if (r->count >= 1) visit(r);
    n += run;
  }
}

// Names looked up without case; of equal names the first one stays.
class NameList {
 public:
  VsfRecord* Find(const std::string& name) const {
    const auto found = map_.find(plat::UpperCase1250(name));
    return found == map_.end() ? nullptr : found->second;
  }
  void Add(const std::string& name, VsfRecord* r) { map_.emplace(plat::UpperCase1250(name), r); }

 private:
  std::unordered_map<std::string, VsfRecord*> map_;
};

// A new isolation record, freed again by the undo point when the operation fails; the name chains
// are rebuilt once the operation has made all of them.
VsfRecord* NewIsolation(StoreUndo& undo, uint16_t kind, const std::string& name) {
  VsfRecord* r = MakeMaintenanceRecord(kind, 1, false);
  if (!r) throw std::bad_alloc();
  // Handed to the undo point before the text is set, so that a failure while setting the text
  // still frees the record.
  undo.Made(r);
  store::SetObjectText(r, name);
  return r;
}

// What an undo point keeps of a record before one of these operations changes it: the mark
// (flag byte), a word of the record.
void Mark(StoreUndo& undo, VsfRecord* r, int mark) {
  // An equal mark returns early and so costs the undo point nothing. The old byte has to be kept
  // before the new one is written, or Restore would have nothing to put back.
  if (store::RecordMark(r) == mark) return;
  undo.TouchPart(r, 1, 1);
  store::SetRecordMark(r, mark);
}
void SetWord(StoreUndo& undo, VsfRecord* r, int offset, uint32_t value) {
  if (r->U32At(offset) == value) return;
  undo.TouchPart(r, offset, 4);
  r->SetU32At(offset, value);
}

// Runs a whole-store operation under an undo point: a failure on the way (no memory) puts every
// record back, frees the records made and answers `counts` with `failed` set.
template <typename Counts, typename Work>
Counts Guarded(Work work) {
  StoreUndo undo;
  try {
    return work(undo);
  } catch (const std::exception&) {
    undo.Restore();
    Counts failed;
    failed.failed = true;
    return failed;
  }
}

// Needs the _cp conversion for its Polish letters; the other captions here are plain ASCII and go
// without it.
constexpr std::string_view kFailedCaption =
    "Operacja nie powiodła się (brak pamięci); plik pozostał bez zmian."_cp;

}  // namespace

// Answers false and leaves `colour` as it was when the name has neither a section marker nor an
// '@'. With a marker but neither a digit nor a capital to go by, the answer is true with colour 0.
// Where several markers occur, "_Iz" is taken before "_It", and that before "_Ig".
bool IsolationColour(std::string_view name, uint32_t& colour) {
  size_t p = name.find("_Iz");
  if (p == std::string_view::npos) p = name.find("_It");
  if (p == std::string_view::npos) p = name.find("_Ig");
  if (p != std::string_view::npos) {
    const std::string_view s = name.substr(p + 2);  // begins with z, t or g
    // The search for a digit runs backwards from the '@', or from the last character without one,
    // so the last digit before the '@' counts: "_Iz12" uses 2. It stops at index 0 at the latest,
    // which holds the marker's letter and so means no digit.
    size_t q = s.find('@');
    if (q == std::string_view::npos) q = s.size() - 1;
    while (q > 0 && !IsDigit(s[q])) --q;
    const bool letter = s.size() > 1 && IsUpperLatin(s[1]);
    uint32_t c = 0;
    bool upper = false;
    if (IsDigit(s[q])) {
      // One digit keeps the shade between 255 and 75, never 0, so 0 can stand for "no shade"
      // below. "Zw_IzA3" gives 255 - 60 = 195 (0xC3), and then 0xC300 + 0xFF0000 = 0xFFC300.
      c = 255 - 20 * uint32_t(s[q] - '0');
      upper = letter;
    } else if (letter) {
      // Without a digit the capital chooses the shade, repeating after ten letters, so K equals A.
      // "_ItB" gives 255 - 20 = 235 (0xEB), and as `upper` is set, 0xFF00EB.
      c = 255 - 20 * uint32_t((s[1] - 'A') % 10);
      upper = true;
    }
    if (c != 0) {
      switch (s[0]) {
        case 'g':
          c = c * 256 + 0xFF00FF;
          break;
        case 't':
          c = upper ? c + 0xFF0000 : c * 256 + 0xFF;
          break;
        default:
          c = c * 256 + 0xFF0000;
          break;
      }
    }
    colour = c;
    return true;
  }
  const size_t at = name.find('@');
  if (at == std::string_view::npos) return false;
  uint32_t c = 0;
  // Without a marker only the ending counts: ".1" gives the lighter grey, ".2" the darker, and
  // other endings give 0, still with the answer true.
  if (name.size() > at + 1 && name.size() >= 2 && name[name.size() - 2] == '.') {
    if (name.back() == '1') c = 0xC0C0C0;
    if (name.back() == '2') c = 0x808080;
  }
  colour = c;
  return true;
}

// Turns a turnout's name into its section's name, or an empty string when it does not fit.
// "Zw_12a/3" loses "/3" and then the "a", giving "Zw_Iz12"; "Zw_-5" gives "Zw_Iz-5". One closing
// letter a to d is dropped, so "Zw_12ab" is refused at its remaining "a". The underscore must be
// the third or fourth character.
std::string SwitchIsolationName(std::string_view n) {
  const size_t u = n.find('_');
  if (u != 2 && u != 3) return {};
  if (const size_t slash = n.find('/'); slash != std::string_view::npos) n = n.substr(0, slash);
  size_t e = n.size();
  if (e > 0 && n[e - 1] >= 'a' && n[e - 1] <= 'd') --e;
  if (e <= u + 1) return {};
  const std::string_view number = n.substr(u + 1, e - u - 1);
  // A whole number other than 0, written as its own decimal form: no leading zeros, no "+".
  const bool negative = number[0] == '-';
  const std::string_view digits = number.substr(negative ? 1 : 0);
  // At most nine digits, so the number always fits in 32 bits.
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return {};
  for (char c : digits)
    if (!IsDigit(c)) return {};
  return std::string(n.substr(0, u + 1)) + "Iz" + std::string(number);
}

// Works in two stages: a walk collects turnouts and section names, then each turnout gets its
// section and passes it on to the segments joined to it. The counts are of visits, not of records:
// a segment reached from two turnouts counts twice, and its last mark stands.
IsolationCounts MakeSwitchIsolations() {
  return Guarded<IsolationCounts>([](StoreUndo& undo) {
    IsolationCounts counts;
    NameList list;
    VsfRecord* first = nullptr;
    // Names of the isolation records by ID, read once: many segments name the same few.
    std::unordered_map<const VsfRecord*, std::string> names;
    auto nameOf = [&](VsfRecord* r) -> const std::string& {
      auto found = names.find(r);
      if (found == names.end()) found = names.emplace(r, store::GetObjectName(r)).first;
      return found->second;
    };
    std::vector<VsfRecord*> turnouts;
    EachRecord([&](VsfRecord* r) {
      const uint16_t kind = r->kind.Get();
      if ((kind & 0xF000) == 0x4000) {  // a track
        if (r->flags & 0x3F) Mark(undo, r, 0);
        if ((kind & 0xF018) == 0x4010) turnouts.push_back(r);
      } else if ((kind & 0xFFF0) == 0x2F40) {  // an isolation record
        if (!first) first = r;
        const std::string& name = nameOf(r);
        // Only sections with the "_Iz" marker can be found for a turnout, but the colour is
        // renewed for each section whose name yields one.
        if (name.find("_Iz") != std::string::npos) list.Add(name, r);
        uint32_t colour = r->U32At(kColourWord);
        if (IsolationColour(name, colour)) SetWord(undo, r, kColourWord, colour);
      }
    });
    bool made = false;
    for (VsfRecord* t : turnouts) {
      const std::string w = SwitchIsolationName(store::GetObjectName(t));
      if (w.empty()) continue;
      VsfRecord* own = LiveRecord(t->U32At(kIsolationLink));
      if (!own) {
        own = list.Find(w);
        if (!own) {
          own = NewIsolation(undo, uint16_t(0x2F40 | (t->Layer() & 0x0F)), w);
          // Entered in both lists at once, so that the next turnout with the same number, such as
          // 12b after 12a, finds this section instead of making a second one.
          names.emplace(own, w);
          list.Add(w, own);
          made = true;
          if (!first) first = own;
        }
        SetWord(undo, t, kIsolationLink, store::IdOfRecord(own));
        Mark(undo, t, 1);
        ++counts.added;
      } else if (nameOf(own) != w) {
        Mark(undo, t, 3);
        ++counts.conflicts;
        // A turnout that belongs to another section passes nothing on, so its neighbours stay
        // untouched from this side.
        continue;
      } else {
        Mark(undo, t, 2);
        ++counts.unchanged;
      }
      const uint32_t ownId = store::IdOfRecord(own);
      VsfRecord* second = store::BranchSlot(t);
      // The third end of a turnout lies in its second slot; without one, 0 stands for no link.
      const uint32_t links[3] = {t->end1Link, t->end2Link, second ? second->end2Link.Get() : 0u};
      for (uint32_t link : links) {
        VsfRecord* b = LiveRecord(link);
        if (!b || b == t || !store::HasCurveGeometry(b)) continue;
        const uint8_t f = (link & 1) ? 0 : 1;
        VsfRecord* theirs = LiveRecord(b->U32At(kIsolationLink));
        if (!theirs) {
          SetWord(undo, b, kIsolationLink, ownId);
          Mark(undo, b, 1);
          ++counts.added;
        } else if (nameOf(theirs) != w) {
          // A neighbour longer than 40960 with another section is a conflict at once. A shorter
          // one is a conflict only if what lies beyond it is missing or lacks the turnout bit
          // 0x10; otherwise it is neither marked nor counted.
          bool conflict = b->length > 40960;
          if (!conflict) {
            // A short piece between two turnouts keeps the other one's isolation.
            uint8_t flag = f;
            VsfRecord* beyond = store::NeighbourByDirection(b, flag);
            conflict = !beyond || !(beyond->kind & 0x10);
          }
          if (conflict) {
            Mark(undo, b, 3);
            ++counts.conflicts;
          }
        } else {
          Mark(undo, b, 2);
          ++counts.unchanged;
        }
      }
    }
    // Every name record's chain again, the new records' too; with none made the chains are as they
    // were. Last, as nothing in it can fail.
    if (first && made) store::LinkIntoChain(first, nullptr);
    return counts;
  });
}

std::string MakeCaption(const IsolationCounts& c) {
  if (c.failed) return std::string(kFailedCaption);
  return "Dodane: " + std::to_string(c.added) + ", bez zmian: " + std::to_string(c.unchanged) +
         ", konflikty: " + std::to_string(c.conflicts);
}

// Links tracks to the sections the scenery gives them, matching by track name. An existing link is
// only compared, never replaced. Without scenery lists the counts come back all 0 and `failed`
// stays false. `checked` also includes tracks for which the scenery names no section, so it can
// exceed the sum of the other three.
FetchCounts FetchIsolations(SymScenery& scenery) {
  return Guarded<FetchCounts>([&scenery](StoreUndo& undo) {
    FetchCounts counts;
    SymList* index = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
    if (!index) return counts;
    NameList list;
    EachRecord([&](VsfRecord* r) {
      if (IsIsolation(r)) {
        const std::string name = store::GetObjectName(r);
        if (!list.Find(name)) list.Add(name, r);
      }
    });
    std::vector<VsfRecord*> tracks;
    EachRecord([&](VsfRecord* r) {
      if (store::IsTrack(r)) tracks.push_back(r);
    });
    VsfRecord* made = nullptr;
    for (VsfRecord* r : tracks) {
      const std::string n = store::GetObjectName(r);
      // Such a track cannot be looked up by name; it gets mark 3 but enters no count.
      if (n == "none") {
        Mark(undo, r, 3);
        continue;
      }
      auto* track = dynamic_cast<SymTrack*>(index->ObjectOf(n));
      if (!track) continue;
      ++counts.checked;
      const std::string& isolated = track->Isolated();
      if (isolated.empty()) continue;
      if (VsfRecord* linked = LiveRecord(r->U32At(kIsolationLink))) {
        if (store::GetObjectName(linked) == isolated) {
          Mark(undo, r, 2);
          ++counts.agree;
        } else {
          Mark(undo, r, 3);
          ++counts.disagree;
        }
        continue;
      }
      // Counts tracks linked, not sections made: five tracks sharing one new section add 5.
      ++counts.added;
      VsfRecord* section = list.Find(isolated);
      if (!section) {
        section = NewIsolation(undo, uint16_t(0x2F00 + r->Layer()), isolated);
        list.Add(isolated, section);
        made = section;
      }
      Mark(undo, r, 1);
      SetWord(undo, r, kIsolationLink, store::IdOfRecord(section));
    }
    if (made) store::LinkIntoChain(made, nullptr);
    return counts;
  });
}

std::string FetchCaption(const FetchCounts& c) {
  if (c.failed) return std::string(kFailedCaption);
  return "Sprawdzone: " + std::to_string(c.checked) + ", zgodne: " + std::to_string(c.agree) +
         ", niezgodne: " + std::to_string(c.disagree) + ", dodane: " + std::to_string(c.added);
}

// Clears links that do not lead to a live record of layer 0x2F, and corrects the spelling of names
// in that layer. The link test is wider than IsIsolation, as it accepts the whole layer and not
// just kinds 0x2F40 to 0x2F4F.
IsolationRepairCounts RepairIsolations() {
  return Guarded<IsolationRepairCounts>([](StoreUndo& undo) {
    IsolationRepairCounts counts;
    EachRecord([&](VsfRecord* r) {
      if (store::IsPathSegment(r)) {
        const uint32_t link = r->U32At(kIsolationLink);
        if (link == 0) return;
        VsfRecord* named = store::RecordById(link);
        // A link to a freed slot or past the end would name whatever record comes there next.
        if (!Live(named) || named->Layer() != 0x2F) {
          SetWord(undo, r, kIsolationLink, 0);
          ++counts.repaired;
        }
        return;
      }
      if (r->Layer() != 0x2F) return;
      std::string x = store::GetObjectText(r);
      const size_t p = x.find("_l");
      if (p != std::string::npos && p + 2 < x.size() &&
          (x[p + 2] == 't' || x[p + 2] == 'g' || x[p + 2] == 'z')) {
        x[p + 1] = 'I';
        undo.Touch(r);
        store::SetObjectText(r, x);
        ++counts.names;
      }
      // Comes after the marker's repair and works on the repaired text, so "zw_lz5" becomes
      // "Zw_Iz5" in one pass. The marker has to stand at index 2 or 3, where SwitchIsolationName
      // puts it.
      if (!x.empty() && x[0] >= 'a' && x[0] <= 'z') {
        size_t k = x.find("_Ig");
        if (k == std::string::npos) k = x.find("_Iz");
        if (k == std::string::npos) k = x.find("_It");
        if (k == 2 || k == 3) {
          x[0] = char(x[0] - 'a' + 'A');
          undo.Touch(r);
          store::SetObjectText(r, x);
        }
      }
    });
    return counts;
  });
}

std::string RepairCaption(const IsolationRepairCounts& c) {
  if (c.failed) return std::string(kFailedCaption);
  return "Naprawionych izolacji: " + std::to_string(c.repaired) + ", nazw: " + std::to_string(c.names);
}

// Answers true on success. The centre is the mean of the tracks' sample points, each track
// weighing the same whatever its length, except that one with kind bit 2 gives two points.
bool IsolationCentres() {
  struct Failed {
    bool failed = false;
  };
  return !Guarded<Failed>([](StoreUndo& undo) {
            struct Sums {
              int32_t tracks = 0;
              int64_t n = 0;
              double x = 0, y = 0;
            };
            // One pass: the tracks' sums by the section they name, and the sections in slot order.
            std::unordered_map<uint32_t, Sums> sums;
            std::vector<VsfRecord*> sections;
            EachRecord([&](VsfRecord* r) {
              if (IsIsolation(r)) {
                sections.push_back(r);
                return;
              }
              if (!store::IsTrack(r)) return;
              // The low seven bits are cleared so that the link equals the ID by which the section
              // looks up its sums below.
              const uint32_t link = r->U32At(kIsolationLink) & ~0x7Fu;
              if (link == 0) return;
              Sums& s = sums[link];
              ++s.tracks;
              ++s.n;
              // Widened to double before adding, as the sum of two coordinates could overflow 32
              // bits.
              s.x += (double(r->End1().x) + r->End2().x) / 2;
              s.y += (double(r->End1().y) + r->End2().y) / 2;
              // The midpoint of the control points is a second sample, which is why `n` is kept
              // apart from `tracks`: the count shown must not grow with it.
              if (r->kind & 2) {
                ++s.n;
                s.x += (double(r->Control1().x) + r->Control2().x) / 2;
                s.y += (double(r->Control1().y) + r->Control2().y) / 2;
              }
            });
            for (VsfRecord* r : sections) {
              const auto found = sums.find(store::IdOfRecord(r));
              const Sums s = found == sums.end() ? Sums{} : found->second;
              SetWord(undo, r, kTrackCount, uint32_t(s.tracks));
              // Ends at x = 0 and 8192 give the midpoint 4096, stored as 4096 / 8.192 = 500. The
              // test of `n` avoids dividing by 0 for a section without tracks.
              SetWord(undo, r, kCentreEast,
                      s.n ? uint32_t(store::RoundToInt(s.x / (8.192 * double(s.n)))) : 0u);
              SetWord(undo, r, kCentreNorth,
                      s.n ? uint32_t(store::RoundToInt(s.y / (8.192 * double(s.n)))) : 0u);
            }
            return Failed{};
          }).failed;
}

}  // namespace editor
