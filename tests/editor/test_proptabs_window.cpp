// The property dialog's coordinates, arc, maps, gradeline and files pages, used offscreen on the
// sample store as a user would: opened from the editor, each page edited, the store saved and read
// back unchanged.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EditorSample.h"
#include "editor/Feditor.h"
#include "editor/Fproper.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Joints.h"
#include "store/Linktable.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;
using testing_support::M;

namespace {

class PropTabsSample : public editor_test::EditorSampleTest {
 protected:
  ~PropTabsSample() override { store::RepaintNeeded = false; }
  VsfRecord* Find(TFEditor& w, auto pred) {
    for (int n = 1; n < w.Store.SlotCount(); ++n) {
      VsfRecord* r = w.Store.SlotAt(n);
      if (r && r->count >= 1 && pred(r)) return r;
    }
    return nullptr;
  }
  // "Obiekt" > "Własności" (Ctrl+W) on a selection.
  TFProper* Properties(TFEditor& w, VsfRecord* r) {
    w.ShowSelection(r);
    for (QAction* a : w.findChildren<QAction*>())
      if (a->objectName() == "mmWlasnosci") a->trigger();
    QApplication::processEvents();
    return FProper;
  }
};

}  // namespace

TEST_F(PropTabsSample, EachPageEditedAndTheStoreSavedAndReadBack) {
  TFEditor& w = Open();
  ASSERT_EQ(w.FileName, "przyklad.vsf");
  VsfRecord* grade = Find(w, [](VsfRecord* r) { return r->Layer() == 0x71; });
  VsfRecord* params = Find(w, [](VsfRecord* r) { return r->Layer() == 0x74; });
  VsfRecord* pole = Find(w, [](VsfRecord* r) { return r->kind == 0x2080; });
  VsfRecord* shift = Find(w, [](VsfRecord* r) { return r->kind == 0x2120; });
  ASSERT_TRUE(grade && params && pole && shift);
  VsfRecord* arc = store::RecordById(params->nameLink);
  ASSERT_NE(arc, nullptr);

  // The gradeline: clearances typed and configured along the chain.
  TFProper* p = Properties(w, grade);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->ShownRecord, grade);
  EXPECT_EQ(p->PaCoTypes->currentWidget(), p->TaShPath);
  p->EdPathPostL->setText("17.3");
  EXPECT_EQ(grade->Bytes()[82], 163);
  p->Button18->click();
  EXPECT_EQ(grade->U16At(80), 780);
  p->EdTorow->setText("3");
  EXPECT_EQ(p->EdLewa->text(), "6.8");
  EXPECT_EQ(p->TrBaTorow->value(), 3);
  p->BuUstaw->click();
  VsfRecord* next = store::RecordById(grade->end2Link);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->Bytes()[82], 68);
  EXPECT_EQ(p->EdPathPostL->text(), "6.8");

  // The arc: "Otwórz parametry łuku" on the curved segment, the cant computed and stored.
  // Stored as typed first: the arc is laid out and its segments name the record.
  p->ShowRecord(params);
  EXPECT_EQ(p->PaCoTypes->currentWidget(), p->TaShArcInfo);
  // A ramp typed longer by a metre: the values as stored would store nothing.
  p->EdRampL0->setText(QString::number(p->EdRampL0->text().toDouble() + 1));
  p->ABuUseEntered->click();
  EXPECT_FALSE(p->isVisible());
  EXPECT_EQ(arc->baseLink & ~0x7Fu, store::IdOfRecord(params));
  p = Properties(w, arc);
  ASSERT_EQ(p->ShownRecord, arc);
  p->BuArcInfo->click();
  ASSERT_EQ(p->ShownRecord, params);
  EXPECT_EQ(p->PaCoTypes->currentWidget(), p->TaShArcInfo);
  EXPECT_EQ(p->EdVmax0->text(), "70");
  EXPECT_EQ(p->EdRampBase->text(), "1500");
  p->EdVmax0->setText("80");
  p->EdVmax1->setText("80");
  p->EdVmin0->setText("60");
  p->EdVmin1->setText("60");
  p->EdAdop1->setText("3");  // would wrap its byte: refused with a message
  p->Button10->click();
  EXPECT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(params->Bytes()[112], 125);
  p->EdAdop1->setText("0.6");
  p->Button10->click();
  EXPECT_EQ(params->Bytes()[112], 145);  // R 300 m, 80 and 60 km/h
  EXPECT_EQ(p->EdRampH0->text(), "145");
  p->ChBoPrzReczna->setChecked(true);
  EXPECT_EQ(params->U16At(116), 0xFFFF);
  EXPECT_FALSE(p->EdRampBase->isVisibleTo(p));
  p->ChBoPrzReczna->setChecked(false);
  EXPECT_EQ(params->U16At(116), 1500);

  // A pole file: its parameters, anchor and holders.
  p->ShowRecord(pole);
  ASSERT_EQ(p->ShownRecord, pole);
  EXPECT_EQ(p->PaCoObject->currentWidget(), p->TaShFile);
  EXPECT_TRUE(p->XGrBoWires->isVisibleTo(p));
  EXPECT_TRUE(p->XEdits[0]->isVisibleTo(p));
  p->XEdits[0]->setText("1200");  // "2081=Szerokość [mm]" or the first row of "208"
  const int tag = p->XEdits[0]->property("Tag").toInt();
  EXPECT_GT(tag, 0);
  p->XRaGrMiddleItems[8]->click();
  EXPECT_EQ(pole->U16At(50) >> 12, 13);
  p->XEdH0->setText("-2.5");
  EXPECT_EQ(pole->I16At(28), -2500);
  EXPECT_TRUE(p->BuPolicz->isEnabled());
  p->BuPolicz->click();
  EXPECT_FALSE(p->BuPolicz->isEnabled());
  EXPECT_TRUE(p->LiBoList->item(0)->text().endsWith(")"));

  // The map-shift record: typed in metres, shown with its button.
  p->ShowRecord(shift);
  EXPECT_TRUE(p->BuMapaPrzelicz->isVisibleTo(p));
  p->XEdits[0]->setText("2.5");
  EXPECT_EQ(shift->I32At(20), 2500);
  p->BuMapaPrzelicz->click();  // the question is answered Cancel: nothing moves
  EXPECT_EQ(shift->I32At(20), 2500);

  // Map tiles along the arc's chain: 5 placeholders a tile, a second marking makes none.
  p->ShowRecord(arc);
  p->PaCoTypes->setCurrentWidget(p->TaShMaps);
  EXPECT_FALSE(p->BuMapList->isEnabled());
  p->CoBoMaps->setCurrentIndex(1);
  EXPECT_TRUE(p->BuMapList->isEnabled());
  p->BuMapList->click();
  EXPECT_TRUE(p->windowTitle().startsWith(QString::fromUtf8("Wygenerowano plików map: ")));
  EXPECT_FALSE(p->windowTitle().endsWith(": 0"));
  p->BuMapList->click();
  EXPECT_TRUE(p->windowTitle().endsWith(": 0"));
  EXPECT_FALSE(fs::is_empty(root_.path() / "gisdata/pl1topo"));

  // The gradeline's points: a height typed into P[0]. The page stays while other records are shown.
  p->ShowRecord(grade);
  p->PaCoTypes->setCurrentWidget(p->TaShPoints);
  QApplication::processEvents();
  EXPECT_EQ(p->StGrP->item(0, 2)->text(), "P[0]");
  p->StGrP->item(3, 2)->setText("101.5");
  EXPECT_EQ(grade->points[0].z, M(101.5));
  p->BuFlat0->click();
  EXPECT_EQ(grade->points[3].z, M(101.5));
  p->ShowRecord(next);
  EXPECT_EQ(p->PaCoTypes->currentWidget(), p->TaShPoints);
  EXPECT_EQ(p->StGrP->item(3, 1)->text(), "101.5");  // "Poprzedni": the previous record's P[3]

  // Saved and read back unchanged.
  ASSERT_TRUE(w.Store.SaveToFile(root_.path() / "saved.vsf"));
  store::CurrentStoreScope scope;
  store::BinManager again;
  ASSERT_EQ(again.LoadFromFile(root_.path() / "saved.vsf"), store::VsfLoad::Loaded);
  ASSERT_EQ(again.SlotCount(), w.Store.SlotCount());
  for (int n = 1; n < again.SlotCount(); ++n)
    EXPECT_EQ(std::memcmp(again.SlotAt(n), w.Store.SlotAt(n), store::kSlotBytes), 0) << n;
}

// "Zapisz wprowadzone dane" and "Przelicz z prędkości i przyspieszenia" lay the arc out again: on
// the sample's arc (no transition curves) any ramp within the field's range keeps it on both
// straights, saved and read back; ticking a transition the chain has no curve for would move the
// arc off them, and is refused with the joint named and nothing stored. Once ramps of 60, 600 and
// 9999 m moved it 1.5 to 134 m off, with no message.
TEST_F(PropTabsSample, ArcTabKeepsTheArcOnItsStraights) {
  TFEditor& w = Open();
  VsfRecord* params = Find(w, [](VsfRecord* r) { return r->Layer() == 0x74; });
  ASSERT_NE(params, nullptr);
  VsfRecord* arc = store::RecordById(params->nameLink);
  ASSERT_NE(arc, nullptr);
  store::CurrentStore = &w.Store;
  const std::vector<store::Joint> joints = store::LinkedJoints(w.Store);
  int atArc = 0;
  for (const store::Joint& j : joints) atArc += j.gap <= store::kTouchUnits && (j.slotA == store::SlotOf(arc) ||
                                                                               j.slotB == store::SlotOf(arc));
  ASSERT_EQ(atArc, 2) << "the arc meets its two straights";
  auto closed = [&] {
    for (const store::Joint& j : joints) {
      const std::optional<double> now = store::JointGap(w.Store, j);
      if (j.gap <= store::kTouchUnits && now && *now > j.gap + store::kJointSlack) return store::DescribeJoint(w.Store, j, *now);
    }
    return std::string();
  };
  for (const char* ramp : {"60", "600", "9999"}) {
    SCOPED_TRACE(ramp);
    TFProper* p = Properties(w, arc);
    ASSERT_NE(p, nullptr);
    p->ShowRecord(params);
    ASSERT_EQ(p->ShownRecord, params);
    p->EdRampL0->setText(ramp);
    p->EdRampL1->setText(ramp);
    p->ABuUseEntered->click();
    EXPECT_FALSE(p->isVisible()) << "stored";
    EXPECT_EQ(params->I32At(88), M(std::stod(ramp)));
    EXPECT_EQ(closed(), "");
    p = Properties(w, arc);
    p->BuArcInfo->click();
    ASSERT_EQ(p->ShownRecord, params) << "the arc names its record once stored";
    p->Button10->click();
    EXPECT_EQ(closed(), "") << "computed from the speeds";
  }
  EXPECT_TRUE(asker_.Questions().empty());
  // Saved and read back: the same joints, every one as closed.
  ASSERT_TRUE(w.Store.SaveToFile(root_.path() / "luk.vsf"));
  {
    store::CurrentStoreScope scope;
    store::BinManager again;
    ASSERT_EQ(again.LoadFromFile(root_.path() / "luk.vsf"), store::VsfLoad::Loaded);
    const std::vector<store::Joint> a = store::LinkedJoints(w.Store), b = store::LinkedJoints(again);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].gap, b[i].gap);
  }

  // A transition at the start, with no transition curve in the chain for it: refused.
  TFProper* p = Properties(w, arc);
  p->BuArcInfo->click();
  ASSERT_EQ(p->ShownRecord, params);
  p->ChBoPrz0->setChecked(true);
  const std::string ticked = testing_support::Bytes(w.Store);
  p->EdRampL0->setText("60");
  p->ABuUseEntered->click();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("nr "), std::string::npos) << asker_.Questions()[0].text;
  EXPECT_TRUE(p->isVisible()) << "the dialog stays for another value";
  EXPECT_EQ(testing_support::Bytes(w.Store), ticked) << "nothing stored";
  EXPECT_EQ(closed(), "");
}

// Junk typed into the gradeline page's numbers stores nothing: a text, a height past the 16-bit
// word, a negative height; leaving the field names it and its range and shows what is stored.
// The configurator and "Ustaw do końca" refuse theirs the same way.
TEST_F(PropTabsSample, TheGradelinePageRefusesJunkAndStoresNothing) {
  TFEditor& w = Open();
  VsfRecord* grade = Find(w, [](VsfRecord* r) { return r->Layer() == 0x71; });
  ASSERT_NE(grade, nullptr);
  TFProper* p = Properties(w, grade);
  ASSERT_NE(p, nullptr);
  p->EdPathGround->setText("0.6");
  ASSERT_EQ(grade->U16At(80), 600);
  const uint8_t left = grade->Bytes()[82], right = grade->Bytes()[83];
  const struct {
    QLineEdit* edit;
    const char* text;
    const char* field;
  } junk[] = {
      {p->EdPathGround, "abc", "Od podtorza do główki szyny [m]\" przyjmuje liczbę od 0 do 65.535"},
      {p->EdPathGround, "100", "Od podtorza do główki szyny [m]\" przyjmuje liczbę od 0 do 65.535"},
      {p->EdPathGround, "-0.78", "Od podtorza do główki szyny [m]\" przyjmuje liczbę od 0 do 65.535"},
      {p->EdPathGround, "", "Od podtorza do główki szyny [m]\" przyjmuje liczbę od 0 do 65.535"},
      {p->EdPathGround, "1e999", "Od podtorza do główki szyny [m]\" przyjmuje liczbę od 0 do 65.535"},
      {p->EdPathPostL, "abc", "Skrajnia lewa [m]\" przyjmuje liczbę od 0 do 63.5"},
      {p->EdPathPostR, "-4.7", "Skrajnia prawa [m]\" przyjmuje liczbę od 0 do 63.5"},
  };
  for (const auto& j : junk) {
    SCOPED_TRACE(std::string(j.text) + " " + j.field);
    const size_t asked = asker_.Questions().size();
    j.edit->setText(j.text);
    EXPECT_EQ(grade->U16At(80), 600);
    EXPECT_EQ(grade->Bytes()[82], left);
    EXPECT_EQ(grade->Bytes()[83], right);
    EXPECT_EQ(asker_.Questions().size(), asked);  // nothing told while typing
    emit j.edit->editingFinished();
    ASSERT_EQ(asker_.Questions().size(), asked + 1);
    EXPECT_NE(asker_.Questions().back().text.find(plat::Cp1250FromUtf8(j.field)), std::string::npos)
        << asker_.Questions().back().text;
    EXPECT_EQ(p->EdPathGround->text(), "0.6");
  }
  // The configurator keeps its result; "Ustaw do końca" with a junk clearance writes nothing.
  p->EdTorow->setText("3");
  const QString configured = p->EdLewa->text();
  p->EdTorow->setText("3x");
  EXPECT_EQ(p->EdLewa->text(), configured);
  EXPECT_EQ(p->TrBaTorow->value(), 3);
  p->EdLewa->setText("abc");
  const size_t asked = asker_.Questions().size();
  p->BuUstaw->click();
  EXPECT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_EQ(grade->Bytes()[82], left);
}

// Junk typed into the files page's parameters and wire holders and into the relative angle stores
// nothing: the field is marked while typing, and leaving it names the field and its range and
// shows what is stored.
TEST_F(PropTabsSample, TheFilesPageAndTheRelativeAngleRefuseJunk) {
  TFEditor& w = Open();
  VsfRecord* pole = Find(w, [](VsfRecord* r) { return r->kind == 0x2080; });
  ASSERT_NE(pole, nullptr);
  testing_support::StoreBuilder b{w.Store};
  VsfRecord* base = b.DirectionLine(testing_support::P(0, 0), testing_support::P(0, 100));
  VsfRecord* dir = b.DirectionLine(testing_support::P(10, 0), testing_support::P(10, 100));
  dir->baseLink = store::IdOfRecord(base);
  TFProper* p = Properties(w, pole);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->ShownRecord, pole);
  p->XEdH0->setText("-2.5");
  p->XEdits[0]->setText("1200");
  const std::vector<uint8_t> poleBytes(pole->Bytes(), pole->Bytes() + store::kSlotBytes);
  const std::string caption = plat::Cp1250FromQString(p->XLabels[0]->text());
  const struct {
    QLineEdit* TFProper::*edit;
    const char* text;
    std::string field;
  } junk[] = {
      {&TFProper::XEdH0, "abc", "\"H0\" przyjmuje liczbę od -32.768 do 32.767"},
      {&TFProper::XEdH0, "1e999", "\"H0\" przyjmuje liczbę od -32.768 do 32.767"},
      {&TFProper::XEdV1, "", "\"V1\" przyjmuje liczbę od -32.768 do 32.767"},
      {&TFProper::XEdT1, "6O", "\"T1\" przyjmuje liczbę od -32.768 do 32.767"},
      {&TFProper::XEdT0, "40", "\"T0\" przyjmuje liczbę od -32.768 do 32.767"},
  };
  auto refused = [&](QLineEdit* e, const char* text, const std::string& field, const std::string& stored,
                     VsfRecord* r, const std::vector<uint8_t>& bytes) {
    SCOPED_TRACE(std::string(text) + " " + field);
    const size_t asked = asker_.Questions().size();
    e->setText(text);
    EXPECT_EQ(std::vector<uint8_t>(r->Bytes(), r->Bytes() + store::kSlotBytes), bytes);
    EXPECT_TRUE(e->property("Refused").toBool());
    EXPECT_EQ(asker_.Questions().size(), asked);  // nothing told while typing
    emit e->editingFinished();
    ASSERT_EQ(asker_.Questions().size(), asked + 1);
    EXPECT_NE(asker_.Questions().back().text.find(plat::Cp1250FromUtf8(field)), std::string::npos)
        << asker_.Questions().back().text;
    EXPECT_EQ(e->text().toStdString(), stored);
    EXPECT_FALSE(e->property("Refused").toBool());
  };
  for (const auto& j : junk) refused(p->*j.edit, j.text, j.field, (p->*j.edit)->text().toStdString(), pole, poleBytes);
  for (const char* text : {"abc", "nan", "", "1e999", "12x", "99999999999"})
    refused(p->XEdits[0], text, "\"" + plat::Utf8FromCp1250(caption) + "\" przyjmuje", "1200", pole, poleBytes);

  p->ShowRecord(dir);
  ASSERT_EQ(p->ShownRecord, dir);
  p->PaCoTypes->setCurrentWidget(p->TaShPoints);
  p->EdAnglePlus->setText("30");
  EXPECT_EQ(p->EdAnglePlusSkos->text(), "1.73205");
  const std::vector<uint8_t> dirBytes(dir->Bytes(), dir->Bytes() + store::kSlotBytes);
  for (const char* text : {"abc", "1e999", "nan", "", "6O", "181"})
    refused(p->EdAnglePlus, text, "\"Kąt względny [°]\" przyjmuje liczbę od -180 do 180", "30", dir, dirBytes);
  refused(p->EdAnglePlusSkos, "x1", "\"Skos (ctg)\" przyjmuje liczbę od -10000 do 10000", "1.73205", dir, dirBytes);
}
