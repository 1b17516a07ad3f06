// The quick searches and the switch maintenance in the editor window, offscreen, over a copy of
// the sample root's sample/vsfdata/szukaj.vsf: "Znajdź błędny" steps through the faults pass by
// pass while the user mends them, each item of "Błędy" shows its record or caption, and the
// maintenance items give their counts. szukaj.vsf is made by BuildSearchSample (with
// VARNOLET_WRITE_SAMPLE set the test writes it).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "SearchSample.h"
#include "editor/Feditor.h"
#include "editor/Mappainter.h"
#include "shell/Globals.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Storewide.h"
#include "support/TestSupport.h"
#include "support/StoreBuilder.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

using testing_support::Bytes;

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

// The comparison adds 0 or 1 for a visited slot, so n ends as the number of records in that layer.
int CountLayer(store::BinManager& s, uint8_t layer) {
  int n = 0;
  s.EachCountedSlot([&](VsfRecord* r) { n += r->Layer() == layer; });
  return n;
}

// Declaration order matters: root_ must exist before cwd_ takes its path, and asker_ before scope_
// takes its address. Destruction runs the other way, so cwd_ goes before root_.
class SearchWindow : public ::testing::Test {
 protected:
  SearchWindow() : cwd_(root_.path()), scope_(&asker_) {
    fs::copy(sample_, root_.path(), fs::copy_options::recursive);
    fs::remove(root_.path() / "vsfdata" / "vsfdata.dbf");
    // The working folder has just become a new scratch root, so a root path cached by an earlier
    // test would point elsewhere.
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "szukaj.vsf");
    // The slots of the sample's records, as the builder lays them out.
    store::CurrentStoreScope keep;
    // This store serves to learn the slot numbers. Its pointers die with it when the constructor
    // ends, but the numbers also hold in the window's store, because szukaj.vsf has the same bytes
    // as the builder's store, which the SearchSample test checks.
    store::BinManager made;
    testing_support::StoreBuilder b(made);
    const testing_support::SearchSampleRecords r = testing_support::BuildSearchSample(b);
    // The order must match the enumerators of Which, as At uses the enumerator as an index into
    // slots_.
    for (VsfRecord* x : {r.zero, r.steep, r.controls, r.pole, r.slow, r.bare, r.doubled, r.grouped, r.fouling,
                         r.bufferStop, r.drive})
      slots_.push_back(store::SlotOf(x));
    store::CurrentSettingsRecord = nullptr;  // it lay in the store just built
  }
  // The body runs before the members are destroyed, so the ini object is released while its folder
  // still exists. The store origins are globals and would otherwise carry over into the next test.
  ~SearchWindow() override {
    ProgramIni.reset();
    store::StoreOriginX = store::StoreOriginY = 0;
  }
  enum Which { kZero, kSteep, kControls, kPole, kSlow, kBare, kDoubled, kGrouped, kFouling, kBufferStop, kDrive };
  VsfRecord* At(TFEditor& e, Which w) { return e.Store.SlotAt(slots_[w]); }

  fs::path sample_ = fs::absolute(testing_support::SourceDir() / "sample");
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Cancel};
  plat::AskerScope scope_;
  std::vector<int> slots_;
};

}  // namespace

TEST(SearchSample, IsMadeByTheBuilderAndWritesBack) {
  const auto file = testing_support::SourceDir() / "sample" / "vsfdata" / "szukaj.vsf";
  store::BinManager made;
  testing_support::StoreBuilder b(made);
  testing_support::BuildSearchSample(b);
  // With the variable set, the file is replaced before it is read, so the comparison below is then
  // with the file just written and not with the one kept before.
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    ASSERT_TRUE(made.SaveToFile(file));
  }
  store::BinManager loaded;
  ASSERT_EQ(loaded.LoadFromFile(file), store::VsfLoad::Loaded);
  EXPECT_TRUE(Bytes(loaded) == Bytes(made)) << "sample/vsfdata/szukaj.vsf differs from the builder's store";
  testing_support::ScratchDir dir;
  ASSERT_TRUE(loaded.SaveToFile(dir / "again.vsf"));
  EXPECT_TRUE(testing_support::ReadFile(dir / "again.vsf") == testing_support::ReadFile(file));
  store::StoreOriginX = store::StoreOriginY = 0;
}

TEST_F(SearchWindow, AUserStepsThroughTheFaultsAndRunsEveryItem) {
  auto e = std::make_unique<TFEditor>();
  ASSERT_TRUE(e->OpenScenery("szukaj.vsf"));
  e->show();
  QApplication::processEvents();
  e->WarstwaClick(1);  // "Tory, drogi, rzeki"
  ASSERT_EQ(e->Paint.EditLayer, uint32_t(editor::kLayerTracks));
  ASSERT_NE(e->Button6, nullptr);
  EXPECT_EQ(e->Button6->text(), Q("Znajdź i zaznacz błędny obiekt"_cp));

  // Pass 0: the zero segment, then the steep track.
  e->Button6->click();
  EXPECT_EQ(e->Paint.Selected, At(*e, kZero));
  EXPECT_EQ(e->windowTitle(), Q("!!! B Ł Ą D !!! : Długość wyliczona mniejsza niż 12mm!"_cp));
  EXPECT_EQ(e->View.ViewCentreX, At(*e, kZero)->End1().x.Get());
  // The menu item shares its position with the button: it goes on from the zero segment to the
  // steep track instead of starting over.
  e->mmZnajdzbledny->trigger();
  EXPECT_EQ(e->Paint.Selected, At(*e, kSteep));
  EXPECT_EQ(e->windowTitle(), Q("!!! B Ł Ą D !!! : Pochylenie toru większe niż 3%!"_cp));
  // The user mends both; pass 1 then finds the control points, pass 2 the pole.
  {
    // CurrentStore is a global, pointed here at the window's store for the deletion; the scope
    // object confines the change to this block.
    store::CurrentStoreScope scope;
    store::CurrentStore = &e->Store;
    store::DeleteRecord(At(*e, kZero));
    At(*e, kSteep)->End2().z = 0;
  }
  e->Button6Click();
  EXPECT_EQ(e->Paint.Selected, At(*e, kControls));
  EXPECT_EQ(e->SearchPass, 1);
  // Putting the second control point on the end point mends this fault, so the next call moves on
  // to the pole.
  At(*e, kControls)->Control2() = At(*e, kControls)->End2();
  e->Button6Click();
  EXPECT_EQ(e->Paint.SelectedPoint, At(*e, kPole));
  EXPECT_EQ(e->windowTitle(), Q("!!! B Ł Ą D !!! : Obiekt wstawiany nie połączony z trajektorią!"_cp));
  e->Button6Click();
  EXPECT_EQ(e->SearchPos, 0) << "nothing after the pole";

  // "Błędy".
  e->Prdko10kmh1->trigger();
  EXPECT_EQ(e->Paint.Selected, At(*e, kSlow));
  e->Rozjazdbez1->trigger();
  EXPECT_EQ(e->Paint.Selected, At(*e, kBare)) << "a switch with nothing before it is reported";
  e->Wyszukajpodwjnydwustronny1->trigger();
  EXPECT_EQ(e->Paint.Selected, At(*e, kDoubled));
  const QString caption = e->windowTitle();
  e->meGeometry->trigger();
  e->meGuideline->trigger();
  EXPECT_EQ(e->windowTitle(), caption) << "the two inert items do nothing";
  e->RozjazdBez2->trigger();
  EXPECT_TRUE(e->windowTitle().startsWith(Q("Długość rozjazdu [m]: "_cp))) << e->windowTitle().toStdString();
  e->mePost->trigger();
  EXPECT_EQ(e->Paint.SelectedPoint, At(*e, kPole));
  EXPECT_EQ(e->Paint.EditLayer, uint32_t(editor::kLayerTraction));
  EXPECT_EQ(e->windowTitle(), Q("Znaleziono nieprawidłowych słupów: 1"_cp));
  // The pole search has just switched the edit layer to traction, so the tracks layer is chosen
  // again before the maintenance items run.
  e->WarstwaClick(1);

  // Maintenance: fouling-point markers (check, then add), buffer stops, ballast, drives, cant.
  e->ShowPointObject(At(*e, kFouling));
  // The check counts the missing marker but adds nothing, so the layer still holds one record; the
  // adding item below raises it to two.
  e->UkresyDoRozjazdow2->trigger();
  EXPECT_EQ(e->windowTitle(), Q("Nie znaleziono ukresów: 1, poprawiono: 0, znaleziono: 0"_cp));
  EXPECT_EQ(CountLayer(e->Store, 0xA5), 1);
  store::SetRecordMark(At(*e, kGrouped), 2);
  e->UkresyDoRozjazdow1->trigger();
  EXPECT_EQ(e->windowTitle(), Q("Dodano ukresów: 1, poprawiono: 0, znaleziono: 0"_cp));
  EXPECT_EQ(CountLayer(e->Store, 0xA5), 2);
  EXPECT_NE(e->State.markerPoints[1].x.Get(), 0);

  e->ShowPointObject(At(*e, kBufferStop));
  const int stops = CountLayer(e->Store, 0xA0);
  e->KozlyPowiel->trigger();
  EXPECT_EQ(CountLayer(e->Store, 0xA0), stops + 3) << "the steep, the control-point and the slow track";

  e->Podgladnapdw1->trigger();
  // Index 1 is the record's second slot. The low seven bits are compared as a whole: 1 | 11 << 2
  // is 1 | 44, or 45.
  EXPECT_EQ(At(*e, kGrouped)[1].word100.Get() & 0x7F, 1u | 11u << 2);
  e->ShowSelection(At(*e, kGrouped));
  e->Kopijnapedy1->trigger();
  EXPECT_EQ(e->windowTitle(), Q("Skopiowanych definicji napędów: 1, poprawionych: 0"_cp))
      << "the double double-sided switch; the -8800 one is left alone";
  // A record id is the slot number times 128, so slot 3 would give 384. The low seven bits hold
  // other data and are masked off before the comparison.
  EXPECT_EQ(At(*e, kDoubled)[1].word100.Get() & ~0x7Fu, uint32_t(slots_[kDrive]) * 128u);
  e->Przypiszmodelepodsypekdozwrotnic1->trigger();
  EXPECT_NE(At(*e, kBare)[1].word96.Get(), 0u) << "\"Zw1a\" gets the x32230 model";
  EXPECT_EQ(At(*e, kDoubled)[1].I32At(108), -8800);
  e->MmoSmallRollRemove->trigger();
  EXPECT_EQ(At(*e, kGrouped)->end2Byte, 0);

  e->mmBezPodsypki->trigger();
  EXPECT_EQ(store::RecordMark(At(*e, kSlow)), 2);
  EXPECT_EQ(e->Paint.ColourMode, 2);
  // The streamed text is evaluated when the expectation fails, and then the list has a front
  // element; with an empty list front() is not reached.
  EXPECT_TRUE(asker_.Questions().empty()) << asker_.Questions().front().text;
}
