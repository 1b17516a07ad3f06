// TFTeren's tab "Druty" (the catenary's spans and poles) and its button for the power faults of
// the simulator's log on "Wyświetlanie"; Terenwires.h does the work.
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <string>

#include "common/Funkcje.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Logtools.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "viewer/Fteren.h"
#include "shell/Numberedit.h"
#include "viewer/Terenpick.h"
#include "viewer/Terenwires.h"

namespace {

QString W(std::string_view text) { return plat::QStringFromCp1250(text); }

}  // namespace

// ChBoDruty, ChBoDrutAuto and TabSheet3 must exist before this runs. The two check boxes are moved
// into this tab's layout, and TabSheet3 receives the fault button.
void TFTeren::BuildWiresTab() {
  TaShWires = new QWidget();
  TaShWires->setObjectName("TaShWires");
  PageControl1->addTab(TaShWires, W("Druty"));
  auto* tab = new QVBoxLayout(TaShWires);
  auto* powerLabel = new QLabel(W("Zasilanie"), TaShWires);
  powerLabel->setObjectName("LabelPower");
  tab->addWidget(powerLabel);
  ChLiBoPower = new QListWidget(TaShWires);
  ChLiBoPower->setObjectName("ChLiBoPower");
  SetHint(ChLiBoPower, "Kliknięte zasilanie pokazuje tylko swoje przęsła; drugie kliknięcie pokazuje wszystkie."_cp);
  tab->addWidget(ChLiBoPower, 1);
  // "Edycja" and "Auto" belong to this tab's edits.
  tab->addWidget(ChBoDruty);
  auto* heights = new QGridLayout();
  auto edit = [&](QLineEdit*& e, const char* name, const char* labelName, std::string_view caption, int row) {
    auto* label = new QLabel(W(caption), TaShWires);
    label->setObjectName(labelName);
    e = new QLineEdit(TaShWires);
    e->setObjectName(name);
    heights->addWidget(label, row, 0);
    heights->addWidget(e, row, 1);
  };
  edit(EdWireWys1, "EdWireWys1", "LabelWireWys1", "Wysokość w punkcie 1"_cp, 0);
  edit(EdWireWys2, "EdWireWys2", "LabelWireWys2", "Wysokość w punkcie 2"_cp, 1);
  edit(EdWireUp, "EdWireUp", "LabelWireUp", "Wysokość nad główką szyny"_cp, 2);
  // These two fields are output: EditWireHandle writes the heights of both span ends into them.
  // The height to set is typed into EdWireUp.
  EdWireWys1->setReadOnly(true);
  EdWireWys2->setReadOnly(true);
  // Set before textChanged is connected below. After that, the same call would run EdWireUpChange
  // and tick "Ustaw" without the user having typed anything.
  EdWireUp->setText("5,25");
  ChBoWireV = new QCheckBox(W("Ustaw"), TaShWires);
  ChBoWireV->setObjectName("ChBoWireV");
  SetHint(ChBoWireV, "Ustawia koniec przęsła na podanej wysokości nad główką szyny."_cp);
  heights->addWidget(ChBoWireV, 2, 2);
  tab->addLayout(heights);
  tab->addWidget(ChBoDrutAuto);
  auto* buttons = new QGridLayout();
  int count = 0;
  // Fills the grid two to a row in the order of the calls: the fourth button, with count 3, lands
  // in row 3 / 2 = 1, column 3 % 2 = 1. An empty hint sets none.
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption, std::string_view hint) {
    b = new QPushButton(W(caption), TaShWires);
    b->setObjectName(name);
    if (!hint.empty()) SetHint(b, hint);
    buttons->addWidget(b, count / 2, count % 2);
    ++count;
  };
  button(BuDrutWys, "BuDrutWys", "Ustaw wys.", "Wysokość wybranego końca przęsła nad torem (z pola wysokości przy \"Ustaw\")."_cp);
  button(BuDrutPrzyklej, "BuDrutPrzyklej", "Przyklej", "Przesuwa wybrany koniec przęsła nad tor, na zygzak."_cp);
  button(BuWireAdd, "BuWireAdd", "Dodaj", "Dokłada przęsło za wolnym końcem wybranego."_cp);
  button(Button20, "Button20", "Słup"_cp, "kopiowanie słupa"_cp);
  button(BuWireDel, "BuWireDel", "Usuń"_cp, "Usuwa wybrane przęsło albo słup."_cp);
  button(Button26, "Button26", "INC", "");
  tab->addLayout(buttons);
  tab->addStretch();

  // On "Wyświetlanie", under the display switches.
  BuOverHeadErr = new QPushButton(W("Wczytaj zaniki WN z errors.txt"), TabSheet3);
  BuOverHeadErr->setObjectName("BuOverHeadErr");
  SetHint(BuOverHeadErr, "Zaniki napięcia z dziennika symulatora jako znaczniki na mapie; potem kolejne z nich."_cp);
  if (auto* display = qobject_cast<QBoxLayout*>(TabSheet3->layout())) display->insertWidget(1, BuOverHeadErr);

  // The source list is filled when the tab is first opened with a scenery loaded, so building the
  // form needs no scenery.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TaShWires) TaShWiresShow();
  });
  // itemClicked comes from the mouse and not from changes made in code, so resetting the current
  // row in the handler does not call it again.
  connect(ChLiBoPower, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ChLiBoPowerClick(ChLiBoPower->row(item)); });
  connect(EdWireUp, &QLineEdit::textChanged, this, [this] { EdWireUpChange(); });
  connect(BuDrutWys, &QPushButton::clicked, this, [this] { BuDrutWysClick(); });
  connect(BuDrutPrzyklej, &QPushButton::clicked, this, [this] { BuDrutPrzyklejClick(); });
  connect(BuWireAdd, &QPushButton::clicked, this, [this] { BuWireAddClick(); });
  connect(Button20, &QPushButton::clicked, this, [this] { Button20Click(); });
  connect(BuWireDel, &QPushButton::clicked, this, [this] { BuWireDelClick(); });
  connect(Button26, &QPushButton::clicked, this, [this] { Button26Click(); });
  connect(BuOverHeadErr, &QPushButton::clicked, this, [this] { BuOverHeadErrClick(); });
  // The filter is a row number in this list, so it has to be reset together with the rows.
  // Otherwise it would pick an unrelated source of the next scenery.
  PowerListWatch = std::make_unique<SceneryWatch>([this] {
    // The rows named the sources of the scenery that went; the next showing lists the new one's.
    ChLiBoPower->clear();
    View.PowerFilter = -1;
  });
}

void TFTeren::TaShWiresShow() {
  // A filled list is left alone, which keeps the user's choice when switching between tabs. A
  // scenery without sources leaves it empty, so it is asked again at the next showing.
  if (ChLiBoPower->count() > 0 || !CurrentScenery) return;
  PowerListWatch->Follow(CurrentScenery);
  for (const std::string& name : viewer::PowerSources(*CurrentScenery)) ChLiBoPower->addItem(W(name));
}

// PowerFilter holds the chosen row, or -1 for all spans. From -1, a click on row 2 sets 2; a
// second click on row 2 finds it equal and goes back to -1.
void TFTeren::ChLiBoPowerClick(int row) {
  if (row == View.PowerFilter) {
    View.PowerFilter = -1;
    // Qt has already selected the clicked row, so both the selection and the current row are
    // cleared to match the lifted filter.
    ChLiBoPower->clearSelection();
    ChLiBoPower->setCurrentRow(-1);
  } else {
    View.PowerFilter = row;
  }
  DrawView(true);
}

void TFTeren::EdWireUpChange() {
  // A height typed by the user means they want it applied. The flag keeps the program's own writes
  // in EditWireHandle from ticking the box.
  if (!WireUpByProgram) ChBoWireV->setChecked(true);
}

// Works on the selected span, or on a span found at the selected pole, and passes the chosen end
// to EditWireEnd. The two buttons below call it with Height and Glue; None skips reading the typed
// height, so a bad text does not block it.
void TFTeren::EditWireHandle(int button) {
  // A height to set that is none (a text, "1e999", an empty field) moves no end: the field says why.
  double wanted = 0;
  if (ChBoWireV->isChecked() && button != viewer::wirebutton::None) {
    const std::optional<double> typed = launcher::EditNumber(EdWireUp, viewer::WireHeightField(), true);
    if (!typed) return;
    wanted = *typed;
  }
  // The cast gives null both for no selection and for an object that is not a span, and either
  // leads to the search from the pole.
  auto* span = dynamic_cast<SymTraction*>(viewer::SelectedWire);
  int row = PointSetRow();
  if (!span && viewer::SelectedItem) {
    int end = 0;
    span = viewer::SpanAtPole(*viewer::SelectedItem, end);
    viewer::ViewerSelection.Set(viewer::Held::Wire, span, CurrentScenery);
    // The end that meets the pole overrides the point chosen on the form, so the edit acts at the
    // pole the user picked.
    if (span) row = end == 0 ? 0 : 3;
  }
  // Cleared before the test for a span, so heights of an earlier span do not stay on show when
  // there is none now.
  EdWireWys1->clear();
  EdWireWys2->clear();
  if (!span) {
    DrawView(true);
    return;
  }
  // "Point1" and "CVect1" choose point 1, the other rows point 2.
  row = row < 2 ? 0 : 3;
  // The radio button is brought in line with the end really edited: rows 0 and 1 become row 0 and
  // end 0, rows 2 and 3 become row 3 and end 1.
  RaGrPointSetItems[row]->setChecked(true);
  viewer::WireEndRequest request;
  request.end = row == 0 ? 0 : 1;
  request.button = button;
  request.setHeight = ChBoWireV->isChecked();
  request.wantedHeight = wanted;
  const viewer::WireEndResult result = viewer::EditWireEnd(CurrentScenery, *span, request);
  EdWireWys1->setText(W(result.height[0]));
  EdWireWys2->setText(W(result.height[1]));
  if (!result.measured.empty()) {
    // textChanged runs its handler inside setText, so the flag must be up before the call and down
    // right after it. If it stayed up, typed heights would no longer tick "Ustaw".
    WireUpByProgram = true;
    EdWireUp->setText(W(result.measured));
    WireUpByProgram = false;
  }
  // A track that comes back with the result becomes the selected one. Without one, the earlier
  // track selection stays.
  if (result.track) viewer::ViewerSelection.Set(viewer::Held::Track, result.track, CurrentScenery);
  DrawView(true);
}

void TFTeren::BuDrutWysClick() { EditWireHandle(viewer::wirebutton::Height); }
void TFTeren::BuDrutPrzyklejClick() { EditWireHandle(viewer::wirebutton::Glue); }

void TFTeren::BuWireAddClick() {
  auto* span = dynamic_cast<SymTraction*>(viewer::SelectedWire);
  if (!span && viewer::SelectedItem) {
    int end = 0;
    span = viewer::SpanAtPole(*viewer::SelectedItem, end);
    viewer::ViewerSelection.Set(viewer::Held::Wire, span, CurrentScenery);
  }
  if (!span) return;
  // The neighbours are linked first because the free end is recognised by a missing neighbour;
  // stale links could lead to a span being added at a taken end.
  span->LinkNeighbours();
  SymTraction* made = nullptr;
  // End 0 is tried before end 1, so a span free at both ends grows at end 0. With both ends taken,
  // made stays null and the selection is not changed.
  if (!span->Neighbour(0))
    made = span->AppendSpan(false);
  else if (!span->Neighbour(1))
    made = span->AppendSpan(true);
  if (made) {
    span = made;
    viewer::ViewerSelection.Set(viewer::Held::Wire, span, CurrentScenery);
    // The pole is let go so that the new span is the selection from which the next command starts.
    viewer::ViewerSelection.Set(viewer::Held::Item, nullptr, CurrentScenery);
  }
  // Run again because span may now be the new one, whose links are not covered by the first call.
  span->LinkNeighbours();
  DrawView(true);
}

void TFTeren::Button20Click() {
  // A selected pole goes before a selected span: the pole is turned, while for a span its pole is
  // copied to the free end.
  if (SymInclude* pole = viewer::SelectedItem) {
    if (!viewer::TurnPole(*pole)) {
      plat::ShowMessage("Ten obiekt nie ma położenia w parametrach - nie obrócono go."_cp, "Varnolet",
                        plat::AskIcon::Warning);
      return;
    }
  } else if (auto* span = dynamic_cast<SymTraction*>(viewer::SelectedWire)) {
    span->LinkNeighbours();
    span->CopyPoleToFreeEnd();
  } else {
    return;
  }
  DrawView(true);
}

void TFTeren::BuWireDelClick() {
  std::string removed;
  if (auto* span = dynamic_cast<SymTraction*>(viewer::SelectedWire)) {
    // The text is put together before the removal, because the span's names must not be read
    // afterwards. The pole branch keeps the same order.
    removed = std::string("Usunięto przęsło "_cp) + span->Name() + " (" + span->FileName() + ")";
    viewer::RemoveSpan(*span);
    // The selection would otherwise go on pointing at the removed span, and the other handlers
    // here read it.
    viewer::ViewerSelection.Set(viewer::Held::Wire, nullptr, CurrentScenery);
  } else if (SymInclude* include = viewer::SelectedItem) {
    removed = std::string("Usunięto słup "_cp) + include->GetParameter(0) + " (" + include->FileName() + ")";
    viewer::RemovePole(*include);
    viewer::ViewerSelection.Set(viewer::Held::Item, nullptr, CurrentScenery);
  } else {
    ShowResult(std::string("Nie wybrano przęsła ani słupa: nic nie usunięto"_cp));
    return;
  }
  // The title named what was chosen, which is gone now.
  setWindowTitle(W("Podgląd terenu"_cp));
  ShowResult(removed);
  DrawView(true);
}

void TFTeren::Button26Click() {
  // The pole-configuration window is the editor's: reached through the face registry.
  if (Faces().poleConfig) Faces().poleConfig();
}

// Works in two stages kept in OverHeadErrTag. While it is negative, a press reads the log and
// places the markers; afterwards each press looks for the next marker.
void TFTeren::BuOverHeadErrClick() {
  SymScenery* scenery = CurrentScenery;
  auto showAt = [this](const SymInclude& marker) {
    View.ViewCentreX = marker.MapPoint(0)[0];
    View.ViewCentreY = marker.MapPoint(0)[1];
    // The list row is the zoom base less 7, so a base of 10 selects row 3. Setting the row in code
    // is not a click, so the click handler is called by hand.
    LiBoZoom->setCurrentRow(View.ZoomBase - 7);
    LiBoZoomClick();
  };
  if (OverHeadErrTag < 0) {
    if (!scenery) return;
    std::string log, error;
    if (!launcher::ReadSimulatorLog(log, error)) {
      plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
      return;
    }
    const std::vector<SymInclude*> markers = viewer::LoadPowerFaults(*scenery, log);
    // The view goes to the last marker loaded. An empty list leaves it where it was.
    if (!markers.empty()) showAt(*markers.back());
    DrawView(true);
    ShowStatusCaption(BuOverHeadErr, W("Pokaż kolejny zanik"_cp));
    // Set even when the log held no faults, so later presses do not load it again. The failed read
    // above returns earlier and leaves the tag negative, so the user can retry.
    OverHeadErrTag = 1;
    return;
  }
  // HasLists is tested before List is called. With no scenery or no lists, NextFaultMarker
  // receives null.
  const SymList* includes = scenery && scenery->HasLists() ? scenery->List(symtype::Include) : nullptr;
  if (const SymInclude* marker = viewer::NextFaultMarker(includes, OverHeadErrTag))
    showAt(*marker);
  else
    DrawView(true);
}
