// The gradeline tools in the editor window: the length report in the caption, refusals under
// "Nie wykonano" with their record selected, the reset's lock, the added cross sections at a
// break, and the profile files written into the root.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <filesystem>
#include <fstream>
#include <sstream>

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
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

// Runs a real editor window over an empty scratch root. Questions go to a scripted asker that
// answers Ok and keeps a list, so refusals can be read back afterwards.
class GradelineWindow : public ::testing::Test {
 protected:
  GradelineWindow() : cwd_(root_.path()), scope_(&asker_) {
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    window_ = std::make_unique<TFEditor>();
    build_ = std::make_unique<testing_support::StoreBuilder>(window_->Store);
  }
  // Teardown order matters: the builder works on the window's store, so it goes before the window.
  // The global cell file is deleted and nulled so that the next test does not start with a
  // dangling pointer.
  ~GradelineWindow() override {
    build_.reset();
    window_.reset();
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
    ProgramIni.reset();
  }
  // Builds a cross section as a straight line across the track, from y = 3 down to y = -4 at the
  // given x. The chainage is in millimetres: 1000000 is reported as 1km.
  VsfRecord* Section(double x, int32_t chainage, uint16_t kind) {
    VsfRecord* k = window_->Store.Allocate(kind, 1, false);
    k->value = chainage;
    k->End1() = P(x, 3);
    k->Control1() = P(x, 1);
    k->Control2() = P(x, 0);
    k->End2() = P(x, -4);
    // acos(-1) is pi, so the angle is -pi/2, matching the direction from End1 to End2.
    k->angle = float(-std::acos(-1.0) / 2);
    return k;
  }
  void Select(VsfRecord* r) { window_->ShowSelection(r); }
  std::string Caption() const { return plat::Cp1250FromQString(window_->windowTitle()); }
  // Binary mode keeps the \r\n endings for exact comparison; a file that cannot be opened reads as
  // an empty string.
  std::string ReadRootFile(const char* name) {
    std::ifstream in(root_.path() / name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  // Members are initialised in this order: cwd_ needs the path of root_, and scope_ needs a
  // constructed asker_.
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Ok};
  plat::AskerScope scope_;
  std::unique_ptr<TFEditor> window_;
  std::unique_ptr<testing_support::StoreBuilder> build_;
};

}  // namespace

// The chainages span 500 m but the gradeline is drawn 499 m long; 500 / 499 rounds to the 1.002 in
// the caption.
TEST_F(GradelineWindow, TheLengthToolReportsTheErrorInTheCaption) {
  VsfRecord* s = Section(0, 1000000, 0x72C0);
  VsfRecord* e = Section(499, 1500000, 0x72C0);
  auto g = build_->GradeLine({P(0, 0), P(200, 0), P(499, 0)}, 1000000);
  // The low bit of a link picks the record's end: the gradeline starts at end 1 of s and finishes
  // at end 0 of e.
  g[0]->end1Link = store::IdOfRecord(s) | 1;
  g[1]->end2Link = store::IdOfRecord(e);
  g[0]->nameLink = store::IdOfRecord(s);
  s->nameLink = store::IdOfRecord(g[0]);
  e->nameLink = store::IdOfRecord(g[1]);
  build_->Join(s, 1, e, 0);
  Select(e);
  window_->BuPathCalcClick();
  EXPECT_TRUE(asker_.Questions().empty());
  EXPECT_EQ(Caption(), "Błąd pomiędzy 1km oraz 1.5km (0.5km) wynosi 1.002m - oddal poprzeczki XY"_cp);
  EXPECT_EQ(window_->Paint.Selected, g[0]) << "the cross section's gradeline, then the chain's first";
  // The lengths now add up to the chainage span, not the drawn one: 500 m * 8192 units = 4096000.
  EXPECT_NEAR(double(g[0]->length) + g[1]->length, 4096000, 2);
}

TEST_F(GradelineWindow, ARefusalSelectsItsRecordUnderNieWykonano) {
  auto g = build_->GradeLine({P(0, 0), P(100, 0)});
  Select(g[0]);
  window_->BuPathCalcClick();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(asker_.Questions()[0].caption, "Nie wykonano");
  EXPECT_EQ(asker_.Questions()[0].text, std::string("Podłącz od strony 1 poprzeczkę albo niweletę."_cp));
  EXPECT_EQ(window_->Paint.Selected, g[0]);
  // Questions accumulate over the test, so the second refusal is read from the back of the list.
  window_->ShowSelection(nullptr);
  window_->BuPathCalcClick();
  EXPECT_EQ(asker_.Questions().back().text, "Nic nie wybrane.");
}

TEST_F(GradelineWindow, TheResetWaitsForTheLockToOpenAndClosesIt) {
  VsfRecord* k = Section(0, 0, 0x7200);
  Select(k);
  window_->MmoBlokada->setChecked(true);
  // In Qt, setChecked raises no click signal, so the handler is called by hand once the state is
  // set.
  window_->MmoBlokadaClick();
  window_->MmoSectionsResetClick();
  EXPECT_EQ(k->U32At(88), 0u) << "locked: nothing";
  window_->MmoBlokada->setChecked(false);
  window_->MmoBlokadaClick();
  window_->MmoSectionsResetClick();
  // Bytes 90 and 91 are the upper half of the little-endian word at 88, which was still zero while
  // locked.
  EXPECT_EQ(k->I16At(90), -780);
  EXPECT_TRUE(window_->MmoBlokada->isChecked());
}

TEST_F(GradelineWindow, BreaksGetCrossSectionsAddedAroundThem) {
  auto g = build_->GradeLine({P(0, 0), P(300, 0)});
  VsfRecord* p = Section(50, 50000, 0x7200);
  VsfRecord* z = Section(100, 100000, 0x72A0);
  VsfRecord* n = Section(150, 150000, 0x7200);
  z->SetU32At(104, 8192);
  g[0]->nameLink = store::IdOfRecord(p);
  for (VsfRecord* k : {p, z, n}) k->nameLink = store::IdOfRecord(g[0]);
  build_->Join(p, 1, z, 0);
  build_->Join(z, 1, n, 0);
  // Only p carries this pattern, so finding it in the new section shows which neighbour was
  // copied.
  p->SetU32At(88, 0x01234567);
  window_->Dodajpoprzeczki1Click();
  EXPECT_EQ(Caption(), "Poprawionych poprzeczek: 0, dodanych: 2");
  VsfRecord* before = store::NeighbourAtEnd(p);
  ASSERT_TRUE(store::IsCrossSection(before));
  // The new sections stand 2500 mm either side of the break: 100000 - 2500 = 97500 and 100000 +
  // 2500 = 102500.
  EXPECT_EQ(before->value, 97500);
  EXPECT_EQ(before->U32At(88), 0x01234567u) << "a half-form break's new section copies its neighbour";
  EXPECT_EQ(store::NeighbourAtEnd(before), z);
  VsfRecord* after = store::NeighbourAtEnd(z);
  ASSERT_TRUE(store::IsCrossSection(after));
  EXPECT_EQ(after->value, 102500);
}

TEST_F(GradelineWindow, TheProfileFilesGoIntoTheRoot) {
  VsfRecord* a = Section(0, 1000000, 0x72A0);
  VsfRecord* c = Section(20, 1020000, 0x7220);
  build_->Join(a, 1, c, 0);
  store::SetCurveText(a, "x;Z=100.5");
  // The selection is the chain's last section, yet the row comes from a: 1000000 mm is written as
  // 1000 m, with the height taken from its Z= text. c has no such text and adds no row.
  Select(c);
  window_->Zapiszzalecane1Click();
  EXPECT_EQ(ReadRootFile("profil.csv"), "1000,100.5\r\n");
  EXPECT_EQ(Caption(), "Zapisano pozycji: 1");
  Select(a);
  window_->mmZapiszprofil1Click(window_->mmZapiszprofil1);
  // The second export replaces the first under the same name; only the first 13 characters are
  // compared.
  EXPECT_EQ(ReadRootFile("profil.csv").substr(0, 13), "1000,0,0,0,-9");
  // A file that cannot be written is told.
  fs::remove(root_.path() / "profil.csv");
  // A directory holding the file's name makes opening it for writing fail without touching
  // permissions.
  fs::create_directory(root_.path() / "profil.csv");
  window_->mmZapiszprofil1Click(window_->mmZapiszprofil1);
  EXPECT_EQ(asker_.Questions().back().caption, "Nie wykonano");
}
