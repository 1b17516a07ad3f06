#include "launcher/Fmain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "common/Files.h"
#include "common/Funkcje.h"
#include "launcher/Fmainmodels.h"
#include "launcher/Fmainsetup.h"
#include "launcher/Fsplash.h"
#include "launcher/Fstart.h"
#include "launcher/Scenerylist.h"
#include "launcher/Tracktools.h"
#include "launcher/Weather.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Structuretree.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrainset.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "shell/Usermode.h"
#include "shell/Language.h"
#include "shell/Login.h"
#include "shell/Picture.h"
#include "shell/QtColours.h"
#include "shell/Screenfit.h"
#include "shell/Unsavedwork.h"
#include "shell/Webservice.h"
#include "stock/Dynamics.h"
#include "stock/Symdynam.h"
#include "stock/Thumbnails.h"

namespace fs = std::filesystem;

TFMain* FMain = nullptr;

namespace {

QString T(std::string_view text1250) { return plat::QStringFromCp1250(text1250); }

QWidget* AddTab(QTabWidget* pages, const char* name, std::string_view caption) {
  auto* tab = new QWidget(pages);
  tab->setObjectName(name);
  pages->addTab(tab, T(caption));
  return tab;
}

// The description shown before a scenery is chosen; line 4 carries the version.
// The welcome shown while no scenery is chosen: the keys of its lines in the message texts ("" for
// an empty line); the version follows "version".
const char* const kWelcomeLines[] = {"welcome", "", "welcomechoose", "", "version", "", "welcomeset"};

}  // namespace

namespace {

// Controls whose captions are data or fixed codes: a language file never gets them.
std::vector<std::string> LanguageSkipList() {
  static const char* const kNames[] = {"BuDdUpper",    "BuFClient",  "BuLoadCopy", "BuPoj3",
                                       "BuPoj55",      "ButtonCTR",  "ButtonINC",  "ButtonSCM",
                                       "ButtonSCN",    "ChBoModel0", "ChBoModel1",
                                       "ChBoModel2",   "ChBoModel3", "ChBoModel4", "ChBoModel5",
                                       "ChBoModel6",   "ChBoModel7", "ChBoModel8", "ChBoModel9",
                                       "ChBoModelA",   "ChBoSky",    "ChBoTime",   "ChBoWrak",
                                       "LaConnection", "LaDDCount",  "LaLoadUnit", "LaMultisamplingIle",
                                       "LaSkModel",    "LStruLinia", "LStruPlik",  "Lt3dMaxD",
                                       "Lt3dMinD",     "Lt3dNV",     "Lt3dTex",
                                       "RaBuPojW",     "TabShDD",    "TabShSPT",   "TabShTxt",
                                       // Named after the files they work on.
                                       "Button16",     "Button17"};
  std::vector<std::string> list;
  for (const char* n : kNames) list.push_back(std::string("FMain.") + n);
  return list;
}

// Longest texts of the chosen scenery's header that the window shows: a damaged file may hold
// megabytes of "$d" lines.
constexpr size_t kMaxDescription = 100000;
constexpr size_t kMaxTitle = 200;

// Lets an item view handle a key press or a mouse release of the user's whole (its click signals,
// a question they ask, a key passed on to the window), then runs `after` when the press moved the
// view's current row (a key that moves nothing, or the row the view makes current on taking the
// focus, chooses nothing).
class ListMoveWatch : public QObject {
 public:
  ListMoveWatch(QObject* parent, std::function<void()> after) : QObject(parent), after_(std::move(after)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (inside_) return false;
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (!view && watched) view = qobject_cast<QAbstractItemView*>(watched->parent());
    if (!view) return false;
    const int row = view->currentIndex().row();
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      if (pressedAt_ < -1) pressedAt_ = row;  // the row before the press, for its release
      return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonRelease) return false;
    int before = row;
    if (event->type() == QEvent::MouseButtonRelease) {
      before = pressedAt_ < -1 ? row : pressedAt_;
      pressedAt_ = -2;
    }
    inside_ = true;
    QCoreApplication::sendEvent(watched, event);
    inside_ = false;
    if (view->currentIndex().row() != before) after_();
    return true;
  }

 private:
  std::function<void()> after_;
  bool inside_ = false;
  int pressedAt_ = -2;  // none
};

}  // namespace

TFMain::TFMain(QWidget* parent) : QMainWindow(parent) {
  FMain = this;
  setObjectName("FMain");
  setAttribute(Qt::WA_DeleteOnClose);
  // 1-3. The form; the tab handlers stay quiet until the first show is over.
  BuildForm();
  // What the controls show as built is what the language file gets, whatever they show later.
  RememberDesignedTexts(this);
  LanguageCode = "pl";
  CurrentScenery = nullptr;
  WeatherWatch = std::make_unique<SceneryWatch>([this] { ForgetSceneryWeather(); });
  TemplateWatch = std::make_unique<SceneryWatch>([this] { ForgetTemplateFiles(); });
  ResultWatch = std::make_unique<SceneryWatch>([this] { ForgetSceneryResult(); });
  ExportWatch = std::make_unique<SceneryWatch>([this] { ExportedStore.clear(); });
  HelperScenery = new SymScenery(nullptr, "scenery\\");
  HelperScenery->BuildIndex();
  RegisterStockFiles();
  CurrentDynamicInfo = new DynamicInfo();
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
  ESetMaxShow->setText(T(IniText("VARNOLET", "maxshow", "")));

  // 6. User level.
  if (ChosenUserMode() < 0) {
    ComboBoxTryb->clear();
    for (const char* m : {"stanowisko symulatora", "stanowisko instruktora", "serwisowanie stanowiska"})
      ComboBoxTryb->addItem(T(m));
    ComboBoxTryb->setProperty("Tag", -1);
    ComboBoxTryb->setCurrentIndex(std::min(-1 - ChosenUserMode(), 2));
  } else {
    ComboBoxTryb->setCurrentIndex(ChosenUserMode());
  }

  // 7-9. Scenery folder, the simulator's own settings once, the texture extension.
  ListFolder = "scenery\\";
  if (ProgramIni) ImportSimulatorIni(*ProgramIni);
  TextureExtension = plat::UpperCase1250(IniText("TORVIDA", "defaultext", "DDS"));

  // 10. The program's data folder; an old installer's batch file is never run, only removed.
  const plat::RootPath& root = plat::Root();
  std::error_code ec;
  if (!root.Exists("varnolet")) plat::MakeFolders(root.ResolveUser("varnolet"), ec);
  if (auto bat = root.Resolve(InstallBatchName); bat && fs::is_regular_file(*bat, ec))
    plat::RemoveInsideRoot(*bat, ec);

  // 11-12. Caption and the version line of the description, from the window's messages.
  LiBoFMain = DefaultMessageTexts();
  ShowWelcome();

  // 13-16. Upgrades, purpose, the default executable's section, thumbnails folder.
  if (ProgramIni) {
    RunVersionUpgrades(*ProgramIni);
    if (ProgramIni->ReadString("VARNOLET", "purpose", "") != "vk45")
      ProgramIni->WriteString("VARNOLET", "purpose", "vk45");
    if (ProgramIni->SectionExists("VK45.EXE")) ProgramIni->EraseSection("VK45.EXE");
  }
  ForceDirs(root.ResolveUser("textures\\mini\\"), true);

  // 17. Help.
  BuHelp->setVisible(root.Exists("readme.html"));

  // 19-20. Colours; leftovers of an old update.
  ApplyStartColourScheme();
  RemoveOldUpdateLeftovers();
  // 21. Messages of the window (set above for the caption).
  LiBoLangSkip = LanguageSkipList();
  // What a grey button waits for, in its tip while it is grey.
  const std::pair<QWidget*, std::string_view> greyReasons[] = {
      {ButtonStart, "Czynne po wybraniu scenerii i składu."_cp},
      {BuSPT1, "Czynne z wybraną scenerią; po połączeniu torów znów po zmianie tolerancji."_cp},
      {Button26, "Czynne po wybraniu scenerii."_cp},
      {BuEditItem, "Czynne po wybraniu scenerii."_cp},
      {BuPobierz, "Czynne, gdy wybrana sceneria ma brakujące pliki."_cp},
      {BuMeteoSave, "Czynne po wpisaniu nazwy pogody, której nie ma jeszcze na liście."_cp},
      {BuMeteoDel, "Czynne po wybraniu zapisanej pogody."_cp},
      {BuCatDel, "Czynne po wybraniu folderu z listy."_cp},
      {BuPackSend, "Czynne z loginem i kluczem wpisanymi na zakładce \"Ustawienia\"."_cp},
      {BuTexPut, "Czynne z loginem i kluczem wpisanymi na zakładce \"Ustawienia\"."_cp},
      {BuTexSave, "Czynne po zmianie opisów tekstur."_cp},
      {BuDdUp, "Czynne po wybraniu wpisu, który można przesunąć w górę."_cp},
      {BuDdDown, "Czynne po wybraniu wpisu, który można przesunąć w dół."_cp},
      {Button25, "Przeliczanie plików nie jest jeszcze dostępne w tym programie."_cp},
      {BuTexRnd, "Czynne po wybraniu składu z listy."_cp},
  };
  for (const auto& [control, reason] : greyReasons) SetGreyReason(control, reason);
  FitWindowToScreen(this, QSize(900, 640));
  RegisterFace();
}

void TFMain::RegisterFace() {
  // What the other faces ask of the launcher, through the face registry while this window lives.
  FaceWindows& faces = Faces();
  faces.joinTracks = [this](double tolerance) { JoinTracks(tolerance); };
  faces.launcherWindow = [this]() -> QWidget* { return this; };
  faces.launcherText = [this](const std::string& key) { return MessageText(key); };
  faces.launcherLogin = [this] {
    return std::make_pair(plat::Cp1250FromQString(EUser->text()), plat::Cp1250FromQString(EPass->text()));
  };
  faces.newLoginKey = [this](const std::string& key) {
    EPass->setText(plat::QStringFromCp1250(key).trimmed());
    // The old key is void now: the new one is stored when the launcher closes.
    LoginChanged = true;
  };
  faces.packInfo = [this](const std::string& reply) { AddFilesText(reply); };
  faces.mergeTextureDescriptions = [this](const std::string& folder, std::vector<std::string>& list,
                                          const std::vector<std::string>& downloaded) {
    MergeTextureDescriptions(folder, list, downloaded);
  };
}

TFMain::~TFMain() {
  if (FMain == this) {
    FaceWindows& faces = Faces();
    faces.joinTracks = nullptr;
    faces.launcherWindow = nullptr;
    faces.launcherText = nullptr;
    faces.launcherLogin = nullptr;
    faces.newLoginKey = nullptr;
    faces.packInfo = nullptr;
    faces.mergeTextureDescriptions = nullptr;
  }
  if (FProgress) FProgress->SetJobHost(nullptr);
  WeatherWatch.reset();
  TemplateWatch.reset();
  StructureWatch.reset();
  ResultWatch.reset();
  ExportWatch.reset();
  FreeStoredSets();
  DestroySceneryChain();
  replacementTexts_.clear();
  delete minis_;
  delete FStart;
  CurrentScenery = nullptr;
  delete CurrentDynamicInfo;
  CurrentDynamicInfo = nullptr;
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
  TabShTrains = AddTab(PageControl1, "TabShTrains", "Składy"_cp);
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

  // First tab: the scenery list, the chosen scenery's picture, description and links, then the
  // train sets and the commands.
  auto* first = new QHBoxLayout(TabShWczyta);
  GroupBoxSc = new QGroupBox(T("Wybierz scenerię"_cp), TabShWczyta);
  GroupBoxSc->setObjectName("GroupBoxSc");
  auto* scLayout = new QVBoxLayout(GroupBoxSc);
  auto* patterns = new QHBoxLayout();
  auto pattern = [&](QPushButton*& b, const char* name, int tag) {
    b = new QPushButton(QString::fromLatin1(name + 6), GroupBoxSc);
    b->setObjectName(name);
    b->setProperty("Tag", tag);
    patterns->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, tag] { ButtonFTClick(tag); });
  };
  pattern(ButtonSCN, "ButtonSCN", 0);
  pattern(ButtonSCM, "ButtonSCM", 1);
  pattern(ButtonINC, "ButtonINC", 2);
  pattern(ButtonCTR, "ButtonCTR", 3);
  scLayout->addLayout(patterns);
  ListBoxSc = new QListWidget(GroupBoxSc);
  ListBoxSc->setObjectName("ListBoxSc");
  ListBoxSc->setProperty("Tag", -1);
  scLayout->addWidget(ListBoxSc, 1);
  first->addWidget(GroupBoxSc, 3);

  auto* middle = new QVBoxLayout();
  ImageScn = new QLabel(TabShWczyta);
  ImageScn->setObjectName("ImageScn");
  ImageScn->setScaledContents(true);
  ImageScn->setMinimumSize(160, 100);
  ImageScn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  middle->addWidget(ImageScn, 2);
  RichEDescr = new QTextEdit(TabShWczyta);
  RichEDescr->setObjectName("RichEDescr");
  RichEDescr->setReadOnly(true);
  RichEDescr->setAcceptRichText(false);
  middle->addWidget(RichEDescr, 3);
  // The link buttons lie under the description, the first lowest.
  for (QPushButton** b : {&BuFile3, &BuFile2, &BuFile1}) {
    *b = new QPushButton(TabShWczyta);
    (*b)->setVisible(false);
    middle->addWidget(*b);
    QPushButton* button = *b;
    connect(button, &QPushButton::clicked, this, [this, button] { BuFileClick(button); });
  }
  BuFile1->setObjectName("BuFile1");
  BuFile2->setObjectName("BuFile2");
  BuFile3->setObjectName("BuFile3");
  first->addLayout(middle, 4);

  auto* right = new QVBoxLayout();
  GroupBoxSk = new QGroupBox(T("Wybierz skład do jazdy"_cp), TabShWczyta);
  GroupBoxSk->setObjectName("GroupBoxSk");
  auto* skLayout = new QVBoxLayout(GroupBoxSk);
  ListBoxSk = new QListWidget(GroupBoxSk);
  ListBoxSk->setObjectName("ListBoxSk");
  ListBoxSk->setWordWrap(true);  // a line longer than the list (the note of a scenery without sets)
  skLayout->addWidget(ListBoxSk);
  right->addWidget(GroupBoxSk, 1);
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption) {
    b = new QPushButton(T(caption), TabShWczyta);
    b->setObjectName(name);
    right->addWidget(b);
  };
  button(ButtonStart, "ButtonStart", "Uruchom symulator"_cp);
  button(BuTrainSet, "BuTrainSet", "Popraw pojazdy"_cp);
  button(BuEditor, "BuEditor", "Edytor scenerii"_cp);
  button(BuFServer, "BuFServer", "Otwórz serwer ruchu"_cp);
  button(BuMulti, "BuMulti", "Multiplayer"_cp);
  button(BuHelp, "BuHelp", "Informacje i pomoc"_cp);
  button(ButtonQuit, "ButtonQuit", "Wyjście"_cp);
  BuildMessagePanel(right);
  QFont bold = ButtonStart->font();
  bold.setBold(true);
  ButtonStart->setFont(bold);
  ButtonStart->setEnabled(false);  // needs a scenery and a train set
  BuTrainSet->setVisible(false);
  first->addLayout(right, 3);

  BuildStructurePage();

  // Debugger page: joining the track ends that touch.
  auto* debugLayout = new QVBoxLayout(TabShDebugger);
  auto* tolRow = new QHBoxLayout();
  auto* tolLabel = new QLabel(T("Tolerancja [mm]"_cp), TabShDebugger);
  tolLabel->setObjectName("LabelDebugTol");
  tolRow->addWidget(tolLabel);
  EdiDebugTol = new QLineEdit("1.5", TabShDebugger);
  EdiDebugTol->setObjectName("EdiDebugTol");
  tolRow->addWidget(EdiDebugTol);
  debugLayout->addLayout(tolRow);
  ChBoRollBad = new QCheckBox(T("Ignoruj niezgodne przechyłki"_cp), TabShDebugger);
  ChBoRollBad->setObjectName("ChBoRollBad");
  debugLayout->addWidget(ChBoRollBad);
  BuSPT1 = new QPushButton(T("Połącz tory"_cp), TabShDebugger);
  BuSPT1->setObjectName("BuSPT1");
  BuSPT1->setEnabled(false);
  debugLayout->addWidget(BuSPT1);
  Button3 = new QPushButton(T("Podgląd terenu (edytor SCM)"_cp), TabShDebugger);
  Button3->setObjectName("Button3");
  debugLayout->addWidget(Button3);
  connect(Button3, &QPushButton::clicked, this, &TFMain::Button3Click);
  AddImportButton(debugLayout);
  AddManifestButtons(debugLayout);
  BuildFilesPage();
  SetupDebuggerTools(debugLayout);
  SetupTrackTools();
  SetupTd2Tab();
  SetupChoresPages();
  BuildLogTools();
  BuildTriangleTools();
  ConnectTracksButton = BuSPT1;
  connect(BuSPT1, &QPushButton::clicked, this, [this] { BuSPT1Click(); });
  connect(EdiDebugTol, &QLineEdit::textEdited, this, [this] { EdiDebugTolChange(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TabShDebugger) TabShDebugEnter();
  });

  // The model page holds the tracked-model list and its "Zawsze" box.
  Models = new ModelPage(this, TabShModels);
  MeDelE3d = Models->MeDelE3d;
  ChBoE3dAlways = Models->ChBoE3dAlways;

  // Settings tab. Every control that shows a text carries a name: the language files key by it.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  auto* setLayout = new QGridLayout(TabShSet);
  auto* program = named(new QGroupBox(T("Ustawienia programu"_cp), TabShSet), "GroupBoxProgram");
  auto* form = new QFormLayout(program);
  ComboBoxTryb = named(new QComboBox(program), "ComboBoxTryb");
  for (std::string_view m : {"prosty - dla początkujących"_cp, "normalny - dla zaawansowanych"_cp,
                             "specjalny - dla trasopisarzy"_cp, "ekstremalny - dla mageeków"_cp})
    ComboBoxTryb->addItem(T(m));
  ComboBoxTryb->setProperty("Tag", 0);
  form->addRow(named(new QLabel(T("Tryb pracy"_cp), program), "LabelTryb"), ComboBoxTryb);
  LabelLang = named(new QLabel(T("Wybór języka"_cp), program), "LabelLang");
  CoBoLang = named(new QComboBox(program), "CoBoLang");
  Button12 = named(new QPushButton(T("Zapis pliku językowego"_cp), program), "Button12");
  SetHint(Button12, "Zapisuje teksty tego okna do pliku językowego w folderze download"_cp);
  auto* langRow = new QHBoxLayout();
  langRow->addWidget(CoBoLang, 1);
  langRow->addWidget(Button12);
  form->addRow(LabelLang, langRow);
  LabelColors = named(new QLabel(T("Kolorystyka"_cp), program), "LabelColors");
  CoBoColors = named(new QComboBox(program), "CoBoColors");
  for (std::string_view c : {"VARNOLET.INI"_cp, "Windows"_cp, "Torvida 2004"_cp, "Torvida 2009"_cp})
    CoBoColors->addItem(T(c));
  form->addRow(LabelColors, CoBoColors);
  ChBoOpis = named(new QCheckBox(T("Opis sterowania"_cp), program), "ChBoOpis");
  ChBoClose =
      named(new QCheckBox(T("Zamknij ten program po uruchomieniu symulatora"_cp), program), "ChBoClose");
  ChBoMini = named(new QCheckBox(T("Duże obrazki mini"_cp), program), "ChBoMini");
  CheckBoxTemp = named(new QCheckBox(T("Zapis pliku tymczasowego"_cp), program), "CheckBoxTemp");
  for (QCheckBox* b : {ChBoOpis, ChBoClose, ChBoMini, CheckBoxTemp}) form->addRow(b);
  // The longest entry the page "Struktura" shows as text; kept in [VARNOLET] "maxshow".
  ESetMaxShow = named(new QLineEdit(program), "ESetMaxShow");
  auto* maxShowLabel = named(
      new QLabel(T("Wpisy dłuższe niż ta liczba nie będą wyświetlane. Dotyczy transet i origin."_cp), program),
      "LabelMaxShow");
  maxShowLabel->setWordWrap(true);
  form->addRow(maxShowLabel, ESetMaxShow);
  connect(ESetMaxShow, &QLineEdit::editingFinished, this, [this] {
    const std::string text = plat::Cp1250FromQString(ESetMaxShow->text());
    if (ProgramIni && IniText("VARNOLET", "maxshow", "") != text &&
        !ProgramIni->WriteString("VARNOLET", "maxshow", text))
      plat::ShowMessage(LauncherText("inisave") + " " + ProgramIni->LastError(), "Varnolet",
                        plat::AskIcon::Error);
  });
  setLayout->addWidget(program, 0, 0, 2, 1);  // beside the server and the catalogue folders

  auto* server = GroupBoxServer =
      named(new QGroupBox(T("Ustawienia komunikacji z serwerem paczek"_cp), TabShSet), "GroupBoxServer");
  auto* serverForm = new QFormLayout(server);
  CoBoServer = named(new QComboBox(server), "CoBoServer");
  EUser = named(new QLineEdit(server), "EUser");
  EPass = named(new QLineEdit(server), "EPass");
  EPass->setEchoMode(QLineEdit::Password);
  serverForm->addRow(named(new QLabel(T("Serwer"_cp), server), "LabelServer"), CoBoServer);
  serverForm->addRow(named(new QLabel(T("Użytkownik"_cp), server), "LabelUser"), EUser);
  serverForm->addRow(named(new QLabel(T("Hasło"_cp), server), "LabelPass"), EPass);
  setLayout->addWidget(server, 0, 1);

  auto* cat = GroupBoxCat =
      named(new QGroupBox(T("Katalogi lokalne do poszukiwania paczek"_cp), TabShSet), "GroupBoxCat");
  auto* catLayout = new QVBoxLayout(cat);
  LiBoCat = named(new QListWidget(cat), "LiBoCat");
  LiBoCat->setProperty("Tag", 0);
  catLayout->addWidget(LiBoCat);
  setLayout->addWidget(cat, 1, 1);

  auto* infoLayout = new QVBoxLayout(TabShInfo);
  PageControl2 = new QTabWidget(TabShInfo);
  PageControl2->setObjectName("PageControl2");
  TabShLicTorvida = AddTab(PageControl2, "TabShLicTorvida", "Licencja"_cp);
  auto* licLayout = new QVBoxLayout(TabShLicTorvida);
  RichEditLic = new QTextEdit(TabShLicTorvida);
  RichEditLic->setObjectName("RichEditLic");
  RichEditLic->setReadOnly(true);
  licLayout->addWidget(RichEditLic);
  infoLayout->addWidget(PageControl2);

  connect(ButtonQuit, &QPushButton::clicked, this, &TFMain::ButtonQuitClick);
  connect(BuEditor, &QPushButton::clicked, this, &TFMain::BuEditorClick);
  connect(BuFServer, &QPushButton::clicked, this, &TFMain::BuFServerClick);
  connect(BuMulti, &QPushButton::clicked, this, &TFMain::BuMultiClick);
  connect(BuHelp, &QPushButton::clicked, this, &TFMain::BuHelpClick);
  connect(CoBoColors, &QComboBox::activated, this, [this] { CoBoColorsChange(); });
  const std::pair<QCheckBox*, const char*> flags[] = {{ChBoClose, "autoclose"},
                                                      {ChBoMini, "mini"},
                                                      {ChBoOpis, "startinfo"},
                                                      {CheckBoxTemp, "$.scn"},
                                                      {ChBoE3dAlways, "e3dalways"}};
  for (const auto& flag : flags) {
    QCheckBox* box = flag.first;
    const char* key = flag.second;
    connect(box, &QCheckBox::toggled, this, [this, box, key](bool on) { StoreTorvidaFlag(box, key, on); });
  }
  connect(CoBoLang, &QComboBox::activated, this, [this] { CoBoLangChange(); });
  connect(ComboBoxTryb, &QComboBox::activated, this, [this] { ComboBoxTrybChange(); });
  connect(Button12, &QPushButton::clicked, this, &TFMain::Button12Click);
  connect(ListBoxSc, &QListWidget::itemClicked, this, [this] { ListBoxScClick(); });
  connect(ListBoxSc, &QListWidget::itemActivated, this, [this] { ListBoxScClick(); });
  // The keys and a press dragged to another row move the current row without a click.
  auto* moved = new ListMoveWatch(this, [this] { ListBoxScMoved(); });
  ListBoxSc->installEventFilter(moved);
  ListBoxSc->viewport()->installEventFilter(moved);
  connect(EUser, &QLineEdit::textEdited, this, &TFMain::EUserChange);
  connect(EPass, &QLineEdit::textEdited, this, &TFMain::EUserChange);
  BuildTrainsForm();
  BuildPacksTab();
  BuildAddonsTab();
  BuildSettingsForm(setLayout);
  // Owned stock, description lists and the vehicle data file.
  BuildStockTabs();
  // The train-set editor of "Składy" and "Poprawianie pojazdów".
  BuildTrainSetEditor();
}

namespace {

// What the user changed and could not be saved is told, never passed over as saved.
void ReportUnsavedSettings() {
  plat::ShowMessage(LauncherText("inisave") + " " + ProgramIni->LastError(), "Varnolet",
                    plat::AskIcon::Error);
}

}  // namespace

void TFMain::StoreTorvidaFlag(QCheckBox* box, const char* key, bool on) {
  if (ControlsUpdating || !ProgramIni) return;
  if (ProgramIni->WriteString("TORVIDA", key, on ? "1" : "0")) return;
  ReportUnsavedSettings();
  // The box shows what is stored, not a change that was lost.
  const QSignalBlocker quiet(box);
  box->setChecked(!on);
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
  uint32_t stored[4];
  std::copy(ProgramColours, ProgramColours + 4, stored);
  SchemeColours(index, ProgramIni.get(), ProgramColours);
  ApplyColours();
  if (!ProgramIni) return;
  bool saved = true;
  for (int i = 0; i < 4 && saved; ++i)
    saved = ProgramIni->WriteString("VARNOLET", "color" + std::to_string(i), ColourText(ProgramColours[i]));
  if (saved || ControlsUpdating) return;
  ReportUnsavedSettings();
  // Back to the scheme the settings still hold.
  std::copy(stored, stored + 4, ProgramColours);
  bool apply = false;
  const QSignalBlocker quiet(CoBoColors);
  CoBoColors->setCurrentIndex(InitialColourScheme(ProgramColours, apply));
  ApplyColours();
}

void TFMain::ApplyColours() {
  SetBackground(centralWidget(), ProgramColours[0]);
  for (QWidget* tab : {TabShWczyta, TabShTrains, TabShStru, TabShDebugger, TabShLFil, TabShTD2, TabShDyn,
                       TabShDD, TabShModels, TabShPacks, TabShSet, TabShInfo})
    SetBackground(tab, ProgramColours[0]);
  for (QWidget* panel : std::initializer_list<QWidget*>{PaMsg, PaMsgSend})
    if (panel) SetBackground(panel, ProgramColours[0]);
  // The lists and memos by name, wherever their tab or page built them; a name this build has no
  // control for is passed over.
  static const char* const kListColour[] = {
      "ListBoxSc",   "TreeViewSc",   "MeRozklad", "ListBoxEXE",  "ListBoxSk",     "ListBoxTime", "RichEditMisja",
      "LiBoMeteo",   "LiBoPack",     "LiBoCat",   "MeFiles",     "ListViewTabor", "MeTextures",  "ListViewDD",
      "StringGridSk", "LiBoSkType",  "LiBoSkMini", "LiBoSkTex",  "ListViewM",     "ListViewT",   "TreeViewF",
      "RichEditE",   "ListBox2",     "LiBoFileT", "ListBoxF",    "TreeViewM",     "ChLiBoFiles", "ChLiBoAddons",
      "MeDelE3d",    "ListBoxRes",   "ChLiBoLog",   "ListMissing"};
  static const char* const kTextColour[] = {"RichEDescr",  "RichEText",    "RichEditLic",
                                            "MeAddonLink", "StringGridTransform", "StringGrid1",
                                            "LiBoProjekty", "TrViQuestions", "RiEdAnswer"};
  for (const char* name : kListColour)
    for (QWidget* w : findChildren<QWidget*>(QString::fromLatin1(name))) SetBackground(w, ProgramColours[1]);
  for (const char* name : kTextColour)
    for (QWidget* w : findChildren<QWidget*>(QString::fromLatin1(name))) SetBackground(w, ProgramColours[2]);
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
  if (DropEvent(e)) return true;
  return QMainWindow::event(e);
}

void TFMain::FormShow() {
  ControlsUpdating = true;
  // The vehicle data list exists when the start program's file does.
  if (plat::Root().Exists("dynamic\\pkp\\dynamic.dat"))
    VehicleDataList = std::make_unique<std::vector<std::string>>();
  // 2-5. Language: the selector lists the languages that have a file; Polish is built in.
  std::string code = ProgramIni ? StartLanguageCode(*ProgramIni) : "pl";
  // A language taken from the system (none chosen yet) must cover the whole window: half a
  // translation mixes two languages on one screen. A system that names no language (the C
  // locale) says nothing about the user either. The window then stays as designed, in Polish
  // like every other window; the selector still offers every language with a file.
  if (code != "pl" && (!ProgramIni || ProgramIni->ReadString("VARNOLET", "lang", "").empty()) &&
      (SystemLanguageCode().size() < 2 || !LanguageCoversLauncher(code)))
    code = "pl";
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
  if (ProgramIni && ProgramIni->ValueExists("TORVIDA", "setsky")) ProgramIni->DeleteKey("TORVIDA", "setsky");
  ShowSettingsForm();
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
  // 6. The language the selector shows.
  CoBoLangChange();
  // 13. The store menu of train sets; the scenery list (its refill shows the window for an
  // unloaded scenery) and the picture.
  FillTrainSetStoreMenu();
  ButtonFTClick(0);
  ShowResourcePicture(CoBoColors->currentIndex() == 2 ? 1 : 2);
  ControlsUpdating = false;
  // 16. The vehicle library gets its default lists; one that knows fewer than 5 models is scanned.
  // A scan that could not write its files is told once, file by file, with the reasons.
  if (auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
      library && PrepareLibrary(*library) && !library->ScanErrors().empty()) {
    std::string text = MessageText("indexsave");
    for (const std::string& e : library->ScanErrors()) text += "\n" + e;
    plat::ShowMessage(text, "Varnolet", plat::AskIcon::Error);
  }
  // 17. One-shot repairs of known simulator files.
  RepairKnownFiles();
  // 18. A poll or a message for a Polish-speaking user shows the blinking panel.
  const int mode = ChosenUserMode();
  if ((mode >= 0 || mode < -2) && LanguageCode == "pl" && Faces().survey && Faces().chooseSurvey &&
      Faces().survey() && Faces().chooseSurvey()) {
    PaMsg->setVisible(true);
    Timer1->start();
  }
  // 19. The E3D deletion list.
  MeDelE3d->clear();
  if (ProgramIni) {
    QStringList lines;
    for (const std::string& key : ProgramIni->ReadSection("T3D"))
      lines << T(ProgramIni->ValueExists("T3D", key) ? ProgramIni->ReadString("T3D", key, "") : key);
    MeDelE3d->setPlainText(lines.join('\n'));
  }
}

int TFMain::CabKindOf(const std::string& name) const {
  // Without a library the rows of the vehicle data list answer.
  if (const auto* library = dynamic_cast<const DynamicInfo*>(CurrentDynamicInfo))
    return ::CabKindOf(library, name, nullptr);
  const auto rows = VehicleDataRows();
  return ::CabKindOf(nullptr, name, &rows);
}

void TFMain::TreeViewFChange() { ButtonIncLoad->setEnabled(false); }

void TFMain::ApplyUserMode(bool loaded) {
  const int u = ChosenUserMode();
  const bool L = loaded;
  const bool vehicleDataLoaded = VehicleDataList != nullptr;
  auto tab = [this](QWidget* page, bool visible) {
    PageControl1->setTabVisible(PageControl1->indexOf(page), visible);
  };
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
  if (BuEditor2) BuEditor2->setVisible(u != -1 && u != -2);
  BitBtnFollow->setVisible(!L && u != -1 && u != -2);
  BitBtnAtom->setVisible(!L && u != -1 && u != -2);
  BuFServer->setVisible(u >= 1 || u <= -2);
  BuMulti->setVisible(L && u != 0);
  BuTrainSet->setVisible(false);
  ButtonIncLoad->setEnabled(false);
  ButtonStart->setVisible(SceneryMode);
  ButtonStart->setEnabled(false);
  if (BuTexRnd) BuTexRnd->setEnabled(false);  // until a train set is chosen again
  if (!L && L != SceneryLoaded) {
    ClearTrainSetEditor();  // the train-set editor shows no vehicle of a scenery that goes
    ListBoxSk->clear();
    if (CurrentScenery) CurrentScenery->Clear();
    TreeViewF->clear();
    BuPobierz->setEnabled(false);
  }
  SceneryLoaded = L;
  const bool notSimulatorStation = u != -1;
  ChBoClose->setVisible(notSimulatorStation);
  ChBoMini->setVisible(notSimulatorStation);
  if (BuReplace) BuReplace->setVisible(notSimulatorStation);  // "Poprawianie pojazdów"
  BuVarnolet->setVisible(notSimulatorStation);
  LabelLang->setVisible(notSimulatorStation);
  CoBoLang->setVisible(notSimulatorStation);
  CheckBoxTemp->setVisible(notSimulatorStation);
  GroupBoxIni->setVisible(notSimulatorStation);
  if (BuTexRnd) BuTexRnd->setVisible(notSimulatorStation);
  const bool a = u >= 1 || u <= -3;
  if (PopupMenuSk)
    if (auto* logo = PopupMenuSk->findChild<QAction*>("MenuSkE")) logo->setVisible(a);
  for (QWidget* w : std::initializer_list<QWidget*>{LabelColors, CoBoColors, ChBoOpis, GroupBoxServer,
                                                    GroupBoxCat, GroupBoxWeather, GroupBoxExe})
    w->setVisible(a);
  if (u == -1) CheckBoxTemp->setChecked(false);
  // The executables: the selector of the one whose settings are edited, and the one to run.
  if (a) {
    if (CBoxWybierzExe->count() == 0) {
      const int vk45 = FillExeList(CBoxWybierzExe, false);
      CBoxWybierzExe->setCurrentIndex(vk45);
      CBoxWybierzExeChange();
    }
    if (!ListBoxEXE->currentItem())
      ListBoxEXEClick();
    else
      CBoxWybierzExeChange();
  } else {
    CBoxWybierzExe->clear();
    SettingsSection.clear();
    ChBoGlobals->setChecked(true);
  }
  // Without an executable chosen (below mode 1, or no simulator listed) the group "Ustawienia
  // VK45.INI" still shows: it takes the global values, or a box that shows clear over a stored
  // value would store its opposite at the user's first click.
  if (SettingsSection.empty()) LoadSettingsToControls("TORVIDA");
  // The scenery list takes the room of the pattern buttons when they hide.
  for (QWidget* b : std::initializer_list<QWidget*>{ButtonSCN, ButtonSCM, ButtonINC, ButtonCTR})
    b->setVisible(u >= 2);
  if (QLayout* scLayout = GroupBoxSc->layout()) scLayout->activate();
  GroupBoxExeRun->setVisible(a);
  if (a && ListBoxEXE->count() == 0) FillExeList(ListBoxEXE, true);
}

void TFMain::FormActivate() {
  // Vehicles installed while the launcher waited: the library and the shown list follow them.
  if (StockRescanPending) {
    StockRescanPending = false;
    if (auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo)) {
      library->Rescan();
      if (PageControl1->currentWidget() == TabShDyn) ButtonTaborClick(nullptr);
    }
  }
  // The refresh asks about unsaved work once: "Anuluj" keeps the list as it is until something
  // new marks it stale again (every activation, the question's own box closing among them,
  // would ask once more).
  if (SceneryListStale) {
    SceneryListStale = false;
    RefreshSceneryList();
  }
}

void TFMain::RefreshSceneryList() {
  // The chosen scenery stays chosen by its name, and shows what its file says now (an export may
  // have rewritten it); one that is gone leaves no row chosen.
  const QString name = T(LoadedSceneryName());
  if (!ButtonFTClick(0)) return;
  if (name.isEmpty()) return;
  const QList<QListWidgetItem*> rows = ListBoxSc->findItems(name, Qt::MatchExactly);
  if (rows.size() != 1) return;
  ListBoxSc->setCurrentItem(rows.front());
  ListBoxScClick();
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
      if (ProgramIni->ReadString("COLOR", name, "FFFFFFFF") != text)
        saved &= ProgramIni->WriteString("COLOR", name, text);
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
  for (int i = 0; i < LiBoCat->count(); ++i)
    dirs.push_back(plat::Cp1250FromQString(LiBoCat->item(i)->text()));
  ::SaveCatalogueDirs(dirs);
}

void TFMain::ButtonQuitClick() { close(); }

void TFMain::EUserChange() {
  if (!ControlsUpdating) LoginChanged = true;
}

void TFMain::BuEditorClick() {
  // The store written by the export belongs to the loaded scenery it was written from.
  if (ExportedStore.empty() || ExportWatch->Scenery() != LoadedScenery()) {
    OpenEditor();
    return;
  }
  // The store written by the export of the chosen scenery; the editor says itself why a file
  // does not open.
  if (!Faces().editorOpenStore)
    plat::ShowMessage("Ta wersja programu nie ma edytora scenerii."_cp, "Varnolet", plat::AskIcon::Warning);
  else
    Faces().editorOpenStore(ExportedStore);
}

void TFMain::BuFServerClick() { OpenServerWindow(); }

void TFMain::BuMultiClick() { OpenRelayWindow(); }

void TFMain::Button3Click() {
  if (!SceneryLoaded || !CurrentScenery || !Faces().viewer) return;
  QWidget* viewer = Faces().viewer();
  // The map shows the whole scenery in every mode: a load expands only the includes after
  // "FirstInit", so every include (without parameters) is loaded here. User mode 2 offers to
  // join the tracks as "Połącz tory" joins them, for its track tools (the map works on what is
  // there when the user declines), and binds the signals as "Wczytaj powiązanie" does.
  StartJob(1);
  if (ChosenUserMode() == 2) {
    OfferTrackJoin("Narzędzia torów mapy działają na połączonych torach."_cp);
    BuSignalLoadClick();
  }
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
}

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
    case 4:
      ConnectAllTracks();
      break;
    case 3:
      // The tree's data only: the page makes the tree's items on the GUI thread afterwards.
      NodesAdded.store(0);
      if (Structure) Structure->Clear();
      if (scenery && scenery->firstChild) FillStructureTree(-1, scenery, 0);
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

bool TFMain::OfferTrackJoin(std::string_view why) {
  if (!CurrentScenery || TracksJoined || JoinOffered) return TracksJoined;
  JoinOffered = true;
  const std::string question = std::string(why) +
                               " Tory tej scenerii nie zostały jeszcze połączone. Połączyć je teraz, jak robi to "
                               "\"Połącz tory\" na karcie \"Debugger\" (tolerancja "_cp.data() +
                               plat::Cp1250FromQString(EdiDebugTol->text()) + " mm)?";
  if (plat::Ask(question, "Varnolet", plat::AskButtons::YesNo) != plat::AskAnswer::Yes) {
    ShowResult("Tory nie zostały połączone: działam na tym, co jest w scenerii"_cp.data());
    return false;
  }
  BuSPT1Click();
  return TracksJoined;
}

void TFMain::BuSPT1Click() {
  if (!CurrentScenery) return;
  // The field is in millimetres (a comma reads as a point) and goes back to its default; a text
  // that is no tolerance joins nothing and says why.
  std::string why;
  double tolerance = 0;
  const bool valid = launcher::ReadToleranceMm(plat::Cp1250FromQString(EdiDebugTol->text()), tolerance, &why);
  EdiDebugTol->setText("1.5");
  if (!valid) {
    plat::ShowMessage(why, "Varnolet", plat::AskIcon::Warning);
    return;
  }
  JoinTracks(tolerance);
}

void TFMain::JoinTracks(double tolerance) {
  if (!CurrentScenery) return;
  JoinTolerance = tolerance;
  JoinCheckCant = !ChBoRollBad->isChecked();
  // The whole scenery is joined, as the map and the exports see it: joined with only the main
  // file's tracks loaded, a later load of the includes would join more, and the counts of the
  // same scenery would differ.
  StartJob(1);
  StartJob(4);
  BuSPT1->setEnabled(false);
  if (BuSPT4) BuSPT4->setEnabled(true);
}

void TFMain::TabShDebugEnter() {
  BuSPT1->setEnabled(CurrentScenery != nullptr);
  Button3->setEnabled(CurrentScenery != nullptr);
  if (Button4) Button4->setEnabled(CurrentScenery != nullptr);
  if (CoBoTriTo && !TriangleLayerChosen) {
    // The items are the layers 0x30 to 0x36 (Fmainimport.cpp); the first visit chooses 0x34.
    TriangleLayerChosen = true;
    CoBoTriTo->setCurrentIndex(4);
  }
  BuEditItem->setEnabled(CurrentScenery != nullptr);
  Button26->setEnabled(CurrentScenery != nullptr);
}

void TFMain::ConnectAllTracks() {
  JoinOuter.store(0);
  JoinInner.store(0);
  SymList* list = CurrentScenery ? CurrentScenery->List(symtype::Track) : nullptr;
  if (!list) return;
  // Tracks with a fault join nothing: they go to the list of faulty entries first.
  SetAsideFaultyTracks(*CurrentScenery);
  const int64_t links = JoinAllTracks(TracksOf(*list), JoinCheckCant, JoinTolerance, false, {&JoinOuter, &JoinInner});
  TracksJoined = true;
  JobNote = LauncherText("joined", std::to_string(links));
}

void TFMain::StartJob(int32_t code) {
  JobCode = code;
  JobNote.clear();
  if (FProgress) {
    FProgress->ResetCounters(255);
    FProgress->Start(255);
  } else {
    RunJob();
  }
  if (!JobNote.empty()) {
    ShowResult(JobNote);
    plat::ShowMessage(JobNote, "Varnolet", plat::AskIcon::Information);
  }
}

void TFMain::DestroySceneryChain() {
  // The train-set lists hold sets of these sceneries.
  if (ListBoxSk) ListBoxSk->clear();
  if (ListViewT) ListViewT->clear();
  EditedTrainSet = nullptr;
  // Statements count themselves off in the current scenery: each scenery is emptied while it is
  // the current one, then the chain goes at once.
  for (SymItem* p = SceneryChain; p; p = p->Next()) {
    CurrentScenery = static_cast<SymScenery*>(p);
    CurrentScenery->Clear();
  }
  CurrentScenery = nullptr;
  delete SceneryChain;
  SceneryChain = SceneryChainTail = ListedScenery = nullptr;
}

QString TFMain::WelcomeTitle() const {
  return T(MessageText("title") + " :: Torvida VK45-424 :: Varnolet " + ProgramVersion);
}

void TFMain::ShowWelcome() {
  OwnTitle = WelcomeTitle();
  ResultInTitle = false;
  setWindowTitle(OwnTitle);
  QStringList lines;
  for (const std::string key : kWelcomeLines)
    lines << (key.empty() ? QString() : T(MessageText(key) + (key == "version" ? " " + ProgramVersion : "")));
  RichEDescr->setPlainText(lines.join('\n'));
}

bool TFMain::LetLoadedSceneryGo(const std::string& next) {
  SymScenery* loaded = LoadedScenery();
  if (!loaded || !loaded->HasLists()) return true;
  std::string saved;
  if (!launcher::MayLetSceneryGo(*loaded, next, NextEditName, &saved)) {
    // The scenery stays ("Anuluj", or a save that failed): whatever row the click that asked
    // made current, the list shows the loaded one again.
    ShowLoadedSceneryRow();
    return false;
  }
  // Its statements count themselves off in it while it is the current one.
  SymScenery* const wasCurrent = CurrentScenery;
  CurrentScenery = loaded;
  loaded->Clear();
  ResultWatch->Follow(nullptr);
  CurrentScenery = wasCurrent == loaded ? nullptr : wasCurrent;
  if (!saved.empty()) ShowResult(saved);
  return true;
}

void TFMain::ForgetSceneryResult() {
  statusBar()->clearMessage();
  if (ResultInTitle) setWindowTitle(OwnTitle);
  ResultInTitle = false;
}

void TFMain::ShowResultTitle(const std::string& title, const std::string& line) {
  ShowResult(line.empty() ? title : line);
  if (OwnTitle.isEmpty()) OwnTitle = WelcomeTitle();
  setWindowTitle(T(title));
  ResultInTitle = true;
}

bool TFMain::ButtonFTClick(int tag) {
  if (!LetLoadedSceneryGo("")) return false;
  SceneryListStale = false;
  ApplyUserMode(false);
  SceneryMode = false;
  ListBoxSc->clear();
  DestroySceneryChain();
  ListBoxSc->setProperty("Tag", -1);
  if (FProgress) FProgress->ResetCounters(255);
  static const char* const kPatterns[] = {"*.scn", "*.scm", "*.inc", "*.ctr"};
  if (tag < 0 || tag > 3) tag = 0;
  ListPattern = kPatterns[tag];
  SceneryMode = tag == 0;
  FillSceneryList();
  // No row is chosen now: the title, description, links and picture of the scenery chosen
  // before would belong to whatever row stands there after the refill.
  ShowWelcome();
  for (QPushButton* link : {BuFile1, BuFile2, BuFile3}) link->setVisible(false);
  // With no scenery chosen the installer takes its place again.
  BuInstall->setVisible(true);
  ShowResourcePicture(CoBoColors->currentIndex() == 2 ? 1 : 2);
  return true;
}

void TFMain::FillSceneryList() {
  ListBoxSc->clear();
  for (const std::string& name : ListSceneryFiles(ListFolder, ListPattern, !SceneryMode))
    AddSceneryEntry(name, ListBoxSc);
}

void TFMain::AddSceneryRowsOfMode() {
  if (ListPattern.empty()) return;  // not filled yet
  const bool tempFiles = IniInt("TORVIDA", "$sceneryfile", 1) != 0;
  int row = 0;
  for (const std::string& name : ListSceneryFiles(ListFolder, ListPattern, !SceneryMode)) {
    if (SceneryEntryHidden(name, ChosenUserMode(), tempFiles)) continue;
    const QList<QListWidgetItem*> present = ListBoxSc->findItems(T(SceneryRowText(name)), Qt::MatchExactly);
    if (!present.isEmpty()) {
      row = std::max(row, ListBoxSc->row(present.front()) + 1);
      continue;
    }
    AddSceneryEntry(name, ListBoxSc);
    QListWidgetItem* added = ListBoxSc->takeItem(ListBoxSc->count() - 1);
    if (!added) continue;
    ListBoxSc->insertItem(row, added);
    // The loaded row moves with its scenery.
    const int loaded = ListBoxSc->property("Tag").toInt();
    if (loaded >= row) ListBoxSc->setProperty("Tag", loaded + 1);
    ++row;
  }
}

void TFMain::AddSceneryEntry(const std::string& name, QListWidget* list) {
  if (SceneryEntryHidden(name, ChosenUserMode(), IniInt("TORVIDA", "$sceneryfile", 1) != 0)) return;
  auto* scenery = new SymScenery(nullptr, ListFolder + name);
  // Scenery loading: [VARNOLET] "thread" = 0 keeps the include files on one thread too.
  if (IniInt("VARNOLET", "thread", 1) == 0) scenery->loadThreads = 1;
  if (!SceneryChain) {
    SceneryChain = scenery;
    CurrentScenery = nullptr;
  } else {
    SceneryChainTail->SetNext(scenery);
  }
  SceneryChainTail = scenery;
  auto* row = new QListWidgetItem(T(SceneryRowText(name)), list);
  row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(scenery)));
}

int TFMain::LoadedSceneryRow() const {
  const SymScenery* loaded = LoadedScenery();
  if (!loaded) return -1;
  for (int row = 0; row < ListBoxSc->count(); ++row)
    if (ListBoxSc->item(row)->data(Qt::UserRole).value<void*>() == loaded) return row;
  return -1;
}

std::string TFMain::LoadedSceneryName() const {
  const SymScenery* loaded = LoadedScenery();
  if (!loaded) return {};
  const std::string& file = loaded->fileName;
  return SceneryRowText(file.compare(0, ListFolder.size(), ListFolder) == 0 ? file.substr(ListFolder.size()) : file);
}

void TFMain::ShowLoadedSceneryRow() {
  const QSignalBlocker quiet(ListBoxSc);
  const int row = LoadedSceneryRow();
  if (row >= 0) {
    ListBoxSc->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  } else {
    ListBoxSc->clearSelection();
    ListBoxSc->setCurrentRow(-1);
  }
}

void TFMain::ListBoxScMoved() {
  const int row = ListBoxSc->currentRow();
  if (row >= 0 && row != LoadedSceneryRow()) ListBoxScClick();
}

void TFMain::ListBoxScClick() {
  // The one place where a row of the list becomes the loaded scenery: the row the user chose.
  const int index = ListBoxSc->currentRow();
  if (index < 0) return;
  QListWidgetItem* const chosen = ListBoxSc->item(index);
  // The loaded row clicked again loads nothing, unless a command that changed the scenery asked
  // for a load from its file on the next click (the list's Tag is -1 then).
  const bool again = ListBoxSc->property("Tag").toInt() == index &&
                     chosen->data(Qt::UserRole).value<void*>() == LoadedScenery();
  // A question answered "Anuluj" draws the list from the loaded scenery again.
  if (!again && !LetLoadedSceneryGo(plat::Cp1250FromQString(chosen->text()))) return;
  // The editor opens stores, not text sceneries: the button comes back when the export has
  // written the chosen scenery's store (a second click on the same row keeps that store).
  if (!again || ExportedStore.empty()) {
    ExportedStore.clear();
    BuEditor->setEnabled(false);
    SetHint(BuEditor, "");
    SetGreyReason(BuEditor,
                  "Edytor otwiera pliki VSF: wybraną scenerię zapisuje do pliku VSF przycisk "
                  "\"Eksport scenerii do VSF v.3\" na karcie \"Debugger\" (tryb użytkownika "
                  "\"specjalny\" lub wyższy)."_cp);
  }
  if (again) return;
  // A chosen scenery takes the place of the installer and the help: its temporary file and its
  // random textures come instead.
  BuInstall->setVisible(false);
  BuHelp->setVisible(false);
  CheckBoxTemp->setVisible(true);
  if (BuTexRnd) BuTexRnd->setVisible(true);
  FillTimeList(false);
  EnableSceneryButtons(false, false);
  ListBoxSc->setProperty("Tag", index);
  ListedScenery = static_cast<SymScenery*>(chosen->data(Qt::UserRole).value<void*>());
  if (!ListedScenery) return;

  ApplyUserMode(false);
  CurrentScenery = ListedScenery;
  // Chosen again: what it held goes here, where the windows that follow it are told, not on the
  // worker that loads it.
  ListedScenery->ClearBeforeLoad();
  TracksJoined = JoinOffered = false;
  TreeBuilt.store(0);
  StartJob(0);
  SymScenery& scenery = *ListedScenery;
  SceneryDataFolder = ProgramDataFolder + SceneryShortName(scenery.fileName);
  SceneryFolder = launcher::SceneryFolderOf(scenery.fileName);

  // Links to existing files, on the buttons from the lowest up.
  QPushButton* const links[] = {BuFile1, BuFile2, BuFile3};
  int used = 0;
  for (const std::string& note : scenery.notes) {
    auto link = note.empty() ? std::nullopt : ParseSceneryLink(note);
    if (!link || !LinkFile(link->file)) continue;
    links[used]->setText(T(link->caption.empty() ? link->file : link->caption));
    SetHint(links[used], link->file);
    links[used]->setVisible(true);
    ++used;
  }
  for (int i = used; i < 3; ++i) links[i]->setVisible(false);

  std::string description = scenery.description.substr(0, kMaxDescription);
  // What could not be read is said at once, before the description.
  if (std::string report = SceneryLoadReport(scenery); !report.empty())
    description = report + (description.empty() ? "" : "\r\n\r\n") + description;
  RichEDescr->setPlainText(T(description).replace("\r\n", "\n"));
  OwnTitle = T(scenery.displayName.substr(0, kMaxTitle) + " :: Torvida VK45-424 :: Varnolet " + ProgramVersion);
  ResultInTitle = false;
  setWindowTitle(OwnTitle);
  ResultWatch->Follow(ListedScenery);

  // A picture that is missing or does not decode leaves the built-in one.
  QImage picture;
  if (scenery.picture && scenery.picture->IsActive()) picture = LoadJpegPicture(scenery.picture->fileName);
  if (!picture.isNull())
    ImageScn->setPixmap(QPixmap::fromImage(picture));
  else
    ShowResourcePicture(CoBoColors->currentIndex() == 2 ? 1 : 2);

  ApplyUserMode(true);
  const bool complete = scenery.vehiclesFound != 0;
  BuTrainSet->setVisible(!complete);
  ButtonStart->setVisible(complete);
  ShowLoadedTrainSets();
  if (AfterSceneryLoaded) AfterSceneryLoaded();
}

void TFMain::EnableSceneryButtons(bool keepTimetable, bool enable) {
  for (QWidget* b : SceneryToolButtons) b->setEnabled(enable);
  // "Generuj plik nullstop" waits for the tracks to be joined as well: a scenery chosen anew has
  // not been joined yet.
  if (!enable) GreyNullstopButton(false);
  if (ConnectTracksButton) ConnectTracksButton->setEnabled(enable || !SceneryMode);
  if (!keepTimetable && TimetableMemo) TimetableMemo->setVisible(false);
}

void TFMain::ShowResourcePicture(int number) {
  QImage picture(number == 1 ? ":/resources/scenery1.jpg" : ":/resources/scenery2.jpg");
  ImageScn->setPixmap(QPixmap::fromImage(picture));
}

void TFMain::BuFileClick(QPushButton* button) {
  if (!button) return;
  // A link that finds no program to open it, or that is refused, is told rather than dropped.
  const std::string target = HintOf(button);
  if (!OpenLinkTarget(target))
    plat::ShowMessage(LauncherText("noopen", target), "Varnolet", plat::AskIcon::Warning);
}

void TFMain::BuHelpClick() {
  BuHelp->setVisible(false);
  // The readme is the user's way in: when no program opens it, the user must hear why.
  const std::string target = "readme.html";
  if (!OpenLinkTarget(target))
    plat::ShowMessage(LauncherText("noopen", target), "Varnolet", plat::AskIcon::Warning);
}

void TFMain::ComboBoxTrybChange() {
  const int index = ComboBoxTryb->currentIndex();
  if (index < 0) return;
  const bool stations = ComboBoxTryb->property("Tag").toInt() < 0;
  // The selector back on the mode in force, without a change of its own.
  const auto keepMode = [this, stations] {
    const QSignalBlocker quiet(ComboBoxTryb);
    ComboBoxTryb->setCurrentIndex(stations ? std::min(-1 - ChosenUserMode(), 2) : int(ChosenUserMode()));
  };
  // The station modes change only while Shift is held (Qt does not tell the right key apart).
  if (stations && !(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)) return keepMode();
  const int8_t mode = static_cast<int8_t>(stations ? -(index + 1) : index);
  // Below mode 2 the list is refilled, which lets the loaded scenery go: its unsaved work is asked
  // about before anything of the new mode is applied or stored, and "Anuluj" (or a save that
  // failed) leaves the old mode with the scenery.
  if (mode < 2 && !LetLoadedSceneryGo("")) return keepMode();
  SetChosenUserMode(mode);
  if (!ControlsUpdating && ProgramIni &&
      !ProgramIni->WriteString("VARNOLET", "usermode", std::to_string(ChosenUserMode())))
    ReportUnsavedSettings();
  // Below mode 2 the sceneries hidden from it leave the list; from mode 2 on they join it at once,
  // where a refill would put them, so the rows stand as the next refill leaves them.
  if (ChosenUserMode() < 2)
    ButtonFTClick(0);
  else
    AddSceneryRowsOfMode();
  CBoxWybierzExe->clear();
  ResetTrainSetChoice(-2);
  ApplyUserMode(SceneryLoaded);
}

void TFMain::CoBoLangChange() {
  const std::string code = plat::Cp1250FromQString(CoBoLang->currentText()).substr(0, 2);
  if (code.size() < 2) return;
  // The welcome, while it shows, follows the language.
  const bool welcome = windowTitle() == WelcomeTitle();
  CurrentLanguage.Select(code);
  ApplyLanguageToQt(code);
  for (QWidget* list : LanguageLists()) CurrentLanguage.TranslateForm(list, LanguageCode);
  CurrentLanguage.ReadSection("LiBoFMain", LiBoFMain, LanguageCode);
  LanguageCode = CurrentLanguage.TranslateForm(this, LanguageCode);
  if (welcome) ShowWelcome();
  if (ControlsUpdating || !ProgramIni || ProgramIni->WriteString("VARNOLET", "lang", code)) return;
  ReportUnsavedSettings();
  // Back to the language the settings still hold.
  const std::string stored = StartLanguageCode(*ProgramIni);
  ControlsUpdating = true;
  for (int i = 0; i < CoBoLang->count(); ++i)
    if (plat::Cp1250FromQString(CoBoLang->itemText(i)).substr(0, 2) == stored) {
      const QSignalBlocker quiet(CoBoLang);
      CoBoLang->setCurrentIndex(i);
      CoBoLangChange();
      break;
    }
  ControlsUpdating = false;
}

bool TFMain::LanguageCoversLauncher(const std::string& code) {
  TLanguage probe;
  probe.Select(code);
  if (!probe.HasFile()) return false;
  probe.skipList = LiBoLangSkip;
  std::vector<std::string> missing = probe.MissingCaptions(this);
  // The lists' items count too: the user reads them on their tabs.
  for (QWidget* list : LanguageLists()) {
    std::vector<std::string> more = probe.MissingCaptions(list);
    missing.insert(missing.end(), more.begin(), more.end());
  }
  std::vector<std::string> keys = probe.MissingKeys("LiBoFMain", LiBoFMain);
  missing.insert(missing.end(), keys.begin(), keys.end());
  // The editor and the viewer translate themselves when they show: a file without them would
  // put Polish windows behind an English launcher.
  for (const char* window : {"FEditor", "FTeren"})
    if (!probe.file->SectionExists(window)) missing.push_back(window);
  // So do the program's other windows: each is made as designed and asked; one that is not made
  // (it would open files) needs its section.
  ForEachLanguageWindow([&](const std::string& section, QWidget* window) {
    std::vector<std::string> more = window ? probe.MissingCaptions(window) : std::vector<std::string>();
    if (!window && !probe.file->SectionExists(section)) more.push_back(section);
    missing.insert(missing.end(), more.begin(), more.end());
    return true;
  });
  return missing.empty();
}

void TFMain::Button12Click() {
  CurrentLanguage.skipList = LiBoLangSkip;
  bool written = CurrentLanguage.WriteForm(this);
  for (QWidget* list : LanguageLists()) written = written && CurrentLanguage.WriteForm(list);
  // Every other window of the program, each from its controls' own captions.
  written = written && ForEachLanguageWindow([](const std::string&, QWidget* window) {
              return !window || CurrentLanguage.WriteForm(window);
            });
  if (!written) {
    plat::ShowMessage(MessageText("langsave") + ": " + CurrentLanguage.LastError(), "Varnolet",
                      plat::AskIcon::Error);
    return;
  }
  const std::string file =
      CurrentLanguage.file ? plat::ShownPathName(CurrentLanguage.file->FileName()) : std::string("download\\lang-pl.ini");
  plat::ShowMessage(LauncherText("langsaved", file), "Varnolet", plat::AskIcon::Information);
}

std::string TFMain::MessageText(const std::string& key) const { return TableText(LiBoFMain, key); }

std::vector<QWidget*> TFMain::LanguageLists() const {
  // The train-set columns, the modes and weather policies, the simulator settings' feedback
  // modes and log bits, the train-set editor's coupling bits, their descriptions and the brake
  // settings; then the owned-stock and vehicle data lists.
  std::vector<QWidget*> lists;
  for (QWidget* w : std::initializer_list<QWidget*>{ListViewT, ListViewM, ComboBoxTryb, CoBoSetMeteo, CoBoFeedback,
                                                    ChLiBoLog, ChLiBoPoj, LiBoPojOpis, RaGrHamulec, LiBoFileT})
    if (w) lists.push_back(w);
  for (QWidget* w : StockLanguageLists()) lists.push_back(w);
  return lists;
}
