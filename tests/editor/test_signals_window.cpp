// The signal tab, the sign buttons and the signal, sign and network menu items in the editor
// window on a copy of the sample: each does its work on the open store, and what they made is
// saved and read back unchanged.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "EditorSample.h"
#include "editor/Feditor.h"
#include "editor/Fproper.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Cell.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

class SignalsOnSample : public editor_test::EditorSampleTest {
 protected:
  SignalsOnSample() : EditorSampleTest(plat::AskAnswer::Ok) {}
  void Trigger(const char* name) {
    QAction* a = window_->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  }
  std::string Caption() const { return plat::Cp1250FromQString(window_->windowTitle()); }
  // The first record in store order that the test picks.
  template <typename Pick>
  VsfRecord* Find(Pick pick) {
    for (int n = 1; n < window_->Store.SlotCount(); ++n)
      if (VsfRecord* r = window_->Store.SlotAt(n); r && r->count >= 1 && pick(r)) return r;
    return nullptr;
  }
  std::vector<unsigned char> Snapshot() {
    std::vector<unsigned char> bytes;
    for (int n = 1; n < window_->Store.SlotCount(); ++n) {
      const unsigned char* p = window_->Store.SlotAt(n)->Bytes();
      bytes.insert(bytes.end(), p, p + store::kSlotBytes);
    }
    return bytes;
  }
};

TEST_F(SignalsOnSample, TheToolsWorkOnTheSampleAndTheirRecordsReadBack) {
  TFEditor& w = Open();
  ASSERT_EQ(w.FileName, "przyklad.vsf");
  store::CurrentStore = &w.Store;
  VsfRecord* track =
      Find([](VsfRecord* r) { return store::IsTrack(r) && store::GetCurveText(r) == "Wjazd*A"; });
  ASSERT_NE(track, nullptr);
  VsfRecord* pole1 = Find([](VsfRecord* r) { return store::IsPole(r) && r->word108 != 0; });
  ASSERT_NE(pole1, nullptr);

  // The tab lists the sample's signals: the plain one and the W6a on the second pole.
  w.PageControl->setCurrentWidget(w.TaShSignal);
  QApplication::processEvents();
  ASSERT_EQ(w.LiBoSignal->count(), 2);
  VsfRecord* sign = Find([](VsfRecord* r) { return store::IsSignalOfType(r, 2); });
  ASSERT_NE(sign, nullptr);
  EXPECT_TRUE(w.LiBoSignal->item(0)->text().contains("[") || w.LiBoSignal->item(1)->text().contains("["));

  // Loose signals tied to the track: beyond 500 m one jumps onto it, one at 500 m stays.
  auto loose = [&](int32_t dx) {
    VsfRecord* s = w.Store.Allocate(0x9085, 1, false);
    s->Control1() = store::MakePoint(track->Control1().x + dx, track->Control1().y, 0);
    s->value = 150000;
    return s;
  };
  VsfRecord* far = loose(4096001);
  VsfRecord* at500 = loose(4096000);
  const store::StorePoint at500Before = at500->Control1();
  w.LiBoSignal->setCurrentRow(-1);
  for (VsfRecord* s : {far, at500}) {
    w.ShowSelection(track);
    w.Paint.SelectedPoint = s;
    w.BuPosAssign->click();
    EXPECT_EQ(s->nameLink, store::IdOfRecord(track));
  }
  EXPECT_LT(store::PointDistance2D(far->Control1(), track->Control1()), 8192 * 5);
  EXPECT_GT(store::PointDistance2D(at500->Control1(), track->Control1()), 8192 * 100);
  (void)at500Before;

  // "Ws." finds the sample's unglued sign, then none, then starts over.
  w.SearchIndex = 0;
  w.Button25->click();
  VsfRecord* unglued = w.Paint.SelectedPoint;
  ASSERT_NE(unglued, nullptr);
  EXPECT_EQ(unglued->kind & 0xF004, 0x9000);
  EXPECT_LT(unglued->baseLink, 128u);
  w.Button25->click();
  EXPECT_EQ(w.SearchIndex, 0);
  w.Button25->click();
  EXPECT_EQ(w.Paint.SelectedPoint, unglued);

  // The 2.25 m rule twice: the second run changes nothing.
  Trigger("Sygnalizacjana225");
  const auto once = Snapshot();
  Trigger("Sygnalizacjana225");
  EXPECT_EQ(Snapshot(), once);

  // The level-crossing renumbering, then nothing left to renumber.
  VsfRecord* topFile = w.Store.Allocate(0x2C90, 1, true);
  store::SetRecordText(topFile, "pkp/top.inc");
  VsfRecord* crossing = w.Store.Allocate(0x90C6, 1, false);
  crossing->Control1() = track->Control1();
  crossing->nameLink = store::IdOfRecord(track);
  crossing->word84 = store::IdOfRecord(topFile);
  Trigger("TOPdotypu4sygnaw1");
  EXPECT_EQ(Caption().rfind("Liczba obiektów typu 3: "_cp, 0), 0u) << Caption();
  EXPECT_EQ(crossing->kind & 7, 4);
  Trigger("TOPdotypu4sygnaw1");
  EXPECT_EQ(Caption(), "Brak TOP do zmiany typu");

  // W13 on the first pole: its file record is made and it stands 0.2 m from the pole.
  w.Paint.SelectedPoint = pole1;
  const int beforeW13 = w.Store.SlotCount();
  w.BuW13->click();
  VsfRecord* w13 = w.Paint.SelectedPoint;
  ASSERT_NE(w13, pole1);
  EXPECT_GE(store::SlotOf(w13), 1);
  EXPECT_EQ(w13->baseLink, store::IdOfRecord(pole1));
  EXPECT_EQ(store::ReadNameText(store::RecordById(w13->word84)), "pkp/w13.inc");
  EXPECT_GE(w.Store.SlotCount(), beforeW13);
  EXPECT_NEAR(store::PointDistance2D(w13->Control1(), pole1->Control1()), 1638, 2);

  // Three W11a boards and a resonator 100 m before the signal at 150 m: at 50 m of the gradeline.
  const int beforeBoards = w.Store.SlotCount();
  w.Paint.SelectedPoint = far;
  far->value = 150000;  // the shows above re-shaped it onto its chainage along the track
  Trigger("DodajW11_3");
  int boards = 0;
  for (int n = beforeBoards; n < w.Store.SlotCount(); ++n)
    if (store::IsSignalOfType(w.Store.SlotAt(n), -1)) ++boards;
  EXPECT_EQ(boards, 4) << w.windowTitle().toStdString();
  EXPECT_NE(w.Paint.SelectedPoint, far);

  // Hectometre plates on the sample's poles from the track's chainage on.
  VsfRecord* pole2 = store::BaseRecordOf(sign);
  ASSERT_NE(pole2, nullptr);
  EXPECT_EQ(pole2->word108, 0u);
  w.ShowSelection(track);
  Trigger("mmnTabliczki");
  EXPECT_NE(pole2->word108, 0u);

  // "hm" on a cross section: 3, 2, 0.
  VsfRecord* section = Find([](VsfRecord* r) { return store::IsCrossSection(r); });
  ASSERT_NE(section, nullptr);
  std::vector<int> flags;
  for (int i = 0; i < 3; ++i) {
    w.ShowSelection(section);
    w.Button26->click();
    flags.push_back(section->kind & 3);
  }
  EXPECT_EQ(flags, (std::vector<int>{3, 2, 0}));

  // The provisional repairs with their captions.
  Trigger("Informacja1");
  ASSERT_FALSE(asker_.Questions().empty());
  EXPECT_EQ(asker_.Questions().back().caption, "Trwa przebudowa sieci trakcyjnej");
  Trigger("Odwrocslupomflage1");
  EXPECT_EQ(Caption().rfind("Zmieniono słupów: "_cp, 0), 0u) << Caption();
  Trigger("Odwrocslupomflage1");
  Trigger("Resetujsupy1");
  Trigger("mmLatarniedo0x8F");
  EXPECT_EQ(Caption(), "Przełożono latarń: 0"_cp);
  Trigger("Bramkidowarstwy1");
  EXPECT_EQ(Caption(), "Przełożono bramek: 0"_cp);
  Trigger("Naprawwysignikikrzyzowe1");
  EXPECT_EQ(Caption(), "Liczba zmienionych wysięgników krzyżowych: 0"_cp);
  Trigger("Naprawkotwienianasupachpodwjnych1");
  EXPECT_EQ(Caption(), "Liczba poprawionych kotwień: 0, błędne rekordy: 0"_cp);
  Trigger("Powiazania1");
  EXPECT_EQ(Caption().rfind("Liczba poprawionych powiązań: "_cp, 0), 0u) << Caption();
  Trigger("Delikatnieprzyklej1");
  EXPECT_EQ(Caption(), "Przeliczonych zwisów: 0"_cp);
  w.Paint.SelectedPoint = pole1;
  Trigger("RozdzielPodwojne1");  // a single pole: nothing to split

  // Saved and read back: every record as it was.
  const auto all = Snapshot();
  w.BuSaveClick();
  const std::string saved = w.FileName;
  ASSERT_NE(saved, "przyklad.vsf");
  ASSERT_TRUE(w.OpenScenery("przyklad.vsf"));
  ASSERT_TRUE(w.OpenScenery(saved));
  const auto back = Snapshot();
  ASSERT_GE(back.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i)
    if (back[i] != all[i]) {
      ADD_FAILURE() << "slot " << 1 + i / 128 << " byte " << i % 128 << " kind " << std::hex
                    << w.Store.SlotAt(int(1 + i / 128))->kind;
      break;
    }
}

}  // namespace
