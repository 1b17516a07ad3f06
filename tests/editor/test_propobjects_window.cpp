// The four object pages of the property window, headless, on the sample store: a cross section,
// the signal and a two-slot pole edited through their controls; the records checked field by
// field; questions answered by a scripted asker; saving and reading back gives the same bytes.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "EditorSample.h"
#include "editor/Feditor.h"
#include "editor/Fpoprzek.h"
#include "editor/Fproper.h"
#include "editor/Fkatalog.h"
#include "editor/Fproperobjects.h"
#include "editor/Frozjazd.h"
#include "editor/Propobjects.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Objects.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;
using testing_support::M;

namespace {

class ObjectPages : public ::testing::Test {
 protected:
  ObjectPages() : scope_(&asker_) {
    EXPECT_EQ(bin_.LoadFromFile(testing_support::SourceDir() / "sample/vsfdata/przyklad.vsf"),
              store::VsfLoad::Loaded);
    store::CurrentStore = &bin_;
    for (const char* title : {"Poprzeczka", "Trójkąty", "Punktowy", "Mocowania drutu"}) {
      auto* page = new QWidget(&tabs_);
      tabs_.addTab(page, QString::fromUtf8(title));
      pages_.push_back(page);
    }
    TProperObjectHost host;
    host.FillingFlag = &filling_;
    host.ShowAgain = [this] { ++shownAgain_, tabsOf_->Fill(tabsOf_->Shown); };
    host.CloseDialog = [this] { ++closed_; };
    host.TickFix80 = [this](bool on) { fix80_ = on; };
    host.ListedRecords = [this] { return listed_; };
    tabsOf_ = new TProperObjectTabs(pages_[0], pages_[1], pages_[2], pages_[3], host);
  }
  ~ObjectPages() override { store::RepaintNeeded = repaint_; }

  VsfRecord* First(uint16_t kind, int slotCount = 1) {
    for (int i = 1; i < bin_.SlotCount(); ++i)
      if (VsfRecord* r = bin_.SlotAt(i); r->kind == kind && r->count == slotCount) return r;
    return nullptr;
  }
  // The sample's two-slot pole with wire holders in both slots (1.5 m high in the first); other
  // two-slot poles of the sample carry no holders there.
  VsfRecord* TwinPole() {
    for (int i = 1; i < bin_.SlotCount(); ++i)
      if (VsfRecord* r = bin_.SlotAt(i); r->kind == 0x8080 && r->count == 2 && r->U16At(112) == 1500)
        return r;
    return nullptr;
  }
  void Show(VsfRecord* r) {
    filling_ = true;
    tabsOf_->ClearLists();
    tabsOf_->Fill(r);
    filling_ = false;
  }

  store::CurrentStoreScope keep_;
  bool repaint_ = store::RepaintNeeded;
  plat::ScriptedAsker asker_;
  plat::AskerScope scope_;
  store::BinManager bin_;
  QTabWidget tabs_;
  std::vector<QWidget*> pages_;
  TProperObjectTabs* tabsOf_ = nullptr;
  bool filling_ = false, fix80_ = false;
  int shownAgain_ = 0, closed_ = 0;
  std::vector<VsfRecord*> listed_;
};

TEST_F(ObjectPages, ACrossSectionIsEditedThroughItsPage) {
  VsfRecord* k = First(0x7280);
  ASSERT_NE(k, nullptr);
  Show(k);
  EXPECT_EQ(tabsOf_->EdZ->text(), "100");
  EXPECT_GE(tabsOf_->SCoBoPost->count(), 2) << "the sample's mask";
  EXPECT_EQ(tabsOf_->SCoBoPost->currentIndex(), 1);
  EXPECT_GE(tabsOf_->SCoBoFill->count(), 1);
  // The radius of the vertical curve (the section is height-locked).
  tabsOf_->EdA->setText("5000");
  EXPECT_EQ(k->I16At(72), 500);
  tabsOf_->EdZ->setText("100.25");
  EXPECT_EQ(k->Control2().z, M(100.25));
  tabsOf_->Button26->click();
  EXPECT_EQ(tabsOf_->EdSlupek->text(), "0.4");
  EXPECT_EQ(k->Control1().z - k->Control2().z, M(0.4));
  // Junk typed into the post height moves nothing; leaving the field tells it and shows 0.4 again.
  for (const char* junk : {"abc", "1e999", "", "0.9", "6O"}) {
    const size_t asked = asker_.Questions().size();
    tabsOf_->EdSlupek->setText(junk);
    EXPECT_EQ(k->Control1().z - k->Control2().z, M(0.4)) << junk;
    emit tabsOf_->EdSlupek->editingFinished();
    ASSERT_EQ(asker_.Questions().size(), asked + 1) << junk;
    EXPECT_NE(asker_.Questions().back().text.find("przyjmuje liczbę od -0.2 do 0.8"_cp), std::string::npos);
    EXPECT_EQ(tabsOf_->EdSlupek->text(), "0.4");
  }
  // The chainage shift: junk leaves "Dodaj" grey and moves nothing.
  const int32_t chainage = k->value;
  for (const char* junk : {"abc", "nan", "1e999", "12x"}) {
    tabsOf_->EdDodaj->setText(junk);
    EXPECT_FALSE(tabsOf_->BuDodaj->isEnabled()) << junk;
    EXPECT_TRUE(tabsOf_->EdDodaj->property("Refused").toBool()) << junk;
  }
  tabsOf_->EdDodaj->setText("0");
  EXPECT_EQ(k->value, chainage);
  // Place name, then back: the question is asked; Cancel keeps the name.
  const size_t askedBefore = asker_.Questions().size();
  tabsOf_->BuPrzejazd->click();
  EXPECT_EQ(store::GetObjectText(k).find("przejazd;Z=100.25") != std::string::npos, true);
  asker_.Push(plat::AskAnswer::Cancel);
  tabsOf_->TypGroup->button(0)->click();
  EXPECT_EQ(k->kind & 0x24, 0x20);
  asker_.Push(plat::AskAnswer::Ok);
  tabsOf_->TypGroup->button(0)->click();
  EXPECT_EQ(k->kind & 0x24, 0);
  EXPECT_EQ(k->word108, 0u);
  ASSERT_EQ(asker_.Questions().size(), askedBefore + 2);
  // Posts copied along the chain.
  tabsOf_->SlupekGroup->button(2)->click();
  EXPECT_EQ(k->kind & 3, 2);
  tabsOf_->SBuFill->click();
  EXPECT_TRUE(store::RepaintNeeded);
}

TEST_F(ObjectPages, TheSignalAndATwoSlotPoleAreEditedAndSaveTheSame) {
  VsfRecord* sig = First(0x9080);
  ASSERT_NE(sig, nullptr);
  Show(sig);
  EXPECT_FALSE(tabsOf_->RaGrSign->isHidden());
  EXPECT_EQ(tabsOf_->EdSignH->text(), "3");
  ASSERT_GE(tabsOf_->CoBoPosF->count(), 1);
  EXPECT_EQ(tabsOf_->CoBoPosF->currentText(), "sygnaly/w11.inc");
  // "Od Point1" is shown, never stored: a change of it stores nothing, not even the other fields'
  // shown (rounded) values again.
  const std::vector<uint8_t> before(sig->Bytes(), sig->Bytes() + store::kSlotBytes);
  for (const char* junk : {"abc", "1e999", "", "7"}) {
    tabsOf_->EdSignP1->setText(junk);
    EXPECT_EQ(std::vector<uint8_t>(sig->Bytes(), sig->Bytes() + store::kSlotBytes), before) << junk;
  }
  tabsOf_->EdSignH->setText("3.5");
  EXPECT_EQ(sig->I16At(80), 3500);
  EXPECT_TRUE(fix80_);
  tabsOf_->EdSignH->setText("40");
  EXPECT_EQ(sig->I16At(80), 3500) << "refused";
  EXPECT_FALSE(tabsOf_->LaSignRefusal->text().isEmpty());
  tabsOf_->EdSignH->setText("3.5");
  EXPECT_TRUE(tabsOf_->LaSignRefusal->text().isEmpty());
  tabsOf_->SignGroup->button(5)->click();
  EXPECT_EQ(sig->kind & 7, 5);
  EXPECT_EQ(shownAgain_, 1);

  VsfRecord* twin = TwinPole();
  ASSERT_NE(twin, nullptr);
  listed_ = {twin};
  Show(twin);
  EXPECT_TRUE(tabsOf_->RaGrSign->isHidden());
  EXPECT_EQ(tabsOf_->WEdH0->text(), "1.5");
  tabsOf_->TrBaWires->setValue(1);
  EXPECT_EQ(tabsOf_->HolderPair, 1);
  EXPECT_EQ(tabsOf_->WEdH0->text(), "5.7");
  tabsOf_->WEdV1->setText("6.25");
  EXPECT_EQ(store::BranchSlot(twin)->I16At(122), 6250);
  EXPECT_EQ(twin->I16At(122), 6000) << "pair 0 kept";
  tabsOf_->BuRelNew->click();
  ASSERT_NE(twin->U32At(104), 0u);
  EXPECT_EQ(store::RecordById(twin->U32At(104))->kind, 0x2280);

  const int sigSlot = store::SlotOf(sig);
  testing_support::ScratchDir dir;
  ASSERT_TRUE(bin_.SaveToFile(dir / "edited.vsf"));
  store::BinManager again;
  ASSERT_EQ(again.LoadFromFile(dir / "edited.vsf"), store::VsfLoad::Loaded);
  ASSERT_TRUE(again.SaveToFile(dir / "again.vsf"));
  EXPECT_TRUE(testing_support::ReadFile(dir / "again.vsf") == testing_support::ReadFile(dir / "edited.vsf"));
  EXPECT_EQ(again.SlotAt(sigSlot)->I16At(80), 3500);
}

// In the editor on a copy of the sample: "Własności" (Ctrl+W) on a cross section, the signal and
// the two-slot pole, each page edited; "Zapisz zmiany" writes the next version, which reads back
// with the edited fields and writes back the same bytes.
class ObjectPagesInEditor : public editor_test::EditorSampleTest {
 protected:
  ObjectPagesInEditor() : EditorSampleTest(plat::AskAnswer::Ok) {}
  ~ObjectPagesInEditor() override {
    delete FPoprzek;
    FPoprzek = nullptr;
    store::CurrentStore = nullptr;
    store::RepaintNeeded = repaint_;
  }
  VsfRecord* First(uint16_t kind, int slotCount = 1) {
    for (int i = 1; i < window_->Store.SlotCount(); ++i)
      if (VsfRecord* r = window_->Store.SlotAt(i); r->kind == kind && r->count == slotCount) return r;
    return nullptr;
  }
  // The sample's two-slot pole with wire holders in both slots (1.5 m high in the first); other
  // two-slot poles of the sample carry no holders there.
  VsfRecord* TwinPole() {
    for (int i = 1; i < window_->Store.SlotCount(); ++i)
      if (VsfRecord* r = window_->Store.SlotAt(i);
          r->kind == 0x8080 && r->count == 2 && r->U16At(112) == 1500)
        return r;
    return nullptr;
  }
  void Properties() {
    QAction* action = window_->findChild<QAction*>("mmWlasnosci");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    action->trigger();
    QApplication::processEvents();
    ASSERT_NE(FProper, nullptr);
    ASSERT_NE(FProper->ObjectTabs, nullptr);
  }

  bool repaint_ = store::RepaintNeeded;
};

TEST_F(ObjectPagesInEditor, EditedThroughTheDialogAndSaved) {
  window_ = std::make_unique<TFEditor>();
  window_->resize(900, 700);
  window_->show();
  QApplication::processEvents();
  window_->AskOkCancel = [](std::string_view, std::string_view) { return true; };
  TFEditor& w = *window_;

  // A cross section: its page is the one shown, its height typed locks it.
  w.WarstwaClick(2);
  VsfRecord* k = First(0x7280);
  ASSERT_NE(k, nullptr);
  w.Paint.Selected = k;
  Properties();
  TProperObjectTabs& t = *FProper->ObjectTabs;
  EXPECT_EQ(FProper->PaCoTypes->currentWidget(), FProper->TaShSection);
  EXPECT_EQ(t.Shown, k);
  t.EdZ->setText("100.5");
  EXPECT_EQ(k->Control2().z, M(100.5));
  t.Button27->click();
  EXPECT_EQ(k->Control1().z - k->Control2().z, M(0.6));
  // "Blokada 1" cleared: the section follows its grade line again and shows a rotation.
  FProper->ChBoFix80->click();
  EXPECT_FALSE(k->kind & 0x80);
  EXPECT_EQ(t.EdA->text(), "0");
  t.EdA->setText("-90");
  EXPECT_EQ(k->U16At(72), 2700);
  const std::array<unsigned char, 128> section = [&] {
    std::array<unsigned char, 128> b;
    std::memcpy(b.data(), k, 128);
    return b;
  }();

  // The signal: offset, parameters and type.
  w.WarstwaClick(3);
  VsfRecord* sig = First(0x9080);
  ASSERT_NE(sig, nullptr);
  w.Paint.SelectedPoint = sig;
  Properties();
  EXPECT_EQ(FProper->PaCoTypes->currentWidget(), FProper->TaShSign);
  EXPECT_EQ(t.CoBoPosF->currentText(), "sygnaly/w11.inc");
  t.EdSignH->setText("3.2");
  EXPECT_EQ(sig->I16At(80), 3200);
  EXPECT_TRUE(FProper->ChBoFix80->isChecked());
  t.EdPosP6->setText("2");
  EXPECT_EQ(sig->I16At(92), 200);

  // The two-slot pole: its wire holders of pair 1.
  w.WarstwaClick(4);
  VsfRecord* twin = TwinPole();
  ASSERT_NE(twin, nullptr);
  w.Paint.SelectedPoint = twin;
  Properties();
  EXPECT_TRUE(FProper->PaCoObject->isTabVisible(FProper->PaCoObject->indexOf(FProper->TaShWires)));
  t.TrBaWires->setValue(1);
  t.WEdT1->setText("0.3");
  EXPECT_EQ(store::BranchSlot(twin)->I16At(124), 300);
  FProper->close();

  // "Edycja przekroju" on a free cross section: the dialog closes and the cross-section window
  // shows the section handed over.
  w.WarstwaClick(2);
  VsfRecord* free = nullptr;
  for (int i = 1; i < w.Store.SlotCount() && !free; ++i)
    if (VsfRecord* r = w.Store.SlotAt(i);
        store::IsCrossSection(r) && store::IsCrossSectionFree(r) && r->count == 1)
      free = r;
  ASSERT_NE(free, nullptr);
  w.Paint.Selected = free;
  Properties();
  ASSERT_TRUE(t.BuPoprzek->isEnabled());
  t.BuPoprzek->click();
  QApplication::processEvents();
  EXPECT_FALSE(FProper->isVisible());
  EXPECT_EQ(w.State.LocateTarget, free);
  ASSERT_NE(FPoprzek, nullptr);
  EXPECT_TRUE(FPoprzek->isVisible());
  FPoprzek->close();

  const int sigSlot = store::SlotOf(sig), kSlot = store::SlotOf(k), twinSlot = store::SlotOf(twin);
  w.BuSaveClick();
  ASSERT_NE(w.FileName, "przyklad.vsf");
  const fs::path saved = root_.path() / "vsfdata" / w.FileName;
  store::BinManager again;
  ASSERT_EQ(again.LoadFromFile(saved), store::VsfLoad::Loaded);
  EXPECT_EQ(again.SlotAt(sigSlot)->I16At(80), 3200);
  EXPECT_EQ(again.SlotAt(sigSlot)->I16At(92), 200);
  EXPECT_EQ(again.SlotAt(twinSlot + 1)->I16At(124), 300);
  EXPECT_EQ(std::memcmp(again.SlotAt(kSlot), section.data(), 128), 0) << "the section field by field";
  ASSERT_TRUE(again.SaveToFile(root_.path() / "again.vsf"));
  EXPECT_TRUE(testing_support::ReadFile(root_.path() / "again.vsf") == testing_support::ReadFile(saved));
}

// Qt makes a dialog's first button its default one and presses it on Enter in any field: Enter
// after a value in "Dodaj do kilometrażu" set the shown cross section on the terrain's height
// ("Ustaw na wysokości terenu"). Enter ends the value and presses nothing, in every editor dialog.
TEST_F(ObjectPagesInEditor, EnterInAFieldPressesNoButton) {
  window_ = std::make_unique<TFEditor>();
  window_->show();
  QApplication::processEvents();
  TFEditor& w = *window_;
  w.WarstwaClick(2);
  VsfRecord* k = First(0x7280);
  ASSERT_NE(k, nullptr);
  w.Paint.Selected = k;
  Properties();
  TProperObjectTabs& t = *FProper->ObjectTabs;
  const std::string before(reinterpret_cast<const char*>(k), 128);
  for (const char* typed : {"abc", "12"}) {
    t.EdDodaj->setText(typed);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(t.EdDodaj, &press);
    QApplication::processEvents();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(k), 128), before) << typed;
    EXPECT_TRUE(FProper->isVisible());
  }

  TFKatalog catalogue;
  TFRozjazd turnout;
  for (QWidget* dialog : std::initializer_list<QWidget*>{FProper, CrossSectionWindow(), &catalogue, &turnout}) {
    dialog->show();
    QApplication::processEvents();
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      EXPECT_FALSE(b->isDefault() || b->autoDefault()) << dialog->objectName().toStdString() << " "
                                                        << b->objectName().toStdString();
    dialog->hide();
  }
}

}  // namespace

// A mast chosen for a gantry asks "Zmienić wysięgniki?" before anything changes: "Anuluj" leaves
// the gantry's file, its droppers and the list's choice as they were; OK takes the mast and gives
// the droppers the "podw-3" type.
TEST_F(ObjectPages, AMastForAGantryAnsweredAnulujChangesNothing) {
  testing_support::StoreBuilder build(bin_);
  VsfRecord* track = First(0x4001);
  ASSERT_NE(track, nullptr);
  VsfRecord* mast = build.FileRecord(0x20A9, "slupy/maszt-2.inc");
  VsfRecord* podw = build.FileRecord(0x2080, "slupy/podw-3.inc");
  VsfRecord* gantry = bin_.Allocate(0xA900, 1, false);
  gantry->Control1() = track->points[1];
  gantry->nameLink = store::IdOfRecord(track);
  store::ReshapeObject(gantry, 0);
  std::vector<VsfRecord*> droppers;
  for (int i = 0; i < 2; ++i) {
    VsfRecord* d = bin_.Allocate(0x8000, 1, false);
    d->Control1() = track->points[1];
    d->nameLink = store::IdOfRecord(track);
    d->baseLink = store::IdOfRecord(gantry) | uint32_t(i);
    droppers.push_back(d);
  }
  Show(gantry);
  const int mastRow = tabsOf_->CoBoPosF->findData(QVariant::fromValue(uint(store::IdOfRecord(mast))));
  ASSERT_GE(mastRow, 0);
  const int before = tabsOf_->CoBoPosF->currentIndex();
  ASSERT_NE(before, mastRow);
  const auto bytes = [&] {
    std::string b(reinterpret_cast<const char*>(gantry), 128);
    for (VsfRecord* d : droppers) b.append(reinterpret_cast<const char*>(d), 128);
    return b;
  };
  const std::string was = bytes();

  const size_t asked = asker_.Questions().size();
  asker_.Push(plat::AskAnswer::Cancel);
  tabsOf_->CoBoPosF->setCurrentIndex(mastRow);
  tabsOf_->CoBoPosFChange();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_EQ(asker_.Questions().back().text, "Zmienić wysięgniki?"_cp);
  EXPECT_EQ(bytes(), was) << "the gantry keeps its file, the droppers theirs";
  EXPECT_EQ(tabsOf_->CoBoPosF->currentIndex(), before);

  asker_.Push(plat::AskAnswer::Ok);
  tabsOf_->CoBoPosF->setCurrentIndex(mastRow);
  tabsOf_->CoBoPosFChange();
  ASSERT_EQ(asker_.Questions().size(), asked + 2);
  EXPECT_EQ(gantry->word84 & ~0x7Fu, store::IdOfRecord(mast));
  // The first "podw-3" type of the store (the sample may hold one before ours).
  VsfRecord* type = podw;
  for (int i = 1; i < bin_.SlotCount(); ++i)
    if (VsfRecord* r = bin_.SlotAt(i); r->count == 1 && r->kind == 0x2080 &&
                                       store::GetObjectText(r).find("podw-3") != std::string::npos) {
      type = r;
      break;
    }
  for (VsfRecord* d : droppers) EXPECT_EQ(d->word84, store::IdOfRecord(type));
}

// The type of a cross section in the dialog: a change shows at once in the type, the name and the
// list; a question answered "Anuluj" then leaves the section, every field and the list as they
// were, the choice back on the section's type.
TEST_F(ObjectPagesInEditor, ASectionTypeAnsweredAnulujChangesNothing) {
  window_ = std::make_unique<TFEditor>();
  window_->resize(900, 700);
  window_->show();
  QApplication::processEvents();
  TFEditor& w = *window_;
  w.WarstwaClick(2);
  VsfRecord* k = First(0x7280);
  ASSERT_NE(k, nullptr);
  w.Paint.Selected = k;
  Properties();
  TProperObjectTabs& t = *FProper->ObjectTabs;
  ASSERT_EQ(t.Shown, k);
  ASSERT_EQ(FProper->EdType->text().toStdString(), "0x7280");

  // "Nazwę miejsca" asks nothing (there is no name to lose) and shows the new type.
  const size_t asked = asker_.Questions().size();
  t.TypGroup->button(2)->click();
  EXPECT_EQ(asker_.Questions().size(), asked);
  ASSERT_EQ(k->kind, 0x72A0);
  EXPECT_EQ(FProper->EdType->text().toStdString(), "0x72A0");
  const auto shown = [&] {
    std::string s = FProper->EdType->text().toStdString() + "|" + FProper->EdName->text().toStdString();
    for (int i = 0; i < FProper->LiBoList->count(); ++i) s += "|" + FProper->LiBoList->item(i)->text().toStdString();
    return s + "|" + std::to_string(FProper->LiBoList->currentRow());
  };
  const std::string fields = shown();
  const std::string bytes(reinterpret_cast<const char*>(k), 128);

  // Back to "Profil kończący" would drop the name: "Anuluj" keeps all.
  asker_.Push(plat::AskAnswer::Cancel);
  t.TypGroup->button(1)->click();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_EQ(asker_.Questions().back().text, "Usunąć nazwę?"_cp);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(k), 128) == bytes);
  EXPECT_EQ(shown(), fields);
  EXPECT_EQ(t.TypGroup->checkedId(), 2);
}
