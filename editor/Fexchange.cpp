// The editor window's exchange with the loaded text scenery (menu "SCN"): coordinates and names
// of the selected object both ways, the marked group sent, and the store's tracks compared with
// the text's. The work is editor/Sceneryexchange's.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "editor/Feditor.h"
#include "editor/Mappainter.h"
#include "editor/Menus.h"
#include "editor/Sceneryexchange.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symclass.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "shell/Globals.h"
#include "store/Binman.h"

using namespace plat::literals;

namespace {

// The entry the viewer has picked in the loaded scenery, or null.
SymItem* Picked() { return Faces().viewerSelection ? Faces().viewerSelection() : nullptr; }

// The track the viewer has picked, or null.
SymTrack* PickedTrack() {
  SymItem* e = Picked();
  // static_cast checks nothing itself, so the type id has to be tested first; an entry of another
  // type, or no pick at all, gives null.
  return e && e->TypeId() == symtype::Track ? static_cast<SymTrack*>(e) : nullptr;
}

}  // namespace

namespace {

// Why the exchange items change nothing.
constexpr std::string_view kNoTextScenery =
    "Brak wczytanej scenerii tekstowej: wybierz ją w programie startowym (Podgląd terenu), nic nie zmieniono"_cp;
constexpr std::string_view kTracksLayerOnly = "To polecenie działa na warstwie torów: nic nie zmieniono"_cp;

}  // namespace

// The item helper wires the first five entries; the last two are wired by hand in the same way.
// Each object name repeats the name of the member that keeps the action.
void TFEditor::BuildExchangeItems() {
  QMenu* scn = editor::FindOrAddMenu(menuBar(), plat::QStringFromCp1250("SCN"));
  auto item = [this, scn](std::string_view caption, const char* name, void (TFEditor::*handler)()) {
    QAction* a = scn->addAction(plat::QStringFromCp1250(caption));
    a->setObjectName(name);
    // The connection outlives this function, so the handler pointer is copied into the inner
    // lambda; a reference to it would dangle.
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  PobierztoryzSCN1 = item("Pobierz współrzędne z SCN wg nazwy"_cp, "PobierztoryzSCN1", &TFEditor::PobierztoryzSCN1Click);
  UstalnazweSCN = item("Ustal nazwę wg sąsiadów"_cp, "UstalnazweSCN", &TFEditor::UstalnazweSCNClick);
  PrzeclijwsprzdnetorudoSCN1 = item("Prześlij współrzędne obiektu do SCN"_cp, "PrzeclijwsprzdnetorudoSCN1",
                                    &TFEditor::PrzeclijwsprzdnetorudoSCN1Click);
  PrzeslijnazwedoSCN1 = item("Prześlij nazwę do SCN"_cp, "PrzeslijnazwedoSCN1", &TFEditor::PrzeslijnazwedoSCN1Click);
  PrzeslijOdcinki1 = item("Prześlij współrzędne odcinków w grupie do SCN"_cp, "PrzeslijOdcinki1",
                          &TFEditor::PrzeslijOdcinki1Click);
  Zaznacztorybezodpowiednika1 = scn->addAction(plat::QStringFromCp1250("Zaznacz tory bez odpowiednika"));
  Zaznacztorybezodpowiednika1->setObjectName("Zaznacztorybezodpowiednika1");
  connect(Zaznacztorybezodpowiednika1, &QAction::triggered, this, [this] { Zaznacztorybezodpowiednika1Click(); });
  Zaznaczniespjntopologi1 = scn->addAction(plat::QStringFromCp1250("Zaznacz niespójną topologię"_cp));
  Zaznaczniespjntopologi1->setObjectName("Zaznaczniespjntopologi1");
  connect(Zaznaczniespjntopologi1, &QAction::triggered, this, [this] { Zaznaczniespjntopologi1Click(); });
}

// On another layer nothing is marked, but the map still changes to colour mode 2 before the
// refusal is shown.
void TFEditor::Zaznacztorybezodpowiednika1Click() {
  if (!CurrentScenery) return ShowResult(std::string(kNoTextScenery));
  if (Paint.EditLayer != editor::kLayerTracks) {
    SetColourMode(2, true);
    return ShowResult(std::string(kTracksLayerOnly));
  }
  int without = 0;
  {
    // The marking call is given the scenery but no store, so it relies on store::CurrentStore
    // being this window's. The block ends the scope before the window recolours and reports.
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    without = editor::MarkTracksWithoutCounterpart(*CurrentScenery);
  }
  SetColourMode(2, true);
  ShowResult(std::string("Torów bez odpowiednika w scenerii tekstowej: "_cp) + std::to_string(without));
}

// Unlike the search for missing counterparts, this one takes no count back, so the message is the
// same however many tracks were marked.
void TFEditor::Zaznaczniespjntopologi1Click() {
  if (!CurrentScenery) return ShowResult(std::string(kNoTextScenery));
  if (Paint.EditLayer != editor::kLayerTracks) {
    SetColourMode(2, true);
    return ShowResult(std::string(kTracksLayerOnly));
  }
  {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    editor::MarkInconsistentTopology(*CurrentScenery);
  }
  // Mode 2 brings out the marks, which appear as group colours, as the message says.
  SetColourMode(2, true);
  ShowResult(std::string("Zaznaczono tory o niespójnej topologii (kolor grup)"_cp));
}

// The edit layer chooses what is fetched: a track is looked up by name, a signal goes by the
// selected point, and a terrain triangle also takes the entry picked in the viewer.
void TFEditor::PobierztoryzSCN1Click() {
  if (!CurrentScenery) return ShowResult(std::string(kNoTextScenery));
  // Stays at this value on a layer without a fetch, such as walls; the map is then repainted and
  // no message appears.
  editor::Exchange done = editor::Exchange::Nothing;
  {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    // Worked out from the window's origin on each use, so a changed origin takes effect at the
    // next fetch.
    const editor::SceneOffsets offsets = editor::SetSceneOffsets(*CurrentScenery, OriginEastM, OriginNorthM);
    if (Paint.EditLayer == editor::kLayerTracks)
      done = editor::FetchTrackByName(*CurrentScenery, Paint.Selected, offsets);
    else if (Paint.EditLayer == editor::kLayerSignals)
      done = editor::FetchSignal(*CurrentScenery, Paint.SelectedPoint, offsets);
    else if (Paint.EditLayer == editor::kLayerTerrain)
      done = editor::FetchTriangle(Paint.Selected, Picked(), offsets);
  }
  if (done == editor::Exchange::Refused)
    setWindowTitle(plat::QStringFromCp1250("Punkt w SCN poza zasięgiem magazynu - nic nie zmieniono"_cp));
  DrawMap();
}

void TFEditor::UstalnazweSCNClick() {
  if (!CurrentScenery) return ShowResult(std::string(kNoTextScenery));
  // No repaint follows, so the scope can last to the end of the function instead of closing in an
  // inner block.
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  editor::NameFromNeighbours(*CurrentScenery, Paint.Selected);
}

// Splits by layer: signals, walls and terrain are handled in the first branch, which returns;
// tracks go on below it with their own options. Walls are sent without offsets.
void TFEditor::PrzeclijwsprzdnetorudoSCN1Click() {
  if (!CurrentScenery) return ShowResult(std::string(kNoTextScenery));
  DrawMap();
  if (Paint.EditLayer != editor::kLayerTracks) {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    const editor::SceneOffsets offsets = editor::SetSceneOffsets(*CurrentScenery, OriginEastM, OriginNorthM);
    editor::Exchange done = editor::Exchange::Nothing;
    if (Paint.EditLayer == editor::kLayerSignals)
      done = editor::SendSignal(*CurrentScenery, Paint.SelectedPoint, offsets);
    else if (Paint.EditLayer == editor::kLayerWalls)
      done = editor::SendWall(Paint.Selected, Picked());
    else if (Paint.EditLayer == editor::kLayerTerrain)
      done = editor::SendTriangle(Paint.Selected, Picked(), offsets);
    if (done == editor::Exchange::Refused)
      setWindowTitle(plat::QStringFromCp1250("Kąt sygnału nie jest liczbą - nic nie zmieniono"_cp));
    return;
  }
  if (!store::IsPathSegment(Paint.Selected)) return;
  // With the option ticked, Button18Click runs ahead of the transfer; moved after SendTrack, its
  // results would miss the scenery.
  if (mmPrzeliczWysPrzeedSCN && mmPrzeliczWysPrzeedSCN->isChecked()) Button18Click();
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  // The returned offsets go unused because SendTrack takes none; the call matters for what it
  // leaves set, so it must come first.
  editor::SetSceneOffsets(*CurrentScenery, OriginEastM, OriginNorthM);
  editor::SendOptions options;
  options.roundChainage = mmZaokraglajKilometraz && mmZaokraglajKilometraz->isChecked();
  editor::SendTrack(*CurrentScenery, Paint.Selected, PickedTrack(), options);
}

// The name goes straight to the picked track, so neither scenery nor offsets are passed;
// CurrentScenery is only a condition for running.
void TFEditor::PrzeslijnazwedoSCN1Click() {
  if (!CurrentScenery) return ShowResult(std::string(kNoTextScenery));
  DrawMap();
  if (Paint.EditLayer != editor::kLayerTracks) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  editor::SendName(Paint.Selected, PickedTrack());
}

// Works on the group marked in the store, so neither the selection nor the viewer's pick is
// passed. As with a single track, the offsets must be set before sending.
void TFEditor::PrzeslijOdcinki1Click() {
  if (!CurrentScenery) return ShowResult(std::string(kNoTextScenery));
  {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    editor::SetSceneOffsets(*CurrentScenery, OriginEastM, OriginNorthM);
    editor::SendGroup(*CurrentScenery);
  }
  DrawMap();
}
