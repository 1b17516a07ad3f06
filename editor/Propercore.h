#pragma once
// The plain rules of the property dialog TFProper: which records its chain list shows, which
// pages a record gets, and how the common fields are written into a record. No window here:
// the dialog calls these and the tests drive them headless. All on store::CurrentStore; texts
// are Windows-1250.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Numberfield.h"
#include "store/Binclass.h"

namespace editor {

// One entry of the chain list: its text and its record. The ID and kind are kept so that an
// entry whose slot was freed or re-used meanwhile is not edited (ProperEntryRecord).
struct ChainEntry {
  std::string text;
  store::VsfRecord* record = nullptr;
  uint32_t id = 0;
  uint16_t kind = 0;
};
// The record of an entry when its slot still holds a record of the listed kind.
store::VsfRecord* ProperEntryRecord(const ChainEntry& e);

// The cross-section filter "Pokazuj": 0 all, 1 locked in XY, 2 locked in Z, 3 with posts.
bool PassesSectionFilter(const store::VsfRecord* r, int filter);
// The chain list of a record: triangles and points alone, a direction line alone, any other
// record with the records chained to it through their end links, from the chain's start (for a
// ring the shown record comes first). Links to a branch (end code 2 or more), one-way links,
// records of another kind, two-slot roads and records met before end the walk on their side.
// `sectionFilter` drops cross sections other than the shown one from the list.
std::vector<ChainEntry> BuildChainList(store::VsfRecord* shown, int sectionFilter = 0);
// The same into `list`, whose entries are written over: a list built again and again (the dialog
// lists its chain at every refresh) keeps its storage.
void BuildChainList(store::VsfRecord* shown, int sectionFilter, std::vector<ChainEntry>& list);
// The index of the shown record's entry, -1 when it has none.
int EntryIndexOf(const std::vector<ChainEntry>& list, const store::VsfRecord* r);
// The text of one entry ("@" before a record locked by its Id, but not in a cross-section chain).
std::string EntryText(store::VsfRecord* r, bool crossSectionChain);
void EntryTextInto(store::VsfRecord* r, bool crossSectionChain, std::string& text);

// The pages of a record.
enum class OuterPage { Unchanged, File, Line };
enum class InnerPage { Unchanged, Maps, Points, RRR, Path, Section, Stitch, Sign, ArcInfo };
struct TabChoice {
  OuterPage outer = OuterPage::Unchanged;
  InnerPage inner = InnerPage::Unchanged;
  bool wires = false;       // the wire-holder page is shown (poles)
  bool fillPoints = false;  // the coordinates grid is filled at once (direction lines, triangles)
};
TabChoice ChooseTabs(const store::VsfRecord* r);

// Result of an edit of the common fields: empty when applied, else the message for the user.
using Refusal = std::string;

// "Kilometraż (Id) [m]": +8 in mm. Refused when beyond the i32 range (about 2147 km).
Refusal SetChainageId(store::VsfRecord* r, double metres);
// "Blokada 1" / "Blokada 2": kind bits 0x80 / 0x40. Clearing 0x40 on a record with curve
// geometry also drops its base link.
void SetFix80(store::VsfRecord* r, bool on);
void SetFix40(store::VsfRecord* r, bool on);
// The name field's caption, as refusals name it.
inline constexpr std::string_view kNameField = "Nazwa";
// Empty when `text` may become the object text of `r`; else the message refusing it, naming
// `field`. A path segment's name (the part before "//"; the rest is the record's remark) is
// written as one word of scenery text, so it may hold no blank, control character, ';' or "/*".
// Other records' texts are taken as they are.
Refusal ObjectNameRefusal(const store::VsfRecord* r, std::string_view field, std::string_view text);
// ObjectNameRefusal of the name typed into "Nazwa", as it would be stored.
Refusal TypedNameRefusal(const store::VsfRecord* r, std::string_view typed);
// The name typed into "Nazwa": trimmed, without '^', stored; nothing is stored when
// TypedNameRefusal refuses it. For a cross section named
// "słup=<km>+<m>" (or "-<m>") with km above 0 and |m| below 100, +8 becomes the post's chainage;
// true when it did (the dialog then shows the new Id and asks for a repaint).
bool StoreTypedName(store::VsfRecord* r, std::string_view typed);
// A name stored at every key typed into its field (the dialog's "Nazwa", the selection's name
// box). The record's name as the edit began is kept: a text refused puts it back, so a refused
// value leaves the old name, never the last prefix that passed (typing "tor 1" over "Wjazd*A"
// once left "tor"). One edit runs from its first key until End, or until a key comes for another
// record; the windows end it whenever they show another record or their store's contents go.
class TypedNameEdit {
 public:
  // A key in "Nazwa": StoreTypedName's answer; a refused name puts the old one back.
  bool Typed(store::VsfRecord* r, std::string_view typed);
  // A key in the selection's name box: `text` stored as it stands unless ObjectNameRefusal
  // (naming `field`) refuses it; then the old name is put back.
  void TypedInBox(store::VsfRecord* r, std::string_view field, std::string_view text);
  // The field was left or shows another record: the next key begins a new edit.
  void End() { record_ = nullptr; }

 private:
  void Begin(store::VsfRecord* r);
  void PutBack(store::VsfRecord* r) const;
  const void* record_ = nullptr;  // the edit's record, compared and never followed
  std::string before_;
};
// Reads "słup=<km>+<m>" as a chainage in mm; false when the text holds none.
bool PostChainageOfName(std::string_view text, int32_t& mm);
// "Kod typu obiektu": a text of exactly six characters beginning with "0x" names the new kind.
// Refused: other texts, a text that is no hexadecimal number, kind 0 (it would free the slot and
// leave links to it), a turnout kind on a record of one slot.
Refusal ApplyKindText(store::VsfRecord* r, std::string_view text);
// ">> Skopiuj typ do dalszych": the records behind the shown one at end 2 that share the first
// one's layer take the shown record's layer (turnouts in both slots). Stops at the shown record
// and at a record met before. The number changed.
int CopyLayerOnwards(store::VsfRecord* shown);
// "Nieprawidłowy Id dla całej listy": clears flag bit 6 of every path segment of the list.
int ClearIdLocks(const std::vector<ChainEntry>& list);
// "Usuń wybrany obiekt": deletes the record (its neighbours joined, every link to it cleared).
void DeleteShownRecord(store::VsfRecord* r);
// "Obiekt nadrzędny" number: the low 7 bits of +4 of a placed object; layer 0x20 and signal
// files take the signature item when below `items`. True when +4 changed.
// A text that is no whole number of ParentNumberField's range changes nothing.
const NumberField& ParentNumberField();
bool SetParentNumber(store::VsfRecord* r, std::string_view text, int items);
// The 19 parameter signatures of pole and signal files.
const std::vector<std::string>& ParameterSignatures();
bool HasSignatureList(const store::VsfRecord* r);

// The new-file step's text for a chosen file: the part behind the category's folder
// ("\TEXTURES\" 1, "\SCENERY\" 2 and 3, "\MODELS\" 4, "\DYNAMIC\" 5) with '/' separators.
// Refused (empty) when the file does not lie in that folder under `root`: a full local path
// would otherwise go into a store shared with others.
std::string RelativeFileText(std::string_view chosen, int category, std::string_view root);
// The open dialog's filter of a name record's category; empty for categories without files.
std::string FileFilterOfCategory(int category);

}  // namespace editor
