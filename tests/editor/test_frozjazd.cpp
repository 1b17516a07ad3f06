// The turnout template editor: the list with usage counts, the grids, the generator's figures,
// bending names, the ".ADD" file names, and the window on damaged templates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "canvas/Qtcanvas.h"
#include "editor/Frozjazd.h"
#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Switches.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WindowTexts.h"

using namespace plat::literals;
using store::VsfRecord;
using testing_support::P;

namespace {

// A store template copied from a built-in, with its scale.
VsfRecord* StoreTemplate(store::BinManager& s, int32_t code, int32_t scale, const std::string& name) {
  // Two slots, because the copy below brings the second track's record at t + 1 along with the
  // first.
  VsfRecord* t = s.Allocate(0x7791, 2, false);
  std::memcpy(static_cast<void*>(t), store::TurnoutTemplateByCode(code), 2 * store::kSlotBytes);
  // Scale and name go in after the copy, which overwrites both slots and would wipe anything set
  // earlier.
  t->value = scale;
  store::SetCurveText(t, name);
  return t;
}

}  // namespace

TEST(TurnoutTemplateList, BuiltInsThenStoreTemplatesWithCounts) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* mine = StoreTemplate(s, -25890, 1000000, "moj");
  // Scale 1000 falls just short of the 1001 the list asks for, so this one is left out and the
  // total stays 15 + 1 = 16.
  StoreTemplate(s, -25890, 1000, "za maly");
  VsfRecord* t1 = b.Turnout(6, P(0, 0), 0, false);
  VsfRecord* t2 = b.Turnout(6, P(0, 10), 0, false);
  // This turnout gets no link to "moj", so it is the single use counted for the built-in -25890
  // below.
  b.Turnout(6, P(0, 20), 0, false);
  (t1 + 1)->SetU32At(108, store::IdOfRecord(mine));
  (t2 + 1)->SetU32At(108, store::IdOfRecord(mine));
  const auto lines = editor::ListTurnoutTemplates(s);
  ASSERT_EQ(lines.size(), 16u) << "15 built-ins and one store template of scale 1001 or more";
  EXPECT_EQ(lines[0].name, "Rk 190-1:9");
  EXPECT_EQ(lines[3].value, -25890);
  EXPECT_EQ(lines[3].uses, 1);
  EXPECT_EQ(lines[15].name, "moj");
  EXPECT_EQ(lines[15].uses, 2);
  EXPECT_EQ(lines[15].Text(), "moj (2)");
  // The two lowest bits are set on purpose: the count has to ignore them and still match both
  // links to the record.
  EXPECT_EQ(editor::CountTemplateUses(s, int32_t(store::IdOfRecord(mine)) | 3), 2);
}

TEST(TurnoutTemplateCells, SkewsAndErrors) {
  const editor::TemplateCells rz = editor::DescribeTemplate(store::TurnoutTemplateByCode(-25890));
  EXPECT_EQ(rz.scale, "1000000");
  // Rows run X, Y, Z of track 1, then X, Y, Z of track 2, and columns are the four points. Row 3,
  // column 3 is therefore track 2's end X: 27036380 / 1000000 = 27.03638.
  EXPECT_EQ(rz.points[3][3], "27.03638");
  EXPECT_EQ(rz.tracks[0][1], "ERROR") << "a straight track 1 has no skew";
  EXPECT_EQ(rz.tracks[1][0], "190");
  EXPECT_EQ(rz.tracks[1][3], "40");
  // Skew is the run along X divided by the rise along Y: 7817679 / 868631 = 9, the 1:9 of the
  // name. With no rise there is nothing to divide by, hence ERROR for the straight track above.
  EXPECT_NEAR(std::stod(rz.tracks[1][1]), (27036380.0 - 19218701) / (1834820 - 966189), 1e-6);
}

TEST(TurnoutTemplateGenerator, FiguresOfTheGenerator) {
  store::BinManager s;
  VsfRecord* t = StoreTemplate(s, -28624, 1000000, "gen");
  editor::GeneratorInput in;  // 1248, 14312, 10910, 14312, 190 m, 6.6
  ASSERT_EQ(editor::GenerateTemplate(t, in), "");
  // The lengths are entered in millimetres and stored at 1000000 units to the metre, so 1248
  // becomes 1248000 and the end is (14312 + 10910) * 1000 = 25222000.
  EXPECT_EQ(t->points[0].x, 1248000);
  EXPECT_EQ(t->points[3].x, 25222000);
  // The handles of the straight route sit at its thirds: 1.248 + 23.974 / 3 = 9.2393, and one more
  // third gives 17.2307.
  EXPECT_NEAR(t->points[1].x / 1e6, 9.2393, 1e-4);
  EXPECT_NEAR(t->points[2].x / 1e6, 17.2307, 1e-4);
  const double alpha = std::atan(1 / 6.6);
  // The side route ends 14.312 m beyond the point where the two routes' lines cross, itself 14.312
  // m along the straight one, turned by the skew angle.
  EXPECT_NEAR((t + 1)->points[3].x / 1e6, 14.312 + 14.312 * std::cos(alpha), 1e-5);
  EXPECT_NEAR((t + 1)->points[3].y / 1e6, 14.312 * std::sin(alpha), 1e-5);
  EXPECT_EQ((t + 1)->offset, 190 * 8192);
  // NaN needs its own case, since a plain "r <= 0" test is false for it and would let it through.
  for (double r : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
    in.radiusM = r;
    const VsfRecord before = *t;
    EXPECT_NE(editor::GenerateTemplate(t, in), "") << r;
    EXPECT_EQ(std::memcmp(&before, t, sizeof before), 0) << "a refused generation changes nothing";
  }
}

TEST(TurnoutTemplateNames, BendingAndFileNames) {
  // The sign of the radius picks the letter, d for negative and j for positive, while the digits
  // after R carry no sign. The next case shows an old radius being replaced, not appended to.
  EXPECT_EQ(editor::BentName("Rłj 190-1:9-R"_cp.data(), -300), std::string("Rłd 190-1:9-R300"_cp));
  EXPECT_EQ(editor::BentName("Rłd 190-1:9-R300"_cp.data(), 500), std::string("Rłj 190-1:9-R500"_cp));
  // An "Rz" name becomes "Rłj" with an open "-R", ready for BentName to add the radius. Other
  // names, as the next line shows, get the prefix "ł." and lose a trailing use count such as "
  // (3)".
  EXPECT_EQ(editor::BentCopyName("Rz 190-1:9"), std::string("Rłj 190-1:9-R"_cp));
  EXPECT_EQ(editor::BentCopyName("Rk 190-1:9 (3)"), std::string("ł.Rk 190-1:9"_cp));
  EXPECT_EQ(editor::TemplateAddFileName("Rz 190-1:9"), "Rz_190-1_9.ADD");
  // Each dot, slash and backslash turns into one underscore, so "../" gives three and the name
  // cannot lead out of the folder.
  EXPECT_EQ(editor::TemplateAddFileName("../x\\y/z"), "___x_y_z.ADD");
  EXPECT_EQ(editor::TemplateAddFileName("Rłs"_cp.data()), std::string("Rłs.ADD"_cp));
  EXPECT_EQ(editor::TemplateAddFileName(""), "_.ADD");
}

TEST(TurnoutTemplateBending, BendsACopyOnItsBuiltInBase) {
  store::BinManager s;
  VsfRecord* t = StoreTemplate(s, -25890, 1000000, "Rłj 190-1:9-R"_cp.data());
  (t + 1)->SetU32At(108, uint32_t(-25890));
  // Bending finds its base through word 108 of the second slot, which is why that word is set
  // first and why -1 there makes the same call fail further down.
  ASSERT_TRUE(editor::BendTemplate(t, 300));
  EXPECT_EQ(t->kind & 7, 2);
  EXPECT_EQ(t->offset, 300 * 8192);
  // Both tangents keep half of the 27.138 m length, so half the turn is atan(13.569 / 300). That
  // puts the end near X 27.083 m, Y 1.225 m.
  const double u = 27.138, phi = 2 * std::atan2(u / 2, 300.0);
  EXPECT_NEAR(t->points[3].x / 1e6, 300 * std::sin(phi), 1e-5);
  EXPECT_NEAR(t->points[3].y / 1e6, 300 * (1 - std::cos(phi)), 1e-5);
  (t + 1)->SetU32At(108, uint32_t(-1));
  EXPECT_FALSE(editor::BendTemplate(t, 300)) << "no built-in base";
}

TEST(TurnoutTemplateDrawing, DamagedTemplatesDrawNothingWrong) {
  QImage picture(625, 137, QImage::Format_RGB32);
  canvas::QtCanvas c(picture);
  store::BinManager s;
  VsfRecord* t = StoreTemplate(s, -25890, 1000000, "x");
  EXPECT_EQ(editor::DrawTemplate(c, store::TurnoutTemplateByCode(-8800), 0xC0C0C0), 2);
  EXPECT_EQ(editor::DrawTemplate(c, t, 0xC0C0C0), 1);
  t->value = 0;
  EXPECT_EQ(editor::DrawTemplate(c, t, 0xC0C0C0), 0);
  // No result is checked here: the call has to come back even though the scale it would divide by
  // is zero.
  editor::DescribeTemplate(t);
  // The scale is made good again so that the extreme coordinate alone accounts for the next 0.
  t->value = 1000000;
  t->points[3].x = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(editor::DrawTemplate(c, t, 0xC0C0C0), 0);
  t->SetF32At(76, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(editor::DescribeTemplate(t).tracks[0][6], "ERROR");
  editor::DrawTemplate(c, nullptr, 0);
}

TEST(TurnoutTemplateWindow, CopyGenerateSaveAndWriteAdd) {
  testing_support::ScratchDir dir;
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* used = StoreTemplate(s, -25890, 1000000, "uzywany");
  VsfRecord* t1 = b.Turnout(6, P(0, 0), 0, false);
  VsfRecord* t2 = b.Turnout(6, P(0, 10), 0, false);
  (t1 + 1)->SetU32At(108, store::IdOfRecord(used));
  (t2 + 1)->SetU32At(108, store::IdOfRecord(used));
  store::EditorState state;
  // The global is about to point at a local object, so the old pointer is kept and put back at the
  // end of the test.
  store::EditorState* savedState = store::CurrentEditorState;
  store::CurrentEditorState = &state;
  // This turnout keeps its built-in template, and being the locate target it decides which row
  // FillTemplates selects.
  state.LocateTarget = b.Turnout(6, P(0, 20), 0, false);

  TFRozjazd w;
  w.Bin = &s;
  w.DataFolder = dir.path();
  w.FillTemplates();
  ASSERT_GE(w.LiBoSzablony->currentRow(), 0);
  EXPECT_EQ(w.ShownValue, -25890) << "the turnout's template is preselected";
  EXPECT_EQ(w.EdNazwa->text(), "Rz 190-1:9");
  EXPECT_FALSE(w.BuZapisz->isEnabled()) << "a built-in is not saved in place";

  w.BuKopiujClick();
  // A positive ShownValue is the id of a store record, a negative one a built-in's code, so the
  // sign shows that the copy is now selected.
  ASSERT_GT(w.ShownValue, 0);
  VsfRecord* copy = s.RecordAt(uint32_t(w.ShownValue));
  EXPECT_EQ(store::GetCurveText(copy), "k.Rz 190-1:9");
  EXPECT_EQ(store::GetObjectText(copy), "k.Rz 190-1:9");
  EXPECT_EQ((copy + 1)->I32At(108), -25890) << "the copy names the template it came from";
  EXPECT_TRUE(w.BuZapisz->isEnabled());
  EXPECT_TRUE(w.BuUsun->isEnabled());

  w.Button2Click();
  EXPECT_EQ(copy->points[3].x, 25222000);
  EXPECT_EQ(w.StGrP->item(0, 3)->text(), "25.222");
  w.EdNazwa->setText("Rz 190-1:9");
  w.StGrTory->item(1, 3)->setText("60");
  w.BuZapiszClick(false);
  EXPECT_EQ(store::GetCurveText(copy), "Rz 190-1:9");
  // Grid row 1 is track 2, whose limit lives in the second slot.
  EXPECT_EQ(store::ReadCompactLimit(copy + 1), 60);
  // A cell that is no number of its range saves nothing and names its row and column; so does
  // the radius cell "Łukowanie" reads.
  std::vector<std::string> told;
  w.Report = [&](const std::string& text) { told.push_back(text); };
  // Taken after the good save, over both slots, so a junk cell that slipped into either track
  // would show.
  const std::vector<uint8_t> saved(copy->Bytes(), copy->Bytes() + 2 * store::kSlotBytes);
  // The texts cover a word, an overflow, an empty cell, a letter O after a digit, NaN and a
  // negative value. Each names the caption its refusal must quote, in UTF-8, converted to code
  // page 1250 before comparing.
  const struct {
    QTableWidget* TFRozjazd::*grid;
    int row, column;
    const char* text;
    const char* named;
  } junk[] = {
      {&TFRozjazd::StGrP, 0, 3, "abc", "T1:X (wzdłuż) P[3]"},  {&TFRozjazd::StGrP, 4, 1, "1e999", "T2:Y (w lewo) P[1]"},
      {&TFRozjazd::StGrP, 2, 0, "", "T1:Z (w górę) P[0]"},      {&TFRozjazd::StGrTory, 1, 3, "6O", "Tor 2 V.max [km/h]"},
      {&TFRozjazd::StGrTory, 0, 0, "nan", "Tor 1 Promień [m]"}, {&TFRozjazd::StGrTory, 1, 4, "-1", "Tor 2 Pkt śr. [m]"},
  };
  for (const auto& j : junk) {
    QTableWidgetItem* cell = (w.*j.grid)->item(j.row, j.column);
    // The good text is put back after each case, so the next refusal can come from its own cell
    // alone.
    const QString before = cell->text();
    cell->setText(j.text);
    told.clear();
    w.BuZapiszClick(false);
    // Messages from saving are still in the list, so the check below covers both buttons.
    if (j.grid == &TFRozjazd::StGrTory && j.row == 0 && j.column == 0) w.BuLukowanieClick();
    ASSERT_FALSE(told.empty()) << j.text;
    for (const std::string& t : told)
      EXPECT_NE(t.find(std::string("Pole \"") + plat::Cp1250FromUtf8(j.named) + "\" przyjmuje"), std::string::npos) << t;
    EXPECT_EQ(std::vector<uint8_t>(copy->Bytes(), copy->Bytes() + 2 * store::kSlotBytes), saved) << j.text;
    cell->setText(before);
  }
  w.Button1Click();
  EXPECT_EQ(w.windowTitle(), "Zapisano plik Rz_190-1_9.ADD");
  // The file holds the template's bytes exactly as they lie in the store, with no header before
  // them.
  std::string bytes = testing_support::ReadFile(dir.path() / "Rz_190-1_9.ADD");
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(std::memcmp(bytes.data(), copy, 256), 0);

  // A template used by two turnouts offers no bending and is saved, not removed.
  w.ShownValue = int32_t(store::IdOfRecord(used));
  // The locate target still uses the built-in, yet a ShownValue set beforehand must win over it
  // when the list is refilled.
  w.FillTemplates();
  EXPECT_EQ(w.ShownValue, int32_t(store::IdOfRecord(used)));
  EXPECT_FALSE(w.BuUsun->isEnabled());
  // The window is never shown, so isVisible() would be false for any button; isVisibleTo asks
  // whether it would appear along with the window.
  EXPECT_FALSE(w.BuLukowanie->isVisibleTo(&w));
  w.BuZapiszClick(true);
  EXPECT_EQ(used->Layer(), 0x77) << "still used: kept";
  store::CurrentEditorState = savedState;
}

// The headers of the point and track tables read as written, not as UTF-8 misread.
TEST(TurnoutTemplateWindow, NoCaptionIsMisreadFromAnotherCodePage) {
  // No store is attached, so the texts examined are those the window sets up by itself.
  TFRozjazd w;
  for (const QString& text : testing_support::ShownTexts(&w))
    EXPECT_FALSE(testing_support::LooksMisread(text)) << text.toStdString();
}
