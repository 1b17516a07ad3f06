// The property dialog on a copy of the sample root, offscreen: a track is picked, the dialog
// opened with Ctrl+W, the chain walked with Shift+Down, the track's numbers and texture edited,
// the width copied on with Shift+Ctrl+Down, and the store saved and read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <filesystem>

#include "editor/Feditor.h"
#include "editor/Fproper.h"
#include "editor/Propercore.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

class ProperWindow : public ::testing::Test {
 protected:
  ProperWindow() {
    fs::copy(fs::absolute(testing_support::SourceDir() / "sample"), root.path(), fs::copy_options::recursive);
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
    savedOptions = store::OptionWords[0];
    editor = new TFEditor();
    editor->resize(1000, 700);
    editor->show();
    QApplication::processEvents();
    store::CurrentStore = &editor->Store;
  }
  ~ProperWindow() override {
    delete FProper;
    FProper = nullptr;
    delete editor;
    ProgramIni.reset();
    store::OptionWords[0] = savedOptions;
    store::CurrentStore = nullptr;
    store::RepaintNeeded = false;
  }

  VsfRecord* First(uint16_t kind) {
    for (int i = 1; i < editor->Store.SlotCount(); ++i) {
      VsfRecord* r = editor->Store.SlotAt(i);
      if (r->count >= 1 && r->kind == kind) return r;
    }
    return nullptr;
  }
  void ClickAt(const store::StorePoint& p) {
    editor->View.ViewCentreX = p.x;
    editor->View.ViewCentreY = p.y;
    editor->View.UpdateDrawCentre();
    const auto s = editor->View.WorldToScreen(p.x, p.y);
    editor->Image1MouseDown(0, s.x, s.y);
    editor->Image1MouseUp(0, s.x, s.y);
  }
  // A key pressed in the dialog's control.
  static void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
  }
  static void Type(QLineEdit* e, const char* text) {
    e->setFocus();
    e->setText(QString::fromLatin1(text));
  }

  testing_support::ScratchDir root;
  testing_support::WorkingDir cwd{root.path()};
  plat::ScriptedAsker asker{plat::AskAnswer::Ok};
  plat::AskerScope askerScope{&asker};
  uint32_t savedOptions = 0;
  TFEditor* editor = nullptr;
};

TEST_F(ProperWindow, TrackNumbersRefuseWhatTheRecordCannotHoldAndKeepTheOtherBytes) {
  VsfRecord* straight = First(0x4001);
  ASSERT_NE(straight, nullptr);
  // A vertical-arc code whose size shows as another code: once any of the six numbers rewrote it.
  straight->radiusCode = 50;
  editor->WarstwaClick(1);
  ClickAt(straight->points[1]);
  editor->findChild<QAction*>("mmWlasnosci")->trigger();
  ASSERT_NE(FProper, nullptr);
  TFProper& d = *FProper;
  ASSERT_EQ(d.ShownRecord, straight);
  Type(d.EdMaxSpeed, "80");
  EXPECT_EQ(store::ReadCompactLimit(straight), 80);
  EXPECT_EQ(straight->radiusCode, 50);
  d.EdRoll1->setText(QString::fromUtf8("1.5°"));
  EXPECT_EQ(straight->end1Byte, 15);
  EXPECT_EQ(straight->radiusCode, 50);

  // Texts that are no number and values out of range store nothing: once an emptied gauge
  // stored 0 mm and 700 km/h became "no limit".
  const std::string before(reinterpret_cast<const char*>(straight), 128);
  struct {
    QLineEdit* edit;
    const char* text;
    const char* named;
  } refused[] = {{d.EdWidth1, "", "Szerokość w punkcie 1"},
                 {d.EdWidth1, "abc", "Szerokość w punkcie 1"},
                 {d.EdWidth2, "70", "Szerokość w punkcie 2"},
                 {d.EdRoll2, "13", "Przechyłka w punkcie 2"},
                 {d.EdMaxSpeed, "700", "V.max"},
                 {d.EdVRadius, "50", "Łuk pionowy"}};
  for (const auto& c : refused) {
    const size_t asked = asker.Questions().size();
    c.edit->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(straight), 128), before) << c.text;
    EXPECT_EQ(asker.Questions().size(), asked) << "no message while typing";
    // Leaving the field says why and shows the stored value again.
    emit c.edit->editingFinished();
    ASSERT_EQ(asker.Questions().size(), asked + 1) << c.text;
    EXPECT_NE(asker.Questions().back().text.find(plat::Cp1250FromUtf8(c.named)), std::string::npos)
        << asker.Questions().back().text;
    EXPECT_NE(c.edit->text(), QString::fromUtf8(c.text));
  }
  EXPECT_EQ(d.EdMaxSpeed->text(), "80");
  EXPECT_EQ(d.EdWidth1->text(), "1.435");
}

TEST_F(ProperWindow, TheSampleTracksAreEditedAndSaved) {
  VsfRecord* straight = First(0x4001);
  ASSERT_NE(straight, nullptr);
  editor->WarstwaClick(1);  // tracks
  ClickAt(straight->points[1]);
  ASSERT_EQ(editor->Paint.Selected, straight);
  QAction* properties = editor->findChild<QAction*>("mmWlasnosci");
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(properties->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
  properties->trigger();
  ASSERT_NE(FProper, nullptr);
  TFProper& d = *FProper;
  ASSERT_TRUE(d.isVisible());
  EXPECT_EQ(d.ShownRecord, straight);
  ASSERT_EQ(d.LiBoList->count(), 4);  // straight, arc, straight, turnout
  EXPECT_EQ(d.PaCoTypes->currentWidget(), d.TaShRRR);
  EXPECT_EQ(d.EdWidth1->text(), "1.435");
  EXPECT_EQ(d.CoBoFile0->currentText(), "varnolet/szyna");
  EXPECT_EQ(d.CoBoRIsol->currentText(), "Wjazd_It1");
  EXPECT_EQ(d.ChBoFix80->text(), plat::QStringFromCp1250("Blokada długości"_cp));

  // Shift+Down: the arc.
  d.activateWindow();
  d.EdWidth1->setFocus();
  Press(d.EdWidth1, Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_EQ(d.LiBoList->currentRow(), 1);
  VsfRecord* arc = d.ShownRecord;
  ASSERT_NE(arc, straight);
  EXPECT_TRUE(d.EdWidth1->hasSelectedText());
  const std::string before = std::string(reinterpret_cast<const char*>(arc), 128);

  Type(d.EdWidth1, "1.5");
  Type(d.EdRoll1, "2.5");
  Type(d.EdMaxSpeed, "80");
  d.CoBoFile0->setCurrentIndex(0);  // "none"
  EXPECT_EQ(arc->width1, 1500);
  EXPECT_EQ(arc->width2, 1500);  // equal widths stay equal
  EXPECT_EQ(arc->end1Byte, 25);
  EXPECT_EQ(straight->end2Byte, 25);  // the cant handed to the straight's joined end
  EXPECT_EQ(store::ReadCompactLimit(arc), 80);
  EXPECT_EQ(arc->word84, 0u);
  EXPECT_NE(arc->word88, 0u);
  // Nothing else of the record changed.
  std::string after(reinterpret_cast<const char*>(arc), 128);
  for (int off : {84, 85, 86, 87, 92, 93, 94, 95, 104, 106}) after[size_t(off)] = before[size_t(off)];
  EXPECT_EQ(after, before);

  // Shift+Ctrl+Down in the width: the next straight takes 1.5 m.
  d.EdWidth1->setFocus();
  Press(d.EdWidth1, Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
  ASSERT_EQ(d.LiBoList->currentRow(), 2);
  VsfRecord* next = d.ShownRecord;
  EXPECT_EQ(next->width1, 1500);
  EXPECT_EQ(next->width2, 1500);
  EXPECT_EQ(d.EdWidth1->text(), "1.5");
  // At the last entry Shift+Down does nothing.
  Press(d.EdWidth1, Qt::Key_Down, Qt::ShiftModifier);
  Press(d.EdWidth1, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(d.LiBoList->currentRow(), 3);

  // Esc closes; the store is saved ("Zapisz zmiany") and reads back as edited.
  Press(d.EdWidth1, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(d.isVisible());
  const std::string arcBytes(reinterpret_cast<const char*>(arc), 128);
  const std::string nextBytes(reinterpret_cast<const char*>(next), 128);
  const uint32_t arcId = store::IdOfRecord(arc), nextId = store::IdOfRecord(next);
  editor->BuSaveClick();
  ASSERT_EQ(editor->FileName, "przyklad_1.vsf");
  store::BinManager saved;
  ASSERT_EQ(saved.LoadFromFile(root.path() / "vsfdata" / "przyklad_1.vsf"), store::VsfLoad::Loaded);
  ASSERT_NE(saved.RecordAt(arcId), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.RecordAt(arcId)), 128), arcBytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.RecordAt(nextId)), 128), nextBytes);
  store::CurrentStore = &editor->Store;
}

// A rename typed into "Nazwa" key by key: the record takes every key at once, "renamed.txt"
// gets one line when the edit ends.
TEST_F(ProperWindow, ARenameIsLoggedOnceWhenTheEditEnds) {
  VsfRecord* straight = First(0x4001);
  ASSERT_NE(straight, nullptr);
  store::SetObjectText(straight, "tor_a");
  fs::remove(root.path() / "renamed.txt");
  TFProper* d = PropertyWindow();
  d->ShowRecord(straight, 0);
  ASSERT_EQ(d->ShownRecord, straight);
  d->EdName->setFocus();
  d->EdName->selectAll();
  for (const char* key : {"t", "o", "r", "_", "b"}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(key));
    QApplication::sendEvent(d->EdName, &press);
  }
  ASSERT_EQ(plat::Cp1250FromQString(d->EdName->text()), "tor_b");
  EXPECT_EQ(store::GetObjectText(straight), "tor_b");
  EXPECT_FALSE(fs::exists(root.path() / "renamed.txt"));
  emit d->EdName->editingFinished();
  EXPECT_EQ(testing_support::ReadFile(root.path() / "renamed.txt"), "tor_a=tor_b\r\n");
  // Typed again and left by showing another record: one more line, from the name it had then.
  d->EdName->setText("tor_c");
  d->ShowRecord(First(0x4002), 0);
  d->close();
  EXPECT_EQ(testing_support::ReadFile(root.path() / "renamed.txt"), "tor_a=tor_b\r\ntor_b=tor_c\r\n");
}

// The name becomes one word of the exported track statement: a name that would split it (a blank,
// ';', a control character, a comment opener) is not stored, and leaving the field names the
// field and shows the stored name again. What follows "//" is the record's remark and is free;
// once "a;b" and "a/*b" vanished from the export and "a b" split the track's line.
TEST_F(ProperWindow, ANameThatWouldSplitItsStatementIsRefused) {
  VsfRecord* straight = First(0x4001);
  ASSERT_NE(straight, nullptr);
  store::SetObjectText(straight, "tor_a");
  TFProper* d = PropertyWindow();
  d->ShowRecord(straight, 0);
  ASSERT_EQ(d->ShownRecord, straight);
  const std::string before(reinterpret_cast<const char*>(straight), 128);
  for (const char* bad : {"a b", "a;b", "a/*b", "a\tb", "tor x//uwaga", " a b "}) {
    const std::string typed(bad);
    const size_t asked = asker.Questions().size();
    d->EdName->setText(QString::fromLatin1(typed));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(straight), 128), before) << bad;
    EXPECT_EQ(asker.Questions().size(), asked) << "no message while typing";
    emit d->EdName->editingFinished();
    ASSERT_EQ(asker.Questions().size(), asked + 1) << bad;
    EXPECT_NE(asker.Questions().back().text.find("Nazwa"), std::string::npos) << bad;
    EXPECT_EQ(plat::Cp1250FromQString(d->EdName->text()), "tor_a") << bad;
  }
  // Words, a word with its remark, and the name trimmed of blanks and '^' are stored.
  struct {
    const char* typed;
    const char* stored;
  } taken[] = {{"tor_b", "tor_b"},
               {"tor/c", "tor/c"},
               {"tor_d//uwaga, spadek", "tor_d//uwaga, spadek"},
               {"  tor^_e ", "tor_e"}};
  for (const auto& c : taken) {
    const size_t asked = asker.Questions().size();
    d->EdName->setText(QString::fromLatin1(c.typed));
    emit d->EdName->editingFinished();
    EXPECT_EQ(store::GetObjectText(straight), c.stored) << c.typed;
    EXPECT_EQ(asker.Questions().size(), asked) << c.typed;
  }
  EXPECT_EQ(store::GetObjectName(straight), "tor_e");
  d->close();
}

// The selection's name box writes the same name: the same words are refused there, named by the
// caption the box fills, and the stored name comes back when the box is left.
TEST_F(ProperWindow, TheSelectionsNameBoxRefusesTheSameNames) {
  VsfRecord* straight = First(0x4001);
  ASSERT_NE(straight, nullptr);
  store::SetObjectText(straight, "tor_a");
  editor->WarstwaClick(1);
  ClickAt(straight->points[1]);
  ASSERT_EQ(editor->Paint.Selected, straight);
  QLineEdit* box = editor->EdTrackName;
  ASSERT_NE(box, nullptr);
  for (const char* bad : {"a b", "a;b", "a/*b", "a\tb"}) {
    const size_t asked = asker.Questions().size();
    box->setText(QString::fromLatin1(bad));
    emit box->textEdited(box->text());
    EXPECT_EQ(store::GetObjectText(straight), "tor_a") << bad;
    emit box->editingFinished();
    ASSERT_EQ(asker.Questions().size(), asked + 1) << bad;
    EXPECT_NE(asker.Questions().back().text.find("Wybrany odcinek"), std::string::npos) << bad;
    EXPECT_EQ(plat::Cp1250FromQString(box->text()), "tor_a") << bad;
  }
  for (const char* good : {"tor_b", "tor_c//uwaga, spadek"}) {
    const size_t asked = asker.Questions().size();
    box->setText(QString::fromLatin1(good));
    emit box->textEdited(box->text());
    emit box->editingFinished();
    EXPECT_EQ(store::GetObjectText(straight), good);
    EXPECT_EQ(asker.Questions().size(), asked) << good;
  }
}

// Typed key by key, a name is stored while it passes; once it is refused the record has the name
// the edit began with again, so leaving the field leaves that name, shown with the refusal, and
// logs no rename. Once "tor 1" typed over "Wjazd*A" left "tor" stored and the old name lost.
TEST_F(ProperWindow, ANameRefusedWhenTheFieldIsLeftLeavesTheOldName) {
  VsfRecord* straight = First(0x4001);
  ASSERT_NE(straight, nullptr);
  store::SetObjectText(straight, "Wjazd*A");
  fs::remove(root.path() / "renamed.txt");
  TFProper* d = PropertyWindow();
  d->ShowRecord(straight, 0);
  ASSERT_EQ(d->ShownRecord, straight);
  d->EdName->setFocus();
  d->EdName->selectAll();
  const auto typeKeys = [](QWidget* w, const char* keys) {
    for (const char* k = keys; *k; ++k) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(*k)));
      QApplication::sendEvent(w, &press);
    }
  };
  typeKeys(d->EdName, "tor");
  EXPECT_EQ(store::GetObjectText(straight), "tor");  // stored at every key while it passes
  typeKeys(d->EdName, " 1");
  ASSERT_EQ(plat::Cp1250FromQString(d->EdName->text()), "tor 1");
  EXPECT_EQ(store::GetObjectText(straight), "Wjazd*A");
  const size_t asked = asker.Questions().size();
  emit d->EdName->editingFinished();
  ASSERT_EQ(asker.Questions().size(), asked + 1);
  EXPECT_NE(asker.Questions().back().text.find("Nazwa"), std::string::npos) << asker.Questions().back().text;
  EXPECT_EQ(plat::Cp1250FromQString(d->EdName->text()), "Wjazd*A");
  EXPECT_EQ(store::GetObjectText(straight), "Wjazd*A");
  EXPECT_FALSE(fs::exists(root.path() / "renamed.txt"));

  // The next edit starts from the name that stands: a good name typed after it is stored.
  d->EdName->selectAll();
  typeKeys(d->EdName, "tor_1");
  emit d->EdName->editingFinished();
  EXPECT_EQ(store::GetObjectText(straight), "tor_1");
  EXPECT_EQ(testing_support::ReadFile(root.path() / "renamed.txt"), "Wjazd*A=tor_1\r\n");
  d->close();

  // The selection's name box: the same keys leave the same old name.
  store::SetObjectText(straight, "Wjazd*A");
  editor->WarstwaClick(1);
  ClickAt(straight->points[1]);
  ASSERT_EQ(editor->Paint.Selected, straight);
  QLineEdit* box = editor->EdTrackName;
  ASSERT_EQ(plat::Cp1250FromQString(box->text()), "Wjazd*A");
  box->setFocus();
  box->selectAll();
  typeKeys(box, "tor");
  EXPECT_EQ(store::GetObjectText(straight), "tor");
  typeKeys(box, " 1");
  EXPECT_EQ(store::GetObjectText(straight), "Wjazd*A");
  const size_t boxAsked = asker.Questions().size();
  emit box->editingFinished();
  ASSERT_EQ(asker.Questions().size(), boxAsked + 1);
  EXPECT_NE(asker.Questions().back().text.find("Wybrany odcinek"), std::string::npos);
  EXPECT_EQ(plat::Cp1250FromQString(box->text()), "Wjazd*A");
  EXPECT_EQ(store::GetObjectText(straight), "Wjazd*A");
}

TEST_F(ProperWindow, TheDialogOpensOnEveryRecordOfTheSample) {
  TFProper* d = PropertyWindow();
  for (int i = 1; i < editor->Store.SlotCount(); ++i) {
    VsfRecord* r = editor->Store.SlotAt(i);
    if (r->count < 1) continue;
    const std::string bytes =
        editor->Store.SlotCount() > 0 ? std::string(reinterpret_cast<const char*>(r), 128) : "";
    d->ShowRecord(r);
    EXPECT_EQ(d->ShownRecord, r);
    EXPECT_GE(d->LiBoList->count(), 1);
    // Opening and filling write nothing but the template code's modern form.
    if (!store::IsTrackSwitch(r)) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 128), bytes) << i;
    }
  }
  d->close();
}

// The new-file step keeps a file of the category's folder under the root, and refuses any other.
TEST_F(ProperWindow, NewFilesComeFromTheCategoryFolderOfTheRoot) {
  TFProper* d = PropertyWindow();
  d->RootFolder = "/sim";
  std::string chosen = "/sim/Textures/varnolet/nowa.tga";
  d->ChooseFile = [&chosen](const std::string&, const std::string& filter) {
    EXPECT_EQ(filter, "Texture files|*.tga;*.bmp;*.tex;*.dds;*.jpg;*.png;*.gif");
    return chosen;
  };
  VsfRecord* made = d->NewRecordOfKind(0x2040);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(store::GetObjectText(made), "varnolet/nowa.tga");
  // A file elsewhere: the user is told, then asked whether to delete the record ("Tak" deletes it:
  // the store holds what it held before).
  chosen = "/home/user/nowa.tga";
  const size_t asked = asker.Questions().size();
  const auto live = [this] {
    int n = 0;
    for (int i = 1; i < editor->Store.SlotCount(); ++i) n += editor->Store.SlotAt(i)->count >= 1;
    return n;
  };
  const int records = live();
  const int rows = d->LiBoList->count();
  asker.Push(plat::AskAnswer::Ok);  // the message
  asker.Push(plat::AskAnswer::Yes);
  VsfRecord* refused = d->NewRecordOfKind(0x2040);
  EXPECT_EQ(refused, nullptr);
  ASSERT_EQ(asker.Questions().size(), asked + 2);
  EXPECT_EQ(asker.Questions().back().text, std::string("Czy usunąć?"_cp));
  EXPECT_EQ(asker.Questions().back().caption, std::string("Nie wybrano nazwy!"));
  // Deleting and keeping are both acts: the question offers "Tak" and "Nie", no "Anuluj" that
  // would keep the record all the same.
  EXPECT_EQ(asker.Questions().back().buttons, plat::AskButtons::YesNo);
  EXPECT_EQ(live(), records);
  EXPECT_EQ(d->LiBoList->count(), rows);
  // "Nie" keeps the record named "none"; a kind without files gets no dialog.
  chosen.clear();
  asker.Push(plat::AskAnswer::No);
  VsfRecord* kept = d->NewRecordOfKind(0x2040);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(store::GetObjectText(kept), "none");
  EXPECT_EQ(asker.Questions().back().buttons, plat::AskButtons::YesNo);
  d->ShowRecord(nullptr, 0x4001);
  ASSERT_NE(d->ShownRecord, nullptr);
  EXPECT_EQ(d->ShownRecord->kind, 0x4001);
  d->close();
}

// Damaged records: the dialog opens on every record of nonsense stores and on texts longer than
// a record holds, and neither crashes nor hangs.
TEST_F(ProperWindow, NonsenseStoresOpenOnEveryRecord) {
  TFProper* d = PropertyWindow();
  VsfRecord* name = First(0x2040);
  ASSERT_NE(name, nullptr);
  name->Bytes()[52] = 200;  // a length beyond the text area
  d->ShowRecord(name);
  EXPECT_EQ(d->LiBoList->count() >= 1, true);
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const std::string bytes = testing_support::NonsenseStore(seed, 150);
    store::BinManager damaged;
    if (damaged.LoadFromBytes(bytes.data(), bytes.size()) != store::VsfLoad::Loaded) continue;
    store::CurrentStore = &damaged;
    for (int i = 1; i < damaged.SlotCount(); ++i) {
      VsfRecord* r = damaged.SlotAt(i);
      if (!r || r->count < 1) continue;
      d->ShowRecord(r);
      d->EdWidth1->setText("1.2");  // handlers on whatever the record is
      d->EdName->setText("x");
    }
    d->close();
    d->ShownRecord = nullptr;
  }
  store::CurrentStore = &editor->Store;
}

}  // namespace

// The property window belongs to the editor's store: closing the editor closes it.
TEST_F(ProperWindow, ClosingTheEditorClosesThePropertyWindow) {
  VsfRecord* straight = First(0x4001);
  ASSERT_NE(straight, nullptr);
  editor->WarstwaClick(1);  // tracks
  ClickAt(straight->points[1]);
  editor->findChild<QAction*>("mmWlasnosci")->trigger();
  ASSERT_NE(FProper, nullptr);
  ASSERT_TRUE(FProper->isVisible());
  editor->close();
  EXPECT_FALSE(editor->isVisible());
  EXPECT_FALSE(FProper->isVisible());
}
