// The editor window's cell map and naming operations: the tab "Komórki" (choosing a cell by code
// or by name, renaming it, the cut to one cell, all tracks at one height, merging squares), the
// items of "Operacje" > "Komórki", the unique-name items of "Linia" and "Punktowy" and the naming
// items of "Operacje". The plain units (Cellops, Naming) do the work; here they are wired to the
// window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>

#include "editor/Cellops.h"
#include "editor/Feditor.h"
#include "editor/Menus.h"
#include "editor/Naming.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "store/Vsfheader.h"

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

using editor::FindOrAddMenu;
using editor::FindOrAddSubmenu;

// A combo box that tells before its list opens, so the list can be filled for the view shown.
class DropDownBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  // The hook runs before the base class opens the list, so the entries it adds are already in the
  // popup the user sees. An unset hook leaves an ordinary combo box.
  void showPopup() override {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }
};

// 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB; ImportKomorekClick passes it on as the
// limit for reading the list.
constexpr uint64_t kMaxCellListBytes = 64u << 20;

}  // namespace

// PageControl, MaEdCellId and LaRozmiar must exist before this runs, since the last two are only
// moved into the new page, not made here.
void TFEditor::BuildCellTools() {
  TabKomorki = new QWidget(PageControl);
  TabKomorki->setObjectName("TabKomorki");
  auto* column = new QVBoxLayout(TabKomorki);
  column->setContentsMargins(2, 2, 2, 2);
  // The code field and the size readout move here from the page "Wyświetlanie".
  column->addWidget(MaEdCellId);
  auto* box = new DropDownBox(TabKomorki);
  box->setObjectName("CoBoCellName");
  box->setEditable(true);
  // Enter on a typed name must not create an entry: entries carry a cell id as their data, and a
  // typed one would have none for CoBoCellNameChange to read.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->OnDropDown = [this] { CoBoCellNameDropDown(); };
  CoBoCellName = box;
  column->addWidget(CoBoCellName);
  column->addWidget(LaRozmiar);
  // The handler is a pointer to a member function, so a button here can only call a TFEditor
  // method without parameters.
  auto button = [&](const char* name, std::string_view caption, void (TFEditor::*handler)()) {
    auto* b = new QPushButton(Q(caption), TabKomorki);
    b->setObjectName(name);
    column->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
  };
  Button19 = button("Button19", "Zmień"_cp, &TFEditor::Button19Click);
  ChBoDanger = new QCheckBox(Q("Blokuj niebezpieczne operacje"), TabKomorki);
  ChBoDanger->setObjectName("ChBoDanger");
  // The lock is on from the start. BuCellCutClick and Button21Click return while it is ticked and
  // tick it again afterwards, so each run needs its own untick.
  ChBoDanger->setChecked(true);
  column->addWidget(ChBoDanger);
  BuCellCut = button("BuCellCut", "Usuń wszystko z innych komórek"_cp, &TFEditor::BuCellCutClick);
  Button21 = button("Button21", "Wszystkie tory na 0 n.p.m.", &TFEditor::Button21Click);
  BuMerge = button("BuMerge", "Połącz komórki"_cp, &TFEditor::BuMergeClick);
  column->addStretch();
  PageControl->addTab(TabKomorki, Q("Komórki"_cp));
  // textChanged also fires when code sets the text, which lets CoBoCellNameChange reach
  // MaEdCellIdChange merely by writing the code field.
  connect(MaEdCellId, &QLineEdit::textChanged, this, [this] { MaEdCellIdChange(); });
  // activated fires only for a choice by the user. Refilling the list or writing its edit text
  // from code therefore does not come back here, and the two fields cannot call each other in a
  // circle.
  connect(CoBoCellName, &QComboBox::activated, this, [this](int index) { CoBoCellNameChange(index); });

  // The names signs may share, kept as the window's hidden list.
  LiBoNieunikane = new QListWidget(TabKomorki);
  LiBoNieunikane->setObjectName("LiBoNieunikane");
  for (const std::string& name : editor::NonUniqueSignNames()) LiBoNieunikane->addItem(Q(name));
  LiBoNieunikane->hide();

  // Each handler receives the window and the action clicked; the action is what lets
  // BuUniqueNamesClick serve two items.
  auto item = [this](QMenu* menu, std::string_view caption, const char* name, auto handler) {
    QAction* a = menu->addAction(Q(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, a, handler] { handler(this, a); });
    return a;
  };
  using E = TFEditor;
  QMenuBar* bar = menuBar();
  QMenu* operations = FindOrAddMenu(bar, Q("Operacje"));
  QMenu* cells = FindOrAddSubmenu(operations, Q("Komórki"_cp));
  Przeliczrozmiary1 = item(cells, "Przelicz rozmiary", "Przeliczrozmiary1", [](E* e, QAction*) {
    e->Przeliczrozmiary1Click();
  });
  EksportKomorek = item(cells, "Eksport komórek do gisdata\\komorki.txt"_cp, "EksportKomorek",
                        [](E* e, QAction*) { e->EksportKomorekClick(); });
  ImportKomorek = item(cells, "Import komorek z gisdata\\komorki.txt", "ImportKomorek",
                       [](E* e, QAction*) { e->ImportKomorekClick(); });
  Dodajkodykomrekdonazw20181 = item(cells, "Dodaj kody komórek do nazw (wyt. 2018)"_cp, "Dodajkodykomrekdonazw20181",
                                    [](E* e, QAction*) { e->MmoCellCodesClick(); });
  mmPodwojneKomorki = item(cells, "Usuń podwójne kody komórek"_cp, "mmPodwojneKomorki", [](E* e, QAction*) {
    e->mmPodwojneKomorkiClick();
  });

  QMenu* line = FindOrAddMenu(bar, Q("Linia"));
  mmUnikalnenazwy = item(line, "Nadaj unikalne nazwy torom", "mmUnikalnenazwy", [](E* e, QAction* a) {
    e->BuUniqueNamesClick(a);
  });
  // The stored pointer is more than a handle: BuUniqueNamesClick compares its sender with it to
  // choose roads over tracks.
  Nadajunikalnenazwydrogom1 = item(line, "Nadaj unikalne nazwy drogom", "Nadajunikalnenazwydrogom1",
                                   [](E* e, QAction* a) { e->BuUniqueNamesClick(a); });
  QMenu* point = FindOrAddMenu(bar, Q("Punktowy"));
  mmPosUnique = item(point, "Nadaj unikalne nazwy", "mmPosUnique", [](E* e, QAction*) { e->mmPosUniqueClick(); });

  QMenu* tidy = FindOrAddSubmenu(operations, Q("Porządkujące"_cp));
  Zapiszprzypisanieikonekdoplikuikonytxt1 =
      item(tidy, "Synchronizuj ikonki z plikiem ikony.txt", "Zapiszprzypisanieikonekdoplikuikonytxt1",
           [](E* e, QAction*) { e->Zapiszprzypisanieikonekdoplikuikonytxt1Click(); });
  PoprawnazwyW4zplikiemnazwytxt1 = item(tidy, "Popraw nazwy W4 z plikiem nazwy.txt", "PoprawnazwyW4zplikiemnazwytxt1",
                                        [](E* e, QAction*) { e->PoprawnazwyW4zplikiemnazwytxt1Click(); });
  NazewnictwoPowtarzaczy = item(tidy, "Popraw nazewnictwo powtarzaczy i SBL", "NazewnictwoPowtarzaczy",
                                [](E* e, QAction*) { e->NazewnictwoPowtarzaczyClick(); });
  DodajnazwyLKzniweletydoTOP1 = item(tidy, "Dodaj przedrostki LK z niwelety do TOP", "DodajnazwyLKzniweletydoTOP1",
                                     [](E* e, QAction*) { e->DodajnazwyLKzniweletydoTOP1Click(); });
  QMenu* fill = FindOrAddSubmenu(operations, Q("Porządkujące — uzupełnienia braków"_cp));
  Dodajdonazwnieunikalnych1 = item(fill, "Dodaj # do nazw nieunikalnych (np. #W13)", "Dodajdonazwnieunikalnych1",
                                   [](E* e, QAction*) { e->Dodajdonazwnieunikalnych1Click(); });
  AktualizujNazewnictwo = item(fill, "Aktualizuj zasięgi nazewnictwa"_cp, "AktualizujNazewnictwo",
                               [](E* e, QAction*) { e->AktualizujNazewnictwoClick(); });
}

// The map is put in only once it is loaded, so callers can test the context alone. The origin is
// filled in either way.
editor::CellContext TFEditor::CellGrid() const {
  editor::CellContext grid;
  if (store::CurrentCellFile && store::CurrentCellFile->Loaded()) grid.cells = store::CurrentCellFile;
  grid.originEastM = OriginEastM;
  grid.originNorthM = OriginNorthM;
  return grid;
}

// ---- choosing a cell ----

void TFEditor::MaEdCellIdChange() {
  // The flag bits play no part in choosing: the tag is the cell's id times 4 ("AAA" is none).
  CellIdTag = store::CellValueFromCode(plat::Cp1250FromQString(MaEdCellId->text())) & ~3;
  // Dividing by 4 undoes the tag: a value of 151 loses its two low bits and becomes 148, which is
  // id 37. Setting the edit text does not fire activated, so the handler ends here.
  if (store::CurrentCellFile && CoBoCellName)
    CoBoCellName->setEditText(Q(store::CurrentCellFile->NameOfId(CellIdTag / 4)));
}

void TFEditor::CoBoCellNameDropDown() {
  const editor::CellContext grid = CellGrid();
  if (!grid.Loaded()) return;
  // clear() empties the edit line together with the list, so the typed text is saved here and put
  // back as the last step.
  const QString typed = CoBoCellName->currentText();
  CoBoCellName->clear();
  // The list is rebuilt at every opening from the present view centre, and each name carries its
  // cell id as item data.
  for (const auto& [id, name] : editor::CellNamesAround(grid, View.ViewCentreX, View.ViewCentreY))
    CoBoCellName->addItem(Q(name), id);
  // Qt makes the first entry added to an empty box current. Resetting the index keeps that cell
  // from looking chosen, and must come before the typed text is restored because it clears the
  // edit line.
  CoBoCellName->setCurrentIndex(-1);
  CoBoCellName->setEditText(typed);
}

void TFEditor::CoBoCellNameChange(int index) {
  if (index < 0 || index >= CoBoCellName->count()) return;
  const int id = CoBoCellName->itemData(index).toInt();
  // Id 12 gives tag 48. The tag is set directly because textChanged stays silent when the code
  // field already holds the same text; when it does fire, MaEdCellIdChange works the tag out again
  // from the code.
  CellIdTag = id * 4;
  MaEdCellId->setText(Q(store::CellCodeFromId(id)));
}

void TFEditor::Button19Click() {
  store::CellFile* cells = store::CurrentCellFile;
  if (!cells) return;
  // Saving a map that was never read would replace the file on disk with an empty one.
  if (!cells->Loaded()) {
    ReportNotDone(std::string("Brak wczytanej mapy komórek"_cp));
    return;
  }
  const int id = CellIdTag / 4;
  const std::string name = plat::Cp1250FromQString(CoBoCellName->currentText());
  // Line breaks are refused before the map is touched, so nothing has to be undone on this path.
  if (name.find_first_of("\r\n") != std::string::npos) {
    ReportNotDone(std::string("Nazwa komórki nie może zawierać końca wiersza"_cp));
    return;
  }
  // A full copy taken before the change, put back if either the renaming or the saving fails, so
  // the map in memory does not keep a name that was not saved.
  const store::CellFile before = *cells;
  std::string why;
  if (!cells->SetNameOfId(id, name)) why = std::string("Za dużo nazw komórek w mapie "_cp) + cells->FileName();
  // An empty why stands for success throughout: a refused name skips the saving, and a failed save
  // fills it in for the test below.
  if (why.empty()) cells->SaveToFile(cells->FileName(), &why);
  if (!why.empty()) {
    *cells = before;
    ReportNotDone(why);
  }
}

// ---- the dangerous two ----

void TFEditor::BuCellCutClick() {
  const editor::CellContext grid = CellGrid();
  // Three conditions must hold: the lock is off, a cell is chosen (tag 0 means none) and the map
  // is loaded.
  if (ChBoDanger->isChecked() || CellIdTag == 0 || !grid.Loaded()) return;
  const editor::ToolOutcome o = editor::CutToCell(Store, grid, uint16_t(CellIdTag));
  if (o.Refused()) ReportNotDone(o.refusal);
  ChBoDanger->setChecked(true);
  // The cut can remove the very records that are selected, so every selection pointer is dropped
  // before the map is drawn. This and the relocking happen after a refusal too.
  Paint.Selected = State.Selected = nullptr;
  Paint.SelectedPoint = nullptr;
  DrawMap();
}

void TFEditor::Button21Click() {
  if (ChBoDanger->isChecked()) return;
  ApplyOutcome(editor::TracksToSeaLevel(Store));
  ChBoDanger->setChecked(true);
}

void TFEditor::BuMergeClick() {
  store::CellFile* cells = store::CurrentCellFile;
  if (!cells) return;
  // The second map lies beside the loaded one, with the same name and the extension ".WLN".
  std::string second = cells->FileName();
  // Takes off a dot and a three-letter extension: "mapa.abc" becomes "mapa" and then "mapa.WLN". A
  // name of four characters or fewer is kept whole.
  if (second.size() > 4) second.resize(second.size() - 4);
  ApplyOutcome(editor::MergeCells(*cells, second + ".WLN"));
  DrawMap();
}

// ---- "Operacje" > "Komórki" ----

void TFEditor::Przeliczrozmiary1Click() {
  store::CellFile* cells = store::CurrentCellFile;
  if (!cells) return;
  if (!cells->Loaded()) {
    ReportNotDone(std::string("Brak wczytanej mapy komórek"_cp));
    return;
  }
  // The copy serves the same purpose as in Button19Click: if the new extents cannot be saved, the
  // old ones return and memory agrees with the file.
  const store::CellFile before = *cells;
  cells->UpdateExtents();
  std::string why;
  if (!cells->SaveToFile(cells->FileName(), &why)) {
    *cells = before;
    ReportNotDone(why);
  }
}

void TFEditor::EksportKomorekClick() {
  store::CellFile* cells = store::CurrentCellFile;
  if (!cells) return;
  // An unloaded map gets one attempt at loading through the cell tick's handler; the second test
  // decides whether it worked, and if not the export ends without a message.
  if (!cells->Loaded()) ChBoCellClick();
  if (!cells->Loaded()) return;
  // Folder and file name are joined with nothing between them, so GisDataFolder has to end with a
  // separator.
  const std::string why = editor::WriteCellList(*cells, GisDataFolder + "komorki.txt");
  if (!why.empty()) ReportNotDone(why);
}

void TFEditor::ImportKomorekClick() {
  store::CellFile* cells = store::CurrentCellFile;
  if (!cells) return;
  const std::string name = GisDataFolder + "komorki.txt";
  const std::filesystem::path path = plat::Root().ResolveUser(name);
  std::error_code ec;
  // The overload with an error code does not throw; a path that cannot be examined is reported
  // just like a missing file.
  if (!std::filesystem::is_regular_file(path, ec)) {
    ReportNotDone("Brak pliku \"" + name + "\"");
    return;
  }
  std::string text, why;
  if (!plat::ReadWholeFile(path, text, &why, kMaxCellListBytes)) {
    ReportNotDone(why);
    return;
  }
  ApplyOutcome(editor::ImportCellList(*cells, text));
}

void TFEditor::MmoCellCodesClick() {
  // Only the absence of a map object stops here. One that exists but is not loaded goes on as a
  // context whose cells were not filled in by CellGrid.
  if (!store::CurrentCellFile) return;
  ApplyOutcome(editor::CellCodesIntoNames(Store, CellGrid()));
}

void TFEditor::mmPodwojneKomorkiClick() { ApplyOutcome(editor::RemoveDoubleCodes(Store)); }

// ---- naming ----

void TFEditor::BuUniqueNamesClick(QAction* sender) {
  // Roads only when the road item itself sent the click; any other sender, or none, means tracks.
  const bool roads = sender && sender == Nadajunikalnenazwydrogom1;
  editor::UniqueNameOptions options;
  // The two option items may not have been built, and a missing one counts as unticked.
  options.unnamedOk = mmBezNazwyOK && mmBezNazwyOK->isChecked();
  options.withCellCode = mmUnikalneWKomorce && mmUnikalneWKomorce->isChecked();
  ApplyOutcome(editor::UniqueNames(Store, roads, options, CellGrid()));
}

void TFEditor::mmPosUniqueClick() { ApplyOutcome(editor::UniqueSignalNames(Store)); }

void TFEditor::Zapiszprzypisanieikonekdoplikuikonytxt1Click() { ApplyOutcome(editor::SyncIcons(Store, "ikony.txt")); }

void TFEditor::PoprawnazwyW4zplikiemnazwytxt1Click() { ApplyOutcome(editor::FixW4Names(Store, "nazwy.txt")); }

void TFEditor::NazewnictwoPowtarzaczyClick() { ApplyOutcome(editor::FixRepeaterNames(Store)); }

void TFEditor::DodajnazwyLKzniweletydoTOP1Click() { ApplyOutcome(editor::AddLinePrefixesToTop(Store)); }

void TFEditor::Dodajdonazwnieunikalnych1Click() {
  std::vector<std::string> names;
  // The names are read back from the hidden list, not from NonUniqueSignNames, so the list's
  // present contents are what counts. They return to CP1250, the encoding they came from.
  for (int i = 0; i < LiBoNieunikane->count(); ++i)
    names.push_back(plat::Cp1250FromQString(LiBoNieunikane->item(i)->text()));
  ApplyOutcome(editor::MarkNonUniqueNames(Store, names));
}

void TFEditor::AktualizujNazewnictwoClick() {
  store::CurrentStoreScope scope;
  // CoordinateSystemName takes no store argument, so the current store must be set before it is
  // called.
  store::CurrentStore = &Store;
  // The file's name comes from the header only when it is a plain name inside the GIS folder.
  const std::string system = editor::CellMapName(store::CoordinateSystemName());
  // An empty system name gives an empty path instead of a file called just ".CSV"; a name such as
  // "abc" gives "abc.CSV" in the GIS folder.
  const std::string csv = system.empty() ? std::string() : GisDataFolder + system + ".CSV";
  ApplyOutcome(editor::UpdateNamingRanges(Store, csv, system, OriginEastM, OriginNorthM));
}
