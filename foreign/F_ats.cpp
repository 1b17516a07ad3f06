/*
 * Runs the window for Advanced Tram Simulator data: a scenery or route is picked, its switches,
 * buildings and trams are edited, and it is written out as a VSF file. The scenery pages share one
 * loaded map, Map; their edits go into it at once and reach the disk only through the save
 * buttons. State tells in bits how far things are: 1 a scenery is loaded, 2 the tram list is
 * filled, 4 a route was picked. A scenery must be loaded before a save, because Scenery names the
 * target folder. Code that fills controls sets Updating or blocks signals, so that filling is not
 * taken for an edit.
 */
#include "foreign/F_ats.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "common/Funkcje.h"
#include "shell/Numberedit.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/QtColours.h"
#include "shell/Screenfit.h"
#include "shell/Webservice.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "store/Binpoint.h"

TF_ATS* F_ATS = nullptr;

namespace fs = std::filesystem;

// The window takes the launcher's language; a new one made for the language file leaves F_ATS as it was.
namespace {
// The constant exists for the side effect of its initialiser, which registers the window at
// program start; nothing reads its value.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("F_ATS", [] { return MadeKeeping(F_ATS); });

// The program's own strings are Windows-1250 and Qt's are Unicode; Q and S are the two directions
// between them. List texts that serve as folder names, such as sceneries and routes, come back
// through S before they are used in a path.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }
std::string S(const QString& text) { return plat::Cp1250FromQString(text); }

constexpr const char* kNgMarker = "Serwer_Ruchu.exe";
constexpr const char* kMapsFolder = "data\\maps";
constexpr const char* kMiniPicture = "data\\trams\\poland0000\\gop0000000\\y2002\\n____.jpg";
constexpr const char* kMiniUrl = "/download/ats-mini.v_i";
constexpr const char* kMiniScript = "download\\ats-mini.v_i";
constexpr const char* kStructureTypes = "data\\maps\\gdansk0000_0000\\structures.txt";
constexpr const char* kBuildingFolder = "data\\objects\\buil\\building\\";
// A description shown in the memo is a few lines; a larger file is not taken into it, so that
// saving the memo never cuts a file it could not show whole.
constexpr uint64_t kMaxDescriptionBytes = uint64_t(1) << 20;
// "structures.txt" is a list of some hundred types.
constexpr uint64_t kMaxStructureListBytes = uint64_t(16) << 20;
// Longer names are cut to this length when the type list is read, and AtsStructureDescription
// refuses them.
constexpr size_t kMaxTypeName = 255;
// Building coordinates and angles typed into the edits: metres and degrees of a city.
constexpr double kMaxStructureNumber = 1.0e7;

// The tram page's whole numbers: the count and the first tram (up to the trams a map holds) and
// a tram's side number (a 32-bit word).
const plat::NumberField& TramCountField() {
  // A single field serves both the check at every key and the message when the user leaves the
  // edit, so the two cannot disagree on the range. The same holds for the other tram fields below.
  static const plat::NumberField field{"Ilość tramwajów"_cp, 0, foreign::kAtsMaxTrams, false, {}, true};
  return field;
}
const plat::NumberField& StartTramField() {
  static const plat::NumberField field{"Tramwaj startowy", 0, foreign::kAtsMaxTrams, false, {}, true};
  return field;
}
const plat::NumberField& SideNumberField() {
  static const plat::NumberField field{"Numer boczny", 0, INT32_MAX, false, {}, true};
  return field;
}

// A number field of a structure ("x", "y", "Kąt skierowany"), by its caption.
plat::NumberField StructureField(const char* name) {
  return plat::NumberField(name, -kMaxStructureNumber, kMaxStructureNumber);
}

// A name that stands for exactly one folder level. The leading dot rules out "." and ".." along
// with hidden folders, and the separators and the colon rule out deeper paths and drive names. The
// route and scenery checks rest on this test, because their names become part of a path.
bool PlainName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find_first_of("\\/:") == std::string_view::npos;
}

// The folders of a folder, as Windows-1250 names.
std::vector<std::string> FoldersOf(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing or unreadable folder gives an empty list, and an entry whose type cannot be read is
  // passed over.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code dirEc;
    if (!it->is_directory(dirEc)) continue;
    std::string name = plat::PathTo1250(it->path().filename());
    if (PlainName(name)) out.push_back(std::move(name));
  }
  return out;
}

}  // namespace

namespace foreign {

// The name is split at its first backslash. "map\route" passes; "map" has no second part, and in
// "a\b\c" the second part still holds a backslash, so both are refused.
bool IsAtsRouteEntry(const std::string& entry) {
  const size_t cut = entry.find('\\');
  if (cut == std::string::npos) return false;
  return PlainName(std::string_view(entry).substr(0, cut)) && PlainName(std::string_view(entry).substr(cut + 1));
}

// Takes every second-level folder below data\maps without looking for a tile in it. A route
// without a tile file can therefore be picked and loads as an empty tile.
std::vector<std::string> AtsRouteEntries() {
  std::vector<std::string> entries;
  const std::optional<fs::path> maps = plat::Root().Resolve(kMapsFolder);
  if (!maps) return entries;
  std::vector<std::string> outer = FoldersOf(*maps);
  for (const std::string& map : outer)
    for (const std::string& route : FoldersOf(*maps / plat::PathFrom1250(map))) entries.push_back(map + "\\" + route);
  std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return plat::CompareNoCase1250(a, b) < 0;
  });
  return entries;
}

std::vector<std::string> AtsSceneryEntries() {
  std::vector<std::string> entries;
  const std::optional<fs::path> maps = plat::Root().Resolve(kMapsFolder);
  if (!maps) return entries;
  entries = FoldersOf(*maps);
  std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return plat::CompareNoCase1250(a, b) < 0;
  });
  return entries;
}

bool IsAtsSceneryEntry(const std::string& name) { return PlainName(name) && name != ".."; }

// The position in this list is what gets stored: it is the value of a tram's line word and the bit
// number in a switch's decoder word. Position 0 is "1", 14 is "15", 15 is "do zaj.", 16 is "22"
// and 17 is "27", so entries must not be reordered or inserted in between.
const std::vector<std::string>& AtsLineNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 1; i <= 15; ++i) out.push_back(std::to_string(i));
    out.insert(out.end(), {"do zaj.", "22", "27"});
    return out;
  }();
  return names;
}

// The position of a name in the result is the type number that buildings refer to. A name that
// occurs again adds no entry: lines starting with "a ", "b ", "a " and "c " give a = 0, b = 1 and
// c = 2.
std::vector<std::string> AtsStructureTypes(const fs::path& file, std::string* error) {
  std::vector<std::string> types;
  std::string data;
  if (!plat::ReadWholeFile(file, data, error, kMaxStructureListBytes)) return types;
  std::set<std::string> seen;
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    std::string_view line(data.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t blank = line.find(' ');
    std::string name(blank == std::string_view::npos ? std::string_view() : line.substr(0, std::min(blank, kMaxTypeName)));
    if (seen.insert(name).second) types.push_back(std::move(name));
    at = end + 1;
  }
  return types;
}

// The type name comes out of a file and becomes a folder name here, so it must pass the same test
// as a scenery name. An empty result means there is no description to show or save.
std::string AtsStructureDescription(const std::string& type) {
  if (!IsAtsSceneryEntry(type) || type.size() > kMaxTypeName) return std::string();
  return kBuildingFolder + type + "\\d0.txt";
}

std::string AtsBuildingEntry(int index, int type, const std::vector<std::string>& types) {
  std::string name = type >= 0 && size_t(type) < types.size() ? types[size_t(type)] : std::string();
  if (name.empty()) name = "???";
  return std::to_string(index) + "\t" + name + " (" + std::to_string(type) + ")";
}

// Shows whole metres cut towards zero: 12.9 gives "12" and -12.9 gives "-12". Converting a float
// outside the int32 range is undefined in C++, so such values are replaced by the nearest limit
// before the conversion.
std::string AtsSwitchEntry(int s, const AtsSwitch& sw) {
  auto whole = [](float v) {
    const double t = std::trunc(double(v));
    // The test is written as a negated >= so that a NaN, for which every comparison is false,
    // lands here too; t != t then tells it from a value that is too small and gives "0".
    if (!(t >= double(INT32_MIN))) return std::string(t != t ? "0" : "-2147483648");
    if (t > double(INT32_MAX)) return std::string("2147483647");
    return std::to_string(int32_t(t));
  };
  return std::to_string(s) + ": " + whole(sw.x.Get()) + "," + whole(sw.y.Get());
}

// The notes are kept per version without its last part: 1.2.3 leads to "/pl/Wersja/1.2". A version
// without a dot is used whole.
std::string AtsVersionNotesPath(const std::string& version) {
  const size_t dot = version.rfind('.');
  return "/pl/Wersja/" + version.substr(0, dot == std::string::npos ? version.size() : dot);
}

// Reads a whole number, with 0 for everything that is not one: " +12 " gives 12, while "12a", an
// empty text and a number beyond 64 bits give 0. For a link 0 also means an open end, so
// FollowLink goes nowhere on a wrong text.
int64_t EditNumber(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && text[a] == ' ') ++a;
  while (b > a && text[b - 1] == ' ') --b;
  const char* first = text.data() + a;
  // from_chars does not accept a plus sign, so one is stepped over by hand.
  if (a < b && *first == '+') ++first;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(first, text.data() + b, v);
  return ec == std::errc() && end == text.data() + b && first != end ? v : 0;
}

}  // namespace foreign

TF_ATS::TF_ATS(QWidget* parent) : QMainWindow(parent) {
  F_ATS = this;
  setObjectName("F_ATS");
  // The title carries the version: it is not a text of the language files.
  TranslateWhenShown(this, false);
  setWindowTitle(Q("Advanced Tram Simulator :: Varnolet " + ProgramVersion));
  // The window's one download is the mini trams' add-on script: only a script with its header is
  // saved and opened.
  Download = [](const std::string& url, const std::string& target, std::string* why) {
    return DownloadFile(url, target, FetchKind::AddonScript(), why);
  };

  // On a low screen the pages scroll rather than reach below it.
  QWidget* central = ScrollingBody(this);
  auto* layout = new QVBoxLayout(central);
  PageControl = new QTabWidget(central);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);

  // Returns the control with its own type, so that making, naming and placing it fit into one
  // expression.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };

  auto button = [&](QWidget* page, const char* name, std::string_view caption) {
    return named(new QPushButton(Q(caption), page), name);
  };

  // "Wybór scenerii": the ATS 2009 sceneries and what is made of the one chosen.
  TaShSelect = named(new QWidget(PageControl), "TaShSelect");
  auto* select = new QHBoxLayout(TaShSelect);
  auto* sceneries = new QVBoxLayout();
  sceneries->addWidget(named(new QLabel(Q("Wybierz scenerię:"_cp.data()), TaShSelect), "LaSceneries"));
  ListBoxS = named(new QListWidget(TaShSelect), "ListBoxS");
  sceneries->addWidget(ListBoxS, 1);
  select->addLayout(sceneries, 1);
  auto* commands = new QVBoxLayout();
  Button1 = button(TaShSelect, "Button1", "Zapisz plik VSF ze scenerią"_cp.data());
  BuTxt = button(TaShSelect, "BuTxt", "Zapisz plik tekstowy z opisem torów"_cp.data());
  BuExport = button(TaShSelect, "BuExport", "Eksportuj pliki do tego katalogu");
  EdExport = named(new QLineEdit(TaShSelect), "EdExport");
  EdExport->setReadOnly(true);
  Button2 = button(TaShSelect, "Button2", "Otwórz Edytor VSF"_cp.data());
  Button4 = button(TaShSelect, "Button4", "Otwórz Instalator V_I"_cp.data());
  BuVer = button(TaShSelect, "BuVer", "Pobranie nowej wersji Varnolet");
  SetHint(BuVer, "Pobranie nowej wersji z serwera. UWAGA! Zapisz zmiany przed instalacją!"_cp.data());
  BuVer->setProperty("tag", 0);
  BuFile1 = button(TaShSelect, "BuFile1", "[www] Pokaż zmiany w Varnolet"_cp.data());
  BitBtnFollow = button(TaShSelect, "BitBtnFollow", "Varnolet");
  SetHint(BitBtnFollow, "Otwiera stronę internetową z informacjami o zmianach w Varnolet oraz postępem "
                        "wykonywanych nim prac."_cp.data());
  ImageMag = named(new QLabel(TaShSelect), "ImageMag");
  ImageMag->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
  ImageMag->setToolTip(Q("Napisz do autora programu: kliknij, aby wysłać wiadomość."_cp.data()));
  ImageMag->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal; the event filter catches the mouse release instead and calls
  // ImageMagClick.
  ImageMag->installEventFilter(this);
  ButtonMini = button(TaShSelect, "ButtonMini", "Pobierz obrazki mini tramwajów"_cp.data());
  ButtonMini->hide();
  Button6 = button(TaShSelect, "Button6", "Testowy eksport drzew");
  Button6->hide();
  BuCityGML = button(TaShSelect, "BuCityGML", "Konwersja CityGML");
  BuCityGML->setEnabled(false);
  SetGreyReason(
      BuCityGML,
      "Nieczynne tutaj: budynki CityGML wczytuje edytor scenerii (\"Importuj fundamenty CityGML do 150m od poprzecznych\")."_cp);
  ChBoCityGML = named(new QCheckBox(Q("Zeruj wysokość budynków CityGML"_cp.data()), TaShSelect), "ChBoCityGML");
  ChBoCityGML->setChecked(true);
  commands->addWidget(Button1);
  commands->addWidget(BuTxt);
  commands->addWidget(named(new QLabel(Q("Katalog eksportowania:"), TaShSelect), "LaExport"));
  commands->addWidget(EdExport);
  commands->addWidget(BuExport);
  commands->addWidget(Button2);
  commands->addWidget(Button4);
  commands->addWidget(BuVer);
  auto* web = new QHBoxLayout();
  web->addWidget(BuFile1);
  web->addWidget(BitBtnFollow);
  web->addWidget(ImageMag);
  commands->addLayout(web);
  commands->addWidget(ButtonMini);
  commands->addWidget(Button6);
  commands->addWidget(BuCityGML);
  commands->addWidget(ChBoCityGML);
  commands->addStretch(1);
  select->addLayout(commands, 1);
  PageControl->addTab(TaShSelect, Q("Wybór scenerii"_cp.data()));

  // "Tramwaje na scenerii": the trams of the scenery chosen.
  BuildTramPage();

  // "Rozjazdy": how each switch of the track set works.
  TabShSwitch = named(new QWidget(PageControl), "TabShSwitch");
  auto* switches = new QHBoxLayout(TabShSwitch);
  auto* switchList = new QVBoxLayout();
  switchList->addWidget(named(new QLabel(Q("Lista rozjazdów"_cp.data()), TabShSwitch), "LaSwitches"));
  LiBoSwitch = named(new QListWidget(TabShSwitch), "LiBoSwitch");
  switchList->addWidget(LiBoSwitch, 1);
  switches->addLayout(switchList, 1);
  auto* switchEdit = new QVBoxLayout();
  // Fills `items` in the order of the rows. The position of a button in its array is the number
  // stored in the switch, as CheckedIndex returns it, so the rows must stay in the order of their
  // numbers.
  auto radios = [&](QGroupBox*& group, const char* groupName, std::string_view title, QRadioButton** items,
                    std::initializer_list<std::pair<const char*, std::string_view>> rows) {
    group = named(new QGroupBox(Q(title), TabShSwitch), groupName);
    auto* column = new QVBoxLayout(group);
    int i = 0;
    for (const auto& row : rows) {
      items[i] = named(new QRadioButton(Q(row.second), group), row.first);
      column->addWidget(items[i++]);
    }
    switchEdit->addWidget(group);
  };
  radios(RaGrSwitch, "RaGrSwitch", "Działanie zwrotnicy"_cp.data(), RaBuSwitch,
         {{"RaBuSwitch0", "0 - wajcha"}, {"RaBuSwitch1", "1 - sprężyna"_cp.data()},
          {"RaBuSwitch2", "2 - zjazdowa"}, {"RaBuSwitch3", "3 - dekoder"}});
  radios(RaGrForced, "RaGrForced", "Działanie sprężyny"_cp.data(), RaBuForced,
         {{"RaBuForced0", "0 - na wprost"}, {"RaBuForced1", "1 - na bok"}});
  ChLiBoDecoder = named(new QListWidget(TabShSwitch), "ChLiBoDecoder");
  switchEdit->addWidget(ChLiBoDecoder, 1);
  Button15 = button(TabShSwitch, "Button15", "Zapisz rozjazdy (liniar.dat)");
  switchEdit->addWidget(Button15);
  switches->addLayout(switchEdit, 1);
  PageControl->addTab(TabShSwitch, Q("Rozjazdy"));

  // "Struktury": the buildings of the scenery and their types.
  TaShStruct = named(new QWidget(PageControl), "TaShStruct");
  auto* structures = new QGridLayout(TaShStruct);
  LiBoStruList = named(new QListWidget(TaShStruct), "LiBoStruList");
  LiBoStruTypes = named(new QListWidget(TaShStruct), "LiBoStruTypes");
  structures->addWidget(LiBoStruList, 0, 0, 6, 1);
  structures->addWidget(LiBoStruTypes, 0, 1, 6, 1);
  structures->addWidget(named(new QLabel(Q("Współrzędne"_cp.data()), TaShStruct), "LaStruXY"), 0, 2);
  EdStruX = named(new QLineEdit(TaShStruct), "EdStruX");
  EdStruY = named(new QLineEdit(TaShStruct), "EdStruY");
  auto* xy = new QHBoxLayout();
  xy->addWidget(EdStruX);
  xy->addWidget(EdStruY);
  structures->addLayout(xy, 1, 2);
  structures->addWidget(named(new QLabel(Q("Kąt skierowany"_cp.data()), TaShStruct), "LaStruAngle"), 2, 2);
  EdStruAngle = named(new QLineEdit(TaShStruct), "EdStruAngle");
  structures->addWidget(EdStruAngle, 3, 2);
  BuStructLoad = button(TaShStruct, "BuStructLoad", "Wczytaj struktury");
  BuStructSave = button(TaShStruct, "BuStructSave", "Zapisz zmiany");
  structures->addWidget(BuStructLoad, 4, 2);
  structures->addWidget(BuStructSave, 5, 2);
  structures->addWidget(named(new QLabel(Q("Opis obiektu (plik \"d0.txt\"):"), TaShStruct), "LaStruDesc"), 6, 0, 1, 3);
  MeStruct = named(new QPlainTextEdit(TaShStruct), "MeStruct");
  MeStruct->setReadOnly(true);
  structures->addWidget(MeStruct, 7, 0, 1, 3);
  Button5 = button(TaShStruct, "Button5", "Zapisz plik \"d0.txt\"");
  structures->addWidget(Button5, 8, 0, 1, 3);
  structures->setRowStretch(7, 1);
  PageControl->addTab(TaShStruct, Q("Struktury"));

  // "ATS 2": the routes, the browser and the VSF file of a route.
  TaShNG = named(new QWidget(PageControl), "TaShNG");
  auto* ng = new QHBoxLayout(TaShNG);
  auto* left = new QVBoxLayout();
  left->addWidget(named(new QLabel(Q("Wybierz trasę:"_cp.data()), TaShNG), "LaRoutes"));
  ListBoxNG = named(new QListWidget(TaShNG), "ListBoxNG");
  left->addWidget(ListBoxNG, 1);
  ng->addLayout(left, 1);
  auto* right = new QVBoxLayout();
  Button7 = named(new QPushButton(Q("Generuj plik VSF"), TaShNG), "Button7");
  Button8 = named(new QPushButton(Q("Otwórz Edytor VSF"_cp.data()), TaShNG), "Button8");
  right->addWidget(Button7);
  right->addWidget(Button8);
  Button7->setEnabled(false);
  SetGreyReason(Button7, "Czynne po wybraniu trasy z listy \"Wybierz trasę\"."_cp);
  GroBoBrowser = named(new QGroupBox(Q("Przeglądarka elementów scenerii"_cp.data()), TaShNG), "GroBoBrowser");
  auto* grid = new QGridLayout(GroBoBrowser);
  // Builds one line of the browser: label, edit and its button. The edit and the button go back
  // through the references into the window's members, which FollowLink and the connections below
  // use.
  auto row = [&](int at, const char* labelName, std::string_view label, const char* editName, QLineEdit*& edit,
                 const char* buttonName, QPushButton*& button) {
    grid->addWidget(named(new QLabel(Q(label), GroBoBrowser), labelName), at, 0);
    edit = named(new QLineEdit(GroBoBrowser), editName);
    grid->addWidget(edit, at, 1);
    button = named(new QPushButton(Q("Wyświetl"_cp.data()), GroBoBrowser), buttonName);
    grid->addWidget(button, at, 2);
  };
  row(0, "LaNr", "Element nr", "EditNr", EditNr, "Button11", Button11);
  LaTyp = named(new QLabel(GroBoBrowser), "LaTyp");
  grid->addWidget(LaTyp, 1, 1, 1, 2);
  row(2, "LaP", "Poprzedni", "EditP", EditP, "Button12", Button12);
  row(3, "LaN", "Następny"_cp.data(), "EditN", EditN, "Button13", Button13);
  row(4, "LaR", "Drugi rozjadu", "EditR", EditR, "Button14", Button14);
  GroBoBrowser->hide();
  right->addWidget(GroBoBrowser);
  right->addStretch(1);
  ng->addLayout(right, 1);
  PageControl->addTab(TaShNG, Q("ATS 2"));

  // A scenery is chosen by a new row (mouse or keys) and again by a click on the row it has.
  connect(ListBoxS, &QListWidget::currentRowChanged, this, [this] {
    // One press on another row gives two signals: currentRowChanged while the mouse button is
    // down, then itemClicked on release. The flag lets the second one pass without loading the
    // scenery twice. With the keys no button is down and the flag stays false, so a later click on
    // the chosen row loads it again.
    rowChosenByPress_ = QApplication::mouseButtons() != Qt::NoButton;
    ListBoxSClick();
  });
  connect(ListBoxS, &QListWidget::itemClicked, this, [this] {
    if (!std::exchange(rowChosenByPress_, false)) ListBoxSClick();
  });
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(BuTxt, &QPushButton::clicked, this, [this] { BuTxtClick(); });
  connect(BuExport, &QPushButton::clicked, this, [this] { BuExportClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(BuVer, &QPushButton::clicked, this, [this] { BuVerClick(); });
  connect(BuFile1, &QPushButton::clicked, this, [this] { BuFile1Click(); });
  connect(BitBtnFollow, &QPushButton::clicked, this, [this] { BitBtnFollowClick(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(LiBoSwitch, &QListWidget::currentRowChanged, this, [this] { LiBoSwitchClick(); });
  // Choosing a radio button toggles two of them, the one switched off and the one switched on;
  // only the second calls the handler, so a choice is stored once.
  for (QRadioButton* r : RaBuSwitch)
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) RaGrSwitchClick();
    });
  for (QRadioButton* r : RaBuForced)
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) RaGrForcedClick();
    });
  connect(ChLiBoDecoder, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* item) { ChLiBoDecoderClick(ChLiBoDecoder->row(item)); });
  connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
  connect(LiBoStruList, &QListWidget::currentRowChanged, this, [this] { LiBoStruListClick(); });
  connect(LiBoStruTypes, &QListWidget::currentRowChanged, this, [this] { LiBoStruTypesClick(); });
  for (QLineEdit* e : {EdStruX, EdStruY, EdStruAngle})
    connect(e, &QLineEdit::textChanged, this, [this] { EdStruChange(); });
  const std::pair<QLineEdit*, const char*> structureFields[] = {
      {EdStruX, "x"}, {EdStruY, "y"}, {EdStruAngle, "Kąt skierowany"_cp.data()}};
  // When a wrong number is refused, the callback shows the chosen building again and so puts the
  // stored values back into all three edits.
  for (const auto& [e, name] : structureFields)
    launcher::TellRefusalOnLeave(e, StructureField(name), [this] { LiBoStruListClick(); });
  connect(BuStructLoad, &QPushButton::clicked, this, [this] { BuStructLoadClick(); });
  connect(BuStructSave, &QPushButton::clicked, this, [this] { BuStructSaveClick(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(ListBoxNG, &QListWidget::currentRowChanged, this, [this] { ListBoxNGClick(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(Button8, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
  connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
  connect(Button13, &QPushButton::clicked, this, [this] { Button13Click(); });
  connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
  connect(ButtonMini, &QPushButton::clicked, this, [this] { ButtonMiniClick(); });
  connect(EditNr, &QLineEdit::returnPressed, this, [this] { Button11Click(); });

  // The pictures of the mini trams come as an add-on; the button offers it while they are missing.
  ButtonMini->setVisible(!plat::Root().Exists(kMiniPicture));
  // The pages of a scenery show once one is chosen.
  PageControl->setTabVisible(PageControl->indexOf(TaShTrams), false);
  PageControl->setTabVisible(PageControl->indexOf(TaShStruct), false);

  // The program runs as the ATS face from now on.
  if (ProgramIni && ProgramIni->ReadString("VARNOLET", "purpose", "") != "ats")
    ProgramIni->WriteString("VARNOLET", "purpose", "ats");
  // The model folders are scanned once here, so models or pictures added later are seen only by a
  // new window. The tram page needs the catalogue as soon as a tram is shown.
  Catalogue = std::make_unique<foreign::AtsTramsList>();
  // Gives an index 0..n - 1 into the catalogue's pictures. DrawConsist asks for one when a tram
  // has no picture of its own.
  PictureChoice = [](int n) { return n > 0 ? QRandomGenerator::global()->bounded(n) : 0; };
  LaResult = named(new QLabel(statusBar()), "LaResult");
  statusBar()->addWidget(LaResult, 1);
  ApplyColours();
  // The version notes live on the service the settings name, as every page of the program.
  BuFile1->setToolTip(Q(WebServicePage(foreign::AtsVersionNotesPath(ProgramVersion))));
  FitWindowToScreen(this, QSize(800, 580));
}

// Touches controls of several pages, including those made by BuildTramPage, so it can run only
// after all pages are built. Colour 0 is for the window and the tram panel, 1 for the lists and 2
// for the description memo.
void TF_ATS::ApplyColours() {
  SetBackground(this, ProgramColours[0]);
  SetBackground(PanelTram, ProgramColours[0]);
  for (QWidget* list : std::initializer_list<QWidget*>{ListBoxS, LiViTrams, LiBoStruList, LiBoStruTypes, ListBoxNG})
    SetBackground(list, ProgramColours[1]);
  SetBackground(MeStruct, ProgramColours[2]);
}

bool TF_ATS::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ImageMag && event->type() == QEvent::MouseButtonRelease) {
    ImageMagClick();
    // True ends the handling of the release here; everything else goes on to the base class.
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

TF_ATS::~TF_ATS() {
  // A window remade for the language file can exist beside this one, so the global is cleared only
  // when it still points here.
  if (F_ATS == this) F_ATS = nullptr;
}

// The constructor stores the new window in F_ATS, so the next call finds it and makes no second
// one.
TF_ATS* AtsWindow() { return F_ATS ? F_ATS : new TF_ATS(); }

void TF_ATS::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored. The lists are not filled again then, so the chosen row stays.
  if (!event->spontaneous()) FormShow();
}

void TF_ATS::closeEvent(QCloseEvent* event) {
  event->accept();
  FormClose();
}

// The marker file in the root decides which of the two simulators is served: with it the route
// list is filled and its page shown, without it the scenery list. A scenery or route loaded
// earlier stays loaded although the refilled list has no row chosen.
void TF_ATS::FormShow() {
  if (plat::Root().Exists(kNgMarker)) {
    PageControl->setCurrentWidget(TaShNG);
    // Clearing the list and setting its row would otherwise emit currentRowChanged and run the
    // loading handler.
    const QSignalBlocker quiet(ListBoxNG);
    ListBoxNG->clear();
    for (const std::string& entry : foreign::AtsRouteEntries()) ListBoxNG->addItem(Q(entry));
    // No route is chosen until the user picks one.
    ListBoxNG->setCurrentRow(-1);
  } else {
    PageControl->setCurrentWidget(TaShSelect);
    const QSignalBlocker quiet(ListBoxS);
    ListBoxS->clear();
    for (const std::string& entry : foreign::AtsSceneryEntries()) ListBoxS->addItem(Q(entry));
    ListBoxS->setCurrentRow(-1);
  }
  // The setting is shown as it stands. When it is empty, the export goes to the folder
  // ExportFolder falls back on.
  EdExport->setText(Q(IniText("ATS", "export", "")));
}

void TF_ATS::FormClose() {
  if (Faces().closeSplash) Faces().closeSplash();
}

void TF_ATS::ShowResult(const std::string& line) {
  LastResult = line;
  LaResult->setText(Q(line));
}

void TF_ATS::Tell(const std::string& text) {
  LastMessage = text;
  // Every message of this window tells of something not done or done in part.
  plat::ShowMessage(text, "ATS", plat::AskIcon::Warning);
}

void TF_ATS::ListBoxNGClick() {
  QListWidgetItem* item = ListBoxNG->currentItem();
  if (!item) return;
  const std::string entry = S(item->text());
  // Only the pairs of folder names the window listed name a route.
  if (!foreign::IsAtsRouteEntry(entry)) return;
  const std::optional<fs::path> file =
      plat::Root().Resolve(std::string(kMapsFolder) + "\\" + entry + "\\" + foreign::kAtsTileName);
  std::string error;
  // A damaged tile gives false but keeps the elements that could be read. The browser is therefore
  // opened on them in both cases, and the reason is told last, when the window already shows the
  // route.
  const bool read = file && Tile.LoadFromFile(*file, &error);
  TileEntry = entry;
  // This assignment also drops bit 1, so SceneryFolder gives nothing and the scenery saves answer
  // that no scenery is chosen until one is loaded again.
  State = 4;
  Button7->setEnabled(true);
  GroBoBrowser->show();
  ShowElement(0);
  if (!read && !error.empty()) Tell(error);
}

void TF_ATS::Button7Click() {
  if (!(State & 4) || TileEntry.empty() || !foreign::IsAtsRouteEntry(TileEntry))
    return ShowResult(std::string("Nie wybrano trasy: wybierz trasę z listy, z której ma powstać plik VSF."_cp.data()));
  std::string name = TileEntry;
  // The file name is made of both folder names: route "map\route" is saved as "map_route.VSF" in
  // the VSF data folder.
  std::replace(name.begin(), name.end(), '\\', '_');
  const std::string shown = VsfDataFolder + name + ".VSF";
  const std::optional<fs::path> folder = plat::Root().Resolve(VsfDataFolder);
  const std::optional<fs::path> file = plat::Root().Resolve(shown);
  if (!folder || !file) return ShowResult("Nie można zapisać pliku "_cp.data() + shown + ": nazwa spoza katalogu symulatora");
  std::error_code ec;
  plat::MakeFolders(*folder, ec);
  // The editor's edits of an earlier import live in that file.
  if (fs::exists(*file, ec) &&
      plat::Ask(std::string("Plik "_cp.data()) + shown + " istnieje. Zastąpić go nowym?"_cp.data(), "ATS",
                plat::AskButtons::OkCancel) != plat::AskAnswer::Ok)
    return ShowResult("Nie zapisano: plik "_cp.data() + shown + " pozostaje bez zmian");
  std::string error;
  // Reset first, so that a failed import does not leave the counts of an earlier one behind.
  LastImport = {};
  // On failure the status line names the file, and the message gives the reason or, when the
  // import gave none, a general text.
  if (!foreign::AtsImportToScene(Tile, *file, &error, &LastImport)) {
    ShowResult("Nie zapisano pliku "_cp.data() + shown);
    Tell(error.empty() ? std::string("Nie można zapisać pliku "_cp.data()) + shown : error);
    return;
  }
  ShowResult("Zapisano plik "_cp.data() + shown + " (torów: "_cp.data() + std::to_string(LastImport.records) +
             ", połączonych końców: "_cp.data() + std::to_string(LastImport.links) + ")");
  // The file was written, but elements without a usable shape are missing from it, so the user
  // gets a message besides the status line.
  if (LastImport.skipped > 0)
    Tell(std::string("Plik "_cp.data()) + shown + " zapisano bez "_cp.data() +
         std::to_string(LastImport.skipped) + " elementów, których liczby nie dają kształtu toru."_cp.data());
}

void TF_ATS::Button2Click() {
  // The editor opens on the VSF file just made of a scenery; otherwise as it opens by itself.
  if (!WrittenStore.empty() && Faces().editorOpenStore && plat::Root().Exists(VsfDataFolder + WrittenStore)) {
    Faces().editorOpenStore(WrittenStore);
    return;
  }
  OpenEditor();
}

// Shows the element with number n, counted from 0. A negative number loses its sign and one that
// is too large becomes Count(), the number just behind the last element: with 10 elements, -3
// shows element 3 and 50 shows number 10 with "brak elementu".
void TF_ATS::ShowElement(int64_t n) {
  // The smallest int64 has no positive counterpart, so negating it would overflow; it is replaced
  // by the largest value, which the next line brings down to the count.
  if (n < 0) n = n == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -n;
  n = std::min<int64_t>(n, Tile.Count());
  EditNr->setText(QString::number(n));
  const std::optional<foreign::AtsElement> e = Tile.ElementAt(n);
  if (!e) {
    // The number behind the last element (or any while no route is loaded) names nothing.
    LaTyp->setText(Q("brak elementu"));
    EditP->clear(), EditN->clear(), EditR->clear();
    return;
  }
  LaTyp->setText(Q(foreign::AtsKindWord(e->Kind())));
  EditP->setText(QString::number(e->StartLink()));
  EditN->setText(QString::number(e->EndLink(false)));
  // For a switch point this is the link of its branch. For other kinds the argument is false and
  // the edit repeats the end link shown in EditN.
  EditR->setText(QString::number(e->EndLink(e->Kind() == foreign::kAtsSwitchPoint)));
}

void TF_ATS::Button11Click() { ShowElement(foreign::EditNumber(S(EditNr->text()))); }

// The link edits show a neighbour as its index + 1 (negative when the link meets its end); the
// browser numbers elements from 0, so a link leads to element |link| - 1. An open end leads nowhere.
void TF_ATS::FollowLink(QLineEdit* edit) {
  int64_t v = foreign::EditNumber(S(edit->text()));
  if (v == 0) return;
  if (v < 0) v = v == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -v;
  // The sign tells only which end is met and plays no part here: both 5 and -5 lead to element 4.
  ShowElement(v - 1);
}

void TF_ATS::Button12Click() { FollowLink(EditP); }
void TF_ATS::Button13Click() { FollowLink(EditN); }
void TF_ATS::Button14Click() { FollowLink(EditR); }

void TF_ATS::ButtonMiniClick() {
  // The add-on comes through the web-service client and is opened in the installer, which shows
  // its files before writing any; nothing downloaded is run.
  std::string why;
  // On failure the method returns before the button is hidden, so the download can be tried again.
  if (!Download || Download(kMiniUrl, kMiniScript, &why) != mrOk) {
    const std::string failed = "Nie pobrano dodatku z obrazkami mini tramwajów "_cp.data() + std::string(kMiniScript) +
                               (why.empty() ? std::string(".") : ": " + why);
    ShowResult(failed);
    return Tell(failed);
  }
  OpenInstaller(kMiniScript, 0);
  ButtonMini->hide();
  ShowResult("Pobrano dodatek "_cp.data() + std::string(kMiniScript) + std::string(" i otwarto go w instalatorze dodatków."_cp));
}

// ---- ATS 2009: choosing a scenery and what is made of it ----

std::optional<fs::path> TF_ATS::SceneryFolder() const {
  if (!(State & 1) || !foreign::IsAtsSceneryEntry(Scenery)) return std::nullopt;
  return plat::Root().Resolve(std::string(kMapsFolder) + "\\" + Scenery);
}

void TF_ATS::PageChanged() {
  // A page change only shows the page: the scenery is read again only when it is chosen again,
  // so edits not yet saved stay.
  QWidget* page = PageControl->currentWidget();
  if (page == TaShTrams) TaShTramsEnter();
  if (page == TabShSwitch) TabShSwitchShow();
  if (page == TaShStruct) TaShStructEnter();
}

void TF_ATS::ListBoxSClick() {
  QListWidgetItem* item = ListBoxS->currentItem();
  if (!item) return;
  const std::string name = S(item->text());
  // Only the folders the window listed name a scenery.
  if (!foreign::IsAtsSceneryEntry(name)) return;
  PageControl->setTabVisible(PageControl->indexOf(TaShTrams), true);
  PageControl->setTabVisible(PageControl->indexOf(TaShStruct), true);
  const std::optional<fs::path> folder = plat::Root().Resolve(std::string(kMapsFolder) + "\\" + name);
  if (!folder) return;
  std::string error;
  // Scenery and the State bit are set only after this succeeded. They must change together with
  // Map, because every save combines the content of Map with the folder named by Scenery.
  if (!Map.LoadFromFolder(*folder, &error)) {
    // The map keeps the scenery it had, and every save still goes to that one's folder.
    Tell(error);
    return;
  }
  Scenery = name;
  State |= 1;
  {
    // The rows of these lists are indices into the old map. They are emptied without signals,
    // since a handler running now would apply an old row to the new map; the pages fill them again
    // when they are entered.
    const QSignalBlocker quietTypes(LiBoStruTypes), quietList(LiBoStruList), quietSwitches(LiBoSwitch);
    LiBoStruTypes->clear();
    LiBoStruList->clear();
    LiBoSwitch->clear();
  }
  // Goes with the emptied type list: TaShStructEnter reads the types again only while that list
  // has no rows.
  types_.clear();
  DescriptionFile.clear();
  MeStruct->clear();
  // The tram list is the new scenery's.
  State &= ~2u;
  // Tram numbers of the old scenery mean other trams now, so the next ShowTram must not take the
  // tram with the same number for the one already shown.
  ShownTram = -1;
  if (PageControl->currentWidget() == TaShTrams) TaShTramsEnter();
  // A load can succeed and still have something to report, so the text is told here as well.
  if (!error.empty()) Tell(error);
}

void TF_ATS::Button1Click() {
  if (Scenery.empty() || !(State & 1))
    return ShowResult(std::string("Nie wybrano scenerii: wybierz scenerię z listy, z której ma powstać plik VSF."_cp.data()));
  const std::optional<fs::path> folder = plat::Root().Resolve(VsfDataFolder);
  const std::string name = Scenery + ".VSF";
  const std::optional<fs::path> file = plat::Root().Resolve(VsfDataFolder + name);
  if (!folder || !file)
    return ShowResult("Nie można zapisać pliku "_cp.data() + VsfDataFolder + name + ": nazwa spoza katalogu symulatora");
  std::error_code ec;
  plat::MakeFolders(*folder, ec);
  // The editor's edits of an earlier import live in that file.
  if (fs::exists(*file, ec) &&
      plat::Ask(std::string("Plik "_cp.data()) + VsfDataFolder + name + " istnieje. Zastąpić go nowym?"_cp.data(),
                "ATS", plat::AskButtons::OkCancel) != plat::AskAnswer::Ok)
    return ShowResult("Nie zapisano: plik "_cp.data() + VsfDataFolder + name + " pozostaje bez zmian");
  std::string error;
  // Counts trams whose position is not a number; the file is written without them and the user is
  // told how many are missing.
  int leftOut = 0;
  if (!Map.ImportToStore(*file, &error, &leftOut)) {
    ShowResult("Nie zapisano pliku "_cp.data() + VsfDataFolder + name);
    Tell(error.empty() ? std::string("Nie można zapisać pliku "_cp.data()) + VsfDataFolder + name : error);
    return;
  }
  // Set only after a successful write. From then on Button2 opens the editor on this file, as long
  // as it still exists.
  WrittenStore = name;
  ShowResult("Zapisano plik "_cp.data() + VsfDataFolder + name +
             (leftOut > 0 ? " (pominięte tramwaje: "_cp.data() + std::to_string(leftOut) + ")" : std::string()));
  if (leftOut > 0)
    Tell(std::string("Plik "_cp.data()) + VsfDataFolder + name + " zapisano bez "_cp.data() + std::to_string(leftOut) +
         " tramwajów, których położenie nie jest liczbą."_cp.data());
  Button2->setFocus();
}

// Makes the chosen scenery's folder the target of the editor's ATS exports. ExportFolder reads
// this setting anew for each export, so the change holds from the next one on.
void TF_ATS::BuExportClick() {
  if (!SceneryFolder()) return ShowResult(NoScenery());
  const std::string folder = std::string(kMapsFolder) + "\\" + Scenery;
  EdExport->setText(Q(folder));
  if (ProgramIni && !ProgramIni->WriteString("ATS", "export", folder))
    return Tell(std::string("Nie można zapisać ustawień: "_cp.data()) + ProgramIni->LastError());
  ShowResult("Eksport edytora do ATS trafi do katalogu "_cp.data() + folder);
}

void TF_ATS::BuTxtClick() {
  if (!SceneryFolder())
    return ShowResult(std::string("Nie wybrano scenerii: wybierz scenerię z listy, której tory mają być opisane."_cp.data()));
  const std::string name = Scenery + ".TXT";
  const std::optional<fs::path> file = plat::Root().Resolve(name);
  if (!file) return ShowResult("Nie można zapisać pliku "_cp.data() + name + ": nazwa spoza katalogu symulatora");
  std::string error;
  if (!Map.WriteTrackText(*file, &error)) {
    ShowResult("Nie zapisano pliku "_cp.data() + name);
    Tell(error);
    return;
  }
  ShowResult("Zapisano plik "_cp.data() + name);
}

void TF_ATS::Button4Click() { OpenInstallerForSite("ats2009"); }

// The button has two stages, told apart by its tag. With tag 0 it looks for a new version; when
// CheckForUpdates reports success the caption changes and the tag becomes 1, and the next press
// closes the window.
void TF_ATS::BuVerClick() {
  if (BuVer->property("tag").toInt() != 0) {
    close();
    return;
  }
  if (CheckForUpdates(1)) {
    BuVer->setText(Q("Zamknij i zainstaluj nową wersję"_cp.data()));
    BuVer->setProperty("tag", 1);
  }
}

void TF_ATS::BuFile1Click() {
  // Only a page of the service is opened, and through the desktop's browser; a hint naming
  // anything else (a file, another site) opens nothing.
  const std::string address = S(BuFile1->toolTip());
  const std::string site = WebServicePage("/");
  // The address must begin with the service's own root page, otherwise nothing is opened.
  if (address.compare(0, site.size(), site) != 0) return;
  if (const DocumentOpener& open = DocumentOpenerRef()) open(address);
}

void TF_ATS::BitBtnFollowClick() {
  if (const DocumentOpener& open = DocumentOpenerRef()) open(WebServicePage("/f/"));
}

void TF_ATS::ImageMagClick() {
  QWidget* survey = Faces().survey ? Faces().survey() : nullptr;
  // The message to the author, whatever poll the start chose.
  CurrentSurvey = 0;
  if (survey) survey->show();
}

// ---- structures ----

std::string TF_ATS::BuildingEntry(int i) const {
  return foreign::AtsBuildingEntry(i, Map.buildings.Data().type[i], types_);
}

// The types come first, because the building rows below show type names. They are read only while
// their list is empty, that is once after each loaded scenery. The building rows are made anew on
// every visit, so the chosen row is lost, but the edits stay, as they are held in Map.
void TF_ATS::TaShStructEnter() {
  if (LiBoStruTypes->count() == 0) {
    if (const std::optional<fs::path> file = plat::Root().Resolve(kStructureTypes); file && fs::exists(*file)) {
      std::string error;
      types_ = foreign::AtsStructureTypes(*file, &error);
      if (!error.empty()) Tell(error);
      const QSignalBlocker quiet(LiBoStruTypes);
      for (const std::string& type : types_) LiBoStruTypes->addItem(Q(type));
    }
  }
  const QSignalBlocker quiet(LiBoStruList);
  LiBoStruList->clear();
  // Without a scenery there are no buildings to list.
  if (!SceneryFolder()) return;
  for (int i = 0; i < Map.buildings.Count(); ++i) LiBoStruList->addItem(Q(BuildingEntry(i)));
}

// Reads "budynki.dat" from the disk again into the loaded map, which replaces building edits not
// yet saved. The list is emptied before the load and filled afterwards by TaShStructEnter, so no
// row stands for a building of the old content.
void TF_ATS::BuStructLoadClick() {
  const std::optional<fs::path> folder = SceneryFolder();
  if (!folder) return ShowResult(NoScenery());
  {
    const QSignalBlocker quiet(LiBoStruList);
    LiBoStruList->clear();
  }
  std::string error;
  const bool read = Map.buildings.LoadFromFile(*folder / "budynki.dat", &error);
  TaShStructEnter();
  ShowResult((read ? "Wczytano plik "_cp.data() : "Nie wczytano pliku "_cp.data()) + SceneryFile("budynki.dat") +
             " (struktur: " + std::to_string(LiBoStruList->count()) + ")");
  // A message can come with a successful read too, so the text is told in both cases.
  if (!read || !error.empty()) Tell(error);
}

void TF_ATS::BuStructSaveClick() {
  const std::optional<fs::path> folder = SceneryFolder();
  if (!folder) return ShowResult(NoScenery());
  std::string error;
  SaveResult(Map.buildings.SaveToFile(*folder / "budynki.dat", &error), "budynki.dat", error);
}

std::string TF_ATS::NoScenery() const {
  return "Nie wybrano scenerii: wybierz scenerię z listy na karcie \"Wybór scenerii\"."_cp.data();
}

std::string TF_ATS::SceneryFile(const std::string& name) const {
  return std::string(kMapsFolder) + "\\" + Scenery + "\\" + name;
}

// The common end of the three scenery saves, "budynki.dat", "liniar.dat" and "tram.dat": the
// status line names the file with its folder, and only a failure opens a message with the reason.
void TF_ATS::SaveResult(bool saved, const std::string& name, const std::string& error) {
  ShowResult((saved ? "Zapisano plik "_cp.data() : "Nie zapisano pliku "_cp.data()) + SceneryFile(name));
  if (!saved) Tell(error);
}

void TF_ATS::LiBoStruListClick() {
  const int i = LiBoStruList->currentRow();
  if (i < 0 || i >= Map.buildings.Count()) return;
  // While this is set, EdStruChange ignores the texts put into the edits and LiBoStruTypesClick
  // loads the description without storing a type. Without it, showing a building would write back
  // into it: after the first edit is filled, the other two still hold the previous building's
  // numbers.
  Updating = true;
  MeStruct->clear();
  DescriptionFile.clear();
  const auto& b = Map.buildings.Data();
  EdStruX->setText(Q(plat::FloatToStr(b.x[i].Get())));
  EdStruY->setText(Q(plat::FloatToStr(b.y[i].Get())));
  EdStruAngle->setText(Q(plat::FloatToStr(b.angle[i].Get())));
  const int type = b.type[i].Get();
  if (type >= 0 && type < LiBoStruTypes->count()) {
    {
      // The row is set without a signal and the handler called by hand, because no signal would
      // come when the building has the same type as the one before, and its description was
      // cleared above.
      const QSignalBlocker quiet(LiBoStruTypes);
      LiBoStruTypes->setCurrentRow(type);
    }
    LiBoStruTypesClick();
  } else {
    // A type number outside the list shows no type and no description; the number stays in the map
    // until the user picks a type.
    const QSignalBlocker quiet(LiBoStruTypes);
    LiBoStruTypes->setCurrentRow(-1);
  }
  Updating = false;
}

void TF_ATS::EdStruChange() {
  if (Updating) return;
  const int i = LiBoStruList->currentRow();
  if (i < 0 || i >= Map.buildings.Count()) return;
  // A key in any of the three edits goes through all three pairs below. Each is checked on its
  // own, so a half-typed x does not keep y from being stored.
  auto& b = Map.buildings.Data();
  const struct {
    QLineEdit* edit;
    store::LeF32* field;
    const char* name;
  } fields[] = {{EdStruX, &b.x[i], "x"}, {EdStruY, &b.y[i], "y"}, {EdStruAngle, &b.angle[i], "Kąt skierowany"_cp.data()}};
  // Stored at every key: a text that is no number of the range is marked, told when the user
  // leaves the field, and stores nothing.
  for (const auto& f : fields)
    if (const std::optional<double> v = launcher::EditNumber(f.edit, StructureField(f.name))) *f.field = float(*v);
}

// Does two things. It loads the type's description into the memo; then, if the user made the
// choice and not LiBoStruListClick, it stores the type in the chosen building. Without a chosen
// building only the description is shown.
void TF_ATS::LiBoStruTypesClick() {
  const int type = LiBoStruTypes->currentRow();
  if (type < 0 || size_t(type) >= types_.size()) return;
  DescriptionFile = foreign::AtsStructureDescription(types_[size_t(type)]);
  MeStruct->clear();
  if (!DescriptionFile.empty()) {
    const std::optional<fs::path> file = plat::Root().Resolve(DescriptionFile);
    std::error_code ec;
    std::string text, error;
    // When the file does not exist the memo stays empty but DescriptionFile keeps its path, so the
    // save button still has a target.
    if (file && fs::is_regular_file(*file, ec)) {
      if (plat::ReadWholeFile(*file, text, &error, kMaxDescriptionBytes)) {
        MeStruct->setPlainText(Q(text));
      } else {
        // Shown only in part, it must not be saved over the whole.
        DescriptionFile.clear();
        Tell(error);
      }
    }
  }
  if (Updating) return;
  const int i = LiBoStruList->currentRow();
  if (i < 0 || i >= Map.buildings.Count()) return;
  // The row number is the type number, since the list shows types_ in order. The building's row is
  // written anew because its text contains the type.
  Map.buildings.Data().type[i] = type;
  if (QListWidgetItem* item = LiBoStruList->item(i)) item->setText(Q(BuildingEntry(i)));
}

void TF_ATS::Button5Click() {
  if (DescriptionFile.empty())
    return ShowResult(std::string("Nie wybrano typu struktury: wybierz typ z listy, którego opis ma być zapisany."_cp.data()));
  const std::optional<fs::path> file = plat::Root().Resolve(DescriptionFile);
  if (!file) return ShowResult("Nie można zapisać pliku "_cp.data() + DescriptionFile + ": nazwa spoza katalogu symulatora");
  std::string text = S(MeStruct->toPlainText());
  // The memo's lines, each with the CR LF of the system's files.
  std::string out;
  size_t at = 0;
  // The bound includes text.size() so that a last line without a line feed is taken too: "a\nb" is
  // written as two lines, each ending in CR LF.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A text that ends with a line feed, or an empty one, arrives here with an empty rest. Without
    // this break saving would add a blank line: "a\n" gives one line, and an empty memo gives an
    // empty file.
    if (end == text.size() && line.empty()) break;
    out += line + "\r\n";
    at = end + 1;
  }
  std::string error;
  if (!plat::WriteFileAtomic(*file, out, &error)) {
    ShowResult("Nie zapisano pliku "_cp.data() + DescriptionFile);
    Tell(error);
    return;
  }
  ShowResult("Zapisano plik "_cp.data() + DescriptionFile);
}

// ---- switches ----

void TF_ATS::TabShSwitchShow() {
  {
    const QSignalBlocker quiet(LiBoSwitch);
    LiBoSwitch->clear();
    // The list starts at switch 1, entry 0 of the array being left out. Row r therefore stands for
    // switch r + 1, which is why the handlers below add 1 to the row; with no row chosen they get
    // 0 and stop.
    for (int s = 1; s < Map.lines.SwitchCount(); ++s)
      LiBoSwitch->addItem(Q(foreign::AtsSwitchEntry(s, Map.lines.switches[size_t(s)])));
  }
  // The tick boxes are made once and reused for every switch. Signals are blocked because setting
  // flags and check states emits itemChanged, which the window takes for a tick by the user.
  if (ChLiBoDecoder->count() == 0) {
    const QSignalBlocker quiet(ChLiBoDecoder);
    for (const std::string& line : foreign::AtsLineNames()) {
      auto* item = new QListWidgetItem(Q(line), ChLiBoDecoder);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
  // The first row is chosen quietly and LiBoSwitchClick then called once for all cases; with an
  // empty list it finds no switch and returns.
  if (LiBoSwitch->count() > 0) {
    const QSignalBlocker quiet(LiBoSwitch);
    LiBoSwitch->setCurrentRow(0);
  }
  LiBoSwitchClick();
}

void TF_ATS::LiBoSwitchClick() {
  const int s = LiBoSwitch->currentRow() + 1;
  if (s < 1 || s >= Map.lines.SwitchCount()) return;
  const foreign::AtsSwitch& sw = Map.lines.switches[size_t(s)];
  Updating = true;
  const int32_t operation = sw.operation.Get();
  // A number outside 0..3 is shown as 0. That is display only: Updating keeps the radio handler
  // from writing it back, so the file's value stays until the user picks another.
  RaBuSwitch[operation >= 0 && operation <= 3 ? operation : 0]->setChecked(true);
  RaBuForced[sw.springDirection.Get() != 0 ? 1 : 0]->setChecked(true);
  // Unsigned, so that shifting a word with its top bit set stays plain bit work.
  const uint32_t lines = uint32_t(sw.decoderLines.Get());
  // Each tick shows its own bit: the word 5, binary 101, ticks positions 0 and 2, the lines "1"
  // and "3". The test of j against 32 comes before the shift, which would be undefined from 32 on.
  for (int j = 0; j < ChLiBoDecoder->count(); ++j)
    ChLiBoDecoder->item(j)->setCheckState(j < 32 && (lines >> j & 1u) ? Qt::Checked : Qt::Unchecked);
  Updating = false;
}

namespace {
// Gives the position of the checked button, which is also the number stored for it, or -1 when
// none is checked; the handlers then store nothing.
template <size_t N>
int CheckedIndex(QRadioButton* const (&items)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (items[i]->isChecked()) return int(i);
  return -1;
}
}  // namespace

void TF_ATS::RaGrSwitchClick() {
  const int s = LiBoSwitch->currentRow() + 1;
  const int chosen = CheckedIndex(RaBuSwitch);
  if (Updating || chosen < 0 || s < 1 || s >= Map.lines.SwitchCount()) return;
  Map.lines.switches[size_t(s)].operation = chosen;
}

void TF_ATS::RaGrForcedClick() {
  const int s = LiBoSwitch->currentRow() + 1;
  const int chosen = CheckedIndex(RaBuForced);
  if (Updating || chosen < 0 || s < 1 || s >= Map.lines.SwitchCount()) return;
  Map.lines.switches[size_t(s)].springDirection = chosen;
}

void TF_ATS::ChLiBoDecoderClick(int j) {
  const int s = LiBoSwitch->currentRow() + 1;
  if (Updating || j < 0 || j >= 32 || s < 1 || s >= Map.lines.SwitchCount()) return;
  QListWidgetItem* item = ChLiBoDecoder->item(j);
  if (!item) return;
  // Tick j is bit j of the switch's decoder word, which the simulator reads from "liniar.dat".
  uint32_t lines = uint32_t(Map.lines.switches[size_t(s)].decoderLines.Get());
  // Only bit j changes. The bits without a tick box, from 18 upwards, keep what the file had.
  if (item->checkState() == Qt::Checked)
    lines |= 1u << j;
  else
    lines &= ~(1u << j);
  Map.lines.switches[size_t(s)].decoderLines = int32_t(lines);
}

void TF_ATS::Button15Click() {
  const std::optional<fs::path> folder = SceneryFolder();
  if (!folder) return ShowResult(NoScenery());
  // Without listed switches there is nothing the user could have changed, so the file is left
  // alone and the status line says so.
  if (LiBoSwitch->count() == 0)
    return ShowResult(std::string("Sceneria nie ma rozjazdów: pliku liniar.dat nie zapisano."_cp.data()));
  std::string error;
  SaveResult(Map.SaveSwitches(*folder, &error), "liniar.dat", error);
}

// ---- trams ----

namespace {

// The grid rows: caption, the word of bogie 1 and of bogie 2, and how it is shown.
enum class Shown { Whole, Decimal, Degrees };
// word1 and word2 are positions in the words array of AtsTram. ShowTram and StGrTramSetEditText
// both go through this table, so what is shown in a cell and what is stored from it stay the same
// word.
struct TramRow {
  std::string_view caption;
  int word1, word2;
  Shown shown;
};
// The index is the grid row. Row 0 is the heading and has no words; the loops over words start at
// 1. In row 6 the column of bogie 1 holds the B link and that of bogie 2 the A link. Row 10 gets
// no caption, as LiViTramsSelectItem fills captions for rows 0 to 9 only.
const TramRow kTramRows[11] = {
    {"", -1, -1, Shown::Whole},
    {"Łamana nr"_cp, foreign::AtsTram::kPolyline, foreign::AtsTram::kPolyline + 1, Shown::Whole},
    {"Odcinek nr"_cp, foreign::AtsTram::kSegment, foreign::AtsTram::kSegment + 1, Shown::Whole},
    {"Wsp. X"_cp, foreign::AtsTram::kBogieX, foreign::AtsTram::kBogieX + 1, Shown::Decimal},
    {"Wsp. Y"_cp, foreign::AtsTram::kBogieY, foreign::AtsTram::kBogieY + 1, Shown::Decimal},
    {"Kąt"_cp, foreign::AtsTram::kAngle, foreign::AtsTram::kAngle + 1, Shown::Degrees},
    {"Poprz/Nast"_cp, foreign::AtsTram::kLinkB, foreign::AtsTram::kLinkA, Shown::Whole},
    {"Dystans"_cp, foreign::AtsTram::kDistance, foreign::AtsTram::kDistance + 1, Shown::Decimal},
    {"Na łuku"_cp, foreign::AtsTram::kOnArc, foreign::AtsTram::kOnArc + 1, Shown::Whole},
    {"Zwrot"_cp, foreign::AtsTram::kDirection, foreign::AtsTram::kDirection + 1, Shown::Whole},
    {"", 143, 142, Shown::Whole},
};

// A distance typed for a bogie: metres along a segment of a city's tracks.
constexpr double kMaxTramDistance = 1.0e6;

// The couplings take one byte inside the word array, so they are reached through an unsigned char
// pointer, which C++ allows for any object. Writing through it leaves the other three bytes of
// that word as they are.
unsigned char& CouplingByte(foreign::AtsTram& t) {
  return reinterpret_cast<unsigned char*>(t.words)[foreign::AtsTram::kCouplingsByte];
}

}  // namespace

void TF_ATS::BuildTramPage() {
  auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  TaShTrams = named(new QWidget(PageControl), "TaShTrams");
  auto* page = new QHBoxLayout(TaShTrams);
  auto* left = new QVBoxLayout();
  LiViTrams = named(new QTreeWidget(TaShTrams), "LiViTrams");
  LiViTrams->setColumnCount(5);
  LiViTrams->setHeaderLabels({"Id", "Kraj", "Miasto", "Rok", "Model"});
  LiViTrams->setRootIsDecorated(false);
  LiViTrams->setSelectionBehavior(QAbstractItemView::SelectRows);
  LiViTrams->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LiViTrams->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  left->addWidget(LiViTrams, 1);
  auto* counts = new QGridLayout();
  counts->addWidget(named(new QLabel(Q("Ilość tramwajów"_cp.data()), TaShTrams), "LaTramCount"), 0, 0);
  EdTramCount = named(new QLineEdit(TaShTrams), "EdTramCount");
  counts->addWidget(EdTramCount, 0, 1);
  counts->addWidget(named(new QLabel(Q("Tramwaj startowy"), TaShTrams), "LaTramStart"), 1, 0);
  EdTramStart = named(new QLineEdit(TaShTrams), "EdTramStart");
  counts->addWidget(EdTramStart, 1, 1);
  BuStart = named(new QPushButton(Q("Ustaw jako startowy"), TaShTrams), "BuStart");
  counts->addWidget(BuStart, 2, 0, 1, 2);
  left->addLayout(counts);
  Button3 = named(new QPushButton(Q("Zapisz TRAM.DAT"), TaShTrams), "Button3");
  left->addWidget(Button3);
  page->addLayout(left, 2);

  PanelTram = named(new QFrame(TaShTrams), "PanelTram");
  auto* panel = new QGridLayout(PanelTram);
  ImSklad = named(new QLabel(PanelTram), "ImSklad");
  ImSklad->setFixedSize(517, 64);
  panel->addWidget(ImSklad, 0, 0, 1, 4);
  StGrTram = named(new QTableWidget(11, 3, PanelTram), "StGrTram");
  StGrTram->horizontalHeader()->hide();
  StGrTram->verticalHeader()->hide();
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem();
      // The heading row and the caption column cannot be edited, so itemChanged from them comes
      // only from the program.
      if (r == 0 || c == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      StGrTram->setItem(r, c, item);
    }
  StGrTram->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  StGrTram->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  StGrTram->setWordWrap(false);
  panel->addWidget(StGrTram, 1, 0, 6, 2);
  auto* couplings = named(new QGroupBox(Q("Połączenie"_cp.data()), PanelTram), "GrBoLacze");
  auto* couplingColumn = new QVBoxLayout(couplings);
  const std::pair<QCheckBox**, std::pair<const char*, std::string_view>> boxes[] = {
      {&ChBoLacze1, {"ChBoLacze1", "Sprężyny"_cp}}, {&ChBoLacze2, {"ChBoLacze2", "Kabel WN"}},
      {&ChBoLacze4, {"ChBoLacze4", "Ukrotnienie A"}}, {&ChBoLacze8, {"ChBoLacze8", "Ukrotnienie B"}}};
  // The tags run 1, 2, 4, 8 in the order of the boxes. Each is the bit its box stands for in the
  // couplings byte; ShowTram tests the same four bits.
  int tag = 1;
  for (const auto& box : boxes) {
    *box.first = named(new QCheckBox(Q(box.second.second), couplings), box.second.first);
    (*box.first)->setProperty("tag", tag);
    tag *= 2;
    couplingColumn->addWidget(*box.first);
    connect(*box.first, &QCheckBox::toggled, this, [this] { ChBoLaczeClick(); });
  }
  panel->addWidget(couplings, 1, 2, 2, 2);
  RaGrTyp = named(new QGroupBox(Q("Typ pojazdu"), PanelTram), "RaGrTyp");
  auto* types = new QVBoxLayout(RaGrTyp);
  RaBuTyp[0] = named(new QRadioButton(Q("Pasażerski"_cp.data()), RaGrTyp), "RaBuTyp0");
  RaBuTyp[1] = named(new QRadioButton(Q("Techniczny"), RaGrTyp), "RaBuTyp1");
  for (QRadioButton* r : RaBuTyp) {
    types->addWidget(r);
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) RaGrTypClick();
    });
  }
  panel->addWidget(RaGrTyp, 3, 2, 1, 2);
  panel->addWidget(named(new QLabel(Q("Numer linii"), PanelTram), "LaLinia"), 4, 2);
  CoBoLinia = named(new QComboBox(PanelTram), "CoBoLinia");
  for (const std::string& line : foreign::AtsLineNames()) CoBoLinia->addItem(Q(line));
  panel->addWidget(CoBoLinia, 4, 3);
  panel->addWidget(named(new QLabel(Q("Numer boczny"), PanelTram), "LaNumer"), 5, 2);
  EdNumer = named(new QLineEdit(PanelTram), "EdNumer");
  panel->addWidget(EdNumer, 5, 3);
  ChBoPrzetw = named(new QCheckBox(Q("Włączona przetwornica"_cp.data()), PanelTram), "ChBoPrzetw");
  SetHint(ChBoPrzetw, "Np. drezyna musi mieć włączoną przetwornicę."_cp.data());
  panel->addWidget(ChBoPrzetw, 6, 2, 1, 2);
  auto combo = [&](int row, const char* labelName, const char* label, const char* name, QComboBox*& box) {
    panel->addWidget(named(new QLabel(Q(label), PanelTram), labelName), row, 0);
    box = named(new QComboBox(PanelTram), name);
    panel->addWidget(box, row, 1, 1, 3);
  };
  combo(7, "LaCountry", "Kraj", "CoBoCountry", CoBoCountry);
  combo(8, "LaCity", "Miasto", "CoBoCity", CoBoCity);
  combo(9, "LaYear", "Rok", "CoBoYear", CoBoYear);
  combo(10, "LaModel", "Model", "CoBoModel", CoBoModel);
  // The model shows its picture: items 64 pixels high.
  CoBoModel->setIconSize(QSize(192, 64));
  TrViTram = named(new QTreeWidget(PanelTram), "TrViTram");
  TrViTram->setHeaderHidden(true);
  TrViTram->setMaximumHeight(60);
  panel->addWidget(TrViTram, 11, 0, 1, 4);
  // The grid takes what the panel's other controls leave.
  panel->setColumnStretch(0, 3);
  panel->setColumnStretch(1, 3);
  page->addWidget(PanelTram, 3);
  PageControl->addTab(TaShTrams, Q("Tramwaje na scenerii"));

  // An emptied selection is ignored, so the panel keeps showing the last tram.
  connect(LiViTrams, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!LiViTrams->selectedItems().isEmpty()) LiViTramsSelectItem();
  });
  // textEdited comes only from the user's typing and not from setText, so these edits can be
  // filled by the program without starting their handlers.
  connect(EdTramCount, &QLineEdit::textEdited, this, [this] { EdTramCountChange(); });
  connect(EdTramStart, &QLineEdit::textEdited, this, [this] { EdTramStartChange(); });
  connect(BuStart, &QPushButton::clicked, this, [this] { BuStartClick(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  // itemChanged comes for the program's own setText as well; without the test of Updating, every
  // cell filled by ShowTram would be read back as an edit.
  connect(StGrTram, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!Updating && item->column() > 0) StGrTramSetEditText(item->column(), item->row(), S(item->text()));
  });
  connect(CoBoLinia, &QComboBox::currentIndexChanged, this, [this] { CoBoLiniaChange(); });
  connect(EdNumer, &QLineEdit::textEdited, this, [this] { EdNumerChange(); });
  // Stored as typed: a text that is no number of the field is marked, told when the user leaves
  // the field, which then shows what is stored.
  launcher::TellRefusalOnLeave(EdTramCount, TramCountField(), [this] { TaShTramsEnter(); });
  launcher::TellRefusalOnLeave(EdTramStart, StartTramField(), [this] { TaShTramsEnter(); });
  launcher::TellRefusalOnLeave(EdNumer, SideNumberField(), [this] {
    if (SelectedTram() >= 0) ShowTram();
  });
  connect(ChBoPrzetw, &QCheckBox::toggled, this, [this] { ChBoPrzetwClick(); });
}

// The tram's number is kept in the row's user data and checked against the map's present count,
// because the count may have shrunk since the row was made. The tram handlers take -1 as "no tram"
// and store nothing, which keeps them inside the array.
int TF_ATS::SelectedTram() const {
  const QList<QTreeWidgetItem*> rows = LiViTrams->selectedItems();
  if (rows.isEmpty()) return -1;
  const int tram = rows.front()->data(0, Qt::UserRole).toInt();
  return tram >= 0 && tram < std::clamp<int32_t>(Map.TramCount(), 0, foreign::kAtsMaxTrams) ? tram : -1;
}

// Refreshes the two numbers on every call, but builds the list only while bit 2 of State is clear.
// Whoever changes the number of trams or loads another map must therefore clear that bit before
// calling.
void TF_ATS::TaShTramsEnter() {
  {
    const QSignalBlocker quietCount(EdTramCount), quietStart(EdTramStart);
    const QString count = QString::number(Map.TramCount()), start = QString::number(Map.StartTram());
    // Written only when it differs: this also runs after each key in these edits, and setText
    // would move the cursor to the end.
    if (EdTramCount->text() != count) EdTramCount->setText(count);
    if (EdTramStart->text() != start) EdTramStart->setText(start);
  }
  if (State & 2) return;
  QTreeWidgetItem* startRow = nullptr;
  {
    const QSignalBlocker quiet(LiViTrams);
    LiViTrams->clear();
    // Without a loaded scenery the list stays empty but counts as filled; loading one clears the
    // bit again.
    if (State & 1) {
      const int count = std::clamp<int32_t>(Map.TramCount(), 0, foreign::kAtsMaxTrams);
      for (int i = 0; i < count; ++i) {
        QStringList texts{QString::number(i)};
        // Parts 2 to 5 of the model path are country, city, year and model, matching the columns
        // behind the number. ShowTramModel later gets the same texts back from the row.
        for (int part = 2; part <= 5; ++part) texts << Q(Map.TramPathPart(i, part));
        auto* row = new QTreeWidgetItem(LiViTrams, texts);
        row->setData(0, Qt::UserRole, i);
        if (i == Map.StartTram()) startRow = row;
      }
    }
  }
  // The bit is set and the signal block has ended before the start tram is selected. The selection
  // signal is wanted here, as it fills the panel through LiViTramsSelectItem.
  State |= 2;
  ShownTram = -1;
  if (startRow) {
    LiViTrams->setCurrentItem(startRow);
    startRow->setSelected(true);
  }
}

void TF_ATS::LiViTramsSelectItem() {
  const int tram = SelectedTram();
  if (tram < 0) return;
  // The old value is kept and put back at the end instead of plain false. ShowTram does the same,
  // so its return does not clear the flag while this method is still filling controls.
  const bool was = std::exchange(Updating, true);
  StGrTram->item(0, 1)->setText(Q("Wózek 1"_cp.data()));
  StGrTram->item(0, 2)->setText(Q("Wózek 2"_cp.data()));
  for (int r = 0; r < 10; ++r) StGrTram->item(r, 0)->setText(Q(kTramRows[r].caption));
  ShowTram();
  DrawConsist(tram, -1);
  std::vector<std::string> parts;
  if (QTreeWidgetItem* row = LiViTrams->selectedItems().front())
    for (int c = 1; c <= 4; ++c) parts.push_back(S(row->text(c)));
  ShowTramModel(tram, parts);
  Updating = was;
}

// Writes the chosen tram's words into the grid and the controls beside it. It runs after a
// selection and after each grid edit, where it brings the rows derived from the edited one up to
// date.
void TF_ATS::ShowTram() {
  const int tram = SelectedTram();
  if (tram < 0) return;
  // A skipped row belongs to an edit of the tram shown until now; for another tram all rows must
  // be written.
  if (tram != ShownTram) EditedRow = 0;
  ShownTram = tram;
  const bool was = std::exchange(Updating, true);
  const foreign::AtsTram& t = Map.trams.Data().trams[tram];
  for (int r = 1; r <= 10; ++r) {
    // The row the user has just edited is left as typed, in both columns.
    if (r == EditedRow) continue;
    const TramRow& row = kTramRows[r];
    for (int c = 1; c <= 2; ++c) {
      const int word = c == 1 ? row.word1 : row.word2;
      std::string text;
      switch (row.shown) {
        case Shown::Whole: text = std::to_string(t.words[word].Get()); break;
        case Shown::Decimal: text = plat::FormatFloat("0.######", t.Float(word)); break;
        // The byte B0 is the degree sign in Windows-1250, which Q converts with the rest of the
        // text.
        case Shown::Degrees: text = plat::FormatFloat("0.###", t.Float(word)) + "\xB0"; break;
      }
      StGrTram->item(r, c)->setText(Q(text));
    }
  }
  const unsigned char couplings = reinterpret_cast<const unsigned char*>(t.words)[foreign::AtsTram::kCouplingsByte];
  ChBoLacze1->setChecked(couplings & 1);
  ChBoLacze2->setChecked(couplings & 2);
  ChBoLacze4->setChecked(couplings & 4);
  ChBoLacze8->setChecked(couplings & 8);
  RaBuTyp[t.words[foreign::AtsTram::kVehicleType].Get() != 0 ? 1 : 0]->setChecked(true);
  EdNumer->setText(QString::number(t.words[foreign::AtsTram::kSideNumber].Get()));
  const int32_t line = t.words[foreign::AtsTram::kLine].Get();
  // A line number outside the list shows no entry. CoBoLiniaChange ignores the index -1, so the
  // stored number is not lost by showing it.
  CoBoLinia->setCurrentIndex(line >= 0 && line < CoBoLinia->count() ? line : -1);
  ChBoPrzetw->setChecked(t.words[foreign::AtsTram::kConverter].Get() > 0);
  Updating = was;
}

void TF_ATS::ShowTramModel(int tram, const std::vector<std::string>& parts) {
  // The countries come from the scanned models and do not depend on the tram, so they are filled
  // once per window.
  if (CoBoCountry->count() == 0) {
    std::vector<std::string> countries;
    Catalogue->FillCountries(countries);
    for (const std::string& c : countries) CoBoCountry->addItem(Q(c));
  }
  auto part = [&](size_t k) { return k < parts.size() ? parts[k] : std::string(); };
  // The country is found by its text. Both sides cut the padding zeros and write the name alike,
  // "Poland0000" becoming "Poland"; a country without models in the catalogue gives -1 and no
  // entry is shown.
  CoBoCountry->setCurrentIndex(CoBoCountry->findText(Q(part(0)), Qt::MatchExactly));
  const std::pair<QComboBox*, size_t> shown[] = {{CoBoCity, 1}, {CoBoYear, 2}, {CoBoModel, 3}};
  // City, year and model each hold just the one entry of the shown tram, replaced on every
  // selection.
  for (const auto& [box, k] : shown) {
    box->clear();
    box->addItem(Q(part(k)));
    box->setCurrentIndex(0);
  }
  // Part -1 is the whole path, which the catalogue matches without regard to case. The picture is
  // brought to the 64 pixels of the icon height; a model without one keeps its text alone.
  if (const foreign::AtsTramsList::Picture* p = Catalogue->PictureOf(Map.TramPathPart(tram, -1)))
    CoBoModel->setItemIcon(0, QIcon(QPixmap::fromImage(p->image.scaledToHeight(64))));
}

// Paints the pictures of the consist side by side into one strip. With no valid consist, or a
// catalogue without pictures, the image stays null and the label is emptied.
void TF_ATS::DrawConsist(int tram, int x) {
  (void)x;  // every consist is drawn from its first tram, the first picture at x = -1
  ConsistImage = QImage();
  const std::vector<int> order = foreign::AtsConsist(Map.trams, tram);
  if (!order.empty() && !Catalogue->Pictures.empty()) {
    int at = -1;
    for (int t : order) {
      const foreign::AtsTramsList::Picture* own = Catalogue->PictureOf(Map.TramPathPart(t, -1));
      const int n = int(Catalogue->Pictures.size());
      // A tram without its own picture gets one from the catalogue. The clamp keeps the index
      // inside the list whatever the chooser returns, and the list is not empty here.
      const foreign::AtsTramsList::Picture& p =
          own ? *own : Catalogue->Pictures[size_t(std::clamp(PictureChoice ? PictureChoice(n) : 0, 0, n - 1))];
      // For the first picture `at` is -1, so its leftmost column falls outside: a picture 100 wide
      // gives a strip of 99. The next one starts at 99, and one 80 wide makes the strip 179.
      const int width = std::max(p.image.width() + at, 1), height = p.image.height();
      // Each step makes a wider image and paints the strip so far and the next picture onto it.
      QImage grown(width, height, QImage::Format_ARGB32);
      grown.fill(Qt::white);
      QPainter painter(&grown);
      if (!ConsistImage.isNull()) painter.drawImage(0, 0, ConsistImage);
      painter.drawImage(at, 0, p.image);
      if (!own) {
        // A model without its own picture is marked on the picture that stands for it.
        QFont font = painter.font();
        font.setPixelSize(std::max(height, 1));
        painter.setFont(font);
        painter.setPen(Qt::red);
        painter.drawText(QPoint(p.image.width() / 2 + at - 20, height), "?");
      }
      // The painter must let go of the image before it is moved into ConsistImage.
      painter.end();
      ConsistImage = std::move(grown);
      at = ConsistImage.width();
    }
  }
  ImSklad->setPixmap(ConsistImage.isNull() ? QPixmap() : QPixmap::fromImage(ConsistImage));
}

// Takes a typed cell into the tram. Rows 1, 2 and 6 to 9 are stored; rows 3 to 5 are calculated
// from others and row 10 is display only, so an edit there changes no word. Afterwards the
// positions are worked out again if needed and the other rows shown anew.
void TF_ATS::StGrTramSetEditText(int column, int row, const std::string& text) {
  const int tram = SelectedTram();
  if (tram < 0 || column < 1 || column > 2 || row < 1 || row > 10) return;
  foreign::AtsTram& t = Map.trams.Data().trams[tram];
  const int word = column == 1 ? kTramRows[row].word1 : kTramRows[row].word2;
  switch (row) {
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
    case 9: {
      // An emptied link is "none"; any other text that is no number of the row's range stores
      // nothing and says why.
      if (row == 6 && text.find_first_not_of(' ') == std::string::npos) {
        t.words[word] = -1;
        break;
      }
      // Indexed by the grid row. Rows that cannot reach this point have empty entries, there only
      // to keep the positions right. Row 7 takes a decimal distance, the others whole numbers of
      // 32 bits.
      static const plat::NumberField kWhole[11] = {
          {"", 0, 0},
          {kTramRows[1].caption, INT32_MIN, INT32_MAX, false, {}, true},
          {kTramRows[2].caption, INT32_MIN, INT32_MAX, false, {}, true},
          {"", 0, 0},
          {"", 0, 0},
          {"", 0, 0},
          {kTramRows[6].caption, INT32_MIN, INT32_MAX, false, {}, true},
          {kTramRows[7].caption, -kMaxTramDistance, kMaxTramDistance},
          {kTramRows[8].caption, INT32_MIN, INT32_MAX, false, {}, true},
          {kTramRows[9].caption, INT32_MIN, INT32_MAX, false, {}, true},
          {"", 0, 0},
      };
      std::string refusal;
      const std::optional<double> v = plat::ReadNumberField(text, kWhole[row], &refusal);
      if (!v) {
        Tell(refusal);
        break;
      }
      if (row == 7)
        t.SetFloat(word, float(*v));
      else
        t.words[word] = store::ToInt32(*v);
      break;
    }
    default:  // positions and angles follow from the polyline, segment and distance
      break;
  }
  // Only polyline, segment and distance decide where the bogies stand. Both are placed from bogie
  // 1's polyline and segment, each with its own distance; when these name no segment of the loaded
  // lines the old positions stay.
  if (row == 1 || row == 2 || row == 7) foreign::PlaceAtsBogies(Map.lines, t);
  // Marks the row only for the one ShowTram call below; it is reset at once, so the next call
  // writes all rows again.
  EditedRow = row;
  ShowTram();
  EditedRow = 0;
}

void TF_ATS::EdTramCountChange() {
  const std::optional<double> count = launcher::EditNumber(EdTramCount, TramCountField());
  // A text that is no number from 0 to kAtsMaxTrams leaves both the count and the list alone.
  if (!count) return;
  Map.SetTramCount(int(*count));
  // The list follows the count.
  State &= ~2u;
  TaShTramsEnter();
}

void TF_ATS::EdTramStartChange() {
  const std::optional<double> start = launcher::EditNumber(EdTramStart, StartTramField());
  if (!start) return;
  Map.SetStartTram(int(*start));
  // Bit 2 of State is still set, so this only refreshes the two numbers; the list and the chosen
  // tram stay.
  TaShTramsEnter();
}

void TF_ATS::BuStartClick() {
  const int tram = SelectedTram();
  if (tram < 0) return ShowResult(std::string("Nie wybrano tramwaju: wybierz tramwaj z listy."_cp.data()));
  // The new start tram is held in the map only, which is why the line below points the user to the
  // button that writes the file.
  Map.SetStartTram(tram);
  TaShTramsEnter();
  ShowResult("Tramwaj startowy: " + std::to_string(tram) +
             " (trafi do pliku przyciskiem \"Zapisz TRAM.DAT\")");
}

void TF_ATS::ChBoLaczeClick() {
  const int tram = SelectedTram();
  if (Updating || tram < 0) return;
  int sum = 0;
  for (QCheckBox* box : {ChBoLacze1, ChBoLacze2, ChBoLacze4, ChBoLacze8})
    if (box->isChecked()) sum += box->property("tag").toInt();
  // The byte is made anew from the four boxes: springs (1) and multiple-unit A (4) give 5.
  CouplingByte(Map.trams.Data().trams[tram]) = static_cast<unsigned char>(sum);
}

void TF_ATS::RaGrTypClick() {
  const int tram = SelectedTram();
  if (Updating || tram < 0) return;
  Map.trams.Data().trams[tram].words[foreign::AtsTram::kVehicleType] = RaBuTyp[1]->isChecked() ? 1 : 0;
}

void TF_ATS::CoBoLiniaChange() {
  const int tram = SelectedTram();
  // Index -1 comes up when a line number outside the list is shown; it is no choice and must not
  // be stored.
  if (Updating || tram < 0 || CoBoLinia->currentIndex() < 0) return;
  // The list position is stored, not the number shown: line "22" is stored as 16.
  Map.trams.Data().trams[tram].words[foreign::AtsTram::kLine] = CoBoLinia->currentIndex();
}

void TF_ATS::EdNumerChange() {
  const int tram = SelectedTram();
  if (Updating || tram < 0) return;
  // Stored at every key that leaves a valid number; otherwise the last valid one stays in the map.
  if (const std::optional<double> number = launcher::EditNumber(EdNumer, SideNumberField()))
    Map.trams.Data().trams[tram].words[foreign::AtsTram::kSideNumber] = int32_t(*number);
}

void TF_ATS::ChBoPrzetwClick() {
  const int tram = SelectedTram();
  if (Updating || tram < 0) return;
  // Stored as 1 or 0, while ShowTram takes any number above 0 as switched on.
  Map.trams.Data().trams[tram].words[foreign::AtsTram::kConverter] = ChBoPrzetw->isChecked() ? 1 : 0;
}

void TF_ATS::Button3Click() {
  const std::optional<fs::path> folder = SceneryFolder();
  if (!folder) return ShowResult(NoScenery());
  std::string error;
  // Writes the trams as they stand in the map, with all edits of this page, to "tram.dat" in the
  // folder of the loaded scenery.
  SaveResult(Map.trams.SaveToFolder(*folder, &error), "tram.dat", error);
}
