/*
 * Builds the window that turns a package listing into an installer script and saves it.
 * OpenScriptGenerator checks for the listing, gets the single window from ScriptWindow and has
 * ScanPackage read it. The scan fills gen_, whose lists are then displayed, while the descriptions
 * are typed in by the user. Button1Click joins both into a ScriptText and writes it out, so a scan
 * has to come before a save for the script to have archives and files. Text is held in code page
 * 1250 outside the widgets and converted at their edge.
 */
#include "addons/Fscript.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "addons/Addonscript.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Language.h"

// Set by the constructor and cleared by the destructor; ScriptWindow reads it to decide whether a
// window must be made.
TFScript* FScript = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FScript as it was.
namespace {
// The constant exists for its initializer, which registers the window while statics are set up;
// the lambda builds nothing until it is called.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FScript", [] { return MadeKeeping(FScript); });
}  // namespace

namespace {

// Literals passed here without _cp are plain ASCII, whose bytes are the same in code page 1250. A
// caption with Polish letters needs _cp, or its UTF-8 bytes would be read as wrong characters.
QString Q(std::string_view s) { return plat::QStringFromCp1250(s); }
std::string S(const QString& s) { return plat::Cp1250FromQString(s); }

// addTab makes the tab widget the page's parent, so the page is freed with it. Tabs appear in the
// order of the calls, which is not the order of the numbers in their names.
QWidget* Page(QTabWidget* tabs, const char* name, std::string_view caption) {
  auto* w = new QWidget;
  w->setObjectName(name);
  tabs->addTab(w, Q(caption));
  return w;
}

}  // namespace

TFScript::TFScript(QWidget* parent) : QWidget(parent, Qt::Window) {
  FScript = this;
  setObjectName("FScript");
  TranslateWhenShown(this);
  setWindowTitle(Q("Generator skryptów dla instalatora"_cp));
  resize(760, 520);
  PageControl1 = new QTabWidget(this);
  TabSheet0 = Page(PageControl1, "TabSheet0", "Jak działa skrypt?"_cp);
  TabSheet1 = Page(PageControl1, "TabSheet1", "INFO - informacje");
  TabSheet3 = Page(PageControl1, "TabSheet3", "ARCHIVES - lista paczek");
  TabSheet2 = Page(PageControl1, "TabSheet2", "VERIFY - lista plików"_cp);
  TabSheet5 = Page(PageControl1, "TabSheet5", "Rozpakowanie");
  TabSheet4 = Page(PageControl1, "TabSheet4", "TEXTURES.TXT - opisy tekstur");

  auto* info = new QVBoxLayout(TabSheet1);
  EdOpisPL = new QLineEdit(TabSheet1);
  EdOpisPL->setObjectName("EdOpisPL");
  EdOpisEN = new QLineEdit(TabSheet1);
  EdOpisEN->setObjectName("EdOpisEN");
  MeOpisPL = new QPlainTextEdit(TabSheet1);
  MeOpisPL->setObjectName("MeOpisPL");
  // The labels are made without a parent; adding them to the page's layout gives them one.
  info->addWidget(new QLabel(Q("Krótki opis paczki w języku polskim:"_cp)));
  info->addWidget(EdOpisPL);
  info->addWidget(new QLabel(Q("Krótki opis paczki w języku angielskim:"_cp)));
  info->addWidget(EdOpisEN);
  info->addWidget(new QLabel(Q("Opisz poniżej, co się zmieni po zainstalowaniu paczki:"_cp)));
  info->addWidget(MeOpisPL);

  auto* arch = new QVBoxLayout(TabSheet3);
  LiBoPaczki = new QListWidget(TabSheet3);
  LiBoPaczki->setObjectName("LiBoPaczki");
  LiBoLinki = new QListWidget(TabSheet3);
  LiBoLinki->setObjectName("LiBoLinki");
  arch->addWidget(
      new QLabel(Q("Instalacja może być wykonana z kilku niezależnych paczek, tudajj ich nazwy:"_cp)));
  arch->addWidget(LiBoPaczki);
  arch->addWidget(new QLabel(
      Q("Lista linków do wybranej paczki (wyślij paczkę na jakiś serwer, jeśli jeszcze nie ma):"_cp)));
  arch->addWidget(LiBoLinki);
  auto* group1 = new QGroupBox(Q("Informacje o paczce"), TabSheet3);
  auto* g1 = new QHBoxLayout(group1);
  Button3 = new QPushButton(Q("Dodaj kolejne archiwum"), group1);
  Button4 = new QPushButton(Q("Usuń"_cp), group1);
  Button3->setEnabled(false);
  Button4->setEnabled(false);
  SetGreyReason(Button3, "Nieczynne: archiwa dopisuje się w pliku skryptu, w sekcji [ARCHIVES]."_cp);
  SetGreyReason(Button4, "Nieczynne: archiwa usuwa się w pliku skryptu, w sekcji [ARCHIVES]."_cp);
  g1->addWidget(Button3);
  g1->addWidget(Button4);
  arch->addWidget(group1);

  auto* ver = new QVBoxLayout(TabSheet2);
  LiBoPliki = new QListWidget(TabSheet2);
  LiBoPliki->setObjectName("LiBoPliki");
  ver->addWidget(new QLabel(Q("Lista plików, które powinny być po zainstalowaniu:"_cp)));
  ver->addWidget(LiBoPliki);
  auto* group2 = new QGroupBox(Q("Informacje o pliku"), TabSheet2);
  Button5 = new QPushButton(Q("Posortuj wg nazw plików"_cp), group2);
  Button5->setEnabled(false);
  SetGreyReason(Button5, "Nieczynne: kolejność plików ustala się w pliku skryptu, w sekcji [VERIFY]."_cp);
  (new QHBoxLayout(group2))->addWidget(Button5);
  ver->addWidget(group2);

  auto* unpack = new QVBoxLayout(TabSheet5);
  unpack->addWidget(new QLabel(Q("Istnieje ")));
  auto* radio = new QGroupBox(Q("Istnieje kilka sposobów wyjęcia plików paczki"_cp), TabSheet5);
  radio->setObjectName("RadioGroup1");
  auto* r = new QVBoxLayout(radio);
  for (std::string_view item : std::initializer_list<std::string_view>{
           "raw - zwykłre wypakowanie całej zawartości paczki z nadpisaniem wszystkich plików"_cp,
           "one - wypakowanie wybranych plików z nadpisaniem"_cp,
           "miss - wypakowanie wybranych plików, tylko jeśli ich nie ma (czyli bez nadpisania)"_cp,
           "temp - wypakowanie do katalogu roboczego i kopiowanie wybranych plików w miejsce docelowe"_cp,
           "copy - skopiowanie niespakowanego pliku"_cp})
    r->addWidget(new QRadioButton(Q(item), radio));
  unpack->addWidget(radio);
  unpack->addStretch();

  auto* tex = new QVBoxLayout(TabSheet4);
  LiBoTex = new QListWidget(TabSheet4);
  LiBoTex->setObjectName("LiBoTex");
  tex->addWidget(new QLabel(Q("Lista modyfikowanych katalogów pojazdów:"_cp)));
  tex->addWidget(LiBoTex);

  Button1 = new QPushButton(Q("Zapisz skrypt"), this);
  Button1->setObjectName("Button1");
  BuSaveAs = new QPushButton(Q("Zapisz jako"), this);
  BuSaveAs->setObjectName("BuSaveAs");
  // Stays hidden until a scan proposes a file name, since this button saves without asking for
  // one.
  BuSaveAs->hide();
  Button2 = new QPushButton(Q("Dalej"), this);
  Button2->hide();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(Button2);
  bottom->addWidget(BuSaveAs);
  bottom->addWidget(Button1);
  auto* top = new QVBoxLayout(this);
  top->addWidget(PageControl1);
  top->addLayout(bottom);

  // Both buttons share one handler, which tells them apart by the pointer passed in.
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
  connect(BuSaveAs, &QPushButton::clicked, this, [this] { Button1Click(BuSaveAs); });
  // Returns the chosen path in code page 1250, or an empty string when the user cancels.
  SaveDialog1 = [this](const std::string& proposed) {
    QString f = QFileDialog::getSaveFileName(this, QString(), Q(proposed), "*.v_i");
    // The suffix test ignores case: "pack" becomes "pack.v_i", while "PACK.V_I" is kept. An empty
    // name is left empty, because Button1Click takes that as a cancel.
    if (!f.isEmpty() && !f.endsWith(".v_i", Qt::CaseInsensitive)) f += ".v_i";
    return S(f);
  };
}

TFScript::~TFScript() {
  // Another window may have taken over the pointer since; clearing it then would lose a live
  // window.
  if (FScript == this) FScript = nullptr;
}

// Returns false after telling the user when the listing can't be read; the lists and gen_ then
// keep what they had.
bool TFScript::ScanPackage(const std::string& path) {
  std::string bytes, error;
  if (!plat::ReadWholeFile(plat::Root().ResolveUser(path), bytes, &error)) {
    plat::ShowMessage(error.empty() ? "Nie można odczytać "_cp.data() + path : error, "Varnolet",
                      plat::AskIcon::Error);
    return false;
  }
  // Empty lines at the end are dropped before the scan, so "A", "B", "", "" is passed on as "A",
  // "B". Empty lines in the middle stay.
  std::vector<std::string> lines = plat::IniFile::SplitLines(bytes);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  gen_.Scan(lines);
  ShowLists();
  PageControl1->setCurrentWidget(TabSheet3);
  const std::string name = gen_.ProposedName();
  if (!name.empty()) {
    // The tooltip carries the bare file name that Button1Click reads back. The caption can't serve
    // for that, as it has words in front of the name.
    BuSaveAs->setToolTip(Q(name));
    BuSaveAs->setText(Q("Zapisz jako " + name));
    BuSaveAs->show();
  }
  return true;
}

void TFScript::ShowLists() {
  auto fill = [](QListWidget* list, const std::vector<std::string>& lines) {
    // Clearing first lets a second scan replace the earlier entries instead of adding to them.
    list->clear();
    for (const std::string& l : lines) list->addItem(Q(l));
  };
  fill(LiBoPaczki, gen_.archives);
  fill(LiBoPliki, gen_.files);
  fill(LiBoLinki, gen_.links);
  fill(LiBoTex, gen_.textures);
}

void TFScript::Button1Click(QObject* sender) {
  std::string file;
  if (sender == BuSaveAs) {
    // Scripts live beside the archives they describe, where the installer finds them.
    file = S(BuSaveAs->toolTip());
    // A tooltip of "x.v_i" gives "download\x.v_i", which ResolveUser turns into the real path
    // below.
    if (!file.empty()) file = "download\\" + file;
  } else {
    // Cancelling the dialog writes nothing.
    file = SaveDialog1 ? SaveDialog1(gen_.DialogName()) : std::string();
    if (file.empty()) return;
  }
  // Reached with an empty name only through BuSaveAs with no tooltip, as the dialog branch has
  // already returned.
  if (file.empty()) {
    plat::ShowMessage(std::string("Brak nazwy pliku skryptu"_cp), "Varnolet", plat::AskIcon::Error);
    return;
  }
  ScriptText text;
  text.purpose = Purpose;
  text.pl = S(EdOpisPL->text());
  text.en = S(EdOpisEN->text());
  // Splitting an empty text yields one empty string, so without this test an untouched field would
  // add a blank description line. Blank lines inside a longer text are kept.
  if (!MeOpisPL->toPlainText().isEmpty())
    for (const QString& l : MeOpisPL->toPlainText().split('\n')) text.longPl.push_back(S(l));
  // These lists come from the scan result, not from the list widgets, so changing a widget's items
  // would not change the script.
  text.verify = gen_.files;
  text.archives = gen_.archives;
  text.download = gen_.links;
  std::string error;
  // On failure the window stays open with the typed text, so the user can try again.
  if (!plat::WriteFileAtomic(plat::Root().ResolveUser(file), WriteScriptText(text), &error)) {
    plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  // Saving through the dialog leaves the window open.
  if (sender == BuSaveAs) close();
}

// The constructor stores the new window in FScript, so the next call returns the same one.
TFScript* ScriptWindow() { return FScript ? FScript : new TFScript(); }

void OpenScriptGenerator() {
  // Checked before ScriptWindow is called, so a missing listing creates no window.
  if (!plat::Root().Exists("download\\pack.txt")) {
    // Without the listing the generator has nothing to write: say what the file is and how it looks.
    plat::ShowMessage(
        "Brak pliku download\\pack.txt z opisem paczki.\n\n"
        "Utwórz go w folderze download: pierwszy wiersz opisuje archiwum,\n"
        "  PACK:nazwa.7z,długość,CRC32,rrrr-mm-dd gg:mm:ss\n"
        "a każdy następny jeden plik z archiwum,\n"
        "  ścieżka\\pliku,długość,CRC32,rrrr-mm-dd gg:mm:ss\n"
        "(takie dane podaje \"7z l -slt nazwa.7z\"). Potem użyj tego przycisku ponownie."_cp,
        "Generator skryptów dla instalatora"_cp, plat::AskIcon::Warning);
    return;
  }
  TFScript* w = ScriptWindow();
  // A failed scan has already shown its message, so the window is simply not shown.
  if (w->ScanPackage("download\\pack.txt")) w->show();
}
