// The cross-section window on a copy of the sample: a cross section handed over by the editor,
// recomputed, walked, typed into, preset and run 25 at a time; a template set edited and saved;
// the store saved and read back as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "EditorSample.h"
#include "editor/Crosstemplates.h"
#include "editor/Feditor.h"
#include "editor/Fpoprzek.h"
#include "editor/Fproper.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Cell.h"
#include "store/EditorState.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

class CrossSectionWindowOnSample : public editor_test::EditorSampleTest {
 protected:
  ~CrossSectionWindowOnSample() override {
    delete FPoprzek;
    editor::WorkingTemplate = working_;
  }
  // The free cross sections of the sample, by chainage.
  std::vector<VsfRecord*> FreeSections(TFEditor& w) {
    std::vector<VsfRecord*> found;
    for (int n = 1; n < w.Store.SlotCount(); ++n)
      if (VsfRecord* r = w.Store.SlotAt(n); store::IsCrossSection(r) && store::IsCrossSectionFree(r))
        found.push_back(r);
    std::sort(found.begin(), found.end(), [](VsfRecord* a, VsfRecord* b) { return a->value < b->value; });
    return found;
  }
  static std::vector<unsigned char> Bytes(const VsfRecord* r) { return {r->Bytes(), r->Bytes() + 128}; }
  static int Offset(const VsfRecord* k, int pair) { return int16_t(k->U16At(88 + 4 * pair)); }
  static int Height(const VsfRecord* k, int pair) { return k->I16At(90 + 4 * pair); }

  editor::CrossTemplate working_ = editor::WorkingTemplate;
};

QListWidgetItem* ItemNamed(QListWidget* list, const std::string& text) {
  for (int i = 0; i < list->count(); ++i)
    if (plat::Cp1250FromQString(list->item(i)->text()) == text) return list->item(i);
  return nullptr;
}

}  // namespace

TEST_F(CrossSectionWindowOnSample, AUserReshapesSectionsAndTemplatesAndSaves) {
  TFEditor& w = Open();
  ASSERT_EQ(w.FileName, "przyklad.vsf");
  std::vector<VsfRecord*> free = FreeSections(w);
  ASSERT_EQ(free.size(), 4u) << "the siding's cross sections at 20, 40, 60 and 70 m";
  std::vector<std::vector<unsigned char>> sample;
  for (VsfRecord* k : free) sample.push_back(Bytes(k));

  // The editor hands the first one over, as "Edycja przekroju" does.
  w.State.LocateTarget = free[0];
  LoadTemplates();
  TFPoprzek* f = FPoprzek;
  ASSERT_NE(f, nullptr);
  std::vector<std::string> reports;
  f->Report = [&](const std::string& text) { reports.push_back(text); };
  QApplication::processEvents();
  EXPECT_EQ(f->Current, free[0]);
  EXPECT_EQ(plat::Cp1250FromQString(f->EdId->text()), store::GetObjectText(free[0]));
  EXPECT_EQ(plat::Cp1250FromQString(f->CoBoDef->currentText()), "default");
  EXPECT_TRUE(f->BuDefSet->isEnabled());
  EXPECT_FALSE(f->BuBank->isEnabled()) << "a template set computes through \"Przelicz\"";
  EXPECT_FALSE(f->StringGrid->isEnabled());
  EXPECT_EQ(plat::Cp1250FromQString(f->StringGrid->item(2, 1)->text()), editor::GridTexts(free[0])[1][0]);
  EXPECT_TRUE(f->ChBoTeren->isChecked()) << "terrain triangles lie under the siding";

  // "Przelicz" 25 times gives back what the sample holds: it was computed so. The section
  // computed from the terrain alone is locked and left.
  f->ChBo25->setChecked(true);
  f->BuDefSet->click();
  for (size_t i = 0; i < free.size(); ++i) EXPECT_EQ(Bytes(free[i]), sample[i]) << i;
  EXPECT_EQ(f->Current, free[3]) << "the run ends on the last free cross section";
  f->ChBo25->setChecked(false);

  // "<" and ">" walk the free cross sections and stop at the chain's marked ends.
  f->BuNext->click();
  EXPECT_EQ(f->Current, free[3]);
  f->BuPrev->click();
  EXPECT_EQ(f->Current, free[2]);
  f->BuNext->click();
  ASSERT_EQ(f->Current, free[3]);
  VsfRecord* k = free[3];

  // Locked: typed by hand. -4.2 m left in row 3 is pair 1's offset; 40 m is refused.
  EXPECT_TRUE(f->StringGrid->isEnabled());
  EXPECT_FALSE(f->BuFlat->isEnabled());
  f->StringGrid->item(3, 1)->setText("-4,2");
  EXPECT_EQ(Offset(k, 1), 4200);
  f->StringGrid->item(9, 2)->setText("-1.5");
  EXPECT_EQ(Height(k, 6), -1500);
  const auto typed = Bytes(k);
  f->StringGrid->item(4, 1)->setText("-40");
  EXPECT_EQ(Bytes(k), typed);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(plat::Cp1250FromQString(f->StringGrid->item(4, 1)->text()), editor::GridTexts(k)[3][0])
      << "the grid shows what the record kept";

  // Presets on the unlocked section; each locks it again.
  f->ChBoLock->click();
  EXPECT_EQ(k->word84 & 1, 0u);
  ASSERT_TRUE(f->BuFlat->isEnabled());
  f->BuFlat->click();
  for (int pair = 0; pair < 10; ++pair) EXPECT_EQ(Height(k, pair), -780) << pair;
  EXPECT_EQ(k->End1().z, k->Control2().z - store::RoundToInt(780 * 8.192));
  EXPECT_EQ(k->word84 & 1, 1u);
  f->ChBoLock->click();
  f->BuZeroL->click();
  for (int pair = 0; pair < 5; ++pair) {
    EXPECT_EQ(Offset(k, pair), 2500);
    EXPECT_EQ(Height(k, pair), -780);
  }
  // From the terrain, 25 times: the end of the chain repeats the last one.
  f->ChBoLock->click();
  f->ChBo25->setChecked(true);
  f->BuBank->click();
  EXPECT_EQ(f->Current, k);
  EXPECT_EQ(Bytes(k), sample[3]) << "computed from the terrain again, as the sample was";
  f->ChBo25->setChecked(false);

  // The templates page: the sample's two sets, "default" chosen, its second variant edited.
  f->PageControl->setCurrentIndex(1);
  ASSERT_EQ(f->LiBoZestaw->count(), 2);
  QListWidgetItem* def = ItemNamed(f->LiBoZestaw, "default");
  ASSERT_NE(def, nullptr);
  f->LiBoZestaw->setCurrentItem(def);
  ASSERT_EQ(f->LiBoWariant->count(), 4);
  EXPECT_EQ(plat::Cp1250FromQString(f->LiBoWariant->item(1)->text()), "(L+P) < 0m");
  EXPECT_FALSE(f->BuDefAdd->isEnabled());
  f->LiBoWariant->setCurrentRow(1);
  EXPECT_EQ(plat::Cp1250FromQString(f->StGrProfil->item(1, 1)->text()), "0.95");
  EXPECT_EQ(f->EdHMax->text(), "0");
  f->StGrProfil->item(1, 1)->setText("1,1");
  f->StGrProfil->item(4, 2)->setText("0");
  f->EdHMax->setText("0.2");
  f->ChBoLewyKoniec->setChecked(true);
  f->BuSave->click();
  VsfRecord* set = store::RecordById(free[0]->word84 & ~0x7Fu);
  ASSERT_NE(set, nullptr);
  const std::string renamed = "sec" + std::to_string(store::SlotOf(set));
  EXPECT_EQ(store::GetObjectText(set), renamed);
  EXPECT_EQ(plat::Cp1250FromQString(f->EdName->text()), renamed);
  EXPECT_EQ(set->U32At(8), 6u | editor::kSetLeftEndFixed);
  VsfRecord* variant = store::NeighbourAtEnd(store::NeighbourAtEnd(set));
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->U16At(32), 110);
  EXPECT_EQ(variant->U16At(46) & 0x400, 0) << "point 2 lost its ditch";
  EXPECT_EQ(variant->value, 200);
  EXPECT_EQ(plat::Cp1250FromQString(f->LiBoWariant->item(1)->text()), "(L+P) < 0.2m");
  // "Dodaj domyślne szablony": "default" is gone by the renaming and comes again; "default-e"
  // is there.
  f->BuDefaultAdd->click();
  ASSERT_EQ(f->LiBoZestaw->count(), 3);
  EXPECT_EQ(plat::Cp1250FromQString(f->LiBoZestaw->currentItem()->text()), "default");
  EXPECT_EQ(f->LiBoWariant->count(), 4);

  // Saved and read back unchanged.
  const int slotCount = w.Store.SlotCount();
  w.BuSaveClick();
  ASSERT_EQ(w.FileName, "przyklad_1.vsf");
  store::BinManager loaded;
  ASSERT_EQ(loaded.LoadFromFile(root_.path() / "vsfdata" / "przyklad_1.vsf"), store::VsfLoad::Loaded);
  ASSERT_GE(loaded.SlotCount(), slotCount);
  for (VsfRecord* r : {free[0], free[3], set, variant}) {
    const int n = int(w.Store.IdOfAddress(r) / store::kSlotBytes);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::memcmp(loaded.SlotAt(n), r, 128), 0) << n;
  }
}

TEST_F(CrossSectionWindowOnSample, NoCrossSectionShowsNothingAndChangesNothing) {
  TFEditor& w = Open();
  w.State.LocateTarget = nullptr;
  LoadTemplates();
  TFPoprzek* f = FPoprzek;
  EXPECT_EQ(f->Current, nullptr);
  EXPECT_FALSE(f->BuBank->isEnabled());
  EXPECT_FALSE(f->StringGrid->isEnabled());
  const int slotCount = w.Store.SlotCount();
  f->BuNextClick();
  f->Button25Click();
  f->BuFlatClick();
  f->StringGridSetEditText(3, 1, "1");
  f->PageControl->setCurrentIndex(1);
  f->BuSaveClick();
  f->BuDefAddClick();
  EXPECT_EQ(w.Store.SlotCount(), slotCount);
  // A picture of no size.
  f->Image->resize(0, 0);
  f->ShowCrossSection(true);
}
