// The settings tab: the simulator's settings globally and per executable, the executables to run,
// the weathers and skies for the temporary scenery; and the smaller commands beside them (the file
// report, the time files, the start-screen picture). The work is done by Simsettings, Weather and
// Launchertools; these handlers move values between them and the controls.
#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <tuple>

#include "common/Files.h"
#include "launcher/Fmain.h"
#include "launcher/Launchertools.h"
#include "launcher/Scenerylist.h"
#include "launcher/Simsettings.h"
#include "launcher/Simstart.h"
#include "launcher/Weather.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Random.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symfile.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "scenery/Symtrainset.h"
#include "shell/Formbuild.h"
#include "shell/Fpreview.h"
#include "shell/Globals.h"
#include "shell/Usermode.h"
#include "shell/Language.h"
#include "shell/Picture.h"
#include "shell/QtColours.h"
#include "shell/Webservice.h"

namespace fs = std::filesystem;

// Moves values both ways between the tab's controls and the ini: a user's change is written at
// once, without an apply step, and a load pushes stored values through many of the same handlers.
// ControlsUpdating tells the two directions apart; a load saves the flag, sets it and restores it,
// so that loads can nest. SettingsSection and ChBoGlobals decide whether [TORVIDA] or an
// executable's own section is meant. The weather editor holds CurrentSky, CurrentAtmo and
// CurrentLight as pointers into a listed weather or the loaded scenery, so they must be dropped
// before their owner goes. BuildSettingsForm has to run before the handlers, and its
// AfterSceneryLoaded callback refreshes what depends on the scenery.
std::function<int(int)> TFMain::StartRandom = [](int n) { return plat::RandomBelow(n); };
// Replaceable like StartRandom. A cancelled dialog gives an invalid colour, and PaColorClick
// relies on that to leave the weather alone.
std::function<QColor(const QColor&)> TFMain::PickColour = [](const QColor& c) {
  return QColorDialog::getColor(c, FMain);
};

namespace {

using launcher_form::Named;
using launcher_form::S;
using launcher_form::T;

// Sets both roles because labels and check boxes draw with WindowText while lists and edits draw
// with Text. The normal colour is taken from the application's palette, as the widget's own may
// already be grey from an earlier call.
void SetGrey(QWidget* w, bool grey) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText,
             grey ? QColor(Qt::gray) : QGuiApplication::palette().color(QPalette::WindowText));
  p.setColor(QPalette::Text, grey ? QColor(Qt::gray) : QGuiApplication::palette().color(QPalette::Text));
  w->setPalette(p);
}

// A selector that shows that the executable has no own value: silver, grey text, nothing chosen.
void ShowOwnValue(QWidget* control, QLabel* label, bool own) {
  // The Own property is more than display: ListBoxResClick and SelectorChange read it at the next
  // click on the same row to decide whether to store the value or remove it.
  control->setProperty("Own", own);
  SetGrey(control, !own);
  if (label) SetGrey(label, !own);
  // Fetched after SetGrey on purpose: a copy taken earlier would put the old text colour back when
  // it is set below.
  QPalette p = control->palette();
  p.setColor(QPalette::Base, own ? QGuiApplication::palette().color(QPalette::Base) : QColor(192, 192, 192));
  control->setPalette(p);
}

// The inverse of SetState. Grayed stands for an executable without a value of its own.
BoxState StateOf(const QCheckBox* box) {
  switch (box->checkState()) {
    case Qt::Checked:
      return BoxState::Ticked;
    case Qt::PartiallyChecked:
      return BoxState::Grayed;
    default:
      return BoxState::Clear;
  }
}

// setCheckState raises no clicked signal, so loading a box does not run ChBoClick. Qt switches a
// box to three states when it is given PartiallyChecked, which is why LoadCheckBox sets the
// tristate flag anew before each load.
void SetState(QCheckBox* box, BoxState state) {
  box->setCheckState(state == BoxState::Ticked   ? Qt::Checked
                     : state == BoxState::Grayed ? Qt::PartiallyChecked
                                                 : Qt::Unchecked);
  SetGrey(box, state == BoxState::Grayed);
}

// The Colour property is the record of the value; PaColorClick reads it back as the dialog's
// starting colour. The style sheet is just its picture.
void PaintPanel(QPushButton* panel, uint32_t colour) {
  panel->setProperty("Colour", static_cast<qulonglong>(colour));
  // A button takes its face colour only from a style sheet; the text stays readable on it.
  const QColor c = ToQColor(colour);
  // Lightness runs from 0 to 255 and the caption turns white below 128: a black panel (0) gets
  // white text, a white one (255) black text.
  panel->setStyleSheet(QString("background-color: %1; color: %2")
                           .arg(c.name(), c.lightness() < 128 ? QString("white") : QString("black")));
}

// %g keeps six significant digits and drops trailing zeros: 300.0 gives "300", 0.5 gives "0.5",
// 1234567 gives "1.23457e+06". The statement keeps its full double; the shortened text is for
// display.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

// Expects the main form to be built already: TabShSet with its layout, GroupBoxSk, PageControl1,
// and for BuildCommandsRow also TabShInfo, PageControl2 and RichEditLic. PopupMenuSk may be null.
// Signals are connected after the controls are filled, so filling them writes nothing.
void TFMain::BuildSettingsForm(QGridLayout* setLayout) {
  auto label = [](QWidget* parent, const char* name, std::string_view caption) {
    return Named(new QLabel(T(caption), parent), name);
  };
  // Makes a box whose Tag is the row number handed to ParamType, LoadParamBox and StoreParamBox. A
  // wrong number here would load and store another setting. The caller places the box in a layout.
  auto box = [this](QWidget* parent, QCheckBox*& b, const char* name, std::string_view caption, int row) {
    b = Named(new QCheckBox(T(caption), parent), name);
    b->setProperty("Tag", row);
    // The pointer is copied because the connected lambda outlives this call, and with it the
    // reference parameter b.
    QCheckBox* self = b;
    // clicked comes from the user's action, not from setCheckState, unlike toggled or
    // stateChanged.
    connect(b, &QCheckBox::clicked, this, [this, self] { ChBoClick(self); });
    return b;
  };

  // "Ustawienia VK45.INI".
  GroupBoxIni = Named(new QGroupBox(T("Ustawienia VK45.INI"_cp), TabShSet), "GroupBoxIni");
  auto* ini = new QGridLayout(GroupBoxIni);
  int r = 0;
  const struct {
    QCheckBox** box;
    const char* name;
    std::string_view caption;
    int row;
  } boxes[] = {{&ChBoSetFull, "ChBoSetFull", "Tryb pełnoekranowy"_cp, 6},
               {&ChBoFree, "ChBoFree", "Latanie po całej scenerii"_cp, 7},
               {&ChBoDebug, "ChBoDebug", "Tryb testowy (debugmode)"_cp, 9},
               {&ChBoSound, "ChBoSound", "Dźwięki przestrzenne"_cp, 10},
               {&ChBoHalser, "ChBoHalser", "Logowanie ruchu pojazdów"_cp, 12},
               {&ChBoLog, "ChBoLog", "Przebieg symulacji w \"log.txt\""_cp, 13},
               {&ChBoFreq, "ChBoFreq", "Synchronizacja z częstotliwością monitora."_cp, 14},
               {&ChBoTraction, "ChBoTraction", "Łamanie pantografu, gdy drut jest poniżej ślizgu"_cp, 16},
               {&ChBoSetTra, "ChBoSetTra", "Wyświetlanie sieci trakcyjnej"_cp, 17},
               {&ChBoPhTr, "ChBoPhTr", "Zasilanie pantografów tylko pod siecią trakcyjną"_cp, 18},
               {&ChBoInactivePause, "ChBoInactivePause", "Pauza, gdy w tle"_cp, 27},
               {&ChBoSmooth, "ChBoSmooth", "Wygładzanie drutów"_cp, 29},
               {&ChBoPause, "ChBoPause", "Pauza na starcie"_cp, 33},
               {&ChBoVBO, "ChBoVBO", "Wyświetla"_cp, 36},
               {&ChBoGlutFont, "ChBoGlutFont", "Napisy z GLUT32.DLL"_cp, 37}};
  // r counts boxes here, two to a grid row: box 0 goes to row 0, column 0, and box 3 to row 1,
  // column 1. The comma keeps the increment inside the loop's single statement.
  for (const auto& b : boxes)
    ini->addWidget(box(GroupBoxIni, *b.box, b.name, b.caption, b.row), r / 2, r % 2), ++r;
  // Turns the box count into the next free grid row: 15 boxes fill rows 0 to 7, and (15 + 1) / 2
  // gives 8. From here on r counts rows.
  r = (r + 1) / 2;
  ChLiBoLog = Named(new QListWidget(GroupBoxIni), "ChLiBoLog");
  // The position is the bit: item i stands for 1 << i in debuglog, so item 3 is worth 8 and item 5
  // is worth 32. Reordering the items would change the meaning of stored values.
  for (std::string_view bit :
       {"zapis pliku \"log.txt\""_cp, "okienko z logowaniem"_cp, "nazwy wczytywanych torów"_cp,
        "+8 skanowanie torów i sygn."_cp, "+16"_cp, "+32"_cp}) {
    auto* item = new QListWidgetItem(T(bit), ChLiBoLog);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  ChLiBoLog->setMaximumHeight(80);
  ini->addWidget(ChLiBoLog, r++, 0, 1, 2);
  box(GroupBoxIni, ChBoFeedback, "ChBoFeedback", "Informacje zwrotne:"_cp, 34);
  CoBoFeedback = Named(new QComboBox(GroupBoxIni), "CoBoFeedback");
  // The row index is what gets stored as feedbackmode, so new modes belong at the end.
  for (std::string_view m :
       {"0. Wyłączone"_cp, "1. Caps = CA/SHP, Scroll = opory rozruchowe"_cp, "2. Caps = CA, Scroll = SHP"_cp,
        "3. LPT"_cp, "4. PoKeys55"_cp, "5. COM"_cp, "6. ..."_cp})
    CoBoFeedback->addItem(T(m));
  ini->addWidget(ChBoFeedback, r, 0);
  ini->addWidget(CoBoFeedback, r++, 1);
  TrBaMultiasampling = Named(new QSlider(Qt::Horizontal, GroupBoxIni), "TrBaMultiasampling");
  // The slider holds an exponent, not the factor: 0 to 4 stand for ×1, ×2, ×4, ×8 and ×16.
  TrBaMultiasampling->setRange(0, 4);
  // The literal is split because a hex escape takes as many hex digits as follow: written in one
  // piece, the digit 1 would become part of the \x97 escape.
  LaMultisamplingIle = Named(new QLabel("\xC3\x97"
                                        "1",
                                        GroupBoxIni),
                             "LaMultisamplingIle");
  auto* msRow = new QHBoxLayout();
  msRow->addWidget(label(GroupBoxIni, "LaMultisampling", "Wygładzanie krawędzi"_cp));
  msRow->addWidget(TrBaMultiasampling, 1);
  msRow->addWidget(LaMultisamplingIle);
  ini->addLayout(msRow, r++, 0, 1, 2);
  LaSetRes = label(GroupBoxIni, "LaSetRes", "Rozdzielczość ekranu:"_cp);
  ListBoxRes = Named(new QListWidget(GroupBoxIni), "ListBoxRes");
  ListBoxRes->setMaximumHeight(90);
  ini->addWidget(LaSetRes, r, 0);
  ini->addWidget(ListBoxRes, r++, 1);
  LabelExt = label(GroupBoxIni, "LabelExt", "Najpierw szukaj tekstur"_cp);
  ComboBoxExt = Named(new QComboBox(GroupBoxIni), "ComboBoxExt");
  // These texts are themselves the stored values. They must be upper case, because SelectorChange
  // raises the stored value to upper case before it looks it up here.
  for (const char* e : {"BMP", "TGA", "DDS"}) ComboBoxExt->addItem(e);
  ini->addWidget(LabelExt, r, 0);
  ini->addWidget(ComboBoxExt, r++, 1);
  LabelFiz = label(GroupBoxIni, "LabelFiz", "Pliki parametrów fizyki"_cp);
  ComboBoxFiz = Named(new QComboBox(GroupBoxIni), "ComboBoxFiz");
  for (const char* e : {"FIZ", "CHK"}) ComboBoxFiz->addItem(e);
  ini->addWidget(LabelFiz, r, 0);
  ini->addWidget(ComboBoxFiz, r++, 1);
  setLayout->addWidget(GroupBoxIni, 3, 0, 1, 2);

  // "Opcje poszczególnych EXE" and "Wybierz EXE do uruchomienia".
  GroupBoxExe = Named(new QGroupBox(T("Opcje poszczególnych EXE"_cp), TabShSet), "GroupBoxExe");
  auto* exe = new QFormLayout(GroupBoxExe);
  CBoxWybierzExe = Named(new QComboBox(GroupBoxExe), "CBoxWybierzExe");
  exe->addRow(label(GroupBoxExe, "LabelWybierzExe", "Parametry dla EXE:"_cp), CBoxWybierzExe);
  exe->addRow(box(GroupBoxExe, ChBoTime, "ChBoTime", "time", 21));
  exe->addRow(box(GroupBoxExe, ChBoSky, "ChBoSky", "sky", 22));
  exe->addRow(box(GroupBoxExe, ChBoGhost, "ChBoGhost", "ghostview (jako pojazd)"_cp, 26));
  // Not made with the box helper: its click must switch the section and reload the controls in
  // ChBoGlobalsClick, which ChBoClick does not do. ChBoHide has a handler of its own as well.
  ChBoGlobals = Named(new QCheckBox(T("Używa globalnych ustawień VK45.INI"_cp), GroupBoxExe), "ChBoGlobals");
  ChBoGlobals->setProperty("Tag", 23);
  exe->addRow(ChBoGlobals);
  ChBoHide = Named(new QCheckBox(T("Ukryj ten plik (nie jest Symulatorem)"_cp), GroupBoxExe), "ChBoHide");
  exe->addRow(ChBoHide);
  setLayout->addWidget(GroupBoxExe, 4, 0);

  GroupBoxExeRun = Named(new QGroupBox(T("Wybierz EXE do uruchomienia"_cp), TabShSet), "GroupBoxExeRun");
  auto* run = new QVBoxLayout(GroupBoxExeRun);
  ListBoxEXE = Named(new QListWidget(GroupBoxExeRun), "ListBoxEXE");
  ListBoxEXE->setMaximumHeight(80);
  run->addWidget(ListBoxEXE);
  ChBoExeScn = Named(new QCheckBox(T("Zawsze dla tej scenerii"_cp), GroupBoxExeRun), "ChBoExeScn");
  // Stays off until SelectSceneryExe finds a scenery that can be bound to an executable.
  ChBoExeScn->setEnabled(false);
  run->addWidget(ChBoExeScn);
  BuRaport = Named(new QPushButton(T("Raport plików"_cp), GroupBoxExeRun), "BuRaport");
  SetHint(BuRaport, "Zapisuje rozmiary, sumy kontrolne i daty plików symulatora do pliku raport.txt"_cp);
  run->addWidget(BuRaport);
  setLayout->addWidget(GroupBoxExeRun, 4, 1);

  // "Pogoda dla tymczasowego pliku scenerii".
  GroupBoxWeather =
      Named(new QGroupBox(T("Pogoda dla tymczasowego pliku scenerii"_cp), TabShSet), "GroupBoxWeather");
  auto* w = new QGridLayout(GroupBoxWeather);
  CoBoSetMeteo = Named(new QComboBox(GroupBoxWeather), "CoBoSetMeteo");
  // The row index is the policy number that CoBoSetMeteoChange puts in front of the weather's
  // name, so the order is part of the stored format.
  for (std::string_view p :
       {"nigdy nie zmieniaj"_cp, "zawsze zmieniaj"_cp, "ustaw, jeśli brak"_cp, "ustaw losowo"_cp})
    CoBoSetMeteo->addItem(T(p));
  w->addWidget(CoBoSetMeteo, 0, 0, 1, 2);
  LiBoMeteo = Named(new QListWidget(GroupBoxWeather), "LiBoMeteo");
  w->addWidget(LiBoMeteo, 1, 0, 5, 1);
  EditMeteoName = Named(new QLineEdit(GroupBoxWeather), "EditMeteoName");
  w->addWidget(EditMeteoName, 6, 0);
  auto* buttons = new QHBoxLayout();
  BuMeteoSave = Named(new QPushButton(T("Dopisz"_cp), GroupBoxWeather), "BuMeteoSave");
  BuMeteoDel = Named(new QPushButton(T("Usuń"_cp), GroupBoxWeather), "BuMeteoDel");
  BuMeteoGet = Named(new QPushButton(T("Pobierz"_cp), GroupBoxWeather), "BuMeteoGet");
  for (QPushButton* b : {BuMeteoSave, BuMeteoDel, BuMeteoGet}) buttons->addWidget(b);
  BuMeteoSave->setEnabled(false);
  BuMeteoDel->setEnabled(false);
  w->addLayout(buttons, 7, 0);
  CoBoSky = Named(new QComboBox(GroupBoxWeather), "CoBoSky");
  CoBoSky->setIconSize(QSize(128, 45));
  auto* skyRow = new QHBoxLayout();
  skyRow->addWidget(label(GroupBoxWeather, "LabelSky", "Niebo"_cp));
  skyRow->addWidget(CoBoSky, 1);
  BuSkyPre = Named(new QPushButton(T("Podgląd"_cp), GroupBoxWeather), "BuSkyPre");
  skyRow->addWidget(BuSkyPre);
  w->addLayout(skyRow, 1, 1);
  ImSky = Named(new QLabel(GroupBoxWeather), "ImSky");
  // The same 128 by 45 that SkyThumbnail cuts its pictures to and that CoBoSky uses for its icons.
  ImSky->setFixedSize(128, 45);
  ImSky->setVisible(false);
  w->addWidget(ImSky, 2, 1);
  auto* colours = new QHBoxLayout();
  // The tuples carry the addresses of the member pointers, so the loop can fill the members
  // themselves. self is a copy for the click lambda, which outlives the loop variables.
  for (auto [panel, name, caption] :
       {std::tuple{&PaAmbient, "PaAmbient", "W cieniu"_cp},
        std::tuple{&PaDiffuse, "PaDiffuse", "W słońcu"_cp},
        std::tuple{&PaSpecular, "PaSpecular", "Połysk"_cp}, std::tuple{&PaBack, "PaBack", "Tło"_cp},
        std::tuple{&PaFog, "PaFog", "Mgła"_cp}}) {
    *panel = Named(new QPushButton(T(caption), GroupBoxWeather), name);
    QPushButton* self = *panel;
    colours->addWidget(self);
    connect(self, &QPushButton::clicked, this, [this, self] { PaColorClick(self); });
  }
  w->addLayout(colours, 3, 1);
  auto* edits = new QHBoxLayout();
  using EditRow = std::tuple<QLineEdit**, const char*, const char*, std::string_view>;
  for (auto [edit, name, labelName, caption] :
       {EditRow{&EdX, "EdX", "LaX", "x"}, EditRow{&EdY, "EdY", "LaY", "y"}, EditRow{&EdZ, "EdZ", "LaZ", "z"},
        EditRow{&EdStart, "EdStart", "LaStart", "Mgła od"_cp}, EditRow{&EdEnd, "EdEnd", "LaEnd", "do"}}) {
    edits->addWidget(Named(new QLabel(T(caption), GroupBoxWeather), labelName));
    *edit = Named(new QLineEdit(GroupBoxWeather), name);
    (*edit)->setMaximumWidth(60);
    edits->addWidget(*edit);
    QLineEdit* self = *edit;
    // textEdited reports typing and not setText, so filling the fields from a weather does not
    // count as an edit. editingFinished comes with Return or when the field loses the focus.
    connect(self, &QLineEdit::textEdited, this, [this, self] { EdMeteoChange(self); });
    connect(self, &QLineEdit::editingFinished, this, [this, self] { EdMeteoExit(self); });
  }
  w->addLayout(edits, 4, 1);
  // The time file of the weather shown here: the same file as "Zapisz plik czasu" of "Składy".
  auto* timeRow = new QHBoxLayout();
  MaEdTime2 = Named(new QLineEdit(GroupBoxWeather), "MaEdTime2");
  // In a Qt mask 0 is an optional digit and 9 a required one, so "7:30" may be entered without a
  // leading digit; _ marks the blank places.
  MaEdTime2->setInputMask("09:99;_");
  MaEdTime2->setText("12:00");
  MaEdTime2->setMaximumWidth(60);
  BuTimeSave2 = Named(new QPushButton(T("Zapisz plik czasu"), GroupBoxWeather), "BuTimeSave2");
  timeRow->addWidget(MaEdTime2);
  timeRow->addWidget(BuTimeSave2);
  timeRow->addStretch(1);
  w->addLayout(timeRow, 5, 1);
  // The widest group has a row of its own: beside another it would not fit a small screen.
  setLayout->addWidget(GroupBoxWeather, 2, 0, 1, 2);

  // The time files beside the train sets of the first tab.
  ListBoxTime = Named(new QListWidget(GroupBoxSk), "ListBoxTime");
  ListBoxTime->setMaximumHeight(70);
  ListBoxTime->setVisible(false);
  BuTimeMerge = Named(new QPushButton(T("Dołącz plik time*"_cp), GroupBoxSk), "BuTimeMerge");
  BuTimeMerge->setVisible(false);
  // Another kind of layout, or none, leaves the two controls as children without a place in a
  // layout. They start hidden either way.
  if (auto* sk = qobject_cast<QVBoxLayout*>(GroupBoxSk->layout())) {
    sk->addWidget(ListBoxTime);
    sk->addWidget(BuTimeMerge);
  }

  // activated reports a user's choice and not setCurrentIndex. Code that moves this combo, such as
  // ListBoxEXEClick, therefore has to call the handler itself.
  connect(CBoxWybierzExe, &QComboBox::activated, this, [this] { CBoxWybierzExeChange(); });
  connect(ListBoxEXE, &QListWidget::itemClicked, this, [this] { ListBoxEXEClick(); });
  connect(ChBoExeScn, &QCheckBox::clicked, this, [this] { ChBoExeScnClick(); });
  connect(ChBoGlobals, &QCheckBox::clicked, this, [this] { ChBoGlobalsClick(); });
  connect(ChBoHide, &QCheckBox::clicked, this, [this] { ChBoHideClick(); });
  // itemChanged also comes when code sets a check state, so a load must have ControlsUpdating set
  // or it would write debuglog once for each item it changes.
  connect(ChLiBoLog, &QListWidget::itemChanged, this, [this] { ChLiBoLogClickCheck(); });
  connect(CoBoFeedback, &QComboBox::activated, this, [this] { CoBoFeedbackChange(); });
  // valueChanged comes for the user and for setValue alike; the handler tells them apart by
  // ControlsUpdating.
  connect(TrBaMultiasampling, &QSlider::valueChanged, this, [this] { TrBaMultiasamplingChange(); });
  connect(ListBoxRes, &QListWidget::itemClicked, this, [this] { ListBoxResClick(); });
  connect(ComboBoxExt, &QComboBox::activated, this, [this] { ComboBoxExtChange(); });
  connect(ComboBoxFiz, &QComboBox::activated, this, [this] { ComboBoxFizChange(); });
  connect(CoBoSetMeteo, &QComboBox::activated, this, [this] { CoBoSetMeteoChange(); });
  connect(LiBoMeteo, &QListWidget::itemClicked, this, [this] { LiBoMeteoClick(); });
  connect(CoBoSky, &QComboBox::activated, this, [this] { CoBoSkyChange(); });
  connect(EditMeteoName, &QLineEdit::textEdited, this, [this] { EditMeteoNameChange(); });
  connect(BuMeteoSave, &QPushButton::clicked, this, &TFMain::BuMeteoSaveClick);
  connect(BuMeteoDel, &QPushButton::clicked, this, &TFMain::BuMeteoDelClick);
  connect(BuMeteoGet, &QPushButton::clicked, this, &TFMain::BuMeteoGetClick);
  connect(BuSkyPre, &QPushButton::clicked, this, &TFMain::BuSkyPreClick);
  connect(BuRaport, &QPushButton::clicked, this, &TFMain::BuRaportClick);
  connect(BuTimeMerge, &QPushButton::clicked, this, &TFMain::BuTimeMergeClick);
  connect(BuTimeSave2, &QPushButton::clicked, this, [this] { BuTimeSaveClick(BuTimeSave2); });
  connect(ListBoxTime, &QListWidget::itemClicked, this, [this] { ListBoxTimeClick(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TabShSet) TabShSetShow();
  });
  if (PopupMenuSk)
    if (auto* e = PopupMenuSk->findChild<QAction*>("MenuSkE")) {
      e->setVisible(true);
      connect(e, &QAction::triggered, this, &TFMain::MenuSkEClick);
    }
  // The tab scrolls: its groups are more than a small screen holds.
  auto* content = new QWidget();
  content->setObjectName("PanelSet");
  content->setLayout(setLayout);  // takes the layout, and its controls, from the tab
  auto* scroll = Named(new QScrollArea(TabShSet), "ScrollBoxSet");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  // Possible only now that the old layout has moved to content: a Qt widget holds one layout and
  // refuses a second.
  auto* outer = new QVBoxLayout(TabShSet);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  BuildCommandsRow();
  // A chosen scenery brings its executable and its time files.
  AfterSceneryLoaded = [this] {
    // Null while no scenery is listed, which leaves the button disabled. This is the same list
    // that BuPobierzClick walks when it asks for the files.
    SymList* missing = ListedScenery ? ListedScenery->List(2) : nullptr;
    BuPobierz->setEnabled(missing && missing->Count() > 0);
    SelectSceneryExe();
    // Only a scenery that can be started has time files to merge.
    FillTimeList(SceneryMode);
  };
}

void TFMain::ShowSettingsForm() {
  // The order matters. The sky rows must exist before a weather is shown, or ShowSky would add and
  // store a substitute row for its model. The download is merged into the settings before
  // LoadWeatherList reads them, so that new weathers appear in the list.
  Weathers = std::make_unique<WeatherList>();
  if (ProgramIni) {
    FillSkyList();
    MergeDownloadedWeather(*ProgramIni);
  }
  LoadWeatherList();
}

// ---------------------------------------------------------------------------------------------
// Executables and their settings

std::string TFMain::ChosenExecutable() const {
  // Falls back to VK45.EXE for user modes of 0 and below, and when no row of the list is chosen.
  if (ChosenUserMode() <= 0 || !ListBoxEXE || !ListBoxEXE->currentItem()) return "VK45.EXE";
  return ExecutableName(S(ListBoxEXE->currentItem()->text()));
}

bool TFMain::PerExeMode() const {
  // Per-executable storage needs both an unticked globals box and a chosen executable. The null
  // test lets this be asked while the box does not exist.
  return ChBoGlobals && !ChBoGlobals->isChecked() && !SettingsSection.empty();
}

// Fills a list or a combo with the same rows and returns the position of VK45.EXE, or -1 if it is
// missing or there are no settings. The position counts this call's entries, so it equals the
// widget's row only when the target was empty before.
int TFMain::FillExeList(QWidget* target, bool listBoxFormat) {
  int vk45 = -1;
  if (!ProgramIni) return vk45;
  const std::vector<ExeEntry> exes = ListSimulatorExes(*ProgramIni);
  for (size_t i = 0; i < exes.size(); ++i) {
    const QString row = T(ExeRowText(exes[i], listBoxFormat));
    if (auto* list = qobject_cast<QListWidget*>(target))
      list->addItem(row);
    else if (auto* combo = qobject_cast<QComboBox*>(target))
      combo->addItem(row);
    if (exes[i].name == "VK45.EXE") vk45 = static_cast<int>(i);
  }
  return vk45;
}

void TFMain::CBoxWybierzExeChange() {
  if (CBoxWybierzExe->currentIndex() < 0 || !ProgramIni) return;
  // The section's name is the executable's name, taken out of the row's text. An empty result
  // leaves the controls as they were.
  SettingsSection = ExeOfRow(S(CBoxWybierzExe->currentText()));
  if (SettingsSection.empty()) return;
  // The old value is saved instead of assuming false, because this can run inside another load;
  // clearing the flag here would let the rest of that load write to the settings.
  const bool wasUpdating = ControlsUpdating;
  ControlsUpdating = true;
  auto flag = [&](const char* key, const char* def) {
    // A missing key takes the default given by the caller: an executable without keys has
    // ghostview off and uses the globals.
    return BoxValue(ProgramIni->ReadString(SettingsSection, key, def)) != 0;
  };
  ChBoGhost->setTristate(false);
  ChBoGhost->setChecked(flag("ghostview", "0"));
  // The key says runable and the box says hide, so the value is inverted. Just the text "0" hides
  // the file; a missing key counts as "1".
  ChBoHide->setChecked(ProgramIni->ReadString(SettingsSection, "runable", "1") == "0");
  // Set before the reload, because ChBoGlobalsClick picks the section to load by the state of this
  // box.
  ChBoGlobals->setChecked(flag("globals", "1"));
  // The globals box's handler reloads the controls; nothing is written back while they load.
  ChBoGlobalsClick();
  ControlsUpdating = wasUpdating;
}

void TFMain::ListBoxEXEClick() {
  // Remembers the free choice and not one bound to a scenery, so that SelectSceneryExe can return
  // to it when the next scenery has no executable of its own.
  if (!ChBoExeScn->isChecked()) DefaultExeIndex = ListBoxEXE->currentRow();
  if (!ListBoxEXE->currentItem()) return;
  const std::string exe = ExeOfRow(S(ListBoxEXE->currentItem()->text()));
  int found = 0;
  // A row begins with the executable's name and may carry more text after it, hence the prefix
  // test. The empty name is excluded because it would match every row. Without a match the first
  // row is taken.
  for (int i = CBoxWybierzExe->count() - 1; i >= 0; --i)
    if (!exe.empty() && S(CBoxWybierzExe->itemText(i)).rfind(exe, 0) == 0) {
      found = i;
      break;
    }
  if (CBoxWybierzExe->count() > 0) {
    CBoxWybierzExe->setCurrentIndex(found);
    // Called by hand, as setCurrentIndex does not raise activated.
    CBoxWybierzExeChange();
  }
  // With the binding ticked, the new choice belongs to the scenery and is stored for it at once.
  if (ChBoExeScn->isChecked()) ChBoExeScnClick();
}

void TFMain::ChBoExeScnClick() {
  if (!SceneryMode || ControlsUpdating || !ListedScenery || !ProgramIni || !ListBoxEXE->currentItem()) return;
  // A failed delete still counts as success when the key is absent afterwards, so unticking a
  // scenery that has nothing stored shows no error.
  bool ok;
  if (ChBoExeScn->isChecked())
    ok = ProgramIni->WriteString("SCENERY", ListedScenery->fileName,
                                 ExeOfRow(S(ListBoxEXE->currentItem()->text())));
  else
    ok = ProgramIni->DeleteKey("SCENERY", ListedScenery->fileName) ||
         !ProgramIni->ValueExists("SCENERY", ListedScenery->fileName);
  if (!ok)
    plat::ShowMessage(MessageText("inisave") + " " + ProgramIni->LastError(), "Varnolet",
                      plat::AskIcon::Error);
}

// Runs after a scenery is loaded. It shows the executable stored for it, else the user's last free
// choice. setCurrentRow raises no itemClicked, so ListBoxEXEClick does not run and DefaultExeIndex
// stays as it was.
void TFMain::SelectSceneryExe() {
  ChBoExeScn->setEnabled(SceneryMode);
  {
    const QSignalBlocker quiet(ChBoExeScn);
    ChBoExeScn->setChecked(false);
  }
  if (ChosenUserMode() <= 0 || !SceneryMode || !ListedScenery || !ProgramIni) return;
  const bool wasUpdating = ControlsUpdating;
  ControlsUpdating = true;
  // Both sides are raised to upper case before the prefix test, so the letter case of the stored
  // name does not matter.
  const std::string stored =
      plat::UpperCase1250(ProgramIni->ReadString("SCENERY", ListedScenery->fileName, ""));
  int row = -1;
  if (!stored.empty())
    for (int i = ListBoxEXE->count() - 1; i >= 0; --i)
      if (plat::UpperCase1250(S(ListBoxEXE->item(i)->text())).rfind(stored, 0) == 0) {
        row = i;
        break;
      }
  // The box is ticked only when the stored executable is still in the list. A stored name without
  // a row falls through to the default choice, and the stored key is left in place.
  if (row >= 0) {
    ChBoExeScn->setChecked(true);
    ListBoxEXE->setCurrentRow(row);
  } else if (DefaultExeIndex >= 0 && DefaultExeIndex < ListBoxEXE->count()) {
    ListBoxEXE->setCurrentRow(DefaultExeIndex);
  }
  ControlsUpdating = wasUpdating;
}

void TFMain::ChBoClick(QCheckBox* box) {
  if (ControlsUpdating || !box || !ProgramIni) return;
  const int row = box->property("Tag").toInt();
  // The list of sizes depends on whether full screen is ticked, so it is rebuilt as soon as that
  // box changes.
  if (row == 6) FillResolutions();
  // Rows of type '1' are not handed to StoreParamBox. Rows 34 and 13 are stored here because each
  // shares its value with a second control.
  const char t = ParamType(row);
  const std::string exe = SettingsSection;
  bool ok = true;
  if (t == '1') {
    if (row == 34) {
      CoBoFeedback->setEnabled(box->checkState() == Qt::Checked);
      if (!exe.empty() && PerExeMode()) {
        // Per executable the box has in effect two states. Ticked writes the mode chosen in the
        // combo; unticked is turned into grey at once; grey means that the executable has no mode
        // of its own.
        if (box->checkState() == Qt::Checked)
          ok = ProgramIni->WriteString(exe, "feedbackmode", std::to_string(CoBoFeedback->currentIndex()));
        else if (box->checkState() == Qt::PartiallyChecked)
          ok = !ProgramIni->ValueExists(exe, "feedbackmode") || ProgramIni->DeleteKey(exe, "feedbackmode");
        else
          box->setCheckState(Qt::PartiallyChecked);
        SetGrey(box, box->checkState() == Qt::PartiallyChecked);
        // Reached by both ways into grey. When the user chose grey, the key is gone already and
        // ValueExists skips the second delete; for a box just turned from unticked to grey this is
        // the delete that counts.
        if (box->checkState() == Qt::PartiallyChecked) {
          CoBoFeedback->setEnabled(false);
          ok = ok &&
               (!ProgramIni->ValueExists(exe, "feedbackmode") || ProgramIni->DeleteKey(exe, "feedbackmode"));
        }
      } else {
        // Off is stored as mode 0, the first row of CoBoFeedback, and not by removing the key.
        ok = ProgramIni->WriteString(
            "TORVIDA", "feedbackmode",
            box->checkState() == Qt::Checked ? std::to_string(CoBoFeedback->currentIndex()) : "0");
      }
    } else if (row == 13) {
      // The tick and the list of bits share the one value debuglog, so the method that packs both
      // does the writing.
      ChLiBoLogClickCheck();
      return;
    }
  } else {
    ok = StoreParamBox(*ProgramIni, row, StateOf(box), exe, ChBoGlobals->isChecked());
    // Only boxes of type '8' get the grey text here; it marks a value that the executable does not
    // have itself.
    if (t == '8') SetGrey(box, box->checkState() == Qt::PartiallyChecked);
  }
  if (!ok)
    plat::ShowMessage(MessageText("inisave") + " " + ProgramIni->LastError(), "Varnolet",
                      plat::AskIcon::Error);
}

void TFMain::ChLiBoLogClickCheck() {
  if (ControlsUpdating || !ProgramIni) return;
  // Collects the ticked items into one number: items 0 and 2 give 1 + 4 = 5. DebugLogValue then
  // joins it with the state of ChBoLog.
  uint32_t bits = 0;
  for (int i = 0; i < ChLiBoLog->count(); ++i)
    if (ChLiBoLog->item(i)->checkState() == Qt::Checked) bits |= 1u << i;
  ProgramIni->WriteString("TORVIDA", "debuglog",
                          std::to_string(DebugLogValue(ChBoLog->checkState() == Qt::Checked, bits)));
}

void TFMain::ChBoGlobalsClick() {
  // Runs for a user's click and, with ControlsUpdating set, from CBoxWybierzExeChange. In the
  // second case the write is skipped and just the reload below takes place.
  if (!ControlsUpdating && ProgramIni && !SettingsSection.empty())
    ProgramIni->WriteString(SettingsSection, "globals", ChBoGlobals->isChecked() ? "1" : "0");
  LoadSettingsToControls(ChBoGlobals->isChecked() || SettingsSection.empty() ? "TORVIDA" : SettingsSection);
}

void TFMain::ChBoHideClick() {
  if (ControlsUpdating || !ProgramIni || SettingsSection.empty()) return;
  // Inverted like the read in CBoxWybierzExeChange: a ticked box stores "0".
  ProgramIni->WriteString(SettingsSection, "runable", ChBoHide->isChecked() ? "0" : "1");
}

void TFMain::CoBoFeedbackChange() {
  if (ControlsUpdating || !ProgramIni) return;
  if (ChBoGlobals->isChecked())
    ProgramIni->WriteString("TORVIDA", "feedbackmode", std::to_string(CoBoFeedback->currentIndex()));
  else if (!SettingsSection.empty())
    ProgramIni->WriteString(SettingsSection, "feedbackmode", std::to_string(CoBoFeedback->currentIndex()));
}

void TFMain::TrBaMultiasamplingChange() {
  // Stands before the guard so that a load refreshes the text too. The slider value 3 shows ×8.
  LaMultisamplingIle->setText(QString::fromUtf8("\xC3\x97") +
                              QString::number(1 << TrBaMultiasampling->value()));
  if (ControlsUpdating || !ProgramIni) return;
  const std::string v = std::to_string(TrBaMultiasampling->value());
  if (ChBoGlobals->isChecked())
    ProgramIni->WriteString("TORVIDA", "multisampling", v);
  else if (!SettingsSection.empty())
    ProgramIni->WriteString(SettingsSection, "multisampling", v);
}

void TFMain::LoadCheckBox(const std::string& section, QCheckBox* box, bool perExe) {
  // Grey is offered just in per-executable mode. This has to come before SetState, which may
  // switch the third state on by itself.
  box->setTristate(perExe);
  const BoxState state =
      ProgramIni ? LoadParamBox(*ProgramIni, section, box->property("Tag").toInt(), perExe) : BoxState::Clear;
  SetState(box, state);
  if (box == ChBoFeedback) {
    CoBoFeedback->setEnabled(state == BoxState::Ticked);
    // For a grey box the combo keeps the mode it showed before, disabled. Otherwise a missing or
    // unreadable value counts as 1, and a number without a row, such as 9, selects row 0.
    if (state != BoxState::Grayed && ProgramIni) {
      const long long v =
          plat::IniTextToInteger(ProgramIni->ReadString(section, "feedbackmode", "1")).value_or(1);
      CoBoFeedback->setCurrentIndex(v >= 0 && v < CoBoFeedback->count() ? static_cast<int>(v) : 0);
    }
  }
}

// Shows the values of one section in the controls without writing any back. The caller chooses the
// section; whether the boxes have a grey state follows from the globals box and SettingsSection,
// so the two must agree.
void TFMain::LoadSettingsToControls(const std::string& section) {
  const bool wasUpdating = ControlsUpdating;
  ControlsUpdating = true;
  const bool perExe = !ChBoGlobals->isChecked() && !SettingsSection.empty();
  GroupBoxIni->setTitle(T(MessageText("euini") + (perExe ? " " + MessageText("selexe") : std::string())));
  // With ControlsUpdating set, both selectors take their loading branch and show the stored value
  // instead of storing the shown one.
  ComboBoxExtChange();
  ComboBoxFizChange();
  // "time" and "sky" belong to the executable whatever the globals box says: the start reads them there.
  for (QCheckBox* b : {ChBoTime, ChBoSky}) {
    if (SettingsSection.empty())
      LoadCheckBox("TORVIDA", b, false);
    else
      LoadCheckBox(SettingsSection, b, false);
  }
  for (QCheckBox* b :
       {ChBoGlutFont, ChBoSetFull, ChBoSetTra, ChBoFree, ChBoSound, ChBoDebug, ChBoLog, ChBoHalser,
        ChBoTraction, ChBoPhTr, ChBoFreq, ChBoPause, ChBoInactivePause, ChBoSmooth, ChBoVBO, ChBoFeedback})
    LoadCheckBox(section, b, perExe);
  // Outside per-executable mode there is no question of an own value, so just the combo beside
  // this box remains visible.
  ChBoFeedback->setVisible(perExe);
  if (ProgramIni) {
    const long long ms =
        plat::IniTextToInteger(ProgramIni->ReadString(section, "multisampling", "0")).value_or(0);
    // Clamped to the slider's range before the cast to int, so a huge stored number cannot wrap: 7
    // becomes 4 and shows ×16.
    TrBaMultiasampling->setValue(static_cast<int>(std::clamp<long long>(ms, 0, 4)));
    const uint32_t bits = DebugLogBits(ProgramIni->ReadString(section, "debuglog", "0"));
    for (int i = 0; i < ChLiBoLog->count(); ++i)
      ChLiBoLog->item(i)->setCheckState(bits & (1u << i) ? Qt::Checked : Qt::Unchecked);
  }
  // Called by hand because setValue raises no signal when the value stays the same, and the text
  // would then not be refreshed.
  TrBaMultiasamplingChange();
  // Comes after the boxes are loaded, as the list of sizes is chosen by the state of ChBoSetFull.
  FillResolutions();
  ControlsUpdating = wasUpdating;
}

void TFMain::FillResolutions() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // 1024 by 768 stands in when Qt reports no primary screen.
  const QSize size = screen ? screen->size() : QSize(1024, 768);
  // Qt names no display modes: full screen offers the sizes of the screens there are.
  std::vector<std::pair<int, int>> modes;
  for (const QScreen* s : QGuiApplication::screens())
    modes.emplace_back(s->size().width(), s->size().height());
  const bool wasUpdating = ControlsUpdating;
  ControlsUpdating = true;
  ListBoxRes->clear();
  for (const std::string& row :
       ResolutionRows(ChBoSetFull->checkState() == Qt::Checked, size.width(), size.height(), modes))
    ListBoxRes->addItem(T(row));
  // With the flag set this selects the row that matches the stored size. It is needed after each
  // rebuild, since clear() has dropped the selection.
  ListBoxResClick();
  ControlsUpdating = wasUpdating;
}

namespace {

// The section the three-state selectors write: [TORVIDA] with the globals box ticked.
std::string SelectorSection(const QCheckBox* globals, const std::string& exe) {
  // Callers compare the result with "TORVIDA" to learn whether they are in per-executable mode, so
  // the name serves as a marker as well as a section.
  return globals->isChecked() || exe.empty() ? "TORVIDA" : exe;
}

}  // namespace

// Has two jobs. While loading, or without a current row, it shows the stored size; otherwise it
// stores the row the user clicked. For an executable, a second click on the same row takes the own
// value away again.
void TFMain::ListBoxResClick() {
  if (!ProgramIni) return;
  const std::string section = SelectorSection(ChBoGlobals, SettingsSection);
  const bool perExe = section != "TORVIDA";
  std::vector<std::string> rows;
  for (int i = 0; i < ListBoxRes->count(); ++i) rows.push_back(S(ListBoxRes->item(i)->text()));
  if (ControlsUpdating || !ListBoxRes->currentItem()) {
    bool own = true;
    int row = -1;
    // One of the two keys is enough to count as an own size; the other half then takes 800 or 600.
    if (ProgramIni->ValueExists(section, "width") || ProgramIni->ValueExists(section, "height")) {
      row = ResolutionRowFor(rows, static_cast<int>(ProgramIni->ReadInteger(section, "width", 800)),
                             static_cast<int>(ProgramIni->ReadInteger(section, "height", 600)));
    } else if (!perExe) {
      row = ResolutionRowFor(rows, 800, 600);
    } else {
      own = false;
    }
    const QSignalBlocker quiet(ListBoxRes);
    if (row >= 0)
      ListBoxRes->setCurrentRow(row);
    else
      ListBoxRes->setCurrentRow(-1);
    if (!own) ListBoxRes->clearSelection();
    // Remembers the shown row, so that the next click can be recognised as a repeat. It is -1 when
    // the executable has no own size, and the first click on a row then stores that row.
    ListBoxRes->setProperty("Tag", row);
    ShowOwnValue(ListBoxRes, LaSetRes, own);
    return;
  }
  const int index = ListBoxRes->currentRow();
  bool own = true;
  // A repeated click flips the state. With row 2 stored, clicking row 2 gives own = false and
  // deletes both keys; clicking it once more gives own = true and writes them again.
  if (perExe && index == ListBoxRes->property("Tag").toInt()) own = !ListBoxRes->property("Own").toBool();
  ListBoxRes->setProperty("Tag", index);
  if (own) {
    std::string width, height;
    if (SplitResolutionRow(rows[index], width, height)) {
      ProgramIni->WriteString(section, "width", width);
      ProgramIni->WriteString(section, "height", height);
    }
  } else {
    ProgramIni->DeleteKey(section, "width");
    ProgramIni->DeleteKey(section, "height");
    const QSignalBlocker quiet(ListBoxRes);
    ListBoxRes->clearSelection();
  }
  ShowOwnValue(ListBoxRes, LaSetRes, own);
}

namespace {

// The texture and physics selectors: `key` in the section, `def` when [TORVIDA] lacks it.
void SelectorChange(QComboBox* combo, QLabel* label, const std::string& section, const char* key,
                    const char* def, bool loading, std::string& processValue) {
  // Works like ListBoxResClick with one key instead of two: `loading` shows the stored value,
  // otherwise the user's choice is stored, and choosing the same row again removes an executable's
  // own value.
  if (!ProgramIni) return;
  const bool perExe = section != "TORVIDA";
  if (loading) {
    bool own = true;
    int index = 0;
    // [TORVIDA] always counts as having a value, since `def` fills in for a missing key. An
    // executable without the key is shown as having none.
    if (ProgramIni->ValueExists(section, key) || !perExe) {
      const QString v = T(plat::UpperCase1250(ProgramIni->ReadString(section, key, def)));
      // findText gives -1 for an unknown text and max turns that into the first row: a stored
      // "png" becomes "PNG", is not found and shows BMP in the texture selector.
      index = std::max(0, combo->findText(v));
    } else {
      own = false;
    }
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(own ? index : -1);
    // The Tag is 0 even when nothing is shown as chosen. Choosing row 0 then looks like a repeat,
    // but Own is false, so the flip below gives true and the value is stored.
    combo->setProperty("Tag", index);
    ShowOwnValue(combo, label, own);
    return;
  }
  const int index = combo->currentIndex();
  bool own = true;
  // activated also comes when the row already chosen is picked again, which makes this flip
  // possible.
  if (perExe && index == combo->property("Tag").toInt()) own = !combo->property("Own").toBool();
  combo->setProperty("Tag", index);
  if (own && index >= 0) {
    const std::string text = S(combo->itemText(index));
    ProgramIni->WriteString(section, key, text);
    // The value used by the running launcher is changed here alone, by a user's choice; a load
    // does not touch it.
    processValue = text;
  } else {
    // No own value any more: the key goes and the combo shows nothing, so the executable is shown
    // as it is after a load without the key.
    ProgramIni->DeleteKey(section, key);
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(-1);
  }
  ShowOwnValue(combo, label, own);
}

}  // namespace

void TFMain::ComboBoxExtChange() {
  SelectorChange(ComboBoxExt, LabelExt, SelectorSection(ChBoGlobals, SettingsSection), "defaultext", "TGA",
                 ControlsUpdating, TextureExtension);
}

void TFMain::ComboBoxFizChange() {
  SelectorChange(ComboBoxFiz, LabelFiz, SelectorSection(ChBoGlobals, SettingsSection), "fizext", "FIZ",
                 ControlsUpdating, PhysicsExtension);
}

// ---------------------------------------------------------------------------------------------
// Weathers and skies

void TFMain::LoadWeatherList() {
  // The flag keeps setmeteo from being written back while the stored choice is shown below.
  const bool wasUpdating = ControlsUpdating;
  ControlsUpdating = true;
  if (!Weathers) Weathers = std::make_unique<WeatherList>();
  // Lets go of the statements on show before Load refills the list that may own them.
  ShowWeather(nullptr, "");
  LiBoMeteo->clear();
  if (ProgramIni) Weathers->Load(*ProgramIni);
  for (const std::string& name : Weathers->names) LiBoMeteo->addItem(T(name));
  // The value is the policy number followed by the weather's name. The default "2" is the policy
  // for a scenery without a weather, with no name.
  const WeatherChoice choice =
      ParseSetMeteo(ProgramIni ? ProgramIni->ReadString("TORVIDA", "setmeteo", "2") : "2");
  CoBoSetMeteo->setCurrentIndex(choice.policy);
  const int row = Weathers->Find(choice.name);
  if (row >= 0) {
    LiBoMeteo->setCurrentRow(row);
    // setCurrentRow raises no itemClicked, so the handler is called by hand to fill the editor.
    LiBoMeteoClick();
  }
  ControlsUpdating = wasUpdating;
}

void TFMain::FillSkyList() {
  if (!ProgramIni) return;
  // Read once before the loop, because SkyThumbnail writes to [SKY] and the section would exist
  // from the second model on. Without the section the thumbnails of the models found are made anew
  // from their textures.
  const bool rebuild = !ProgramIni->SectionExists("SKY");
  // The stored rows are read into an empty combo only: BuMeteoGetClick calls this again, and the
  // rows would otherwise appear twice.
  if (CoBoSky->count() == 0)
    for (const std::string& line : ProgramIni->ReadSectionValues("SKY")) CoBoSky->addItem(T(line));
  // A row reads "model=texture", and the part before the equals sign is compared without regard to
  // case.
  auto hasRow = [this](const std::string& name) {
    for (int i = 0; i < CoBoSky->count(); ++i) {
      const std::string row = S(CoBoSky->itemText(i));
      if (plat::EqualNoCase1250(row.substr(0, row.find('=')), name)) return true;
    }
    return false;
  };
  for (const std::string& model : SkyModelFiles()) {
    if (hasRow(model)) continue;
    // The texture is left empty here; SkyThumbnail reads it from the model, completes the row and
    // stores it in [SKY].
    CoBoSky->addItem(T(model + "="));
    SkyThumbnail(CoBoSky->count() - 1, rebuild);
  }
  // Rows read from the settings get their thumbnails from the mini files.
  for (int i = 0; i < CoBoSky->count(); ++i)
    if (CoBoSky->itemIcon(i).isNull()) SkyThumbnail(i, false);
}

// Gives one row of CoBoSky its icon and, when the model had to be read, corrects the texture named
// in the row and in [SKY].
void TFMain::SkyThumbnail(int row, bool rebuild) {
  if (row < 0 || row >= CoBoSky->count() || !ProgramIni) return;
  const std::string text = S(CoBoSky->itemText(row));
  const std::string model = text.substr(0, text.find('='));
  if (model.empty()) return;
  // The mini file, else one made from the texture of the model's first submodel.
  const std::string mini = SkyMiniFile(model);
  // A mini file below 10000 bytes is dropped before the look-up, so that a new one can be made
  // from the texture.
  if (auto p = plat::Root().Resolve(mini); p && GetFileSize(*p) >= 0 && GetFileSize(*p) < 10000) {
    std::error_code ec;
    plat::RemoveInsideRoot(*p, ec);
  }
  QImage picture;
  if (!rebuild && plat::Root().Exists(mini))
    LoadPictureFile(picture, *plat::Root().Resolve(mini));
  // The model is opened only when no mini picture was loaded. In the other case texture stays
  // empty and the row's text is left alone at the end.
  const std::string texture =
      picture.isNull() || rebuild ? ModelTextureAt("models\\" + model, 0) : std::string();
  if (picture.isNull() && !texture.empty()) {
    // Decoded as the picture preview decodes it: every kind it knows, TGA first for a bare name.
    const PreviewPicture decoded = DecodePreviewPicture("textures\\" + texture);
    if (decoded.outcome == PreviewPicture::Outcome::Shown && !decoded.image.isNull()) {
      // Squeezed to 128 by 64 whatever the proportions, then the top 45 rows are kept: a texture
      // of 1024 by 512 loses the lowest 19 of its 64 scaled rows.
      picture = decoded.image.scaled(128, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(0, 0, 128, 45);
      // Through the checked writer: a linked textures\mini or a linked mini file leading out of
      // the root is refused; the thumbnail is then only shown.
      if (const auto file = plat::Root().Resolve(mini)) SavePictureFile(picture, *file, "BMP");
    }
  }
  // QImage::copy pads an area that reaches beyond the picture, so the height is limited to what a
  // lower mini picture has.
  if (!picture.isNull())
    CoBoSky->setItemIcon(row,
                         QIcon(QPixmap::fromImage(picture.copy(0, 0, 128, std::min(45, picture.height())))));
  // The comparison avoids writing the settings when the row already names this texture.
  if (!texture.empty() && text != model + "=" + texture) {
    CoBoSky->setItemText(row, T(model + "=" + texture));
    ProgramIni->WriteString("SKY", model, texture);
  }
}

// Points the editor at the statements of a snippet. They are not copied: edits go straight into
// the snippet, which must outlive the three pointers. A null snippet just lets go of what was
// shown, and `name` is then not used.
void TFMain::ShowWeather(SymBuffer* snippet, const std::string& name) {
  CurrentSky = nullptr;
  CurrentAtmo = nullptr;
  CurrentLight = nullptr;
  if (WeatherWatch) WeatherWatch->Follow(nullptr);
  ImSky->setVisible(false);
  if (!snippet) return;
  const bool wasUpdating = ControlsUpdating;
  ControlsUpdating = true;
  // The first active statement of each kind is taken; later ones of the same kind are passed over.
  for (SymItem* c = snippet->FirstChild(); c; c = c->Next()) {
    if (!c->IsActive()) continue;
    if (c->TypeId() == symtype::Sky && !CurrentSky) {
      CurrentSky = static_cast<SymSky*>(c);
      ShowSky(CurrentSky);
    } else if (c->TypeId() == symtype::Atmo && !CurrentAtmo) {
      CurrentAtmo = static_cast<SymAtmo*>(c);
      PaintPanel(PaBack, CurrentAtmo->colour1);
      PaintPanel(PaFog, CurrentAtmo->colour2);
      EdStart->setText(T(Number(CurrentAtmo->distance1)));
      EdEnd->setText(T(Number(CurrentAtmo->distance2)));
    } else if (c->TypeId() == symtype::Light && !CurrentLight) {
      CurrentLight = static_cast<SymLight*>(c);
      PaintPanel(PaAmbient, CurrentLight->colour1);
      PaintPanel(PaDiffuse, CurrentLight->colour2);
      PaintPanel(PaSpecular, CurrentLight->colour3);
      EdX->setText(T(Number(CurrentLight->direction.x)));
      EdY->setText(T(Number(CurrentLight->direction.y)));
      EdZ->setText(T(Number(CurrentLight->direction.z)));
    }
  }
  EditMeteoName->setText(T(name));
  ControlsUpdating = wasUpdating;
}

// Selects the model's row in CoBoSky and shows its picture. setCurrentIndex does not raise
// activated, so CoBoSkyChange is not run from here.
void TFMain::ShowSky(SymSky* sky) {
  if (!sky) return;
  int row = -1;
  for (int i = 0; i < CoBoSky->count() && row < 0; ++i) {
    const std::string text = S(CoBoSky->itemText(i));
    if (plat::EqualNoCase1250(text.substr(0, text.find('=')), sky->model)) row = i;
  }
  // An unknown model gets a row with its own name in place of the texture. SkyThumbnail, called
  // next, replaces that name when it can read the real texture.
  if (row < 0) {
    CoBoSky->addItem(T(sky->model + "=" + sky->model));
    row = CoBoSky->count() - 1;
    if (ProgramIni && !sky->model.empty()) ProgramIni->WriteString("SKY", sky->model, sky->model);
  }
  if (CoBoSky->itemIcon(row).isNull()) SkyThumbnail(row, false);
  CoBoSky->setCurrentIndex(row);
  const QIcon icon = CoBoSky->itemIcon(row);
  if (!icon.isNull()) {
    ImSky->setPixmap(icon.pixmap(128, 45));
    ImSky->setVisible(true);
  }
}

void TFMain::LiBoMeteoClick() {
  const int row = LiBoMeteo->currentRow();
  // A row of LiBoMeteo is at the same time an index into snippets and names, so the three must
  // grow and shrink together.
  if (row < 0 || !Weathers || row >= static_cast<int>(Weathers->snippets.size())) return;
  ShowWeather(Weathers->snippets[row].get(), Weathers->names[row]);
  CoBoSetMeteoChange();
  // A weather from the list is stored already: it can be deleted, but needs an edit or a new name
  // before it can be saved.
  BuMeteoSave->setEnabled(false);
  BuMeteoDel->setEnabled(true);
}

void TFMain::CoBoSetMeteoChange() {
  // Without a chosen weather nothing is stored, since the value needs a name.
  if (ControlsUpdating || !ProgramIni || !LiBoMeteo->currentItem()) return;
  // Policy and name share one value: policy 2 with the weather "Noc" is stored as "2Noc". A combo
  // without a choice counts as policy 0.
  ProgramIni->WriteString(
      "TORVIDA", "setmeteo",
      std::to_string(std::max(0, CoBoSetMeteo->currentIndex())) + S(LiBoMeteo->currentItem()->text()));
}

void TFMain::CoBoSkyChange() {
  if (ControlsUpdating || !CurrentSky || CoBoSky->currentIndex() < 0) return;
  const std::string row = S(CoBoSky->currentText());
  // The row's text is "model=texture"; the statement takes the model alone.
  CurrentSky->model = row.substr(0, row.find('='));
  CurrentSky->MarkModified();
  ShowSky(CurrentSky);
  ProposeMeteoName();
}

// Returns the address of the number inside the live statement, or null when the weather has no
// such statement. The pointer is good only as long as the editor stays on this weather.
double* TFMain::MeteoValueOf(QLineEdit* edit) const {
  if (CurrentLight && (edit == EdX || edit == EdY || edit == EdZ))
    return edit == EdX ? &CurrentLight->direction.x : edit == EdY ? &CurrentLight->direction.y : &CurrentLight->direction.z;
  if (CurrentAtmo && (edit == EdStart || edit == EdEnd))
    return edit == EdStart ? &CurrentAtmo->distance1 : &CurrentAtmo->distance2;
  return nullptr;
}

// Used while typing and on leaving, so that both judge a text alike. An empty optional means that
// it is not a whole number.
std::optional<long long> TFMain::MeteoFieldValue(QLineEdit* edit) const {
  const QString text = edit->text().trimmed();
  if (text.isEmpty()) return edit == EdY ? 300 : 0;
  return plat::IniTextToInteger(S(text));
}

void TFMain::EdMeteoChange(QLineEdit* edit) {
  if (ControlsUpdating) return;
  // A whole number goes into the statement, and an empty field its default (300 for y, else 0);
  // while the text is something else (a word, a number too large for one) the statement keeps
  // its value, and leaving the field says so.
  const std::optional<long long> v = MeteoFieldValue(edit);
  if (double* value = MeteoValueOf(edit); value && v) {
    *value = static_cast<double>(*v);
    // No null test is needed: MeteoValueOf gave an address, so the statement that owns this field
    // exists.
    if (edit == EdStart || edit == EdEnd)
      CurrentAtmo->MarkModified();
    else
      CurrentLight->MarkModified();
  }
  ProposeMeteoName();
}

void TFMain::EdMeteoExit(QLineEdit* edit) {
  if (ControlsUpdating) return;
  const double* value = MeteoValueOf(edit);
  // Nothing to put back when the text is valid or no statement stands behind the field.
  if (!value || MeteoFieldValue(edit)) return;
  // The statement's value back in the field first: the message takes the focus, and the field
  // that loses it then holds a number.
  const std::string kept = Number(*value);
  {
    const QSignalBlocker quiet(edit);
    edit->setText(T(kept));
  }
  plat::ShowMessage(std::string("Tu należy wpisać liczbę całkowitą; zostaje "_cp) + kept + ".", "Varnolet",
                    plat::AskIcon::Warning);
}

void TFMain::PaColorClick(QPushButton* panel) {
  if (ControlsUpdating || !PickColour) return;
  const QColor chosen = PickColour(ToQColor(static_cast<uint32_t>(panel->property("Colour").toULongLong())));
  if (!chosen.isValid()) return;
  // Packs the colour with red in the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
  const uint32_t c = static_cast<uint32_t>(chosen.red()) | (static_cast<uint32_t>(chosen.green()) << 8) |
                     (static_cast<uint32_t>(chosen.blue()) << 16);
  // The panel takes the colour even without a statement behind it; the two branches below change a
  // weather only when it has the matching one.
  PaintPanel(panel, c);
  if (CurrentLight && (panel == PaAmbient || panel == PaDiffuse || panel == PaSpecular)) {
    (panel == PaAmbient   ? CurrentLight->colour1
     : panel == PaDiffuse ? CurrentLight->colour2
                          : CurrentLight->colour3) = c;
    CurrentLight->MarkModified();
  } else if (CurrentAtmo && (panel == PaBack || panel == PaFog)) {
    (panel == PaBack ? CurrentAtmo->colour1 : CurrentAtmo->colour2) = c;
    CurrentAtmo->MarkModified();
  }
  ProposeMeteoName();
}

// Called after each kind of edit. The changed weather must not pass for the stored one, so a name
// is proposed with the help of a test for names already taken, and saving replaces deleting.
void TFMain::ProposeMeteoName() {
  EditMeteoName->setText(T(ProposeWeatherName(S(EditMeteoName->text()), [this](const std::string& n) {
    return Weathers && Weathers->Find(n) >= 0;
  })));
  BuMeteoSave->setEnabled(true);
  BuMeteoDel->setEnabled(false);
}

void TFMain::EditMeteoNameChange() {
  const std::string name = S(EditMeteoName->text().trimmed());
  // At most one of the two buttons is enabled: a known name can be deleted, a new one that is not
  // empty can be saved.
  BuMeteoDel->setEnabled(Weathers && Weathers->Find(name) >= 0);
  BuMeteoSave->setEnabled(!BuMeteoDel->isEnabled() && !EditMeteoName->text().isEmpty());
}

void TFMain::BuMeteoSaveClick() {
  if (!ProgramIni || !Weathers) return;
  const std::string name = S(EditMeteoName->text());
  if (name.empty()) return;
  // A weather without an active sky is passed on with a null sky.
  const std::string value = WeatherValueText(CurrentSky && CurrentSky->IsActive() ? CurrentSky : nullptr,
                                             CurrentAtmo, CurrentLight);
  // The settings come first: if the write fails, the list stays as it was and the two still agree.
  if (!ProgramIni->WriteString("METEO.TXT", name, value)) {
    plat::ShowMessage(MessageText("inisave") + " " + ProgramIni->LastError(), "Varnolet",
                      plat::AskIcon::Error);
    return;
  }
  const int row = Weathers->Add(name, value);
  LiBoMeteo->addItem(T(name));
  LiBoMeteo->setCurrentRow(row);
  // Moves the editor from the statements it was edited in to the new snippet's own, so that
  // further edits change the new weather and no longer its source.
  ShowWeather(Weathers->snippets[row].get(), name);
  // Called by hand, because setCurrentRow does not run LiBoMeteoClick; it makes the new weather
  // the stored choice.
  CoBoSetMeteoChange();
  BuMeteoSave->setEnabled(false);
  BuMeteoDel->setEnabled(true);
}

void TFMain::BuMeteoDelClick() {
  if (!ProgramIni || !Weathers) return;
  const std::string name = S(EditMeteoName->text().trimmed());
  // A weather that stays in the settings stays in the list: it would come back at the next start.
  if (!ProgramIni->DeleteKey("METEO.TXT", name)) {
    plat::ShowMessage(MessageText("inisave") + " " + ProgramIni->LastError(), "Varnolet",
                      plat::AskIcon::Error);
    return;
  }
  const int row = Weathers->Find(name);
  if (row >= 0) {
    // The editor may show the statements of the weather that goes.
    if (LiBoMeteo->currentRow() == row) ShowWeather(nullptr, name);
    // Weathers and LiBoMeteo lose the same row, or later clicks would reach the wrong snippet.
    Weathers->Remove(row);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete LiBoMeteo->takeItem(row);
  }
  BuMeteoSave->setEnabled(true);
  BuMeteoDel->setEnabled(false);
}

void TFMain::BuMeteoGetClick() {
  if (WeatherDownloadDue()) {
    // The weathers are the product's own site's, whatever site was chosen last.
    SetServerSite(true, "vk45");
    RequestDownload("/pogoda.php", "download\\pogoda.txt", FetchKind::Ini({}));
    ShowClientModal();
  }
  // Runs whether or not a download was due. Skies, merge and list keep the order of
  // ShowSettingsForm, for the same reasons.
  FillSkyList();
  if (ProgramIni) MergeDownloadedWeather(*ProgramIni);
  LoadWeatherList();
}

void TFMain::BuSkyPreClick() {
  const std::string row = S(CoBoSky->currentText());
  const size_t eq = row.find('=');
  // Leaves rows without an equals sign or with nothing after it, such as "model=".
  if (eq == std::string::npos || eq + 1 >= row.size()) return;
  const std::string texture = "textures\\" + row.substr(eq + 1);
  ShowPreview(texture, true);
  // A preview window that is missing or still hidden after the call means that the picture could
  // not be shown.
  if (!FPreview || FPreview->isHidden())
    plat::ShowMessage(LauncherText("nopicture", texture), "Varnolet", plat::AskIcon::Warning);
}

void TFMain::TabShSetShow() {
  if (!SceneryLoaded || !ListedScenery) return;
  std::string name = ListedScenery->Name();
  // "linia.scn" is proposed as "linia". The length test keeps a name that is nothing but the
  // ending from becoming empty.
  if (name.size() > 4 && plat::EndsWithNoCase1250(name, ".scn")) name.resize(name.size() - 4);
  // Policy 0 never changes the weather, so no row of the list is shown as chosen.
  if (CoBoSetMeteo->currentIndex() == 0) LiBoMeteo->clearSelection();
  // The scenery's own statements in the editor: "Dopisz" keeps them as a weather.
  SymSky* sky = nullptr;
  SymAtmo* atmo = nullptr;
  SymLight* light = nullptr;
  for (SymItem* c = ListedScenery->FirstChild(); c; c = c->Next()) {
    if (!c->IsActive()) continue;
    if (c->TypeId() == symtype::Sky && !sky) sky = static_cast<SymSky*>(c);
    if (c->TypeId() == symtype::Atmo && !atmo) atmo = static_cast<SymAtmo*>(c);
    if (c->TypeId() == symtype::Light && !light) light = static_cast<SymLight*>(c);
  }
  // A scenery without such statements leaves the editor on the weather it shows.
  if (!sky && !atmo && !light) return;
  const bool wasUpdating = ControlsUpdating;
  ControlsUpdating = true;
  // These point into the loaded scenery itself, so from here an edit in the tab changes the
  // scenery's statements and marks them modified.
  CurrentSky = sky;
  CurrentAtmo = atmo;
  CurrentLight = light;
  // Choosing another scenery clears this one: the editor lets go of its statements then.
  if (WeatherWatch) WeatherWatch->Follow(ListedScenery);
  if (sky) ShowSky(sky);
  if (atmo) {
    PaintPanel(PaBack, atmo->colour1);
    PaintPanel(PaFog, atmo->colour2);
    EdStart->setText(T(Number(atmo->distance1)));
    EdEnd->setText(T(Number(atmo->distance2)));
  }
  if (light) {
    PaintPanel(PaAmbient, light->colour1);
    PaintPanel(PaDiffuse, light->colour2);
    PaintPanel(PaSpecular, light->colour3);
    EdX->setText(T(Number(light->direction.x)));
    EdY->setText(T(Number(light->direction.y)));
    EdZ->setText(T(Number(light->direction.z)));
  }
  EditMeteoName->setText(T(name));
  ControlsUpdating = wasUpdating;
  // setText raises no textEdited, so the buttons are brought into line with the new name by hand.
  EditMeteoNameChange();
}

// Clears the pointers along with the fields, so that typing afterwards finds no statement to
// change. Controls that are null are skipped.
void TFMain::ForgetSceneryWeather() {
  CurrentSky = nullptr;
  CurrentAtmo = nullptr;
  CurrentLight = nullptr;
  if (WeatherWatch) WeatherWatch->Follow(nullptr);
  // The values shown were the cleared scenery's: none stays to be mistaken for the next one's.
  const bool wasUpdating = ControlsUpdating;
  ControlsUpdating = true;
  for (QLineEdit* e : {EdStart, EdEnd, EdX, EdY, EdZ, EditMeteoName})
    if (e) e->clear();
  if (ImSky) ImSky->setVisible(false);
  ControlsUpdating = wasUpdating;
}

// Chooses the weather for the start and sets `flags`. The snippet returned still belongs to
// Weathers and must not be deleted by the caller; null means that no weather is to be put in.
SymBuffer* TFMain::StartWeather(int& flags) {
  const int policy = std::max(0, CoBoSetMeteo->currentIndex());
  const int count = Weathers ? static_cast<int>(Weathers->snippets.size()) : 0;
  const int row = StartWeatherRow(policy, LiBoMeteo->currentRow(), count, StartRandom);
  const std::string exe = ChosenExecutable();
  // On unless the executable's section holds 0: a missing key and missing settings both count as
  // on.
  const bool timeOn = !ProgramIni || ProgramIni->ReadInteger(exe, "time", 1) != 0;
  const bool skyOn = !ProgramIni || ProgramIni->ReadInteger(exe, "sky", 1) != 0;
  flags = StartWeatherFlags(policy, timeOn, skyOn);
  return row >= 0 ? Weathers->snippets[row].get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// File report, time files, start-screen picture

void TFMain::BuRaportClick() {
  std::string error;
  // The report can succeed although some files could not be read. That case gets a warning with
  // one name to a line, apart from the failure to write the report at all.
  std::vector<std::string> unreadable;
  if (!WriteFileReport(&error, &unreadable)) {
    plat::ShowMessage(MessageText("reportsave") + " " + error, "Varnolet", plat::AskIcon::Error);
  } else if (!unreadable.empty()) {
    std::string text = MessageText("reportok") + "\n" + MessageText("reportunread");
    for (const std::string& name : unreadable) text += "\n" + name;
    plat::ShowMessage(text, "Varnolet", plat::AskIcon::Warning);
  } else {
    plat::ShowMessage(MessageText("reportok"), "Varnolet", plat::AskIcon::Information);
  }
}

std::string TFMain::FillTimeList(bool on) {
  // Starts from the hidden, empty state, so that each early return leaves nothing of the previous
  // scenery behind.
  ListBoxTime->setVisible(false);
  ListBoxTime->clear();
  BuTimeMerge->setVisible(false);
  if (!on || SceneryDataFolder.empty()) return {};
  const QTime now = QTime::currentTime();
  // The time is given as the minute of the day: 14:30 is 14 * 60 + 30 = 870, and 23:59 is 1439.
  const TimeFiles found = FindTimeFiles(SceneryDataFolder, (now.hour() * 60 + now.minute()) % 1440);
  for (const std::string& row : found.rows) ListBoxTime->addItem(T(row));
  if (found.nearest < 0) return {};
  ListBoxTime->setCurrentRow(found.nearest);
  ListBoxTime->setVisible(true);
  BuTimeMerge->setEnabled(true);
  BuTimeMerge->setVisible(true);
  // rows and files run in parallel, so one index selects the row shown and the file's name.
  return found.files[found.nearest];
}

void TFMain::BuTimeMergeClick() {
  SymScenery* scenery = ListedScenery;
  if (!scenery || !CurrentScenery) return;
  const std::string file = FillTimeList(true);
  if (file.empty()) return;
  // The scenery's closing part and its own time and weather give way to the time file's.
  bool cut = false;
  // cut stays set once FirstInit is met, so that item and everything after it goes: Time, Track,
  // FirstInit, Event leaves Track alone. Delete returns the item that follows, which is why the
  // loop does not step on after it.
  for (SymItem* c = scenery->FirstChild(); c;) {
    const uint8_t t = c->TypeId();
    if (t == symtype::FirstInit) cut = true;
    if (cut || t == symtype::Time || t == symtype::Sky || t == symtype::Atmo || t == symtype::Light)
      c = scenery->Delete(c);
    else
      c = c->Next();
  }
  SymFile* loaded = SymScenery::FindOrLoadFile(scenery, nullptr, 4, false, SceneryDataFolder + "\\" + file);
  // If the file cannot be found or loaded, nothing is appended.
  if (loaded && loaded->Load(true)) scenery->AppendChildrenOf(*loaded);
  ShowTrainSets(true, true);
  ForceTempFile(true);
  ResetTrainSetChoice(-2);
  // Keeps the same file from being appended twice. It must come after FillTimeList, which enables
  // the button; the next scenery enables it again.
  BuTimeMerge->setEnabled(false);
}

void TFMain::MenuSkEClick() {
  SymTrainSet* set = ChosenTrainSet();
  if (!set || !ProgramIni) return;
  const std::string current = ProgramIni->ReadString("logo", set->track, "");
  // The dialog opens at the picture already stored for this track, else in the logo folder.
  const fs::path start = plat::Root().ResolveUser(current.empty() ? "textures\\logo" : current);
  const QString chosen = QFileDialog::getOpenFileName(this, QString(), QString::fromStdString(start.string()),
                                                      "JPG (*.jpg);;Bitmaps (*.bmp)");
  if (chosen.isEmpty()) return;
  // Pictures of the root are stored as its own names; others as they are.
  std::error_code ec;
  // An empty root stands for the current folder. The path is made absolute because the dialog
  // returns absolute names, and a relative root could not be compared with them.
  const fs::path root =
      fs::absolute(plat::Root().Root().empty() ? fs::current_path(ec) : plat::Root().Root(), ec);
  // The result is empty when the two have no common root, such as different drives, and begins
  // with ".." outside the root. With the root /sim, /sim/textures/logo/a.jpg is stored as
  // textures\logo\a.jpg, while /home/a.jpg keeps its absolute name.
  const fs::path rel = fs::path(chosen.toStdString()).lexically_relative(root);
  // Stored as Windows-1250 text, as every name of the settings; the start reads a picture outside
  // the root by this absolute name.
  std::string name = rel.empty() || rel.string().rfind("..", 0) == 0 ? plat::PathTo1250(fs::path(chosen.toStdString()))
                                                                      : plat::PathTo1250(rel);
  std::replace(name.begin(), name.end(), '/', '\\');
  ProgramIni->WriteString("logo", set->track, name);
}

// ---------------------------------------------------------------------------------------------
// Commands of the information tab

void TFMain::BuildCommandsRow() {
  auto* row = new QGridLayout();
  int n = 0;
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption, auto handler) {
    b = Named(new QPushButton(T(caption), TabShInfo), name);
    // Three buttons to a row: the fifth, with n = 4, goes to row 1, column 1.
    row->addWidget(b, n / 3, n % 3);
    ++n;
    connect(b, &QPushButton::clicked, this, handler);
  };
  button(BuInstall, "BuInstall", "Instalator dodatków"_cp, [this] { BuInstallClick(); });
  button(BuKatalog, "BuKatalog", "Katalog obiektów"_cp, [this] { BuKatalogClick(); });
  button(BuVarnolet, "BuVarnolet", "Aktualizuj Varnolet"_cp, [this] { BuVarnoletClick(); });
  button(BuPobierz, "BuPobierz", "Pobierz brakujące pliki z serwera"_cp, [this] { BuPobierzClick(); });
  button(BuEditor2, "BuEditor2", "Edytor scenerii VSF"_cp, [this] { BuEditorClick(); });
  // Shares its handler with BuPobierz but is not disabled here, so the client can be opened when
  // no file is missing.
  button(BuPobierz2, "BuPobierz2", "Połączenie"_cp, [this] { BuPobierzClick(); });
  button(BuLicWWW, "BuLicWWW", "Licencja symulatora (WWW)"_cp, [this] { BuLicWWWClick(); });
  button(BuForum, "BuForum", "Forum"_cp, [this] { BuForumClick(); });
  button(BitBtnFollow, "BitBtnFollow", "Nowości"_cp, [this] { BuFollowClick(); });
  button(BitBtnAtom, "BitBtnAtom", "Kanał nowości"_cp, [this] { BitBtnAtomClick(); });
  button(Button23, "Button23", "Proponowane projekty scenerii"_cp, [this] { BuWebClick("/projekty/"); });
  button(Button24, "Button24", "Projekt sterownika"_cp, [this] { Button24Click(); });
  // AfterSceneryLoaded enables it when the scenery lacks files.
  BuPobierz->setEnabled(false);
  if (auto* info = qobject_cast<QVBoxLayout*>(TabShInfo->layout())) info->insertLayout(0, row);
  connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
    if (PageControl2->currentWidget() == TabShLicTorvida) TabShLicTorvidaShow();
  });
  // currentChanged does not come for a page that is already in front, so the text is filled in
  // once here.
  TabShLicTorvidaShow();
}

void TFMain::BuInstallClick() { OpenInstallerForSite("vk45"); }

void TFMain::BuKatalogClick() {
  if (!Faces().catalogue) return;
  if (QWidget* w = Faces().catalogue()) w->show();
}

void TFMain::BuVarnoletClick() {
  SetServerSite(true, "vk45");
  BuPobierz->setEnabled(false);
  if (WebServiceClient* client = WebClient()) client->VersionButtonClick();
  BuVarnolet->setVisible(false);
}

void TFMain::BuPobierzClick() {
  SetServerSite(true, "vk45");
  WebServiceClient* client = WebClient();
  // Off for the time of the download; the end of the method decides whether it comes back.
  BuPobierz->setEnabled(false);
  if (!client) return;
  SymList* missing = SceneryLoaded && ListedScenery ? ListedScenery->List(2) : nullptr;
  std::vector<std::string> asked;
  // The list is the scenery's as it was read: a file that came in an earlier round is there now.
  plat::RootPath::ClearCache();
  for (int i = 0; missing && i < missing->Count(); ++i) {
    const std::string name = missing->TextAt(i);
    // Vehicles come another way; names that leave the root are never fetched.
    if (plat::UpperCase1250(name.substr(0, 7)) == "DYNAMIC") continue;
    // The test for ".." looks at the whole name, so "a..b.t3d" is passed over too, as are names
    // with a leading slash or a colon.
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos ||
        name.find("..") != std::string::npos)
      continue;
    if (plat::Root().Exists(name)) continue;
    client->QueueDownload(name, name, FetchKindOfName(name));
    // Only files really queued are remembered, so vehicles and names passed over cannot bring the
    // button back at the end.
    asked.push_back(name);
  }
  // "Połączenie" opens the client without a scenery too. The window fetches every listed file
  // and stays open with what came and what did not.
  client->ShowListedDownloads();
  // What did not come can be asked for again from here: the button is back while a file it
  // fetches is still missing (grey, with its reason, once every one is there).
  plat::RootPath::ClearCache();
  BuPobierz->setEnabled(std::any_of(asked.begin(), asked.end(),
                                    [](const std::string& name) { return !plat::Root().Exists(name); }));
}

std::string TFMain::WebPage(const std::string& path) { return WebServicePage(path); }

void TFMain::BuWebClick(const std::string& path) {
  // Without an installed opener the click does nothing.
  if (const DocumentOpener& open = DocumentOpenerRef()) open(WebPage(path));
}

void TFMain::Button24Click() { BuWebClick("/projekty/sterownik/"); }

void TFMain::BuLicWWWClick() { BuWebClick("/theme/Torvida/dokumentacja/inne/readme_pliki/licencja.html"); }

void TFMain::BuForumClick() { BuWebClick("/forum/"); }

void TFMain::BuFollowClick() {
  BuWebClick("/f/");
  // The two news buttons lead to the same news, so using one puts both away.
  BitBtnFollow->setVisible(false);
  BitBtnAtom->setVisible(false);
}

void TFMain::BitBtnAtomClick() {
  BuWebClick("/feed/");
  BitBtnFollow->setVisible(false);
  BitBtnAtom->setVisible(false);
}

void TFMain::ListBoxTimeClick() {}

namespace {

// A panel and its picture answer a click like a button.
class ClickFilter : public QObject {
 public:
  // The parent owns the filter, so it is deleted together with the panel it serves.
  ClickFilter(QObject* parent, std::function<void()> onClick)
      : QObject(parent), onClick_(std::move(onClick)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The type is tested before the cast, as other events are not QMouseEvent objects. It reacts
    // to the release of the left button, not to the press.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      onClick_();
      // Stops the event here. A label would otherwise pass the release on to the frame, which has
      // the same filter, and one click would run onClick twice.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

void TFMain::BuildMessagePanel(QBoxLayout* column) {
  auto panel = [&](QFrame*& frame, QLabel*& picture, const char* name, const char* pictureName,
                   QStyle::StandardPixmap icon, std::string_view caption, std::function<void()> onClick) {
    frame = Named(new QFrame(TabShWczyta), name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(frame);
    picture = Named(new QLabel(frame), pictureName);
    picture->setPixmap(style()->standardIcon(icon).pixmap(24, 24));
    row->addWidget(picture);
    auto* text = Named(new QLabel(T(caption), frame), (std::string(name) + "Text").c_str());
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto* filter = new ClickFilter(frame, std::move(onClick));
    // The picture and the text receive mouse events themselves, so a filter on the frame alone
    // could miss clicks on them.
    for (QWidget* w : std::initializer_list<QWidget*>{frame, picture, text}) w->installEventFilter(filter);
    frame->setVisible(false);
    column->addWidget(frame);
  };
  panel(PaMsg, ImMsg, "PaMsg", "ImMsg", QStyle::SP_MessageBoxInformation, "Czeka na Ciebie wiadomość"_cp,
        [this] { PaMsgClick(); });
  panel(PaMsgSend, ImMsgSend, "PaMsgSend", "ImMsgSend", QStyle::SP_FileDialogContentsView,
        "Napisz do autora"_cp, [this] { PaMsgSendClick(); });
  // Created but not started here. At 500 ms for each change, the icon goes through one blink in a
  // second.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, &TFMain::Timer1Timer);
}

void TFMain::Timer1Timer() {
  // isHidden looks at the widget's own setting. isVisible would also be false while another tab is
  // in front, and the icon would then stop changing.
  if (!PaMsg->isHidden()) ImMsg->setVisible(ImMsg->isHidden());
}

void TFMain::PaMsgClick() {
  // May be null, when no survey window is provided; the panels change all the same and just the
  // final show is skipped.
  QWidget* survey = Faces().survey ? Faces().survey() : nullptr;
  Timer1->stop();
  PaMsg->setVisible(false);
  // Once the message is opened, the panel for writing takes the place of the one that announced
  // it.
  PaMsgSend->setVisible(true);
  if (survey) survey->show();
}

void TFMain::PaMsgSendClick() {
  QWidget* survey = Faces().survey ? Faces().survey() : nullptr;
  PaMsg->setVisible(false);
  SurveyPendingMessage = 0;
  // Writing to the author is the message, whatever poll the start chose.
  CurrentSurvey = 0;
  if (survey) survey->show();
}

void TFMain::TabShLicTorvidaShow() {
  // Filled anew at each showing. setPlainText takes the text literally, so its quotes and line
  // breaks are not read as markup.
  RichEditLic->clear();
  RichEditLic->setLineWrapMode(QTextEdit::WidgetWidth);
  RichEditLic->setPlainText(
      T("Varnolet jest programem towarzyszącym symulatorowi Torvida. Z programu można korzystać "
        "bezpłatnie; rozpowszechniać go można tylko w niezmienionej postaci, razem z tą informacją.\n\n"
        "Program jest dostarczany bez żadnej gwarancji: autorzy nie odpowiadają za szkody wynikłe z jego "
        "użycia. Przed zmianą plików symulatora warto zrobić ich kopię.\n\n"
        "Licencję samego symulatora otwiera przycisk \"Licencja symulatora (WWW)\"."_cp));
}
