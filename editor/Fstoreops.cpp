// The editor window's group memory and small whole-store operations: the remember and add items of
// "Grupa" (enabled by what was remembered when the menu opens), and the one-shot items of
// "Operacje", "Błędy" and "Plik". The plain classes (Groupmemory, Storeops) do the work; the
// memory holds copies, never pointers into the store, so a file opened meanwhile does not matter.
#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>

#include "common/Files.h"
#include "editor/Feditor.h"
#include "editor/Groupmemory.h"
#include "editor/Menus.h"
#include "editor/Notes.h"
#include "editor/Storeops.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "store/Binman.h"

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

// Falls back to the process's current directory while no root path is set. Both the statistics
// file and the textures taken from a file use the folder returned here.
std::filesystem::path WorkFolder() {
  return plat::Root().Root().empty() ? std::filesystem::current_path() : plat::Root().Root();
}

}  // namespace

// Builds the menu items and the cell-tab button in one pass. The order matters in two places:
// mmGrupaClick dereferences N14 and the three add items, so it is called after they are made, and
// DangerousItems must already be filled, since a null third entry skips the wiring of the height
// lock.
void TFEditor::BuildStoreOps() {
  // The handlers are lambdas without captures that receive the editor as an argument, so one
  // helper serves all of them. Captions are CP1250 text and pass through Q before Qt sees them.
  // With the editor as the connection's context, Qt drops the connection when the editor is
  // destroyed.
  auto item = [this](QMenu* menu, std::string_view caption, const char* name, auto handler) {
    QAction* a = menu->addAction(Q(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { handler(this); });
    return a;
  };
  using E = TFEditor;
  QMenuBar* bar = menuBar();

  QMenu* group = editor::FindOrAddMenu(bar, Q("Grupa"));
  // This separator also carries data: mmGrupaClick stores the kind of the remembered content in
  // it.
  N14 = group->addSeparator();
  N14->setObjectName("N14");
  ObiectsRemember = item(group, "Zapamiętaj obiekty przy torach w grupie"_cp, "ObiectsRemember",
                         [](E* e) { e->ObiectsRememberClick(); });
  ObiectsRememberedAdd = item(group, "Dodaj zapamiętane z przeliczeniem"_cp, "ObiectsRememberedAdd",
                              [](E* e) { e->ObiectsRememberedAddClick(); });
  ZapamietajNiwelete = item(group, "Zapamiętaj niweletę w grupie"_cp, "ZapamietajNiwelete",
                            [](E* e) { e->ZapamietajNiweleteClick(); });
  DodajZapamietanaNiwelete = item(group, "Dodaj zapamiętaną niweletę"_cp, "DodajZapamietanaNiwelete",
                                  [](E* e) { e->DodajZapamietanaNiweleteClick(); });
  ZapamitajKierunkowe = item(group, "Zapamiętaj przypisanie kierunkowych w grupie"_cp, "ZapamitajKierunkowe",
                             [](E* e) { e->ZapamitajKierunkoweClick(); });
  DodajZapamitaneKierunkowe = item(group, "Dodaj zapamiętane przypisanie kierunkowych"_cp,
                                   "DodajZapamitaneKierunkowe", [](E* e) { e->DodajZapamitaneKierunkoweClick(); });
  // What can be added depends on what was remembered last, so the add items are worked out again
  // whenever the menu is about to open. The direct call that follows gives them a correct state
  // before the first opening.
  connect(group, &QMenu::aboutToShow, this, [this] { mmGrupaClick(); });
  mmGrupaClick();

  QMenu* operations = editor::FindOrAddMenu(bar, Q("Operacje"));
  // The height lock is the third of the operations the lock of dangerous operations guards.
  if (QAction* lock = DangerousItems[2]) {
    // The action already exists in the menu, so it is taken over rather than created. Dropping the
    // NotBuilt mark and the tooltip turns it into a working item, and its enabled state starts
    // from the current lock.
    MmoHeightLock = lock;
    lock->setProperty("NotBuilt", false);
    lock->setToolTip(QString());
    lock->setEnabled(!DangerousLocked);
    connect(lock, &QAction::triggered, this, [this] { MmoHeightLockClick(); });
  }
  Zapiszpozycjebrzegu = item(operations, "Zapisz pozycje obiektów na brzegu pliku"_cp, "Zapiszpozycjebrzegu",
                             [](E* e) { e->ZapiszpozycjebrzeguClick(); });
  QMenu* once = editor::FindOrAddSubmenu(operations, Q("Porządkujace — jednorazowe"_cp));
  Zerujprzechylki1 = item(once, "Zeruj przechyłki w łukach bez parametrów"_cp, "Zerujprzechylki1",
                          [](E* e) { e->Zerujprzechylki1Click(); });
  OdwrcSciany1 = item(once, "Odwróć ściany lasów (wytyczne 2020)"_cp, "OdwrcSciany1", [](E* e) { e->OdwrcSciany1Click(); });
  Usunduplikaty1 = item(once, "Usuń duplikaty po sklejeniu dwóch VSF"_cp, "Usunduplikaty1",
                        [](E* e) { e->Usunduplikaty1Click(); });
  Kolorydlasemaforow1 = item(once, "Generuj kolory dla semaforów"_cp, "Kolorydlasemaforow1",
                             [](E* e) { e->Kolorydlasemaforow1Click(); });
  AktualizujW28 = item(once, "Aktualizuj W28 do Torvida 17.07+", "AktualizujW28", [](E* e) { e->AktualizujW28Click(); });
  QMenu* fill = editor::FindOrAddSubmenu(operations, Q("Porządkujące — uzupełnienia braków"_cp));
  Kopiujteksture1 = item(fill, "Kopiuj teksturę, gdzie brakuje"_cp, "Kopiujteksture1",
                         [](E* e) { e->Kopiujteksture1Click(); });

  // A missing tab, or one whose layout is not a box layout, gives null here, and then Button11 is
  // not created.
  if (auto* column = TabKomorki ? qobject_cast<QBoxLayout*>(TabKomorki->layout()) : nullptr) {
    Button11 = new QPushButton(Q("Ustaw tekstury z pliku"), TabKomorki);
    Button11->setObjectName("Button11");
    // With the other cell tools, above the stretch that closes the column.
    int at = column->count();
    // With five entries of which the last is a stretch, at goes from 5 to 4 and the button pushes
    // the stretch to index 5. Without a closing stretch, at stays equal to the count and the
    // button is appended.
    if (at > 0 && column->itemAt(at - 1)->spacerItem()) --at;
    column->insertWidget(at, Button11);
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
  }

  // "Wyszukaj uwagi" stands before "Lista notatek", whose markers it places.
  QMenu* errors = editor::FindOrAddMenu(bar, Q("Błędy"_cp));
  // Made without the item helper, because that one can only append and this action needs a chosen
  // position.
  WyszukajUwagi = new QAction(Q("Wyszukaj uwagi (vsfnotes)"), errors);
  WyszukajUwagi->setObjectName("WyszukajUwagi");
  connect(WyszukajUwagi, &QAction::triggered, this, [this] { WyszukajUwagiClick(); });
  QAction* notes = nullptr;
  // The neighbour is found by its visible caption, so a changed caption there must be changed here
  // too. If nothing matches, notes stays null and insertAction appends the new item at the end.
  for (QAction* a : errors->actions())
    if (a->text() == Q("Lista notatek")) notes = a;
  errors->insertAction(notes, WyszukajUwagi);

  QMenu* file = editor::FindOrAddMenu(bar, Q("Plik"));
  ZapiszStat1 = item(file, "Zapisz statystki do stat.txt", "ZapiszStat1", [](E* e) { e->ZapiszStat1Click(); });
}

// Runs on each opening of the menu and once while it is built. It only reads GroupMemory, so extra
// calls do no harm.
void TFEditor::mmGrupaClick() {
  N14->setData(GroupMemory.MemoryKind());
  ObiectsRememberedAdd->setEnabled(GroupMemory.CanAdd(editor::GroupMemory::kObjects));
  DodajZapamietanaNiwelete->setEnabled(GroupMemory.CanAdd(editor::GroupMemory::kGradeline));
  DodajZapamitaneKierunkowe->setEnabled(GroupMemory.CanAdd(editor::GroupMemory::kDirections));
}

// The six group handlers share one shape: GroupMemory does the work on the store and returns an
// outcome, and ApplyOutcome deals with it. A remember call replaces nothing in the menu itself;
// the add items follow at the next mmGrupaClick.
void TFEditor::ObiectsRememberClick() { ApplyOutcome(GroupMemory.RememberObjects(Store)); }
void TFEditor::ObiectsRememberedAddClick() { ApplyOutcome(GroupMemory.AddObjects(Store)); }
void TFEditor::ZapamietajNiweleteClick() { ApplyOutcome(GroupMemory.RememberGradeline(Store)); }
void TFEditor::DodajZapamietanaNiweleteClick() { ApplyOutcome(GroupMemory.AddGradeline(Store)); }
void TFEditor::ZapamitajKierunkoweClick() { ApplyOutcome(GroupMemory.RememberDirections(Store)); }
void TFEditor::DodajZapamitaneKierunkoweClick() { ApplyOutcome(GroupMemory.AddDirections(Store)); }

// The item is kept for its place in the menu; it has never done anything.
void TFEditor::ZapiszpozycjebrzeguClick() {}
// Ticks the lock box again before doing the work, so the unlocking is used up by this one run.
// setChecked does not count as a click, hence the explicit call of MmoBlokadaClick.
void TFEditor::MmoHeightLockClick() {
  if (DangerousLocked) return;
  MmoBlokada->setChecked(true);
  MmoBlokadaClick();
  const int locked = editor::LockObjectHeights(Store);
  ShowResult("Zablokowano wysokości obiektów punktowych: "_cp.data() + std::to_string(locked));
}

void TFEditor::WyszukajUwagiClick() {
  // Without the folder the markers of an earlier search stay.
  const auto folder = plat::Root().Resolve("vsfnotes");
  // The folder is checked before anything is touched, so this early return leaves both the markers
  // and the selection as they were.
  if (!folder || !DirExists(*folder))
    return ShowResult(std::string("Brak folderu vsfnotes: nie ma uwag do wyszukania; znaczniki zostają bez zmian."_cp));
  size_t found = 0;
  {
    // SearchNotes is given only a file mask, so the store it works on has to be set through
    // CurrentStore beforehand.
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    found = editor::notes::SearchNotes(editor::notes::FolderMask("vsfnotes")).size();
  }
  // The selection may have been a marker of the earlier search.
  if (Paint.Selected && Paint.Selected->kind == store::kKindFree) Paint.Selected = State.Selected = nullptr;
  // Both selection checks come before DrawMap, so the drawing never meets a freed record. They
  // read the kind of a record that may already be free, which relies on such records staying
  // readable in the store.
  if (Paint.SelectedPoint && Paint.SelectedPoint->kind == store::kKindFree) Paint.SelectedPoint = nullptr;
  DrawMap();
  ShowResult("Wyszukano uwagi z folderu vsfnotes: "_cp.data() + std::to_string(found));
}

void TFEditor::Zerujprzechylki1Click() { ApplyOutcome(editor::ZeroCantWithoutParams(Store)); }
void TFEditor::OdwrcSciany1Click() { ApplyOutcome(editor::ReverseForestWalls(Store)); }
void TFEditor::Usunduplikaty1Click() { ApplyOutcome(editor::FoldDuplicatePoleModels(Store)); }
void TFEditor::Kolorydlasemaforow1Click() { ApplyOutcome(editor::RefreshSignalCodes(Store)); }
void TFEditor::AktualizujW28Click() { ApplyOutcome(editor::UpdateW28Signs(Store)); }
// The selection is handed over as it is, null included, so the case of nothing selected is left to
// CopyTexture.
void TFEditor::Kopiujteksture1Click() { ApplyOutcome(editor::CopyTexture(Store, Paint.Selected)); }
void TFEditor::Button11Click() { ApplyOutcome(editor::TexturesFromFile(Store, WorkFolder())); }

void TFEditor::ZapiszStat1Click() {
  std::string error;
  const std::filesystem::path file = WorkFolder() / "stat.txt";
  if (!editor::WriteStatistics(Store, file, &error)) {
    // A failed write is wrapped as a refusal, so it reaches the user by the same ApplyOutcome
    // route as the other store operations, with the target path and the writer's own error text.
    editor::ToolOutcome o;
    o.refusal = "Nie zapisano statystyk do "_cp.data() + plat::ShownPathName(file) + ": " + error;
    ApplyOutcome(o);
    return;
  }
  ShowResult("Zapisano statystyki do "_cp.data() + plat::ShownPathName(file));
}
