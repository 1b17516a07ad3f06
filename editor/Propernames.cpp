/*
 * Turns a record's kind or layer into the captions and parameter fields shown for it. The texts
 * stand in tables of "name=text" rows; ParameterKey, LayerKey and PlacementKey reduce a kind or
 * layer to a short hexadecimal name, and the lookups return the text of the first row bearing it.
 * ParametersOf goes further and collects the rows that follow a kind's heading row, splitting each
 * name into a slot character and a unit character. SlotOffset and ReadSlot use the slot character
 * to find the value inside a record, and ShowScaled uses the unit to format it. The order of the
 * parameter rows therefore matters, not just their content.
 */
#include "editor/Propernames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"

namespace editor {

namespace {

// The rows stand as file-scope constants: some compilers stumble over long literal tables
// inside functions.
constexpr std::string_view kParameterRows[] = {
    // Texture labels of the track tab, relation labels of the point-object tab.
    "4_sw1=Tekstura szyn toru 1-2"_cp,
    "4_sw2=Tekstura podsypki (1)"_cp,
    "4_sw3=Tekstura szyn toru 3-4"_cp,
    "4_sw4=Tekstura podsypki (2)"_cp,
    "4_sw5=Model napędu lub zwrotnika"_cp,
    "4_sw6=Include zwrotnicy"_cp,
    "4_1=Tekstura szyn"_cp,
    "4_2=Tekstura podsypki"_cp,
    "5_1=Tekstura nawierzchni"_cp,
    "5_2=Tekstura pobocza"_cp,
    "6_1=Tekstura wody"_cp,
    "6_2=Tekstura skarpy"_cp,
    "8_rel=Obiekt drutu"_cp,
    "9_rel=Powiązany z"_cp,
    // Map shift.
    "212=Parametry mapy"_cp,
    "2120m=Przesunięcie na wschód [m]"_cp,
    "2121m=Przesunięcie na północ [m]"_cp,
    // Rail texture.
    "204=Tekstura szyny"_cp,
    "2040m=Długość tekstury szyny [m]"_cp,
    "2041m=Powtarzanie stukotu [m]"_cp,
    "204e=Jakość toru [t/oś]"_cp,
    "204f=Uszkodzenia"_cp,
    "204g=Środowisko"_cp,
    "204hm=Współczynnik tarcia"_cp,
    "204im=Wysokość szyny [m]"_cp,
    "204jm=Rozstaw odbojnic [m];Dodatni: dwie na most, ujemny: jedna na łuku, zero: brak."_cp,
    // Ballast file.
    "214=Plik tekstury podsypki"_cp,
    "214fm=Wysokość pochylenia [m]"_cp,
    "214Gm=Szerokość poziomu u góry [m]"_cp,
    "214Im=Szerokość pochylenia [m]"_cp,
    "214Km=Zmienność poziomego ± [m]"_cp,
    "214Lm=Zmienność pochylenia ± [m]"_cp,
    "2146x=Kolor podsypki 0xBBGGRR"_cp,
    // Turnout parts.
    "224=Tekstura podsypki rozjazdu"_cp,
    "234=Model podsypki rozjazdu"_cp,
    "244=Model napędu rozjazdu"_cp,
    "244M=Strona: 1=lewa, 2=prawa"_cp,
    "244N=Kolor: R=1, G=2, B=4, I=8"_cp,
    "244Om=Sięga od osi toru [m]"_cp,
    // Isolated section.
    "2F4=Nazwa odcinka izolowanego"_cp,
    "2F40m=Współrzędna X środka [m]"_cp,
    "2F41m=Współrzędna Y środka [m]"_cp,
    "2F46x=Kolor dla podglądu 0xBBGGRR"_cp,
    // Road surface, verge, vehicle detector.
    "205=Plik tekstury nawierzchni"_cp,
    "2050m=Długość tekstury szyn [m]"_cp,
    "2051m=Powtarzanie stukotu [m]"_cp,
    "205e=Jakość drogi [t/oś]"_cp,
    "205f=Uszkodzenia"_cp,
    "205g=Środowisko"_cp,
    "205hm=Współczynnik tarcia"_cp,
    "215=Plik tekstury pobocza"_cp,
    "215fm=Wysokość pochylenia [m]"_cp,
    "215Gm=Szerokość pobocza [m]"_cp,
    "215Im=Szerokość pochylenia [m]"_cp,
    "215Km=Zmienność poziomego ± [m]"_cp,
    "215Lm=Zmienność pochylenia ± [m]"_cp,
    "2F5=Nazwa detektora pojazdów"_cp,
    // Water, bank, ship detector.
    "206=Plik tekstury wody"_cp,
    "2060m=Długość tekstury wody [m]"_cp,
    "2061m=Powtarzanie dźwięku [m]"_cp,
    "206e=Jakość rzeki (?)"_cp,
    "206f=Uszkodzenia (?)"_cp,
    "206g=Środowisko"_cp,
    "206hm=Współczynnik tarcia (?)"_cp,
    "216=Tekstura brzegu"_cp,
    "216fm=Głębokość pochylenia [m]"_cp,
    "216Gm=Szerokość poziomego? [m]"_cp,
    "216Im=Szerokość pochylenia [m]"_cp,
    "216Km=Zmienność poziomego ± [m]"_cp,
    "216Lm=Zmienność pochylenia ± [m]"_cp,
    "2F6=Nazwa detektora statków"_cp,
    // Hectometre post and sub-grade.
    "207=Maska słupka hektometr."_cp,
    "207nm=Przesunięcie w górę [m]"_cp,
    "207mm=Na zewnątrz skrajni [m]"_cp,
    "207om=Przesunięcie wzdłuż [m]"_cp,
    "207rd=Dodatkowy kąt obrotu [°]"_cp,
    "217=Tekstura podtorza/ściany"_cp,
    "217e=Rodzaj teksturowania"_cp,
    "2170m=Rozmiar poziomy [m]"_cp,
    "2171m=Rozmiar pionowy [m]"_cp,
    "2173=Kolor ropraszania (diffuse)"_cp,
    // Poles and wires.
    "208=Plik słupa"_cp,
    "2081=Szerokość [mm]"_cp,
    "2080=Długość [mm]"_cp,
    "208l=Wysokość [mm]"_cp,
    "208mm=Przesunięcie w prawo [m]"_cp,
    "208nm=Przesunięcie w górę [m]"_cp,
    "208om=Przesunięcie wzdłuż [m]"_cp,
    "208rd=Dodatkowy kąt obrotu [°]"_cp,
    "218=Tekstura słupa"_cp,
    "228=Nazwa obiektu drutu"_cp,
    "228g=Napięcie bez obciążenia [V]"_cp,
    "228h=Amperaż dla spadku U/2 [A]"_cp,
    "228Im=Rezystancja ślizgacza [Om]"_cp,
    "228J=Materiał: 0=Cu, 1=Al"_cp,
    "228Km=Grubość drutu [mm]"_cp,
    "228L=Flaga bitowa uszkodzeń"_cp,
    "228Mm=Obniżenie [m]"_cp,
    "228Nm=Odległość wieszaków [m]"_cp,
    "228O=Liczba przewodów (-3..4)"_cp,
    "228Pm=Odstep między jezdnymi [m]"_cp,
    // Signals and signs.
    "209=Plik semafora"_cp,
    "2091m=Szerokość [m]"_cp,
    "2090m=Długość [m]"_cp,
    "209lm=Wysokość [m]"_cp,
    "209mm=Korekcja eksp. w prawo [m]"_cp,
    "209nm=Korekcja eksp. w górę [m]"_cp,
    "209om=Przesunięcie wzdłuż [m]"_cp,
    "209rd=Dodatkowy kąt obrotu [°]"_cp,
    "219=Tekstura semafora"_cp,
    "229=Plik znaku zatrzymania"_cp,
    "239=Tekstura znaku zatrzymania"_cp,
    "249=Plik znaku-akcji"_cp,
    "259=Tekstura znaku-akcji"_cp,
    "269=Plik przejazdu"_cp,
    "279=Tekstura przejazdu"_cp,
    "289=Plik znaku"_cp,
    "299=Tekstura znaku"_cp,
    "2A9=Plik semafora"_cp,
    "2B9=Tekstura semafora"_cp,
    "2C9=Plik tarczy"_cp,
    "2D9=Tekstura tarczy"_cp,
    "2E9=Plik semafora SBL"_cp,
    "2F9=Tekstura semafora SBL"_cp,
    // Point objects.
    "20A=Plik obiektu wstawianego"_cp,
    "20A1m=Szerokość [m]"_cp,
    "20A0m=Długość [m]"_cp,
    "20Alm=Wysokość [m]"_cp,
    "20Amm=Przesunięcie w prawo [m]"_cp,
    "20Anm=Przesunięcie w górę [m]"_cp,
    "20Aom=Przesunięcie wzdłuż [m]"_cp,
    "20Ard=Dodatkowy kąt obrotu [°]"_cp,
    "21A=Tekstura obiektu"_cp,
    "21A1m=Szerokość [m]"_cp,
    "21A0m=Długość [m]"_cp,
    // Vehicles.
    "20B=Plik CHK pojazdu"_cp,
    "20B1m=Szerokość [m]"_cp,
    "20B0m=Długość [m]"_cp,
    "20Blm=Wysokość [m]"_cp,
    "21B=Tekstura pojazdu"_cp,
    "22B=Nazwa ładunku"_cp,
    "23B=Nazwa składu (rozkład)"_cp,
    // The cross section's angle field.
    "7180=Promień łuku pionowego [m]"_cp,
    "7100=Dodatkowy kąt obrotu [°]"_cp,
};

// Names here are results of LayerKey, so layers 0x40 to 0x6F share the row "40" and layers 0x70 to
// 0x7F need a row each. A layer without a row gets kMainLock.
constexpr std::string_view kFix80Rows[] = {
    "10=Pomijaj (np. błędna wysokość)"_cp,
    "30=Eksportuj"_cp,
    "40=Blokada długości"_cp,
    "70=Blokada przesuwu końców"_cp,
    "71=Początek naliczenia kilometrażu"_cp,
    "72=Zablokowanie wysokości"_cp,
    "73=Blokada automatycznego odwracania"_cp,
    "74=[nie używane]"_cp,
    "79=Początek naliczania mapowania"_cp,
    "80=Blokada odległości od trajektorii"_cp,
    "90=Blokada odległości od trajektorii"_cp,
    "A0=Blokada odległości od trajektorii"_cp,
    "B0=[nie uzywane] "_cp,
};

// Also named by LayerKey, with kExtraParameter for a layer without a row. The last row has no '=',
// so its name is a single space, which no two-digit key equals.
constexpr std::string_view kFix40Rows[] = {
    "40=Samo-kierunkowy"_cp,
    "70=Blokada kąra względem bazowej"_cp,
    "71=Końcowy Id brać z niwelety"_cp,
    "72=Zablokowanie poprzecznego w XY"_cp,
    "73=Odwrócenie szycia"_cp,
    "79=Łączenie terenu z poprzeczkami"_cp,
    "80=Domyślna wysokość zawieszenia"_cp,
    "90=Blokada wysokości względem trajektorii"_cp,
    "A0=Blokada wysokości względem trajektorii"_cp,
    "B0=[nie uzywane]"_cp,
    " ",
};

// Names are results of PlacementKey: "90" to "97" come from the low three bits of the kind, "A0"
// to "AF" from its layer. A missing row means an empty label.
constexpr std::string_view kP6Rows[] = {
    "80=Min. w zwisie  [m]"_cp,
    "90=Pochylenie [°]"_cp,
    "91=W4: -czoło, +środek"_cp,
    "92=Pochylenie [°]"_cp,
    "93=Pochylenie [°]"_cp,
    "94=Prędkość przed [km/h]"_cp,
    "A0=Parametr (p6)"_cp,
    "A1=Szerokość [m]"_cp,
    "A3=Pół szzerokości [m]"_cp,
    "A4=Promień [m]"_cp,
    "A5=Typ"_cp,
    "A6=Wysokość [m]"_cp,
    "A7=Promień zasięgu [m]"_cp,
    "A8=Parametr (p6)"_cp,
    "A9=Szerokość [m]"_cp,
    "AA=Parametr (p6)"_cp,
    "AB=Szerokość [m]"_cp,
    "B0=Sprzęg + obsada"_cp,
};

// Same keys as kP6Rows. The "B0" row has an empty text, which the lookup returns just as it does
// for a missing row.
constexpr std::string_view kP7Rows[] = {
    "80=Odsunięcie drążka [m]"_cp,
    "90=Przechyłka [°]"_cp,
    "91=Dł.peronu+drzwi(1:L,2:P)"_cp,
    "92=Przechyłka [°]"_cp,
    "93=Przechyłka [°]"_cp,
    "94=Prędkość za [km/h]"_cp,
    "95=Droga ochronna [m]"_cp,
    "96=Droga ochronna [m]"_cp,
    "97=Droga ochronna [m]"_cp,
    "A0=Parametr (p7)"_cp,
    "A1=Długość [m]"_cp,
    "A3=Pół długości [m]"_cp,
    "A4=[nie używane]"_cp,
    "A5=Rozstaw torów [m]"_cp,
    "A6=Promień [m]"_cp,
    "A8=Parametr (p7)"_cp,
    "A9=Długość [m]"_cp,
    "AA=Parametr (p7)"_cp,
    "AB=Długość [m]"_cp,
    "B0=",
};

constexpr std::string_view kMainLock = "Blokada główna"_cp;
constexpr std::string_view kExtraParameter = "Dodatkowy parametr"_cp;

// The array size is deduced from the argument, so a table can grow without a count to keep in
// step.
template <size_t N>
std::vector<std::string> Rows(const std::string_view (&rows)[N]) {
  return std::vector<std::string>(std::begin(rows), std::end(rows));
}

// The casts matter because toupper is undefined for negative char values other than EOF, and the
// rows are compared as plain chars.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Pads with zeros to `digits` but does not cut longer values, so callers mask the value first
// where the width must hold.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

const std::vector<std::string>& ParameterTable() {
  // Built once, at the first call; the returned reference stays valid until the program ends.
  static const std::vector<std::string> rows = Rows(kParameterRows);
  return rows;
}
const std::vector<std::string>& Fix80Table() {
  static const std::vector<std::string> rows = Rows(kFix80Rows);
  return rows;
}
const std::vector<std::string>& Fix40Table() {
  static const std::vector<std::string> rows = Rows(kFix40Rows);
  return rows;
}
const std::vector<std::string>& P6Table() {
  static const std::vector<std::string> rows = Rows(kP6Rows);
  return rows;
}
const std::vector<std::string>& P7Table() {
  static const std::vector<std::string> rows = Rows(kP7Rows);
  return rows;
}

// A row without '=' is all name, and RowText gives an empty text for it.
std::string RowName(const std::string& row) {
  const size_t eq = row.find('=');
  return eq == std::string::npos ? row : row.substr(0, eq);
}

std::string RowText(const std::string& row) {
  const size_t eq = row.find('=');
  return eq == std::string::npos ? std::string() : row.substr(eq + 1);
}

// The first matching row wins. An empty result may mean a missing row or a row with an empty text;
// Fix80Caption and Fix40Caption search for themselves because they must tell these apart.
std::string RowValue(const std::vector<std::string>& table, std::string_view key) {
  for (const std::string& row : table) {
    const size_t eq = row.find('=');
    // Without '=' the position is npos and the view covers the whole row. The view saves a string
    // copy for each row passed over.
    const std::string_view name = std::string_view(row).substr(0, eq);
    if (SameIgnoringCase(name, key)) return RowText(row);
  }
  return {};
}

// The key is normally the top three hexadecimal digits: 0x2080 gives "208". Kinds of the form
// 0x2?0? keep their distinguishing digit in the lowest place, so it is added to the zero left
// there: 0x2004 gives 0x200 + 4, "204", and 0x2104 gives "214".
std::string ParameterKey(uint16_t kind) {
  unsigned k = kind >> 4;
  if ((k & 0xF0F) == 0x200) k += kind & 0xFF;
  return Hex(k & 0xFFF, 3);
}

// Layers 0x40 to 0x6F fold into "40", 0x70 to 0x7F stay whole, and the others keep their high
// digit: 0x52 gives "40", 0x72 gives "72", 0x93 gives "90".
std::string LayerKey(uint8_t layer) {
  unsigned key = layer & 0xF0;
  if ((layer & 0xC0) != 0x40)
    key = layer & 0xF0;
  else if ((layer & 0xF0) == 0x70)
    key = layer;
  else
    key = 0x40;
  return Hex(key, 2);
}

// For layers 0x90 to 0x9F the second digit comes from the low three bits of the kind, not from the
// layer: 0x900B gives "93". Kind 0xA410 gives "A4" and 0x8512 gives "80".
std::string PlacementKey(uint16_t kind) {
  const unsigned layer = kind >> 8;
  unsigned key = layer & 0xF0;
  if ((layer & 0xF0) == 0xA0)
    key = layer;
  else if ((layer & 0xF0) == 0x90)
    key = 0x90 + (kind & 7);
  return Hex(key, 2);
}

std::string ParameterCaption(uint16_t kind) { return RowValue(ParameterTable(), ParameterKey(kind)); }

// Finds the heading row of the kind's key and reads the rows directly behind it. A parameter row
// moved away from its heading would no longer be found. A kind without a heading gives an empty
// list.
std::vector<ParameterRow> ParametersOf(uint16_t kind) {
  std::string key = ParameterKey(kind);
  // Every signal file shares the parameters of the main signal files.
  unsigned k = 0;
  std::sscanf(key.c_str(), "%x", &k);
  // The mask ignores bits 0x0E0, so "229" and "2A9" are read as "209", while "219" keeps its own
  // key. ParameterCaption does not do this, so captions still differ between those files.
  if ((k & 0xF1F) == 0x209) key = "209";
  std::vector<ParameterRow> out;
  const std::vector<std::string>& table = ParameterTable();
  auto at = std::find_if(table.begin(), table.end(),
                         [&](const std::string& row) { return SameIgnoringCase(RowName(row), key); });
  if (at == table.end()) return out;
  for (++at; at != table.end(); ++at) {
    const std::string name = RowName(*at);
    // The next heading has a name of three characters, so it ends the run, as does a row with
    // another prefix.
    if (name.size() < 4 || !SameIgnoringCase(std::string_view(name).substr(0, 3), key)) break;
    ParameterRow row;
    row.name = name;
    // The name is taken apart by position: "204jm" belongs to key "204", with slot 'j' and unit
    // 'm'. In "204e" there is no fifth character, so the unit is 0. Letter case must be kept,
    // because ReadSlot treats 'j' and 'J' differently.
    row.slot = name[3];
    row.unit = name.size() > 4 ? name[4] : 0;
    const std::string text = RowText(*at);
    const size_t semi = text.find(';');
    // Text behind a ';' becomes the hint. Without one the position is npos and the label takes the
    // whole text.
    row.label = text.substr(0, semi);
    if (semi != std::string::npos) row.hint = text.substr(semi + 1);
    out.push_back(std::move(row));
  }
  return out;
}

// Digits name 4-byte fields from offset 20: '0' is 20 and '9' is 56. Letters name 2-byte fields
// from the same offset, in either case: 'a' and 'A' are 20, 'z' is 70. The two ranges overlap, so
// '0' covers the same bytes as 'a' and 'b'.
bool SlotOffset(char slot, int& offset, int& width) {
  // Must be tested before the letter ranges, which would put 'r' at 54. It shares offset 50 with
  // 'p'.
  if (slot == 'r' || slot == 'R') {
    offset = 50, width = 2;
  } else if (slot >= '0' && slot <= '9') {
    offset = 20 + 4 * (slot - '0'), width = 4;
  } else if (slot >= 'A' && slot <= 'Z') {
    offset = 2 * (slot - 55), width = 2;
  } else if (slot >= 'a' && slot <= 'z') {
    offset = 2 * (slot - 87), width = 2;
  } else {
    return false;
  }
  // A field that would run past the end of the slot is refused, even though offset and width have
  // been set by then.
  return offset + width <= store::kSlotBytes;
}

// The letter case chooses the sign: bytes FF FF read as 65535 under 'A' and as -1 under 'a'. Digit
// slots are signed 32-bit values. On false, `value` is left as it was.
bool ReadSlot(const store::VsfRecord* r, char slot, int64_t& value) {
  int offset = 0, width = 0;
  if (!r || !SlotOffset(slot, offset, width)) return false;
  // Just the low 12 bits belong to this slot, so the value lies between 0 and 4095.
  if (slot == 'r' || slot == 'R')
    value = r->U16At(50) & 0xFFF;
  else if (width == 4)
    value = r->I32At(offset);
  else if (slot >= 'A' && slot <= 'Z')
    value = r->U16At(offset);
  else
    value = r->I16At(offset);
  return true;
}

// The unit is the fifth character of a parameter name. A raw 1435 with 'm' stands for 1.435, 905
// with 'd' for 90.5, and 3 with 'k' for 3000; a unit of 0 falls through to the plain integer.
std::string ShowScaled(int64_t value, char unit) {
  const double v = double(value);
  switch (unit) {
    case 'c':
      return plat::FormatFloat("0.##", v * 0.01);
    case 'd':
      return plat::FormatFloat("0.#", v * 0.1);
    case 'k':
      return plat::FormatFloat("0", v * 1000);
    case 'm':
      return plat::FormatFloat("0.###", v * 0.001);
    case 'x':
      // The mask keeps 24 bits, so a negative value still gives six digits: -1 becomes 0xFFFFFF.
      return "0x" + Hex(unsigned(value) & 0xFFFFFFu, 6);
    default:
      return std::to_string(value);
  }
}

// Layer 0x40 with a turnout and `which` 2 asks for "4_sw2"; layer 0x50 without one and `which` 1
// asks for "5_1". Values of `which` other than 2 count as 1, and a layer without such rows gives
// an empty label.
std::string TextureLabel(uint8_t layer, bool turnout, int which) {
  const std::string key = std::to_string(layer >> 4) + (turnout ? "_sw" : "_") + (which == 2 ? "2" : "1");
  return RowValue(ParameterTable(), key);
}

// Layer 0x52 is looked up as "40" and gives "Blokada długości". Layer 0x75 has no row and gets the
// default caption.
std::string Fix80Caption(uint8_t layer) {
  const std::string key = LayerKey(layer);
  for (const std::string& row : Fix80Table())
    if (SameIgnoringCase(RowName(row), key)) return RowText(row);
  return std::string(kMainLock);
}

std::string Fix40Caption(uint8_t layer) {
  const std::string key = LayerKey(layer);
  for (const std::string& row : Fix40Table())
    if (SameIgnoringCase(RowName(row), key)) return RowText(row);
  return std::string(kExtraParameter);
}

// Kind 0x9005 has the key "95", which kP6Rows lacks, so this label is empty while P7Label finds
// one.
std::string P6Label(uint16_t kind) { return RowValue(P6Table(), PlacementKey(kind)); }
std::string P7Label(uint16_t kind) { return RowValue(P7Table(), PlacementKey(kind)); }

}  // namespace editor
