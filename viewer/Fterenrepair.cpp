// The viewer's one-click repairs of the picked entry: the tab "Napraw", the repairs on the tabs
// "Linie" and "Druty", the coordinate exchange above the tabs, and the items of menu "Linia" that
// remove a track's ballast and make crossings from two roads. The work is in Trackrepair.h.
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "scenery/Trackjoin.h"
#include "shell/Fpreview.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"
#include "viewer/Trackrepair.h"

namespace {

QString R(std::string_view text) { return plat::QStringFromCp1250(text); }

// Casts viewer::SelectedTrack to SymTrack. The result is null both when nothing is picked and when
// the picked entry is of another type: on the triangles layer the same pointer can hold a
// SymTriangles, as BuSplitClick shows. The handlers below therefore test the result before they
// use it.
SymTrack* PickedTrack() { return dynamic_cast<SymTrack*>(viewer::SelectedTrack); }

// A click on the model picture "ImMini" runs an action.
class PictureClick : public QObject {
 public:
  // The parent owns the filter through Qt's object tree. BuildRepairTab passes the picture itself
  // as parent, so the filter goes together with the widget it watches.
  PictureClick(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

 protected:
  // Runs the action on the release of a mouse button and then hands the event to the base class,
  // whose filter returns false, so the picture still gets the event. An empty action is skipped,
  // because calling an empty std::function would throw.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && action_) action_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// Fills the page "Napraw" and then extends pages and menus that exist already. TaShLinie and its
// layout come from BuildSignalTabs, so that method has to run first; TaShWires, ImMini, mmLinia,
// ButtonCopy and ButtonPaste are likewise used here without being created. The signals are
// connected last, when the widgets they name are in place.
void TFTeren::BuildRepairTab() {
  // Takes the member pointer by reference, so the member is set before the button is added to a
  // layout or connected. The hint is optional, and an empty one leaves the button without a hint.
  auto button = [](QPushButton*& b, QWidget* parent, const char* name, std::string_view caption,
                       std::string_view hint = {}) {
    b = new QPushButton(R(caption), parent);
    b->setObjectName(name);
    if (!hint.empty()) SetHint(b, hint);
  };
  TaShNapraw = new QWidget();
  TaShNapraw->setObjectName("TaShNapraw");
  PageControl1->addTab(TaShNapraw, R("Napraw"));
  auto* tab = new QVBoxLayout(TaShNapraw);
  button(BuTrackFix, TaShNapraw, "BuTrackFix", "Napraw wybrany obiekt",
         "Dosuwa końce torów do sąsiedniego i przelicza punkty kontrolne."_cp);
  button(Bu27138, TaShNapraw, "Bu27138", "Napraw rozjazd 190m -27138");
  button(BuTrackCVec, TaShNapraw, "BuTrackCVec", "Zamiana: prosty <--> łuk"_cp);
  button(BuFreedom, TaShNapraw, "BuFreedom", "Uwolnij");
  button(BuRedukcja, TaShNapraw, "BuRedukcja", "Redukuj proste");
  button(BuSplit, TaShNapraw, "BuSplit", "Podziel na dwa");
  for (QPushButton* b : {BuTrackFix, Bu27138, BuTrackCVec, BuFreedom, BuRedukcja, BuSplit}) tab->addWidget(b);
  auto* arc = new QHBoxLayout();
  button(BuPoprawLuk, TaShNapraw, "BuPoprawLuk", "Popraw łuk"_cp, "Wylicza promień ze stycznych"_cp);
  button(BuRZnak, TaShNapraw, "BuRZnak", "±R"_cp, "Zmienia znak promienia łuku."_cp);
  button(BuRLepsze, TaShNapraw, "BuRLepsze", "P:", "Poprawia krzywą przejściową dla ujemnego promienia."_cp);
  for (QPushButton* b : {BuPoprawLuk, BuRZnak, BuRLepsze}) arc->addWidget(b);
  tab->addLayout(arc);
  GrBoEdycja = new QGroupBox(R("Edycja wpisów obiektu"_cp), TaShNapraw);
  GrBoEdycja->setObjectName("GrBoEdycja");
  auto* edit = new QHBoxLayout(GrBoEdycja);
  button(BuEditItem, GrBoEdycja, "BuEditItem", "Formularz");
  button(BuEditText, GrBoEdycja, "BuEditText", "Tekst");
  edit->addWidget(BuEditItem);
  edit->addWidget(BuEditText);
  tab->addWidget(GrBoEdycja);
  tab->addStretch(1);

  // Tab "Linie": shortening, the angle, the search by name and the joining of track ends.
  if (auto* lines = qobject_cast<QBoxLayout*>(TaShLinie->layout())) {
    auto* row = new QHBoxLayout();
    button(BuLineShort1, TaShLinie, "BuLineShort1", "Skróć 1"_cp);
    button(BuLineShort2, TaShLinie, "BuLineShort2", "Skróć 2"_cp);
    row->addWidget(BuLineShort1);
    row->addWidget(BuLineShort2);
    button(BuAngleSet, TaShLinie, "BuAngleSet", "Zapamiętaj kąt"_cp);
    auto* search = new QHBoxLayout();
    EdSearch = new QLineEdit(TaShLinie);
    EdSearch->setObjectName("EdSearch");
    button(BuSearch, TaShLinie, "BuSearch", "Szukaj");
    search->addWidget(EdSearch, 1);
    search->addWidget(BuSearch);
    auto* join = new QHBoxLayout();
    button(BuSPT1, TaShLinie, "BuSPT1", "Generuj połączenia torów"_cp);
    EdiDebugTol = new QLineEdit("1.5", TaShLinie);
    EdiDebugTol->setObjectName("EdiDebugTol");
    EdiDebugTol->setMaximumWidth(60);
    SetHint(EdiDebugTol, "Dopuszczalna odległość między łączonymi końcami."_cp);
    join->addWidget(BuSPT1, 1);
    join->addWidget(EdiDebugTol);
    // Before the stretch that closes the tab.
    const int at = std::max(0, lines->count() - 1);
    // The four insertions use one index, and each pushes the earlier ones down, so they are
    // written from bottom to top: the page shows shortening, angle, search, join. BuildSignalTabs
    // leaves three items (the block row, Button28 and the stretch), so the index is 2 and the
    // stretch stays last.
    lines->insertLayout(at, join);
    lines->insertLayout(at, search);
    lines->insertWidget(at, BuAngleSet);
    lines->insertLayout(at, row);
  }
  // Tab "Druty": the include's file from the catalogue.
  button(BuIncSel, TaShWires, "BuIncSel", "Zmień INC"_cp);
  if (auto* wires = qobject_cast<QBoxLayout*>(TaShWires->layout())) wires->addWidget(BuIncSel);
  SetHint(ImMini, "Kliknij obrazek aby wejść do katalogu obiektów."_cp);
  // The picture has no click signal connected here, so an event filter stands in for one. A click
  // does the same as the button BuIncSel.
  ImMini->installEventFilter(new PictureClick(ImMini, [this] { BuIncSelClick(); }));

  Button25 = mmLinia->addAction(R("Usuń podsypkę z odcinka"_cp));
  Button25->setObjectName("Button25");
  Skrzyzowanie3 = mmLinia->addAction(R("Zrób skrzyżowanie (wspólny P1)"_cp));
  Skrzyzowanie3->setObjectName("Skrzyzowanie3");
  SetHint(Skrzyzowanie3, "Szuka odcinka w P1 i łączy je we wpis skrzyżowania."_cp);
  Skrzyzowanie4 = mmLinia->addAction(R("Zrób skrzyzowanie z przecinających prostych"_cp));
  Skrzyzowanie4->setObjectName("Skrzyzowanie4");

  connect(BuTrackFix, &QPushButton::clicked, this, [this] { BuTrackFixClick(); });
  connect(Bu27138, &QPushButton::clicked, this, [this] { Bu27138Click(); });
  connect(BuTrackCVec, &QPushButton::clicked, this, [this] { BuTrackCVecClick(); });
  connect(BuFreedom, &QPushButton::clicked, this, [this] { BuFreedomClick(); });
  connect(BuRedukcja, &QPushButton::clicked, this, [this] { BuRedukcjaClick(); });
  connect(BuSplit, &QPushButton::clicked, this, [this] { BuSplitClick(); });
  connect(BuPoprawLuk, &QPushButton::clicked, this, [this] { BuPoprawLukClick(); });
  connect(BuRZnak, &QPushButton::clicked, this, [this] { BuRZnakClick(); });
  connect(BuRLepsze, &QPushButton::clicked, this, [this] { BuRLepszeClick(); });
  connect(BuEditItem, &QPushButton::clicked, this, [this] { BuEditItemClick(); });
  connect(BuEditText, &QPushButton::clicked, this, [this] { BuEditTextClick(); });
  connect(BuLineShort1, &QPushButton::clicked, this, [this] { BuLineShort1Click(); });
  connect(BuLineShort2, &QPushButton::clicked, this, [this] { BuLineShort2Click(); });
  connect(BuAngleSet, &QPushButton::clicked, this, [this] { BuAngleSetClick(); });
  connect(BuSearch, &QPushButton::clicked, this, [this] { BuSearchClick(); });
  // Enter in the search field and the button BuSearch lead to the same search.
  connect(EdSearch, &QLineEdit::returnPressed, this, [this] { BuSearchClick(); });
  connect(BuSPT1, &QPushButton::clicked, this, [this] { BuSPT1Click(); });
  connect(ButtonCopy, &QPushButton::clicked, this, [this] { ButtonCopyClick(); });
  connect(ButtonPaste, &QPushButton::clicked, this, [this] { ButtonPasteClick(); });
  connect(BuIncSel, &QPushButton::clicked, this, [this] { BuIncSelClick(); });
  connect(Button25, &QAction::triggered, this, [this] { Button25Click(); });
  connect(Skrzyzowanie3, &QAction::triggered, this, [this] { Skrzyzowanie3Click(); });
  connect(Skrzyzowanie4, &QAction::triggered, this, [this] { Skrzyzowanie4Click(); });
}

// Repairs the picked track with FixTrack, which also gets the state of ChBoAngle and the angle
// DirectionAngle. On the triangles layer there is nothing to repair and the view is only redrawn.
// A picked wire or include passes the first test but stops at PickedTrack when no track is picked
// with it.
void TFTeren::BuTrackFixClick() {
  if (!viewer::SelectedTrack && !viewer::SelectedWire && !viewer::SelectedItem) return;
  if (View.ActiveLayer == symtype::Triangles) {
    DrawView(true);
    return;
  }
  SymTrack* t = PickedTrack();
  if (!t) return;
  const viewer::FixOutcome out = viewer::FixTrack(*t, ChBoAngle->isChecked(), DirectionAngle);
  // A refusal ends the click here, before the title changes or the view is redrawn.
  if (!out.refusal.empty()) {
    Refused(out.refusal);
    return;
  }
  if (out.radiusShown) setWindowTitle(R(plat::FormatFloat("0.###", t->radius)));
  DrawView(true);
}

// Works on switches only. The refusal and the change are tested separately, because one outcome
// can carry both: the user then reads the message and still sees the map redrawn with what was
// changed.
void TFTeren::Bu27138Click() {
  SymTrack* t = PickedTrack();
  if (!t || !t->IsSwitch()) return;
  const viewer::EditOutcome out = viewer::RebuildSwitch27138(*t);
  if (!out.refusal.empty()) Refused(out.refusal);
  if (out.changed) DrawView(true);
}

void TFTeren::BuTrackCVecClick() {
  SymTrack* t = PickedTrack();
  if (t && viewer::SwapStraightAndCurve(*t).changed) DrawView(true);
}

void TFTeren::BuFreedomClick() {
  SymTrack* t = PickedTrack();
  if (!t) return;
  SymTrack::Disconnect(t);
  DrawView(true);
}

// Merges the picked straight with MergeStraight. Curves are left alone, and so is a track whose
// text is already longer than kMergeTextLimit; a text of exactly that length is still accepted.
void TFTeren::BuRedukcjaClick() {
  SymTrack* t = PickedTrack();
  if (!t || !t->IsStraight() || t->TextLength() > viewer::kMergeTextLimit) return;
  viewer::MergeStraight(*t);
  // The extents are worked out again before the redraw, so that DrawView does not run with the
  // bounds from before the merge.
  UpdateExtents();
  DrawView(true);
}

// The active layer decides what is split: a triangle node at the row given by PointSetRow, a
// traction span, or else a track. Triangle nodes are picked through SelectedTrack as tracks are,
// which is why the cast differs, while spans come from SelectedWire. Outside the triangles layer
// the view is redrawn even if nothing was split.
void TFTeren::BuSplitClick() {
  if (View.ActiveLayer == symtype::Triangles) {
    auto* node = dynamic_cast<SymTriangles*>(viewer::SelectedTrack);
    if (!node) return;
    viewer::SplitTriangleAt(*node, PointSetRow());
  } else if (View.ActiveLayer == symtype::Traction) {
    if (auto* span = dynamic_cast<SymTraction*>(viewer::SelectedWire)) viewer::SplitSpan(*span);
  } else if (SymTrack* t = PickedTrack()) {
    viewer::SplitTrack(*t);
  }
  DrawView(true);
}

void TFTeren::BuPoprawLukClick() {
  SymTrack* t = PickedTrack();
  if (t && viewer::FixArc(*t)) DrawView(true);
}

void TFTeren::BuRZnakClick() {
  SymTrack* t = PickedTrack();
  // The tests run from left to right, so FlipRadius is reached only with a track in hand and the
  // track layer active. The view is redrawn only when it reports a change.
  if (t && View.ActiveLayer == symtype::Track && viewer::FlipRadius(*t)) DrawView(true);
}

void TFTeren::BuRLepszeClick() {
  SymTrack* t = PickedTrack();
  if (t && View.ActiveLayer == symtype::Track && viewer::TransitionRadius(*t)) DrawView(true);
}

void TFTeren::BuEditItemClick() {
  SymTrack* t = PickedTrack();
  // The editor is a callback in Faces() that may be unset; calling an empty one would throw, so it
  // is tested first.
  if (t && Faces().editEntry) Faces().editEntry(t);
}

void TFTeren::BuEditTextClick() {
  // The picked track comes before the wire, and the wire before the include, when more than one is
  // set. The cast to SymItem gives the branches of the expression a common type.
  SymItem* entry = viewer::SelectedTrack   ? viewer::SelectedTrack
                   : viewer::SelectedWire ? viewer::SelectedWire
                                          : static_cast<SymItem*>(viewer::SelectedItem);
  if (entry && Faces().showTreeItem) Faces().showTreeItem(entry);
}

// Shared by both shortening buttons; end is 1 or 2 and goes to ShortenTrack unchanged. A refusal
// is shown and leaves the view as it was.
void TFTeren::ShortenClick(int end) {
  SymTrack* t = PickedTrack();
  if (!t) return;
  const viewer::EditOutcome out = viewer::ShortenTrack(*t, end);
  if (!out.refusal.empty()) {
    Refused(out.refusal);
    return;
  }
  DrawView(true);
}

void TFTeren::BuLineShort1Click() { ShortenClick(1); }
void TFTeren::BuLineShort2Click() { ShortenClick(2); }

// Takes the angle of the picked entry into View.RegionParams[0], in radians, and shows it in
// degrees in EdSetAngle. On the triangles layer the angle is the slope of the node; when
// SlopeAngle gives none, the angle held before is kept and still passes through HalfTurnAngle.
void TFTeren::BuAngleSetClick() {
  if (!viewer::SelectedTrack) return;
  if (View.ActiveLayer == symtype::Triangles) {
    auto* node = dynamic_cast<SymTriangles*>(viewer::SelectedTrack);
    if (!node) return;
    if (const auto a = viewer::SlopeAngle(*node)) View.RegionParams[0] = *a;
  } else {
    SymTrack* t = PickedTrack();
    if (!t) return;
    View.RegionParams[0] = *viewer::TrackAngle(*t);
  }
  View.RegionParams[0] = viewer::HalfTurnAngle(View.RegionParams[0]);
  ChBoAngle->setChecked(true);
  // Converts radians to degrees with at most four decimals: pi/4 becomes 45 and 1 radian becomes
  // 57.2958.
  const QString degrees = R(plat::FormatFloat("0.####", View.RegionParams[0] * 180.0 / std::numbers::pi));
  // QLineEdit sends no textChanged when it is given the text it already holds. In that case the
  // change handler is called directly, so that the new angle is processed even if its rounded text
  // is the same.
  if (EdSetAngle->text() == degrees)
    EdSetAngleChange();
  else
    EdSetAngle->setText(degrees);
  PageControl1->setCurrentWidget(TabSheet4);
  EdSetAngle->setFocus();
}

// Looks up the trimmed text, turned into CP1250 bytes, among the tracks. When nothing is found,
// the title says so, and the selection and the view stay as they were.
void TFTeren::BuSearchClick() {
  const std::string text = plat::Cp1250FromQString(EdSearch->text().trimmed());
  SymTrack* t = viewer::FindTrackNamed(CurrentScenery, text);
  if (!t) {
    setWindowTitle(R(viewer::NotFoundCaption(text)));
    return;
  }
  viewer::ViewerSelection.Set(viewer::Held::Track, t, CurrentScenery);
  viewer::ViewerSelection.Set(t, CurrentScenery);
  // The geometry is brought up to date before the map points are read, so that the view is centred
  // on current coordinates. Elements 2 and 3 serve as the x and y of the centre.
  t->UpdateGeometry();
  View.ViewCentreX = t->MapPoints()[2];
  View.ViewCentreY = t->MapPoints()[3];
  DrawView(true);
}

void TFTeren::BuSPT1Click() {
  if (!BuSPT1->isEnabled() || !Faces().joinTracks || !CurrentScenery) return;
  // The launcher's join with this field's tolerance; the field goes back to its default.
  std::string why;
  double tolerance = 0;
  const bool valid = ReadToleranceMm(plat::Cp1250FromQString(EdiDebugTol->text()), tolerance, &why);
  // The field is reset after its text has been read but before the result is tested, so it returns
  // to 1.5 after a wrong entry as well.
  EdiDebugTol->setText("1.5");
  if (!valid) {
    plat::ShowMessage(why, "Varnolet", plat::AskIcon::Warning);
    return;
  }
  Faces().joinTracks(tolerance);
  DrawView(true);
}

void TFTeren::ButtonCopyClick() {
  // The entry is stored as picked, without a check of its type; ButtonPasteClick does the cast.
  viewer::ViewerSelection.Set(viewer::Held::Memory, viewer::SelectedTrack, CurrentScenery);
}

// Copies coordinates from the remembered entry to the picked one. Both must be tracks: if the
// memory is empty or holds another kind of entry, the click does nothing.
void TFTeren::ButtonPasteClick() {
  SymTrack* target = PickedTrack();
  auto* source = dynamic_cast<SymTrack*>(viewer::MemoryTrack);
  if (!target || !source) return;
  if (viewer::PasteCoordinates(*target, *source)) DrawView(true);
}

void TFTeren::Button22Click() { BuPrzestawClick(); }

void TFTeren::BuIncSelClick() {
  SymInclude* include = viewer::SelectedItem;
  if (!include) return;
  // A tree gets a preview of its picture instead of the catalogue, and the click ends there. With
  // no picture path nothing opens.
  if (include->kind == symkind::Tree) {
    const std::string path = viewer::VegetationPicture(*include);
    if (!path.empty()) ShowPreview(path, true);
    return;
  }
  if (!Faces().chooseCatalogueObject) return;
  // The catalogue waits for the user: an include whose scenery goes meanwhile takes nothing.
  SceneryWatch watch([&include] { include = nullptr; });
  watch.Follow(CurrentScenery);
  const std::string chosen = Faces().chooseCatalogueObject(include->GetParameter(0));
  // The pointer is tested again because the watch sets this same variable to null through its
  // reference capture. The test has to come before the dereference: when the scenery went while
  // the catalogue was open, the choice is dropped and nothing is redrawn.
  if (!include || !viewer::TakeCatalogueChoice(*include, chosen)) return;
  ShowModelThumbnail();
  DrawView(true);
}

void TFTeren::Button25Click() {
  if (SymTrack* t = PickedTrack()) viewer::RemoveBallast(*t);
}

void TFTeren::Skrzyzowanie3Click() {
  SymTrack* s = PickedTrack();
  if (!s || s->kind != symtrack::Road || !CurrentScenery) return;
  // The list of tracks can be null, so it is tested before the search for a road that shares P1.
  // The title changes only when a crossing was made, while the redraw comes either way.
  if (const SymList* tracks = CurrentScenery->List(symtype::Track); tracks && viewer::CrossingAtCommonStart(*s, *tracks))
    setWindowTitle(R("Zrobiło się skrzyżowanie"_cp));
  DrawView(true);
}

// Like Skrzyzowanie3Click it needs a picked road, but that road must also be straight, since the
// crossing is made from straights that intersect. The result is kept in a flag so that the title
// can be set after the redraw.
void TFTeren::Skrzyzowanie4Click() {
  SymTrack* s = PickedTrack();
  if (!s || s->kind != symtrack::Road || !s->IsStraight() || !CurrentScenery) return;
  const SymList* tracks = CurrentScenery->List(symtype::Track);
  const bool made = tracks && viewer::CrossingOfStraights(*s, *tracks);
  DrawView(true);
  if (made) setWindowTitle(R("Zaznaczony odcinek poprzeczny"));
}
