// A user's walk through the mesh tools on the sample's "trojkaty.scn" (walls, a road and a roof),
// opened from the launcher's "Podgląd terenu", offscreen: rounding finds nothing to change, flat
// normals make the walls vertical so that the foundation export lists only the roof and the road,
// the roof is removed by its texture and "Zapisz" drops it from the file, and the OBJ export
// writes what is left.
#include <QAction>
#include <algorithm>
#include <filesystem>
#include <string>

#include "launcher/Fmain.h"
#include "platform/QtText.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtriangles.h"
#include "support/TestSupport.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"
#include "ViewerWalkTest.h"

namespace {

size_t LineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

class MeshWalk : public ViewerWalkTest {};

TEST_F(MeshWalk, RoundNormalsExportRemoveAndSaveOnTheSampleMeshes) {
  new TFMain();
  FMain->show();
  Choose("trojkaty");
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  std::string chosen;
  w.SaveDialogOBJ = [&](const std::string& proposed) {
    chosen = proposed;
    return (root_ / proposed).string();
  };

  w.Zaokrglijwsprzdnedo1mm1->trigger();
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()), "Zmienione tr\xF3jk\xB9ty: 0");

  w.Przeliczwektorynormalnezkantami1->trigger();
  w.EksportujPoziome->trigger();
  EXPECT_EQ(chosen, "fundamenty.txt");
  const std::string points = testing_support::ReadFile(root_ / "fundamenty.txt");
  EXPECT_EQ(LineCount(points), 24u) << "four roof and four road triangles, no wall";
  EXPECT_NE(points.find(" 3.05\r\n"), std::string::npos) << points;
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()), "Zapisano plik: " + (root_ / "fundamenty.txt").string())
      << "the export ends with the file it wrote";

  SymTriangles* roof = nullptr;
  const SymList* list = CurrentScenery->List(symtype::Triangles);
  for (int i = 0; i < list->Count(); ++i) {
    auto* node = dynamic_cast<SymTriangles*>(list->ObjectAt(i));
    if (node && node->texture.FileText().find("dach") != std::string::npos) roof = node;
  }
  ASSERT_NE(roof, nullptr);
  w.View.ActiveLayer = symtype::Triangles;
  viewer::ViewerSelection.Set(viewer::Held::Track, roof, CurrentScenery);
  w.UsunzTekstura->trigger();
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()), "Usuni\xEAtych tr\xF3jk\xB9t\xF3w: 4");
  EXPECT_EQ(viewer::SelectedTrack, nullptr);
  w.mmZapiszClick();
  const std::string saved = testing_support::ReadFile(root_ / "scenery" / "trojkaty.scn");
  EXPECT_EQ(saved.find("triangles dach_blacha"), std::string::npos) << saved;
  EXPECT_NE(saved.find("triangles asfalt"), std::string::npos) << saved;

  w.ZapiszOBJ1->trigger();
  EXPECT_EQ(chosen, "zapis.obj");
  const std::string obj = testing_support::ReadFile(root_ / "zapis.obj");
  EXPECT_EQ(LineCount(obj), 7u * 10u) << "three wall and four road triangles";
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()), "Zapisano plik: " + (root_ / "zapis.obj").string());
}

}  // namespace
