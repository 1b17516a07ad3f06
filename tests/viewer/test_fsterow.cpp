// The traffic-control generator window over the sample station "stacja.scn", as a user works
// it: the mode, the station search, the routes, the script; and its refusals.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "platform/Asker.h"
#include "platform/QtText.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/TestSupport.h"
#include "viewer/Fsterow.h"

namespace {

std::string Utf8(const QString& s) { return s.toStdString(); }

class SampleStation : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStatementParser();
    std::filesystem::copy(testing_support::SourceDir() / "sample" / "scenery", dir.path() / "scenery",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(testing_support::SourceDir() / "sample" / "izolacje.txt",
                          dir.path() / "izolacje.txt");
    wd = std::make_unique<testing_support::WorkingDir>(dir.path());
    CurrentScenery = &scenery;
    ASSERT_TRUE(scenery.Load(true));
    scenery.ExpandIncludes(0);
    // "Połącz tory" of the launcher's debugger page.
    if (join) JoinAllTracks(TracksOf(*scenery.List(symtype::Track)), true, 0.0015);
  }
  void TearDown() override {
    window.reset();
    scenery.Clear();
    CurrentScenery = nullptr;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int i = 0; i < window->LiViPrzebieg->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = window->LiViPrzebieg->topLevelItem(i);
      std::string line = Utf8(item->text(0));
      for (int c = 1; c < 7; ++c) line += "|" + Utf8(item->text(c));
      out.push_back(line);
    }
    return out;
  }

  bool join = true;
  testing_support::ScratchDir dir;
  std::unique_ptr<testing_support::WorkingDir> wd;
  SymScenery scenery{nullptr, "scenery\\stacja.scn"};
  plat::ScriptedAsker asker;
  plat::AskerScope scope{&asker};
  std::unique_ptr<TFSterow> window;
};

TEST_F(SampleStation, FindsTheStationSearchesRoutesAndWritesTheScript) {
  window = std::make_unique<TFSterow>();
  EXPECT_EQ(Utf8(window->windowTitle()), "Generator skryptów CTR sterowania ruchem na stacji");
  EXPECT_EQ(window->PageControl1->count(), 4);
  EXPECT_FALSE(window->BuStWyszukaj->isEnabled());
  window->Run(1);
  EXPECT_FALSE(window->RaGrPracujZ->isEnabled());  // locked once chosen
  EXPECT_TRUE(window->BuStWyszukaj->isEnabled());
  window->Run(0);  // another mode later: the other item, the group stays locked
  EXPECT_EQ(window->PracujZIndex(), 0);
  window->Run(1);

  window->BuStWyszukajClick();
  EXPECT_FALSE(window->BuStWyszukaj->isEnabled());
  ASSERT_EQ(window->LiBoStacje->count(), 1);
  EXPECT_EQ(Utf8(window->LiBoStacje->item(0)->text()), "KO_It1");
  EXPECT_TRUE(window->BuPrzebiegi->isEnabled());

  window->LiBoStacje->setCurrentRow(0);
  window->LiBoStacjeClick();
  ASSERT_EQ(window->LiBoTory->count(), 2);
  EXPECT_EQ(Utf8(window->LiBoTory->item(1)->text()), "KO_It2");
  ASSERT_EQ(window->LiBoGrupy->count(), 2);
  EXPECT_EQ(Utf8(window->LiBoGrupy->item(0)->text()), "KO_Ig1");

  window->BuPrzebiegiClick();
  EXPECT_FALSE(window->BuPrzebiegi->isEnabled());
  EXPECT_TRUE(window->BuSkrypt->isEnabled());
  const std::vector<std::string> rows = {
      "KO_It1>XY|KO_C|1:+|KO_Ig1|ItA|KO-XY|1", "KO_It1<XY|KO_A|1:+|KO_Ig1|ItA|KO-XY|2",
      "KO_It1=XY|KO_A|1:+|KO_Ig1|ItA|KO-XY|2", "KO_It1>ZZ|KO_E|2:+|KO_Ig2|ItB|ZZ-KO|2",
      "KO_It1<ZZ|KO_B|2:+|KO_Ig2|ItB|ZZ-KO|1", "KO_It1=ZZ|KO_B|2:+|KO_Ig2|ItB|ZZ-KO|1",
      "KO_It2>XY|KO_D|1:-|KO_Ig1|ItA|KO-XY|1", "KO_It2<XY|KO_A|1:-|KO_Ig1|ItA|KO-XY|2",
      "KO_It2>ZZ|KO_F|2:-|KO_Ig2|ItB|ZZ-KO|2", "KO_It2<ZZ|KO_B|2:-|KO_Ig2|ItB|ZZ-KO|1",
  };
  EXPECT_EQ(Rows(), rows);
  // The isolation list is written back as it was: both switch sections are mapped.
  EXPECT_EQ(testing_support::ReadFile(dir / "izolacje.txt"), "KO_Iz1=KO_Ig1\r\nKO_Iz2=KO_Ig2\r\n");

  window->BuSkryptClick();
  EXPECT_EQ(window->PageControl1->currentWidget(), window->TabSheet2);
  ASSERT_FALSE(asker.Questions().empty());
  EXPECT_EQ(asker.Questions().back().caption, "");
  const std::string script = Utf8(window->MeSkrypt->toPlainText());
  const auto golden = testing_support::SourceDir() / "tests" / "viewer" / "golden" / "stacja_ko_skrypt.txt";
  EXPECT_EQ(script + "\n", testing_support::ReadFile(golden));
}

TEST_F(SampleStation, LoadsWithoutFaultsJoinsAndWritesBackByteForByte) {
  EXPECT_EQ(scenery.List(symtype::Error)->Count(), 0);
  const SymList& tracks = *scenery.List(symtype::Track);
  ASSERT_EQ(tracks.Count(), 11);
  for (int i = 0; i < tracks.Count(); ++i) {
    auto* t = static_cast<SymTrack*>(tracks.ObjectAt(i));
    EXPECT_EQ(t->ErrorCode(), 0) << t->Name();
    EXPECT_FALSE(t->IsModified()) << t->Name();
    // Every end meets its neighbour but the two line ends and nothing is left at a switch.
    if (t->Name() != "xa" && t->Name() != "l2") {
      EXPECT_TRUE(t->IsFullyConnected()) << t->Name();
    }
  }
  std::string error;
  ASSERT_TRUE(SaveFileItems(scenery, &error)) << error;
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "stacja.scn"),
            testing_support::ReadFile(testing_support::SourceDir() / "sample" / "scenery" / "stacja.scn"));
}

TEST_F(SampleStation, SignalAnalyser) {
  window = std::make_unique<TFSterow>();
  window->Run(1);
  window->PageControl1->setCurrentWidget(window->TabSheet3);
  window->BuPosterunki2Click();
  // The station KO and, beyond the line, Xylowo of its home signal XY_B.
  ASSERT_EQ(window->LiBoStacje2->count(), 2);
  EXPECT_EQ(Utf8(window->LiBoStacje2->item(0)->text()).rfind("KO", 0), 0u) << Utf8(window->LiBoStacje2->item(0)->text());
  EXPECT_FALSE(window->BuSemafory->isEnabled());
  window->LiBoStacje2->setCurrentRow(0);
  EXPECT_TRUE(window->BuSemafory->isEnabled());
  ASSERT_EQ(window->LiBoSem->count(), 6);
  window->LiBoSem->setCurrentRow(0);
  EXPECT_EQ(Utf8(window->StGrSemParam->item(0, 0)->text()), "Nazwa semafora");
  EXPECT_EQ(Utf8(window->StGrSemParam->item(0, 1)->text()), "KO_A");
  EXPECT_EQ(Utf8(window->StGrSemParam->item(24, 0)->text()), "W11 OK?");
  EXPECT_EQ(Utf8(window->StGrSemParam->item(24, 1)->text()), "brak");
}

// The launcher clears the scenery when another is chosen: the window keeps no line, route or
// value of it, and searches the scenery anew once loaded again.
TEST_F(SampleStation, TheListsGoWithTheSceneryTheyWereFoundIn) {
  window = std::make_unique<TFSterow>();
  window->Run(1);
  window->RaGrPracujZClick();
  window->BuStWyszukajClick();
  ASSERT_GT(window->LiBoStacje->count(), 0);
  window->LiBoStacje->setCurrentRow(0);
  window->LiBoStacjeClick();
  ASSERT_GT(window->LiBoTory->count(), 0);
  window->BuPrzebiegiClick();
  ASSERT_GT(window->LiViPrzebieg->topLevelItemCount(), 0);
  window->BuPosterunki2Click();
  window->LiBoStacje2->setCurrentRow(0);
  ASSERT_EQ(window->LiBoSem->count(), 6);

  scenery.Clear();
  for (QListWidget* box : {window->LiBoStacje, window->LiBoTory, window->LiBoGrupy, window->LiBoStacje2,
                           window->LiBoSem})
    EXPECT_EQ(box->count(), 0) << box->objectName().toStdString();
  EXPECT_EQ(window->LiViPrzebieg->topLevelItemCount(), 0);
  EXPECT_EQ(window->StGrSemParam->item(0, 1), nullptr);
  EXPECT_FALSE(window->BuPrzebiegi->isEnabled());
  EXPECT_FALSE(window->BuSkrypt->isEnabled());
  EXPECT_FALSE(window->BuSemafory->isEnabled());
  // Clicks on what was there read nothing of the statements that went.
  window->LiBoSem->setCurrentRow(0);
  window->LiBoSemClick();
  window->LiBoStacjeClick();
  window->BuPrzebiegiClick();
  EXPECT_EQ(window->StGrSemParam->item(0, 1), nullptr);

  ASSERT_TRUE(scenery.Load(true));
  scenery.ExpandIncludes(0);
  ASSERT_TRUE(window->BuPosterunki2->isEnabled());
  window->BuPosterunki2Click();
  window->LiBoStacje2->setCurrentRow(0);
  ASSERT_EQ(window->LiBoSem->count(), 6);
  window->LiBoSem->setCurrentRow(0);
  EXPECT_EQ(Utf8(window->StGrSemParam->item(0, 1)->text()), "KO_A");
}

// The editor opens another file into its store: the signals found in the old one go.
TEST(SterowStore, TheSignalsGoWithTheStoreContents) {
  store::CurrentStoreScope keep;
  store::BinManager s;
  store::VsfRecord* signal = s.Allocate(0x9005, 1, false);
  store::SetObjectText(signal, "KO_A");
  plat::ScriptedAsker asker;
  plat::AskerScope scope{&asker};
  TFSterow window;
  window.Run(0);
  window.BuPosterunki2Click();
  ASSERT_EQ(window.LiBoStacje2->count(), 1);
  window.LiBoStacje2->setCurrentRow(0);
  ASSERT_EQ(window.LiBoSem->count(), 1);
  window.LiBoSem->setCurrentRow(0);
  ASSERT_EQ(Utf8(window.StGrSemParam->item(0, 1)->text()), "KO_A");

  // A bare store now: nothing of the old one is listed or shown, and a click reads none of it.
  s.Clear();
  EXPECT_EQ(window.LiBoStacje2->count(), 0);
  EXPECT_EQ(window.LiBoSem->count(), 0);
  EXPECT_EQ(window.StGrSemParam->item(0, 1), nullptr);
  window.LiBoSemClick();
  window.BuSemaforyClick();
  EXPECT_EQ(window.StGrSemParam->item(0, 1), nullptr);
  EXPECT_EQ(window.Topology->Store, nullptr);

  // The window ends before the store it followed, and the other way round.
  auto later = std::make_unique<store::BinManager>();
  store::SetObjectText(later->Allocate(0x9005, 1, false), "KO_B");
  window.BuPosterunki2Click();
  ASSERT_EQ(window.LiBoStacje2->count(), 1);
  later.reset();
  EXPECT_EQ(window.LiBoStacje2->count(), 0);
}

TEST_F(SampleStation, UnpreparedSceneryAndMissingStoreAreRefused) {
  for (int i = 0; i < scenery.List(symtype::Track)->Count(); ++i)
    static_cast<SymTrack*>(scenery.List(symtype::Track)->ObjectAt(i))->SetIsolated("");
  window = std::make_unique<TFSterow>();
  window->Run(1);
  window->BuStWyszukajClick();
  EXPECT_EQ(window->LiBoStacje->count(), 0);
  EXPECT_FALSE(window->BuPrzebiegi->isEnabled());
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_EQ(asker.Questions()[0].caption, "Nieprzygotowana sceneria!");

  // Store mode without an open store: nothing is searched and the button comes back.
  auto other = std::make_unique<TFSterow>();
  other->Run(0);
  other->BuStWyszukajClick();
  EXPECT_TRUE(other->BuStWyszukaj->isEnabled());
  other->BuPosterunki2Click();
  EXPECT_TRUE(other->BuPosterunki2->isEnabled());
  other.reset();
  window.reset();
}

TEST(SterowPages, FixedHttpsPagesOnTheServiceHost) {
  const std::string saved = ServerDomain;
  ServerDomain = "varnolet.example";
  EXPECT_EQ(SterowPageAddress(0), "https://varnolet.example/pl/Symulator/Torvida/Sterowanie_ruchem_2016");
  EXPECT_EQ(SterowPageAddress(1), "https://varnolet.example/pl/Symulator/Torvida/Odcinki_izolowane");
  ServerDomain = "evil.example/x?y=";  // no host name: no page
  EXPECT_EQ(SterowPageAddress(0), "");
  ServerDomain = saved;
}

}  // namespace

// Tracks never joined give no route: the window says why instead of an empty table.
class UnjoinedStation : public SampleStation {
 protected:
  void SetUp() override {
    join = false;
    SampleStation::SetUp();
  }
};

TEST_F(UnjoinedStation, NoRouteIsExplained) {
  window = std::make_unique<TFSterow>();
  window->Run(1);
  window->BuStWyszukajClick();
  ASSERT_EQ(window->LiBoStacje->count(), 1);
  window->LiBoStacje->setCurrentRow(0);
  window->LiBoStacjeClick();
  const size_t asked = asker.Questions().size();
  window->BuPrzebiegiClick();
  EXPECT_EQ(window->LiViPrzebieg->topLevelItemCount(), 0);
  EXPECT_FALSE(window->BuSkrypt->isEnabled());
  ASSERT_GT(asker.Questions().size(), asked);
  EXPECT_NE(Utf8(plat::QStringFromCp1250(asker.Questions()[asked].text)).find("Połącz tory"), std::string::npos);
}
