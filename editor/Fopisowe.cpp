/*
 * Lets the user make note files from pasted text, list and read the notes of a folder, add remarks
 * to them, move them to another folder and have the editor locate a note's marker. The handlers
 * are thin: editor::notes does the work on the files, and the text of the selected list line is
 * the key it gets. The marker's ID travels with the line as item data. After a remark or a move
 * the window reads the notes again instead of patching its own widgets, so what it shows comes
 * from the files.
 */
#include "editor/Fopisowe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editor/Notes.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/QtText.h"
#include "shell/Language.h"
#include "store/Binman.h"
#include "store/EditorState.h"

namespace notes = editor::notes;

// Holds the window made last; null before the first one and after that one is destroyed.
TFOpisowe* FOpisowe = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FOpisowe as it was.
namespace {
// Evaluated for its effect at start-up: the initialiser registers the function that makes this
// window anew.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FOpisowe", [] { return MadeKeeping(FOpisowe); });
}  // namespace

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

QPushButton* Button(const char* name, std::string_view caption, QWidget* parent) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  return b;
}

// The filter and the target combo get the same entries, so a folder proposed for one can be
// selected in the other by its text.
QComboBox* FolderCombo(const char* name, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  for (const char* f : notes::kFolders) c->addItem(Q(f));
  c->addItem(Q(notes::kAllFolders));
  return c;
}

}  // namespace

// Qt::Window keeps this a window of its own even when it has a parent. The clock is stored as a
// callable and asked when a remark is written, not when the window is made.
TFOpisowe::TFOpisowe(QWidget* parent) : QWidget(parent, Qt::Window), Clock(plat::Now) {
  FOpisowe = this;
  setObjectName("FOpisowe");
  TranslateWhenShown(this);
  setWindowTitle(Q("Pliki opisowe obiektów"_cp));
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  layout->addWidget(PageControl1);

  // The pages are made without a parent because addTab gives them one; from then on the tab widget
  // owns them and what is on them.
  TaShWklejka = new QWidget;
  TaShWklejka->setObjectName("TaShWklejka");
  auto* paste = new QVBoxLayout(TaShWklejka);
  MeWklejka = new QPlainTextEdit(TaShWklejka);
  MeWklejka->setObjectName("MeWklejka");
  MeWklejka->setLineWrapMode(QPlainTextEdit::NoWrap);
  paste->addWidget(MeWklejka, 1);
  Button1 = Button("Button1", "Przetwórz powyższe wpisy"_cp, TaShWklejka);
  paste->addWidget(Button1);
  PageControl1->addTab(TaShWklejka, Q("Wklejanie listy współrzędnych"_cp));

  // Shown for the interpretation of lists to come; nothing reads or fills it yet.
  TaShRezultat = new QWidget;
  TaShRezultat->setObjectName("TaShRezultat");
  auto* result = new QHBoxLayout(TaShRezultat);
  StringGrid1 = new QTableWidget(5, 8, TaShRezultat);
  StringGrid1->setObjectName("StringGrid1");
  result->addWidget(StringGrid1, 1);
  RadioGroup1 = new QGroupBox(Q("Układ współrzędnych"_cp), TaShRezultat);
  RadioGroup1->setObjectName("RadioGroup1");
  auto* radios = new QVBoxLayout(RadioGroup1);
  for (std::string_view r : {"WGS84"_cp, "PUWG1992"_cp, "środek scenerii"_cp, "kilometraż linii"_cp})
    radios->addWidget(new QRadioButton(Q(r), RadioGroup1));
  auto* later = new QLabel(Q("Etap pośredni będzie używany w przyszłości"_cp), RadioGroup1);
  later->setWordWrap(true);
  radios->addWidget(later);
  result->addWidget(RadioGroup1);
  PageControl1->addTab(TaShRezultat, Q("Interpretacja listy"));

  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  auto* files = new QVBoxLayout(TabSheet1);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(Q("z katalogu"), TabSheet1));
  CoBoFiltr1 = FolderCombo("CoBoFiltr1", TabSheet1);
  top->addWidget(CoBoFiltr1);
  BuPliki = Button("BuPliki", "Wyszukaj", TabSheet1);
  top->addWidget(BuPliki);
  top->addStretch(1);
  files->addLayout(top);
  auto* middle = new QHBoxLayout;
  LiBoPliki = new QListWidget(TabSheet1);
  LiBoPliki->setObjectName("LiBoPliki");
  middle->addWidget(LiBoPliki, 1);
  MePlik = new QPlainTextEdit(TabSheet1);
  MePlik->setObjectName("MePlik");
  // Read-only, because BuPrzeniesClick counts the lines of the note from this pane; typed text
  // would falsify the count.
  MePlik->setReadOnly(true);
  MePlik->setLineWrapMode(QPlainTextEdit::NoWrap);
  middle->addWidget(MePlik, 2);
  files->addLayout(middle, 1);
  auto* show = new QHBoxLayout;
  Button3 = Button("Button3", "Pokaż miejsce"_cp, TabSheet1);
  show->addWidget(Button3);
  ChBoClose = new QCheckBox(Q("Zamknij to okno"), TabSheet1);
  ChBoClose->setObjectName("ChBoClose");
  show->addWidget(ChBoClose);
  EdLinijka = new QLineEdit(TabSheet1);
  EdLinijka->setObjectName("EdLinijka");
  show->addWidget(EdLinijka, 1);
  BuLinijka = Button("BuLinijka", "Dodaj", TabSheet1);
  show->addWidget(BuLinijka);
  files->addLayout(show);
  auto* actions = new QHBoxLayout;
  BuUsuniete = Button("BuUsuniete", "Usunięte"_cp, TabSheet1);
  BuPrzesuniete = Button("BuPrzesuniete", "Przesunięte"_cp, TabSheet1);
  BuWymienione = Button("BuWymienione", "Wymienione", TabSheet1);
  BuDodane = Button("BuDodane", "Dodane", TabSheet1);
  for (QPushButton* b : {BuUsuniete, BuPrzesuniete, BuWymienione, BuDodane}) actions->addWidget(b);
  ChBoSzybko = new QCheckBox(Q("Szybko dodaj"), TabSheet1);
  ChBoSzybko->setObjectName("ChBoSzybko");
  actions->addWidget(ChBoSzybko);
  actions->addStretch(1);
  CoBoPrzenies = FolderCombo("CoBoPrzenies", TabSheet1);
  actions->addWidget(CoBoPrzenies);
  BuPrzenies = Button("BuPrzenies", "Przenieś do"_cp, TabSheet1);
  actions->addWidget(BuPrzenies);
  files->addLayout(actions);
  PageControl1->addTab(TabSheet1, Q("Uwagi w plikach"));

  // Set before the signals are connected below, so choosing the filter does not run
  // CoBoFiltr1Change and both starting folders stand as written.
  CoBoFiltr1->setCurrentText("vsftodo");
  CoBoPrzenies->setCurrentText("vsfdone");

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(BuPliki, &QPushButton::clicked, this, [this] { BuPlikiClick(); });
  // The current row changes by mouse, by keyboard and from code, so setCurrentRow in
  // BuPrzeniesClick refreshes the preview as well. With no current row the signal carries -1, and
  // the slot must cope with a missing item.
  connect(LiBoPliki, &QListWidget::currentRowChanged, this, [this] { LiBoPlikiClick(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(BuLinijka, &QPushButton::clicked, this, [this] { BuLinijkaClick(); });
  connect(BuUsuniete, &QPushButton::clicked, this, [this] { BuUsunieteClick(); });
  connect(BuPrzesuniete, &QPushButton::clicked, this, [this] { BuPrzesunieteClick(); });
  connect(BuWymienione, &QPushButton::clicked, this, [this] { BuWymienioneClick(); });
  connect(BuDodane, &QPushButton::clicked, this, [this] { BuDodaneClick(); });
  connect(BuPrzenies, &QPushButton::clicked, this, [this] { BuPrzeniesClick(); });
  connect(CoBoFiltr1, &QComboBox::currentIndexChanged, this, [this] { CoBoFiltr1Change(); });
  resize(760, 480);
}

// The comparison protects a newer window that has already taken over the global pointer.
TFOpisowe::~TFOpisowe() {
  if (FOpisowe == this) FOpisowe = nullptr;
}

// The pasted text stays in the field; only the title tells how many notes came of it.
void TFOpisowe::Button1Click() {
  const notes::PasteCount count =
      notes::CreateNotesFromText(plat::Cp1250FromQString(MeWklejka->toPlainText()));
  setWindowTitle(Q(notes::PasteCaption(count)));
}

// Follows the filter as it stands at the moment of the call, also when BuPrzeniesClick refreshes
// the list after a move.
void TFOpisowe::BuPlikiClick() {
  const std::vector<notes::ListedNote> listed =
      notes::SearchNotes(notes::FolderMask(plat::Cp1250FromQString(CoBoFiltr1->currentText())));
  LiBoPliki->clear();
  for (const notes::ListedNote& note : listed) {
    auto* item = new QListWidgetItem(Q(note.text), LiBoPliki);
    // The marker by its ID: the store may be replaced meanwhile, an ID is looked up again.
    item->setData(Qt::UserRole, QVariant::fromValue(uint(store::IdOfRecord(note.marker))));
  }
}

void TFOpisowe::LiBoPlikiClick() {
  // Emptied first, so a line without a recognised path or a note that cannot be read leaves an
  // empty pane, not the text of the note shown before.
  MePlik->clear();
  QListWidgetItem* item = LiBoPliki->currentItem();
  if (!item) return;
  // The path is worked out from the visible text of the line, so the items must keep the wording
  // SearchNotes gave them.
  auto path = notes::NotePathOfListLine(plat::Cp1250FromQString(item->text()));
  if (!path) return;
  if (auto text = notes::ReadNote(*path)) MePlik->setPlainText(Q(*text));
}

void TFOpisowe::Button3Click() {
  QListWidgetItem* item = LiBoPliki->currentItem();
  store::EditorState* state = store::CurrentEditorState;
  if (!item || !state) return;
  store::VsfRecord* marker =
      notes::MarkerOfListLine(plat::Cp1250FromQString(item->text()), item->data(Qt::UserRole).toUInt());
  // Assigned even when no marker is found, which drops the previous target. The locate request,
  // the repaint and the closing of the window happen only with a marker in hand.
  state->LocateTarget = marker;
  if (marker) {
    state->LocatePending = true;
    store::RepaintNeeded = true;
    if (ChBoClose->isChecked()) close();
  }
}

void TFOpisowe::BuLinijkaClick() {
  QListWidgetItem* item = LiBoPliki->currentItem();
  if (!item || EdLinijka->text().isEmpty()) return;
  const std::string line = plat::Cp1250FromQString(item->text());
  auto path = notes::NotePathOfListLine(line);
  // The preset reason serves the case where the line gives no path: AppendRemark is then not
  // called and cannot put in its own.
  std::string why = "nie rozpoznano pliku notatki";
  if (!path || !notes::AppendRemark(*path, plat::Cp1250FromQString(EdLinijka->text()), Clock(), &why)) {
    // The remark stays in its field.
    plat::ShowMessage(std::string("Nie dopisano uwagi do "_cp) + line + ": " + why, "Nie dopisano"_cp,
                      plat::AskIcon::Warning);
    return;
  }
  // Only after the remark is written: the field is emptied for the next one, and the note is read
  // back from its file so the pane shows what was saved.
  EdLinijka->clear();
  LiBoPlikiClick();
}

// The word replaces whatever was typed in the field and must be there first, since BuLinijkaClick
// reads the remark from it. Without the quick option it waits there, and the user can extend it
// before adding.
void TFOpisowe::ActionWord(std::string_view word) {
  EdLinijka->setText(Q(word));
  if (ChBoSzybko->isChecked()) BuLinijkaClick();
}

void TFOpisowe::BuUsunieteClick() { ActionWord("usunięte"_cp); }
void TFOpisowe::BuPrzesunieteClick() { ActionWord("przesunięte"_cp); }
void TFOpisowe::BuWymienioneClick() { ActionWord("wymienione"); }
void TFOpisowe::BuDodaneClick() { ActionWord("dodane"); }

void TFOpisowe::BuPrzeniesClick() {
  QListWidgetItem* item = LiBoPliki->currentItem();
  if (!item) return;
  const int lines = int(notes::SplitLines(plat::Cp1250FromQString(MePlik->toPlainText())).size());
  // A note with fewer than two lines in the pane is not moved, and no message says so. An empty
  // pane, as after a failed read, stops the move in the same way.
  if (lines < 2) return;
  // Taken before BuPlikiClick clears the list and the row with it.
  const int row = LiBoPliki->currentRow();
  const std::string reason = notes::MoveNote(plat::Cp1250FromQString(item->text()),
                                             plat::Cp1250FromQString(CoBoPrzenies->currentText()), lines);
  // An empty reason means the note was moved. Otherwise the list and the pane stay as they are, so
  // the user can pick another folder and try again.
  if (!reason.empty()) {
    plat::ShowMessage(reason, "Nie przeniesiono"_cp, plat::AskIcon::Warning);
    return;
  }
  MePlik->clear();
  BuPlikiClick();
  // The same row now holds the following note, so a folder can be worked through without selecting
  // again. After moving the last of 5 notes (row 4) out of the listed folder, 4 remain and min(4,
  // 3) selects row 3.
  if (LiBoPliki->count() > 0) LiBoPliki->setCurrentRow(std::min(row, LiBoPliki->count() - 1));
}

void TFOpisowe::CoBoFiltr1Change() {
  const std::string target = notes::ProposedTarget(plat::Cp1250FromQString(CoBoFiltr1->currentText()));
  // An empty proposal leaves the target the user has chosen. For a combo that cannot be edited,
  // setCurrentText selects the entry with that text and does nothing when there is none.
  if (!target.empty()) CoBoPrzenies->setCurrentText(Q(target));
}

// The constructor sets FOpisowe, so later calls return the same window until it is destroyed.
TFOpisowe* NotesWindow() { return FOpisowe ? FOpisowe : new TFOpisowe(); }
