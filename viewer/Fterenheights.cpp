// The window's part for the height profile and the region rectangle: tab "Komórki" ("Przelicz
// wysokości", "NMT", the corner buttons, the angle with its lock, "Dodaj do grupy", "Usuń obiekty
// spoza grupy", "Skalowanie"), "Usuń" on tab "Linie" and the scaling preview. The work is done by
// Profileregion.h.
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "common/Funkcje.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Numberedit.h"
#include "viewer/Fteren.h"
#include "viewer/Profileregion.h"
#include "viewer/Terenpick.h"

namespace {

QString HeightsText(std::string_view text) { return plat::QStringFromCp1250(text); }

// Takes a control out of whatever layout of its page holds it, so that another page can take it.
void TakeOutOfLayouts(QWidget* control) {
  QWidget* page = control->parentWidget();
  if (!page) return;
  for (QLayout* l : page->findChildren<QLayout*>()) l->removeWidget(control);
  if (page->layout()) page->layout()->removeWidget(control);
}

// "Kierunek", the locked direction of the region rectangle.
const plat::NumberField& DirectionField() {
  static const plat::NumberField field{"Kierunek [°]"_cp, -360, 360, false, "°"_cp};
  return field;
}

}  // namespace

void TFTeren::BuildHeightsTab() {
  TabSheet4 = new QWidget();
  TabSheet4->setObjectName("TabSheet4");
  PageControl1->addTab(TabSheet4, HeightsText("Komórki"_cp));
  auto* tab = new QVBoxLayout(TabSheet4);
  auto button = [&](QPushButton*& b, QWidget* page, const char* name, std::string_view caption,
                    std::string_view hint) {
    b = new QPushButton(HeightsText(caption), page);
    b->setObjectName(name);
    if (!hint.empty()) SetHint(b, hint);
  };

  auto* heights = new QHBoxLayout();
  button(BuVertical, TabSheet4, "BuVertical", "Przelicz wysokości"_cp,
         "Dodaje do wysokości całej scenerii wysokość profilu podłużnego linii."_cp);
  ChBoNMT = new QCheckBox(HeightsText("NMT"), TabSheet4);
  ChBoNMT->setObjectName("ChBoNMT");
  heights->addWidget(BuVertical);
  heights->addWidget(ChBoNMT);
  tab->addLayout(heights);

  // The corners: "L-D" and "P-G" are the rectangle's left-bottom and right-top.
  auto* corners = new QGridLayout();
  button(BuLG, TabSheet4, "BuLG", "L-G", "");
  button(BuPG, TabSheet4, "BuPG", "P-G", "");
  button(BuLD, TabSheet4, "BuLD", "L-D", "");
  button(BuPD, TabSheet4, "BuPD", "P-D", "");
  corners->addWidget(BuLG, 0, 0);
  corners->addWidget(BuPG, 0, 1);
  corners->addWidget(BuLD, 1, 0);
  corners->addWidget(BuPD, 1, 1);
  tab->addLayout(corners);

  // The angle and its lock live here now.
  auto* angle = new QHBoxLayout();
  auto* angleLabel = new QLabel(HeightsText("Kąt [°]"_cp), TabSheet4);
  angleLabel->setObjectName("LabelRegionAngle");
  TakeOutOfLayouts(EdSetAngle);
  TakeOutOfLayouts(ChBoAngle);
  EdSetAngle->setParent(TabSheet4);
  ChBoAngle->setParent(TabSheet4);
  ChBoAngle->setChecked(true);
  angle->addWidget(angleLabel);
  angle->addWidget(EdSetAngle);
  angle->addWidget(ChBoAngle);
  tab->addLayout(angle);

  button(BuDodajGr, TabSheet4, "BuDodajGr", "Dodaj do grupy",
         "Dodaje do grupy przesuwanych obiekty leżące w prostokącie i zapamiętuje prostokąt."_cp);
  button(BuUsunSpoza, TabSheet4, "BuUsunSpoza", "Usuń obiekty spoza grupy"_cp,
         "Zapisuje do osobnego pliku i usuwa ze scenerii wszystko, czego nie ma w grupie."_cp);
  button(BuSkalowanie, TabSheet4, "BuSkalowanie", "Skalowanie",
         "Rozciąga obiekty z zapamiętanego prostokąta na obecny."_cp);
  for (QPushButton* b : {BuDodajGr, BuUsunSpoza, BuSkalowanie}) tab->addWidget(b);
  tab->addStretch(1);

  // Tab "Linie": made here unless another tool made it first.
  QWidget* lines = nullptr;
  for (int i = 0; i < PageControl1->count() && !lines; ++i)
    if (PageControl1->widget(i)->objectName() == "TaShLinie") lines = PageControl1->widget(i);
  if (!lines) {
    lines = new QWidget();
    lines->setObjectName("TaShLinie");
    new QVBoxLayout(lines);
    PageControl1->addTab(lines, HeightsText("Linie"));
  }
  button(Button6, lines, "Button6", "Usuń"_cp, "Usuwa zaznaczony tor (albo trójkąty) ze scenerii."_cp);
  if (auto* box = qobject_cast<QBoxLayout*>(lines->layout()))
    box->insertWidget(0, Button6);
  else if (lines->layout())
    lines->layout()->addWidget(Button6);

  connect(BuVertical, &QPushButton::clicked, this, [this] { BuVerticalClick(); });
  connect(BuLD, &QPushButton::clicked, this, [this] { BuLDClick(); });
  connect(BuPD, &QPushButton::clicked, this, [this] { BuPDClick(); });
  connect(BuPG, &QPushButton::clicked, this, [this] { BuPGClick(); });
  connect(BuLG, &QPushButton::clicked, this, [this] { BuLGClick(); });
  connect(EdSetAngle, &QLineEdit::textChanged, this, [this] { EdSetAngleChange(); });
  // A locked direction that is none is told when the user leaves the field, which then shows the
  // direction in use again.
  launcher::TellRefusalOnLeave(EdSetAngle, DirectionField(), [this] {
    if (ChBoAngle->isChecked())
      EdSetAngle->setText(plat::QStringFromCp1250(viewer::DirectionText(View.RegionParams[0])));
  });
  connect(ChBoAngle, &QCheckBox::clicked, this, [this] { ChBoAngleClick(); });
  connect(BuDodajGr, &QPushButton::clicked, this, [this] { BuDodajGrClick(); });
  connect(BuUsunSpoza, &QPushButton::clicked, this, [this] { BuUsunSpozaClick(); });
  connect(BuSkalowanie, &QPushButton::clicked, this, [this] { BuSkalowanieClick(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });

  // "Podgląd skalowania": the moved set drawn through the map on every redraw.
  View.DrawScalingPreview = [this](canvas::MapCanvas& canvas) {
    if (CurrentScenery && BuSkalTestClick()) viewer::DrawScalingPreview(View, canvas, *CurrentScenery);
  };
}

double TFTeren::InterpolateProfile(const SymPoint& q) const { return View.Profile.InterpolateProfile(q); }

double TFTeren::ProfileHeightAt(const SymPoint& q) const { return View.Profile.ProfileHeightAt(q); }

void TFTeren::BuVerticalClick() {
  if (!CurrentScenery) return;
  viewer::LiftHeights(*CurrentScenery, View.Profile, ChBoNMT->isChecked());
  // Once per run: a second lift would add the profile again.
  BuVertical->setEnabled(false);
}

void TFTeren::BuLDClick() { ArmPointSet(100); }
void TFTeren::BuPDClick() { ArmPointSet(101); }
void TFTeren::BuPGClick() { ArmPointSet(102); }
void TFTeren::BuLGClick() { ArmPointSet(103); }

void TFTeren::UpdateRegionRect() { viewer::UpdateRegionRect(View); }

void TFTeren::EdSetAngleChange() {
  if (!ChBoAngle->isChecked()) return;
  // A text that is no direction keeps the one in use (the field is marked).
  const std::optional<double> degrees = launcher::EditNumber(EdSetAngle, DirectionField());
  if (!degrees) return;
  View.RegionParams[0] = *degrees * std::numbers::pi / 180.0;
  UpdateRegionRect();
  DrawView(false);
}

void TFTeren::ChBoAngleClick() {
  if (ChBoAngle->isChecked()) UpdateRegionRect();
}

bool TFTeren::InsideRegion(const SymPoint& q) const { return viewer::InsideRegion(View, q); }

bool TFTeren::InsideSavedRegion(const SymPoint& q) const { return viewer::InsideSavedRegion(View, q); }

void TFTeren::BuDodajGrClick() {
  if (!CurrentScenery) return;
  viewer::AddRegionToMovedSet(View, *CurrentScenery);
  DrawView(false);
}

void TFTeren::BuUsunSpozaClick() {
  if (!CurrentScenery) return;
  const viewer::CutOutcome out = viewer::RemoveOutsideMovedSet(View, *CurrentScenery);
  if (!out.done) {
    plat::ShowMessage(out.message, "Varnolet", plat::AskIcon::Error);
    return;
  }
  DrawView(false);
  setWindowTitle(HeightsText(out.message));
}

void TFTeren::Button6Click() {
  if (!viewer::SelectedTrack) return;
  viewer::ViewerSelection.Set(viewer::Held::Track, viewer::RemoveSelectedEntry(viewer::SelectedTrack), CurrentScenery);
  // The tools that read the pick follow the selection on.
  if (viewer::SelectedTrack)
    viewer::ViewerSelection.Set(viewer::SelectedTrack, CurrentScenery);
  else
    viewer::ViewerSelection.Clear();
  DrawView(false);
}

bool TFTeren::BuSkalTestClick() { return viewer::ScalingMap(View); }

bool TFTeren::ScalePointInRegion(SymPoint& q) const { return viewer::ScalePointInRegion(View, q); }

void TFTeren::ScaleRegionObjects() {
  if (CurrentScenery) viewer::ScaleRegionObjects(View, *CurrentScenery);
}

void TFTeren::BuSkalowanieClick() {
  if (!CurrentScenery) return;
  if (BuSkalTestClick()) ScaleRegionObjects();
  UpdateExtents();
  DrawView(false);
}
