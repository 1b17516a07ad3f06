// The GIS data window's tab "UMP_pcPL": the mapping project's modules checked out with the
// system's cvs, the map texts of the chosen module listed, UMP.INI fetched, and the polylines of
// the chosen text imported into the editor's store.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>

#include "gis/Fgisdata.h"
#include "gis/Umpcheckout.h"
#include "gis/Umpfiles.h"
#include "gis/Umpimport.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/Numberfield.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Fwait.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Webservice.h"
#include "store/Binman.h"
#include "store/Cell.h"

namespace fs = std::filesystem;

namespace {

// Strings are kept here as Windows-1250 bytes while Qt holds Unicode, so a caption goes through QU
// on its way to a widget and Text brings an edit's content back. A Polish letter that skips either
// step would come out as another character.
QString QU(std::string_view text) { return plat::QStringFromCp1250(text); }
std::string Text(const QLineEdit* e) { return plat::Cp1250FromQString(e->text()); }

// The settings file of the import lies in ".\gisdata\" whatever the GIS data folder is.
constexpr const char* kUmpIni = "gisdata\\UMP.INI";
// Button2Click applies this limit to both signs, so a track shift from -10000 to 10000 mm, ten
// metres either way, is accepted.
constexpr int kShiftLimitMm = 10000;
// A placeholder of ours: the project's server is the user's to name; nothing contacts it unasked.
constexpr const char* kDefaultCvsRoot = "anonymous@cvs.ump.example:/home/cvsroot";

// The known types; the list only shows them.
const std::string_view kKnownTypes[] = {
    "POLYLINE.Type=0x1 Autostrady, drogi ekspresowe"_cp,
    "POLYLINE.Type=0x2 Drogi krajowe"_cp,
    "POLYLINE.Type=0x3 Drogi wojewódzkie"_cp,
    "POLYLINE.Type=0x4 Drogi powiatowe i główne ulice"_cp,
    "POLYLINE.Type=0x5 Drogi lokalne"_cp,
    "POLYLINE.Type=0x6 Ulice"_cp,
    "POLYLINE.Type=0x7 Drogi dojazdowe, wewnętrzne"_cp,
    "POLYLINE.Type=0xa Drogi gruntowe"_cp,
    "POLYLINE.Type=0xd Ścieżki rowerowe"_cp,
    "POLYLINE.Type=0xe Tunele drogowe"_cp,
    "POLYLINE.Type=0x16 Ścieżki, szlaki piesze"_cp,
    "POLYLINE.Type=0x14 Tory - wszystkie wrzucone do jednego worka"_cp,
    "POLYLINE.Type=0x18 Strumienie, kanały"_cp,
    "POLYLINE.Type=0x1f Rzeki"_cp,
};

}  // namespace

// Makes the tab's widgets as children of TabSheet2, which must exist already and which frees them.
// The running row number places them, so moving a block moves its row on the screen. Signals are
// connected last: the texts set while building reach no handler and therefore write nothing to the
// settings.
void TFGisData::BuildUmpTab() {
  auto* grid = new QGridLayout(TabSheet2);
  int row = 0;
  // The buddy must exist when its label is made, which is why each edit or list below is created
  // before its label. The row is passed by value, so a call with row++ still uses the old number.
  auto label = [&](const char* name, std::string_view caption, QWidget* buddy, int r, int c) {
    auto* l = new QLabel(QU(caption), TabSheet2);
    l->setObjectName(name);
    l->setBuddy(buddy);
    grid->addWidget(l, r, c);
  };
  // Unlike the label helper, this one and the button helper leave the widget out of the grid; the
  // caller has to add it.
  auto edit = [&](const char* name, std::string_view hint) {
    auto* e = new QLineEdit(TabSheet2);
    e->setObjectName(name);
    if (!hint.empty()) e->setToolTip(QU(hint));
    return e;
  };
  auto button = [&](const char* name, std::string_view caption) {
    auto* b = new QPushButton(QU(caption), TabSheet2);
    b->setObjectName(name);
    return b;
  };

  EdCvsPath = edit("EdCvsPath", "Zmień, jeśli masz program CVS.EXE w innym miejscu."_cp);
  label("LaCvsPath", "Ścieżka do programu CVS.EXE"_cp, EdCvsPath, row, 0);
  grid->addWidget(EdCvsPath, row, 1);
  BuCvsDownload = button("BuCvsDownload", "Pobierz program CVS.EXE");
  // Stays grey until SetCvsButtons has looked for the client.
  BuCvsDownload->setEnabled(false);
  grid->addWidget(BuCvsDownload, row++, 2);
  EdiUmpHome = edit("EdiUmpHome", "Zmień, jeśli masz już mapy UMP w innym miejscu."_cp);
  label("LaUmpHome", "Ścieżka dla map (CVS HOME)"_cp, EdiUmpHome, row, 0);
  grid->addWidget(EdiUmpHome, row++, 1);
  EdCVS = edit("EdCVS", "");
  EdCVS->setText(kDefaultCvsRoot);
  label("LaCVS", "Logowanie do serwera UMP", EdCVS, row, 0);
  grid->addWidget(EdCVS, row++, 1, 1, 2);

  CheckListBox = new QListWidget(TabSheet2);
  CheckListBox->setObjectName("CheckListBox");
  for (std::string_view module : gis::kUmpModules) {
    auto* item = new QListWidgetItem(QU(module), CheckListBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // Sorting is switched on only after the list is filled, so the rows no longer follow the order
  // of kUmpModules. Code that looks for a module must go by its text, as BuUmpCheckoutClick does,
  // and not by its row.
  CheckListBox->setSortingEnabled(true);
  CheckListBox->sortItems();
  label("LaUmpList", "Lista katalogów map UMP"_cp, CheckListBox, row++, 0);
  LiBoFiles = new QListWidget(TabSheet2);
  LiBoFiles->setObjectName("LiBoFiles");
  LiBoFiles->setSortingEnabled(true);
  grid->addWidget(CheckListBox, row, 0);
  grid->setRowStretch(row, 1);
  grid->addWidget(LiBoFiles, row++, 1, 1, 2);
  BuUmpCheckout = button("BuUmpCheckout", "Aktualizuj pliki UMP");
  grid->addWidget(BuUmpCheckout, row, 0);
  ChBoWypisz = new QCheckBox(QU("Wypisz pliki z wybranego katalogu"), TabSheet2);
  ChBoWypisz->setObjectName("ChBoWypisz");
  ChBoWypisz->setChecked(true);
  grid->addWidget(ChBoWypisz, row, 1);
  BuUmpIniGet = button("BuUmpIniGet", "Pobierz UMP.INI");
  grid->addWidget(BuUmpIniGet, row++, 2);

  MaEdCellId = edit("MaEdCellId", "");
  // Three capital letters (Qt's "A" is the letter place).
  MaEdCellId->setInputMask(">AAA;_");
  MaEdCellId->setText("AAA");
  label("LaCellId", "Import do komórki"_cp, MaEdCellId, row, 0);
  grid->addWidget(MaEdCellId, row, 1);
  ChBoWszystko = new QCheckBox(QU("Import niezależnie od komórki"_cp), TabSheet2);
  ChBoWszystko->setObjectName("ChBoWszystko");
  ChBoWszystko->setChecked(true);
  ChBoWszystko->setToolTip(QU("Z racji zastoju w określaniu komórek, dla początkujących użytkowników może być "
                              "lepiej, jeśli będzie importowane wszystko."_cp));
  grid->addWidget(ChBoWszystko, row++, 2);
  EdRaiShift = edit("EdRaiShift", "");
  EdRaiShift->setText("0");
  label("LaRaiShift", "Przesunięcie toru [mm]"_cp, EdRaiShift, row, 0);
  grid->addWidget(EdRaiShift, row++, 1);
  ComboBox1 = new QComboBox(TabSheet2);
  ComboBox1->setObjectName("ComboBox1");
  for (std::string_view type : kKnownTypes) ComboBox1->addItem(QU(type));
  // Nothing in the import reads this box; it is disabled so that picking a type does not seem to
  // have an effect.
  ComboBox1->setEnabled(false);
  SetGreyReason(ComboBox1, "Nieczynne: wybór typu danych do importu nie jest jeszcze dostępny; lista pokazuje "
                           "tylko znane typy danych UMP."_cp);
  label("Label4", "Importuj typ danych:", ComboBox1, row, 0);
  grid->addWidget(ComboBox1, row++, 1, 1, 2);
  Button2 = button("Button2", "!!! TEST !!! Importuj linie z wybranego pliku");
  grid->addWidget(Button2, row++, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  connect(EdCvsPath, &QLineEdit::textChanged, this, [this] { EdCvsPathChange(); });
  connect(EdiUmpHome, &QLineEdit::textChanged, this, [this] { EdiUmpHomeChange(); });
  connect(MaEdCellId, &QLineEdit::textChanged, this, [this] { MaEdCellIdChange(); });
  connect(BuCvsDownload, &QPushButton::clicked, this, [this] { BuCvsDownloadClick(); });
  connect(BuUmpCheckout, &QPushButton::clicked, this, [this] { BuUmpCheckoutClick(); });
  connect(BuUmpIniGet, &QPushButton::clicked, this, [this] { BuUmpIniGetClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // Both signals are needed: currentRowChanged follows the keyboard, and itemClicked also answers
  // a click on the row that is already current, for instance after ChBoWypisz was ticked. A click
  // on another row may run the handler twice, which merely builds the same list again.
  connect(CheckListBox, &QListWidget::itemClicked, this, [this] { CheckListBoxClick(); });
  connect(CheckListBox, &QListWidget::currentRowChanged, this, [this] { CheckListBoxClick(); });
  // The text "AAA" was set before the signal was connected, so the cell id has to be worked out
  // once by hand.
  MaEdCellIdChange();
}

// Fills the path edits from the settings. While Loading is true the change handlers return at
// once, so showing the tab does not write the values, or their defaults, back to the settings.
// Every path through this method must therefore reach the line that clears the flag.
void TFGisData::ShowUmpTab(bool moveOldFolders) {
  Loading = true;
  EdiUmpHome->setText(QU(IniText("GISDATA", "UMPHOME", GisDataFolder + "UMP")));
  EdCvsPath->setText(QU(IniText("GISDATA", "CVS.EXE", "gisdata")));
  // The handler of EdCvsPath would normally do this, but Loading has silenced it.
  SetCvsButtons();
  const std::string home = Text(EdiUmpHome);
  // The move runs at most once for a window: the flag is set before the work starts, so showing
  // the window again does not repeat it. An empty home is passed over without setting the flag, so
  // a later showing with a path filled in can still do the move.
  if (moveOldFolders && !FoldersMoved && !home.empty()) {
    FoldersMoved = true;
    const fs::path folder = plat::Root().ResolveUser(home);
    std::error_code ec;
    plat::MakeFolders(folder, ec);
    // With no root folder configured, the old entries are looked for in the current directory.
    gis::MoveOldUmpEntries(plat::Root().Root().empty() ? fs::current_path(ec) : plat::Root().Root(), folder);
  }
  Loading = false;
}

// Looks for the client anew on each call and enables exactly one of the two buttons: checkout when
// it is found, download when it is not.
void TFGisData::SetCvsButtons() {
  const bool found = !gis::FindCvs(plat::Root().ResolveUser(Text(EdCvsPath))).empty();
  BuUmpCheckout->setEnabled(found);
  BuCvsDownload->setEnabled(!found);
  SetGreyReason(BuUmpCheckout, "Nie znaleziono programu cvs: zainstaluj pakiet \"cvs\" systemu albo wpisz folder "
                               "programu w polu \"Ścieżka do programu CVS.EXE\"."_cp);
  SetGreyReason(BuCvsDownload, "Program cvs jest już dostępny: \"Aktualizuj pliki UMP\" go używa."_cp);
}

// Runs at every keystroke: the path is stored as typed and the buttons follow it at once. Without
// a settings file the path is not kept, but the buttons are still updated.
void TFGisData::EdCvsPathChange() {
  if (Loading) return;
  if (ProgramIni) ProgramIni->WriteString("GISDATA", "CVS.EXE", Text(EdCvsPath));
  SetCvsButtons();
}

// Only stores the text. Folders are not made here, since each half-typed path would leave one
// behind.
void TFGisData::EdiUmpHomeChange() {
  if (Loading) return;
  if (ProgramIni) ProgramIni->WriteString("GISDATA", "UMPHOME", Text(EdiUmpHome));
}

void TFGisData::BuCvsDownloadClick() {
  // No program is fetched and run: the system's own cvs is looked for again.
  ShowUmpTab(false);
  // ShowUmpTab has just searched again, so the checkout button's state tells whether the client is
  // there now; if it is, the enabled button is the whole answer.
  if (BuUmpCheckout->isEnabled()) return;
  plat::ShowMessage(
      "Nie znaleziono programu cvs. Zainstaluj pakiet \"cvs\" systemu (np. poleceniem \"apt install cvs\") "
      "albo wpisz folder, w którym jest program, w polu \"Ścieżka do programu CVS.EXE\"."_cp,
      "Pobieranie danych z Internetu", plat::AskIcon::Information);
}

// Checks the home folder, the plan and the client in that order, and touches the disk only when
// all three are there. The modules are then handled one after another, and the first failure ends
// the run, leaving the later ones ticked for another try.
void TFGisData::BuUmpCheckoutClick() {
  const std::string homeText = Text(EdiUmpHome);
  const std::string caption = "Aktualizuj pliki UMP";
  if (homeText.empty())
    return plat::ShowMessage("Wpisz folder danych UMP: bez niego nie ma dokąd pobrać plików."_cp, caption,
                             plat::AskIcon::Warning);
  const fs::path home = plat::Root().ResolveUser(homeText);
  std::error_code ec;
  std::vector<gis::UmpListItem> list;
  // Copies the list into plain records, so that the planning code needs no widgets. Each record
  // holds the name, whether it is ticked and whether it is the current row.
  for (int i = 0; i < CheckListBox->count(); ++i) {
    QListWidgetItem* item = CheckListBox->item(i);
    list.push_back({plat::Cp1250FromQString(item->text()), item->checkState() == Qt::Checked,
                    item == CheckListBox->currentItem()});
  }
  // The access method is put in front of the login here, so the edit holds only the rest:
  // "user@host:/path" becomes ":pserver:user@host:/path".
  const std::vector<gis::CheckoutStep> plan =
      gis::CheckoutPlan(home, list, ":pserver:" + Text(EdCVS));
  if (plan.empty())
    return plat::ShowMessage("Nie zaznaczono modułu: zaznacz na liście moduły UMP do pobrania albo aktualizacji."_cp,
                             caption, plat::AskIcon::Information);
  // The client is searched for again, because it may have gone since the buttons were last set.
  std::string cvs = gis::FindCvs(plat::Root().ResolveUser(Text(EdCvsPath)));
  if (cvs.empty()) {
    SetCvsButtons();
    BuCvsDownloadClick();
    return;
  }
  // The map home is made only now, when there is a module to fetch and a client to fetch it with.
  plat::MakeFolders(home, ec);
  // The client runs in the map home or a staging folder: a client of the root is named absolutely.
  cvs = fs::absolute(cvs, ec).string();
  // Absolute, because the client runs in another working folder, where a relative home would point
  // elsewhere. The runner below holds it by reference, so it has to outlive the loop.
  const fs::path homeAbs = fs::absolute(home, ec);
  size_t done = 0;
  for (const gis::CheckoutStep& step : plan) {
    std::string error;
    // A module that cannot be prepared keeps its tick, since the boxes are cleared only after this
    // test.
    if (!gis::PrepareCheckout(step, &error)) {
      plat::ShowMessage(step.module + ": " + error, "Aktualizuj pliki UMP", plat::AskIcon::Warning);
      break;
    }
    // The row is found by its exact text because the list is sorted. The tick goes before the
    // client runs, so a module whose checkout then fails has to be ticked again.
    for (QListWidgetItem* item : CheckListBox->findItems(QU(step.module), Qt::MatchExactly))
      item->setCheckState(Qt::Unchecked);
    // cvs writes by name: a first checkout goes through a staging folder, an update runs only in a
    // working copy with no link leading out of the root (gis/Umpcheckout.h).
    const gis::CvsRunner run = [&homeAbs](const std::string& program, const std::vector<std::string>& args,
                                          const plat::WorkFolder& workFolder) {
      return RunAndWaitCommand(program, args, {}, workFolder, homeAbs.string());
    };
    if (!gis::RunCheckout(cvs, step, homeAbs, run, &error)) {
      plat::ShowMessage("cvs checkout " + step.module + ": " + error, "Aktualizuj pliki UMP", plat::AskIcon::Warning);
      break;
    }
    ++done;
  }
  // The summary appears only if no step broke off. With three modules and a failure at the second,
  // done is 1 against 3, and the warning already shown is the last message.
  if (done == plan.size())
    plat::ShowMessage(std::string("Pobrane albo zaktualizowane moduły UMP: "_cp) + std::to_string(done) + " w " + homeText,
                      caption, plat::AskIcon::Information);
  // The checkout may have brought new map files, so the current module's list is read again, also
  // after a failure.
  CheckListBoxClick();
}

// Sets SourceFolder and lists the module's map files. Home "gisdata\UMP" and module "X" give
// "gisdata\UMP\X\src\". With no current row, both the folder and the list stay as they were.
void TFGisData::CheckListBoxClick() {
  QListWidgetItem* item = CheckListBox->currentItem();
  if (!item) return;
  SourceFolder = Text(EdiUmpHome) + "\\" + plat::Cp1250FromQString(item->text()) + "\\src\\";
  // Cleared before the check box is looked at: names left from another module would otherwise be
  // joined to the new folder by Button2Click.
  LiBoFiles->clear();
  if (!ChBoWypisz->isChecked()) return;
  for (const std::string& name : gis::UmpMapFiles(plat::Root().ResolveUser(SourceFolder)))
    LiBoFiles->addItem(QU(name));
}

// Also called by Button2Click when the file is old. The overwrite question comes only if a file
// exists, and a refusal leaves before anything is fetched.
void TFGisData::BuUmpIniGetClick() {
  const fs::path file = plat::Root().ResolveUser(kUmpIni);
  std::error_code ec;
  const std::string caption = "Pobierz UMP.INI";
  if (fs::exists(file, ec) && plat::Ask("Pobranie UMP.INI nadpisze istniejący!"_cp, "Uwaga! Możliwość utraty zmian!"_cp,
                                        plat::AskButtons::OkCancel, plat::AskIcon::Warning) != plat::AskAnswer::Ok)
    return plat::ShowMessage(std::string("Nie pobrano pliku "_cp) + kUmpIni +
                                 std::string(": anulowano; istniejący plik pozostaje bez zmian."_cp),
                             caption, plat::AskIcon::Information);
  // From the configured service, like every other file of "/gisdata/".
  ApplyServiceAddress();
  // Read after the address has been applied, so that the scheme and port belong to the service now
  // configured.
  const ServiceAddress a = ReadServiceAddress();
  // A port above zero is written out, so 8080 puts ":8080" after the domain; zero adds nothing and
  // leaves the scheme's default port.
  const std::string url = a.scheme + "://" + ServerDomain + (a.port > 0 ? ":" + std::to_string(a.port) : "") +
                          "/gisdata/ump.txt";
  // On a fresh installation the folder may not exist yet, and the download needs a place to write
  // to.
  plat::MakeFolders(file.parent_path(), ec);
  // The import reads one section per map type, each "POLYLINE." and the type line: a settings
  // file without one configures nothing.
  if (std::string why; DownloadFile(url, kUmpIni, FetchKind::Ini({"POLYLINE.*"}), &why) != mrOk)
    return plat::ShowMessage(std::string("Nie pobrano pliku "_cp) + kUmpIni + ". " + why, caption,
                             plat::AskIcon::Warning);
  plat::ShowMessage(std::string("Pobrano plik "_cp) + kUmpIni, caption, plat::AskIcon::Information);
}

// Keeps the numeric id in step with the text at every edit, so the import can take the tag without
// parsing the code again.
void TFGisData::MaEdCellIdChange() { MaEdCellIdTag = store::CellFile::IdFromCode(Text(MaEdCellId)); }

// Imports the chosen map file into the open store. Everything that can be refused is checked
// first, so a missing store, file or settings file, or a bad shift, ends the method before the
// store is changed.
void TFGisData::Button2Click() {
  store::BinManager* target = Store();
  // This pointer is used again at the end for the file name. Nothing called in between may clear
  // or refill LiBoFiles, or it would dangle.
  QListWidgetItem* chosen = LiBoFiles->currentItem();
  const std::string caption = "!!! TEST !!! Importuj linie z wybranego pliku";
  if (!target) {
    plat::ShowMessage("Brak otwartego magazynu VSF: nie ma dokąd importować linii."_cp, caption, plat::AskIcon::Warning);
    return;
  }
  if (SourceFolder.empty() || !chosen) {
    plat::ShowMessage("Nie wybrano pliku: wybierz plik mapy z listy plików, z którego mają być importowane linie."_cp,
                      caption, plat::AskIcon::Warning);
    return;
  }
  const fs::path iniFile = plat::Root().ResolveUser(kUmpIni);
  std::error_code ec;
  if (!fs::is_regular_file(iniFile, ec)) {
    plat::ShowMessage("Brak pliku UMP.INI", "", plat::AskIcon::Warning);
    return;
  }
  // Settings older than 168 hours bring an offer to fetch them anew; refusing it goes on with the
  // file at hand. If the file's time cannot be read, ec is set and the question is left out.
  const auto age = fs::file_time_type::clock::now() - fs::last_write_time(iniFile, ec);
  if (!ec && age > std::chrono::hours(24 * 7) &&
      plat::Ask("Pobrać UMP.INI"_cp, "", plat::AskButtons::OkCancel) == plat::AskAnswer::Ok)
    BuUmpIniGetClick();
  // The store may have ended while a question was open.
  target = Store();
  // The earlier pointer must not be used after a dialog. If the store is gone, the import ends
  // without a message.
  if (!target) return;
  static const plat::NumberField kShift{"Przesunięcie toru [mm]"_cp, -kShiftLimitMm, kShiftLimitMm, false, {}, true};
  std::string refusal;
  const std::optional<double> read = plat::ReadNumberField(Text(EdRaiShift), kShift, &refusal);
  if (!read) {
    plat::ShowMessage(refusal, caption, plat::AskIcon::Warning);
    return;
  }
  // The field's limits have already bounded the value, so the cast cannot overflow.
  const long long shift = static_cast<long long>(*read);
  gis::UmpImportOptions options;
  options.cellId = MaEdCellIdTag;
  options.everyCell = ChBoWszystko->isChecked();
  options.shiftMm = shift;
  options.cells = store::CurrentCellFile;
  // Opened only after the possible download, so the import reads the new settings and not those
  // they replaced.
  plat::IniFile settings(iniFile);
  const fs::path mapFile = plat::Root().ResolveUser(SourceFolder + plat::Cp1250FromQString(chosen->text()));
  const gis::UmpImportResult r = gis::ImportUmpPolylines(*target, mapFile, settings, options);
  // Set whatever the result says: an import that reports an error may also have made segments.
  store::RepaintNeeded = true;
  // The segment count is always shown, even when it is 0; the other lines are added only when they
  // have something to tell.
  std::string report = std::string("Utworzone odcinki: "_cp) + std::to_string(r.segments);
  if (r.templates > 0)
    report += std::string("\nNowe typy w UMP.INI (do uzupełnienia): "_cp) + std::to_string(r.templates);
  if (r.skippedPoints > 0) report += std::string("\nPominięte punkty: "_cp) + std::to_string(r.skippedPoints);
  if (!r.error.empty()) report += "\n" + r.error;
  plat::ShowMessage(report, caption, r.error.empty() ? plat::AskIcon::Information : plat::AskIcon::Warning);
}
