// The editor window's items for the isolated sections: "Operacje" > "Porządkujące" makes switch
// isolations, repairs damaged ones and counts their centres; "SCN" fetches the isolation names of
// the loaded text scenery. The work is editor/Isolations'.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "editor/Feditor.h"
#include "editor/Isolations.h"
#include "editor/Menus.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symclass.h"
#include "scenery/Symscenery.h"
#include "store/Binman.h"

using namespace plat::literals;

namespace {
// Captions are Windows-1250 bytes here. A literal with Polish letters needs _cp to be in that
// encoding; a plain ASCII one reads the same either way and goes without.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }
}  // namespace

void TFEditor::BuildIsolationItems() {
  QMenuBar* bar = menuBar();
  QMenu* tidy = editor::FindOrAddSubmenu(editor::FindOrAddMenu(bar, Q("Operacje")), Q("Porządkujące"_cp));
  // The handler comes in as a member pointer, so one connection shape serves the four items.
  // `this` is the connection's context object, which ends the connection with the window, and the
  // inner lambda drops the checked flag that triggered sends.
  auto item = [this](QMenu* menu, std::string_view caption, const char* name, void (TFEditor::*handler)()) {
    QAction* a = menu->addAction(Q(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  mmoIzolowanezrob = item(tidy, "Zrób odcinki izolowane przy rozjazdach"_cp, "mmoIzolowanezrob",
                          &TFEditor::mmoIzolowanezrobClick);
  Naprawwadliweizolacje1 =
      item(tidy, "Napraw wadliwe izolacje", "Naprawwadliweizolacje1", &TFEditor::Naprawwadliweizolacje1Click);
  Policzwsprzdneizolacji1 = item(tidy, "Policz współrzędne izolacji"_cp, "Policzwsprzdneizolacji1",
                                 &TFEditor::Policzwsprzdneizolacji1Click);
  IzolacjePobierz1 = item(editor::FindOrAddMenu(bar, Q("SCN")), "Pobierz izolację z SCN"_cp, "IzolacjePobierz1",
                          &TFEditor::IzolacjePobierz1Click);
  IzolacjePobierz1->setToolTip(Q("Modyfikuje tylko odcinki bez izolacji."));
}

void TFEditor::mmoIzolowanezrobClick() {
  editor::IsolationCounts counts;
  {
    // The inner braces end the scope object's life before the colouring and the title are touched,
    // so only the isolation work runs inside it. The counts are declared outside because the
    // caption needs them afterwards.
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    counts = editor::MakeSwitchIsolations();
  }
  SetColourMode(2, true);
  setWindowTitle(Q(editor::MakeCaption(counts)));
}

void TFEditor::IzolacjePobierz1Click() {
  // With no scenery loaded there is nothing to read names from; the view and the title stay as
  // they were.
  if (!CurrentScenery) return;
  editor::FetchCounts counts;
  {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    counts = editor::FetchIsolations(*CurrentScenery);
  }
  SetColourMode(2, true);
  setWindowTitle(Q(editor::FetchCaption(counts)));
}

void TFEditor::Naprawwadliweizolacje1Click() {
  editor::IsolationRepairCounts counts;
  {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    counts = editor::RepairIsolations();
  }
  setWindowTitle(Q(editor::RepairCaption(counts)));
}

void TFEditor::Policzwsprzdneizolacji1Click() {
  // The work answers only yes or no, so success leaves the title alone. On failure the repair
  // caption is borrowed, with both counts zero and its last flag set.
  bool done = false;
  {
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    done = editor::IsolationCentres();
  }
  if (!done) setWindowTitle(Q(editor::RepairCaption({0, 0, true})));
}
