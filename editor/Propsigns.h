#pragma once
// The point-object page ("Punktowy") and the wire-holder page ("Mocowania drutu") of the property
// window without the window: what their controls show for a placed object (pole, signal, point
// object, vehicle) and what each control does to it. Values that would not fit their fields are
// refused with a message rather than stored wrapped. All on store::CurrentStore; Windows-1250.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Propobjects.h"
#include "store/Binclass.h"

namespace editor::proper {

// Looks up a row of a parameter-name table by its key ("" when there is none).
using RowLookup = std::function<std::string(std::string_view key)>;

// The key of the parameter 6 and 7 tables: point objects keep their layer, signals use 0x90 plus
// their type, others the layer with its low digit cleared; two upper-case hexadecimal digits.
std::string PlacementKey(const store::VsfRecord* o);
// The kinds of the model file and the texture of an object, and their short forms.
uint16_t FileKindOf(const store::VsfRecord* o);
uint16_t TextureKindOf(const store::VsfRecord* o);
uint16_t ShortKind(uint16_t kind);

struct SignView {
  std::string h, v, p1, angle;   // EdSignH, EdSignV, EdSignP1, EdPosAngle
  std::string p6Label, p7Label;  // LaPosP6, LaPosP7; an edit shows only with its label
  std::string p6, p7;
  bool p6Shown = false, p7Shown = false;
  std::vector<ListItem> files;  // CoBoPosF
  int fileIndex = -1;
  std::vector<ListItem> textures;  // CoBoPosTex: "[none]" first
  int textureIndex = 0;
  bool listsEnabled = true;
  bool signal = false, pole = false, pointObject = false;
  bool manualAngle = false, manualAngleEnabled = false;  // ChBoAngle
  bool relationShown = false;                            // LaSignRel, ComboBoxR
  std::string relationKey;                               // the row of LaSignRel: "8_rel" or "9_rel"
  std::string relationText;                              // ComboBoxR
  bool onTerrainShown = false;                           // BuPosHeight
  int seen = 0, signType = 0;                            // RaGrSeen, RaGrSign
  int wireSlots = 0;                                     // poles: pairs of wire holders there are
  bool codeDerived = false;                              // the signal's code word was derived (repaint)
};
// What the page shows for a placed object. A signal without its code word gets it derived first
// when it has a model file.
SignView FillSign(store::VsfRecord* o, const RowLookup& p6Rows, const RowLookup& p7Rows, bool sortFiles);

// The typed texts of the place edits.
struct PlaceTexts {
  std::string h, v, angle, p6, p7;
};
struct PlaceChange {
  bool lockedNow = false;  // "Blokada 1" is to be ticked
  std::string refusal;     // not empty: nothing was stored, the message says why
};
// EdSignH, EdSignV, EdPosP6, EdPosP7, EdPosAngle typed: the place and parameters stored and the
// object re-shaped.
PlaceChange StorePlace(store::VsfRecord* o, const PlaceTexts& t);

// "Przelicz": re-shapes the object and names an SBL signal after its line; the new name, or ""
// when the name stayed.
std::string RecalculateSign(store::VsfRecord* o);
// The name an SBL signal takes from the first record of its grade line ("" when none).
std::string SblName(store::VsfRecord* o);

// True when choosing the file `id` for `o` makes a gantry a mast, so "Zmienić wysięgniki?" is to
// be asked (before anything changes).
bool ChangesArms(const store::VsfRecord* o, uint32_t id);
// CoBoPosF chosen: the file stored and the object re-shaped; answers ChangesArms.
bool ChooseModelFile(store::VsfRecord* o, uint32_t id);
// After that question: the droppers glued to the gantry take the first "podw-3" pole type; the
// number changed, -1 without such a type (`typeText` gets its text).
int ReplaceDroppers(store::VsfRecord* gantry, std::string& typeText);
// CoBoPosTex chosen.
void ChooseTexture(store::VsfRecord* o, uint32_t id);
// A new model file (made by the window) stored at +84 and sorted into its chain.
void TakeNewFile(store::VsfRecord* o, store::VsfRecord* file, int offset);

// ComboBoxR drop-down: signals of the same class around a signal (along its track when
// `alongTrack`), or the wire objects of a pole's layer.
std::vector<ListItem> RelatedSignals(store::VsfRecord* o, bool alongTrack);
std::vector<ListItem> WireObjects(const store::VsfRecord* o);
// ComboBoxR chosen: a signal's related signal, or the wire object of every pole of the list.
void ChooseRelated(store::VsfRecord* o, uint32_t id, const std::vector<store::VsfRecord*>& poles);
// "Dodaj nowy" beside the wire list: a wire object with the default values, given to the poles.
store::VsfRecord* NewWireObject(store::VsfRecord* pole, const std::vector<store::VsfRecord*>& poles);

// RaGrSeen chosen; true when the object is to be shown again (its side flipped).
bool SetSeenFrom(store::VsfRecord* o, int item);
// RaGrSign chosen; true when the type changed.
bool SetSignalType(store::VsfRecord* o, int type);
// "Kolory dla wszystkich sem.": the number of signals whose code word was derived.
int DeriveAllSignalCodes();
// "Słupy z listy na [m]": a refusal message, or "".
std::string SetWireHeights(const std::vector<store::VsfRecord*>& poles, std::string_view text);
// "-pods." and "-niw.": the text EdSignV is to show, or a refusal (starting with '!').
std::string HeightFromBallast(store::VsfRecord* o);
std::string HeightFromGradeLine(store::VsfRecord* o, std::string& refusal);
// "Na poziom terenu": false without terrain there.
bool PlaceOnTerrain(store::VsfRecord* o);

// The wire holders of pole slot k (H0, V0, T0, A0, H1, V1, T1, A1); A0 and A1 in degrees.
using HolderTexts = std::array<std::string, 8>;
// The pair that can be shown for `position` (pairs exist only where the pole has the slot).
int HolderPair(const store::VsfRecord* pole, int position);
HolderTexts ShowHolders(const store::VsfRecord* pole, int pair);
// The six lengths typed for pair k (the angles are not stored); a refusal message or "".
std::string StoreHolders(store::VsfRecord* pole, int pair, const HolderTexts& texts);
// "Pobierz z pliku obiektu": the holders taken again from the pole's model file.
bool ResetHoldersFromFile(store::VsfRecord* pole);

}  // namespace editor::proper
