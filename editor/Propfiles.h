#pragma once
// The "Pliki i tekstury" tab of the property dialog without the window: a name record's
// parameters stored back by slot and unit, the anchor nibble, the wire holders of pole files,
// the signal icon, and the store-wide buttons (copy, users counted and listed, objects turned,
// lowering moved into the objects, the scenery shifted to a map). All on CurrentStore.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Numberfield.h"
#include "store/Binclass.h"

namespace store {
class BinManager;
}
namespace plat {
class RootPath;
}

namespace editor {

// The tag a parameter edit carries: slot character * 256 + unit character.
inline int ParameterTag(char slot, char unit) { return int(uint8_t(slot)) * 256 + int(uint8_t(unit)); }
// Stores a typed value at a slot, scaled by the unit ("" no unit, 'c', 'd', 'k', 'm', 'x'); the
// angle slots 'r'/'R' take degrees. False (nothing stored) for a slot or unit that names nothing.
// A text that is no number of the slot's range (its width in the unit typed; a whole number or
// "0x.." for 'x') is refused: nothing is stored and `refusal` names the field `caption` and the
// range.
bool StoreParameterText(store::VsfRecord* r, char slot, char unit, std::string_view text,
                        std::string_view caption = {}, std::string* refusal = nullptr);
// A wire holder of a pole file ("H0" .. "T1", i = 0..5) in metres, kept in a 16-bit word of mm.
const NumberField& WireHolderField(int i);
// Stores the six holders when every text reads; otherwise nothing, with `refusal` for the first
// refused one and `refused` (when given) marking each.
bool StoreWireHolders(store::VsfRecord* r, const std::string_view (&texts)[6], std::string* refusal = nullptr,
                      bool (*refused)[6] = nullptr);

// The 3 x 3 anchor group: item 0..8 (row by row) and the nibble kept in the top of +50.
int AnchorNibbleOfItem(int item);
int AnchorItemOfNibble(int nibble);
void SetAnchorItem(store::VsfRecord* r, int item);
// "Wewn.-zewn." for cross-wire pole files, else "Środek".
std::string AnchorCaption(store::VsfRecord* r);

bool IsEnvironmentKind(uint16_t kind);  // texture records with an environment index at +32
bool IsPoleFile(uint16_t kind);         // kind & 0xFFF0 = 0x2080
bool IsSignalFile(uint16_t kind);       // kind & 0xF1F0 = 0x2090
extern const std::string_view kEnvironments[16];
void SetEnvironment(store::VsfRecord* r, int index);

// Presets the wire holders of a pole file whose holder 0 is unset by the letter before the file
// name's extension ('D' or 'K'); true when they were set.
bool PresetWireHolders(store::VsfRecord* r);
// "Przepisz obniżenie do obiektów" is offered.
bool LoweringShown(const store::VsfRecord* r);
// "Przelicz do tej mapy" is offered: a map record with a shift.
bool MapShiftShown(const store::VsfRecord* r);

enum class HoldersRead { Refused, Missing, NotMarked, Read };
// "Odczytaj z pliku": the wire holders from the first line of "scenery\" + name below `root`
// when it begins with "//varnolet". Names that leave the root, folders and links to elsewhere
// are refused; only the first line's first 64 KiB are read.
HoldersRead ReadWireHolders(store::VsfRecord* r, std::string_view name, const plat::RootPath& root);

// The icon cell of the sheet under (x, y) of a signal file, stored at +28; its code.
uint16_t SetIconAt(store::VsfRecord* r, int x, int y);

// "Powiel": a copy of the name record with its links cleared and "//kopia" after its name, put
// behind it in its chain; none for other records.
store::VsfRecord* CopyNameRecord(store::VsfRecord* r);

// "Policz użycie": for each listed name record ID, the number of link words naming it.
std::vector<int> CountUsers(const store::BinManager& store, const std::vector<uint32_t>& ids);
// "Wyszukaj egzemplarze": the objects naming the record, once per naming word, in store order.
std::vector<store::VsfRecord*> ListUsers(const store::BinManager& store, const store::VsfRecord* r);
// "Obróć obiekty o 180°": the placed objects whose file is the record; the number turned.
int RotateUsers(store::BinManager& store, const store::VsfRecord* r);
// "Aktualizuj słupy": poles with a locked wire height and signals of the record re-shaped.
int UpdatePoleUsers(store::BinManager& store, const store::VsfRecord* r);
// "Przepisz obniżenie do obiektów": the record's +46 into each object's +82, then 0.
int MoveLoweringToUsers(store::BinManager& store, store::VsfRecord* r);
// "Przelicz do tej mapy" after the question: the whole scenery moves by the record's shift,
// which becomes 0.
void ShiftToMap(store::VsfRecord* r);

}  // namespace editor
