// The catenary tools in the editor window on a copy of the sample: the traction layer chosen,
// poles picked on the map and every button pressed, the records checked field by field, and the
// saved version read back byte for byte.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <string>
#include <vector>

#include "EditorSample.h"
#include "editor/Feditor.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Links.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

class CatenaryWindow : public editor_test::EditorSampleTest {
 protected:
  CatenaryWindow() : EditorSampleTest(plat::AskAnswer::Ok) {
    w_ = std::make_unique<TFEditor>();
    w_->resize(1000, 700);
    w_->show();
    QApplication::processEvents();
    store::CurrentStore = &w_->Store;
  }
  ~CatenaryWindow() override {
    w_.reset();
    store::CurrentStore = nullptr;
  }
  void ClickAt(const store::StorePoint& p) {
    w_->View.UpdateDrawCentre();
    const auto s = w_->View.WorldToScreen(p.x, p.y);
    w_->Image1MouseDown(0, s.x, s.y);
    w_->Image1MouseUp(0, s.x, s.y);
  }
  // The sample's poles by the ending of their type's file name, in store order.
  std::vector<VsfRecord*> Poles(const char* ending) {
    std::vector<VsfRecord*> found;
    for (int i = 1; i < w_->Store.SlotCount(); ++i) {
      VsfRecord* r = w_->Store.SlotAt(i);
      if (r->count < 1 || !store::IsPole(r)) continue;
      const std::string name = store::ReadNameText(store::RecordById(r->word84));
      if (name.size() >= std::strlen(ending) &&
          name.compare(name.size() - std::strlen(ending), std::string::npos, ending) == 0)
        found.push_back(r);
    }
    return found;
  }
  VsfRecord* Gantry() {
    for (int i = 1; i < w_->Store.SlotCount(); ++i)
      if (w_->Store.SlotAt(i)->count >= 1 && w_->Store.SlotAt(i)->Layer() == 0xA9) return w_->Store.SlotAt(i);
    return nullptr;
  }
  std::string File(const VsfRecord* p) { return store::ReadNameText(store::RecordById(p->word84)); }
  uint32_t Id(const VsfRecord* r) { return store::IdOfRecord(r); }

  std::unique_ptr<TFEditor> w_;
};

TEST_F(CatenaryWindow, TheSamplesPolesAreTurnedDoubledGluedRetypedRewiredAndSaved) {
  TFEditor& w = *w_;
  ASSERT_EQ(w.FileName, "przyklad.vsf");
  w.LiBoZoom->setCurrentRow(editor::MapView::ZoomIndexOf(10));
  w.LiBoZoomClick();
  w.WarstwaItems[4]->trigger();  // "Sieć elektryczna" (F5)
  EXPECT_EQ(w.Paint.EditLayer, 1u << 4);

  // The sample's row: SB165-3k, the double pole with cross brackets, the anchor pair.
  std::vector<VsfRecord*> plain = Poles("SB165-3k.inc");
  std::vector<VsfRecord*> cross = Poles("SB165-3krs.inc");
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(cross.size(), 1u);
  ASSERT_EQ(cross[0]->count, 2);
  ASSERT_EQ(Poles("kotwak.inc").size(), 1u);
  ASSERT_EQ(Poles("kotwap.inc").size(), 1u);
  VsfRecord* p0 = plain[0];
  ClickAt(p0->points[1]);
  ASSERT_EQ(w.Paint.SelectedPoint, p0);

  // "Obróć": the facing changes sign.
  const int32_t facing = p0->value;
  w.BuPosTurn->click();
  EXPECT_EQ(p0->value, -facing);
  // "Na drugą stronę": across the track and turned back.
  const int16_t lateral = p0->I16At(80);
  w.BuPosMirror->click();
  EXPECT_EQ(p0->I16At(80), -lateral);
  EXPECT_EQ(p0->value, facing);
  w.mmPosRotate->trigger();
  EXPECT_EQ(p0->I16At(80), lateral);
  EXPECT_EQ(p0->value, facing);

  // "Zmiana SB165 na ST165" walks the wire: the first pole has an ST165 file in the family.
  w.ZmianaSB165naST165->trigger();
  EXPECT_EQ(File(p0), "trakcja/ST165-3k.inc");

  // "Podwojny słup" on a pole whose next slot is taken: it moves, its wire follows.
  VsfRecord* next = store::NeighbourAtEnd(p0);
  ASSERT_EQ(next, cross[0]);
  w.BuSlupPodwojny->click();
  VsfRecord* d = w.Paint.SelectedPoint;
  ASSERT_NE(d, p0);
  EXPECT_EQ(d->count, 2);
  EXPECT_EQ(d->end2Link, Id(cross[0]));
  EXPECT_EQ(cross[0]->end1Link, Id(d) | 1u);
  EXPECT_EQ((d + 1)->end1Link, 0u);
  EXPECT_EQ(File(d + 1), "trakcja/ST165-3k.inc");

  // "Przyklej" on the dropper: it stays on its gantry's beam, glued to it.
  std::vector<VsfRecord*> droppers = Poles("zwis1d.inc");
  ASSERT_EQ(droppers.size(), 1u);
  VsfRecord* gantry = Gantry();
  ASSERT_NE(gantry, nullptr);
  droppers[0]->points[1].x = droppers[0]->points[1].x + 4096;  // half a metre off the beam
  ClickAt(droppers[0]->points[1]);
  ASSERT_EQ(w.Paint.SelectedPoint, droppers[0]);
  w.BuGlue->click();
  EXPECT_NEAR(double(droppers[0]->points[1].x), double(gantry->points[1].x), 1);  // truncated on the beam
  EXPECT_EQ(store::BaseRecordOf(droppers[0]), gantry);

  // "Kasuj drut" on the double pole cuts its wire to the cross-bracket pole.
  w.ShowPointObject(d);
  w.BuWireDel->click();
  EXPECT_EQ(d->end2Link, 0u);
  EXPECT_EQ(cross[0]->end1Link, 0u);

  // The statistics file lands in the root.
  w.Statystykasieci1->trigger();
  const std::string stats = testing_support::ReadFile(root_.path() / "statsieci.csv");
  EXPECT_EQ(stats.rfind("wysokość,ile\r\n"_cp, 0), 0u);
  EXPECT_EQ(std::count(stats.begin(), stats.end(), '\n'), 32);

  // "Skoryguj parametry zwisów" reports in the caption.
  w.Skorygujparametryzwisw1->trigger();
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()).rfind("Poprawionych wysięgników: "_cp, 0), 0u);

  // "Zapisz zmiany" writes the next version (with its statistics record); it reads back as it was.
  const int32_t moved = d->points[1].x;
  const int doubled = store::SlotOf(d);
  w.BuSaveClick();
  const std::string saved = w.FileName;
  std::vector<std::string> records;
  for (int i = 0; i < w.Store.SlotCount(); ++i)
    records.emplace_back(reinterpret_cast<const char*>(w.Store.SlotAt(i)), 128);
  ASSERT_NE(saved, "przyklad.vsf");
  ASSERT_TRUE(w.OpenScenery("przyklad.vsf"));
  ASSERT_TRUE(w.OpenScenery(saved));
  ASSERT_EQ(w.Store.SlotCount(), int(records.size()));
  for (int i = 1; i < w.Store.SlotCount(); ++i)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.Store.SlotAt(i)), 128), records[size_t(i)]) << i;
  VsfRecord* again = w.Store.SlotAt(doubled);
  EXPECT_EQ(again->count, 2);
  EXPECT_EQ(again->points[1].x, moved);
}

TEST_F(CatenaryWindow, TheNetworkIsCopiedToTheOtherTrackOfTheGroup) {
  TFEditor& w = *w_;
  w.WarstwaItems[4]->trigger();
  std::vector<VsfRecord*> plain = Poles("SB165-3k.inc");
  ASSERT_EQ(plain.size(), 1u);
  VsfRecord* track1 = store::RecordById(plain[0]->nameLink);
  ASSERT_TRUE(store::IsTrack(track1));
  store::SetRecordMark(track1, 2);
  // The other track hanging on the same direction line.
  VsfRecord* track2 = nullptr;
  for (int i = 1; i < w.Store.SlotCount(); ++i) {
    VsfRecord* r = w.Store.SlotAt(i);
    if (r != track1 && r->count >= 1 && store::IsTrack(r) && r->baseLink == track1->baseLink) track2 = r;
  }
  ASSERT_NE(track2, nullptr);
  w.ShowSelection(track2);
  w.Paint.SelectedPoint = plain[0];
  const int before = w.Store.SlotCount();
  w.Kopiujsiec1->trigger();
  // The row p0, the double pole, the anchor behind it; the walk ends where the wire does.
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()), "Dodane słupy: 3"_cp);
  EXPECT_EQ(w.Store.SlotCount(), before + 4);
  for (int i = before; i < w.Store.SlotCount(); ++i)
    if (w.Store.SlotAt(i)->count >= 1) {
      EXPECT_EQ(w.Store.SlotAt(i)->nameLink, Id(track2));
    }
}

}  // namespace
