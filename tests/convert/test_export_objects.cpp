// Signals, signs, point objects, pole marks, light codes and the closing blocks of the export.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ConvertTestSupport.h"
#include "convert/Exporter.h"
#include "convert/Signalcode.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using namespace convert;
using convert_test::Id;
using convert_test::Named;
using convert_test::StringSink;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

constexpr double kPi = std::numbers::pi;

// Builder and exporter work on the same store, so a test places records, links them and compares
// the text that comes out. Date and random source are fixed once in the constructor and Reset
// leaves them alone, which keeps the golden rows repeatable from case to case.
class Objects : public ::testing::Test {
 protected:
  Objects() : build(bin), exporter(bin) {
    Reset();
    exporter.date = "2026-12-14";
    exporter.randomBelow = [](int) { return 0; };
  }
  // Clearing the store ends the life of the records placed so far, so a test must fetch new
  // pointers afterwards, as this does for fileRecord. Options go back to their defaults plus signs
  // and decor; a test that needs poles, wires, walls or firstInit has to set them again after the
  // call. cellIdAt and addText are not touched.
  void Reset() {
    bin.Clear();
    fileRecord = bin.Allocate(store::kKindSceneryName, 1, false);
    // Sixteen 16-bit words, from byte 20 (g = 0) to byte 50 (g = 15).
    for (int g = 0; g < 16; ++g) fileRecord->SetU16At(20 + 2 * g, 0xFFFF);
    exporter.options = ExportOptions{};
    exporter.options.signs = exporter.options.decor = true;
  }
  // Cuts the heading off at the first empty line, so the rows hold only what the records gave. The
  // + 4 skips the two line ends themselves. If there is no empty line the whole text is returned,
  // and a mismatch then shows it. With addExists true the exporter adds no default train set or
  // camera, as DefaultTrainSetOrCamera checks, so a lone object's text stays alone.
  std::string Body(bool addExists = true) {
    StringSink sink;
    EXPECT_TRUE(exporter.ExportTo(sink, fileRecord, addExists));
    size_t body = sink.text.find("\r\n\r\n");
    return body == std::string::npos ? sink.text : sink.text.substr(body + 4);
  }
  // A placed record of `kind` at (10, 20, 5) m east, north, height, named `name`.
  VsfRecord* Placed(uint16_t kind, const char* name, double heading) {
    // The position comes out as "-10 5 20": east with its sign turned, then height, then north.
    // The heading is in radians, and the written angle depends on the kind: heading 0 gives 90 for
    // the signals here, 270 for poles and for most of the point objects.
    VsfRecord* r = bin.Allocate(kind, 1, false);
    r->points[1] = P(10, 20, 5);
    r->angle = float(heading);
    store::SetObjectText(r, name);
    return r;
  }
  // The scheme at byte 4 chooses which arguments follow the position. In the signal rows the same
  // w4.inc gives the short offset pair with scheme 2 and the long "0 0 3 -1" form with scheme 9.
  VsfRecord* File(uint16_t kind, const char* text, uint32_t scheme) {
    VsfRecord* f = Named(kind, text);
    f->SetU32At(4, scheme);
    return f;
  }

  // Must stay above build and exporter: members are constructed in declaration order, and both are
  // given this store.
  store::BinManager bin;
  testing_support::StoreBuilder build;
  SceneryExporter exporter;
  VsfRecord* fileRecord = nullptr;
};

// The rows pair a record kind with a file and a scheme. A signal without a file record falls back
// to W5.inc, while a file named "none" writes nothing. Model files (.t3d, .e3d) become a node
// statement, with .e3d written as .t3d. An argument may come from the word88 record ("var"), from
// the name after its underscore ("W_ab" gives "ab"), or from the float at byte 100 (2.5).
TEST_F(Objects, SignalRowsGolden) {
  struct Case {
    uint16_t kind;
    const char* name;
    const char* inc;  // nullptr: no file record
    int scheme;
    bool withN88;
    const char* expected;
  } cases[] = {
      {0x9001, "S1", nullptr, 0, false, "include W5.inc S1 -10 5 20 0 0 0 3 -1 end\r\n\r\n"},
      {0x9001, "S1", "w4.inc", 2, false, "include w4.inc S1 -10 5 20 0 0.03 -0.01 end\r\n\r\n"},
      {0x9001, "S1", "w4.inc", 9, true, "include w4.inc S1 -10 5 20 0 0 0 3 -1 end\r\n\r\n"},
      {0x9002, "S1", "w6.inc", 0, false, "include w6.inc S1 -10 5 20 0 0.03 -0.01 none end\r\n\r\n"},
      {0x9002, "S1", "w6.inc", 1, true, "include w6.inc S1 -10 5 20 0 0.03 -0.01 var end\r\n\r\n"},
      {0x9000, "S1", "zn.t3d", 0, true, "node -1 0 S1 model -10 5 20 0 zn.t3d var endmodel\r\n\r\n"},
      {0x9500, "S1", "w.inc", 1, false, "include w.inc S1 -10 5 20 0 none end\r\n\r\n"},
      {0x9003, "S1", "d1.inc", 1, true, "include d1.inc S1 -10 5 20 0 end\r\n\r\n"},
      {0x9003, "S1", "d1.inc", 9, true, "include d1.inc S1 -10 5 20 0 var end\r\n\r\n"},
      {0x9003, "S1", "d1.inc", 11, true, "include d1.inc var -10 5 20 0 end\r\n\r\n"},
      {0x9003, "S1", "d1.inc", 11, false, "include d1.inc S1 -10 5 20 0 end\r\n\r\n"},
      {0x9000, "S1", "w.inc", 2, false, "include w.inc S1 -10 5 20 0 0.03 -0.01 end\r\n\r\n"},
      {0x9000, "S1", "w.inc", 0, true, "include w.inc S1 -10 5 20 0 0.03 -0.01 var end\r\n\r\n"},
      {0x9000, "W_ab", "w.inc", 0, false, "include w.inc W_ab -10 5 20 0 0.03 -0.01 ab end\r\n\r\n"},
      {0x9000, "S1", "w.inc", 0, false, "include w.inc S1 -10 5 20 0 0.03 -0.01 2.5 end\r\n\r\n"},
      {0x9004, "S1", "w.inc", 0, false, "include w.inc S1 -10 5 20 0 S1 none end\r\n\r\n"},
      {0x9005, "IIISp12-a_x", "sem.inc", 1, false, "include sem.inc IIISp12 -10 5 20 0 x none end\r\n\r\n"},
      {0x9005, "ISp3", "sem.inc", 1, false, "include sem.inc ISp3 -10 5 20 0 Sp3 none end\r\n\r\n"},
      {0x9006, "Tm_IISp1", "sem.inc", 0, true, "include sem.inc Tm_IISp1 -10 5 20 0 var none end\r\n\r\n"},
      {0x9007, "S1", "sbl.inc", 7, false, "include sbl.inc S1 -10 5 20 0 S1 none end\r\n\r\n"},
      {0x9007, "S1", "sbl.inc", 7, true, "include sbl.inc S1 -10 5 20 0 S1 var end\r\n\r\n"},
      {0x9005, "A_b", "sem.e3d", 1, false, "node -1 0 A_b model -10 5 20 0 sem.t3d b endmodel\r\n\r\n"},
      {0x9004, "S1", "wk.e3d", 1, true, "node -1 0 S1 model -10 5 20 0 wk.t3d var endmodel\r\n\r\n"},
      {0x9000, "S1", "none", 0, false, ""},
  };
  for (const Case& c : cases) {
    // An export writes the whole store, so without this the previous case's signal would stand in
    // the body too.
    Reset();
    VsfRecord* s = Placed(c.kind, c.name, -kPi / 2);  // a heading of -pi/2 is written as 0
    // The two words come out either as they are, "3 -1", or as hundredths, "0.03 -0.01", depending
    // on the row. Storing -1 as 0xFFFF checks that the second one is read back as a signed value.
    s->SetU16At(92, 3), s->SetU16At(94, uint16_t(-1)), s->SetF32At(100, 2.5f);
    if (c.inc) s->word84 = Id(File(0x2090, c.inc, c.scheme));
    if (c.withN88) s->word88 = Id(Named(0x2190, "var"));
    EXPECT_EQ(Body(), c.expected) << std::hex << c.kind << " " << c.name << " " << c.inc << " " << c.scheme;
  }
}

TEST_F(Objects, SignalOffsetsSuffixAndTemplate) {
  // File offsets are in thousandths of a metre: 500 at byte 46 lifts height 5 to 5.5, and 1000 at
  // byte 44 moves the written -10 to -9 at this heading. The words at 92 and 94 are left unset
  // here, hence the zeros at the end of the row.
  VsfRecord* s = Placed(0x9001, "S1", -kPi / 2);
  VsfRecord* file = File(0x2090, "w4.inc", 2);
  s->word84 = Id(file);
  file->SetU16At(46, 500);  // up only: H rises, X and Y stay
  EXPECT_EQ(Body(), "include w4.inc S1 -10 5.5 20 0 0 0 end\r\n\r\n");
  file->SetU16At(44, 1000);  // one metre across
  EXPECT_EQ(Body(), "include w4.inc S1 -9 5.5 20 0 0 0 end\r\n\r\n");

  Reset();
  s = Placed(0x9001, "S1", 0);
  // The appended text is a record of its own with no link to the signal, yet its text follows the
  // word "end" of the signal's statement.
  Named(store::kKindAppendedText, "x y");
  EXPECT_EQ(Body(), "include W5.inc S1 -10 5 20 90 0 0 0 0 end x y\r\n\r\n");

  Reset();
  s = Placed(0x9001, "S1", -kPi / 2);
  // A file text with starred letters is a template: *T takes the name, *X *Y *Z the written
  // position and *A the written heading. The arguments of the scheme are not added, only the
  // closing "end", and a single line end follows instead of an empty line.
  s->word84 = Id(File(0x2090, "sig.inc *T *X *Y *Z *A", 0));
  EXPECT_EQ(Body(), "include sig.inc S1 -10 5 20 0 end\r\n");
  exporter.options.signs = false;
  EXPECT_EQ(Body(), "");
}

TEST_F(Objects, TiltedSignAtTrack) {
  auto sign = [&](VsfRecord* track) {
    VsfRecord* s = Placed(0x9002, "S1", -kPi / 2);
    VsfRecord* file = File(0x2090, "ts.inc", 5);
    file->SetU16At(46, 500);
    s->word84 = Id(file);
    s->nameLink = Id(track);
    return s;
  };
  // The track is written into the same body, so the comparison starts at the sign's own statement.
  // If that is absent the whole body is returned and appears in the failure.
  auto signLine = [&] {
    std::string body = Body();
    size_t at = body.find("include ts.inc");
    return at == std::string::npos ? body : body.substr(at);
  };
  VsfRecord* level = build.Straight(P(12, 0, 5), P(12, 100, 5));
  sign(level);
  // Level straight track: up stays (0, 1, 0), the sign rises by its offset only.
  EXPECT_EQ(signLine(), "include ts.inc S1 -10 5.5 20 0 0 0 none end\r\n\r\n");

  Reset();
  // One metre of rise over 100 m is a slope of 0.01. The half-metre offset times that slope is
  // 0.005, which turns -10 into -9.995, and the slope as an angle is about 0.573 degrees.
  VsfRecord* rising = build.Straight(P(12, 0, 5), P(12, 100, 6));
  sign(rising);
  // The offset up leans with the slope.
  EXPECT_EQ(signLine(), "include ts.inc S1 -9.995 5.5 20 0 0.57291 0 none end\r\n\r\n");

  Reset();
  VsfRecord* params = bin.Allocate(0x7403, 1, false);
  // The tilt expected below follows from the ratio of these two values: 150 / 1500 = 0.1, taken as
  // radians, is 5.72958 degrees. An arctangent would give 5.71059 and fail.
  params->SetU16At(116, 1500), params->Bytes()[112] = 150;
  VsfRecord* curve = build.Arc(P(12, 0, 5), P(20, 100, 5), M(600), true);
  curve->baseLink = Id(params);
  sign(curve);
  std::string body = Body();
  // Either sign passes, so this fixes the size of the tilt but not the side to which the sign
  // leans.
  EXPECT_TRUE(body.find(" 5.72958 none end") != std::string::npos ||
              body.find(" -5.72958 none end") != std::string::npos)
      << body;
  EXPECT_EQ(body.find("NAN"), std::string::npos);
}

// Without a file record the object falls back to sk1.inc. The first word is the word88 text or
// "none" in some rows and the object's own name in others, such as kind 0xA300. Kinds 0xA100 and
// 0xA900 are turned half round against the rest: 90 instead of 270 for the same heading.
TEST_F(Objects, PointObjectRowsGolden) {
  struct Case {
    uint16_t kind;
    const char* inc;  // nullptr: no file record
    int scheme;
    bool withN88;
    const char* expected;
  } cases[] = {
      {0xA000, nullptr, 0, false, "include sk1.inc none -10 5 20 270 8 2 0 0 end\r\n\r\n"},
      {0xA000, "obj.inc", 0, true, "include obj.inc tree -10 5 20 270 8 2 2 1 end\r\n\r\n"},
      {0xA000, "dom.e3d", 0, true, "node -1 0 O1 model -10 5 20 270 dom.t3d tree endmodel\r\n\r\n"},
      {0xA900, "brama.inc", 16, false, "include brama.inc -10 5 20 90 8 end\r\n\r\n"},
      {0xA800, "pol.inc", 17, true, "include pol.inc -10 5 20 270 tree end\r\n\r\n"},
      {0xA000, "x.inc", 11, true, "include x.inc tree -10 5 20 270 end\r\n\r\n"},
      {0xA000, "x.inc", 12, true, "include x.inc tree -10 5 20 270 8 2 end\r\n\r\n"},
      {0xA000, "koz.inc", 10, true, "include koz.inc O1 -10 5 20 270 tree 8 end\r\n\r\n"},
      {0xA100, "g.inc", 0, false, "include g.inc none -10 5 20 90 8 2 0 0 end\r\n\r\n"},
      {0xA300, nullptr, 0, true, "include sk1.inc O1 -10 5 20 270 8 2 2 1 end\r\n\r\n"},
      {0xA300, nullptr, 0, false, "include sk1.inc O1 -10 5 20 270 8 2 0 0 end\r\n\r\n"},
      {0xA400, "t.inc", 0, true, "include t.inc tree -10 5 20 270 8 2 end\r\n\r\n"},
      {0xA500, "t.inc", 0, true, "include t.inc tree -10 5 20 270 8 2 end\r\n\r\n"},
      {0xA600, "t.inc", 0, true, "include t.inc tree -10 5 20 270 8 2 end\r\n\r\n"},
      {0xA700, "t.inc", 0, false, "include t.inc none -10 5 20 270 8 2 end\r\n\r\n"},
  };
  for (const Case& c : cases) {
    Reset();
    VsfRecord* o = Placed(c.kind, "O1", 0);
    o->SetF32At(100, 8), o->SetF32At(104, 2);
    if (c.inc) o->word84 = Id(File(0x20A0, c.inc, c.scheme));
    if (c.withN88) {
      VsfRecord* n = Named(0x21A0, "tree");
      // Base sizes in thousandths of a metre. The last two arguments of the full form are the
      // object's sizes divided by them: 8 / 4 = 2 and 2 / 2 = 1. Rows without this record get 0 0
      // there.
      n->SetU32At(20, 4000), n->SetU32At(24, 2000);
      o->word88 = Id(n);
    }
    EXPECT_EQ(Body(), c.expected) << std::hex << c.kind << " " << c.inc << " " << std::dec << c.scheme;
  }
}

TEST_F(Objects, PointObjectRepairsAndTemplates) {
  VsfRecord* o = Placed(0xA000, "O1", 0);
  o->SetF32At(100, 8), o->SetF32At(104, 2);
  o->SetU32At(76, 0x7FC00000);  // no number
  VsfRecord* n = Named(0x21A0, "tree");
  o->word88 = Id(n);
  VsfRecord* file = File(0x20A0, "o.inc", 0);
  file->SetU16At(46, 500);
  o->word84 = Id(file);
  // The base sizes of the word88 record are unset, and dividing by zero would spoil the two
  // ratios. With a base of 1 m they are 8 / 1 = 8 and 2 / 1 = 2. The heading that is no number
  // gives 270, the same as heading 0.
  EXPECT_EQ(Body(), "include o.inc tree -10 5.5 20 270 8 2 8 2 end\r\n\r\n");
  // Written as heading 0 and base 1 m; the records stay as they were.
  EXPECT_EQ(o->U32At(76), 0x7FC00000u);
  EXPECT_EQ(n->I32At(20), 0);
  EXPECT_EQ(n->I32At(24), 0);

  // A file record outside layer 0x20 does not count.
  file->kind = 0x21A0;
  // The record's half-metre offset is dropped together with its file name, so the height is back
  // at 5.
  EXPECT_EQ(Body(), "include sk1.inc tree -10 5 20 270 8 2 8 2 end\r\n\r\n");

  file->kind = 0x20A0;
  // The three templates differ in what is put around them. "drzewo*T.inc" gets both "include" and
  // "end", a text that already has these words does not get them twice, and "d*T", which names no
  // .inc file, is written bare.
  store::SetRecordText(file, "drzewo*T.inc");
  EXPECT_EQ(Body(), "include drzewotree.inc end\r\n");
  store::SetRecordText(file, "include d.inc *T *X end");
  EXPECT_EQ(Body(), "include d.inc tree -10 end\r\n");
  store::SetRecordText(file, "d*T");
  EXPECT_EQ(Body(), "dtree\r\n");
  exporter.options.decor = false;
  EXPECT_EQ(Body(), "");
}

class Closing : public Objects {
 protected:
  // Runs after the constructor of Objects, whose Reset has just replaced the options. A test here
  // that calls Reset itself has to switch firstInit on again.
  Closing() { exporter.options.firstInit = true; }
  // The text after the record texts: from the end of the last record's text.
  std::string Tail(bool addExists) {
    // Searches from the back because there may be several tracks; 12 is the length of "endtrack"
    // plus two line ends. Without a track statement the result is the full text, heading included,
    // so tests that compare the tail need a track.
    StringSink sink;
    EXPECT_TRUE(exporter.ExportTo(sink, fileRecord, addExists));
    size_t at = sink.text.rfind("endtrack\r\n\r\n");
    return at == std::string::npos ? sink.text : sink.text.substr(at + 12);
  }
  VsfRecord* Track(double length, const char* name) {
    VsfRecord* t = build.Straight(P(0, 0), P(0, length));
    t->limit = 255;
    store::SetObjectText(t, name);
    return t;
  }
  // The vehicle is 10 m long and `at` is where points[1] lies, the distance its train set is
  // written with: 30 gives "trainset none tor1 30". The code holds two things: thousands choose
  // the driver word (1 headdriver, 4 connected, -1 nobody), and the rest is the number after it.
  VsfRecord* Vehicle(VsfRecord* track, double at, const char* name, float code) {
    VsfRecord* v = bin.Allocate(0xB000, 1, false);
    v->nameLink = Id(track);
    v->points[0] = P(0, at - 10), v->points[1] = P(0, at);
    v->SetF32At(100, code);
    store::SetObjectText(v, name);
    return v;
  }
  // Links both ways. The first vehicle of a chain is the one whose end1Link stays 0, so the order
  // of the arguments decides which vehicle opens the train set.
  void Couple(VsfRecord* a, VsfRecord* b) {
    a->end2Link = Id(b);
    b->end1Link = Id(a);
  }
};

// Every stored name that the train sets write as a word of a vehicle's statement (the track, the
// vehicle, the model's folder and file, the skin) is written as one word: a value that would end the
// word or open a comment is changed by the rule, named in the export's result, and its vehicle
// stays in the scenery. (A record's own "//" starts its comment: its name is the text before it.)
TEST_F(Closing, NamesThatWouldSplitAStatementAreChangedAndNamed) {
  struct Case {
    const char* field;
    std::string stored;  // the value as the field holds it
    std::string written;
  };
  // The letter g ends the escape in "w\xeagiel", as it is no hexadecimal digit; a letter from a to
  // f in its place would be drawn into the number.
  const std::vector<Case> cases = {
      {"track", "t;1", "t_1"},
      {"track", "t/*2", "t_*2"},
      {"track", "t 4", "t_4"},
      {"vehicle", "EN57;x", "EN57_x"},
      {"folder", "pkp;x", "pkp_x"},
      {"model file", "en;57", "en_57"},
      {"skin", "w\xeagiel kamienny", "w\xeagiel_kamienny"},
  };
  int at = 0;
  for (const Case& c : cases) {
    const std::string field = c.field;
    // One field per case takes the stored value and the others get plain names numbered by `at`,
    // so no two cases clash and a suffix is not needed. Each vehicle has its own track and so its
    // own train set, which is why the count below must equal the number of cases. The temporary
    // strings live until the call has returned.
    VsfRecord* track = Track(100, field == "track" ? c.stored.c_str() : ("tor" + std::to_string(at)).c_str());
    VsfRecord* v = Vehicle(track, 30, field == "vehicle" ? c.stored.c_str() : ("V" + std::to_string(at)).c_str(), 1005);
    const std::string folder = field == "folder" ? c.stored : "pkp";
    const std::string file = field == "model file" ? c.stored : "en57";
    v->word84 = Id(Named(0x20B0, folder + "/" + file + ".mmd"));
    v->word88 = Id(Named(0x21B0, "x/" + (field == "skin" ? c.stored : std::string("skin"))));
    ++at;
  }
  const std::string tail = Tail(false);
  int sets = 0;
  for (size_t p = tail.find("\r\ntrainset "); p != std::string::npos; p = tail.find("\r\ntrainset ", p + 1)) ++sets;
  EXPECT_EQ(sets, int(cases.size())) << "no train set is dropped\n" << tail;
  for (const char* opener : {";", "//", "/*"}) EXPECT_EQ(tail.find(opener), std::string::npos) << opener << "\n" << tail;
  const std::string warnings = ExportWarnings(exporter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The spaces on both sides prove that the value stands as one whole word and is not a piece of
    // a longer one.
    EXPECT_NE(tail.find(" " + c.written + " "), std::string::npos) << tail;
    EXPECT_NE(std::find(exporter.mendedNames.begin(), exporter.mendedNames.end(), std::make_pair(c.stored, c.written)),
              exporter.mendedNames.end());
    EXPECT_NE(warnings.find("\"" + c.stored + "\" -> \"" + c.written + "\""), std::string::npos) << warnings;
  }
}

// V1 shows how the words are split: model "a/b/c.mmd" gives folder a\b and file c, and the skin
// keeps only its last part. Code 1005.7 gives headdriver and 5, with the fraction cut off; -1500
// gives nobody and -500. V2 has no model and is left out of the chain without ending the train
// set. V3 has no skin, so "fail" stands in its place.
TEST_F(Closing, TrainSetPerVehicleChain) {
  VsfRecord* track = Track(100, "tor1");
  VsfRecord* v1 = Vehicle(track, 30, "V1", 1005.7f);
  v1->word84 = Id(Named(0x20B0, "a/b/c.mmd"));
  v1->word88 = Id(Named(0x21B0, "x/y/skin1"));
  VsfRecord* v2 = Vehicle(track, 10, "V2", 2000);
  Couple(v1, v2);
  v2->end2Link = Id(v1);  // a chain that comes back to its first vehicle ends there
  VsfRecord* v3 = Vehicle(track, 40, "V3", -1500);
  v3->word84 = Id(Named(0x20B0, "m/v3.mmd"));
  // A link to a record that is not a vehicle ends the chain, and V3 is still written.
  v3->end2Link = Id(Named(0x2000, "not a vehicle"));
  Vehicle(bin.Allocate(0x2000, 1, false), 5, "V4", 999);  // not on a path segment: no train set
  Vehicle(Track(10, "none"), 5, "V5", 999);               // on a track named "none": neither
  const std::string sets =
      "\r\ntrainset none tor1 30 0.0\r\n"
      "node -1 0 V1 dynamic a\\b skin1 c 0.0 headdriver 5 0 enddynamic\r\n"
      "endtrainset\r\n"
      "\r\ntrainset none tor1 40 0.0\r\n"
      "node -1 0 V3 dynamic m fail v3 0.0 nobody -500 0 enddynamic\r\n"
      "endtrainset\r\n";
  EXPECT_EQ(Tail(false), "\r\nFirstInit\r\n\r\n" + sets);
  exporter.addText = "// added\r\nlast";
  // With addExists true the added text takes the place of FirstInit, gets a line end of its own,
  // and the stored train sets follow it.
  EXPECT_EQ(Tail(true), "// added\r\nlast\r\n" + sets);

  exporter.cellIdAt = [](int, int) { return 16 * 26 + 16; };
  exporter.options.cellCodes = true;
  // The train set names the track as the track's own statement does, cell prefix and all (the
  // cell map's code "AQQ" once stood there, naming no track of the text).
  StringSink cells;
  // Exports into a sink of its own, since Tail cuts away the track statement that has to be
  // compared with the train set.
  ASSERT_TRUE(exporter.ExportTo(cells, fileRecord, true));
  EXPECT_NE(cells.text.find("node -1 0 aq_tor1 track normal "), std::string::npos) << cells.text;
  EXPECT_NE(cells.text.find("trainset none aq_tor1 30 0.0"), std::string::npos) << cells.text;
  exporter.options.firstInit = false;
  // Without firstInit the train sets are gone, but the added text is still written.
  EXPECT_EQ(Tail(true), "// added\r\nlast\r\n");
}

TEST_F(Closing, NoTrainSetWithoutALoadableVehicle) {
  VsfRecord* track = Track(100, "tor1");
  // A vehicle without a model record once wrote "dynamic  fail " with two empty fields, and so
  // did a model text without folder or extension.
  VsfRecord* bare = Vehicle(track, 30, "V1", 1000);
  VsfRecord* plain = Vehicle(track, 20, "V2", 1000);
  plain->word84 = Id(Named(0x20B0, "model"));
  // A chain start another chain already wrote (a link word damaged to 0) once gave an empty
  // "trainset ... endtrainset" block.
  VsfRecord* a = Vehicle(track, 60, "A", 1000);
  a->word84 = Id(Named(0x20B0, "pkp/ep07.mmd"));
  VsfRecord* b = Vehicle(track, 50, "B", 4000);
  b->word84 = a->word84.Get();
  Couple(a, b);
  // B now looks like the start of a chain while A still leads to it. It must come out once, inside
  // A's train set.
  b->end1Link = 0;
  (void)bare;
  const std::string tail = Tail(false);
  EXPECT_EQ(tail,
            "\r\nFirstInit\r\n\r\n\r\ntrainset none tor1 60 0.0\r\n"
            "node -1 0 A dynamic pkp fail ep07 0.0 headdriver 0 0 enddynamic\r\n"
            "node -1 0 B dynamic pkp fail ep07 0.0 connected 0 0 enddynamic\r\n"
            "endtrainset\r\n");
  EXPECT_EQ(exporter.vehiclesWithoutModel, 2);
}

// The length of the track decides between the two defaults. On a 10 m track the export writes a
// camera and a train set on "none"; once a 50 m track exists, the train set names that track and
// the camera is gone. The limit lies somewhere between the two lengths and is not fixed here.
TEST_F(Closing, DefaultTrainSetOrCamera) {
  Track(10, "short");
  EXPECT_EQ(Tail(false),
            "\r\ncamera 0 2 0 0 0 0 0 endcamera\r\n\r\nFirstInit\r\n\r\ntrainset none none 20 0.0\r\n"
            "node -1 0 ghostview dynamic PKP\\SM03_v1 sm04-002 SM04 0.0 headdriver 0 0 enddynamic\r\n"
            "endtrainset");
  EXPECT_EQ(Tail(true), "");  // the added file brings its own
  Track(50, "long");
  EXPECT_EQ(Tail(false),
            "\r\nFirstInit\r\n\r\ntrainset none long 20 0.0\r\n"
            "node -1 0 SM04-002 dynamic PKP\\SM03_v1 sm04-002 SM04 0.0 headdriver 0 0 enddynamic\r\n"
            "endtrainset");
  Reset();
  // Reset has cleared the option, and without it the check below would pass for the wrong reason.
  exporter.options.firstInit = true;
  StringSink sink;
  exporter.ExportTo(sink, fileRecord, false);
  EXPECT_EQ(sink.text.find("FirstInit"), std::string::npos);  // nothing to start on
}

// The digits are the chainage rounded to 100000 units: 5450000 becomes 55, written 0 0 5 5, and
// 99960000 becomes 1000. The number after # matches the digit count of the rounded value, so
// 99960000, rounded to 100000000, takes #9. Only the last four digits are shown: INT_MIN rounds to
// 21475 and gives 1 4 7 5. INT_MIN also has no positive counterpart in 32 bits, so its size cannot
// be taken with a plain int negation.
TEST(PoleMarkers, PlatesAndTables) {
  store::BinManager bin;
  store::CurrentStoreScope scope;
  store::CurrentStore = &bin;
  VsfRecord* plate = Named(0x2080, "tra/km.inc");
  VsfRecord* notFile = Named(0x2180, "tra/x.inc");
  VsfRecord* templ = Named(0x2080, "tra/km*I.inc *X *B");
  struct Case {
    int32_t chainage;
    uint32_t plate;
    bool table;
    const char* expected;
  } cases[] = {
      {5450000, 0, true, "own\r\ninclude tra/tablhm#7.inc tbhm -10 4 20 90.5 0 0 5 5 end\r\n"},
      {99960000, 0, true, "own\r\ninclude tra/tablhm#9.inc tbhm -10 4 20 90.5 1 0 0 0 end\r\n"},
      {-5450000, 0, true, "own\r\ninclude tra/tablhm#7.inc tbhm -10 4 20 90.5 0 0 5 5 end\r\n"},
      {123456000, Id(plate), false, "include tra/km.inc P12 -10 5 20 90.5 1 2 3 5 end\r\n"},
      {123456000, Id(notFile), false, "include tra/sb165-3d.inc P12 -10 5 20 90.5 1 2 3 5 end\r\n"},
      {-60000, Id(plate), false, "include tra/km.inc P12 -10 5 20 90.5 0 0 0 - end\r\n"},
      {123456000, Id(plate), true,
       "include tra/km.inc P12 -10 5 20 90.5 1 2 3 5 end\r\n"
       "include tra/tablhm#9.inc tbhm -10 4 20 90.5 1 2 3 5 end\r\n"},
      {123456000, Id(templ), false, "include tra/km00123456000.inc -10 1.5 end\r\n"},
      {INT_MIN, 0, true, "own\r\ninclude tra/tablhm#10.inc tbhm -10 4 20 90.5 1 4 7 5 end\r\n"},
      {INT_MAX, Id(plate), false, "include tra/km.inc P12 -10 5 20 90.5 1 4 7 5 end\r\n"},
      {0, 100, false, "own\r\n"},  // a link below 128 names no plate
  };
  for (const Case& c : cases) {
    VsfRecord* pole = bin.Allocate(0x8000, 1, false);
    // The heights differ on purpose: the table is written at 4, from points[0], and the plate at
    // 5, from points[1].
    pole->points[0] = P(10, 20, 4), pole->points[1] = P(10, 20, 5);
    pole->value = c.chainage;
    pole->SetU32At(92, c.plate);
    pole->Bytes()[108] = c.table ? '#' : 0;
    pole->SetU16At(122, 1500);
    // Stands for the pole's own statement. A plate replaces it, while a table alone is appended
    // after it, so "own" remains just in the rows without a usable plate link. A link to a record
    // of the wrong kind still counts as a plate and gets the default file sb165-3d.inc.
    std::string text = "own\r\n";
    AppendPoleMarkers(pole, "P12", 90.5, text);
    EXPECT_EQ(text, c.expected) << c.chainage;
  }
}

// The codes are octal, one digit per light, with the first light in the lowest digit. For ss5zpcpb
// the letters z p c p b give 5 3 1 3 2, which reads 023135 from the top. Folder and letter case do
// not matter. A code set by hand wins over the name and is marked by adding 0x40000000.
TEST(SignalCode, NamesAndExplicitCodes) {
  store::BinManager bin;
  store::CurrentStoreScope scope;
  store::CurrentStore = &bin;
  struct Case {
    const char* file;  // nullptr: no file record
    uint16_t byHand;
    uint32_t code;
  } cases[] = {
      {"ss5zpcpb.inc", 21, 21 + 0x40000000},
      {"any/folder\\ss5zpcpb.inc", 0, 023135},
      {"SS5ZPCPB.INC", 0, 023135},
      {"ss5k.inc", 0, 023135},
      {"ss5bezto.inc", 0, 023135},
      {"ssw3czz.inc", 0, 0122},
      {"sz.inc", 0, 05},
      {"sbl2pierwszy_s1a.inc", 0, 0121},
      {"sbl3.inc", 0, 0312},
      {"ss2zc_yn.inc", 0, 02177},
      {"ss2zc_y.inc", 0, 0217},
      {"ss2zc_w3y.inc", 0, 057217},
      {"ss2zc_w3yn.inc", 0, 021757},
      {"ss2zc_l.inc", 0, 01727},
      {"ss2zc_j.inc", 0, 02717},
      {"ss2zc_d.inc", 0, 01727},
      {"ss4zcpb_d.inc", 0, 0357217},
      {"ss2zc_k.inc", 0, 021},
      {"tsosp.inc", 0, 0375537},
      {"topn.inc", 0, 0553737},
      {"ss6.inc", 0, 041},  // the name ends before its six lights
      {"abc", 0, 0},
      {"xyz.inc", 0, 0},
      {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    VsfRecord* signal = bin.Allocate(0x9005, 1, false);
    // A value left from before: the rows that expect 0 pass only if the function really overwrites
    // it, even for an unknown name or no file record.
    signal->SetU32At(104, 12345);
    if (c.file) {
      VsfRecord* file = Named(0x2090, c.file);
      file->SetU16At(28, c.byHand);
      signal->word84 = Id(file);
    } else {
      signal->word84 = 128 * 4000;  // names no record
    }
    DeriveSignalCode(signal);
    EXPECT_EQ(signal->U32At(104), c.code)
        << (c.file ? c.file : "none") << " " << std::oct << signal->U32At(104);
  }
}

}  // namespace

namespace {

// The file's folder decides the form. Under "tra/" the pole stands at points[1] and byte 97 is
// written as hundredths (25 gives 0.25); the other files use points[2], hence -11 6 21. Unlike
// signals, a pole without a file record has no default file, and the name "s0" writes nothing.
TEST_F(Objects, PoleRowsGolden) {
  struct Case {
    const char* name;
    const char* inc;  // nullptr: no file record
    int scheme;
    double heading;
    const char* expected;
  } cases[] = {
      {"s1", "tra/slup.inc", 0, 0, "include tra/slup.inc none -10 5 20 270 0 0.25 0 0 end\r\n"},
      {"s1", "tr/slup.inc", 0, 0, "include tr/slup.inc -11 6 21 270 none end\r\n"},
      {"s1", "x.inc", 17, 1.0, "include x.inc -11 6 21 327.29578 none end\r\n"},
      {"s1", "x.inc", 15, -3.2 + kPi / 2, "include x.inc -11 6 21 176.65351 end\r\n"},  // HEAD -3.2
      {"s1", nullptr, 0, 0, ""},
      {"s0", "tra/slup.inc", 0, 0, ""},
      {"s1", "p*T.inc *A", 0, kPi / 2, "include pnone.inc 0 end\r\n"},
  };
  for (const Case& c : cases) {
    Reset();
    exporter.options.poles = true;
    VsfRecord* pole = Placed(0x8000, c.name, c.heading);
    pole->points[2] = P(11, 21, 6);
    pole->Bytes()[97] = 25;
    if (c.inc) pole->word84 = Id(File(0x2080, c.inc, c.scheme));
    pole->end2Link = 128 * 1000;  // a neighbour beyond the store: no separating line
    EXPECT_EQ(Body(), c.expected) << c.name << " " << (c.inc ? c.inc : "none") << " " << c.scheme;
  }
}

TEST_F(Objects, PoleDirectionPlateAndSeparator) {
  exporter.options.poles = true;
  VsfRecord* file = File(0x2080, "tra/slup.inc", 0);
  VsfRecord* a = Placed(0x8000, "s1", 0);
  VsfRecord* b = Placed(0x8000, "s2", 0);
  a->points[2] = P(10, 20), b->points[2] = P(10, 70);  // the next pole 50 m north
  a->word84 = b->word84 = Id(file);
  // The two links make a line of two poles: the first has a neighbour to look at, and the free end
  // 2 of the second marks the end of the line.
  a->end2Link = Id(b), b->end1Link = Id(a);
  a->value = 5450000, a->Bytes()[108] = '#';
  std::string body = Body();
  // The first pole looks along its span (north: DD 0), the last one, free at its end 2, looks
  // back and is followed by an empty line.
  EXPECT_EQ(body,
            "include tra/slup.inc none -10 5 20 270 0 0 0 0 end\r\n"
            "include tra/tablhm#7.inc tbhm -10 0 20 -90 0 0 5 5 end\r\n"
            "include tra/slup.inc none -10 5 20 270 0 0 0 180 end\r\n\r\n")
      << body;
  // Without the pole box only the separating line is left.
  exporter.options.poles = false;
  EXPECT_EQ(Body(), "\r\n");
}

}  // namespace

namespace {

TEST_F(Objects, WireSpansFromTheLastSlotDown) {
  exporter.options.wires = true;
  VsfRecord* a = bin.Allocate(0x8000, 3, false);
  store::SetObjectText(a, "s1");
  VsfRecord* b = Placed(0x8000, "s2", 0);
  b->points[2] = P(0, 50, 7);
  // Slot 1 of the three is left without points and links and gives no text. The x of each slot
  // tells the spans apart: slot 2 starts at -2 and is expected first, slot 0 at 0 comes second.
  for (int i : {0, 2}) {
    VsfRecord* slot = a + i;
    slot->points[2] = P(i, 0, 7), slot->points[3] = P(i, 1, 7);
    slot->end2Link = Id(b);
  }
  // 500 thousandths at a heading of a quarter turn move the start of the second wire from -2 to
  // -2.5. Its far end stays at 0 7 50, and in slot 0, where nothing is set, both wires coincide.
  a[2].SetU16At(120, 500);  // the second wire half a metre aside at the start
  a[2].angle = float(kPi / 2);
  std::string body = Body();
  EXPECT_EQ(body,
            "node -1 0 s1 traction pwr01 3500 4500 0.01 Cu 3 1\r\n"
            "-2 7 0\r\n0 7 50\r\n-2.5 7 0\r\n0 7 50\r\n0.4 4 3 0.04 vis\r\nendtraction\r\n\r\n"
            "node -1 0 s1 traction pwr01 3500 4500 0.01 Cu 3 1\r\n"
            "0 7 0\r\n0 7 50\r\n0 7 0\r\n0 7 50\r\n0.4 4 3 0.04 vis\r\nendtraction\r\n\r\n")
      << body;
  // A span shorter than 100 units, and one towards a record of another kind, are left out.
  a[2].points[3] = a[2].points[2];
  a->end2Link = Id(Named(0x2080, "x"));
  EXPECT_EQ(Body(), "");
}

}  // namespace

namespace {

TEST_F(Objects, ForestWallGolden) {
  exporter.options.walls = true;
  VsfRecord* wall = bin.Allocate(0x7900, 1, false);
  wall->End1() = P(0, 0, 100), wall->End2() = P(0, 36, 100);
  wall->length = M(36);
  // The value is in thousandths of a metre, so the wall starts 50 m along the texture. 50 / 36 is
  // 1.388889, and only the part after the whole repeat is kept; the far end lies 36 / 36 = 1
  // further on. The top is 100 + 18 = 118.
  wall->value = 50000;
  // Without a wall type: forest01, 18 m high, a 36 m repeat; u0 = 50 / 36 - 1.
  EXPECT_EQ(Body(),
            "node -1 0 none triangles forest01\r\n"
            "0 100 0 -1 0 0 0.388889 0 end\r\n"
            "0 118 0 -1 0 0 0.388889 1 end\r\n"
            "0 100 36 -1 0 0 1.388889 0 end\r\n"
            "0 100 36 -1 0 0 1.388889 0 end\r\n"
            "0 118 0 -1 0 0 0.388889 1 end\r\n"
            "0 118 36 -1 0 0 1.388889 1\r\n"
            "endtri\r\n\r\n");
  VsfRecord* type = Named(0x2179, "plot");
  wall->word84 = Id(type);
  // The type changes only the texture name. Its sizes are zero, so the same start 0.388889 and
  // height 118 show that the 36 m and 18 m defaults still apply.
  EXPECT_NE(Body().find("node -1 0 none triangles plot\r\n0 100 0 -1 0 0 0.388889 0 end\r\n0 118 0 "),
            std::string::npos);
  EXPECT_EQ(type->I32At(20), 0);  // written with the default sizes; the record stays as it was
  EXPECT_EQ(type->I32At(24), 0);
  // The stored length still says 36 m, so it is the distance between the end points that decides.
  wall->End2() = wall->End1();  // no horizontal extent: nothing
  EXPECT_EQ(Body(), "");
}

}  // namespace
