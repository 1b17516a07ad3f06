#include "foreign/F_ats.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <utility>

#include "common/Funkcje.h"
#include "launcher/Fmain.h"
#include "launcher/Fsplash.h"
#include "launcher/Globals.h"
#include "launcher/Language.h"
#include "launcher/QtColours.h"
#include "launcher/Scenerylist.h"
#include "launcher/Screenfit.h"
#include "launcher/Webservice.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

TF_ATS* F_ATS = nullptr;

namespace fs = std::filesystem;

// The window takes the launcher's language; a new one made for the language file leaves F_ATS as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("F_ATS", [] { return MadeKeeping(F_ATS); });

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
constexpr size_t kMaxTypeName = 255;
// Building coordinates and angles typed into the edits: metres and degrees of a city.
constexpr double kMaxStructureNumber = 1.0e7;

bool PlainName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find_first_of("\\/:") == std::string_view::npos;
}

// The folders of a folder, as Windows-1250 names.
std::vector<std::string> FoldersOf(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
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

bool IsAtsRouteEntry(const std::string& entry) {
  const size_t cut = entry.find('\\');
  if (cut == std::string::npos) return false;
  return PlainName(std::string_view(entry).substr(0, cut)) && PlainName(std::string_view(entry).substr(cut + 1));
}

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

const std::vector<std::string>& AtsLineNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 1; i <= 15; ++i) out.push_back(std::to_string(i));
    out.insert(out.end(), {"do zaj.", "22", "27"});
    return out;
  }();
  return names;
}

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

std::string AtsStructureDescription(const std::string& type) {
  if (!IsAtsSceneryEntry(type) || type.size() > kMaxTypeName) return std::string();
  return kBuildingFolder + type + "\\d0.txt";
}

std::string AtsBuildingEntry(int index, int type, const std::vector<std::string>& types) {
  std::string name = type >= 0 && size_t(type) < types.size() ? types[size_t(type)] : std::string();
  if (name.empty()) name = "???";
  return std::to_string(index) + "\t" + name + " (" + std::to_string(type) + ")";
}

std::string AtsSwitchEntry(int s, const AtsSwitch& sw) {
  auto whole = [](float v) {
    const double t = std::trunc(double(v));
    if (!(t >= double(INT32_MIN))) return std::string(t != t ? "0" : "-2147483648");
    if (t > double(INT32_MAX)) return std::string("2147483647");
    return std::to_string(int32_t(t));
  };
  return std::to_string(s) + ": " + whole(sw.x.Get()) + "," + whole(sw.y.Get());
}

std::string AtsVersionNotesPath(const std::string& version) {
  const size_t dot = version.rfind('.');
  return "/pl/Wersja/" + version.substr(0, dot == std::string::npos ? version.size() : dot);
}

int64_t EditNumber(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && text[a] == ' ') ++a;
  while (b > a && text[b - 1] == ' ') --b;
  const char* first = text.data() + a;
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
  Download = [](const std::string& url, const std::string& target) { return DownloadFile(url, target); };

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  setCentralWidget(central);
  PageControl = new QTabWidget(central);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);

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
  ImageMag->installEventFilter(this);
  ButtonMini = button(TaShSelect, "ButtonMini", "Pobierz obrazki mini tramwajów"_cp.data());
  ButtonMini->hide();
  Button6 = button(TaShSelect, "Button6", "Testowy eksport drzew");
  Button6->hide();
  BuCityGML = button(TaShSelect, "BuCityGML", "Konwersja CityGML");
  BuCityGML->setEnabled(false);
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
  TaShTrams = named(new QWidget(PageControl), "TaShTrams");
  new QVBoxLayout(TaShTrams);
  PageControl->addTab(TaShTrams, Q("Tramwaje na scenerii"));

  // "Rozjazdy": how each switch of the track set works.
  TabShSwitch = named(new QWidget(PageControl), "TabShSwitch");
  auto* switches = new QHBoxLayout(TabShSwitch);
  auto* switchList = new QVBoxLayout();
  switchList->addWidget(named(new QLabel(Q("Lista rozjazdów"_cp.data()), TabShSwitch), "LaSwitches"));
  LiBoSwitch = named(new QListWidget(TabShSwitch), "LiBoSwitch");
  switchList->addWidget(LiBoSwitch, 1);
  switches->addLayout(switchList, 1);
  auto* switchEdit = new QVBoxLayout();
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
  GroBoBrowser = named(new QGroupBox(Q("Przeglądarka elementów scenerii"_cp.data()), TaShNG), "GroBoBrowser");
  auto* grid = new QGridLayout(GroBoBrowser);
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
  ApplyColours();
  // The version notes live on the service the settings name, as every page of the program.
  BuFile1->setToolTip(Q(TFMain::WebPage(foreign::AtsVersionNotesPath(ProgramVersion))));
  FitWindowToScreen(this, QSize(800, 580));
}

void TF_ATS::ApplyColours() {
  SetBackground(this, ProgramColours[0]);
  for (QWidget* list : std::initializer_list<QWidget*>{ListBoxS, LiBoStruList, LiBoStruTypes, ListBoxNG})
    SetBackground(list, ProgramColours[1]);
  SetBackground(MeStruct, ProgramColours[2]);
}

bool TF_ATS::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ImageMag && event->type() == QEvent::MouseButtonRelease) {
    ImageMagClick();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

TF_ATS::~TF_ATS() {
  if (F_ATS == this) F_ATS = nullptr;
}

TF_ATS* AtsWindow() { return F_ATS ? F_ATS : new TF_ATS(); }

void TF_ATS::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TF_ATS::closeEvent(QCloseEvent* event) {
  event->accept();
  FormClose();
}

void TF_ATS::FormShow() {
  if (plat::Root().Exists(kNgMarker)) {
    PageControl->setCurrentWidget(TaShNG);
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
  EdExport->setText(Q(IniText("ATS", "export", "")));
}

void TF_ATS::FormClose() {
  if (FSplash) FSplash->close();
}

void TF_ATS::Tell(const std::string& text) {
  LastMessage = text;
  plat::ShowMessage(text, "ATS");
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
  const bool read = file && Tile.LoadFromFile(*file, &error);
  TileEntry = entry;
  State = 4;
  GroBoBrowser->show();
  ShowElement(0);
  if (!read && !error.empty()) Tell(error);
}

void TF_ATS::Button7Click() {
  if (!(State & 4) || TileEntry.empty() || !foreign::IsAtsRouteEntry(TileEntry)) return;
  std::string name = TileEntry;
  std::replace(name.begin(), name.end(), '\\', '_');
  const std::optional<fs::path> folder = plat::Root().Resolve(VsfDataFolder);
  const std::optional<fs::path> file = plat::Root().Resolve(VsfDataFolder + name + ".VSF");
  if (!folder || !file) return;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  std::string error;
  LastImport = {};
  if (!foreign::AtsImportToScene(Tile, *file, &error, &LastImport)) {
    Tell(error.empty() ? std::string("Nie można zapisać pliku "_cp.data()) + VsfDataFolder + name + ".VSF" : error);
    return;
  }
  if (LastImport.skipped > 0)
    Tell(std::string("Plik "_cp.data()) + VsfDataFolder + name + ".VSF zapisano bez "_cp.data() +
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

void TF_ATS::ShowElement(int64_t n) {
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
  EditR->setText(QString::number(e->EndLink(e->Kind() == foreign::kAtsSwitchPoint)));
}

void TF_ATS::Button11Click() { ShowElement(foreign::EditNumber(S(EditNr->text()))); }

// The link edits show a neighbour as its index + 1 (negative when the link meets its end); the
// browser numbers elements from 0, so a link leads to element |link| - 1. An open end leads nowhere.
void TF_ATS::FollowLink(QLineEdit* edit) {
  int64_t v = foreign::EditNumber(S(edit->text()));
  if (v == 0) return;
  if (v < 0) v = v == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -v;
  ShowElement(v - 1);
}

void TF_ATS::Button12Click() { FollowLink(EditP); }
void TF_ATS::Button13Click() { FollowLink(EditN); }
void TF_ATS::Button14Click() { FollowLink(EditR); }

void TF_ATS::ButtonMiniClick() {
  // The add-on comes through the web-service client and is opened in the installer, which shows
  // its files before writing any; nothing downloaded is run.
  if (!Download || Download(kMiniUrl, kMiniScript) != mrOk) return;
  OpenInstaller(kMiniScript, 0);
  ButtonMini->hide();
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
  if (!Map.LoadFromFolder(*folder, &error)) {
    // The map keeps the scenery it had, and every save still goes to that one's folder.
    Tell(error);
    return;
  }
  Scenery = name;
  State |= 1;
  {
    const QSignalBlocker quietTypes(LiBoStruTypes), quietList(LiBoStruList), quietSwitches(LiBoSwitch);
    LiBoStruTypes->clear();
    LiBoStruList->clear();
    LiBoSwitch->clear();
  }
  types_.clear();
  DescriptionFile.clear();
  MeStruct->clear();
  if (!error.empty()) Tell(error);
}

void TF_ATS::Button1Click() {
  if (Scenery.empty()) return;
  const std::optional<fs::path> folder = plat::Root().Resolve(VsfDataFolder);
  const std::string name = Scenery + ".VSF";
  const std::optional<fs::path> file = plat::Root().Resolve(VsfDataFolder + name);
  if (!folder || !file) return;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (!(State & 1)) return;
  // The editor's edits of an earlier import live in that file.
  if (fs::exists(*file, ec) &&
      plat::Ask(std::string("Plik "_cp.data()) + VsfDataFolder + name + " istnieje. Zastąpić go nowym?"_cp.data(),
                "ATS", plat::AskButtons::OkCancel) != plat::AskAnswer::Ok)
    return;
  std::string error;
  int leftOut = 0;
  if (!Map.ImportToStore(*file, &error, &leftOut)) {
    Tell(error.empty() ? std::string("Nie można zapisać pliku "_cp.data()) + VsfDataFolder + name : error);
    return;
  }
  WrittenStore = name;
  if (leftOut > 0)
    Tell(std::string("Plik "_cp.data()) + VsfDataFolder + name + " zapisano bez "_cp.data() + std::to_string(leftOut) +
         " tramwajów, których położenie nie jest liczbą."_cp.data());
  Button2->setFocus();
}

void TF_ATS::BuExportClick() {
  if (!SceneryFolder()) return;
  const std::string folder = std::string(kMapsFolder) + "\\" + Scenery;
  EdExport->setText(Q(folder));
  if (ProgramIni && !ProgramIni->WriteString("ATS", "export", folder))
    Tell(std::string("Nie można zapisać ustawień: "_cp.data()) + ProgramIni->LastError());
}

void TF_ATS::BuTxtClick() {
  if (!SceneryFolder()) return;
  const std::optional<fs::path> file = plat::Root().Resolve(Scenery + ".TXT");
  std::string error;
  if (file && !Map.WriteTrackText(*file, &error)) Tell(error);
}

void TF_ATS::Button4Click() { OpenInstallerForSite("ats2009"); }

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
  const std::string site = TFMain::WebPage("/");
  if (address.compare(0, site.size(), site) != 0) return;
  if (const DocumentOpener& open = DocumentOpenerRef()) open(address);
}

void TF_ATS::BitBtnFollowClick() {
  if (const DocumentOpener& open = DocumentOpenerRef()) open(TFMain::WebPage("/f/"));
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

void TF_ATS::BuStructLoadClick() {
  const std::optional<fs::path> folder = SceneryFolder();
  if (!folder) return;
  {
    const QSignalBlocker quiet(LiBoStruList);
    LiBoStruList->clear();
  }
  std::string error;
  if (!Map.buildings.LoadFromFile(*folder / "budynki.dat", &error) || !error.empty()) Tell(error);
  TaShStructEnter();
}

void TF_ATS::BuStructSaveClick() {
  const std::optional<fs::path> folder = SceneryFolder();
  if (!folder) return;
  std::string error;
  if (!Map.buildings.SaveToFile(*folder / "budynki.dat", &error)) Tell(error);
}

void TF_ATS::LiBoStruListClick() {
  const int i = LiBoStruList->currentRow();
  if (i < 0 || i >= Map.buildings.Count()) return;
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
      const QSignalBlocker quiet(LiBoStruTypes);
      LiBoStruTypes->setCurrentRow(type);
    }
    LiBoStruTypesClick();
  } else {
    const QSignalBlocker quiet(LiBoStruTypes);
    LiBoStruTypes->setCurrentRow(-1);
  }
  Updating = false;
}

void TF_ATS::EdStruChange() {
  if (Updating) return;
  const int i = LiBoStruList->currentRow();
  if (i < 0 || i >= Map.buildings.Count()) return;
  auto& b = Map.buildings.Data();
  const struct {
    QLineEdit* edit;
    store::LeF32* field;
    const char* name;
  } fields[] = {{EdStruX, &b.x[i], "x"}, {EdStruY, &b.y[i], "y"}, {EdStruAngle, &b.angle[i], "Kąt skierowany"_cp.data()}};
  for (const auto& f : fields) {
    const double v = TextToFloat(S(f.edit->text()));
    if (std::fabs(v) > kMaxStructureNumber) {
      Tell(std::string("Wartość pola "_cp.data()) + f.name + " musi leżeć w zakresie od -10000000 do 10000000."_cp.data());
      continue;
    }
    *f.field = float(v);
  }
}

void TF_ATS::LiBoStruTypesClick() {
  const int type = LiBoStruTypes->currentRow();
  if (type < 0 || size_t(type) >= types_.size()) return;
  DescriptionFile = foreign::AtsStructureDescription(types_[size_t(type)]);
  MeStruct->clear();
  if (!DescriptionFile.empty()) {
    const std::optional<fs::path> file = plat::Root().Resolve(DescriptionFile);
    std::error_code ec;
    std::string text, error;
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
  Map.buildings.Data().type[i] = type;
  if (QListWidgetItem* item = LiBoStruList->item(i)) item->setText(Q(BuildingEntry(i)));
}

void TF_ATS::Button5Click() {
  if (DescriptionFile.empty()) return;
  const std::optional<fs::path> file = plat::Root().Resolve(DescriptionFile);
  if (!file) return;
  std::string text = S(MeStruct->toPlainText());
  // The memo's lines, each with the CR LF of the system's files.
  std::string out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (end == text.size() && line.empty()) break;
    out += line + "\r\n";
    at = end + 1;
  }
  std::string error;
  if (!plat::WriteFileAtomic(*file, out, &error)) Tell(error);
}

// ---- switches ----

void TF_ATS::TabShSwitchShow() {
  {
    const QSignalBlocker quiet(LiBoSwitch);
    LiBoSwitch->clear();
    for (int s = 1; s < Map.lines.SwitchCount(); ++s)
      LiBoSwitch->addItem(Q(foreign::AtsSwitchEntry(s, Map.lines.switches[size_t(s)])));
  }
  if (ChLiBoDecoder->count() == 0) {
    const QSignalBlocker quiet(ChLiBoDecoder);
    for (const std::string& line : foreign::AtsLineNames()) {
      auto* item = new QListWidgetItem(Q(line), ChLiBoDecoder);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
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
  RaBuSwitch[operation >= 0 && operation <= 3 ? operation : 0]->setChecked(true);
  RaBuForced[sw.springDirection.Get() != 0 ? 1 : 0]->setChecked(true);
  const uint32_t lines = uint32_t(sw.decoderLines.Get());
  for (int j = 0; j < ChLiBoDecoder->count(); ++j)
    ChLiBoDecoder->item(j)->setCheckState(j < 32 && (lines >> j & 1u) ? Qt::Checked : Qt::Unchecked);
  Updating = false;
}

namespace {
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
  if (item->checkState() == Qt::Checked)
    lines |= 1u << j;
  else
    lines &= ~(1u << j);
  Map.lines.switches[size_t(s)].decoderLines = int32_t(lines);
}

void TF_ATS::Button15Click() {
  const std::optional<fs::path> folder = SceneryFolder();
  if (!folder || LiBoSwitch->count() == 0) return;
  std::string error;
  if (!Map.SaveSwitches(*folder, &error)) Tell(error);
}
