// The editor window's store-wide searches and switch maintenance: the fault search button and
// item, the quick checks of "Błędy", "Zaznacz tory bez podsypki", and the items that maintain
// fouling-point markers, switch ballast, buffer stops, drives and cant. The plain classes
// (Faultsearch, Switchcare) do the work; here they are wired to the window.
#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "editor/Menus.h"
#include "editor/Faultsearch.h"
#include "editor/Feditor.h"
#include "editor/Switchcare.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"

using store::VsfRecord;

namespace {

// Captions travel as Windows-1250 bytes: those with Polish letters are written with _cp, and plain
// ASCII ones need no suffix because both encodings agree there.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

using editor::FindOrAddMenu;
using editor::FindOrAddSubmenu;

// The edit layer item "Sieć elektryczna".
constexpr int kCatenaryItem = 4;

// Shows what a search found: selected, the map centred on it and repainted, the caption.
void ShowFound(TFEditor& e, const editor::SearchOutcome& o) {
  // Both selection pointers are cleared together and before anything is shown, since ShowSelection
  // and ShowPointObject below set them anew for the found object.
  if (o.clearSelection) e.Paint.Selected = e.State.Selected = nullptr;
  if (o.found) {
    // The layer changes before the object is shown, so the selection made below is the last one to
    // be set.
    if (o.toCatenary) e.WarstwaClick(kCatenaryItem);
    if (o.placed)
      e.ShowPointObject(o.found);
    else
      e.ShowSelection(o.found);
    // ShowPointObject centres the view on the object or its track, so the search's own centre is
    // written after it and wins.
    e.View.ViewCentreX = o.centre.x;
    e.View.ViewCentreY = o.centre.y;
  }
  // Showing a selection writes its own window title. The outcome is therefore applied last, or its
  // caption would be overwritten.
  e.ApplyOutcome(o.outcome);
}

}  // namespace

void TFEditor::BuildSearchTools() {
  // Each handler receives the window and the action that was triggered, so it needs no captures
  // and one method can serve several items. The connection has the window as its context and ends
  // with it.
  auto item = [this](QMenu* menu, std::string_view caption, const char* name, auto handler) {
    QAction* a = menu->addAction(Q(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, a, handler] { handler(this, a); });
    return a;
  };
  using E = TFEditor;
  QMenuBar* bar = menuBar();

  // The menus are looked up by title and added only when absent, so items built elsewhere under
  // the same title share one menu.
  QMenu* object = FindOrAddMenu(bar, Q("Obiekt"));
  mmZnajdzbledny = item(object, "Znajdź błędny"_cp, "mmZnajdzbledny", [](E* e, QAction*) { e->Button6Click(); });
  mmZnajdzbledny->setStatusTip(Q("Wyszukuje obiekt z błędem i zaznacza go."_cp));

  QMenu* errors = FindOrAddMenu(bar, Q("Błędy"_cp));
  errors->addSeparator();
  Prdko10kmh1 = item(errors, "Prędkość <10km/h"_cp, "Prdko10kmh1", [](E* e, QAction*) { e->Prdko10kmh1Click(); });
  Rozjazdbez1 = item(errors, "Rozjazd bez przediglicowego", "Rozjazdbez1", [](E* e, QAction*) {
    e->Rozjazdbez1Click();
  });
  meGeometry = item(errors, "Nieprawidłowa geometria"_cp, "meGeometry", [](E* e, QAction*) { e->meGeometryClick(); });
  meGuideline = item(errors, "Błąd długości niwelety"_cp, "meGuideline", [](E* e, QAction*) {
    e->meGuidelineClick();
  });
  mePost = item(errors, "Nieprzypisany słup"_cp, "mePost", [](E* e, QAction*) { e->mePostClick(); });
  Wyszukajpodwjnydwustronny1 = item(errors, "Rozjazd podwójny dwustronny"_cp, "Wyszukajpodwjnydwustronny1",
                                    [](E* e, QAction*) { e->Wyszukajpodwjnydwustronny1Click(); });
  Wyszukajpodwjnydwustronny1->setStatusTip(Q("Rozjazdy te miały błędny szablon"_cp));
  RozjazdBez2 = item(errors, "Rozjazd bez szablonu albo z błędnym"_cp, "RozjazdBez2", [](E* e, QAction*) {
    e->RozjazdBez2Click();
  });

  QMenu* group = FindOrAddMenu(bar, Q("Grupa"));
  mmBezPodsypki = item(group, "Zaznacz tory bez podsypki", "mmBezPodsypki", [](E* e, QAction*) {
    e->mmBezPodsypkiClick();
  });
  // This item and the next run the same method, which tells adding from checking by comparing the
  // action it is given with UkresyDoRozjazdow1. That member must therefore hold this action.
  UkresyDoRozjazdow1 = item(group, "Dodaj ukresy do rozjazdów w grupie"_cp, "UkresyDoRozjazdow1",
                            [](E* e, QAction* a) { e->UkresyDoRozjazdow1Click(a); });
  UkresyDoRozjazdow2 = item(group, "Sprawdź ukresy dla rozjazdów w grupie"_cp, "UkresyDoRozjazdow2",
                            [](E* e, QAction* a) { e->UkresyDoRozjazdow1Click(a); });

  QMenu* operations = FindOrAddMenu(bar, Q("Operacje"));
  QMenu* tidy = FindOrAddSubmenu(operations, Q("Porządkujące"_cp));
  Przypiszmodelepodsypekdozwrotnic1 =
      item(tidy, "Przypisz modele podsypek do zwrotnic", "Przypiszmodelepodsypekdozwrotnic1",
           [](E* e, QAction*) { e->Przypiszmodelepodsypekdozwrotnic1Click(); });
  KozlyPowiel = item(tidy, "Powiel kozły na niepodłączonych P2"_cp, "KozlyPowiel", [](E* e, QAction*) {
    e->KozlyPowielClick();
  });
  QMenu* once = FindOrAddSubmenu(operations, Q("Porządkujace — jednorazowe"_cp));
  Podgladnapdw1 = item(once, "Uruchom podgląd napędów rozjazdów"_cp, "Podgladnapdw1", [](E* e, QAction*) {
    e->Podgladnapdw1Click();
  });
  MmoSmallRollRemove = item(once, "Usuń mikroprzechyłki rozjazdów pochodzących z SCN"_cp, "MmoSmallRollRemove",
                            [](E* e, QAction*) { e->MmoSmallRollRemoveClick(); });
  QMenu* fill = FindOrAddSubmenu(operations, Q("Porządkujące — uzupełnienia braków"_cp));
  Kopijnapedy1 = item(fill, "Kopiuj napęd do rozjazdów, gdzie brakuje"_cp, "Kopijnapedy1", [](E* e, QAction*) {
    e->Kopijnapedy1Click();
  });

  // The button on the page "Napraw".
  if (TabNapraw && TabNapraw->layout()) {
    // The button calls the same method as the menu item mmZnajdzbledny, so the search stays
    // reachable from the menu when the page has no layout to put a button in.
    Button6 = new QPushButton(Q("Znajdź i zaznacz błędny obiekt"_cp), TabNapraw);
    Button6->setObjectName("Button6");
    Button6->setToolTip(Q("Wyszukuje pierwszy zerowy odcinek i zaznacza go."_cp));
    TabNapraw->layout()->addWidget(Button6);
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  }
}

// ---- searches ----

namespace {

// Runs a search over the window's remembered position and store.
template <typename Search>
void RunSearch(TFEditor& e, Search search) {
  // The search works on a copy of the window's position and pass. These two are shared by the
  // searches run through here, so a different search is handed the place where the previous one
  // stopped, not a fresh start.
  editor::SearchState st{e.SearchPos, e.SearchPass};
  const editor::SearchOutcome o = search(st);
  // The new position is stored before the result is shown, so whatever the display code calls
  // already sees the advanced state.
  e.SearchPos = st.SearchPos;
  e.SearchPass = st.SearchPass;
  ShowFound(e, o);
}

}  // namespace

void TFEditor::Button6Click() {
  RunSearch(*this, [this](editor::SearchState& st) { return editor::FaultSearch(Store, st, Paint.EditLayer); });
}

// No record is shown and the view is not moved here: the outcome alone is applied, unlike the
// searches that end in ShowFound.
void TFEditor::mmBezPodsypkiClick() { ApplyOutcome(editor::MarkWithoutBallast(Store)); }

void TFEditor::Prdko10kmh1Click() {
  RunSearch(*this, [this](editor::SearchState& st) { return editor::LowSpeed(Store, st, Paint.EditLayer); });
}

void TFEditor::Rozjazdbez1Click() {
  RunSearch(*this, [this](editor::SearchState& st) { return editor::PreBladeTracks(Store, st, Paint.EditLayer); });
}

void TFEditor::meGeometryClick() {}

void TFEditor::meGuidelineClick() {}

// This search takes no SearchState, so it bypasses RunSearch and leaves the position remembered
// for the other searches untouched.
void TFEditor::mePostClick() { ShowFound(*this, editor::UnassignedPoles(Store, Paint.EditLayer)); }

void TFEditor::Wyszukajpodwjnydwustronny1Click() {
  RunSearch(*this, [this](editor::SearchState& st) { return editor::DoubleDoubleSided(Store, st, Paint.EditLayer); });
}

void TFEditor::RozjazdBez2Click() {
  // Unlike its neighbours this search is not given the edit layer, so its call does not depend on
  // the layer being edited.
  RunSearch(*this, [this](editor::SearchState& st) { return editor::TurnoutTemplates(Store, st); });
}

// ---- switch and track-end maintenance ----

void TFEditor::UkresyDoRozjazdow1Click(QAction* sender) {
  // Any sender other than the first item means checking without adding, so a new caller has to
  // pass the right action.
  const bool add = sender == UkresyDoRozjazdow1;
  // Only an outcome that ApplyOutcome answers with true clears the group. Otherwise the group
  // stays as it was for another try.
  if (ApplyOutcome(editor::AddFoulingMarkers(Store, Paint.SelectedPoint, add))) {
    // The caption survives the group's clearing, which repaints.
    const QString caption = windowTitle();
    BuNoGroupClick();
    setWindowTitle(caption);
  }
}

void TFEditor::Przypiszmodelepodsypekdozwrotnic1Click() { ApplyOutcome(editor::AssignSwitchBallast(Store)); }

// The point object is passed here, whereas Kopijnapedy1Click passes the selected record. The two
// are separate pointers, and selecting a track does not by itself replace the point object.
void TFEditor::KozlyPowielClick() { ApplyOutcome(editor::AddBufferStops(Store, Paint.SelectedPoint)); }

void TFEditor::Podgladnapdw1Click() { ApplyOutcome(editor::ClassifyDrives(Store)); }

void TFEditor::Kopijnapedy1Click() { ApplyOutcome(editor::CopyDrive(Store, Paint.Selected)); }

void TFEditor::MmoSmallRollRemoveClick() { ApplyOutcome(editor::RemoveMicroCant(Store)); }
