// The debugger page's track repairs and signal bindings: buffer stops for free ends, joined ends
// pulled together, the main file saved, tracks sorted, roads, cants and 34 m switch templates
// repaired, and signals bound to tracks through "SEMAFORY.TXT". The work is in Tracktools.h.
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "launcher/Fmain.h"
#include "launcher/Tracktools.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Trackjoin.h"
#include "shell/Formbuild.h"
#include "shell/Globals.h"
#include "shell/Language.h"

namespace {

using launcher_form::Named;
using launcher_form::T;

}  // namespace

// Builds the page of track tools, then wires each button to its handler. The pages' tab control
// has to exist before this runs, because the new page is created as its child and added to it.
void TFMain::SetupTrackTools() {
  TabShTory = Named(new QWidget(PageControl3), "TabShTory");
  PageControl3->addTab(TabShTory, "Tory");
  auto* page = new QVBoxLayout(TabShTory);
  auto* grid = new QGridLayout();
  int at = 0;
  // Creates one button and stores it in the member passed by reference, so the connections below
  // can use that member. Cells fill row by row, three to a row: the fifth button has at = 4 and
  // lands in row 1, column 1. The order of the calls below is therefore the layout on screen.
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption) {
    b = Named(new QPushButton(T(caption), TabShTory), name);
    grid->addWidget(b, at / 3, at % 3);
    ++at;
  };
  button(BuSPT4, "BuSPT4", "Generuj plik nullstop");
  button(BuSave, "BuSave", "Zapisz główny plik"_cp);
  button(BuItemsSort, "BuItemsSort", "Sortuj obiekty (od wschodu)");
  button(Button22, "Button22", "Napraw drogi po przeliczeniu");
  button(Button29, "Button29", "Napraw przechyłki"_cp);
  button(BuSzablony34m, "BuSzablony34m", "Napraw szablony34m");
  button(BuSignalSearch, "BuSignalSearch", "Dowiąż semafory"_cp);
  button(BuSignalSave, "BuSignalSave", "Zapisz powiązanie"_cp);
  button(BuSignalLoad, "BuSignalLoad", "Wczytaj powiązanie"_cp);
  button(Button4, "Button4", "Weryfikuj poprawność obiektów"_cp);
  button(BuSPT5, "BuSPT5", "Napraw nulltrack i zapisz plik");
  // Has to come after BuSPT4 is created, since GreyNullstopButton does nothing while that pointer
  // is null.
  GreyNullstopButton(false);  // until the tracks are joined
  // The two hidden buttons are created last, so they take the end of the grid (row 3, columns 0
  // and 1) and leave no gap between the visible ones.
  Button4->setVisible(false);
  BuSPT5->setVisible(false);
  page->addLayout(grid);
  page->addStretch(1);

  connect(BuSPT4, &QPushButton::clicked, this, [this] { BuSPT4Click(); });
  connect(BuSave, &QPushButton::clicked, this, [this] { BuSaveClick(); });
  connect(BuItemsSort, &QPushButton::clicked, this, [this] { BuItemsSortClick(); });
  connect(Button22, &QPushButton::clicked, this, [this] { Button22Click(); });
  connect(Button29, &QPushButton::clicked, this, [this] { Button29Click(); });
  connect(BuSzablony34m, &QPushButton::clicked, this, [this] { BuSzablony34mClick(); });
  connect(BuSignalSearch, &QPushButton::clicked, this, [this] { BuSignalSearchClick(); });
  connect(BuSignalSave, &QPushButton::clicked, this, [this] { BuSignalSaveClick(); });
  connect(BuSignalLoad, &QPushButton::clicked, this, [this] { BuSignalLoadClick(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(BuSPT5, &QPushButton::clicked, this, [this] { BuSPT5Click(); });
}

// Looks only at whether a scenery is chosen, not at the text typed; Button22Click checks the
// tolerance itself when it reads it.
void TFMain::EdiDebugTolChange() { BuSPT1->setEnabled(CurrentScenery != nullptr); }

// Works once per enabling: the button is disabled at the end, and the isEnabled test also stops a
// direct call that does not come from a click.
void TFMain::Button4Click() {
  if (!CurrentScenery || !Button4->isEnabled()) return;
  SetAsideFaultyTracks(*CurrentScenery);
  ShowMissingAndErrors();
  Button4->setEnabled(false);
}

// Only ever disables the button; enabling it is left to other code. The flag just picks the reason
// shown: true after a nullstop run, false while no join has been made yet.
void TFMain::GreyNullstopButton(bool used) {
  if (!BuSPT4) return;
  BuSPT4->setEnabled(false);
  SetGreyReason(BuSPT4, used ? "Plik nullstop wygenerowano po ostatnim połączeniu torów; czynne znowu po następnym "
                               "połączeniu (\"Połącz tory\" na karcie \"Debugger\")."_cp
                             : "Czynne po połączeniu torów (\"Połącz tory\" na karcie \"Debugger\"), co wymaga "
                               "wczytanych plików include scenerii."_cp);
}

// Shows the generated lines in MeFiles first and writes the file afterwards, so the text stays
// visible even when the write fails. The button is greyed before any check, so it stays disabled
// however the run ends: no scenery, no free ends, a failed write or success.
void TFMain::BuSPT4Click() {
  GreyNullstopButton(true);
  if (!CurrentScenery) return ShowResult("Brak wybranej scenerii: nic nie zapisano");
  SymList* tracks = CurrentScenery->List(symtype::Track);
  // A scenery without a track list gives an empty result and ends in the same message as one
  // without free ends.
  const std::vector<std::string> lines = tracks ? launcher::NullstopLines(*tracks) : std::vector<std::string>();
  MeFiles->clear();
  MeFiles->setAcceptRichText(false);
  MeFiles->setLineWrapMode(QTextEdit::NoWrap);
  QString text;
  for (const std::string& line : lines) {
    // The newline goes before every line but the first, so three lines get two separators and no
    // empty line at the end.
    if (!text.isEmpty()) text += '\n';
    text += T(line);
  }
  MeFiles->setPlainText(text);
  if (lines.empty()) return ShowResult(std::string("Brak wolnych końców torów: pliku nullstop nie zapisano"_cp));
  const std::string name = launcher::NullstopFileName(CurrentScenery->fileName);
  // Filled in beforehand for the case of an empty name: the || below then skips the write, and
  // this text is what the message shows.
  std::string error = "Niedozwolona nazwa pliku scenerii: "_cp.data() + CurrentScenery->fileName;
  if (name.empty() || !launcher::WriteNullstopFile(name, lines, &error))
    plat::ShowMessage("Nie zapisano pliku nullstop: "_cp.data() + error, "Varnolet", plat::AskIcon::Error);
  else
    ShowResult("Zapisano plik " + name + std::string(" (wpisów: "_cp) + std::to_string(lines.size()) + ")");
}

// The ends are pulled together in memory first, because BuSaveClick writes the same scenery
// object; the other way round, the file would miss the change. Without a track list the file is
// still saved.
void TFMain::BuSPT5Click() {
  if (!CurrentScenery) return;
  if (SymList* tracks = CurrentScenery->List(symtype::Track)) launcher::PullJoinedEnds(*tracks);
  BuSaveClick();
}

// The copy's name is settled before saving, since SaveMainFile needs it and the result message
// reports it as the place of the previous content.
void TFMain::BuSaveClick() {
  SymScenery* scenery = CurrentScenery;
  if (!scenery) return;
  std::string error;
  const std::string copy = NextEditName(scenery->fileName);
  if (!SaveMainFile(*scenery, copy, &error))
    plat::ShowMessage("Nie zapisano pliku "_cp.data() + scenery->fileName + ": " + error, "Varnolet",
                      plat::AskIcon::Error);
  else
    ShowResult("Zapisano plik " + scenery->fileName + std::string(" (poprzednia treść w "_cp) + copy + ")");
}

namespace {
const std::string kNoSceneryChosen = "Brak wybranej scenerii: nic nie zmieniono";
}  // namespace

void TFMain::BuItemsSortClick() {
  if (!CurrentScenery) return ShowResult(kNoSceneryChosen);
  const int swaps = CurrentScenery->SortPassByX(symtype::Track);
  ShowResultTitle("Liczba przemieszczeń: "_cp.data() + std::to_string(swaps),
                  "Sortowanie torów od wschodu, liczba przemieszczeń: "_cp.data() + std::to_string(swaps));
}

// Repairs roads in memory only, with the tolerance typed in millimetres.
void TFMain::Button22Click() {
  if (!CurrentScenery) return ShowResult(kNoSceneryChosen);
  double tolerance = 0;
  std::string why;
  const bool valid = launcher::ReadToleranceMm(plat::Cp1250FromQString(EdiDebugTol->text()), tolerance, &why);
  // The field returns to 1.5 after every reading, valid or not, so it must be read before this
  // line. After a rejected entry the next click runs with 1.5 unless something else is typed.
  EdiDebugTol->setText("1.5");
  if (!valid) {
    plat::ShowMessage(why, "Varnolet", plat::AskIcon::Warning);
    return;
  }
  launcher::RoadRepair repair;
  if (SymList* tracks = CurrentScenery->List(symtype::Track)) repair = launcher::RepairRoads(*tracks, tolerance);
  ShowResult(std::string("Naprawa dróg: połączeń "_cp) + std::to_string(repair.links) +
             std::string(", zmienionych wysokości końców: "_cp) + std::to_string(repair.heights) +
             std::string(" (zmiany w pamięci; zapis na zakładce Struktura)"_cp));
}

void TFMain::Button29Click() {
  if (!CurrentScenery) return ShowResult(kNoSceneryChosen);
  // Stays 0 when the scenery has no track list, and that is then reported as no corrections.
  int changed = 0;
  if (SymList* tracks = CurrentScenery->List(symtype::Track)) changed = launcher::FixCants(*tracks);
  ShowResult(std::string("Poprawione przechyłki torów: "_cp) + std::to_string(changed) +
             std::string(" (zmiany w pamięci; zapis na zakładce Struktura)"_cp));
}

void TFMain::BuSzablony34mClick() {
  if (!CurrentScenery) return ShowResult(kNoSceneryChosen);
  int changed = 0;
  if (SymList* tracks = CurrentScenery->List(symtype::Track)) changed = launcher::FixSwitchTemplates34m(*tracks);
  ShowResult("Rozjazdy dopasowane do szablonu 34 m: "_cp.data() + std::to_string(changed) +
             std::string(" (zmiany w pamięci; zapis na zakładce Struktura)"_cp));
}

void TFMain::BuSignalSearchClick() {
  if (!CurrentScenery) return ShowResult(kNoSceneryChosen);
  const int bound = launcher::BindSignalsByEvents(*CurrentScenery);
  ShowResult("Dowiązane semafory (przez zdarzenia torów): "_cp.data() + std::to_string(bound));
}

// The bindings go to the current scenery folder, the same one BuSignalLoadClick reads from.
void TFMain::BuSignalSaveClick() {
  if (!CurrentScenery) return ShowResult(kNoSceneryChosen);
  std::string error;
  if (!launcher::SaveSignalBindings(*CurrentScenery, SceneryFolder, &error))
    plat::ShowMessage("Nie zapisano powiązań semaforów: "_cp.data() + error, "Varnolet", plat::AskIcon::Error);
  else
    ShowResult(std::string("Zapisano powiązania semaforów w pliku SEMAFORY.TXT folderu "_cp) + SceneryFolder);
}

void TFMain::BuSignalLoadClick() {
  if (!CurrentScenery) return ShowResult(kNoSceneryChosen);
  int bound = 0;
  // When loading fails, the signals are bound through track events instead, and that handler
  // reports its own count. A load that succeeds with 0 bindings does not fall back; it reports 0.
  if (!launcher::LoadSignalBindings(*CurrentScenery, SceneryFolder, &bound)) return BuSignalSearchClick();
  ShowResult(std::string("Wczytane powiązania semaforów z SEMAFORY.TXT: "_cp) + std::to_string(bound));
}
