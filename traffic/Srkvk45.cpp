/*
 * Builds the relay's window in code and keeps its controls and a RelayCore in step. Typing and
 * ticking copy values into the core's fields at once, and most buttons read all those fields again
 * before they call the core. The core answers through its `changed` callback, which queues one
 * Refresh for the next turn of the event loop, and Refresh writes the core's state back into the
 * controls. The flag filling_ is set during such writes so that they are not taken for the user's
 * input. A 100 ms timer drives the core's periodic work.
 */
#include "traffic/Srkvk45.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Language.h"
#include "traffic/Relay.h"

using namespace plat::literals;

// The window made last: the constructor sets it, and the destructor clears it only if it still
// points to the window going away.
TVK45SRK* VK45SRK = nullptr;

namespace {

// The variable is never read; its initialiser is there for the registration, which runs during
// static initialisation.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("VK45SRK", [] { return MadeKeeping(VK45SRK); });

// The core keeps its text in code page 1250 and the widgets in QString; T goes towards the widgets
// and C back to the core.
QString T(std::string_view text1250) { return plat::QStringFromCp1250(text1250); }
std::string C(const QString& text) { return plat::Cp1250FromQString(text); }

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QPushButton* Button(const char* name, std::string_view caption) {
  return Named(new QPushButton(T(caption)), name);
}
QLabel* Label(const char* name, std::string_view caption) { return Named(new QLabel(T(caption)), name); }
QLineEdit* Edit(const char* name, std::string_view text) { return Named(new QLineEdit(T(text)), name); }

// Puts the list into the combo box when it differs, keeping the typed text.
void FillCombo(QComboBox* box, const std::vector<std::string>& items, int current) {
  // The lists are compared first because a refill resets the selection and the text. In an
  // editable box the first entry added to an empty list becomes current and shows its text, so the
  // text saved before is put back. A `current` of -1, or one past the end, leaves the selection as
  // it is.
  QStringList list;
  for (const std::string& s : items) list << T(s);
  bool same = box->count() == list.size();
  for (int i = 0; same && i < list.size(); ++i) same = box->itemText(i) == list[i];
  if (!same) {
    const QString text = box->currentText();
    box->clear();
    box->addItems(list);
    if (box->isEditable()) box->setEditText(text);
  }
  if (current >= 0 && current < box->count() && box->currentIndex() != current) box->setCurrentIndex(current);
}

}  // namespace

// The order matters: the core comes first because the handlers below hold references into it, the
// signals are connected after the controls have their starting values, and `changed` is set once
// every control that Refresh touches exists.
TVK45SRK::TVK45SRK(QWidget* parent) : QWidget(parent, Qt::Window) {
  VK45SRK = this;
  setObjectName("VK45SRK");
  TranslateWhenShown(this);
  setWindowTitle("Multiplayer");
  core_ = std::make_unique<RelayCore>();
  RelayCore& c = *core_;
  // Counting the core's starting caption as already shown makes the first Refresh leave the text
  // of BuLogin alone.
  shownLoginCaption_ = c.loginCaption;

  auto* top = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout();
  top->addLayout(columns, 1);
  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  // Towards the simulator.
  auto* eventGroup = Named(new QGroupBox(T("Wysyłanie eventu"_cp)), "GroupBox1");
  auto* eventLayout = new QHBoxLayout(eventGroup);
  CoBoEvent = Named(new TDropDownCombo, "CoBoEvent");
  CoBoEvent->setEditable(true);
  Button1 = Button("Button1", "Wyślij event do symulatora"_cp);
  eventLayout->addWidget(CoBoEvent, 1);
  eventLayout->addWidget(Button1);
  left->addWidget(eventGroup);

  auto* orderGroup = Named(new QGroupBox(T("Wysłanie rozkazu"_cp)), "GroupBox2");
  auto* orderLayout = new QGridLayout(orderGroup);
  CoBoTrain = Named(new TDropDownCombo, "CoBoTrain");
  CoBoTrain->setEditable(true);
  CoBoRozkaz = Named(new TDropDownCombo, "CoBoRozkaz");
  CoBoRozkaz->setMaxVisibleItems(16);
  LiBoParams = Named(new QListWidget, "LiBoParams");
  LiBoParams->setVisible(false);
  // The hidden list keeps the whole line and the box shows the part before "=", so \"A=B\" is
  // offered as \"A\" and a line without "=" is shown whole. Both get their rows in the same order.
  for (const std::string& line : RelayCore::OrderParams()) {
    LiBoParams->addItem(T(line));
    CoBoRozkaz->addItem(T(line.substr(0, line.find('='))));
  }
  // Adding the first item made it current. Row -1 means that no order is chosen, which
  // Button2Click refuses, and as the change slot is not connected yet the parameter labels keep
  // their designed text.
  CoBoRozkaz->setCurrentIndex(-1);
  LaParam1 = Label("LaParam1", "Parametr 1"_cp);
  LaParam2 = Label("LaParam2", "Parametr 2"_cp);
  EdParam1 = Edit("EdParam1", "");
  EdParam2 = Edit("EdParam2", "");
  Button9 = Button("Button9", "Parametry"_cp);
  Button2 = Button("Button2", "Wyślij rozkaz do symulatora"_cp);
  orderLayout->addWidget(Label("LaPojazd", "Pojazd"_cp), 0, 0);
  orderLayout->addWidget(CoBoTrain, 0, 1);
  orderLayout->addWidget(Button9, 0, 2);
  orderLayout->addWidget(Label("LaRozkaz", "Rozkaz"_cp), 1, 0);
  orderLayout->addWidget(CoBoRozkaz, 1, 1, 1, 2);
  orderLayout->addWidget(LaParam1, 2, 0);
  orderLayout->addWidget(EdParam1, 2, 1, 1, 2);
  orderLayout->addWidget(LaParam2, 3, 0);
  orderLayout->addWidget(EdParam2, 3, 1, 1, 2);
  orderLayout->addWidget(Button2, 4, 0, 1, 3);
  orderLayout->addWidget(LiBoParams, 5, 0, 1, 3);
  left->addWidget(orderGroup);

  CheckBox1 = Named(new QCheckBox(T("Pokazuj również eventy niewysyłane do serwera (lokalne)"_cp)), "CheckBox1");
  left->addWidget(CheckBox1);
  auto* windowRow = new QHBoxLayout();
  windowRow->addWidget(Label("LaNazwaokna", "Nazwa okna  VK45.EXE"_cp));
  EditVK45 = Edit("EditVK45", "VK45");
  Button7 = Button("Button7", "Zapamiętaj okno"_cp);
  Edit1 = Edit("Edit1", "0");
  Edit1->setReadOnly(true);
  windowRow->addWidget(EditVK45);
  windowRow->addWidget(Button7);
  windowRow->addWidget(Edit1);
  left->addLayout(windowRow);
  left->addStretch(1);

  // Towards the server.
  auto* loginGroup = Named(new QGroupBox(T("Logowanie do serwera ruchu"_cp)), "GroupBox3");
  auto* loginLayout = new QGridLayout(loginGroup);
  EdAddress = Edit("EdAddress", "127.0.0.1");
  EdPort = Edit("EdPort", "42400");
  EdLogin = Edit("EdLogin", "");
  EdPass = Edit("EdPass", "");
  EdPass->setEchoMode(QLineEdit::Password);
  ChBoRetry = Named(new QCheckBox(T("Ponawiaj"_cp)), "ChBoRetry");
  ChBoRetry->setToolTip(T("Połączyć ponownie w przypadku rozłączenia?"_cp));
  BuLogin = Button("BuLogin", "Zaloguj się do serwera"_cp);
  CoBoConnect = Named(new TDropDownCombo, "CoBoConnect");
  CoBoConnect->setEditable(true);
  BuSave = Button("BuSave", "Zapisz"_cp);
  BuSave->setEnabled(false);
  SetGreyReason(BuSave, "Czynne po wpisaniu nazwy ustawień połączenia, gdy nie ma połączenia z serwerem."_cp);
  SetGreyReason(CoBoConnect, "Ustawienia połączenia zmienia się po odłączeniu od serwera."_cp);
  loginLayout->addWidget(Label("LaAdres", "Adres IP serwera"_cp), 0, 0);
  loginLayout->addWidget(EdAddress, 0, 1);
  loginLayout->addWidget(Label("LaPort", "Numer portu serwera"_cp), 1, 0);
  loginLayout->addWidget(EdPort, 1, 1);
  loginLayout->addWidget(Label("LaLogin", "Login użytkownika"_cp), 2, 0);
  loginLayout->addWidget(EdLogin, 2, 1);
  loginLayout->addWidget(Label("LaHaslo", "Hasło dostępowe"_cp), 3, 0);
  loginLayout->addWidget(EdPass, 3, 1);
  loginLayout->addWidget(ChBoRetry, 4, 0);
  loginLayout->addWidget(BuLogin, 4, 1);
  loginLayout->addWidget(CoBoConnect, 5, 0);
  loginLayout->addWidget(BuSave, 5, 1);
  right->addWidget(loginGroup);

  auto* probeRow = new QHBoxLayout();
  Button3 = Button("Button3", "Wersja"_cp);
  Button4 = Button("Button4", "Login"_cp);
  Button5 = Button("Button5", "Event"_cp);
  Button8 = Button("Button8", "Tor wolny"_cp);
  Button6 = Button("Button6", "Ponów bufor"_cp);
  for (QPushButton* b : {Button3, Button4, Button5, Button8, Button6}) probeRow->addWidget(b);
  right->addLayout(probeRow);
  auto* bufferRow = new QHBoxLayout();
  // This starting text is set before Edit2Change is connected and TakeFields does not read the
  // box, so the core hears of it only when the text changes.
  Edit2 = Edit("Edit2", "50");
  Edit2->setToolTip(T("Najdłuższy czas pracy jednego taktu nad danymi serwera [ms]"_cp));
  LabelBuf = Label("LabelBuf", "Bufor"_cp);
  ProgressBar1 = Named(new QProgressBar, "ProgressBar1");
  // Refresh passes the core's progress on unchecked; QProgressBar ignores a value outside 0 to 20
  // and keeps the one before.
  ProgressBar1->setRange(0, 20);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  bufferRow->addWidget(Edit2);
  bufferRow->addWidget(LabelBuf);
  bufferRow->addWidget(ProgressBar1, 1);
  right->addLayout(bufferRow);
  right->addStretch(1);

  Memo1 = Named(new QPlainTextEdit, "Memo1");
  Memo1->setReadOnly(true);
  top->addWidget(Memo1, 1);

  // The fields the user types go to the core as they change.
  auto take = [this](QLineEdit* edit, std::string& field) {
    // `field` refers to the core's own string, not to a local of this lambda, so the handler stays
    // valid after the constructor returns, as long as core_ keeps the same object.
    connect(edit, &QLineEdit::textChanged, this, [this, &field](const QString& text) {
      if (!filling_) field = C(text);
    });
  };
  take(EdAddress, c.address);
  take(EdPort, c.port);
  take(EdLogin, c.login);
  take(EdPass, c.password);
  take(EditVK45, c.windowClass);
  connect(ChBoRetry, &QCheckBox::toggled, this, [this, &c](bool on) {
    if (!filling_) c.retry = on;
  });
  connect(CheckBox1, &QCheckBox::toggled, this, [this, &c](bool on) {
    if (!filling_) c.showLocal = on;
  });
  connect(CoBoEvent, &QComboBox::editTextChanged, this, [this, &c](const QString& text) {
    if (!filling_) c.eventText = C(text);
  });
  connect(CoBoTrain, &QComboBox::currentIndexChanged, this, [this, &c](int index) {
    if (!filling_) c.trainIndex = index;
  });

  connect(Button1, &QPushButton::clicked, this, &TVK45SRK::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TVK45SRK::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TVK45SRK::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TVK45SRK::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TVK45SRK::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TVK45SRK::Button6Click);
  connect(Button7, &QPushButton::clicked, this, &TVK45SRK::Button7Click);
  connect(Button8, &QPushButton::clicked, this, &TVK45SRK::Button8Click);
  connect(Button9, &QPushButton::clicked, this, &TVK45SRK::Button9Click);
  connect(BuLogin, &QPushButton::clicked, this, &TVK45SRK::BuLoginClick);
  connect(BuSave, &QPushButton::clicked, this, &TVK45SRK::BuSaveClick);
  connect(Edit2, &QLineEdit::textChanged, this, &TVK45SRK::Edit2Change);
  connect(CoBoRozkaz, &QComboBox::currentIndexChanged, this, &TVK45SRK::CoBoRozkazChange);
  CoBoTrain->onDropDown = [this] { CoBoTrainDropDown(); };
  CoBoConnect->onDropDown = [this] { CoBoConnectDropDown(); };
  // Both signals are needed: `activated` also comes when the entry already shown is picked again,
  // which changes no text, while editTextChanged catches typing. The second is held back by
  // filling_, since refilling the box changes its text too.
  connect(CoBoConnect, &QComboBox::activated, this, &TVK45SRK::CoBoConnectChange);
  connect(CoBoConnect, &QComboBox::editTextChanged, this, [this] {
    if (!filling_) CoBoConnectChange();
  });

  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TVK45SRK::Timer1Timer);
  Timer1->start();

  core_->changed = [this] { ScheduleRefresh(); };
  resize(900, 560);
  Refresh();
}

TVK45SRK::~TVK45SRK() {
  // The callback goes first, so that nothing the core does while it is destroyed can queue a
  // refresh of this window.
  core_->changed = nullptr;
  core_.reset();
  if (VK45SRK == this) VK45SRK = nullptr;
}

// Runs at each showing, not just the first, so the list of connections is read again and its first
// entry chosen again.
void TVK45SRK::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TVK45SRK::FormShow() {
  CoBoConnectDropDown();
  if (CoBoConnect->count() > 0) {
    CoBoConnect->setCurrentIndex(0);
    // Called outright because choosing row 0 sends no signal when the box already shows that
    // entry. With no saved connections the fields stay as they are.
    CoBoConnectChange();
  }
}

// Called before a button's work so that the core acts on what the window shows. Without the
// pending Refresh, an address the core had just changed would be overwritten by the old one still
// in the box. The refresh already queued still runs later and only repeats the work.
void TVK45SRK::TakeFields() {
  // Text set by code (tests, a profile) reaches the core even when its signal was blocked; what
  // the core changed and the window has not shown yet goes to the controls first.
  if (refreshPending_) Refresh();
  RelayCore& c = *core_;
  c.address = C(EdAddress->text());
  c.port = C(EdPort->text());
  c.login = C(EdLogin->text());
  c.password = C(EdPass->text());
  c.windowClass = C(EditVK45->text());
  c.retry = ChBoRetry->isChecked();
  c.showLocal = CheckBox1->isChecked();
  c.eventText = C(CoBoEvent->currentText());
  c.trainIndex = CoBoTrain->currentIndex();
}

void TVK45SRK::Button1Click() {
  TakeFields();
  core_->SendEventRecord(core_->eventText, 2);
}

void TVK45SRK::Button2Click() {
  TakeFields();
  // A parameter without a chosen order is not sent. The core gets the short name shown in the box,
  // not the whole line of the hidden list.
  if (CoBoRozkaz->currentIndex() < 0) return;
  core_->Button2Click(C(CoBoRozkaz->currentText()), C(EdParam1->text()), C(EdParam2->text()));
}

void TVK45SRK::Button3Click() { core_->Button3Click(false); }

void TVK45SRK::Button4Click() {
  TakeFields();
  core_->Button4Click();
}

void TVK45SRK::Button5Click() {
  TakeFields();
  QTextCursor cursor = Memo1->textCursor();
  const std::string selected = C(cursor.selectedText());
  // The selection is cleared only while connected, so that a click without a connection leaves it
  // for another try. textCursor() returns a copy, so the cleared cursor has to be set back to take
  // effect.
  if (!selected.empty() && core_->connected == 1) {
    cursor.clearSelection();
    Memo1->setTextCursor(cursor);
  }
  core_->Button5Click(2, selected);
}

void TVK45SRK::Button8Click() {
  TakeFields();
  QTextCursor cursor = Memo1->textCursor();
  const std::string selected = C(cursor.selectedText());
  if (!selected.empty() && core_->connected == 1) {
    cursor.clearSelection();
    Memo1->setTextCursor(cursor);
  }
  // Differs from Button5Click only in the number passed, 4 in place of 2; with nothing selected
  // the core gets an empty text.
  core_->Button5Click(4, selected);
}

void TVK45SRK::Button7Click() {
  TakeFields();
  core_->Button7Click(true);
}

void TVK45SRK::Button9Click() {
  TakeFields();
  // The index comes from the box and the list from the core, so the range is checked before use:
  // with 3 trains, 0 to 2 pass. What is sent is the core's entry, not a name typed over it.
  if (core_->trainIndex < 0 || core_->trainIndex >= static_cast<int>(core_->trains.size())) return;
  core_->SendEventRecord(core_->trains[static_cast<size_t>(core_->trainIndex)], 6);
}

void TVK45SRK::BuLoginClick() {
  TakeFields();
  core_->BuLoginClick();
}

void TVK45SRK::CoBoTrainDropDown() {
  // Asks with an empty text only while the box has no entries. The answer is not awaited here; the
  // box is filled by a later Refresh from the core's trains.
  if (CoBoTrain->count() == 0) core_->SendEventRecord("", 6);
}

void TVK45SRK::CoBoRozkazChange() {
  const auto [first, second] = RelayCore::ParamLabels(C(CoBoRozkaz->currentText()));
  LaParam1->setText(T(first));
  LaParam2->setText(T(second));
}

// Reads the saved connections again and keeps each one's number as item data. The row wins over
// the text: row 2 is chosen again by position if it still exists, and the typed text returns when
// no row was chosen or the list became shorter. filling_ is a plain flag cleared at the end, so
// this must not be called from inside Refresh.
void TVK45SRK::CoBoConnectDropDown() {
  const QString typed = CoBoConnect->currentText();
  const int index = CoBoConnect->currentIndex();
  filling_ = true;
  CoBoConnect->clear();
  for (const auto& [name, number] : core_->CoBoConnectDropDown()) CoBoConnect->addItem(T(name), number);
  if (index >= 0 && index < CoBoConnect->count())
    CoBoConnect->setCurrentIndex(index);
  else
    CoBoConnect->setEditText(typed);
  filling_ = false;
}

void TVK45SRK::CoBoConnectChange() {
  const int index = CoBoConnect->currentIndex();
  // An entry is chosen while the box shows its text; anything typed over it is a new name.
  const bool chosen = index >= 0 && CoBoConnect->itemText(index) == CoBoConnect->currentText();
  // Typing does not move the current row, so the texts are compared too. If row 1 is \"Dom\" with
  // number 3, the core gets 3 while the box shows \"Dom\", but -1 and the text once it reads
  // \"Dom2\". Refresh runs at once, so the other fields show the result without waiting for the
  // queue.
  core_->CoBoConnectChange(chosen ? CoBoConnect->itemData(index).toInt() : -1, C(CoBoConnect->currentText()));
  Refresh();
}

void TVK45SRK::BuSaveClick() {
  TakeFields();
  const int index = CoBoConnect->currentIndex();
  const bool chosen = index >= 0 && CoBoConnect->itemText(index) == CoBoConnect->currentText();
  const std::string name = C(CoBoConnect->currentText());
  // The name was copied before this because the refill below may change the box's text. After a
  // successful save the entry is found again by that name, and filling_ keeps its selection from
  // running CoBoConnectChange.
  if (core_->BuSaveClick(chosen ? CoBoConnect->itemData(index).toInt() : -1, name)) {
    CoBoConnectDropDown();
    const int saved = CoBoConnect->findText(T(name));
    if (saved >= 0) {
      filling_ = true;
      CoBoConnect->setCurrentIndex(saved);
      filling_ = false;
    }
  }
}

void TVK45SRK::Edit2Change() { core_->Edit2Change(C(Edit2->text())); }

void TVK45SRK::Timer1Timer() {
  // The timer rests while a tick runs, and runs again whatever the tick met.
  Timer1->stop();
  // The destructor starts the timer on every way out, an exception included. The interval counts
  // from the end of a tick: one that takes 40 ms is followed by the next about 140 ms after it
  // began. Stopping also keeps a tick from starting inside another if the core runs an event loop.
  struct Restart {
    QTimer* timer;
    ~Restart() { timer->start(); }
  } restart{Timer1};
  core_->Timer1Timer();
}

void TVK45SRK::ScheduleRefresh() {
  // Many changes within one tick end in a single Refresh. The window is the timer's context
  // object, so a queued call is discarded if the window is destroyed first.
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

void TVK45SRK::Refresh() {
  refreshPending_ = false;
  filling_ = true;
  const RelayCore& c = *core_;
  // Equal text is left alone because setText moves the cursor to the end, which would disturb the
  // user while typing.
  auto set = [](QLineEdit* edit, const std::string& text) {
    const QString t = T(text);
    if (edit->text() != t) edit->setText(t);
  };
  set(EdAddress, c.address);
  set(EdPort, c.port);
  set(EdLogin, c.login);
  set(EdPass, c.password);
  set(EditVK45, c.windowClass);
  set(Edit1, c.handleText);
  ChBoRetry->setChecked(c.retry);
  CheckBox1->setChecked(c.showLocal);
  // Set only when it changes, so that the language's caption of the designed text stays.
  if (c.loginCaption != shownLoginCaption_) {
    shownLoginCaption_ = c.loginCaption;
    BuLogin->setText(T(c.loginCaption));
  }
  CoBoConnect->setEnabled(c.profilesEnabled);
  BuSave->setEnabled(c.saveEnabled);
  if (c.bufferLabel != "Bufor") LabelBuf->setText(T(c.bufferLabel));
  ProgressBar1->setValue(c.progress);
  FillCombo(CoBoEvent, c.events, -1);
  // Comes after FillCombo, so the core's event text has the last word over whatever the refill
  // left in the box.
  if (CoBoEvent->currentText() != T(c.eventText)) CoBoEvent->setEditText(T(c.eventText));
  FillCombo(CoBoTrain, c.trains, c.trainIndex);
  // setPlainText loses the selection that Button5Click and Button8Click read, so the text is
  // rebuilt only when the revision differs. A change to the core's memo therefore shows only if
  // memoRevision changes with it.
  if (shownMemo_ != c.memoRevision) {
    shownMemo_ = c.memoRevision;
    QString text;
    for (const std::string& line : c.memo) {
      if (!text.isEmpty()) text += '\n';
      text += T(line);
    }
    Memo1->setPlainText(text);
    // New text puts the view back at the top, so it is scrolled down to the latest lines.
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
  }
  filling_ = false;
}

// The constructor stores the new window in VK45SRK, so a second call returns the same one. It is
// made without a parent and is not shown here.
TVK45SRK* RelayWindow() { return VK45SRK ? VK45SRK : new TVK45SRK(); }
