// The editor window's gradeline and cross-section tools and the profile files: menus, buttons
// and what the plain tools (Gradeline, Crosssections, Profilefiles) ask of the window.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "common/Funkcje.h"
#include "editor/Menus.h"
#include "editor/Crosssections.h"
#include "editor/Feditor.h"
#include "editor/Fprofile.h"
#include "editor/Gradeline.h"
#include "editor/Profilefiles.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace {

// Adds the gradeline menus and side-page buttons and carries out their commands on the window's
// store. A typical handler sets store::CurrentStore, passes the selection to a tool in namespace
// editor and gives the returned ToolOutcome to ApplyOutcome, which alone decides what becomes
// selection, message, repaint or caption. Larger commands chain other handlers, for example a
// repair before a reversal or a height fit after a finished arc, and there the order matters. The
// profile commands get a text from a tool and write it to a file resolved through the root path.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

using editor::FindOrAddMenu;
using editor::FindOrAddSubmenu;

}  // namespace

void TFEditor::ReportNotDone(const std::string& reason, VsfRecord* r) {
  if (r) {
    // The offending record is selected and drawn first, so that it is already on the map when the
    // message comes up. With a null record the selection stays as it was.
    ShowSelection(r);
    DrawMap();
  }
  ReportNotDone(reason);
}

bool TFEditor::ApplyOutcome(const editor::ToolOutcome& o) {
  // Applied before the refusal test, so a refused tool can still move the selection; an offender
  // named in the refusal then takes precedence.
  if (o.select) ShowSelection(o.select);
  if (o.Refused()) {
    ReportNotDone(o.refusal, o.offender);
    return false;
  }
  // The colour mode changes before the repaint so that one DrawMap shows both the new colours and
  // the new geometry.
  if (o.groupColours) SetColourMode(2, false);
  if (o.repaint) DrawMap();
  // Copies as many markers as the window has places for and ignores the rest. Places beyond the
  // tool's count keep their former points.
  for (size_t i = 0; i < o.markers.size() && i < std::size(State.markerPoints); ++i)
    State.markerPoints[i] = o.markers[i].first;
  if (!o.caption.empty()) {
    ShowResult(o.caption);
    setWindowTitle(Q(o.caption));
  }
  return true;
}

void TFEditor::BuildGradelineTools() {
  Niweleta = FindOrAddMenu(menuBar(), Q("Niweleta"));
  // The handler receives the window and the action itself, so one method can serve several items
  // and tell them apart by the action. The object name is optional and is set for the items kept
  // in members.
  auto item = [this](QMenu* menu, std::string_view caption, auto handler, const char* name = nullptr) {
    QAction* a = menu->addAction(Q(caption));
    if (name) a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, a, handler] { handler(this, a); });
    return a;
  };
  using E = TFEditor;
  QAction* set = item(Niweleta, "Ustaw niweletę dla grupy"_cp, [](E* e, QAction*) { e->BuPathSetClick(); });
  set->setStatusTip(Q("Przykleja grupę obiktów do wybranej niwelety."_cp));
  item(Niweleta, "Przelicz długość i napraw poprzeczki"_cp, [](E* e, QAction*) {
    e->BuPathCalcClick();
  })->setStatusTip(Q("Oblicza błąd długości niwelety i przestawia przekroje poprzeczne."_cp));
  item(Niweleta, "Napraw połączenie poprzeczek z niweletą"_cp,
       [](E* e, QAction*) { e->Naprawpoczeniepoprzeczekzniwelet1Click(); });
  item(Niweleta, "Sortowanie poprzeczek"_cp, [](E* e, QAction*) { e->BuSortujClick(); });
  item(Niweleta, "Przelicz obiekty do wysokości poprzeczki"_cp,
       [](E* e, QAction*) { e->PrzeliczDoPoprzeczkiClick(); });
  item(Niweleta, "Utwórz niweletę kopując ścieżkę toru"_cp,
       [](E* e, QAction*) { e->NiweletaKopiowanaClick(); });
  item(Niweleta, "Pokaż profil pionowy"_cp, [](E* e, QAction* a) { e->BuProfileClick(a); });
  QMenu* risky = Niweleta->addMenu(Q("Operacje mogące wprowadzić zamęt"_cp));
  item(risky, "Dodaj 1.0m do wysokości wszystkiego"_cp, [](E* e, QAction*) { e->DoliczDoWysokosci1Click(); });
  item(risky, "Odwróć kierunek całej niwelety (test)"_cp,
       [](E* e, QAction*) { e->Odwrkierunekcaejniwelety1Click(); });
  item(risky, "Podnieś obiekty na wysokość poprzeczki"_cp, [](E* e, QAction*) { e->PodniesobiektyClick(); });
  Niweleta->addSeparator();
  mmZapiszprofil1 = item(
      Niweleta, "Zapisz załomy profilu w pliku \"profil.csv\""_cp,
      [](E* e, QAction* a) { e->mmZapiszprofil1Click(a); }, "mmZapiszprofil1");
  // Shares its handler with the item above. mmZapiszprofil1Click recognises terrain heights by
  // comparing the sender with this member, so the assignment must stay.
  mmWysokosciTerenuCSV = item(
      Niweleta, "Zapisz wysokości terenu do \"profil.csv\""_cp,
      [](E* e, QAction* a) { e->mmZapiszprofil1Click(a); }, "mmWysokosciTerenuCSV");
  Zapiszzalecane1 = item(
      Niweleta, "Zapisz zalecane wysokości w \"profil.csv\""_cp,
      [](E* e, QAction*) { e->Zapiszzalecane1Click(); }, "Zapiszzalecane1");
  QMenu* wgs = Niweleta->addMenu(Q("Zapisz współrzędne WGS84 w \"profil.csv\""_cp));
  wgs->menuAction()->setObjectName("ZapiszWspolrzdneWGS84");
  N2m1 = item(
      wgs, "-2m", [](E* e, QAction* a) { e->ZapiszWspolrzdneWGS84Click(a); }, "N2m1");
  naniwelecie1 = item(
      wgs, "na niwelecie", [](E* e, QAction* a) { e->ZapiszWspolrzdneWGS84Click(a); }, "naniwelecie1");
  N2m2 = item(
      wgs, "+2m", [](E* e, QAction* a) { e->ZapiszWspolrzdneWGS84Click(a); }, "N2m2");
  // ZapiszWspolrzdneWGS84Click reads the tag as the sideways distance, so the three values have to
  // agree with the captions -2m, 0 and +2m.
  N2m1->setProperty("Tag", -2);
  naniwelecie1->setProperty("Tag", 0);
  N2m2->setProperty("Tag", 2);
  ZapiszParametry1 = item(
      Niweleta, "Zapisz parametry do pliku \"niweleta.txt\""_cp,
      [](E* e, QAction*) { e->ZapiszParametry1Click(); }, "ZapiszParametry1");

  QMenu* line = FindOrAddMenu(menuBar(), Q("Linia"));
  item(line, "Przelicz wysokość"_cp, [](E* e, QAction*) { e->Button18Click(); });
  QMenu* arc = FindOrAddSubmenu(line, Q("Łuk pionowy"_cp));
  // The test and the real change share a handler; being Dwustronny2 is what makes a sender change
  // the arc. The geometry tools' hook passes Dwustronny1 and so gets the test.
  Dwustronny1 = item(
      arc, "Dwustronny test", [](E* e, QAction* a) { e->Dwustronny1Click(a); }, "Dwustronny1");
  Dwustronny2 = item(
      arc, "Dwustronny zrób"_cp, [](E* e, QAction* a) { e->Dwustronny1Click(a); }, "Dwustronny2");

  QMenu* operations = FindOrAddMenu(menuBar(), Q("Operacje"));
  item(operations, "Przelicz wysokość całości wg niwelet"_cp,
       [](E* e, QAction*) { e->Przeliczwysokosc1Click(); });
  // The reset is the first of the operations the lock guards.
  if (QAction* reset = DangerousItems[0]) {
    // The action already exists from another builder. It loses its NotBuilt mark and tooltip here,
    // but stays disabled as long as the lock is on.
    reset->setProperty("NotBuilt", false);
    reset->setToolTip(QString());
    reset->setEnabled(!DangerousLocked);
    connect(reset, &QAction::triggered, this, [this] { MmoSectionsResetClick(); });
  }
  QMenu* tidy = FindOrAddSubmenu(operations, Q("Porządkujące"_cp));
  item(tidy, "Poprzeczki: popraw błędy i przelicz wysokość"_cp,
       [](E* e, QAction*) { e->Poprzeczkipopraw1Click(); });
  QMenu* fill = FindOrAddSubmenu(operations, Q("Porządkujące — uzupełnienia braków"_cp));
  item(fill, "Dodaj poprzeczki przy załomach"_cp, [](E* e, QAction*) { e->Dodajpoprzeczki1Click(); });

  // The buttons on the side pages.
  if (TabLinie && TabLinie->layout()) {
    BuPathCalc = new QPushButton(Q("Przelicz długość niwelety"_cp), TabLinie);
    BuPathCalc->setObjectName("BuPathCalc");
    TabLinie->layout()->addWidget(BuPathCalc);
    connect(BuPathCalc, &QPushButton::clicked, this, [this] { BuPathCalcClick(); });
    Button18 = new QPushButton(Q("Przelicz wysokość"_cp), TabLinie);
    Button18->setObjectName("Button18");
    Button18->setToolTip(Q("Ustala wysokość korzystając z niwelety i poprzcznych na niej."_cp));
    TabLinie->layout()->addWidget(Button18);
    connect(Button18, &QPushButton::clicked, this, [this] { Button18Click(); });
    // The sorting button goes to the TabDodaj page if that has a layout, and otherwise joins the
    // other two on TabLinie.
    QWidget* page = TabDodaj && TabDodaj->layout() ? TabDodaj : TabLinie;
    BuSortuj = new QPushButton(Q("Sortowanie poprzeczek"), page);
    BuSortuj->setObjectName("BuSortuj");
    BuSortuj->setToolTip(Q("Ustawianie właściwej kolejności przekrojów poprzecznych."_cp));
    page->layout()->addWidget(BuSortuj);
    connect(BuSortuj, &QPushButton::clicked, this, [this] { BuSortujClick(); });
  }
}

// ---- gradeline tools ----

void TFEditor::BuPathSetClick() {
  // The tools take no store argument and work on store::CurrentStore, so this has to come before
  // the call. The same holds for the other handlers below.
  store::CurrentStore = &Store;
  ApplyOutcome(editor::AttachGroup(Paint.Selected));
}

void TFEditor::BuPathCalcClick() {
  store::CurrentStore = &Store;
  // Relinking can remove cross sections and clear the selection, so the selection is read only
  // after it.
  RelinkCrossSections();
  VsfRecord* s = Paint.Selected;
  if (!s) {
    ReportNotDone("Nic nie wybrane.", nullptr);
    return;
  }
  // Climbs in up to two steps: from a placed object to its name record and, if that is a cross
  // section or path segment, on to the record it belongs to. The selection follows, because
  // RecalcGradeline starts from Paint.Selected.
  if (store::IsPlacedObject(s)) s = store::NameRecordOf(s), ShowSelection(s);
  if (store::IsCrossSection(s) || store::IsPathSegment(s)) s = store::NameRecordOf(s), ShowSelection(s);
  if (!store::IsLevelLineOrWall(s)) {
    ReportNotDone(std::string("Obiekt nie połączony z niweletą."_cp), s);
    return;
  }
  RecalcGradeline();
}

void TFEditor::RecalcGradeline() {
  store::CurrentStore = &Store;
  // Clearing the path list leaves its current index at -1, and BuProfileClick opens no profile
  // until a path is chosen again. After a refusal the list stays.
  if (ApplyOutcome(editor::RecalcGradeline(Paint.Selected)) && CoBoPaths) CoBoPaths->clear();
}

void TFEditor::Naprawpoczeniepoprzeczekzniwelet1Click() {
  store::CurrentStore = &Store;
  ApplyOutcome(editor::RelinkToNearest(Paint.Selected));
}

void TFEditor::Button18Click() {
  store::CurrentStore = &Store;
  // Noted before the tool runs, since ApplyOutcome may change the selection. The projection check
  // then follows whether or not the fit was accepted.
  const bool segment = store::IsPathSegment(Paint.Selected) || store::IsForestWall(Paint.Selected);
  ApplyOutcome(editor::FitHeights(Paint.Selected));
  if (segment) BuVerClick();  // the projection check
}

void TFEditor::Przeliczwysokosc1Click() {
  // Height fitting works from the selection, so both selected records are cleared to have it run
  // with none. That is what separates this whole-map command from a plain Button18Click.
  ShowSelection(nullptr);
  ShowPointObject(nullptr);
  Paint.Selected = State.Selected = nullptr;
  Paint.SelectedPoint = nullptr;
  Button18Click();
}

void TFEditor::DoliczDoWysokosci1Click() {
  store::CurrentStore = &Store;
  editor::AddMetreToHeights();
}

void TFEditor::Odwrkierunekcaejniwelety1Click() {
  store::CurrentStore = &Store;
  // The line is held in a local variable, because the repair called below redraws the window and
  // the reversal must still get the same record. A selected cross section stands for its line.
  VsfRecord* s = Paint.Selected;
  if (store::IsCrossSection(s)) s = store::NameRecordOf(s);
  if (!store::IsLevelLine(s)) return;
  Poprzeczkipopraw1Click();
  // The sections are repaired before the line is reversed and relinked after it; a refused
  // reversal skips the relinking.
  if (ApplyOutcome(editor::ReverseGradeline(s))) editor::RelinkCrossSections();
}

void TFEditor::NiweletaKopiowanaClick() {
  store::CurrentStore = &Store;
  ApplyOutcome(editor::GradelineFromTrackPath());
}

void TFEditor::Dwustronny1Click(QAction* sender) {
  store::CurrentStore = &Store;
  bool tooSmall = false;
  const editor::ToolOutcome o = editor::TwoSidedArc(Paint.Selected, sender == Dwustronny2, &tooSmall);
  // The too-small angle arrives as a separate flag and ends the command before ApplyOutcome sees
  // the result, so neither selection nor map is touched.
  if (tooSmall) {
    plat::ShowMessage("Kąt jest zbyt mały"_cp, "Łuku pionowyego tu nie będzie"_cp);
    return;
  }
  // Heights are fitted again after a real, accepted change. The test leaves them alone.
  if (ApplyOutcome(o) && sender == Dwustronny2) Button18Click();
}

bool TFEditor::BuProfileClick(QAction* sender) {
  // Needs both a selection and a chosen row in the path list; false tells the caller that no
  // profile was opened.
  if (!Paint.Selected || !CoBoPaths || CoBoPaths->currentIndex() < 0) return false;
  store::CurrentStore = &Store;
  TFProfile* profile = ProfileWindow(this);
  profile->OpenOn(Paint.Selected);
  // The terrain import only needs the marks the opening sets.
  if (sender && sender == mmImportujNMT3) profile->hide();
  return true;
}

// ---- cross-section tools ----

void TFEditor::BuSortujClick() {
  // The autosave handler runs before the relinking, while the chain still has its old order.
  TimerAutoSaveTimer();
  RelinkCrossSections();
  DrawMap();
}

void TFEditor::RelinkCrossSections() {
  store::CurrentStore = &Store;
  // The namespace is essential: without it the name would resolve to this member function, which
  // would call itself without end.
  editor::RelinkCrossSections();
  // Removed cross sections take no selection with them.
  if (Paint.Selected && Paint.Selected->count < 1) ShowSelection(nullptr);
}

void TFEditor::MmoSectionsResetClick() {
  if (!MmoBlokada || MmoBlokada->isChecked()) return;
  store::CurrentStore = &Store;
  // The lock goes back on before the reset, so every reset has to be unlocked anew. setChecked
  // does not emit clicked, which is why MmoBlokadaClick is called by hand.
  MmoBlokada->setChecked(true);
  MmoBlokadaClick();
  editor::ResetProfiles(Paint.Selected);
}

void TFEditor::Poprzeczkipopraw1Click() {
  store::CurrentStore = &Store;
  const editor::RepairCounts counts = editor::RepairCrossSections();
  DrawMap();
  setWindowTitle(Q("Poprawionych nazw: " + std::to_string(counts.names) + std::string(", powiązań: "_cp) +
                   std::to_string(counts.links)));
}

void TFEditor::Dodajpoprzeczki1Click() {
  store::CurrentStore = &Store;
  int corrected = 0, added = 0;
  // The plan is complete before the first section is added, so the additions cannot disturb the
  // loop. The same call fills in the count of corrected sections.
  for (const editor::BreakAddition& plan : editor::PlanBreakAdditions(corrected)) {
    ShowSelection(plan.brk);
    // Row 5 of the list is used by number, so the list must have at least six rows and their order
    // matters. Ending early still reports what was added up to then.
    if (!ListBoxNew || !EditId || ListBoxNew->count() <= 5) break;
    ListBoxNew->setCurrentRow(5);
    EditId->setText(Q(plat::FormatFloat("0.###", plan.chainageM)));
    // Remembered to tell success from failure: an addition counts only if the selection is now a
    // different record and a cross section.
    VsfRecord* before = Paint.Selected;
    BuNewAddClick();
    if (Paint.Selected && Paint.Selected != before && store::IsCrossSection(Paint.Selected)) {
      // The new section takes its place in the chain by its chainage.
      RelinkCrossSections();
      // Filled after the relinking, when the section already stands between its proper neighbours.
      editor::FillAddedSection(Paint.Selected, plan);
      ++added;
    }
  }
  DrawMap();
  setWindowTitle(
      Q("Poprawionych poprzeczek: " + std::to_string(corrected) + ", dodanych: " + std::to_string(added)));
}

editor::ScreenWindow TFEditor::ShownWindow() const {
  // Half the window in world units, taken as double before multiplying so the product cannot
  // overflow an integer. A screen centre of 400 at 16 units per pixel gives 6400, so around a view
  // centre of 10000 the window spans 3600 to 16400.
  const double w = double(View.ScreenCentreX) * View.UnitsPerPixel,
               h = double(View.ScreenCentreY) * View.UnitsPerPixel;
  return {View.ViewCentreX - w, View.ViewCentreY - h, View.ViewCentreX + w, View.ViewCentreY + h};
}

void TFEditor::PrzeliczDoPoprzeczkiClick() {
  store::CurrentStore = &Store;
  int32_t d = 0;
  // This call supplies the shift d for the question below; the objects are moved by ShiftObjects,
  // after the user has agreed.
  const editor::ToolOutcome check = editor::CheckShiftToSection(Paint.Selected, d);
  if (check.Refused()) {
    ReportNotDone(check.refusal, nullptr);
    return;
  }
  // The question gives the shift in metres, 8192 units to one, so d = 4096 is shown as 0.5m.
  // Answers other than Ok leave the heights unchanged.
  if (plat::Ask(std::string("Czy podnieść obiekty na ekranie o "_cp) +
                    plat::FormatFloat("0.####", d / 8192.0) + "m?",
                "Przeliczanie wysokości obiektów!"_cp, plat::AskButtons::OkCancel) != plat::AskAnswer::Ok) {
    plat::ShowMessage("Operacja przerwana!");
    return;
  }
  const int count = editor::ShiftObjects(ShownWindow(), d);
  setWindowTitle(Q(std::string("Przeliczonych obiektów: "_cp) + std::to_string(count)));
}

void TFEditor::PodniesobiektyClick() {
  store::CurrentStore = &Store;
  const int count = editor::RaiseObjects(Paint.Selected, ShownWindow());
  // A negative count means the tool did not run. Zero is a valid result and is still reported in
  // the title.
  if (count < 0) return;
  setWindowTitle(Q(std::string("Zwiększona wysokość obiektów: "_cp) + std::to_string(count)));
}

// ---- profile files ----

namespace {

bool WriteRootFile(const char* name, const std::string& text) {
  // False means the file was not written; the handlers then name it in their message.
  return editor::WriteProfileFile(plat::Root().ResolveUser(name), text);
}

}  // namespace

void TFEditor::mmZapiszprofil1Click(QAction* sender) {
  store::CurrentStore = &Store;
  // An empty optional ends the command quietly, without touching the file; a message appears only
  // when writing fails.
  const auto text = editor::ProfileBreaksText(Paint.Selected, sender == mmWysokosciTerenuCSV);
  if (text && !WriteRootFile("profil.csv", *text)) ReportNotDone("profil.csv", nullptr);
}

void TFEditor::Zapiszzalecane1Click() {
  store::CurrentStore = &Store;
  if (!store::IsCrossSection(Paint.Selected)) return;
  int count = 0;
  const auto text = editor::RecommendedHeightsText(Paint.Selected, count);
  // Unlike the other exports, a missing text is written as an empty string, so a section without
  // recommendations still goes through the write and reports its count.
  if (!WriteRootFile("profil.csv", text.value_or(std::string()))) {
    ReportNotDone("profil.csv", nullptr);
    return;
  }
  setWindowTitle(Q("Zapisano pozycji: " + std::to_string(count)));
}

void TFEditor::ZapiszWspolrzdneWGS84Click(QAction* sender) {
  store::CurrentStore = &Store;
  // Takes the -2, 0 or 2 stored in the menu item's tag; without a sender the points lie on the
  // line itself.
  const double side = sender ? sender->property("Tag").toInt() : 0;
  const auto text = editor::WgsPointsText(Paint.Selected, side, OriginEastM, OriginNorthM);
  if (text && !WriteRootFile("profil.csv", *text)) ReportNotDone("profil.csv", nullptr);
}

void TFEditor::ZapiszParametry1Click() {
  store::CurrentStore = &Store;
  std::string caption;
  const auto text = editor::GradelineParametersText(Paint.Selected, caption);
  if (!text) return;
  if (!WriteRootFile("niweleta.txt", *text)) {
    ReportNotDone("niweleta.txt", nullptr);
    return;
  }
  // The caption was filled in by the tool but is shown only now, so it does not announce a file
  // that could not be written.
  setWindowTitle(Q(caption));
}
