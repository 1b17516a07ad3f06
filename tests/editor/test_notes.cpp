/*
 * Checks the path of a note from pasted text to a file, from the file to a marker in the store,
 * and on through remarks and moves between folders. The first tests need no files: they pin down
 * how lines, names and folders are read. The rest run in a scratch root holding the note folders,
 * with a store laid around one place, because a search lists only notes that lie within the
 * current store. The store is reached through the global CurrentStore, so tests that bring in a
 * second store must mind which one is current.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "common/Puwg.h"
#include "editor/Notes.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
namespace notes = editor::notes;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// A pasted line and the parts expected from it. An empty fileName means that the line gives no
// note.
struct SplitCase {
  const char* line;
  const char* fileName;
  const char* firstLine;
  const char* description;
};

// The separators are two commas, a semicolon, three commas and a tab, in that order. A field
// counts only if its own separator follows. In "52.1,21.2,3" no semicolon ends the 3, so it falls
// to the description. In "nan,inf;x,,," the second field runs to the next comma as "inf;x" and
// reads as zero, which leaves ",,". A first coordinate of zero gives no file name.
TEST(NotePasting, SplitsLinesByTheSevenSeparators) {
  const SplitCase cases[] = {
      {"52.1,21.2,0;0,0,0,0\tslowo", "52.100000,21.200000.txt",
       "52.100000,21.200000,0.000000;0.000000,0.000000,0.000000,0.000000", "slowo"},
      // Without a tab the seventh number ends at a space.
      {" 50.5 , 19.25 ,1.2345678;4,5,6,7 most na rzece ", "50.500000,19.250000.txt",
       "50.500000,19.250000,1.2345678;4.000000,5.000000,6.000000,7.000000", "most na rzece"},
      // Fields the line lacks stay empty; the rest is the description.
      {"52.1,21.2,3", "52.100000,21.200000.txt", "52.100000,21.200000,;,,,", "3"},
      // The second number needs the comma that ends it.
      {"52.1,21.2", "", "52.100000,,;,,,", "21.2"},
      {"52.1 21.2", "", ",,;,,,", "52.1 21.2"},
      {"0,21.2,", "", "0.000000,21.200000,;,,,", ""},
      {"nan,inf;x,,,", "", "0.000000,0.000000,;,,,", ",,"},
      {"", "", ",,;,,,", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    notes::PastedLine p = notes::SplitPastedLine(c.line);
    EXPECT_EQ(p.fileName, c.fileName);
    EXPECT_EQ(p.firstLine, c.firstLine);
    EXPECT_EQ(p.description, c.description);
  }
}

TEST(NotePasting, NoteNamesAndListLinesKeepToTheirForm) {
  // A name is two numbers, each with an optional minus, parted by one comma and ended by ".txt" in
  // any case. The bad ones each break one part of that, and a slash or ".." must not get through,
  // since the name becomes part of a path.
  for (const char* good : {"52.100000,21.200000.txt", "-1,2.TXT", "1.5,-2.txt"})
    EXPECT_TRUE(notes::IsNoteName(good)) << good;
  for (const char* bad : {"52.1,21.2", "..,1.txt", "a,b.txt", "1,2,3.txt", "1.txt", "../1,2.txt", "1,2/.txt",
                          "1,2.txt.bak", ",2.txt", "1-1,2.txt", "1..2,3.txt"})
    EXPECT_FALSE(notes::IsNoteName(bad)) << bad;
  std::string folder, name;
  EXPECT_TRUE(notes::SplitListLine("vsftodo\\52.1,21.2.txt", folder, name));
  EXPECT_EQ(folder, "vsftodo");
  EXPECT_EQ(name, "52.1,21.2.txt");
  // The folder part must be a single note folder. A parent folder, a longer path, the
  // "(wszystkich)" entry that stands for all folders, and a bare name are each refused.
  EXPECT_FALSE(notes::SplitListLine("..\\52.1,21.2.txt", folder, name));
  EXPECT_FALSE(notes::SplitListLine("vsftodo\\..\\52.1,21.2.txt", folder, name));
  EXPECT_FALSE(notes::SplitListLine("(wszystkich)\\52.1,21.2.txt", folder, name));
  EXPECT_FALSE(notes::SplitListLine("52.1,21.2.txt", folder, name));

  // Each folder has its own bit, so all four together give 15 and an unknown name gives 0, which
  // selects nothing.
  EXPECT_EQ(notes::FolderMask("vsftodo"), 1);
  EXPECT_EQ(notes::FolderMask("vsftext"), 8);
  EXPECT_EQ(notes::FolderMask("(wszystkich)"), 15);
  EXPECT_EQ(notes::FolderMask("inny"), 0);
  EXPECT_EQ(notes::ProposedTarget("vsftodo"), "vsfdone");
  EXPECT_EQ(notes::ProposedTarget("vsfnotes"), "vsftodo");
  EXPECT_EQ(notes::ProposedTarget("vsfdone"), "vsfnotes");
  EXPECT_EQ(notes::ProposedTarget("vsftext"), "");
}

// A line break ends a line rather than parting two, so a final one adds no empty line, while a
// blank line in the middle is kept. CR LF together, a lone CR and a lone LF each count as one
// break.
TEST(NotePasting, SplitsLinesAsAStringListLoadsThem) {
  EXPECT_EQ(notes::SplitLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(notes::SplitLines("a\r\n"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(notes::SplitLines("a\n\nb\rc\r\n"), (std::vector<std::string>{"a", "", "b", "c"}));
  EXPECT_TRUE(notes::SplitLines("").empty());
}

// A root with the four note folders and a store around one place, 52.1 N 21.2 E.
class NoteRoot : public ::testing::Test {
 protected:
  NoteRoot() {
    for (const char* f : notes::kFolders) fs::create_directories(scratch / f);
    // The longitude goes in as x and the latitude as y, and the conversion overwrites both with
    // metres.
    MapPoint place{21.2, 52.1};
    LatLonToPuwg(place);
    east = place.x, north = place.y;
    // The whole kilometres go to the header as the store's origin and only the rest into the
    // points: an east of 650123.4 m gives origin 650 and x = 123.4. At 8192 units to the metre, a
    // 32-bit coordinate reaches only about 262 km, so full map coordinates would not fit.
    const double x = east - int(east / 1000) * 1000.0, y = north - int(north / 1000) * 1000.0;
    testing_support::StoreBuilder build(bin);
    // The diagonal track gives the store an extent of 500 m to each side of the place, which
    // decides which notes lie inside.
    build.Straight(testing_support::P(x - 500, y - 500), testing_support::P(x + 500, y + 500));
    bin.Header()->SetOriginKm(int(east / 1000), int(north / 1000));
  }
  // bin is destroyed right after this body, so the global pointer must not be left on it.
  ~NoteRoot() override { store::CurrentStore = nullptr; }

  // Counts records in use, as a freed slot has kind 0. Slot 0 is left out.
  int UsedSlots() const {
    int used = 0;
    for (int n = 1; n < bin.SlotCount(); ++n) used += bin.SlotAt(n)->kind != 0;
    return used;
  }

  // The order of these members matters: cwd is built from the path of scratch, and since members
  // are destroyed in reverse, it is gone before the folder is.
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  store::BinManager bin;
  double east = 0, north = 0;
};

TEST_F(NoteRoot, PastingCreatesCountsAndSkips) {
  const std::string line = "52.1,21.2,0;0,0,0,0\tslowo";
  notes::PasteCount c = notes::CreateNotesFromText(line + "\r\n" + line + "\r\n52.1,21.2\r\n");
  // The first line makes the file, the same line again counts as duplicated, and the third has no
  // comma after its second number, so it gives no name and is not counted.
  EXPECT_EQ(c.created, 1);
  EXPECT_EQ(c.duplicated, 1);
  EXPECT_EQ(notes::PasteCaption(c), std::string("Utworzono plików: 1, powielonych: 1"_cp));
  EXPECT_EQ(ReadFile(scratch / "vsftodo/52.100000,21.200000.txt"),
            "52.100000,21.200000,0.000000;0.000000,0.000000,0.000000,0.000000\r\nslowo\r\n");
  // A place already dealt with in "vsfnotes" or "vsfdone" is neither made nor counted.
  WriteFile(scratch / "vsfdone/50.000000,19.000000.txt", "x\r\ny\r\n");
  // The first place already has its note in "vsfdone"; the second has numbers far beyond any
  // coordinate. Neither may show up in either count.
  c = notes::CreateNotesFromText("50,19,1;\r\n1e308,1e308,1;\r\n");
  EXPECT_EQ(c.created, 0);
  EXPECT_EQ(c.duplicated, 0);
  EXPECT_FALSE(fs::exists(scratch / "vsftodo/50.000000,19.000000.txt"));
  // Megabytes without a usable line make nothing and end.
  c = notes::CreateNotesFromText(std::string(3 << 20, ','));
  EXPECT_EQ(c.created + c.duplicated, 0);
}

TEST_F(NoteRoot, SearchListsInsidePlacesAndMarksThem) {
  WriteFile(scratch / "vsftodo/52.100000,21.200000.txt", "L1\r\nopis\r\n");
  WriteFile(scratch / "vsfnotes/52.100100,21.200100.txt", "L1b\r\nopis b\r\n20240101120000: uwaga\r\n");
  WriteFile(scratch / "vsftodo/52.1000000,21.200000.txt", "24 znaki\r\nx\r\n");  // 24 characters
  WriteFile(scratch / "vsftodo/50.000000,19.000000.txt", "daleko\r\nx\r\n");     // outside
  WriteFile(scratch / "vsftodo/52.100200,21.200000.txt", "jedna linia");         // one line
  WriteFile(scratch / "vsftodo/52.100300,21.200000.txt", "");                    // empty
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once. The bytes hold a line break and something after it, so this file has two lines and is
  // listed, unlike the one-line and the empty file.
  WriteFile(scratch / "vsftodo/52.100400,21.200000.txt", std::string("\0\1\2\r\n\xff\0", 7));  // binary
  fs::create_directories(scratch / "vsftodo/52.100500,21.200000.txt");                         // a folder
  WriteFile(scratch / "vsftodo/0,21.200000.txt", "zero\r\nx\r\n");

  std::vector<notes::ListedNote> listed = notes::SearchNotes(notes::FolderMask("(wszystkich)"));
  // Of the nine entries three remain, folder by folder and by name within a folder. A listed name
  // has 23 characters, so the one of 24 and the short "0,21.200000.txt" drop out.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].text, "vsftodo\\52.100000,21.200000.txt");
  EXPECT_EQ(listed[1].text, "vsftodo\\52.100400,21.200000.txt");
  EXPECT_EQ(listed[2].text, "vsfnotes\\52.100100,21.200100.txt");

  // A listed note stands in the store as three records: the marker, whose text is the note's
  // second line, and two name records it links to, word84 for the list line and word88 for the
  // note's first line.
  store::VsfRecord* m = listed[0].marker;
  EXPECT_EQ(m->kind, notes::kKindMarker);
  EXPECT_EQ(m->count, 1);
  EXPECT_EQ(store::GetCurveText(m), "opis");
  const double x = east - int(east / 1000) * 1000.0, y = north - int(north / 1000) * 1000.0;
  // One store unit is about 0.00012 m, so the tolerance of a millimetre leaves room for rounding
  // to whole units.
  EXPECT_NEAR(m->points[1].x / 8192.0, x, 1e-3);
  EXPECT_NEAR(m->points[1].y / 8192.0, y, 1e-3);
  store::VsfRecord* fileName = store::RecordById(m->word84);
  store::VsfRecord* firstLine = store::RecordById(m->word88);
  ASSERT_TRUE(fileName && firstLine);
  EXPECT_EQ(fileName->kind, notes::kKindMarkerFile);
  EXPECT_EQ(store::ReadNameText(fileName), "vsftodo\\52.100000,21.200000.txt");
  EXPECT_EQ(firstLine->kind, notes::kKindMarkerLine);
  EXPECT_EQ(store::ReadNameText(firstLine), "L1");

  // Only the chosen folder is listed.
  EXPECT_EQ(notes::SearchNotes(notes::FolderMask("vsfnotes")).size(), 1u);
  EXPECT_TRUE(notes::SearchNotes(notes::FolderMask("vsfdone")).empty());
}

TEST_F(NoteRoot, SearchesAgainLeaveTheStoreAsOneSearchDoes) {
  WriteFile(scratch / "vsftodo/52.100000,21.200000.txt", "L1\r\nopis\r\n");
  WriteFile(scratch / "vsftodo/52.100100,21.200000.txt", "L1\r\nopis\r\n");
  const int before = UsedSlots();
  notes::SearchNotes(1);
  const int slotCount = bin.SlotCount(), used = UsedSlots();
  // Two notes at three records each make 6. Later searches must clear the old markers and reuse
  // their slots, or the store would grow with every search.
  EXPECT_EQ(used, before + 6);
  notes::SearchNotes(1);
  notes::SearchNotes(1);
  EXPECT_EQ(bin.SlotCount(), slotCount);
  EXPECT_EQ(UsedSlots(), used);
  // With nothing listed every marker and its names go.
  EXPECT_EQ(notes::RemoveMarkers(), 2);
  EXPECT_EQ(UsedSlots(), before);
  // Saved and read back, a store with markers is the same store.
  notes::SearchNotes(1);
  ASSERT_TRUE(bin.SaveToFile(scratch / "a.vsf"));
  const std::string saved = ReadFile(scratch / "a.vsf");
  {
    store::CurrentStoreScope keep;
    store::BinManager again;
    ASSERT_EQ(again.LoadFromFile(scratch / "a.vsf"), store::VsfLoad::Loaded);
    ASSERT_TRUE(again.SaveToFile(scratch / "b.vsf"));
  }
  // The files are compared byte for byte, so the marker records must survive loading and saving
  // unchanged.
  EXPECT_EQ(ReadFile(scratch / "b.vsf"), saved);
}

TEST_F(NoteRoot, AnEmptyStoreListsNothing) {
  WriteFile(scratch / "vsftodo/52.100000,21.200000.txt", "L1\r\nopis\r\n");
  store::BinManager empty;
  EXPECT_TRUE(notes::SearchNotes(15).empty());
  // The pointer goes back to bin before empty is destroyed at the end of the test.
  store::CurrentStore = &bin;
}

// Markers of a damaged file: one claiming two slots, one naming a freed slot and a track.
TEST_F(NoteRoot, DamagedMarkersGoAloneAndSafely) {
  store::VsfRecord* track = bin.SlotAt(1);
  store::VsfRecord* a = store::CreateRecord(notes::kKindMarker, 1, false);
  store::VsfRecord* behind = store::CreateRecord(0xA001, 1, false);
  // The marker now claims the slot of behind, which was created right after it. Removal must free
  // the marker's own slot only.
  a->count = 2;
  store::VsfRecord* b = store::CreateRecord(notes::kKindMarker, 1, false);
  // One link names a track and the other no record at all. Removal must check what a link leads to
  // before clearing it: the track stays, but its own link back to b is set to 0.
  b->word84 = store::IdOfRecord(track);
  b->word88 = 0x7FFFFF80u;
  track->word84 = store::IdOfRecord(b);
  EXPECT_EQ(notes::RemoveMarkers(), 2);
  EXPECT_EQ(a->kind, 0);
  EXPECT_EQ(b->kind, 0);
  EXPECT_EQ(behind->kind, 0xA001);
  EXPECT_EQ(track->kind, 0x4001);
  EXPECT_EQ(track->word84, 0u);
}

TEST_F(NoteRoot, RemarksAreDatedLinesOfTheirOwn) {
  const fs::path file = scratch / "vsftodo/52.100000,21.200000.txt";
  WriteFile(file, "L1\r\nopis");
  const double when = plat::EncodeDateTime({2026, 12, 14, 9, 5, 7, 0});
  EXPECT_EQ(notes::RemarkStamp(when), "20261214090507: ");
  EXPECT_TRUE(notes::AppendRemark(file, "usuni\xeate\r\nnowa linia", when));
  // The note did not end in a line break, so one is added before the remark. The CR and the LF
  // inside the remark each become a space, which keeps it on one line.
  EXPECT_EQ(ReadFile(file), "L1\r\nopis\r\n20261214090507: usuni\xeate  nowa linia\r\n");
  EXPECT_TRUE(notes::AppendRemark(file, "dodane", when));
  EXPECT_EQ(notes::SplitLines(ReadFile(file)).size(), 4u);
  // A remark to a note that does not exist fails and must not create the file.
  EXPECT_FALSE(notes::AppendRemark(scratch / "vsftodo/1,2.txt", "x", when));
}

// A write the root refuses is said with its reason: notes pasted into a "vsftodo" that links out
// of the root, a remark to a note that is such a link. Nothing lands outside. (Once the paste said
// "Utworzono plików: 0, powielonych: 0" and the remark went without a word.)
TEST_F(NoteRoot, RefusedWritesSayWhatAndWhy) {
  testing_support::ScratchDir outside;
  const std::string linkOut = "odnośnik prowadzi poza folder symulatora"_cp.data();
  fs::create_directories(outside / "todo");
  WriteFile(outside / "uwaga.txt", "L1\r\nopis\r\n");
  fs::create_symlink(outside / "uwaga.txt", scratch / "vsfnotes/52.100000,21.200000.txt");
  fs::remove_all(scratch / "vsftodo");
  fs::create_directory_symlink(outside / "todo", scratch / "vsftodo");

  const notes::PasteCount c = notes::CreateNotesFromText("50,19,1;\r\n51,20,1;\r\n52.1,21.2,1;\r\n");
  EXPECT_EQ(c.created, 0);
  EXPECT_EQ(c.refused, 2);  // the third place has its note in vsfnotes already
  const std::string caption = notes::PasteCaption(c);
  // The caption counts both refused notes but names only the first, with its reason.
  EXPECT_EQ(caption, std::string("Utworzono plików: 0, powielonych: 0; nie zapisano: 2 (vsftodo\\50.000000,19.000000.txt: "_cp) +
                         linkOut + ")");
  EXPECT_TRUE(fs::is_empty(outside / "todo"));

  std::string why;
  EXPECT_FALSE(notes::AppendRemark(scratch / "vsfnotes/52.100000,21.200000.txt", "dodane", 46000, &why));
  EXPECT_EQ(why, linkOut);
  EXPECT_EQ(ReadFile(outside / "uwaga.txt"), "L1\r\nopis\r\n");
  // The same string now receives another reason, so a missing note can be told from a refused
  // write.
  EXPECT_FALSE(notes::AppendRemark(scratch / "vsfnotes/1,2.txt", "x", 46000, &why));
  EXPECT_EQ(why, std::string("brak pliku notatki"_cp));
}

TEST_F(NoteRoot, MovesSayWhyTheyFail) {
  const std::string line = "vsftodo\\52.100000,21.200000.txt";
  WriteFile(scratch / "vsftodo/52.100000,21.200000.txt", "L1\r\nopis\r\n");
  // Done needs a remark.
  EXPECT_FALSE(notes::MoveNote(line, "vsfdone", 2).empty());
  EXPECT_FALSE(notes::MoveNote(line, "(wszystkich)", 3).empty());
  EXPECT_FALSE(notes::MoveNote("..\\52.100000,21.200000.txt", "vsfnotes", 3).empty());
  // A note of that name in the target is not replaced.
  WriteFile(scratch / "vsfnotes/52.100000,21.200000.txt", "inna\r\nnotatka\r\n");
  EXPECT_FALSE(notes::MoveNote(line, "vsfnotes", 2).empty());
  EXPECT_EQ(ReadFile(scratch / "vsfnotes/52.100000,21.200000.txt"), "inna\r\nnotatka\r\n");
  // A missing target folder is said so; the note stays.
  fs::remove_all(scratch / "vsftext");
  EXPECT_FALSE(notes::MoveNote(line, "vsftext", 2).empty());
  EXPECT_TRUE(fs::exists(scratch / "vsftodo/52.100000,21.200000.txt"));
  // And a move that can be done is.
  EXPECT_EQ(notes::MoveNote(line, "vsfdone", 3), "");
  EXPECT_TRUE(fs::exists(scratch / "vsfdone/52.100000,21.200000.txt"));
  EXPECT_FALSE(fs::exists(scratch / "vsftodo/52.100000,21.200000.txt"));
}

}  // namespace

// A note is read whole, a longer file up to the limit; what is not a plain file (a folder, a FIFO
// put where a note was) is no note, and is never waited on.
TEST_F(NoteRoot, ReadsNotesUpToTheLimitAndOnlyPlainFiles) {
  WriteFile(scratch / "vsftodo/a.txt", "L1\r\nopis\r\n");
  EXPECT_EQ(notes::ReadNote(scratch / "vsftodo/a.txt"), std::optional<std::string>("L1\r\nopis\r\n"));
  WriteFile(scratch / "vsftodo/empty.txt", "");
  // An empty file is still a note, with empty text. That differs from no value, which means there
  // was no note to read.
  EXPECT_EQ(notes::ReadNote(scratch / "vsftodo/empty.txt"), std::optional<std::string>(""));
  std::string big(notes::kMaxNoteBytes + 5000, 'x');
  // The mark sits on the last byte within the limit, so finding it at the end shows that the cut
  // falls exactly there.
  big[notes::kMaxNoteBytes - 1] = 'y';
  WriteFile(scratch / "vsftodo/big.txt", big);
  const std::optional<std::string> read = notes::ReadNote(scratch / "vsftodo/big.txt");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), notes::kMaxNoteBytes);
  EXPECT_EQ(read->back(), 'y');
  EXPECT_FALSE(notes::ReadNote(scratch / "vsftodo").has_value());
  EXPECT_FALSE(notes::ReadNote(scratch / "vsftodo/none.txt").has_value());
  // Opening a FIFO for reading normally waits until someone writes to it. Nobody does here, so a
  // reader that did not look at the kind of file first would hang the test.
  ASSERT_EQ(::mkfifo((scratch / "vsftodo/fifo.txt").c_str(), 0600), 0);
  EXPECT_FALSE(notes::ReadNote(scratch / "vsftodo/fifo.txt").has_value());
}
