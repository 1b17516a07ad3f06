// The editor's menu "NMT" and tab "NMT" on the sample root: the sample's point files enter the
// sample store, the gradeline import refuses without the profile's marks of this gradeline, the
// OSM correction reports its count and damaged KML gives a message.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <filesystem>

#include "editor/EditorSample.h"
#include "editor/Fprofile.h"
#include "gis/Terrainpoints.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "store/Binman.h"
#include "store/Binpoint.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

class TerrainEditor : public editor_test::EditorSampleTest {
 protected:
  TerrainEditor() {
    fs::copy(testing_support::SourceDir() / "sample" / "gisdata", root_.path() / "gisdata",
             fs::copy_options::recursive);
  }
  ~TerrainEditor() override {
    delete FProfile;
    FProfile = nullptr;
  }
  // The editor whose file dialog answers `file` (a path below the root) and remembers where it started.
  TFEditor& OpenWith(const std::string& file) {
    TFEditor& e = Open();
    e.OpenDialogNMT = [this, file](const std::string& start) {
      starts_.push_back(start);
      return file.empty() ? std::string() : (root_.path() / file).string();
    };
    return e;
  }
  std::vector<VsfRecord*> Records(bool (*which)(const VsfRecord*)) const {
    std::vector<VsfRecord*> out;
    window_->Store.EachCountedSlot([&](VsfRecord* r) {
      if (which(r)) out.push_back(r);
    });
    return out;
  }
  static bool NmtPoint(const VsfRecord* r) { return r->kind == gis::kKindNmtPoint; }
  static bool KmlPoint(const VsfRecord* r) { return r->kind == gis::kKindKmlPoint; }

  std::vector<std::string> starts_;
};

}  // namespace

TEST_F(TerrainEditor, WholeScreenImportShowsTheTerrainLayer) {
  TFEditor& e = OpenWith("gisdata/NMT/slaskie.txt");
  ASSERT_NE(e.mmImportujNMT1, nullptr);
  EXPECT_EQ(e.mmImportujNMT1->text(), QString::fromUtf8("Importuj punkty NMT-100 w cały obszar ekranu"));
  e.mmImportujNMT1->trigger();
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(fs::absolute(starts_[0]), root_.path() / "gisdata" / "NMT" / "slaskie.txt");
  const std::vector<VsfRecord*> made = Records(NmtPoint);
  ASSERT_FALSE(made.empty());
  const editor::ScreenWindow shown = e.ShownWindow();
  for (VsfRecord* r : made) {
    EXPECT_TRUE(shown.Holds(r->Control1()));
    EXPECT_EQ(store::RecordMark(r), 1);
  }
  EXPECT_TRUE(e.WarstwaItems[7]->isChecked());
  EXPECT_EQ(e.WarstwaItems[7]->text(), plat::QStringFromCp1250("Powierzchnia terenu"));

  // A cancelled dialog ends the command without a message.
  const size_t asked = asker_.Questions().size();
  e.OpenDialogNMT = [](const std::string&) { return std::string(); };
  e.mmImportujNMT4->trigger();
  EXPECT_EQ(Records(NmtPoint).size(), made.size());
  EXPECT_EQ(asker_.Questions().size(), asked);
}

// The gradeline import needs the profile window opened on the chosen gradeline: its marks say
// which cross sections are this gradeline's. Without it (nothing chosen in the path list, as
// after "Przelicz niweletę") marks left by an earlier opening are never used.
TEST_F(TerrainEditor, GradelineImportRefusesWithoutThisGradelinesMarks) {
  TFEditor& e = OpenWith("gisdata/NMT/slaskie.txt");
  const std::vector<VsfRecord*> grade = Records(store::IsLevelLine), sections = Records(store::IsCrossSection);
  ASSERT_FALSE(grade.empty());
  ASSERT_FALSE(sections.empty());

  e.ShowSelection(nullptr);
  e.mmImportujNMT3->trigger();
  ASSERT_FALSE(asker_.Questions().empty());
  EXPECT_EQ(asker_.Questions().back().text, "Nie została wskazana niweleta"_cp);
  EXPECT_EQ(asker_.Questions().back().caption, "Wczytanie NMT dla niwelety");

  e.ShowSelection(grade[0]);
  e.CoBoPaths->clear();
  for (VsfRecord* s : sections) s->flags |= 8;  // stale marks of an earlier opening
  const size_t asked = asker_.Questions().size();
  e.mmImportujNMT3->trigger();
  EXPECT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_TRUE(Records(NmtPoint).empty());
  EXPECT_TRUE(starts_.empty());

  // With the path chosen the window opens hidden, marks the gradeline's sections and the
  // points near them come in.
  e.ShowSelection(grade[0]);
  ASSERT_GE(e.CoBoPaths->currentIndex(), 0);
  e.mmImportujNMT3->trigger();
  ASSERT_NE(FProfile, nullptr);
  EXPECT_FALSE(FProfile->isVisible());
  const std::vector<VsfRecord*> made = Records(NmtPoint);
  ASSERT_FALSE(made.empty());
  for (VsfRecord* r : made) {
    bool near = false;
    for (VsfRecord* s : sections) near |= store::PointDistance2D(s->Control2(), r->Control1()) < 2457600;
    EXPECT_TRUE(near);
  }
}

TEST_F(TerrainEditor, OsmCorrectionCountsTheMovedEnds) {
  TFEditor& e = OpenWith("gisdata/NMT/gdyniaosm.txt");
  e.PoprawkocedanymiOSM1->trigger();
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(fs::absolute(starts_[0]), root_.path() / "gisdata" / "NMT" / "gdyniaosm.txt");
  const std::string caption = plat::Cp1250FromQString(e.windowTitle());
  ASSERT_EQ(caption.rfind("Zmienionych punktów: "_cp, 0), 0u) << caption;
  EXPECT_GT(std::stoi(caption.substr(std::string("Zmienionych punktów: "_cp).size())), 0);
}

TEST_F(TerrainEditor, KmlPointsAndThinning) {
  TFEditor& e = OpenWith("gisdata/NMT/punkty_kml.txt");
  e.BuAddKML->click();
  EXPECT_EQ(Records(KmlPoint).size(), 3u);
  EXPECT_TRUE(asker_.Questions().empty());

  testing_support::WriteFile(root_.path() / "bad.txt", "<LineString><coordinates>18.5,54.5,1 x,1,1\n");
  e.OpenDialogNMT = [this](const std::string& start) {
    starts_.push_back(start);
    return (root_.path() / "bad.txt").string();
  };
  e.BuAddKML->click();
  EXPECT_EQ(Records(KmlPoint).size(), 4u);  // the point before the error stays
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(asker_.Questions().back().caption, "Nie wykonano");

  // The thinning starts from the last file and writes beside the GIS data.
  e.OpenDialogNMT = [this](const std::string& start) {
    starts_.push_back(start);
    return (root_.path() / "gisdata" / "NMT" / "slaskie.txt").string();
  };
  e.ButtonNMT->click();
  EXPECT_EQ(starts_.back(), (root_.path() / "bad.txt").string());
  const std::string thinned = testing_support::ReadFile(root_.path() / "gisdata" / "odsiane4.txt");
  EXPECT_FALSE(thinned.empty());
  EXPECT_LT(thinned.size(), testing_support::ReadFile(root_.path() / "gisdata" / "NMT" / "slaskie.txt").size() + 1);
}
