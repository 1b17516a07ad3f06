// The error checker's signal, fouling-point, pole and wire checks.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/Errorcheck.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Links.h"

namespace editor {

using store::StorePoint;
using store::VsfRecord;
using namespace plat::literals;

namespace {

bool IsSignal(VsfRecord* r) { return store::IsSignalOfType(r, -1); }
int SignalType(VsfRecord* r) { return r->kind & 7; }
bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Removes the first occurrence only and leaves the text alone when the part is missing.
void EraseFirst(std::string& text, std::string_view part) {
  if (size_t at = text.find(part); at != std::string::npos) text.erase(at, part.size());
}

// A file name as the signal checks compare it: lower case.
std::string FileName(VsfRecord* file) { return plat::LowerCase1250(NameOf(file)); }

// Clearing the lowest bit lets layers 0xA8 and 0xA9 both pass. No record gives false, so callers
// may use b after a true result.
bool OnGantry(VsfRecord* b) { return b && (b->Layer() & 0xFE) == 0xA8; }

}  // namespace

// Works in two passes: the first groups the signals by the controller they name, the second judges
// each signal by the size of its group and by its own link. Without the grouping every signal
// would need a scan of its own.
int ErrorChecker::CheckSignalControl(const CheckArgs&) {
  int count = 0;
  // Signals by the signal they name as their controller, in slot order.
  std::unordered_map<uint32_t, std::vector<VsfRecord*>> controlled;
  Scan([&](VsfRecord* t) {
    // A value below kSlotBytes names no slot from 1 upwards. The low seven bits are cleared so
    // that the key equals the controller's IdOfRecord.
    if (IsSignal(t) && t->word96 >= store::kSlotBytes) controlled[t->word96 & ~0x7Fu].push_back(t);
  });
  Scan([&](VsfRecord* r) {
    if (!IsSignal(r)) return;
    VsfRecord* c = store::RecordById(r->word96);
    const auto found = controlled.find(store::IdOfRecord(r));
    const size_t k = found == controlled.end() ? 0 : found->second.size();
    if (k > 1) {
      // One fault for the group, however many lines it takes.
      Add(NameOf(r) + " ma więcej powiązań niż 1: "_cp.data() + std::to_string(k), r);
      for (VsfRecord* t : found->second)
        Add(NameOf(t) + " ma wspólnika w sterowaniu "_cp.data() + NameOf(r), t);
      ++count;
    }
    const int type = SignalType(r);
    // Type 5 may control one other signal or none, so only the group test above applies to it.
    if (type == 5) return;
    // Types 6 and 7 must be named by some other signal's link, while the types below 5 must not
    // hold a link to an existing record themselves.
    if (type >= 6) {
      if (k == 0) {
        Add(NameOf(r) + " nie ma sterowania przez inny sygnalizator", r);
        ++count;
      }
    } else if (c) {
      Add(NameOf(r) + " niby steruje " + TextOf(c), r);
      ++count;
    }
  });
  return Finish(count, "Źle połączone semafory: "_cp);
}

// Compares a signal with the one its word96 names, first by direction and then by distance, so a
// pair facing apart gets no second line for being far off.
int ErrorChecker::CheckDependentSignals(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!IsSignal(r)) return;
    VsfRecord* c = store::RecordById(r->word96);
    if (!c) return;
    const double a = r->angle, b = c->angle;
    // The sum equals cos(a - b), negative when the directions differ by more than a quarter turn.
    // Angles 0 and 2 radians give about -0.42 and are listed.
    if (std::cos(a) * std::cos(b) + std::sin(a) * std::sin(b) < 0) {
      Add(NameOf(r) + " oraz " + NameOf(c) + " nie są widoczne od tej samej strony"_cp.data(), r);
      ++count;
    } else if (store::PointDistance2D(r->Control1(), c->Control1()) > 18022400) {
      Add(NameOf(r) + " oraz " + NameOf(c) + " są zbyt odległe"_cp.data(), r);
      ++count;
    }
  });
  return Finish(count, "Źle ustawiona sygnalizacja: "_cp);
}

// Checks the signal's base against its file name, where an "h" or "bb" speaks for a gantry. A
// signal with a base can collect two faults, one for the base and one for the name.
int ErrorChecker::CheckGantrySignals(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!IsSignal(r) || SignalType(r) < 4) return;
    VsfRecord* base = store::RecordById(r->baseLink);
    std::string f = FileName(store::RecordById(r->word84));
    // "_shp" contains an "h" of its own, so it has to go before the search for the gantry letter.
    EraseFirst(f, "_shp");
    EraseFirst(f, "_to");
    if (base) {
      if (!OnGantry(base)) {
        Add(TextOf(r) + " powinien być przyklejony do obiektu typu 0xA8/0xA9"_cp.data(), r);
        ++count;
      }
      // FileName has already lowered the case, so an "H" in the name is found too. A missing file
      // reads as "none", which has no "h", and so gets the suggestion.
      if (!Has(f, "h")) {
        Add("Dla " + TextOf(r) + " sugerowane użycie \"H\" w nazwie INC"_cp.data(), r);
        ++count;
      }
    } else if (Has(f, "h") || Has(f, "bb")) {
      Add(TextOf(r) + " nie przyklejony do bramki", r);
      ++count;
    }
  });
  return Finish(count, "Błędy przyklejania sygnalizatów: "_cp);
}

// Goes from the signal to its track and on to the track's isolation. Only an isolation name with
// "@" matters; the signal's name and its plate's name are then tested separately and can count
// twice.
int ErrorChecker::CheckShuntingPlates(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!IsSignal(r) || SignalType(r) != 5) return;
    VsfRecord* track = store::NameRecordOf(r);
    VsfRecord* isolation = track ? store::RecordById(track->word80) : nullptr;
    if (!isolation) return;
    const std::string section = NameOf(isolation);
    if (!Has(section, "@")) return;
    std::vector<std::string> names{NameOf(r)};
    if (VsfRecord* plate = store::RecordById(r->word88)) names.push_back(NameOf(plate));
    for (const std::string& name : names) {
      const size_t dash = name.find('-');
      // The search begins at the dash, so "A-m2" is listed while "Am-2" is not.
      if (dash == std::string::npos || !Has(std::string_view(name).substr(dash), "m")) continue;
      Add(TextOf(r) + " z manewrami na torze z izolacją szlakową "_cp.data() + section, r);
      ++count;
    }
  });
  return Finish(count, "Błędy w tabliczkach semaforów: "_cp);
}

// Compares the marks after the dash, in the plate's name and in the signal's own, with the letters
// of the file name. The two names are judged separately, so one signal may be listed twice.
int ErrorChecker::CheckSignalIndices(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!IsSignal(r) || SignalType(r) != 5) return;
    VsfRecord* file = store::RecordById(r->word84);
    if (!file) return;
    std::string f = FileName(file);
    const std::string prefix = f.substr(0, 2);
    if (prefix != "ss" && prefix != "zs" && prefix != "ms") return;
    // "ss5k" is shorthand for the full set of chambers.
    if (f.compare(0, 4, "ss5k") == 0) f = "ss5zpcpb" + f.substr(4);
    f.erase(0, 2);
    if (size_t bb = f.find("bb"); bb != std::string::npos) f[bb + 1] = 'h';
    // Either group of letters satisfies the rule for the marks 2, 3 and 4.
    const bool z = Has(f, "zcp") || Has(f, "pcp");
    std::vector<std::string> names;
    if (VsfRecord* plate = store::RecordById(r->word88)) names.push_back(NameOf(plate));
    names.push_back(NameOf(r));
    for (const std::string& name : names) {
      const size_t dash = name.find('-');
      if (dash == std::string::npos) continue;
      const std::string t = name.substr(dash + 1);
      bool report;
      // A bare "m" needs only a "b" in the file name; the rules on 2, 3 and 4 are not applied to
      // it.
      if (t == "m") {
        report = !Has(f, "b");
      } else {
        // The rules run both ways: a mark needs its letters and "-z" or "-p" needs its mark. For
        // file "ss5zcpb-z", "A-3m" passes every clause, while "A-2m" is reported because "-z" is
        // there without a 3.
        report = (Has(t, "m") && !Has(f, "b")) || ((Has(t, "2") || Has(t, "3") || Has(t, "4")) && !z) ||
                 (Has(t, "3") && !Has(f, "-z") && !Has(f, "-pz")) ||
                 (Has(t, "4") && !Has(f, "-p") && !Has(f, "-zp")) ||
                 ((Has(f, "-z") || Has(f, "-pz")) && !Has(t, "3")) ||
                 ((Has(f, "-p") || Has(f, "-zp")) && !Has(t, "4"));
      }
      if (report) {
        Add(TextOf(r) + " ma niezgodne indeksy z komorami", r);
        ++count;
      }
    }
  });
  return Finish(count, "Błędy w indeksach semaforów: "_cp);
}

// The signal's name up to "_" must equal the name, up to its first dot, of a gradeline on the
// track's chain. "L1_12" therefore agrees with "L1.3", both being cut to "L1".
int ErrorChecker::CheckBlockSignalNames(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!IsSignal(r) || (SignalType(r) != 7 && SignalType(r) != 4)) return;
    std::string n = NameOf(r);
    const size_t underscore = n.find('_');
    if (underscore == std::string::npos) {
      Add(TextOf(r) + " powinna zawierać podkreślenie"_cp.data(), r);
      ++count;
      return;
    }
    n.resize(underscore);
    VsfRecord* track = store::NameRecordOf(r);
    if (!track || !store::IsPathSegment(track)) {
      Add(TextOf(r) + (track ? " błędnie przyklejone"_cp.data() : " nie połączony z torem"_cp.data()), r);
      ++count;
      return;
    }
    // The name compared last belongs to this signal's own walk.
    std::string g;
    std::unordered_set<VsfRecord*> seen;
    for (VsfRecord* grade = store::NameRecordOf(track); grade && store::IsLevelLine(grade);
         grade = store::NeighbourAtStart(grade)) {
      // A looped chain from a file: the walk ends without a line.
      if (!seen.insert(grade).second || seen.size() > size_t(store::kMaxChainSteps)) return;
      // Only marked gradelines and the one that starts the chain are compared; the others are
      // passed over. The first match ends the work without a line.
      if (store::IsLevelLineMarked(grade) || grade->end1Link < store::kSlotBytes) {
        g = NameOf(grade);
        if (size_t dot = g.find('.'); dot != std::string::npos) g.resize(dot);
        if (g == n) return;
      }
    }
    Add(TextOf(r) + " nie spójne z niweletą ("_cp.data() + g + ")", r);
    ++count;
  });
  return Finish(count, "Nazwa SBL nie spójna z niweletą: "_cp);
}

// Here the category's mask is applied to the whole kind, not to the layer as in the checks below.
int ErrorChecker::CheckAxisOffset(const CheckArgs& a) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if ((r->kind & a.mask) != a.value) return;
    VsfRecord* file = store::RecordById(r->word84);
    if (!file || !Has(NameOf(file), "rezonator")) return;
    const int sign = r->value < 0 ? -1 : 1;
    // The record's offset, signed by its side, and the file's own offset must cancel out. With a
    // negative value, 1450 and a file offset of 1500 give 50, shown as 0.05 m; a value of zero
    // counts as positive.
    const int d = sign * r->I16At(80) + file->I16At(44);
    if (d == 0) return;
    Add(NameOf(r) + " jest odsunięty od osi toru o "_cp.data() + plat::FormatFloat("0.0##", d * 0.001) + "m",
        r);
    ++count;
  });
  return Finish(count, "Rezonatory nie w osi toru: ");
}

// The parent and the base are tested independently, so one record can be listed and counted twice.
int ErrorChecker::CheckParentAndBase(const CheckArgs& a) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if ((r->Layer() & a.mask) != a.value) return;
    VsfRecord* parent = store::NameRecordOf(r);
    if (!parent || !store::IsPathSegment(parent)) {
      Add(NameOf(r) + " - nieprawidłowy nadrzędny"_cp.data(), r);
      ++count;
    }
    VsfRecord* base = store::BaseRecordOf(r);
    if (!base || !store::IsPathSegment(base)) {
      Add(NameOf(r) + " - nieprawidłowy bazowy"_cp.data(), r);
      ++count;
    }
  });
  return Finish(count, "Źle ustawione "_cp.data() + std::string(a.word) + ": ");
}

int ErrorChecker::CheckDistanceFromParent(const CheckArgs& a) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if ((r->Layer() & a.mask) != a.value) return;
    VsfRecord* parent = store::NameRecordOf(r);
    if (!parent) return;
    // The sum is made in 64 bits so that a very large length cannot wrap. A parent of length 10000
    // allows 18192 units.
    const int64_t limit = int64_t(parent->length) + 8192;
    // Both ends must be out of reach, since an object beside one end of a long track is naturally
    // far from the other.
    if (store::PointDistance2D(r->Control1(), parent->End1()) > limit &&
        store::PointDistance2D(r->Control1(), parent->End2()) > limit) {
      Add(NameOf(r) + " jest zbyt daleko od " + NameOf(parent), r);
      ++count;
    }
  });
  return Finish(count, "Zbyt odległe "_cp.data() + std::string(a.word) + ": ");
}

// Takes the vector between control point 2 and end 2 of two successive poles as their wire
// directions and compares them. The line names and carries the following pole, not the one being
// scanned.
int ErrorChecker::CheckWireDirection(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!store::IsPole(r) || r->Layer() >= 0x88 || (r->end2Link & 0x7E) != 0) return;
    VsfRecord* n = store::NeighbourAtEnd(r);
    if (!n) return;
    const double wx = store::Dx(r->End2(), r->Control2()), wy = store::Dy(r->End2(), r->Control2());
    const double vx = store::Dx(n->End2(), n->Control2()), vy = store::Dy(n->End2(), n->Control2());
    // This test must come before the angle test, because the sine is as small for a nearly
    // reversed wire as for a straight one.
    if (wx * vx + wy * vy < 0) {
      Add(NameOf(n) + " jest w przeciwną stronę niż poprzedni "_cp.data() + NameOf(r), n);
      ++count;
      return;
    }
    const double w = std::hypot(wx, wy), v = std::hypot(vx, vy);
    if (w == 0 || v == 0) return;
    // The cross product divided by both lengths is the sine of the angle between the wires. At 40
    // degrees it is 0.64 and passes, at 50 degrees 0.77 and is listed.
    if (std::fabs(wx * vy - wy * vx) / w / v > 0.7) {
      Add(NameOf(n) + " ma za duży kąt do "_cp.data() + NameOf(r), n);
      ++count;
    }
  });
  return Finish(count, "Błędny kierunek drutu: "_cp);
}

// Records without a base link are left out. OnGantry also refuses a missing base, so `base` can be
// used after that test.
int ErrorChecker::CheckGantryPoles(const CheckArgs& a) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if ((r->Layer() & a.mask) != a.value || r->baseLink == 0) return;
    VsfRecord* base = store::BaseRecordOf(r);
    if (!OnGantry(base)) {
      Add(NameOf(r) + " błędnie przyklejony do czegoś"_cp.data(), r);
      ++count;
      return;
    }
    const double angle = base->angle;
    if (!std::isfinite(angle)) return;  // a gantry without a direction has no axis to stand on
    StorePoint foot = r->Control1();
    // The two lines cross at a right angle, one through the gantry's point and one through the
    // pole's, so `foot` is where the pole ought to stand. When no crossing is found the pole is
    // passed over.
    if (!store::IntersectNormalLines(foot, base->Control1(), r->Control1(), angle,
                                     angle + std::numbers::pi / 2))
      return;
    const int32_t d = store::PointDistance2D(r->Control1(), foot);
    // Up to three store units are accepted as rounding.
    if (d <= 3) return;
    Add(NameOf(r) + " nie jest w osi bramki o " + plat::FormatFloat("0.0###m", d / store::kUnitsPerMetre), r);
    ++count;
  });
  return Finish(count, "Źle przyklejone "_cp.data() + std::string(a.word) + ": ");
}

int ErrorChecker::CheckWireHeight(const CheckArgs& a) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if ((r->Layer() & a.mask) != a.value) return;
    VsfRecord* parent = store::NameRecordOf(r);
    if (!parent) return;
    // The height is taken above the parent segment at the object's own place, so gradients in the
    // track do not distort it.
    double h =
        (double(r->Control1().z) - store::HeightOnSegmentAt(parent, r->Control1())) / store::kUnitsPerMetre;
    // A lamp 4.20 above the track is judged, and printed, as 4.98.
    if (r->Layer() == 0x8E) h += 0.78;  // a lamp's light hangs lower than a contact wire
    if (h < 4.78) {
      Add(NameOf(r) + " jest zbyt nisko (" + plat::FormatFloat("0.0#m)", h), r);
      ++count;
    } else if (h > 6.51) {
      Add(NameOf(r) + " jest zbyt wysoko (" + plat::FormatFloat("0.0#m)", h), r);
      ++count;
    }
  });
  return Finish(count, "Źle ustawione "_cp.data() + std::string(a.word) + ": ");
}

int ErrorChecker::CheckDoublePoles(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!store::IsPole(r) || r->count != 2) return;
    // NameOf gives "none" for a missing file, so a double pole without a file is listed as well.
    if (Has(NameOf(store::RecordById(r->word84)), "kotwa")) return;
    Add(NameOf(r) + " jest podwójnym bez kotwy"_cp.data(), r);
    ++count;
  });
  return Finish(count, "Słupy podwójne bez kotwy: "_cp);
}

// A missing or wrong file ends the checks on a pole, since the "void" rules read that file's text.
// The two rules for void poles are independent and may both count.
int ErrorChecker::CheckVoidPoles(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* r) {
    if (!store::IsPole(r)) return;
    VsfRecord* file = store::RecordById(r->word84);
    const std::string name = "Słup "_cp.data() + NameOf(r);
    if (!file) {
      Add(name + " nie ma ustawionego pliku INC", r);
      ++count;
      return;
    }
    // Besides 0x2008, the file's kind must match the pole's layer: layer 0x84 needs 0x2084.
    if (file->kind != 0x2008 && file->kind != 0x2000 + r->Layer()) {
      Add(name + " ma nieprawidłowy plik INC"_cp.data(), r);
      ++count;
      return;
    }
    // The full text is searched, not the name, so "void" after "//" counts too.
    if (!Has(TextOf(file), "void")) return;
    // The last pole of a chain has nothing at end 2 and a neighbour at end 1; either condition
    // broken puts it elsewhere.
    if (r->end2Link >= store::kSlotBytes || r->end1Link < store::kSlotBytes) {
      Add(name + " typu \"void\" nie jest na końcu listy"_cp.data(), r);
      ++count;
    }
    VsfRecord* track = store::NameRecordOf(r);
    if (track && !Has(NameOf(track), "*")) {
      Add(name + " typu \"void\" jest przy torze bez * w nazwie", r);
      ++count;
    }
  });
  return Finish(count, "Problematyczne słupy: "_cp);
}

}  // namespace editor
