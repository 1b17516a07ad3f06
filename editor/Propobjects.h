#pragma once
// The cross-section and triangle pages of the property window without the window: what their
// controls show for a record, and what each control does to the record. Every function works on
// store::CurrentStore and on the record handed to it; lists are (text, ID) pairs in store order.
// Texts are Windows-1250.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Numberfield.h"
#include "store/Binclass.h"

namespace editor::proper {

// One item of a list of records: the text shown and the record's ID (0: no record).
struct ListItem {
  std::string text;
  uint32_t id = 0;
};

// The kinds of the name records the pages use, and their defaults made on demand.
inline constexpr uint16_t kPostMaskKind = 0x2072;
inline constexpr uint16_t kSubgradeKind = 0x2172;
inline constexpr uint16_t kTemplateKind = 0x2C72;
inline constexpr uint16_t kStitchTextureKind = 0x2173;
inline constexpr uint16_t kWallTextureKind = 0x2179;

// A live record by ID: the first slot of a used record, none otherwise (free slots, second slots
// and IDs outside the store answer none).
store::VsfRecord* LiveRecord(uint32_t id);

// ---- "Poprzeczka" ----

struct SectionView {
  std::string z, post, angle;   // EdZ, EdSlupek, EdA
  int postMode = 0;             // SRaGrSlupek
  int type = 0;                 // SRaGrTyp: 0 ordinary, 1 ending, 2 place name, 3 skipped
  bool poprzekEnabled = false;  // BuPoprzek
  bool radiusCaption = false;   // Label40 from row "7180" (else "7100")
  bool angleEnabled = false;    // Label40 and EdA
  int relation = 0;             // SCoBoRel
  std::vector<ListItem> to;     // SCoBoTo: the related section, when there is one
  int toIndex = -1;
  std::vector<ListItem> posts;  // SCoBoPost: "none", then the post masks
  int postIndex = 0;
  std::vector<ListItem> fills;  // SCoBoFill: sub-grade textures and profile templates
  int fillIndex = -1;
};

// What the page shows for a cross section. Makes the two default post masks when fewer than two
// exist (they are listed from the next filling on) and the default "grass" sub-grade when no
// texture or template exists; chooses the first fill when +84 names none of them.
SectionView FillSection(store::VsfRecord* s);

// The answer of the height and angle edits.
struct HeightChange {
  bool lockedNow = false;  // "Blokada 1" is to be ticked; EdA now means the radius
  bool relabel = false;    // the record's line in the chain list is to be renewed
  std::string refusal;     // set (and nothing stored) when the typed field is refused
};
// The fields of EdZ and of EdA in its two meanings (rotation without the height lock, radius of
// the vertical curve with it).
const NumberField& SectionHeightField();
const NumberField& SectionAngleField(bool radius);
// EdZ (fromZ) or EdA typed: stores the height, or the rotation or vertical-curve radius. Only the
// typed field is read. A height that locks the section now leaves it the radius the lock box
// gives (10 km) in place of its rotation: the rotation's number is no radius.
HeightChange StoreSectionHeight(store::VsfRecord* s, std::string_view zText, std::string_view aText,
                                bool fromZ);

// SRaGrSlupek: the mode actually selected (an XY-locked section keeps to modes 0 and 1);
// `angleCleared` tells that EdA is to show "0".
int SetPostMode(store::VsfRecord* s, int mode, bool fix80Ticked, bool& angleCleared);

// SBuFill: the shown section's post mask and automatic posts copied along its chain; the number
// of sections visited. A chain that comes back on itself ends where it closes.
int CopyAutomaticPosts(store::VsfRecord* s, bool alternate);

// SRaGrTyp: whether choosing `item` asks "Usunąć nazwę?" first.
bool TypeChangeAsks(const store::VsfRecord* s, int item);
// Stores the type bits of `item`; `clearName` clears the place name's bytes +88..+127.
void SetSectionType(store::VsfRecord* s, int item, bool clearName);

// "Napraw i zamknij".
void RepairSection(store::VsfRecord* s);

// "Ustaw na wysokości terenu": the section 0.53 m above the terrain at its centre; the text EdZ
// is to show (it then goes through StoreSectionHeight), none without terrain there.
std::optional<std::string> SectionOnTerrain(store::VsfRecord* s);

// SCoBoTo drop-down: the cross sections of other grade lines less than 200 m away.
std::vector<ListItem> SectionsNear(store::VsfRecord* s);
// SCoBoTo chosen (0: none) and SCoBoRel chosen.
void SetRelatedSection(store::VsfRecord* s, uint32_t id, int type);
void SetRelationType(store::VsfRecord* s, int type, uint32_t chosenId);

// EdSlupek typed; the post buttons (tag in millimetres above the section). The text EdSlupek is
// to show.
// A text that is no height of PostHeightField's range stores nothing and gives false with
// `refusal`.
const NumberField& PostHeightField();
bool SetPostHeight(store::VsfRecord* s, std::string_view text, std::string* refusal = nullptr);
std::string SetPostAbove(store::VsfRecord* s, int tagMm);
std::string PostHeightText(const store::VsfRecord* s);

// "Przejazd": the section becomes the place name of a level crossing at its height.
void MakeLevelCrossing(store::VsfRecord* s);

// EdDodaj: whether the text moves anything; BuDodaj: chainages of the chain from the section on
// moved by the typed metres (names with "=" but without "Z=" stay); the number moved.
// A text that is no number of RenumberField's range moves nothing (`refusal` says why).
const NumberField& RenumberField();
bool RenumberEnabled(std::string_view text);
int RenumberSections(store::VsfRecord* s, std::string_view text, std::string* refusal = nullptr);

// The section's heights along its grade line's profile (kept when it is a break point).
void CurveProfile(store::VsfRecord* s);

// ---- "Trójkąty" ----

struct StitchView {
  bool wall = false;  // a forest wall (else a grade-line stitch)
  int count = 0;      // ZEdCount, ZTrackBar
  bool fan = false;   // ZRaGrTri
  std::vector<ListItem> textures;
  int textureIndex = -1;
};
// What the page shows for a stitch or forest wall; makes "grass" or "forest01" when their list
// would be empty and chooses the first texture when +84 names none of the list.
StitchView FillStitch(store::VsfRecord* r);
// "Popraw": the triangle mode and count stored; a stitch is rebuilt from its two grade lines.
void ApplyStitch(store::VsfRecord* r, bool fan, int count);

// A named default record of `kind` (one slot), linked into the chain of its kind.
store::VsfRecord* CreateDefaultNamed(uint16_t kind, std::string_view text);
// The two default post masks, made when fewer than two masks exist; the number made.
int EnsureDefaultPostMasks();

}  // namespace editor::proper
