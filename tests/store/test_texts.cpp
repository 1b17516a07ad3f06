#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "store/EditorState.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Poles.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

using namespace store;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WorkingDir;

namespace {
struct Texts : ::testing::Test {
  BinManager store;
  VsfRecord* Make(uint16_t kind) { return store.Allocate(kind, 1, false); }
};
}  // namespace

TEST_F(Texts, NameRecordsCutAndPad) {
  std::string seventy(70, 'x');
  VsfRecord* scenery = Make(0x2000);
  scenery->SetU32At(120, 0xDEADBEEF);
  SetRecordText(scenery, seventy);
  EXPECT_EQ(ReadNameText(scenery), std::string(67, 'x'));
  EXPECT_EQ(scenery->U32At(120), 0xDEADBEEFu);  // bytes 120-127 of kind 0x2000 are kept
  VsfRecord* other = Make(0x2004);
  SetRecordText(other, seventy + "yyyyyyy");
  EXPECT_EQ(ReadNameText(other), std::string(70, 'x') + "yyyyy");
  SetRecordText(other, "ab");
  EXPECT_EQ(other->Bytes()[52], 2);
  for (int i = 55; i < 128; ++i) ASSERT_EQ(other->Bytes()[i], 0) << i;
  VsfRecord* colour = Make(0x0140);
  SetRecordText(colour, "Moje tory");
  EXPECT_EQ(GetObjectText(colour), "Moje tory");
  VsfRecord* track = Make(0x4001);
  SetRecordText(track, "not here");  // not a text record: its points stay
  EXPECT_EQ(track->Bytes()[52], 0);
  EXPECT_EQ(ReadNameText(track), "none");
  // A damaged length byte never reads beyond the slot.
  other->Bytes()[52] = 250;
  EXPECT_EQ(ReadNameText(other).size(), 75u);
}

TEST_F(Texts, CurveTextForms) {
  struct {
    uint16_t kind;
    std::string text;
    bool ownRecord;  // kept in a 0x2020 text record
  } rows[] = {
      {0x4001, std::string(19, 'a'), false},
      {0x4001, std::string(20, 'a'), true},
      {0x4041, std::string(15, 'a'), false},
      {0x4041, std::string(16, 'a'), true},
      {0x5F01, std::string(7, 'a'), false},
      {0x5F01, std::string(8, 'a'), true},
      {0x4001, "a", false},
      {0x4001, "W123", false},
      {0x4001, "W0123", false},
      {0x4001, "KO_a12.5", false},
      {0x4001, "KOxa12", false},
      {0x4001, "KO_a12x", false},
      {0x4001, "", false},
      {0x9001, "Sm12", false},
      {0x4001, "W16777215", false},
      {0x4001, "W16777216", false},
  };
  for (auto& row : rows) {
    VsfRecord* r = Make(row.kind);
    if (row.kind == 0x4041) r->fixedAngle = 1.25f;
    if (row.kind == 0x5F01) r->SetU32At(116, 0x01020304);
    int before = store.SlotCount();
    SetCurveText(r, row.text);
    EXPECT_EQ(GetCurveText(r), row.text.empty() ? "none" : row.text) << row.text;
    EXPECT_EQ(store.SlotCount() > before, row.ownRecord) << row.text;
    // Read where it lies (or made in a room) it is the same text; a text record's or a compact
    // code's is made by GetCurveText alone.
    std::string_view view;
    CurveTextRoom room;
    if (CurveTextInPlace(r, view, &room)) {
      EXPECT_EQ(view, GetCurveText(r)) << row.text;
    } else {
      EXPECT_TRUE(row.ownRecord || (r->word108 & 0x80)) << row.text;
    }
    if (row.kind == 0x4041) {
      EXPECT_EQ(r->fixedAngle, 1.25f) << row.text;
    }
    if (row.kind == 0x5F01) {
      EXPECT_EQ(r->U32At(116), 0x01020304u) << row.text;
    }
  }
  VsfRecord* r = Make(0x4001);
  SetCurveText(r, "W123");
  EXPECT_EQ(r->word108, uint32_t('W') + 256u * 123);
  SetCurveText(r, "KO_a12.5");
  EXPECT_EQ(r->word108 & 0x80, 0x80u);
  EXPECT_EQ(CompactNameText(r->word108), "KO_a12.5");
  EXPECT_EQ(CompactNameCode("KO_a0"), 0u);  // a first number of 0 takes no code
}

TEST_F(Texts, SharedTextRecordsAreCounted) {
  VsfRecord* r = Make(0x4001);
  std::string longName(30, 'n');
  SetCurveText(r, longName);
  VsfRecord* text = RecordById(r->word108);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->kind, kKindText);
  text->value = 2;  // shared by two more records
  SetCurveText(r, "");
  EXPECT_EQ(text->value, 1);
  EXPECT_EQ(text->kind, kKindText);
  EXPECT_EQ(GetCurveText(r), "none");
  // Unshared: the text record goes.
  VsfRecord* s = Make(0x4001);
  SetCurveText(s, longName);
  VsfRecord* own = RecordById(s->word108);
  SetCurveText(s, "short");
  EXPECT_EQ(ReadNameText(own), "short");  // a non-empty text goes into the shared record
  SetCurveText(s, "");
  EXPECT_EQ(own->kind, 0);
  // A link that names no text record is dropped on reading.
  VsfRecord* t = Make(0x4001);
  t->word108 = IdOfRecord(s);
  EXPECT_EQ(GetCurveText(t), "none");
  EXPECT_EQ(t->word108, 0u);
}

// A name read for a message (a refusal, a record left out) leaves the record as it is: a link that
// names no text record reads as no name and stays.
TEST_F(Texts, ANameReadForAMessageLeavesAStaleLink) {
  VsfRecord* s = Make(0x4001);
  VsfRecord* t = Make(0x4001);
  t->word108 = IdOfRecord(s);
  EXPECT_EQ(GetObjectNameAsIs(t), "none");
  EXPECT_EQ(t->word108, IdOfRecord(s));
  SetCurveText(s, "abc");
  EXPECT_EQ(GetObjectNameAsIs(s), "abc");
  EXPECT_EQ(GetObjectName(t), "none");  // read as any other reading: the link goes
  EXPECT_EQ(t->word108, 0u);
}

TEST_F(Texts, PlateTexts) {
  struct {
    const char* text;
    const char* back;
  } rows[] = {{"#", "#"},
              {"#12.3+4.5", "#12.3+4.5"},
              {"#12.3-4.5", "#12.3-4.5"},
              {"[7", "[7.0+0.0"},
              {"S15", "S15"},
              {"none", "none"},
              {"", "none"}};
  for (auto& row : rows) {
    VsfRecord* pole = Make(0x8000);
    SetObjectText(pole, row.text);
    EXPECT_EQ(GetObjectText(pole), row.back) << row.text;
  }
  VsfRecord* pole = Make(0x8000);
  SetPlateText(pole, "#");
  EXPECT_EQ(pole->word108, 0x23u);
  SetPlateText(pole, "\x01x");  // a control character changes nothing
  EXPECT_EQ(pole->word108, 0x23u);
  SetPlateText(pole, "Sx");  // neither a symbol nor a letter with a number
  EXPECT_EQ(pole->word108, 0x23u);
  SetPlateText(pole, "#123.4-5");
  EXPECT_EQ(GetPlateKilometreText(pole), "123.4");
  pole->Bytes()[108] = 2, pole->Bytes()[109] = 'A', pole->Bytes()[110] = 'B', pole->Bytes()[111] = 0;
  EXPECT_EQ(GetPlateText(pole), "AB");
}

TEST_F(Texts, ObjectTextsByKind) {
  ScratchDir dir;  // renames are logged to "renamed.txt" in the working folder
  WorkingDir cwd(dir.path());
  VsfRecord* point = Make(0x1005);
  EXPECT_EQ(GetObjectText(point), ">" + std::to_string(SlotOf(point)));
  VsfRecord* freed = Make(0x1005);
  ClearSlot(freed);
  EXPECT_EQ(GetObjectText(freed), "fail");
  EXPECT_EQ(GetObjectText(nullptr), "fail");
  VsfRecord* stitch = Make(0x7300);
  EXPECT_EQ(GetObjectText(stitch), "none");
  VsfRecord* xs = Make(0x72E0);  // marked, fixed, half
  xs->value = 12345;
  xs->SetU32At(52, 8192 * 3 / 2);
  SetObjectText(xs, "skarpa^^");
  EXPECT_EQ(GetObjectText(xs), "12.345XYZ=1.5-skarpa");
  VsfRecord* track = Make(0x4001);
  SetObjectText(track, "tor 1//uwaga");
  EXPECT_EQ(GetObjectName(track), "tor 1");
  EXPECT_EQ(GetObjectTextWithKind(track, 0x40), "tor 1//uwaga");
  EXPECT_EQ(GetObjectTextWithKind(track, 0x4003), "[0x4001]tor 1//uwaga");
  SetObjectText(track, "a=b=c");
  EXPECT_EQ(TextAfterEquals(track), "b=c");
  VsfRecord* other = Make(0x4001);
  EXPECT_EQ(GetObjectName(other), "none");
  other->SetU32At(104, IdOfRecord(track));
  EXPECT_EQ(OtherLinkedObjectText(other), "a=b=c");
}

TEST_F(Texts, DescribeObjectWarnsAtBrokenJoints) {
  VsfRecord* a = Make(0x4003);
  VsfRecord* b = Make(0x4001);
  a->End2() = MakePoint(100, 0, 5);
  b->End1() = MakePoint(100, 0, 7);
  ConnectEnd(a, 1, b, 0);
  a->offset = 8192 * 250;
  SetObjectText(a, "luk//opis");
  EXPECT_EQ(DescribeObject(a), "luk Z2! R=250//opis");
  b->End1().x = 101;
  EXPECT_EQ(DescribeObject(b), "none XY1! Z1!");
  VsfRecord* pole = Make(0x8000);
  VsfRecord* type = Make(0x2080);
  SetRecordText(type, "slup-1//x");
  pole->word84 = IdOfRecord(type);
  EXPECT_EQ(DescribeObject(pole), "- slup-1");
}

TEST_F(Texts, RenamesAreLogged) {
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  store::EditorState state;
  state.renamedObjects.emplace();
  CurrentEditorState = &state;
  VsfRecord* track = Make(0x4001);
  EXPECT_TRUE(SetObjectText(track, "Nowy"));  // from "none": nothing logged
  EXPECT_TRUE(SetObjectText(track, "Inny"));
  VsfRecord* hash = Make(0x4001);
  SetObjectText(hash, "#1");
  SetObjectText(hash, "Drugi");  // from a text starting with '#': nothing logged
  EXPECT_TRUE(SetObjectText(track, "Trzeci"));
  EXPECT_EQ(ReadFile(dir / "renamed.txt"), "Nowy=Inny\r\nInny=Trzeci\r\n");
  ASSERT_EQ(state.renamedObjects->size(), 1u);
  EXPECT_EQ((*state.renamedObjects)[0].oldText, "Nowy");
  EXPECT_EQ((*state.renamedObjects)[0].slot, SlotOf(track));
  CurrentEditorState = nullptr;
  // A log that cannot be written is reported; the new name is kept all the same.
  std::filesystem::remove(dir / "renamed.txt");
  std::filesystem::create_directory(dir / "renamed.txt");
  EXPECT_FALSE(SetObjectText(track, "Czwarty"));
  EXPECT_EQ(GetObjectText(track), "Czwarty");
}

// A rename by a caller that has read the old text where the record keeps it: the same text and
// log as SetObjectText, though setting the text overwrites the bytes the old one was read from.
TEST_F(Texts, RenameFromATextReadInPlaceLogsTheOldText) {
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  VsfRecord* inlined = Make(0x4001);
  VsfRecord* coded = Make(0x9081);
  VsfRecord* nameRecord = Make(0x2004);
  SetObjectText(inlined, "tor");
  SetObjectText(coded, "W123");
  SetObjectText(nameRecord, "stara");
  std::string_view old;
  CurveTextRoom room;
  ASSERT_TRUE(CurveTextInPlace(inlined, old));
  EXPECT_TRUE(SetObjectTextFrom(inlined, old, "abc_tor"));
  ASSERT_TRUE(CurveTextInPlace(coded, old, &room));
  EXPECT_TRUE(SetObjectTextFrom(coded, old, "abc_W123"));
  EXPECT_TRUE(SetObjectTextFrom(nameRecord, "stara", "nowa"));  // not a curve text: set as it is
  EXPECT_EQ(GetObjectText(inlined), "abc_tor");
  EXPECT_EQ(GetObjectText(coded), "abc_W123");
  EXPECT_EQ(GetObjectText(nameRecord), "nowa");
  EXPECT_EQ(ReadFile(dir / "renamed.txt"), "tor=abc_tor\r\nW123=abc_W123\r\n");
}

// A name typed key by key under a hold is logged once, from the first text to the last, when
// the hold's renames are flushed; a name typed back to where it started is not logged at all.
TEST_F(Texts, HeldRenamesAreLoggedOnceWhenFlushed) {
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  VsfRecord* track = Make(0x4001);
  VsfRecord* other = Make(0x4001);
  SetObjectText(track, "Stary");
  SetObjectText(other, "Bez");
  for (const char* step : {"", "N", "No", "Now", "Nowy"}) {
    RenameLogHold hold;
    EXPECT_TRUE(SetObjectText(track, step));
  }
  for (const char* step : {"Be", "Bez"}) {
    RenameLogHold hold;
    SetObjectText(other, step);
  }
  EXPECT_EQ(GetObjectText(track), "Nowy");
  EXPECT_FALSE(std::filesystem::exists(dir / "renamed.txt"));
  EXPECT_TRUE(FlushHeldRenames());
  EXPECT_EQ(ReadFile(dir / "renamed.txt"), "Stary=Nowy\r\n");
  EXPECT_TRUE(FlushHeldRenames());  // nothing held any more
  SetObjectText(track, "Trzeci");   // without a hold: at once, as before
  EXPECT_EQ(ReadFile(dir / "renamed.txt"), "Stary=Nowy\r\nNowy=Trzeci\r\n");
}

// A store-wide rename under a hold: each record once in the log, in the order first renamed,
// all in one write; dropped renames are not logged.
TEST_F(Texts, ManyHeldRenamesAreLoggedTogether) {
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  std::vector<VsfRecord*> tracks;
  for (int i = 0; i < 2000; ++i) {
    tracks.push_back(Make(0x4001));
    SetObjectText(tracks.back(), "t" + std::to_string(i));
  }
  {
    RenameLogHold hold;
    for (int i = 0; i < 2000; ++i) SetObjectText(tracks[size_t(i)], "a_t" + std::to_string(i));
    for (int i = 0; i < 2000; i += 2) SetObjectText(tracks[size_t(i)], "b_t" + std::to_string(i));
    EXPECT_TRUE(FlushHeldRenames());
  }
  const std::string log = ReadFile(dir / "renamed.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2000);
  EXPECT_EQ(log.substr(0, 20), "t0=b_t0\r\nt1=a_t1\r\nt2");
  {
    RenameLogHold hold;
    SetObjectText(tracks[0], "c");
    DropHeldRenames();
    EXPECT_TRUE(FlushHeldRenames());
  }
  EXPECT_EQ(ReadFile(dir / "renamed.txt"), log);
  {
    // A record whose held rename was dropped starts a new entry from the text it holds now.
    RenameLogHold hold;
    SetObjectText(tracks[1], "x");
    DropHeldRenames();
    SetObjectText(tracks[1], "y");
    EXPECT_TRUE(FlushHeldRenames());
  }
  EXPECT_EQ(ReadFile(dir / "renamed.txt"), log + "x=y\r\n");
}

TEST_F(Texts, CurveTextOfATemplateLink) {
  VsfRecord* tpl = store.Allocate(0x7710, 2, false);
  SetCurveText(tpl, "Rz 60E1-300");
  VsfRecord* r = Make(0x4001);
  r->word108 = IdOfRecord(tpl);
  EXPECT_EQ(GetCurveText(r), "Rz 60E1-300");
  // A template that names itself is not followed round.
  tpl->word108 = IdOfRecord(tpl);
  EXPECT_EQ(GetCurveText(r), "none");
  EXPECT_EQ(r->word108, IdOfRecord(tpl));
}

TEST_F(Texts, StripTextureExtensions) {
  VsfRecord* a = Make(0x2040);
  VsfRecord* b = Make(0x2041);
  VsfRecord* c = Make(0x2042);
  SetRecordText(a, "rail.tga//rem");
  SetRecordText(b, "grass.Dds.bmp");
  SetRecordText(c, "plain");
  EXPECT_EQ(StripTextureExtensions(), 2);
  EXPECT_EQ(ReadNameText(a), "rail//rem");
  EXPECT_EQ(ReadNameText(b), "grass.bmp");
  EXPECT_EQ(ReadNameText(c), "plain");
}

TEST_F(Texts, PoleFootAndArmPoints) {
  VsfRecord* pole = Make(0x8000);
  pole->Control1() = MakePoint(1000, 2000, 300);
  pole->angle = 0.0f;  // heading east: the foot lies 3 m north
  UpdatePoleGeometry(pole, nullptr, false);
  EXPECT_EQ(pole->End1().x, 1000);
  EXPECT_EQ(pole->End1().y, 2000 + 24576);
  EXPECT_EQ(pole->Control2(), pole->Control1());
  EXPECT_EQ(pole->End2(), pole->Control1());
  EXPECT_EQ(store.SlotCount(), 2);
  EXPECT_EQ(CurrentStore->SlotCount(), store.SlotCount());
}
