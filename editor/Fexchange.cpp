// The editor window's comparisons of its tracks with the loaded text scenery (menu "SCN"). The
// work is editor/Sceneryexchange's.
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
#include "store/Binman.h"

using namespace plat::literals;

void TFEditor::BuildExchangeItems() {
  QMenu* scn = editor::FindOrAddMenu(menuBar(), plat::QStringFromCp1250("SCN"));
  Zaznacztorybezodpowiednika1 = scn->addAction(plat::QStringFromCp1250("Zaznacz tory bez odpowiednika"));
  Zaznacztorybezodpowiednika1->setObjectName("Zaznacztorybezodpowiednika1");
  connect(Zaznacztorybezodpowiednika1, &QAction::triggered, this, [this] { Zaznacztorybezodpowiednika1Click(); });
  Zaznaczniespjntopologi1 = scn->addAction(plat::QStringFromCp1250("Zaznacz niespójną topologię"_cp));
  Zaznaczniespjntopologi1->setObjectName("Zaznaczniespjntopologi1");
  connect(Zaznaczniespjntopologi1, &QAction::triggered, this, [this] { Zaznaczniespjntopologi1Click(); });
}

void TFEditor::Zaznacztorybezodpowiednika1Click() {
  if (!CurrentScenery) return;
  if (Paint.EditLayer == editor::kLayerTracks) {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    editor::MarkTracksWithoutCounterpart(*CurrentScenery);
  }
  SetColourMode(2, true);
}

void TFEditor::Zaznaczniespjntopologi1Click() {
  if (!CurrentScenery) return;
  if (Paint.EditLayer == editor::kLayerTracks) {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    editor::MarkInconsistentTopology(*CurrentScenery);
  }
  SetColourMode(2, true);
}
