// The export texts of tracks: the XML description of tracks and switches, the line export of
// tracks, switches and their signals, the comma-separated list line, and the look-up that ties a
// signal include to a track through an event name.
#include "scenery/Symtrackexport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// An attribute value between double quotes. Names come from the scenery text, so the characters
// that end or open markup are written as entities: a name cannot close the value or add an
// attribute or element of its own.
void AppendAttribute(std::string& out, std::string_view value) {
  out += '"';
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

// The word of the "dynamic" attribute: rail, road or river kinds.
const char* DynamicWord(uint8_t kind) {
  if (kind >= symtrack::Normal && kind <= symtrack::Turn) return "rail";
  if (kind == symtrack::Road || kind == symtrack::Cross) return "road";
  if (kind == symtrack::River || kind == symtrack::Tributary) return "sail";
  return "";
}

// One fragment from start S with vector a to end E with vector b: a Bezier piece when either
// vector is at least 0.01 m long, else a straight line.
void AppendFragment(std::string& out, const SymPoint& s, const SymPoint& a, const SymPoint& e,
                    const SymPoint& b) {
  if (a.LengthSquared() >= 0.0001 || b.LengthSquared() >= 0.0001) {
    out += "   <fragment type=\"bezier\">\n";
    out += FormatXmlPoint(s, "p1");
    out += FormatXmlPoint(a, "cp1");
    out += FormatXmlPoint(e, "p2");
    out += FormatXmlPoint(b, "cp2");
  } else {
    out += "   <fragment type=\"line\">\n";
    out += FormatXmlPoint(s, "p1");
    out += FormatXmlPoint(e, "p2");
  }
  out += "   </fragment>\n";
}

void AppendMainFragment(std::string& out, const SymTrack& t) {
  if (t.direction)
    AppendFragment(out, t.point1, t.vector1, t.point2, t.vector2);
  else
    AppendFragment(out, t.point2, t.vector2, t.point1, t.vector1);
}

// The next track of a numbered chain after `t`: through link B when its chain runs towards point
// 2, else link A; null at the chain's end. Group numbers grow strictly along the walk, so a ring
// of links ends it too.
const SymTrack* NextInChain(const SymTrack* t) {
  const SymTrack* p = t->LinkByCode(t->direction ? 1 : 0).track;
  if (!p || p == t || p->NodeName() != t->NodeName() || p->kind != t->kind || p->GroupNumber() <= t->GroupNumber())
    return nullptr;
  return p;
}

// The link by which a chain leaves its track at its start (`atStart`) or at its end.
SymTrack::Link ChainEndLink(const SymTrack* t, bool atStart) {
  const bool towardsPoint2 = t->direction != 0;
  return t->LinkByCode((atStart ? !towardsPoint2 : towardsPoint2) ? 1 : 0);
}

// Whether a connection reaches its partner's element at that element's end. A link code names
// the partner's own point; a chain, though, starts where it runs from, so at point 2 of a track
// laid against its chain the chain starts. A switch's element always starts at point 1.
bool ToElementEnd(const SymTrack::Link& l) {
  const bool pastPoint1 = l.code != symtrack::ToPoint1;
  return l.track && !l.track->HasBranch() && !l.track->direction ? !pastPoint1 : pastPoint1;
}

// Positions counted from 1 as the aspect rules state them; out of range is no match.
bool PairAt(const std::string& s, size_t pos, std::string_view pair) {
  return pos >= 1 && pos + 1 <= s.size() && s.compare(pos - 1, 2, pair) == 0;
}
void InsertAt(std::string& s, size_t pos, std::string_view text) {
  s.insert(std::min(pos - 1, s.size()), text);
}
int DigitAt(const std::string& s, size_t pos) {
  return pos >= 1 && pos <= s.size() && s[pos - 1] >= '0' && s[pos - 1] <= '9' ? s[pos - 1] - '0' : 0;
}

}  // namespace

std::string SymTrack::TwoPointText(const SymPoint& a, const SymPoint& b) {
  return FormatPoint3(a) + ' ' + FormatPoint3(b);
}

std::string SymTrack::FragmentXml(bool mainBranch) const {
  std::string out;
  if (mainBranch)
    AppendMainFragment(out, *this);
  else
    AppendFragment(out, Point(3), Vector(3), Point(4), Vector(4));
  return out;
}

std::string SymTrack::ConnectionXml(bool fromStart, const SymTrack* partner, bool toEnd) const {
  if (!partner) return "";
  std::string out = "   <connection from=";
  AppendAttribute(out, fromStart ? "start" : "end");
  out += " to=";
  AppendAttribute(out, partner->Name() + (toEnd ? ".end" : ".start"));
  out += "/>\n";
  return out;
}

namespace {

// The XML element of the chain that starts at `c`, or of a switch.
void AppendXmlElement(std::string& out, const SymTrack& c) {
  const char* dynamic = DynamicWord(c.kind);
  if (c.kind == symtrack::Normal || c.kind == symtrack::Road || c.kind == symtrack::River) {
    out += "  <track id=";
    AppendAttribute(out, c.NodeName());
    out += " type=\"static\" dynamic=";
    AppendAttribute(out, dynamic);
    out += ">\n";
    const SymTrack* last = &c;
    AppendMainFragment(out, c);
    for (const SymTrack* t = NextInChain(&c); t; t = NextInChain(t)) {
      AppendMainFragment(out, *t);
      last = t;
    }
    const SymTrack::Link& start = ChainEndLink(&c, true);
    out += c.ConnectionXml(true, start.track, ToElementEnd(start));
    const SymTrack::Link& end = ChainEndLink(last, false);
    out += c.ConnectionXml(false, end.track, ToElementEnd(end));
    out += "  </track>\n";
  } else if (c.kind == symtrack::Switch) {
    const SymTrack::Link l[4] = {std::as_const(c).LinkByCode(0), std::as_const(c).LinkByCode(1),
                                 std::as_const(c).LinkByCode(2), std::as_const(c).LinkByCode(3)};
    out += "  <track id=";
    AppendAttribute(out, c.NodeName());
    out += " type=\"switch\" dynamic=";
    AppendAttribute(out, dynamic);
    out += " default=\"1\">\n";
    out += "   <case state=\"1\">\n";
    // The connections of a switch are those of point 1 and point 2 whatever its direction flag
    // (a copied switch has it clear), so its main branch is written from point 1 as well.
    AppendFragment(out, c.point1, c.vector1, c.point2, c.vector2);
    out += c.ConnectionXml(true, l[0].track, ToElementEnd(l[0]));
    out += c.ConnectionXml(false, l[1].track, ToElementEnd(l[1]));
    out += "   </case>\n";
    out += "   <case state=\"2\">\n";
    AppendFragment(out, c.Point(3), c.Vector(3), c.Point(4), c.Vector(4));
    out += c.ConnectionXml(true, l[0].track, ToElementEnd(l[0]));
    out += c.ConnectionXml(false, l[3].track, ToElementEnd(l[3]));
    out += "   </case>\n";
    out += "  </track>\n";
  }
}

// The line of the signal that the event names, attached to the track end on the way; nothing
// when the event names none or the include's type has no line.
void AppendSignalLine(std::string& out, const SymTrack& track, std::string_view eventText, bool start,
                      int32_t number) {
  // The look-up attaches the include it finds to the track: the one change an export makes.
  SymInclude* inc = const_cast<SymTrack&>(track).LinkEventInclude(eventText, start ? 1 : 0);
  if (!inc || inc->Count() < 2) return;

  // Where along the chord the signal stands; by the track's end when its place does not read.
  double t = start ? 0 : 1;
  const SymPoint& p1 = track.point1;
  const double dx = track.point2.x - p1.x, dz = track.point2.z - p1.z;
  double px = 0, pz = 0;
  if (inc->Count() > 4 && (dx != 0 || dz != 0) && plat::StrictToDouble(inc->Word(2), px) &&
      plat::StrictToDouble(inc->Word(4), pz)) {
    px = static_cast<float>(px);
    pz = static_cast<float>(pz);
    const double along = ((px - p1.x) * dx + (pz - p1.z) * dz) / (dx * dx + dz * dz);
    if (!std::isnan(along)) t = std::clamp(along, 0.0, 1.0);
  }

  const std::string signalName(inc->Word(1));
  // The type, the aspect and the number of lights are spelt by the file's own name; the folder
  // it is included from has no part in them.
  std::string file = plat::UpperCase1250(inc->Word(0));
  const size_t slash = file.find_last_of("/\\");
  file.erase(0, slash == std::string::npos ? 0 : slash + 1);
  if (file == "SS3PKZ.INC") file = "PS3PZBK.INC";
  const std::string type = file.substr(0, 2);

  // The aspect text and the number of lights, from the file name's lower-case form.
  std::string m = plat::LowerCase1250(file);
  int n = DigitAt(m, 3);
  if (n == 0) {
    if (PairAt(m, 3, "l4")) InsertAt(m, 4, "3");
    if (PairAt(m, 3, "l3")) InsertAt(m, 5, "zpc");
    if (PairAt(m, 3, "l2")) InsertAt(m, 5, "zc");
    if (m.size() >= 3) m.erase(2, 1);
    n = DigitAt(m, 3);
  }
  if (n == 0) n = 2;
  m.erase(0, std::min<size_t>(3, m.size()));
  if (n == 5 || n == 6) {
    if (PairAt(m, n, "z-")) InsertAt(m, n, "-");
    if (PairAt(m, n, "-z")) ++n;
  }
  if (m.size() > static_cast<size_t>(n)) m.resize(n);
  if (file.find("W24") != std::string::npos) m += m.find('-') != std::string::npos ? "w" : "-w";

  // The number of the track line, the position along it, the end and the fixed 2.5 of every line.
  auto appendPlace = [&] {
    out += ' ';
    out += std::to_string(number);
    out += ' ';
    plat::AppendFloat(out, "0.000", t);
    out += start ? " 1" : " 0";
    out += " 2.5 ";
  };
  enum Tail { AspectSpeed, AspectTwenty, LightsSpeed };
  struct Rule {
    std::string_view type, word, code;
    Tail tail;
  };
  static constexpr Rule kRules[] = {
      {"SS", "signall", "1", AspectSpeed},  {"PS", "signall", "1", AspectSpeed},
      {"ZS", "signall", "1", AspectSpeed},  {"MS", "signall", "51", AspectTwenty},
      {"SB", "signall", "11", AspectSpeed}, {"TS", "signall", "31", AspectSpeed},
      {"SK", "signalm", "2", LightsSpeed},  {"TK", "signalm", "6", LightsSpeed},
  };
  for (const Rule& r : kRules) {
    if (type != r.type) continue;
    out += r.word;
    out += ' ';
    out += signalName;
    appendPlace();
    out += "0 ";
    out += r.code;
    out += ' ';
    out += r.tail == LightsSpeed ? std::to_string(n) : m;
    if (r.tail == AspectTwenty) {
      out += " 20";
    } else {
      out += ' ';
      plat::AppendFloat(out, "0", track.Velocity());
    }
    out += '\n';
    return;
  }
  if (type == "W9") {
    long long w = 40;
    if (inc->Count() <= 6 || !plat::StrictToInt(inc->Word(6), w) || w < std::numeric_limits<int32_t>::min() ||
        w > std::numeric_limits<int32_t>::max())
      w = 40;
    out += "sign";
    appendPlace();
    out += "5 " + std::to_string(w) + " 0\n";
  } else if (type == "W4") {
    out += "sign";
    appendPlace();
    out += "0 1 ";
    plat::AppendFloat(out, "0", track.Velocity());
    out += '\n';
  }
}

// The line of one track, written from point 1 to point 2 whatever its direction flag, and the
// lines of the signals its events name; the counter numbers the track lines.
void AppendTrackLine(std::string& out, const SymTrack& t, int32_t& counter) {
  out += "track";
  out += FormatExportPoint(t.point1);
  out += FormatExportControl(t.vector1, t.point1, t.point2);
  out += FormatExportControl(t.vector2, t.point2, t.point1);
  out += FormatExportPoint(t.point2);
  out += " -1 -1 0 0\n";
  AppendSignalLine(out, t, t.Event(1), true, counter);
  AppendSignalLine(out, t, t.Event(2), false, counter);
  ++counter;
}

// The line export of the chain that starts at `c`, or the line of a switch (not counted).
void AppendExportLines(std::string& out, const SymTrack& c, int32_t& counter) {
  if (c.kind == symtrack::Normal) {
    AppendTrackLine(out, c, counter);
    for (const SymTrack* t = NextInChain(&c); t; t = NextInChain(t)) AppendTrackLine(out, *t, counter);
  } else if (c.kind == symtrack::Switch) {
    out += "switch " + c.Name();
    out += FormatExportPoint(c.point1);
    out += FormatExportControl(c.vector1, c.point1, c.point2);
    out += FormatExportControl(c.vector2, c.point2, c.point1);
    out += FormatExportPoint(c.point2);
    out += FormatExportControl(c.Vector(4), c.Point(4), c.point1);
    out += FormatExportPoint(c.Point(4));
    out += " 1 -1 2000 0 0 0\n";
  }
}

}  // namespace

std::string SymTrack::XmlText() const {
  std::string out;
  AppendXmlElement(out, *this);
  return out;
}

std::string SymTrack::ExportLine(int32_t& counter) const {
  std::string out;
  AppendExportLines(out, *this, counter);
  return out;
}

std::string SymTrack::TrackExportLine(int32_t& counter) const {
  std::string out;
  AppendTrackLine(out, *this, counter);
  return out;
}

std::string SymTrack::SignalExportLine(std::string_view eventText, bool start, int32_t number) const {
  std::string out;
  AppendSignalLine(out, *this, eventText, start, number);
  return out;
}

SymInclude* SymTrack::LinkEventInclude(std::string_view eventText, int slot) {
  if (slot < 0 || slot > 2 || eventText.size() < 5) return nullptr;
  std::string_view key;
  if (EndsWith(eventText, "_shp")) {
    key = eventText.substr(0, eventText.size() - 4);
  } else {
    if (eventText.size() < 9) return nullptr;
    static constexpr std::string_view kInfoEnds[] = {"_sem_info", "_distinfo", "_stopinfo", "_syg_info",
                                                     "speedinfo"};
    bool info = false;
    for (std::string_view e : kInfoEnds) info = info || EndsWith(eventText, e);
    if (info) {
      key = eventText.substr(0, eventText.size() - 9);
      if (EndsWith(key, "_sem"))
        key.remove_suffix(4);
      else if (EndsWith(key, "_"))
        key.remove_suffix(1);
    } else if (eventText.substr(0, 9) == "lineinfo:") {
      key = eventText.substr(9);
    } else {
      return nullptr;
    }
  }
  if (!CurrentScenery || !CurrentScenery->HasLists()) return nullptr;
  const SymList* includes = CurrentScenery->List(symtype::Include);
  auto* inc = includes ? dynamic_cast<SymInclude*>(includes->ObjectOfName(key)) : nullptr;
  // The index keys pole and scenery includes by their position ("@x,z"); only an include whose
  // first parameter is the key is the one named.
  if (!inc || inc->Count() < 2 || !plat::EqualNoCase1250(inc->Word(1), key)) return nullptr;

  // One include hangs at one track end: the slot's former include and the include's former
  // track let go of each other, so neither keeps a link that outlives the other.
  if (SymInclude* old = Attached(slot); old && old != inc && old->Track() == this) old->SetTrack(nullptr);
  if (auto* before = dynamic_cast<SymTrack*>(inc->Track());
      before && (before != this || inc->Number() != slot))
    if (inc->Number() >= 0 && inc->Number() <= 2 && before->Attached(inc->Number()) == inc)
      before->SetAttached(inc->Number(), nullptr);
  inc->SetTrack(this);
  inc->SetNumber(slot);
  SetAttached(slot, inc);
  if (slot != 0 && NodeName() == "none") {
    SetNodeName(inc->Word(1));
    // The scenery's track index follows the new name.
    if (CurrentScenery->HasLists())
      if (SymList* tracks = CurrentScenery->List(symtype::Track)) tracks->Rekey(this, NodeName());
  }
  return inc;
}

std::string SymTrack::ListLine() const {
  auto partner = [this](int i) {
    return LinkByCode(i).track ? LinkByCode(i).track->Name() : std::string("-");
  };
  if (kind == symtrack::Normal)
    return "track " + Name() + ',' + partner(0) + ',' + partner(1) + ',' + TwoPointText(point1, point2) +
           "\r\n";
  if (kind == symtrack::Switch)
    return "switch " + Name() + ',' + partner(0) + ',' + partner(1) + ',' + partner(3) + ',' +
           TwoPointText(point1, point2) + ',' + TwoPointText(Point(3), Point(4)) + "\r\n";
  return "";
}

// ---------------------------------------------------------------------------------------------
// The exchange files

std::vector<SymTrackChain> CollectTrackChains(SymScenery& scenery) {
  std::vector<SymTrackChain> chains;
  SymList* index = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  if (!index) return chains;
  // Numbering renames tracks, and a renamed track moves in the index: walk the tracks as they
  // stood before.
  std::vector<SymTrack*> tracks;
  tracks.reserve(static_cast<size_t>(index->Count()));
  for (int i = 0; i < index->Count(); ++i)
    if (auto* t = dynamic_cast<SymTrack*>(index->ObjectAt(i))) tracks.push_back(t);
  std::unordered_set<std::string> taken;  // chain names without case, as the index compares them
  // A name once refused stays refused (it is a chain's, or a track's that will give its chain that
  // name), so the search for a name goes on where the last one of the same base ended: thousands
  // of tracks named "none" cost one look-up each, not one per chain named before.
  std::unordered_map<std::string, int> nextSuffix;
  for (SymTrack* t : tracks) {
    if (t->GroupNumber() != 0) continue;
    std::string candidate = t->Name();
    int& suffix = nextSuffix[plat::UpperCase1250(t->NodeName())];
    for (bool numbered = false;; numbered = true) {
      const bool refused = taken.count(plat::UpperCase1250(candidate)) ||
                           (numbered ? index->IndexOf(candidate) >= 0 : t->NodeName() == "none");
      if (!refused) break;
      if (numbered) ++suffix;
      candidate = t->Name() + std::to_string(suffix);
    }
    SymTrack* first = t->NumberNamedChain(candidate);
    taken.insert(plat::UpperCase1250(candidate));
    chains.push_back({candidate, first ? first : t});
  }
  std::sort(chains.begin(), chains.end(), [](const SymTrackChain& a, const SymTrackChain& b) {
    return plat::CompareNoCase1250(a.name, b.name) < 0;
  });
  return chains;
}

std::string TrackXmlFileText(const std::vector<SymTrackChain>& chains) {
  std::string out = "<scenery>\n <tracks>\n";
  for (const SymTrackChain& c : chains)
    if (c.first) AppendXmlElement(out, *c.first);
  out += " </tracks>\n</scenery>\n";
  return out;
}

std::string TrackUtrFileText(const std::vector<SymTrackChain>& chains) {
  std::string out;
  int32_t counter = 0;
  for (const SymTrackChain& c : chains)
    if (c.first) AppendExportLines(out, *c.first, counter);
  return out;
}

std::string TrackListFileText(const std::vector<SymTrackChain>& chains) {
  std::string out;
  for (const SymTrackChain& c : chains)
    if (c.first) out += c.first->ListLine();
  return out;
}

std::string IncludeIndexText(const SymScenery& scenery) {
  std::string out;
  if (const SymList* list = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr)
    for (int i = 0; i < list->Count(); ++i) out += list->TextAt(i) + "\r\n";
  return out;
}

void MakeTrackNamesUnique(SymScenery& scenery) {
  SymList* index = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  if (!index) return;
  // Names compare without case, as the index does.
  std::unordered_set<std::string> seen;
  int counter = 0;
  for (int i = 0; i < index->Count(); ++i) {
    auto* t = dynamic_cast<SymTrack*>(index->ObjectAt(i));
    if (!t) continue;
    while (seen.count(plat::UpperCase1250(t->NodeName()))) t->SetNodeName("a" + std::to_string(counter++));
    seen.insert(plat::UpperCase1250(t->NodeName()));
  }
}
