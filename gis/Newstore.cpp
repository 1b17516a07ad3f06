/*
 * Turns typed coordinates and a typed name into a small starter store on disk. CoordinateOfText
 * and NewStoreName read the input, and NewStoreAllowed judges their results. WriteEmptyStore takes
 * its origin and view from HeaderFor without testing the range, so NewStoreAllowed has to be asked
 * first.
 */
#include "gis/Newstore.h"

#include <cstring>

#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace gis {

int32_t CoordinateOfText(std::string_view text) {
  long long v = 0;
  if (!plat::StrictToInt(text, v)) return 0;
  if (v < 0) v = -v;
  // Zero lies below kNewStoreLowest, so NewStoreAllowed refuses a number that did not fit.
  return v > INT32_MAX ? 0 : int32_t(v);
}

std::string NewStoreName(std::string_view text) {
  // A text ending in "\" or ":" leaves an empty name, which NewStoreAllowed refuses; "/" does not
  // cut, so "a/b" becomes "a_b".
  const size_t cut = text.find_last_of("\\:");
  std::string name(cut == std::string_view::npos ? text : text.substr(cut + 1));
  for (char& c : name)
    if (std::strchr("\\/ :<|>?*\"", c) || static_cast<unsigned char>(c) < 0x20) c = '_';
  return name;
}

bool NewStoreAllowed(int32_t east, int32_t north, const std::string& name) {
  auto inRange = [](int32_t v) { return v >= kNewStoreLowest && v <= kNewStoreHighest; };
  return inRange(east) && inRange(north) && !name.empty();
}

NewStoreHeader HeaderFor(int32_t east, int32_t north) {
  NewStoreHeader h;
  // 503500 m gives 503 / 8 * 8 = 496 km and a view offset of 7500 m, or 61440000 units.
  h.eastKm = east / 1000 / 8 * 8;
  h.northKm = north / 1000 / 8 * 8;
  h.viewX = (east - h.eastKm * 1000) * 8192;
  h.viewY = (north - h.northKm * 1000) * 8192;
  return h;
}

bool WriteEmptyStore(const std::filesystem::path& file, int32_t east, int32_t north, std::string* error) {
  // Declared before the store and so destroyed after it, which gives the previous current store
  // back last.
  store::CurrentStoreScope scope;
  store::BinManager s(0);  // current while it lives

  store::VsfRecord* rail = s.Allocate(0x2004, 1, false);
  store::SetRecordText(rail, "Rail_screw_used1");
  rail->SetU32At(20, 6000);                // texture length 6 m
  rail->SetU16At(28, 21);                  // 21 t per axle
  rail->SetU16At(34, 150);                 // friction 0.150
  rail->SetU16At(36, 180);                 // rail height 0.18 m

  store::VsfRecord* ballast = s.Allocate(0x2104, 1, false);
  store::SetRecordText(ballast, "1435mm/TpBpS-new2");
  ballast->SetU32At(20, 6000);
  ballast->SetU32At(24, 1000);
  ballast->SetU16At(30, 600);              // slope height 0.6 m
  for (int at : {32, 34, 36, 38}) ballast->SetU16At(at, 900);  // top and slope widths 0.9 m

  store::VsfHeader* h = s.Header();
  const NewStoreHeader made = HeaderFor(east, north);
  // The generator's files have always been of version 3: the editor brings them up to date
  // when it opens them.
  h->version = 3;
  std::memcpy(h->coordinateSystem, "PUWG1992", 8);
  h->SetOriginKm(made.eastKm, made.northKm);
  h->viewX = made.viewX;
  h->viewY = made.viewY;
  h->zoom = 12;
  return s.SaveToFile(file, error);
}

// Pixel rows count downward, northings upward: (100, 200) at height 654 gives 271000 east, 587000
// north.
std::pair<int32_t, int32_t> OverviewPoint(int x, int y, int height) {
  return {(x + kOverviewEastKm) * 1000, (height + kOverviewNorthKm - y) * 1000};
}

}  // namespace gis
