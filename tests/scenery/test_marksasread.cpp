// A statement marked changed whose fields still write what its bytes as read give is written as
// read: "changed" is the text to be saved differing from the file on disk, and a mark that changed
// no field (a velocity set to the one a track has) changes no byte of any file. A real change is
// written from the fields, in that statement and that file only.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "StatementTestSupport.h"
#include "scenery/Structuretree.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symevent.h"
#include "scenery/Symfile.h"
#include "scenery/Symschema.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"

namespace {

namespace fs = std::filesystem;

// Every file the loaded scenery would save: the main file and every expanded include's file.
std::vector<launcher::ChangedFile> AllFiles(SymScenery& s) {
  std::vector<launcher::ChangedFile> files{{"main", &s, &s}};
  std::vector<SymItem*> open{s.firstChild};
  while (!open.empty()) {
    SymItem* item = open.back();
    open.pop_back();
    for (; item; item = item->Next()) {
      if (!item->FirstChild()) continue;
      if (item->TypeId() == symtype::Include)
        if (auto& include = static_cast<SymInclude&>(*item); include.file)
          files.push_back({include.file->fileName, include.file, &include});
      open.push_back(item->FirstChild());
    }
  }
  return files;
}

// The sample line as the launcher's map loads it (every include expanded, the tracks joined), in
// a copy of the sample's scenery folder.
class MarksAsRead : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample" / "scenery", dir_.path() / "scenery",
             fs::copy_options::recursive);
    wd_ = std::make_unique<testing_support::WorkingDir>(dir_.path());
    CurrentScenery = &s;
    ASSERT_TRUE(s.Load(true));
    s.ExpandIncludes(0);
    tracks = TracksOf(*s.List(symtype::Track));
    JoinAllTracks(tracks, true, 0.0015);
    ASSERT_TRUE(launcher::ChangedFiles(s).empty());
  }
  void TearDown() override {
    s.Clear();
    CurrentScenery = nullptr;
  }
  // Every track's velocity set to the one it has, as a tool that sets it marks the track.
  void SetEveryVelocityToItsOwn() {
    for (SymTrack* t : tracks) {
      t->SetVelocity(t->Velocity());
      t->MarkModified();
    }
  }
  SymTrack* Track(const char* name) { return dynamic_cast<SymTrack*>(s.List(symtype::Track)->ObjectOf(name)); }

  testing_support::ScratchDir dir_;
  std::unique_ptr<testing_support::WorkingDir> wd_;
  SymScenery s{nullptr, "scenery\\przyklad.scn"};
  std::vector<SymTrack*> tracks;
};

// (Once the track file written in short lines was offered as changed, its tracks laid out anew.)
TEST_F(MarksAsRead, AVelocitySetToItsOwnOffersNoFileAndSavesEveryByte) {
  // The sample's tracks stand in three files, laid out in more than one way.
  ASSERT_GE(tracks.size(), 8u);
  SetEveryVelocityToItsOwn();
  for (SymTrack* t : tracks) EXPECT_TRUE(t->IsModified()) << t->Name();
  EXPECT_TRUE(launcher::ChangedFiles(s).empty());
  const std::vector<launcher::ChangedFile> files = AllFiles(s);
  ASSERT_GE(files.size(), 5u);
  for (const launcher::ChangedFile& f : files) {
    EXPECT_FALSE(launcher::DiffersFromDisk(f)) << f.name;
    std::string name = f.file->fileName;
    for (char& c : name)
      if (c == '\\') c = '/';
    EXPECT_EQ(Written(*f.holder), ReadFile(dir_.path() / name)) << f.name;
  }
}

// Every statement of every file marked without a change (signals, events, cells, models, the
// terrain, the catenary ...) leaves every file as it is on disk.
TEST_F(MarksAsRead, EveryStatementMarkedWithoutAChangeOffersNoFile) {
  int marked = 0;
  std::vector<SymItem*> open{s.firstChild};
  while (!open.empty()) {
    SymItem* item = open.back();
    open.pop_back();
    for (; item; item = item->Next()) {
      if (item->FirstChild()) open.push_back(item->FirstChild());
      const uint8_t t = item->TypeId();
      if (item->AsPack() || t == symtype::Remark || t == symtype::Error || t == symtype::Dynamic) continue;
      item->MarkModified();
      ++marked;
    }
  }
  EXPECT_GE(marked, 40);
  EXPECT_TRUE(launcher::ChangedFiles(s).empty());
  for (const launcher::ChangedFile& f : AllFiles(s)) EXPECT_FALSE(launcher::DiffersFromDisk(f)) << f.name;
}

// One track changed among tracks marked without a change: its file alone is offered, and only its
// statement differs from the disk; saved and read again, it holds the new velocity.
TEST_F(MarksAsRead, ARealChangeChangesThatStatementOnly) {
  SetEveryVelocityToItsOwn();
  SymTrack* t3 = Track("t3");
  ASSERT_NE(t3, nullptr);
  ASSERT_EQ(t3->Velocity(), 60);
  t3->SetVelocity(80);
  t3->MarkModified();
  const std::vector<launcher::ChangedFile> changed = launcher::ChangedFiles(s);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].name, "przyklad\\stacja.inc");
  const std::string disk = ReadFile(dir_.path() / "scenery" / "przyklad" / "stacja.inc");
  const std::string text = Written(*changed[0].holder);
  const size_t begin = static_cast<size_t>(t3->SpanBegin() - t3->Source()->TextBegin());
  const size_t end = static_cast<size_t>(t3->SpanEnd() - t3->Source()->TextBegin());
  ASSERT_LT(end, disk.size());
  EXPECT_EQ(text.substr(0, begin), disk.substr(0, begin));
  EXPECT_EQ(text.substr(text.size() - (disk.size() - end)), disk.substr(end));
  const std::string statement = text.substr(begin, text.size() - begin - (disk.size() - end));
  EXPECT_NE(statement.find("velocity 80\r\n"), std::string::npos) << statement;
  EXPECT_EQ(statement.find("velocity 60"), std::string::npos) << statement;
  for (const launcher::ChangedFile& f : AllFiles(s)) {
    if (f.file == changed[0].file) continue;
    EXPECT_FALSE(launcher::DiffersFromDisk(f)) << f.name;
  }

  std::string copy;
  EXPECT_EQ(launcher::SaveChangedFile(
                changed[0], [](const std::string& name) { return name + ".1"; }, &copy),
            "");
  EXPECT_EQ(ReadFile(dir_.path() / "scenery" / "przyklad" / "stacja.inc"), text);
  SymIncFile again(nullptr, "scenery\\przyklad\\stacja.inc", true);
  ASSERT_TRUE(again.Load(true));
  int found = 0;
  for (SymItem* c = again.firstChild; c; c = c->Next())
    if (auto* t = dynamic_cast<SymTrack*>(c); t && t->Name() == "t3") {
      ++found;
      EXPECT_EQ(t->Velocity(), 80);
    }
  EXPECT_EQ(found, 1);
}

// Statements of every kind the writer rebuilds, marked without a change, keep their bytes; a
// change that the fields do not show (other line breaks after it, another comment on its line)
// or a changed field rewrites the statement from its fields.
TEST(MarksAsReadStatements, AMarkWithoutAChangeKeepsTheBytesAndAChangeRewrites) {
  const std::string text =
      "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat vis none 4 none 1 0.2 1.5 0 0 0 0 0 0 0 0 0 0\r\n"
      "  10 0 0 0 0   velocity 60.0 event1 s1 endtrack // note\r\n"
      "node  300 0 m1 model 1 2 3  90 x.t3d none endmodel\r\n"
      "event e1 multiple 0   none ev1 ev2 condition mc 1 * endevent\r\n"
      "node -1 0 mc1 memcell 1 2 3  * 5 * track1 endmemcell\r\n"
      "sky  cloudy  endsky\r\n"
      "camera 1 2 3 0 90.0 0 endcamera\r\n";
  SymBuffer buffer(nullptr, text);
  ASSERT_TRUE(buffer.Load());
  int statements = 0;
  for (SymItem* c = buffer.firstChild; c; c = c->Next()) {
    ++statements;
    EXPECT_NE(c->TypeId(), symtype::Error) << c->Text();
    c->MarkModified();
    // The writer lays out each of them otherwise.
    EXPECT_NE(symtest::Written(*c), c->SourceSpan()) << c->Text();
  }
  EXPECT_EQ(statements, 6);
  SymStringStream out;
  buffer.WriteChildren(out);
  EXPECT_EQ(out.text, text);

  auto* track = dynamic_cast<SymTrack*>(buffer.firstChild);
  ASSERT_NE(track, nullptr);
  track->SetState(2);  // another blank line after it
  SymStringStream breaks;
  track->WriteTo(breaks);
  EXPECT_EQ(breaks.text, FieldsWritten(*track));
  EXPECT_NE(breaks.text.find("velocity 60\r\nendtrack // note\r\n\r\n"), std::string::npos) << breaks.text;
  track->SetState(1);
  SymStringStream back;
  track->WriteTo(back);
  EXPECT_EQ(back.text, track->SourceSpan());
  track->SetVelocity(70);
  SymStringStream changed;
  track->WriteTo(changed);
  EXPECT_NE(changed.text.find("velocity 70\r\nendtrack // note\r\n"), std::string::npos) << changed.text;
  EXPECT_EQ(changed.text.find("  10 0 0 0 0"), std::string::npos) << changed.text;
}

// A statement whose bytes hold an include's placeholder is written from its fields when marked,
// also where its values are what the placeholder reads as without its include ("(p1)" counts as
// 0 in a memory value): a text written with the include's values carries the values.
TEST(MarksAsReadStatements, PlaceholdersAreWrittenAsTheirValues) {
  const std::string_view entries[] = {"scenery\\x.inc", "0", "0"};
  SymIncFile f(nullptr, "scenery\\x.inc", true);
  f.SetText(
      "event u updatevalues 0 mc (p1) (p2) 1 endevent\r\n"
      "node -1 0 k memcell 1 1 1 (p1) (p2) * none endmemcell\r\n");
  f.SetParameters(entries, 3);
  f.SymBuffer::Load(true);
  auto* u = dynamic_cast<SymUpdateValues*>(f.firstChild);
  ASSERT_NE(u, nullptr);
  ASSERT_NE(u->Next(), nullptr);
  for (SymItem* c = f.firstChild; c; c = c->Next()) c->MarkModified();
  SymStringStream out;
  f.WriteChildren(out);
  EXPECT_EQ(out.text,
            "event u updatevalues 0 mc 0 0 1 endevent\r\n"
            "node -1 0 k memcell 1 1 1 0 0 * none endmemcell\r\n");
}

}  // namespace
