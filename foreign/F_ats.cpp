#include "foreign/F_ats.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>

#include "launcher/Fsplash.h"
#include "launcher/Globals.h"
#include "launcher/Language.h"
#include "launcher/Screenfit.h"
#include "launcher/Webservice.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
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

  // "Wybór scenerii": the ATS 2009 sceneries; here only the download of the mini tram pictures.
  TaShSelect = named(new QWidget(PageControl), "TaShSelect");
  auto* select = new QVBoxLayout(TaShSelect);
  ButtonMini = named(new QPushButton(Q("Pobierz obrazki mini tramwajów"_cp.data()), TaShSelect), "ButtonMini");
  ButtonMini->hide();
  select->addWidget(ButtonMini);
  select->addStretch(1);
  PageControl->addTab(TaShSelect, Q("Wybór scenerii"_cp.data()));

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
  FitWindowToScreen(this, QSize(800, 580));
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
  }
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

void TF_ATS::Button2Click() { OpenEditor(); }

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
