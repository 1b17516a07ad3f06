// The editor's files: numbered versions, work copies, their purge, the work time and the logs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "EditorSample.h"
#include "common/Dbf.h"
#include "editor/Edfiles.h"
#include "editor/Feditor.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace editor;
using testing_support::P;

namespace {

// A scratch simulator root with an empty "vsfdata\" as the working folder.
struct Root {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd{dir.path()};
  fs::path vsf = dir.path() / "vsfdata";
  Root() { fs::create_directories(vsf); }
  // A file of the VSF folder written `daysAgo` days before now.
  void File(const std::string& name, double daysAgo = 0, std::string_view bytes = "x") {
    testing_support::WriteFile(vsf / name, bytes);
    auto age = std::chrono::duration_cast<fs::file_time_type::duration>(
        std::chrono::duration<double>(daysAgo * 86400));
    fs::last_write_time(vsf / name, fs::file_time_type::clock::now() - age);
  }
  // Makes the VSF folder unwritable even for root: it becomes a plain file.
  void BreakFolder() {
    fs::remove_all(vsf);
    testing_support::WriteFile(vsf, "not a folder");
  }
};

void Build(store::BinManager& store) {
  testing_support::StoreBuilder b(store);
  b.Chain({b.Straight(P(0, 0), P(100, 0)), b.Straight(P(100, 0), P(200, 0))});
  ASSERT_NE(store.Header(), nullptr);
}

}  // namespace

TEST(EditorFileNames, WorkCopyDigitsFollowTheClock) {
  struct Case {
    plat::CivilTime t;
    const char* digits;
  } cases[] = {
      {{2026, 1, 15, 10, 42, 7}, "2Q1FAP9"},
      {{1928, 12, 31, 23, 59, 59}, "00CVNZX"},
      {{2026, 1, 15, 10, 0, 0}, "2Q1FA00"},
  };
  for (const Case& c : cases) EXPECT_EQ(WorkCopyDigits(c.t), c.digits);
  // The next code carries from the last digit into the hour.
  struct Next {
    const char* from;
    const char* to;
  } nexts[] = {{"2Q1FAP9", "2Q1FAPA"}, {"2Q1FAPZ", "2Q1FAQ0"}, {"2Q1FAZZ", "2Q1FB00"}};
  for (const Next& n : nexts) EXPECT_EQ(NextWorkCopyDigits(n.from), n.to);
}

TEST(EditorFileNames, WorkTimeText) {
  struct Case {
    uint32_t seconds;
    const char* text;
  } cases[] = {{3725, "1h2m5s"}, {59, "0m59s"}, {0, "0m0s"}, {43507, "12h5m7s"}, {307, "5m7s"}};
  for (const Case& c : cases) EXPECT_EQ(WorkTimeText(c.seconds), c.text) << c.seconds;
}

TEST(EditorFileNames, NextVersionAndSideFiles) {
  Root root;
  root.File("Linia_7.VSF");
  root.File("Linia_8.VSF");
  root.File("Linia.VSF");
  struct Case {
    const char* open;
    const char* next;
    const char* base;
  } cases[] = {
      {"Linia_7.VSF", "Linia_9.VSF", "Linia"},
      {"Linia.VSF", "Linia_1.VSF", "Linia"},
      {"", "test_1.VSF", "test"},
      {"Nowa_linia_3.VSF", "Nowa_linia_4.VSF", "Nowa_linia"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextVersionName(c.open), c.next) << c.open;
    EXPECT_EQ(FamilyBase(c.next), c.base) << c.next;
  }
  EXPECT_EQ(RenameLogName("Linia_9.VSF"), "Linia_9.TXT");
}

TEST(EditorFileList, ListsSceneriesWithoutWorkCopies) {
  Root root;
  for (const char* n : {"b.VSF", "$2Q1FAP9.VSF", "A.vsf", "notes.txt"}) root.File(n);
  std::string first;
  EXPECT_EQ(SceneryFileList(&first), (std::vector<std::string>{"A.vsf", "b.VSF"}));
  EXPECT_FALSE(first.empty());
}

TEST(EditorFileList, NewerVersionOfTheFamily) {
  Root root;
  root.File("Linia_7.VSF", 3);
  root.File("Linia_8.VSF", 1);
  root.File("Linia_9.VSF", 2);
  root.File("Inna_1.VSF", 0);
  EXPECT_EQ(NewerVersion("Linia_7.VSF"), "Linia_8.VSF");
  EXPECT_EQ(NewerVersion("Linia_8.VSF"), "");
  EXPECT_EQ(NewerVersion("_x.VSF"), "");  // no prefix to look for
}

TEST(EditorSave, TwoSavesWriteNumberedVersionsAndLogs) {
  Root root;
  store::BinManager store;
  Build(store);
  store.Header()->workTime = 3725;
  EditorFiles files;
  std::vector<std::string> trackEnds;
  files.WriteTrackEnds = [&](const std::string& base) {
    trackEnds.push_back(base);
    return std::string();
  };

  // An object renamed twice is logged once, from its first name to its last.
  store::VsfRecord* named = store.SlotAt(1);
  std::optional<std::vector<store::RenamedObject>> renames(std::vector<store::RenamedObject>{});
  const std::string before = store::GetObjectName(named);
  renames->push_back({"Stara", 1});
  SaveOutcome first = files.SaveVersion(store, "Linia.VSF", "", &renames, 11, 22, 9);
  ASSERT_TRUE(first.saved) << first.error;
  EXPECT_EQ(first.fileName, "Linia_1.VSF");
  EXPECT_EQ(first.renamedLines, before == "Stara" ? 0 : 1);
  EXPECT_TRUE(renames->empty());
  if (first.renamedLines) {
    EXPECT_EQ(testing_support::ReadFile(root.vsf / "Linia_1.TXT"), "Stara=" + before + "\r\n");
  }

  SaveOutcome second = files.SaveVersion(store, first.fileName, "", &renames, 11, 22, 9);
  ASSERT_TRUE(second.saved);
  EXPECT_EQ(second.fileName, "Linia_2.VSF");
  EXPECT_FALSE(fs::exists(root.vsf / "Linia_2.TXT"));
  EXPECT_EQ(trackEnds, (std::vector<std::string>{"Linia", "Linia"}));

  // The version holds the view; the log has one record a save.
  store::BinManager back;
  ASSERT_EQ(back.LoadFromFile(root.vsf / "Linia_2.VSF"), store::VsfLoad::Loaded);
  EXPECT_EQ(back.Header()->viewX.Get(), 11);
  EXPECT_EQ(back.Header()->zoom.Get(), 9);
  DBFile log;
  ASSERT_TRUE(log.Open("vsfdata\\vsfdata.dbf", dbReadShared));
  ASSERT_EQ(log.RecordCount(), 2);
  log.Go(2);
  EXPECT_EQ(log.GetString("PLIK"), "Linia_2.VSF");
  EXPECT_EQ(log.GetInteger("REKORDY"), store.SlotCount());
  EXPECT_EQ(log.GetString("CZAS"), "1h2m5s");
}

TEST(EditorSave, FailedSaveChangesNothing) {
  Root root;
  store::BinManager store;
  Build(store);
  root.BreakFolder();
  EditorFiles files;
  bool trackEnds = false;
  files.WriteTrackEnds = [&](const std::string&) {
    trackEnds = true;
    return std::string();
  };
  std::optional<std::vector<store::RenamedObject>> renames(std::vector<store::RenamedObject>{{"Stara", 1}});
  SaveOutcome out = files.SaveVersion(store, "Linia.VSF", "", &renames, 0, 0, 9);
  EXPECT_FALSE(out.saved);
  EXPECT_FALSE(out.error.empty());
  EXPECT_TRUE(out.fileName.empty());
  EXPECT_EQ(renames->size(), 1u);
  EXPECT_FALSE(trackEnds);
}

// A save or work copy that did not reach the disk leaves the store as it was, byte for byte: the
// statistics record it made (or the future ones it freed) and the view it wrote go again, so
// that "Anuluj" after a failed copy keeps the store as the user left it.
TEST(EditorSave, FailedSaveOrWorkCopyPutsTheStoreBack) {
  Root root;
  store::BinManager store;
  Build(store);
  store::CurrentStoreScope scope;
  store::CurrentStore = &store;
  // A statistics record stamped after the work time: the statistics free it.
  store::VsfRecord* future = store.Allocate(store::kKindStatistics, 1, false);
  future->SetU32At(8, 999999);
  store.Header()->workTime = 100;
  auto image = [&store] {
    std::string bytes;
    for (int n = 0; n < store.SlotCount(); ++n)
      bytes.append(reinterpret_cast<const char*>(store.ReadSlotAt(n)), store::kSlotBytes);
    return bytes;
  };
  const std::string before = image();
  root.BreakFolder();
  EditorFiles files;
  EXPECT_EQ(files.WriteWorkCopy(store), std::nullopt);
  EXPECT_EQ(image(), before) << "the failed work copy changed the store";
  SaveOutcome out = files.SaveVersion(store, "Linia.VSF", "", nullptr, 123, 456, 7);
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(image(), before) << "the failed save changed the store";
  // Records made afterwards go where they went before.
  EXPECT_EQ(store::IdOfRecord(store.Allocate(0x4001, 1, false)) / store::kSlotBytes, unsigned(before.size() / 128));
}

TEST(EditorSave, ParallelCopyAndADamagedLogIsKept) {
  Root root;
  store::BinManager store;
  Build(store);
  root.File("vsfdata.dbf", 0, "damaged table");
  EditorFiles files;
  const fs::path parallel = root.dir.path() / "kopia.VSF";
  SaveOutcome out = files.SaveVersion(store, "Linia_1.VSF", parallel.string(), nullptr, 0, 0, 9);
  ASSERT_TRUE(out.saved);
  EXPECT_EQ(out.fileName, "Linia_2.VSF");
  EXPECT_EQ(testing_support::ReadFile(parallel), testing_support::ReadFile(root.vsf / "Linia_2.VSF"));
  // The table that would not open is left as it was, and the save says so.
  EXPECT_EQ(testing_support::ReadFile(root.vsf / "vsfdata.dbf"), "damaged table");
  EXPECT_NE(out.warnings.find("vsfdata.dbf"), std::string::npos);
}

TEST(EditorWorkCopies, NamedByTheClockAndRetriedAfterFailure) {
  Root root;
  store::BinManager store;
  Build(store);
  EditorFiles files;
  files.Now = [] { return plat::EncodeDateTime({2026, 1, 15, 10, 42, 7}); };
  EXPECT_EQ(files.WriteWorkCopy(store), "vsfdata\\$2Q1FAP9.VSF");
  EXPECT_EQ(files.WriteWorkCopy(store), "vsfdata\\$2Q1FAPA.VSF");
  EXPECT_TRUE(fs::exists(root.vsf / "$2Q1FAPA.VSF"));
  // The file list never shows work copies.
  EXPECT_TRUE(SceneryFileList().empty());

  root.BreakFolder();
  EXPECT_EQ(files.WriteWorkCopy(store), std::nullopt);
}

TEST(EditorWorkCopies, NameSearchEndsAfterAnHourOfCodes) {
  Root root;
  const plat::CivilTime t{2026, 1, 15, 10, 0, 0};
  std::string digits = WorkCopyDigits(t);
  for (int i = 0; i < 36 * 36; ++i, digits = NextWorkCopyDigits(digits)) root.File("$" + digits + ".VSF");
  EXPECT_EQ(FreeWorkCopyName(t), std::nullopt);
  fs::remove(root.vsf / "$2Q1FAZZ.VSF");
  EXPECT_EQ(FreeWorkCopyName(t), "vsfdata\\$2Q1FAZZ.VSF");
}

TEST(EditorWorkCopies, PurgeAgeAndItem) {
  Root root;
  struct Case {
    const char* keep;
    int days, item;
  } cases[] = {{"3", 7, 0},   {"0", 0, 4},   {"1", 0, 4},     {"", 30, 1},     {"dwa", 30, 1},
               {"14", 14, 0}, {"60", 60, 1}, {"100", 100, 2}, {"367", 367, 3}, {"99999999999999", 100000, 3}};
  for (const Case& c : cases) {
    PurgeOutcome out = PurgeWorkCopies(c.keep, plat::Now());
    EXPECT_EQ(out.keepDays, c.days) << c.keep;
    EXPECT_EQ(out.item, c.item) << c.keep;
  }
}

TEST(EditorWorkCopies, PurgeKeepsTheTenNewestAndNeverFollowsLinks) {
  Root root;
  // Fourteen old copies (names sort by time), two young ones among the oldest names.
  for (int i = 0; i < 14; ++i) root.File("$2Q1FA" + std::string(1, char('A' + i)) + "0.VSF", i < 2 ? 1 : 40);
  root.File("Linia_1.VSF", 40);
  testing_support::WriteFile(root.dir.path() / "outside.VSF", "keep");
  fs::create_symlink(root.dir.path() / "outside.VSF", root.vsf / "$0000000.VSF");

  PurgeOutcome never = PurgeWorkCopies("0", plat::Now());
  EXPECT_TRUE(never.deleted.empty());

  PurgeOutcome out = PurgeWorkCopies("30", plat::Now());
  EXPECT_EQ(out.deleted, (std::vector<std::string>{"$2Q1FAC0.VSF", "$2Q1FAD0.VSF"}));
  EXPECT_TRUE(fs::exists(root.vsf / "Linia_1.VSF"));
  EXPECT_TRUE(fs::is_symlink(root.vsf / "$0000000.VSF"));
  EXPECT_EQ(testing_support::ReadFile(root.dir.path() / "outside.VSF"), "keep");
}

TEST(EditorWorkTime, ARepaintCountsTwentySeconds) {
  store::BinManager store;
  Build(store);
  store.Header()->workTime = 0;
  WorkTimeCounter counter;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(counter.Tick(store.Header()));
  counter.Repainted();
  for (int i = 0; i < 30; ++i) counter.Tick(store.Header());
  EXPECT_EQ(store.Header()->workTime.Get(), 20u);
}

// What a save could not write beside the version: each refusal names its file as every message
// does ("vsfdata\...", relative to the root) and says why.
TEST(EditorSaveRefusals, EachSideFileRefusedIsNamedFromTheRootWithItsCause) {
  struct Row {
    const char* what;
    std::function<void(Root&)> spoil;  // makes the side file unwritable
    std::string parallel;              // the parallel copy, absolute as a file dialog gives it
    const char* named;                 // the file as the refusal must name it
    std::string_view cause;            // a part of the cause
  };
  const Row rows[] = {
      {"save log that does not open",
       [](Root& r) { testing_support::WriteFile(r.vsf / "vsfdata.dbf", "damaged table"); }, "",
       "vsfdata\\vsfdata.dbf: ", "(tabela zostaje, jak była; zapisu w niej nie dopisano)"_cp},
      {"save log that is a folder", [](Root& r) { fs::create_directories(r.vsf / "vsfdata.dbf"); }, "",
       "vsfdata\\vsfdata.dbf: ", "tabela zostaje"_cp},
      {"parallel copy in a folder's place", [](Root& r) { fs::create_directories(r.vsf / "kopia.VSF"); },
       "vsfdata/kopia.VSF", "vsfdata\\kopia.VSF: ", "Nie można zapisać pliku"_cp},
      {"rename log in a folder's place", [](Root& r) { fs::create_directories(r.vsf / "Linia_1.TXT"); }, "",
       "vsfdata\\Linia_1.TXT: ", "Nie można zapisać pliku"_cp},
  };
  for (const Row& row : rows) {
    Root root;
    store::BinManager store;
    Build(store);
    row.spoil(root);
    EditorFiles files;
    std::optional<std::vector<store::RenamedObject>> renames(std::vector<store::RenamedObject>{{"Stara nazwa", 1}});
    const std::string parallel = row.parallel.empty() ? "" : (root.dir.path() / row.parallel).string();
    SaveOutcome out = files.SaveVersion(store, "Linia.VSF", parallel, &renames, 0, 0, 9);
    ASSERT_TRUE(out.saved) << row.what << ": " << out.error;
    // The refusal begins at the start of a line with the file named from the root, and says why.
    const size_t at = out.warnings.find(row.named);
    ASSERT_NE(at, std::string::npos) << row.what << ": " << out.warnings;
    EXPECT_TRUE(at == 0 || out.warnings[at - 1] == '\n') << row.what << ": " << out.warnings;
    const std::string line = out.warnings.substr(at, out.warnings.find('\n', at) - at);
    EXPECT_NE(line.find(row.cause), std::string::npos) << row.what << ": " << line;
    EXPECT_GT(line.size(), std::string(row.named).size() + 10) << row.what << ": " << line;
    // No refusal shows where the root lies.
    EXPECT_EQ(out.warnings.find(root.dir.path().string()), std::string::npos) << row.what << ": " << out.warnings;
  }
}

// A store cut inside its last record, or between the slots of it, opens telling the cut record,
// and "Zapisz zmiany" writes every byte read back in its place: the record keeps both its slots.
class EditorCutStore : public editor_test::EditorSampleTest {};

TEST_F(EditorCutStore, OpensToldAndSavesBackEveryByteRead) {
  TFEditor& w = Open();
  const std::string whole = testing_support::ReadFile(testing_support::SourceDir() / "sample/vsfdata/przyklad.vsf");
  ASSERT_EQ(whole.size(), 9088u);
  int round = 0;
  for (size_t end : {size_t(9000), size_t(8960)}) {
    const std::string cut = whole.substr(0, end);
    const std::string name = "uciety" + std::to_string(++round) + ".vsf";
    testing_support::WriteFile(root_.path() / "vsfdata" / name, cut);
    ASSERT_TRUE(w.OpenScenery(name)) << end;
    EXPECT_NE(w.ResultLine().find(std::string("Rekordy ucięte na końcu pliku: nr 69"_cp)), std::string::npos)
        << end << ": " << w.ResultLine();
    w.BuSaveClick();
    ASSERT_FALSE(w.FileName.empty());
    ASSERT_NE(w.FileName, name) << end;
    const std::string saved = testing_support::ReadFile(root_.path() / "vsfdata" / w.FileName);
    ASSERT_GE(saved.size(), end) << end;
    // The header takes the view, as every save writes it; every other byte read stands as read.
    EXPECT_TRUE(saved.compare(128, end - 128, cut, 128, end - 128) == 0) << end;
    EXPECT_EQ(saved[69 * 128], 2) << end;
  }
}
