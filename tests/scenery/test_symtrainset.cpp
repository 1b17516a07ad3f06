// Train sets, origin blocks and vehicles: timetables, the head line, consecutive sets, notes,
// marks and origins of enclosed items, writers, vehicle file sets and skins.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "scenery/Symdynamic.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "scenery/Symtrainset.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WorkingDir;
using testing_support::WriteFile;

class SymBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStatementParser();
    CopyFixtureRoot(dir.path());
  }
  void TearDown() override { CurrentScenery = nullptr; }
  // Loads `text` as scenery "t.scn" of the fixture root.
  SymScenery& Load(const std::string& text) {
    WriteFile(dir / "scenery" / "t.scn", text);
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\t.scn");
    CurrentScenery = scenery.get();
    scenery->Load(true);
    return *scenery;
  }
  ScratchDir dir;
  std::unique_ptr<WorkingDir> wd = std::make_unique<WorkingDir>(dir.path());
  std::unique_ptr<SymScenery> scenery;
};

template <class T>
std::vector<T*> All(const SymPack& p) {
  std::vector<T*> v;
  for (SymItem* c = p.firstChild; c; c = c->Next())
    if (auto* t = dynamic_cast<T*>(c)) v.push_back(t);
  return v;
}

TEST_F(SymBlockTest, TimetablesAndHeadValues) {
  struct Row {
    const char* text;
    const char* name;  // SymItem::Name
    bool file;         // a timetable file is attached
    double velocity;
    const char* head;  // the head line a changed set writes
  };
  const Row rows[] = {
      {"trainset none t1 0 10\r\nendtrainset\r\n", "none", false, 10, "none t1 0 10 \r\n"},
      {"trainset 120 t1 0 0.05\r\nendtrainset\r\n", "120", false, 0.1, "120 t1 0 0.1 \r\n"},
      {"trainset abc t1 12.34 40\r\nendtrainset\r\n", "rozklad", true, 40, "rozklad t1 12.3 40 \r\n"},
      {"trainset 250 t1 0 40\r\nendtrainset\r\n", "rozklad", true, 40, "rozklad t1 0 40 \r\n"},
      {"trainset rozklad t1 0 40\r\nendtrainset\r\n", "rozklad", true, 40, "rozklad t1 0 40 \r\n"},
      {"trainset none t1 x y\r\nendtrainset\r\n", "none", false, 0, "none t1 0 0 \r\n"},  // not reported
  };
  for (const Row& r : rows) {
    SymScenery& s = Load(r.text);
    auto sets = All<SymTrainSet>(s);
    ASSERT_EQ(sets.size(), 1u) << r.text;
    EXPECT_EQ(sets[0]->Name(), r.name) << r.text;
    EXPECT_EQ(sets[0]->timetable != nullptr, r.file) << r.text;
    EXPECT_EQ(sets[0]->velocity, r.velocity) << r.text;
    EXPECT_EQ(sets[0]->HeadLine(), r.head) << r.text;
    EXPECT_EQ(s.List(symtype::TrainSet)->ObjectOf(r.name), sets[0]) << r.text;
    EXPECT_EQ(Written(s), r.text) << r.text;
  }
}

TEST_F(SymBlockTest, HeadLineIgnoresTheLocale) {
  SymScenery& s = Load("trainset none t1 12.34 0.55\r\nendtrainset\r\n");
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  const bool comma = std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(All<SymTrainSet>(s)[0]->HeadLine(), "none t1 12.3 0.6 \r\n");
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_LOG_(INFO) << "no locale with a decimal comma here";
}

TEST_F(SymBlockTest, ConsecutiveSetsNotesAndMarks) {
  const std::string text =
      "trainset a t1 0 20\r\n//$o pierwszy\r\n"
      "origin 5 0 0\r\nnode -1 0 v1 dynamic LOCO none Loco-101 0 headdriver 3 0 enddynamic\r\nendorigin\r\n"
      "//trainset x\r\n"
      "trainset b t2 0 30\r\n"
      "node -1 0 v2 dynamic WAGON none Wagon 0 nobody 0 0 enddynamic\r\n"
      "endtrainset\r\n";
  SymScenery& s = Load(text);
  auto sets = All<SymTrainSet>(s);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]->note, "pierwszy");
  auto* origin = dynamic_cast<SymOrigin*>(sets[0]->firstChild);
  ASSERT_NE(origin, nullptr);
  auto* v1 = dynamic_cast<SymNodeDynamic*>(origin->firstChild);
  ASSERT_NE(v1, nullptr);
  EXPECT_TRUE(v1->flags & symflag::InOrigin);
  EXPECT_TRUE(v1->flags & symflag::InTrainSet);
  auto* v2 = dynamic_cast<SymNodeDynamic*>(sets[1]->firstChild);
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2->trainSet, sets[1]);
  EXPECT_EQ(v2->velocity, 30);  // the set's velocity
  EXPECT_EQ(v2->coupling.ToText(), "0");
  EXPECT_EQ(Written(s), text);

  // A changed set is rebuilt without a blank line before it, and saving twice gives one text.
  sets[1]->offset = 12.34;
  sets[1]->MarkModified();
  const std::string once = Written(s);
  EXPECT_NE(once.find("//trainset x\r\ntrainset rozklad t2 12.3 30 \r\nnode -1 0 v2 dynamic"),
            std::string::npos)
      << once;
  EXPECT_EQ(once.find("\r\n\r\ntrainset"), std::string::npos) << once;
  // Marked without a change, a set keeps the bytes it was read from; changed, it is rebuilt.
  sets[0]->MarkModified();
  EXPECT_EQ(Written(s).find("trainset a t1 0 20\r\n//$o pierwszy\r\norigin 5 0 0"), 0u) << Written(s);
  sets[0]->velocity = 25;
  const std::string twice = Written(s);
  EXPECT_EQ(twice.find("trainset rozklad t1 0 25 \r\n//$o pierwszy\r\norigin 5 0 0"), 0u) << twice;
  EXPECT_EQ(Written(s), twice);
}

// A set the text ends in without "endtrainset": saved as read, or rebuilt with the closing word on
// a line of its own, the first save is already what every later save gives. (The closing word
// once went glued to the last word, or into the comment of the last line, so that each read found
// the set open again and each save added another.)
TEST_F(SymBlockTest, UnclosedSetsReachTheirTextAtTheFirstSave) {
  const std::string vehicle = "node -1 0 v dynamic LOCO none L 0 nobody 0 0 enddynamic";
  const std::string cases[] = {
      "trainset a t1 0 10\r\n" + vehicle + "\r\nnode -1 0 w dynamic LOCO none L 5 headdriver c\r",
      "trainset a t1 0 10\r\n//$o note\r\n" + vehicle + "\r\n// last words",
      "trainset a t1 0 10\r\n" + vehicle + "\r\nendtr//ainset x",
      "trainset a t1 0 10\r\n" + vehicle + " tail",
      "sky a endsky\r\ntrainset a t1 0 10\r\n" + vehicle + "\r\n// x\r",
  };
  for (const std::string& text : cases) {
    for (bool changed : {false, true}) {
      SymScenery& s = Load(text);
      if (changed) {
        auto sets = All<SymTrainSet>(s);
        ASSERT_EQ(sets.size(), 1u) << text;
        sets[0]->velocity = 40;
        sets[0]->MarkModified();
      }
      const std::string once = Written(s);
      if (!changed) {
        EXPECT_EQ(once, text);
      }
      if (changed) {
        const size_t end = once.rfind("endtrainset\r\n");
        ASSERT_NE(end, std::string::npos) << once;
        EXPECT_TRUE(once[end - 1] == '\n' || once[end - 1] == '\r') << once;
      }
      EXPECT_EQ(Written(Load(once)), once) << text << (changed ? " (changed)" : "");
    }
  }
}

TEST_F(SymBlockTest, OriginsNestAndChangedBlocksAreRebuilt) {
  const std::string text =
      "origin 10 0 0\r\norigin 0 0 5\r\nsky a endsky\r\nendorigin\r\nendorigin // koniec\r\ntime 1 2 3 "
      "endtime\r\n";
  SymScenery& s = Load(text);
  auto* outer = dynamic_cast<SymOrigin*>(s.firstChild);
  ASSERT_NE(outer, nullptr);
  auto* inner = dynamic_cast<SymOrigin*>(outer->firstChild);
  ASSERT_NE(inner, nullptr);
  SymPoint p;
  inner->firstChild->Origin(p);
  EXPECT_EQ(p, SymPoint(10, 0, 5));
  inner->Origin(p);
  EXPECT_EQ(p, SymPoint(10, 0, 5));
  outer->Origin(p);
  EXPECT_EQ(p, SymPoint(10, 0, 0));
  EXPECT_EQ(Written(s), text);

  // A changed statement inside reaches the output; the blocks keep their own bytes.
  auto* sky = dynamic_cast<SymSky*>(inner->firstChild);
  sky->model = "b";
  sky->MarkModified();
  EXPECT_EQ(Written(s),
            "origin 10 0 0\r\norigin 0 0 5\r\nsky b endsky\r\nendorigin\r\nendorigin // koniec\r\ntime 1 2 3 "
            "endtime\r\n");
  // A changed block: "origin x y z", its children, "endorigin".
  outer->offset.x = 20;
  outer->MarkModified();
  EXPECT_EQ(Written(s),
            "origin 20 0 0\r\norigin 0 0 5\r\nsky b endsky\r\nendorigin\r\nendorigin // koniec\r\ntime 1 2 3 "
            "endtime\r\n");
}

TEST_F(SymBlockTest, DamagedBlocksBecomeErrorItems) {
  const char* const texts[] = {
      "origin 1 2 x\r\nsky a endsky\r\n",
      "origin 1 2 3\r\nsky a endsky\r\n",                         // never closed
      "trainset a t1 0 10\r\nnode -1 0 v dynamic LOCO none\r\n",  // a cut vehicle line, an open set
      "trainset a t1 0 10 sky a endsky endorigin\r\n",
  };
  for (const char* t : texts) {
    SymScenery& s = Load(t);
    EXPECT_EQ(Written(s), t) << t;
  }
  EXPECT_EQ(Load("origin 1 2 x\r\nsky a endsky\r\n").List(symtype::Error)->Count(), 1);
  EXPECT_EQ(Load("origin 1 2 3\r\nsky a endsky\r\n").List(symtype::Error)->Count(), 1);
}

TEST_F(SymBlockTest, VehiclesReadTheirFilesWithoutCase) {
  const std::string text =
      "node -1 0 v1 dynamic loco none Loco-101 track1 0 headdriver 60 0 enddynamic\r\n"
      "node -1 0 v2 dynamic WAGON none Wagon t2 5 nobody 0 2 wegiel enddynamic\r\n"
      "node -1 0 v3 dynamic ..\\..\\etc none passwd t3 0 nobody 0 0 enddynamic\r\n";
  SymScenery& s = Load(text);
  auto v = All<SymNodeDynamic>(s);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0]->files.folder, "LOCO");
  EXPECT_EQ(v[0]->files.skinFile, nullptr);  // "none"
  ASSERT_NE(v[0]->files.physicsFile, nullptr);
  EXPECT_TRUE(v[0]->files.physicsFile->IsActive());
  EXPECT_TRUE(v[0]->files.modelFile->IsActive());
  EXPECT_EQ(v[0]->trackName, "track1");
  EXPECT_EQ(v[0]->occupancy, 2);
  EXPECT_EQ(v[0]->velocity, 60);
  EXPECT_EQ(v[0]->coupling.ToText(), "0");
  EXPECT_EQ(v[1]->loadCount, 2);
  EXPECT_EQ(v[1]->loadType, "wegiel");
  EXPECT_TRUE(v[1]->files.physicsFile->IsActive());
  EXPECT_FALSE(v[1]->files.modelFile->IsActive());
  // A name leaving the root is a missing file.
  EXPECT_FALSE(v[2]->files.physicsFile->IsActive());
  EXPECT_EQ(s.vehiclesFound, 0);
  EXPECT_EQ(s.List(symtype::Dynamic)->Count(), 3);
  // Found without case, the folders are written as the text has them.
  EXPECT_EQ(Written(s), text);
  v[1]->loadType.clear();
  EXPECT_NE(Written(s).find("nobody 0 0 enddynamic"), std::string::npos);
}

TEST_F(SymBlockTest, SkinsNameDrivenVehiclesUniquely) {
  SymScenery& s = Load(
      "node -1 0 LOCO-101 dynamic LOCO none LOCO-101 t1 0 headdriver 0 0 enddynamic\r\n"
      "node -1 0 LOCO-207 dynamic LOCO none LOCO-207 t1 0 nobody 0 0 enddynamic\r\n"
      "node -1 0 EP-1 dynamic LOCO none LOCO-B t1 0 reardriver 0 0 enddynamic\r\n"
      "node -1 0 x1 dynamic LOCO none LOCO-101 t1 0 nobody 0 0 enddynamic\r\n");
  auto v = All<SymNodeDynamic>(s);
  int next = 12345;
  SymNodeDynamic::SetSuffixGenerator([&next] { return next++; });
  v[3]->Rename("LOCO-207.12345");  // the first suffix drawn is taken too
  v[2]->SetSkin("textures\\loco-301.tga");
  EXPECT_EQ(v[2]->Name(), "EP-301-B");
  // The texture is named without its extension, as the simulator reads it.
  EXPECT_EQ(v[2]->files.skin, "textures\\loco-301");
  v[3]->SetSkin("loco-207");
  EXPECT_EQ(v[3]->Name(), "LOCO-207.12345");  // not driven: the name stays
  // The name another vehicle has gets a suffix, tested until it is free.
  v[0]->SetSkin("textures\\loco-207.tga");
  EXPECT_EQ(v[0]->Name(), "LOCO-207.12346");
  EXPECT_EQ(s.List(symtype::Dynamic)->ObjectOf("LOCO-207.12346"), v[0]);
  EXPECT_EQ(s.List(symtype::Dynamic)->ObjectOf("LOCO-207"), v[1]);
  SymNodeDynamic::SetSuffixGenerator(nullptr);
}

}  // namespace

namespace {

// Names from the text never leave the root: "..", drives and absolute paths act as missing files,
// also when such a file exists.
TEST_F(SymBlockTest, NamesFromTheTextStayInsideTheRoot) {
  // Files that exist just outside the root.
  const std::string stem = "varnolet_outside_" + std::to_string(::getpid());
  const fs::path outside = dir.path().parent_path();
  WriteFile(outside / (stem + ".inc"), "sky leaked endsky\r\n");
  WriteFile(outside / (stem + ".TXT"), "x");
  WriteFile(outside / (stem + ".FIZ"), "x");
  const std::string rows[] = {
      "include ../../" + stem + ".inc end\r\n",
      "include ..\\..\\" + stem + ".inc end\r\n",
      "include " + (outside / (stem + ".inc")).string() + " end\r\n",
      "include c:/" + stem + ".inc end\r\n",
      "trainset ..\\..\\" + stem + " t1 0 10\r\nendtrainset\r\n",
      "node -1 0 v dynamic ..\\.. ..\\..\\" + stem + " " + stem + " t 0 nobody 0 0 enddynamic\r\n",
  };
  for (const std::string& r : rows) {
    SymScenery& s = Load(r);
    s.ExpandIncludes(1);
    for (SymItem* c = s.firstChild; c; c = c->Next()) {
      if (auto* inc = dynamic_cast<SymInclude*>(c)) {
        ASSERT_NE(inc->file, nullptr) << r;
        EXPECT_FALSE(inc->file->IsActive()) << r;
        EXPECT_EQ(inc->firstChild, nullptr) << r;
      }
      if (auto* set = dynamic_cast<SymTrainSet*>(c)) {
        EXPECT_EQ(set->Name(), "rozklad") << r;  // the common one
      }
      if (auto* v = dynamic_cast<SymNodeDynamic*>(c)) {
        EXPECT_FALSE(v->files.physicsFile->IsActive()) << r;
        ASSERT_NE(v->files.skinFile, nullptr);
        EXPECT_FALSE(v->files.skinFile->IsActive()) << r;
      }
    }
  }
  for (const char* ext : {".inc", ".TXT", ".FIZ"}) fs::remove(outside / (stem + ext));
}

TEST_F(SymBlockTest, ChangedNodesWriteTheirHeaderAndErrorLine) {
  SymScenery& s = Load("node 499.6 0 v1 dynamic LOCO none Loco-101 t1 0 headdriver 0 0 enddynamic\r\n");
  auto* v = dynamic_cast<SymNodeDynamic*>(s.firstChild);
  ASSERT_NE(v, nullptr);
  v->flags |= 3;  // an error code a check left
  EXPECT_EQ(Written(s),
            "//$e error 3\r\nnode 500 0 v1 dynamic LOCO none Loco-101 t1 0 headdriver 0 0 enddynamic\r\n");
  v->SetComment("//$e error 3");
  v->Rename("v2");
  EXPECT_EQ(Written(s), "node 500 0 v2 dynamic LOCO none Loco-101 t1 0 headdriver 0 0 enddynamic\r\n");
  EXPECT_EQ(s.List(symtype::Dynamic)->ObjectOf("v2"), v);
  EXPECT_EQ(s.List(symtype::Dynamic)->ObjectOf("v1"), nullptr);
  v->SetActive(false);
  EXPECT_EQ(Written(s), "");
}

TEST_F(SymBlockTest, ATrainSetTakesOverVehicles) {
  SymScenery& s = Load(
      "trainset none t1 0 25\r\nendtrainset\r\n"
      "trainset none t2 0 50\r\nnode -1 0 v dynamic LOCO none Loco-101 0 headdriver 3 0 enddynamic\r\n"
      "endtrainset\r\n");
  auto sets = All<SymTrainSet>(s);
  ASSERT_EQ(sets.size(), 2u);
  sets[0]->TakeChildrenFrom(*sets[1]);
  auto* v = dynamic_cast<SymNodeDynamic*>(sets[0]->firstChild);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->trainSet, sets[0]);
  EXPECT_EQ(sets[1]->firstChild, nullptr);
  EXPECT_TRUE(sets[0]->IsModified());
  EXPECT_NE(
      Written(s).find("trainset none t1 0 25 \r\nnode -1 0 v dynamic LOCO none Loco-101 0 headdriver 3 0 "
                      "enddynamic\r\nendtrainset\r\n"),
      std::string::npos)
      << Written(s);
}

}  // namespace
