// The editor window's turnout tools: the repair of one turnout or of all, the names of crossing
// halves, the turnout number, the compound switches and the turnout template editor. The work is
// done in editor/Turnouts and editor/Frozjazd; these handlers choose, repaint and report.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVariant>
#include <optional>
#include <string>

#include "editor/Feditor.h"
#include "editor/Frozjazd.h"
#include "editor/Turnouts.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Joints.h"
#include "store/Reshape.h"
#include "store/Texts.h"

using namespace plat::literals;
using store::VsfRecord;

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

QMenu* TurnoutMenu(QMenuBar* bar, const QString& title, const char* name) {
  for (QAction* a : bar->actions())
    if (a->menu() && a->text().remove('&') == title) return a->menu();
  QMenu* menu = bar->addMenu(title);
  menu->setObjectName(name);
  menu->menuAction()->setObjectName(name);
  return menu;
}

}  // namespace

void TFEditor::BuildTurnoutTools() {
  QMenuBar* bar = menuBar();
  auto item = [this](QMenu* menu, const char* name, std::string_view caption, int tag, auto handler) {
    QAction* a = menu->addAction(Q(caption));
    a->setObjectName(name);
    a->setProperty("Tag", tag);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QMenu* add = TurnoutMenu(bar, Q("Dodaj"), "mmDodaj");
  item(add, "Rozjazdkrzyowy1", "Rozjazd krzyżowy a/|b w punkcie 2"_cp, 0, [this] { Rozjazdkrzyowy1Click(); });
  item(add, "Rozjazdpodwjny190m1", "Rozjazd podwójny dwustronny 190m"_cp, 0,
       [this] { Rozjazdpodwjny190m1Click(0); });
  item(add, "Rozjazdjednostronny1", "Rozjazd podwójny lewostronny 190m"_cp, 0,
       [this] { Rozjazdjednostronny1Click(0); });
  item(add, "Rozjazdjednostronny2", "Rozjazd podwójny prawostronny 190m"_cp, 1,
       [this] { Rozjazdjednostronny1Click(1); });
  QMenu* line = TurnoutMenu(bar, Q("Linia"), "mmLinia");
  item(line, "RozjazdDosun41", "Dosuń rozjazd punktem 4"_cp, 0, [this] { RozjazdDosun41Click(); });
  QAction* fit =
      item(line, "DosunPodwojny1", "Dosuń podwojny jednostronny"_cp, 0, [this] { DosunPodwojny1Click(); });
  fit->setToolTip(Q("Wpisanie rozjazdu w podwójny skos 1/9"_cp));
  item(line, "MmoSwitchFix", "Napraw rozjazd"_cp, 0, [this] { BuSwitchFixClick(nullptr); });
  item(line, "MmoSwitchFixAll", "Napraw wszystkie rozjazdy"_cp, 0, [this] { MmoSwitchFixAllClick(); });
  item(line, "MmoSwitchFixX", "Napraw tylko nazwy krzyżowych"_cp, 0, [this] { MmoSwitchFixXClick(); });
  item(line, "SzablonyRozjazdow", "Szablony rozjazdów"_cp, 0, [this] { SzablonyRozjazdowClick(); });
  if (BuSwitch) connect(BuSwitch, &QPushButton::clicked, this, [this] { BuSwitchClick(); });
}

namespace {

editor::TurnoutRepairHooks RepairHooks(TFEditor* e) {
  editor::TurnoutRepairHooks hooks;
  // The radius tool on the record with the radius as BuArchAny's tag (0: the record's own); the
  // selection is the record meanwhile.
  // Its refusal is handed to the repair, which tells it in its own result.
  hooks.radiusTool = [e](VsfRecord* r, int32_t radius) -> std::optional<std::string> {
    if (!e->BuArchAny) {
      store::ReshapeSegment(r, radius);
      return std::nullopt;
    }
    VsfRecord* selected = e->Paint.Selected;
    e->Paint.Selected = e->State.Selected = r;
    std::optional<std::string> refusal = e->ArcRadiusTool(r, radius);
    e->Paint.Selected = e->State.Selected = selected;
    return refusal;
  };
  hooks.showSelection = [e](VsfRecord* r) { e->ShowSelection(r); };
  return hooks;
}

}  // namespace

void TFEditor::BuSwitchFixClick(QObject* sender) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* r = State.Selected;
  // The repair keeps the joints itself: a refused repair, or one put back because it would open a
  // closed joint, has left the store as it was; the line says why.
  if (std::optional<std::string> torn = SwitchFix(r, sender == this)) {
    Paint.Selected = State.Selected = r;
    DrawMap();
    ReportNotDone(*torn);
  }
}

std::optional<std::string> TFEditor::SwitchFixTool(VsfRecord* r) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* const kept = Paint.Selected;
  Paint.Selected = State.Selected = r;
  std::optional<std::string> torn = SwitchFix(r, false);
  Paint.Selected = State.Selected = kept;
  return torn;
}

std::optional<std::string> TFEditor::SwitchFix(VsfRecord* r, bool partnerCall) {
  const editor::TurnoutRepairOutcome o = editor::RepairTurnoutGuarded(r, partnerCall, RepairHooks(this));
  if (o.end != editor::TurnoutRepairEnd::Repaired) {
    ShowResult(std::string("Napraw rozjazd: nie naprawiono - "_cp) + o.why);
    if (o.end == editor::TurnoutRepairEnd::Torn) return o.why;
    return std::nullopt;
  }
  DrawMap();
  std::string line = "Napraw rozjazd: naprawiono " + editor::TurnoutLabel(r);
  for (const std::string& note : o.notes) line += "; " + note;
  ShowResult(line);
  return std::nullopt;
}

void TFEditor::MmoSwitchFixAllClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* selected = State.Selected;
  // The group marks are cleared only once there is a whole turnout to repair: a store without one
  // is left as it is.
  const editor::RepairAllResult result = editor::RepairAllTurnouts(
      Store, RepairHooks(this),
      [this](int slot, int count, int deferred) {
        setWindowTitle(
            Q(std::to_string(slot) + "/" + std::to_string(count) + " : " + std::to_string(deferred)));
      },
      [this] { DrawMap(); }, [this] { BuNoGroupClick(); });
  if (result.passes == 0) {
    ShowResult(editor::RepairAllResultLine(result));
    return;
  }
  Paint.Selected = State.Selected = selected;
  SetColourMode(2, true);
  setWindowTitle(Q(std::to_string(Store.SlotCount()) + "/" + std::to_string(Store.SlotCount()) + " : " +
                   std::to_string(result.deferred)));
  ShowResult(editor::RepairAllResultLine(result));
  std::string text;
  if (result.refused > 0) {
    text += "Rozjazdy pozostawione bez naprawy, bo naprawa rozerwałaby złącze: "_cp;
    text += std::to_string(result.refused) + ". " + result.firstRefusal;
  }
  if (result.tracksRefused > 0) {
    if (!text.empty()) text += "\n";
    text += "Odcinki niedopasowane, bo dopasowanie rozerwałoby złącze: "_cp;
    text += std::to_string(result.tracksRefused) + ". " + result.firstTrackRefusal;
  }
  if (!text.empty()) ReportNotDone(text);
}

void TFEditor::MmoSwitchFixXClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* selected = State.Selected;
  const editor::CrossingNamesResult result = editor::FixCrossingNames(Store, RepairHooks(this));
  Paint.Selected = State.Selected = selected;
  if (result.turnouts > 0) DrawMap();
  // The line first: it gives the title back to the window, and the title then shows the count.
  ShowResult(editor::CrossingNamesResultLine(result));
  setWindowTitle(Q("Poprawionych nazw: " + std::to_string(result.namesFixed)));
  if (result.refused > 0)
    ReportNotDone(std::string("Rozjazdy pozostawione bez naprawy, bo naprawa rozerwałaby złącze: "_cp) +
                  std::to_string(result.refused) + ". " + result.firstRefusal);
}

void TFEditor::BuSwitchClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* r = State.Selected;
  if (!EdSwitch) return;
  const auto name = editor::TurnoutNameWithNumber(r, plat::Cp1250FromQString(EdSwitch->text()));
  if (!name) return;
  store::SetObjectText(r, *name);
  LaSwitch->hide(), EdSwitch->hide(), BuSwitch->hide();
  EdSwitch->clear();
  // The object repair of a turnout is its turnout repair.
  BuSwitchFixClick(nullptr);
  ShowSelection(r);
}

namespace {

// The compound switches and the sliding of a switch run under one joint guard with the repair
// that follows them: an edit that opened a closed joint is put back whole and named.
// `selected`: the selection before the edit, which is selected again (the edit may have selected
// a record it made and that is gone again).
bool KeptJoints(TFEditor& e, store::JointGuard& joints, std::string_view tool, VsfRecord* selected) {
  std::optional<std::string> torn = joints.RefuseTorn();
  if (!torn) return true;
  e.Paint.Selected = e.State.Selected = selected;
  e.DrawMap();
  e.ShowResult(std::string(tool) + std::string(": nie wykonano - "_cp) + *torn);
  e.ReportNotDone(*torn);
  return false;
}

}  // namespace

void TFEditor::Rozjazdkrzyowy1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  // The builder fits the new arcs between the new halves.
  VsfRecord* selected = State.Selected;
  store::JointGuard joints(Store);
  std::vector<store::LinkLeft> left;
  editor::BuildCrossingSwitch(selected, &left);
  if (!KeptJoints(*this, joints, "Rozjazd krzyżowy"_cp, selected)) return;
  if (!left.empty()) ShowResult(std::string("Rozjazd krzyżowy"_cp) + store::LinksLeftText(left));
  DrawMap();
}

void TFEditor::Rozjazdpodwjny190m1Click(int tag) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* selected = State.Selected;
  store::JointGuard joints(Store);
  std::vector<store::LinkLeft> left;
  editor::BuildDoubleSwitch(selected, tag & 1, &left);
  if (!KeptJoints(*this, joints, "Rozjazd podwójny"_cp, selected)) return;
  if (!left.empty()) ShowResult(std::string("Rozjazd podwójny"_cp) + store::LinksLeftText(left));
  DrawMap();
}

void TFEditor::Rozjazdjednostronny1Click(int tag) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* selected = State.Selected;
  store::JointGuard joints(Store);
  std::vector<store::LinkLeft> left;
  VsfRecord* first = editor::BuildOneSidedDoubleSwitch(selected, tag & 1, &left);
  if (!first) return;
  ShowSelection(first);
  BuSwitchFixClick(nullptr);
  if (KeptJoints(*this, joints, "Rozjazd podwójny jednostronny"_cp, selected) && !left.empty())
    ShowResult(std::string("Rozjazd podwójny jednostronny"_cp) + store::LinksLeftText(left));
}

void TFEditor::RozjazdDosun41Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  store::JointGuard joints(Store);
  if (!editor::PushTurnoutToBranchNeighbour(State.Selected)) return;
  if (std::optional<std::string> torn = joints.RefuseTorn()) ReportNotDone(*torn);
  DrawMap();
}

void TFEditor::DosunPodwojny1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* selected = State.Selected;
  store::JointGuard joints(Store);
  if (!editor::FitOneSidedDoubleSwitch(selected)) return;
  BuSwitchFixClick(nullptr);
  KeptJoints(*this, joints, "Dosuń podwojny jednostronny"_cp, selected);
}

void TFEditor::SzablonyRozjazdowClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  State.LocateTarget = State.Selected;
  TFRozjazd* w = TurnoutTemplateWindow(Store);
  w->DataFolder =
      plat::Root().Root().empty() ? std::filesystem::path("vsfdata") : plat::Root().Root() / "vsfdata";
  w->show();
}
