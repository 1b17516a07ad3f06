// TFTeren's menu "Sieć": the catenary checks and repairs over the whole loaded scenery, each
// reporting in the window's caption; Terencatenary.h does the work.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>
#include <string>

#include "canvas/Qtcanvas.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Syminclude.h"
#include "scenery/Sympasses.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "viewer/Fteren.h"
#include "viewer/Terencatenary.h"
#include "viewer/Terenpick.h"
#include "viewer/Viewunits.h"

namespace {

// Captions are kept as CP1250 bytes, so text with Polish letters needs the _cp suffix and must
// pass through here to become a QString. Plain ASCII captions have the same bytes either way and
// go without the suffix.
QString C(std::string_view text) { return plat::QStringFromCp1250(text); }

}  // namespace

void TFTeren::BuildCatenaryMenu() {
  mmSiec = menuBar()->addMenu(C("Sieć"_cp));
  mmSiec->menuAction()->setObjectName("mmSiec");
  // The menu owns the new action, and the connection has the window as its context, so the handler
  // is dropped when the window goes. The action is returned for the two entries that must be told
  // apart later.
  auto item = [this](const char* name, std::string_view caption, auto handler) {
    QAction* a = mmSiec->addAction(C(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // The lambda captures the window and reads the member only on a click, by which time this
  // assignment has been made.
  mmZnajdzWysiegnik = item("NieprawidlowyWysiegnik1", "Znajdź nieprawidłowy wysięgnik"_cp,
                           [this] { NieprawidlowyWysiegnik1Click(mmZnajdzWysiegnik); });
  mmPoliczWysiegniki = item("PoliczWysiegniki", "Policz nieprawidłowe wysięgniki"_cp,
                            [this] { NieprawidlowyWysiegnik1Click(mmPoliczWysiegniki); });
  item("Znajdzsekcje1", "Znajdź nieuporządkowaną sekcję"_cp, [this] { Znajdzsekcje1Click(); });
  item("Odwrocprzeslo1", "Odwróć przęslo"_cp, [this] { Odwrocprzeslo1Click(); });
  item("Uporzadkujsekcje1", "Uporządkuj sekcję wybranego przęsła"_cp, [this] { Uporzadkujsekcje1Click(); });
  item("Przylejsekcje1", "Przylej sekcję naprężania z torami"_cp, [this] { Przylejsekcje1Click(); });
  item("PrzsloBezMocowan", "Znajdź przęsło bez mocowań"_cp, [this] { PrzsloBezMocowanClick(); });
  item("KorygujWysokoscLinyNosnej", "Koryguj wysokość liny nośnej (INCE1.DBF)"_cp,
       [this] { KorygujWysokoscLinyNosnejClick(); });
  item("Przeliczizolatory1", "Przelicz izolatory", [this] { Przeliczizolatory1Click(); });
  item("PrzeslaPolacz", "Połącz przęsła ze słupami"_cp, [this] { PrzeslaPolaczClick(); });
  item("PrzeslaSsotuj", "Posotuj słupy"_cp, [this] { PrzeslaSsotujClick(); });
  item("Zerujparametryregulacji1", "Zeruj parametry regulacji", [this] { Zerujparametryregulacji1Click(); });
}

// Serves two menu entries: the sender decides between showing one faulty cantilever on the map and
// only counting them in the caption.
void TFTeren::NieprawidlowyWysiegnik1Click(QObject* sender) {
  mmWarstwaClick(1);
  // Cleared ahead of the check, so a search that finds nothing does not leave an earlier wire
  // selected as if it were the result.
  viewer::ViewerSelection.Set(viewer::Held::Wire, nullptr, CurrentScenery);
  SymScenery* scenery = CurrentScenery;
  if (!scenery) return;
  const bool find = sender == mmZnajdzWysiegnik;
  const viewer::CantileverCheck check = viewer::CheckCantilevers(*scenery, find);
  // A search without a hit reports 0; the counting entry always ends here with the count, even
  // when a span came back.
  if (!find || !check.span) {
    ShowNetResult(C("Nieprawidłowych wysięgników: "_cp) + QString::number(find ? 0 : check.count));
    return;
  }
  viewer::ViewerSelection.Set(viewer::Held::Wire, check.span, CurrentScenery);
  // From here on the pole is used without a null test, so CheckCantilevers has to fill it whenever
  // it fills the span.
  SymInclude* pole = check.pole;
  // The cast gives null when the pole has no track or has something other than a SymTrack; the
  // view then centres on the pole's own map point instead of the track's first one.
  auto* track = dynamic_cast<SymTrack*>(pole->Track());
  viewer::ViewerSelection.Set(viewer::Held::Track, track, CurrentScenery);
  const int32_t* at = track ? track->MapPoints() : pole->MapPoint(0);
  View.ViewCentreX = at[0];
  View.ViewCentreY = at[1];
  const int32_t* p = pole->MapPoint(0);
  // A square of 6000 map units a side around the pole: a pole at 10000 gives edges at 7000 and
  // 13000. The sums are done in double, so a coordinate near the int32 limit does not overflow
  // while adding.
  View.HighlightRect[0] = viewer::TruncUnits(double(p[0]) - 3000);
  View.HighlightRect[1] = viewer::TruncUnits(double(p[1]) - 3000);
  View.HighlightRect[2] = viewer::TruncUnits(double(p[0]) + 3000);
  View.HighlightRect[3] = viewer::TruncUnits(double(p[1]) + 3000);
  // The redraw comes before the dots, because they are painted straight onto the map image it
  // leaves.
  DrawView(true);
  // The bisector one metre from point 1 in red, the cantilever's side in lime.
  const SymPoint e = check.span->wire1[0];
  // Turns scenery metres into a screen point. Both axes change sign on the way to map units, and
  // height plays no part.
  auto screen = [this](double x, double z) {
    return View.S(viewer::TruncUnits(-x * View.UnitsPerMetre + 0.5), viewer::TruncUnits(-z * View.UnitsPerMetre + 0.5));
  };
  const canvas::ScreenPoint red = screen(e.x + check.bisector.x, e.z + check.bisector.z);
  const canvas::ScreenPoint lime = screen(e.x + check.arm.x, e.z + check.arm.z);
  {
    // The painter lives in its own block so that it has let go of the image before UpdateMapImage
    // runs.
    QPainter painter(&MapImage());
    painter.setPen(Qt::NoPen);
    // The colour's low byte is red, so 0x0000FF is the red dot. The corners are inclusive, making
    // it 7 pixels wide; the lime one is 5 and drawn second, so red still shows around it where
    // they coincide.
    painter.setBrush(canvas::QtCanvas::ColourOf(0x0000FF));
    painter.drawEllipse(QRect(QPoint(red.x - 3, red.y - 3), QPoint(red.x + 3, red.y + 3)));
    painter.setBrush(canvas::QtCanvas::ColourOf(0x00FF00));
    painter.drawEllipse(QRect(QPoint(lime.x - 2, lime.y - 2), QPoint(lime.x + 2, lime.y + 2)));
  }
  UpdateMapImage();
}

namespace {

// The view centre on the middle of a span's two ends on the map.
void CentreOnSpan(viewer::TerenView& view, const SymTraction& span) {
  // The sum is widened to 64 bits: ends at 2000000000 and 1000000000 add up to more than an int32
  // holds, while their half, 1500000000, fits.
  view.ViewCentreX = int32_t((int64_t(span.drawing[0][0]) + span.drawing[1][0]) / 2);
  view.ViewCentreY = int32_t((int64_t(span.drawing[0][1]) + span.drawing[1][1]) / 2);
}

}  // namespace

void TFTeren::Znajdzsekcje1Click() {
  SymScenery* scenery = CurrentScenery;
  viewer::SectionFinding f;
  // The same WireSearchIndex is used by PrzsloBezMocowanClick, so the two searches are not
  // independent of each other's position.
  if (scenery) f = viewer::FindUnorderedSection(*scenery, WireSearchIndex);
  if (f.span) {
    viewer::ViewerSelection.Set(viewer::Held::Wire, f.span, CurrentScenery);
    CentreOnSpan(View, *f.span);
  }
  mmWarstwaClick(1);
  // The type carries both the kind of finding and the point: 1 and up is the joined point itself,
  // while from 3 it means differing wire counts, with 3 for point 1 and 4 for point 2.
  if (f.type >= 3)
    ShowNetResult(C("Przęsło ma niezgodną z sąsiednim liczbę drutów, punkt "_cp) + QString::number(f.type - 2));
  else if (f.type >= 1)
    ShowNetResult(C("Znalenione przęsło połączone z sąsiednim punktami "_cp) + QString::number(f.type));
  else
    ShowNetResult(C("Nie znaleziono nieuporządkowanych przęseł"_cp));
}

void TFTeren::Odwrocprzeslo1Click() {
  auto* span = dynamic_cast<SymTraction*>(viewer::SelectedWire);
  // The cast also yields null when nothing is selected, so the command then does nothing.
  if (!span) return;
  span->Reverse();
  DrawView(true);
}

void TFTeren::Uporzadkujsekcje1Click() {
  auto* span = dynamic_cast<SymTraction*>(viewer::SelectedWire);
  if (!span) return;
  viewer::OrderSection(*span);
  DrawView(true);
}

void TFTeren::Przylejsekcje1Click() {
  if (viewer::SelectedWire) DrawView(true);
}

void TFTeren::PrzsloBezMocowanClick() {
  SymScenery* scenery = CurrentScenery;
  if (WireSearchIndex < 0) WireSearchIndex = 0;
  SymList* spans = scenery && scenery->HasLists() ? scenery->List(symtype::Traction) : nullptr;
  // An index past the end, or a scenery without a span list, restarts the search: with 50 spans,
  // index 50 becomes 0.
  if (!spans || WireSearchIndex >= spans->Count()) WireSearchIndex = 0;
  // Kept from before the search, because a miss that began at 0 is final, while one that began
  // later says nothing of the earlier spans and asks for another try.
  const int32_t start = WireSearchIndex;
  viewer::SectionFinding f;
  if (scenery) f = viewer::FindUnfastenedSpan(*scenery, WireSearchIndex);
  if (f.span) {
    viewer::ViewerSelection.Set(viewer::Held::Wire, f.span, CurrentScenery);
    CentreOnSpan(View, *f.span);
  }
  mmWarstwaClick(1);
  if (f.span)
    ShowNetResult(C("Znalenione przęsło bez mocowania od punktu "_cp) + QString::number(f.type));
  else if (start != 0)
    ShowNetResult(C("Nie ma kolejnego nieumocowanego, ale sprawdź jeszcze raz"_cp));
  else
    ShowNetResult(C("Nie znaleziono nieumocowanych przęseł"_cp));
}

void TFTeren::KorygujWysokoscLinyNosnejClick() {
  mmWarstwaClick(1);
  SymScenery* scenery = CurrentScenery;
  if (!scenery) return;
  viewer::ViewerSelection.Set(viewer::Held::Wire, nullptr, CurrentScenery);
  const viewer::CarrierCorrection r = viewer::CorrectCarrierHeights(*scenery);
  // Tested ahead of the error, so this outcome ends the command with no caption.
  if (r.created) return;
  if (!r.error.empty()) {
    // A table held by another program or damaged: told here, no span changed before it.
    ShowNetResult(C("Nie można użyć tabeli "_cp) + C(viewer::kPoleTable) + ": " + C(r.error));
    return;
  }
  ShowNetResult(C("Skorygowane liny nośne: "_cp) + QString::number(r.corrected));
}

void TFTeren::Przeliczizolatory1Click() {
  mmWarstwaClick(1);
  viewer::ViewerSelection.Set(viewer::Held::Wire, nullptr, CurrentScenery);
  SymScenery* scenery = CurrentScenery;
  if (!scenery) return;
  // Null until the recompute fills it in, and passed on to the selection as it stands, whatever
  // the count.
  SymInclude* last = nullptr;
  const int count = viewer::RecomputeInsulators(*scenery, &last);
  // The last insulator looked at stays selected, held like every other selection of the scenery.
  viewer::ViewerSelection.Set(viewer::Held::Item, last, scenery);
  ShowNetResult(C("Poprawione izolatory: ") + QString::number(count));
}

void TFTeren::PrzeslaPolaczClick() {
  if (!CurrentScenery) return;
  // The linking itself runs while the caption is being put together, so removing the message would
  // remove the work too.
  ShowNetResult(C("Połączone przęsła: "_cp) + QString::number(LinkSpansToPoles(*CurrentScenery)));
}

void TFTeren::PrzeslaSsotujClick() {
  if (!CurrentScenery) return;
  ShowNetResult(C("Przemieszczone mocowania: ") + QString::number(MovePolesBeforeSpans(*CurrentScenery)));
}

void TFTeren::Zerujparametryregulacji1Click() {
  if (!CurrentScenery) return;
  // As with the two commands above, the change happens inside the caption's expression, and the
  // handler neither redraws the map nor touches the selection.
  ShowNetResult(C("Zmodyfikowane mocowania: ") + QString::number(ResetPoleParams67(*CurrentScenery)));
}
