// The geometry tools through the editor window, offscreen: the buttons and menu items on stores
// made by StoreBuilder, the marks drawn over the picture until the next repaint, and every result
// saved and read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "editor/Arcs.h"
#include "GeometryWindowFixture.h"
#include "editor/Feditor.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Storewide.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::StorePoint;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

class GeometryWindow : public editor_test::GeometryWindowFixture {
 protected:
  // Centres the view on a world point (metres) at 2 m a pixel and repaints.
  void Look(double xm, double ym) {
    editor->View.ViewCentreX = M(xm);
    editor->View.ViewCentreY = M(ym);
    editor->SetZoom(13);
    editor->DrawMap();
  }
  QRgb PixelAt(double x, double y) {
    editor->View.UpdateDrawCentre();
    const auto p = editor->View.WorldToScreen(int64_t(std::floor(x + 0.5)), int64_t(std::floor(y + 0.5)));
    return editor->Image1->Picture.pixel(p.x, p.y);
  }
  // The store saved and read back: the slot's bytes as the file holds them.
  std::string Reloaded(const VsfRecord* r) {
    const int slot = store::SlotOf(r);
    const std::filesystem::path file = dir.path() / "saved.vsf";
    EXPECT_TRUE(editor->Store.SaveToFile(file));
    store::CurrentStoreScope scope;
    store::BinManager again;
    EXPECT_EQ(again.LoadFromFile(file), store::VsfLoad::Loaded);
    return std::string(reinterpret_cast<const char*>(again.SlotAt(slot)->Bytes()), store::kSlotBytes);
  }
  static std::string Bytes(const VsfRecord* r) {
    return std::string(reinterpret_cast<const char*>(r->Bytes()), store::kSlotBytes);
  }
  QAction* Item(const char* name) { return editor->findChild<QAction*>(name); }
};

constexpr QRgb kGreen = 0xFF008000u;

TEST_F(GeometryWindow, Arc190MarksTheConstructionUntilTheNextRepaint) {
  testing_support::StoreBuilder b(editor->Store);
  VsfRecord* A = b.Straight(P(-500, 0), P(-50, 0));
  VsfRecord* sel = b.Arc(P(-50, 0), P(0, 50), M(50), true);
  VsfRecord* B = b.Straight(P(0, 50), P(0, 500));
  b.Chain({A, sel, B});
  editor->ShowSelection(sel);
  Look(-100, 100);
  ASSERT_NE(PixelAt(0, 0), kGreen);
  editor->BuArch190->click();
  EXPECT_EQ(sel->offset.Get(), 1556480);
  EXPECT_NEAR(double(sel->points[0].x) / 8192, -190, 0.05);
  EXPECT_NEAR(double(sel->points[3].y) / 8192, 190, 0.05);
  EXPECT_NEAR(editor->ArcParams, 0, 1e-6);
  // The vertex's dot stands over the finished picture and is gone at the next repaint.
  EXPECT_EQ(PixelAt(0, 0), kGreen);
  editor->DrawMap();
  EXPECT_NE(PixelAt(0, 0), kGreen);
  EXPECT_EQ(Reloaded(sel), Bytes(sel));

  // The menu item gives the same arc.
  const std::string once = Bytes(sel);
  Item("mmLuk190m")->trigger();
  EXPECT_EQ(Bytes(sel), once);
}

TEST_F(GeometryWindow, AnyRadiusFromTheFieldAnd500mWhenEmpty) {
  testing_support::StoreBuilder b(editor->Store);
  VsfRecord* A = b.Straight(P(-900, 0), P(-50, 0));
  VsfRecord* sel = b.Arc(P(-50, 0), P(0, 50), M(50), true);
  VsfRecord* B = b.Straight(P(0, 50), P(0, 900));
  b.Chain({A, sel, B});
  editor->ShowSelection(sel);
  editor->EditArch->setText("");
  editor->BuArchAny->click();
  EXPECT_EQ(sel->offset.Get(), 4096000);
  editor->EditArch->setText("300");
  editor->BuArchAny->click();
  EXPECT_EQ(sel->offset.Get(), 2457600);
}

TEST_F(GeometryWindow, SegmentToolsFromTheButtonsAndMenus) {
  testing_support::StoreBuilder b(editor->Store);
  std::vector<VsfRecord*> run;
  double x = 0;
  for (double length : {10, 20, 30, 40, 50}) {
    run.push_back(b.Straight(P(x, 0), P(x + length, 0)));
    x += length;
  }
  b.Chain(run);
  VsfRecord* longTrack = b.Straight(P(0, 100), P(1000, 100));
  editor->ShowSelection(run[2]);
  Look(75, 0);
  editor->BuEqual->click();
  for (size_t i = 0; i < run.size(); ++i)
    EXPECT_NEAR(double(run[i]->points[3].x) / 8192, 30.0 * double(i + 1), 0.001);
  EXPECT_EQ(Reloaded(run[1]), Bytes(run[1]));

  Item("mmPodzieldlugie")->trigger();
  EXPECT_NEAR(double(longTrack->points[3].x) / 8192, 250, 0.001);
  EXPECT_EQ(Reloaded(longTrack), Bytes(longTrack));

  // "Napraw" joins a loose end 0.9 m away.
  VsfRecord* loose = b.Straight(P(150.9, 0), P(200, 0));
  editor->ShowSelection(loose);
  editor->BuObjectFix->click();
  EXPECT_EQ(loose->end1Link.Get(), store::IdOfRecord(run[4]) | 1);
  EXPECT_EQ(Reloaded(loose), Bytes(loose));

  // "Test (kompresja promienia)" writes its table into the working folder.
  Item("Test1")->trigger();
  std::ifstream table(dir.path() / "test.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 255);
}

TEST_F(GeometryWindow, DirectionLineDistanceThroughTheGroupsTab) {
  testing_support::StoreBuilder b(editor->Store);
  VsfRecord* line = b.DirectionLine(P(0, 0), P(200, 0));
  VsfRecord* s1 = b.Straight(P(0, 4), P(10, 4));
  VsfRecord* s2 = b.Straight(P(10, 5), P(40, 5));
  b.Chain({s1, s2});
  // Without a direction line both tools refuse with their messages.
  plat::ScriptedAsker ok{plat::AskAnswer::Ok};
  {
    plat::AskerScope scope(&ok);
    editor->BuDistanceClick();
    editor->BuBaseDistClick();
  }
  EXPECT_EQ(editor->Paint.DirectionLine, nullptr);

  editor->ShowSelection(line);
  editor->BuDirection->click();
  EXPECT_EQ(editor->Paint.DirectionLine, line);
  EXPECT_EQ(editor->Paint.Selected, nullptr);
  store::SetRecordMark(s1, 2), store::SetRecordMark(s2, 2);
  editor->BuDistance->click();
  EXPECT_EQ(editor->EditDist->text().toStdString(), "4.75");
  editor->EditDist->setText("3");
  editor->BuBaseDist->click();
  EXPECT_NEAR(std::fabs(double(s2->points[3].y)) / 8192, 3, 0.001);
  EXPECT_EQ(Reloaded(s2), Bytes(s2));

  // "0 od kiernk." lays the marked run onto the direction line: both straights, so the joint
  // between them stays closed (moving the first alone would open it, and is refused).
  store::SetRecordMark(s1, 2), store::SetRecordMark(s2, 2);
  editor->ShowSelection(s1);
  editor->Button15->click();
  EXPECT_NEAR(double(s1->points[0].y), 0, 1);
  EXPECT_NEAR(double(s2->points[3].y), 0, 1);
  EXPECT_EQ(Reloaded(s1), Bytes(s1));

  // A distance the field refuses moves nothing: once 1e9 m threw the run 370 km away and an
  // emptied field moved it onto the direction line.
  store::SetRecordMark(s1, 2), store::SetRecordMark(s2, 2);
  const std::string before = Bytes(s2);
  for (const char* text : {"1e9", "", "abc", "-10001"}) {
    plat::ScriptedAsker told{plat::AskAnswer::Ok};
    plat::AskerScope scope(&told);
    store::SetRecordMark(s1, 2), store::SetRecordMark(s2, 2);
    editor->EditDist->setText(text);
    editor->BuBaseDistClick();
    EXPECT_EQ(Bytes(s2), before) << text;
    ASSERT_EQ(told.Questions().size(), 1u) << text;
    EXPECT_NE(told.Questions()[0].text.find("10000"), std::string::npos);
    EXPECT_NE(told.Questions()[0].text.find("Odległość od kierunkowej"_cp), std::string::npos);
  }

  // The 500 m limit of option bit 3.
  store::OptionWords[0] |= 8;
  editor->EditDist->setText("501");
  EXPECT_FALSE(editor->BuBaseDist->isEnabled());
  editor->EditDist->setText("-500");
  EXPECT_TRUE(editor->BuBaseDist->isEnabled());
}

TEST_F(GeometryWindow, MarkerDotUsesThePaintersRounding) {
  Look(0, 0);
  editor->View.UpdateDrawCentre();
  editor->View.ZoomShift = 15;
  const int32_t cx = editor->View.DrawCentreX, cy = editor->View.DrawCentreY;
  editor->DrawMarkerDot(0x0000FF, cy, cx);
  const int sx = editor->View.ScreenCentreX, sy = editor->View.ScreenCentreY;
  EXPECT_EQ(editor->Image1->Picture.pixel(sx, sy), 0xFFFF0000u);
  // 65,536 units (two pixels' worth at shift 15, halved) move the dot by one pixel.
  editor->DrawMap();
  editor->View.ZoomShift = 15;
  editor->DrawMarkerDot(0x0000FF, cy, cx + 65536 * 3);
  EXPECT_EQ(editor->Image1->Picture.pixel(sx + 3 + 2, sy), 0xFFFF0000u);
  EXPECT_NE(editor->Image1->Picture.pixel(sx + 3 - 3, sy), 0xFFFF0000u);
}

TEST_F(GeometryWindow, TransitionCheckWithoutATransitionEnds) {
  testing_support::StoreBuilder b(editor->Store);
  // Curve parameters whose transition length is 0: the nearest-point search has nothing to halve.
  VsfRecord* params = b.CurveParams(P(0, 0), P(50, 0), P(50, 100), P(100, 50), P(10, 0), 0, P(90, 40), 0);
  VsfRecord* arc = b.Arc(P(0, 0), P(100, 50), M(100), true);
  arc->baseLink = store::IdOfRecord(params);
  VsfRecord* point = editor->Store.Allocate(0xA000, 1, false);
  point->count = 1;
  point->nameLink = store::IdOfRecord(arc);
  point->points[1] = P(20, 2);
  editor->Paint.SelectedPoint = point;
  Look(50, 50);
  editor->Button20Click();  // returns: no hang on a division by 0
  arc->offset = 0;
  params->SetU32At(88, uint32_t(M(30)));
  editor->Button20Click();
  SUCCEED();
}

}  // namespace

namespace {

TEST_F(GeometryWindow, ASelfDirectedTrackIsAskedForAndYesAddsADirectionLine) {
  testing_support::StoreBuilder b(editor->Store);
  VsfRecord* track = b.Straight(P(0, 0), P(100, 0));
  editor->ShowSelection(track);
  {
    plat::ScriptedAsker cancel{plat::AskAnswer::Cancel};
    plat::AskerScope scope(&cancel);
    editor->BuDirection->click();
    EXPECT_EQ(cancel.Questions().size(), 1u);
  }
  EXPECT_EQ(editor->Paint.DirectionLine, nullptr);
  {
    plat::ScriptedAsker yes{plat::AskAnswer::Yes};
    plat::AskerScope scope(&yes);
    editor->BuDirection->click();
    EXPECT_EQ(yes.Questions().size(), 1u);
  }
  // Yes: a direction line of its own, along the track, which now hangs on it.
  VsfRecord* line = editor->Paint.DirectionLine;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Layer(), 0x70);
  EXPECT_EQ(store::BaseRecordOf(track), line);
  EXPECT_EQ(track->kind & 0x40, 0);
}

}  // namespace

namespace {

// The window's own checks on every record of damaged stores: no hang, no crash.
TEST_F(GeometryWindow, ChecksAndToolsOnNonsenseStoresEndWell) {
  Look(0, 0);
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const std::string bytes = testing_support::NonsenseStore(seed, 120);
    editor->ShowSelection(nullptr);
    editor->Paint.SelectedPoint = nullptr;
    editor->Paint.DirectionLine = nullptr;
    editor->DirectionPathRecord = nullptr;
    ASSERT_EQ(editor->Store.LoadFromBytes(bytes.data(), bytes.size()), store::VsfLoad::Loaded);
    store::CurrentStore = &editor->Store;
    for (int i = 1; i < editor->Store.SlotCount(); ++i) {
      VsfRecord* r = editor->Store.SlotAt(i);
      if (!r || r->kind == 0) continue;
      editor->Paint.Selected = editor->State.Selected = r;
      editor->Paint.SelectedPoint = r;
      editor->Button20Click();
      editor->Button22Click();
      editor->mmLiniaClick();
      editor->BuArchClick(editor->BuArch300);
      editor->BuDistanceClick();
      editor->Paint.SelectedPoint = nullptr;
    }
  }
  editor->ShowSelection(nullptr);
  editor->Paint.DirectionLine = nullptr;
  editor->DirectionPathRecord = nullptr;
}

}  // namespace
