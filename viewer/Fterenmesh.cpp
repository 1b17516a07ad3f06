// TFTeren's mesh tools: the items of the menus "Trójkąty", "CityGML" and "Grupa", the buttons
// "Przelicz wys. do profilu", "Odwróć" and "Sortuj wierzch." on the triangles tab, and the two
// exports. The work is done by Meshtools.h.
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <string>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtriangles.h"
#include "shell/Language.h"
#include "viewer/Fteren.h"
#include "viewer/Meshtools.h"
#include "viewer/Terenpick.h"
#include "viewer/Terenview.h"

namespace {

// Puts the triangle tools on menus and buttons, runs them on the open scenery and exports its
// triangles to files. BuildMeshTools makes the controls; a handler then checks for a scenery or
// takes the picked node from SelectedTriangles, calls the viewer function, and where needed
// redraws and puts a count in the window title. A node from SelectedTriangles also proves that
// CurrentScenery is set, so handlers holding one use the scenery without a second test. Both
// exports run through ExportTriangles, which gets its file name from SaveDialogOBJ.
QString MeshText(std::string_view text) { return plat::QStringFromCp1250(text); }

}  // namespace

void TFTeren::BuildMeshTools() {
  QMenu* trojkaty = SharedMenu(menuBar(), "mmTrojkaty", "Trójkąty"_cp);
  QMenu* citygml = SharedMenu(menuBar(), "mmCityGML", "CityGML");
  QMenu* grupa = SharedMenu(menuBar(), "mmGrupa", "Grupa");
  // The action is taken by reference, so the window's own member is filled in. The handler is auto
  // because each lambda has a type of its own.
  auto item = [this](QMenu* menu, QAction*& action, const char* name, std::string_view caption, auto handler) {
    action = menu->addAction(MeshText(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
  };
  item(trojkaty, Przeliczwektorynormalnezkantami1, "Przeliczwektorynormalnezkantami1",
       "Przelicz wektory normalne z kantami", [this] { Przeliczwektorynormalnezkantami1Click(); });
  item(trojkaty, TrojkatPrzelicz, "TrojkatPrzelicz", "Przelicz trójkąt do profilu pionowego (z pamięci)"_cp,
       [this] { TrojkatPrzeliczClick(); });
  item(trojkaty, Zaokrglijwsprzdnedo1mm1, "Zaokrglijwsprzdnedo1mm1", "Zaokrąglij współrzędne do 1mm"_cp,
       [this] { Zaokrglijwsprzdnedo1mm1Click(); });
  item(trojkaty, Zaokrglijwsprzdnedo1mm2, "Zaokrglijwsprzdnedo1mm2", "Zaokrąglij normalne do 1mm"_cp,
       [this] { Zaokrglijwsprzdnedo1mm2Click(); });
  item(trojkaty, Normalizujwektorynormalne1, "Normalizujwektorynormalne1", "Normalizuj wektory normalne",
       [this] { Normalizujwektorynormalne1Click(); });
  item(trojkaty, Sortujwierzchokizteksturzaznaczonego1, "Sortujwierzchokizteksturzaznaczonego1",
       "Sortuj wierzchołki z teksturą zaznaczonego"_cp, [this] { Sortujwierzchokizteksturzaznaczonego1Click(); });
  item(trojkaty, UsunzTekstura, "UsunzTekstura", "Uzuń trójkąty z teksturą wskazanego"_cp,
       [this] { UsunzTeksturaClick(); });
  item(trojkaty, ZapiszOBJ1, "ZapiszOBJ1", "Eksportuj trójkąty do OBJ"_cp, [this] { ZapiszOBJ1Click(); });
  item(trojkaty, EksportujPoziome, "EksportujPoziome", "Eksportuj wierzchołki poziomych jako fundamenty"_cp,
       [this] { EksportujPoziomeClick(); });
  item(citygml, MapujDalmo11, "MapujDalmo11", "Mapuj Dalmo1", [this] { MapujDalmo11Click(); });
  item(grupa, Zmieznakwsprzdnejpionowej1, "Zmieznakwsprzdnejpionowej1", "Zmień znak współrzędnej pionowej"_cp,
       [this] { Zmieznakwsprzdnejpionowej1Click(); });

  // The buttons go on the triangles tab, made here when no other tool made it.
  if (!TaShTrojkaty) {
    // Made without a parent, as addTab below takes the page over.
    TaShTrojkaty = new QWidget();
    TaShTrojkaty->setObjectName("TaShTrojkaty");
    new QVBoxLayout(TaShTrojkaty);
    PageControl1->addTab(TaShTrojkaty, MeshText("Trójkąty"_cp));
  }
  QWidget* tab = TaShTrojkaty;
  auto* row = new QHBoxLayout();
  // The reference captures, row and tab, are used only while this method runs. The handlers passed
  // in hold just the window pointer, so they stay valid afterwards.
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption, auto handler) {
    b = new QPushButton(MeshText(caption), tab);
    b->setObjectName(name);
    row->addWidget(b);
    connect(b, &QPushButton::clicked, this, handler);
  };
  // Runs the same handler as the menu item TrojkatPrzelicz, so a change there affects both.
  button(Button12Tri, "Button12Tri", "Przelicz wys. do profilu", [this] { TrojkatPrzeliczClick(); });
  button(Button17, "Button17", "Odwróć"_cp, [this] { Button17Click(); });
  button(BuTriSort, "BuTriSort", "Sortuj wierzch.", [this] { BuTriSortClick(); });
  // The cast takes vertical and horizontal box layouts alike; the row goes after whatever the tab
  // already holds.
  if (auto* box = qobject_cast<QBoxLayout*>(tab->layout())) {
    box->addLayout(row);
  } else {
    auto* column = new QVBoxLayout();
    column->addLayout(row);
    // Qt refuses a second layout while a widget still has one, so the old one goes first. Deleting
    // null, when the tab has no layout, does nothing.
    delete tab->layout();
    tab->setLayout(column);
  }

  // A dialog function that was set earlier is kept; the file dialog is only the default.
  if (!SaveDialogOBJ) {
    SaveDialogOBJ = [this](const std::string& proposed) {
      const QString chosen = QFileDialog::getSaveFileName(this, QString(), plat::QStringFromCp1250(proposed),
                                                          MeshText("OBJ (*.obj);;*.*"));
      // A cancelled dialog gives an empty string, which ExportTriangles takes as "do not write".
      return plat::Cp1250FromQString(chosen);
    };
  }
}

SymTriangles* TFTeren::SelectedTriangles() const {
  // The layer is tested because viewer::SelectedTrack is shared with other layers and may hold
  // something picked there. The cast below gives null for another kind of node and for no
  // selection.
  if (!CurrentScenery || View.ActiveLayer != symtype::Triangles) return nullptr;
  return dynamic_cast<SymTriangles*>(viewer::SelectedTrack);
}

void TFTeren::Przeliczwektorynormalnezkantami1Click() {
  if (CurrentScenery) viewer::FlatNormalsWithEdges(*CurrentScenery);
}

void TFTeren::MapujDalmo11Click() {
  if (CurrentScenery) viewer::MapFixed(*CurrentScenery);
}

void TFTeren::TrojkatPrzeliczClick() {
  SymTriangles* node = SelectedTriangles();
  // The order of the tests matters: a node found means there is a scenery to dereference. When
  // HeightsFromProfile reports false, neither the checkbox nor the picture is touched.
  if (!node || !viewer::HeightsFromProfile(*CurrentScenery, *node, View.Profile)) return;
  ChBoTriBad->setChecked(true);
  DrawView(true);
}

void TFTeren::Zaokrglijwsprzdnedo1mm1Click() {
  if (!CurrentScenery) return;
  // Works on the whole scenery, whatever is selected; the returned count goes into the window
  // title.
  const int32_t changed = viewer::RoundCoordinates(*CurrentScenery);
  DrawView(true);
  setWindowTitle(MeshText(viewer::ChangedCaption(changed)));
}

void TFTeren::Zaokrglijwsprzdnedo1mm2Click() {
  if (!CurrentScenery) return;
  // Follows the same path as the rounding of coordinates, but for the normals.
  const int32_t changed = viewer::RoundNormals(*CurrentScenery);
  DrawView(true);
  setWindowTitle(MeshText(viewer::ChangedCaption(changed)));
}

void TFTeren::Normalizujwektorynormalne1Click() {
  if (!CurrentScenery) return;
  const int32_t changed = viewer::NormaliseNormals(*CurrentScenery);
  DrawView(true);
  setWindowTitle(MeshText(viewer::ChangedCaption(changed)));
}

void TFTeren::Button17Click() {
  SymTriangles* node = SelectedTriangles();
  if (!node) return;
  // Only the selected node is turned, so no count is shown.
  viewer::ReverseTriangles(*node);
  DrawView(true);
}

// The order of a node's vertices is kept as it is: the button has no work of its own.
void TFTeren::BuTriSortClick() {}

bool TFTeren::SortTextureVertices() {
  SymTriangles* node = SelectedTriangles();
  // The viewer:: prefix is needed: without it the name would find this method. False means either
  // that no triangle node is selected or that the sorting reported false; the redraw is left to
  // the caller.
  return node && viewer::SortTextureVertices(*node);
}

void TFTeren::Sortujwierzchokizteksturzaznaczonego1Click() {
  SymTriangles* node = SelectedTriangles();
  // The texture of the selected node picks the triangles to work on, so a node without one gives
  // nothing to go by.
  if (!node || !node->texture.file) return;
  SymTriangles* last = nullptr;
  const int32_t sorted = viewer::SortByTexture(*CurrentScenery, *node, &last);
  // last stays null when the call names no node, and the selection is then left as it was.
  if (last) viewer::ViewerSelection.Set(viewer::Held::Track, last, CurrentScenery);
  ChBoTriBad->setChecked(true);
  DrawView(true);
  setWindowTitle(MeshText(viewer::SortedCaption(sorted)));
}

void TFTeren::UsunzTeksturaClick() {
  SymTriangles* node = SelectedTriangles();
  if (!node || !node->texture.file) return;
  // node must not be used after this call. The count is kept by value, so the caption can still be
  // made.
  const int32_t removed = viewer::RemoveByTexture(*CurrentScenery, *node);
  // The selected node is among those taken out: nothing may keep pointing at it as a selection.
  viewer::ViewerSelection.Set(viewer::Held::Track, nullptr, CurrentScenery);
  DrawView(true);
  setWindowTitle(MeshText(viewer::RemovedCaption(removed)));
}

void TFTeren::Zmieznakwsprzdnejpionowej1Click() {
  if (!CurrentScenery) return;
  viewer::FlipGroupHeights(*CurrentScenery);
  DrawView(true);
}

void TFTeren::ExportTriangles(bool foundations) {
  // An empty SaveDialogOBJ cannot be called, so it is tested along with the scenery.
  if (!CurrentScenery || !SaveDialogOBJ) return;
  const std::string chosen = SaveDialogOBJ(foundations ? "fundamenty.txt" : "zapis.obj");
  if (chosen.empty()) return;
  // Shown while the file is being written; either outcome below replaces it. data() gives a plain
  // char pointer, so that adding chosen builds a std::string.
  setWindowTitle(MeshText((foundations ? "Zapisywanie fundamentów do pliku: "_cp.data()
                                       : "Zapisywanie trójkątów do pliku: "_cp.data()) +
                          chosen));
  std::string error;
  int skipped = 0;
  // Only the foundation points need the geographic origin, and it is passed with Y before X. Both
  // writers report through the same error and skipped, so the code below serves either.
  const bool written =
      foundations
          ? viewer::WriteFoundationPoints(*CurrentScenery, chosen, View.GeoOriginY, View.GeoOriginX, &error, &skipped)
          : viewer::WriteObj(*CurrentScenery, chosen, &error, &skipped);
  if (!written) {
    // On failure the title names the file and the message box gives the reason; the count of
    // skipped triangles is not shown.
    setWindowTitle(MeshText("Nie zapisano pliku: "_cp.data() + chosen));
    plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  // The result names the file and what was left out of it.
  std::string result = "Zapisano plik: "_cp.data() + chosen;
  // With nothing skipped the title is just "Zapisano plik: " and the file name; otherwise a
  // sentence with the count follows.
  if (skipped > 0) result += ". " + plat::SkippedNumbersText(skipped, "trójkątów"_cp.data());
  setWindowTitle(MeshText(result));
}

void TFTeren::ZapiszOBJ1Click() { ExportTriangles(false); }

// true selects the foundation points and proposes "fundamenty.txt"; false, above, writes the OBJ
// and proposes "zapis.obj".
void TFTeren::EksportujPoziomeClick() { ExportTriangles(true); }
