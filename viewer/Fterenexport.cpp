// TFTeren's clean-up before the VSF export and its bookkeeping tools: the items of "Operacje"
// (with its improvements submenu), "Linia" > "Dodaj środek łuku" and "Do VSF" on the tab "Druty".
// The work is done by Exportprep.h.
#include <QAction>
#include <QBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <string>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
#include "viewer/Exportprep.h"
#include "viewer/Fteren.h"
#include "viewer/Terenview.h"

namespace {

// Captions reach Qt as cp1250 bytes, so a literal with Polish letters needs the _cp suffix; plain
// ASCII such as "Do VSF" reads the same in both encodings and can go without.
QString ExportText(std::string_view text) { return plat::QStringFromCp1250(text); }

// The std::string result matters: a _cp literal's data() is a bare char pointer, and + joins it
// only to a std::string. With n = 3 a caller gets "Zaokrąglonych promieni: 3".
std::string Count(int32_t n) { return std::to_string(n); }

}  // namespace

// The order of the first two calls counts, because "Ulepszenia" hangs under the menu fetched
// before it. BuildGroupsTab asks SharedMenu for "mmOperacje" too, so the name must stay spelt
// alike in both. TaShWires must exist by now, since the button is built on it.
void TFTeren::BuildExportMenus() {
  QMenu* operacje = SharedMenu(menuBar(), "mmOperacje", "Operacje");
  QMenu* ulepszenia = SharedMenu(operacje, "mmUlepszenia", "Ulepszenia");
  // An mmLinia that is already set is used as it is; otherwise the menu is asked for by name and
  // held only in this local.
  QMenu* linia = mmLinia ? mmLinia : SharedMenu(menuBar(), "mmLinia", "Linia");
  // The action comes in by reference, so the window's own member is filled; the handler is auto
  // because each lambda passed has its own type. With this as the context object, the connection
  // ends with the window.
  auto item = [this](QMenu* menu, QAction*& action, const char* name, std::string_view caption, auto handler) {
    action = menu->addAction(ExportText(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
  };
  item(ulepszenia, ZerujWektory1, "ZerujWektory1", "Zeruj wektory kontrolne w odcinkach prostych",
       [this] { ZerujWektory1Click(); });
  item(ulepszenia, ZaokraglijKilometraz1, "ZaokraglijKilometraz1", "Zaokrąglij kilometraz do 1mm"_cp,
       [this] { ZaokraglijKilometraz1Click(); });
  item(ulepszenia, ZaokragleniaVSF1, "ZaokragleniaVSF1", "Zaokrąglenia współrzędnych zgodne z VSF"_cp,
       [this] { ZaokragleniaVSF1Click(); });
  item(ulepszenia, Korygujznakpromienia1, "Korygujznakpromienia1",
       "Koryguj znak promienia (dodatni = łuk symetryczny)"_cp, [this] { Korygujznakpromienia1Click(); });
  item(ulepszenia, Zaokraglijpromienie1, "Zaokraglijpromienie1", "Zaokrąglij promienie łuków"_cp,
       [this] { Zaokraglijpromienie1Click(); });
  item(ulepszenia, Wstawproste1m, "Wstawproste1m", "Wstaw proste 1m między przejściowe"_cp,
       [this] { Wstawproste1mClick(); });
  item(ulepszenia, ParametryLukow1, "ParametryLukow1", "Dodaj parametry łukow przed eksportem do VSF"_cp,
       [this] { ParametryLukow1Click(); });
  item(ulepszenia, Naliczkilometraz, "Naliczkilometraz", "Nalicz prowizorycznie kilometraż"_cp,
       [this] { NaliczkilometrazClick(); });
  item(ulepszenia, Normalizuj1, "Normalizuj1", "Normalizuj kąty obiektów punktowych"_cp,
       [this] { Normalizuj1Click(); });
  item(operacje, UnikalNenazwy, "UnikalNenazwy", "Utwórz unikalne nazwy torów \"n###\""_cp,
       [this] { UnikalNenazwyClick(); });
  item(operacje, Wymienplikiwg, "Wymienplikiwg", "Wymień pliki wg o-vk45/wymiany.txt"_cp,
       [this] { WymienplikiwgClick(); });
  item(operacje, Co1001, "Co1001", "Przywróć co 100 include/model (robocze)"_cp, [this] { Co1001Click(); });
  item(linia, Dodajsrodek1, "Dodajsrodek1", "Dodaj środek łuku"_cp, [this] { Dodajsrodek1Click(); });

  BuDoVSF = new QPushButton(ExportText("Do VSF"), TaShWires);
  BuDoVSF->setObjectName("BuDoVSF");
  // The parent argument has already made the button a child of the tab; the cast only decides
  // whether a box layout places it.
  if (auto* tab = qobject_cast<QBoxLayout*>(TaShWires->layout())) tab->addWidget(BuDoVSF);
  connect(BuDoVSF, &QPushButton::clicked, this, [this] { BuDoVSFClick(); });
}

void TFTeren::ZerujWektory1Click() {
  if (!CurrentScenery) return;
  const int32_t n = viewer::StraightenNearStraights(*CurrentScenery);
  setWindowTitle(ExportText("Wyprostowano odcinków: "_cp.data() + Count(n)));
}

void TFTeren::ZaokraglijKilometraz1Click() {
  if (!CurrentScenery) return;
  const int32_t n = viewer::RoundChainage(*CurrentScenery);
  setWindowTitle(ExportText("Liczba odcinków z zaokraglonym kilometrażem: "_cp.data() + Count(n)));
}

void TFTeren::ZaokragleniaVSF1Click() {
  if (!CurrentScenery) return;
  const int32_t n = viewer::RoundToVsfGrid(*CurrentScenery);
  setWindowTitle(ExportText("Liczba obiektów z zaokraglonymi współrzędnymi: "_cp.data() + Count(n)));
}

void TFTeren::Korygujznakpromienia1Click() {
  if (!CurrentScenery) return;
  const int32_t n = viewer::FixRadiusSigns(*CurrentScenery);
  // Redrawn first and captioned last, so the count is what the title shows in the end.
  DrawView(true);
  setWindowTitle(ExportText("Skorygowanych promieni: " + Count(n)));
}

void TFTeren::Zaokraglijpromienie1Click() {
  if (!CurrentScenery) return;
  const int32_t n = viewer::RoundArcRadii(*CurrentScenery);
  setWindowTitle(ExportText("Zaokrąglonych promieni: "_cp.data() + Count(n)));
}

void TFTeren::Wstawproste1mClick() {
  if (!CurrentScenery) return;
  const int32_t n = viewer::InsertTransitionStraights(*CurrentScenery);
  // The std::string around "0+" keeps the sum from starting with two char pointers, which cannot
  // be added. With n = 4 the caption ends in "0+4+0".
  setWindowTitle(ExportText("Dodanych połączeń: "_cp.data() + std::string("0+") + Count(n) + "+0"));
}

void TFTeren::ParametryLukow1Click() {
  if (!CurrentScenery) return;
  const int32_t n = viewer::AddArcParameters(*CurrentScenery);
  DrawView(true);
  setWindowTitle(ExportText("Dodanych parametrów łuków: "_cp.data() + Count(n)));
}

void TFTeren::Dodajsrodek1Click() {
  // Works on the one picked track, unlike ParametryLukow1Click, which hands over the whole
  // scenery; with nothing picked the click changes nothing, not even the title.
  if (!CurrentScenery || !viewer::SelectedTrack) return;
  const int32_t n = viewer::AddArcMiddle(*CurrentScenery, viewer::SelectedTrack);
  DrawView(true);
  setWindowTitle(ExportText("Dodanych parametrów łuków: "_cp.data() + Count(n)));
}

void TFTeren::BuDoVSFClick() {}

void TFTeren::UnikalNenazwyClick() {
  if (!CurrentScenery) return;
  viewer::UniqueTrackNames(*CurrentScenery);
}

void TFTeren::WymienplikiwgClick() {
  if (!CurrentScenery) return;
  std::string list, error;
  // The list is read before anything is replaced, so a failed read shows its error and leaves the
  // scenery untouched.
  if (!viewer::ReadReplacementList(list, error)) {
    plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  const viewer::ReplaceResult r = viewer::ReplaceFileReferences(*CurrentScenery, list);
  std::string caption = "Wymieniono plików: "_cp.data() + Count(r.replaced);
  // Refusals are named only when there are some: 5 replaced and 2 refused gives "Wymieniono
  // plików: 5, odrzucono: 2", while 0 refused ends after the 5.
  if (r.refused) caption += ", odrzucono: " + Count(r.refused);
  setWindowTitle(ExportText(caption));
}

void TFTeren::NaliczkilometrazClick() {
  if (!CurrentScenery) return;
  const viewer::ChainageResult r =
      viewer::ProvisionalChainage(*CurrentScenery, viewer::SelectedTrack, viewer::SelectedItem);
  // A refusal comes back as text in the result rather than as a failure code; a non-empty one is
  // shown, and the redraw and the new caption are skipped.
  if (!r.refusal.empty()) {
    plat::ShowMessage(r.refusal);
    return;
  }
  DrawView(true);
  setWindowTitle(ExportText("Ustawiono kilmetaż w odcinkach: "_cp.data() + Count(r.count)));
}

void TFTeren::Normalizuj1Click() {
  if (!CurrentScenery) return;
  const int32_t n = viewer::NormaliseAngles(*CurrentScenery);
  setWindowTitle(ExportText("Przeliczone kąty w obiektach: "_cp.data() + Count(n)));
}

void TFTeren::Co1001Click() {
  if (!CurrentScenery) return;
  const int32_t n = viewer::RestoreEveryHundredth(*CurrentScenery);
  setWindowTitle(ExportText("Cofnięte zmiany: "_cp.data() + Count(n)));
}
