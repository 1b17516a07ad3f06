// The loaded scenery: referenced files and their probing, directives, progress, clearing, the
// filtered writer, and the sample scenery written back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SceneryTestSupport.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symevent.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Symregistry.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtrainset.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WorkingDir;
using testing_support::WriteFile;

const SymStatementRegistrar kTestInclude("testinc", CreateStatement<TestInclude>, true);

class SymSceneryTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallStatementParser(); }
  void TearDown() override { CurrentScenery = nullptr; }
  ScratchDir dir;
};

TEST_F(SymSceneryTest, FindOrLoadFileProbesAndRegistersOnce) {
  WriteFile(dir / "textures" / "rail.tga", "t");
  WriteFile(dir / "textures" / "rail.bmp", "b");
  WriteFile(dir / "textures" / "Grass.DDS", "d");
  WriteFile(dir / "models" / "a.E3D", "e");
  WriteFile(dir / "scenery" / "rozklad.txt", "r");
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\s.scn");
  CurrentScenery = &s;
  s.Load(true);

  SymFile* rail = SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "textures/rail");
  ASSERT_NE(rail, nullptr);
  EXPECT_EQ(rail->fileName, "textures\\rail.TGA");
  EXPECT_TRUE(rail->IsActive());
  EXPECT_EQ(s.List(symtype::Texture)->TextAt(0), "textures\\rail=.TGA");
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "TEXTURES\\RAIL"), rail);
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "textures\\grass")->fileName,
            "textures\\grass.DDS");
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "textures\\rail.bmp")->fileName,
            "textures\\rail.bmp");  // an extension given is not probed

  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "none"), nullptr);
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "x/NONE"), nullptr);

  SymFile* model = SymScenery::FindOrLoadFile(&s, &s, symtype::ModelFile, false, "models\\a.t3d");
  EXPECT_EQ(model->fileName, "models\\a");  // named without the extension the probe found
  EXPECT_EQ(s.List(symtype::ModelFile)->TextAt(0), "models\\a=.E3D");
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::ModelFile, false, "models\\a.t3d"), model);

  SymFile* sound = SymScenery::FindOrLoadFile(&s, &s, symtype::SoundFile, false, "sounds\\x.wav");
  EXPECT_FALSE(sound->IsActive());
  EXPECT_EQ(sound->size, 0);
  EXPECT_EQ(s.List(symtype::SoundFile)->TextAt(0), "sounds\\x.wav=0");
  EXPECT_EQ(s.List(symtype::File)->ObjectOf("sounds\\x.wav"), sound);

  SymFile* text = SymScenery::FindOrLoadFile(&s, &s, symtype::TextFile, false, "scenery\\rozklad");
  EXPECT_TRUE(text->IsActive());
  EXPECT_EQ(s.List(symtype::TextFile)->TextAt(0), "scenery\\rozklad.TXT=1");
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::TextFile, false, "scenery\\rozklad"), text);
  EXPECT_EQ(s.List(symtype::TextFile)->Count(), 1);

  // A name that climbs out of the root is a missing file.
  SymFile* out =
      SymScenery::FindOrLoadFile(&s, &s, symtype::IncludeFile, true, "scenery\\..\\..\\etc\\passwd");
  ASSERT_NE(dynamic_cast<SymIncFile*>(out), nullptr);
  EXPECT_FALSE(out->IsActive());
  EXPECT_FALSE(out->Load(true));
}

// A name ending in "none", in any case, names no file; every other name does, also those that
// end in the same letter or hold "none" elsewhere.
TEST_F(SymSceneryTest, NamesEndingInNoneNameNoFile) {
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\s.scn");
  CurrentScenery = &s;
  s.Load(true);
  struct Row {
    const char* name;
    bool file;
  };
  const Row rows[] = {{"none", false},    {"NONE", false}, {"x/NoNe", false}, {"textures\\bnone", false},
                      {"one", true},      {"tree", true},  {"stone", true},   {"nonee", true},
                      {"none.bmp", true}, {"E", true},     {"nonE1", true},   {"gone", true}};
  for (const Row& r : rows)
    EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, r.name) != nullptr, r.file)
        << r.name;
}

// A name asked for again is found again, also spelt another way between; once its file has left
// the registry, asking again enters a new one.
TEST_F(SymSceneryTest, AFileThatLeftTheRegistryIsNotFoundAgain) {
  WriteFile(dir / "textures" / "rail.tga", "t");
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\s.scn");
  CurrentScenery = &s;
  s.Load(true);
  SymFile* rail = SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "textures/rail");
  ASSERT_NE(rail, nullptr);
  for (const char* name : {"textures/rail", "TEXTURES\\RAIL", "textures/rail", "textures\\rail"})
    EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, name), rail) << name;
  // The same bytes asked for as another kind name a file of that kind.
  SymFile* model = SymScenery::FindOrLoadFile(&s, &s, symtype::ModelFile, false, "textures/rail");
  ASSERT_NE(model, nullptr);
  EXPECT_NE(model, rail);
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::ModelFile, false, "textures/rail"), model);
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "textures/rail"), rail);
  ASSERT_TRUE(s.List(symtype::Texture)->RemoveObject(rail));
  SymFile* again = SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "textures/rail");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, rail);
  EXPECT_EQ(s.List(symtype::Texture)->Count(), 1);
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "textures/rail"), again);
  delete rail;  // the registry let it go, so it is the test's
  CurrentScenery = nullptr;
}

// The name as the registry keeps it: '/' turned to '\', letters in capitals.
std::string RegistryName(std::string_view name) {
  std::string n(name);
  for (char& c : n) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n;
}

// A name of `size` bytes with slashes, whose first and last eight bytes are those of every other
// name of that size: `middle` stands half way.
std::string LongName(size_t size, char middle) {
  std::string n = "textures/" + std::string(size - 9 - 9, 'q') + "/end.bmp";
  n.resize(size, 'q');
  n[size / 2] = middle;
  return n;
}

// Names alike but for case or the way of their slashes name one file, asked for in any order and
// again; names that differ in one byte (half way in a long name too, the rest alike) name two; a
// file that left the registry or was entered under another name is not found by its old name.
TEST_F(SymSceneryTest, EachNameFindsItsOwnFileHoweverItWasAskedForBefore) {
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\s.scn");
  CurrentScenery = &s;
  s.Load(true);
  auto turned = [](std::string n) {
    std::replace(n.begin(), n.end(), '/', '\\');
    return n;
  };
  auto upper = [](std::string n) {
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
  };
  const std::vector<std::vector<std::string>> groups = {
      {"textures/Dir/Rail", "TEXTURES\\DIR\\RAIL", "textures/dir\\rail", "Textures/dir/rail"},
      {"textures/dir/rai1", "textures\\dir\\rai1"},
      {LongName(40, '1'), turned(LongName(40, '1'))},
      {LongName(40, '2'), upper(LongName(40, '2'))},
      {LongName(255, '1'), turned(LongName(255, '1')), upper(LongName(255, '1'))},
      {LongName(256, '1'), turned(LongName(256, '1')), upper(LongName(256, '1'))},
      {LongName(256, '2'), turned(LongName(256, '2'))},
      {LongName(257, '1'), turned(LongName(257, '1'))},
      {LongName(300, '1'), turned(LongName(300, '1')), upper(LongName(300, '1'))},
      {LongName(300, '2'), turned(LongName(300, '2'))},
  };
  std::vector<SymFile*> files(groups.size(), nullptr);
  for (int round = 0; round < 3; ++round)
    for (size_t spelling = 0; spelling < 3; ++spelling)
      for (size_t g = 0; g < groups.size(); ++g) {
        const std::string& name = groups[g][(spelling + round) % groups[g].size()];
        SymFile* f = SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, name);
        ASSERT_NE(f, nullptr) << name;
        if (!files[g]) files[g] = f;
        EXPECT_EQ(f, files[g]) << name;
        EXPECT_EQ(RegistryName(f->fileName), RegistryName(name)) << name;
      }
  EXPECT_EQ(s.List(symtype::Texture)->Count(), static_cast<int>(groups.size()));

  // Entered under another name: the old one names a new file, the new one the file.
  SymFile* rail = files[0];
  ASSERT_TRUE(s.List(symtype::Texture)->Rekey(rail, "textures\\moved=0"));
  SymFile* again = SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, groups[0][0]);
  EXPECT_NE(again, rail);
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, groups[0][0]), again);
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, "textures/moved"), rail);
  // Taken out of the registry and freed: asked for again, a new file of the registry answers.
  SymFile* gone = files[5];
  delete gone;  // the file leaves the registry as it goes
  for (const std::string& name : groups[5]) {
    SymFile* f = SymScenery::FindOrLoadFile(&s, &s, symtype::Texture, false, name);
    ASSERT_NE(f, nullptr);
    EXPECT_GE(s.List(symtype::Texture)->IndexOfObject(f), 0) << name;
    EXPECT_EQ(RegistryName(f->fileName), RegistryName(name));
  }
}

// A kind the registry keeps no list for is kept with kind 4, whichever way its name was asked
// for first.
TEST_F(SymSceneryTest, AnUnknownKindIsKeptWithKindFour) {
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\s.scn");
  CurrentScenery = &s;
  s.Load(true);
  SymFile* first = SymScenery::FindOrLoadFile(&s, &s, 99, false, "misc/Dir/a.dat");
  ASSERT_NE(first, nullptr);
  for (int kind : {4, -1, 99, symtype::ListCount, 4})
    for (const char* name : {"misc/Dir/a.dat", "MISC\\dir\\A.DAT", "misc/Dir/a.dat"})
      EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, kind, false, name), first) << kind << " " << name;
  EXPECT_EQ(s.List(4)->Count(), 1);
  EXPECT_GE(s.List(4)->IndexOfObject(first), 0);
  // Another kind with the same bytes is another file.
  SymFile* sound = SymScenery::FindOrLoadFile(&s, &s, symtype::SoundFile, false, "misc/Dir/a.dat");
  EXPECT_NE(sound, first);
  EXPECT_EQ(SymScenery::FindOrLoadFile(&s, &s, -1, false, "misc/Dir/a.dat"), first);
}

// A name asked for before is found again only in the registry that answered it: a scenery loaded
// again or cleared answers files of its registry of now, and another scenery its own.
TEST_F(SymSceneryTest, ANameFoundBeforeIsFoundOnlyInItsOwnRegistry) {
  WriteFile(dir / "textures" / "rail.tga", "t");
  WorkingDir wd(dir.path());
  SymScenery a(nullptr, "scenery\\a.scn"), b(nullptr, "scenery\\b.scn");
  CurrentScenery = &b;
  b.Load(true);
  CurrentScenery = &a;
  struct Ask {
    int kind;
    const char* name;
    int list;
  };
  const Ask asks[] = {{symtype::Texture, "textures/rail", symtype::Texture},
                      {symtype::Texture, "textures\\rail", symtype::Texture},
                      {symtype::ModelFile, "models/dir/m.t3d", symtype::ModelFile},
                      {77, "misc/x.dat", 4}};
  for (int load = 0; load < 4; ++load) {
    if (load < 3) {
      a.Load(true);  // a new registry each time, in the place of the one before
    } else {
      a.Clear();  // no registry at all
    }
    for (int pass = 0; pass < 2; ++pass)
      for (const Ask& ask : asks) {
        SymFile* inA = SymScenery::FindOrLoadFile(&a, &a, ask.kind, false, ask.name);
        SymFile* inB = SymScenery::FindOrLoadFile(&b, &b, ask.kind, false, ask.name);
        ASSERT_NE(inA, nullptr);
        ASSERT_NE(inB, nullptr);
        EXPECT_NE(inA, inB) << ask.name;
        EXPECT_GE(b.List(ask.list)->IndexOfObject(inB), 0) << ask.name;
        if (load < 3) {
          EXPECT_GE(a.List(ask.list)->IndexOfObject(inA), 0) << load << " " << ask.name;
          EXPECT_LT(b.List(ask.list)->IndexOfObject(inA), 0) << ask.name;
        }
        EXPECT_EQ(RegistryName(inA->fileName), RegistryName(inB->fileName)) << ask.name;
      }
  }
  EXPECT_EQ(b.List(symtype::Texture)->Count(), 1);
  CurrentScenery = nullptr;
}

// A load on many threads finds each track's textures as one thread does: the same names written
// with '/' and '\', in capitals or not, long ones, in includes with parameters, each the file of
// its name in the registry.
TEST_F(SymSceneryTest, TracksFindTheirTexturesAlikeOnOneAndManyThreads) {
  const fs::path root = dir.path();
  const std::vector<std::string> names = {"Rail/a",  "rail\\A", "RAIL/a",        "rail/b", "dir/x1x/tail",
                                          "dir/x2x/tail", "DIR\\X2X/tail", std::string(150, 'L') + "/" + std::string(140, 'm'),
                                          std::string(150, 'l') + "\\" + std::string(140, 'M')};
  std::map<std::string, std::pair<std::string, std::string>> expected;  // by track, its textures
  auto track = [&](const std::string& id, const std::string& t1, const std::string& t2) {
    return "node -1 0 " + id + " track normal 25 1.435 0.25 20 25 1 flat vis\r\n" + t1 + " 4 " + t2 +
           " 0.2 0.5 1.1\r\n0 0 0 0\r\n0 0 0 0 0 0\r\n25 0 0 0 0\r\nendtrack\r\n";
  };
  std::string main;
  for (int f = 0; f < 6; ++f) {
    std::string part;
    for (int i = 0; i < 30; ++i) {
      const std::string id = "t" + std::to_string(f) + "_" + std::to_string(i);
      const std::string& t1 = names[(i + f) % names.size()];
      const std::string& t2 = names[(i * 5 + 3) % names.size()];
      part += track(id, t1, t2);
      expected[id] = {"textures/" + t1, "textures/" + t2};
      if (i % 9 == 0) {
        const std::string p = "P" + id;
        part += "include gen/tex.inc " + p + " end\r\n";
        expected[p + "_t"] = {"textures/" + p + "/rail", "textures/" + p + "/Bed"};
      }
    }
    WriteFile(root / "scenery" / "gen" / ("part" + std::to_string(f) + ".inc"), part);
    main += "include gen/part" + std::to_string(f) + ".inc end\r\n";
    if (f == 2) main += "FirstInit\r\n";
  }
  WriteFile(root / "scenery" / "gen" / "tex.inc", track("(p1)_t", "(p1)/rail", "(p1)\\Bed"));
  WriteFile(root / "scenery" / "gen.scn", main);
  WriteFile(root / "textures" / "rail" / "a.dds", "d");
  WorkingDir wd(root);
  std::map<int, std::string> fingerprints;
  for (int threads : {1, 4}) {
    SymScenery s(nullptr, "scenery\\gen.scn");
    s.loadThreads = threads;
    s.parallelFromBytes = 0;
    CurrentScenery = &s;
    s.Load(true);
    s.ExpandIncludes(1);
    const SymList* tracks = s.List(symtype::Track);
    const SymList* textures = s.List(symtype::Texture);
    ASSERT_EQ(tracks->Count(), static_cast<int>(expected.size())) << threads;
    std::string& print = fingerprints[threads];
    for (int i = 0; i < tracks->Count(); ++i) {
      auto* t = dynamic_cast<SymTrack*>(tracks->ObjectAt(i));
      ASSERT_NE(t, nullptr);
      const auto it = expected.find(t->Name());
      ASSERT_NE(it, expected.end()) << t->Name();
      int k = 0;
      for (SymItem* item : {t->Texture1File(), t->Texture2File()}) {
        auto* file = dynamic_cast<SymFile*>(item);
        ASSERT_NE(file, nullptr) << t->Name();
        EXPECT_GE(textures->IndexOfObject(file), 0) << t->Name();
        const std::string want = RegistryName(k++ == 0 ? it->second.first : it->second.second);
        std::string got = RegistryName(file->fileName);
        if (got.size() > want.size()) got.resize(want.size());  // the extension the probe found
        EXPECT_EQ(got, want) << threads << " " << t->Name();
        print += t->Name() + " " + std::to_string(textures->IndexOfObject(file)) + "\n";
      }
    }
    for (int i = 0; i < textures->Count(); ++i) print += textures->TextAt(i) + "\n";
    s.Clear();
    CurrentScenery = nullptr;
  }
  EXPECT_EQ(fingerprints[4], fingerprints[1]);
}

TEST_F(SymSceneryTest, DirectivesFillTheHeader) {
  WriteFile(dir / "scenery" / "images" / "pic.jpg", "j");
  WriteFile(dir / "scenery" / "d.scn",
            "//$n Linia testowa\r\n//$d first\r\n//$d second\r\n//$f  a \r\n//$f b\r\n//$f c\r\n//$f sky q "
            "endsky\r\n"
            "//$g PUWG1992 500000.5 250000\r\n\r\n//$i pic.jpg\r\n//$e x\r\n//$w 1\r\n//$q other\r\n"
            "//$r sky r endsky\r\n//$g\r\nsky z endsky\r\n");
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\d.scn");
  EXPECT_EQ(s.displayName, "scenery\\d.scn");
  EXPECT_EQ(s.coordinateSystem, "VK45-424");
  CurrentScenery = &s;
  s.Load(true);
  EXPECT_EQ(s.displayName, "Linia testowa");
  EXPECT_EQ(s.description, "first\r\nsecond");
  EXPECT_EQ(s.notes[0], "a");
  EXPECT_EQ(s.notes[2], "c");
  EXPECT_EQ(s.coordinateSystem, "PUWG1992");  // a later bare "//$g" takes no words of the next line
  EXPECT_DOUBLE_EQ(s.originX, 500000.5);
  EXPECT_DOUBLE_EQ(s.originY, 250000);
  ASSERT_NE(s.picture, nullptr);
  EXPECT_EQ(s.picture->fileName, "scenery\\images\\pic.jpg");
  EXPECT_TRUE(s.picture->IsActive());
  int skies = 0, remarks = 0;
  for (SymItem* c = s.firstChild; c; c = c->Next()) {
    skies += c->TypeId() == symtype::Sky;
    remarks += c->TypeId() == symtype::Remark;
  }
  EXPECT_EQ(skies, 3);  // after a full set of notes, after "//$r", and the last line
  EXPECT_GE(remarks, 3);
  // Written back: the header lines, the "//$g" remarks and "//$r " before its statement.
  std::string back = Written(s);
  EXPECT_EQ(back, ReadFile(dir / "scenery" / "d.scn"));
  EXPECT_NE(back.find("//$r sky r endsky\r\n"), std::string::npos);

  // Loading again rebuilds the header from scratch.
  s.Load(true);
  EXPECT_EQ(s.description, "first\r\nsecond");
  EXPECT_EQ(s.notes[1], "b");
}

// A "//$r" line is written back as it was read, also when what follows it on the line is no
// statement or nothing at all: joined to "//$r " the next line's statement would become a comment
// for the simulator, and skipped words would be lost.
TEST_F(SymSceneryTest, HideDirectiveLinesWriteBackAsRead) {
  const std::string texts[] = {"//$r\r\nsky a endsky\r\n",
                               "//$r  \nsky a endsky\n",
                               "sky a endsky\r\n//$r",
                               "//$r\r\n//$r\r\n\r\ntime 1 2 3 endtime\r\n",
                               "//$r;\r\nsky a endsky",
                               "//$r blah 12\r\n\r\nsky b endsky\r\n",
                               "//$r node -1 0 t_rezerwa track normal 0 endtrack\r\n\r\nFirstInit\r\n",
                               "//$r\tsky a endsky // x\r\n"};
  for (const std::string& text : texts) {
    WriteFile(dir / "scenery" / "r.scn", text);
    WorkingDir wd(dir.path());
    SymScenery s(nullptr, "scenery\\r.scn");
    CurrentScenery = &s;
    s.Load(true);
    EXPECT_EQ(Written(s), text);
    ASSERT_TRUE(s.WriteFiltered("scenery\\$r.scn", nullptr, 0));
    // The directive marks the scenery changed, which then writes its own line break first.
    EXPECT_EQ(ReadFile(dir / "scenery" / "$r.scn"), "\r\n" + text);
    CurrentScenery = nullptr;
  }
}

// A changed statement hidden behind "//$r" is rebuilt from its fields: it must come out on the
// directive's one line, or every line after the first would be live text for the simulator. The
// reader takes both forms alike, so this is checked on the written text.
TEST_F(SymSceneryTest, AChangedStatementAfterTheHideDirectiveStaysOnItsLine) {
  const std::string text =
      "//$r node -1 0 t_rezerwa track normal 0 1.435 0.25 20 25 0 flat vis rail 4 grass 1 0.2 1.5 "
      "0 0 0 0 0 0 0 0 0 0 5 0 0 0 0 endtrack\r\n\r\nFirstInit\r\n";
  WriteFile(dir / "scenery" / "r.scn", text);
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\r.scn");
  CurrentScenery = &s;
  s.Load(true);
  SymNode* track = nullptr;
  for (SymItem* c = s.firstChild; c; c = c->Next())
    if (c->TypeId() == symtype::Track) track = dynamic_cast<SymNode*>(c);
  ASSERT_NE(track, nullptr) << Written(s);
  track->Rename("t_rezerwa2");
  for (const std::string& back : {Written(s), [&] {
         EXPECT_TRUE(s.WriteFiltered("scenery\\$r.scn", nullptr, 0));
         return ReadFile(dir / "scenery" / "$r.scn");
       }()}) {
    const size_t at = back.find("//$r node -1 0 t_rezerwa2 track normal 0 ");
    ASSERT_NE(at, std::string::npos) << back;
    const size_t lineEnd = back.find('\n', at);
    EXPECT_NE(back.substr(at, lineEnd - at).find("endtrack"), std::string::npos) << back;
    EXPECT_EQ(back.substr(lineEnd + 1), "\r\nFirstInit\r\n") << back;
  }
  CurrentScenery = nullptr;
}

// A statement whose number cannot be written (NaN, an infinity, 1e30) refuses the save and the
// export: statements name each other, so none is left out. The message names the statement; the
// file on disk stays as it was and the export writes nothing.
TEST_F(SymSceneryTest, ANumberThatCannotBeWrittenRefusesTheSaveNamingTheStatement) {
  const std::string text =
      "node -1 0 t1 track normal 0 1.435 0.25 20 25 0 flat vis rail 4 grass 1 0.2 1.5 "
      "0 0 0 0 0 0 0 0 0 0 5 0 0 0 0 endtrack\r\n"
      "node -1 0 t2 track normal 0 1.435 0.25 20 25 0 flat vis rail 4 grass 1 0.2 1.5 "
      "0 0 5 0 0 0 0 0 0 0 10 0 0 0 0 endtrack\r\n";
  WriteFile(dir / "scenery" / "n.scn", text);
  WorkingDir wd(dir.path());
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(), 1e30}) {
    SCOPED_TRACE(bad);
    SymScenery s(nullptr, "scenery\\n.scn");
    CurrentScenery = &s;
    s.Load(true);
    SymNode* t2 = nullptr;
    for (SymItem* c = s.firstChild; c; c = c->Next())
      if (auto* node = dynamic_cast<SymNode*>(c); node && node->NodeName() == "t2") t2 = node;
    ASSERT_NE(t2, nullptr);
    t2->maxRange = bad;
    t2->MarkModified();
    std::string error;
    EXPECT_FALSE(SaveFileItems(s, &error));
    EXPECT_NE(error.find("t2"), std::string::npos) << error;
    EXPECT_NE(error.find("nieokreśloną lub zbyt dużą"_cp), std::string::npos) << error;
    EXPECT_EQ(ReadFile(dir / "scenery" / "n.scn"), text);
    error.clear();
    EXPECT_FALSE(s.WriteFiltered("scenery\\$n.scn", nullptr, 0, &error));
    EXPECT_NE(error.find("t2"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "scenery" / "$n.scn"));
    CurrentScenery = nullptr;
  }
}

TEST_F(SymSceneryTest, ProgressRunsToAThousandOnEveryLoad) {
  WriteFile(dir / "scenery" / "p.scn",
            "testinc a.inc end\r\ntestinc b.inc end\r\nFirstInit\r\ntestinc c.inc end\r\n");
  for (const char* n : {"a", "b", "c"})
    WriteFile(dir / "scenery" / (std::string(n) + ".inc"), "sky x endsky\r\n");
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\p.scn");
  CurrentScenery = &s;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(s.Progress(1), round == 0 ? 0 : 1000);
    s.Load(true);
    // The include after "FirstInit" expanded while it was read; the others expand on request.
    EXPECT_EQ(s.mainIncludes.load(), 3);
    EXPECT_EQ(s.mainFilesLoaded.load(), 1);
    s.ExpandIncludes(1);
    EXPECT_EQ(s.mainFilesLoaded.load(), 3);
    EXPECT_EQ(s.Progress(1), 1000);
    EXPECT_EQ(s.Progress(2), 1000);
    EXPECT_EQ(s.List(symtype::IncludeFile)->Count(), 3);
  }
  s.Clear();
  EXPECT_EQ(s.ItemCount(), 1);
  EXPECT_EQ(s.Progress(1), 0);
  EXPECT_FALSE(s.HasLists());
}

// A window that keeps statements of a scenery follows it and is told whenever they go: a clear,
// every load (which clears first), the scenery's end. A watch that stopped is not told.
TEST_F(SymSceneryTest, WatchesAreToldWhenTheStatementsGo) {
  WriteFile(dir / "scenery" / "p.scn", "sky x endsky\r\n");
  WorkingDir wd(dir.path());
  auto s = std::make_unique<SymScenery>(nullptr, "scenery\\p.scn");
  CurrentScenery = s.get();
  int told = 0, stopped = 0;
  SceneryWatch watch([&] { ++told; });
  SceneryWatch quits([&] { ++stopped; });
  watch.Follow(s.get());
  quits.Follow(s.get());
  s->Load(true);
  EXPECT_EQ(told, 0);  // an empty scenery has nothing to let go of
  const uint64_t first = s->Generation();
  s->Load(true);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(s->Generation(), first + 1);
  quits.Follow(nullptr);
  // Cleared before a load on a worker: the windows are told here; the load then clears nothing.
  s->ClearBeforeLoad();
  EXPECT_EQ(told, 2);
  s->ClearBeforeLoad();
  EXPECT_EQ(told, 2);
  s->Load(true);
  EXPECT_EQ(told, 2);
  s.reset();
  EXPECT_EQ(told, 3);
  EXPECT_EQ(watch.Scenery(), nullptr);
  EXPECT_EQ(stopped, 1);
}

// The progress window reads the counters on its own thread while the worker loads.
TEST_F(SymSceneryTest, ProgressIsReadWhileAnotherThreadLoads) {
  std::string main;
  for (int i = 0; i < 40; ++i) {
    std::string name = "f" + std::to_string(i) + ".inc";
    main += "testinc " + name + " end\r\n";
    std::string body;
    for (int k = 0; k < 500; ++k) body += "sky x endsky\r\n";
    WriteFile(dir / "scenery" / name, body);
  }
  main += "FirstInit\r\n";
  WriteFile(dir / "scenery" / "t.scn", main);
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\t.scn");
  CurrentScenery = &s;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    s.Load(true);
    s.ExpandIncludes(1);
    done = true;
  });
  bool inRange = true;
  while (!done) {
    int p = s.Progress(1);
    if (p < 0 || p > 1000) inRange = false;
  }
  worker.join();
  EXPECT_TRUE(inRange);
  EXPECT_EQ(s.Progress(1), 1000);
}

TEST_F(SymSceneryTest, WriteFilteredReplacesAndLeavesOut) {
  WriteFile(
      dir / "scenery" / "w.scn",
      "// head\r\ntime 1 2 3 endtime\r\natmo 0.4 0.7 1.0 1700 2000 0.7 0.8 0.9 endatmo\r\nsky a endsky\r\n"
      "light 1 1 1 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 endlight\r\nFirstInit\r\nFirstInit\r\n"
      "testinc a.inc end\r\nsky b endsky\r\n");
  WriteFile(dir / "scenery" / "a.inc", "time 4 5 6 endtime\r\n");
  WriteFile(dir / "scenery" / "nullstop" / "w.inc", "");
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\w.scn");
  CurrentScenery = &s;
  s.Load(true);
  SymBuffer weather(nullptr, "atmo 1 1 1 10 20 1 1 1 endatmo\r\nsky clear endsky\r\n");
  weather.Load();

  ASSERT_TRUE(s.WriteFiltered((dir / "out1.scn").string(), &weather, 1));
  // The expanded include made the scenery modified: it writes its one line break first.
  EXPECT_EQ(ReadFile(dir / "out1.scn"),
            "\r\n// head\r\ntime 1 2 3 endtime\r\natmo 1 1 1 10 20 1 1 1 endatmo\r\nsky clear endsky\r\n"
            "include nullstop\\w.inc end\r\nFirstInit\r\ntime 4 5 6 endtime\r\n");

  ASSERT_TRUE(s.WriteFiltered((dir / "out2.scn").string(), nullptr, 2 | 8));
  EXPECT_EQ(ReadFile(dir / "out2.scn"),
            "\r\n// head\r\natmo 0.4 0.7 1.0 1700 2000 0.7 0.8 0.9 endatmo\r\n"
            "light 1 1 1 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 endlight\r\ninclude nullstop\\w.inc end\r\n"
            "FirstInit\r\n");

  ASSERT_TRUE(s.WriteFiltered((dir / "out3.scn").string(), nullptr, 0x100));
  EXPECT_EQ(ReadFile(dir / "out3.scn"),
            "\r\ntime 1 2 3 endtime\r\natmo 0.4 0.7 1.0 1700 2000 0.7 0.8 0.9 endatmo\r\nsky a endsky\r\n"
            "light 1 1 1 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 endlight\r\nFirstInit\r\ntime 4 5 6 endtime\r\n"
            "sky b endsky\r\n");

  // Without "atmo", "light" or "sky" the replacement goes before "FirstInit".
  WriteFile(dir / "scenery" / "v.scn", "time 1 2 3 endtime\r\nFirstInit\r\n");
  SymScenery v(nullptr, "scenery\\v.scn");
  CurrentScenery = &v;
  v.Load(true);
  ASSERT_TRUE(v.WriteFiltered((dir / "out4.scn").string(), &weather, 1));
  EXPECT_EQ(ReadFile(dir / "out4.scn"),
            "time 1 2 3 endtime\r\natmo 1 1 1 10 20 1 1 1 endatmo\r\nsky clear endsky\r\nFirstInit\r\n");

  // The launcher's own name for its file, resolved in the root without case.
  ASSERT_TRUE(v.WriteFiltered("SCENERY\\$v.scn", nullptr, 0));
  EXPECT_EQ(ReadFile(dir / "scenery" / "$v.scn"), "time 1 2 3 endtime\r\nFirstInit\r\n");

  // A file that cannot be written is reported, and what was there stays.
  WriteFile(dir / "blocker", "keep");
  std::string error;
  EXPECT_FALSE(v.WriteFiltered((dir / "blocker" / "x.scn").string(), nullptr, 0, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFile(dir / "blocker"), "keep");
}

// A model file that notes whether the progress still pointed at it when it was freed.
struct WatchedFile : SymFile {
  using SymFile::SymFile;
  ~WatchedFile() override {
    if (CurrentScenery && CurrentScenery->lastMainFile.load() == this) ++stillShown;
  }
  static inline int stillShown = 0;
};

// The progress window may read the last main file at any moment: clearing the scenery (as a new
// load does first) stops pointing at it before the file is freed.
TEST_F(SymSceneryTest, ProgressNeverPointsAtAFileBeingFreed) {
  WriteFile(dir / "scenery" / "c.scn", "testinc a.inc end\r\n");
  WriteFile(dir / "models" / "m.t3d", "sky x endsky\r\n");
  WorkingDir wd(dir.path());
  const SymStockFiles old = StockFiles();
  StockFiles().model = [](SymPack* owner, std::string_view name, bool exists) -> SymFile* {
    return new WatchedFile(owner, name, exists);
  };
  SymScenery s(nullptr, "scenery\\c.scn");
  CurrentScenery = &s;
  s.Load(true);
  ASSERT_NE(s.firstChild, nullptr);
  SymFile* model = SymScenery::FindOrLoadFile(&s, s.firstChild, symtype::ModelFile, false, "models\\m.t3d");
  ASSERT_NE(dynamic_cast<WatchedFile*>(model), nullptr);
  ASSERT_TRUE(model->Load(true));
  EXPECT_EQ(s.lastMainFile.load(), model);
  WatchedFile::stillShown = 0;
  s.Load(true);
  EXPECT_EQ(WatchedFile::stillShown, 0);
  StockFiles() = old;
}

TEST_F(SymSceneryTest, IncludeSkipListOutlivesEveryScenery) {
  { SymScenery a(nullptr, "scenery\\a.scn"); }
  ASSERT_NE(IncludeSkipList, nullptr);
  SymList* list = IncludeSkipList;
  { SymScenery b(nullptr, "scenery\\b.scn"); }
  EXPECT_EQ(IncludeSkipList, list);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_GE(list->IndexOf(kIncludeSkipFixed), 0);
}

TEST_F(SymSceneryTest, DestroyedIncludeLeavesNoDanglingOwner) {
  WriteFile(dir / "scenery" / "o.scn", "testinc a.inc end\r\ntestinc a.inc end\r\n");
  WriteFile(dir / "scenery" / "a.inc", "sky x endsky\r\n");
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\o.scn");
  CurrentScenery = &s;
  s.Load(true);
  ASSERT_NE(s.firstChild, nullptr);
  auto* first = static_cast<TestInclude*>(s.firstChild);
  SymFile* shared = first->file;
  EXPECT_EQ(shared->Owner(), first);
  delete s.Remove(first);
  EXPECT_EQ(shared->Owner(), nullptr);
  // The second include loads the shared file without touching the destroyed one.
  s.ExpandIncludes(1);
  EXPECT_EQ(s.firstChild->FirstChild()->TypeId(), symtype::Sky);
}

// A model found under ".E3D" is named without it: the binary model never reaches a text reader.
TEST_F(SymSceneryTest, AProbedBinaryModelIsNeverReadAsText) {
  WriteFile(dir / "models" / "b.E3D", std::string("E3D0\0\x01sky x endsky\r\n", 19));
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\s.scn");
  CurrentScenery = &s;
  s.Load(true);
  SymFile* model = SymScenery::FindOrLoadFile(&s, &s, symtype::ModelFile, false, "models\\b.t3d");
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->IsActive());
  EXPECT_EQ(model->fileName, "models\\b");
  EXPECT_EQ(s.List(symtype::ModelFile)->TextAt(0), "models\\b=.E3D");
  model->Load(true);
  EXPECT_EQ(model->firstChild, nullptr);
}

// A file named by a statement of the scenery's own text (a node, an event) is one of its main
// files, and it forgets that statement when the statement goes.
TEST_F(SymSceneryTest, FilesNamedByStatementsBelongToThem) {
  WriteFile(dir / "scenery" / "m.scn", "event e sound 0 s1 1.5 endevent\r\n");
  WriteFile(dir / "sounds" / "horn.wav", "RIFF");
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\m.scn");
  CurrentScenery = &s;
  s.Load(true);
  SymItem* event = s.firstChild;
  ASSERT_NE(event, nullptr);
  SymFile* sound = SymScenery::FindOrLoadFile(&s, event, symtype::SoundFile, false, "sounds\\horn.wav");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->referrer, event);
  const int before = s.mainFilesLoaded.load();
  ASSERT_TRUE(sound->Load(false));
  EXPECT_EQ(s.mainFilesLoaded.load(), before + 1);
  EXPECT_EQ(s.lastMainFile.load(), sound);
  s.Delete(event);
  EXPECT_EQ(sound->referrer, nullptr);
  EXPECT_TRUE(sound->Load(false));  // reads no destroyed statement
}

// However a statement got into a per-type list, destroying it takes it out.
TEST_F(SymSceneryTest, ADestroyedStatementLeavesEveryListItStoodIn) {
  SymScenery s(nullptr, "scenery\\none.scn");
  CurrentScenery = &s;
  s.BuildIndex();
  auto* sky = new SymSky(&s);
  s.Append(sky);
  s.List(symtype::Track)->Add("t1", sky);
  s.List(symtype::Camera)->Add("c", sky);
  s.List(symtype::Camera)->Add("c2", sky);
  s.Delete(sky);
  EXPECT_EQ(s.List(symtype::Track)->Count(), 0);
  EXPECT_EQ(s.List(symtype::Camera)->Count(), 0);
  EXPECT_EQ(s.List(symtype::Track)->ObjectOf("t1"), nullptr);
}

// The sample root's scenery: every file loads and, saved again, keeps its bytes; an include file
// read for an include line takes that line's parameters.
TEST_F(SymSceneryTest, SampleSceneryWritesBackByteForByte) {
  const fs::path sample = testing_support::SourceDir() / "sample";
  ASSERT_TRUE(fs::exists(sample / "scenery" / "przyklad.scn"));
  fs::copy(sample / "scenery", dir / "scenery", fs::copy_options::recursive);
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\przyklad.scn");
  CurrentScenery = &s;
  ASSERT_TRUE(s.Load(true));
  ASSERT_EQ(s.loadState, SymFile::LoadState::Loaded);
  EXPECT_EQ(s.displayName, "Przykładowa linia Żółw - Dąbrowa"_cp);
  EXPECT_EQ(s.coordinateSystem, "PUWG1992");
  EXPECT_EQ(s.List(symtype::Error)->Count(), 0) << s.List(symtype::Error)->TextAt(0);

  std::vector<SymFile*> files{&s};
  for (const auto& e : fs::recursive_directory_iterator(dir / "scenery")) {
    if (!e.is_regular_file() || e.path().extension() != ".inc") continue;
    std::string rel = "scenery\\" + fs::relative(e.path(), dir / "scenery").generic_string();
    for (char& c : rel)
      if (c == '/') c = '\\';
    SymFile* f = SymScenery::FindOrLoadFile(&s, &s, symtype::IncludeFile, false, rel);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Load(true)) << rel;
    files.push_back(f);
    // Read without their parameters, the signal and the pole files have none.
    if (rel.find("semafor") == std::string::npos && rel.find("ss3") == std::string::npos &&
        rel.find("scenery\\tr") == std::string::npos) {
      for (SymItem* c = f->firstChild; c; c = c->Next()) EXPECT_NE(c->TypeId(), symtype::Error) << rel;
    }
  }
  EXPECT_GE(files.size(), 4u);
  // The station: a switch and tracks end to end, each read as a track and sound by its check.
  int tracks = 0, switches = 0;
  for (int i = 0; i < s.List(symtype::Track)->Count(); ++i) {
    auto* t = dynamic_cast<SymTrack*>(s.List(symtype::Track)->ObjectAt(i));
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->IsModified()) << t->Name();
    EXPECT_EQ(t->ErrorCode(), 0) << t->Name();
    ++tracks;
    switches += t->IsSwitch();
  }
  EXPECT_GE(tracks, 6);
  EXPECT_GE(switches, 1);
  // The exit signals are named by the events of the tracks before them.
  for (const char* name : {"t3", "t5"}) {
    auto* t = dynamic_cast<SymTrack*>(s.List(symtype::Track)->ObjectOf(name));
    ASSERT_NE(t, nullptr) << name;
    SymInclude* signal = t->LinkEventInclude(t->Event(2), 0);
    ASSERT_NE(signal, nullptr) << name;
    EXPECT_EQ(signal->kind, symkind::Signal);
    EXPECT_EQ(signal->GetParameter(1), t->Event(2).substr(0, 2));
    EXPECT_EQ(t->Attached(0), signal);
  }
  for (SymFile* f : files) {
    std::string error;
    ASSERT_TRUE(SaveFileItems(*f, &error)) << f->fileName << ": " << error;
  }
  for (const auto& e : fs::recursive_directory_iterator(sample / "scenery")) {
    if (!e.is_regular_file()) continue;
    EXPECT_EQ(ReadFile(dir / "scenery" / fs::relative(e.path(), sample / "scenery")), ReadFile(e.path()))
        << e.path();
  }

  // With parameters, the statements of the include file carry the include's values.
  const std::string_view entries[] = {"przyklad/semafor.inc", "S7", "1", "2", "3", "90", "5"};
  SymIncFile sem(nullptr, "scenery\\przyklad\\semafor.inc", true);
  sem.SetParameters(entries, 7);
  ASSERT_TRUE(sem.Load(true));
  bool found = false;
  for (SymItem* c = sem.firstChild; c; c = c->Next()) found |= c->Name() == "S7_stop";
  EXPECT_TRUE(found);
  EXPECT_EQ(Written(sem), ReadFile(sample / "scenery" / "przyklad" / "semafor.inc"));
  EXPECT_EQ(sem.HighestParameter(), 5);
}

}  // namespace

namespace {

// The fuller sample scenery: includes with parameters in nested origin blocks, a train set with
// its timetable and two vehicles; expanded or not, it writes back its own bytes.
TEST_F(SymSceneryTest, SampleLineWithTrainSetRoundTrips) {
  const fs::path sample = testing_support::SourceDir() / "sample";
  fs::copy(sample, dir.path(), fs::copy_options::recursive);
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\szlak.scn");
  CurrentScenery = &s;
  ASSERT_TRUE(s.Load(true));
  EXPECT_EQ(s.displayName, "Szlak Dąbrowa - Zalesie"_cp);
  EXPECT_EQ(s.List(symtype::Error)->Count(), 0) << s.List(symtype::Error)->TextAt(0);
  const std::string original = ReadFile(sample / "scenery" / "szlak.scn");
  EXPECT_EQ(Written(s), original);

  SymList* sets = s.List(symtype::TrainSet);
  ASSERT_EQ(sets->Count(), 1);
  auto* set = dynamic_cast<SymTrainSet*>(sets->ObjectAt(0));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->Name(), "osobowy");
  EXPECT_EQ(set->note, "Osobowy Dąbrowa - Zalesie"_cp);
  int vehicles = 0;
  for (SymItem* c = set->firstChild; c; c = c->Next())
    if (auto* v = dynamic_cast<SymNodeDynamic*>(c)) {
      ++vehicles;
      ASSERT_NE(v->files.physicsFile, nullptr);
      EXPECT_TRUE(v->files.physicsFile->IsActive()) << v->Name();
      EXPECT_TRUE(v->files.modelFile->IsActive()) << v->Name();
    }
  EXPECT_EQ(vehicles, 2);
  EXPECT_EQ(s.vehiclesFound, 1);

  s.ExpandIncludes(1);
  EXPECT_EQ(s.refusedIncludes, 0);
  // Signal B stands in the inner block: its statements carry its name and both offsets.
  SymItem* b = nullptr;
  for (SymItem* c = s.firstChild; c; c = c->Next())
    if (auto* outer = dynamic_cast<SymOrigin*>(c))
      for (SymItem* d = outer->firstChild; d; d = d->Next())
        if (auto* inner = dynamic_cast<SymOrigin*>(d)) b = inner->firstChild;
  ASSERT_NE(b, nullptr);
  SymItem* stop = nullptr;
  for (SymItem* c = b->FirstChild(); c; c = c->Next())
    if (c->Name() == "B_stop") stop = c;
  ASSERT_NE(stop, nullptr);
  SymPoint o;
  stop->Origin(o);
  EXPECT_EQ(o, SymPoint(480, 0, 0));
  EXPECT_EQ(Written(s), original);
  ASSERT_TRUE(s.WriteFiltered("scenery\\$szlak.scn", nullptr, 0));
  EXPECT_NE(ReadFile(dir / "scenery" / "$szlak.scn").find("trainset osobowy t1 20 40"), std::string::npos);
}

}  // namespace
