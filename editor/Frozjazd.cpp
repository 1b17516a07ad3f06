/*
 * Edits turnout templates: two-slot records whose first slot holds one track and whose second
 * holds the other, each as a four-point Bezier curve in integers scaled by the template's own
 * factor. The functions in namespace editor list, describe, copy, save, generate, bend, export and
 * draw such records without touching a widget. The dialog below them turns its fields into text
 * cells, passes those on and shows the result again. A positive template value is the id of a
 * record in the store and a negative one is the code of a built-in template, which the window
 * shows and copies but does not write to.
 */
#include "editor/Frozjazd.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <utility>

#include "canvas/Qtcanvas.h"
#include "common/Funkcje.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numberfield.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "shell/Numberedit.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorState.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Switches.h"
#include "store/Texts.h"
#include "shell/Formbuild.h"

using store::VsfRecord;
using namespace plat::literals;

TFRozjazd* FRozjazd = nullptr;

namespace editor {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 180.0 / kPi;

// The layer alone does not make a template: the record must also have two slots, a scale of at
// least 1001 in its value and a reachable second slot, because the functions here read the second
// track straight from it.
bool IsStoreTemplate(const VsfRecord* r) {
  return r && r->Layer() == 0x77 && r->count == 2 && r->value >= 1001 && store::BranchSlot(r);
}

// The turnout's template word (+236 of the record).
bool TurnoutWord(VsfRecord* r, int32_t& word) {
  // On false the word is left unset, so a caller must test the result before reading it. The
  // offset in the second slot is 108 because 236 = 128 + 108.
  if (!store::IsTrackSwitch(r) || r->count != 2) return false;
  VsfRecord* second = store::BranchSlot(r);
  if (!second) return false;
  word = second->I32At(108);
  return true;
}

// Visits the used records in slot order, starting at slot 1. A record of several slots is stepped
// over whole, so its later slots are not taken for records; a count of 0 still advances by one,
// which keeps the loop from standing still. The step is taken before the visit, and the first
// missing slot ends the walk.
template <typename Visit>
void EachRecord(store::BinManager& bin, Visit visit) {
  for (int s = 1; s < bin.SlotCount();) {
    VsfRecord* r = bin.SlotAt(s);
    if (!r) break;
    s += r->count > 1 ? r->count : 1;
    if (r->kind != store::kKindFree) visit(r);
  }
}

// A division by a zero scale gives infinity or NaN; the grid then shows ERROR instead of a number,
// and SaveTemplate refuses that text in the cells it reads, except for the XY angle.
std::string Plain(double v) { return std::isfinite(v) ? plat::FloatToStr(v) : "ERROR"; }

double Scale(const VsfRecord* t) { return double(t->value.Get()); }

// NaN and infinity become 0 here, because converting them to an integer has no defined result.
int32_t Round(double v) { return std::isfinite(v) ? store::RoundToInt(v) : 0; }

}  // namespace

// Negative values are looked up among the built-in templates and values from 128 up in the store;
// 0 to 127 give null. A record found by id is still checked with IsStoreTemplate, since the id
// stored in a turnout may lead to a record of another sort.
const VsfRecord* TemplateOfValue(store::BinManager& bin, int32_t value) {
  if (value < 0) return store::TurnoutTemplateByCode(value);
  if (value < 128) return nullptr;
  store::CurrentStoreScope scope;
  store::CurrentStore = &bin;
  VsfRecord* r = bin.RecordAt(uint32_t(value));
  return IsStoreTemplate(r) ? r : nullptr;
}

// Built-in templates come first, then those of the store. A second walk adds up the uses, and it
// needs the finished list: a turnout may stand in the store before the template it names. A
// turnout whose word matches no line is not counted anywhere.
std::vector<TemplateLine> ListTurnoutTemplates(store::BinManager& bin) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &bin;
  std::vector<TemplateLine> lines;
  for (const auto& choice : store::TurnoutTemplateChoices())
    if (choice.code != 0) lines.push_back({choice.designation, choice.code, 0});
  EachRecord(bin, [&](VsfRecord* r) {
    if (IsStoreTemplate(r)) lines.push_back({store::GetObjectText(r), int32_t(store::IdOfRecord(r)), 0});
  });
  EachRecord(bin, [&](VsfRecord* r) {
    int32_t word;
    if (!TurnoutWord(r, word)) return;
    for (TemplateLine& line : lines)
      if (line.value == word) {
        ++line.uses;
        break;
      }
  });
  return lines;
}

// Record ids are compared without their low seven bits, codes of built-in templates exactly. For
// example 1280 and 1290 both reduce to 1280 and match, while 1408 stays 1408 and does not.
int CountTemplateUses(store::BinManager& bin, int32_t value) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &bin;
  int n = 0;
  EachRecord(bin, [&](VsfRecord* r) {
    int32_t word;
    if (!TurnoutWord(r, word)) return;
    if (value > 0 ? (uint32_t(word) & ~0x7Fu) == (uint32_t(value) & ~0x7Fu) : word == value) ++n;
  });
  return n;
}

// Turns the stored integers back into metres by dividing by the scale of the first slot, which
// serves both tracks. Rows 0 to 2 of the points are x, y and z of track 1, rows 3 to 5 those of
// track 2, hence 3 * k. A null template gives empty cells.
TemplateCells DescribeTemplate(const VsfRecord* t) {
  TemplateCells cells;
  if (!t) return cells;
  const VsfRecord* tracks[2] = {t, t + 1};
  const double scale = Scale(t);
  cells.scale = Plain(scale);
  for (int k = 0; k < 2; ++k) {
    const VsfRecord* tr = tracks[k];
    for (int i = 0; i < 4; ++i) {
      cells.points[3 * k][i] = Plain(tr->points[i].x / scale);
      cells.points[3 * k + 1][i] = Plain(tr->points[i].y / scale);
      cells.points[3 * k + 2][i] = Plain(tr->points[i].z / scale);
    }
    // The radius is stored without a sign and has its own fixed unit, not the template's scale.
    // The direction sits in the low bits of kind: 2 is a left curve and shows as positive, 3 a
    // right one and shows as negative.
    const double radius = std::fabs(double(tr->offset.Get())) / store::kUnitsPerMetre;
    cells.tracks[k][0] = Plain(tr->kind & 1 ? -radius : radius);
    // The end direction is taken from the last control point and the end point, as a Bezier curve
    // leaves its end along that line. A track that moves 6.6 m along for 1 m aside shows the
    // cotangent 6.6; with no sideways part the cotangent does not exist.
    const double dx = store::Dx(tr->points[3], tr->points[2]), dy = store::Dy(tr->points[3], tr->points[2]);
    cells.tracks[k][1] = dy == 0 ? "ERROR" : Plain(dx / dy);
    cells.tracks[k][2] = dx == 0 ? "ERROR" : Plain(std::atan2(dy, dx) * kDeg);
    cells.tracks[k][3] = std::to_string(store::ReadCompactLimit(tr));
    cells.tracks[k][4] = Plain(tr->word96.Get() / scale);
    cells.tracks[k][5] = Plain(tr->word100.Get() / scale);
    cells.tracks[k][6] = Plain(double(tr->angle.Get()) * kDeg);
  }
  return cells;
}

// Makes a new two-slot record in CurrentStore, so the caller must have set that first. Returns
// null when there is no template, no store or no room for both slots. The source may be a built-in
// template, which is how an editable version of one is obtained.
VsfRecord* CopyTemplate(const VsfRecord* t, const std::string& name) {
  if (!t || !store::CurrentStore) return nullptr;
  VsfRecord* copy = store::CreateRecord(0x7710, 2, false);
  VsfRecord* second = copy ? store::SecondSlot(copy) : nullptr;
  if (!second) return nullptr;
  // Whole slots are copied, including the count and the links of the source. That is why the count
  // is set again and the links are gone through before the copy is used. The base word at offset
  // 108 of the second slot comes along and stays.
  std::memcpy(static_cast<void*>(copy), t, store::kSlotBytes);
  std::memcpy(static_cast<void*>(second), t + 1, store::kSlotBytes);
  copy->count = 2;
  store::DropDamagedLinksOfCopy(*store::CurrentStore, t, copy, nullptr);
  // The copied name word may name a text record of the source; the copy keeps its own name.
  copy->word108 = 0;
  // The prefix and 17 bytes make 19, the same limit that SaveTemplate and the bent names keep.
  store::SetCurveText(copy, "k." + name.substr(0, 17));
  return copy;
}

namespace {

// A cell of the grids: its caption is the row's and the column's.
std::optional<double> ReadCell(const std::string& text, const std::string& row, const std::string& column,
                               double lo, double hi, std::string& refusal) {
  const std::string name = row + " " + column;
  return plat::ReadNumberField(text, plat::NumberField(name, lo, hi), &refusal);
}

constexpr std::string_view kTrackRows[2] = {"Tor 1", "Tor 2"};
const std::string_view kPointRowNames[6] = {"T1:X (wzdłuż)"_cp, "T1:Y (w lewo)", "T1:Z (w górę)"_cp,
                                            "T2:X (wzdłuż)"_cp, "T2:Y (w lewo)", "T2:Z (w górę)"_cp};
const std::string_view kTrackColumnNames[7] = {"Promień [m]"_cp, "Skos (ctg)",   "Skos [°] XY"_cp, "V.max [km/h]",
                                               "Pkt śr. [m]"_cp,  "Śr.krz. [m]"_cp, "Skos [°]"_cp};
// 262143 * 8192 = 2147475456 still fits a signed 32-bit integer, while 262144 * 8192 is 2147483648
// and does not.
constexpr double kRadiusMax = 262143;  // metres x 8192 in 32 bits

}  // namespace

// Reads the radius under the same caption and limits as SaveTemplate, so a value accepted for
// bending also fits the stored offset. The refusal pointer may be null.
std::optional<double> BendRadius(const std::string& text, std::string* refusal) {
  std::string why;
  const std::optional<double> r =
      ReadCell(text, std::string(kTrackRows[0]), std::string(kTrackColumnNames[0]), -kRadiusMax, kRadiusMax, why);
  if (!r && refusal) *refusal = why;
  return r;
}

// Returns the refusal text, or an empty string when the template was saved; a record without a
// second slot also returns empty, with nothing written. The cotangent and the last angle column
// are not read, since DescribeTemplate derives them from the points and the stored angle.
std::string SaveTemplate(VsfRecord* t, const std::string& name, const TemplateCells& cells) {
  VsfRecord* second = t ? store::BranchSlot(t) : nullptr;
  if (!second) return {};
  std::string refusal;
  const std::optional<double> scale = plat::ReadNumberField(cells.scale, plat::NumberField("Skala", 1, 1e9), &refusal);
  if (!scale) return refusal;
  // The rounded scale is used for the limits and the multiplications alike, because that is the
  // value stored. At a scale of 1000000 the reach is floor(2147.48) = 2147 metres.
  const double m = double(Round(*scale));
  // Every cell is read before anything is written: what becomes 32 bits must fit them.
  const double reach = std::floor(2147483647.0 / m);
  // Only tracks needs the zeros: the loop below fills each cell of points or returns, whereas an
  // XY angle shown as ERROR is skipped and must count as 0.
  double points[6][4], tracks[2][7] = {};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) {
      const std::string column = "P[" + std::to_string(j) + "]";
      const std::optional<double> v =
          ReadCell(cells.points[i][j], std::string(kPointRowNames[i]), column, -reach, reach, refusal);
      if (!v) return refusal;
      points[i][j] = *v;
    }
  // Pairs of column and allowed range, in the order in which a wrong cell is reported. The two
  // lengths in columns 4 and 5 share the points' reach because they are multiplied by the same
  // scale.
  const std::pair<int, std::pair<double, double>> read[] = {
      {0, {-kRadiusMax, kRadiusMax}}, {3, {-1, 635}}, {4, {0, reach}}, {5, {0, reach}}, {2, {-180, 180}}};
  for (int k = 0; k < 2; ++k)
    for (const auto& [column, range] : read) {
      const std::string& text = cells.tracks[k][column];
      if (column == 2 && text == "ERROR") continue;  // shown for an end without direction: 0
      const std::optional<double> v = ReadCell(text, std::string(kTrackRows[k]),
                                               std::string(kTrackColumnNames[column]), range.first, range.second,
                                               refusal);
      if (!v) return refusal;
      tracks[k][column] = *v;
    }
  // From here on nothing can be refused, so the record changes completely or not at all.
  t->value = Round(*scale);
  store::SetCurveText(t, name.substr(0, 19));
  VsfRecord* records[2] = {t, second};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) {
      records[k]->points[i].x = Round(points[3 * k][i] * m);
      records[k]->points[i].y = Round(points[3 * k + 1][i] * m);
      records[k]->points[i].z = Round(points[3 * k + 2][i] * m);
    }
  // True when the two tracks end equally far to opposite sides, for example at y = 500 and y =
  // -500; two ends at 0 count as well. The 64-bit negation also holds for the lowest 32-bit value,
  // which has no positive counterpart in 32 bits.
  const bool symmetric = t->points[3].y.Get() == -int64_t(second->points[3].y.Get());
  for (int k = 0; k < 2; ++k) {
    VsfRecord* tr = records[k];
    const int32_t y = tr->points[3].y;
    // The low three bits follow the side on which the track ends: 1 for straight on, 2 for left, 3
    // for right. The higher bits are kept. The sign typed with the radius therefore does not
    // decide the direction; the end point does.
    tr->kind = uint16_t((tr->kind & ~7u) | (y == 0 ? 1u : y > 0 ? 2u : 3u));
    tr->offset = Round(std::fabs(tracks[k][0]) * store::kUnitsPerMetre);
    store::WriteCompactLimit(tr, Round(tracks[k][3]));
    tr->word96 = uint32_t(Round(tracks[k][4] * m));
    tr->word100 = uint32_t(Round(tracks[k][5] * m));
    // The typed XY angle is stored in radians, and only for a symmetric turnout. Otherwise the
    // angle already in the record stays as it was.
    if (symmetric) tr->angle = float(tracks[k][2] * kPi / 180);
  }
  return {};
}

// Works byte by byte on a Windows-1250 name, where each letter is one byte. Anything but letters,
// digits, hyphen and underscore becomes an underscore, so "Rz 190-1:9" gives "Rz_190-1_9.ADD".
// Dots and slashes are replaced too, which leaves no folder part in the name.
std::string TemplateAddFileName(const std::string& name) {
  std::string out;
  for (char ch : name) {
    const auto u = static_cast<unsigned char>(ch);
    // Windows-1250 letters above ASCII (Polish and other Latin letters) are letters too.
    const bool letter1250 = (u >= 0xC0 && u != 0xD7 && u != 0xF7) || u == 0x8A || u == 0x8C || u == 0x8D ||
                            u == 0x8E || u == 0x8F || u == 0x9A || u == 0x9C || u == 0x9D || u == 0x9E ||
                            u == 0x9F || u == 0xA3 || u == 0xA5 || u == 0xAA || u == 0xAF || u == 0xB3 ||
                            u == 0xB9 || u == 0xBA || u == 0xBC || u == 0xBE || u == 0xBF;
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                      ch == '-' || ch == '_' || letter1250;
    out += keep ? ch : '_';
  }
  if (out.empty()) out = "_";
  return out + ".ADD";
}

// Writes the record's raw slots as they are in memory. The count is held between 1 and 2, so a
// damaged count cannot make the copy run past a template's slots. Returns the file name without
// its folder, or nothing when the write failed.
std::optional<std::string> WriteTemplateAdd(const VsfRecord* t, const std::string& name,
                                            const std::filesystem::path& folder) {
  if (!t) return std::nullopt;
  const int slotCount = std::clamp<int>(t->count, 1, 2);
  const std::string file = TemplateAddFileName(name);
  std::string bytes(reinterpret_cast<const char*>(t), size_t(slotCount) * store::kSlotBytes);
  if (!plat::WriteFileAtomic(folder / file, bytes)) return std::nullopt;
  return file;
}

// Computes both tracks from tangent lengths, radius and skew, and writes them straight into the
// record. The inputs are checked before the first write, so a returned message means an unchanged
// template. An empty string is returned on success and also when there is no second slot.
std::string GenerateTemplate(VsfRecord* t, const GeneratorInput& in) {
  VsfRecord* second = t ? store::BranchSlot(t) : nullptr;
  if (!second) return {};
  const double a = in.preBladeMm * 0.001, t1 = in.tangent1Mm * 0.001, t2 = in.tangent2Mm * 0.001;
  const double t4 = in.tangent4Mm * 0.001, r = in.radiusM;
  if (!(r > 0) || !std::isfinite(r)) return "Promień musi być większy od zera."_cp.data();
  for (double v : {a, t1, t2, t4, in.skew})
    if (!std::isfinite(v)) return "Błędna liczba."_cp.data();
  const double m = t->value < 1000000 ? 1000000.0 : double(t->value.Get());
  // A skew below 1 is replaced by 9, which gives an angle of about 6.34 degrees. The angle h is
  // the part of the curve already covered by the pre-blade length: 1.248 m on a radius of 190 m is
  // about 0.0066 rad.
  const double k = in.skew < 1 ? 9 : in.skew;
  const double alpha = std::atan2(1.0, k), h = a / r;
  // A generated shape no longer comes from a base template, so the link to one is cleared.
  second->word108 = 0;
  t->offset = 0;
  t->word96 = uint32_t(store::ToInt32(m * t1));
  for (auto& p : t->points) store::ZeroTriple(p);
  // Track 1 is straight, with its control points at the thirds. With lengths of 1.248, 14.312 and
  // 10.910 m it runs from x = 1.248 to 25.222, and the control points lie at about 9.239 and
  // 17.231.
  t->points[0].x = Round(m * a);
  t->points[1].x = Round(m * (a + (t1 - a + t2) / 3));
  t->points[2].x = Round(m * (a + 2 * (t1 - a + t2) / 3));
  t->points[3].x = Round(m * (t1 + t2));
  second->angle = float(alpha);
  second->offset = Round(std::fabs(8192 * r));
  second->word96 = uint32_t(store::ToInt32(m * t1));
  // The usual handle length for drawing an arc as one cubic Bezier curve: 4/3 * r * tan(turn / 4).
  // A turn from 0.0066 to 0.1504 rad on 190 m gives about 9.11 m.
  const double c = std::fabs(std::tan((alpha - h) / 4) * r * 4 / 3);
  auto set = [](store::StorePoint& p, double x, double y) { p.x = Round(x), p.y = Round(y), p.z = 0; };
  const double p0x = t->points[0].x, p0y = t->points[0].y;
  set(second->points[0], p0x, p0y);
  set(second->points[1], p0x + m * c * std::cos(h), p0y + m * c * std::sin(h));
  // The tangents of the branch meet on the straight track at t1, and t4 is measured from there
  // along the skew. With 14.312 m for both and a skew of 6.6 the end lies at about x = 28.46, y =
  // 2.14.
  const double p3x = m * (t1 + t4 * std::cos(alpha)), p3y = m * t4 * std::sin(alpha);
  set(second->points[3], p3x, p3y);
  set(second->points[2], p3x - m * c * std::cos(alpha), p3y - m * c * std::sin(alpha));
  return {};
}

// Prepares a name that BentName can complete later: "Rz 190-1:9" becomes "Rłj 190-1:9-R", with the
// radius to follow the last letter. The letter ł is a single byte in Windows-1250, so replacing
// one character and counting positions by byte works.
std::string BentCopyName(const std::string& name) {
  std::string n = name;
  if (n.size() >= 2 && n[1] == 'z') {
    n[1] = "ł"_cp[0];
    n.insert(2, "j");
  } else {
    n = "ł."_cp.data() + n;
  }
  n += "-R";
  if (size_t cut = n.find(" ("); cut != std::string::npos) n.resize(cut);
  if (n.size() > 19) n.resize(19);
  return n;
}

// Puts the radius, rounded to whole metres and without its sign, after the first "-R" in place of
// whatever stood there, so repeated bending does not lengthen the name. The sign goes into the
// third letter: "Rłj 190-1:9-R" becomes "Rłj 190-1:9-R600" for 600 and "Rłd 190-1:9-R600" for
// -600.
std::string BentName(const std::string& name, double r) {
  std::string n = name;
  if (size_t at = n.find("-R"); at != std::string::npos)
    n = n.substr(0, at + 2) + std::to_string(std::lround(std::fabs(r)));
  const std::string rld = "Rłd"_cp.data(), rlj = "Rłj"_cp.data();
  if (n.compare(0, 3, rld) == 0 && r >= 0) n[2] = 'j';
  if (n.compare(0, 3, rlj) == 0 && r < 0) n[2] = 'd';
  return n.substr(0, 19);
}

// Bends the straight track of the base to radius r and turns the branch by the same angle. Lengths
// and the branch angle are read from the base, not from the template itself, so bending again with
// another radius starts afresh and errors do not add up. The base code is in the second slot, and
// without a base the result is false.
bool BendTemplate(VsfRecord* t, double r) {
  VsfRecord* second = t ? store::BranchSlot(t) : nullptr;
  const VsfRecord* base = t ? store::TurnoutTemplateByCode(second ? second->I32At(108) : 0) : nullptr;
  if (!second || !base || !std::isfinite(r)) return false;
  t->offset = Round(std::fabs(r * 8192));
  t->kind = uint16_t((t->kind & 0xFF78) | (r >= 0 ? 2u : 3u));
  // Radius 0 stands for a straight track. A huge radius lets the same formulas yield one without
  // dividing by zero; the stored offset was set from the 0 before this.
  if (r == 0) r = 1e80;
  const double m = Scale(t);
  const double bm = Scale(base);
  if (!(m > 0) || !(bm > 0)) return false;
  const double u = base->points[3].x / bm;
  // The tangents of the bent track stay half the base length each. For 25.222 m and r = 600 the
  // angle is 2 * atan(12.611 / 600), about 0.042 rad. For r = -600 atan2 gives nearly a half turn,
  // the doubled value is close to 2 pi, and the next line brings it to -0.042.
  double phi = 2 * std::atan2(u / 2, r);
  if (phi > kPi) phi -= 2 * kPi;
  t->angle = float(phi);
  const double d = (base->points[0].x / bm) / r;
  // Unlike the helper in GenerateTemplate this one leaves z alone, so heights survive the bending.
  auto set = [](store::StorePoint& p, double x, double y) { p.x = Round(x), p.y = Round(y); };
  set(t->points[0], m * r * std::sin(d), m * r * (1 - std::cos(d)));
  set(t->points[3], m * r * std::sin(phi), m * r * (1 - std::cos(phi)));
  const double c = std::fabs(std::tan(phi / 4) * r * 4 / 3);
  set(t->points[1], t->points[0].x + m * c * std::cos(d), t->points[0].y + m * c * std::sin(d));
  set(t->points[2], t->points[3].x - m * c * std::cos(phi), t->points[3].y - m * c * std::sin(phi));
  const VsfRecord* bs = base + 1;
  // Both tracks must begin in the same point, heights included.
  second->points[0] = t->points[0];
  const double beta =
      phi + std::atan2(store::Dy(bs->points[3], bs->points[2]), store::Dx(bs->points[3], bs->points[2]));
  second->angle = float(beta);
  // The branch also gets tangents of half the base length, and its radius follows from them. A
  // branch that left the base at 0.15 rad and is bent by 0.042 ends at 0.192 rad, which gives
  // 12.611 / tan(0.096), about 131 m. A negative result means a curve to the right.
  const double r2 = (u / 2) / std::tan(beta / 2);
  second->offset = Round(std::fabs(r2 * 8192));
  second->kind = uint16_t((second->kind & ~7u) | (r2 >= 0 ? 2u : 3u));
  const double c2 = std::fabs(std::tan(beta / 4) * r2 * 4 / 3);
  set(second->points[1], second->points[0].x + m * c2 * std::cos(d),
      second->points[0].y + m * c2 * std::sin(d));
  set(second->points[3], m * (u / 2 + (u / 2) * std::cos(beta)), m * (u / 2) * std::sin(beta));
  set(second->points[2], second->points[3].x - m * c2 * std::cos(beta),
      second->points[3].y - m * c2 * std::sin(beta));
  return true;
}

// Fills the canvas, draws both tracks and returns the zoom step from 0 to 3. A missing template or
// a scale that is not positive leaves just the background and gives step 0.
int DrawTemplate(canvas::MapCanvas& c, const VsfRecord* t, uint32_t background) {
  c.Fill(background);
  if (!t) return 0;
  const double scale = Scale(t);
  if (!(scale > 0)) return 0;
  const double f = 1 / scale;
  const double len = t->points[3].x * f;
  // Shorter turnouts get a larger step. A length of 25.222 m gives 6.251 - 4.657 = 1.594, cut to
  // step 1; at 16 pixels per metre that is about 404 pixels.
  const double zz = len > 0 ? 6.251 - std::log2(len) : 0;
  const int z = std::isfinite(zz) ? std::clamp(int(zz), 0, 3) : 0;
  const double y0 = c.Height() / 2;
  // A template reaching behind its origin is drawn from the middle, so that the part with negative
  // x is visible too.
  const double x0 = t->points[0].x < 0 ? c.Width() / 2 : 10;
  const double k = 8.0 * (z + 1);
  auto at = [&](const store::StorePoint& p) {
    return canvas::ScreenPoint{store::ToInt32(x0 + p.x * f * k + 0.5),
                               store::ToInt32(y0 - p.y * f * k + 0.5)};
  };
  const VsfRecord* tracks[2] = {t, t + 1};
  const uint32_t colours[2] = {0x000000, 0xFF0000};
  for (int i = 0; i < 2; ++i) {
    canvas::ScreenPoint pts[4];
    for (int j = 0; j < 4; ++j) pts[j] = at(tracks[i]->points[j]);
    c.SetPen(colours[i], 1);
    c.Bezier(pts);
  }
  return z;
}

}  // namespace editor

// ---- the window ----

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }
std::string S(const QString& text) { return plat::Cp1250FromQString(text); }

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text = {}) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  return e;
}

QPushButton* Button(QWidget* parent, const char* name, std::string_view caption) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  return b;
}

const std::string_view kPointRows[] = {"T1:X (wzdłuż)"_cp, "T1:Y (w lewo)",  "T1:Z (w górę)"_cp,
                                       "T2:X (wzdłuż)"_cp, "T2:Y (w lewo)", "T2:Z (w górę)"_cp};
const char* const kPointColumns[] = {"P1/P3 P[0]", "C1/C3 P[1]", "C2/C4 P[2]", "P2/P4 P[3]"};
const std::string_view kTrackColumns[] = {"Promień [m]"_cp, "Skos (ctg)",         "Skos [°] XY"_cp, "V.max [km/h]",
                                          "Pkt śr. [m]"_cp, "Śr.krz. [m]"_cp, "Skos [°]"_cp};

}  // namespace

// Builds the widgets and connects them; no template is read here, FillTemplates does that later.
// Saving and deleting share one handler, told apart by its flag.
TFRozjazd::TFRozjazd(QWidget* parent) : QDialog(parent) {
  setObjectName("FRozjazd");
  setWindowTitle(Q("Edytor szablonów rozjazdów"_cp));
  auto* top = new QHBoxLayout(this);
  LiBoSzablony = new QListWidget(this);
  LiBoSzablony->setObjectName("LiBoSzablony");
  LiBoSzablony->setMinimumWidth(200);
  // While the list is being filled its current row changes without the user's doing, and Lines may
  // not match it yet; filling_ keeps the handler quiet then.
  connect(LiBoSzablony, &QListWidget::currentRowChanged, this, [this] {
    if (!filling_) LiBoSzablonyClick();
  });
  top->addWidget(LiBoSzablony);
  auto* right = new QVBoxLayout;
  top->addLayout(right);
  auto* names = new QHBoxLayout;
  EdNazwa = Edit(this, "EdNazwa");
  EdSkala = Edit(this, "EdSkala");
  EdSkala->setReadOnly(true);
  names->addWidget(EdNazwa);
  names->addWidget(EdSkala);
  CoBoPow = new QComboBox(this);
  CoBoPow->setObjectName("CoBoPow");
  for (const char* item : {"8px/m", "16px/m", "32px/m", "64px/m"}) CoBoPow->addItem(item);
  // The zoom and the base are shown, not chosen.
  CoBoPow->setEnabled(false);
  names->addWidget(CoBoPow);
  right->addLayout(names);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  TabWspolrzedne = new QWidget(PageControl1);
  TabWspolrzedne->setObjectName("TabWspolrzedne");
  auto* coords = new QVBoxLayout(TabWspolrzedne);
  coords->addWidget(
      new QLabel(Q("Współrzędne końców i punktów kontrolnych obu torów [m]:"_cp), TabWspolrzedne));
  StGrP = new QTableWidget(6, 4, TabWspolrzedne);
  StGrP->setObjectName("StGrP");
  for (int i = 0; i < 6; ++i)
    StGrP->setVerticalHeaderItem(i, new QTableWidgetItem(Q(std::string(kPointRows[i]))));
  for (int i = 0; i < 4; ++i) StGrP->setHorizontalHeaderItem(i, new QTableWidgetItem(kPointColumns[i]));
  coords->addWidget(StGrP);
  StGrTory = new QTableWidget(2, 7, TabWspolrzedne);
  StGrTory->setObjectName("StGrTory");
  StGrTory->setVerticalHeaderItem(0, new QTableWidgetItem("Tor 1"));
  StGrTory->setVerticalHeaderItem(1, new QTableWidgetItem("Tor 2"));
  for (int i = 0; i < 7; ++i)
    StGrTory->setHorizontalHeaderItem(i, new QTableWidgetItem(Q(std::string(kTrackColumns[i]))));
  coords->addWidget(StGrTory);
  PageControl1->addTab(TabWspolrzedne, Q("Współrzędne"_cp));
  TabGenerator = new QWidget(PageControl1);
  TabGenerator->setObjectName("TabGenerator");
  auto* gen = new QGridLayout(TabGenerator);
  gen->addWidget(new QLabel(Q("Długości stycznych w [mm]:"_cp), TabGenerator), 0, 0);
  EdStyczna1 = Edit(TabGenerator, "EdStyczna1", "14312");
  EdStyczna2 = Edit(TabGenerator, "EdStyczna2", "10910");
  EdStyczna4 = Edit(TabGenerator, "EdStyczna4", "14312");
  gen->addWidget(EdStyczna1, 0, 1), gen->addWidget(EdStyczna2, 0, 2), gen->addWidget(EdStyczna4, 0, 3);
  gen->addWidget(new QLabel(Q("Promień [m]"_cp), TabGenerator), 1, 0);
  EdPromien = Edit(TabGenerator, "EdPromien", "190");
  gen->addWidget(EdPromien, 1, 1);
  gen->addWidget(new QLabel("Skos (cotangens)", TabGenerator), 2, 0);
  EdSkos = Edit(TabGenerator, "EdSkos", "6,6");
  gen->addWidget(EdSkos, 2, 1);
  gen->addWidget(new QLabel("Przediglicowy [mm]", TabGenerator), 3, 0);
  EdPrzediglicowy = Edit(TabGenerator, "EdPrzediglicowy", "1248");
  gen->addWidget(EdPrzediglicowy, 3, 1);
  Button2 = Button(TabGenerator, "Button2", "Wylicz współrzędne"_cp);
  gen->addWidget(Button2, 4, 0, 1, 2);
  PageControl1->addTab(TabGenerator, Q("Generator szablonów"_cp));
  right->addWidget(PageControl1);
  auto* bases = new QHBoxLayout;
  LaBazowy = new QLabel(Q("Rozjazd bazowy do łukowania"_cp), this);
  LaBazowy->setObjectName("LaBazowy");
  CoBoBazowy = new QComboBox(this);
  CoBoBazowy->setObjectName("CoBoBazowy");
  CoBoBazowy->setEnabled(false);
  bases->addWidget(LaBazowy);
  bases->addWidget(CoBoBazowy);
  right->addLayout(bases);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(625, 137);
  right->addWidget(Image1);
  auto* buttons = new QHBoxLayout;
  BuKopiuj = Button(this, "BuKopiuj", "Dubluj");
  BuZapisz = Button(this, "BuZapisz", "Zapisz w VSF");
  BuUsun = Button(this, "BuUsun", "Usuń"_cp);
  Button1 = Button(this, "Button1", "Zapisz do pliku ADD");
  BuLukowanie = Button(this, "BuLukowanie", "Łukowanie"_cp);
  for (QPushButton* b : {BuKopiuj, BuZapisz, BuUsun, Button1, BuLukowanie}) buttons->addWidget(b);
  right->addLayout(buttons);
  connect(BuKopiuj, &QPushButton::clicked, this, [this] { BuKopiujClick(); });
  connect(BuZapisz, &QPushButton::clicked, this, [this] { BuZapiszClick(false); });
  connect(BuUsun, &QPushButton::clicked, this, [this] { BuZapiszClick(true); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(BuLukowanie, &QPushButton::clicked, this, [this] { BuLukowanieClick(); });
  // Refusals go through this function object, so another receiver can take the place of the
  // message box. The handlers test it before calling, hence it may also be empty.
  Report = [](const std::string& text) {
    plat::ShowMessage(text, "Nie wykonano", plat::AskIcon::Warning);
  };
  // Enter in a field presses no button (Qt would press the first one).
  launcher_form::NoButtonOnEnter(this);
}

// Drops what points into the store before hiding the window, since Shown is a plain pointer into
// it. The lists are cleared under filling_ so that no row handler runs against the emptied Lines.
void TFRozjazd::StoreContentsGone() {
  StoreContents.Follow(nullptr);
  // A built-in template lies outside every store and stays; one of the store goes.
  if (ShownValue > 0) Shown = nullptr, ShownValue = 0;
  Lines.clear();
  filling_ = true;
  LiBoSzablony->clear();
  CoBoBazowy->clear();
  filling_ = false;
  hide();
}

// Works on Bin when it is set, otherwise on the current store. Rebuilds the list and then chooses
// a row: a nonzero ShownValue wins, else the template of the turnout in LocateTarget, else none.
void TFRozjazd::FillTemplates() {
  store::CurrentStoreScope scope;
  if (Bin) store::CurrentStore = Bin;
  store::BinManager* bin = store::CurrentStore;
  if (!bin) return;
  StoreContents.Follow(bin);
  filling_ = true;
  Lines = editor::ListTurnoutTemplates(*bin);
  LiBoSzablony->clear();
  for (const auto& line : Lines) LiBoSzablony->addItem(Q(line.Text()));
  CoBoBazowy->clear();
  CoBoBazowy->addItem("[none]", 0);
  // Each entry carries the template value as its data, which lets LiBoSzablonyClick find the base
  // by value and not by position.
  for (const auto& line : Lines)
    if (line.value > 0 || line.value < -21109) CoBoBazowy->addItem(Q(line.name), line.value);
  CoBoBazowy->setCurrentIndex(0);
  filling_ = false;
  int32_t wanted = 0;
  store::VsfRecord* target = store::CurrentEditorState ? store::CurrentEditorState->LocateTarget : nullptr;
  if (store::IsTrackSwitch(target))
    if (VsfRecord* second = store::BranchSlot(target)) wanted = second->I32At(108);
  if (ShownValue != 0) wanted = ShownValue;
  ShowValue(wanted);
}

void TFRozjazd::ShowValue(int32_t value) {
  for (size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].value == value) {
      LiBoSzablony->setCurrentRow(int(i));  // shows it through the list's handler
      // The list signals only a change of row. When the wanted row is already the current one, as
      // after generating, this call is what refreshes the fields.
      LiBoSzablonyClick();
      return;
    }
}

// Shows the template of the current row and sets what may be done with it. Saving and generating
// are offered for templates of the store, deleting only while no turnout in the list's count uses
// them.
void TFRozjazd::LiBoSzablonyClick() {
  store::CurrentStoreScope scope;
  if (Bin) store::CurrentStore = Bin;
  store::BinManager* bin = store::CurrentStore;
  const int row = LiBoSzablony->currentRow();
  if (!bin || row < 0 || row >= int(Lines.size())) return;
  const editor::TemplateLine& line = Lines[size_t(row)];
  const int32_t v = line.value;
  const bool stored = v > 0;
  BuZapisz->setEnabled(stored);
  BuUsun->setVisible(stored);
  BuUsun->setEnabled(stored && line.uses == 0);
  BuKopiuj->setEnabled(true);
  PageControl1->setCurrentWidget(TabWspolrzedne);
  // The cast also strips const from built-in templates. The handlers that write into Shown
  // therefore check first that ShownValue is positive.
  Shown = const_cast<VsfRecord*>(editor::TemplateOfValue(*bin, v));
  ShownValue = v;
  if (!Shown) return;
  PageControl1->setTabVisible(1, stored);
  if (stored) {
    EdNazwa->setText(Q(store::GetCurveText(Shown)));
  } else {
    std::string name = line.name;
    EdNazwa->setText(Q(name).trimmed());
  }
  const editor::TemplateCells cells = editor::DescribeTemplate(Shown);
  EdSkala->setText(Q(cells.scale));
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) StGrP->setItem(i, j, new QTableWidgetItem(Q(cells.points[i][j])));
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 7; ++j) StGrTory->setItem(i, j, new QTableWidgetItem(Q(cells.tracks[i][j])));
  QImage picture(625, 137, QImage::Format_RGB32);
  {
    canvas::QtCanvas c(picture);
    const QColor face = palette().color(QPalette::Button);
    // The canvas takes colours with red in the low byte and blue in the third, the reverse of the
    // usual QRgb order.
    const uint32_t bg = uint32_t(face.red()) | uint32_t(face.green()) << 8 | uint32_t(face.blue()) << 16;
    CoBoPow->setCurrentIndex(editor::DrawTemplate(c, Shown, bg));
  }
  Image1->setPixmap(QPixmap::fromImage(picture));
  // (A template's base is in its second slot; a damaged one of one slot has none.)
  const VsfRecord* second = store::SecondSlot(Shown);
  const int32_t base = second ? second->I32At(108) : 0;
  // Tag tells BuLukowanieClick what to do. 0 means the template is bent in place, offered while
  // fewer than two turnouts use it. Any other value is the template to serve as base for a new
  // copy, offered when its first track is straight.
  if (stored && uint32_t(base) != store::IdOfRecord(Shown)) {
    LaBazowy->show(), CoBoBazowy->show();
    const int at = CoBoBazowy->findData(base);
    CoBoBazowy->setCurrentIndex(at < 0 ? 0 : at);
    BuLukowanie->setVisible(editor::CountTemplateUses(*bin, v) < 2);
    BuLukowanie->setProperty("Tag", 0);
  } else {
    LaBazowy->hide(), CoBoBazowy->hide();
    BuLukowanie->setVisible((Shown->kind & 7) == 1);
    BuLukowanie->setProperty("Tag", v);
  }
}

void TFRozjazd::BuKopiujClick() {
  store::CurrentStoreScope scope;
  if (Bin) store::CurrentStore = Bin;
  if (!Shown || !store::CurrentStore) return;
  VsfRecord* copy = editor::CopyTemplate(Shown, S(EdNazwa->text()));
  if (!copy) return;
  // Set before the list is rebuilt, because FillTemplates selects the row of ShownValue; the copy
  // thus becomes the template shown.
  ShownValue = int32_t(store::IdOfRecord(copy));
  FillTemplates();
  store::RepaintNeeded = true;
}

// Deletes an unused template, either by the button or by giving it the name "none"; otherwise
// stores the fields. Built-in templates are turned away at the start.
void TFRozjazd::BuZapiszClick(bool removing) {
  store::CurrentStoreScope scope;
  if (Bin) store::CurrentStore = Bin;
  store::BinManager* bin = store::CurrentStore;
  if (!bin || !Shown || ShownValue <= 0) return;
  if (S(EdNazwa->text()) == "none" || removing) {
    // Counted anew in the store, since the uses in Lines date from the last filling. After the
    // deletion the pointer and value are cleared so that nothing here refers to the freed record.
    if (editor::CountTemplateUses(*bin, ShownValue) == 0) {
      store::DeleteRecord(Shown);
      Shown = nullptr, ShownValue = 0;
      close();
      return;
    }
  }
  editor::TemplateCells cells;
  cells.scale = S(EdSkala->text());
  auto text = [](QTableWidget* g, int i, int j) {
    return g->item(i, j) ? S(g->item(i, j)->text()) : std::string();
  };
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) cells.points[i][j] = text(StGrP, i, j);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 7; ++j) cells.tracks[i][j] = text(StGrTory, i, j);
  // On a refusal the record is unchanged and the grids keep the typed text, so the user can
  // correct the one cell that was named.
  const std::string refused = editor::SaveTemplate(Shown, S(EdNazwa->text()), cells);
  if (!refused.empty()) {
    if (Report) Report(refused);
    return;
  }
  store::RepaintNeeded = true;
}

// Exports the stored record, not the grids: changes typed but not yet saved are not in the file.
// The file name does follow the name field as typed.
void TFRozjazd::Button1Click() {
  if (!Shown) return;
  const std::string name = S(EdNazwa->text());
  if (auto file = editor::WriteTemplateAdd(Shown, name, DataFolder))
    setWindowTitle(Q("Zapisano plik " + *file));
}

// Reads the generator's fields and writes the new shape directly into the stored template, without
// a further press of the save button.
void TFRozjazd::Button2Click() {
  store::CurrentStoreScope scope;
  if (Bin) store::CurrentStore = Bin;
  if (!Shown || ShownValue <= 0) return;
  editor::GeneratorInput in;
  static const plat::NumberField kTangent{"Długości stycznych w [mm]"_cp, 0, 1000000};
  static const plat::NumberField kRadius{"Promień [m]"_cp, 1, 100000};
  // The lower limit of 1 means that the replacement skew in GenerateTemplate is not reached from
  // this window.
  static const plat::NumberField kSkew{"Skos (cotangens)", 1, 100};
  static const plat::NumberField kPreBlade{"Przediglicowy [mm]", 0, 100000};
  const std::pair<QLineEdit*, std::pair<const plat::NumberField*, double*>> fields[] = {
      {EdStyczna1, {&kTangent, &in.tangent1Mm}}, {EdStyczna2, {&kTangent, &in.tangent2Mm}},
      {EdStyczna4, {&kTangent, &in.tangent4Mm}}, {EdPromien, {&kRadius, &in.radiusM}},
      {EdSkos, {&kSkew, &in.skew}},              {EdPrzediglicowy, {&kPreBlade, &in.preBladeMm}}};
  // The first field that is no number of its range is told, and nothing is generated.
  for (const auto& [edit, field] : fields) {
    const std::optional<double> v = launcher::EditNumber(edit, *field.first, true);
    if (!v) return;
    *field.second = *v;
  }
  const std::string refused = editor::GenerateTemplate(Shown, in);
  if (!refused.empty()) {
    if (Report) Report(refused);
    return;
  }
  // The row is already current, so this refreshes the grids and the picture through the direct
  // call in ShowValue.
  ShowValue(ShownValue);
  PageControl1->setCurrentWidget(TabWspolrzedne);
}

// Bending takes two presses. The first makes a copy that names its base and shows it; the radius
// is then typed into the first cell of the track grid, and the second press bends that copy.
void TFRozjazd::BuLukowanieClick() {
  store::CurrentStoreScope scope;
  if (Bin) store::CurrentStore = Bin;
  if (!Shown || !store::CurrentStore) return;
  const int32_t tag = BuLukowanie->property("Tag").toInt();
  if (tag != 0) {
    VsfRecord* copy = editor::CopyTemplate(Shown, "");
    if (!copy) return;
    // Replaces the provisional name given by CopyTemplate. The base word is written next, as
    // BendTemplate finds its base there; it also makes LiBoSzablonyClick set Tag to 0 for the
    // copy.
    store::SetCurveText(copy, editor::BentCopyName(S(EdNazwa->text())));
    if (VsfRecord* second = store::SecondSlot(copy)) second->SetU32At(108, uint32_t(tag));
    ShownValue = int32_t(store::IdOfRecord(copy));
    FillTemplates();
    return;
  }
  if (ShownValue <= 0) return;
  std::string refused;
  const std::optional<double> radius =
      editor::BendRadius(StGrTory->item(0, 0) ? S(StGrTory->item(0, 0)->text()) : "0", &refused);
  if (!radius) {
    if (Report) Report(refused);
    return;
  }
  const double r = *radius;
  const std::string before = S(EdNazwa->text());
  const std::string after = editor::BentName(before, r);
  if (!editor::BendTemplate(Shown, r)) return;
  if (after != before) {
    store::SetCurveText(Shown, after);
    // The list text and Lines are indexed by the same row and must change together. Only this row
    // is updated, as bending alters neither the number of templates nor their uses.
    const int row = LiBoSzablony->currentRow();
    if (row >= 0 && row < int(Lines.size())) {
      Lines[size_t(row)].name = after;
      LiBoSzablony->item(row)->setText(Q(Lines[size_t(row)].Text()));
    }
  }
  store::RepaintNeeded = true;
  LiBoSzablonyClick();
}

// Keeps one window for the whole run, created at the first call, and hands it back without showing
// it. ShownValue is cleared so that the template of the located turnout is chosen, not the one
// shown last time; Bin must be set before the list is filled.
TFRozjazd* TurnoutTemplateWindow(store::BinManager& bin) {
  if (!FRozjazd) FRozjazd = new TFRozjazd;
  FRozjazd->Bin = &bin;
  FRozjazd->ShownValue = 0;
  FRozjazd->FillTemplates();
  return FRozjazd;
}
