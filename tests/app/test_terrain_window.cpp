// The editor's terrain commands on the sample terrain store, as a user gives them: heights from the
// points, the lines glued on, all triangles repaired, a triangle grown, a layer pair removed
// behind the lock.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <filesystem>

#include "editor/EditorSample.h"
#include "gis/Terrainlayers.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "store/Binman.h"
#include "support/StoreBuilder.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

class TerrainWindow : public editor_test::EditorSampleTest {
 protected:
  TerrainWindow() {
    fs::copy_file(testing_support::SourceDir() / "sample/vsfdata/teren.vsf", root_.path() / "vsfdata/teren.vsf");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "teren.vsf");
  }
  std::vector<VsfRecord*> Records(bool (*which)(const VsfRecord*)) const {
    std::vector<VsfRecord*> out;
    window_->Store.EachCountedSlot([&](VsfRecord* r) {
      if (which(r)) out.push_back(r);
    });
    return out;
  }
  static bool Track(const VsfRecord* r) { return store::IsTrack(r); }
  static bool Triangle(const VsfRecord* r) { return store::IsTriangle(r); }
  static bool Point(const VsfRecord* r) { return r->Group() == 1; }
  static int Links(const VsfRecord* t) {
    return (t->nameLink != 0) + (t->end1Link != 0) + (t->end2Link != 0);
  }
  static QString Text(std::string_view cp1250) { return plat::QStringFromCp1250(cp1250); }
};

}  // namespace

TEST_F(TerrainWindow, SampleTerrainWalk) {
  TFEditor& e = Open();
  ASSERT_EQ(Records(Track).size(), 1u);
  const int32_t ground = testing_support::M(100);

  // Heights from the points; the show handler ticks the item of the mode in use.
  ASSERT_NE(e.Punktywarstw0x10i0x11, nullptr);
  EXPECT_EQ(e.Trojkaty1->isChecked(), e.State.terrainHeightMode == 0);
  EXPECT_EQ(e.Punktywarstw0x10i0x11->text(), Text("Punkty warstw 0x10 i 0x11"));
  e.Punktywarstw0x10i0x11->trigger();
  EXPECT_EQ(e.State.terrainHeightMode, 1);
  EXPECT_TRUE(e.Punktywarstw0x10i0x11->isChecked());
  EXPECT_FALSE(e.Trojkaty1->isChecked());

  // The lines go onto the points, lifted by the track's 0.9 m of ballast; the tree stays.
  EXPECT_EQ(e.Przyklejliniedoterenu1->text(), Text("Przyklej linie do terenu"));
  VsfRecord* tree = nullptr;
  e.Store.EachCountedSlot([&](VsfRecord* r) {
    if (r->Layer() == 0xA6) tree = r;
  });
  ASSERT_NE(tree, nullptr);
  e.Przyklejliniedoterenu1->trigger();
  for (const store::StorePoint& p : Records(Track)[0]->points) EXPECT_EQ(p.z.Get(), ground + 7373);
  EXPECT_EQ(tree->Control1().z.Get(), 0);
  e.Przyklejdoterenu1->trigger();
  EXPECT_EQ(tree->Control1().z.Get(), ground);

  // Every triangle repaired: inner edges linked, the moved point's vertices on the NMT-100 point
  // left at its place.
  const std::vector<VsfRecord*> before = Records(Triangle);
  ASSERT_EQ(before.size(), 16u);
  for (VsfRecord* t : before) EXPECT_EQ(Links(t), 0);
  EXPECT_EQ(e.mmNaprawTri->text(), Text("Napraw wszystkie trójąty (może potrwać)"_cp));
  e.mmNaprawTri->trigger();
  int links = 0;
  for (VsfRecord* t : before) links += Links(t);
  EXPECT_EQ(links, 2 * (4 + 3 * 2 + 8));  // vertical, horizontal and diagonal inner edges
  EXPECT_EQ(e.Paint.Selected, before.back());
  int onOld = 0;
  for (VsfRecord* t : before)
    for (int k = 1; k <= 3; ++k) {
      if (!(t->points[k] == testing_support::P(20, 40, 100))) continue;
      VsfRecord* bound = e.Store.RecordAt(t->U32At(k == 1 ? 68 : k == 2 ? 72 : 76));
      ASSERT_NE(bound, nullptr);
      EXPECT_TRUE(bound->Control1() == testing_support::P(20, 40, 100));
      EXPECT_EQ(bound->Layer(), 0x11);
      ++onOld;
    }
  EXPECT_EQ(onOld, 6);

  // A triangle on the open eastern edge grows across it.
  VsfRecord* east = nullptr;
  for (VsfRecord* t : before)
    if (Links(t) < 3 && t->points[2].x.Get() == testing_support::M(40) && t->points[3].x.Get() == testing_support::M(40))
      east = t;
  ASSERT_NE(east, nullptr);
  e.ShowSelection(east);
  EXPECT_EQ(e.Button24->text(), Text("Dodaj sąsiadów"_cp));
  e.Button24->click();
  EXPECT_GT(Records(Triangle).size(), before.size());
  EXPECT_NE(east->end1Link.Get(), 0u);
  EXPECT_TRUE(store::IsTriangle(e.Paint.Selected));

  // The layer removal works only with the lock open, and closes it again.
  QAction* pair = e.TerrainRemoveItems[0];
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->text(), Text("Warstwy 0x10 i 0x30"));
  EXPECT_EQ(pair->objectName(), "Warstwy0x10i0x301");
  e.MmoBlokada->setChecked(true);
  e.MmoBlokadaClick();
  EXPECT_FALSE(e.DangerousItems[1]->isEnabled());
  const QString title = e.windowTitle();
  pair->trigger();
  EXPECT_EQ(e.windowTitle(), title);
  EXPECT_FALSE(Records(Triangle).empty());

  e.MmoBlokada->trigger();  // open
  ASSERT_FALSE(e.MmoBlokada->isChecked());
  EXPECT_TRUE(e.DangerousItems[1]->isEnabled());
  EXPECT_TRUE(e.DangerousItems[3]->isEnabled());
  size_t points10 = 0, triangles30 = 0;
  for (VsfRecord* r : Records(Point)) points10 += r->Layer() == 0x10;
  for (VsfRecord* r : Records(Triangle)) triangles30 += r->Layer() == 0x30;
  pair->trigger();
  EXPECT_EQ(e.windowTitle(), Text("Usunięto punktów: "_cp) + QString::number(points10) +
                                 Text(", trójkątów: "_cp) + QString::number(triangles30));
  EXPECT_TRUE(e.MmoBlokada->isChecked());
  EXPECT_FALSE(e.DangerousItems[1]->isEnabled());
  for (VsfRecord* r : Records(Point)) EXPECT_NE(r->Layer(), 0x10);
  EXPECT_EQ(e.Paint.Selected, nullptr) << "the selected triangle went with its layer";
}
