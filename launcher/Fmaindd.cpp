// The tab "Dynamic.dat": the start program's vehicle data file "dynamic\pkp\dynamic.dat" as a
// list whose entries are added, changed, deleted and moved, and written back on request.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "launcher/Fmain.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Formbuild.h"
#include "stock/Dynamics.h"
#include "stock/Stocktext.h"
#include "stock/Vehicledata.h"

namespace fs = std::filesystem;
using launcher_form::Named;
using launcher_form::S;
using launcher_form::T;

namespace {

// Item data role, kept on column 0, for a row's place number in the list. New rows take theirs
// from VehicleDataCount and MoveRow trades them between neighbours.
constexpr int kSequenceRole = Qt::UserRole;
const char* const kVehicleDataFile = "dynamic\\pkp\\dynamic.dat";

// The type column shows a text such as "1 - z kabiną", and its first character carries the kind:
// "1" goes to VehicleDataKind. An empty text is allowed, since substr(0, 1) of it is simply empty.
int KindOfText(const std::string& text) { return VehicleDataKind(text.substr(0, 1)); }

// Compares exactly, case included, so the handlers upper-case the typed code before they call it.
// Gives the first match from the top, or null.
QTreeWidgetItem* FindCode(QTreeWidget* view, const std::string& code) {
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    if (S(view->topLevelItem(i)->text(0)) == code) return view->topLevelItem(i);
  return nullptr;
}

}  // namespace

// Builds the page's widgets and connects them at the very end, so that the start values set on the
// way run none of the handlers below.
void TFMain::BuildVehicleDataTab() {
  auto* dd = new QHBoxLayout(TabShDD);
  auto* left = new QVBoxLayout();
  left->addWidget(
      Named(new QLabel(T("Plik DYNAMIC.DAT jest używany przez START.EXE."_cp), TabShDD), "LaDD1"));
  left->addWidget(Named(
      new QLabel(T("Uwaga! Program START.EXE obsługuje maksymalnie 200 wpisów."_cp), TabShDD), "LaDD2"));
  left->addWidget(Named(
      new QLabel(T("Tu można przeglądać zawartość i prawidłowo dodać nowe wpisy."_cp), TabShDD), "LaDD3"));
  auto* countRow = new QHBoxLayout();
  countRow->addWidget(Named(new QLabel(T("Aktualnie jest:"), TabShDD), "LaDD4"));
  LaDDCount = Named(new QLabel("0", TabShDD), "LaDDCount");
  countRow->addWidget(LaDDCount);
  countRow->addStretch(1);
  left->addLayout(countRow);
  ListViewDD = Named(new QTreeWidget(TabShDD), "ListViewDD");
  ListViewDD->setRootIsDecorated(false);
  ListViewDD->setSelectionMode(QAbstractItemView::SingleSelection);
  ListViewDD->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListViewDD->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListViewDD->setToolTip(T("Sortowanie wg kolumny - kliknij na nagłówek."_cp));
  ListViewDD->setHeaderLabels({T("Wpis do scenerii"), T("Opis wyświetlany"_cp), T("Typ")});
  ListViewDD->setColumnWidth(0, 100);
  ListViewDD->setColumnWidth(1, 150);
  ListViewDD->setColumnWidth(2, 52);
  ListViewDD->header()->setSectionsClickable(true);
  // The list's sorting state is kept in this property. MoveRow and BuDD1Click set it to 0 to leave
  // the sorting by column.
  ListViewDD->setProperty("Tag", 1);
  left->addWidget(ListViewDD, 1);
  auto* listButtons = new QHBoxLayout();
  BuDD1 = Named(new QPushButton(T("Wyłącz sortowanie listy według kolumny"_cp), TabShDD), "BuDD1");
  BuDDOK = Named(new QPushButton(T("Zapisz DY"), TabShDD), "BuDDOK");
  listButtons->addWidget(BuDD1);
  listButtons->addWidget(BuDDOK);
  left->addLayout(listButtons);
  dd->addLayout(left, 3);

  auto* right = new QVBoxLayout();
  auto* changes = Named(new QGroupBox(T("Zmiany we wpisach"), TabShDD), "GroupBoxDD");
  auto* form = new QGridLayout(changes);
  EdDD1 = Named(new QLineEdit(changes), "EdDD1");
  EdDD1->setToolTip(T("Kod pojazdu w node ... dynamic (*.chk)."));
  EdDD2 = Named(new QLineEdit(changes), "EdDD2");
  ComboBoxDD = Named(new QComboBox(changes), "ComboBoxDD");
  // The position in this box must equal the kind, and the text must begin with the same digit:
  // TabShDDShow takes itemText(kind), and KindOfText reads the digit back. Kind 2 becomes "2 - z
  // wnętrzem" and returns as "2".
  for (std::string_view kind : {"0 - bez wnętrza"_cp, "1 - z kabiną"_cp, "2 - z wnętrzem"_cp})
    ComboBoxDD->addItem(T(kind));
  // No kind is chosen at first; adding and correcting an entry both refuse to work while the index
  // is below 0.
  ComboBoxDD->setCurrentIndex(-1);
  form->addWidget(Named(new QLabel(T("Wpis do scenerii"), changes), "LaDD5"), 0, 0);
  form->addWidget(EdDD1, 0, 1);
  form->addWidget(Named(new QLabel(T("Opis wyświetlany"_cp), changes), "LaDD6"), 1, 0);
  form->addWidget(EdDD2, 1, 1);
  BuDdUpper = Named(new QPushButton("a->A", changes), "BuDdUpper");
  form->addWidget(BuDdUpper, 1, 2);
  form->addWidget(Named(new QLabel(T("Typ pojazdu"), changes), "LaDD7"), 2, 0);
  form->addWidget(ComboBoxDD, 2, 1);
  BuDDAdd = Named(new QPushButton(T("Dodaj wpis"), changes), "BuDDAdd");
  BuDDAdd->setToolTip(T("Dodanie nowej pozycji na końcu - wpis nie może istnieć."_cp));
  BuDDDel = Named(new QPushButton(T("Usuń wpis"_cp), changes), "BuDDDel");
  BuDDDel->setToolTip(T("Usunięcie wpisu - wpis musi istnieć."_cp));
  BuDDSav = Named(new QPushButton(T("Popraw wpis"), changes), "BuDDSav");
  BuDDSav->setToolTip(T("Zapisanie zmian w tym samym miejscu - wpis musi istnieć."_cp));
  BuDdUp = Named(new QPushButton(T("Przesuń wpis w górę"_cp), changes), "BuDdUp");
  BuDdDown = Named(new QPushButton(T("Przesuń wpis w dół"_cp), changes), "BuDdDown");
  // Grid rows 0 to 2 hold the edit fields, so the five buttons take rows 3 to 7. They start grey
  // until a row is selected or a code is typed.
  int row = 3;
  for (QPushButton* b : {BuDDAdd, BuDDDel, BuDDSav, BuDdUp, BuDdDown}) {
    b->setEnabled(false);
    form->addWidget(b, row++, 1);
  }
  right->addWidget(changes);
  auto* preview = Named(new QGroupBox(T("Podgląd wybranego pojazdu"_cp), TabShDD), "GroupBoxDDPic");
  auto* previewLayout = new QVBoxLayout(preview);
  ImDynamic = Named(new QLabel(preview), "ImDynamic");
  ImDynamic->setAlignment(Qt::AlignCenter);
  ImDynamic->setMinimumHeight(64);
  previewLayout->addWidget(ImDynamic);
  right->addWidget(preview);
  right->addStretch(1);
  dd->addLayout(right, 2);

  connect(ListViewDD->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { ListViewColumnClick(ListViewDD, column); });
  connect(ListViewDD, &QTreeWidget::itemSelectionChanged, this, &TFMain::ListViewDDClick);
  // textChanged also fires when the program itself sets a different text, so selecting a row runs
  // EdDD1Change too.
  connect(EdDD1, &QLineEdit::textChanged, this, &TFMain::EdDD1Change);
  connect(BuDDAdd, &QPushButton::clicked, this, &TFMain::BuDDAddClick);
  connect(BuDDSav, &QPushButton::clicked, this, &TFMain::BuDDSavClick);
  connect(BuDDDel, &QPushButton::clicked, this, &TFMain::BuDDDelClick);
  connect(BuDdUp, &QPushButton::clicked, this, &TFMain::BuDdUpClick);
  connect(BuDdDown, &QPushButton::clicked, this, &TFMain::BuDdDownClick);
  connect(BuDD1, &QPushButton::clicked, this, &TFMain::BuDD1Click);
  connect(BuDdUpper, &QPushButton::clicked, this, &TFMain::BuDdUpperClick);
  connect(BuDDOK, &QPushButton::clicked, this, &TFMain::BuDDOKClick);
}

// The file is read only while the kept lines are empty, so changes made in the view survive
// leaving the page and coming back. After a failed read the lines stay empty and the next showing
// tries again.
void TFMain::TabShDDShow() {
  if (VehicleDataList && VehicleDataList->empty()) {
    std::string text;
    const auto file = plat::Root().Resolve(kVehicleDataFile);
    if (file && plat::ReadWholeFile(*file, text, nullptr, kMaxVehicleDataBytes)) {
      // Set only after a successful read; BuDDOKClick refuses to write without it.
      VehicleDataRead = true;
      *VehicleDataList = stocktext::SplitLines(text);
      const VehicleDataFile data = ReadVehicleData(*VehicleDataList);
      // Keeps ListViewDDClick from running on a half-filled list. The block ends with this scope,
      // and the handler is called once by hand further down.
      const QSignalBlocker quiet(ListViewDD);
      ListViewDD->clear();
      for (const VehicleDataRow& r : data.rows) {
        auto* item = new QTreeWidgetItem(ListViewDD);
        item->setText(0, T(r.code));
        item->setText(1, T(r.description));
        item->setText(2, ComboBoxDD->itemText(r.kind));
        item->setData(0, kSequenceRole, r.sequence);
      }
      // The next sequence number to hand out: after reading 3 rows, the first added entry gets 3
      // and the second 4. Deleting does not lower it, so a number given to one new row is not
      // given to another.
      VehicleDataCount = static_cast<int>(data.rows.size());
      ListViewCompare(ListViewDD);
      LaDDCount->setText(QString::number(ListViewDD->topLevelItemCount()));
    }
  }
  ListViewDDClick();
}

// Copies the selected row into the edit fields and sets the buttons to match. It runs on a change
// of selection and whenever the page is shown.
void TFMain::ListViewDDClick() {
  QTreeWidgetItem* item = ListViewDD->currentItem();
  // The current item can be there without being selected, so both are checked.
  const bool selected = item && item->isSelected();
  BuDdUp->setEnabled(selected);
  BuDdDown->setEnabled(selected);
  // Without a selection the fields keep their text, so a code being typed for a new entry is not
  // wiped.
  if (!selected) return;
  // A changed text here runs EdDD1Change at once, which sets the add, delete and correct buttons.
  EdDD1->setText(item->text(0));
  EdDD2->setText(item->text(1));
  ComboBoxDD->setCurrentIndex(KindOfText(S(item->text(2))));
  // Narrows the two move buttons enabled above: the first row cannot go up, nor the last one down.
  UpdateDDButtons();
  ListViewTaborSelectItem(ListViewDD);
}

// Decides by the typed code what may be done: a known code can be corrected or deleted, an unknown
// one added. An empty field may leave the add button enabled; BuDDAddClick turns the empty code
// away itself.
void TFMain::EdDD1Change() {
  QTreeWidgetItem* row = FindCode(ListViewDD, plat::UpperCase1250(S(EdDD1->text())));
  BuDDSav->setEnabled(row != nullptr);
  BuDDDel->setEnabled(row != nullptr);
  BuDDAdd->setEnabled(row == nullptr);
  // Typing a whole known code selects its row, and that runs ListViewDDClick, which refills the
  // fields: "abc" turns into "ABC" when the list has ABC. The check for the current item stops the
  // two handlers from calling each other without end.
  if (row && ListViewDD->currentItem() != row) ListViewDD->setCurrentItem(row);
}

// The conditions are checked again here, because the button's state depends on the code alone and
// not on whether a kind is chosen.
void TFMain::BuDDAddClick() {
  const std::string code = plat::UpperCase1250(S(EdDD1->text()));
  if (code.empty() || FindCode(ListViewDD, code) || ComboBoxDD->currentIndex() < 0) return;
  // Made without a parent and filled first; the view takes ownership when the item is added.
  auto* item = new QTreeWidgetItem();
  item->setText(0, T(code));
  item->setText(1, EdDD2->text());
  item->setText(2, ComboBoxDD->currentText());
  item->setData(0, kSequenceRole, VehicleDataCount++);
  {
    const QSignalBlocker quiet(ListViewDD);
    ListViewDD->addTopLevelItem(item);
  }
  BuDDAdd->setEnabled(false);
  // Done after the signal block has ended, so that ListViewDDClick runs for the new row and shows
  // its code in upper case.
  ListViewDD->setCurrentItem(item);
  UpdateDDButtons();
}

// The code finds the row, so only the description and kind can be changed here; another code means
// another entry. The row keeps its place and sequence number, and the file is untouched until
// BuDDOKClick.
void TFMain::BuDDSavClick() {
  const std::string code = plat::UpperCase1250(S(EdDD1->text()));
  QTreeWidgetItem* item = FindCode(ListViewDD, code);
  if (!item || ComboBoxDD->currentIndex() < 0) return;
  item->setText(0, T(code));
  item->setText(1, EdDD2->text());
  item->setText(2, ComboBoxDD->currentText());
}

void TFMain::BuDDDelClick() {
  QTreeWidgetItem* item = FindCode(ListViewDD, plat::UpperCase1250(S(EdDD1->text())));
  if (!item) return;
  // Deleting an item also takes it out of its view. The gap left in the sequence numbers does not
  // reach the file, as saving numbers the rows anew from 0.
  delete item;
  BuDDSav->setEnabled(false);
  BuDDDel->setEnabled(false);
  BuDDAdd->setEnabled(true);
  UpdateDDButtons();
}

namespace {

// Moves the selected row of a list view one place (up: -1, down: +1) by trading its sequence
// number with its neighbour's, so that the stored order follows the displayed one.
void MoveRow(QTreeWidget* view, int step) {
  QTreeWidgetItem* item = view->currentItem();
  if (!item || !item->isSelected()) return;
  const int a = view->indexOfTopLevelItem(item);
  const int b = a + step;
  // Nothing happens at the ends of the list: row 0 moved up would go to -1. The sorting state is
  // then left alone too.
  if (a < 0 || b < 0 || b >= view->topLevelItemCount()) return;
  // An order made by hand follows no column, so sorting by column is switched off.
  view->setProperty("Tag", 0);
  // Without the block, a change of selection would run ListViewDDClick and overwrite text typed in
  // the fields but not yet saved. The callers refresh the buttons themselves.
  const QSignalBlocker quiet(view);
  QTreeWidgetItem* other = view->topLevelItem(b);
  const QVariant mine = item->data(0, kSequenceRole);
  item->setData(0, kSequenceRole, other->data(0, kSequenceRole));
  other->setData(0, kSequenceRole, mine);
  // The neighbour is lifted out and not the selected row, which so stays in the view. Moving row 3
  // up takes out row 2, the selected row slides to 2, and the neighbour goes back in at 3. Moving
  // down works alike with row 4.
  view->takeTopLevelItem(b);
  view->insertTopLevelItem(a, other);
  view->setCurrentItem(item);
  item->setSelected(true);
}

}  // namespace

void TFMain::BuDdUpClick() {
  MoveRow(ListViewDD, -1);
  UpdateDDButtons();
}

void TFMain::BuDdDownClick() {
  MoveRow(ListViewDD, 1);
  UpdateDDButtons();
}

// Must follow whatever changes the number of rows or the place of the selected one. With 5 rows,
// place 0 allows only down and place 4 only up; a single row, or no selection (-1), allows
// neither.
void TFMain::UpdateDDButtons() {
  QTreeWidgetItem* item = ListViewDD->currentItem();
  const int at = item && item->isSelected() ? ListViewDD->indexOfTopLevelItem(item) : -1;
  BuDdUp->setEnabled(at > 0);
  BuDdDown->setEnabled(at >= 0 && at < ListViewDD->topLevelItemCount() - 1);
  LaDDCount->setText(QString::number(ListViewDD->topLevelItemCount()));
}

// Drops the sorting by column, then has ListViewCompare arrange the list again under the new
// state.
void TFMain::BuDD1Click() {
  ListViewDD->setProperty("Tag", 0);
  ListViewCompare(ListViewDD);
}

// Changes the edit field alone; the row gets the new text through BuDDSavClick.
void TFMain::BuDdUpperClick() { EdDD2->setText(T(plat::UpperCase1250(S(EdDD2->text())))); }

void TFMain::BuDDOKClick() {
  // Without the file read at start there is nothing to write back: the start program's own file
  // is never made up from an empty list, nor written over when it could not be read.
  if (!VehicleDataList || !VehicleDataRead) return;
  // Rows are taken in the order displayed, so a list sorted by a column is saved in that order.
  std::vector<VehicleDataRow> rows;
  for (int i = 0; i < ListViewDD->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = ListViewDD->topLevelItem(i);
    rows.push_back(VehicleDataRow{S(item->text(0)), S(item->text(1)), KindOfText(S(item->text(2))), i});
  }
  // The comment lines that lead the file stay in front; an entry never does.
  const std::vector<std::string> lines = VehicleDataLines(ReadVehicleData(*VehicleDataList).head, rows);
  std::string error;
  const fs::path file =
      plat::Root().Resolve(kVehicleDataFile).value_or(plat::Root().ResolveUser(kVehicleDataFile));
  // On failure the kept lines stay as they were and the view keeps its changes, so saving can be
  // tried again. They are replaced only after a successful write.
  if (!plat::WriteFileAtomic(file, VehicleDataText(lines), &error)) {
    plat::ShowMessage(std::string(kVehicleDataFile) + ": " + error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  *VehicleDataList = lines;
}

// Gives code and type text in displayed order, taken from the view, so changes not yet saved are
// included. The result is empty while the page has not been built.
std::vector<std::pair<std::string, std::string>> TFMain::VehicleDataRows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  if (!ListViewDD) return rows;
  for (int i = 0; i < ListViewDD->topLevelItemCount(); ++i)
    rows.emplace_back(S(ListViewDD->topLevelItem(i)->text(0)), S(ListViewDD->topLevelItem(i)->text(2)));
  return rows;
}
