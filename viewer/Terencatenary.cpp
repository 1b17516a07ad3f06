#include "viewer/Terencatenary.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "common/Dbf.h"
#include "platform/Checkedfs.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Endgrid.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Sympasses.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtraction.h"
#include "viewer/Terenview.h"

namespace viewer {

namespace {

bool IsPoleInclude(const SymInclude& inc) { return inc.kind == symkind::Pole || inc.kind == symkind::ArmPole; }

SymList* SpanList(SymScenery& scenery) { return scenery.HasLists() ? scenery.List(symtype::Traction) : nullptr; }

// The horizontal unit direction from a to b; zero for points above one another.
SymPoint UnitXZ(const SymPoint& a, const SymPoint& b) {
  const double dx = b.x - a.x, dz = b.z - a.z, l = std::hypot(dx, dz);
  return l > 0 && std::isfinite(l) ? SymPoint(dx / l, 0, dz / l) : SymPoint();
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The far end of the neighbour at end `end` of a span (its point 1 when it touches with its
// point 2, else its point 2); false without a neighbour.
bool FarEnd(const SymTraction& span, int end, SymPoint& out) {
  const SymTraction* n = span.Neighbour(end);
  if (!n) return false;
  out = n->wire1[(span.NeighbourEnd(end) & 1) ? 0 : 1];
  return true;
}

// The pole part of SymTraction::LinkNeighbours for many spans: the anchors of the pole includes
// in list order, in a grid, so that an end without a pole finds the first pole there without a
// loop over every include.
class PoleIndex {
 public:
  explicit PoleIndex(SymScenery& scenery) {
    const SymList* includes = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr;
    for (int i = 0; includes && i < includes->Count(); ++i) {
      auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(i));
      if (!inc || inc->IsConverted() || !IsPoleInclude(*inc)) continue;
      poles_.push_back(inc);
      anchors_.push_back(inc->Anchor());
    }
    grid_.Build(anchors_, SymTraction::kLinkTolerance);
  }
  void Link(SymTraction& span) const {
    for (int end = 0; end < 2; ++end) {
      if (span.Pole(end)) continue;
      grid_.ForEachNear(span.wire1[end], [&](size_t k) {
        if (!WithinDistance3D(anchors_[k], span.wire1[end], SymTraction::kLinkTolerance)) return true;
        span.RestOnPole(end, poles_[k]);
        return false;
      });
    }
  }

 private:
  std::vector<SymInclude*> poles_;
  std::vector<SymPoint> anchors_;
  EndGrid grid_;
};

}  // namespace

// ---- cantilevers ----

bool WrongCantilever(SymTraction& span, SymPoint* bOut, SymPoint* pOut) {
  const SymTraction* n = span.Neighbour(0);
  const SymInclude* pole = span.Pole(0);
  if (!n || !pole) return false;
  const SymPoint d1 = UnitXZ(span.wire1[0], span.wire1[1]);
  SymPoint d2 = UnitXZ(n->wire1[0], n->wire1[1]);
  if (span.NeighbourEnd(0) > 0) d2 = SymPoint(-d2.x, 0, -d2.z);
  SymPoint b(d1.x + d2.x, 0, d1.z + d2.z);
  const double lb = std::hypot(b.x, b.z);
  // The line runs straight through the pole: no side to point to.
  if (!(lb > 1e-12)) return false;
  b = SymPoint(b.x / lb, 0, b.z / lb);
  const double a = pole->Angle() * std::numbers::pi / 180;
  SymPoint p(-std::cos(a), 0, std::sin(a));
  const std::string t = plat::LowerCase1250(pole->GetParameter(0));
  if (!Has(t, "-3k") && !Has(t, "-3d")) return false;
  if (Has(t, "/l-") || Has(t, "/l+") || Has(t, "/-l")) p = SymPoint(-p.x, 0, -p.z);
  if (Has(t, "-3k")) p = SymPoint(-p.x, 0, -p.z);
  if (bOut) *bOut = b;
  if (pOut) *pOut = p;
  return b.x * p.x + b.z * p.z < 0;
}

CantileverCheck CheckCantilevers(SymScenery& scenery, bool find) {
  CantileverCheck out;
  // Linked once for the whole walk, as a link of each span in list order would link them.
  LinkAllNeighbours(scenery);
  const SymList* spans = SpanList(scenery);
  for (int i = 0; spans && i < spans->Count(); ++i) {
    SymTraction* s = EntryAt<SymTraction>(*spans, i);
    if (!s || !s->IsActive()) continue;
    SymPoint b, p;
    if (!WrongCantilever(*s, &b, &p)) continue;
    ++out.count;
    if (!find) continue;
    SymInclude* pole = s->Pole(0);
    std::string text = pole->GetParameter(0);
    const std::string lower = plat::LowerCase1250(text);
    if (const size_t k = lower.find("3k"); k != std::string::npos)
      text[k + 1] = 'D';
    else if (const size_t d = lower.find("3d"); d != std::string::npos)
      text[d + 1] = 'K';
    pole->SetParameter(0, text);
    out.span = s;
    out.pole = pole;
    out.bisector = b;
    out.arm = p;
    break;
  }
  return out;
}

// ---- sections ----

SectionFinding FindUnorderedSection(SymScenery& scenery, int32_t& index) {
  SectionFinding out;
  LinkAllNeighbours(scenery);
  const SymList* spans = SpanList(scenery);
  const int count = spans ? spans->Count() : 0;
  if (index >= count || index < 0) index = 0;
  for (int i = index; i < count; ++i) {
    SymTraction* s = EntryAt<SymTraction>(*spans, i);
    if (!s) continue;
    int type = 0;
    if (const SymTraction* n = s->Neighbour(0)) type = s->NeighbourEnd(0) == 0 ? 1 : n->thirdByte != s->thirdByte ? 3 : 0;
    if (type == 0)
      if (const SymTraction* n = s->Neighbour(1))
        type = s->NeighbourEnd(1) == 1 ? 2 : n->thirdByte != s->thirdByte ? 4 : 0;
    if (type == 0) continue;
    out.span = s;
    out.type = type;
    index = i + 1;
    break;
  }
  return out;
}

SectionFinding FindUnfastenedSpan(SymScenery& scenery, int32_t& index) {
  SectionFinding out;
  const SymList* spans = SpanList(scenery);
  const int count = spans ? spans->Count() : 0;
  if (index >= count || index < 0) index = 0;
  // Only the poles matter here: each span looked at finds its own through the index.
  const PoleIndex poles(scenery);
  for (int i = index; i < count; ++i) {
    SymTraction* s = EntryAt<SymTraction>(*spans, i);
    if (!s) continue;
    poles.Link(*s);
    const int finding = !s->Pole(0) ? 1 : !s->Pole(1) ? 2 : 0;
    if (finding == 0) continue;
    out.span = s;
    out.type = finding;
    index = i + 1;
    break;
  }
  return out;
}

int OrderSection(SymTraction& span) {
  int reversed = 0;
  for (int i = 0; i < 2; ++i) {
    SymTraction* p = &span;
    int steps = 0;
    do {
      p->LinkNeighbours();
      SymTraction* q = p->Neighbour(i);
      // A neighbour touching with the end on the same side runs the other way.
      if (q && q != &span && p->NeighbourEnd(i) == i) {
        q->Reverse();
        ++reversed;
      }
      p = q;
      ++steps;
    } while (p && p != &span && steps <= kOrderSteps);
  }
  return reversed;
}

// ---- carrier heights ----

namespace {

// The table's key of a pole file: lower case, '/' between folders, as the catalogue keeps it.
std::string PoleKey(const SymInclude& pole) {
  std::string key = plat::LowerCase1250(pole.Name());
  for (char& c : key)
    if (c == '\\') c = '/';
  return key;
}

// The catalogue's table has these fields; one format serves both.
constexpr const char* kTableFields =
    "C120PLIK,C20PACZKA,C4REV,L1OK,N1LEN,C1WIRES,C1ANCHOR,C12PARAM,N3ANGLE,N6.3H,N6.3V,N6.3H0,N6.3V0,"
    "N6.3H1,N6.3V1,C40TEXDIR,N4TAG1,N4TAG2,N4TAG3,N4TAG4,N4TAG5,C120OPIS";

}  // namespace

CarrierCorrection CorrectCarrierHeights(SymScenery& scenery, const std::string& tableName) {
  CarrierCorrection out;
  std::error_code ec;
  const std::filesystem::path file = plat::Root().ResolveUser(tableName);
  DBFile table;
  if (!std::filesystem::exists(file, ec)) {
    // A root without "o-vk45" gets it, as the catalogue's download would make it.
    plat::MakeFolders(file.parent_path(), ec);
    out.created = table.Create(tableName, kTableFields);
    if (!out.created) out.error = table.LastError();
    return out;
  }
  if (!table.Open(tableName, dbReadWrite)) {
    out.error = table.LastError().empty() ? tableName : table.LastError();
    return out;
  }
  const int plik = table.FieldIndex("PLIK"), ok = table.FieldIndex("OK"), v0 = table.FieldIndex("V0"),
            v1 = table.FieldIndex("V1");
  if (plik < 0 || ok < 0 || v0 < 0 || v1 < 0) {
    out.error = tableName + ": PLIK, OK, V0, V1?";
    table.Close();
    return out;
  }
  // The catalogue's index serves here too; a table without a usable one is searched row by row.
  const bool indexed = table.SetIndex(true, "PLIK,PARAM") && table.IndexHasField("PLIK");
  auto find = [&](const std::string& key) {
    if (indexed && table.IndexReady()) return table.LocateFirst("PLIK", key);
    for (int32_t r = 1; r <= table.RecordCount(); ++r) {
      table.Go(r);
      if (table.Failed()) return false;
      std::string k = table.GetString(plik);
      while (!k.empty() && k.back() == ' ') k.pop_back();
      if (k == key) return true;
    }
    return false;
  };
  const SymList* spans = SpanList(scenery);
  const PoleIndex poles(scenery);
  for (int i = 0; spans && i < spans->Count() && out.error.empty(); ++i) {
    SymTraction* s = EntryAt<SymTraction>(*spans, i);
    if (!s || !s->IsActive()) continue;
    poles.Link(*s);
    bool changed = false;
    for (int end = 0; end < 2; ++end) {
      const SymInclude* pole = s->Pole(end);
      if (!pole) continue;
      const std::string key = PoleKey(*pole);
      std::string other = key;
      for (char& c : other)
        if (c == '/') c = '\\';
      if (find(key) || (other != key && find(other))) {
        if (!table.GetBool(ok)) continue;
        const double h = table.GetFloat(v1) - table.GetFloat(v0);
        if (!std::isfinite(h)) continue;
        if (std::fabs(s->wire2[end].y - s->wire1[end].y - h) > 0.002) {
          s->wire2[end].y = s->wire1[end].y + h;
          changed = true;
          ++out.corrected;
        }
        continue;
      }
      if (table.Failed()) {
        out.error = table.LastError();
        break;
      }
      if (!table.Append(1)) {
        out.error = table.LastError();
        break;
      }
      table.SetString(plik, key);
      table.SetBool(ok, false);
      table.SetFloat(v1, s->wire2[end].y - s->wire1[end].y);
      ++out.added;
      if (indexed) table.Reindex();
    }
    if (changed) {
      s->MarkModified();
      s->UpdateGeometry();
    }
  }
  if (!table.Close() && out.error.empty()) out.error = table.LastError();
  return out;
}

// ---- section insulators ----

int RecomputeInsulators(SymScenery& scenery, SymInclude** last) {
  int count = 0;
  if (last) *last = nullptr;
  const SymList* spans = SpanList(scenery);
  const SymList* includes = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr;
  if (!spans || !includes) return 0;
  // The insulator poles, in list order, and a grid over their places.
  std::vector<SymInclude*> poles;
  std::vector<SymPoint> places;
  bool gridBuilt = false;
  EndGrid grid;
  for (int i = 0; i < spans->Count(); ++i) {
    SymTraction* s = EntryAt<SymTraction>(*spans, i);
    if (!s || !s->IsActive() || std::string(s->powerSource) != "*") continue;
    const SymPoint e1 = s->wire1[0], e2 = s->wire1[1];
    // "At most 1.8 m" as the file wrote it: far from the origin a written 1.8 differs in its
    // last bits once the ends are subtracted.
    if (!(std::hypot(e2.x - e1.x, e2.z - e1.z) <= kInsulatorSpan + 1e-9)) continue;
    if (!gridBuilt) {
      for (int k = 0; k < includes->Count(); ++k) {
        auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(k));
        if (!inc || inc->IsConverted() || !inc->IsActive() || !IsPoleInclude(*inc)) continue;
        if (!Has(plat::LowerCase1250(inc->Name()), "izosek")) continue;
        poles.push_back(inc);
        places.push_back(inc->Position());
      }
      grid.Build(places, kInsulatorReach);
      gridBuilt = true;
    }
    s->LinkNeighbours();
    const SymPoint m((e1.x + e2.x) / 2, (e1.y + e2.y) / 2, (e1.z + e2.z) / 2);
    SymInclude* insulator = nullptr;
    grid.ForEachNear(m, [&](size_t k) {
      if (!(std::hypot(places[k].x - m.x, places[k].z - m.z) < kInsulatorReach)) return true;
      insulator = poles[k];
      return false;
    });
    if (last) *last = insulator;
    if (!insulator) continue;
    SymPoint a, b;
    if (!FarEnd(*s, 0, a) || !FarEnd(*s, 1, b)) continue;
    const double g = SymPoint::Distance(m, a), ab = SymPoint::Distance(a, b);
    if (!(ab > 0) || !std::isfinite(g)) continue;
    const double theta = std::atan2(b.z - a.z, b.x - a.x), slope = (b.y - a.y) / ab;
    const SymPoint dir(std::cos(theta), slope, std::sin(theta));
    const SymPoint mm(a.x + g * dir.x, a.y + g * dir.y, a.z + g * dir.z);
    if (SymPoint::Distance(insulator->Position(), mm) > 0.001) {
      insulator->MoveTo(mm);
      // Through the identity transform, so that the parameters keep the new heading too.
      insulator->SetAngle(theta * 180 / std::numbers::pi);
      insulator->Transform(SymTransform(0, 0, 0, 0, 0, 1));
    }
    for (int end = 0; end < 2; ++end) {
      const double e = end == 0 ? -0.5 : 0.5;
      const SymPoint q(mm.x + e * dir.x, mm.y + e * dir.y, mm.z + e * dir.z);
      if (!(SymPoint::Distance(s->wire1[end], q) > 0.001)) continue;
      s->wire1[end] = q;
      s->wire2[end] = SymPoint(q.x, q.y + 0.6, q.z);
      if (SymTraction* n = s->Neighbour(end)) {
        const int ne = s->NeighbourEnd(end) & 1;
        n->wire1[ne] = q;
        n->wire2[ne] = SymPoint(q.x, mm.y + 0.6, q.z);
        if (n->secondReal <= 0.61) n->secondReal = ((n->wire2[1 - ne].y - n->wire1[1 - ne].y) + 0.6) * 0.5;
        n->MarkModified();
        n->UpdateGeometry();
      }
      s->secondReal = 0.6;
      s->visible = 0;
      s->MarkModified();
      s->UpdateGeometry();
      ++count;
    }
  }
  return count;
}

}  // namespace viewer
