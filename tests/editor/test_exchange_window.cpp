// The editor's "SCN" menu on the sample station: with scenery\stacja.scn loaded the editor opens
// sample/vsfdata/stacja.vsf, marks the tracks without a text counterpart, fetches the isolations,
// makes the switch isolations and sends a moved track, whose text track follows; and back again.
// stacja.vsf is made by BuildStationSample from the text's tracks, with no isolation links (with
// VARNOLET_WRITE_SAMPLE set the test writes it).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/Feditor.h"
#include "editor/Mappainter.h"
#include "editor/Sceneryexchange.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "scenery/Symclass.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Segments.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

constexpr int kStationEastKm = 500, kStationNorthKm = 250;  // the text's "$g" origin

// A store record for every track of the loaded station text, named like it and shaped by the
// fetch from the text; ends that meet are joined. No isolation links.
void BuildStationSample(testing_support::StoreBuilder& b, SymScenery& scenery) {
  store::CurrentStoreScope keep;
  store::CurrentStore = &b.store;
  const editor::SceneOffsets off =
      editor::SetSceneOffsets(scenery, kStationEastKm * 1000.0, kStationNorthKm * 1000.0);
  SymList* tracks = scenery.List(symtype::Track);
  std::vector<VsfRecord*> made;
  for (int i = 0; i < tracks->Count(); ++i) {
    auto* t = dynamic_cast<SymTrack*>(tracks->ObjectAt(i));
    if (!t) continue;
    VsfRecord* r = t->IsSwitch()     ? b.Turnout(1, P(0, 0), 0, false)
                   : t->IsStraight() ? b.Straight(P(0, 0), P(1, 0))
                                     : b.Arc(P(0, 0), P(10, 0), M(300), true);
    store::SetCurveText(r, t->Name());
    EXPECT_EQ(editor::FetchTrackByName(scenery, r, off), editor::Exchange::Done) << t->Name();
    r->length = store::SegmentTrueLength(r);
    made.push_back(r);
  }
  // Ends that meet are joined (a turnout's branch end too: end code 3).
  auto end = [](VsfRecord* r, int e) -> store::StorePoint& {
    return e == 0 ? r->End1() : e == 1 ? r->End2() : store::SecondSlot(r)->End2();
  };
  auto link = [](VsfRecord* r, int e) -> uint32_t {
    return e == 0 ? r->end1Link.Get() : e == 1 ? r->end2Link.Get() : store::SecondSlot(r)->end2Link.Get();
  };
  for (size_t i = 0; i < made.size(); ++i)
    for (size_t j = i + 1; j < made.size(); ++j)
      for (int ei = 0; ei < (store::IsTrackSwitch(made[i]) ? 3 : 2); ++ei)
        for (int ej = 0; ej < (store::IsTrackSwitch(made[j]) ? 3 : 2); ++ej)
          if (end(made[i], ei) == end(made[j], ej) && link(made[i], ei) < 128 && link(made[j], ej) < 128)
            b.Join(made[i], ei == 2 ? 3 : ei, made[j], ej == 2 ? 3 : ej);
  // Its own export target: the default one would be the hand-written scenery\stacja.scn, which an
  // export must not replace.
  VsfRecord* target = b.store.Allocate(store::kKindSceneryName, 1, false);
  for (int g = 0; g < 16; ++g) target->SetU16At(20 + 2 * g, g == 4 || g == 8 || g == 9 ? 0x7FFF : 0xFFFF);
  store::SetRecordText(target, "scenery\\stacja_eksport.scn");
  std::memcpy(b.store.Header()->coordinateSystem, "PUWG1992", 8);
  b.store.Header()->SetOriginKm(kStationEastKm, kStationNorthKm);
}

// The sample's station text, loaded and current while it lives (the working folder is the root).
struct StationText {
  std::unique_ptr<SymScenery> scenery;
  explicit StationText(const fs::path& root) {
    InstallStatementParser();
    testing_support::WorkingDir wd(root);
    plat::RootPath::ClearCache();
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\stacja.scn");
    CurrentScenery = scenery.get();
    EXPECT_TRUE(scenery->Load(true));
  }
  ~StationText() { CurrentScenery = nullptr; }
  SymTrack* Track(const char* name) { return editor::TextTrackNamed(*scenery, name); }
};

}  // namespace

TEST(StationSample, IsMadeByTheBuilderFromTheTextsTracksAndWritesBack) {
  const fs::path sample = fs::absolute(testing_support::SourceDir() / "sample");
  const fs::path file = sample / "vsfdata" / "stacja.vsf";
  store::BinManager made;
  {
    StationText text(sample);
    testing_support::StoreBuilder b(made);
    BuildStationSample(b, *text.scenery);
  }
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    ASSERT_TRUE(made.SaveToFile(file));
  }
  store::BinManager loaded;
  ASSERT_EQ(loaded.LoadFromFile(file), store::VsfLoad::Loaded);
  EXPECT_TRUE(testing_support::Bytes(loaded) == testing_support::Bytes(made))
      << "sample/vsfdata/stacja.vsf differs from the builder's store";
  testing_support::ScratchDir dir;
  ASSERT_TRUE(loaded.SaveToFile(dir / "again.vsf"));
  EXPECT_TRUE(testing_support::ReadFile(dir / "again.vsf") == testing_support::ReadFile(file));
  int tracks = 0;
  for (int n = 1; n < loaded.SlotCount(); ++n) {
    VsfRecord* r = loaded.SlotAt(n);
    if (r->count < 1 || !store::IsTrack(r)) continue;
    ++tracks;
    EXPECT_EQ(r->U32At(80), 0u) << "no isolation links";
  }
  EXPECT_EQ(tracks, 11);
}

class StationWalk : public ::testing::Test {
 protected:
  StationWalk() : cwd_(root_.path()), scope_(&asker_) {
    fs::copy(sample_, root_.path(), fs::copy_options::recursive);
    fs::remove(root_.path() / "vsfdata" / "vsfdata.dbf");
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "stacja.vsf");
  }
  ~StationWalk() override { ProgramIni.reset(); }

  VsfRecord* Named(TFEditor& e, const std::string& name) {
    for (int s = 1; s < e.Store.SlotCount(); ++s) {
      VsfRecord* r = e.Store.SlotAt(s);
      if (r->count >= 1 && store::IsTrack(r) && store::GetObjectText(r) == name) return r;
    }
    return nullptr;
  }

  fs::path sample_ = fs::absolute(testing_support::SourceDir() / "sample");
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Cancel};
  plat::AskerScope scope_;
};

// Without a text scenery the exchange items change nothing and say why.
TEST_F(StationWalk, WithoutATextSceneryTheItemsSayWhy) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("stacja.vsf"));
  CurrentScenery = nullptr;
  for (const char* name : {"Zaznacztorybezodpowiednika1", "Zaznaczniespjntopologi1", "PobierztoryzSCN1",
                           "UstalnazweSCN", "PrzeclijwsprzdnetorudoSCN1", "PrzeslijnazwedoSCN1", "PrzeslijOdcinki1"}) {
    editor->ShowResult("");
    QAction* a = editor->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    EXPECT_EQ(editor->ResultLine().rfind("Brak wczytanej scenerii tekstowej", 0), 0u) << name;
  }
}

TEST_F(StationWalk, TheStationGoesBothWays) {
  StationText text(root_.path());
  SymTrack* t1 = text.Track("t1");
  ASSERT_NE(t1, nullptr);
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("stacja.vsf"));
  ASSERT_NE(editor->findChild<QAction*>("Zaznacztorybezodpowiednika1"), nullptr);
  editor->Paint.EditLayer = editor::kLayerTracks;

  // A store track the text does not have is marked 2, the others 0.
  VsfRecord* rec = Named(*editor, "t1");
  ASSERT_NE(rec, nullptr);
  store::SetCurveText(rec, "t1x");
  editor->findChild<QAction*>("Zaznacztorybezodpowiednika1")->trigger();
  EXPECT_EQ(store::RecordMark(rec), 2);
  EXPECT_EQ(store::RecordMark(Named(*editor, "t2")), 0);
  EXPECT_EQ(editor->Paint.ColourMode, 2);
  // The result names how many tracks have no counterpart.
  EXPECT_EQ(editor->ResultLine(), "Torów bez odpowiednika w scenerii tekstowej: 1"_cp);
  store::SetCurveText(rec, "t1");

  // The isolations: every named text track's, then the switch isolations of KO_1 and KO_2.
  editor->findChild<QAction*>("IzolacjePobierz1")->trigger();
  EXPECT_EQ(editor->windowTitle().toStdString(), "Sprawdzone: 11, zgodne: 0, niezgodne: 0, dodane: 8");
  editor->findChild<QAction*>("mmoIzolowanezrob")->trigger();
  EXPECT_EQ(editor->windowTitle().left(8), "Dodane: ");
  VsfRecord* iso = store::RecordById(rec->U32At(80));
  ASSERT_NE(iso, nullptr);
  EXPECT_EQ(store::GetObjectName(iso), "KO_It1");

  // t1 moved 2 m north in the store: its text track follows.
  for (auto& p : rec->points) p.y = p.y + 2 * 8192;
  editor->ShowSelection(rec);
  editor->PrzeclijwsprzdnetorudoSCN1Click();
  EXPECT_NEAR(t1->Point(1).Point().z, 2, 1e-3);
  EXPECT_NEAR(t1->Point(2).Point().z, 2, 1e-3);
  EXPECT_NEAR(t1->Point(2).Point().x, 533.8478, 1e-3);
  EXPECT_TRUE(t1->IsModified());

  // And back: moved in the text, fetched into the store.
  t1->Point(1).Set(233.8478, 0, -1);
  editor->ShowSelection(rec);
  editor->PobierztoryzSCN1Click();
  EXPECT_EQ(rec->End1().y.Get(), -8192);
  EXPECT_EQ(store::RecordMark(rec), 0);
}
