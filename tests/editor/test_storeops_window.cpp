// The group memory and the small whole-store items of the editor window over a copy of the sample
// root, as a user meets them: the height lock behind the lock of dangerous operations, the note
// markers of "vsfnotes" (damaged note names among them) and the notes window locating a place
// after a new search, and the walk on przyklad.vsf: a group's objects remembered and added back
// onto the redrawn track, "stat.txt" written and the sample's "inctex.txt" used.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QMenu>
#include <QComboBox>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/Feditor.h"
#include "editor/Fopisowe.h"
#include "editor/Notes.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;
using testing_support::ReadFile;

namespace {

class SampleStoreOps : public ::testing::Test {
 protected:
  SampleStoreOps() : cwd_(root_.path()), scope_(&asker_) {
    fs::copy(fs::absolute(testing_support::SourceDir() / "sample"), root_.path(), fs::copy_options::recursive);
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
  }
  ~SampleStoreOps() override {
    delete FOpisowe;
    window_.reset();
    ProgramIni.reset();
    plat::RootPath::ClearCache();
  }
  TFEditor& Open() {
    window_ = std::make_unique<TFEditor>();
    window_->show();
    QApplication::processEvents();
    EXPECT_EQ(window_->FileName, "przyklad.vsf");
    // Handlers run with the editor's store current, as while the user works in the window.
    store::CurrentStore = &window_->Store;
    return *window_;
  }
  std::string StoreBytes() const {
    std::string out;
    for (int n = 0; n < window_->Store.SlotCount(); ++n)
      out.append(reinterpret_cast<const char*>(window_->Store.SlotAt(n)), store::kSlotBytes);
    return out;
  }
  std::vector<VsfRecord*> OfKind(uint16_t kind) const {
    std::vector<VsfRecord*> out;
    for (int n = 1; n < window_->Store.SlotCount(); ++n)
      if (VsfRecord* r = window_->Store.SlotAt(n); r->count >= 1 && r->kind == kind) out.push_back(r);
    return out;
  }
  std::string MarkerLine(VsfRecord* marker) const {
    return store::ReadNameText(window_->Store.RecordAt(marker->word84));
  }

  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Cancel};
  plat::AskerScope scope_;
  std::unique_ptr<TFEditor> window_;
};

QAction* ItemOf(QMenuBar* bar, const char* menu, const QString& caption) {
  for (QAction* m : bar->actions())
    if (m->menu() && m->text().remove('&') == QString::fromUtf8(menu))
      for (QAction* a : m->menu()->actions())
        if (a->text() == caption) return a;
  return nullptr;
}

}  // namespace

TEST_F(SampleStoreOps, HeightLockSetsTheLockFirstAndDoesNothingWhileItIsOn) {
  TFEditor& w = Open();
  QAction* lock = ItemOf(w.menuBar(), "Operacje", QString::fromUtf8("Zablokuj wysokości obiektom punktowym"));
  ASSERT_NE(lock, nullptr);
  ASSERT_EQ(lock, w.MmoHeightLock);
  // While the lock of dangerous operations is on, the item is disabled and its handler does nothing.
  w.MmoBlokada->setChecked(true);
  w.MmoBlokadaClick();
  EXPECT_FALSE(lock->isEnabled());
  const std::string before = StoreBytes();
  w.MmoHeightLockClick();
  EXPECT_EQ(StoreBytes(), before);

  w.MmoBlokada->setChecked(false);
  w.MmoBlokadaClick();
  ASSERT_TRUE(lock->isEnabled());
  std::vector<VsfRecord*> lit = OfKind(0x9080);
  ASSERT_FALSE(lit.empty());
  lock->trigger();
  EXPECT_TRUE(w.DangerousLocked);
  EXPECT_TRUE(w.MmoBlokada->isChecked());
  EXPECT_FALSE(lock->isEnabled());
  for (VsfRecord* s : lit) EXPECT_EQ(s->kind.Get(), 0x90C0);
  EXPECT_EQ(w.ResultLine().rfind("Zablokowano wysokości obiektów punktowych: "_cp, 0), 0u) << w.ResultLine();
  EXPECT_GT(std::atoi(w.ResultLine().substr(w.ResultLine().rfind(' ') + 1).c_str()), 0) << w.ResultLine();
  for (VsfRecord* p : OfKind(0x8080)) EXPECT_FALSE(p->kind & 0x40) << "poles keep their heights free";
}

TEST_F(SampleStoreOps, NoteSearchMarksTheNotesOfVsfnotesAndSkipsDamagedNames) {
  TFEditor& w = Open();
  ASSERT_NE(w.WyszukajUwagi, nullptr);
  // The item stands before "Lista notatek" in "Błędy".
  QAction* list = ItemOf(w.menuBar(), "Błędy", "Lista notatek");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ItemOf(w.menuBar(), "Błędy", "Wyszukaj uwagi (vsfnotes)"), w.WyszukajUwagi);
  const QList<QAction*> errors = qobject_cast<QMenu*>(list->parent())->actions();
  EXPECT_EQ(errors.indexOf(w.WyszukajUwagi) + 1, errors.indexOf(list));
  w.WyszukajUwagi->trigger();
  std::vector<VsfRecord*> markers = OfKind(editor::notes::kKindMarker);
  ASSERT_EQ(markers.size(), 1u) << "the sample's one note in vsfnotes lies by its tracks";
  EXPECT_EQ(w.ResultLine(), "Wyszukano uwagi z folderu vsfnotes: 1");
  EXPECT_EQ(MarkerLine(markers[0]), "vsfnotes\\52.223024,21.008497.txt");

  // Names with a 0, "nan" or no number, and a file that is no note: skipped, no marker more.
  for (const char* name : {"0,0.txt", "nan,1.txt", "1,nan.txt", ",.txt", "52.2,0.txt", "uwagi.txt"})
    testing_support::WriteFile(root_.path() / "vsfnotes" / name, "x\r\ny\r\n");
  w.WyszukajUwagi->trigger();
  markers = OfKind(editor::notes::kKindMarker);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(OfKind(editor::notes::kKindMarkerFile).size(), 1u) << "the old markers went with their records";

  // Without the folder the search does nothing and the markers stay.
  fs::remove_all(root_.path() / "vsfnotes");
  const std::string before = StoreBytes();
  w.WyszukajUwagi->trigger();
  EXPECT_EQ(StoreBytes(), before);
  EXPECT_NE(w.ResultLine().find("Brak folderu vsfnotes"), std::string::npos) << w.ResultLine();
}

// The notes window holds its markers by ID; a search from the editor since then gives their slots
// to other markers. "Pokaż miejsce" shows the place of the line chosen, or nothing.
TEST_F(SampleStoreOps, TheNotesWindowLocatesItsOwnNoteAfterANewSearch) {
  TFEditor& w = Open();
  w.Notatki1Click();
  TFOpisowe* notes = FOpisowe;
  ASSERT_NE(notes, nullptr);
  notes->CoBoFiltr1->setCurrentText("(wszystkich)");
  notes->BuPliki->click();
  ASSERT_EQ(notes->LiBoPliki->count(), 3);
  w.WyszukajUwagi->trigger();
  ASSERT_EQ(OfKind(editor::notes::kKindMarker).size(), 1u);
  int located = 0;
  for (int row = 0; row < notes->LiBoPliki->count(); ++row) {
    w.State.LocateTarget = nullptr;
    notes->LiBoPliki->setCurrentRow(row);
    notes->Button3->click();
    const std::string line = notes->LiBoPliki->item(row)->text().toStdString();
    if (VsfRecord* target = w.State.LocateTarget) {
      ++located;
      EXPECT_EQ(MarkerLine(target), line);
    }
  }
  EXPECT_EQ(located, 1) << "only the note of vsfnotes has a marker now";
}

// The road through the sample: remember the objects by the entry track, draw the track again
// (the old one and its objects deleted), add them back; write the statistics; set the textures of
// the sample's "inctex.txt".
TEST_F(SampleStoreOps, TheWalkOnTheSample) {
  TFEditor& w = Open();
  store::BinManager& s = w.Store;
  VsfRecord* entry = nullptr;
  for (int n = 1; n < s.SlotCount() && !entry; ++n)
    if (VsfRecord* r = s.SlotAt(n); r->count >= 1 && store::IsPathSegment(r) && store::GetObjectName(r) == "Wjazd*A")
      entry = r;
  ASSERT_NE(entry, nullptr);
  const uint32_t entryId = store::IdOfRecord(entry);
  // What stands by the track: kind, position, slot count.
  auto standing = [&](uint32_t track) {
    std::multimap<uint16_t, std::tuple<int32_t, int32_t, int32_t, int>> out;
    for (int n = 1; n < s.SlotCount(); ++n)
      if (VsfRecord* r = s.SlotAt(n); r->count >= 1 && store::IsPlacedObject(r) && (r->nameLink & ~127u) == track)
        out.emplace(r->kind.Get(), std::tuple{r->points[1].x.Get(), r->points[1].y.Get(), r->points[1].z.Get(), int(r->count)});
    return out;
  };
  const auto before = standing(entryId);
  ASSERT_GE(before.size(), 4u);  // the signal, the sign and the poles

  store::SetRecordMark(entry, 2);
  w.ObiectsRemember->trigger();
  EXPECT_EQ(w.windowTitle().toStdString(), "Zapamiętane obiekty: " + std::to_string(before.size()));
  w.mmGrupaClick();  // as "Grupa" opens
  EXPECT_EQ(w.N14->data().toInt(), editor::GroupMemory::kObjects);
  EXPECT_TRUE(w.ObiectsRememberedAdd->isEnabled());
  EXPECT_FALSE(w.DodajZapamietanaNiwelete->isEnabled());

  // The track drawn again: a new straight of the same name where the old one was, the old one
  // and everything standing by it deleted.
  std::vector<uint32_t> doomed;
  for (int n = 1; n < s.SlotCount(); ++n)
    if (VsfRecord* r = s.SlotAt(n); r->count >= 1 && store::IsPlacedObject(r) && (r->nameLink & ~127u) == entryId)
      doomed.push_back(store::IdOfRecord(r));
  for (uint32_t id : doomed)
    if (VsfRecord* r = s.RecordAt(id); r && r->count >= 1) store::DeleteRecord(r);
  VsfRecord copy = *entry;
  store::DeleteRecord(s.RecordAt(entryId));
  VsfRecord* redrawn = s.Allocate(copy.kind, 1, false);
  ASSERT_NE(redrawn, nullptr);
  for (int i = 0; i < 4; ++i) redrawn->points[i] = copy.points[i];
  redrawn->length = copy.length.Get();
  store::SetObjectText(redrawn, "Wjazd*A");
  const uint32_t redrawnId = store::IdOfRecord(redrawn);
  EXPECT_TRUE(standing(redrawnId).empty());

  w.ObiectsRememberedAdd->trigger();
  EXPECT_EQ(standing(redrawnId), before) << "every object back in its place, on the new track";
  // Nothing added names a freed slot.
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (r->count < 1 || !store::IsPlacedObject(r)) continue;
    for (uint32_t link : {r->nameLink.Get(), r->word84.Get(), r->baseLink.Get()}) {
      if (link < 128) continue;
      VsfRecord* named = s.RecordAt(link);
      EXPECT_TRUE(named && named->kind != store::kKindFree) << "slot " << n << " names a freed slot";
    }
  }

  // "stat.txt" in the root: a line per layer in use, the tracks with their length.
  w.ZapiszStat1->trigger();
  const std::string stat = ReadFile(root_.path() / "stat.txt");
  EXPECT_NE(stat.find("0x40\t"), std::string::npos) << stat;
  EXPECT_NE(stat.find("0x90\t"), std::string::npos) << stat;
  EXPECT_EQ(stat.substr(stat.size() - 2), "\r\n");
  // Written: the window says where.
  EXPECT_EQ(w.ResultLine(), "Zapisano statystyki do stat.txt");

  // The sample's "inctex.txt": the gantry takes its texture, the line of no object stays over.
  w.Button11->click();
  std::vector<VsfRecord*> gantries = OfKind(0xA900);
  ASSERT_EQ(gantries.size(), 1u);
  VsfRecord* texture = s.RecordAt(gantries[0]->word88);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->kind.Get(), 0x21A9);
  EXPECT_EQ(store::ReadNameText(texture), "varnolet/bramka");
  EXPECT_EQ(ReadFile(root_.path() / "inctex-.txt"), "-120,300=varnolet/dom\r\n");
  EXPECT_TRUE(asker_.Questions().empty());
}
