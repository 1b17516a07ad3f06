// The train-set editor of "Składy": the strip, the grid, the vehicle panel, the picker and the
// drop of its template; disabled vehicles kept by the clipboard and the store; the replacement of
// missing vehicles in both modes.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "launcher/Freplace.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrainset.h"
#include "stock/Trainsetedit.h"
#include "stock/Trainsets.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;

namespace {

using testing_support::S;

const char* const kSetEditScenery =
    "trainset none t0 0 0\r\n"
    "node -1 0 E1 dynamic pkp\\et22 et22-001 201e 0 headdriver 3 0 enddynamic\r\n"
    "node -1 0 P1 dynamic pkp\\bd bd-01 111a 0 passenger -1 0 enddynamic\r\n"
    "//node -1 0 P2 dynamic pkp\\bd bd-02 111a 0 nobody 3 0 enddynamic\r\n"
    "endtrainset\r\n";

const char* const kMissing =
    "trainset none t0 0 0\r\n"
    "node -1 0 E1 dynamic pkp\\et22 et22-001 201e 0 headdriver 3 0 enddynamic\r\n"
    "node -1 0 X1 dynamic pkp\\b b-77 b 0 nobody 3 0 enddynamic\r\n"
    "endtrainset\r\n";

class SetEditor : public RootTest {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample" / "dynamic", root_ / "dynamic",
             fs::copy_options::recursive);
    Write("vk45.ini", "");
    Write("scenery/zestawy.scn", kSetEditScenery);
    Write("scenery/braki.scn", kMissing);
    OpenIni().WriteString("VARNOLET", "lang", "pl");
    TFMain::WriteClipboard = [this](const std::string& t) { clipboard_ = t; };
    TFMain::ReadClipboard = [this] { return clipboard_; };
  }
  void TearDown() override {
    delete FMain;
    TFMain::ShowReplaceDialog = showReplace_;
    TFMain::WriteClipboard = writeClipboard_;
    TFMain::ReadClipboard = readClipboard_;
  }
  void Open(const char* scenery) {
    new TFMain();
    FMain->show();
    auto items = FMain->ListBoxSc->findItems(scenery, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    FMain->ListBoxSc->setCurrentItem(items.front());
    FMain->ListBoxScClick();
    FMain->PageControl1->setCurrentWidget(FMain->TabShTrains);
    FMain->ShowTrainSets(true, false);
  }
  void ChooseSet(QTreeWidget* view, int row) {
    view->setCurrentItem(view->topLevelItem(row));
    view->topLevelItem(row)->setSelected(true);
  }
  std::string Grid(int row) const {
    QTableWidgetItem* item = FMain->StringGridSk->item(row, 1);
    return item ? S(item->text()) : std::string();
  }
  static bool Choose(QListWidget* list, const std::string& text) {
    for (int i = 0; i < list->count(); ++i)
      if (S(list->item(i)->text()) == text) {
        list->setCurrentRow(i);
        return true;
      }
    return false;
  }
  std::vector<SymNodeDynamic*> Vehicles() const {
    std::vector<SymNodeDynamic*> v;
    for (SymItem* c = FMain->EditedTrainSet ? FMain->EditedTrainSet->firstChild : nullptr; c; c = c->Next())
      if (auto* d = dynamic_cast<SymNodeDynamic*>(c)) v.push_back(d);
    return v;
  }
  std::string clipboard_;
  // The hooks as the program has them, put back after each test.
  std::function<void(TFReplace&)> showReplace_ = TFMain::ShowReplaceDialog;
  std::function<void(const std::string&)> writeClipboard_ = TFMain::WriteClipboard;
  std::function<std::string()> readClipboard_ = TFMain::ReadClipboard;
};

TEST_F(SetEditor, StripGridAndPanelOfAChosenSet) {
  Open("zestawy");
  EXPECT_FALSE(FMain->PaCoPoj->isEnabled());
  ChooseSet(FMain->ListViewT, 0);
  ASSERT_NE(FMain->EditedTrainSet, nullptr);
  // The disabled vehicle has no picture and does not count.
  EXPECT_EQ(FMain->StripPictures().size(), 2u);
  EXPECT_EQ(Grid(1), "t0");
  EXPECT_EQ(Grid(3), "2");
  EXPECT_EQ(S(FMain->StringGridSk->item(3, 0)->text()), "Liczba pojazdów"_cp);
  EXPECT_FALSE(Grid(4).empty());  // lengths of the sample's physics files
  // The first vehicle is selected: its coupling 3 and occupancy.
  ASSERT_NE(FMain->SelectedVehicleImage, nullptr);
  EXPECT_TRUE(FMain->PaCoPoj->isEnabled());
  EXPECT_EQ(FMain->ChLiBoPoj->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(FMain->ChLiBoPoj->item(2)->checkState(), Qt::Unchecked);
  EXPECT_EQ(FMain->CoBoDriveAs->currentIndex(), 1);

  // The wagon with coupling -1 ticks the bits of 129.
  FMain->ImageClick(FMain->StripPictures()[1]);
  SymNodeDynamic* wagon = FMain->VehicleOf(FMain->SelectedVehicleImage);
  ASSERT_NE(wagon, nullptr);
  EXPECT_EQ(FMain->ChLiBoPoj->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(FMain->ChLiBoPoj->item(7)->checkState(), Qt::Checked);
  EXPECT_EQ(FMain->ChLiBoPoj->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(plat::UpperCase1250(S(FMain->CoBoPojTe->currentText())), "BD-01.TGA");

  // Brake G, then the vehicle shown again chooses it; "- brak ustawień" empties it.
  FMain->RaGrHamulec->setCurrentRow(1);
  FMain->RaGrHamulecClick();
  EXPECT_EQ(wagon->coupling.text, "BG");
  EXPECT_EQ(wagon->coupling.number, 129);
  FMain->ImageClick(FMain->StripPictures()[0]);
  FMain->ImageClick(FMain->StripPictures()[1]);
  EXPECT_EQ(FMain->RaGrHamulec->currentRow(), 1);
  FMain->RaGrHamulec->setCurrentRow(0);
  FMain->RaGrHamulecClick();
  EXPECT_EQ(wagon->coupling.text, "");

  // Occupancy: passenger keeps its "-", a driver loses it.
  FMain->CoBoDriveAs->setCurrentIndex(3);
  FMain->ChLiBoPojClickCheck();
  EXPECT_EQ(wagon->Name(), "P1-");
  FMain->CoBoDriveAs->setCurrentIndex(2);
  FMain->ChLiBoPojClickCheck();
  EXPECT_EQ(wagon->Name(), "P1");

  // Coupling options that would split the vehicle's line are refused with the field named.
  for (const char* bad : {"B;G", "B G", "B//G", "B/*G"}) {
    FMain->CoBoOptions->setEditText(bad);
    FMain->ChLiBoPojClickCheck();
    EXPECT_EQ(wagon->coupling.text, "") << bad;
    ASSERT_FALSE(asker_.Questions().empty()) << bad;
    EXPECT_NE(asker_.Questions().back().text.find("Opcje sprzęgu"_cp), std::string::npos) << bad;
  }
  FMain->CoBoOptions->setEditText("BP");
  FMain->ChLiBoPojClickCheck();
  EXPECT_EQ(wagon->coupling.text, "BP");
  FMain->CoBoOptions->setEditText("");
  FMain->ChLiBoPojClickCheck();

  // Load: a count that is no whole number in range stores nothing and is told when the field is
  // left, the vehicle's count shown again; an empty type takes the first offered one.
  FMain->EditLoad->setText("12");
  FMain->LoadChange();
  ASSERT_EQ(wagon->loadCount, 12);
  for (const char* junk : {"1.5", "nan", "abc", "", "1e999", "-3", "40000"}) {
    const size_t asked = asker_.Questions().size();
    FMain->EditLoad->setText(junk);
    FMain->LoadChange();
    EXPECT_EQ(wagon->loadCount, 12) << junk;
    emit FMain->EditLoad->editingFinished();
    ASSERT_EQ(asker_.Questions().size(), asked + 1) << junk;
    EXPECT_NE(asker_.Questions().back().text.find("Ładunek"_cp), std::string::npos) << junk;
    EXPECT_EQ(FMain->EditLoad->text(), "12") << junk;
  }
  FMain->EditLoad->setText("30");
  FMain->CoBoLoadType->setEditText("");
  FMain->LoadChange();
  EXPECT_EQ(wagon->loadCount, 30);
  if (FMain->CoBoLoadType->count() > 0) {
    EXPECT_FALSE(wagon->loadType.empty());
  }
  EXPECT_EQ(FMain->ListViewT->property("Tag").toInt(), 1);  // the first tab lists the sets again

  // The load type stands as one word of the vehicle's line: a type with a blank (ordinary in Polish),
  // ';' or a comment is not taken, the vehicle keeps its type, and leaving the field names the field
  // and shows the vehicle's type again. Once such a type was stored and the reloaded set lost a
  // vehicle.
  FMain->CoBoLoadType->setEditText("Coal");
  FMain->LoadChange();
  const std::string type = wagon->loadType;
  for (const std::string& bad : {std::string("węgiel kamienny"_cp), std::string("Coal;x"), std::string("Coal//x"),
                                std::string("Coal/*x")}) {
    FMain->CoBoLoadType->setEditText(plat::QStringFromCp1250(bad));
    FMain->LoadChange();
    EXPECT_EQ(wagon->loadType, type) << bad;
    const size_t asked = asker_.Questions().size();
    ASSERT_NE(FMain->CoBoLoadType->lineEdit(), nullptr);
    emit FMain->CoBoLoadType->lineEdit()->editingFinished();
    ASSERT_EQ(asker_.Questions().size(), asked + 1) << bad;
    EXPECT_NE(asker_.Questions().back().text.find("Rodzaj ładunku"_cp), std::string::npos) << bad;
    EXPECT_EQ(S(FMain->CoBoLoadType->currentText()), setedit::LoadTypeCaption(type)) << bad;
  }
  FMain->CoBoLoadType->setEditText(plat::QStringFromCp1250("węgiel_kamienny"_cp));
  FMain->LoadChange();
  EXPECT_EQ(wagon->loadType, std::string("węgiel_kamienny"_cp));
  // A count emptied or refused changes nothing of the set.
  wagon->flags = decltype(wagon->flags)(wagon->flags & ~symflag::Modified);
  FMain->EditedTrainSet->flags = decltype(wagon->flags)(FMain->EditedTrainSet->flags & ~symflag::Modified);
  for (const char* junk : {"", "abc", "-3"}) {
    FMain->EditLoad->setText(junk);
    FMain->LoadChange();
    EXPECT_FALSE(wagon->IsModified()) << junk;
    EXPECT_FALSE(FMain->EditedTrainSet->IsModified()) << junk;
  }
  // Nor does it give a vehicle without a load type the first offered one (the field's empty type
  // takes it only with a count that is taken).
  const std::string keptType = wagon->loadType;
  wagon->loadType.clear();
  FMain->ShowVehicleSettings(wagon);
  ASSERT_TRUE(FMain->CoBoLoadType->currentText().isEmpty());
  for (const char* junk : {"abc", "-3", ""}) {
    FMain->EditLoad->setText(junk);
    FMain->LoadChange();
    EXPECT_EQ(wagon->loadType, "") << junk;
    EXPECT_FALSE(wagon->IsModified()) << junk;
    EXPECT_FALSE(FMain->EditedTrainSet->IsModified()) << junk;
  }
  wagon->loadType = keptType;
  FMain->ShowVehicleSettings(wagon);
  FMain->EditLoad->setText("30");

  // Texture: the other skin of the wagon.
  const int other = FMain->CoBoPojTe->findText("bd-02.tga", Qt::MatchFixedString);
  ASSERT_GE(other, 0);
  FMain->CoBoPojTe->setCurrentIndex(other);
  FMain->CoBoPojTeChange();
  ASSERT_NE(wagon->files.skinFile, nullptr);
  EXPECT_NE(plat::UpperCase1250(wagon->files.skinFile->fileName).find("BD-02"), std::string::npos);

  // Reverse, coupling shortcuts and the previous vehicle's coupling.
  FMain->ChBoReverse->setChecked(true);
  FMain->ChBoReverseClick();
  EXPECT_EQ(wagon->offset, -1);
  FMain->BuPojNClick(119);
  EXPECT_EQ(wagon->coupling.number, 119);
  FMain->BuPojClick();
  EXPECT_EQ(wagon->coupling.number, 3);
}

// The picker's template keeps file objects of the scenery it was made in; choosing another scenery
// clears that one. Dropped into a set of the new scenery, the vehicle takes that scenery's files.
TEST_F(SetEditor, TheTemplateOutlivesTheSceneryItWasMadeIn) {
  Open("zestawy");
  ChooseSet(FMain->ListViewT, 0);
  ASSERT_TRUE(Choose(FMain->LiBoSkType, "e Elektrowozy"));
  FMain->LiBoSkTypeClick();
  ASSERT_GT(FMain->LiBoSkMini->count(), 0);
  FMain->LiBoSkMini->setCurrentRow(0);
  FMain->LiBoSkMiniClick();
  if (FMain->LiBoSkTex->count() > 1) {
    FMain->LiBoSkTex->setCurrentRow(0);
    FMain->LiBoSkTexClick();
  }
  FMain->BuSkNaKoniecClick();  // the next template copies the dropped one's files
  ASSERT_EQ(Vehicles().size(), 4u);
  SymNodeDynamic* next = FMain->TemplateVehicle;
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next->files.physicsFile, nullptr);
  const std::string model = next->files.model;

  // The set edited above is unsaved work of the scenery: the question comes first, "Nie" drops it.
  auto items = FMain->ListBoxSc->findItems("braki", Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  FMain->ListBoxSc->setCurrentItem(items.front());
  const size_t asked = asker_.Questions().size();
  asker_.Push(plat::AskAnswer::No);
  FMain->ListBoxScClick();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_EQ(asker_.Questions().back().buttons, plat::AskButtons::YesNoCancel);
  ASSERT_EQ(FMain->TemplateVehicle, next);
  EXPECT_EQ(next->files.physicsFile, nullptr);
  EXPECT_EQ(next->files.modelFile, nullptr);
  EXPECT_EQ(next->files.skinFile, nullptr);
  EXPECT_EQ(next->trainSet, nullptr);
  EXPECT_EQ(next->files.model, model);  // the names stay

  FMain->PageControl1->setCurrentWidget(FMain->TabShTrains);
  FMain->ShowTrainSets(true, false);
  ChooseSet(FMain->ListViewT, 0);
  ASSERT_NE(FMain->EditedTrainSet, nullptr);
  const size_t before = Vehicles().size();
  FMain->BuSkNaKoniecClick();
  ASSERT_EQ(Vehicles().size(), before + 1);
  SymNodeDynamic* dropped = Vehicles().back();
  EXPECT_EQ(dropped, next);
  ASSERT_NE(dropped->files.physicsFile, nullptr);
  SymList* files = FMain->ListedScenery->List(symtype::VehicleFile);
  ASSERT_NE(files, nullptr);
  EXPECT_GE(files->IndexOfObject(dropped->files.physicsFile), 0);
  // The template after it has the same files, of this scenery too.
  ASSERT_NE(FMain->TemplateVehicle, nullptr);
  EXPECT_EQ(FMain->TemplateVehicle->files.physicsFile, dropped->files.physicsFile);
}

TEST_F(SetEditor, PickerDropDriverRuleDisableStoreAndCopy) {
  Open("zestawy");
  ChooseSet(FMain->ListViewT, 0);
  // Without a template nothing drops.
  FMain->ImageDragDrop(FMain->StripSk, FMain->ImagePoj);
  EXPECT_EQ(FMain->StripPictures().size(), 2u);

  // A locomotive: the picker makes it a head driver with a name of its own.
  ASSERT_TRUE(Choose(FMain->LiBoSkType, "e Elektrowozy"));
  FMain->LiBoSkTypeClick();
  EXPECT_EQ(FMain->TypeSection, "e*");
  ASSERT_GT(FMain->LiBoSkMini->count(), 0);
  FMain->LiBoSkMini->setCurrentRow(0);
  FMain->LiBoSkMiniClick();
  ASSERT_NE(FMain->TemplateVehicle, nullptr);
  ASSERT_GE(FMain->LiBoSkTex->count(), 1);
  if (FMain->LiBoSkTex->count() > 1) {
    FMain->LiBoSkTex->setCurrentRow(0);
    FMain->LiBoSkTexClick();
  }
  EXPECT_TRUE(FMain->ImagePoj->property("Draggable").toBool());
  EXPECT_EQ(FMain->TemplateVehicle->occupancy, 2);
  EXPECT_NE(FMain->TemplateVehicle->Name().find('-'), std::string::npos);
  EXPECT_TRUE(FMain->RaBuPoj1->isChecked());
  EXPECT_FALSE(S(FMain->EdSkMod->text()).empty());

  // Dropped behind the set: a second head driver becomes "nobody", the one before gains 1+2+4.
  SymNodeDynamic* dropped = FMain->TemplateVehicle;
  FMain->BuSkNaKoniecClick();
  EXPECT_EQ(FMain->StripPictures().size(), 3u);
  ASSERT_EQ(Vehicles().size(), 4u);
  EXPECT_EQ(Vehicles()[3], dropped);
  EXPECT_EQ(dropped->occupancy, 1);
  EXPECT_EQ(Vehicles()[1]->coupling.number, 129 | 7);
  EXPECT_NE(FMain->TemplateVehicle, dropped);
  EXPECT_EQ(Grid(3), "3");
  EXPECT_EQ(FMain->VehicleOf(FMain->SelectedVehicleImage), dropped);

  // A wagon dropped on the first picture stands before it.
  ASSERT_TRUE(Choose(FMain->LiBoSkType, "B Wagony B"));
  FMain->LiBoSkTypeClick();
  EXPECT_EQ(FMain->TypeSection, "B**");
  ASSERT_GT(FMain->LiBoSkMini->count(), 0);
  FMain->LiBoSkMini->setCurrentRow(0);
  FMain->LiBoSkMiniClick();
  if (FMain->LiBoSkTex->count() > 1) {
    FMain->LiBoSkTex->setCurrentRow(1);
    FMain->LiBoSkTexClick();
  }
  SymNodeDynamic* wagon = FMain->TemplateVehicle;
  EXPECT_TRUE(FMain->ImageDragOver(FMain->StripPictures()[0], FMain->ImagePoj));
  EXPECT_FALSE(FMain->ImageDragOver(FMain->StripPictures()[0], FMain->StripSk));
  FMain->ImageDragDrop(FMain->StripPictures()[0], FMain->ImagePoj);
  ASSERT_EQ(Vehicles().size(), 5u);
  EXPECT_EQ(Vehicles()[0], wagon);
  EXPECT_EQ(FMain->StripPictures().size(), 4u);

  // A synthetic drop that no picker drag started inserts nothing.
  QMimeData data;
  data.setData("application/x-varnolet-vehicle", "1");
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(FMain->StripSk, &drop);
  EXPECT_EQ(Vehicles().size(), 5u);

  // Switched off: kept in the set, gone from the strip and the count.
  FMain->ImageClick(FMain->StripPictures()[0]);
  FMain->BuSkDelClick();
  EXPECT_EQ(Vehicles().size(), 5u);
  EXPECT_FALSE(wagon->IsActive());
  EXPECT_EQ(FMain->StripPictures().size(), 3u);
  EXPECT_EQ(Grid(3), "3");
  EXPECT_EQ(FMain->SelectedVehicleImage, nullptr);
  EXPECT_FALSE(FMain->BuSkDel->isEnabled());

  // The clipboard and the store keep both disabled vehicles as commented lines.
  FMain->MenuSkEdCopyClick(-1);
  size_t commented = 0;
  for (size_t at = clipboard_.find("//node"); at != std::string::npos; at = clipboard_.find("//node", at + 1))
    ++commented;
  EXPECT_EQ(commented, 2u) << clipboard_;
  FMain->MenuSkMaAddClick();
  ASSERT_EQ(FMain->ListViewM->topLevelItemCount(), 1);
  ChooseSet(FMain->ListViewM, 0);
  ASSERT_NE(FMain->EditedTrainSet, nullptr);
  EXPECT_EQ(Vehicles().size(), 5u);
  EXPECT_EQ(FMain->StripPictures().size(), 3u);
  EXPECT_FALSE(Vehicles()[0]->IsActive());
  EXPECT_FALSE(Vehicles()[3]->IsActive());
  // The stored set edited and copied again.
  FMain->ImageClick(FMain->StripPictures()[1]);
  FMain->BuPojNClick(119);
  FMain->MenuSkEdCopyClick(-1);
  EXPECT_NE(clipboard_.find(" 119 "), std::string::npos);

  // Pasting the text over the scenery's set keeps the disabled vehicles as well.
  FMain->PageControl1->setCurrentWidget(FMain->TabShWczyta);
  FMain->ListBoxSk->setCurrentRow(0);
  FMain->ListBoxSkClick();
  if (QAction* paste = FMain->PopupMenuSk->findChild<QAction*>("MenuSkV")) {
    FMain->MenuSkClick(paste);
    SymTrainSet* set = FMain->ChosenTrainSet() ? FMain->ChosenTrainSet() : nullptr;
    if (set) {
      EXPECT_NE(TrainSetClipboardText(*set).find("//node"), std::string::npos);
    }
  }

  // All vehicles removed from the scenery's set.
  FMain->PageControl1->setCurrentWidget(FMain->TabShTrains);
  FMain->ShowTrainSets(true, true);
  ChooseSet(FMain->ListViewT, 0);
  FMain->MenuSkEdDelClick();
  EXPECT_EQ(FMain->StripPictures().size(), 0u);
  EXPECT_TRUE(Vehicles().empty());
}

TEST_F(SetEditor, MissingVehiclesAreReplacedThroughTheDialog) {
  int shown = 0;
  std::vector<std::string> listed;
  TFMain::ShowReplaceDialog = [&](TFReplace& d) {
    ++shown;
    d.show();
    listed.clear();
    for (int i = 0; i < d.CheckListBox1->count(); ++i) listed.push_back(S(d.CheckListBox1->item(i)->text()));
    if (d.CheckListBox1->count() == 0) return;
    QListWidgetItem* missing = d.CheckListBox1->item(0);
    // Ticks follow the table only.
    if (missing->checkState() == Qt::Unchecked) {
      missing->setCheckState(Qt::Checked);
      EXPECT_EQ(missing->checkState(), Qt::Unchecked);
    }
    d.CheckListBox1->setCurrentItem(missing);
    missing->setSelected(true);
    EXPECT_TRUE(d.ListBox2->isEnabled());
    const auto owned = d.ListBox2->findItems("111A", Qt::MatchEndsWith);
    ASSERT_FALSE(owned.isEmpty());
    d.ListBox2->setCurrentItem(owned.front());
    d.ListBox2Click();
    EXPECT_EQ(missing->checkState(), Qt::Checked);
    d.Button1Click();
  };
  Open("braki");
  // User mode 0 runs "Popraw pojazdy" at once: the dialog lists the missing wagon.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(listed, (std::vector<std::string>{"PKP\\B\\B"}));
  EXPECT_NE(ProgramIni->ReadString("DYNAMIC", "PKP\\B\\B", ""), "");
  ASSERT_NE(FMain->ListedScenery, nullptr);
  EXPECT_TRUE(FMain->ListedScenery->vehiclesFound);
  EXPECT_FALSE(FMain->ButtonStart->isHidden());

  // The settings tab's "Poprawianie pojazdów" shows the table; a dead target goes at the first
  // "Koniec" of the run only.
  ProgramIni->WriteString("DYNAMIC", "PKP\\OLD\\OLD", "pkp\\nothing\\here");
  TFMain::ShowReplaceDialog = [&](TFReplace& d) {
    ++shown;
    listed.clear();
    for (int i = 0; i < d.CheckListBox1->count(); ++i) {
      listed.push_back(S(d.CheckListBox1->item(i)->text()));
      EXPECT_EQ(d.CheckListBox1->item(i)->checkState(), Qt::Checked);
    }
    d.Button1Click();
  };
  FMain->BuTrainSetClick(1);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_TRUE(ProgramIni->ValueExists("DYNAMIC", "PKP\\OLD\\OLD"));  // cleaned once a run: done already
  ASSERT_NE(FReplace, nullptr);
  FReplace->Cleaned = false;
  FMain->BuTrainSetClick(1);
  EXPECT_FALSE(ProgramIni->ValueExists("DYNAMIC", "PKP\\OLD\\OLD"));
  EXPECT_TRUE(ProgramIni->ValueExists("DYNAMIC", "PKP\\B\\B"));
}

}  // namespace

// On "Składy" Delete and "." remove the chosen vehicle, except in a field the user types in: there
// they clear the load count or stand in a number, and the set keeps its vehicles.
TEST_F(SetEditor, DeleteAndAPointInAFieldTypeThereAndRemoveNoVehicle) {
  Open("zestawy");
  ChooseSet(FMain->ListViewT, 0);
  ASSERT_NE(FMain->EditedTrainSet, nullptr);
  // The launcher sees the keys only while it is the active window.
  FMain->activateWindow();
  ASSERT_TRUE(testing_support::WaitUntil([] { return FMain->isActiveWindow(); }, 10000));
  auto press = [](QWidget* to, int key, const QString& text) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &e);
  };
  struct Row {
    const char* field;
    QWidget* to;
  };
  const Row rows[] = {{"EditLoad", FMain->EditLoad},
                      {"CoBoLoadType", FMain->CoBoLoadType},
                      {"CoBoLoadType's line", FMain->CoBoLoadType->lineEdit()}};
  for (const Row& row : rows) {
    for (const auto& [key, text] : {std::pair<int, QString>{Qt::Key_Delete, {}}, {Qt::Key_Period, "."}}) {
      SCOPED_TRACE(std::string(row.field) + " " + std::to_string(key));
      FMain->ImageClick(FMain->StripPictures()[1]);
      const size_t shown = FMain->StripPictures().size();
      press(row.to, key, text);
      EXPECT_EQ(FMain->StripPictures().size(), shown);
      EXPECT_NE(FMain->SelectedVehicleImage, nullptr);
    }
  }
  // Elsewhere on the tab the keys remove the chosen vehicle.
  FMain->ImageClick(FMain->StripPictures()[1]);
  const size_t shown = FMain->StripPictures().size();
  press(FMain->StringGridSk, Qt::Key_Delete, {});
  EXPECT_EQ(FMain->StripPictures().size(), shown - 1);
}
