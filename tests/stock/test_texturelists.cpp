// The stock tabs' plain logic: the check and merge of description lists, the vehicle data file,
// the owned-stock rows and their sorting, and the physics grid.
#include <gtest/gtest.h>

#include <string>

#include "platform/Ini.h"
#include "stock/Defaultlists.h"
#include "stock/Dynamics.h"
#include "stock/Stocklist.h"
#include "stock/Symdynam.h"
#include "stock/Texturelists.h"
#include "stock/Vehicledata.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// Puts a bar after every line, the last one too, so an empty line or an extra one shows in the
// comparison.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "|";
  return out;
}

// A texture file of a set size, written sparse.
void Texture(const fs::path& file, uintmax_t kb) {
  // resize_file needs an existing file, so an empty one is written first.
  WriteFile(file, "");
  fs::resize_file(file, kb * 1024);
}

// Gives each test an empty folder as working directory and a library that knows the default
// models, types and joining changes, so the drafts do not depend on list files on disk.
class TextureListTest : public ::testing::Test {
 protected:
  TextureListTest() {
    const TextLines models = DefaultLines(DefaultModel), types = DefaultLines(DefaultType),
                    changes = DefaultLines(DefaultChange);
    library.SetDefaultLists(&models, &types, &changes);
  }
  // Takes the key with forward slashes, for the disk; the library is given the same folder with
  // backslashes.
  fs::path Folder(const std::string& key) const { return dir.path() / "dynamic" / key; }
  TextLines Check(const std::string& key, int minKb) { return CheckTextureList(library, key, minKb).lines; }

  // The order of the members matters: wd is built from dir, and on the way out the library goes
  // first, then the working directory is left, and then the folder is removed.
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd{dir.path()};
  DynamicInfo library;
};

// The minimum size decides which textures get an entry: at 384 KB just the 500 KB file does, at 48
// KB the one of 100 KB as well. Without a physics file named like the texture, the model comes
// from the folder's default, 201E.
TEST_F(TextureListTest, TheCheckDraftsEntriesBySizeAndPhysicsFile) {
  Texture(Folder("PKP/ET22") / "ET22-001.TGA", 500);
  Texture(Folder("PKP/ET22") / "ET22-002.TGA", 100);
  TextureCheck big = CheckTextureList(library, "PKP\\ET22", 384);
  // The folder has no description list yet, so the drafted type line is new and has to be saved.
  EXPECT_TRUE(big.changed);
  EXPECT_EQ(Joined(big.lines), "!=e,ET22|ET22-001.TGA=201E,ET22|");
  EXPECT_EQ(Joined(Check("PKP\\ET22", 48)), "!=e,ET22|ET22-001.TGA=201E,ET22|ET22-002.TGA=201E,ET22|");
  // A physics file named like the texture gives the model; the type comes from the default.
  WriteFile(Folder("PKP/ET22") / "ET22.FIZ", "Brake: NBpA=4 MaxBP=0.5\r\n");
  EXPECT_EQ(Joined(Check("PKP\\ET22", 384)), "!=e,ET22|ET22-001.TGA=ET22,ET22|");
  // Entries the list has already are kept as they are; a kept type line needs no saving.
  WriteFile(Folder("PKP/ET22") / "textures.txt", "!=e,ET22\r\net22-001.tga=201E,ET22 // zielona\r\n");
  TextureCheck kept = CheckTextureList(library, "PKP\\ET22", 48);
  // False although ET22-002.TGA gained a drafted line: a draft alone does not set the flag.
  EXPECT_FALSE(kept.changed);
  // The existing entry is matched to ET22-001.TGA without case and keeps its spelling and its
  // comment, while the new one takes its model from ET22.FIZ.
  EXPECT_EQ(Joined(kept.lines), "!=e,ET22|et22-001.tga=201E,ET22 // zielona|ET22-002.TGA=ET22,ET22|");
}

TEST_F(TextureListTest, TheCheckAddsJoiningLinesOfKnownUnitsOnce) {
  Texture(Folder("PKP/VK45") / "VK45-001.TGA", 400);
  Texture(Folder("PKP/VK45") / "KABINA.TGA", 400);  // powered: a name without '-' is no livery
  const TextLines first = Check("PKP\\VK45", 384);
  // A line that starts with "**" tells how a car joins the next one. It is drafted here because
  // the default for the folder describes a known unit.
  EXPECT_EQ(Joined(first), "!=e,VK45|VK45-001.TGA=303E,VK45|**203E-B=203E-A,A-B,-|");
  std::string text;
  for (const std::string& l : first) text += l + "\r\n";
  WriteFile(Folder("PKP/VK45") / "textures.txt", text);
  // Checking the saved result again must add nothing, or the joining lines would pile up with each
  // check.
  EXPECT_EQ(Joined(Check("PKP\\VK45", 384)), Joined(first));

  Texture(Folder("PKP/EN57") / "EN57-1234R.TGA", 400);
  Texture(Folder("PKP/EN57") / "EN57-1234S.TGA", 400);
  // The letter at the end of the name picks the cars: the S texture gets the single car 6BS, the R
  // texture both end cars, 6BA and 6BB, in one entry.
  EXPECT_EQ(Joined(Check("PKP\\EN57", 384)),
            "!=z,EN57-RA,EN57-S,EN57-RB|EN57-1234R.TGA=6BA,EN57-ra=6BB,EN57-rb|EN57-1234S.TGA=6BS,EN57-s|"
            "**6BB=6BS,S-R,SB-R,SB-RB|**6BS=6BA,R-S,R-SA,RA-SA,RA-S=6BS,SA-SB,-|");

  // The two-car wagon gets its joining lines although its default spells the types in capitals.
  Texture(Folder("PKP/BIPA") / "BIPA1.TGA", 400);
  EXPECT_EQ(Joined(Check("PKP\\BIPA", 384)),
            "!=B,Bhp-A,Bhp-CD,Bhp-B|BIPA1.TGA=BIPA-A,BHP-A=BIPA-B,BHP-B=BIPA-CD,BHP-CD|"
            "**BIPA-B=BIPA-A,-=BIPA-CD,-|**BIPA-CD=BIPA-A,-|");
}

TEST_F(TextureListTest, AnUnknownFolderGetsTheUnknownTypeAndTheTypeOfItsName) {
  // "PKP\201E_NOWA" has no default; its name's type (ET22) gives one; other files are passed over.
  Texture(Folder("PKP/201E_NOWA") / "A-1.DDS", 400);
  Texture(Folder("PKP/201E_NOWA") / "A-2.PNG", 400);
  Texture(Folder("PKP/201E_NOWA") / ".B-3.TGA", 400);
  // The type line stays unknown, but the part of the folder's name before '_' is a known model,
  // 201E, and gives the texture its type. The PNG file and the name that starts with a dot get no
  // entry.
  EXPECT_EQ(Joined(Check("PKP\\201E_NOWA", 384)), "!=?,OTHER|A-1.DDS=201E,ET22|");
  Texture(Folder("XX/Y") / "Y.BMP", 400);
  EXPECT_EQ(Joined(Check("XX\\Y", 384)), "!=?,OTHER|Y.BMP=?,OTHER|");
  // No folder at all: only the type line.
  EXPECT_EQ(Joined(Check("PKP\\BRAK", 384)), "!=?,OTHER|");
  EXPECT_EQ(TextureMinimumKb("48"), 48);
  // Text that is no number, or a negative one, gives the default of 192.
  EXPECT_EQ(TextureMinimumKb("abc"), 192);
  EXPECT_EQ(TextureMinimumKb("-5"), 192);
}

// Each row merges into a list of its own. Keys are compared without case, and even with overwrite
// the target's spelling of the key stays: "a.tga=2" over "A.TGA=1" gives "A.TGA=2".
TEST(TextureMerge, DownloadedLinesMergeByTheListRule) {
  struct Row {
    const char* what;
    TextLines downloaded, target;
    bool overwrite;
    std::string merged;
  };
  const std::vector<Row> rows = {
      {"a texture the list lacks is not added", {"ET22-001.TGA=201E,ET22"}, {"!=e,ET22"}, false, "!=e,ET22|"},
      {"an unknown type line is replaced", {"!=e,ET22"}, {"!=?,OTHER"}, false, "!=e,ET22|"},
      {"marks and NONE are added", {"*201E=?", "NONE=201E,ET22"}, {}, false, "*201E=?|NONE=201E,ET22|"},
      {"set values stay unless overwritten", {"a.tga=2"}, {"A.TGA=1"}, false, "A.TGA=1|"},
      {"overwrite takes every value", {"a.tga=2"}, {"A.TGA=1"}, true, "A.TGA=2|"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The merge changes its target in place and the rows are const, so it works on a copy.
    TextLines target = row.target;
    MergeTextureDescriptions(row.downloaded, target, row.overwrite);
    EXPECT_EQ(Joined(target), row.merged);
  }
}

// Control characters, tabs, path separators and ".." make a line unfit in the key as well as in
// the value. The text after "//" is judged less strictly: the first row has a backslash and dots
// there and passes.
TEST(TextureMerge, UnsafeDownloadedLinesAreDropped) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"ET22-001.TGA=201E,ET22 // a\\b ..", true},
      {"!=e,ET22", true},
      {"ET22-001.TGA=201E,ET22\x01", false},
      {"a\tb=1", false},
      {"..\\x.tga=1", false},
      {"a/b.tga=1", false},
      {"a..b=1", false},
      {"a.tga=..\\..\\x", false},
      {"a.tga=x\\y", false},
  };
  for (const auto& [line, safe] : rows) EXPECT_EQ(SafeDownloadedLine(line), safe) << line;
  // Just the bad line goes; the others keep their order.
  EXPECT_EQ(Joined(SafeDownloadedLines({"a=1", "b/c=2", "d=3"})), "a=1|d=3|");
}

// Models come from the lines with a single '*', not from those with "**", "@" or "!". Textures are
// the plain keys, without empty lines and without entries whose value is "-".
TEST(TextureTab, ModelsAndTexturesOfAList) {
  const TextLines list = {"!=e,ET22", "*201E=?", "**201E=x",
                          "@201E=1",  "*ET22=?", "a.tga=201E,ET22=ET22,X",
                          "b.tga=-",  "",        "c.tga=ET22,ET22"};
  TextureTabView view = TextureTabOf(list, 11);
  EXPECT_EQ(Joined(view.models), "201E|ET22|");
  EXPECT_EQ(Joined(view.textures), "a.tga|c.tga|");
  // With 1 in place of 11 the same list yields one model, not two.
  EXPECT_EQ(TextureTabOf(list, 1).models.size(), 1u);
  TextureValue v = TextureValueOf("201E,ET22=ET22,X-Y // zielona ");
  // The value is cut at '=' into one part per car, and each part at its comma into model and type;
  // the '-' in "X-Y" stays inside the type. The comment loses its marks and outer blanks.
  ASSERT_EQ(v.parts.size(), 2u);
  EXPECT_EQ(v.parts[1].first, "ET22");
  EXPECT_EQ(v.parts[1].second, "X-Y");
  EXPECT_EQ(v.comment, "zielona");
  // The value runs from the first '=' to the end, so later '=' signs belong to it.
  EXPECT_EQ(ListValue(list, "A.TGA"), "201E,ET22=ET22,X");
}

TEST(TexturePacking, ListsOfFilesInsideDynamic) {
  // Kept are paths below dynamic, in either case and with outer blanks removed; backslashes become
  // slashes. Dropped are absolute paths, those with ".." or '*', and the bare folder.
  EXPECT_EQ(Joined(PackListOfTabor({"dynamic\\pkp\\et22\\textures.txt", "dynamic\\..\\VARNOLET.INI",
                                    "c:\\x\\textures.txt", "/etc/passwd", "dynamic\\",
                                    "dynamic\\a*\\textures.txt", "  DYNAMIC\\pkp\\bd\\textures.txt "})),
            "dynamic/pkp/et22/textures.txt|DYNAMIC/pkp/bd/textures.txt|");
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd{dir.path()};
  // No dynamic folder exists yet, which gives an empty list and no error.
  EXPECT_TRUE(AllTextureListFiles().empty());
  WriteFile(dir.path() / "dynamic" / "pkp" / "et22" / "textures.txt", "");
  WriteFile(dir.path() / "dynamic" / "pkp" / "et22" / "other.txt", "");
  EXPECT_EQ(Joined(AllTextureListFiles()), "dynamic/pkp/et22/textures.txt|");
}

TEST(VehicleData, ReadsAndWritesTheFile) {
  const std::vector<std::string> lines = {"// lista", "sm42", "Lokomotywa SM42", "1", "", "en57", "EZT",
                                          "7",        ""};
  // An entry is three lines, code, name and kind, with an empty line between entries. Codes turn
  // to capitals, and the kind "7" lies outside 0 to 2 and becomes 0.
  VehicleDataFile file = ReadVehicleData(lines);
  ASSERT_EQ(file.rows.size(), 2u);
  EXPECT_EQ(file.rows[0].code, "SM42");
  EXPECT_EQ(file.rows[0].kind, 1);
  EXPECT_EQ(file.rows[1].code, "EN57");
  EXPECT_EQ(file.rows[1].kind, 0);
  // The sequence is the entry's place in the file, counted from 0.
  EXPECT_EQ(file.rows[1].sequence, 1);
  // Writing puts the changed values out, so en57 with kind 7 returns as EN57 with 0, and an empty
  // line follows every entry.
  EXPECT_EQ(Joined(VehicleDataLines(file.head, file.rows)), "// lista|SM42|Lokomotywa SM42|1||EN57|EZT|0||");
  // A file that starts with an entry keeps every entry: nothing of it is taken for a head.
  VehicleDataFile bare = ReadVehicleData({"sm42", "A", "2", "", "en57", "B", "1", ""});
  EXPECT_TRUE(bare.head.empty());
  EXPECT_EQ(Joined(VehicleDataLines(bare.head, bare.rows)), "SM42|A|2||EN57|B|1||");
  // All leading comments stay.
  EXPECT_EQ(ReadVehicleData({"// a", "// b", "x", "y", "0"}).head.size(), 2u);
}

TEST(VehicleData, DamagedFilesGiveWhatCanBeRead) {
  // An empty code line is passed over line by line; a cut entry is dropped.
  VehicleDataFile file = ReadVehicleData({"", "et22", "E", " 2 ", "", "sm03", "S"});
  // ET22 is read although an empty line comes before it, and its " 2 " is read without the blanks.
  // SM03 has no kind line and is dropped.
  ASSERT_EQ(file.rows.size(), 1u);
  EXPECT_EQ(file.rows[0].code, "ET22");
  EXPECT_EQ(file.rows[0].kind, 2);
  EXPECT_EQ(VehicleDataKind("x"), 0);
  EXPECT_EQ(VehicleDataKind("-1"), 0);
  EXPECT_EQ(VehicleDataKind("3"), 0);
  std::string binary;
  // 37 is odd, so each run of 256 bytes holds every byte value once: the 4096 bytes contain 16
  // line feeds, enough to give the reader 17 lines.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  std::vector<std::string> lines;
  size_t at = 0;
  // Cuts at the line feeds alone; any other control character stays in the line.
  while (at < binary.size()) {
    const size_t end = binary.find('\n', at);
    lines.push_back(binary.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  VehicleDataFile damaged = ReadVehicleData(lines);
  for (const VehicleDataRow& r : damaged.rows) EXPECT_TRUE(r.kind >= 0 && r.kind <= 2);
}

TEST(StockRows, RowsOfTheIndexAndTheirSorting) {
  // The key is split at its last backslash: the model becomes the caption and the folder the first
  // item, which is empty for "X=1".
  std::vector<StockRow> rows = StockRowsOfModels({"PKP\\ET22\\201E=e,ET22", "PKP\\BD\\111A=B,Bd", "X=1"});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].caption, "201E");
  EXPECT_EQ(rows[0].items[0], "PKP\\ET22");
  EXPECT_EQ(rows[2].items[0], "");
  // A click on the folder column at the start state (2) flips it; the model column then keeps the
  // direction.
  EXPECT_EQ(NextSortTag(2, 1), -2);
  EXPECT_EQ(NextSortTag(-2, 0), -1);
  EXPECT_EQ(NextSortTag(1, 2), 3);
  EXPECT_EQ(NextSortTag(0, 0), 1);
  SortStockRows(rows, -2);
  // Downwards by folder: PKP\ET22, PKP\BD, and the empty folder of X last.
  EXPECT_EQ(rows[0].caption, "201E");
  EXPECT_EQ(rows[2].caption, "X");
  SortStockRows(rows, 1);
  EXPECT_EQ(rows[0].caption, "111A");
  // Tag 0 brings back the order of the index, in which 201E came first.
  SortStockRows(rows, 0);
  EXPECT_EQ(rows[0].caption, "201E");
  // The third column counts only where the first row of a pair has it.
  StockRow a{"A", {"f"}, 0}, b{"B", {"f", "x"}, 1};
  // Row a has no second item, so the pair counts as equal. With b first, "x" is compared with
  // nothing, and the negative tag turns that result round.
  EXPECT_EQ(CompareStockRows(a, b, 3), 0);
  EXPECT_LT(CompareStockRows(b, a, -3), 0);
  // A column beyond the last one leaves the rows equal.
  EXPECT_EQ(CompareStockRows(a, b, 9), 0);
}

TEST(PhysicsGrid, BrakeSectionShowsIntegersAndFiveDecimals) {
  SymChkFile file{nullptr, "dynamic\\PKP\\ET22\\ET22.FIZ", true};
  file.SetText("Brake: BrakeType=Oerlikon NBpA=4 MBF=12.5 MaxBP=0.5\r\n");
  file.StartReading();
  SymPos pos = file.TextBegin();
  file.Parse(&file, pos, false);
  SymParam* brake = file.FindSection("Brake:");
  ASSERT_NE(brake, nullptr);
  const auto rows = PhysicsGridRows(*brake);
  // The four rows read below must exist, so the test stops here if they do not.
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"BrakeType", "Oerlikon"}));
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"NBpA", "4"}));
  EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"MBF", "12.500"}));
  // Among the brake values shown, MaxBP gets five decimals where MBF gets three, and the byte NBpA
  // none.
  EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"MaxBP", "0.50000"}));
  EXPECT_EQ(PhysicsSectionHeaders().size(), 16u);
  // The grid's headers are used as keys, so each must be spelled just as FindSection knows it,
  // with its colon or dot.
  for (const std::string& h : PhysicsSectionHeaders()) EXPECT_NE(file.FindSection(h), nullptr) << h;
}

// Between BeginFolderScans and EndFolderScans the scans collect their results and leave the index
// file alone; the closing call writes it once for both folders.
TEST_F(TextureListTest, FolderScansOfOnePassWriteTheIndexOnce) {
  // Each folder gets a physics file, a model definition, a texture and a description list that
  // ties them together.
  for (const char* f : {"pkp/a", "pkp/b"}) {
    WriteFile(Folder(f) / "m.fiz", "");
    WriteFile(Folder(f) / "m.mmd", "");
    Texture(Folder(f) / "m-1.tga", 1);
    WriteFile(Folder(f) / "textures.txt", "!=e,M\r\nm-1.tga=M,M\r\n");
  }
  ASSERT_TRUE(library.BeginFolderScans());
  TextLines list;
  library.ScanFolder(list, "PKP\\A", true);
  library.ScanFolder(list, "PKP\\B", true);
  EXPECT_FALSE(fs::exists(dir.path() / "dynamic" / "textures.ini"));
  EXPECT_TRUE(library.EndFolderScans());
  plat::IniFile index(dir.path() / "dynamic" / "textures.ini");
  // The key is folder and model in capitals; the value comes from the "!=" line of the folder's
  // list.
  EXPECT_EQ(index.ReadString("MODELS", "PKP\\A\\M", ""), "e,M");
  EXPECT_EQ(index.ReadString("MODELS", "PKP\\B\\M", ""), "e,M");
  EXPECT_FALSE(library.EndFolderScans());  // no pass open
}

}  // namespace
