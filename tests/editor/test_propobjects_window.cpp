// The four object pages of the property window, headless, on the sample store: a cross section,
// the signal and a two-slot pole edited through their controls; the records checked field by
// field; questions answered by a scripted asker; saving and reading back gives the same bytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <memory>

#include "editor/Fproperobjects.h"
#include "editor/Propobjects.h"
#include "platform/Asker.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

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

  VsfRecord* First(uint16_t kind, int slots = 1) {
    for (int i = 1; i < bin_.SlotCount(); ++i)
      if (VsfRecord* r = bin_.SlotAt(i); r->kind == kind && r->count == slots) return r;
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
  // Place name, then back: the question is asked; Cancel keeps the name.
  tabsOf_->BuPrzejazd->click();
  EXPECT_EQ(store::GetObjectText(k).find("przejazd;Z=100.25") != std::string::npos, true);
  asker_.Push(plat::AskAnswer::Cancel);
  tabsOf_->TypGroup->button(0)->click();
  EXPECT_EQ(k->kind & 0x24, 0x20);
  asker_.Push(plat::AskAnswer::Ok);
  tabsOf_->TypGroup->button(0)->click();
  EXPECT_EQ(k->kind & 0x24, 0);
  EXPECT_EQ(k->word108, 0u);
  ASSERT_EQ(asker_.Questions().size(), 2u);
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
  EXPECT_TRUE(tabsOf_->RaGrSign->isVisibleTo(&tabs_));
  EXPECT_EQ(tabsOf_->EdSignH->text(), "3");
  ASSERT_GE(tabsOf_->CoBoPosF->count(), 1);
  EXPECT_EQ(tabsOf_->CoBoPosF->currentText(), "sygnaly/w11.inc");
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

  VsfRecord* twin = First(0x8080, 2);
  ASSERT_NE(twin, nullptr);
  listed_ = {twin};
  Show(twin);
  EXPECT_FALSE(tabsOf_->RaGrSign->isVisibleTo(&tabs_));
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

  testing_support::ScratchDir dir;
  ASSERT_TRUE(bin_.SaveToFile(dir / "edited.vsf"));
  store::BinManager again;
  ASSERT_EQ(again.LoadFromFile(dir / "edited.vsf"), store::VsfLoad::Loaded);
  ASSERT_TRUE(again.SaveToFile(dir / "again.vsf"));
  EXPECT_EQ(testing_support::ReadFile(dir / "again.vsf"), testing_support::ReadFile(dir / "edited.vsf"));
  store::CurrentStore = &again;
  EXPECT_EQ(again.SlotAt(store::SlotOf(sig))->I16At(80), 3500);
}

}  // namespace
