/*
 * Builds the timetable editor window and joins its tabs through shared widgets and rows. A
 * timetable picked from the list is read into the raw memo and can be saved from there. Pasted
 * text is parsed into Rows and shown in the grid, and Button1 turns those rows into a new text in
 * the same raw memo, which is then saved the same way. RowCount tells how much of Rows is valid,
 * and ShownFile which existing file may be overwritten unasked. The viewer functions work on
 * CP1250 text, so strings are converted wherever they pass between them and the widgets.
 */
#include "viewer/Frozklad.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Picture.h"
#include "shell/Screenfit.h"

// Set by the constructor and cleared by the destructor, so RozkladWindow can tell whether a window
// exists.
TFRozklad* FRozklad = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FRozklad as it was.
namespace {
// The constant exists for its initialiser: registering happens during static initialisation and
// nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FRozklad", [] { return MadeKeeping(FRozklad); });
}  // namespace

namespace {

// CP1250 text has to come through here: QString's own constructor from char* reads UTF-8 and would
// garble the Polish letters. Plain ASCII is the same in both, so some captions below are passed
// directly.
QString T(std::string_view cp1250) { return plat::QStringFromCp1250(cp1250); }

// A timetable is a page of text; a file far larger is no timetable, and the memo would choke.
constexpr uint64_t kMaxTimetableBytes = 16u << 20;

// An inert control of the form: shown as the original had it, but not offered.
template <class W>
W* Inert(W* w) {
  w->setEnabled(false);
  SetGreyReason(w, "Ta funkcja nie jest dostępna w tej wersji programu."_cp);
  // Returning the widget with its own type lets a call wrap the creation and still be assigned to
  // a field.
  return w;
}

// Fixed pitch and no wrapping keep the columns of a timetable under each other; a wrapped row
// would break the table on screen.
QPlainTextEdit* CourierMemo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(name);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return memo;
}

// An empty memo gives one empty line, never an empty vector, and a text ending in a line end gives
// an extra empty line: "A\nB\n" comes back as "A", "B", "". BuTorvidaZapiszClick relies on this
// when it drops the last line.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  for (const QString& line : memo->toPlainText().split('\n')) lines.push_back(plat::Cp1250FromQString(line));
  return lines;
}

}  // namespace

// Rows gets its full size here, so an import can assign by index and only RowCount changes. Apart
// from the country buttons, signals are connected after all tabs are built, so adding the pages
// runs no handler on widgets that do not exist yet.
TFRozklad::TFRozklad(QWidget* parent) : QMainWindow(parent), Rows(viewer::kTimetableRows) {
  setObjectName("FRozklad");
  TranslateWhenShown(this);
  setWindowTitle(T("Edytor rozkladów jazdy"_cp));
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  setCentralWidget(PageControl1);
  auto page = [this](const char* name, std::string_view caption) {
    auto* w = new QWidget(PageControl1);
    w->setObjectName(name);
    PageControl1->addTab(w, T(caption));
    return w;
  };
  // Gives back the pointer with its own type, so that creating, naming and storing a widget fit in
  // one expression.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  TabShTorvida = page("TabShTorvida", "Torvida");
  TaShHafas = page("TaShHafas", "Hafas");
  TaShTimegraph = page("TaShTimegraph", "Timegraph");
  TaShEdit = page("TaShEdit", "Edytor rozkładów"_cp);
  TaShTrasa = page("TaShTrasa", "Podgląd trasy"_cp);
  TaShStacje = page("TaShStacje", "Stacje i przystanki");

  // "Torvida": the known timetables and one of them as raw text.
  auto* torvida = new QHBoxLayout(TabShTorvida);
  auto* left = new QVBoxLayout();
  left->addWidget(named(new QLabel(T("Lista znanych rozkładów:"_cp)), "LabelLiBoTxt"));
  LiBoTxt = named(new QListWidget(TabShTorvida), "LiBoTxt");
  left->addWidget(LiBoTxt, 1);
  BuOdswiez = named(new QPushButton(T("Odśwież listę"_cp)), "BuOdswiez");
  left->addWidget(BuOdswiez);
  torvida->addLayout(left, 1);
  auto* right = new QVBoxLayout();
  right->addWidget(named(new QLabel(T("Nieprzetworzony podgląd pliku rozkładu:"_cp)), "LabelMeRozklad"));
  MeRozklad = CourierMemo(TabShTorvida, "MeRozklad");
  right->addWidget(MeRozklad, 1);
  auto* fileRow = new QHBoxLayout();
  fileRow->addWidget(named(new QLabel("Plik"), "LabelTorvidaPlik"));
  EdTorvidaPlik = named(new QLineEdit(TabShTorvida), "EdTorvidaPlik");
  fileRow->addWidget(EdTorvidaPlik, 1);
  BuTorvidaZapisz = named(new QPushButton("Zapisz"), "BuTorvidaZapisz");
  fileRow->addWidget(BuTorvidaZapisz);
  BuTorvidaAnalizuj = named(new QPushButton("Analizuj do edytora"), "BuTorvidaAnalizuj");
  BuTorvidaAnalizuj->setEnabled(false);
  BuTorvidaAnalizuj->setToolTip(T("Analiza pliku rozkładu nie jest dostępna w tej wersji programu."_cp));
  fileRow->addWidget(BuTorvidaAnalizuj);
  right->addLayout(fileRow);
  torvida->addLayout(right, 3);

  // "Hafas": the pasted timetable.
  auto* hafas = new QVBoxLayout(TaShHafas);
  hafas->addWidget(named(new QLabel(T("Wklej tu rozkład skopiowany z Hafas:"_cp)), "LabelMeHafas"));
  MeHafas = CourierMemo(TaShHafas, "MeHafas");
  hafas->addWidget(MeHafas, 1);
  auto* hafasRow = new QHBoxLayout();
  hafasRow->addWidget(named(new QLabel("Rok"), "LabelRok"));
  ComboBox1 = Inert(named(new QComboBox(TaShHafas), "ComboBox1"));
  hafasRow->addWidget(ComboBox1);
  hafasRow->addStretch(1);
  BuHafasAnalizuj = named(new QPushButton("Analizuj do edytora"), "BuHafasAnalizuj");
  hafasRow->addWidget(BuHafasAnalizuj);
  hafas->addLayout(hafasRow);

  // "Timegraph": kept as the original shows it, without work behind it.
  auto* timegraph = new QGridLayout(TaShTimegraph);
  timegraph->addWidget(named(new QLabel("Katalog"), "LabelTimegraph"), 0, 0);
  timegraph->addWidget(Inert(named(new QComboBox(TaShTimegraph), "CoBoTimegraph")), 0, 1, 1, 2);
  timegraph->addWidget(Inert(named(new QPushButton(T("Sprawdź"_cp)), "BuTimegraph")), 0, 3);
  int column = 0;
  for (auto [name, caption] :
       {std::pair{"LiBoTab", "Lista plików TAB:"_cp}, std::pair{"LiBoStacje", "Lista stacji:"_cp},
        std::pair{"LiBoRozklady", "Lista rozkładów"_cp}}) {
    timegraph->addWidget(new QLabel(T(caption)), 1, column);
    // The label above takes the column before the increment here, so label and list share columns
    // 0, 1 and 2 in turn.
    timegraph->addWidget(Inert(named(new QListWidget(TaShTimegraph), name)), 2, column++);
  }

  // "Edytor rozkładów": the rows of the last import and the writer of a new table.
  auto* edit = new QHBoxLayout(TaShEdit);
  auto* editLeft = new QVBoxLayout();
  editLeft->addWidget(new QLabel(T("Edytowane rozkłady:"_cp)));
  CheckListBox1 = Inert(named(new QListWidget(TaShEdit), "CheckListBox1"));
  editLeft->addWidget(CheckListBox1, 1);
  editLeft->addWidget(Inert(named(new QPushButton("Zapisz zaznaczone"), "BuZapiszZaznaczone")));
  edit->addLayout(editLeft);
  auto* editRight = new QVBoxLayout();
  auto* form = new QFormLayout();
  EdTyp = Inert(named(new QLineEdit(TaShEdit), "EdTyp"));
  form->addRow(T("Typ pociągu"_cp), EdTyp);
  EdNumer = named(new QLineEdit(TaShEdit), "EdNumer");
  form->addRow(T("Numer rozkładu"_cp), EdNumer);
  RaGrZmienia = Inert(named(new QGroupBox("Zmienia kiernek", TaShEdit), "RaGrZmienia"));
  auto* zmienia = new QHBoxLayout(RaGrZmienia);
  auto* nie = new QRadioButton("Nie", RaGrZmienia);
  nie->setChecked(true);
  zmienia->addWidget(nie);
  zmienia->addWidget(new QRadioButton("Tak", RaGrZmienia));
  form->addRow(RaGrZmienia);
  auto* relation = new QHBoxLayout();
  EdRelacjaZ = named(new QLineEdit(TaShEdit), "EdRelacjaZ");
  EdRelacjaDo = named(new QLineEdit(TaShEdit), "EdRelacjaDo");
  relation->addWidget(EdRelacjaZ);
  relation->addWidget(EdRelacjaDo);
  form->addRow("Relacja", relation);
  EdRok = Inert(named(new QLineEdit(TaShEdit), "EdRok"));
  form->addRow("Rok", EdRok);
  EdObszar = Inert(named(new QLineEdit(TaShEdit), "EdObszar"));
  form->addRow("Obszar", EdObszar);
  editRight->addLayout(form);
  StGrRozklad = named(new QTableWidget(1, 10, TaShEdit), "StGrRozklad");
  StGrRozklad->setEditTriggers(QAbstractItemView::NoEditTriggers);  // display only
  editRight->addWidget(StGrRozklad, 1);
  Button1 = named(new QPushButton(T("Generuj rozkład dla Torvidy"_cp)), "Button1");
  editRight->addWidget(Button1);
  edit->addLayout(editRight, 3);

  // "Podgląd trasy": the country map of the GIS data folder.
  auto* trasa = new QHBoxLayout(TaShTrasa);
  ScrollTrasa = named(new QScrollArea(TaShTrasa), "ScrollTrasa");
  ImCountry = named(new QLabel(), "ImCountry");
  // The scroll area takes ownership of the label, which is why it is made without a parent. The
  // area does not resize its widget by itself, so RaGrCountryClick has to size the label to the
  // picture.
  ScrollTrasa->setWidget(ImCountry);
  trasa->addWidget(ScrollTrasa, 1);
  RaGrCountry = named(new QGroupBox("Wybierz kraj", TaShTrasa), "RaGrCountry");
  auto* countries = new QVBoxLayout(RaGrCountry);
  for (std::string_view c : {"Polska"_cp, "Czechy"_cp, "Słowacja"_cp, "Węgry"_cp, "Litwa "_cp}) {
    auto* b = new QRadioButton(T(c), RaGrCountry);
    countries->addWidget(b);
    // The order of the buttons matters: RaGrCountryClick tests index 0, which is "Polska".
    CountryButtons.push_back(b);
    connect(b, &QRadioButton::clicked, this, [this] { RaGrCountryClick(); });
  }
  RaGrCountry->setEnabled(false);  // disabled in the form, as the original ships it
  trasa->addWidget(RaGrCountry);

  connect(BuOdswiez, &QPushButton::clicked, this, [this] { BuOdswiezClick(); });
  // This signal comes for the keyboard as well as the mouse, and also when the selection is lost,
  // so the handler must cope with nothing being selected.
  connect(LiBoTxt, &QListWidget::itemSelectionChanged, this, [this] { LiBoTxtClick(); });
  connect(BuTorvidaZapisz, &QPushButton::clicked, this, [this] { BuTorvidaZapiszClick(); });
  connect(MeHafas, &QPlainTextEdit::textChanged, this, [this] { MeHafasChange(); });
  connect(BuHafasAnalizuj, &QPushButton::clicked, this, [this] { BuHafasAnalizujClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // The folder is listed when the "Torvida" tab is first shown, not while the window is being
  // built.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TabShTorvida) TabShTorvidaShow();
  });
  // The handler just connected runs for this switch too, but it reacts to TabShTorvida alone, so
  // starting on the Hafas tab lists no files.
  PageControl1->setCurrentWidget(TaShHafas);
  BuHafasAnalizuj->setEnabled(true);
  // The window registers itself, so whoever creates it need not assign the pointer.
  FRozklad = this;
}

TFRozklad::~TFRozklad() {
  // A newer window may have taken the pointer over; clearing it then would lose that window.
  if (FRozklad == this) FRozklad = nullptr;
}

void TFRozklad::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Static, so the fitting is done once in the program's run and not once per window; showing the
  // window again keeps the size the user gave it.
  static bool fitted = false;
  if (!fitted) {
    fitted = true;
    FitWindowToScreen(this, QSize(760, 520));
  }
}

// Clearing the list drops its selection as well, which LiBoTxtClick treats as no file chosen. The
// memo and ShownFile are left as they are.
void TFRozklad::RefreshList() {
  LiBoTxt->clear();
  for (const std::string& name : viewer::ListTimetables()) LiBoTxt->addItem(T(name));
}

void TFRozklad::TabShTorvidaShow() {
  // A list already filled is kept when the tab is shown again; it is renewed by BuOdswiez or after
  // a save. While no timetable is found, each showing looks again.
  if (LiBoTxt->count() == 0) RefreshList();
}

void TFRozklad::LiBoTxtClick() {
  QListWidgetItem* item = LiBoTxt->currentItem();
  // Qt keeps the current item apart from the selection, so an item can still be current after it
  // was deselected; both are checked.
  if (!item || !item->isSelected()) {
    BuTorvidaAnalizuj->setEnabled(false);
    return;
  }
  const std::string name = viewer::TimetableFileName(plat::Cp1250FromQString(item->text()));
  EdTorvidaPlik->setText(T(name));
  ShownFile = name;
  std::string bytes, error;
  const auto file = plat::Root().Resolve(name);
  // When Resolve gives no path the read is not tried and error stays empty, so the message below
  // ends after the file name, without a colon and reason.
  if (!file || !plat::ReadWholeFile(*file, bytes, &error, kMaxTimetableBytes)) {
    MeRozklad->clear();
    BuTorvidaAnalizuj->setEnabled(false);
    plat::ShowMessage("Nie można odczytać pliku "_cp.data() + name + (error.empty() ? "" : ": " + error),
                      "Varnolet", plat::AskIcon::Warning);
    return;
  }
  std::string text;
  text.reserve(bytes.size());
  // A "\r" is dropped just where "\n" follows it: "A\r\nB\rC" becomes "A\nB\rC". The save puts
  // "\r\n" after every line itself, so a kept "\r" would be doubled.
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
  MeRozklad->setPlainText(T(text));
  BuTorvidaAnalizuj->setEnabled(MeRozklad->blockCount() > 10);
}

void TFRozklad::BuTorvidaZapiszClick() {
  const std::string name = viewer::TimetableSaveName(plat::Cp1250FromQString(EdTorvidaPlik->text()));
  if (name.empty()) {
    plat::ShowMessage("Podaj nazwę pliku rozkładu w polu \"Plik\"."_cp, "Varnolet", plat::AskIcon::Warning);
    return;
  }
  // The name as TimetableSaveName returns it is the one shown, asked about and written, so the
  // field and the file on disk agree.
  EdTorvidaPlik->setText(T(name));
  const std::filesystem::path file = plat::Root().ResolveUser(name);
  // With an error code, exists returns false for a path it cannot examine instead of throwing; the
  // write below then reports what is wrong.
  std::error_code ec;
  // Only the file shown is written back without a question; any other one the user confirms.
  if (!plat::EqualNoCase1250(name, ShownFile) && std::filesystem::exists(file, ec) &&
      plat::Ask("Plik "_cp.data() + name + " już istnieje. Zastąpić go?"_cp.data(), "Varnolet",
                plat::AskButtons::YesNo) != plat::AskAnswer::Yes)
    return;
  std::vector<std::string> lines = MemoLines(MeRozklad);
  // A text that ends with a line end shows an empty last line: it is no line of the file, and
  // writing it would add a blank line at every save.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  std::string bytes;
  // The last line gets its line end too: a memo of "A\nB\n" is written as "A\r\nB\r\n", the same
  // two lines. An empty memo keeps its single empty line and is written as "\r\n".
  for (const std::string& line : lines) bytes += line + "\r\n";
  // The name is the user's own choice: it may name any file the user can write.
  std::string error;
  if (!plat::WriteFileAtomic(file, bytes, &error)) {
    plat::ShowMessage("Nie zapisano rozkładu: "_cp.data() + error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  // Set after a successful write only, so that a further save under this name asks nothing, while
  // a failed one changes nothing.
  ShownFile = name;
  RefreshList();
}

void TFRozklad::MeHafasChange() {
  // Runs at every change of the memo and so also brings back the button that BuHafasAnalizujClick
  // turned off. Six pasted lines are the least that enable it.
  BuHafasAnalizuj->setEnabled(viewer::PastedLineCount(MeHafas->toPlainText().toStdString()) > 5);
}

void TFRozklad::BuHafasAnalizujClick() {
  // Off until the memo changes again, so the same paste is not imported twice in a row.
  BuHafasAnalizuj->setEnabled(false);
  const viewer::HafasResult r = viewer::ParseHafas(MemoLines(MeHafas));
  // Each of the three values may be missing from the paste; the field then keeps what the user
  // typed or an earlier import left.
  if (r.number) EdNumer->setText(T(*r.number));
  if (r.from) EdRelacjaZ->setText(T(*r.from));
  if (r.to) EdRelacjaDo->setText(T(*r.to));
  // A paste in which no table starts leaves the rows of the last import usable. One whose table
  // starts but has no rows sets RowCount to 0.
  if (r.tableStarted) {
    RowCount = static_cast<int>(r.rows.size());
    for (int i = 0; i < RowCount; ++i) Rows[i] = r.rows[i];
  }
  // With no rows to show the user stays on the Hafas tab; number and relation found in the paste
  // have been taken over all the same.
  if (r.rows.empty()) return;
  PageControl1->setCurrentWidget(TaShEdit);
  StGrRozklad->clearContents();
  StGrRozklad->setRowCount(RowCount + 1);  // the first row is the table's fixed heading
  auto cell = [this](int row, int column, const std::string& text) {
    // The grid owns the item and deletes the one it replaces. Columns that get no item stay blank.
    StGrRozklad->setItem(row, column, new QTableWidgetItem(T(text)));
  };
  for (int i = 0; i < RowCount; ++i) {
    const viewer::TRozPozycja& row = Rows[i];
    cell(i + 1, 3, row.Station);
    cell(i + 1, 6, std::to_string(row.Mark));
    cell(i + 1, 7, viewer::GridTime(row.Arrival));
    cell(i + 1, 8, viewer::GridTime(row.Departure));
    cell(i + 1, 9, viewer::GridMinutes(row.StopTime));
  }
}

// Type and number are joined and the whole is trimmed again, so an empty EdTyp with "1234" in
// EdNumer gives "1234" and not " 1234".
void TFRozklad::Button1Click() {
  // Rows is never shortened: after an import of 20 rows and then one of 12, entries 12 to 19 still
  // hold the old stations. Cutting at RowCount keeps them out of the new table.
  const std::vector<viewer::TRozPozycja> rows(Rows.begin(), Rows.begin() + RowCount);
  // The header names the train of the paste (or as typed), never another's.
  const std::string train =
      plat::Cp1250FromQString((EdTyp->text().trimmed() + ' ' + EdNumer->text().trimmed()).trimmed());
  const auto lines = viewer::TimetableLines(plat::Cp1250FromQString(EdRelacjaZ->text()),
                                            plat::Cp1250FromQString(EdRelacjaDo->text()), rows, train);
  std::string text;
  // The line end goes before every line but the first, so the text has none at its end.
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  MeRozklad->setPlainText(T(text));
  // A new table is no longer the file last viewed: it is saved under a name the user gives.
  EdTorvidaPlik->clear();
  ShownFile.clear();
  // The switch of tab runs TabShTorvidaShow, which fills the file list if it is still empty.
  PageControl1->setCurrentWidget(TabShTorvida);
}

void TFRozklad::RaGrCountryClick() {
  // A map is loaded for the first country only; a click on another leaves the picture as it is.
  if (CountryButtons.empty() || !CountryButtons[0]->isChecked()) return;
  const std::filesystem::path file = plat::Root().ResolveUser(GisDataFolder + "pl692x654.jpg");
  const QPixmap picture = QPixmap::fromImage(LoadPictureFile(file));
  // A picture that cannot be loaded leaves the one shown before in place, without a message.
  if (picture.isNull()) return;
  ImCountry->setPixmap(picture);
  // Must come before the scroll bars are read, since their range follows the label's size. The
  // view then starts in the middle of the width and at the top.
  ImCountry->resize(picture.size());
  QScrollBar* h = ScrollTrasa->horizontalScrollBar();
  h->setValue((h->minimum() + h->maximum()) / 2);
  ScrollTrasa->verticalScrollBar()->setValue(0);
}

// The constructor sets FRozklad, so later calls get the same window. It is made without a parent,
// so no other widget deletes it.
TFRozklad* RozkladWindow() { return FRozklad ? FRozklad : new TFRozklad(); }
