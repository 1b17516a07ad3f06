// The terrain triangle tools of "Pliki wg typu" (by texture, by cell, mapping, heights, normals,
// the shrink by the origin) and the hidden "Lista tekstur dla include" of "Debugger". The work is
// the viewer's, reached through the hook the program sets; the page reads its edits, asks before
// a file is replaced and tells what the hook answers.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <string>

#include "launcher/Fmain.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "scenery/Symscenery.h"
#include "shell/Formbuild.h"
#include "shell/Language.h"

// Stays empty until the program assigns it. RunTool tests it before the call, because calling an
// empty std::function throws.
std::function<launcher::TriangleToolOutcome(SymScenery&, const launcher::TriangleToolRequest&)> TFMain::TriangleToolHook;

namespace {

using launcher_form::Named;
using launcher_form::S;
using launcher_form::T;

// The texture list's row of "LiBoFileT" (the second kind of file it offers).
constexpr int kTexturesRow = 1;

// Whether each of the files may be written: those that exist only after the user agreed.
bool MayReplace(std::initializer_list<std::string> names) {
  // Asks about one name at a time and stops at the first answer that isn't Yes, so a refusal of
  // the second file also holds back the first. A name that doesn't exist yet raises no question.
  for (const std::string& name : names)
    if (plat::Root().Exists(name) &&
        plat::Ask("Plik "_cp.data() + name + " już istnieje. Zastąpić go?"_cp.data(), "Varnolet",
                  plat::AskButtons::YesNo) != plat::AskAnswer::Yes)
      return false;
  // Reached at once when none of the files exists, so a first save goes ahead without a question.
  return true;
}

}  // namespace

// Builds the triangle box on the file page and the hidden button on the debugger page, then ties
// each button to its handler. Both tabs must exist by then, and the file tab must already have its
// layout.
void TFMain::BuildTriangleTools() {
  // The cast is unchecked: the tab's layout has to be a QVBoxLayout, set before this method runs.
  auto* files = static_cast<QVBoxLayout*>(TabShLFil->layout());
  auto* box = Named(new QGroupBox(T("Trójkąty"_cp), TabShLFil), "GroupBoxTri");
  auto* grid = new QGridLayout(box);
  // Captions are Windows-1250 text and pass through T. The object name is set apart from the
  // caption, so it stays the same in every language.
  auto button = [&](const char* name, std::string_view caption) {
    return Named(new QPushButton(T(caption), box), name);
  };
  // The start text is handed to Qt directly, without T, so it has to be plain ASCII. Only the hint
  // is converted, and an empty hint sets no tooltip.
  auto edit = [&](const char* name, const char* text, std::string_view hint = {}) {
    auto* e = Named(new QLineEdit(text, box), name);
    e->setMaximumWidth(60);
    if (!hint.empty()) e->setToolTip(T(hint));
    return e;
  };
  BuTriTex = button("BuTriTex", "Zapisz trójkąty dla wybranej tekstury"_cp);
  BuTriTexN = button("BuTriTexN", "Zapisz trójkąty bez wybranej tekstury"_cp);
  BuTriCell = button("BuTriCell", "Wydziel trójkąty z wybranej komórki"_cp);
  // The starting values of these edits are only a suggestion: the click handlers read whatever
  // text stands there at that moment.
  EdFCell = edit("EdFCell", "MYD");
  BuRemap = button("BuRemap", "Mapuj teren z powtarzaniem co [m] ->"_cp);
  EdRemap = edit("EdRemap", "5", "Wybierz teksturę."_cp);
  EdRemapMod = edit("EdRemapMod", "1", "Wartość 0 wyłącza normalizację."_cp);
  BuMultHight = button("BuMultHight", "Przelicz wysokość, mnożąc przez ->"_cp);
  EdMultHight = edit("EdMultHight", "0.5");
  BuTriNormals = button("BuTriNormals", "Przelicz wektory normalne trójkątów"_cp);
  Button19 = button("Button19", "Skaluj trójkąty"_cp);
  ChBoFilesGroup = Named(new QCheckBox(T("Modyfikuj tylko dodane do grupy"_cp), box), "ChBoFilesGroup");
  // One column of buttons with their edits beside them: the page sits beside the lists.
  auto pair = [&](QWidget* left, QWidget* right) {
    // The grid has two columns, and column 0 of this row holds the button. The label and the edit
    // therefore share column 1 through a nested row.
    auto* row = new QHBoxLayout();
    row->addWidget(left);
    row->addWidget(right);
    return row;
  };
  auto* cellLabel = Named(new QLabel(T("Kod komórki"_cp), box), "LabelFCell");
  auto* modLabel = Named(new QLabel(T("Normalizacja mapowania (modulo dla UV)"_cp), box), "LabelRemapMod");
  modLabel->setWordWrap(true);
  // Goes up on the last item placed in a row: the left item uses row, the right one row++.
  // BuTriCell lands at row 2, column 0, its label and edit at row 2, column 1, and BuRemap then
  // starts row 3. An item inserted without this pattern would overlap its neighbour.
  int row = 0;
  grid->addWidget(BuTriTex, row++, 0, 1, 2);
  grid->addWidget(BuTriTexN, row++, 0, 1, 2);
  grid->addWidget(BuTriCell, row, 0);
  grid->addLayout(pair(cellLabel, EdFCell), row++, 1);
  grid->addWidget(BuRemap, row, 0);
  grid->addWidget(EdRemap, row++, 1);
  grid->addWidget(modLabel, row, 0);
  grid->addWidget(EdRemapMod, row++, 1);
  grid->addWidget(BuMultHight, row, 0);
  grid->addWidget(EdMultHight, row++, 1);
  grid->addWidget(BuTriNormals, row++, 0, 1, 2);
  grid->addWidget(ChBoFilesGroup, row++, 0, 1, 2);
  grid->addWidget(Button19, row++, 0, 1, 2);
  grid->setVerticalSpacing(2);
  // Enabled by choosing a texture in the list.
  for (QPushButton* b : {BuTriTex, BuTriTexN, BuRemap}) {
    // The heights and normals buttons also need a texture but aren't greyed here; their handlers
    // check the choice at the click and show a message instead.
    b->setEnabled(false);
    SetGreyReason(b, "Najpierw wybierz teksturę: \"Tekstury\" po lewej, potem plik z listy."_cp);
  }
  // Beside the lists, so that the page still fits a small screen.
  QLayoutItem* first = files->count() ? files->itemAt(0) : nullptr;
  // The first item of the page is expected to be the row holding the lists. If the page is empty
  // or starts with a widget or another kind of layout, the box goes to the bottom of the page
  // instead.
  if (auto* lists = first ? qobject_cast<QHBoxLayout*>(first->layout()) : nullptr)
    lists->addWidget(box);
  else
    files->addWidget(box);
  // Both save buttons share one handler, which tells them apart by the pointer passed here.
  connect(BuTriTex, &QPushButton::clicked, this, [this] { BuTriTexClick(BuTriTex); });
  connect(BuTriTexN, &QPushButton::clicked, this, [this] { BuTriTexClick(BuTriTexN); });
  connect(BuTriCell, &QPushButton::clicked, this, [this] { BuTriCellClick(); });
  connect(BuRemap, &QPushButton::clicked, this, [this] { BuRemapClick(); });
  connect(BuMultHight, &QPushButton::clicked, this, [this] { BuMultHightClick(); });
  connect(BuTriNormals, &QPushButton::clicked, this, [this] { BuTriNormalsClick(); });
  connect(Button19, &QPushButton::clicked, this, [this] { Button19Click(); });

  BuIncTex = Named(new QPushButton(T("Lista tekstur dla include"_cp), TabShDebugger), "BuIncTex");
  BuIncTex->setToolTip(T("Opcja pomocnicza"_cp));
  BuIncTex->setVisible(false);
  // The button already belongs to the tab as its child; without a box layout there it merely isn't
  // placed by one.
  if (auto* debug = qobject_cast<QBoxLayout*>(TabShDebugger->layout())) debug->addWidget(BuIncTex);
  connect(BuIncTex, &QPushButton::clicked, this, [this] { BuIncTexClick(); });
}

namespace {

// T, when the list shows textures and one is chosen; empty otherwise.
std::string ChosenTexture(const QListWidget* kinds, const QListWidget* files) {
  // The same list widget shows other kinds of files too, so a line counts as a texture only while
  // the kinds list stands on row 1. The null tests come first because the later ones dereference
  // both lists.
  if (!kinds || !files || kinds->currentRow() != kTexturesRow || !files->currentItem()) return "";
  return launcher::TextureOfListLine(S(files->currentItem()->text()));
}

// The common end of the handlers: checks that a scenery is loaded, passes the request to the hook
// and reports the outcome. The scenery test must precede the call, which dereferences the pointer.
// With no hook set, nothing happens and nothing is shown.
void RunTool(TFMain& form, const launcher::TriangleToolRequest& request) {
  if (!CurrentScenery) return form.ShowResult(std::string("Brak wybranej scenerii: nie ma trójkątów do zmiany"_cp));
  if (!TFMain::TriangleToolHook) return;
  const launcher::TriangleToolOutcome outcome = TFMain::TriangleToolHook(*CurrentScenery, request);
  // Success is told on the page alone. A failure also opens a warning box, so that it isn't missed
  // among the page's results.
  if (outcome.done) return form.ShowResult(outcome.text);
  form.ShowResult(std::string("Nie wykonano: "_cp) + outcome.text);
  plat::ShowMessage(outcome.text, "Varnolet", plat::AskIcon::Warning);
}

// Shared by the four handlers that need a texture, so that they give the same advice.
constexpr std::string_view kChooseTexture =
    "Nie wybrano tekstury: wybierz na liście \"Tekstury\" teksturę, której trójkąty ma zmienić to narzędzie."_cp;

}  // namespace

// Saves the triangles of the chosen texture, or those of the others when BuTriTexN is the sender.
// Any other sender means the first.
void TFMain::BuTriTexClick(QObject* Sender) {
  launcher::TriangleToolRequest r;
  r.texture = ChosenTexture(LiBoFileT, ListBoxF);
  if (r.texture.empty()) return ShowResult(std::string(kChooseTexture));
  // Leaves before the question below: without a scenery there is nothing to write, so asking to
  // replace a file would be pointless.
  if (!CurrentScenery) return;
  r.tool = Sender == BuTriTexN ? launcher::TriangleTool::WithoutTexture : launcher::TriangleTool::ByTexture;
  // For the texture "grass" this gives scenery\grass.SCM, or scenery\!grass.SCM for the save
  // without it. The name serves the question and the message only and isn't put in the request, so
  // it must match the name the hook writes.
  const std::string name =
      std::string("scenery\\") + (r.tool == launcher::TriangleTool::WithoutTexture ? "!" : "") + r.texture + ".SCM";
  if (!MayReplace({name})) return ShowResult("Nie zapisano: plik "_cp.data() + name + " pozostaje bez zmian");
  RunTool(*this, r);
}

// Splits the scenery by one cell into two files. For MYD they are scenery\tri-MYD.SCM and
// scenery\!tri-MYD.SCM, and both must be free or agreed to before the tool runs.
void TFMain::BuTriCellClick() {
  if (!CurrentScenery) return;
  launcher::TriangleToolRequest r;
  r.tool = launcher::TriangleTool::ByCell;
  // Taken as typed, without trimming or a change of case, and used both in the file names and in
  // the request.
  r.cell = S(EdFCell->text());
  if (!MayReplace({"scenery\\tri-" + r.cell + ".SCM", "scenery\\!tri-" + r.cell + ".SCM"}))
    return ShowResult("Nie zapisano: pliki scenery\\tri-"_cp.data() + r.cell + ".SCM i !tri-" + r.cell +
                      ".SCM pozostają bez zmian"_cp.data());
  RunTool(*this, r);
}

// Remaps the chosen texture's triangles. Period and modulo travel as the typed text: no number is
// parsed here, so a bad value is the hook's to refuse through its outcome.
void TFMain::BuRemapClick() {
  launcher::TriangleToolRequest r;
  r.tool = launcher::TriangleTool::Remap;
  r.texture = ChosenTexture(LiBoFileT, ListBoxF);
  if (r.texture.empty()) return ShowResult(std::string(kChooseTexture));
  r.period = S(EdRemap->text());
  r.modulo = S(EdRemapMod->text());
  RunTool(*this, r);
}

// Multiplies heights for the chosen texture. The factor goes on as text, and the check box may
// narrow the work to what was added to the group.
void TFMain::BuMultHightClick() {
  launcher::TriangleToolRequest r;
  r.tool = launcher::TriangleTool::Heights;
  r.texture = ChosenTexture(LiBoFileT, ListBoxF);
  if (r.texture.empty()) return ShowResult(std::string(kChooseTexture));
  r.factor = S(EdMultHight->text());
  r.groupOnly = ChBoFilesGroup->isChecked();
  RunTool(*this, r);
}

// Takes the same texture and group choice as the heights tool, but no number.
void TFMain::BuTriNormalsClick() {
  launcher::TriangleToolRequest r;
  r.tool = launcher::TriangleTool::Normals;
  r.texture = ChosenTexture(LiBoFileT, ListBoxF);
  if (r.texture.empty()) return ShowResult(std::string(kChooseTexture));
  r.groupOnly = ChBoFilesGroup->isChecked();
  RunTool(*this, r);
}

// Needs no texture and asks no question; the check for a loaded scenery is left to RunTool.
void TFMain::Button19Click() {
  launcher::TriangleToolRequest r;
  r.tool = launcher::TriangleTool::Shrink;
  RunTool(*this, r);
}

// Tests the scenery itself, ahead of RunTool, so that the user isn't asked about replacing
// inctex.txt when there is nothing to write.
void TFMain::BuIncTexClick() {
  if (!CurrentScenery) return ShowResult(std::string("Brak wybranej scenerii: nie ma czego zapisać"_cp));
  if (!MayReplace({"inctex.txt"})) return ShowResult("Nie zapisano: plik inctex.txt pozostaje bez zmian");
  launcher::TriangleToolRequest r;
  r.tool = launcher::TriangleTool::IncludeTextures;
  RunTool(*this, r);
}
