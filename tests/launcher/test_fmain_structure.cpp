// The pages "Struktura" and "Pliki wg typu" as a user meets them (user mode 2, offscreen): the
// sample's struktura.scn shows its tree, an include loads under its node, a faulty entry shows
// what was expected and its rest in red, an entry is edited as text and the include is saved
// beside a numbered edit copy; then the pane's limits, the form view, damaged input and a
// scenery that goes while the page shows it.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <filesystem>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Structuretree.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;

namespace {

using testing_support::S;

class StructurePage : public RootTest {
 protected:
  void SetUp() override {
    MakeDir("scenery");
    Write("vk45.ini", "");
    const fs::path sample = testing_support::SourceDir() / "sample" / "scenery";
    fs::copy(sample / "struktura.scn", root_ / "scenery" / "struktura.scn");
    fs::copy(sample / "struktura", root_ / "scenery" / "struktura", fs::copy_options::recursive);
  }
  void TearDown() override { delete FMain; }
  void Open(const std::string& ini = "") {
    Write("VARNOLET.INI", ini);
    OpenIni();
    UserMode = 2;
    new TFMain();
    FMain->show();
  }
  void Choose(const std::string& row) {
    auto items = FMain->ListBoxSc->findItems(plat::QStringFromCp1250(row), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << row;
    FMain->ListBoxSc->setCurrentItem(items.front());
    FMain->ListBoxScClick();
    ASSERT_TRUE(CurrentScenery);
  }
  void EnterPage() { FMain->PageControl1->setCurrentWidget(FMain->TabShStru); }
  void ShowTree() {
    FMain->ChBoTree->click();
    ASSERT_FALSE(FMain->ChBoTree->isChecked());
  }
  // The top-level node whose entry is the include of that file.
  QTreeWidgetItem* IncludeNode(const std::string& file) {
    for (int i = 0; i < FMain->TreeViewF->topLevelItemCount(); ++i) {
      QTreeWidgetItem* node = FMain->TreeViewF->topLevelItem(i);
      SymItem* entry = FMain->EntryOfNode(node);
      if (entry && entry->TypeId() == symtype::Include && static_cast<SymInclude*>(entry)->Word(0) == file)
        return node;
    }
    return nullptr;
  }
  // The first top-level node with that text.
  QTreeWidgetItem* Node(const std::string& text) {
    for (int i = 0; i < FMain->TreeViewF->topLevelItemCount(); ++i)
      if (S(FMain->TreeViewF->topLevelItem(i)->text(0)) == text) return FMain->TreeViewF->topLevelItem(i);
    return nullptr;
  }
  void ClickNode(QTreeWidgetItem* node) {
    FMain->TreeViewF->setCurrentItem(node);
    FMain->TreeViewFClick();
  }
  int ErrorRow(const std::string& part) {
    for (int i = 0; i < FMain->ListBox2->count(); ++i)
      if (S(FMain->ListBox2->item(i)->text()).find(part) != std::string::npos) return i;
    return -1;
  }
  void ClickError(int row) {
    FMain->ListBox2->setCurrentRow(row);
    FMain->ListBox2Click();
  }
  // The pane's text in one colour.
  std::string Coloured(const QColor& colour) {
    std::string text;
    for (QTextBlock b = FMain->RichEText->document()->begin(); b.isValid(); b = b.next()) {
      for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().foreground().color() == colour) text += S(it.fragment().text());
    }
    return text;
  }
};

}  // namespace

class StructureRoad : public StructurePage, public ::testing::WithParamInterface<const char*> {};

TEST_P(StructureRoad, TreeIncludeFaultEditAndSave) {
  Open(GetParam());
  Choose("struktura");
  EnterPage();
  // Hidden at start: no tree is built until the box is cleared.
  EXPECT_EQ(FMain->TreeViewF->topLevelItemCount(), 0);
  EXPECT_FALSE(FMain->TreeViewF->isVisible());
  EXPECT_NE(S(FMain->RichEditE->toPlainText()).find("brak_tekstury"), std::string::npos);
  EXPECT_TRUE(FMain->BuPobierz->isEnabled());
  ASSERT_EQ(FMain->ListBox2->count(), 1);
  EXPECT_NE(S(FMain->ListBox2->item(0)->text()).find("Oczekiwano:"), std::string::npos);

  ShowTree();
  EXPECT_TRUE(FMain->TreeViewF->isVisible());
  EXPECT_EQ(FMain->TreeBuilt.load(), 1);
  ASSERT_GT(FMain->TreeViewF->topLevelItemCount(), 5);
  EXPECT_EQ(S(FMain->TreeViewF->topLevelItem(0)->text(0)), "Scenery //główny plik scenerii"_cp);
  EXPECT_EQ(S(FMain->TreeViewF->topLevelItem(1)->text(0)), "Remark //blok komentarza");

  // The include not loaded yet enables "Wczytaj to include"; loaded, its entries stand under it.
  QTreeWidgetItem* include = IncludeNode("struktura/wpisy.inc");
  ASSERT_TRUE(include);
  EXPECT_EQ(include->childCount(), 0);
  ClickNode(include);
  EXPECT_TRUE(FMain->ButtonIncLoad->isEnabled());
  EXPECT_NE(S(FMain->RichEText->toPlainText()).find("include struktura/wpisy.inc end"), std::string::npos);
  FMain->ButtonIncLoad->click();
  EXPECT_FALSE(FMain->ButtonIncLoad->isEnabled());
  ASSERT_EQ(include->childCount(), 3);
  EXPECT_EQ(S(include->child(1)->text(0)), "NodeMemCell //komórka pamięci"_cp);
  EXPECT_EQ(S(include->child(2)->text(0)), "NodeMemCell //komórka pamięci"_cp);
  ClickNode(include);
  EXPECT_FALSE(FMain->ButtonIncLoad->isEnabled());

  // The faulty entry: the expectation in blue, once however often it is shown, the text up to
  // the fault in black and the rest in red; its node is chosen in the tree.
  ASSERT_EQ(FMain->ListBox2->count(), 1);
  ClickError(0);
  ClickError(0);
  EXPECT_EQ(Coloured(Qt::blue), "//$e Oczekiwano: punkt [x,y,z]");
  EXPECT_NE(Coloured(Qt::black).find("node -1 0 st_bledna memcell 10 "), std::string::npos);
  EXPECT_EQ(Coloured(Qt::red).rfind("abc 3 * 0 * none endmemcell", 0), 0u) << Coloured(Qt::red);
  SymItem* faulty = FMain->ShownItem;
  ASSERT_TRUE(faulty);
  EXPECT_EQ(FMain->EntryOfNode(FMain->TreeViewF->currentItem()), faulty);
  const std::string comment(faulty->Comment());
  EXPECT_EQ(comment.find("//$e"), comment.rfind("//$e"));
  EXPECT_TRUE(FMain->BuEditText->isEnabled());

  // An entry of the include edited as text: it becomes a comment before the new statement.
  ClickNode(include->child(2));
  SymItem* cell = FMain->ShownItem;
  ASSERT_TRUE(cell && FMain->BuEditText->isEnabled());
  FMain->BuEditText->click();
  EXPECT_FALSE(FMain->RichEText->isReadOnly());
  EXPECT_EQ(S(FMain->BuEditText->text()), "Zapisz zmiany");
  FMain->RichEText->setPlainText("node -1 0 st_komorka2 memcell 30 5 3 * 0 * none endmemcell");
  FMain->BuEditText->click();
  EXPECT_TRUE(FMain->RichEText->isReadOnly());
  EXPECT_EQ(S(FMain->BuEditText->text()), "Edytuj wpis");
  // The old text stays before the new one, commented out; the pane shows the new entry.
  ASSERT_TRUE(cell->Next() && cell->Next()->Next());
  EXPECT_EQ(cell->Next()->TypeId(), symtype::Remark);
  EXPECT_EQ(FMain->ShownItem, cell->Next()->Next());
  EXPECT_EQ(FMain->ShownItem->TypeId(), symtype::MemCell);

  // "Zapisz wybrany plik": the include beside its numbered edit copy. The main file is not
  // offered: its faulty entry took the "//$e" comment, but its text is what the disk holds.
  const std::string old = Read("scenery/struktura/wpisy.inc");
  const std::string main = Read("scenery/struktura.scn");
  FMain->PageControlStru->setCurrentWidget(FMain->TabShZapis);
  ASSERT_EQ(FMain->ChLiBoFiles->count(), 1);
  EXPECT_EQ(S(FMain->ChLiBoFiles->item(0)->text()), "struktura\\wpisy.inc");
  FMain->ChLiBoFiles->setCurrentRow(0);
  FMain->BuSaveOne->click();
  EXPECT_TRUE(asker_.Questions().empty());
  EXPECT_EQ(Read("scenery/struktura/wpisy_1.inc"), old);
  EXPECT_EQ(Read("scenery/struktura/wpisy.inc"),
            "// Wpisy do poprawienia na zakładce \"Struktura\"\r\n"
            "node -1 0 st_komorka memcell 20 1 3 * 0 * none endmemcell\r\n"
            "//node -1 0 st_komorka2 memcell 30 1 3 * 0 * none endmemcell\r\n"
            "node -1 0 st_komorka2 memcell 30 5 3 * 0 * none endmemcell\r\n"_cp);
  EXPECT_EQ(FMain->ChLiBoFiles->count(), 0);
  EXPECT_EQ(Read("scenery/struktura.scn"), main);
}

INSTANTIATE_TEST_SUITE_P(Threads, StructureRoad,
                         ::testing::Values("", "[VARNOLET]\r\nthread=0\r\n"));

TEST_F(StructurePage, ThePaneKeepsToItsLimitAndTheFormViewShowsTextOnlyForRemarks) {
  Open();
  Choose("struktura");
  EnterPage();
  ShowTree();
  QTreeWidgetItem* remark = Node("Remark //blok komentarza");
  QTreeWidgetItem* track = Node("NodeTrack //tor");
  ASSERT_TRUE(remark && track);
  ClickNode(track);
  EXPECT_NE(S(FMain->RichEText->toPlainText()).find("st_t1 track"), std::string::npos);
  EXPECT_TRUE(FMain->BuEditText->isEnabled());
  EXPECT_EQ(S(FMain->LStruLinia->text()), "6");

  FMain->ESetMaxShow->setText("20");
  ClickNode(track);
  EXPECT_EQ(S(FMain->RichEText->toPlainText()), "[wpis zbyt długi, by go wyświetlić]"_cp);
  EXPECT_FALSE(FMain->BuEditText->isEnabled());
  FMain->ESetMaxShow->setText("");

  FMain->RaBStrEdit->click();
  EXPECT_FALSE(FMain->RaBStrTxt->isChecked());
  ClickNode(track);
  EXPECT_EQ(S(FMain->RichEText->toPlainText()), "[dla wpisu tego typu formularz nie jest dostępny]"_cp);
  ClickNode(remark);
  EXPECT_EQ(S(FMain->RichEText->toPlainText()).rfind("//", 0), 0u) << S(FMain->RichEText->toPlainText());

  // Shown from elsewhere (the viewer's tools), the entry brings the page forward.
  FMain->PageControl1->setCurrentWidget(FMain->TabShWczyta);
  FMain->RaBStrTxt->click();
  FMain->ShowTreeItem(FMain->EntryOfNode(track));
  EXPECT_EQ(FMain->PageControl1->currentWidget(), FMain->TabShStru);
}

// An entry's text saved as it stands (a value typed over with the one it had) changes nothing:
// the entry stays, nothing is marked and no file is offered for saving.
TEST_F(StructurePage, AnEntrySavedWithItsOwnTextChangesNothing) {
  Open();
  Choose("struktura");
  EnterPage();
  ShowTree();
  ClickNode(Node("NodeTrack //tor"));
  SymItem* track = FMain->ShownItem;
  ASSERT_TRUE(track);
  const QString shown = FMain->RichEText->toPlainText();
  FMain->BuEditText->click();
  ASSERT_FALSE(FMain->RichEText->isReadOnly());
  FMain->RichEText->setPlainText(shown + "\n");
  FMain->BuEditText->click();
  EXPECT_TRUE(FMain->RichEText->isReadOnly());
  EXPECT_EQ(FMain->ShownItem, track);
  EXPECT_TRUE(track->IsActive());
  EXPECT_FALSE(track->IsModified());
  EXPECT_EQ(track->Next() ? track->Next()->TypeId() : 0, symtype::Include);
  EXPECT_FALSE(CurrentScenery->IsModified());
  EXPECT_TRUE(launcher::ChangedFiles(*CurrentScenery).empty());
  FMain->PageControlStru->setCurrentWidget(FMain->TabShZapis);
  FMain->BuSaveRefreshClick();
  EXPECT_EQ(FMain->ChLiBoFiles->count(), 0);
}

TEST_F(StructurePage, AnEditThatParsesToNothingChangesNothingAndLeavingThePageEndsTheEdit) {
  Open();
  Choose("struktura");
  EnterPage();
  ShowTree();
  ClickNode(Node("NodeTrack //tor"));
  SymItem* track = FMain->ShownItem;
  ASSERT_TRUE(track);
  FMain->BuEditText->click();
  FMain->RichEText->setPlainText("   \n\n");
  FMain->PageControl1->setCurrentWidget(FMain->TabShWczyta);
  EXPECT_TRUE(FMain->RichEText->isReadOnly());
  EXPECT_TRUE(track->IsActive());
  EXPECT_FALSE(CurrentScenery->IsModified());
  // Binary bytes typed into the pane are read as whatever they make, without a crash.
  EnterPage();
  ClickNode(Node("NodeTrack //tor"));
  FMain->BuEditText->click();
  FMain->RichEText->setPlainText(QString::fromLatin1("\x01\x02\xff node \x7f end", 14));
  FMain->BuEditText->click();
  EXPECT_TRUE(FMain->RichEText->isReadOnly());
}

TEST_F(StructurePage, DamagedIncludesLoadToDefinedResults) {
  Write("scenery/zle.scn",
        "include petla.inc end\r\ninclude znika.inc end\r\n" + std::string("\x01\x02\xff\xfe binarny \x00 tekst", 21) +
            "\r\n");
  Write("scenery/petla.inc", "include petla.inc end\r\n");
  Write("scenery/znika.inc", "sky a endsky\r\n");
  Open();
  Choose("zle");
  EnterPage();
  ShowTree();
  // The include that includes itself: the first level loads, the next is refused.
  QTreeWidgetItem* loop = IncludeNode("petla.inc");
  ASSERT_TRUE(loop);
  ClickNode(loop);
  FMain->ButtonIncLoad->click();
  ASSERT_EQ(loop->childCount(), 1);
  ClickNode(loop->child(0));
  EXPECT_TRUE(FMain->ButtonIncLoad->isEnabled());
  FMain->ButtonIncLoad->click();
  EXPECT_EQ(loop->child(0)->childCount(), 0);
  // A file gone before it is loaded adds nothing.
  fs::remove(root_ / "scenery" / "znika.inc");
  QTreeWidgetItem* gone = IncludeNode("znika.inc");
  ASSERT_TRUE(gone);
  ClickNode(gone);
  FMain->ButtonIncLoad->click();
  EXPECT_EQ(gone->childCount(), 0);
  // Every faulty entry of the binary text shows.
  for (int i = 0; i < FMain->ListBox2->count(); ++i) ClickError(i);
}

// A damaged scenery, with a texture name of 200 KB among hundreds of missing ones, fills the page
// at once: the list view shows every name, cut, and how many there are.
TEST_F(StructurePage, ALongOrDamagedMissingListFillsAListViewWithCutNames) {
  std::string text;
  for (int i = 0; i < 150; ++i)
    text += "node -1 0 t" + std::to_string(i) + " track normal 100 1.435 0.25 20 25 0 flat vis brak" +
            std::to_string(i) + ".bmp 4 none 1 0.2 1.5 0 0 0 0 0 0 0 0 0 0 5 0 0 0 0 endtrack\r\n";
  text += "node -1 0 zly track normal 100 1.435 0.25 20 25 0 flat vis " + std::string(200000, 'x') +
          " 4 none 1 0.2 1.5 0 0 0 0 0 0 0 0 0 0 5 0 0 0 0 endtrack\r\n";
  Write("scenery/zepsuta.scn", text);
  Open();
  Choose("zepsuta");
  QElapsedTimer clock;
  clock.start();
  EnterPage();
  FMain->grab();  // laid out and painted, as the user sees it
  // A tenth of a second on a quiet machine, about a second under the sanitizers.
  EXPECT_LT(clock.elapsed(), 15000);
  EXPECT_TRUE(FMain->ListMissing->isVisibleTo(FMain));
  EXPECT_FALSE(FMain->RichEditE->isVisibleTo(FMain));
  const int count = static_cast<int>(CurrentScenery->List(2)->Count());
  EXPECT_GE(count, 151);
  ASSERT_EQ(FMain->ListMissing->count(), count);
  EXPECT_EQ(S(FMain->LaMissingCount->text()), "(" + std::to_string(count) + ")");
  bool cutSeen = false;
  for (int i = 0; i < count; ++i) {
    const std::string row = S(FMain->ListMissing->item(i)->text());
    EXPECT_LE(row.size(), launcher::kShownNameBytes + 30);
    cutSeen |= row.find(std::string(20, 'x') + "... (") != std::string::npos && row.ends_with(" znaków)"_cp);
  }
  EXPECT_TRUE(cutSeen);
  EXPECT_TRUE(FMain->BuPobierz->isEnabled());
}

TEST_F(StructurePage, NoMissingFilesShowTheCompleteNoteAndAClearedSceneryEmptiesThePage) {
  Write("scenery/pusta.scn", "// nic\r\nsky a endsky\r\n");
  Open();
  Choose("pusta");
  EnterPage();
  EXPECT_EQ(S(FMain->RichEditE->toPlainText()), "[jest komplet]");
  EXPECT_TRUE(FMain->RichEditE->isVisibleTo(FMain));
  EXPECT_EQ(FMain->ListMissing->count(), 0);
  EXPECT_EQ(S(FMain->LaMissingCount->text()), "");
  EXPECT_FALSE(FMain->BuPobierz->isEnabled());
  EXPECT_EQ(FMain->ListBox2->count(), 0);
  ShowTree();
  ClickNode(FMain->TreeViewF->topLevelItem(1));
  ASSERT_TRUE(FMain->ShownItem);
  // Chosen anew, the scenery clears first: the page lets go of every entry it showed.
  FMain->ListBoxSc->setProperty("Tag", -1);
  Choose("pusta");
  EXPECT_EQ(FMain->ShownItem, nullptr);
  EXPECT_EQ(FMain->TreeViewF->topLevelItemCount(), 0);
  EXPECT_EQ(FMain->TreeBuilt.load(), 0);
  EXPECT_TRUE(FMain->RichEText->toPlainText().isEmpty());
}

TEST_F(StructurePage, FilesByKindListTheScenerysFilesAndPreviewOnlyTextures) {
  Open();
  Choose("struktura");
  FMain->PageControl1->setCurrentWidget(FMain->TabShLFil);
  EXPECT_EQ(FMain->LiBoFileT->currentRow(), 0);
  EXPECT_FALSE(FMain->BuFilePreview->isEnabled());
  std::vector<std::string> includes;
  for (int i = 0; i < FMain->ListBoxF->count(); ++i) includes.push_back(S(FMain->ListBoxF->item(i)->text()));
  EXPECT_EQ(includes, (std::vector<std::string>{"scenery\\struktura\\tor.inc=1", "scenery\\struktura\\wpisy.inc=1"}));
  FMain->LiBoFileT->setCurrentRow(1);
  FMain->LiBoFileTClick();
  EXPECT_TRUE(FMain->BuFilePreview->isEnabled());
  int missing = -1;
  for (int i = 0; i < FMain->ListBoxF->count(); ++i)
    if (S(FMain->ListBoxF->item(i)->text()).find("brak_tekstury=0") != std::string::npos) missing = i;
  ASSERT_GE(missing, 0);
  FMain->ListBoxF->setCurrentRow(missing);
  FMain->ListBoxFClick();  // a missing texture previews nothing
}

TEST_F(StructurePage, JobThreeBuildsTheTreesDataAndSaysNothing) {
  Open();
  Choose("struktura");
  FMain->TreeBuilt.store(0);
  FMain->StartJob(3);
  EXPECT_EQ(FMain->TreeBuilt.load(), 1);
  ASSERT_TRUE(FMain->Structure);
  EXPECT_EQ(FMain->NodesAdded.load(), static_cast<int32_t>(FMain->Structure->nodes.size()));
  EXPECT_GT(FMain->Structure->nodes.size(), 5u);
  EXPECT_TRUE(asker_.Questions().empty());
}
