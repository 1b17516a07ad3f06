// The whole-scenery passes: vehicles matched and replaced through a fake vehicle library, span
// ends linked to poles (checked against the plain loop over every pole), poles moved before
// their spans, and the two pole parameters cleared.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "TractionTestSupport.h"
#include "scenery/Structuretree.h"
#include "scenery/Symdynamic.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Sympasses.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtrainset.h"
#include "support/TestSupport.h"

namespace {

using symtest::PoleText;
using symtest::SpanText;
using testing_support::WriteFile;

// A vehicle library that answers from a table and records what it was asked.
class FakeLibrary : public SymVehicleLibrary {
 public:
  SymList replacements;
  std::map<std::string, std::string> skins;  // model -> skin
  std::vector<std::string> asked;            // "model<previous model" ("-" for none)
  int cleared = 0;

  const SymList& ReplacementList() const override { return replacements; }
  void ClearUsage() override { ++cleared; }
  std::string MatchVehicle(const SymDynamic* v, const SymDynamic* previous) override {
    asked.push_back(v->model + "<" + (previous ? previous->model : "-"));
    auto it = skins.find(v->model);
    return it == skins.end() ? "" : it->second;
  }
};

class PassesTest : public ::testing::Test {
 protected:
  void TearDown() override { CurrentDynamicInfo = nullptr; }
  void Load(const std::string& text) { scenery = &loaded.Load(text); }
  SymTraction* SpanNamed(const std::string& name) const {
    return dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectOf(name));
  }
  SymNodeDynamic* Vehicle(const std::string& name) const {
    return dynamic_cast<SymNodeDynamic*>(scenery->List(symtype::Dynamic)->ObjectOf(name));
  }
  std::vector<SymInclude*> Includes() const {
    std::vector<SymInclude*> out;
    for (int i = 0; i < scenery->List(symtype::Include)->Count(); ++i)
      out.push_back(dynamic_cast<SymInclude*>(scenery->List(symtype::Include)->ObjectAt(i)));
    return out;
  }

  symtest::LoadedScenery loaded;
  testing_support::ScratchDir& dir = loaded.dir;
  SymScenery* scenery = nullptr;
  FakeLibrary library;
};

TEST_F(PassesTest, MatchVehiclesResolvesLoneVehiclesThenTrainSetsInOrder) {
  Load(
      "node -1 0 s1 dynamic pkp none Lone track1 0 nobody 0 0 enddynamic\r\n"
      "trainset none t1 0 10\r\n"
      "node -1 0 v1 dynamic pkp none Front 0 headdriver 0 0 enddynamic\r\n"
      "node -1 0 v2 dynamic pkp none Middle 0 nobody 0 0 enddynamic\r\n"
      "node -1 0 v3 dynamic pkp none Rear 0 nobody 0 0 enddynamic\r\n"
      "endtrainset\r\n");
  library.skins = {{"Lone", "lone1.tga"}, {"Middle", "m2.tga"}};
  MatchVehicles(*scenery);  // no library: nothing
  EXPECT_TRUE(library.asked.empty());
  CurrentDynamicInfo = &library;
  MatchVehicles(*scenery);
  EXPECT_EQ(library.cleared, 1);
  EXPECT_EQ(library.asked, (std::vector<std::string>{"Lone<-", "Front<-", "Middle<Front", "Rear<Middle"}));
  const SymNodeDynamic* lone = Vehicle("s1");
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(lone->files.skin, "lone1");  // written as the simulator reads it: no extension
  EXPECT_TRUE(lone->IsModified());
  const SymNodeDynamic* front = Vehicle("v1");
  EXPECT_EQ(front->files.skin, "none");  // no skin offered: left as it was
}

// "Changed" is the text to be saved differing from the file on disk. Loading with the vehicle
// pass the launcher runs changes no byte: the folder and the skin, found on disk in another case,
// are written as the text has them, and a skin set to the one a vehicle has marks nothing.
// Vehicles and sets marked without a change keep their layout; a real change is still written.
// (Once "pkn/elk12" came back as "PKN/ELK12" and the scenery was offered as changed at once.)
TEST_F(PassesTest, LoadingAndMarksThatChangeNothingLeaveTheTextAsRead) {
  for (const char* file : {"ELK12.FIZ", "ELK12.MMD", "SKORA.TGA", "INNA.TGA"})
    WriteFile(dir / "dynamic" / "PKN" / "ELK12" / file, "x");
  const std::string text =
      "// sceneria\r\n"
      "node -1 0 lone dynamic pkn/elk12 skora elk12 t1  0.0 nobody 0 0 enddynamic\r\n"
      "trainset none t1 0 20.0\r\n//$o osobowy\r\n"
      "node -1 0 elk_1 dynamic pkn\\elk12  skora elk12 0 headdriver 3 0 enddynamic // czolo\r\n"
      "node -1 0 w2 dynamic pkn/elk12 Skora elk12 0 nobody 0 0 enddynamic\r\n"
      "endtrainset\r\n";
  Load(text);
  library.skins = {{"elk12", "SKORA.TGA"}};
  CurrentDynamicInfo = &library;
  ReplaceVehicles(*scenery);
  EXPECT_EQ(scenery->vehiclesFound, 1);
  for (const char* name : {"lone", "elk_1", "w2"}) {
    ASSERT_NE(Vehicle(name), nullptr) << name;
    EXPECT_NE(Vehicle(name)->files.skinFile, nullptr) << name;
    EXPECT_FALSE(Vehicle(name)->IsModified()) << name;
  }
  EXPECT_TRUE(launcher::ChangedFiles(*scenery).empty());
  EXPECT_EQ(loaded.Text(), text);

  // Marked without a change (a skin set to the one it has, in another case; a bare mark).
  Vehicle("lone")->SetSkin("skora.tga");
  Vehicle("w2")->MarkModified();  // marks its set too
  Vehicle("elk_1")->SetSkin("SKORA.TGA");
  EXPECT_FALSE(Vehicle("lone")->IsModified());
  EXPECT_EQ(loaded.Text(), text);
  EXPECT_TRUE(launcher::ChangedFiles(*scenery).empty());

  // A real change is written, and only where it was made.
  Vehicle("w2")->SetSkin("INNA.TGA");
  const std::string changed = loaded.Text();
  EXPECT_NE(changed.find("node -1 0 w2 dynamic pkn/elk12 INNA elk12 0 nobody 0 0 enddynamic"), std::string::npos)
      << changed;
  EXPECT_NE(changed.find("node -1 0 lone dynamic pkn/elk12 skora elk12 t1  0.0 nobody"), std::string::npos) << changed;
  EXPECT_NE(changed.find("pkn\\elk12  skora elk12 0 headdriver 3 0 enddynamic // czolo\r\n"), std::string::npos)
      << changed;
  EXPECT_EQ(launcher::ChangedFiles(*scenery).size(), 1u);
}

TEST_F(PassesTest, ReplaceVehiclesTakesTheReplacementOrClearsVehiclesFound) {
  WriteFile(dir / "dynamic" / "xyz" / "CAR-2.fiz", "f");
  WriteFile(dir / "dynamic" / "ok" / "ok-1.fiz", "f");
  WriteFile(dir / "dynamic" / "ok" / "red.tga", "t");
  Load(
      "node -1 0 a dynamic abc none car-1 t1 0 nobody 0 0 enddynamic\r\n"
      "node -1 0 b dynamic ok red ok-1 t1 0 nobody 0 0 enddynamic\r\n"
      "node -1 0 c dynamic ok none ok-1 t1 0 nobody 0 0 enddynamic\r\n"
      "node -1 0 d dynamic gone none nothing t1 0 nobody 0 0 enddynamic\r\n");
  library.replacements.Add("ABC\\CAR-1=XYZ\\CAR-2");
  library.skins = {{"CAR-2", "blue.tga"}, {"ok-1", "red.tga"}};
  CurrentDynamicInfo = &library;
  ReplaceVehicles(*scenery);
  SymNodeDynamic* a = Vehicle("a");
  EXPECT_EQ(a->files.folder, "XYZ");
  EXPECT_EQ(a->files.model, "CAR-2");
  EXPECT_TRUE(a->IsModified());
  ASSERT_NE(a->files.physicsFile, nullptr);
  EXPECT_TRUE(a->files.physicsFile->IsActive());
  EXPECT_EQ(a->files.skin, "blue");
  // b has its physics file and its skin: not asked; c has no skin file: matched.
  EXPECT_EQ(library.asked, (std::vector<std::string>{"CAR-2<-", "CAR-2<-", "ok-1<-", "nothing<-"}));
  EXPECT_EQ(Vehicle("c")->files.skin, "red");
  EXPECT_NE(Vehicle("c")->files.skinFile, nullptr);
  // d has no replacement.
  EXPECT_EQ(scenery->vehiclesFound, 0);
  EXPECT_EQ(Vehicle("d")->files.folder, "GONE");
}

TEST_F(PassesTest, ArmPoleAnchorAndLinkingByTheFirstEnds) {
  Load(SpanText("a", {10, 0, 2.6}, {20, 0, 0}) + SpanText("far", {40.02, 0, 0}, {50, 0, 0}) +
       "include tra/s-3k.inc a 10 0 5 90 end\r\n" + PoleText({40, 0, 0}) + PoleText({20, 0, 0}));
  const auto inc = Includes();
  ASSERT_EQ(inc.size(), 3u);
  inc[0]->SetAnchor({});  // the pass computes the anchors itself
  EXPECT_EQ(LinkSpansToPoles(*scenery), 1);
  EXPECT_NEAR(inc[0]->Anchor().x, 10, 1e-12);
  EXPECT_NEAR(inc[0]->Anchor().z, 2.6, 1e-12);
  SymTraction *a = SpanNamed("a"), *far = SpanNamed("far");
  EXPECT_EQ(a->Pole(0), inc[0]);
  EXPECT_EQ(inc[0]->Span(), a);
  EXPECT_EQ(a->Pole(1), inc[2]);
  EXPECT_EQ(far->Pole(0), nullptr);  // 0.02 from every anchor
  EXPECT_EQ(inc[1]->Span(), nullptr);
}

TEST_F(PassesTest, SpansMeetingAtAPoleAreChained) {
  Load(SpanText("b", {10, 0, 0}, {20, 0, 0}) + SpanText("a", {0, 0, 0}, {10, 0, 0}) + PoleText({0, 0, 0}) +
       PoleText({10, 0, 0}) + PoleText({20, 0, 0}) + SpanText("z", {30, 0, 0}, {30, 0, 0}) +
       PoleText({30, 0, 0}));
  EXPECT_EQ(LinkSpansToPoles(*scenery), 3);
  SymTraction *a = SpanNamed("a"), *b = SpanNamed("b"), *z = SpanNamed("z");
  EXPECT_EQ(a->Neighbour(1), b);
  EXPECT_EQ(a->NeighbourEnd(1), 0);
  EXPECT_EQ(b->Neighbour(0), a);
  EXPECT_EQ(b->NeighbourEnd(0), 1);
  EXPECT_EQ(b->Neighbour(1), nullptr);
  EXPECT_EQ(z->Pole(0), z->Pole(1));
  EXPECT_EQ(z->Neighbour(1), nullptr);  // no ring of one
  // A second run links nothing more.
  EXPECT_EQ(LinkSpansToPoles(*scenery), 0);
}

// The pass against the plain loop over every pole, on ends that crowd, coincide and lie just
// inside or outside the tolerance.
TEST_F(PassesTest, LinkSpansToPolesGivesThePlainLoopsLinks) {
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> lattice(0, 30);
  std::uniform_real_distribution<double> jitter(-0.012, 0.012);
  std::string text;
  for (int i = 0; i < 400; ++i) {
    SymPoint a(lattice(gen) * 5.0, 0, lattice(gen) * 5.0), b(lattice(gen) * 5.0, 0, lattice(gen) * 5.0);
    text += SpanText("s" + std::to_string(i), a, b);
  }
  for (int i = 0; i < 500; ++i)
    text += PoleText({lattice(gen) * 5.0 + jitter(gen), jitter(gen), lattice(gen) * 5.0 + jitter(gen)});
  text += PoleText({1e300, 0, 1e300}) + SpanText("huge", {1e300, 0, 1e300}, {-1e300, 0, 0});
  Load(text);
  const auto poles = Includes();
  std::vector<SymTraction*> spans;
  for (int i = 0; i < scenery->List(symtype::Traction)->Count(); ++i)
    spans.push_back(dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectAt(i)));
  auto plainFirst = [&](const SymPoint& end) -> SymInclude* {
    for (SymInclude* p : poles)
      if (WithinDistance3D(p->Anchor(), end, 0.01)) return p;
    return nullptr;
  };
  std::vector<SymInclude*> first, second;
  int expected = 0;
  for (SymTraction* s : spans) {
    first.push_back(plainFirst(s->wire1[0]));
    second.push_back(plainFirst(s->wire1[1]));
    expected += first.back() != nullptr;
  }
  EXPECT_EQ(LinkSpansToPoles(*scenery), expected);
  EXPECT_GT(expected, 20);
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i]->Pole(0), first[i]) << i;
    EXPECT_EQ(spans[i]->Pole(1), second[i]) << i;
  }
}

TEST_F(PassesTest, TenThousandPolesAtOnePoint) {
  std::string text = SpanText("a", {0, 0, 0}, {5, 0, 0}) + SpanText("b", {5, 0, 0}, {5, 0, 0});
  for (int i = 0; i < 10000; ++i) text += PoleText({5, 0, 0});
  Load(text);
  EXPECT_EQ(LinkSpansToPoles(*scenery), 1);
  EXPECT_EQ(SpanNamed("a")->Pole(1), Includes()[0]);
  EXPECT_EQ(SpanNamed("a")->Neighbour(1), SpanNamed("b"));
  EXPECT_EQ(MovePolesBeforeSpans(*scenery), 1);
}

TEST_F(PassesTest, MovePolesBeforeSpansMovesOnlyWhatIsNotThere) {
  Load(PoleText({0, 0, 0}) + SpanText("a", {0, 0, 0}, {10, 0, 0}) + SpanText("b", {10, 0, 0}, {20, 0, 0}) +
       PoleText({10, 0, 0}));
  LinkSpansToPoles(*scenery);
  EXPECT_EQ(MovePolesBeforeSpans(*scenery), 1);
  const auto inc = Includes();
  EXPECT_EQ(inc[0]->Next(), SpanNamed("a"));
  EXPECT_EQ(inc[1]->Next(), SpanNamed("b"));
  const std::string text = Written(*scenery);
  EXPECT_EQ(text, PoleText({0, 0, 0}) + SpanText("a", {0, 0, 0}, {10, 0, 0}) + PoleText({10, 0, 0}) +
                      SpanText("b", {10, 0, 0}, {20, 0, 0}));
  EXPECT_EQ(MovePolesBeforeSpans(*scenery), 0);
}

// A pole inside an origin block stays there when its span stands outside (moved out, it would
// lose the block's offset); within one block it moves like anywhere else.
TEST_F(PassesTest, MovePolesBeforeSpansKeepsPolesInTheirBlocks) {
  Load("origin 100 0 0\r\n" + PoleText({0, 0, 0}) + "endorigin\r\n" + SpanText("a", {0, 0, 0}, {10, 0, 0}) +
       "origin 0 0 0\r\n" + SpanText("b", {10, 0, 0}, {20, 0, 0}) + PoleText({10, 0, 0}) + "endorigin\r\n");
  EXPECT_EQ(LinkSpansToPoles(*scenery), 2);
  EXPECT_EQ(MovePolesBeforeSpans(*scenery), 1);
  EXPECT_EQ(Written(*scenery), "origin 100 0 0\r\n" + PoleText({0, 0, 0}) + "endorigin\r\n" +
                                   SpanText("a", {0, 0, 0}, {10, 0, 0}) + "origin 0 0 0\r\n" +
                                   PoleText({10, 0, 0}) + SpanText("b", {10, 0, 0}, {20, 0, 0}) +
                                   "endorigin\r\n");
}

TEST_F(PassesTest, ResetPoleParams67) {
  Load(
      "include tr/slup.inc 1 2 3 0 x 5 0 end\r\n"      // entry 6 nonzero: changed
      "include tra/s-3k.inc a 1 2 3 0 0 0.5 end\r\n"   // entry 7 nonzero: changed
      "include tr/slup.inc 1 2 3 0 x 0 0 end\r\n"      // both 0: kept
      "include tr/bramka1.inc 1 2 3 0 x 5 5 end\r\n"   // a gate: kept
      "include tr/tablhm.inc 1 2 3 0 x 5 5 end\r\n"    // a chainage board: kept
      "include tr/slup.inc 1 2 3 0 x 5 end\r\n"        // seven entries: kept
      "include s/SS1.inc S1 1 2 3 90 5 5 5 end\r\n");  // no pole
  EXPECT_EQ(ResetPoleParams67(*scenery), 2);
  const auto inc = Includes();
  EXPECT_EQ(inc[0]->GetParameter(6), "0");
  EXPECT_EQ(inc[0]->GetParameter(7), "0");
  EXPECT_TRUE(inc[0]->IsModified());
  EXPECT_EQ(inc[1]->GetParameter(7), "0");
  EXPECT_FALSE(inc[2]->IsModified());
  EXPECT_EQ(inc[3]->GetParameter(6), "5");
  EXPECT_EQ(inc[6]->GetParameter(6), "5");
  EXPECT_EQ(ResetPoleParams67(*scenery), 0);
}

TEST_F(PassesTest, WithoutIndexesNothingRuns) {
  SymScenery empty(nullptr, "scenery\\none.scn");
  CurrentDynamicInfo = &library;
  MatchVehicles(empty);
  ReplaceVehicles(empty);
  EXPECT_EQ(library.cleared, 0);
  EXPECT_EQ(LinkSpansToPoles(empty), 0);
  EXPECT_EQ(MovePolesBeforeSpans(empty), 0);
  EXPECT_EQ(ResetPoleParams67(empty), 0);
}

// The sample root's overhead line: the spans link to their poles and to each other, the poles
// stand beside the station's tracks, nothing needs moving or clearing, and the text is unchanged.
TEST_F(PassesTest, SampleOverheadLine) {
  const auto sample = testing_support::SourceDir() / "sample" / "scenery";
  std::filesystem::copy(sample, dir / "scenery", std::filesystem::copy_options::recursive);
  scenery = &loaded.Load("", "scenery\\przyklad.scn");
  scenery->ExpandIncludes(0);
  // Five spans by the station, five past it for the viewer's menu "Sieć".
  EXPECT_EQ(scenery->List(symtype::Traction)->Count(), 10);
  EXPECT_EQ(LinkSpansToPoles(*scenery), 6);
  std::vector<std::string> along;
  for (SymTraction* s = SpanNamed("przeslo1"); s && along.size() < 10; s = s->Neighbour(1)) {
    along.push_back(s->Name());
    ASSERT_NE(s->Pole(0), nullptr) << s->Name();
    ASSERT_NE(s->Pole(1), nullptr) << s->Name();
    s->AttachPolesToTracks();
  }
  EXPECT_EQ(along, (std::vector<std::string>{"przeslo1", "przeslo2", "przeslo3", "przeslo4", "przeslo5"}));
  std::vector<std::string> tracks;
  for (const char* n : {"przeslo1", "przeslo2", "przeslo3", "przeslo4", "przeslo5"})
    tracks.push_back(SpanNamed(n)->Pole(0)->Track() ? SpanNamed(n)->Pole(0)->Track()->Name() : "-");
  tracks.push_back(SpanNamed("przeslo5")->Pole(1)->Track() ? SpanNamed("przeslo5")->Pole(1)->Track()->Name()
                                                           : "-");
  EXPECT_EQ(tracks, (std::vector<std::string>{"t2", "t2", "zw1", "t3", "t3", "t3"}));
  EXPECT_EQ(SpanNamed("przeslo4")->Pole(0)->kind, symkind::ArmPole);
  EXPECT_EQ(MovePolesBeforeSpans(*scenery), 0);
  EXPECT_EQ(ResetPoleParams67(*scenery), 0);
  const SymInclude* overhead = nullptr;
  for (SymItem* c = scenery->firstChild; c; c = c->Next())
    if (auto* inc = dynamic_cast<SymInclude*>(c); inc && inc->GetParameter(0) == "przyklad/siec.inc")
      overhead = inc;
  ASSERT_NE(overhead, nullptr);
  EXPECT_EQ(Written(*overhead), testing_support::ReadFile(sample / "przyklad" / "siec.inc"));
}

// Every span's LinkNeighbours in index order against the pass that does the same through grids,
// on ends that coincide, lie 0.003 or 0.004 apart, crowd at one point or share one pole.
TEST_F(PassesTest, LinkAllNeighboursGivesWhatEachSpansLinkingGives) {
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> lattice(0, 12);
  const double offsets[] = {0, 0, 0, 0.003, 0.004, 0.0039};
  std::uniform_int_distribution<int> pick(0, 5);
  auto at = [&] {
    return SymPoint(lattice(gen) * 10.0 + offsets[pick(gen)], 5, lattice(gen) * 10.0 + offsets[pick(gen)]);
  };
  std::string text;
  for (int i = 0; i < 300; ++i) text += SpanText("s" + std::to_string(i), at(), at());
  for (int i = 0; i < 120; ++i) text += PoleText(at());
  text += SpanText("far", {5000, 5, 0}, {5000, 5, 0.002}) + SpanText("far2", {5000, 5, 0.002}, {5000, 5, 0});
  auto links = [](const symtest::LoadedScenery& l) {
    std::string out;
    SymList* includes = l.scenery->List(symtype::Include);
    for (int i = 0; i < l.scenery->List(symtype::Traction)->Count(); ++i) {
      const SymTraction* s = l.SpanAt(i);
      out += s->Name();
      for (int e = 0; e < 2; ++e) {
        out += " p" + std::to_string(includes->IndexOfObject(s->Pole(e)));
        out +=
            " n" + (s->Neighbour(e) ? s->Neighbour(e)->Name() + "." + std::to_string(s->NeighbourEnd(e)) : "-");
      }
      out += "\n";
    }
    for (int i = 0; i < includes->Count(); ++i) {
      const auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(i));
      out += inc->Span() ? inc->Span()->Name() + "\n" : "-\n";
    }
    return out;
  };
  symtest::LoadedScenery plain(text);
  for (int i = 0; i < plain.scenery->List(symtype::Traction)->Count(); ++i) plain.SpanAt(i)->LinkNeighbours();
  const std::string expected = links(plain);
  symtest::LoadedScenery grid(text);
  LinkAllNeighbours(*grid.scenery);
  EXPECT_EQ(links(grid), expected);
  size_t neighbours = 0;
  for (size_t at = expected.find(" ns"); at != std::string::npos; at = expected.find(" ns", at + 1))
    ++neighbours;
  EXPECT_GT(neighbours, 50u);
  // Two spans of almost no length over each other: each end takes the other's nearest free end.
  EXPECT_NE(expected.find("far p-1 nfar2.0 p-1 nfar2.1"), std::string::npos);
}

}  // namespace
