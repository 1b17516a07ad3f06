/*
 * Builds the traffic server's window and keeps it in step with a ServerCore, which holds the
 * server's state. The constructor creates the core, then the pages, then the connections: clicks
 * go to the core, and the core answers through two callbacks, changed and drawMap, which queue a
 * Refresh or a DrawMap on the event loop. Refresh copies the core's state into the widgets with
 * filling_ raised, so handlers that check it do not take the rebuild for user input. The map
 * preview shares ViewCentre, ZoomShift and StoreExtent with the core; SetZoom keeps PixelSize and
 * the zoom list matched to ZoomShift, and DrawMap paints the result into image_.
 */
#include "traffic/Fserver.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "canvas/Qtcanvas.h"
#include "common/Mapy.h"
#include "shell/Globals.h"
#include "shell/Storelist.h"
#include "shell/Language.h"
#include "shell/Usermode.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "store/Binclass.h"
#include "store/Cell.h"
#include "traffic/ServerCore.h"
#include "traffic/Servermap.h"

using namespace plat::literals;

// Set by the constructor and cleared by the destructor if it still points to that window;
// ServerWindow makes a new window while it is null.
TFServer* FServer = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FServer as it was.
namespace {
// The call runs for its side effect during static initialisation; the constant only gives it a
// place to run.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FServer", [] { return MadeKeeping(FServer); });
}  // namespace

namespace {

// The core keeps its texts in code page 1250, so what it shows passes through here, and what the
// user picks or types goes back through plat::Cp1250FromQString.
QString T(std::string_view text1250) { return plat::QStringFromCp1250(text1250); }

// Puts `rows` into the list unless it shows exactly them already (a rebuild loses the list's
// scrolling and current row).
void ShowRows(QListWidget* list, const std::vector<std::string>& rows) {
  // The counts are compared first, so the loop indexes both lists within range, and it stops at
  // the first row that differs.
  bool same = list->count() == static_cast<int>(rows.size());
  for (int i = 0; same && i < list->count(); ++i) same = list->item(i)->text() == T(rows[static_cast<size_t>(i)]);
  if (same) return;
  list->clear();
  for (const std::string& row : rows) list->addItem(T(row));
}

// Returns the same pointer with its own type, so a widget can be created, named and assigned to
// its member in one expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QPushButton* Button(const char* name, std::string_view caption) {
  return Named(new QPushButton(T(caption)), name);
}
QCheckBox* Check(const char* name, std::string_view caption) {
  return Named(new QCheckBox(T(caption)), name);
}

// The position carries the meaning: entry i stands for zoom shift 17 - i, from shift 17 down to 6.
// One pixel is 2 << shift store units, so entry 5 ("1px/m") is shift 12 and 8192 units, which
// makes 8192 units a metre. Inserting or reordering rows breaks this relation, on which SetZoom,
// Refresh and Bu1000pxClick depend.
const char* const kZoomTexts[12] = {"31.25px/km - 32m", "62.5px/km - 16m",  "125px/km - 8m",
                                    "250px/km - 4m",    "500px/km - 2m",    "1px/m - 1m",
                                    "2px/m - 500mm",    "4px/m - 250mm",    "8px/m - 125mm",
                                    "16px/m - 62.5mm",  "32px/m - 31.25mm", "64px/m - 15.625mm"};

}  // namespace

// The order matters. The core must exist before BuildConfiguration, which reads its default
// address and port, and the widgets must exist before they are connected. The core's callbacks are
// set near the end, once what they refresh and draw is in place.
TFServer::TFServer(QWidget* parent) : QMainWindow(parent) {
  FServer = this;
  setObjectName("FServer");
  TranslateWhenShown(this);
  setWindowTitle("Server ruchu");
  core_ = std::make_unique<ServerCore>();

  PageControlMain = Named(new QTabWidget, "PageControlMain");
  setCentralWidget(PageControlMain);
  auto* config = new QWidget;
  BuildConfiguration(config);

  auto* usersPage = new QWidget;
  auto* usersLayout = new QVBoxLayout(usersPage);
  LiViUser = Named(new QTreeWidget, "LiViUser");
  LiViUser->setRootIsDecorated(false);
  LiViUser->setHeaderLabels(
      {T("Użytkownik"_cp), "Nr", "Nazwa", "Typ", T("Podłączony"_cp), "Ostatnio", "Oczekiwane"});
  ButtonKick = Button("ButtonKick", "Odłącz użytkownika"_cp);
  usersLayout->addWidget(LiViUser);
  usersLayout->addWidget(ButtonKick, 0, Qt::AlignLeft);

  auto* tasksPage = new QWidget;
  auto* tasksLayout = new QVBoxLayout(tasksPage);
  LiViTask = Named(new QTreeWidget, "LiViTask");
  LiViTask->setRootIsDecorated(false);
  tasksLayout->addWidget(LiViTask);

  auto* preview = new QWidget;
  BuildPreview(preview);

  PageControlMain->addTab(config, "Konfiguracja serwera");
  PageControlMain->addTab(usersPage, T("Użytkownicy"_cp));
  PageControlMain->addTab(tasksPage, "Status wykonania operacji");
  PageControlMain->addTab(preview, T("Podgląd scenerii"_cp));

  connect(BuStart, &QPushButton::clicked, this, &TFServer::BuStartClick);
  connect(ButtonKick, &QPushButton::clicked, this, &TFServer::ButtonKickClick);
  connect(LiBoTeren, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { core_->LiBoTerenClick(plat::Cp1250FromQString(item->text())); });
  connect(RaBuTryb1, &QRadioButton::toggled, this, [this](bool on) { core_->instructorMode = on; });
  connect(switchGroup, &QButtonGroup::idClicked, this, [this](int id) {
    if (!filling_) core_->RaGrSwitchCfgClick(id);
  });
  connect(busyGroup, &QButtonGroup::idClicked, this, [this](int id) { core_->busyDisplay = id; });

  ServerCore& c = *core_;
  connect(Zamknij, &QPushButton::clicked, this, [&c] { c.ZamknijClick(); });
  connect(ButtonMs2, &QPushButton::clicked, this, [&c] { c.ButtonMs2Click(); });
  connect(ButtonSz, &QPushButton::clicked, this, [&c] { c.ButtonSzClick(); });
  // The core does not see the widgets, so the typed text and the W24 box are copied into its
  // fields before the call that uses them.
  connect(Button10, &QPushButton::clicked, this, [this, &c] {
    c.editS = plat::Cp1250FromQString(EditS->text());
    c.w24 = ChBoW24->isChecked();
    c.Button10Click();
  });
  connect(ButtonJazda, &QPushButton::clicked, this, [&c] { c.ButtonJazdaClick(); });
  connect(LiBoLights, &QListWidget::itemDoubleClicked, this, [this, &c](QListWidgetItem* item) {
    c.w24 = ChBoW24->isChecked();
    c.LiBoLightsDblClick(plat::Cp1250FromQString(item->text()));
  });
  // The row's text goes with its number: the core checks that it still names that signal.
  connect(LiBoSignal, &QListWidget::itemClicked, this,
          [this, &c](QListWidgetItem* item) {
            c.LiBoSignalClick(LiBoSignal->row(item), plat::Cp1250FromQString(item->text()));
            UpdateMapControls();
          });
  connect(LiBoSignal, &QListWidget::itemDoubleClicked, this, [this, &c](QListWidgetItem* item) {
    c.LiBoSignalDblClick(LiBoSignal->row(item), plat::Cp1250FromQString(item->text()));
    UpdateMapControls();
  });
  connect(BuMinus, &QPushButton::clicked, this, [&c] { c.BuMinusClick(); });
  connect(Button6, &QPushButton::clicked, this, [&c] { c.Button6Click(); });
  connect(BuSwitch, &QPushButton::clicked, this, [&c] { c.BuSwitchClick(); });
  connect(ChBoOnlySwitches, &QCheckBox::toggled, this, [&c](bool on) { c.onlySwitches = on; });
  connect(BuBusyRefresh, &QPushButton::clicked, this, [&c] { c.BuBusyRefreshClick(); });
  connect(BuVehicles, &QPushButton::clicked, this, [&c] { c.BuVehiclesClick(); });
  // This signal also fires when Refresh clears or refills the list. Without the filling_ check a
  // rebuild would overwrite the core's chosen vehicle, with -1 after a clear.
  connect(ChLiBoVehicles, &QListWidget::currentRowChanged, this, [this, &c](int row) {
    if (!filling_) c.selectedVehicle = row;
  });
  connect(Button9, &QPushButton::clicked, this, [&c] { c.Button9Click(); });
  // The new state comes from the core's trace value, not from the box: Off becomes On, and both On
  // and the third, greyed state become Off. Using clicked instead of toggled keeps Refresh's
  // setCheckState from coming back here.
  connect(ChBoTrace, &QCheckBox::clicked, this, [&c] {
    c.trace = c.trace == ServerCore::Trace::Off ? ServerCore::Trace::On : ServerCore::Trace::Off;
    c.ChBoTraceClick();
  });
  connect(ChBoCell, &QCheckBox::toggled, this, [&c](bool on) { c.cellBox = on; });

  // Drives the core's periodic work twice a second, for as long as the window object exists, shown
  // or hidden.
  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, &TFServer::Timer1Timer);
  Timer1->start();

  // activated comes from the user's choice, not from setCurrentIndex, so code that moves the list
  // does not start another zoom change.
  connect(CoBoZoom, &QComboBox::activated, this, [this] { CoBoZoomChange(); });
  connect(Button1, &QPushButton::clicked, this, &TFServer::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFServer::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TFServer::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TFServer::Button4Click);
  connect(Button7, &QPushButton::clicked, this, &TFServer::Button7Click);
  connect(Button8, &QPushButton::clicked, this, &TFServer::Button8Click);
  connect(Button13, &QPushButton::clicked, this, &TFServer::Button13Click);
  connect(Button14, &QPushButton::clicked, this, &TFServer::Button14Click);
  connect(ChBoMap, &QCheckBox::clicked, this, [this] { ChBoMapClick(true); });
  for (QCheckBox* box : {ChBoTracks, ChBoEnds, ChBoNull, ChBoTraction})
    connect(box, &QCheckBox::clicked, this, &TFServer::RedrawClick);

  // Both callbacks only queue work, so a burst of core changes costs one refresh or one drawing.
  // drawMap must be set before UpdateMapControls runs below, because that method greys the map
  // boxes while the callback is empty.
  core_->changed = [this] { ScheduleRefresh(); };
  core_->drawMap = [this](bool full) { ScheduleDraw(full); };
  ChBoMapClick(false);
  Bu1000pxClick();
  UpdateMapControls();
  resize(1000, 560);
  PageControlMain->setCurrentIndex(0);
  Refresh();
}

// The callbacks are emptied before the core is destroyed, so nothing the core does on its way out
// can reach a window that is being taken down. FServer is cleared only if it is this window, since
// another one may hold it by now.
TFServer::~TFServer() {
  core_->changed = nullptr;
  core_->drawMap = nullptr;
  core_.reset();
  if (FServer == this) FServer = nullptr;
  ReleaseExpertMode(this);
}

// Fills the configuration page, taking the address, port and switch syntax from the core's
// defaults. The other fields start with values set here and reach the core through TakeSettings.
void TFServer::BuildConfiguration(QWidget* page) {
  auto* layout = new QGridLayout(page);

  auto* access = Named(new QGroupBox(T("Dostęp do serwera ruchu"_cp)), "GrBoAccess");
  auto* a = new QGridLayout(access);
  EdAddress = Named(new QLineEdit(T(core_->listenAddress)), "EdAddress");
  EdAddress->setToolTip(T("Adres, na którym serwer przyjmuje połączenia (127.0.0.1: tylko ten komputer)"_cp));
  EdLogin = Named(new QLineEdit, "EdLogin");
  EdPassword = Named(new QLineEdit, "EdPassword");
  EdPassword->setEchoMode(QLineEdit::Password);
  EdPassword->setToolTip(T("Hasło, którego serwer żąda przy logowaniu (puste: bez hasła)"_cp));
  EdPort = Named(new QLineEdit(T(core_->portText)), "EdPort");
  ChBoLog = Check("ChBoLog", "Zapis komunikacji");
  ChBoLog->setChecked(true);
  ChBoKom = Check("ChBoKom", "Dodaj nazwy komórek do nazw torów"_cp);
  ChBoPause = Check("ChBoPause", "Pauza symulacji");
  RaBuTryb1 = Named(new QRadioButton("Instruktor"), "RaBuTryb1");
  RaBuTryb2 = Named(new QRadioButton(T("Dyżurny"_cp)), "RaBuTryb2");
  RaBuTryb1->setChecked(true);
  BuStart = Button("BuStart", "Uruchom serwer");
  BuRegister = Button("BuRegister", "Zarejestruj serwer ruchu w serwisie internetowym");
  BuRegister->setEnabled(false);
  SetGreyReason(BuRegister, "Nieczynne: serwis internetowy nie przyjmuje jeszcze zgłoszeń serwerów ruchu; "
                            "gracze łączą się, wpisując adres i port tego serwera."_cp);
  BuBack = Button("BuBack", "<<");
  BuBack->setEnabled(false);
  SetGreyReason(BuBack, "Nieczynne: ta wersja serwera nie ma jeszcze powrotu do poprzedniego widoku."_cp);
  // The r++ stands on the last widget of a grid row: a label placed at r shares its row with the
  // field placed at r++.
  int r = 0;
  a->addWidget(new QLabel("Adres serwera"), r, 0);
  a->addWidget(EdAddress, r++, 1);
  a->addWidget(new QLabel("Login"), r, 0);
  a->addWidget(EdLogin, r++, 1);
  a->addWidget(new QLabel(T("Hasło"_cp)), r, 0);
  a->addWidget(EdPassword, r++, 1);
  a->addWidget(new QLabel("Numer portu serwera"), r, 0);
  a->addWidget(EdPort, r++, 1);
  a->addWidget(ChBoLog, r++, 0, 1, 2);
  a->addWidget(ChBoKom, r++, 0, 1, 2);
  a->addWidget(RaBuTryb1, r, 0);
  a->addWidget(RaBuTryb2, r++, 1);
  a->addWidget(ChBoPause, r++, 0, 1, 2);
  a->addWidget(BuStart, r++, 0, 1, 2);
  a->addWidget(BuRegister, r++, 0, 1, 2);
  a->addWidget(BuBack, r++, 0);
  ListBox1 = Named(new QListWidget, "ListBox1");
  ListBox1->setMaximumHeight(60);
  a->addWidget(ListBox1, r++, 0, 1, 2);

  Memo1 = Named(new QPlainTextEdit, "Memo1");
  Memo1->setReadOnly(true);
  auto* memoBox = new QGroupBox("Komunikaty");
  (new QVBoxLayout(memoBox))->addWidget(Memo1);

  GrBoTeren = Named(new QGroupBox(T("Wybór scenerii - plik VSF"_cp)), "GrBoTeren");
  LiBoTeren = Named(new QListWidget, "LiBoTeren");  // sorted by the core, without regard to case
  (new QVBoxLayout(GrBoTeren))->addWidget(LiBoTeren);

  // The button ids 0 to 2 are the values of the core's switchSyntax, so the order of the three
  // captions must not change.
  RaGrSwitchCfg = Named(new QGroupBox("Sterowanie rozjazdami (bok)"), "RaGrSwitchCfg");
  switchGroup = new QButtonGroup(this);
  auto* sw = new QVBoxLayout(RaGrSwitchCfg);
  const char* switchItems[] = {"(:-)", "(-)", "(+)"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(switchItems[i]);
    switchGroup->addButton(b, i);
    sw->addWidget(b);
  }
  // Shows the core's current choice without reporting it back as a click.
  filling_ = true;
  switchGroup->button(core_->switchSyntax)->setChecked(true);
  filling_ = false;

  RaGrBusyCfg = Named(new QGroupBox(T("Pokazywanie zajętości"_cp)), "RaGrBusyCfg");
  busyGroup = new QButtonGroup(this);
  auto* busy = new QVBoxLayout(RaGrBusyCfg);
  const std::string_view busyItems[] = {"tylko tory", "tylko odcinki izolowane", "odc. izol, oraz tory"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(T(busyItems[i]));
    busyGroup->addButton(b, i);
    busy->addWidget(b);
  }
  busyGroup->button(0)->setChecked(true);

  layout->addWidget(access, 0, 0, 2, 1);
  layout->addWidget(memoBox, 0, 1);
  layout->addWidget(GrBoTeren, 0, 2);
  layout->addWidget(RaGrSwitchCfg, 1, 1);
  layout->addWidget(RaGrBusyCfg, 1, 2);
  layout->setColumnStretch(1, 2);
  layout->setColumnStretch(2, 1);
}

// Builds the map panel on the left and the controls on the right. It only creates and places
// widgets; the constructor connects them, and the picture's mouse events arrive through
// eventFilter.
void TFServer::BuildPreview(QWidget* page) {
  auto* layout = new QHBoxLayout(page);
  Panel1 = Named(new QWidget, "Panel1");
  auto* p1 = new QGridLayout(Panel1);
  p1->setContentsMargins(0, 0, 0, 0);
  p1->setSpacing(0);
  Image1 = Named(new QLabel, "Image1");
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setMinimumSize(300, 300);
  // The picture follows the panel, never the other way round.
  Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // Without tracking, Qt reports moves only while a button is held. FormMouseWheel needs the
  // pointer's last position at other times too, to zoom around it.
  Image1->setMouseTracking(true);
  Image1->installEventFilter(this);
  ScrollBarH = Named(new QScrollBar(Qt::Horizontal), "ScrollBarH");
  ScrollBarV = Named(new QScrollBar(Qt::Vertical), "ScrollBarV");
  p1->addWidget(Image1, 0, 0);
  p1->addWidget(ScrollBarV, 0, 1);
  p1->addWidget(ScrollBarH, 1, 0);
  // The panel's resize events lead to Panel1Resize, which sets the picture's size.
  Panel1->installEventFilter(this);
  layout->addWidget(Panel1, 3);

  auto* panel2 = Named(new QWidget, "Panel2");
  auto* p2 = new QVBoxLayout(panel2);
  auto* pan = new QGridLayout;
  Button7 = Button("Button7", "\\");
  Button1 = Button("Button1", "^");
  Button8 = Button("Button8", "/");
  Button2 = Button("Button2", "<");
  Button3 = Button("Button3", ">");
  Button14 = Button("Button14", "/");
  Button4 = Button("Button4", "v");
  Button13 = Button("Button13", "\\");
  // The pairs are row and column, laid out as directions around an empty middle cell: Button1 at
  // {0, 1} pans north and Button13 at {2, 2} south-east.
  const std::pair<QPushButton*, std::pair<int, int>> places[] = {
      {Button7, {0, 0}}, {Button1, {0, 1}}, {Button8, {0, 2}},  {Button2, {1, 0}},
      {Button3, {1, 2}}, {Button14, {2, 0}}, {Button4, {2, 1}}, {Button13, {2, 2}}};
  for (const auto& [b, at] : places) {
    b->setFixedWidth(32);
    pan->addWidget(b, at.first, at.second);
  }
  p2->addLayout(pan);
  CoBoZoom = Named(new QComboBox, "CoBoZoom");
  for (const char* text : kZoomTexts) CoBoZoom->addItem(text);
  CoBoZoom->setMaxVisibleItems(12);
  p2->addWidget(CoBoZoom);
  PageControl1 = Named(new QTabWidget, "PageControl1");
  p2->addWidget(PageControl1);
  // What the opening of the store told (its damage, or why it was not taken), beside its map.
  LaStoreNotice = Named(new QLabel, "LaStoreNotice");
  LaStoreNotice->setWordWrap(true);
  LaStoreNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LaStoreNotice->setVisible(false);
  p2->addWidget(LaStoreNotice);
  layout->addWidget(panel2, 2);

  auto* tory = new QWidget;
  auto* t = new QVBoxLayout(tory);
  LaZaj = Named(new QLabel("Zaj.: 0"), "LaZaj");
  BuBusyRefresh = Button("BuBusyRefresh", "Odświeżenie zajętości torów"_cp);
  BuSwitch = Button("BuSwitch", "Przełóż zwr."_cp);
  BuMinus = Button("BuMinus", "Na bok");
  Button6 = Button("Button6", "Na wprost");
  Button5 = Button("Button5", "Resetuj urządzenia do podstawowego stanu"_cp);
  Button5->setEnabled(false);
  SetGreyReason(Button5,
                "Nieczynne: urządzenia wracają do podstawowego stanu po ponownym uruchomieniu serwera."_cp);
  EdTrackName = Named(new QLineEdit, "EdTrackName");
  EdTrackName->setReadOnly(true);
  ChBoOnlySwitches = Check("ChBoOnlySwitches", "Zaznaczać tylko zwrotnice"_cp);
  for (QWidget* w :
       {static_cast<QWidget*>(EdTrackName), static_cast<QWidget*>(ChBoOnlySwitches), static_cast<QWidget*>(LaZaj),
        static_cast<QWidget*>(BuBusyRefresh), static_cast<QWidget*>(BuSwitch), static_cast<QWidget*>(BuMinus),
        static_cast<QWidget*>(Button6), static_cast<QWidget*>(Button5)})
    t->addWidget(w);
  t->addStretch();

  auto* scenerie = new QWidget;
  auto* s = new QVBoxLayout(scenerie);
  ChBoMap = Check("ChBoMap", "Tło mapy"_cp);
  ChBoTracks = Check("ChBoTracks", "Tory");
  ChBoTracks->setTristate(true);
  // The three check states are passed to the painter as On, Greyed and Off; see the conversion in
  // DrawMap.
  ChBoTracks->setCheckState(Qt::Checked);
  ChBoEnds = Check("ChBoEnds", "Końce"_cp);
  ChBoEnds->setTristate(true);
  ChBoEnds->setCheckState(Qt::PartiallyChecked);
  ChBoNull = Check("ChBoNull", "Nulltrack");
  ChBoTraction = Check("ChBoTraction", "Sieć trakcyjna"_cp);
  ChBoCell = Check("ChBoCell", "Przydziały komórek"_cp);
  for (QWidget* w : {ChBoMap, ChBoTracks, ChBoEnds, ChBoNull, ChBoTraction, ChBoCell}) s->addWidget(w);
  s->addStretch();

  auto* sygnaly = new QWidget;
  auto* g = new QGridLayout(sygnaly);
  LiBoSignal = Named(new QListWidget, "LiBoSignal");
  LiBoLights = Named(new QListWidget, "LiBoLights");
  Zamknij = Button("Zamknij", "S1 / Ms1 - zamknij");
  ButtonMs2 = Button("ButtonMs2", "Ms2");
  ButtonSz = Button("ButtonSz", "Sz");
  Button10 = Button("Button10", "Otwórz"_cp);
  EditS = Named(new QLineEdit("2"), "EditS");
  EditS->setMaximumWidth(40);
  ChBoW24 = Check("ChBoW24", "podśw. W24"_cp);
  ButtonJazda = Button("ButtonJazda", "Droga wolna");
  g->addWidget(LiBoSignal, 0, 0, 1, 3);
  g->addWidget(Zamknij, 1, 0);
  g->addWidget(ButtonMs2, 1, 1);
  g->addWidget(ButtonSz, 1, 2);
  g->addWidget(Button10, 2, 0);
  g->addWidget(EditS, 2, 1);
  g->addWidget(ChBoW24, 2, 2);
  g->addWidget(ButtonJazda, 3, 0);
  g->addWidget(LiBoLights, 4, 0, 1, 3);

  auto* pojazdy = new QWidget;
  auto* v = new QVBoxLayout(pojazdy);
  ChLiBoVehicles = Named(new QListWidget, "ChLiBoVehicles");
  BuVehicles = Button("BuVehicles", "Pobierz listę pojazdów"_cp);
  Button9 = Button("Button9", "Wybierz ten pojazd do śledzenia"_cp);
  ChBoTrace = Check("ChBoTrace", "Śledź pojazd"_cp);
  for (QWidget* w : {static_cast<QWidget*>(ChLiBoVehicles), static_cast<QWidget*>(BuVehicles),
                     static_cast<QWidget*>(Button9), static_cast<QWidget*>(ChBoTrace)})
    v->addWidget(w);

  // Kept so that Refresh can bring one of these two tabs to the front when the core asks for it
  // through tabWanted.
  tracksTab_ = tory;
  signalsTab_ = sygnaly;
  PageControl1->addTab(tory, "Tory");
  PageControl1->addTab(scenerie, "Scenerie");
  // The page has no list yet: it says so instead of standing empty.
  auto* stacje = new QWidget;
  auto* stacjeColumn = new QVBoxLayout(stacje);
  auto* stacjeNote = Named(new QLabel(T("Lista stacji nie jest jeszcze dostępna w tej wersji programu."_cp)),
                           "LaStacje");
  stacjeNote->setWordWrap(true);
  stacjeColumn->addWidget(stacjeNote);
  stacjeColumn->addStretch(1);
  PageControl1->addTab(stacje, "Stacje");
  PageControl1->addTab(sygnaly, T("Sygnały"_cp));
  PageControl1->addTab(pojazdy, "Pojazdy");
}

// Copies the form into the core. BuStartClick calls it only while the server is not listening, so
// edits made during a run wait for the next start.
void TFServer::TakeSettings() {
  ServerCore& c = *core_;
  c.portText = plat::Cp1250FromQString(EdPort->text().trimmed());
  const QString address = EdAddress->text().trimmed();
  // An empty or blank address becomes the loopback address, which accepts connections from this
  // computer alone. The password is not trimmed: spaces at its ends count.
  c.listenAddress = address.isEmpty() ? "127.0.0.1" : plat::Cp1250FromQString(address);
  c.password = plat::Cp1250FromQString(EdPassword->text());
  c.logTraffic = ChBoLog->isChecked();
  c.cellNames = ChBoKom->isChecked();
  c.instructorMode = RaBuTryb1->isChecked();
}

// The one button serves both a stopped and a listening server, and the core decides what the click
// does. Its cellBox and cellNames may differ afterwards from what was ticked, so both boxes are
// set from the core again.
void TFServer::BuStartClick() {
  if (!core_->Listening()) TakeSettings();
  core_->BuStartClick();
  ChBoCell->setChecked(core_->cellBox);
  ChBoKom->setChecked(core_->cellNames);
  Refresh();
}

void TFServer::ButtonKickClick() {
  QTreeWidgetItem* item = LiViUser->currentItem();
  if (!item) return;
  // Refresh stores the user's slot in the item's data. The slot identifies the user to the core;
  // the row's position may change with the next refresh.
  core_->ButtonKickClick(item->data(0, Qt::UserRole).toInt());
}

void TFServer::Timer1Timer() { core_->Timer1Timer(); }

// Joins the changes of 50 ms into one Refresh: the first request starts the timer and later ones
// return at once. With this as the timer's context, the call is dropped if the window is destroyed
// first.
void TFServer::ScheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(50, this, [this] { Refresh(); });
}

// Enables, greys and hides the controls that depend on the selection, the map boxes and the core's
// flags. It is apart from Refresh so that a click on a signal row can update them at once.
void TFServer::UpdateMapControls() {
  const ServerCore& c = *core_;
  const std::string_view noMap = "Działa na wyborze na mapie serwera, którego ta wersja jeszcze nie ma."_cp;
  // SelectedSegment may be null here, as showEvent clears it and then refreshes, so the check has
  // to accept null.
  const bool switchChosen = store::IsTrackSwitch(c.SelectedSegment);
  for (QWidget* w : {static_cast<QWidget*>(BuSwitch), static_cast<QWidget*>(BuMinus), static_cast<QWidget*>(Button6)}) {
    w->setEnabled(switchChosen);
    SetGreyReason(w, "Najpierw kliknij zwrotnicę na mapie."_cp);
  }
  for (QWidget* w : {ChBoMap, ChBoTracks, ChBoEnds, ChBoNull, ChBoTraction, ChBoCell}) {
    // ChBoTracks has a second condition: it can be changed only while the map background is on.
    // The others need just the drawing callback.
    w->setEnabled(static_cast<bool>(c.drawMap) && (w != ChBoTracks || ChBoMap->isChecked()));
    SetGreyReason(w, !c.drawMap        ? noMap
                     : w == ChBoTracks ? "Tory można ukryć tylko na tle mapy: zaznacz \"Tło mapy\"."_cp
                                       : std::string_view());
  }
  const bool signal = c.SignalSelected();
  LiBoLights->setEnabled(signal);
  ButtonMs2->setVisible(c.ms2Shown);
  ButtonSz->setVisible(c.szShown);
  SetGreyReason(LiBoLights, "Najpierw wybierz sygnalizator z listy powyżej."_cp);
}

// Copies the core's state into the widgets, one way. It runs from the ScheduleRefresh timer and
// directly after actions whose result should show at once. Lists that the user scrolls go through
// ShowRows, which leaves them alone if nothing changed.
void TFServer::Refresh() {
  // Cleared before the work, so a change reported while the widgets are being filled schedules
  // another refresh.
  refreshPending_ = false;
  filling_ = true;
  ServerCore& c = *core_;
  UpdateMapControls();

  BuStart->setText(T(c.startCaption));
  GrBoTeren->setVisible(c.storeGroupVisible);
  if (c.storeGroupVisible && ListBox1->count() && !c.Listening()) ListBox1->clear();

  ShowRows(LiBoTeren, c.stores);
  const auto chosen = LiBoTeren->findItems(T(c.selectedStore), Qt::MatchExactly);
  if (!chosen.isEmpty()) LiBoTeren->setCurrentItem(chosen.front());

  QString memo;
  for (const std::string& line : c.memo) memo += T(line) + '\n';
  // Setting the text resets the scrolling, so it is done only when the text differs; the view then
  // jumps to the newest line at the end.
  if (Memo1->toPlainText() != memo) {
    Memo1->setPlainText(memo);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
  }

  // The tree is rebuilt from nothing, which drops its current item. The slot is remembered (-1 for
  // none) and found again among the new rows, so the user chosen for ButtonKick stays chosen if
  // still connected.
  const int focused = LiViUser->currentItem() ? LiViUser->currentItem()->data(0, Qt::UserRole).toInt() : -1;
  LiViUser->clear();
  for (const UserRow& row : c.users) {
    QStringList cells{T(row.caption)};
    for (const std::string& cell : row.cells) cells << T(cell);
    auto* item = new QTreeWidgetItem(LiViUser, cells);
    item->setData(0, Qt::UserRole, row.slot);
    if (row.slot == focused) LiViUser->setCurrentItem(item);
  }

  QStringList columns;
  for (const std::string& caption : c.taskColumns) columns << T(caption);
  LiViTask->setColumnCount(static_cast<int>(columns.size()));
  LiViTask->setHeaderLabels(columns);
  // The first two columns keep their width; the rest, from index 2, get 50 pixels.
  for (int i = 2; i < columns.size(); ++i) LiViTask->setColumnWidth(i, 50);
  LiViTask->clear();
  for (const TaskRow& row : c.tasks) {
    QStringList cells{T(row.task->deviceName)};
    for (const std::string& cell : row.cells) cells << T(cell);
    new QTreeWidgetItem(LiViTask, cells);
  }

  LaZaj->setText(T(c.busyLabel));
  LaStoreNotice->setText(T(c.storeNotice));
  LaStoreNotice->setVisible(!c.storeNotice.empty());
  // Another store may list as many signals under other names: the rows follow the texts.
  std::vector<std::string> signalRows;
  signalRows.reserve(c.signalList.size());
  for (const auto& entry : c.signalList) signalRows.push_back(entry.text);
  ShowRows(LiBoSignal, signalRows);
  // An index past the end of the list becomes -1, which clears the selection. setCurrentRow does
  // not emit itemClicked, so the core is not told of a choice it made itself.
  const int chosenRow = c.chosenSignal < LiBoSignal->count() ? c.chosenSignal : -1;
  if (LiBoSignal->currentRow() != chosenRow) LiBoSignal->setCurrentRow(chosenRow);
  EdTrackName->setText(T(c.trackName));
  // The title is rewritten only when the core's caption changes. DrawMap may have put an unknown
  // lamp code there, and an unconditional write would wipe it at the next refresh.
  if (c.caption != shownCaption_) {
    shownCaption_ = c.caption;
    setWindowTitle(T(c.caption));
  }
  // A request for one switch: it is reset once done, so later refreshes do not pull the user back
  // from a tab chosen since.
  if (c.tabWanted != ServerCore::PreviewTab::None) {
    PageControl1->setCurrentWidget(c.tabWanted == ServerCore::PreviewTab::Signals ? signalsTab_ : tracksTab_);
    c.tabWanted = ServerCore::PreviewTab::None;
  }
  LiBoLights->clear();
  for (const std::string& light : c.lights) LiBoLights->addItem(T(light));
  ShowRows(ChLiBoVehicles, c.vehicles);
  if (c.selectedVehicle >= 0 && c.selectedVehicle < ChLiBoVehicles->count())
    ChLiBoVehicles->setCurrentRow(c.selectedVehicle);
  ChBoTrace->setCheckState(c.trace == ServerCore::Trace::Off  ? Qt::Unchecked
                           : c.trace == ServerCore::Trace::On ? Qt::Checked
                                                              : Qt::PartiallyChecked);
  ChBoW24->setChecked(c.w24);
  // Shift 12 gives entry 5, "1px/m - 1m". Shift 18 gives -1, which leaves the box without a
  // choice.
  const int entry = 17 - c.ZoomShift;
  CoBoZoom->setCurrentIndex(entry >= 0 && entry < CoBoZoom->count() ? entry : -1);
  filling_ = false;
}

// Prepares the preview each time the window is shown: reloads the store list if it is stale,
// chooses the current store, takes the extent, then zooms and draws. The selection is cleared
// before Refresh so that the controls start greyed.
void TFServer::showEvent(QShowEvent* event) {
  // The expert mode while the window shows; the user's own mode comes back when it hides.
  HoldExpertMode(this);
  PageControl1->setCurrentIndex(0);
  // Stores written while the window was closed join its list.
  if (StoreListStale) {
    core_->ListStores();
    Refresh();
  }
  // setCurrentItem only marks the row and emits no itemClicked, so the core gets the same call
  // that a click would have made.
  const auto items = LiBoTeren->findItems(T(core_->storeFileName), Qt::MatchExactly);
  if (!items.isEmpty()) {
    LiBoTeren->setCurrentItem(items.front());
    core_->LiBoTerenClick(core_->storeFileName);
  }
  // The extent comes first, because CoBoZoomChange leads to SetZoom, which takes the scroll bars'
  // limits from it.
  Update();
  CoBoZoomChange();
  core_->SelectedSegment = nullptr;
  core_->SelectedCurveRecord = core_->SelectedOtherRecord = nullptr;
  // The box's toggled signal also sets the core's cellBox to false, if it was ticked.
  ChBoCell->setChecked(false);
  Refresh();
  QMainWindow::showEvent(event);
  Panel1Resize();
}

void TFServer::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  ReleaseExpertMode(this);
}

// Clears the shared map object but keeps it for the next drawing, and marks the store list stale
// so that the next showEvent reads it again.
void TFServer::closeEvent(QCloseEvent* event) {
  if (CurrentMapy) CurrentMapy->Clear();
  StoreListStale = true;
  QMainWindow::closeEvent(event);
  QuitIfStandalone();
}

// ---------------------------------------------------------------- the map

void TFServer::ScheduleDraw(bool full) {
  // A full request is kept until the drawing runs: calls with false, true and false before the
  // event loop turns give one DrawMap(true). Both flags are reset before the call, so a request
  // raised during the drawing is queued as a new one.
  drawPendingFull_ |= full;
  if (drawPending_) return;
  drawPending_ = true;
  QTimer::singleShot(0, this, [this] {
    drawPending_ = false;
    const bool wasFull = drawPendingFull_;
    drawPendingFull_ = false;
    DrawMap(wasFull);
  });
}

// Draws the preview at the core's centre and zoom: it brings zoom and image size up to date,
// collects view and options from the core and the boxes, lets the painter work on image_ and shows
// a pixmap made from it. With full false the image keeps the earlier drawing, so whatever changes
// its size or zoom must force a full one.
void TFServer::DrawMap(bool full) {
  ServerCore& c = *core_;
  // The core changed the zoom (centring on a chosen signal): the list and the scroll bars follow.
  if (PixelSize != int64_t(2) << c.ZoomShift) {
    SetZoom(c.ZoomShift);
    full = true;
  }
  if (full) {
    c.MapRebuildFlag = false;
    ++fullDrawings;
  }
  // Twice the half size, so the width and height are even and the centre falls on a pixel
  // boundary; the lower limit of 1 avoids a null image.
  const QSize size(std::max(1, HalfSize[0] * 2), std::max(1, HalfSize[1] * 2));
  if (image_.size() != size) {
    image_ = QImage(size, QImage::Format_RGB32);
    // A new QImage starts with undefined pixels, so a partial drawing would leave rubbish around
    // it.
    full = true;
  }
  ServerMapView view;
  view.centreX = c.ViewCentre[0];
  view.centreY = c.ViewCentre[1];
  view.halfW = HalfSize[0];
  view.halfH = HalfSize[1];
  view.zoomShift = c.ZoomShift;
  view.originM[0] = c.OriginM[0];
  view.originM[1] = c.OriginM[1];
  view.originMm[0] = c.OriginM[0] * 1000;
  view.originMm[1] = c.OriginM[1] * 1000;
  ServerMapOptions options;
  options.tiles = ChBoMap->isChecked();
  const auto tri = [](QCheckBox* box) {
    return box->checkState() == Qt::Checked          ? ServerMapOptions::On
           : box->checkState() == Qt::PartiallyChecked ? ServerMapOptions::Greyed
                                                       : ServerMapOptions::Off;
  };
  options.tracks = tri(ChBoTracks);
  options.ends = tri(ChBoEnds);
  options.nullTrack = ChBoNull->isChecked();
  options.traction = ChBoTraction->isChecked();
  options.cells = ChBoCell->isChecked();
  options.blinkPhase = c.BlinkPhase;
  options.selectedSegment = c.SelectedSegment;
  std::copy(std::begin(c.SignalFrame), std::end(c.SignalFrame), std::begin(options.signalFrame));
  canvas::QtCanvas canvas(image_);
  ServerMapPainter painter(canvas, view, c.Store(), options);
  if (options.tiles) {
    // Created at the first drawing with the map background ticked and kept in the global for later
    // ones; the painter only borrows it.
    if (!CurrentMapy) CurrentMapy = new TMapy(GisDataFolder);
    painter.mapy = CurrentMapy;
  }
  painter.cells = store::CurrentCellFile;
  painter.Draw(full);
  if (painter.unknownLampCode != 0)
    setWindowTitle(T("Brak sygnalizatora o kodzie "_cp) + QString::number(painter.unknownLampCode));
  Image1->setPixmap(QPixmap::fromImage(image_));
}

// Refreshes the extent from which SetZoom limits the scroll bars, so call it before a zoom change
// when the store may be another one.
void TFServer::Update() { core_->UpdateExtent(); }

// Refills the zoom list and selects the entry of the core's shift. The signal blocker covers the
// moment when the list is empty. CoBoZoomChange then reads the entry back: shift 16 selects entry
// 1, and 17 - 1 is 16 again.
void TFServer::Bu1000pxClick() {
  const QSignalBlocker block(CoBoZoom);
  CoBoZoom->clear();
  for (const char* text : kZoomTexts) CoBoZoom->addItem(text);
  CoBoZoom->setMaxVisibleItems(12);
  Update();
  // The core has already turned the header's word into a shift (18: no entry, 16 for words above
  // the list), so the entry is the shift's own.
  const int entry = 17 - core_->ZoomShift;
  CoBoZoom->setCurrentIndex(entry >= 0 && entry < CoBoZoom->count() ? entry : -1);
  CoBoZoomChange();
}

// Sets the zoom in the core, the list, PixelSize and the scroll bars, without drawing. A nonzero
// shift moves the list to match it; zero means the list has the say, and an empty choice there
// counts as shift 18. Callers draw afterwards.
void TFServer::SetZoom(int shift) {
  if (shift != 0) {
    const int entry = 17 - shift;
    const QSignalBlocker block(CoBoZoom);
    CoBoZoom->setCurrentIndex(entry >= 0 && entry < CoBoZoom->count() ? entry : -1);
  } else {
    shift = CoBoZoom->currentIndex() < 0 ? 18 : 17 - CoBoZoom->currentIndex();
  }
  core_->ZoomShift = shift;
  PixelSize = int64_t(2) << shift;
  const int32_t* e = core_->StoreExtent;
  // Half the view in store units, less 40 pixels. The centre may go from e[0] + mx to e[2] - mx,
  // so at either end the view reaches 40 pixels beyond the extent.
  int64_t mx = (HalfSize[0] - 40) * PixelSize, my = (HalfSize[1] - 40) * PixelSize;
  // If the extent is narrower than the view, these limits would cross. Taking half of the extent
  // less 80 units leaves the centre only 40 units either side of the middle.
  if (2 * mx > int64_t(e[2]) - e[0]) mx = (int64_t(e[2]) - e[0] - 80) >> 1;
  if (2 * my > int64_t(e[3]) - e[1]) my = (int64_t(e[3]) - e[1] - 80) >> 1;
  // With a tiny panel or an empty extent there is no sensible range, so the bars keep their old
  // one; the zoom itself is already set.
  if (mx < 1 || my < 1) return;
  // The bars count in steps of 8192 store units so that their values stay small. Shift 12 gives a
  // step of 1000, shift 6 gives 15, and shift 18 would give 64000 and is cut to 32768.
  const int step = int(std::clamp<int64_t>((int64_t(2000) << shift) >> 13, 1, 32768));
  const QSignalBlocker blockH(ScrollBarH), blockV(ScrollBarV);
  ScrollBarH->setRange(int((e[0] + mx) / 8192), int((e[2] - mx) / 8192));
  ScrollBarH->setValue(core_->ViewCentre[0] / 8192);
  // North is up on the bar as on the map: its limits are the extent's, negated like its position.
  ScrollBarV->setRange(int(-(e[3] - my) / 8192), int(-(e[1] + my) / 8192));
  ScrollBarV->setValue(int(-int64_t(core_->ViewCentre[1]) / 8192));
  for (QScrollBar* bar : {ScrollBarH, ScrollBarV}) {
    bar->setSingleStep(step);
    bar->setPageStep(step);
  }
}

void TFServer::CoBoZoomChange() {
  SetZoom(0);
  DrawMap(true);
}

// Moves the centre by store units, positive dx to the east and positive dy to the north, and
// redraws. The sum is made in 64 bits and clamped, so a pan at the edge of the 32-bit range stops
// there instead of wrapping round.
void TFServer::Pan(int64_t dx, int64_t dy) {
  int32_t* centre = core_->ViewCentre;
  centre[0] = int32_t(std::clamp<int64_t>(centre[0] + dx, INT32_MIN, INT32_MAX));
  centre[1] = int32_t(std::clamp<int64_t>(centre[1] + dy, INT32_MIN, INT32_MAX));
  DrawMap(true);
}

// A pixel is 2 << shift units, so 250 << shift is 125 pixels at every zoom; at shift 12 that is
// 1024000 units, or 125 m. The other seven arrows use the same step.
void TFServer::Button1Click() { Pan(0, int64_t(250) << core_->ZoomShift); }
void TFServer::Button4Click() { Pan(0, -(int64_t(250) << core_->ZoomShift)); }
void TFServer::Button2Click() { Pan(-(int64_t(250) << core_->ZoomShift), 0); }
void TFServer::Button3Click() { Pan(int64_t(250) << core_->ZoomShift, 0); }
void TFServer::Button7Click() {
  const int64_t step = int64_t(250) << core_->ZoomShift;
  Pan(-step, step);
}
void TFServer::Button8Click() {
  const int64_t step = int64_t(250) << core_->ZoomShift;
  Pan(step, step);
}
void TFServer::Button14Click() {
  const int64_t step = int64_t(250) << core_->ZoomShift;
  Pan(-step, -step);
}
void TFServer::Button13Click() {
  const int64_t step = int64_t(250) << core_->ZoomShift;
  Pan(step, -step);
}

// Starts a possible drag. The press point decides at release between click and drag, while the
// last point gives the distance of each move.
void TFServer::Image1MouseDown(int x, int y) {
  pressX_ = lastX_ = x;
  pressY_ = lastY_ = y;
  dragged_ = false;
}

// The pointer's place is recorded even with no button held, because FormMouseWheel zooms around
// it.
void TFServer::Image1MouseMove(int x, int y, bool leftHeld) {
  mouseX_ = x;
  mouseY_ = y;
  if (!leftHeld) return;
  // The centre moves against the pointer, so the ground follows the hand. Screen y grows downwards
  // and store y to the north, hence the opposite signs: 10 pixels to the right at shift 12 give dx
  // = -81920.
  const int64_t dx = -int64_t(x - lastX_) * PixelSize, dy = int64_t(y - lastY_) * PixelSize;
  lastX_ = x;
  lastY_ = y;
  dragged_ = true;
  core_->TrackingPause = 10;
  Pan(dx, dy);
}

void TFServer::Image1MouseUp(int x, int y) {
  const int64_t ax = x - pressX_, ay = y - pressY_;
  // A drag must end more than about 14 pixels from the press: (15, 0) gives 225 and is a drag,
  // (10, 10) gives exactly 200 and is still a click. This lets a shaky click select something,
  // though its small moves have already panned the map.
  if (dragged_ && ax * ax + ay * ay > 200) {
    Pan(-int64_t(x - lastX_) * PixelSize, int64_t(y - lastY_) * PixelSize);
    return;
  }
  core_->PickAt(x, y, HalfSize[0], HalfSize[1]);
  // An optional callback, called after the core has picked, so it sees the new selection.
  if (mapClick) mapClick(x, y);
  Refresh();
}

// Ctrl or the left button scrolls north and south, Shift or the middle button east and west, and a
// plain turn zooms around the pointer. Ctrl and left are tested first, so they win if both pairs
// are held.
void TFServer::FormMouseWheel(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, int delta) {
  const int z = core_->ZoomShift;
  // One usual notch is a delta of 120: 120 * 0.002 * 250 is 60, so the map moves 60 << z units,
  // which is 30 pixels at any zoom.
  const int64_t scroll = int64_t(delta * 0.002 * double(int64_t(250) << z));
  if ((modifiers & Qt::ControlModifier) || (buttons & Qt::LeftButton)) {
    Pan(0, scroll);
    return;
  }
  if ((modifiers & Qt::ShiftModifier) || (buttons & Qt::MiddleButton)) {
    Pan(scroll, 0);
    return;
  }
  if (delta == 0) return;
  ServerMapView view;
  view.centreX = core_->ViewCentre[0];
  view.centreY = core_->ViewCentre[1];
  view.halfW = HalfSize[0];
  view.halfH = HalfSize[1];
  view.zoomShift = z;
  int64_t wx = 0, wy = 0;
  // Finds the ground point under the pointer at the old zoom, so it must come before SetZoom
  // changes the shift.
  view.ToStore(mouseX_, mouseY_, wx, wy);
  const int entry = CoBoZoom->currentIndex();
  // Turning forward lowers the shift and so enlarges the map. At the ends of the list the zoom
  // stays. With no entry chosen (-1) only zooming in works, from shift 18 to 17.
  if (delta > 0 && entry != CoBoZoom->count() - 1) SetZoom(z - 1);
  else if (delta < 0 && entry > 0) SetZoom(z + 1);
  // Places the centre so that the same ground point lies under the pointer at the new PixelSize.
  // With the pointer 100 pixels right of the middle, going from shift 12 to 11 halves its distance
  // from 819200 to 409600 units, so the centre moves 409600 units towards it.
  core_->ViewCentre[0] = int32_t(std::clamp<int64_t>(wx - (mouseX_ - HalfSize[0]) * PixelSize, INT32_MIN, INT32_MAX));
  core_->ViewCentre[1] = int32_t(std::clamp<int64_t>(wy + (mouseY_ - HalfSize[1]) * PixelSize, INT32_MIN, INT32_MAX));
  DrawMap(true);
}

void TFServer::Panel1Resize() {
  // The lower limit of 2 keeps both half sizes at 1 or more. The halves are whole numbers: a panel
  // 614 wide gives 601, a half of 300 and an image 600 wide.
  const int w = std::max(2, Panel1->width() - 13), h = std::max(2, Panel1->height() - 13);
  HalfSize[0] = w / 2;
  HalfSize[1] = h / 2;
  DrawMap(true);
}

// Without the map background the tracks are forced on and their box is locked, so the preview
// cannot lose both. The constructor passes false because Bu1000pxClick draws straight after it.
void TFServer::ChBoMapClick(bool fromBox) {
  if (!ChBoMap->isChecked()) ChBoTracks->setCheckState(Qt::Checked);
  ChBoTracks->setEnabled(ChBoMap->isChecked());
  if (fromBox) DrawMap(true);
}

void TFServer::RedrawClick() { DrawMap(true); }

// Wheel events that the child widgets leave unhandled arrive here. Their own position is not used:
// the zoom centres on the last place the pointer had over the picture.
void TFServer::wheelEvent(QWheelEvent* event) {
  FormMouseWheel(event->modifiers(), event->buttons(), event->angleDelta().y());
  event->accept();
}

// Watches the panel for resizing and the picture for the mouse. The resize event is passed on, so
// the panel still lays itself out, while presses, moves and releases on the picture end here,
// whichever button they concern. Positions are relative to Image1, whose pixmap sits at its top
// left corner, so they are image pixels.
bool TFServer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Panel1 && event->type() == QEvent::Resize) {
    Panel1Resize();
  } else if (watched == Image1) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) Image1MouseDown(int(e->position().x()), int(e->position().y()));
        return true;
      }
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A move event names no single button, so the held ones are read from buttons(); press and
        // release use button(), the one that changed.
        Image1MouseMove(int(e->position().x()), int(e->position().y()), e->buttons() & Qt::LeftButton);
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) Image1MouseUp(int(e->position().x()), int(e->position().y()));
        return true;
      }
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Makes the window at the first request; the constructor stores it in FServer, so later calls
// return the same one. After it is destroyed, the next call makes another.
TFServer* ServerWindow() { return FServer ? FServer : new TFServer(); }
