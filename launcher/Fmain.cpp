#include "launcher/Fmain.h"
#include "launcher/Login.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "common/Files.h"
#include "launcher/Fmainsetup.h"
#include "launcher/Fsplash.h"
#include "launcher/Globals.h"
#include "launcher/QtColours.h"
#include "launcher/Webservice.h"
#include "platform/Asker.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symscenery.h"

namespace fs = std::filesystem;

TFMain* FMain = nullptr;

namespace {

QString T(const char* text1250) { return plat::QStringFromCp1250(text1250); }
QString T(const std::string& text1250) { return plat::QStringFromCp1250(text1250); }

QWidget* AddTab(QTabWidget* pages, const char* name, const char* caption) {
  auto* tab = new QWidget(pages);
  tab->setObjectName(name);
  pages->addTab(tab, T(caption));
  return tab;
}

// The description shown before a scenery is chosen; line 4 carries the version.
const char* const kDescription[] = {
    "Varnolet - starter symulatora Torvida VK45-424",
    "",
    "Wybierz sceneri\xEA z listy po lewej, a potem sk\xB3\x61\x64 do jazdy.",
    "",
    "Wersja",
    "",
    "Ustawienia symulatora s\xB9 na zak\xB3\x61\x64\x63\x65 \"Ustawienia\".",
};

}  // namespace

bool LauncherLoginComplete() {
  return FMain && FMain->EPass->text().size() == 32 && !FMain->EUser->text().isEmpty();
}

TFMain::TFMain(QWidget* parent) : QMainWindow(parent) {
  FMain = this;
  setObjectName("FMain");
  setAttribute(Qt::WA_DeleteOnClose);
  // 1-3. The form; the tab handlers stay quiet until the first show is over.
  BuildForm();
  LanguageCode = "pl";
  CurrentScenery = nullptr;
  HelperScenery = new SymScenery(nullptr, "scenery\\");
  HelperScenery->BuildIndex();
  ControlsUpdating = true;
  if (FProgress) FProgress->SetJobHost(this);

  // 4. First tabs.
  PageControl1->setCurrentWidget(TabShWczyta);
  PageControl2->setCurrentWidget(TabShLicTorvida);

  // 5. Check boxes from [TORVIDA].
  ChBoClose->setChecked(IniInt("TORVIDA", "autoclose", 0) != 0);
  ChBoMini->setChecked(IniInt("TORVIDA", "mini", 0) != 0);
  ChBoOpis->setChecked(IniInt("TORVIDA", "startinfo", 1) != 0);
  CheckBoxTemp->setChecked(IniInt("TORVIDA", "$.scn", 1) > 0);
  ChBoE3dAlways->setChecked(IniInt("TORVIDA", "e3dalways", 0) > 0);

  // 6. User level.
  if (UserMode < 0) {
    ComboBoxTryb->clear();
    for (const char* m : {"stanowisko symulatora", "stanowisko instruktora", "serwisowanie stanowiska"})
      ComboBoxTryb->addItem(T(m));
    ComboBoxTryb->setProperty("Tag", -1);
    ComboBoxTryb->setCurrentIndex(std::min(-1 - UserMode, 2));
  } else {
    ComboBoxTryb->setCurrentIndex(UserMode);
  }

  // 7-9. Scenery folder, the simulator's own settings once, the texture extension.
  ListFolder = "scenery\\";
  if (ProgramIni) ImportSimulatorIni(*ProgramIni);
  TextureExtension = plat::UpperCase1250(IniText("TORVIDA", "defaultext", "DDS"));

  // 10. The program's data folder; an old installer's batch file is never run, only removed.
  const plat::RootPath& root = plat::Root();
  std::error_code ec;
  if (!root.Exists("varnolet")) fs::create_directories(root.ResolveUser("varnolet"), ec);
  if (auto bat = root.Resolve(InstallBatchName); bat && fs::is_regular_file(*bat, ec)) fs::remove(*bat, ec);

  // 11-12. Caption and the version line of the description.
  setWindowTitle(T("Wybierz sceneri\xEA :: Torvida VK45-424 :: Varnolet " + ProgramVersion));
  QStringList lines;
  for (const char* l : kDescription) lines << T(l);
  if (lines.size() > 4) lines[4] = T("Wersja " + ProgramVersion);
  RichEDescr->setPlainText(lines.join('\n'));

  // 13-16. Upgrades, purpose, the default executable's section, thumbnails folder.
  if (ProgramIni) {
    RunVersionUpgrades(*ProgramIni);
    if (ProgramIni->ReadString("VARNOLET", "purpose", "") != "vk45") ProgramIni->WriteString("VARNOLET", "purpose", "vk45");
    if (ProgramIni->SectionExists("VK45.EXE")) ProgramIni->EraseSection("VK45.EXE");
  }
  ForceDirs(root.ResolveUser("textures\\mini\\"), true);

  // 17. Help.
  BuHelp->setVisible(root.Exists("readme.html"));

  // 19-20. Colours; leftovers of an old update.
  ApplyStartColourScheme();
  RemoveOldUpdateLeftovers();
  resize(900, 640);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TFMain::~TFMain() {
  if (FProgress) FProgress->SetJobHost(nullptr);
  CurrentScenery = nullptr;
  delete HelperScenery;
  HelperScenery = nullptr;
  ProgramIni.reset();
  if (FMain == this) FMain = nullptr;
}

void TFMain::BuildForm() {
  auto* central = new QWidget(this);
  central->setObjectName("PanelMain");
  setCentralWidget(central);
  auto* mainLayout = new QVBoxLayout(central);
  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName("PageControl1");
  mainLayout->addWidget(PageControl1);

  TabShWczyta = AddTab(PageControl1, "TabShWczyta", "Wczytanie");
  TabShTrains = AddTab(PageControl1, "TabShTrains", "Sk\xB3\x61\x64y");
  TabShStru = AddTab(PageControl1, "TabShStru", "Struktura");
  TabShDebugger = AddTab(PageControl1, "TabShDebugger", "Debugger");
  TabShLFil = AddTab(PageControl1, "TabShLFil", "Pliki wg typu");
  TabShTD2 = AddTab(PageControl1, "TabShTD2", "TD2");
  TabShDyn = AddTab(PageControl1, "TabShDyn", "Tabor posiadany");
  TabShDD = AddTab(PageControl1, "TabShDD", "Dynamic.dat");
  TabShModels = AddTab(PageControl1, "TabShModels", "Modele");
  TabShPacks = AddTab(PageControl1, "TabShPacks", "Paczki");
  TabShSet = AddTab(PageControl1, "TabShSet", "Ustawienia");
  TabShInfo = AddTab(PageControl1, "TabShInfo", "Informacje");

  // First tab: scenery list and description on the left, train sets and commands on the right.
  auto* first = new QHBoxLayout(TabShWczyta);
  GroupBoxSc = new QGroupBox(T("Wybierz sceneri\xEA"), TabShWczyta);
  auto* scLayout = new QVBoxLayout(GroupBoxSc);
  ListBoxSc = new QListWidget(GroupBoxSc);
  ListBoxSc->setObjectName("ListBoxSc");
  RichEDescr = new QTextEdit(GroupBoxSc);
  RichEDescr->setObjectName("RichEDescr");
  RichEDescr->setReadOnly(true);
  scLayout->addWidget(ListBoxSc, 3);
  scLayout->addWidget(RichEDescr, 2);
  first->addWidget(GroupBoxSc, 1);

  auto* right = new QVBoxLayout();
  GroupBoxSk = new QGroupBox(T("Wybierz sk\xB3\x61\x64 do jazdy"), TabShWczyta);
  auto* skLayout = new QVBoxLayout(GroupBoxSk);
  ListBoxSk = new QListWidget(GroupBoxSk);
  ListBoxSk->setObjectName("ListBoxSk");
  skLayout->addWidget(ListBoxSk);
  right->addWidget(GroupBoxSk, 1);
  auto button = [&](QPushButton*& b, const char* name, const char* caption) {
    b = new QPushButton(T(caption), TabShWczyta);
    b->setObjectName(name);
    right->addWidget(b);
  };
  button(ButtonStart, "ButtonStart", "Uruchom symulator");
  button(BuTrainSet, "BuTrainSet", "Popraw pojazdy");
  button(BuEditor, "BuEditor", "Edytor scenerii");
  button(BuFServer, "BuFServer", "Otw\xF3rz serwer ruchu");
  button(BuMulti, "BuMulti", "Multiplayer");
  button(BuHelp, "BuHelp", "Informacje i pomoc");
  button(BuFile1, "BuFile1", "Strona scenerii");
  button(ButtonQuit, "ButtonQuit", "Wyj\x9C\x63ie");
  QFont bold = ButtonStart->font();
  bold.setBold(true);
  ButtonStart->setFont(bold);
  ButtonStart->setEnabled(false);  // needs a scenery and a train set
  BuTrainSet->setVisible(false);
  BuFile1->setVisible(false);
  BuMulti->setEnabled(false);
  first->addLayout(right, 1);

  auto* struLayout = new QVBoxLayout(TabShStru);
  TreeViewF = new QTreeWidget(TabShStru);
  TreeViewF->setObjectName("TreeViewF");
  TreeViewF->setHeaderHidden(true);
  struLayout->addWidget(TreeViewF);

  auto* modelsLayout = new QVBoxLayout(TabShModels);
  MeDelE3d = new QPlainTextEdit(TabShModels);
  MeDelE3d->setObjectName("MeDelE3d");
  modelsLayout->addWidget(new QLabel(T("Modele, kt\xF3rych pliki E3D s\xB9 usuwane, gdy T3D jest nowszy:"), TabShModels));
  modelsLayout->addWidget(MeDelE3d);

  // Settings tab.
  auto* setLayout = new QGridLayout(TabShSet);
  auto* program = new QGroupBox(T("Ustawienia programu"), TabShSet);
  auto* form = new QFormLayout(program);
  ComboBoxTryb = new QComboBox(program);
  ComboBoxTryb->setObjectName("ComboBoxTryb");
  for (const char* m : {"prosty - dla pocz\xB9tkuj\xB9\x63ych", "normalny - dla zaawansowanych",
                        "specjalny - dla trasopisarzy", "ekstremalny - dla mageek\xF3w"})
    ComboBoxTryb->addItem(T(m));
  ComboBoxTryb->setProperty("Tag", 0);
  form->addRow(T("Tryb pracy"), ComboBoxTryb);
  LabelLang = new QLabel(T("Wyb\xF3r j\xEAzyka"), program);
  CoBoLang = new QComboBox(program);
  CoBoLang->setObjectName("CoBoLang");
  form->addRow(LabelLang, CoBoLang);
  LabelColors = new QLabel(T("Kolorystyka"), program);
  CoBoColors = new QComboBox(program);
  CoBoColors->setObjectName("CoBoColors");
  for (const char* c : {"VARNOLET.INI", "Windows", "Torvida 2004", "Torvida 2009"}) CoBoColors->addItem(T(c));
  form->addRow(LabelColors, CoBoColors);
  ChBoOpis = new QCheckBox(T("Opis sterowania"), program);
  ChBoClose = new QCheckBox(T("Zamknij ten program po uruchomieniu symulatora"), program);
  ChBoMini = new QCheckBox(T("Du\xBF\x65 obrazki mini"), program);
  CheckBoxTemp = new QCheckBox(T("Zapis pliku tymczasowego"), program);
  ChBoE3dAlways = new QCheckBox(T("Zawsze usuwaj nieaktualne pliki E3D"), program);
  for (QCheckBox* b : {ChBoOpis, ChBoClose, ChBoMini, CheckBoxTemp, ChBoE3dAlways}) form->addRow(b);
  setLayout->addWidget(program, 0, 0);

  auto* server = GroupBoxServer = new QGroupBox(T("Ustawienia komunikacji z serwerem paczek"), TabShSet);
  auto* serverForm = new QFormLayout(server);
  CoBoServer = new QComboBox(server);
  CoBoServer->setObjectName("CoBoServer");
  EUser = new QLineEdit(server);
  EUser->setObjectName("EUser");
  EPass = new QLineEdit(server);
  EPass->setObjectName("EPass");
  EPass->setEchoMode(QLineEdit::Password);
  serverForm->addRow(T("Serwer"), CoBoServer);
  serverForm->addRow(T("U\xBFytkownik"), EUser);
  serverForm->addRow(T("Has\xB3o"), EPass);
  setLayout->addWidget(server, 0, 1);

  auto* cat = GroupBoxCat = new QGroupBox(T("Katalogi lokalne do poszukiwania paczek"), TabShSet);
  auto* catLayout = new QVBoxLayout(cat);
  LiBoCat = new QListWidget(cat);
  LiBoCat->setObjectName("LiBoCat");
  LiBoCat->setProperty("Tag", 0);
  catLayout->addWidget(LiBoCat);
  setLayout->addWidget(cat, 1, 1);

  auto* weather = GroupBoxWeather = new QGroupBox(T("Pogoda dla tymczasowego pliku scenerii"), TabShSet);
  auto* weatherLayout = new QFormLayout(weather);
  CoBoSky = new QComboBox(weather);
  CoBoSky->setObjectName("CoBoSky");
  weatherLayout->addRow(T("Niebo"), CoBoSky);
  setLayout->addWidget(weather, 1, 0);

  auto* infoLayout = new QVBoxLayout(TabShInfo);
  PageControl2 = new QTabWidget(TabShInfo);
  PageControl2->setObjectName("PageControl2");
  TabShLicTorvida = AddTab(PageControl2, "TabShLicTorvida", "Licencja");
  auto* licLayout = new QVBoxLayout(TabShLicTorvida);
  RichEditLic = new QTextEdit(TabShLicTorvida);
  RichEditLic->setObjectName("RichEditLic");
  RichEditLic->setReadOnly(true);
  licLayout->addWidget(RichEditLic);
  infoLayout->addWidget(PageControl2);

  connect(ButtonQuit, &QPushButton::clicked, this, &TFMain::ButtonQuitClick);
  connect(BuEditor, &QPushButton::clicked, this, &TFMain::BuEditorClick);
  connect(BuFServer, &QPushButton::clicked, this, &TFMain::BuFServerClick);
  connect(CoBoColors, &QComboBox::activated, this, [this] { CoBoColorsChange(); });
  connect(ChBoClose, &QCheckBox::toggled, this, [this](bool on) { StoreTorvidaFlag("autoclose", on); });
  connect(ChBoMini, &QCheckBox::toggled, this, [this](bool on) { StoreTorvidaFlag("mini", on); });
  connect(ChBoOpis, &QCheckBox::toggled, this, [this](bool on) { StoreTorvidaFlag("startinfo", on); });
  connect(CheckBoxTemp, &QCheckBox::toggled, this, [this](bool on) { StoreTorvidaFlag("$.scn", on); });
  connect(ChBoE3dAlways, &QCheckBox::toggled, this, [this](bool on) { StoreTorvidaFlag("e3dalways", on); });
  connect(EUser, &QLineEdit::textEdited, this, [this] { LoginChanged = true; });
  connect(EPass, &QLineEdit::textEdited, this, [this] { LoginChanged = true; });
}

namespace {

// What the user changed and could not be saved is told, never passed over as saved.
void ReportUnsavedSettings() {
  plat::ShowMessage("Nie mo\xBFna zapisa\xE6 ustawie\xF1 w VARNOLET.INI: " + ProgramIni->LastError(), "Varnolet",
                    plat::AskIcon::Error);
}

}  // namespace

void TFMain::StoreTorvidaFlag(const char* key, bool on) {
  if (ControlsUpdating || !ProgramIni) return;
  if (!ProgramIni->WriteString("TORVIDA", key, on ? "1" : "0")) ReportUnsavedSettings();
}

void TFMain::ApplyStartColourScheme() {
  CoBoColors->setCurrentIndex(0);
  CoBoColorsChange();
  bool apply = false;
  int index = InitialColourScheme(ProgramColours, apply);
  CoBoColors->setCurrentIndex(index);
  if (apply) {
    CoBoColorsChange();
    ApplyColours();
  }
}

void TFMain::CoBoColorsChange() {
  int index = CoBoColors->currentIndex();
  if (index < 0) return;
  SchemeColours(index, ProgramIni.get(), ProgramColours);
  ApplyColours();
  if (!ProgramIni) return;
  for (int i = 0; i < 4; ++i)
    ProgramIni->WriteString("VARNOLET", "color" + std::to_string(i), ColourText(ProgramColours[i]));
}

void TFMain::ApplyColours() {
  SetBackground(centralWidget(), ProgramColours[0]);
  for (QWidget* tab : {TabShWczyta, TabShTrains, TabShStru, TabShDebugger, TabShLFil, TabShTD2, TabShDyn, TabShDD,
                       TabShModels, TabShPacks, TabShSet, TabShInfo})
    SetBackground(tab, ProgramColours[0]);
  for (QWidget* list : std::initializer_list<QWidget*>{ListBoxSc, ListBoxSk, TreeViewF, LiBoCat, MeDelE3d})
    SetBackground(list, ProgramColours[1]);
  SetBackground(RichEDescr, ProgramColours[2]);
  SetBackground(RichEditLic, ProgramColours[2]);
}

void TFMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_ && !event->spontaneous()) {
    shown_ = true;
    FormShow();
  }
}

bool TFMain::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QMainWindow::event(e);
}

void TFMain::FormShow() {
  ControlsUpdating = true;
  // 2-5. Language: the selector lists the languages that have a file; Polish is built in.
  std::string code = ProgramIni ? StartLanguageCode(*ProgramIni) : "pl";
  CoBoLang->clear();
  for (const std::string& lang : AvailableLanguages()) CoBoLang->addItem(T(lang));
  for (int i = 0; i < CoBoLang->count(); ++i)
    if (plat::Cp1250FromQString(CoBoLang->itemText(i)).substr(0, 2) == code) {
      CoBoLang->setCurrentIndex(i);
      break;
    }
  // 6. The first application of the user mode for an unloaded scenery runs in full.
  SceneryLoaded = true;
  // 8. Custom colours of the colour dialog.
  customColourTexts_.clear();
  for (int i = 0; i < QColorDialog::customCount(); ++i) {
    std::string name = std::string("Color") + static_cast<char>('A' + i);
    std::string text = IniText("COLOR", name.c_str(), "FFFFFFFF");
    customColourTexts_.push_back(text);
    auto v = plat::IniTextToInteger("$" + text);
    if (v && *v >= 0 && *v <= 0xFFFFFF) QColorDialog::setCustomColor(i, ToQColor(static_cast<uint32_t>(*v)));
  }
  // 10. Skies and the obsolete sky key.
  CoBoSky->clear();
  if (ProgramIni) {
    for (const std::string& line : ProgramIni->ReadSectionValues("SKY")) CoBoSky->addItem(T(line));
    if (ProgramIni->ValueExists("TORVIDA", "setsky")) ProgramIni->DeleteKey("TORVIDA", "setsky");
  }
  // 11. Server login of the chosen server.
  std::string serverSection = plat::Cp1250FromQString(CoBoServer->currentText());
  if (!serverSection.empty()) {
    EUser->setText(T(IniText(serverSection.c_str(), "user", "")));
    EPass->setText(T(ReadServerKey(serverSection)));
  }
  // 12. Catalogue folders.
  LiBoCat->clear();
  if (ProgramIni)
    for (const std::string& d : LoadCatalogueDirs(*ProgramIni)) LiBoCat->addItem(T(d));
  LiBoCat->setProperty("Tag", 0);
  // 13. The scenery list (its refill shows the window for an unloaded scenery).
  ListBoxScFill();
  ControlsUpdating = false;
  // 17. One-shot repairs of known simulator files.
  RepairKnownFiles();
  // 19. The E3D deletion list.
  MeDelE3d->clear();
  if (ProgramIni) {
    QStringList lines;
    for (const std::string& key : ProgramIni->ReadSection("T3D"))
      lines << T(ProgramIni->ValueExists("T3D", key) ? ProgramIni->ReadString("T3D", key, "") : key);
    MeDelE3d->setPlainText(lines.join('\n'));
  }
}

void TFMain::ListBoxScFill() {
  ListBoxSc->clear();
  SceneryListStale = false;
  auto folder = plat::Root().Resolve(ListFolder);
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return;
  std::string ext = ListPattern.size() > 1 ? ListPattern.substr(1) : std::string();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(*folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string name = plat::PathTo1250(entry.path().filename());
    if (!plat::EndsWithNoCase1250(name, ext)) continue;
    if (plat::EqualNoCase1250(ext, ".scn")) name.resize(name.size() - ext.size());
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return plat::CompareNoCase1250(a, b) < 0;
  });
  for (const std::string& n : names) ListBoxSc->addItem(T(n));
  ListBoxSc->setProperty("Tag", -1);
  ApplyUserMode(false);
}

void TFMain::ApplyUserMode(bool loaded) {
  const int u = UserMode;
  const bool L = loaded;
  const bool vehicleDataLoaded = false;  // the vehicle data list comes with the Dynamic.dat tab
  auto tab = [this](QWidget* page, bool visible) { PageControl1->setTabVisible(PageControl1->indexOf(page), visible); };
  tab(TabShStru, L && (u >= 2 || u <= -2));
  tab(TabShDebugger, L && (u >= 2 || u <= -2));
  tab(TabShLFil, L && u >= 2);
  tab(TabShTD2, L && u >= 2);
  tab(TabShTrains, u >= 0);
  tab(TabShDD, u >= 1 && vehicleDataLoaded);
  tab(TabShModels, u >= 2);
  tab(TabShPacks, u >= 2);
  tab(TabShDyn, u != -1);
  BuEditor->setVisible(u != -1 && u != -2);
  BuFServer->setVisible(u >= 1 || u <= -2);
  BuMulti->setVisible(L && u != 0);
  BuTrainSet->setVisible(false);
  ButtonStart->setVisible(SceneryMode);
  ButtonStart->setEnabled(false);
  if (!L && L != SceneryLoaded) {
    ListBoxSk->clear();
    if (CurrentScenery) CurrentScenery->Clear();
    TreeViewF->clear();
  }
  SceneryLoaded = L;
  const bool notSimulatorStation = u != -1;
  ChBoClose->setVisible(notSimulatorStation);
  ChBoMini->setVisible(notSimulatorStation);
  LabelLang->setVisible(notSimulatorStation);
  CoBoLang->setVisible(notSimulatorStation);
  CheckBoxTemp->setVisible(notSimulatorStation);
  const bool a = u >= 1 || u <= -3;
  for (QWidget* w : std::initializer_list<QWidget*>{LabelColors, CoBoColors, ChBoOpis, GroupBoxServer, GroupBoxCat,
                                                    GroupBoxWeather})
    w->setVisible(a);
  if (u == -1) CheckBoxTemp->setChecked(false);
}

void TFMain::FormActivate() {
  StockRescanPending = false;
  if (SceneryListStale) ListBoxScFill();
}

void TFMain::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TFMain::FormClose() {
  // 1. Transfers of the web-service client stop with the launcher.
  if (WebServiceClient* client = WebClient()) client->AbortTransfers();
  // 2. The chosen scenery's statements go with the launcher.
  if (CurrentScenery) CurrentScenery->Clear();
  if (ProgramIni) {
    bool saved = true;
    // 3. Custom colours that the user changed in the colour dialog.
    for (int i = 0; i < QColorDialog::customCount() && i < static_cast<int>(customColourTexts_.size()); ++i) {
      QColor c = QColorDialog::customColor(i);
      std::string text = customColourTexts_[i];
      auto v = plat::IniTextToInteger("$" + text);
      if (!v || *v < 0 || *v > 0xFFFFFF || ToQColor(static_cast<uint32_t>(*v)) != c) {
        if (c == QColor(Qt::white) && text == "FFFFFFFF") continue;  // never chosen
        char buf[16];
        std::snprintf(buf, sizeof buf, "%06X", (c.blue() << 16) | (c.green() << 8) | c.red());
        text = buf;
      }
      std::string name = std::string("Color") + static_cast<char>('A' + i);
      if (ProgramIni->ReadString("COLOR", name, "FFFFFFFF") != text) saved &= ProgramIni->WriteString("COLOR", name, text);
    }
    // 4. The web-service login, when the user edited it.
    std::string serverSection = plat::Cp1250FromQString(CoBoServer->currentText());
    if (LoginChanged && !serverSection.empty()) {
      saved &= ProgramIni->WriteString(serverSection, "user", plat::Cp1250FromQString(EUser->text()));
      saved &= WriteServerKey(serverSection, plat::Cp1250FromQString(EPass->text()));
    }
    // 5. Catalogue folders, when the list was changed.
    if (LiBoCat->property("Tag").toInt() != 0) {
      saved &= ProgramIni->EraseSection("DIRS");
      for (int i = 0; i < LiBoCat->count(); ++i)
        saved &= ProgramIni->WriteString("DIRS", plat::Cp1250FromQString(LiBoCat->item(i)->text()), "1");
      SaveCatalogueDirs();
    }
    if (!saved) ReportUnsavedSettings();
  }
  // 8. The launcher is the last face: closing it ends the program.
  if (FSplash) FSplash->close();
}

void TFMain::SaveCatalogueDirs() {
  std::vector<std::string> dirs;
  for (int i = 0; i < LiBoCat->count(); ++i) dirs.push_back(plat::Cp1250FromQString(LiBoCat->item(i)->text()));
  ::SaveCatalogueDirs(dirs);
}

void TFMain::ButtonQuitClick() { close(); }

void TFMain::BuEditorClick() { OpenEditor(); }

void TFMain::BuFServerClick() { OpenServerWindow(); }

void TFMain::RunJob() {
  SymScenery* scenery = CurrentScenery;
  switch (JobCode) {
    case 0:
      if (scenery) scenery->Load(true);
      break;
    case 1:
    case 2:
      if (scenery) scenery->ExpandIncludes(JobCode == 2 ? 1 : 0);
      break;
    case 3:
      // The structure tree is filled by the scenery tools' tree builder when it is wired in.
      NodesAdded.store(0);
      TreeBuilt.store(1);
      break;
    default:
      break;
  }
}

void TFMain::ReadJobProgress(int32_t counters[8]) {
  SymScenery* scenery = CurrentScenery;
  switch (JobCode) {
    case 0:
    case 1:
    case 2:
      if (scenery) {
        counters[0] = scenery->Progress(JobCode == 0 ? 0 : 1);
        if (JobCode != 0) counters[1] = scenery->Progress(2);
      }
      counters[2] = 0;
      counters[3] = 0;
      break;
    case 3: {
      int64_t items = scenery ? scenery->ItemCount() : 0;
      counters[2] = items ? static_cast<int32_t>(NodesAdded.load() * 1000LL / items) : 0;
      break;
    }
    case 4: {
      SymList* tracks = scenery ? scenery->List(symtype::Track) : nullptr;
      int64_t n = tracks ? tracks->Count() : 0;
      counters[3] = static_cast<int32_t>(n);
      if (n != 0) {
        int64_t k = JoinOuter.load(), j = JoinInner.load();
        counters[3] = static_cast<int32_t>(((n - k / 2) * static_cast<double>(k) + j) * 2000.0 / n / n);
      }
      break;
    }
    default:
      break;
  }
}
