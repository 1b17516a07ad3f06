// A user's walk through the presets on the sample wycinek.scn, offscreen: the tracks joined by
// "Połącz tory" and the viewer opened, an area preset chosen from "Poprawki konkretnych scenerii"
// drawing its areas over the map, "Przelicz auto." mapping the line once however often the preset
// is chosen, a cut preset writing the rest to "scenery\!wycinek.scn" (which loads), and the main
// file saved and loaded again with the joins it had. Then a damaged file: every preset gives a
// defined result and nothing that is no number reaches the file.
#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <string>
#include <vector>

#include "ViewerWalkTest.h"
#include "launcher/Fmain.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "viewer/Fteren.h"
#include "viewer/Presets.h"

namespace {

class PresetsWalk : public ViewerWalkTest {
 protected:
  // The joins between tracks that are still there, in a stable order.
  static std::vector<std::string> LiveJoins(SymScenery& s) {
    std::vector<std::string> out;
    for (SymTrack* t : TracksOf(*s.List(symtype::Track))) {
      if (t->IsConverted()) continue;
      for (int code = 0; code < 2; ++code)
        if (const SymTrack::Link l = t->LinkByCode(code); l.track && !l.track->IsConverted())
          out.push_back(t->Name() + ":" + std::to_string(code) + "-" + l.track->Name() + ":" + std::to_string(l.code));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static int PixelsOf(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  }
  TFTeren& OpenOn(const char* scenery) {
    new TFMain();
    FMain->show();
    Choose(scenery);
    FMain->BuSPT1Click();
    FMain->Button3Click();
    EXPECT_NE(FTeren, nullptr);
    return *FTeren;
  }
};

TEST_F(PresetsWalk, AreaAndCutPresetsOnTheSample) {
  TFTeren& w = OpenOn("wycinek");
  ASSERT_TRUE(w.isVisible());
  QAction* item = w.findChild<QAction*>("Wycinek1");
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(w.mmPoprawki->actions().contains(item));
  EXPECT_EQ(PixelsOf(w.MapImage(), qRgb(255, 0, 0)), 0);
  item->trigger();
  // The areas drawn: entry 1 red, entry 2 green, over the map.
  EXPECT_TRUE(w.ChBoAreas->isChecked());
  EXPECT_EQ(w.View.TransformAreas.size(), 3u);
  EXPECT_GT(PixelsOf(w.MapImage(), qRgb(255, 0, 0)), 20);
  EXPECT_GT(PixelsOf(w.MapImage(), qRgb(0, 255, 0)), 20);
  EXPECT_EQ(Named("w5")->point2.z.Value(), 0);  // only shown

  w.ChBoObszaryPrzelicz->click();
  item->trigger();
  item->trigger();
  EXPECT_EQ(Named("w5")->point2.z.Value(), 2);
  EXPECT_EQ(Named("w1")->point1.z.Value(), 0);
  EXPECT_EQ(SymPoint(Named("w4")->point2), SymPoint(Named("w5")->point1));

  w.CutPresetButtons[0]->click();
  EXPECT_TRUE(Named("w1")->IsConverted());
  EXPECT_FALSE(Named("w2a")->IsConverted());
  EXPECT_EQ(Named("w2a")->point1.x.Value(), 150);
  {
    SymScenery cut(nullptr, "scenery\\!wycinek.scn");
    SymScenery* shown = CurrentScenery;
    CurrentScenery = &cut;
    cut.Load(true);
    EXPECT_NE(cut.List(symtype::Track)->ObjectOf("w1"), nullptr);
    EXPECT_NE(cut.List(symtype::Track)->ObjectOf("w2"), nullptr);
    EXPECT_EQ(cut.List(symtype::Track)->ObjectOf("w3"), nullptr);
    cut.Clear();
    CurrentScenery = shown;
  }
  const std::vector<std::string> joins = LiveJoins(*CurrentScenery);
  EXPECT_EQ(joins.size(), 4u);  // w2a-w3 and w3-w4, both ways; w5 went with the rest
  w.mmZapiszClick();
  const std::string saved = Read("scenery/wycinek.scn");
  EXPECT_EQ(saved.find(" nan"), std::string::npos);
  EXPECT_EQ(saved.find("node -1 0 w1 "), std::string::npos);
  SymScenery again(nullptr, "scenery\\wycinek.scn");
  SymScenery* shown = CurrentScenery;
  CurrentScenery = &again;
  again.Load(true);
  JoinAllTracks(TracksOf(*again.List(symtype::Track)), false, 0.01);
  EXPECT_EQ(LiveJoins(again), joins);
  again.Clear();
  CurrentScenery = shown;
}

TEST_F(PresetsWalk, DamagedFileGivesDefinedResults) {
  Write("scenery/zly.scn",
        "node -1 0 w2 track normal 100 1.435 abc\r\n"
        "node -1 0 w4 track normal 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 0.2 0.5 1.1\r\n300 0 0 0\r\n"
        "0 0 0 0 0 0\r\n300 0 0 0 0\r\nendtrack\r\n"
        "node -1 0 far track normal 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 0.2 0.5 1.1\r\n400 0 0 0\r\n"
        "0 0 0 0 0 0\r\n90000000 0 0 0 0\r\nendtrack\r\n");
  TFTeren& w = OpenOn("zly");
  w.ChBoObszaryPrzelicz->click();
  for (QAction* a : w.AreaPresetItems) a->trigger();
  for (QPushButton* b : w.AreaPresetViewButtons) b->click();
  for (QPushButton* b : w.CutPresetButtons) b->click();
  w.mmZapiszClick();
  const std::string saved = Read("scenery/zly.scn");
  for (const char* bad : {" nan", " -nan", " NAN", " inf", " -inf", " INF"})
    EXPECT_EQ(saved.find(bad), std::string::npos) << bad;
}

}  // namespace
