// Signals, signs and point objects of the scenery export, and the chainage marks of poles.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "convert/Eventtext.h"
#include "convert/Exporter.h"
#include "convert/Templates.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Texts.h"

namespace convert {

using plat::FormatFloat;
using store::VsfRecord;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadToDeg = 180.0 / kPi;
// The turn the simulator's files use; a little above 2 pi, kept so headings come out as before.
constexpr double kTurn = 6.28318530718;

bool Has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// Link 0 means no record, so callers need to test only the pointer.
VsfRecord* Linked(uint32_t link) { return link ? store::RecordById(link) : nullptr; }

// A stored float as a number to write: what is no number counts as 0.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// The parameter scheme a file record names (its word at +4); -1 without a file record.
long Scheme(const VsfRecord* file) { return file ? long(file->U32At(4)) : -1; }

// The first ".e3d" of a model name read as ".t3d": the simulator loads the text form.
void TextModelName(std::string& inc) {
  // Only the first match is changed, and the match is case sensitive: "dom.e3d" becomes "dom.t3d".
  size_t at = inc.find(".e3d");
  if (at != std::string::npos) inc[at + 1] = 't';
}

// The decimal text of v padded with "0" to 11 characters (a minus sign stays among the zeros).
std::string ChainageDigits(int64_t v) {
  // Eleven characters are the least that comes out, so DigitWords can index positions 2 to 5 of
  // the result without a length test.
  std::string text = std::to_string(v);
  if (text.size() < 11) text.insert(0, 11 - text.size(), '0');
  return text;
}
std::string DigitWords(const std::string& digits) {
  // In an 11-digit text position 5 counts the 100000s and position 2 the 100000000s. A chainage of
  // 12360000 with 50000 added is "00012410000" and gives "0 1 2 4".
  return std::string(1, digits[2]) + " " + digits[3] + " " + digits[4] + " " + digits[5];
}

}  // namespace

// Writes one statement into recordText. The place is point 1 moved by the file record's offsets,
// and the form is chosen in order: template, type, model file or layer, then the file's scheme.
// The type comes from SignalType, so one taken from the include file earlier in the run counts
// here.
void SceneryExporter::WriteSignal(VsfRecord* r) {
  VsfRecord* file = Linked(r->word84);
  const std::string name = OneWordName(store::GetObjectName(r)).Text();
  std::string inc = file ? store::GetObjectName(file) : std::string("W5.inc");
  // Leaves recordText as it was: a signal whose file is "none" writes nothing of its own.
  if (inc == "none") return;
  const bool isTemplate = Has(inc, "*");
  // Mending would turn the blanks inside a template into '_' and join its words, so a text with
  // '*' is kept as it is for the expansion.
  if (!isTemplate) inc = OneWordName(inc).Text();
  const long scheme = Scheme(file);
  const int type = SignalType(r);
  const store::StorePoint& p = r->points[1];
  const double east = p.x, north = p.y, height = p.z;

  const double heading = Finite(r->angle);
  // The quarter turn in the precision the heading is stored in: a heading kept as -pi/2 turns
  // to 0, not to a hair below it (which would be written as 360).
  double a = heading + double(float(kPi / 2));
  // The factor -0.001 turns the file's offsets from thousandths into written units and flips their
  // sign. With heading 0, a is a quarter turn and s is -0.001: an across of 2000 gives dx -2 and
  // lowers the written y by 2, while an along of 1000 gives dy 1 and lowers x by 1.
  const double s = std::sin(a) * -0.001, c = std::cos(a) * -0.001;
  double dx = 0, dy = 0, dz = 0;
  if (file) {
    const double across = file->I16At(44), along = file->I16At(48);
    if (across != 0 || along != 0) {
      dx = across * s + along * c;
      dy = across * c - along * s;
    }
    dz = file->I16At(46) * 0.001;
  }
  // A heading from a damaged store may be far below zero: one remainder in place of a long walk.
  if (a < 0) {
    // fmod keeps the sign, so the remainder lies between minus one turn and 0, and a single added
    // turn brings it into range.
    a = std::fmod(a, kTurn);
    if (a < 0) a += kTurn;
  }
  if (a > kTurn) a -= kTurn;
  // 8192 store units make one written unit, and the written x runs against east: an east of 81920
  // without an offset becomes -10. The height is written between x and y.
  const double x = -east / 8192 - dy, y = north / 8192 + dx, h = height / 8192 + dz;
  const double angle = a * kRadToDeg;

  VsfRecord* n88 = Linked(r->word88);
  // The word "none" holds the place of a missing link, so the fields after it keep their
  // positions.
  const std::string n88Name = n88 ? OneWordName(store::GetObjectName(n88)).Text() : std::string("none");
  // The two words are written either as hundredths (250 gives 2.5) or, for type 1 without scheme
  // 2, as the raw integers i92 and i94.
  const std::string p92 = plat::FloatToStr(r->I16At(92) * 0.01), p94 = plat::FloatToStr(r->I16At(94) * 0.01);
  const std::string i92 = std::to_string(r->I16At(92)), i94 = std::to_string(r->I16At(94));
  const std::string& suffix = appendedText;
  // Each pattern ends in a blank, so the four fields come out separated and the next word can
  // follow directly.
  auto place = [&](const char* xyh, const char* headingPattern) {
    return FormatFloat(xyh, x) + FormatFloat(xyh, h) + FormatFloat(xyh, y) +
           FormatFloat(headingPattern, angle);
  };
  const std::string head = "include " + inc + " " + name + " ";
  std::string& t = recordText;

  if (isTemplate) {
    // The expansion is given the point in store units, not the x, h and y worked out above.
    t = ExpandIncludeTemplate("include " + inc + " end\r\n", name, -east, height, north, angle, 0, 0);
  } else if (type == 1) {
    t = head + place("0.### ", "0.#### ") + (scheme == 2 ? p92 + " " + p94 : "0 0 " + i92 + " " + i94) +
        " end" + suffix + "\r\n\r\n";
  } else if (type == 2 && scheme == 5) {
    // A sign at a track leans with it: its slope along and its cant across.
    double x5 = -east / 8192 - dy, h5 = height / 8192, y5 = north / 8192 + dx;
    // Without a linked track the sign stands upright: no slope, no cant and the up vector (0, 1,
    // 0).
    double slope = 0, cant = 0, ux = 0, uh = 1, uy = 0;
    if (VsfRecord* track = Linked(r->nameLink)) {
      // With a length of 0 atan2 would turn any height difference into a right angle, so the slope
      // stays 0. A difference of 82 over a length of 8200 gives 0.01 radians, written as about
      // 0.573 degrees.
      if (track->length != 0)
        slope = std::atan2(double(track->I32At(64)) - double(track->I32At(28)), double(track->length));
      // The signs of the two values tell the sides apart; when they agree the cant is turned
      // round. The flip from bit 0 of the track's kind is separate, so the two together cancel
      // out.
      const bool sameSide = (track->value < 0) == (r->value < 0);
      if (store::IsPathSegment(track) && store::IsCurveKind(track)) {
        VsfRecord* base = Linked(track->baseLink);
        const double cantBase = base ? base->U16At(116) : 0;
        if (base && cantBase != 0 && base->Bytes()[112] != 0) {
          // The quotient is used directly as an angle in radians: 150 over a base of 1500 gives
          // 0.1, about 5.7 degrees. The test above keeps a base of 0 out of the division.
          cant = base->Bytes()[112] / cantBase;
          if (track->kind & 1) cant = -cant;
          if (sameSide) cant = -cant;
          // The projection works on a copy, because p is the sign's stored point and must not
          // move.
          store::StorePoint onTrack = p;
          store::ProjectOntoSegment(track, onTrack, nullptr, false);
          // Half the base width, signed by the track's kind, leads from the projected point to the
          // reference point beside the axis. The factor in s and c also brings w from thousandths
          // to written units.
          double w = cantBase * 0.5;
          if (track->kind & 1) w = -w;
          const double rx = -double(onTrack.x) / 8192 - w * c, rh = double(onTrack.z) / 8192,
                       ry = double(onTrack.y) / 8192 + w * s;
          const double d = std::sqrt((x5 - rx) * (x5 - rx) + (h5 - rh) * (h5 - rh) + (y5 - ry) * (y5 - ry));
          // The sign is raised by what the cant lifts at its distance from the reference point: a
          // cant of 0.1 at a distance of 2 on level track adds about 0.2.
          h5 += std::fabs(std::sin(cant)) * d * std::cos(slope);
        } else {
          // Without usable base data the cant is the mean of the two end bytes in tenths of a
          // degree: 30 and 50 give 80 * pi / 3600, which is 4 degrees, with the sign turned. The
          // lift then uses a fixed arm of 0.75, about 0.052 here.
          cant = -(track->end1Byte + track->end2Byte) * kPi / 3600;
          if (sameSide) cant = -cant;
          h5 += std::cos(slope) * std::fabs(std::sin(cant)) * 0.75;
        }
      }
      ux = std::sin(slope);
      uh = std::cos(slope);
    }
    if (cant != 0) {
      uy = std::sin(cant);
      // The up vector of a sign tilted both ways; level straight track keeps (0, 1, 0).
      uh = std::cos(slope) * std::cos(cant);
    }
    // The file's height offset goes along the tilted up vector, which is why h5 starts without dz
    // while h already has it. On level track without cant only h5 changes.
    if (file && file->I16At(46) != 0) {
      x5 += dz * ux;
      h5 += dz * uh;
      y5 += dz * uy;
    }
    t = head + FormatFloat("0.#### ", x5) + FormatFloat("0.#### ", h5) + FormatFloat("0.#### ", y5) +
        FormatFloat("0.##### ", angle) + FormatFloat("0.##### ", slope * kRadToDeg) +
        FormatFloat("0.##### ", cant * kRadToDeg) + n88Name + " end" + suffix + "\r\n\r\n";
  } else if (type == 2) {
    t = head + place("0.#### ", "0.#### ") + p92 + " " + p94 + " " + n88Name + " end" + suffix + "\r\n\r\n";
  } else if ((type == 0 || type == 3) && Has(inc, ".t3d")) {
    // The model test comes before the layer and scheme tests, so a ".t3d" file is written as a
    // node whatever its scheme. Only ".t3d" counts here; ".e3d" is not renamed for these types.
    t = "node -1 0 " + name + " model " + FormatFloat("0.###", x) + " " + FormatFloat("0.###", h) + " " +
        FormatFloat("0.###", y) + " " + FormatFloat("0.####", angle) + " " + inc + " " + n88Name +
        " endmodel" + suffix + "\r\n\r\n";
  } else if ((type == 0 || type == 3) && r->Layer() == 0x95) {
    t = head + place("0.### ", "0.#### ") + n88Name + " end" + suffix + "\r\n\r\n";
  } else if (type == 0 || type == 3) {
    // These texts stop at "end" without a line end; the suffix and the line breaks are added once
    // after the switch.
    switch (scheme) {
      case 1:
        t = head + place("0.#### ", "0.#### ") + "end";
        break;
      case 9:
        t = head + place("0.#### ", "0.#### ") + n88Name + " end";
        break;
      case 11:
        // The linked name replaces the signal's own, so the shared head, which already holds the
        // own name, cannot be used.
        t = "include " + inc + " " + (n88 ? n88Name : name) + " " + place("0.#### ", "0.#### ") + "end";
        break;
      case 2:
        t = head + place("0.#### ", "0.#### ") + p92 + " " + p94 + " end";
        break;
      default: {
        // The last field is the linked name, else the part after the last '_' ("Km_12" gives
        // "12"), else the stored number at +100.
        std::string q;
        if (n88)
          q = n88Name;
        else if (size_t u = name.rfind('_'); u != std::string::npos)
          q = name.substr(u + 1);
        else
          q = plat::FloatToStr(Finite(r->F32At(100)));
        t = head + place("0.### ", "0.#### ") + p92 + " " + p94 + " " + q + " end";
      }
    }
    t += suffix + "\r\n\r\n";
  } else {
    // Types 4 to 7: the file name's base and a short name of the signal.
    std::string base = name, shortName;
    // Must come before the tests for ".t3d" below, so that a file given as ".e3d" is written as a
    // model node too.
    TextModelName(inc);
    VsfRecord* linked = nullptr;
    // A type 4 signal uses its link at +88 only for "wk" files and models; types 5 to 7 take it
    // whatever the file.
    if (inc.rfind("wk", 0) == 0 || Has(inc, ".t3d")) linked = n88;
    if (type >= 5) {
      // Without a dash find gives npos and the whole name stays: "B-12" gives "B" and "B" stays
      // "B".
      base = base.substr(0, base.find('-'));
      linked = n88;
      // A missing file record has scheme -1, not 0, so it needs its own test to use the linked
      // name.
      if (n88 && (!file || scheme == 0)) {
        shortName = n88Name;
      } else {
        size_t u = name.rfind('_');
        shortName = u == std::string::npos ? name : name.substr(u + 1);
      }
      // Drops one to three leading "I" before "Sp": "IISp2" becomes "Sp2". Other prefixes, such as
      // "IVSp2", stay.
      if (shortName.rfind("IIISp", 0) == 0)
        shortName.erase(0, 3);
      else if (shortName.rfind("IISp", 0) == 0)
        shortName.erase(0, 2);
      else if (shortName.rfind("ISp", 0) == 0)
        shortName.erase(0, 1);
    } else {
      shortName = name;
    }
    const std::string linkedName = linked ? n88Name : std::string();
    if (Has(inc, ".t3d")) {
      t = "node -1 0 " + name + " model " + FormatFloat("0.###", x) + " " + FormatFloat("0.###", h) + " " +
          FormatFloat("0.###", y) + " " + FormatFloat("0.###", angle) + " " + inc + " " +
          (linked ? linkedName : shortName) + " endmodel\r\n\r\n";
    } else if (scheme == 7) {
      t = "include " + inc + " " + base + " " + place("0.### ", "0.#### ") + shortName + " " +
          (linked ? linkedName : std::string("none")) + " end\r\n\r\n";
    } else {
      // This last field comes from the link at +96, not from the one at +88 used in the other
      // forms.
      t = "include " + inc + " " + base + " " + place("0.### ", "0.#### ") + shortName + " " +
          LinkedObjectText(r) + " end" + suffix + "\r\n\r\n";
    }
  }
}

// Works like WriteSignal for objects that stand on their own: the file record gives the include
// name, the height offset and the scheme, and the record linked at +88 gives the object's name and
// base size. A template is tried first, then a model, then the schemes, and the scaled form takes
// what is left.
void SceneryExporter::WritePointObject(VsfRecord* r) {
  VsfRecord* file = Linked(r->word84);
  // A link to a record of another layer counts as no file: the default name applies, the height
  // offset is 0 and the scheme is -1.
  if (file && file->Layer() != 0x20) file = nullptr;
  std::string inc = file ? store::GetObjectName(file) : std::string("sk1.inc");
  const int layer = r->Layer();
  const std::string ownName = OneWordName(store::GetObjectName(r)).Text();

  std::string obj;
  VsfRecord* n88 = Linked(r->word88);
  double baseWidth = 0, baseDepth = 0;
  if (n88) {
    // Base sizes of 0 would divide the scale ratios by zero: 1 m stands for them (the record
    // stays as it is).
    baseWidth = n88->I32At(20) ? n88->I32At(20) : 1000;
    baseDepth = n88->I32At(24) ? n88->I32At(24) : 1000;
    // Layer 0xA3 is written under its own name even when a record is linked; the base size still
    // comes from the link.
    obj = layer == 0xA3 ? ownName : OneWordName(store::GetObjectName(n88)).Text();
  } else if (layer == 0xA3) {
    obj = ownName;
  }
  // An empty word would cost the statement a field and shift the ones after it.
  if (obj.empty()) obj = "none";

  double a = std::isfinite(r->angle.Get()) ? double(r->angle.Get()) : 0.0;
  const double dz = file ? file->I16At(46) * 0.001 : 0;
  // The quarter turn goes one way for layers 0xA1 and 0xA9 and the other way for the rest: a
  // stored angle of 0 is written as 90 for those two and as 270 otherwise.
  a += layer == 0xA1 || layer == 0xA9 ? kPi / 2 : -kPi / 2;
  // Brings a sum below minus half a turn back by one turn: an angle of -2 gives -3.571, then
  // 2.712, which is about 155.4 degrees.
  if (!(a >= -kPi)) a += kTurn;

  const store::StorePoint& p = r->points[1];
  const double east = p.x, north = p.y, height = p.z;
  const std::string place = FormatFloat("0.#### ", -east / 8192) +
                            FormatFloat("0.#### ", height / 8192 + dz) + FormatFloat("0.#### ", north / 8192);
  const double hd = std::fmod(a * kRadToDeg + 360, 360);
  const double w = Finite(r->F32At(100)), d = Finite(r->F32At(104));
  const long scheme = Scheme(file);
  std::string& t = recordText;

  if (Has(inc, "*")) {
    // A template that is only a file name is wrapped into a whole statement; one that already says
    // "include" or names no ".inc" is expanded as it stands.
    if (Has(inc, ".inc") && !Has(inc, "include")) inc = "include " + inc + " end";
    t += ExpandIncludeTemplate(inc, obj, -east, height, north, a * kRadToDeg, w, 0) + "\r\n";
    return;
  }
  // Mending waits until the template case is done, since a template needs its blanks.
  inc = OneWordName(inc).Text();
  TextModelName(inc);
  const std::string sizes = FormatFloat("0.### ", w) + FormatFloat("0.### ", d);
  if (Has(inc, ".t3d")) {
    // A model node carries the object's own name first and the linked name as its last field.
    t = "node -1 0 " + ownName + " model " + place + FormatFloat("0.#### ", hd) + inc + " " + obj +
        " endmodel\r\n\r\n";
  } else if (scheme == 16) {
    t = "include " + inc + " " + place + FormatFloat("0.##### ", hd) + FormatFloat("0.### ", w) +
        "end\r\n\r\n";
  } else if (scheme == 17) {
    t = "include " + inc + " " + place + FormatFloat("0.##### ", hd) + obj + " end\r\n\r\n";
  } else if (scheme == 11) {
    t = "include " + inc + " " + obj + " " + place + FormatFloat("0.#### ", hd) + "end\r\n\r\n";
  } else if (scheme == 10) {
    t = "include " + inc + " " + ownName + " " + place + FormatFloat("0.#### ", hd) + obj + " " +
        FormatFloat("0.##### ", w) + "end\r\n\r\n";
  } else if (scheme == 12 || (layer >= 0xA4 && layer <= 0xA7)) {
    // The layer test stands behind schemes 16, 17, 11 and 10, so those keep their own form on
    // layers 0xA4 to 0xA7 as well.
    t = "include " + inc + " " + obj + " " + place + FormatFloat("0.#### ", hd) + sizes + "end\r\n\r\n";
  } else {
    // The scale of the object against its base size.
    const double sw = n88 ? w / (baseWidth * 0.001) : 0, sd = n88 ? d / (baseDepth * 0.001) : 0;
    t = "include " + inc + " " + obj + " " + place + FormatFloat("0.#### ", hd) + sizes +
        FormatFloat("0.### ", sw) + FormatFloat("0.### ", sd) + "end\r\n\r\n";
  }
}

// Writes the pole's own statement, then its chainage marks, then the wires from it. Poles and
// wires are separate options, and the names "novis" and "s0" suppress only the pole and its marks,
// so the wires hanging on such a pole are still written.
void SceneryExporter::WritePole(VsfRecord* r) {
  const std::string poleName = store::GetObjectName(r);
  std::string& t = recordText;
  if (options.poles && poleName != "novis" && poleName != "s0") {
    VsfRecord* file = Linked(r->word84);
    if (file && file->Layer() != 0x20) file = nullptr;
    std::string second = r->word88 ? store::GetObjectName(store::RecordById(r->word88)) : std::string();
    second = second.empty() ? std::string("none") : OneWordName(second).Text();
    const std::string inc = file ? store::GetObjectName(file) : std::string("none");

    double head = Finite(r->angle) - kPi / 2;
    // The file record may turn its model by an angle of its own, kept in the word at +50.
    if (file) head += store::AngleOf12Bits(file->U16At(50));
    if (!(head >= -kPi)) head += kTurn;
    // The direction towards the neighbouring pole of a pole free at one end.
    double dir = 0;
    // A link word below 128 holds no record, only the low seven bits. A pole open at its end looks
    // back to the one before, a pole open at its start looks ahead, and a pole linked at both ends
    // keeps the direction 0.
    VsfRecord* neighbour = r->end2Link < 128   ? store::NeighbourAtStart(r)
                           : r->end1Link < 128 ? store::NeighbourAtEnd(r)
                                               : nullptr;
    if (store::IsPole(neighbour)) {
      const double d1 = double(neighbour->points[2].x) - double(r->points[2].x);
      const double d2 = double(neighbour->points[2].y) - double(r->points[2].y);
      // East goes first into atan2, so the angle is counted from north: a neighbour due east gives
      // 90 degrees, written as 270, and one due west gives -90, written as 90. Two poles on the
      // same spot have no direction and keep 0.
      if (d1 != 0 || d2 != 0) dir = std::atan2(d1, d2);
    }
    // Adding 360 before the remainder keeps headings down to -360 degrees from coming out
    // negative.
    const double hd = std::fmod(head * kRadToDeg + 360, 360), dd = std::fmod(360 - dir * kRadToDeg, 360);
    auto place = [](const store::StorePoint& p) {
      return FormatFloat("0.#### ", -double(p.x) / 8192) + FormatFloat("0.#### ", double(p.z) / 8192) +
             FormatFloat("0.#### ", double(p.y) / 8192);
    };
    const store::StorePoint& p1 = r->points[1];
    const long scheme = Scheme(file);
    if (inc == "none") {
      // No model: nothing of the pole's own.
    } else if (Has(inc, "*")) {
      t = ExpandIncludeTemplate("include " + inc + " end\r\n", second, -double(p1.x), double(p1.z),
                                double(p1.y), head * kRadToDeg, r->I16At(122) * 0.001, 0);
    } else if (scheme == 15) {
      // Schemes 15 and 17 and files under "tr/" are placed at point 2, where the wires are
      // attached in WriteSpans; the general form below uses point 1.
      t = "include " + OneWordName(inc).Text() + " " + place(r->points[2]) + FormatFloat("0.##### ", hd) +
          "end\r\n";
    } else if (scheme == 17 || inc.rfind("tr/", 0) == 0) {
      t = "include " + OneWordName(inc).Text() + " " + place(r->points[2]) + FormatFloat("0.##### ", hd) +
          second + " end\r\n";
    } else {
      // The cast reads the byte at +97 as signed hundredths: 246 stands for -10 and is written as
      // -0.1.
      t = "include " + OneWordName(inc).Text() + " " + second + " " + place(p1) +
          FormatFloat("0.##### ", hd) + "0 " + FormatFloat("0.### ", int8_t(r->Bytes()[97]) * 0.01) + "0 " +
          FormatFloat("0.##### ", dd) + "end\r\n";
    }
    AppendPoleMarkers(r, poleName, head * kRadToDeg, t);
  }
  // A blank line closes a row of poles: it follows a pole with no link at its end, provided it has
  // a file link.
  if (r->end2Link < 128 && r->word84 >= 128) t += "\r\n";
  if (options.wires) {
    // The part from '#' on is not used for wires: "P12#3" names its spans "P12", and a name with
    // nothing before the '#' gives "none".
    std::string spanName = poleName.substr(0, poleName.find('#'));
    WriteSpans(r, OneWordName(spanName.empty() ? std::string("none") : spanName));
  }
}

// Appends one traction statement for each slot of the pole that leads on to a next pole, from the
// last slot to the first. It only adds to recordText, because the pole's statement and the earlier
// spans already stand there.
void SceneryExporter::WriteSpans(VsfRecord* r, const SceneryWord& word) {
  const std::string& name = word.Text();
  const int first = store::SlotOf(r);
  // A count of 0 is treated as 1, so the pole's own slot is looked at in any case.
  for (int i = std::max(int(r->count), 1) - 1; i >= 0; --i) {
    // A count that runs past the store ends at its last slot.
    if (first + i >= store_.SlotCount()) continue;
    VsfRecord* slot = store_.SlotAt(first + i);
    if (!slot || slot->end2Link < 128) continue;
    VsfRecord* next = store::NeighbourAtEnd(slot);
    // A neighbour that does not match the link back is skipped, so a broken link in the store
    // draws no wire.
    if (!next || !store::LinksMatch(next, slot)) continue;
    // At a pole with several slots, bit 1 of the link word sends the wire to the second slot
    // instead of the first.
    if (next->count > 1 && (slot->end2Link & 2)) next = store::SecondSlot(next);
    if (!next) continue;
    // 100 store units are about 12 millimetres; a slot whose points 2 and 3 lie that close in plan
    // gives no span.
    if (store::PointDistance2D(slot->points[3], slot->points[2]) <= 100) continue;
    VsfRecord* type = Linked(slot->U32At(104));
    VsfRecord* supply = Linked(slot->word100);

    auto shift = [](VsfRecord* s, double& sa, double& ca) {
      // The difference of the two words, in thousandths, is the sideways shift of the second
      // wire's end. With a stored angle of a quarter turn a is 0, so a difference of 200 gives sa
      // 0 and ca 0.2, and the written x drops by 0.2.
      const double d = double(s->I16At(120)) - double(s->I16At(112));
      const double a = Finite(s->angle) - kPi / 2;
      sa = std::sin(a) * d * 0.001;
      ca = std::cos(a) * d * 0.001;
    };
    double s1, c1, s2, c2;
    // The two ends are worked out separately, since neighbouring poles may differ in heading and
    // in offsets.
    shift(slot, s1, c1);
    shift(next, s2, c2);
    // Without a type record each field falls back to a fixed number, so the statement stays
    // complete.
    auto field = [&](int offset, double fallback) { return type ? double(type->I16At(offset)) : fallback; };
    // The supply's own words win over the type's at the same offsets; the fixed number is used
    // only when both records are missing.
    const double voltage = supply ? supply->I16At(32) : field(32, 3500);
    const double current = supply ? supply->I16At(34) : field(34, 4500);
    // The slot's byte at +96 counts in steps of 0.05, so 30 gives 1.5. A 0 there means not set and
    // leaves the choice to the type record, then to 0.4.
    const double minHeight = slot->Bytes()[96] ? slot->Bytes()[96] * 0.05
                             : type            ? type->I16At(44) * 0.001
                                               : 0.4;
    // Without a supply record the span names a default supply of the cell through the cell prefix.
    const std::string supplyName =
        supply ? OneWordName(store::GetObjectText(supply)).Text() : cellPrefix + "pwr01";
    auto shifted = [](VsfRecord* s, double sa, double ca) {
      const store::StorePoint& p = s->points[2];
      return FormatFloat("0.#### ", -double(p.x) / 8192 - ca) +
             FormatFloat("0.#### ", (double(s->I16At(122)) - s->I16At(114)) * 0.001 + double(p.z) / 8192) +
             FormatFloat("0.####", double(p.y) / 8192 + sa) + "\r\n";
    };
    // The two upper points come first, then the two shifted ones, each pair running from this pole
    // to the next.
    recordText +=
        "node -1 0 " + name + " traction " + supplyName + " " + FormatFloat("0 ", voltage) +
        FormatFloat("0 ", current) + FormatFloat("0.### ", type ? type->I16At(36) * 0.001 : 0.01) +
        (type && type->I16At(38) != 0 ? "Al " : "Cu ") + FormatFloat("0 ", field(40, 3)) +
        FormatFloat("0", field(42, 1)) + "\r\n" + store::FormatPointOffsetText(slot->points[2], nullptr) +
        "\r\n" + store::FormatPointOffsetText(next->points[2], nullptr) + "\r\n" + shifted(slot, s1, c1) +
        shifted(next, s2, c2) + FormatFloat("0.### ", minHeight) +
        FormatFloat("0.### ", type ? type->I16At(46) * 0.001 : 4) + FormatFloat("0.### ", field(48, 3)) +
        FormatFloat("0.### ", type ? type->U16At(50) * 0.001 : 0.04) + "vis\r\nendtraction\r\n\r\n";
  }
}

void SceneryExporter::WriteForestWall(VsfRecord* r) {
  if (!options.walls) return;
  const store::StorePoint& e1 = r->End1();
  const store::StorePoint& e2 = r->End2();
  const double dx = double(e2.x) - double(e1.x), dy = double(e2.y) - double(e1.y);
  // A wall without length has no direction and so no normal.
  if (dx == 0 && dy == 0) return;
  if (r->kind & 0x40) return AppendWallFan(r);  // the ground fan alone
  const double a = std::atan2(dx, dy);
  // The normal lies level and at a right angle to the wall: for a wall running due north a is 0,
  // so the x part is -1 and the y part 0.
  const std::string normal =
      " " + FormatFloat("0.###### ", -std::cos(a)) + "0 " + FormatFloat("0.###### ", -std::sin(a));

  std::string texture = "forest01";
  double repeat = 36000;
  int32_t height = 147456;  // 18 m
  VsfRecord* type = Linked(r->word84);
  // A linked record of another kind is ignored, and the default texture and sizes stay.
  if (type && type->kind == 0x2179) {
    // Zero sizes stand for the defaults (the record stays as it is).
    repeat = type->I32At(20) != 0 ? type->I32At(20) : 36000;
    // The size is in thousandths of a metre and 8.192 turns it into store units: 18000 becomes
    // 147456, the default set above.
    height = store::RoundToInt((type->I32At(24) != 0 ? type->I32At(24) : 18000) * 8.192);
    texture = OneWordName(store::GetObjectName(type)).Text();
  }
  const double along = r->value / repeat;
  // Only the fraction is kept, so the texture starts between 0 and 1 however far along the wall
  // lies. With a repeat of 36000 a value of 45000 gives 0.25, and -9000 gives 0.75, because floor
  // rounds down.
  const double u0 = along - std::floor(along);
  // The length is turned from store units into thousandths first: 294912 is 36000, one full
  // repeat, so a start of 0.25 ends at 1.25.
  const double u1 = double(r->length) * 1000 / 8192 / repeat + u0;
  const std::string t0 = FormatFloat("0.###### ", u0), t1 = FormatFloat("0.###### ", u1);
  auto vertex = [&](const store::StorePoint& p, int32_t up, const std::string& u, const char* v) {
    return store::FormatPointText(p, up) + normal + u + v;
  };
  // Two triangles share the diagonal from the top of the first end to the foot of the second. Only
  // the last vertex goes without "end", as "endtri" closes the list.
  recordText = "node -1 0 none triangles " + texture + "\r\n" + vertex(e1, 0, t0, "0 end\r\n") +
               vertex(e1, height, t0, "1 end\r\n") + vertex(e2, 0, t1, "0 end\r\n") +
               vertex(e2, 0, t1, "0 end\r\n") + vertex(e1, height, t0, "1 end\r\n") +
               vertex(e2, height, t1, "1\r\n") + "endtri\r\n\r\n";
  // The fan comes after the assignment to recordText, which would wipe anything written before it.
  AppendWallFan(r);
}

// Two marks that do not depend on each other: a plate for a link at +92 and a number table for a
// '#' at +108. The head is expected in degrees.
void AppendPoleMarkers(VsfRecord* pole, std::string_view poleName, double head, std::string& text) {
  const int64_t chainage = pole->I32At(8);
  const store::StorePoint& p = pole->points[1];
  const double east = p.x, north = p.y, height = p.z;
  const std::string x = FormatFloat("0.### ", -east / 8192), y = FormatFloat("0.### ", north / 8192);
  if (pole->U32At(92) >= 128) {
    VsfRecord* plate = Linked(pole->U32At(92));
    // A link to a record of another layer still gets a plate, with the default file.
    if (plate && plate->Layer() != 0x20) plate = nullptr;
    std::string inc = plate ? store::GetObjectName(plate) : std::string("tra/sb165-3d.inc");
    if (!Has(inc, "*")) {
      // Half a hectometre more, so that the cut digits round to the nearest hectometre.
      text = "include " + OneWordName(inc).Text() + " " + OneWordName(std::string(poleName)).Text() + " " +
             x + FormatFloat("0.### ", height / 8192) + y + FormatFloat("0.### ", head) +
             DigitWords(ChainageDigits(chainage + 50000)) + " end\r\n";
    } else {
      // The template receives the whole padded chainage without the 50000, so any rounding is left
      // to it.
      text = ExpandIncludeTemplate("include " + inc + " end\r\n", ChainageDigits(chainage), -east, height,
                                   north, head, pole->I16At(122) * 0.001, 0);
    }
  }
  if (pole->Bytes()[108] == '#') {
    // The magnitude is used, so no minus sign can land among the digits. A chainage of 12360000
    // gives 12410000, which has eight digits and selects "tablhm#8.inc" with the words "0 1 2 4".
    const int64_t n = (chainage < 0 ? -chainage : chainage) + 50000;
    text += "include tra/tablhm#" + std::to_string(std::to_string(n).size()) + ".inc tbhm " + x +
            FormatFloat("0.### ", pole->I32At(28) / 8192.0) + y + FormatFloat("0.#### ", head) +
            DigitWords(ChainageDigits(n)) + " end\r\n";
  }
}

}  // namespace convert
