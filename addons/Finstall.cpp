/*
 * Lets the user pick an add-on package from the service's index, then fetch, check and install it,
 * and delete files the check suggests removing. Choices run in a chain: category tab, type,
 * version, package. Each step first calls ResetView to empty what depends on it, then fills the
 * next list from index_. The chosen package's script path, open script, file lists and messages
 * live in session_, and the buttons act on that. Messages gather in session_.notes until ShowNotes
 * displays and empties them, so code that needs them later must copy them first. OpenPending loads
 * the index when the window opens, and a script set there must come after the lists are reset.
 */
#include "addons/Finstall.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "common/Files.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Picture.h"
#include "shell/Webservice.h"

namespace fs = std::filesystem;

// The current installer window. The constructor stores itself here and the destructor clears it,
// so InstallerWindow can tell whether one has to be made.
TFInstall* FInstall = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FInstall as it was.
namespace {
// The value itself is never read; it exists so that its initialiser registers the window during
// static initialisation.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FInstall", [] { return MadeKeeping(FInstall); });
}  // namespace

namespace {

// Strings here are Windows-1250 while Qt holds Unicode, so text crosses over through Q and comes
// back through S. A literal with Polish letters needs _cp before Q; pure ASCII reads the same
// either way.
QString Q(std::string_view s) { return plat::QStringFromCp1250(s); }
std::string S(const QString& s) { return plat::Cp1250FromQString(s); }

// Index sections in the order of the tabs of TaCoCat: the tab's index picks the entry, so both
// lists must change together, as must the upper bound tested in TaCoCatChange.
const char* const kCategories[] = {"FULL", "DYNAMIC", "SCENERY", "OTHER"};
// The service's page that answers with the package index.
const std::string kIndexUrl = "/installini.php";

// The parent owns the list, so nothing here deletes it.
QListWidget* NamedList(QWidget* parent, const char* name) {
  auto* l = new QListWidget(parent);
  l->setObjectName(name);
  return l;
}

QPushButton* NamedButton(QWidget* parent, const char* name, std::string_view caption) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  return b;
}

// Formats the date part only: 5 March 2024 gives "2024-03-05", ten characters, which fits the
// buffer with its end mark.
std::string DateText(double value) {
  plat::CivilTime t = plat::DecodeDateTime(value);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

// The full picture of a preview, fitted into the screen.
void ShowPreview(const std::string& file, QWidget* parent) {
  // A file that can't be read as a picture opens no window at all.
  QImage image = LoadJpegPicture(file);
  if (image.isNull()) return;
  auto* dialog = new QDialog(parent);
  // The dialog is shown without waiting, so it has to free itself when the user closes it;
  // otherwise it would live as long as its parent.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName("FPreview");
  dialog->setWindowTitle(Q(file));
  auto* label = new QLabel(dialog);
  // Only a picture larger than the box in some direction is scaled, keeping its proportions: 2000
  // x 1400 is limited by its height (560/1400 = 0.4) and becomes 800 x 560. Smaller ones keep
  // their size.
  QSize box(1000, 560);
  label->setPixmap(QPixmap::fromImage(image.width() > box.width() || image.height() > box.height()
                                          ? image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                          : image));
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(label);
  dialog->show();
}

}  // namespace

// Builds the three pages, connects the controls, prepares the installer's folders and ends in the
// empty state of ResetView(0). The index is not read here; OpenPending does that when the window
// is opened.
TFInstall::TFInstall(QWidget* parent) : QWidget(parent, Qt::Window) {
  FInstall = this;
  setObjectName("FInstall");
  TranslateWhenShown(this);
  setWindowTitle(Q("Instalator dodatków"_cp));
  resize(900, 560);

  TaCoCat = new QTabBar(this);
  TaCoCat->setObjectName("TaCoCat");
  for (std::string_view t : std::initializer_list<std::string_view>{
           "Paczki całościowe"_cp, "Tabor, pojazdy drogowe i inne obiekty ruchome"_cp,
           "Scenerie, trasy, komórki"_cp, "Inne dodatki - nieba, programy"_cp})
    TaCoCat->addTab(Q(t));
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  TaShSelect = new QWidget;
  TaShSelect->setObjectName("TaShSelect");
  TaShReport = new QWidget;
  TaShReport->setObjectName("TaShReport");
  TaShDelete = new QWidget;
  TaShDelete->setObjectName("TaShDelete");
  PageControl->addTab(TaShSelect, Q("Wybieranie paczki"));
  PageControl->addTab(TaShReport, Q("Raport z instalacji"));
  PageControl->addTab(TaShDelete, Q("Sugerowane usunięcie"_cp));

  // The selection page.
  LiBoType = NamedList(TaShSelect, "LiBoType");
  LiBoVer = NamedList(TaShSelect, "LiBoVer");
  LiBoPacks = NamedList(TaShSelect, "LiBoPacks");
  MeVer = new QPlainTextEdit(TaShSelect);
  MeVer->setObjectName("MeVer");
  MeVer->setReadOnly(true);
  MeDescr = new QPlainTextEdit(TaShSelect);
  MeDescr->setObjectName("MeDescr");
  MeDescr->setReadOnly(true);
  Image1 = new QLabel(TaShSelect);
  Image1->setObjectName("Image1");
  Image2 = new QLabel(TaShSelect);
  Image2->setObjectName("Image2");
  // A label has no click signal, so the window watches both pictures through eventFilter, which
  // turns a mouse release into ImageClick.
  for (QLabel* im : {Image1, Image2}) {
    im->setFixedSize(150, 113);
    im->setCursor(Qt::PointingHandCursor);
    im->installEventFilter(this);
  }
  LaSize = new QLabel(TaShSelect);
  LaSize->setObjectName("LaSize");
  LaDate = new QLabel(TaShSelect);
  LaDate->setObjectName("LaDate");
  BuInstFile = NamedButton(TaShSelect, "BuInstFile", "Pobierz informacje");
  BuVerify = NamedButton(TaShSelect, "BuVerify", "Sprawdź instalację"_cp);
  BuDownload = NamedButton(TaShSelect, "BuDownload", "Pobierz paczkę"_cp);
  BuInstall = NamedButton(TaShSelect, "BuInstall", "Instaluj paczkę"_cp);
  BuRemove = NamedButton(TaShSelect, "BuRemove", "Odinstaluj paczkę"_cp);
  BuTypesGet = NamedButton(TaShSelect, "BuTypesGet", "Pobierz aktualne typy");
  BuPacksGet = NamedButton(TaShSelect, "BuPacksGet", "Pobierz najnowsze paczki");
  BuPacksGet->setEnabled(false);
  SetGreyReason(BuPacksGet,
                "Pobieranie listy najnowszych paczek nie jest jeszcze dostępne w tym programie."_cp);
  Button1 = NamedButton(TaShSelect, "Button1", "Skojarz rozszerzenie V_I");
  Button1->setToolTip(Q("Powiązanie plików V_I z instalatorem - wpisy do rejestru Windows."_cp));
  Label6 = new QLabel(Q("Nowe od"), TaShSelect);
  DateTimePicker1 = new QDateEdit(QDate::currentDate(), TaShSelect);
  DateTimePicker1->setObjectName("DateTimePicker1");
  ShowDatesInLanguage(DateTimePicker1);
  LiBoPaczki = NamedList(TaShSelect, "LiBoPaczki");
  Label7 = new QLabel(Q("Lista paczek"), TaShSelect);
  // Never shown: the list serves as the window's text table, one "key=text" per row, which T
  // searches. A key used with T has to have its row here.
  LiBoFInstall = NamedList(this, "LiBoFInstall");
  LiBoFInstall->hide();
  for (std::string_view line : std::initializer_list<std::string_view>{
           "proc=Stan zainstalowania:"_cp, "size=Rozmiar:"_cp, "date=Data:"_cp,
           "req=Wymagana wersja instalatora:"_cp, "down?=Pobrać nowszą wersję Varnolet?"_cp,
           "renamed=Zmiana nazwy"_cp, "garbage=Przypadkiem dodany"_cp, "abandoned=Nie używany już"_cp,
           "moved=Przeniesiony"_cp, "procfiles=Plików dodatku na miejscu:"_cp,
           "procnone=Skrypt dodatku nie wymienia plików do sprawdzenia."_cp})
    LiBoFInstall->addItem(Q(line));

  // The type and package lists span rows 1 to 3, while the middle column splits that height
  // between the version list, a caption and the version's description.
  auto* grid = new QGridLayout(TaShSelect);
  auto caption = [&](const char* text, int row, int col) {
    grid->addWidget(new QLabel(Q(text), TaShSelect), row, col);
  };
  caption("Typ", 0, 0);
  caption("Wersja", 0, 1);
  caption("Paczki", 0, 2);
  grid->addWidget(LiBoType, 1, 0, 3, 1);
  grid->addWidget(LiBoVer, 1, 1);
  caption("Opis wersji", 2, 1);
  grid->addWidget(MeVer, 3, 1);
  grid->addWidget(LiBoPacks, 1, 2, 3, 1);
  caption("Opis paczki", 4, 0);
  grid->addWidget(MeDescr, 5, 0, 1, 2);
  auto* images = new QHBoxLayout;
  images->addWidget(Image1);
  images->addWidget(Image2);
  images->addStretch();
  grid->addLayout(images, 6, 0, 1, 2);
  auto* info = new QVBoxLayout;
  info->addWidget(LaSize);
  info->addWidget(LaDate);
  info->addWidget(Label7);
  info->addWidget(LiBoPaczki);
  grid->addLayout(info, 5, 2, 2, 1);
  auto* buttons = new QGridLayout;
  buttons->addWidget(BuTypesGet, 0, 0);
  buttons->addWidget(BuInstFile, 0, 1);
  buttons->addWidget(BuVerify, 0, 2);
  buttons->addWidget(BuDownload, 0, 3);
  buttons->addWidget(BuInstall, 0, 4);
  buttons->addWidget(BuRemove, 1, 0);
  buttons->addWidget(BuPacksGet, 1, 1);
  buttons->addWidget(Label6, 1, 2);
  buttons->addWidget(DateTimePicker1, 1, 3);
  buttons->addWidget(Button1, 1, 4);
  grid->addLayout(buttons, 7, 0, 1, 3);
  // Spare height goes two parts to the lists and one part to the package description.
  grid->setRowStretch(1, 2);
  grid->setRowStretch(5, 1);

  // The report page.
  StringGrid = new QTableWidget(TaShReport);
  StringGrid->setObjectName("StringGrid");
  StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid->verticalHeader()->hide();
  // What the last installation could not do, under the file report.
  MeNotes = new QPlainTextEdit(TaShReport);
  MeNotes->setObjectName("MeNotes");
  MeNotes->setReadOnly(true);
  MeNotes->setMaximumHeight(90);
  MeNotes->hide();
  auto* reportLayout = new QVBoxLayout(TaShReport);
  reportLayout->addWidget(StringGrid);
  reportLayout->addWidget(MeNotes);

  // The deletion page.
  LiViDelete = new QTreeWidget(TaShDelete);
  LiViDelete->setObjectName("LiViDelete");
  LiViDelete->setRootIsDecorated(false);
  LiViDelete->setHeaderLabels({Q("Nazwa pliku"), Q("Przyczyna")});
  LiViDelete->setColumnWidth(0, 280);
  LiViDelete->setColumnWidth(1, 170);
  Button2 = NamedButton(TaShDelete, "Button2", "Usuń zaznaczone pliki"_cp);
  Button3 = NamedButton(TaShDelete, "Button3", "Usuń wszystkie sugerowane pliki"_cp);
  auto* del = new QVBoxLayout(TaShDelete);
  del->addWidget(LiViDelete);
  auto* delButtons = new QHBoxLayout;
  delButtons->addWidget(Button2);
  delButtons->addWidget(Button3);
  delButtons->addStretch();
  del->addLayout(delButtons);

  auto* top = new QVBoxLayout(this);
  top->addWidget(TaCoCat);
  top->addWidget(PageControl);

  // currentChanged also fires when code changes the tab, but itemClicked fires only for the user's
  // clicks. That is why the click handlers call the next handler themselves after selecting a
  // single entry.
  connect(TaCoCat, &QTabBar::currentChanged, this, [this] { TaCoCatChange(); });
  connect(LiBoType, &QListWidget::itemClicked, this, [this] { LiBoTypeClick(); });
  connect(LiBoVer, &QListWidget::itemClicked, this, [this] { LiBoVerClick(); });
  connect(LiBoPacks, &QListWidget::itemClicked, this, [this] { LiBoPacksClick(); });
  connect(BuTypesGet, &QPushButton::clicked, this, [this] { BuTypesGetClick(); });
  connect(BuInstFile, &QPushButton::clicked, this, [this] { BuInstFileClick(); });
  connect(BuVerify, &QPushButton::clicked, this, [this] { BuVerifyClick(); });
  connect(BuDownload, &QPushButton::clicked, this, [this] { BuDownloadClick(); });
  connect(BuInstall, &QPushButton::clicked, this, [this] { BuInstallClick(); });
  connect(BuRemove, &QPushButton::clicked, this, [this] { BuRemoveClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  // The signal passes the new and the previous cell; only the new row is used, and it is -1 when
  // no cell is current.
  connect(StringGrid, &QTableWidget::currentCellChanged, this,
          [this](int row) { StringGridSelectCell(row); });

  // Folders of older versions move to where the installer keeps its files.
  const plat::RootPath& root = plat::Root();
  std::error_code ec;
  if (!root.Exists("download")) plat::MakeFolders(root.ResolveUser("download"), ec);
  // "packinfo" is tried before "install". The target is tested again for each name, so once one
  // folder has moved, the other is left where it is rather than moved onto it.
  if (!root.Exists("download\\install")) {
    for (const char* old : {"packinfo", "install"})
      if (!root.Exists("download\\install") && root.Exists(old) &&
          fs::is_directory(root.ResolveUser(old), ec))
        if (plat::WriteStaysInsideRoot(root.ResolveUser("download\\install")))
          plat::MovePath(root.ResolveUser(old), root.ResolveUser("download\\install"), ec);
    // Reached with the folder still absent when there was no old folder to move, or when the move
    // did not happen.
    if (!root.Exists("download\\install")) plat::MakeFolders(root.ResolveUser("download\\install"), ec);
  }
  session_.catalogue.Prepare();

  // Signals are held back so that choosing the starting tab does not run TaCoCatChange before an
  // index has been loaded.
  TaCoCat->blockSignals(true);
  TaCoCat->setCurrentIndex(1);
  TaCoCat->blockSignals(false);
  ResetView(0);
  // What a grey control waits for, in its tip while it is grey.
  const std::pair<QWidget*, std::string_view> greyReasons[] = {
      {LiBoVer, "Czynne po wybraniu typu dodatku, który ma więcej niż jedną wersję."_cp},
      {LiBoPacks, "Czynne po wybraniu wersji, która ma więcej niż jedną paczkę."_cp},
      {BuInstFile, "Czynne po wybraniu paczki, której skryptu instalacji nie ma jeszcze na dysku."_cp},
      {BuVerify, "Czynne po wybraniu paczki i wczytaniu jej skryptu instalacji."_cp},
      {BuDownload,
       "Czynne po wybraniu paczki i wczytaniu jej skryptu; szare, gdy wszystkie pliki paczki są już na dysku."_cp},
      {BuInstall, "Czynne po wybraniu paczki i wczytaniu jej skryptu instalacji."_cp},
      {BuRemove, "Odinstalowywanie paczek nie jest jeszcze dostępne w tym programie."_cp},
      {BuTypesGet,
       "Lista typów była pobrana przed chwilą; przycisk wróci przy następnym otwarciu instalatora."_cp},
  };
  for (const auto& [control, reason] : greyReasons) SetGreyReason(control, reason);
}

TFInstall::~TFInstall() {
  // Another window may have taken over the pointer in the meantime, and that one must stay
  // reachable.
  if (FInstall == this) FInstall = nullptr;
}

// Finds a text by its key, which must equal the whole part before the first "=": "proc" finds
// "proc=..." but not "procfiles=...". The text itself may contain further "=" signs. An unknown
// key gives an empty string, which BuVerifyClick uses to fall back to the raw reason.
std::string TFInstall::T(const std::string& key) const {
  for (int i = 0; i < LiBoFInstall->count(); ++i) {
    std::string line = S(LiBoFInstall->item(i)->text());
    size_t eq = line.find('=');
    if (eq != std::string::npos && line.compare(0, eq, key) == 0) return line.substr(eq + 1);
  }
  return {};
}

// Empties the window from the given step onwards: the lower the level, the more is cleared,
// because each test also lets the later ones through. Level 0 starts from the types, 1 from the
// versions, 2 from the packages, 3 from the package description. Level 8, used before a check,
// keeps the script and the file results and only hides the report page.
void TFInstall::ResetView(int level) {
  if (level <= 0) {
    LiBoType->clear();
    categoryEntries_.clear();
  }
  if (level <= 1) {
    LiBoVer->clear();
    LiBoVer->setEnabled(false);
    MeVer->clear();
  }
  if (level <= 2) {
    LiBoPacks->clear();
    LiBoPacks->setEnabled(false);
    versionEntries_.clear();
  }
  if (level <= 3) MeDescr->clear();
  if (level <= 4) {
    for (QWidget* w : {static_cast<QWidget*>(LaSize), static_cast<QWidget*>(LaDate),
                       static_cast<QWidget*>(Image1), static_cast<QWidget*>(Image2)})
      w->hide();
    // After this the package buttons stay grey until LiBoPacksClick or LoadScript enables them
    // again.
    for (QPushButton* b : {BuInstFile, BuVerify, BuDownload, BuInstall, BuRemove}) b->setEnabled(false);
    // The paths go too, so a caller that wants to keep or set a script must assign scriptPath
    // after the reset, as LiBoPacksClick and OpenPending do.
    session_.scriptPath.clear();
    session_.serverPath.clear();
    session_.CloseScript();
    previewNames_.clear();
  }
  // The check's results belong to the package being left; level 8 skips this.
  if (level <= 7) FreeFileInfos(session_.verify);
  if (level <= 8) {
    PageControl->setCurrentWidget(TaShSelect);
    PageControl->setTabVisible(PageControl->indexOf(TaShReport), false);
  }
}

void TFInstall::BuTypesGetClick() {
  // The index is fetched at most once in ten minutes: the button stays grey, saying why.
  BuTypesGet->setEnabled(false);
  BuTypesGet->setToolTip(Q("Lista dodatków jest aktualna: pobrano ją przed chwilą (najwyżej raz na 10 minut)"_cp));
  auto file = plat::Root().Resolve(packindex::kIndexFile);
  std::error_code ec;
  // File times count in days: 0.007 x 1440 is about 10 minutes. With a younger index on the disk
  // the method ends here, leaving the button grey and the lists as they are.
  if (file && fs::is_regular_file(*file, ec) && GetFileDateTime(*file) > plat::Now() - 0.007) return;
  index_.reset();
  std::string why;
  // The index is an INI of the categories the window lists: a notice of the server's, or an INI
  // of other sections, is no index and the one kept stays.
  const bool arrived = session_.download(kIndexUrl, packindex::kIndexFile,
                                         FetchKind::Ini({"FULL|DYNAMIC|SCENERY|OTHER"}), &why);
  // Read again whether or not the download worked: a failed one leaves the earlier file in place,
  // and that is then what gets listed.
  index_ = std::make_unique<plat::IniFile>(plat::Root().ResolveUser(packindex::kIndexFile));
  // No tab has the index -1, so TaCoCatChange can't take its early return and fills the list from
  // the new index.
  catTag_ = -1;
  TaCoCatChange();
  if (arrived) return;
  // The index kept (if any) is the one listed; the button stays for another try.
  BuTypesGet->setEnabled(true);
  BuTypesGet->setToolTip(QString());
  session_.notes.push_back(FailedDownloadNote(packindex::kIndexFile, kIndexUrl, why));
  ShowNotes();
}

// Lists the types of the chosen category. The second tab, index 1, reads the section "DYNAMIC".
void TFInstall::TaCoCatChange() {
  if (TaCoCat->currentIndex() == catTag_) return;
  ResetView(0);
  int tab = TaCoCat->currentIndex();
  // Without an index the lists simply stay empty; the range test keeps the access inside the four
  // entries of kCategories.
  if (!index_ || tab < 0 || tab > 3) return;
  categoryEntries_ = index_->ReadSectionValues(kCategories[tab]);
  for (const std::string& type : packindex::Types(categoryEntries_)) LiBoType->addItem(Q(type));
}

// Fills the versions of the clicked type. A choice of one is no choice: the list stays grey, and
// the only version is selected and handled at once, which may run on through LiBoVerClick to the
// package.
void TFInstall::LiBoTypeClick() {
  ResetView(1);
  if (!LiBoType->currentItem()) return;
  for (const std::string& v : packindex::Versions(categoryEntries_, S(LiBoType->currentItem()->text())))
    LiBoVer->addItem(Q(v));
  LiBoVer->setEnabled(LiBoVer->count() > 1);
  if (LiBoVer->count() == 1) {
    LiBoVer->setCurrentRow(0);
    LiBoVerClick();
  }
}

// The version's name is used twice: as a key among the category's entries, giving its description,
// and as the name of the index section that holds its packages.
void TFInstall::LiBoVerClick() {
  ResetView(2);
  if (!LiBoVer->currentItem() || !index_) return;
  std::string version = S(LiBoVer->currentItem()->text());
  MeVer->setPlainText(Q(packindex::ValueOf(categoryEntries_, version)));
  versionEntries_ = index_->ReadSectionValues(version);
  for (const std::string& p : packindex::Packages(versionEntries_)) LiBoPacks->addItem(Q(p));
  LiBoPacks->setEnabled(LiBoPacks->count() > 1);
  // Selecting the row from code sends no itemClicked, so the handler has to be called here.
  if (LiBoPacks->count() == 1) {
    LiBoPacks->setCurrentRow(0);
    LiBoPacksClick();
  }
}

// Turns the chosen package into a local script path and a server path, then loads the script or
// offers to fetch it. The reset at level 3 keeps the lists and versionEntries_, which are still
// needed below.
void TFInstall::LiBoPacksClick() {
  if (versionEntries_.empty() || !LiBoPacks->currentItem()) return;
  ResetView(3);
  packindex::Package p = packindex::Resolve(versionEntries_, S(LiBoPacks->currentItem()->text()));
  MeDescr->setPlainText(Q(p.description));
  // The index comes from outside: its names may only name a file of the installer's folder.
  if (!IsPlainFileName(p.script)) {
    MeDescr->appendPlainText(Q("Niedozwolona nazwa skryptu: "_cp.data() + p.script));
    return;
  }
  // A script named "abc" becomes "abc.V_I" in the installer's folder and "/install/abc.v_i" on the
  // server: the extension is in capitals locally and in small letters there.
  session_.scriptPath = std::string(packindex::kFolder) + p.script + ".V_I";
  session_.serverPath = "/install/" + p.script + ".v_i";
  const plat::RootPath& root = plat::Root();
  // A script kept under the earlier extension is renamed, but only when no .V_I file exists, so a
  // newer script is not replaced by an old one.
  std::string oldName = std::string(packindex::kFolder) + p.script + ".INI";
  std::error_code ec;
  if (root.Exists(oldName) && !root.Exists(session_.scriptPath) &&
      plat::WriteStaysInsideRoot(root.ResolveUser(session_.scriptPath)))
    plat::MovePath(root.ResolveUser(oldName), root.ResolveUser(session_.scriptPath), ec);
  // A script already on the disk is used without asking the server; only a missing one enables the
  // fetch button.
  if (session_.ScriptFileExists())
    LoadScript();
  else
    BuInstFile->setEnabled(true);
}

void TFInstall::BuInstFileClick() {
  // An empty path means no package has been chosen. The download and install handlers also come
  // through here when the script file is missing.
  if (session_.scriptPath.empty()) return;
  // A script that did not arrive says why; the button stays for another try.
  if (!session_.FetchScript()) return ShowNotes();
  BuInstFile->setEnabled(false);
  LoadScript();
}

// Opens the script and shows what it says: description, required program version, up to two
// previews, and the size and date of the first archive. The buttons for checking, downloading and
// installing are enabled only past the version test.
void TFInstall::LoadScript() {
  if (!session_.OpenScript()) return;
  AddonSession::Description d = session_.Describe();
  std::string text;
  for (const std::string& l : d.lines) text += (text.empty() ? "" : "\n") + l;
  if (!d.required.empty()) {
    text += "\n" + T("req") + " " + d.required;
    // Set before the question below, so that the description is already in the window when the
    // user is asked.
    MeDescr->setPlainText(Q(text));
    if (d.tooNew) {
      if (plat::Ask(T("down?"), T("req") + " " + d.required, plat::AskButtons::OkCancel) ==
          plat::AskAnswer::Ok)
        CheckProgramVersion();
      // Whatever the answer, loading ends here for a script that needs a newer program, and the
      // package buttons stay grey.
      return;
    }
  }
  MeDescr->setPlainText(Q(text));

  previewNames_.clear();
  // The count is taken first because earlier notes may still be waiting; only an increase means
  // that a preview failed.
  const size_t notes = session_.notes.size();
  QLabel* images[] = {Image1, Image2};
  // A preview whose thumbnail is missing or unreadable is skipped and the next one takes its
  // place. The number of names collected so far is also the label's index, so label n always shows
  // previewNames_[n], which ImageClick relies on.
  for (const AddonSession::Preview& p : session_.Previews()) {
    std::string thumb = session_.InstallFile(p.thumb);
    if (thumb.empty()) continue;
    QImage picture = LoadJpegPicture(thumb);
    if (picture.isNull()) continue;
    // The canvas has the label's fixed size. The picture is drawn unscaled from the top left
    // corner: a larger one is cut off, a smaller one leaves white around it.
    QPixmap canvas(150, 113);
    canvas.fill(Qt::white);
    // The temporary painter ends with this statement, so painting is finished before the pixmap is
    // handed to the label.
    QPainter(&canvas).drawImage(0, 0, picture);
    QLabel* im = images[previewNames_.size()];
    im->setPixmap(canvas);
    im->setToolTip(Q(p.hint));
    im->show();
    previewNames_.push_back(p.name);
    // There are two labels, so stopping here keeps the index into images in range.
    if (previewNames_.size() == 2) break;
  }

  BuInstFile->setEnabled(false);
  for (QPushButton* b : {BuVerify, BuDownload, BuInstall}) b->setEnabled(true);
  LoadFileList(session_.script.get(), "ARCHIVES", session_.archives);
  if (!session_.archives.empty()) {
    const TFileInfo& first = session_.archives.front().info;
    // A small archive shows its bytes: 0.0kB would say it is empty.
    LaSize->setText(Q(T("size") + (first.length < 1024 ? " " + std::to_string(std::max<int64_t>(first.length, 0)) + " B"
                                                      : plat::FormatFloat(" 0.0kB", first.length / 1024.0))));
    // Without a date in the script only the caption appears, instead of a made-up day.
    LaDate->setText(Q(T("date") + " " + (first.state & fiDateGiven ? DateText(first.date) : std::string())));
    LaSize->show();
    LaDate->show();
  }
  // Previews that could not be fetched are said after the package is shown.
  if (session_.notes.size() > notes) ShowNotes();
}

// Opens the full picture behind preview 1 or 2. A label without a preview does nothing, and a
// picture that can't be had ends with the notes that say why.
void TFInstall::ImageClick(int which) {
  size_t i = which == 1 ? 0 : 1;
  if (i >= previewNames_.size()) return;
  std::string file = session_.InstallFile(previewNames_[i]);
  if (file.empty()) return ShowNotes();
  lastFullPreview = file;
  ShowPreview(file, this);
}

// A release on either picture is used up here by returning true; every other event takes its
// normal course.
bool TFInstall::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && (watched == Image1 || watched == Image2)) {
    ImageClick(watched == Image1 ? 1 : 2);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFInstall::BuRemoveClick() {
  if (!session_.ScriptFileExists()) BuInstFileClick();
}

// Opens the window for a given script, or just the window when the path is empty. A nonzero
// showReport makes BuVerifyClick show the report even when everything is in place.
void TFInstall::OpenInstaller(const std::string& path, int showReport) {
  PendingInstallerScript = path;
  showReport_ = showReport != 0;
  OpenPending();
}

// Brings the window up for the pending script, for a script named on the command line, or for
// browsing, in that order. The index is read on the first opening and kept for later ones.
void TFInstall::OpenPending() {
  BuTypesGet->setEnabled(true);
  if (!index_) {
    // With no index on the disk it is fetched first, and BuTypesGetClick then sets index_ itself;
    // the next line covers the case where the file was already there.
    if (!plat::Root().Exists(packindex::kIndexFile)) BuTypesGetClick();
    if (!index_) index_ = std::make_unique<plat::IniFile>(plat::Root().ResolveUser(packindex::kIndexFile));
  }
  catTag_ = -1;
  // Must come before the script is set: it resets the view from level 0, which clears
  // session_.scriptPath.
  TaCoCatChange();
  if (!PendingInstallerScript.empty()) {
    session_.scriptPath = PendingInstallerScript;
    // Emptied once taken, so that the next plain opening does not load the same script again.
    PendingInstallerScript.clear();
    if (!session_.ScriptFileExists() && StandaloneStart == 1) {
      // Started for a script that is not there: say so and end instead of running windowless.
      plat::ShowMessage("Nie można otworzyć skryptu dodatku: "_cp.data() + session_.scriptPath,
                        std::string("Instalator dodatków"_cp), plat::AskIcon::Error);
      QuitIfStandalone();
      return;
    }
    show();
    // Loading comes first because BuVerifyClick stops early when no script is open.
    if (session_.ScriptFileExists()) LoadScript();
    BuVerifyClick();
    return;
  }
  QStringList args = QCoreApplication::arguments();
  // The first argument counts as a script when it ends in .v_i in any mix of capitals. The desktop
  // entry written by RegisterScriptType passes the opened file in this place.
  if (args.size() > 1 && args[1].endsWith(".v_i", Qt::CaseInsensitive)) {
    session_.scriptPath = S(args[1]);
    if (session_.ScriptFileExists()) LoadScript();
  }
  show();
}

// Fetches the package's archives that are not on the disk yet. A missing script is fetched first;
// if that fails, BuInstFileClick has already said why and nothing more happens.
void TFInstall::BuDownloadClick() {
  if (!session_.ScriptFileExists()) BuInstFileClick();
  if (!session_.ScriptFileExists()) return;
  size_t notes = session_.notes.size();
  const bool all = session_.DownloadMissing();
  // With nothing left to fetch the button turns grey; after a partial result it stays for another
  // try.
  if (all) BuDownload->setEnabled(false);
  // Any new problem takes the place of the result box, so the user sees one message and not two.
  if (session_.notes.size() > notes) return ShowNotes();
  // Every press ends with its result: what came, or that every archive is already there.
  std::string text;
  for (const std::string& name : session_.downloaded) text += "Pobrano archiwum "_cp.data() + name + "\n";
  // Nothing was fetched and nothing is missing: the box names each archive with the place it was
  // found in, or ends with a full stop when there is none to name.
  if (session_.downloaded.empty() && all) {
    text = "Wszystkie archiwa paczki są już na dysku"_cp.data();
    text += session_.found.empty() ? std::string(".") : std::string(":");
    for (const auto& [name, where] : session_.found) text += "\n" + name + " (" + where + ")";
  }
  if (!text.empty()) plat::ShowMessage(text, std::string("Instalator dodatków"_cp), plat::AskIcon::Information);
}

// Shows all waiting notes in one box and empties the list, so each is told once. With no notes
// there is no box.
void TFInstall::ShowNotes() {
  std::string text;
  for (const std::string& n : session_.notes) text += n + "\n";
  session_.notes.clear();
  if (!text.empty()) plat::ShowMessage(text, std::string("Instalator dodatków"_cp), plat::AskIcon::Warning);
}

// Puts the notes of the last installation under the report. A check with a full score leaves the
// report page hidden, so it is opened here with all its rows; otherwise the notes would be out of
// sight.
void TFInstall::ShowInstallNotes() {
  std::string text;
  for (const std::string& n : installNotes_) text += (text.empty() ? "" : "\n") + n;
  MeNotes->setPlainText(Q(text));
  MeNotes->setVisible(!text.empty());
  if (!text.empty() && !PageControl->isTabVisible(PageControl->indexOf(TaShReport)))
    ShowReport(lastScore == 10000);
}

// Compares the package's files with the disk and refreshes everything that depends on the result:
// the report, the missing archives, the suggested deletions and the closing message. It also
// clears MeNotes, so installation notes must be put in afterwards.
void TFInstall::BuVerifyClick() {
  ResetView(8);
  MeNotes->clear();
  MeNotes->hide();
  if (!session_.script) return;
  size_t notes = session_.notes.size();
  const int result = session_.Verify();
  lastScore = result;
  // The score is in hundredths of a percent, 10000 being complete. An incomplete result opens the
  // report with only the faulty rows; a complete one opens it only on request, with all rows.
  if (showReport_ || result < 10000) ShowReport(result == 10000);
  LiBoPaczki->clear();
  for (const std::string& m : session_.missingArchives) LiBoPaczki->addItem(Q(m));
  LiViDelete->clear();
  // A reason that is a key of the text table is shown as its text, so "moved" reads
  // "Przeniesiony"; any other is shown as it stands. Items start unticked, so Button2 deletes
  // nothing the user did not pick.
  for (const auto& [path, reason] : session_.DeletionCandidates()) {
    auto* item = new QTreeWidgetItem(LiViDelete, {Q(path), Q(T(reason).empty() ? reason : T(reason))});
    item->setCheckState(0, Qt::Unchecked);
  }
  LiViDelete->sortItems(0, Qt::AscendingOrder);
  if (session_.notes.size() > notes) ShowNotes();
  // The share alone reads like a progress at zero before anything was installed: the box says
  // what was counted.
  int good = 0;
  for (const FileEntry& e : session_.verify) good += (e.info.state & fiGood) ? 1 : 0;
  const std::string counted = session_.verify.empty()
                                  ? T("procnone")
                                  : T("procfiles") + " " + std::to_string(good) + "/" +
                                        std::to_string(session_.verify.size());
  // A score of 8750 is shown as 87.50%, with the number of good files out of all listed ones on
  // the line below.
  plat::ShowMessage(plat::FormatFloat("0.00%", result * 0.01) + "\n" + counted, T("proc"));
}

// Lets callers ask for a check without repeating it, and its message box, once the session counts
// as verified.
void TFInstall::VerifyOnce() {
  if (!session_.verified) BuVerifyClick();
}

// Fills the table from session_.verify, with all entries or only those not marked good. The row
// pointers lead into that list and are used only within this call; the cells hold copies of the
// texts.
void TFInstall::ShowReport(bool showAll) {
  PageControl->setTabVisible(PageControl->indexOf(TaShReport), true);
  PageControl->setCurrentWidget(TaShReport);
  if (isHidden()) show();
  std::vector<const FileEntry*> rows;
  for (const FileEntry& e : session_.verify)
    if (showAll || !(e.info.state & fiGood)) rows.push_back(&e);
  // This removes the headings along with the cells, which is why the labels are set again each
  // time.
  StringGrid->clear();
  StringGrid->setColumnCount(5);
  StringGrid->setRowCount(static_cast<int>(rows.size()));
  StringGrid->setHorizontalHeaderLabels({"%", Q("Nazwa pliku"), Q("Długość"_cp), "CRC32", Q("Data i czas")});
  const int widths[] = {19, 211, 57, 57, 105};
  for (int c = 0; c < 5; ++c) StringGrid->setColumnWidth(c, widths[c]);
  // The share column holds up to "100": never cut to "...".
  const int margin = 2 * StringGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, StringGrid) + 8;
  StringGrid->setColumnWidth(0, std::max(widths[0], StringGrid->fontMetrics().horizontalAdvance("100") + margin));
  const QColor paint(0xFF, 0x80, 0x80);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const TFileInfo& f = rows[r]->info;
    char buf[32];
    std::string cells[5];
    // The share of the entry's given properties (presence, length, CRC, date) that hold; the
    // state bits themselves stay at hand in the cell's tip.
    int given = 0, held = 0;
    // The low four bits say which properties are given, and the same bits shifted left by four say
    // which of them hold. State 0x37 has three given (1, 2, 4) and two holding (0x10, 0x20), so
    // the share is 200 / 3 = 66.
    for (uint32_t bit = 1; bit <= 8; bit <<= 1)
      if (f.state & bit) {
        ++given;
        if (f.state & (bit << 4)) ++held;
      }
    // With no property given there is nothing to divide by: the entry then counts as 100 when bit
    // 0x10 is set, and as 0 otherwise.
    cells[0] = std::to_string(given ? held * 100 / given : (f.state & 0x10 ? 100 : 0));
    std::snprintf(buf, sizeof buf, "%02X", f.state & 0xFF);
    const std::string stateBits = buf;
    cells[1] = rows[r]->path;
    // An entry without a length leaves its length, CRC and date cells blank.
    if (f.length > 0) {
      cells[2] = std::to_string(f.length);
      std::snprintf(buf, sizeof buf, "%08X", f.crc);
      cells[3] = buf;
      // A date whose whole-day part is 0 counts as no date and is not printed.
      if (static_cast<long long>(f.date) != 0) {
        plat::CivilTime t = plat::DecodeDateTime(f.date);
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        cells[4] = buf;
      }
    }
    // Columns 1 to 4 stand for the bits 1, 2, 4 and 8, and 8 << c is the matching "holds" bit. For
    // state 0x37, column 3 has bit 4 set but not 0x40, so the CRC cell is painted; column 4 has no
    // given bit and stays plain.
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(Q(cells[c]));
      // A cell is painted when its property is given but does not hold.
      if (c >= 1 && (f.state & (1u << (c - 1))) && !(f.state & (8u << c))) item->setBackground(paint);
      if (c == 0) {
        // Kept out of sight in the first cell: StringGridSelectCell uses it to find the matching
        // row of LiBoPaczki.
        item->setData(Qt::UserRole, Q(rows[r]->info.extra));
        item->setToolTip(Q("Stan: " + stateBits));
      }
      StringGrid->setItem(r, c, item);
    }
  }
}

// Selects the missing archive that belongs to the chosen report row, if the list has one.
void TFInstall::StringGridSelectCell(int row) {
  // While the table is being emptied or refilled the current row can be -1 or have no cell yet.
  if (row < 0 || !StringGrid->item(row, 0)) return;
  const QString extra = StringGrid->item(row, 0)->data(Qt::UserRole).toString();
  // Clears the earlier selection, so that a row without a match leaves nothing selected.
  LiBoPaczki->setCurrentRow(-1);
  // An entry equal to the whole text wins. Only then is the part before "=" compared, so "a.zip"
  // also finds "a.zip=...".
  for (int i = 0; i < LiBoPaczki->count(); ++i)
    if (LiBoPaczki->item(i)->text() == extra) return LiBoPaczki->setCurrentRow(i);
  for (int i = 0; i < LiBoPaczki->count(); ++i)
    if (LiBoPaczki->item(i)->text().section('=', 0, 0) == extra) return LiBoPaczki->setCurrentRow(i);
}

void TFInstall::Button2Click() {
  // Runs from the end because deleting an item takes it out of the tree and moves the later ones
  // up; going forwards would skip entries.
  for (int i = LiViDelete->topLevelItemCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* item = LiViDelete->topLevelItem(i);
    // A file that could not be deleted keeps its item.
    if (item->checkState(0) == Qt::Checked && session_.DeleteListedFile(S(item->text(0)))) delete item;
  }
  ShowNotes();
}

// Like Button2Click, but without regard to the ticks: every listed file is tried, and those that
// could not be deleted stay in the list.
void TFInstall::Button3Click() {
  for (int i = LiViDelete->topLevelItemCount() - 1; i >= 0; --i)
    if (session_.DeleteListedFile(S(LiViDelete->topLevelItem(i)->text(0))))
      delete LiViDelete->topLevelItem(i);
  ShowNotes();
}

// Installs the package and then checks the result. The order matters: the notes are copied before
// ShowNotes empties them, and put on the report only after BuVerifyClick has cleared its notes
// field.
void TFInstall::BuInstallClick() {
  if (!session_.ScriptFileExists()) BuInstFileClick();
  if (!session_.ScriptFileExists() || !session_.OpenScript()) return;
  session_.Install();
  // What went wrong is said when the installation ends, and stays on the report beside the check.
  installNotes_ = session_.notes;
  ShowNotes();
  BuVerifyClick();
  ShowInstallNotes();
  // Comes last, because the check switches to the selection or report page and would otherwise
  // cover the suggestions.
  if (LiViDelete->topLevelItemCount() > 0) PageControl->setCurrentWidget(TaShDelete);
}

void TFInstall::Button1Click() {
  std::string error;
  // Success is silent; only a failed registration shows a message.
  if (!RegisterScriptType(S(QCoreApplication::applicationFilePath()), error))
    plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
}

void TFInstall::closeEvent(QCloseEvent* event) {
  // The close is accepted first, and then the program ends too if it was started only for the
  // installer.
  event->accept();
  FormClose();
}

void TFInstall::FormClose() { QuitIfStandalone(); }

// Registers the script type for the current user by writing a MIME description and a desktop
// entry. It returns false, with the reason in error, when either file can't be written.
bool RegisterScriptType(const std::string& program, std::string& error) {
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty XDG_DATA_HOME counts as unset. The fallback is .local/share under the home folder, or
  // under the current folder when HOME is missing as well.
  fs::path data = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : ".") / ".local" / "share";
  std::string exe = plat::Utf8FromCp1250(program);
  // A desktop entry quotes its program; a quote or backslash in the path is escaped.
  std::string quoted = "\"";
  // The four characters that keep a special meaning inside double quotes get a backslash: /opt/a$b
  // is written as "/opt/a\$b".
  for (char c : exe) {
    if (c == '"' || c == '\\' || c == '`' || c == '$') quoted += '\\';
    quoted += c;
  }
  quoted += "\"";
  // Both files are UTF-8, so these literals go without _cp and the program's path was converted
  // above. The two patterns cover the extension in small letters and in capitals.
  const std::string mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"application/x-varnolet-addon\">\n"
      "    <comment>Instalator dodatków</comment>\n"
      "    <glob pattern=\"*.v_i\"/>\n"
      "    <glob pattern=\"*.V_I\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  // %f is replaced by the opened file, which arrives as the first argument and is read by
  // OpenPending. NoDisplay keeps the entry out of the menus.
  const std::string desktop =
      "[Desktop Entry]\nType=Application\nName=Varnolet\nComment=Instalator dodatków\nExec=" + quoted +
      " %f\nMimeType=application/x-varnolet-addon;\nNoDisplay=true\nTerminal=false\n";
  std::error_code ec;
  // A folder that can't be made is not reported here; it shows up as a failed write below.
  plat::MakeFolders(data / "mime" / "packages", ec);
  plat::MakeFolders(data / "applications", ec);
  if (!plat::WriteFileAtomic(data / "mime" / "packages" / "varnolet-addon.xml", mime, &error) ||
      !plat::WriteFileAtomic(data / "applications" / "varnolet-addon.desktop", desktop, &error))
    return false;
  // The desktop's databases pick the new type up; without the tools it shows after the next login.
  if (std::string tool = plat::FindOnPath("update-mime-database"); !tool.empty())
    plat::RunProgram(tool, {(data / "mime").string()}, {}, 20000);
  if (std::string tool = plat::FindOnPath("update-desktop-database"); !tool.empty())
    plat::RunProgram(tool, {(data / "applications").string()}, {}, 20000);
  // How the tools ended does not matter for the result, since both files are in place by then.
  return true;
}

// Returns the one window, making it hidden and without a parent on first use. Nothing is assigned
// here because the constructor sets FInstall itself.
TFInstall* InstallerWindow() { return FInstall ? FInstall : new TFInstall(); }
