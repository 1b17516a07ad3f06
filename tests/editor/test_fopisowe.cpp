// The note files window over a copy of the sample root: a user opens "Lista notatek", pastes a
// line, lists the sample's notes, shows a place, adds a remark and moves the note to "vsfdone".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "editor/Feditor.h"
#include "editor/Fopisowe.h"
#include "editor/Notes.h"
#include "platform/Asker.h"
#include "platform/DateTime.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;

namespace {

class SampleNotes : public ::testing::Test {
 protected:
  SampleNotes() : cwd_(root_.path()), scope_(&asker_) {
    fs::copy(sample_, root_.path(), fs::copy_options::recursive);
    fs::remove(root_.path() / "vsfdata/vsfdata.dbf");
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
  }
  ~SampleNotes() override {
    delete FOpisowe;
    ProgramIni.reset();
  }

  fs::path sample_ = fs::absolute(testing_support::SourceDir() / "sample");
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Ok};
  plat::AskerScope scope_;
};

QAction* MenuItem(QMainWindow& window, const QString& text) {
  for (QAction* menu : window.menuBar()->actions())
    if (menu->menu())
      for (QAction* a : menu->menu()->actions())
        if (a->text() == text) return a;
  return nullptr;
}

int CountKind(store::BinManager& bin, uint16_t kind) {
  int n = 0;
  for (int s = 1; s < bin.SlotCount(); ++s) n += bin.SlotAt(s)->kind == kind;
  return n;
}

}  // namespace

// A remark the note cannot take (the note links out of the root) is told with its reason and
// stays in its field.
TEST_F(SampleNotes, ARefusedRemarkIsToldAndKept) {
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "n.txt", "L1\r\nopis\r\n");
  fs::create_symlink(outside / "n.txt", root_.path() / "vsftodo/50.000000,19.000000.txt");
  TFOpisowe w;
  w.LiBoPliki->addItem("vsftodo\\50.000000,19.000000.txt");
  w.LiBoPliki->setCurrentRow(0);
  w.EdLinijka->setText("dodane");
  const size_t asked = asker_.Questions().size();
  w.BuLinijka->click();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("poza folder symulatora"), std::string::npos)
      << asker_.Questions().back().text;
  EXPECT_NE(asker_.Questions().back().text.find("50.000000,19.000000.txt"), std::string::npos);
  EXPECT_EQ(w.EdLinijka->text(), "dodane");
  EXPECT_EQ(ReadFile(outside / "n.txt"), "L1\r\nopis\r\n");
}

TEST_F(SampleNotes, PasteSearchShowAnnotateAndMove) {
  auto editor = std::make_unique<TFEditor>();
  editor->show();
  QApplication::processEvents();
  ASSERT_EQ(editor->FileName, "przyklad.vsf");
  QAction* open = MenuItem(*editor, "Lista notatek");
  ASSERT_NE(open, nullptr);
  open->trigger();
  TFOpisowe* w = FOpisowe;
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->CoBoFiltr1->currentText(), "vsftodo");
  EXPECT_EQ(w->CoBoPrzenies->currentText(), "vsfdone");
  w->Clock = [] { return plat::EncodeDateTime({2026, 12, 14, 18, 0, 0, 0}); };

  // A pasted place far from the sample's tracks makes a note that the search does not list.
  w->MeWklejka->setPlainText("50.0,19.0,0;0,0,0,0\tdaleko");
  w->Button1->click();
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Utworzono plików: 1, powielonych: 0"));
  EXPECT_TRUE(fs::exists(root_.path() / "vsftodo/50.000000,19.000000.txt"));

  w->BuPliki->click();
  ASSERT_EQ(w->LiBoPliki->count(), 2);
  const int slotsAfterOne = editor->Store.SlotCount();
  EXPECT_EQ(CountKind(editor->Store, editor::notes::kKindMarker), 2);
  EXPECT_EQ(CountKind(editor->Store, editor::notes::kKindMarkerFile), 2);
  EXPECT_EQ(CountKind(editor->Store, editor::notes::kKindMarkerLine), 2);
  w->BuPliki->click();
  w->BuPliki->click();
  EXPECT_EQ(editor->Store.SlotCount(), slotsAfterOne);
  EXPECT_EQ(CountKind(editor->Store, editor::notes::kKindMarker), 2);
  EXPECT_EQ(CountKind(editor->Store, editor::notes::kKindMarkerFile), 2);

  // Each marker names its file and its first line.
  for (int i = 0; i < w->LiBoPliki->count(); ++i) {
    store::VsfRecord* m = store::RecordById(w->LiBoPliki->item(i)->data(Qt::UserRole).toUInt());
    ASSERT_TRUE(m && m->kind == editor::notes::kKindMarker);
    EXPECT_EQ(store::ReadNameText(store::RecordById(m->word84)), w->LiBoPliki->item(i)->text().toStdString());
    EXPECT_FALSE(store::ReadNameText(store::RecordById(m->word88)).empty());
  }

  // Choosing a file shows it; "Pokaż miejsce" hands its marker to the editor, which centres on it.
  w->LiBoPliki->setCurrentRow(0);
  EXPECT_TRUE(w->MePlik->toPlainText().contains("\n"));
  store::VsfRecord* marker = store::RecordById(w->LiBoPliki->item(0)->data(Qt::UserRole).toUInt());
  w->ChBoClose->setChecked(true);
  w->Button3->click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(editor->State.LocatePending);
  editor->FormActivate();
  EXPECT_EQ(editor->Paint.SelectedPoint, marker);
  EXPECT_EQ(editor->View.ViewCentreX, marker->points[1].x);
  EXPECT_EQ(editor->View.ViewCentreY, marker->points[1].y);

  // A remark by the action word, then the move to "vsfdone".
  open->trigger();
  const std::string name = w->LiBoPliki->item(0)->text().toStdString();
  const fs::path file = root_.path() / "vsftodo" / name.substr(name.find('\\') + 1);
  w->BuUsuniete->click();
  EXPECT_EQ(w->EdLinijka->text(), QString::fromUtf8("usunięte"));
  w->BuLinijka->click();
  EXPECT_TRUE(w->EdLinijka->text().isEmpty());
  EXPECT_NE(ReadFile(file).find("\r\n20261214180000: usuni\xeate\r\n"), std::string::npos);
  EXPECT_TRUE(w->MePlik->toPlainText().contains(QString::fromUtf8("20261214180000: usunięte")));
  w->BuPrzenies->click();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(root_.path() / "vsfdone" / file.filename()));
  EXPECT_EQ(w->LiBoPliki->count(), 1);
  EXPECT_EQ(w->LiBoPliki->currentRow(), 0);
  EXPECT_TRUE(asker_.Questions().empty());

  // The folder choice proposes its target.
  w->CoBoFiltr1->setCurrentText("vsfdone");
  EXPECT_EQ(w->CoBoPrzenies->currentText(), "vsfnotes");
  w->BuPliki->click();
  EXPECT_EQ(w->LiBoPliki->count(), 1);

  // The store with its markers is saved and read back unchanged.
  ASSERT_TRUE(editor->Store.SaveToFile(root_.path() / "notes.vsf"));
  const std::string saved = ReadFile(root_.path() / "notes.vsf");
  {
    store::CurrentStoreScope keep;
    store::BinManager again;
    ASSERT_EQ(again.LoadFromFile(root_.path() / "notes.vsf"), store::VsfLoad::Loaded);
    ASSERT_TRUE(again.SaveToFile(root_.path() / "again.vsf"));
  }
  EXPECT_EQ(ReadFile(root_.path() / "again.vsf"), saved);
}
