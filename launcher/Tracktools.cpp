/*
 * Walks a scenery's track list and either edits tracks in place or turns what it finds into text,
 * such as buffer stop includes and signal bindings. The editing passes follow a joint through
 * LinkByCode, whose result names the neighbour and the code of its touching end, and they mark
 * moved tracks as modified. The binding functions form a round trip: SaveSignalBindings writes
 * what SignalBindingText composes, and LoadSignalBindings feeds the same file to
 * ApplySignalBindings. File names are resolved against the root before anything is written or
 * read. LiniaDumpText stands apart and touches no scenery, only the bytes it is given.
 */
#include "launcher/Tracktools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "launcher/Scenerylist.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Sympoint.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "store/Binclass.h"

namespace launcher {

namespace {

bool FinitePoint(const SymPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A folder element that keeps a name inside its folder.
bool PlainElement(std::string_view e) {
  // A colon is refused because Windows reads it as a drive or stream separator, so "c:" does not
  // pass as a folder name.
  return !e.empty() && e != "." && e != ".." && e.find(':') == std::string_view::npos;
}

// Splits at '\' and '/'; false when an element would leave the folder or is empty.
bool PlainElements(std::string_view name, std::vector<std::string_view>& out) {
  // The elements are views into `name`, so `name` must outlive `out`. After a refusal `out` may
  // still hold the elements accepted before it.
  out.clear();
  size_t from = 0;
  while (true) {
    // A separator at the end leaves one last empty element, so "a\" is refused just like "a\\b"
    // with its doubled separator; an empty name fails on the first pass.
    const size_t cut = name.find_first_of("\\/", from);
    const std::string_view e = name.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from);
    if (!PlainElement(e)) return false;
    out.push_back(e);
    if (cut == std::string_view::npos) return true;
    from = cut + 1;
  }
}

// The end point of a track by link code (0..3).
SymPoint EndPoint(const SymTrack& t, int32_t code) { return t.Point((code & 3) + 1); }

constexpr std::string_view kBindingFile = "SEMAFORY.TXT";
// A binding file beyond this is no binding file.
constexpr uint64_t kMaxBindingBytes = uint64_t{256} << 20;

}  // namespace

std::vector<std::string> TriangleLayerItems() {
  // An empty name for layer 0x30 is the sign that the table has not been built yet.
  if (store::LayerNames[0x30].empty()) store::BuildLayerNames();
  std::vector<std::string> items;
  for (int n = 0; n <= 6; ++n) items.push_back("0x3" + std::to_string(n) + ": " + store::LayerNames[size_t(0x30 + n)]);
  return items;
}

// ---- buffer stops ----

std::vector<std::string> NullstopLines(const SymList& tracks) {
  std::vector<std::string> lines;
  for (SymTrack* t : TracksOf(tracks)) {
    if (t->IsFullyConnected()) continue;
    const bool sw = t->IsSwitch();
    // End 1, end 2, then the branch end: the end's point, its control vector, the other end.
    struct End {
      int32_t code;
      int point, vector, other;
    };
    // Link codes are not point numbers: the branch has code 3, ends at point 4 and starts at point
    // 3, so its chord runs to point 3 and not to point 1.
    static constexpr End kEnds[] = {{0, 1, 1, 2}, {1, 2, 2, 1}, {3, 4, 4, 3}};
    for (const End& e : kEnds) {
      // The branch row is the last one, so leaving the loop here skips nothing else.
      if (e.code == 3 && !sw) break;
      if (t->LinkByCode(e.code).track) continue;
      const SymPoint p = t->Point(e.point);
      const SymPoint v = t->Vector(e.vector);
      // The control vector is an offset from its point and gives the heading directly. Without one
      // the chord to the other end stands in: an end at (0,0,0) with its partner at (0,0,50) gets
      // d = (0,0,50).
      SymPoint d = v;
      if (!IsNonZero(v)) {
        d = t->Point(e.other);
        d.Subtract(p);
      }
      // A stop needs a heading: an end with no direction on the ground (or no numbers) gets none.
      if (!FinitePoint(p) || !FinitePoint(d) || (d.x == 0 && d.z == 0)) continue;
      // With x as the first argument the angle counts from the z axis towards x: d = (0,0,1) gives
      // 0 and d = (1,0,0) gives 90. trunc cuts towards zero, so -45.7 becomes -45.
      const double degrees = std::trunc(std::atan2(d.x, d.z) * 57.29577951308232);
      const char* kind = t->kind == symtrack::Road ? "road" : t->kind == symtrack::River ? "river" : "track";
      lines.push_back(std::string("include nullstop/") + kind + ".inc none " + FormatPoint(p) + " " +
                      std::to_string(static_cast<int>(degrees)) + " 0 0 end");
    }
  }
  return lines;
}

std::string NullstopFileName(const std::string& sceneryFileName) {
  std::string_view name = sceneryFileName;
  // One leading folder goes, deeper ones stay: "scenery\abc\x.scn" becomes "abc\x.scn" and in the
  // end "scenery\nullstop\abc\x.inc".
  if (const size_t slash = name.find_first_of("\\/"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string base(name);
  if (const size_t dot = base.rfind('.'); dot != std::string::npos)
    base.resize(dot + 1);
  else
    base += '.';
  base += "inc";
  std::vector<std::string_view> parts;
  if (!PlainElements(base, parts)) return {};
  // Joining the parts with '\' turns any '/' of the given name into the separator that
  // WriteNullstopFile expects in its prefix.
  std::string out = "scenery\\nullstop";
  for (std::string_view p : parts) (out += '\\') += p;
  return out;
}

bool WriteNullstopFile(const std::string& fileName, const std::vector<std::string>& lines, std::string* error) {
  const auto file = plat::Root().Resolve(fileName);
  // The empty name NullstopFileName returns for a refusal lacks the prefix, so it ends here as an
  // error message and no folder is made.
  if (!file || !plat::StartsWithNoCase1250(fileName, "scenery\\nullstop\\")) {
    if (error) *error = "Niedozwolona nazwa pliku: "_cp.data() + fileName;
    return false;
  }
  std::error_code ec;
  plat::MakeFolders(file->parent_path(), ec);
  if (ec) {
    if (error) *error = "Nie utworzono folderu "_cp.data() + plat::ShownPathName(file->parent_path()) + ": " + ec.message();
    return false;
  }
  std::string text;
  // The last line gets its CR LF too, and an empty list gives an empty text.
  for (const std::string& line : lines) (text += line) += "\r\n";
  return plat::WriteFileAtomic(*file, text, error);
}

// ---- track repairs ----

int PullJoinedEnds(const SymList& tracks) {
  int marked = 0;
  for (SymTrack* t : TracksOf(tracks)) {
    if (!t->IsActive() || t->IsSwitch()) continue;
    // Codes 0 and 1 are ends 1 and 2, hence code + 1 as the point number. A switch is passed over
    // as the track being edited but is still reached as a neighbour, where its own point stays
    // put.
    for (int32_t code = 0; code < 2; ++code) {
      const SymTrack::Link l = t->LinkByCode(code);
      SymTrack* n = l.track;
      if (!n) continue;
      const SymPoint mine = t->Point(code + 1), theirs = EndPoint(*n, l.code);
      if (!FinitePoint(mine) || !FinitePoint(theirs)) continue;
      if (n->IsSwitch()) {
        t->Point(code + 1) = theirs;
      } else {
        // Ends at x = 10.0 and x = 10.2 both move to 10.1. When the neighbour's turn comes, the
        // two points already agree, so the mean changes nothing and the comparison below leaves
        // this track alone.
        SymPoint mean = mine;
        mean.x = (mine.x + theirs.x) / 2;
        mean.y = (mine.y + theirs.y) / 2;
        mean.z = (mine.z + theirs.z) / 2;
        t->Point(code + 1) = mean;
        if (!(theirs == mean)) {
          n->Point((l.code & 3) + 1) = mean;
          n->MarkModified();
        }
      }
    }
    // Marked whether or not an end moved, so the count is of tracks visited, not of tracks
    // displaced.
    t->MarkModified();
    ++marked;
  }
  return marked;
}

RoadRepair RepairRoads(const SymList& tracks, double tolerance) {
  RoadRepair out;
  std::vector<SymTrack*> roads;
  for (SymTrack* t : TracksOf(tracks))
    if (t->kind == symtrack::Road) roads.push_back(t);
  // Joining has to come first: the height pass below walks the links, including those just made.
  out.links = JoinAllTracks(roads, true, tolerance, true);
  for (SymTrack* t : roads) {
    // Heights flow one way, from a road with "$" in its node name to one without. Two marked roads
    // therefore leave each other alone, and so do two unmarked ones.
    if (t->NodeName().find('$') == std::string_view::npos) continue;
    for (int32_t code = 0; code < 2; ++code) {
      const SymTrack::Link l = t->LinkByCode(code);
      SymTrack* n = l.track;
      if (!n || n->kind != symtrack::Road || n->NodeName().find('$') != std::string_view::npos) continue;
      const int nEnd = l.code == 0 ? 1 : 2;
      const double y = t->Point(code + 1).y;
      // A height that is no number is not passed on. Equal heights are skipped, which keeps
      // untouched neighbours unmarked and the count limited to real changes.
      if (!std::isfinite(y) || n->Point(nEnd).y == y) continue;
      SymPoint p = n->Point(nEnd);
      p.y = y;
      n->Point(nEnd) = p;
      n->MarkModified();
      ++out.heights;
    }
  }
  return out;
}

int FixCants(const SymList& tracks) {
  int changed = 0;
  for (SymTrack* t : TracksOf(tracks)) {
    if (t->kind != symtrack::Normal || t->IsStraight()) continue;
    const double r1 = t->Cant(1), r2 = t->Cant(2);
    if (r1 == 0 && r2 == 0) continue;
    const SymPoint p1 = t->point1, p2 = t->point2, v1 = t->vector1;
    // The cross product of chord and first control vector on the ground tells the side of the
    // curve. With p1 = (0,0,0), v1 = (0,0,30) and p2 = (10,0,100), s = 10*30 - 100*0 = 300, so
    // cants must not be positive and 0.05 becomes -0.05. With p2.x = -10, s is -300 and they must
    // not be negative.
    const double s = (p2.x - p1.x) * v1.z - (p2.z - p1.z) * v1.x;
    if (std::isnan(s)) continue;  // no side to tell
    const bool negative = s >= 0;
    bool any = false;
    for (int end = 1; end <= 2; ++end) {
      const double r = t->Cant(end);
      // A cant of 0 fails both comparisons and stays, so a curve with one flat end has just the
      // other end corrected. Only the sign changes, not the size.
      if (negative ? r > 0 : r < 0) {
        t->SetCant(end, -r);
        any = true;
      }
    }
    if (any) {
      t->MarkModified();
      ++changed;
    }
  }
  return changed;
}

int FixSwitchTemplates34m(const SymList& tracks) {
  int changed = 0;
  for (SymTrack* t : TracksOf(tracks)) {
    if (!t->IsSwitch()) continue;
    const SymPoint p1 = t->point1, p2 = t->point2, p4 = t->Point(4);
    const double cx = p2.x - p1.x, cz = p2.z - p1.z;
    const double chord = std::sqrt(cx * cx + cz * cz);
    // Stated as a negated range so that a chord that is no number fails as well. Passing it also
    // proves the ground coordinates of points 1 and 2 finite, which leaves the branch end to be
    // tested on its own.
    if (!(chord >= 33.5 && chord <= 34.5) || !FinitePoint(p4)) continue;
    // c and s form the unit direction from point 1 to point 2; the template's lengths are laid
    // along it and across it, so the switch keeps its bearing.
    const double phi = std::atan2(cz, cx), c = std::cos(phi), s = std::sin(phi);
    // The sign l keeps the branch on its side. For a main line along x (c = 1, s = 0) and a branch
    // end at z = p1.z - 2, the product is 2*34 = 68, l is 1 and the new end lies at p1.z - 1.92,
    // the same side as before.
    const double l = (p4.x - p1.x) * cz - (p4.z - p1.z) * cx > 0 ? 1.0 : -1.0;
    // Each point and vector is copied before its x and z are replaced, so the heights stay as they
    // were. Point 1 is the fixed origin: a chord of 33.8 m moves point 2 by 0.2 m along the line.
    SymPoint e2 = p2;
    e2.x = p1.x + 34 * c;
    e2.z = p1.z + 34 * s;
    t->point2 = e2;
    SymPoint v3 = t->Vector(3);
    v3.x = 11.336367 * c;
    v3.z = 11.336367 * s;
    t->Vector(3) = v3;
    SymPoint v4 = t->Vector(4);
    // This vector has the same length as v3, about 11.336, but points back from the branch end
    // into the switch.
    v4.x = -11.26364025 * c - 1.28203963 * s * l;
    v4.z = -11.26364025 * s + 1.28203963 * c * l;
    t->Vector(4) = v4;
    SymPoint e4 = p4;
    e4.x = p1.x + 33.927261545 * c + 1.9246053025 * s * l;
    e4.z = p1.z + 33.927261545 * s - 1.9246053025 * c * l;
    t->Point(4) = e4;
    t->Radius2() = 300;
    t->MarkModified();
    t->UpdateGeometry();
    // The tracks joined at the moved ends keep their joints: their touching end follows.
    for (int32_t code : {1, 3}) {
      // End 1 did not move, so only the joints at codes 1 and 3, that is points 2 and 4, need
      // attention.
      const SymTrack::Link l = t->LinkByCode(code);
      SymTrack* n = l.track;
      // A switch joined to itself is left out, or the points just placed would be pulled onto each
      // other.
      if (!n || n == t) continue;
      const SymPoint to = t->Point(code + 1);
      SymPoint at = n->Point((l.code & 3) + 1);
      // The template moves nothing vertically, so the neighbour keeps its own height at the joint.
      at.x = to.x;
      at.z = to.z;
      n->Point((l.code & 3) + 1) = at;
      if (!n->HasBranch()) n->FitToNeighbours(0);
      n->MarkModified();
      n->UpdateGeometry();
    }
    ++changed;
  }
  return changed;
}

// ---- signal bindings ----

int BindSignalsByEvents(SymScenery& scenery) {
  SymList* list = scenery.List(symtype::Track);
  if (!list) return 0;
  int bound = 0;
  for (SymTrack* t : TracksOf(*list))
    for (int end = 1; end <= 2; ++end)
      if (!t->Event(end).empty() && t->LinkEventInclude(t->Event(end), end - 1)) ++bound;
  // Counts bindings and not tracks, so one track with both events bound adds 2.
  return bound;
}

std::string SceneryFolderOf(const std::string& sceneryFileName) {
  const std::string shortName = SceneryShortName(sceneryFileName);
  // The short name must be a single element, because SaveSignalBindings and LoadSignalBindings
  // accept exactly two parts, as in "scenery\td".
  if (!PlainElement(shortName) || shortName.find_first_of("\\/") != std::string::npos) return {};
  return "scenery\\" + shortName;
}

std::string SignalBindingText(const SymScenery& scenery) {
  std::string text;
  const SymList* list = scenery.List(symtype::Include);
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* inc = dynamic_cast<SymInclude*>(list->ObjectAt(i));
    // ApplySignalBindings uses the same limit, so writing and reading agree on which includes take
    // part.
    if (!inc || inc->Count() <= 2) continue;
    text += inc->Word(1);
    text += '=';
    // An unbound include still gets its line, "name=" with nothing behind it, which binds nothing
    // when read back.
    if (const SymItem* t = inc->Track()) text += t->Name();
    text += "\r\n";
  }
  return text;
}

bool SaveSignalBindings(const SymScenery& scenery, const std::string& folder, std::string* error) {
  std::vector<std::string_view> parts;
  if (!plat::StartsWithNoCase1250(folder, "scenery\\") || !PlainElements(folder, parts) || parts.size() != 2) {
    if (error) *error = "Niedozwolony folder scenerii: "_cp.data() + folder;
    return false;
  }
  const auto dir = plat::Root().Resolve(folder);
  const auto file = plat::Root().Resolve(folder + "\\" + std::string(kBindingFile));
  if (!dir || !file) {
    if (error) *error = "Niedozwolony folder scenerii: "_cp.data() + folder;
    return false;
  }
  std::error_code ec;
  plat::MakeFolders(*dir, ec);
  if (ec) {
    if (error) *error = "Nie utworzono folderu "_cp.data() + folder + ": " + ec.message();
    return false;
  }
  return plat::WriteFileAtomic(*file, SignalBindingText(scenery), error);
}

int ApplySignalBindings(SymScenery& scenery, std::string_view text) {
  SymList* includes = scenery.List(symtype::Include);
  SymList* tracks = scenery.List(symtype::Track);
  if (!includes || !tracks) return 0;
  // The first line of a name holds; names compare without case.
  std::unordered_map<std::string_view, std::string_view, plat::NoCaseHash1250, plat::NoCaseEqual1250> lines;
  lines.reserve(static_cast<size_t>(includes->Count()));
  plat::EachNameValueLine(text, [&](std::string_view name, std::string_view value, std::string_view) {
    // emplace leaves an existing key untouched, which is what lets the first line win. The map
    // stores views rather than copies, so it must not outlive the text.
    lines.emplace(name, value);
  });
  int bound = 0;
  for (int i = 0; i < includes->Count(); ++i) {
    auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(i));
    // A binding the include already has is kept; the text only fills gaps.
    if (!inc || inc->Count() <= 2 || inc->Track()) continue;
    const auto it = lines.find(inc->Word(1));
    if (it == lines.end() || it->second.empty()) continue;
    // A name is looked up in the track index, never taken as a path.
    auto* t = dynamic_cast<SymTrack*>(tracks->ObjectOf(it->second));
    if (!t) continue;
    inc->SetTrack(t);
    ++bound;
  }
  return bound;
}

bool LoadSignalBindings(SymScenery& scenery, const std::string& folder, int* bound) {
  // Zeroed before the first check, so the caller finds a defined count on each way out.
  if (bound) *bound = 0;
  std::vector<std::string_view> parts;
  if (!plat::StartsWithNoCase1250(folder, "scenery\\") || !PlainElements(folder, parts) || parts.size() != 2)
    return false;
  const auto file = plat::Root().Resolve(folder + "\\" + std::string(kBindingFile));
  std::error_code ec;
  if (!file || !std::filesystem::is_regular_file(*file, ec)) return false;
  std::string text;
  // The answer tells whether the file exists, not whether it could be used: one that is unreadable
  // or over the limit still gives true, with 0 bound, and the caller does not fall back to events.
  if (!plat::ReadWholeFile(*file, text, nullptr, kMaxBindingBytes)) return true;
  const int n = ApplySignalBindings(scenery, text);
  if (bound) *bound = n;
  return true;
}

// ---- the ATS 2009 polyline dump ----

std::string LiniaDumpText(std::string_view bytes) {
  // Two head words and 100 lines of six make 602 words; the 603rd is stepped over by the record
  // length, so the second record starts at byte 2412.
  constexpr size_t kWord = 4, kRecordWords = 603;
  auto word = [&](size_t at) {
    uint32_t w = 0;
    // Going through unsigned char keeps a byte such as 0xFF from being sign-extended into the
    // higher bits. The bytes 01 02 00 00 give 0x0201, which is 513.
    for (size_t i = 0; i < kWord; ++i) w |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return w;
  };
  auto integer = [&](size_t at) { return std::to_string(static_cast<int32_t>(word(at))); };
  auto real = [&](size_t at) {
    const uint32_t w = word(at);
    float f = 0;
    // Copying the bits reads them as a float without breaking the aliasing rules, which a pointer
    // cast would.
    std::memcpy(&f, &w, sizeof f);
    return plat::FormatFloat("0.####", f);
  };
  std::string out;
  for (size_t record = 0; record + 2 * kWord <= bytes.size(); record += kRecordWords * kWord) {
    out += integer(record) + "\r\n" + integer(record + kWord) + "\r\n";
    for (size_t k = 0, at = record + 2 * kWord; k < 100; ++k, at += 6 * kWord) {
      // Testing the whole 24 bytes up front lets the readers index without checks of their own. An
      // input of 32 bytes gives the two head lines and one full line.
      if (at + 6 * kWord > bytes.size()) return out;
      out += real(at) + "," + real(at + kWord) + "," + real(at + 2 * kWord) + "," + integer(at + 3 * kWord) + "," +
             integer(at + 4 * kWord) + "," + integer(at + 5 * kWord) + "\r\n";
    }
  }
  return out;
}

}  // namespace launcher
