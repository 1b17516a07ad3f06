// Track exports: the XML element of a chain or switch, the line export with its signal lines, the
// list line, and the look-up that ties a signal include to a track through an event name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/Xml.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtrackexport.h"
#include "scenery/Trackjoin.h"
#include "support/TestSupport.h"

namespace {

// Links end `endA` (1..4) of a with end `endB` of b, both ways, as joining the tracks does.
void Join(SymTrack& a, int endA, SymTrack& b, int endB) {
  a.SetLink(endA - 1, {&b, endB - 1});
  b.SetLink(endB - 1, {&a, endA - 1});
}

// Tracks and includes built in memory under a scenery with empty indexes.
class TrackExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentScenery = &scenery;
    scenery.BuildIndex();
  }
  void TearDown() override {
    tracks.clear();
    includes.clear();
    CurrentScenery = nullptr;
  }

  SymTrack& Track(const std::string& name, uint8_t kind, SymPoint p1, SymPoint p2, SymPoint v1 = {},
                  SymPoint v2 = {}) {
    tracks.push_back(std::make_unique<SymTrack>(nullptr));
    SymTrack& t = *tracks.back();
    t.SetNodeName(name);
    t.kind = kind;
    t.point1 = p1;
    t.point2 = p2;
    t.vector1 = v1;
    t.vector2 = v2;
    scenery.List(symtype::Track)->Add(name, &t);
    return t;
  }
  // An include entered in the include index under its signal key ("name=FILE").
  SymInclude& Include(std::vector<std::string> entries) {
    includes.push_back(std::make_unique<SymInclude>(nullptr));
    SymInclude& inc = *includes.back();
    inc.SetWords(entries);
    scenery.List(symtype::Include)->Add(std::string(inc.Word(1)) + "=" + std::string(inc.Word(0)), &inc);
    return inc;
  }
  static std::string Xml(const SymItem& t) { return t.XmlText(); }
  static std::string Lines(const SymItem& t, int32_t& counter) { return t.ExportLine(counter); }

  SymScenery scenery{nullptr, "scenery\\export.scn"};
  std::vector<std::unique_ptr<SymTrack>> tracks;
  std::vector<std::unique_ptr<SymInclude>> includes;
};

// --- XML ---

TEST_F(TrackExportTest, NumberedChainIsOneElementWithItsOuterConnections) {
  SymTrack& a1 = Track("a", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  SymTrack& a2 = Track("a", symtrack::Normal, {10, 0, 0}, {20, 1, 0}, {3, 0, 0}, {-3, 0, 0.5});
  SymTrack& a3 = Track("a", symtrack::Normal, {20, 1, 0}, {30, 1, 0});
  Join(a1, 2, a2, 1);
  Join(a2, 2, a3, 1);
  a1.SetGroupNumber(1), a2.SetGroupNumber(2), a3.SetGroupNumber(3);

  const std::string body =
      "   <fragment type=\"line\">\n"
      "    <point name=\"p1\" x=\"0\" y=\"0\" z=\"0\" />\n"
      "    <point name=\"p2\" x=\"10\" y=\"0\" z=\"0\" />\n"
      "   </fragment>\n"
      "   <fragment type=\"bezier\">\n"
      "    <point name=\"p1\" x=\"10\" y=\"0\" z=\"0\" />\n"
      "    <point name=\"cp1\" x=\"3\" y=\"0\" z=\"0\" />\n"
      "    <point name=\"p2\" x=\"20\" y=\"1\" z=\"0\" />\n"
      "    <point name=\"cp2\" x=\"-3\" y=\"0\" z=\"0.5\" />\n"
      "   </fragment>\n"
      "   <fragment type=\"line\">\n"
      "    <point name=\"p1\" x=\"20\" y=\"1\" z=\"0\" />\n"
      "    <point name=\"p2\" x=\"30\" y=\"1\" z=\"0\" />\n"
      "   </fragment>\n";
  // Free ends: no connection lines.
  EXPECT_EQ(Xml(a1), "  <track id=\"a\" type=\"static\" dynamic=\"rail\">\n" + body + "  </track>\n");

  // Neighbours of other names at both ends: at the start b's point 2, at the end c's point 1.
  SymTrack& b = Track("b", symtrack::Normal, {-10, 0, 0}, {0, 0, 0});
  SymTrack& c = Track("c", symtrack::Normal, {30, 1, 0}, {40, 1, 0});
  Join(a1, 1, b, 2);
  Join(a3, 2, c, 1);
  EXPECT_EQ(Xml(a1), "  <track id=\"a\" type=\"static\" dynamic=\"rail\">\n" + body +
                         "   <connection from=\"start\" to=\"b.end\"/>\n"
                         "   <connection from=\"end\" to=\"c.start\"/>\n"
                         "  </track>\n");
}

TEST_F(TrackExportTest, ChainRunningAgainstItsPointsIsWrittenInChainOrder) {
  // One track laid from point 2 to point 1: the chain enters it at point 2 and leaves at point 1.
  SymTrack& a1 = Track("a", symtrack::Road, {0, 0, 0}, {10, 0, 0});
  SymTrack& a2 = Track("a", symtrack::Road, {20, 0, 0}, {10, 0, 0});
  SymTrack& e = Track("e", symtrack::Road, {20, 0, 0}, {30, 0, 0});
  Join(a1, 2, a2, 2);
  Join(a2, 1, e, 1);
  a1.SetGroupNumber(1), a2.SetGroupNumber(2);
  a2.direction = 0;
  EXPECT_EQ(Xml(a1),
            "  <track id=\"a\" type=\"static\" dynamic=\"road\">\n"
            "   <fragment type=\"line\">\n"
            "    <point name=\"p1\" x=\"0\" y=\"0\" z=\"0\" />\n"
            "    <point name=\"p2\" x=\"10\" y=\"0\" z=\"0\" />\n"
            "   </fragment>\n"
            "   <fragment type=\"line\">\n"
            "    <point name=\"p1\" x=\"10\" y=\"0\" z=\"0\" />\n"
            "    <point name=\"p2\" x=\"20\" y=\"0\" z=\"0\" />\n"
            "   </fragment>\n"
            "   <connection from=\"end\" to=\"e.start\"/>\n"
            "  </track>\n");
}

TEST_F(TrackExportTest, FragmentIsABezierOnlyForVectorsOfAtLeastOneCentimetre) {
  struct Row {
    SymPoint v1, v2;
    const char* type;
  };
  const Row rows[] = {
      {{0.005, 0, 0}, {}, "line"},  {{}, {0, 0, -0.009}, "line"}, {{0.02, 0, 0}, {}, "bezier"},
      {{}, {0, 0.01, 0}, "bezier"}, {{0.0099, 0, 0}, {}, "line"}, {{0, 0, 0}, {0, 0, 0}, "line"},
  };
  for (const Row& r : rows) {
    SymTrack& t = Track("f", symtrack::Normal, {0, 0, 0}, {5, 0, 0}, r.v1, r.v2);
    EXPECT_EQ(t.FragmentXml(true).rfind(std::string("   <fragment type=\"") + r.type + "\">\n", 0), 0u)
        << r.v1.x << ' ' << r.v2.z;
  }
}

TEST_F(TrackExportTest, SwitchHasTwoCasesSharingItsStartConnection) {
  SymTrack& s = Track("z1", symtrack::Switch, {0, 0, 0}, {20, 0, 0});
  s.Point(3) = {0, 0, 0};
  s.Point(4) = {20, 0, 2};
  s.Vector(3) = {7, 0, 0};
  s.Vector(4) = {-7, 0, -0.5};
  s.direction = 0;  // a copied switch: its own direction flag does not turn it round
  SymTrack& in = Track("in", symtrack::Normal, {-10, 0, 0}, {0, 0, 0});
  SymTrack& br = Track("br", symtrack::Normal, {20, 0, 2}, {30, 0, 4});
  Join(s, 1, in, 2);
  Join(s, 4, br, 1);
  EXPECT_EQ(Xml(s),
            "  <track id=\"z1\" type=\"switch\" dynamic=\"rail\" default=\"1\">\n"
            "   <case state=\"1\">\n"
            "   <fragment type=\"line\">\n"
            "    <point name=\"p1\" x=\"0\" y=\"0\" z=\"0\" />\n"
            "    <point name=\"p2\" x=\"20\" y=\"0\" z=\"0\" />\n"
            "   </fragment>\n"
            "   <connection from=\"start\" to=\"in.end\"/>\n"
            "   </case>\n"
            "   <case state=\"2\">\n"
            "   <fragment type=\"bezier\">\n"
            "    <point name=\"p1\" x=\"0\" y=\"0\" z=\"0\" />\n"
            "    <point name=\"cp1\" x=\"7\" y=\"0\" z=\"0\" />\n"
            "    <point name=\"p2\" x=\"20\" y=\"0\" z=\"2\" />\n"
            "    <point name=\"cp2\" x=\"-7\" y=\"0\" z=\"-0.5\" />\n"
            "   </fragment>\n"
            "   <connection from=\"start\" to=\"in.end\"/>\n"
            "   <connection from=\"end\" to=\"br.start\"/>\n"
            "   </case>\n"
            "  </track>\n");
  // A neighbour laid against its chain starts its element at its point 2: the connection names
  // the element's start, where the chain begins, not the neighbour's own point.
  in.direction = 0;
  br.direction = 0;
  const std::string xml = Xml(s);
  EXPECT_NE(xml.find("<connection from=\"start\" to=\"in.start\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<connection from=\"end\" to=\"br.end\"/>"), std::string::npos);
  EXPECT_EQ(xml.find("in.end"), std::string::npos);
}

TEST_F(TrackExportTest, KindsWithoutAnExportFormGiveNothing) {
  for (uint8_t kind : {uint8_t{0}, uint8_t{symtrack::Turn}, uint8_t{symtrack::Cross},
                       uint8_t{symtrack::Tributary}, uint8_t{symtrack::Flat}, uint8_t{16}}) {
    SymTrack& t = Track("k", kind, {0, 0, 0}, {10, 0, 0});
    int32_t counter = 4;
    EXPECT_EQ(Xml(t), "") << int(kind);
    EXPECT_EQ(Lines(t, counter), "") << int(kind);
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(t.ListLine(), "") << int(kind);
  }
  // Roads and rivers have an XML element but no line export or list line.
  SymTrack& river = Track("r", symtrack::River, {0, 0, 0}, {10, 0, 0});
  int32_t counter = 0;
  EXPECT_NE(Xml(river).find("dynamic=\"sail\""), std::string::npos);
  EXPECT_EQ(Lines(river, counter), "");
  EXPECT_EQ(river.ListLine(), "");
}

// A track name from the text cannot end its attribute or add markup: the values read back as
// written through an XML reader.
TEST_F(TrackExportTest, AttributeValuesAreEscaped) {
  const std::string evil = "a\" type=\"x\"><evil a='1'/>&amp;";
  SymTrack& t = Track(evil, symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  SymTrack& n = Track("b\"<&>", symtrack::Normal, {10, 0, 0}, {20, 0, 0});
  Join(t, 2, n, 1);
  const std::string doc = "<scenery>\n" + Xml(t) + "</scenery>\n";
  EXPECT_NE(doc.find("id=\"a&quot; type=&quot;x&quot;&gt;&lt;evil a='1'/&gt;&amp;amp;\""), std::string::npos);
  XMLFile xml;
  ASSERT_EQ(xml.Parse(doc), -1);
  std::string id, type, to;
  xml.Root()->GetValue("scenery/track/@id", id);
  xml.Root()->GetValue("scenery/track/@type", type);
  xml.Root()->GetValue("scenery/track/connection/@to", to);
  EXPECT_EQ(id, evil);
  EXPECT_EQ(type, "static");
  EXPECT_EQ(to, "b\"<&>.start");
  EXPECT_EQ(xml.Find("scenery/track/evil"), nullptr);
  EXPECT_EQ(t.ConnectionXml(true, nullptr, true), "");
}

// --- line export ---

TEST_F(TrackExportTest, LineExportCountsTrackLinesAndLeavesSwitchesOut) {
  SymTrack& a1 = Track("a", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  SymTrack& a2 = Track("a", symtrack::Normal, {10, 0, 0}, {20, 0, 5}, {3, 0, 0}, {-3, 0, -1});
  Join(a1, 2, a2, 1);
  a1.SetGroupNumber(1), a2.SetGroupNumber(2);
  SymTrack& s = Track("z", symtrack::Switch, {20, 0, 5}, {40, 0, 5});
  s.Point(3) = {20, 0, 5};
  s.Point(4) = {40, 0, 8};
  s.Vector(4) = {-6, 0, -1};

  int32_t counter = 0;
  EXPECT_EQ(Lines(a1, counter),
            "track 0 0 -3.323 0 -6.657 0 -10 0 -1 -1 0 0\n"
            "track -10 0 -13 0 -17 4 -20 5 -1 -1 0 0\n");
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(Lines(s, counter), "switch z -20 5 -26.657 5 -33.323 5 -40 5 -34 7 -40 8 1 -1 2000 0 0 0\n");
  EXPECT_EQ(counter, 2);  // a switch line is not counted
  // Written from point 1 whatever the direction flag.
  a1.direction = 0;
  a1.SetGroupNumber(0);
  EXPECT_EQ(a1.TrackExportLine(counter), "track 0 0 -3.323 0 -6.657 0 -10 0 -1 -1 0 0\n");
  EXPECT_EQ(counter, 3);
}

TEST_F(TrackExportTest, SignalLinesByFileName) {
  struct Row {
    std::vector<std::string> entries;
    const char* line;  // of event1 on track 7 at its start, velocity 40
  };
  const Row rows[] = {
      {{"SS3PKZ.INC", "S1"}, "signall S1 7 0.000 1 2.5 0 1 pzb 40\n"},
      {{"ss3pkz.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 1 pzb 40\n"},
      {{"ss4zczbk.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 1 zczb 40\n"},
      {{"ZS1s.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 1 s 40\n"},
      {{"sbl4.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 11 zpc 40\n"},
      {{"sbl3.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 11 zpc 40\n"},
      {{"sbl2.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 11 zc 40\n"},
      {{"ms2bm.inc", "M1"}, "signall M1 7 0.000 1 2.5 0 51 bm 20\n"},
      {{"ts3abc.inc", "T1"}, "signall T1 7 0.000 1 2.5 0 31 abc 40\n"},
      {{"ss5abcdz-x.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 1 abcd-z 40\n"},
      {{"ss6abcde-zx.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 1 abcde-z 40\n"},
      {{"ss2zW24.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 1 zw-w 40\n"},
      {{"ss5ab-W24.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 1 ab-w2w 40\n"},
      {{"sk3.inc", "K1"}, "signalm K1 7 0.000 1 2.5 0 2 3 40\n"},
      {{"SKab.inc", "K1"}, "signalm K1 7 0.000 1 2.5 0 2 2 40\n"},  // letters: two lights
      {{"tk2.inc", "K1"}, "signalm K1 7 0.000 1 2.5 0 6 2 40\n"},
      {{"sygnaly/SS3PKZ.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 1 pzb 40\n"},  // the folder plays no part
      {{"sygnaly\\sbl4.inc", "S1"}, "signall S1 7 0.000 1 2.5 0 11 zpc 40\n"},
      {{"W9.inc", "w", "0", "0", "2", "0", "60"}, "sign 7 0.000 1 2.5 5 60 0\n"},
      {{"W9.inc", "w", "0", "0", "2", "0"}, "sign 7 0.000 1 2.5 5 40 0\n"},
      {{"W9.inc", "w", "0", "0", "2", "0", "6.5"}, "sign 7 0.000 1 2.5 5 40 0\n"},
      {{"znaki\\w4.inc", "w", "0", "0", "2", "0"}, "sign 7 0.000 1 2.5 0 1 40\n"},
      {{"xx.inc", "x1"}, ""},
      {{"s", "x1"}, ""},
  };
  for (const Row& r : rows) {
    tracks.clear();
    includes.clear();
    scenery.BuildIndex();
    SymTrack& t = Track("t", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
    t.SetVelocity(40);
    Include(r.entries);
    EXPECT_EQ(t.SignalExportLine(r.entries[1] + "_sem_info", true, 7), r.line) << r.entries[0];
  }
}

TEST_F(TrackExportTest, SignalStandsWhereItProjectsOntoTheChord) {
  struct Row {
    const char* x;
    const char* z;
    bool start;
    SymPoint p2;
    const char* t;
  };
  const Row rows[] = {
      {"2.5", "7", true, {10, 0, 0}, "0.250"},
      {"2.5", "7", false, {10, 0, 0}, "0.250"},
      {"-5", "0", false, {10, 0, 0}, "0.000"},  // before point 1: limited to 0
      {"20", "0", true, {10, 0, 0}, "1.000"},   // beyond point 2: limited to 1
      {"3", "4", true, {0, 0, 10}, "0.400"},
      {"abc", "0", true, {10, 0, 0}, "0.000"},  // no number: by its end
      {"5", "(p2)", false, {10, 0, 0}, "1.000"},
      {"5", "0", true, {0, 9, 0}, "0.000"},  // ends on one vertical: by its end
      {"5", "0", false, {0, 9, 0}, "1.000"},
      {"1e300", "0", true, {10, 0, 0}, "1.000"},  // beyond a float
      {"-1e300", "0", false, {10, 0, 0}, "0.000"},
  };
  for (const Row& r : rows) {
    tracks.clear();
    includes.clear();
    scenery.BuildIndex();
    SymTrack& t = Track("t", symtrack::Normal, {0, 0, 0}, r.p2);
    Include({"ss2ab.inc", "S1", r.x, "0", r.z, "90"});
    EXPECT_EQ(t.SignalExportLine("S1_sem_info", r.start, 0),
              std::string("signall S1 0 ") + r.t + (r.start ? " 1" : " 0") + " 2.5 0 1 ab -1\n")
        << r.x << ' ' << r.z;
  }
  // Too few entries for a position: by its end.
  tracks.clear();
  includes.clear();
  scenery.BuildIndex();
  SymTrack& t = Track("t", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  Include({"ss2ab.inc", "S1", "5", "0"});
  EXPECT_EQ(t.SignalExportLine("S1_sem_info", false, 0), "signall S1 0 1.000 0 2.5 0 1 ab -1\n");
}

TEST_F(TrackExportTest, TrackLineIsFollowedByTheSignalsOfItsEvents) {
  SymTrack& t = Track("t", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  t.SetEvent(1, "S1_sem_info");
  t.SetEvent(2, "w4_shp");
  t.SetVelocity(60);
  SymInclude& s1 = Include({"ss3pkz.inc", "S1", "1", "0", "0", "0"});
  SymInclude& w4 = Include({"w4.inc", "w4", "8", "0", "0", "0"});
  int32_t counter = 5;
  EXPECT_EQ(Lines(t, counter),
            "track 0 0 -3.323 0 -6.657 0 -10 0 -1 -1 0 0\n"
            "signall S1 5 0.100 1 2.5 0 1 pzb 60\n"
            "sign 5 0.800 0 2.5 0 1 60\n");
  EXPECT_EQ(counter, 6);
  // event1 hangs in slot 1, event2 in slot 0.
  EXPECT_EQ(t.Attached(1), &s1);
  EXPECT_EQ(s1.Track(), &t);
  EXPECT_EQ(s1.Number(), 1);
  EXPECT_EQ(t.Attached(0), &w4);
  EXPECT_EQ(w4.Number(), 0);
}

// --- event look-up ---

TEST_F(TrackExportTest, EventNamesFindTheirSignalInclude) {
  struct Row {
    const char* event;
    const char* found;  // entry 1 of the include found, "" for none
  };
  const Row rows[] = {
      {"s1_sem_info", "s1"},
      {"s1__sem_info", "s1"},
      {"x_sem_sem_info", "x"},
      {"lineinfo:km12", "km12"},
      {"s1_distinfo", "s1"},
      {"s1_stopinfo", "s1"},
      {"s1_syg_info", "s1"},
      {"s1speedinfo", "s1"},
      {"S1_shp", "s1"},
      {"x_sem_shp", ""},
      {"ab", ""},
      {"s1_sem", ""},
      {"s1_SEM_INFO", ""},
      {"lineinfo:", ""},
      {"q1_sem_info", ""},
      {"_shp", ""},
      {"s1_x_sem_info", ""},
      {"km12", ""},
  };
  Include({"ss2ab.inc", "s1", "0", "0", "0"});
  Include({"w9.inc", "x", "0", "0", "0", "0", "20"});
  Include({"w4.inc", "km12", "0", "0", "0"});
  for (const Row& r : rows) {
    SymTrack& t = Track("t", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
    SymInclude* inc = t.LinkEventInclude(r.event, 0);
    EXPECT_EQ(inc ? std::string(inc->Word(1)) : std::string(), r.found) << r.event;
  }
  SymTrack& t = Track("t", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  EXPECT_EQ(t.LinkEventInclude("s1_sem_info", 3), nullptr);
  EXPECT_EQ(t.LinkEventInclude("s1_sem_info", -1), nullptr);
  CurrentScenery = nullptr;
  EXPECT_EQ(t.LinkEventInclude("s1_sem_info", 1), nullptr);
}

TEST_F(TrackExportTest, PositionKeysOfOtherIncludesAreNoSignalNames) {
  // Pole and scenery includes are indexed "@x,z=file"; an event naming "@1,2" finds none of them.
  SymInclude& pole = includes.emplace_back(std::make_unique<SymInclude>(nullptr)).operator*();
  pole.SetWords({"tr/slup.inc", "1", "0", "2", "0"});
  scenery.List(symtype::Include)->Add("@1,2=tr/slup.inc", &pole);
  SymTrack& t = Track("t", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  EXPECT_EQ(t.LinkEventInclude("@1,2_shp", 1), nullptr);
  EXPECT_EQ(pole.Track(), nullptr);
}

TEST_F(TrackExportTest, AttachingTiesTheIncludeToOneTrackEnd) {
  SymInclude& s1 = Include({"ss2ab.inc", "S1", "0", "0", "0"});
  SymInclude& s2 = Include({"ss2ab.inc", "S2", "0", "0", "0"});
  SymTrack& a = Track("none", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  SymTrack& b = Track("none", symtrack::Normal, {10, 0, 0}, {20, 0, 0});

  // Slot 0 leaves the name alone; slot 1 names an unnamed track after the signal and moves its
  // key in the track index.
  EXPECT_EQ(a.LinkEventInclude("S1_shp", 0), &s1);
  EXPECT_EQ(a.Name(), "none");
  EXPECT_EQ(a.LinkEventInclude("S1_shp", 1), &s1);
  EXPECT_EQ(a.Name(), "S1");
  EXPECT_EQ(scenery.List(symtype::Track)->ObjectOf("S1"), &a);
  EXPECT_EQ(scenery.List(symtype::Track)->ObjectOf("none"), &b);
  EXPECT_EQ(a.Attached(0), nullptr);  // the include left its former slot
  EXPECT_EQ(a.Attached(1), &s1);
  EXPECT_FALSE(a.IsModified());  // the text keeps what it read until the track is changed

  // Taken over by another track: the first lets go of it.
  EXPECT_EQ(b.LinkEventInclude("S1_shp", 1), &s1);
  EXPECT_EQ(a.Attached(1), nullptr);
  EXPECT_EQ(b.Attached(1), &s1);
  EXPECT_EQ(s1.Track(), &b);
  EXPECT_EQ(b.Name(), "S1");
  // Another include in a taken slot: the former one is free again.
  EXPECT_EQ(b.LinkEventInclude("S2_shp", 1), &s2);
  EXPECT_EQ(s1.Track(), nullptr);
  EXPECT_EQ(b.Name(), "S1");  // named already
}

// --- list line ---

TEST_F(TrackExportTest, ListLinesNameTheNeighbours) {
  SymTrack& a = Track("a", symtrack::Normal, {0, 0, 0}, {10.12345, 0.5, -3});
  SymTrack& s = Track("z", symtrack::Switch, {10.12345, 0.5, -3}, {30, 0, 0});
  s.Point(3) = s.point1;
  s.Point(4) = {30, 0, 4};
  SymTrack& c = Track("c", symtrack::Normal, {30, 0, 4}, {40, 0, 4});
  Join(a, 2, s, 1);
  Join(s, 4, c, 1);
  EXPECT_EQ(a.ListLine(), "track a,-,z,0 0 0 10.123 0.5 -3\r\n");
  EXPECT_EQ(s.ListLine(), "switch z,a,-,c,10.123 0.5 -3 30 0 0,10.123 0.5 -3 30 0 4\r\n");
  EXPECT_EQ(SymTrack::TwoPointText({1.0006, -2, 3}, {0, 0, -0.0004}), "1.001 -2 3 0 0 0");
}

// --- chain collection ---

TEST_F(TrackExportTest, ChainsAreNamedApartAndCollectedOnce) {
  SymTrack& n1 = Track("none", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  Track("none", symtrack::Normal, {20, 0, 0}, {30, 0, 0});
  Track("none", symtrack::Normal, {40, 0, 0}, {50, 0, 0});
  SymTrack& x1 = Track("x", symtrack::Normal, {0, 0, 9}, {10, 0, 9});
  SymTrack& x2 = Track("x", symtrack::Normal, {10, 0, 9}, {20, 0, 9});  // linked: one chain
  Track("x", symtrack::Normal, {0, 0, 20}, {10, 0, 20});
  Track("x0", symtrack::Normal, {0, 0, 30}, {10, 0, 30});  // a track already has the name "x0"
  Track("x", symtrack::Road, {0, 0, 40}, {10, 0, 40});
  Join(x1, 2, x2, 1);

  std::vector<std::string> names;
  for (const SymTrackChain& c : CollectTrackChains(scenery)) names.push_back(c.name + "@" + c.first->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"none0@none0", "none1@none1", "none2@none2", "x@x", "x0@x0",
                                             "x1@x1", "x2@x2"}));
  EXPECT_EQ(n1.Name(), "none0");
  EXPECT_EQ(x2.GroupNumber(), 2);
  EXPECT_TRUE(CollectTrackChains(scenery).empty());
}

// Most tracks of a scenery are unnamed: naming their chains apart takes one look-up each.
TEST_F(TrackExportTest, ManyUnnamedTracksAreNamedApartQuickly) {
  constexpr int kCount = 30000;
  for (int i = 0; i < kCount; ++i)
    Track(i == 7 ? "NONE5" : "none", symtrack::Normal, {i * 20.0, 0, 0}, {i * 20.0 + 10, 0, 0});
  const std::vector<SymTrackChain> chains = CollectTrackChains(scenery);
  ASSERT_EQ(chains.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(tracks[0]->Name(), "none0");
  EXPECT_EQ(tracks[5]->Name(), "none6");  // "none5" is a track's name, in any case
  EXPECT_EQ(tracks[7]->Name(), "NONE5");
  EXPECT_EQ(tracks[kCount - 1]->Name(), "none" + std::to_string(kCount - 1));
}

TEST_F(TrackExportTest, NamesAreMadeUniqueInIndexOrder) {
  SymTrack& a = Track("t", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  SymTrack& b = Track("T", symtrack::Normal, {20, 0, 0}, {30, 0, 0});
  SymTrack& c = Track("t", symtrack::Switch, {40, 0, 0}, {50, 0, 0});
  SymTrack& d = Track("a0", symtrack::Normal, {60, 0, 0}, {70, 0, 0});
  MakeTrackNamesUnique(scenery);
  EXPECT_EQ(a.Name(), "t");
  EXPECT_EQ(b.Name(), "a0");
  EXPECT_EQ(c.Name(), "a1");
  EXPECT_EQ(d.Name(), "a2");  // its own name was taken by a renamed track before it
}

// --- damaged input ---

TEST_F(TrackExportTest, RingsOfLinksEndTheChainWalk) {
  // A ring of three tracks numbered 1..3, and a ring whose numbers do not grow.
  SymTrack& a = Track("r", symtrack::Normal, {0, 0, 0}, {10, 0, 0});
  SymTrack& b = Track("r", symtrack::Normal, {10, 0, 0}, {5, 0, 8});
  SymTrack& c = Track("r", symtrack::Normal, {5, 0, 8}, {0, 0, 0});
  Join(a, 2, b, 1);
  Join(b, 2, c, 1);
  Join(c, 2, a, 1);
  a.SetGroupNumber(1), b.SetGroupNumber(2), c.SetGroupNumber(3);
  int32_t counter = 0;
  const std::string xml = Xml(a);
  EXPECT_EQ(std::count(xml.begin(), xml.end(), '\n'), 1 + 3 * 4 + 2 + 1);
  EXPECT_NE(xml.find("<connection from=\"start\" to=\"r.end\"/>"), std::string::npos);
  const std::string lines = Lines(a, counter);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
  EXPECT_EQ(counter, 3);
  a.SetGroupNumber(5), b.SetGroupNumber(5), c.SetGroupNumber(5);
  counter = 0;
  Lines(b, counter);
  EXPECT_EQ(counter, 1);
  // A track linked to itself.
  SymTrack& self = Track("s", symtrack::Normal, {0, 0, 0}, {0, 0, 0});
  Join(self, 2, self, 1);
  self.SetGroupNumber(1);
  counter = 0;
  Lines(self, counter);
  EXPECT_EQ(counter, 1);
  EXPECT_NE(Xml(self).find("from=\"end\" to=\"s.start\""), std::string::npos);
}

TEST_F(TrackExportTest, HugeAndZeroLengthTracksExportWithoutFault) {
  SymTrack& z = Track("z", symtrack::Normal, {1, 2, 3}, {1, 2, 3});
  SymTrack& h = Track("h", symtrack::Normal, {1e300, -1e300, 1e300}, {-1e300, 0, 1e300}, {1e300, 0, 0});
  SymTrack& s = Track("hs", symtrack::Switch, {1e300, 0, 0}, {-1e300, 0, 0});
  s.Point(4) = {std::nan(""), 0, INFINITY};
  Include({"ss2ab.inc", "S1", "1e300", "0", "-1e300", "0"});
  z.SetEvent(1, "S1_sem_info");
  h.SetEvent(2, "S1_sem_info");
  h.SetVelocity(1e300);
  for (SymTrack* t : {&z, &h, &s}) {
    int32_t counter = 0;
    EXPECT_FALSE(Xml(*t).empty());
    EXPECT_FALSE(Lines(*t, counter).empty());
    EXPECT_FALSE(t->ListLine().empty());
  }
  int32_t counter = 0;
  EXPECT_NE(Lines(z, counter).find("signall S1 0 0.000 1"), std::string::npos);
  const std::string huge = Lines(h, counter);
  EXPECT_NE(huge.find("signall S1 1 "), std::string::npos) << huge;
}

// --- the exchange files of a loaded scenery ---

namespace fs = std::filesystem;

// tests/scenery/fixtures/export: a scenery with a chain, a switch, roads, a river, a turntable and
// signals named by track events, loaded afresh for each export (an export numbers the chains it
// writes).
class LoadedExport {
  // The root the scenery is read from, set up before the scenery and left after it.
  testing_support::ScratchDir dir_;
  testing_support::WorkingDir wd_{dir_.path()};

 public:
  LoadedExport() {
    fs::copy(testing_support::SourceDir() / "tests" / "scenery" / "fixtures" / "export", dir_.path(),
             fs::copy_options::recursive);
    CurrentScenery = &scenery;
    scenery.Load(true);
    const SymList* index = scenery.List(symtype::Track);
    for (int i = 0; i < index->Count(); ++i) t.push_back(dynamic_cast<SymTrack*>(index->ObjectAt(i)));
  }
  ~LoadedExport() { CurrentScenery = nullptr; }

  // The launcher's "Połącz tory" with its defaults (1.5 mm, cants checked), as the exporters
  // run it first.
  void JoinTracks() { JoinAllTracks(TracksOf(*scenery.List(symtype::Track)), true, 0.0015); }
  SymScenery scenery{nullptr, "scenery\\export.scn"};
  std::vector<SymTrack*> t;
};

std::string Golden(const char* name) {
  return testing_support::ReadFile(testing_support::SourceDir() / "tests" / "scenery" / "fixtures" /
                                   "export" / "expected" / name);
}

TEST(TrackExportFilesTest, XmlFileOfTheLoadedScenery) {
  LoadedExport e;
  ASSERT_EQ(e.t.size(), 12u);
  e.JoinTracks();
  const std::vector<SymTrackChain> chains = CollectTrackChains(e.scenery);
  std::vector<std::string> names;
  for (const SymTrackChain& c : chains) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"boczny", "droga", "none0", "none1", "obrotnica", "rzeka",
                                             "tor1", "tor2", "zw1"}));
  EXPECT_EQ(chains[6].first, e.t[0]);
  EXPECT_EQ(e.t[2]->GroupNumber(), 3);
  EXPECT_EQ(e.t[2]->direction, 0);  // laid against its chain
  EXPECT_EQ(TrackXmlFileText(chains), Golden("TEST.XML"));
  // The chains stay numbered while the scenery is loaded: a second export writes the frame alone.
  EXPECT_EQ(TrackXmlFileText(CollectTrackChains(e.scenery)),
            "<scenery>\n <tracks>\n </tracks>\n</scenery>\n");
}

TEST(TrackExportFilesTest, UtrFileOfTheLoadedScenery) {
  LoadedExport e;
  ASSERT_EQ(e.t.size(), 12u);
  e.JoinTracks();
  EXPECT_EQ(TrackUtrFileText(CollectTrackChains(e.scenery)), Golden("TEST.UTR"));
  EXPECT_EQ(IncludeIndexText(e.scenery), Golden("INCLUDE.TXT"));
  // The signals now hang at the track ends their events belong to.
  EXPECT_EQ(e.t[0]->Attached(1)->Word(1), "S1");
  EXPECT_EQ(e.t[1]->Attached(0)->Word(1), "W4a");
  EXPECT_EQ(e.t[4]->Attached(1)->Word(1), "SK1");
  EXPECT_EQ(e.t[4]->Attached(0)->Word(1), "km4");
}

TEST(TrackExportFilesTest, ListFileOfTheLoadedScenery) {
  LoadedExport e;
  ASSERT_EQ(e.t.size(), 12u);
  e.JoinTracks();
  MakeTrackNamesUnique(e.scenery);
  std::vector<std::string> names;
  for (SymTrack* t : e.t) names.push_back(t->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"tor1", "a0", "a1", "zw1", "tor2", "boczny", "none", "a2",
                                             "droga", "a3", "rzeka", "obrotnica"}));
  EXPECT_EQ(e.scenery.List(symtype::Track)->ObjectOf("a0"), nullptr);  // the index keeps its keys
  // Every track is now a chain of its own.
  const std::vector<SymTrackChain> chains = CollectTrackChains(e.scenery);
  EXPECT_EQ(chains.size(), 12u);
  EXPECT_EQ(TrackListFileText(chains), Golden("TEST.TXT"));
}

}  // namespace
