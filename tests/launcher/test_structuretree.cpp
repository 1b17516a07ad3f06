// The work behind the page "Struktura" on sceneries written here: the tree's data, the texts of
// entries and faults, the text edit of an entry, the changed files and their saving beside a
// numbered edit copy, also when the file cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/Cp1250Literal.h"
#include "scenery/Structuretree.h"
#include "scenery/Symbuffer.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "scenery/Symtrack.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

const char kTrack[] =
    "node -1 0 t1 track normal 100 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n0 0 0 0\r\n"
    "0 0 0 0 0 0\r\n0 0 100 0 0\r\nendtrack\r\n";

// A remark, a track, an include with "(p1)" (loaded), an include not loaded, an include with three
// parameters (loaded), a faulty entry; the includes' files hold a remark and a memory cell each.
std::string FixtureText() {
  return std::string("// uwaga\r\n\r\n") + kTrack +
         "\r\ninclude a.inc k1 end\r\n"
         "include b.inc end\r\n"
         "include c.inc k3 2 3 end\r\n"
         "node -1 0 zla memcell 10 abc 3 * 0 * none endmemcell\r\n";
}
const char kIncA[] = "// plik a\r\nnode -1 0 (p1) memcell 1 1 1 * 0 * none endmemcell\r\n";
const char kIncB[] = "node -1 0 b1 memcell 2 2 2 * 0 * none endmemcell\r\n";
const char kIncC[] = "node -1 0 (p1) memcell (p2) (p3) 1 * 0 * none endmemcell\r\n";

class Structure : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStatementParser();
    Write("scenery/s.scn", FixtureText());
    Write("scenery/a.inc", kIncA);
    Write("scenery/b.inc", kIncB);
    Write("scenery/c.inc", kIncC);
  }
  void TearDown() override {
    if (scenery_) {
      scenery_->Clear();
      scenery_.reset();
    }
    CurrentScenery = nullptr;
  }
  void Write(const std::string& name, const std::string& text) { WriteFile(dir_ / name, text); }
  std::string Read(const std::string& name) const { return ReadFile(dir_ / name); }
  // Loads scenery\s.scn and expands the includes "a" and "c".
  SymScenery& Load() {
    scenery_ = std::make_unique<SymScenery>(nullptr, "scenery\\s.scn");
    CurrentScenery = scenery_.get();
    EXPECT_TRUE(scenery_->Load(true));
    for (SymItem* c = scenery_->firstChild; c; c = c->Next())
      if (c->TypeId() == symtype::Include && static_cast<SymInclude*>(c)->Word(0) != "b.inc") c->AsPack()->Load(true);
    return *scenery_;
  }
  SymItem* Child(int typeId, int skip = 0) {
    for (SymItem* c = scenery_->firstChild; c; c = c->Next())
      if (c->TypeId() == typeId && skip-- == 0) return c;
    return nullptr;
  }
  static std::string Written(const SymPack& pack) {
    SymStringStream out;
    pack.WriteChildren(out);
    return out.text;
  }

  testing_support::ScratchDir dir_;
  testing_support::WorkingDir cwd_{dir_.path()};
  std::unique_ptr<SymScenery> scenery_;
};

}  // namespace

TEST_F(Structure, TheTreeHoldsTheSceneryBesideItsEntriesAndTheLoadedIncludesUnderTheirNodes) {
  SymScenery& s = Load();
  launcher::StructureTree tree;
  std::atomic<int32_t> added{0};
  tree.Fill(-1, &s, 0, &added);
  ASSERT_GE(tree.nodes.size(), 8u);
  EXPECT_EQ(added.load(), static_cast<int32_t>(tree.nodes.size()));
  // The scenery's node, then its own entries on the same (root) level.
  EXPECT_EQ(tree.nodes[0].entry, &s);
  EXPECT_EQ(tree.nodes[0].type, symtype::Scenery);
  std::vector<uint8_t> top;
  for (const auto& n : tree.nodes)
    if (n.parent == -1) top.push_back(n.type);
  EXPECT_EQ(top, (std::vector<uint8_t>{symtype::Scenery, symtype::Remark, symtype::Track, symtype::Include,
                                       symtype::Include, symtype::Include, symtype::Error}));
  // The loaded include's entries stand under its node; the one not loaded has none.
  SymItem* a = Child(symtype::Include, 0);
  SymItem* b = Child(symtype::Include, 1);
  const int32_t aNode = tree.NodeOf(a);
  ASSERT_GE(aNode, 0);
  EXPECT_EQ(tree.nodes[aNode].entry, a);
  EXPECT_EQ(tree.ChildNode(aNode, a->FirstChild()), aNode + 1);
  EXPECT_EQ(tree.nodes[aNode + 2].parent, aNode);
  EXPECT_EQ(tree.nodes[aNode + 2].type, symtype::MemCell);
  ASSERT_GE(tree.NodeOf(b), 0);
  EXPECT_EQ(tree.nodes[tree.NodeOf(b) + 1].parent, -1);
  // An include loaded afterwards joins under its node (mode 2); a mark of a cleared tree names no node.
  ASSERT_TRUE(b->AsPack()->Load(true));
  const size_t before = tree.nodes.size();
  tree.Fill(tree.NodeOf(b), b->FirstChild(), 2);
  ASSERT_EQ(tree.nodes.size(), before + 1);
  EXPECT_EQ(tree.nodes.back().parent, tree.NodeOf(b));
  tree.Clear();
  EXPECT_EQ(tree.NodeOf(a), -1);
}

TEST_F(Structure, BlocksNestedDeepAreWalkedWithoutACallPerLevel) {
  std::string text;
  constexpr int kDepth = 20000;
  for (int i = 0; i < kDepth; ++i) text += "origin 1 0 0\r\n";
  text += "node -1 0 m memcell 1 1 1 * 0 * none endmemcell\r\n";
  for (int i = 0; i < kDepth; ++i) text += "endorigin\r\n";
  Write("scenery/s.scn", text);
  SymScenery& s = Load();
  launcher::StructureTree tree;
  tree.Fill(-1, &s, 0);
  ASSERT_EQ(tree.nodes.size(), static_cast<size_t>(kDepth + 2));
  EXPECT_EQ(tree.nodes.back().type, symtype::MemCell);
  EXPECT_EQ(tree.nodes.back().parent, kDepth);
}

TEST_F(Structure, NodeTextsFollowTheTypeTable) {
  const std::pair<uint8_t, std::string_view> rows[] = {
      {0, "Item //ogólny element"_cp},
      {3, "Remark //blok komentarza"_cp},
      {6, "NodeTrack //tor"_cp},
      {23, "Include //dołączenie pliku"_cp},
      {30, "FirstInit //uruchomienie scenerii"_cp},
      {symtype::Atmo, "Atmo //parametry tła i mgły"_cp},
      {symtype::Light, "Light //parametry światła dziennego"_cp},
      {31, "Config //ustawienia symulatora"_cp},
      {32, "Unknown //nieznane polecenie"_cp},
      {35, "ModelFile //plik modelu"_cp},
      {38, "VehicleFile //plik pojazdu"_cp},
      {77, "Item //ogólny element"_cp}};
  for (const auto& [type, text] : rows) EXPECT_EQ(launcher::NodeText(type), text) << int(type);
}

TEST_F(Structure, TheLimitOfThePaneComesFromTheSetting) {
  const std::pair<const char*, int> rows[] = {{"", 10000}, {"abc", 10000}, {" 20 ", 20}, {"0", 0}, {"-5", 10000},
                                              {"99999999999", INT32_MAX}};
  for (const auto& [setting, limit] : rows) EXPECT_EQ(launcher::ShowLimit(setting), limit) << setting;
}

TEST_F(Structure, AFaultyEntrySplitsAtItsFaultAndAnEntryOfAnIncludeGetsItsHeader) {
  SymScenery& s = Load();
  SymItem* bad = Child(symtype::Error);
  ASSERT_NE(bad, nullptr);
  const std::string code = launcher::EntryText(*bad, 3);
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(launcher::EntryText(*bad, 1) + launcher::EntryText(*bad, 2),
            std::string(bad->SourceSpan()));
  EXPECT_NE(launcher::EntryText(*bad, 2).find("abc"), std::string::npos);
  EXPECT_EQ(launcher::EntryText(*bad, 1).find("abc"), std::string::npos);
  // Other entries: whole for modes 0 and 1, nothing for 2 and 3.
  SymItem* track = Child(symtype::Track);
  EXPECT_EQ(launcher::EntryText(*track, 1), track->Text());
  EXPECT_EQ(launcher::EntryText(*track, 3), "");
  // The header of an entry read from an include with parameters; none for the main file's.
  SymItem* c = Child(symtype::Include, 2);
  const std::string header = launcher::IncludeHeader(*c->FirstChild(), "Plik:", "Linia:", "Wpis:");
  EXPECT_EQ(header,
            "//Plik: scenery/s.scn\r\n//Linia: 12\r\n//Wpis: include c.inc k3 2 3 end\r\n"
            "//(p1)=k3\r\n//(p2)=2\r\n//(p3)=3\r\n");
  EXPECT_EQ(launcher::IncludeHeader(*track, "Plik:", "Linia:", "Wpis:"), "");
  (void)s;
}

TEST_F(Structure, AnEditedEntryStaysAsACommentBeforeItsNewText) {
  SymScenery& s = Load();
  SymItem* track = Child(symtype::Track);
  const std::string old = track->Text();
  // A text that parses to nothing leaves the scenery as it was.
  const std::string before = Written(s);
  EXPECT_EQ(launcher::ReplaceEntryText(*track, ""), nullptr);
  EXPECT_EQ(launcher::ReplaceEntryText(*track, "\r\n  \r\n"), nullptr);
  EXPECT_EQ(Written(s), before);
  EXPECT_FALSE(s.IsModified());

  SymItem* made = launcher::ReplaceEntryText(*track, "node -1 0 m2 memcell 5 5 5 * 0 * none endmemcell");
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(track->IsActive());
  EXPECT_EQ(made->TypeId(), symtype::MemCell);
  EXPECT_EQ(made->Owner(), &s);
  ASSERT_NE(track->Next(), nullptr);
  EXPECT_EQ(track->Next()->TypeId(), symtype::Remark);  // the old text, commented out
  EXPECT_EQ(track->Next()->Next(), made);
  EXPECT_TRUE(s.IsModified());
  const std::string after = Written(s);
  EXPECT_NE(after.find("\r\n//node -1 0 t1 track normal 100 1.435 0.25 20 25 1 flat vis\r\n//rail 4 grass"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("node -1 0 m2 memcell 5 5 5 * 0 * none endmemcell\r\n"), std::string::npos) << after;
  // The new statement is in the scenery's index.
  EXPECT_NE(s.List(symtype::MemCell)->ObjectOf("m2"), nullptr);
}

// An unreadable statement whose text was edited would be read again beside its replacement if it
// were written as read.
TEST_F(Structure, AnEditedFaultyEntryIsWrittenCommentedOutLineByLine) {
  Write("scenery/s.scn", "sky a endsky\r\nnode -1 0 zla memcell 10 abc 3 * 0\r\n * none endmemcell\r\n");
  SymScenery& s = Load();
  SymItem* bad = Child(symtype::Error);
  ASSERT_NE(bad, nullptr);
  ASSERT_NE(nullptr, launcher::ReplaceEntryText(*bad, "node -1 0 dobra memcell 10 1 3 * 0 * none endmemcell\r\n"));
  EXPECT_EQ(Written(s),
            "sky a endsky\r\n//node -1 0 zla memcell 10 abc 3 * 0\r\n// * none endmemcell\r\n"
            "node -1 0 dobra memcell 10 1 3 * 0 * none endmemcell\r\n");
  // Read again, the file holds no fault.
  ASSERT_TRUE(SaveFileItems(s));
  SymScenery again(nullptr, "scenery\\s.scn");
  CurrentScenery = &again;
  ASSERT_TRUE(again.Load(true));
  EXPECT_EQ(again.List(symtype::Error)->Count(), 0);
  again.Clear();
  CurrentScenery = &s;
}

TEST_F(Structure, AnEditedRemarkIsNotWrittenTwice) {
  SymScenery& s = Load();
  SymItem* remark = Child(symtype::Remark);
  ASSERT_NE(nullptr, launcher::ReplaceEntryText(*remark, "// nowa uwaga\r\n"));
  const std::string text = Written(s);
  EXPECT_EQ(text.find("// uwaga"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("// nowa uwaga\r\n", 0), 0u) << text;
}

TEST_F(Structure, ChangedFilesAreTheMainFileAndIncludesWithAtMostTwoParameters) {
  SymScenery& s = Load();
  EXPECT_TRUE(launcher::ChangedFiles(s).empty());
  SymItem* a = Child(symtype::Include, 0);
  SymItem* c = Child(symtype::Include, 2);
  a->FirstChild()->Next()->MarkModified();
  c->FirstChild()->MarkModified();
  auto files = launcher::ChangedFiles(s);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "a.inc");
  EXPECT_EQ(files[0].holder, a);
  // A mark that changes nothing offers no file; a changed track does.
  auto* track = dynamic_cast<SymTrack*>(Child(symtype::Track));
  ASSERT_NE(track, nullptr);
  track->MarkModified();
  EXPECT_EQ(launcher::ChangedFiles(s).size(), 1u);
  track->SetVelocity(50);
  files = launcher::ChangedFiles(s);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "s.scn");
  EXPECT_EQ(files[0].holder, &s);
  EXPECT_EQ(launcher::ShownFileName("SCENERY\\x\\y.inc"), "x\\y.inc");
  EXPECT_EQ(launcher::ShownFileName("sceneryx\\y.inc"), "sceneryx\\y.inc");
}

namespace {

std::function<std::string(const std::string&)> Numbered() {
  return [n = 0](const std::string& name) mutable {
    const size_t dot = name.rfind('.');
    return name.substr(0, dot) + "_" + std::to_string(++n) + name.substr(dot);
  };
}

}  // namespace

TEST_F(Structure, SavingWritesTheIncludeBesideANumberedEditCopy) {
  SymScenery& s = Load();
  SymItem* a = Child(symtype::Include, 0);
  SymItem* cell = a->FirstChild()->Next();
  ASSERT_NE(nullptr, launcher::ReplaceEntryText(*cell, "node -1 0 (p1) memcell 7 7 7 * 0 * none endmemcell\r\n"));
  auto files = launcher::ChangedFiles(s);
  ASSERT_EQ(files.size(), 1u);
  std::string copy;
  EXPECT_EQ(launcher::SaveChangedFile(files[0], Numbered(), &copy), "");
  EXPECT_EQ(copy, "scenery\\a_1.inc");
  EXPECT_EQ(Read("scenery/a_1.inc"), kIncA);
  // The placeholders stay: the old statement is commented out as it was read, the new one is
  // written as it was typed.
  EXPECT_EQ(Read("scenery/a.inc"),
            "// plik a\r\n//node -1 0 (p1) memcell 1 1 1 * 0 * none endmemcell\r\n"
            "node -1 0 (p1) memcell 7 7 7 * 0 * none endmemcell\r\n");
  EXPECT_TRUE(launcher::ChangedFiles(s).empty());
}

TEST_F(Structure, AFileThatCannotBeWrittenKeepsItsOldContentAndLeavesNoCopy) {
  SymScenery& s = Load();
  SymItem* a = Child(symtype::Include, 0);
  a->FirstChild()->Next()->MarkModified();
  auto files = launcher::ChangedFiles(s);
  ASSERT_EQ(files.size(), 1u);
  // Read-only: refused, told, the old file as it was.
  ::chmod((dir_ / "scenery/a.inc").c_str(), 0444);
  std::string error = launcher::SaveChangedFile(files[0], Numbered());
  EXPECT_NE(error.find("tylko do odczytu"_cp), std::string::npos) << error;
  EXPECT_EQ(Read("scenery/a.inc"), kIncA);
  EXPECT_FALSE(fs::exists(dir_ / "scenery/a_1.inc"));
  ::chmod((dir_ / "scenery/a.inc").c_str(), 0644);
  // An edit copy's name that is taken already is never overwritten.
  Write("scenery/a_1.inc", "kopia");
  error = launcher::SaveChangedFile(files[0], [](const std::string&) { return std::string("scenery\\a_1.inc"); });
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read("scenery/a_1.inc"), "kopia");
  EXPECT_EQ(Read("scenery/a.inc"), kIncA);
  // A file gone from the disk is written anew, without a copy.
  fs::remove(dir_ / "scenery/a.inc");
  std::string copy = "x";
  EXPECT_EQ(launcher::SaveChangedFile(files[0], Numbered(), &copy), "");
  EXPECT_EQ(copy, "");
  EXPECT_NE(Read("scenery/a.inc").find("memcell 1 1 1"), std::string::npos);
}

TEST_F(Structure, ContentThatComesOutEmptyLeavesTheOldFile) {
  SymScenery& s = Load();
  SymItem* b = Child(symtype::Include, 1);
  ASSERT_TRUE(b->AsPack()->Load(true));
  b->FirstChild()->MarkConverted();  // writes nothing now
  auto files = launcher::ChangedFiles(s);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_FALSE(launcher::SaveChangedFile(files[0], Numbered()).empty());
  EXPECT_EQ(Read("scenery/b.inc"), kIncB);
  EXPECT_FALSE(fs::exists(dir_ / "scenery/b_1.inc"));
}

TEST_F(Structure, AnIncludeNamingAFileOutsideTheRootIsNeverWritten) {
  testing_support::ScratchDir outside;
  WriteFile(outside / "x.inc", kIncB);
  fs::create_symlink(outside / "x.inc", dir_ / "scenery" / "link.inc");
  Write("scenery/s.scn", "include link.inc end\r\n");
  SymScenery& s = Load();
  SymItem* link = Child(symtype::Include);
  ASSERT_NE(link->FirstChild(), nullptr);
  link->FirstChild()->MarkConverted();  // writes nothing now: the file's text changed
  auto files = launcher::ChangedFiles(s);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_FALSE(launcher::SaveChangedFile(files[0], Numbered()).empty());
  EXPECT_EQ(ReadFile(outside / "x.inc"), kIncB);
  EXPECT_TRUE(fs::is_symlink(dir_ / "scenery" / "link.inc"));
}
