// The object catalogue: signatures by file name, the object table written and read, tags, the
// scan of a mixed-case tree with a link loop, damaged tables and the window's list and downloads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/Dbf.h"
#include "editor/Catalogue.h"
#include "editor/Fkatalog.h"
#include "editor/Poleadd.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Fetchkind.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using editor::Catalogue;

namespace {

// The root becomes the working folder, so relative names resolve inside it; root_ must stay
// declared ahead of cwd_, which is built from its path. The path cache outlives a test and is
// cleared on both sides, or names found in one test's folder could be answered in the next.
class CatalogueRoot : public ::testing::Test {
 protected:
  CatalogueRoot() : cwd_(root_.path()) {
    plat::RootPath::ClearCache();
    fs::create_directories(root_.path() / "o-vk45");
    fs::create_directories(root_.path() / "download");
  }
  ~CatalogueRoot() override { plat::RootPath::ClearCache(); }
  std::string Table() const { return (root_.path() / "o-vk45" / "INCE1.DBF").string(); }
  // A failed ASSERT in here leaves the helper but not the test that called it, which goes on with
  // whatever table there is.
  void TagTable(const std::vector<std::pair<std::string, int>>& tags, const fs::path& file) {
    DBFile t;
    ASSERT_TRUE(t.Create(file.string(), "C30TAGPL,N4TAGID"));
    ASSERT_TRUE(t.Open(file.string(), dbReadWrite));
    for (const auto& [name, id] : tags) {
      t.Append(1);
      t.SetString("TAGPL", name);
      t.SetInteger("TAGID", id);
    }
    t.Close();
  }
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
};

TEST(CatalogueSignature, ByFileName) {
  struct Case {
    const char* plik;
    const char* param;  // nullptr: no rule
    int tag;
  } cases[] = {
      {"scenery/tr/wezel.inc", "-XYZA", 0},
      {"scenery/tr/most.inc", "XYZAT", 0},
      {"scenery/tra/x.inc", "TXYZA", 0},
      {"scenery/sbl_abcdef.inc", "NXYZATS", 20},
      {"scenery/sb.inc", nullptr, 0},
      {"scenery/mk_semafor1.inc", "NXYZAT", 18},
      {"scenery/ss_semafor1.inc", "NXYZAT", 4},
      {"scenery/ts_tarcza_1.inc", "NXYZAT", 19},
      {"scenery/sz_zwrotn_1.inc", "NXYZAT", 0},
      {"scenery/ps_przejazd.inc", "NXYZATS", 0},
      {"scenery/inne/mk_semafor1.inc", nullptr, 0},  // not directly in "scenery/"
      {"models/x.t3d", nullptr, 0},
  };
  for (const Case& c : cases) {
    const auto s = editor::SignatureFor(c.plik);
    if (!c.param) {
      EXPECT_FALSE(s) << c.plik;
      continue;
    }
    ASSERT_TRUE(s) << c.plik;
    EXPECT_EQ(s->param, c.param) << c.plik;
    EXPECT_EQ(s->tag, c.tag) << c.plik;
  }
  // An include is previewed by a picture, its ending replaced by _.jpg, while a model keeps its
  // own name under the catalogue's folder.
  EXPECT_EQ(editor::CataloguePreviewName("scenery/x.inc"), "o-vk45\\scenery/x_.jpg");
  EXPECT_EQ(editor::CataloguePreviewName("scenery/x.t3d"), "o-vk45\\scenery/x.t3d");
}

// The first write fills in parameters and tags from the file-name rules; a later one adds missing
// names and leaves a reviewed record alone. Slashes of both kinds count as equal, so the wezel
// record written with '\' is found with '/'.
TEST_F(CatalogueRoot, WritingTheListAssignsSignaturesOnceAndKeepsReviewedRecords) {
  Catalogue c;
  EXPECT_FALSE(c.ObjectTableUsable());
  ASSERT_TRUE(c.WriteNames({"scenery\\tr\\wezel.inc", "scenery/sb.inc", "scenery/sbl_abcdef.inc"}));
  ASSERT_TRUE(c.ObjectTableUsable());
  auto e = c.Find("scenery/sbl_abcdef.inc");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->param, "NXYZATS");
  EXPECT_EQ(e->tags, std::vector<int32_t>{20});
  EXPECT_EQ(c.Find("scenery/tr/wezel.inc")->param, "-XYZA");
  ASSERT_TRUE(c.Find("scenery/sb.inc"));
  EXPECT_EQ(c.Find("scenery/sb.inc")->param, "");
  EXPECT_FALSE(c.Find("scenery/none.inc"));

  // A reviewed record keeps what a person set; a second write adds no repeat.
  c.TableChanged();
  {
    DBFile t;
    ASSERT_TRUE(t.Open(Table(), dbReadWrite));
    for (int32_t i = 1; i <= t.RecordCount(); ++i) {
      t.Go(i);
      if (t.GetString("PLIK").find("wezel") != std::string::npos) t.SetString("PARAM", "HAND");
    }
    t.Close();
  }
  ASSERT_TRUE(c.WriteNames({"scenery/tr/wezel.inc", "scenery/tr/most.inc"}));
  EXPECT_EQ(c.Find("scenery/tr/wezel.inc")->param, "HAND");
  EXPECT_EQ(c.Find("scenery/tr/most.inc")->param, "XYZAT");
  // Three names from the first write and one new, as wezel.inc was in both lists.
  EXPECT_EQ(c.TableNames().size(), 4u);
  c.TableChanged();
  // sb.inc matches no rule and stays new.
  DBFile t;
  ASSERT_TRUE(t.Open(Table(), dbReadShared));
  int news = 0;
  for (int32_t i = 1; i <= t.RecordCount(); ++i) {
    t.Go(i);
    // A 0 in REV marks a record that is still new; a record that matched a rule has none. Of the
    // four, sb.inc alone is left.
    if (t.GetString("REV").find('0') != std::string::npos) ++news;
  }
  EXPECT_EQ(news, 1);
}

// The rule's tag 20 takes the first of five places, so four more fit and the next is turned down.
// Tags keep the order in which they were added.
TEST_F(CatalogueRoot, TagsAreAddedUpToFive) {
  Catalogue c;
  ASSERT_TRUE(c.WriteNames({"scenery/sbl_abcdef.inc"}));
  EXPECT_FALSE(c.AddTag("scenery/sbl_abcdef.inc", 20));  // there already
  EXPECT_FALSE(c.AddTag("scenery/other.inc", 3));        // no record
  EXPECT_FALSE(c.AddTag("scenery/sbl_abcdef.inc", -1));
  for (int tag : {1, 2, 3, 4}) EXPECT_TRUE(c.AddTag("scenery/sbl_abcdef.inc", tag));
  EXPECT_FALSE(c.AddTag("scenery/sbl_abcdef.inc", 5));  // no sixth
  EXPECT_EQ(c.Find("scenery/sbl_abcdef.inc")->tags, (std::vector<int32_t>{20, 1, 2, 3, 4}));
}

TEST_F(CatalogueRoot, TablesTooNarrowOrCutShortAreNotUsed) {
  {
    DBFile t;
    // PLIK is 50 wide here, half the 100 that the window asks of a downloaded object table, so the
    // table counts as unusable although its field names are right.
    ASSERT_TRUE(t.Create(Table(), "C50PLIK,C4REV,C12PARAM,N4TAG1"));
  }
  Catalogue c;
  EXPECT_FALSE(c.ObjectTableUsable());
  EXPECT_TRUE(c.TableNames().empty());
  // Writing replaces the unusable table.
  ASSERT_TRUE(c.WriteNames({"scenery/tr/most.inc"}));
  EXPECT_TRUE(c.ObjectTableUsable());
  c.TableChanged();
  // A table cut inside its header reads as no table.
  const std::string bytes = testing_support::ReadFile(Table());
  // A DBF header has 32 fixed bytes followed by 32 for each field, so 40 bytes end inside the
  // first field's description.
  testing_support::WriteFile(Table(), bytes.substr(0, 40));
  Catalogue d;
  EXPECT_FALSE(d.ObjectTableUsable());
  EXPECT_FALSE(d.Find("scenery/tr/most.inc"));
  // A tag table cut short, or with a record count past its end, gives what it holds or nothing.
  TagTable({{"Semafory", 4}, {"Tarcze", 19}}, root_.path() / "o-vk45" / "TAG.DBF");
  std::string tags = testing_support::ReadFile(root_.path() / "o-vk45" / "TAG.DBF");
  // Byte 4 is the lowest byte of the record count: the header now claims 200 records where two are
  // stored.
  tags[4] = char(200);
  testing_support::WriteFile(root_.path() / "o-vk45" / "TAG.DBF", tags);
  EXPECT_LE(d.LoadTags().size(), 2u);
  // A record takes 35 bytes, one for the deletion mark, 30 for TAGPL and 4 for TAGID, so losing 20
  // bytes leaves the last one incomplete.
  testing_support::WriteFile(root_.path() / "o-vk45" / "TAG.DBF", tags.substr(0, tags.size() - 20));
  EXPECT_LE(d.LoadTags().size(), 2u);
}

// Found names start with the folder as it was asked for and keep the disk's case below it. Left
// out are a repeat of a name already listed, a name on the skip list even when given with '\', the
// folder starting with a dot and the text file.
TEST_F(CatalogueRoot, TheScanFindsModelsInAMixedCaseTreeAndStopsAtALinkLoop) {
  testing_support::WriteFile(root_.path() / "Scenery" / "Obiekty" / "Lampa.INC", "x");
  testing_support::WriteFile(root_.path() / "Scenery" / "Obiekty" / "dom.t3d", "x");
  testing_support::WriteFile(root_.path() / "Scenery" / "e" / "most.E3D", "x");
  testing_support::WriteFile(root_.path() / "Scenery" / "e" / "opis.txt", "x");
  testing_support::WriteFile(root_.path() / "Scenery" / ".ukryte" / "x.inc", "x");
  testing_support::WriteFile(root_.path() / "Scenery" / "skip.inc", "x");
  std::error_code ec;
  // The link leads back to its own ancestor, so a scan that followed it unchecked would go round
  // in circles. This overload reports through ec and does not throw, so where links cannot be made
  // the rest is still tested.
  fs::create_directory_symlink(root_.path() / "Scenery", root_.path() / "Scenery" / "e" / "petla", ec);
  std::vector<std::string> names = {"scenery/Obiekty/dom.t3d"};
  editor::ScanCatalogueFolder("scenery", names, {"scenery\\skip.inc"});
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"scenery/Obiekty/Lampa.INC", "scenery/Obiekty/dom.t3d",
                                             "scenery/e/most.E3D"}));
}

TEST_F(CatalogueRoot, TheListGoesToIncetxtSorted) {
  auto* window = new TFKatalog();
  // SelectObject adds a name the list lacks, which fills the list here without a table or a scan.
  for (const char* name : {"scenery/b.inc", "scenery/a.t3d"}) window->SelectObject(name);
  window->BuZapiszClick();
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "ince.txt"), "scenery/a.t3d\r\nscenery/b.inc\r\n");
  EXPECT_NE(plat::Cp1250FromQString(window->windowTitle()).find("zapisano listę do pliku ince.txt (pozycji: 2)"_cp),
            std::string::npos);
  // A write that fails is told, and the title claims nothing.
  window->setWindowTitle("");
  fs::remove(root_.path() / "ince.txt");
  // A folder bearing the file's name makes the write fail whatever the user's rights are; the
  // object table is blocked in the same way below.
  fs::create_directory(root_.path() / "ince.txt");
  plat::ScriptedAsker asker;
  plat::AskerScope scope(&asker);
  window->BuZapiszClick();
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions().back().text.find("Nie zapisano listy do pliku ince.txt."_cp), std::string::npos);
  EXPECT_TRUE(window->windowTitle().isEmpty());
  // The table's list: a table that cannot be made is told as well.
  fs::create_directories(root_.path() / "o-vk45" / "INCE1.DBF");
  window->BuZapiszDBFClick();
  ASSERT_EQ(asker.Questions().size(), 2u);
  EXPECT_NE(asker.Questions().back().text.find("Nie zapisano listy do tabeli obiektów"_cp), std::string::npos);
  fs::remove_all(root_.path() / "o-vk45" / "INCE1.DBF");
  window->BuZapiszDBFClick();
  // Still two: the write that now works asks nothing and reports in the title.
  ASSERT_EQ(asker.Questions().size(), 2u);
  EXPECT_NE(plat::Cp1250FromQString(window->windowTitle()).find("(pozycji: 2)"), std::string::npos);
  delete window;
}

// "<<" says what it added, or why it added nothing.
TEST_F(CatalogueRoot, AddingATagSaysWhatItDid) {
  {
    Catalogue c;
    ASSERT_TRUE(c.WriteNames({"scenery/tr/most.inc"}));
  }
  TagTable({{"Mosty", 7}}, root_.path() / "o-vk45" / "TAG.DBF");
  auto* window = new TFKatalog();
  window->FormShow();
  ASSERT_EQ(window->ListBoxFiles->count(), 1);
  ASSERT_EQ(window->ChLiBoTags->count(), 1);
  window->ListBoxFiles->setCurrentRow(0);
  window->ChLiBoTags->setCurrentRow(0);
  auto title = [window] { return plat::Cp1250FromQString(window->windowTitle()); };
  // The name rules give most.inc no tag, so this press takes its list from 0 to 1 and the repeat
  // has to leave it at 1.
  window->Button2Click();
  EXPECT_NE(title().find("dodano znacznik Mosty do scenery/tr/most.inc"), std::string::npos) << title();
  EXPECT_EQ(window->ChLiBoTagi1->count(), 1);
  window->Button2Click();  // there already
  EXPECT_NE(title().find("nie dodano znacznika Mosty"), std::string::npos) << title();
  EXPECT_EQ(window->ChLiBoTagi1->count(), 1);
  delete window;
}

// A name that climbs out of the root with .. has to give nothing, even where the file it leads to
// exists. The cache is cleared at both ends because its findings hold for one root only.
TEST(PolePreview, TheSampleMiniPictureIsFoundAndNamesLeavingTheRootAreNot) {
  testing_support::WorkingDir cwd(testing_support::SourceDir() / "sample");
  plat::RootPath::ClearCache();
  EXPECT_TRUE(editor::PolePreviewFile("scenery/tr/slup"));
  EXPECT_FALSE(editor::PolePreviewFile("scenery/tr/brak"));
  EXPECT_FALSE(editor::PolePreviewFile("../../etc/passwd"));
  plat::RootPath::ClearCache();
}

TEST_F(CatalogueRoot, TheWindowListsEachTableNameOnceAndChecksDownloads) {
  Catalogue c;
  ASSERT_TRUE(c.WriteNames({"scenery/tr/most.inc", "scenery/tr/wezel.inc"}));
  auto* window = new TFKatalog();
  std::vector<std::string> asked;
  std::vector<std::string> targets;
  std::vector<FetchKind> kinds;
  // Takes the place of the network: it records the request, gives a reason and reports a failure
  // each time. The tag table has a reason of its own, so the message checked below shows that the
  // cause is passed on.
  window->Download = [&](const std::string& url, const std::string& target, const FetchKind& kind, std::string* why) {
    asked.push_back(url);
    targets.push_back(target);
    kinds.push_back(kind);
    if (why) *why = url == "/o-vk45/tag.dbf.ok" ? "Odpowiedź serwera nie jest całą tabelą DBF."_cp : "Serwer odmówił połączenia."_cp;
    return int(mrCancel);
  };
  plat::ScriptedAsker asker;
  plat::AskerScope scope(&asker);
  window->FormShow();
  // Shown twice, because a second showing must not add the two names again.
  window->FormShow();
  EXPECT_EQ(window->ListBoxFiles->count(), 2);
  // Nothing was asked for by the user yet: the start's own fetch says nothing.
  EXPECT_TRUE(asker.Questions().empty());
  // The tag table is fetched straight at its file, as a table with the fields the window reads
  // (no copy on the way in "download\"); a refused one is told with its cause.
  window->TagiPobierzClick(true);
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets.back(), "o-vk45\\TAG.DBF");
  EXPECT_EQ(kinds.back().body, BodyKind::DbfTable);
  EXPECT_EQ(kinds.back().fields, (std::vector<std::pair<std::string, int>>{{"TAGPL", 1}, {"TAGID", 1}}));
  EXPECT_FALSE(fs::exists(root_.path() / "o-vk45" / "TAG.DBF"));
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_EQ(asker.Questions().back().text,
            "Nie pobrano tabeli znaczników o-vk45\\TAG.DBF. Odpowiedź serwera nie jest całą tabelą DBF."_cp);
  // The object table likewise, with the fields of its entries.
  window->BuPobierzDBFClick(false);
  EXPECT_EQ(targets.back(), "o-vk45\\INCE1.DBF");
  EXPECT_EQ(kinds.back().fields,
            (std::vector<std::pair<std::string, int>>{{"PLIK", 100}, {"REV", 4}, {"PARAM", 12}, {"TAG1", 4}}));
  window->BuPobierzClick();
  EXPECT_EQ(asked.back(), "/o-vk45/o-vk45.v_i");
  // Two and not three: the refused object table, asked for with false, raised no question.
  ASSERT_EQ(asker.Questions().size(), 2u);
  EXPECT_EQ(asker.Questions().back().text, "Nie pobrano pliku download\\o-vk45.v_i. Serwer odmówił połączenia."_cp);
  // "<<" without a chosen tag does nothing.
  window->ListBoxFiles->setCurrentRow(0);
  window->Button2Click();
  EXPECT_NE(plat::Cp1250FromQString(window->windowTitle()).find("nic nie dodano"), std::string::npos);
  window->ListBox1Click();
  EXPECT_EQ(window->ChLiBoTagi1->count(), 0);
  // A name given with '\' selects the listed name with '/'.
  window->SelectObject("scenery\\tr\\most.inc");
  EXPECT_EQ(window->ListBoxFiles->count(), 2);
  EXPECT_TRUE(window->BuSel->isVisibleTo(window));
  // Accepting puts the selected name into ChosenFile, in the list's '/' form and not as it was
  // given.
  window->accept();
  EXPECT_EQ(window->ChosenFile, "scenery/tr/most.inc");
  delete window;
}

}  // namespace

namespace {

// The sample root's catalogue tables, sample/o-vk45, are made here from the sample's include
// files; the test checks that every include has its entry and that the previews are found. With
// VARNOLET_WRITE_SAMPLE set, the test writes the tables instead.
TEST(SampleCatalogue, CoversTheSampleIncludes) {
  const fs::path sample = testing_support::SourceDir() / "sample";
  const bool write = std::getenv("VARNOLET_WRITE_SAMPLE") != nullptr;
  // The check works on a copy: the lookup's index is not left in the sample.
  testing_support::ScratchDir copy;
  if (!write)
    for (const char* folder : {"scenery", "o-vk45"})
      fs::copy(sample / folder, copy / folder, fs::copy_options::recursive);
  // In write mode the sample itself is the root and receives the new tables; otherwise the test
  // reads the copy. The scan uses a name relative to the working folder, so it serves both modes.
  const fs::path root = write ? sample : copy.path();
  testing_support::WorkingDir cwd(root);
  plat::RootPath::ClearCache();
  std::vector<std::string> names;
  editor::ScanCatalogueFolder("scenery", names, {});
  // Without a lower bound an empty scan would let the check loop pass with nothing to check.
  ASSERT_GE(names.size(), 10u);
  if (write) {
    DBFile tags;
    const std::string tagFile = (root / "o-vk45" / "TAG.DBF").string();
    ASSERT_TRUE(tags.Create(tagFile, "C30TAGPL,N4TAGID"));
    ASSERT_TRUE(tags.Open(tagFile, dbReadWrite));
    for (auto [name, id] : {std::pair{"Semafory", 4}, {"Tarcze manewrowe", 18}, {"Trakcja", 30}}) {
      tags.Append(1);
      tags.SetString("TAGPL", name);
      tags.SetInteger("TAGID", id);
    }
    ASSERT_TRUE(tags.Close());
    std::error_code ec;
    // WriteNames keeps reviewed records, so the old table has to go first for the rules to be
    // applied afresh.
    fs::remove(root / "o-vk45" / "INCE1.DBF", ec);
    Catalogue c;
    ASSERT_TRUE(c.WriteNames(names));
    ASSERT_TRUE(c.AddTag("scenery/tr/slup.inc", 30));
    fs::remove(root / "o-vk45" / "INCE1.YDX", ec);
    return;
  }
  Catalogue c;
  // Matches the three tags stored in write mode. The 30 expected on slup.inc below is added there
  // by hand, since the name rules give that file no tag; a change on one side needs the same on
  // the other.
  EXPECT_EQ(c.LoadTags().size(), 3u);
  for (const std::string& n : names) EXPECT_TRUE(c.Find(n)) << n;
  ASSERT_TRUE(c.Find("scenery/tr/slup.inc"));
  EXPECT_EQ(c.Find("scenery/tr/slup.inc")->param, "XYZAT");
  EXPECT_EQ(c.Find("scenery/tr/slup.inc")->tags, std::vector<int32_t>{30});
  EXPECT_TRUE(plat::Root().Exists(editor::CataloguePreviewName("scenery/tr/slup.inc")));
  c.TableChanged();
  plat::RootPath::ClearCache();
}

}  // namespace
