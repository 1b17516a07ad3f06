/*
 * Builds and drives the window that writes station control scripts and shows the data of signals.
 * The mode chosen once is handed to Topology by TakeMode, and two chains of steps start from
 * there: stations, their tracks and switch groups, routes and at last the script; or posts, their
 * signals and a table of parameters. Each search fills a TopoList and copies it row by row to a
 * list box, so the row clicked is the index in the list. Two watches call ContentsGone, which
 * empties lists and boxes together and sets the buttons back to the start of both chains.
 */
#include "viewer/Fsterow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symclass.h"
#include "scenery/Symscenery.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "store/Binman.h"
#include "store/Storewatch.h"
#include "viewer/Ctrscript.h"

// Set by the constructor; the destructor clears it only if it still points to the window being
// destroyed.
TFSterow* FSterow = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FSterow as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FSterow", [] { return MadeKeeping(FSterow); });
}  // namespace

namespace {

QString T(std::string_view text) { return plat::QStringFromCp1250(text); }
// The reverse of T. It matters because routes, groups and track names are read back from the
// widgets as CP1250 text for the script.
std::string C(const QString& text) { return plat::Cp1250FromQString(text); }

// Indexed by the page argument of SterowPageAddress: 0 for Button1, 1 for Button2.
constexpr const char* kPagePaths[2] = {"/pl/Symulator/Torvida/Sterowanie_ruchem_2016",
                                       "/pl/Symulator/Torvida/Odcinki_izolowane"};

// The place of a caption is the index that LiBoSemClick passes to SignalParameter. A caption moved
// or inserted here alone would stand beside another parameter's value, and the table's 25 rows are
// counted separately.
constexpr std::string_view kParamCaptions[25] = {
    "Nazwa semafora"_cp,   "Typ semafora"_cp,     "X (Z->W)"_cp,          "Y (Pd->Pn)"_cp,
    "Wysokość"_cp,         "Kilometraż"_cp,       "Nazwa toru"_cp,        "Kierunek toru"_cp,
    "Od początku toru"_cp, "W bok od toru"_cp,    "Wysokość wzgl."_cp,    "Do ukresu"_cp,
    "Do rozjazdu"_cp,      "Nazwa izolacji"_cp,   "Izolacja OK?"_cp,      "Przeciwny sem."_cp,
    "Pomiędzy sem."_cp,    "Do przec. ukresu"_cp, "Izolacja z przodu"_cp, "Izolacja z tyłu"_cp,
    "Blokada liniowa"_cp,  "Nazwa W4"_cp,         "Nazwa W5"_cp,          "Nazwa To"_cp,
    "W11 OK?"_cp};

// Box and list keep the same order and length, which the click handlers rely on when they use
// currentRow as an index into the list. Sorting a box would break that.
void Fill(QListWidget* box, const TopoList& list) {
  box->clear();
  for (int i = 0; i < list.Count(); ++i) box->addItem(T(list.Text(i)));
}

// A list with its label above it.
QWidget* Labelled(const QString& label, QWidget* box) {
  // Made without a parent; the layout the caller adds it to supplies one, and box becomes a child
  // of it in the same way.
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new QLabel(label));
  l->addWidget(box);
  return w;
}

}  // namespace

std::string SterowPageAddress(int page) {
  // Only the service's own host with a fixed path and https: a host from the settings that is no
  // host name gives no address at all.
  QUrl url;
  url.setScheme("https");
  url.setHost(QString::fromStdString(ServerDomain), QUrl::StrictMode);
  // Every page number but 0 gives the second path, so the index cannot leave the array.
  url.setPath(kPagePaths[page ? 1 : 0]);
  // An empty ServerDomain ends here as well. The caller puts the result in a button's tip, and an
  // empty tip makes Button1Click do nothing.
  if (!url.isValid() || url.host().isEmpty()) return std::string();
  return url.toString().toStdString();
}

TFSterow::TFSterow(QWidget* parent) : QWidget(parent, Qt::Window) {
  FSterow = this;
  Topology = new SymTopologia();
  Route = new TopoRoute();
  // Both callbacks reach Topology and the widgets, yet they are made before BuildForm: the watches
  // are given something to follow only later, in TakeMode.
  storeWatch_ = std::make_unique<store::StoreWatch>([this] { ContentsGone(); });
  sceneryWatch_ = std::make_unique<SceneryWatch>([this] { ContentsGone(); });
  BuildForm();
}

TFSterow::~TFSterow() {
  // The watches go first, because their callback uses Topology and the widgets; a call arriving
  // after the deletes below would work on freed memory.
  storeWatch_.reset();
  sceneryWatch_.reset();
  delete Route;
  delete Topology;
  if (FSterow == this) FSterow = nullptr;
}

void TFSterow::BuildForm() {
  setObjectName("FSterow");
  TranslateWhenShown(this);
  setWindowTitle(T("Generator skryptów CTR sterowania ruchem na stacji"_cp));
  resize(1000, 560);
  auto* outer = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  outer->addWidget(PageControl1);
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  TabSheet3 = new QWidget;
  TabSheet4 = new QWidget;
  PageControl1->addTab(TabSheet1, T("Generator skryptów sterowania ruchem"_cp));
  PageControl1->addTab(TabSheet2, T("Skrypt sterujący"_cp));
  PageControl1->addTab(TabSheet3, T("Analizator semaforów"_cp));
  PageControl1->addTab(TabSheet4, T("Przejazdy kolejowo-drogwe"_cp));

  // --- the generator ---
  auto* g = new QGridLayout(TabSheet1);
  RaGrPracujZ = new QGroupBox(T("Pracuj z"), TabSheet1);
  RaGrPracujZ->setObjectName("RaGrPracujZ");
  auto* rl = new QVBoxLayout(RaGrPracujZ);
  RaGrPracujZItems[0] = new QRadioButton(T("Plikiem VSF"), RaGrPracujZ);
  RaGrPracujZItems[1] = new QRadioButton(T("Scenerią SCN"_cp), RaGrPracujZ);
  for (QRadioButton* r : RaGrPracujZItems) {
    rl->addWidget(r);
    // Exclusive buttons send toggled both when switched on and when switched off; only the one
    // going on counts. Unlike clicked, the signal also comes when Run sets the button from code.
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) RaGrPracujZClick();
    });
  }
  BuStWyszukaj = new QPushButton(T("Wyszukaj stacje"), TabSheet1);
  BuStWyszukaj->setObjectName("BuStWyszukaj");
  BuStWyszukaj->setToolTip(T("Wyszukuje odcinki izolowane zakończone na _It1."_cp));
  BuStWyszukaj->setEnabled(false);
  connect(BuStWyszukaj, &QPushButton::clicked, this, [this] { BuStWyszukajClick(); });
  LiBoStacje = new QListWidget;
  LiBoStacje->setObjectName("LiBoStacje");
  // A click chooses a station here, so filling the box or moving through it with the keys does not
  // load any tracks.
  connect(LiBoStacje, &QListWidget::itemClicked, this, [this] { LiBoStacjeClick(); });
  LiBoTory = new QListWidget;
  LiBoTory->setObjectName("LiBoTory");
  LiBoGrupy = new QListWidget;
  LiBoGrupy->setObjectName("LiBoGrupy");
  BuPrzebiegi = new QPushButton(T("Wyszukaj przebiegi"), TabSheet1);
  BuPrzebiegi->setObjectName("BuPrzebiegi");
  BuPrzebiegi->setEnabled(false);
  connect(BuPrzebiegi, &QPushButton::clicked, this, [this] { BuPrzebiegiClick(); });
  BuSkrypt = new QPushButton(T("Zapisz skrypt sterujący"_cp), TabSheet1);
  BuSkrypt->setObjectName("BuSkrypt");
  BuSkrypt->setEnabled(false);
  connect(BuSkrypt, &QPushButton::clicked, this, [this] { BuSkryptClick(); });
  Button1 = new QPushButton(T("[www] Opis sterowania ruchem"), TabSheet1);
  Button1->setObjectName("Button1");
  // The tip is more than a hint: Button1Click reads the address to open from it, so changing its
  // text changes where the button leads.
  Button1->setToolTip(QString::fromStdString(SterowPageAddress(0)));
  Button2 = new QPushButton(T("[www] Opis przygotowania izolacji"), TabSheet1);
  Button2->setObjectName("Button2");
  Button2->setToolTip(QString::fromStdString(SterowPageAddress(1)));
  // Both buttons share one handler, and the captured pointer tells it whose tip to read.
  for (QPushButton* b : {Button1, Button2})
    connect(b, &QPushButton::clicked, this, [this, b] { Button1Click(b); });
  LiViPrzebieg = new QTreeWidget;
  LiViPrzebieg->setObjectName("LiViPrzebieg");
  LiViPrzebieg->setRootIsDecorated(false);
  // One column for the route's caption and six for its further values; AddRow and RouteRows count
  // on the same seven, and kRouteColumns gives a heading and width for each.
  LiViPrzebieg->setColumnCount(7);
  QStringList heads;
  for (const RouteColumn& c : kRouteColumns) heads << plat::QStringFromCp1250(c.caption);
  LiViPrzebieg->setHeaderLabels(heads);
  for (int i = 0; i < 7; ++i) LiViPrzebieg->setColumnWidth(i, kRouteColumns[i].width);

  auto* left = new QVBoxLayout;
  left->addWidget(RaGrPracujZ);
  left->addWidget(BuStWyszukaj);
  left->addWidget(Labelled(T("Wybierz stację"_cp), LiBoStacje));
  g->addLayout(left, 0, 0, 2, 1);
  g->addWidget(Labelled(T("Tory (izolowane):"), LiBoTory), 0, 1);
  g->addWidget(Labelled(T("Grupy rozjazdów:"_cp), LiBoGrupy), 0, 2);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {BuPrzebiegi, BuSkrypt, Button1, Button2}) buttons->addWidget(b);
  buttons->addStretch();
  g->addLayout(buttons, 0, 3);
  g->addWidget(Labelled(T("Przebiegi:"), LiViPrzebieg), 1, 1, 1, 3);
  g->setRowStretch(1, 2);
  g->setColumnStretch(3, 1);

  // --- the script ---
  auto* sl = new QVBoxLayout(TabSheet2);
  MeSkrypt = new QPlainTextEdit;
  MeSkrypt->setObjectName("MeSkrypt");
  MeSkrypt->setLineWrapMode(QPlainTextEdit::NoWrap);
  MeSkrypt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  sl->addWidget(MeSkrypt);

  // --- the signal analyser ---
  auto* al = new QGridLayout(TabSheet3);
  BuPosterunki2 = new QPushButton(T("Wyszukaj"), TabSheet3);
  BuPosterunki2->setObjectName("BuPosterunki2");
  connect(BuPosterunki2, &QPushButton::clicked, this, [this] { BuPosterunki2Click(); });
  LiBoStacje2 = new QListWidget;
  LiBoStacje2->setObjectName("LiBoStacje2");
  // The selection signal makes the keyboard work as well as the mouse, but it also comes when the
  // box is cleared; LiBoStacje2Click checks for that.
  connect(LiBoStacje2, &QListWidget::itemSelectionChanged, this, [this] { LiBoStacje2Click(); });
  BuSemafory = new QPushButton(T("Odśwież listę semaforów"_cp), TabSheet3);
  BuSemafory->setObjectName("BuSemafory");
  BuSemafory->setEnabled(false);
  connect(BuSemafory, &QPushButton::clicked, this, [this] { BuSemaforyClick(); });
  LiBoSem = new QListWidget;
  LiBoSem->setObjectName("LiBoSem");
  connect(LiBoSem, &QListWidget::itemSelectionChanged, this, [this] { LiBoSemClick(); });
  // What a grey control waits for, in its tip while it is grey.
  const std::pair<QWidget*, std::string_view> greyReasons[] = {
      {RaGrPracujZ,
       "Z czym pracować, wybiera się raz; zamknij to okno i otwórz je ponownie, aby wybrać inaczej."_cp},
      {BuStWyszukaj,
       "Najpierw wybierz, z czym pracować (\"Pracuj z\"); po wyszukaniu czynne znów po wczytaniu innej scenerii."_cp},
      {BuPrzebiegi, "Czynne po wyszukaniu stacji (\"Wyszukaj stacje\") albo po wybraniu stacji z listy."_cp},
      {BuSkrypt, "Czynne, gdy \"Wyszukaj przebiegi\" znalazło przebiegi."_cp},
      {BuPosterunki2, "Posterunki są już wyszukane; czynne znów po wczytaniu innej scenerii."_cp},
      {BuSemafory, "Najpierw wybierz posterunek z listy."_cp},
  };
  // The array holds the pointers themselves, so it has to stand after the last of these controls
  // is made.
  for (const auto& [control, reason] : greyReasons) SetGreyReason(control, reason);
  StGrSemParam = new QTableWidget(25, 2);
  StGrSemParam->setObjectName("StGrSemParam");
  StGrSemParam->horizontalHeader()->hide();
  StGrSemParam->verticalHeader()->hide();
  StGrSemParam->setColumnWidth(0, 157);
  StGrSemParam->setColumnWidth(1, 157);
  for (int r = 0; r < 25; ++r) StGrSemParam->setRowHeight(r, 18);
  // Never shown and in no layout, hence the explicit parent. It is the source from which
  // LiBoSemClick copies the captions into the table.
  LiBoSemParam = new QListWidget(TabSheet3);
  LiBoSemParam->setObjectName("LiBoSemParam");
  for (std::string_view c : kParamCaptions) LiBoSemParam->addItem(T(c));
  LiBoSemParam->hide();
  auto* a1 = new QVBoxLayout;
  a1->addWidget(BuPosterunki2);
  a1->addWidget(Labelled(T("Lista posterunków"_cp), LiBoStacje2));
  auto* a2 = new QVBoxLayout;
  a2->addWidget(BuSemafory);
  a2->addWidget(Labelled(T("Lista semaforów:"_cp), LiBoSem));
  al->addLayout(a1, 0, 0);
  al->addLayout(a2, 0, 1);
  al->addWidget(StGrSemParam, 0, 2);
  al->setColumnStretch(2, 1);
}

// The button's index is the mode number used by Topology, 0 for "Plikiem VSF" and 1 for "Scenerią
// SCN"; -1 means nothing is chosen yet.
int TFSterow::PracujZIndex() const {
  for (int i = 0; i < 2; ++i)
    if (RaGrPracujZItems[i]->isChecked()) return i;
  return -1;
}

void TFSterow::Run(int mode) {
  PageControl1->setCurrentIndex(0);
  // Checking the button sends toggled, so the choice is locked and the station search enabled just
  // as after a click. Any other mode leaves the choice to the user.
  if (mode == 0 || mode == 1) RaGrPracujZItems[mode]->setChecked(true);
  show();
  raise();
  activateWindow();
}

void TFSterow::RaGrPracujZClick() {
  // The mode is chosen once for the window's life.
  RaGrPracujZ->setEnabled(false);
  BuStWyszukaj->setEnabled(true);
}

// Has to succeed before stations, posts or signals are searched. It ties the window to the
// contents in use: the watch of the current mode follows them and the other is released. On
// failure both watches stay as they were.
bool TFSterow::TakeMode() {
  if (!Topology->SetMode(PracujZIndex())) return false;
  storeWatch_->Follow(Topology->Mode == 0 ? Topology->Store : nullptr);
  sceneryWatch_->Follow(Topology->Mode == 1 ? CurrentScenery : nullptr);
  return true;
}

// Runs when the followed store or scenery goes away. Everything found in it is dropped, while a
// script already written to MeSkrypt stays.
void TFSterow::ContentsGone() {
  storeWatch_->Follow(nullptr);
  sceneryWatch_->Follow(nullptr);
  Topology->Store = nullptr;
  // The lists are emptied before the boxes, since clearing a box with a selection calls its
  // handler; that handler then finds a count of 0 and returns without touching Topology.
  for (TopoList* list : {&stations_, &tracks_, &groups_, &posts_, &signals_}) list->Clear();
  for (QListWidget* box : {LiBoStacje, LiBoTory, LiBoGrupy, LiBoStacje2, LiBoSem}) box->clear();
  LiViPrzebieg->clear();
  StGrSemParam->clearContents();
  // The mode outlives the contents, so a new search is possible at once if one was chosen. The
  // later steps wait until their own lists are filled again.
  BuStWyszukaj->setEnabled(PracujZIndex() >= 0);
  BuPosterunki2->setEnabled(true);
  for (QPushButton* b : {BuPrzebiegi, BuSkrypt, BuSemafory}) b->setEnabled(false);
}

void TFSterow::BuStWyszukajClick() {
  // Stays off after a search, even one that found nothing, until ContentsGone enables it again. If
  // TakeMode fails it is enabled at once for another try.
  BuStWyszukaj->setEnabled(false);
  if (TakeMode())
    Topology->FindStations(stations_);
  else
    BuStWyszukaj->setEnabled(true);
  Fill(LiBoStacje, stations_);
  BuPrzebiegi->setEnabled(!stations_.Empty());
  if (stations_.Empty())
    plat::ShowMessage("Nie znaleziono żadnej izolacji toru z końcówką \"_It1\"."_cp,
                      "Nieprzygotowana sceneria!", plat::AskIcon::Warning);
}

void TFSterow::LiBoStacjeClick() {
  const int i = LiBoStacje->currentRow();
  // Without a current row currentRow gives -1, which is refused here too.
  if (i < 0 || i >= stations_.Count()) return;
  LiBoTory->clear();
  LiBoGrupy->clear();
  tracks_.Clear();
  groups_.Clear();
  // One call fills both lists for the chosen station. They were cleared first, so nothing of the
  // station chosen before remains.
  Topology->FindStationTracks(stations_.Text(i), tracks_, nullptr, &groups_);
  Fill(LiBoTory, tracks_);
  Fill(LiBoGrupy, groups_);
  BuPrzebiegi->setEnabled(true);
  // Routes are only ever appended by AddRow, so those of the previous station must go here or the
  // script would mix two stations.
  LiViPrzebieg->clear();
}

void TFSterow::AddRow(const RouteRow& row) {
  auto* item = new QTreeWidgetItem(LiViPrzebieg);
  item->setText(0, T(row.caption));
  // sub[0] goes to column 1 and sub[5] to column 6. A shorter row leaves the last columns blank,
  // and values beyond the sixth are not shown.
  for (size_t i = 0; i < row.sub.size() && i < 6; ++i) item->setText(static_cast<int>(i) + 1, T(row.sub[i]));
}

// The table itself is where the routes are kept between the search and the script. A row added
// with three values comes back with six, the last three empty.
std::vector<RouteRow> TFSterow::RouteRows() const {
  std::vector<RouteRow> rows;
  for (int i = 0; i < LiViPrzebieg->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = LiViPrzebieg->topLevelItem(i);
    RouteRow row{C(item->text(0)), {}};
    for (int c = 1; c < 7; ++c) row.sub.push_back(C(item->text(c)));
    rows.push_back(std::move(row));
  }
  return rows;
}

void TFSterow::AddRoutes(int track, int32_t mask) {
  if (track < 0 || track >= tracks_.Count()) return;
  std::vector<RouteRow> rows;
  // The walks are collected in rows first and reach the table only after the call has returned.
  AddRouteWalks(*Topology, tracks_.At(track), mask, RouteBudget, *Route, rows);
  for (const RouteRow& row : rows) AddRow(row);
}

void TFSterow::BuPrzebiegiClick() {
  // Off until a station is clicked: a second run would append the same routes again, as the table
  // is not cleared here.
  BuPrzebiegi->setEnabled(false);
  // The map is loaded before the walks and saved after them, so that the walks have it at hand and
  // the file gets its state after the search.
  Topology->LoadIsolationMap();
  // Set once for the whole click and not per track, so the walks of all tracks start from this one
  // setting.
  RouteBudget = kRouteBudget;
  for (int i = 0; i < tracks_.Count(); ++i) {
    // Each track is walked twice, with mask 0 and with mask 1, and the rows of both walks stand
    // together in the table.
    AddRoutes(i, 0);
    AddRoutes(i, 1);
  }
  BuSkrypt->setEnabled(LiViPrzebieg->topLevelItemCount() > 0);
  if (LiViPrzebieg->topLevelItemCount() == 0)
    plat::ShowMessage("Nie znaleziono żadnego przebiegu: tory stacji nie prowadzą od toru stacyjnego do "
                      "wjazdu. Sprawdź, czy tory są połączone (\"Połącz tory\" w programie startowym)."_cp,
                      "Varnolet", plat::AskIcon::Warning);
  std::string error;
  // Saved even when no route was found. A failure is only reported; the routes in the table can
  // still be made into a script.
  if (!Topology->SaveIsolationMap(&error))
    plat::ShowMessage("Nie zapisano pliku izolacje.txt: "_cp.data() + error, "Varnolet",
                      plat::AskIcon::Error);
}

void TFSterow::BuSkryptClick() {
  std::vector<std::string> groups, tracks;
  // Groups and tracks are taken from the boxes as shown, like the routes, so the script matches
  // what the user sees.
  for (int i = 0; i < LiBoGrupy->count(); ++i) groups.push_back(C(LiBoGrupy->item(i)->text()));
  for (int i = 0; i < LiBoTory->count(); ++i) tracks.push_back(C(LiBoTory->item(i)->text()));
  const std::vector<std::string> lines = WriteControlScript(RouteRows(), groups, tracks, *Topology);
  MeSkrypt->clear();
  QString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A line end goes between lines and not after the last one.
    if (i) text += '\n';
    text += T(lines[i]);
  }
  MeSkrypt->setPlainText(text);
  PageControl1->setCurrentWidget(TabSheet2);
  plat::ShowMessage("Wygenerowany skrypt nie nadaje się do bezpośredniego uzytku. Prace trwają."_cp, "");
}

void TFSterow::Button1Click(QObject* sender) {
  auto* b = qobject_cast<QPushButton*>(sender);
  // A button without an address, or a sender that is no push button, is ignored silently.
  if (!b || b->toolTip().isEmpty()) return;
  // With no opener set the click has no effect; the address is passed on and opened by whatever
  // the program put there.
  if (const DocumentOpener& open = DocumentOpenerRef()) open(b->toolTip().toStdString());
}

void TFSterow::BuPosterunki2Click() {
  // As with the station search, a successful search leaves the button off until the contents
  // change. Here a failed one leaves the box untouched and gives no message.
  BuPosterunki2->setEnabled(false);
  if (TakeMode()) {
    Topology->FindPosts(posts_);
    Fill(LiBoStacje2, posts_);
  } else {
    BuPosterunki2->setEnabled(true);
  }
}

void TFSterow::LiBoStacje2Click() {
  const int i = LiBoStacje2->currentRow();
  // The current row can outlast the selection, so the item must really be selected before its post
  // counts as chosen.
  const bool chosen =
      LiBoStacje2->currentItem() && LiBoStacje2->currentItem()->isSelected() && i >= 0 && i < posts_.Count();
  BuSemafory->setEnabled(chosen);
  // Selecting a post lists its signals at once; the button repeats the search for the same post.
  if (chosen) BuSemaforyClick();
}

void TFSterow::BuSemaforyClick() {
  const int i = LiBoStacje2->currentRow();
  // TakeMode is called again for each search, so the signals are read from the contents of this
  // moment and the watches follow those.
  if (i < 0 || i >= posts_.Count() || !TakeMode()) return;
  Topology->FindSignals(signals_, posts_.Text(i));
  Fill(LiBoSem, signals_);
}

void TFSterow::LiBoSemClick() {
  const int i = LiBoSem->currentRow();
  if (i < 0 || i >= signals_.Count()) return;
  for (int r = 0; r < 25; ++r) {
    // Row r pairs the caption at r with SignalParameter of the same index: row 5 shows
    // "Kilometraż" and parameter 5. The table deletes the items these replace, so another signal
    // can be chosen without clearing first.
    StGrSemParam->setItem(r, 0, new QTableWidgetItem(LiBoSemParam->item(r)->text()));
    StGrSemParam->setItem(r, 1, new QTableWidgetItem(T(Topology->SignalParameter(signals_.At(i), r))));
  }
}
