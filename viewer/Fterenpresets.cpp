// The window's part for the presets of particular sceneries and the clone synchronisation: the
// menu "Poprawki konkretnych scenerii" with one item per area preset, the button that centres the
// view before its preset, the cut-preset buttons and "Przelicz auto." on tab "Komórki", and the
// hidden "Synchr." and "Syn. OI" (made hidden, as tools for the reworking of a scenery that
// nothing in the window offers). The work is done by Presets.h.
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "shell/Language.h"
#include "viewer/Fteren.h"
#include "viewer/Presets.h"
#include "viewer/Terenpick.h"

namespace {

QString PresetText(std::string_view text) { return plat::QStringFromCp1250(text); }

// Puts a control or a row of them on a page, before the stretch that closes its column.
void AddPresetRow(QWidget* page, QWidget* control, QLayout* row = nullptr) {
  auto* box = qobject_cast<QBoxLayout*>(page->layout());
  if (!box) {
    if (!page->layout()) {
      box = new QVBoxLayout(page);
    } else {
      if (control) page->layout()->addWidget(control);
      return;
    }
  }
  int at = box->count();
  for (int i = 0; i < box->count(); ++i)
    if (box->itemAt(i)->spacerItem()) {
      at = i;
      break;
    }
  if (row)
    box->insertLayout(at, row);
  else
    box->insertWidget(at, control);
}

}  // namespace

void TFTeren::BuildPresets() {
  auto make = [&](const char* name, std::string_view caption) {
    auto* b = new QPushButton(PresetText(caption), TabSheet4);
    b->setObjectName(name);
    b->setVisible(false);
    if (TabSheet4->layout()) TabSheet4->layout()->addWidget(b);
    return b;
  };
  Button14 = make("Button14", "Synchr.");
  Button15 = make("Button15", "Syn. OI");
  SetHint(Button15, "Synchronizacja odcinków izolowanych w klonach."_cp);
  connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
  connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });

  // The area presets, one item each, and the buttons of those that centre the view first.
  mmPoprawki = SharedMenu(menuBar(), "mmPoprawki", "Poprawki konkretnych scenerii");
  const std::vector<viewer::AreaPreset>& areas = viewer::ShippedAreaPresets();
  for (size_t i = 0; i < areas.size(); ++i) {
    const int index = static_cast<int>(i);
    QAction* a = mmPoprawki->addAction(PresetText(areas[i].caption));
    a->setObjectName(areas[i].name);
    connect(a, &QAction::triggered, this, [this, index] { AreaPresetClick(index); });
    AreaPresetItems.push_back(a);
    if (!areas[i].view) continue;
    auto* b = new QPushButton(PresetText(areas[i].buttonCaption), TabSheet4);
    b->setObjectName(areas[i].buttonName);
    SetHint(b, "Ustawia widok na miejscu poprawki i wczytuje jej tabelę obszarów transformacji."_cp);
    AddPresetRow(TabSheet4, b);
    connect(b, &QPushButton::clicked, this, [this, index] { AreaPresetViewClick(index); });
    AreaPresetViewButtons.push_back(b);
  }

  // The cut presets in one row.
  auto* cuts = new QHBoxLayout();
  const std::vector<viewer::CutPreset>& cutPresets = viewer::ShippedCutPresets();
  for (size_t i = 0; i < cutPresets.size(); ++i) {
    const int index = static_cast<int>(i);
    auto* b = new QPushButton(PresetText(cutPresets[i].caption), TabSheet4);
    b->setObjectName(cutPresets[i].name);
    SetHint(b, "Zaznacza w grupie ustaloną część scenerii, z torem przeciętym na jej krawędzi, do usunięcia reszty."_cp);
    cuts->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, index] { CutPresetClick(index); });
    CutPresetButtons.push_back(b);
  }
  AddPresetRow(TabSheet4, nullptr, cuts);

  ChBoObszaryPrzelicz = new QCheckBox(PresetText("Przelicz auto."), TabSheet4);
  ChBoObszaryPrzelicz->setObjectName("ChBoObszaryPrzelicz");
  SetHint(ChBoObszaryPrzelicz,
          "Po wybraniu poprawki od razu przelicza obszary albo usuwa obiekty spoza grupy."_cp);
  connect(ChBoObszaryPrzelicz, &QCheckBox::clicked, this, [this] { ChBoTransfClick(); });
}

void TFTeren::PlacePresetControls() {
  // "Przelicz auto." stands beside "Przelicz obszary", in the place the group tools gave it.
  auto* box = qobject_cast<QBoxLayout*>(TabSheet4->layout());
  const int at = box ? box->indexOf(Button13) : -1;
  auto* row = new QHBoxLayout();
  if (at >= 0) {
    box->removeWidget(Button13);
    row->addWidget(Button13);
    row->addWidget(ChBoObszaryPrzelicz);
    box->insertLayout(at, row);
  } else {
    row->addWidget(ChBoObszaryPrzelicz);
    AddPresetRow(TabSheet4, nullptr, row);
  }
}

void TFTeren::ChBoTransfClick() { DrawView(true); }

void TFTeren::AreaPresetClick(int index) {
  const std::vector<viewer::AreaPreset>& presets = viewer::ShippedAreaPresets();
  if (index < 0 || index >= static_cast<int>(presets.size())) return;
  const viewer::AreaPresetOutcome out = viewer::ApplyAreaPreset(View.TransformAreas, presets[size_t(index)]);
  ChBoAreas->setChecked(true);
  DrawView(true);
  const std::string said = viewer::AreaPresetCaption(out);
  if (!said.empty()) setWindowTitle(PresetText(said));
  if (!ChBoObszaryPrzelicz->isChecked()) return;
  // "Przelicz obszary" serves once a showing: a second preset must not map the scenery again.
  if (Button13->isEnabled())
    BuSptTransClick(Button13);
  else
    setWindowTitle(PresetText("Obszary pokazane; przeliczenie obszarów wykonano już w tym otwarciu okna."_cp));
}

void TFTeren::AreaPresetViewClick(int index) {
  const std::vector<viewer::AreaPreset>& presets = viewer::ShippedAreaPresets();
  if (index < 0 || index >= static_cast<int>(presets.size()) || !presets[size_t(index)].view) return;
  viewer::CentreViewOn(View, *presets[size_t(index)].view);
  AreaPresetClick(index);
}

void TFTeren::CutPresetClick(int index) {
  const std::vector<viewer::CutPreset>& presets = viewer::ShippedCutPresets();
  if (index < 0 || index >= static_cast<int>(presets.size()) || !CurrentScenery) return;
  const viewer::CutPreset& preset = presets[size_t(index)];
  BuNoGroupClick();
  // The rectangle is axis-parallel: the locked angle says so, or the next showing turns it back.
  if (ChBoAngle->isChecked()) EdSetAngle->setText("0");
  const viewer::CutSplit split =
      viewer::ApplyCutPreset(View, *CurrentScenery, preset, [this] { BuDodajGrClick(); });
  if (split.track) {
    viewer::ViewerSelection.Set(viewer::Held::Track, split.track, CurrentScenery);
    viewer::ViewerSelection.Set(split.track, CurrentScenery);
  } else if (!preset.crossings.empty()) {
    setWindowTitle(PresetText("Nie znaleziono toru przecinającego krawędź wycinka: "_cp.data() +
                              preset.crossings.front().name + "; grupę zaznaczono bez podziału."_cp.data()));
  }
  if (ChBoObszaryPrzelicz->isChecked())
    BuUsunSpozaClick();
  else
    DrawView(true);
}

void TFTeren::Button14Click() {
  if (EdiDebugTol) EdiDebugTol->setText("1.5");
  if (CurrentScenery) viewer::SyncClones(*CurrentScenery);
}

void TFTeren::Button15Click() {
  if (EdiDebugTol) EdiDebugTol->setText("1.5");
  if (CurrentScenery) viewer::SyncCloneIsolations(*CurrentScenery);
}
