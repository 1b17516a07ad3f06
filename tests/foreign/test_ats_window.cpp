// The ATS window in an ATS NG root (sample/atsng copied into a scratch root): the page "ATS 2"
// lists the routes, a click loads the tile into the browser, the link buttons step to the
// neighbours, "Generuj plik VSF" writes vsfdata\<map>_<route>.VSF, and the mini tram pictures
// come as an add-on opened in the installer. A damaged tile is told and browsed as far as it goes.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <cstdlib>

#include "TramSample.h"
#include "foreign/AtsNg.h"
#include "foreign/F_ats.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

const fs::path kRoute = "data/maps/miasto/trasa";

std::string Text(const QLineEdit* e) { return plat::Cp1250FromQString(e->text()); }
std::string Text(const QLabel* l) { return plat::Cp1250FromQString(l->text()); }

class AtsWindow : public ::testing::Test {
 protected:
  AtsWindow() {
    fs::copy(testing_support::SourceDir() / "sample/atsng", scratch.path(), fs::copy_options::recursive);
    saved = Faces();
    Faces().editor = [this]() -> QWidget* {
      ++editorOpened;
      return nullptr;
    };
    Faces().installer = []() -> QWidget* { return nullptr; };
    Faces().installerOpen = [this](const std::string& path, int mode) { opened.push_back(path + "|" + std::to_string(mode)); };
  }
  ~AtsWindow() override { Faces() = saved; }

  ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  plat::ScriptedAsker asker;
  plat::AskerScope askerScope{&asker};
  foreign_test::KeepStoreOrigin origin;
  FaceWindows saved;
  int editorOpened = 0;
  std::vector<std::string> opened;
};

}  // namespace

TEST_F(AtsWindow, BrowsesARouteAndMakesItsVsfFile) {
  fs::create_directories(scratch / "data/maps/.hidden/x");
  fs::create_directories(scratch / "data/maps/miasto/.old");
  WriteFile(scratch / "data/maps/plik.txt", "");
  TF_ATS window;
  window.show();
  EXPECT_EQ(window.PageControl->currentWidget(), window.TaShNG);
  ASSERT_EQ(window.ListBoxNG->count(), 1);
  EXPECT_EQ(window.ListBoxNG->item(0)->text().toStdString(), "miasto\\trasa");
  EXPECT_FALSE(window.GroBoBrowser->isVisible());
  window.State = 1;

  // Nothing to generate before a route is loaded.
  window.Button7Click();
  EXPECT_FALSE(fs::exists(scratch / "vsfdata"));

  window.ListBoxNG->setCurrentRow(0);
  EXPECT_EQ(window.State, 4u);
  EXPECT_TRUE(window.GroBoBrowser->isVisible());
  ASSERT_EQ(window.Tile.Count(), 13);
  EXPECT_EQ(Text(window.EditNr), "0");

  // Element 0 is the first switch point: its end leads to the straight route (element 1), its
  // branch to the arc (element 2); the straight route's start leads back to the point's end.
  EXPECT_EQ(Text(window.LaTyp), "rozjazd");
  EXPECT_EQ(Text(window.EditN), "2");
  EXPECT_EQ(Text(window.EditR), "3");
  window.Button13Click();
  EXPECT_EQ(Text(window.EditNr), "1");
  EXPECT_EQ(Text(window.LaTyp), "prosty");
  EXPECT_EQ(Text(window.EditP), "-1");
  EXPECT_EQ(Text(window.EditR), Text(window.EditN));
  window.Button12Click();
  EXPECT_EQ(Text(window.EditNr), "0");
  window.Button14Click();
  EXPECT_EQ(Text(window.LaTyp), "łuk"_cp.data());

  // Typed numbers: a negative one shows its absolute value, one past the tile the count, text 0.
  const struct {
    const char* typed;
    const char* shown;
    const char* kind;
  } cases[] = {{"-4", "4", nullptr}, {"999999999999999999999", "0", "rozjazd"}, {"abc", "0", "rozjazd"},
               {"13", "13", "brak elementu"}, {"99", "13", "brak elementu"}, {"-9223372036854775808", "13", "brak elementu"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    window.EditNr->setText(c.typed);
    window.Button11Click();
    EXPECT_EQ(Text(window.EditNr), c.shown);
    if (c.kind) {
      EXPECT_EQ(Text(window.LaTyp), c.kind);
    }
  }
  EXPECT_TRUE(window.EditP->text().isEmpty());

  // The VSF file of the route, in "vsfdata\" made for it; the editor opens on the button.
  window.Button7Click();
  const fs::path vsf = scratch / "vsfdata/miasto_trasa.VSF";
  ASSERT_TRUE(fs::exists(vsf));
  EXPECT_EQ(window.LastImport.records, 11);  // the 13 elements but the two switch points
  EXPECT_EQ(window.LastImport.skipped, 0);
  store::BinManager bin;
  std::string error;
  ASSERT_EQ(bin.LoadFromFile(vsf, &error), store::VsfLoad::Loaded) << error;
  int tracks = 0;
  bin.EachCountedSlot([&](store::VsfRecord* r) { tracks += store::IsTrack(r); });
  EXPECT_EQ(tracks, 11);
  window.Button8->click();
  EXPECT_EQ(editorOpened, 1);
  EXPECT_TRUE(asker.Questions().empty());
}

// A damaged tile is told and browsed as far as it goes; a route whose tile is missing opens an
// empty browser. Outside an NG root the window opens on "Wybór scenerii".
TEST_F(AtsWindow, DamagedAndMissingTiles) {
  WriteFile(scratch.path() / kRoute / foreign::kAtsTileName, std::string("ATSr\1\0\0\0\5\0\0\0\0\0\0\0", 16));
  fs::create_directories(scratch / "data/maps/miasto/pusta");
  TF_ATS window;
  window.show();
  ASSERT_EQ(window.ListBoxNG->count(), 2);
  window.ListBoxNG->setCurrentRow(1);
  ASSERT_EQ(window.TileEntry, "miasto\\trasa");
  EXPECT_EQ(window.Tile.Count(), 1);
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("uszkodzony"), std::string::npos);
  EXPECT_EQ(Text(window.LaTyp), "pusty");

  window.ListBoxNG->setCurrentRow(0);
  EXPECT_EQ(window.TileEntry, "miasto\\pusta");
  EXPECT_EQ(window.Tile.Count(), 0);
  EXPECT_EQ(window.State, 4u);
  EXPECT_EQ(Text(window.LaTyp), "brak elementu");
  EXPECT_EQ(asker.Questions().size(), 1u);
  // A "vsfdata" that is no folder: the save fails and is told; the caller's store stays current.
  store::BinManager caller;
  WriteFile(scratch / "vsfdata", "");
  window.Button7Click();
  EXPECT_EQ(store::CurrentStore, &caller);
  ASSERT_EQ(asker.Questions().size(), 2u);
  EXPECT_EQ(asker.Questions()[1].text, window.LastMessage);
  EXPECT_FALSE(window.LastMessage.empty());
  fs::remove(scratch / "vsfdata");
  window.Button7Click();
  EXPECT_EQ(store::CurrentStore, &caller);
  EXPECT_TRUE(fs::exists(scratch / "vsfdata/miasto_pusta.VSF"));
  window.close();

  fs::remove(scratch / "Serwer_Ruchu.exe");
  TF_ATS ats2009;
  ats2009.show();
  EXPECT_EQ(ats2009.PageControl->currentWidget(), ats2009.TaShSelect);
  EXPECT_EQ(ats2009.ListBoxNG->count(), 0);
}

// The mini tram pictures: offered while missing; the add-on is fetched into "download\" and opened
// in the installer (mode 0), and the button goes. A failed download opens nothing and says why,
// in a message and on the result line.
TEST_F(AtsWindow, MiniTramPicturesComeAsAnAddOn) {
  {
    TF_ATS window;
    EXPECT_FALSE(window.ButtonMini->isHidden());
    std::vector<std::string> asked;
    int answer = mrCancel;
    const std::string cause = "Serwer varnolet.test odpowiedział kodem HTTP 404 (nie ma tam takiego pliku)."_cp.data();
    window.Download = [&](const std::string& url, const std::string& target, std::string* why) {
      asked.push_back(url + " " + target);
      if (answer != mrOk && why) *why = cause;
      return answer;
    };
    window.ButtonMiniClick();
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(window.ButtonMini->isHidden());
    ASSERT_EQ(asker.Questions().size(), 1u);
    EXPECT_NE(asker.Questions()[0].text.find("download\\ats-mini.v_i: " + cause), std::string::npos)
        << asker.Questions()[0].text;
    EXPECT_NE(window.LastResult.find(cause), std::string::npos) << window.LastResult;
    answer = mrOk;
    window.ButtonMiniClick();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "/download/ats-mini.v_i download\\ats-mini.v_i");
    EXPECT_EQ(opened, std::vector<std::string>{"download\\ats-mini.v_i|0"});
    EXPECT_TRUE(window.ButtonMini->isHidden());
    EXPECT_EQ(asker.Questions().size(), 1u) << "an add-on that arrived is shown by the installer";
    EXPECT_EQ(window.LastResult.find("Nie"), std::string::npos) << window.LastResult;
  }
  WriteFile(scratch / "data/trams/Poland0000/GOP0000000/y2002/n____.jpg", "jpg");
  TF_ATS window;
  EXPECT_TRUE(window.ButtonMini->isHidden());
}

// A download that failed is told under a warning, not under the icon of information.
TEST_F(AtsWindow, AFailedMiniTramDownloadIsAWarning) {
  struct IconAsker : plat::Asker {
    plat::AskAnswer Ask(std::string_view, std::string_view, plat::AskButtons, plat::AskIcon icon) override {
      icons.push_back(icon);
      return plat::AskAnswer::Ok;
    }
    std::vector<plat::AskIcon> icons;
  } icons;
  plat::AskerScope scope(&icons);
  TF_ATS window;
  window.Download = [](const std::string&, const std::string&, std::string* why) {
    if (why) *why = "Serwer odmówił połączenia."_cp;
    return int(mrCancel);
  };
  window.ButtonMiniClick();
  ASSERT_EQ(icons.icons.size(), 1u);
  EXPECT_EQ(icons.icons[0], plat::AskIcon::Warning);
}

// sample/atsng is an ATS NG root of ours: "Serwer_Ruchu.exe" (an empty marker that opens the ATS
// face) and the route "miasto\trasa", the tile of sample/vsfdata/tramwaj.vsf.
// VARNOLET_WRITE_SAMPLES=1 writes it anew.
TEST(AtsNgSample, TheRouteIsTheTileOfTheTramSample) {
  const fs::path root = testing_support::SourceDir() / "sample/atsng";
  foreign_test::KeepStoreOrigin origin;
  store::BinManager bin;
  std::string error;
  ASSERT_EQ(bin.LoadFromFile(foreign_test::TramSampleFile(), &error), store::VsfLoad::Loaded) << error;
  foreign::AtsSector tile;
  tile.BuildFromScene(bin);
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) {
    fs::create_directories(root / kRoute);
    ASSERT_TRUE(tile.SaveToFolder(root / kRoute, &error)) << error;
    WriteFile(root / "Serwer_Ruchu.exe", "");
  }
  EXPECT_TRUE(fs::is_regular_file(root / "Serwer_Ruchu.exe"));
  const std::string bytes = ReadFile(root / kRoute / foreign::kAtsTileName);
  EXPECT_EQ(bytes, tile.Bytes());
  foreign::AtsSector read;
  ASSERT_TRUE(read.LoadFromFile(root / kRoute / foreign::kAtsTileName, &error)) << error;
  EXPECT_EQ(read.Bytes(), bytes);
}
