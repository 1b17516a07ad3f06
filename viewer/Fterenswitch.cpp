// TFTeren's switch, crossing and buffer-stop tools: the items of the menus "Operacje" (with its
// improvements submenu) and "Grupa". The work is done by Switchtools.h.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <string>

#include "shell/Language.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"
#include "viewer/Terenpick.h"
#include "viewer/Fteren.h"
#include "viewer/Switchjoin.h"
#include "viewer/Switchtools.h"
#include "viewer/Terenview.h"

namespace {

QString SwitchText(std::string_view text) { return plat::QStringFromCp1250(text); }

}  // namespace

// Builds the items of the menus and ties each to its handler. The menus come from SharedMenu by
// object name, and the submenu for improvements is created only after the items that stand above
// it in "Operacje".
void TFTeren::BuildSwitchMenus() {
  QMenu* operacje = SharedMenu(menuBar(), "mmOperacje", "Operacje");
  QMenu* grupa = SharedMenu(menuBar(), "mmGrupa", "Grupa");
  mmTrojkaty = SharedMenu(menuBar(), "mmTrojkaty", "Trójkąty"_cp);
  // Adds one item and stores it in the member given by reference, so SetHint can use that member
  // right after the call. The window is the context of the connection, so the handler is no longer
  // called once the window is gone.
  auto item = [this](QMenu* menu, QAction*& action, const char* name, std::string_view caption, auto handler) {
    action = menu->addAction(SwitchText(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
  };
  item(mmTrojkaty, BuPodsypkaX, "BuPodsypkaX", "Podsypka krzyżowego na INC"_cp, [this] { BuPodsypkaXClick(); });
  item(operacje, Button24, "Button24", "Przelicz podsypki rozjazdów"_cp, [this] { Button24Click(); });
  SetHint(Button24, "Przelicza współrzędne wg torów oraz kąt pochylenia."_cp);
  item(operacje, Button23, "Button23", "Przelicz tory pod kozłami"_cp, [this] { Button23Click(); });
  item(operacje, mmStukotDlaKrzyzowych1, "mmStukotDlaKrzyzowych1", "Stukot dla roz. krzyżowych"_cp,
       [this] { mmStukotDlaKrzyzowych1Click(); });
  item(operacje, BuSzablony34m, "BuSzablony34m", "Odśwież rozjazdy 34m"_cp, [this] { BuSzablony34mClick(); });
  SetHint(BuSzablony34m, "Przelicza rozjazdy o długości 34m."_cp);
  mmUlepszenia = SharedMenu(operacje, "mmUlepszenia", "Ulepszenia");
  item(mmUlepszenia, Wrozjazdachpierwszyprosty1, "Wrozjazdachpierwszyprosty1", "W rozjazdach pierwszy prosty",
       [this] { Wrozjazdachpierwszyprosty1Click(); });
  item(mmUlepszenia, Odwracenieprzediglicowych1, "Odwracenieprzediglicowych1",
       "Odwróć przediglicowe przy krzyżowych"_cp, [this] { Odwracenieprzediglicowych1Click(); });
  item(mmUlepszenia, AktualizujSzablony1, "AktualizujSzablony1", "Aktualizuj szablony rozjazdów (łączenie)"_cp,
       [this] { AktualizujSzablony1Click(); });
  SetHint(AktualizujSzablony1, "Rozjazdy podzielone na odcinki są składane w większe."_cp);
  item(grupa, mmZmienapdynaEEA5, "mmZmienapdynaEEA5", "Zmień napędy na EEA5"_cp, [this] { mmZmienapdynaEEA5Click(); });
}

void TFTeren::Button24Click() {
  if (!CurrentScenery) return;
  // Works through the whole scenery, whatever is picked, so a loaded scenery is the only
  // condition.
  viewer::AlignSwitchEquipment(*CurrentScenery);
  DrawView(true);
}

void TFTeren::Button23Click() {
  if (!CurrentScenery) return;
  // The picked track is passed on only while the track layer is active; on other layers
  // BufferStopPieces gets null in its place.
  auto* selected = View.ActiveLayer == symtype::Track ? dynamic_cast<SymTrack*>(viewer::SelectedTrack) : nullptr;
  const int32_t count = viewer::BufferStopPieces(*CurrentScenery, selected);
  DrawView(true);
  // The literal is joined through its data pointer, which makes the sum a std::string that
  // SwitchText then converts from CP1250.
  setWindowTitle(SwitchText("Przeliczonych kozłów: "_cp.data() + std::to_string(count)));
}

void TFTeren::mmStukotDlaKrzyzowych1Click() {
  if (!CurrentScenery) return;
  viewer::CrossingClatter(*CurrentScenery);
  DrawView(true);
}

void TFTeren::BuSzablony34mClick() { DrawView(true); }

void TFTeren::Wrozjazdachpierwszyprosty1Click() {
  if (!CurrentScenery) return;
  // The count is taken before the redraw and shown after it, so the title reports work that is
  // already visible on the map.
  const int32_t count = viewer::FirstBranchStraight(*CurrentScenery);
  DrawView(true);
  setWindowTitle(SwitchText("Zamienione tory w rozjazdach: " + std::to_string(count)));
}

void TFTeren::Odwracenieprzediglicowych1Click() {
  if (!CurrentScenery) return;
  const int32_t count = viewer::ReversePreBladePieces(*CurrentScenery);
  DrawView(true);
  setWindowTitle(SwitchText("Liczba odwróconych odcinów: "_cp.data() + std::to_string(count)));
}

void TFTeren::AktualizujSzablony1Click() {
  if (!CurrentScenery) return;
  // The result carries both the counts for the title and the finished text of the report, so
  // nothing has to be examined again to write the file.
  const viewer::SplitSwitchJoin result = viewer::JoinSplitSwitches(*CurrentScenery);
  // The joins stay when the report cannot be written: they are in the scenery, and the report
  // only lists what was examined.
  std::string error;
  const bool written = plat::WriteFileAtomic(plat::Root().ResolveUser("szablony.csv"), result.report, &error);
  DrawView(true);
  // With 3 switches joined out of 5 candidates and 2 levelled, the title ends in "3 z 5,
  // poprawione Y w: 2". These numbers are shown whether or not the report was written.
  setWindowTitle(SwitchText("Przerobionych rozjazdów: "_cp.data() + std::to_string(result.joined) + " z " +
                            std::to_string(result.candidates) + ", poprawione Y w: " + std::to_string(result.levelled)));
  // The message about a failed write comes last, so the joined switches and their counts are on
  // screen before the user has to answer it.
  if (!written) plat::ShowMessage("Nie zapisano pliku szablony.csv: " + error, "Varnolet", plat::AskIcon::Error);
}

void TFTeren::mmZmienapdynaEEA5Click() {
  if (!CurrentScenery) return;
  viewer::DrivesToEea5(*CurrentScenery);
  DrawView(true);
}

// Needs a scenery, the triangles layer and a picked triangle node. When
// CrossingBallastFromTriangles returns false, the method leaves the selection and the view
// untouched.
void TFTeren::BuPodsypkaXClick() {
  auto* node = dynamic_cast<SymTriangles*>(viewer::SelectedTrack);
  if (!CurrentScenery || View.ActiveLayer != symtype::Triangles || !node) return;
  if (!viewer::CrossingBallastFromTriangles(*CurrentScenery, *node)) return;
  // The node is removed: nothing may keep pointing at it as a selection.
  viewer::ViewerSelection.Set(viewer::Held::Track, nullptr, CurrentScenery);
  // The redraw comes after the selection is cleared, so that drawing does not meet the removed
  // node as the picked entry.
  DrawView(true);
}
