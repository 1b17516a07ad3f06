/*
 * Builds a window in which the user writes a message or answers a numbered poll, and carries the
 * outcome to the service and the settings. CurrentSurvey picks the poll and SurveyAnswers holds
 * its answer code. The button handlers set that code, or Delay, first and then call close();
 * closeEvent leads to FormClose, which settles the final code and stores it. CurrentSurvey must
 * therefore keep its value from the click until the window has closed. Sending happens in
 * BuYesClick, before the close.
 */
#include "addons/Fsurvey.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "addons/Fclient.h"
#include "addons/Survey.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Webservice.h"

TFSurvey* FSurvey = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FSurvey as it was.
namespace {
// The constant is there for its initialiser, which registers the window's maker while the program
// starts.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FSurvey", [] { return MadeKeeping(FSurvey); });

// Q and S are the two directions between the program's CP-1250 strings and Qt's; text typed by the
// user goes through S before it is sent.
QString Q(std::string_view s) { return plat::QStringFromCp1250(s); }
std::string S(const QString& s) { return plat::Cp1250FromQString(s); }

// Returns the pointer it was given, with its own type, so a widget can be made, named and assigned
// in one expression.
template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

// The page is made without a parent because addTab hands it to the tab widget, which then owns it.
QWidget* Page(QTabWidget* tabs, const char* name, std::string_view caption) {
  auto* w = new QWidget;
  w->setObjectName(name);
  tabs->addTab(w, Q(caption));
  return w;
}

// A page a poll offers opens only when it lies under the web service's own address: its scheme,
// its domain or one of its sites, and its port.
bool ServicePage(const std::string& url) {
  // Strict parsing refuses a malformed address instead of repairing it, and an address carrying a
  // user name or password is refused too.
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty()) return false;
  const ServiceAddress a = ReadServiceAddress();
  // port(-1) gives -1 when the address names no port, so a written-out port has to equal a.port
  // even if it is the scheme's default.
  if (u.scheme() != QString::fromStdString(a.scheme) || u.port(-1) != a.port) return false;
  const std::string host = u.host().toLower().toStdString();
  return host == a.domain ||
         (host.size() > a.domain.size() + 1 &&
          host.compare(host.size() - a.domain.size() - 1, std::string::npos, "." + a.domain) == 0);
}

}  // namespace

TFSurvey::TFSurvey(QWidget* parent) : QWidget(parent, Qt::Window) {
  FSurvey = this;
  setObjectName("FSurvey");
  TranslateWhenShown(this);
  setWindowTitle(Q("Wiadomość do autora"_cp));
  resize(560, 460);

  RichEdit = Named(new QTextEdit(this), "RichEdit");
  RichEdit->setReadOnly(true);
  RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Background and text colour are taken from the tooltip pair together, so the text stays
  // readable in dark themes too.
  QPalette info = RichEdit->palette();
  info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
  info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
  RichEdit->setPalette(info);
  RichEdit->setPlainText(
      Q("Tu możesz napisać do autora programu: co działa źle, czego brakuje, co warto zmienić. "
        "Wiadomość trafia na serwer programu razem z identyfikatorem ankiety, bez nazwy użytkownika "
        "i hasła. Jeśli oczekujesz odpowiedzi, podaj w treści adres, na który można ją wysłać."_cp));

  PageControl = Named(new QTabWidget(this), "PageControl");
  TaShYesNo = Page(PageControl, "TaShYesNo", "Przesyłanie wiadomości"_cp);
  TaShRadio = Page(PageControl, "TaShRadio", "Radio");
  TaShMulti = Page(PageControl, "TaShMulti", "Multi");

  auto* yesNo = new QVBoxLayout(TaShYesNo);
  LaText = Named(new QLabel(Q("Wpisz treść wiadomości:"_cp), TaShYesNo), "LaText");
  Memo1 = Named(new QPlainTextEdit(TaShYesNo), "Memo1");
  PaYesNo = Named(new QFrame(TaShYesNo), "PaYesNo");
  PaYesNo->setFrameShape(QFrame::Panel);
  PaYesNo->setFrameShadow(QFrame::Raised);
  // PaYesNoClick reads this number; with 0 a click opens the listed pages and then closes the
  // window.
  PaYesNo->setProperty("Tag", 0);
  PaYesNo->setCursor(Qt::PointingHandCursor);
  auto* panel = new QHBoxLayout(PaYesNo);
  LaOtworz = Named(new QLabel(Q("Otwórz"_cp), PaYesNo), "LaOtworz");
  LaPobierania = Named(new QLabel(Q("pobierania"), PaYesNo), "LaPobierania");
  panel->addWidget(LaOtworz);
  panel->addWidget(LaPobierania);
  PaYesNo->hide();
  BuYes = Named(new QPushButton(Q("Wyślij"_cp), TaShYesNo), "BuYes");
  BuLater = Named(new QPushButton(Q("Zapytaj mnie później"_cp), TaShYesNo), "BuLater");
  BuNo = Named(new QPushButton(Q("Zamknij"), TaShYesNo), "BuNo");
  auto* yesNoButtons = new QHBoxLayout();
  yesNoButtons->addWidget(BuYes);
  yesNoButtons->addWidget(BuLater);
  yesNoButtons->addWidget(BuNo);
  yesNo->addWidget(LaText);
  yesNo->addWidget(Memo1);
  yesNo->addWidget(PaYesNo);
  yesNo->addLayout(yesNoButtons);

  auto* radio = new QVBoxLayout(TaShRadio);
  RadioGroup = Named(new QGroupBox(Q("Wybierz jedną odpowiedź"_cp), TaShRadio), "RadioGroup");
  RadioButtons = new QButtonGroup(RadioGroup);
  auto* radioItems = new QVBoxLayout(RadioGroup);
  const char* const kRadioItems[] = {"od początku (2003)"_cp.data(), "ponad 5 lat", "ponad rok",
                                     "krócej niż rok"_cp.data()};
  // Ids follow the order of the list and BuYesClick turns them into answers: id 0 is sent as -1,
  // id 2 as -3. Reordering the items changes what the sent numbers mean.
  int id = 0;
  for (const char* item : kRadioItems) {
    auto* b = new QRadioButton(plat::QStringFromCp1250(item), RadioGroup);
    RadioButtons->addButton(b, id++);
    radioItems->addWidget(b);
  }
  Label2 = Named(new QLabel(Q("Opcjonalna treść wiadomości:"_cp), TaShRadio), "Label2");
  MeRadio = Named(new QPlainTextEdit(TaShRadio), "MeRadio");
  BuRadio = Named(new QPushButton(Q("Wyślij"_cp), TaShRadio), "BuRadio");
  // Without a checked button checkedId() is -1 and the answer would come out as 0, so sending
  // waits for RadioGroupClick.
  BuRadio->setEnabled(false);
  SetGreyReason(BuRadio, "Najpierw zaznacz odpowiedź."_cp);
  Button2 = Named(new QPushButton(Q("Zapytaj później"_cp), TaShRadio), "Button2");
  auto* radioButtons = new QHBoxLayout();
  radioButtons->addWidget(BuRadio);
  radioButtons->addWidget(Button2);
  radio->addWidget(RadioGroup);
  radio->addWidget(Label2);
  radio->addWidget(MeRadio);
  radio->addLayout(radioButtons);

  auto* multi = new QVBoxLayout(TaShMulti);
  Label4 = Named(new QLabel(Q("Zaznacz pasujące odpowiedzi:"_cp), TaShMulti), "Label4");
  ChLiBoMulti = Named(new QListWidget(TaShMulti), "ChLiBoMulti");
  LaMultiText = Named(new QLabel(Q("Opcjonalna treść wiadomości:"_cp), TaShMulti), "LaMultiText");
  MeMulti = Named(new QPlainTextEdit(TaShMulti), "MeMulti");
  Button1 = Named(new QPushButton(Q("Później"_cp), TaShMulti), "Button1");
  BuMulti = Named(new QPushButton(Q("Wyślij"_cp), TaShMulti), "BuMulti");
  BuMulti->setEnabled(false);
  SetGreyReason(BuMulti, "Najpierw zaznacz co najmniej jedną odpowiedź."_cp);
  // The row of an answer that excludes the others, read by ChLiBoMultiClick; -1 means there is
  // none.
  BuMulti->setProperty("Tag", -1);
  auto* multiButtons = new QHBoxLayout();
  multiButtons->addWidget(Button1);
  multiButtons->addWidget(BuMulti);
  multi->addWidget(Label4);
  multi->addWidget(ChLiBoMulti);
  multi->addWidget(LaMultiText);
  multi->addWidget(MeMulti);
  multi->addLayout(multiButtons);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(RichEdit, 1);
  layout->addWidget(PageControl, 2);

  // The three buttons share one handler, which tells the pages apart by the button passed to it.
  for (QPushButton* b : {BuYes, BuRadio, BuMulti})
    connect(b, &QPushButton::clicked, this, [this, b] { BuYesClick(b); });
  for (QPushButton* b : {BuLater, Button1, Button2}) connect(b, &QPushButton::clicked, this, &TFSurvey::BuLaterClick);
  connect(BuNo, &QPushButton::clicked, this, &TFSurvey::BuNoClick);
  // idClicked follows a user's click, not setChecked, whereas itemChanged below also fires when
  // code changes an item.
  connect(RadioButtons, &QButtonGroup::idClicked, this, [this] { RadioGroupClick(); });
  connect(ChLiBoMulti, &QListWidget::itemChanged, this, &TFSurvey::ChLiBoMultiClick);
  connect(RichEdit, &QTextEdit::selectionChanged, this, &TFSurvey::RichEditSelectionChange);
  // The panel and its upper label answer a click.
  PaYesNo->installEventFilter(this);
  LaOtworz->installEventFilter(this);
  // Stands last, when all child widgets and their captions exist.
  RememberDesignedTexts(this);
}

TFSurvey::~TFSurvey() {
  // Another window may have taken over the pointer; destroying this one must not clear it then.
  if (FSurvey == this) FSurvey = nullptr;
}

void TFSurvey::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

// The close is accepted even when storing the answer failed; FormClose has shown a warning by
// then.
void TFSurvey::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

bool TFSurvey::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == PaYesNo || watched == LaOtworz) && event->type() == QEvent::MouseButtonRelease) {
    PaYesNoClick();
    // Consuming the release keeps a click on the label from reaching the panel and being handled
    // twice.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Arranges the pages for the message only; with another poll number the tabs and buttons stay as
// they were set before showing.
void TFSurvey::FormShow() {
  if (CurrentSurvey != 0) return;
  PageControl->setTabVisible(PageControl->indexOf(TaShYesNo), true);
  PageControl->setTabVisible(PageControl->indexOf(TaShRadio), false);
  PageControl->setTabVisible(PageControl->indexOf(TaShMulti), false);
  PageControl->setCurrentWidget(TaShYesNo);
  PaYesNo->hide();
  BuLater->hide();
}

void TFSurvey::FormClose() {
  const int poll = CurrentSurvey;
  // The number indexes SurveyAnswers, so one outside the array stores nothing.
  if (poll < 0 || poll >= kSurveyCount) return;
  const int today = SurveyToday();
  // ClosingAnswer gets the code a button left behind together with Delay, so both must be set
  // before close() is called.
  SurveyAnswers[poll] = ClosingAnswer(poll, SurveyAnswers[poll], today, Delay);
  if (!StoreSurveyAnswer(poll, SurveyAnswers[poll], today))
    plat::ShowMessage("Nie udało się zapisać odpowiedzi ankiety w ustawieniach."_cp.data(), "Varnolet",
                      plat::AskIcon::Warning);
}

void TFSurvey::BuYesClick(QPushButton* sender) {
  // The code for a plain message sent with BuYes; the other two buttons replace it.
  int answer = -2;
  std::string text;
  if (sender == BuRadio) {
    answer = -(RadioButtons->checkedId() + 1);
    text = S(MeRadio->toPlainText());
  } else if (sender == BuMulti) {
    // One flag per row in row order, so the position of an item in the list decides the answer
    // number.
    std::vector<bool> ticked;
    for (int k = 0; k < ChLiBoMulti->count(); ++k)
      ticked.push_back(ChLiBoMulti->item(k)->checkState() == Qt::Checked);
    answer = MultiChoiceAnswer(ticked);
    text = S(MeMulti->toPlainText());
  } else {
    text = S(Memo1->toPlainText());
  }
  const int poll = CurrentSurvey;
  // Recorded before close(), because FormClose reads it from the array.
  if (poll >= 0 && poll < kSurveyCount) SurveyAnswers[poll] = answer;
  SetServerSite(true, ".");
  // Without a client window nothing is sent, yet the answer is still recorded and the window
  // closes.
  if (FClient) FClient->SendSurveyAnswer(poll, answer, text);
  close();
}

// Sets no answer of its own: FormClose works with the code already held and the current Delay.
void TFSurvey::BuLaterClick() { close(); }

void TFSurvey::BuNoClick() {
  if (CurrentSurvey == 0) Delay = 90;
  // The index is not range-tested here, so DeclinedByNo may be true only for poll numbers below
  // kSurveyCount.
  if (DeclinedByNo(CurrentSurvey)) SurveyAnswers[CurrentSurvey] = -4;
  close();
}

void TFSurvey::RadioGroupClick() {
  if (RadioButtons->checkedId() >= 0) BuRadio->setEnabled(true);
}

// Ticking the exclusive row clears the rows above it: with Tag 3 and rows 0 and 1 ticked, ticking
// row 3 leaves it alone ticked. Rows below it are not touched, so it belongs at the end of the
// list. Ticking an ordinary row does not clear the exclusive one.
void TFSurvey::ChLiBoMultiClick(QListWidgetItem* item) {
  const int exclusive = BuMulti->property("Tag").toInt();
  if (item && exclusive >= 0 && ChLiBoMulti->row(item) == exclusive && item->checkState() == Qt::Checked) {
    // setCheckState would emit itemChanged and enter this handler again for the rows being
    // cleared.
    const QSignalBlocker quiet(ChLiBoMulti);
    for (int k = 0; k < exclusive && k < ChLiBoMulti->count(); ++k)
      ChLiBoMulti->item(k)->setCheckState(Qt::Unchecked);
  }
  // Counted afresh over the whole list, so unticking the last answer disables sending again.
  bool any = false;
  for (int k = 0; k < ChLiBoMulti->count(); ++k) any |= ChLiBoMulti->item(k)->checkState() == Qt::Checked;
  BuMulti->setEnabled(any);
}

// Tag steers two separate choices. With 11 or 13 no page is opened; with 13, 14 or 18 the window
// stays open afterwards. So 11 only closes, 13 does neither, 14 and 18 open pages and stay, and
// other values open pages and close.
void TFSurvey::PaYesNoClick() {
  const int tag = PaYesNo->property("Tag").toInt();
  if (tag != 11 && tag != 13) {
    // Only the service's own pages, opened by the desktop: nothing is written or run from here.
    for (const QString& page : PaYesNo->property("Pages").toStringList()) {
      const std::string url = page.toStdString();
      // A refused page is passed over without a message and the remaining ones are still tried.
      if (!ServicePage(url)) continue;
      const DocumentOpener& open = DocumentOpenerRef();
      // With no opener set, or when it fails, the user gets the address to open by hand.
      if (!open || !open(url))
        plat::ShowMessage("Nie udało się otworzyć przeglądarki. Adres strony:\n"_cp.data() + url, "Varnolet",
                          plat::AskIcon::Warning);
    }
  }
  PaYesNo->setFrameShadow(QFrame::Sunken);
  // Set ahead of the possible close() so that FormClose finds -3 as the answer.
  if (CurrentSurvey >= 0 && CurrentSurvey < kSurveyCount) SurveyAnswers[CurrentSurvey] = -3;
  if (tag != 13 && tag != 14 && tag != 18) close();
}

void TFSurvey::RichEditSelectionChange() {
  QTextCursor c = RichEdit->textCursor();
  // setTextCursor below emits selectionChanged once more; this test ends that second pass.
  if (!c.hasSelection()) return;
  c.clearSelection();
  RichEdit->setTextCursor(c);
}

// The stored state is loaded first, so the -1 set for the build poll is not overwritten by it.
// CurrentSurvey points at that poll just long enough for FormClose to store the answer under its
// number, then returns to 0.
bool TFSurvey::ChooseSurvey() {
  LoadSurveyState();
  if (SimulatorBuildAnswersPoll(plat::Root())) {
    CurrentSurvey = kBuildPoll;
    SurveyAnswers[kBuildPoll] = -1;
    // Closing stores the answer; a window never shown is closed by its handler alone.
    if (isVisible())
      close();
    else
      FormClose();
    CurrentSurvey = 0;
  }
  if (SurveyToday() < SurveyNextDay) return false;
  // Past the gate a poll would be chosen; this build asks none, so the message panel stays hidden.
  return false;
}

TFSurvey* SurveyWindow() {
  if (!FSurvey) {
    // The result is not assigned because the constructor puts the new window into FSurvey itself.
    new TFSurvey();
    // Reset only on creation; later calls return the window with its poll and answer untouched.
    SurveyAnswers[0] = 0;
    CurrentSurvey = 0;
  }
  return FSurvey;
}
