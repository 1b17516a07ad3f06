// The editor window's catenary tools: the pole buttons of "Inne", the pole and wire items of the
// menus "Punktowy" and "Dodaj", and what the plain tools (Catenary, Wires) ask of the window.
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "editor/Menus.h"
#include "editor/Arcs.h"
#include "editor/Catenary.h"
#include "editor/Feditor.h"
#include "editor/Signs.h"
#include "editor/Wires.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Storewide.h"

using store::VsfRecord;

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

using editor::FindOrAddMenu;

// Both options are read at the moment of the click, in BuPosAddClick and Kopiujsiec1Click, and any
// value other than 0 counts as on.
constexpr int32_t kOptionSignalInLine = store::OptionCode(1, 0, 8);
constexpr int32_t kOptionSwapArms = store::OptionCode(1, 0, 9);

// About one bracket, the glue going on whatever the answer: "Tak" or "Nie", no "Anuluj".
const std::string_view kDropperQuestion = "Czy zmienić słup na zwis?"_cp;
const std::string_view kGantryFound = "Znaleziono bramkę"_cp;
const std::string_view kNoDoubleDropper = "Zwis nie może być słupem podwójnym!"_cp;
const std::string_view kInvalidOperation = "Nieprawidłowa operacja"_cp;
const std::string_view kCorrectedCaption = "Poprawionych wysięgników: "_cp;
const std::string_view kAddedPolesCaption = "Dodane słupy: "_cp;

}  // namespace

// Order of creation here is order on screen, for buttons and menu items alike. TabInne, its box
// layout and LiBoSignal must exist beforehand: without the layout the widgets are still made as
// children of TabInne, but nothing arranges them.
void TFEditor::BuildCatenaryTools() {
  // "Inne": the buttons go above the list of signals.
  auto* other = TabInne ? qobject_cast<QVBoxLayout*>(TabInne->layout()) : nullptr;
  // With the list at index 3, the first widget goes in at 3, the second at 4, and the list slides
  // down behind them. Without the step in at++ each new widget would land above the previous one
  // and the order would be reversed. An index of -1 means the list was not found, and the widgets
  // are appended at the end.
  int at = other && LiBoSignal ? other->indexOf(LiBoSignal) : -1;
  auto place = [&](QWidget* w) {
    if (!other) return;
    if (at < 0)
      other->addWidget(w);
    else
      other->insertWidget(at++, w);
  };
  // The member pointer comes in by reference, so the window's own field is set here as well.
  // Captions are CP1250 bytes: those with Polish letters need the _cp suffix, while plain ASCII
  // reads the same either way.
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption, auto click) {
    b = new QPushButton(Q(caption), TabInne);
    b->setObjectName(name);
    place(b);
    connect(b, &QPushButton::clicked, this, click);
  };
  // No signal is connected to these boxes. Handlers read the tick when they run, so a change takes
  // effect at the next click.
  auto check = [&](QCheckBox*& c, const char* name, std::string_view caption, std::string_view hint) {
    c = new QCheckBox(Q(caption), TabInne);
    c->setObjectName(name);
    c->setToolTip(Q(hint));
    place(c);
  };
  button(BuPosTurn, "BuPosTurn", "Obróć"_cp, [this] { BuPosTurnClick(); });
  button(BuPosMirror, "BuPosMirror", "Na drugą stronę"_cp, [this] { BuPosMirrorClick(); });
  button(BuPosAdd, "BuPosAdd", "Dodaj nowy", [this] { BuPosAddClick(); });
  check(ChBoWire, "ChBoWire", "Łącz drutem"_cp,
        "Słup skopiowany z poprzedniego i połączony z nim drutem."_cp);
  // The tick starts on because the anchoring tools depend on it: with it off, DodajKotwienie3 only
  // drops the selection and DodajKotwienie4 does nothing.
  ChBoWire->setChecked(true);
  check(ChBoPosPlace, "ChBoPosPlace", "Ustaw na mapie",
        "Zaraz po dodaniu trzeba wskazać miejsce na mapie."_cp);
  button(BuSlupPodwojny, "BuSlupPodwojny", "Podwojny słup"_cp, [this] { BuSlupPodwojnyClick(); });
  button(BuGlue, "BuGlue", "Przyklej", [this] { BuGlueClick(); });
  BuGlue->setToolTip(Q("Przyczepienie wysięgnika do bramki albo drutu poprzecznego."_cp));
  button(BuWireDel, "BuWireDel", "Kasuj drut", [this] { BuWireDelClick(); });
  button(BuKotwienie, "BuKotwienie", "Napraw kotwienie", [this] { DodajKotwienie4(); });

  QMenuBar* bar = menuBar();
  // The menu is looked up by its caption. Fcells.cpp asks for "Punktowy" and "Dodaj"-style menus
  // the same way, so a caption changed in one place alone would split the items over two menus.
  QMenu* point = FindOrAddMenu(bar, Q("Punktowy"));
  auto item = [this](QMenu* menu, QAction*& a, const char* name, std::string_view caption, auto click) {
    a = menu->addAction(Q(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, click);
  };
  point->addSeparator();
  item(point, mmPosTurn, "mmPosTurn", "Obróć (zmień zwrot)"_cp, [this] { BuPosTurnClick(); });
  item(point, mmPosMirror, "mmPosMirror", "Na drugą stronę linii"_cp, [this] { BuPosMirrorClick(); });
  item(point, mmPosRotate, "mmPosRotate", "Na drugą stronę i obróć"_cp, [this] { mmPosRotateClick(); });
  item(point, Zamienogibramkiobr1, "Zamienogibramkiobr1", "Zamień nogi bramki (obróć)"_cp,
       [this] { Zamienogibramkiobr1Click(); });
  item(point, mmGlue, "mmGlue", "Przyklej (ustaw lepiej)", [this] { BuGlueClick(); });
  item(point, PrzyklejkoziodoP2toru1, "PrzyklejkoziodoP2toru1", "Przyklej kozioł do P2 toru"_cp,
       [this] { PrzyklejkoziodoP2toru1Click(); });
  item(point, Przyklejdobliszegotoru1, "Przyklejdobliszegotoru1", "Przyklej do bliższego toru"_cp,
       [this] { Przyklejdobliszegotoru1Click(); });
  point->addSeparator();
  // One handler for the three family items, told apart by their Tag.
  const std::pair<QAction**, const char*> families[] = {{&ZmianaSB165naST165, "ZmianaSB165naST165"},
                                                        {&ZmianaST165naSK165, "ZmianaST165naSK165"},
                                                        {&ZmianaSK165naST165, "ZmianaSK165naST165"}};
  // Row i here, row i of families and Tag i must all mean the same conversion, because the handler
  // decides from the Tag alone. Reordering one array means reordering the other and the choice in
  // ZmianaSB165naST165Click.
  const char* familyCaptions[] = {"Zmiana SB165 na ST165", "Zmiana ST165 na SK165", "Zmiana SK165 na ST165"};
  for (int i = 0; i < 3; ++i) {
    QAction*& a = *families[i].first;
    a = point->addAction(Q(familyCaptions[i]));
    a->setObjectName(families[i].second);
    a->setProperty("Tag", i);
    // Capturing a by copy stores the QAction pointer itself, not the loop's reference to the
    // member, so each item still hands over its own action after the loop has ended.
    connect(a, &QAction::triggered, this, [this, a] { ZmianaSB165naST165Click(a); });
  }
  item(point, Odwroclisteslupow1, "Odwroclisteslupow1", "Odwroć listę słupów"_cp,
       [this] { Odwroclisteslupow1Click(); });
  point->addSeparator();
  item(point, Skorygujparametryzwisw1, "Skorygujparametryzwisw1", "Skoryguj parametry zwisów"_cp,
       [this] { Skorygujparametryzwisw1Click(); });
  item(point, Przyklejzwisydobramek1, "Przyklejzwisydobramek1", "Przyklej zwisy do bramek",
       [this] { Przyklejzwisydobramek1Click(); });
  item(point, Kopiujsiec1, "Kopiujsiec1", "Kopiuj sieć z toru w grupie"_cp, [this] { Kopiujsiec1Click(); });
  // The file written is "statsieci.csv"; the item keeps the caption users know.
  item(point, Statystykasieci1, "Statystykasieci1", "Statystyka wysokości sieci \"statsieci.txt\""_cp,
       [this] { Statystykasieci1Click(); });
  QMenu* add = FindOrAddMenu(bar, Q("Dodaj"));
  item(add, Przsonaprania4supy1, "Przsonaprania4supy1", "Przęsło naprężania na 4 słupy"_cp,
       [this] { DodajKotwienie3(); });
}

// ---- turning, mirroring, legs ----

void TFEditor::BuPosTurnClick() {
  // The scope object has to stand before the assignment and lives until the handler returns.
  // CurrentStore then names this window's store for the calls below, many of which take no store
  // argument.
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* p = Paint.SelectedPoint;
  if (!p) return;
  // A true result asks for the object to be glued again after the turn. The fields are filled only
  // afterwards, so they show the state after gluing.
  if (editor::TurnObject(p)) BuGlueClick();
  ShowPointObject(p);
  DrawMap();
}

void TFEditor::BuPosMirrorClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* p = Paint.SelectedPoint;
  if (!p) return;
  // When mirroring asks for a turn as well, the turn handler takes over, glues if needed, and does
  // the showing and repainting itself; hence the early return.
  if (editor::MirrorObject(p)) {
    BuPosTurnClick();
    return;
  }
  ShowPointObject(p);
  DrawMap();
}

void TFEditor::mmPosRotateClick() {
  BuPosMirrorClick();
  BuPosTurnClick();
}

void TFEditor::Zamienogibramkiobr1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* g = Paint.SelectedPoint;
  // The selection goes in unchecked, so with nothing selected a null is passed. On false the
  // fields and the map are left as they are.
  if (!editor::SwapGantryLegs(g)) return;
  ShowPointObject(g);
  DrawMap();
}

// ---- adding, doubling, gluing ----

VsfRecord* TFEditor::AddNextPole(VsfRecord* after) {
  // BuNewAddClick works from the window's state, not from a parameter, so the pole to continue
  // from is made the selection first. Success is read from the selection too: a different object
  // is the new pole, while the same one, or none, gives null. The caller must have set
  // CurrentStore.
  Paint.SelectedPoint = after;
  if (ListBoxNew) {
    ListBoxNew->clearSelection();
    // In Qt clearSelection leaves the current row in place, so it is reset separately; otherwise a
    // row would still count as current when BuNewAddClick runs.
    ListBoxNew->setCurrentRow(-1);
  }
  BuNewAddClick();
  return Paint.SelectedPoint != after ? Paint.SelectedPoint : nullptr;
}

void TFEditor::BuPosAddClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  // With the wire tick off a selected pole is let go, so the new one has no predecessor to be
  // joined to; other kinds of object stay selected. This must come before RememberBeforeAdd, which
  // would otherwise still be given the pole.
  if (store::IsPole(Paint.SelectedPoint) && !ChBoWire->isChecked()) Paint.SelectedPoint = nullptr;
  const editor::AddMemory m =
      editor::RememberBeforeAdd(Paint.SelectedPoint, store::OptionValue(kOptionSignalInLine, 0) != 0);
  VsfRecord* before = Paint.SelectedPoint;
  if (ListBoxNew) {
    ListBoxNew->clearSelection();
    ListBoxNew->setCurrentRow(-1);
  }
  BuNewAddClick();
  VsfRecord* n = Paint.SelectedPoint;
  // No selection, or the same one as before, means nothing was added, and the remembered data is
  // dropped unused.
  if (!n || n == before) return;
  const editor::AddFollowUp f =
      editor::FollowUpAdded(m, n, Paint.Selected, ChBoPosPlace->isChecked(), PendingAction);
  // Gluing goes first because it can change the object, then the fields, then the map. BuGlueClick
  // also sets PendingAction to 0, so an action pending until then does not outlive the glue.
  if (f.glue) BuGlueClick();
  if (f.show) ShowPointObject(n);
  if (f.repaint) DrawMap();
}

void TFEditor::BuSlupPodwojnyClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  // The callback only shows the message. A null result leaves both selection and map untouched.
  VsfRecord* d = editor::DoublePole(Store, Paint.SelectedPoint, [] {
    plat::Ask(kNoDoubleDropper, kInvalidOperation, plat::AskButtons::Ok, plat::AskIcon::Warning);
  });
  if (!d) return;
  Paint.SelectedPoint = d;
  DrawMap();
}

void TFEditor::BuGlueClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  // Cleared before the selection is looked at, so pressing the button also cancels a pending
  // action when nothing is selected.
  PendingAction = 0;
  VsfRecord* p = Paint.SelectedPoint;
  editor::GlueHooks hooks;
  hooks.askDropper = [] {
    // Only Yes turns the pole into a dropper; whatever else Ask returns is taken as a no.
    return plat::Ask(kDropperQuestion, kGantryFound, plat::AskButtons::YesNo) == plat::AskAnswer::Yes;
  };
  hooks.glueSign = [](VsfRecord* sign) { editor::GlueSignToNearestPole(sign); };
  const editor::GlueResult r = p ? editor::GlueObject(Store, p, hooks) : editor::GlueResult{};
  DrawMap();
  // The dot is painted over the finished map, so it has to follow DrawMap, which would wipe it.
  // The coordinates are passed with y before x.
  if (r.dotAt) DrawMarkerDot(editor::kMarkYellow, r.dotAt->points[1].y, r.dotAt->points[1].x);
}

// ---- families and small fixes ----

void TFEditor::ZmianaSB165naST165Click(QAction* sender) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  // A missing sender or a missing Tag both give 0, the SB165 to ST165 change. The item "Zmiana
  // SK165 na ST165" carries Tag 2 and so picks kSk165ToSt165.
  const int tag = sender ? sender->property("Tag").toInt() : 0;
  const editor::FamilySwitch& which = tag == 1   ? editor::kSt165ToSk165
                                      : tag == 2 ? editor::kSk165ToSt165
                                                 : editor::kSb165ToSt165;
  editor::SwitchPoleFamily(Store, Paint.SelectedPoint, which);
}

void TFEditor::PrzyklejkoziodoP2toru1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  if (editor::GlueToTrackEnd2(Paint.SelectedPoint)) DrawMap();
}

void TFEditor::Przyklejdobliszegotoru1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* p = Paint.SelectedPoint;
  if (!store::IsPlacedObject(p)) return;
  if (VsfRecord* seg = editor::GlueToNearerTrack(Store, p)) {
    // BuPosAssignClick takes no argument and works from the window's state, so the segment found
    // must be made the shown selection first. In the other order the earlier selection would be
    // used.
    ShowSelection(seg);
    BuPosAssignClick();
  }
  DrawMap();
}

void TFEditor::Odwroclisteslupow1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  editor::ReversePoleList(Paint.SelectedPoint);
  DrawMap();
}

// ---- wires ----

void TFEditor::BuWireDelClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  if (editor::CutWire(Paint.SelectedPoint)) DrawMap();
}

void TFEditor::DodajKotwienie3() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* a = Paint.SelectedPoint;
  if (!ChBoWire->isChecked()) {
    Paint.SelectedPoint = nullptr;
    return;
  }
  if (!store::IsPole(a)) return;
  // The span's further poles are made through AddNextPole, the same path as the add button, and
  // each one moves Paint.SelectedPoint. That is why the final selection is taken from the outcome
  // afterwards.
  const editor::SpanOutcome o = editor::TensionSpan(
      a, true, ChBoPosPlace->isChecked(), [this](VsfRecord* after) { return AddNextPole(after); },
      PendingAction);
  Paint.SelectedPoint = o.selectedPoint;
  if (o.focusAdd && BuPosAdd) BuPosAdd->setFocus();
  DrawMap();
}

void TFEditor::DodajKotwienie4() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  if (!ChBoWire->isChecked() || !store::IsPole(Paint.SelectedPoint)) return;
  VsfRecord* shown = editor::RepairAnchoring(
      Store, Paint.SelectedPoint, true, [this](VsfRecord* after) { return AddNextPole(after); },
      [] { plat::Ask(kNoDoubleDropper, kInvalidOperation, plat::AskButtons::Ok, plat::AskIcon::Warning); });
  if (shown) ShowPointObject(shown);
  DrawMap();
}

void TFEditor::Skorygujparametryzwisw1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  const editor::DropperCounts c = editor::CorrectDroppers(Store);
  DrawMap();
  // The caption is put together as CP1250 bytes and converted once at the end; 5 brackets and 2
  // gantries give "Poprawionych wysięgników: 5, w bramkach: 2". The first part is made a
  // std::string because a string_view cannot be joined with + here.
  setWindowTitle(Q(std::string(kCorrectedCaption) + std::to_string(c.brackets) +
                   ", w bramkach: " + std::to_string(c.gantries)));
}

void TFEditor::Przyklejzwisydobramek1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  editor::GlueHooks hooks;
  hooks.askDropper = [] {
    return plat::Ask(kDropperQuestion, kGantryFound, plat::AskButtons::YesNo) == plat::AskAnswer::Yes;
  };
  VsfRecord* last = nullptr;
  const int n = editor::GlueDroppers(Store, hooks, nullptr, &last);
  // last starts as null, so a run that reports no object keeps the user's selection.
  if (last) Paint.SelectedPoint = last;
  DrawMap();
  setWindowTitle(Q("Przyklejonych do bramek: " + std::to_string(n)));
}

void TFEditor::Kopiujsiec1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* s = Paint.SelectedPoint;
  // The pole and the track are two separate selections held at the same time, and both are needed:
  // the pole names the network to copy, the track goes in beside it.
  if (!store::IsPole(s) || !store::IsTrack(Paint.Selected)) return;
  const int n = editor::CopyNetwork(Store, s, Paint.Selected, store::OptionValue(kOptionSwapArms, 0) != 0);
  DrawMap();
  setWindowTitle(Q(std::string(kAddedPolesCaption) + std::to_string(n)));
}

void TFEditor::Statystykasieci1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  std::string error;
  // The height classes are worked out in full before the file is written, and the user hears of
  // the result only when writing fails.
  if (!editor::WriteWireStatistics(plat::Root().ResolveUser("statsieci.csv"),
                                   editor::WireHeightClasses(Store), &error))
    ReportNotDone("statsieci.csv: " + error);
}
