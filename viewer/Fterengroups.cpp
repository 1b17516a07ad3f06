// The window's part for the groups built from track properties, the batch edits and the transform
// tool: "Przesuwane" ("Wyłącz", "Dołącz"), "<2m", "Kilometraż" and the velocity on tab "Grupy",
// "Ustaw grupie" on tab "Izolow.", "Podziel dłuższe tory" and "Spłaszcz tory" on tab "Linie", the
// shift and turn with "Transformuj" on tab "Punkty", "Przelicz obszary" on tab "Komórki", and their
// items of the menus "Grupa" and "Operacje". The work is done by Groupedit.h and Transformareas.h.
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "common/Funkcje.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numberfield.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
#include "shell/Language.h"
#include "viewer/Fteren.h"
#include "viewer/Groupedit.h"
#include "viewer/Transformareas.h"

namespace {

QString GroupsText(std::string_view text) { return plat::QStringFromCp1250(text); }

// A page of the tabs by its name; null when no tool made it.
QWidget* GroupsPage(QTabWidget* tabs, const char* name) {
  // Compares object names, not the titles the user sees: BuildHeightsTab names its page
  // "TaShLinie" but titles it "Linie", so asking for the title would find nothing.
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->widget(i)->objectName() == name) return tabs->widget(i);
  return nullptr;
}

// Puts a control (or a row of them) on a page, before the stretch that closes its column.
void AddToPage(QWidget* page, QWidget* control, QLayout* row = nullptr) {
  // Either control or row is used: callers with a row pass a null control, and the row wins when
  // given. A row needs a page whose layout is a box, or one with no layout yet.
  auto* box = qobject_cast<QBoxLayout*>(page->layout());
  if (!box) {
    // A bare page gets its column here, and the insertion below then starts at index 0.
    if (!page->layout()) box = new QVBoxLayout(page);
    else {
      // A layout of another kind, such as a grid, has no position to insert at, so the control is
      // simply added to it.
      if (control) page->layout()->addWidget(control);
      return;
    }
  }
  int at = box->count();
  // Four items with a stretch last give at = 3, just before the stretch; without a stretch at
  // stays 4 and the control is appended. Repeated calls therefore keep their order above the
  // stretch. The at > 0 test keeps an empty layout from being asked for item -1.
  if (at > 0 && box->itemAt(at - 1)->spacerItem()) --at;
  if (row)
    box->insertLayout(at, row);
  else
    box->insertWidget(at, control);
}

}  // namespace

// Runs after BuildHeightsTab, which makes TabSheet4 and the page "TaShLinie" used below. Button13
// and the pages for groups, isolation and points must exist as well, since they are used without a
// test.
void TFTeren::BuildGroupsTab() {
  // These helpers take the member pointer by reference, so one call both creates the control and
  // stores it where the click handlers look for it.
  auto button = [&](QPushButton*& b, QWidget* page, const char* name, std::string_view caption,
                    std::string_view hint = {}) {
    b = new QPushButton(GroupsText(caption), page);
    b->setObjectName(name);
    if (!hint.empty()) SetHint(b, hint);
  };
  auto label = [&](QWidget* page, const char* name, std::string_view caption) {
    auto* l = new QLabel(GroupsText(caption), page);
    l->setObjectName(name);
    return l;
  };
  auto edit = [&](QLineEdit*& e, QWidget* page, const char* name, const char* text) {
    e = new QLineEdit(text, page);
    e->setObjectName(name);
  };

  // Tab "Grupy".
  auto* moved = new QHBoxLayout();
  moved->addWidget(label(TaShGrupy, "LabelPrzesuwane", "Przesuwane"));
  button(BuMovedDel, TaShGrupy, "BuMovedDel", "Wyłącz"_cp);
  button(BuMovedAdd, TaShGrupy, "BuMovedAdd", "Dołącz"_cp);
  moved->addWidget(BuMovedDel);
  moved->addWidget(BuMovedAdd);
  AddToPage(TaShGrupy, nullptr, moved);
  auto* marks = new QHBoxLayout();
  button(BuMarkShort, TaShGrupy, "BuMarkShort", "<2m", "Zaznacz tory krtósze niż 2m"_cp);
  button(Button19, TaShGrupy, "Button19", "Kilometraż"_cp, "Zaznacz tory z wpisanym jawnie kilometrażem."_cp);
  marks->addWidget(BuMarkShort);
  marks->addWidget(Button19);
  AddToPage(TaShGrupy, nullptr, marks);
  auto* velocity = new QHBoxLayout();
  button(BuVelSet, TaShGrupy, "BuVelSet", "Ustaw prędkość dla grupy"_cp);
  edit(EdVel, TaShGrupy, "EdVel", "");
  EdVel->setMaximumWidth(60);
  velocity->addWidget(BuVelSet);
  velocity->addWidget(EdVel);
  AddToPage(TaShGrupy, nullptr, velocity);

  // Tab "Izolow.": the name of "Nazwa" given to the group.
  button(Button27, TaShIzol, "Button27", "Ustaw grupie");
  AddToPage(TaShIzol, Button27);

  // Tab "Linie".
  if (QWidget* lines = GroupsPage(PageControl1, "TaShLinie")) {
    auto* limit = new QHBoxLayout();
    limit->addWidget(label(lines, "LabelEdit1", "Mks. długość odcinka [m]"_cp));
    // This text is what BuDivideClick parses as the limit, so an untouched field divides at 500 m.
    edit(Edit1, lines, "Edit1", "500");
    Edit1->setMaximumWidth(60);
    limit->addWidget(Edit1);
    AddToPage(lines, nullptr, limit);
    button(BuDivide, lines, "BuDivide", "Podziel dłuższe tory"_cp);
    button(BuFlat, lines, "BuFlat", "Spłaszcz tory (Y=0.2m)"_cp);
    AddToPage(lines, BuDivide);
    AddToPage(lines, BuFlat);
  }

  // Tab "Punkty": the shift and the turn.
  auto* shift = new QGridLayout();
  // The table holds the address of each member pointer because the edits do not exist yet when it
  // is filled; the loop creates each one through that address.
  struct ShiftRow {
    QLineEdit** edit;
    const char* name;
    const char* labelName;
    std::string_view caption;
  };
  const ShiftRow rows[] = {{&EdDx, "EdDx", "LabelTrDx", "dx [m]"},
                           {&EdDy, "EdDy", "LabelTrDy", "dy [m]"},
                           {&EdDz, "EdDz", "LabelTrDz", "dz [m]"},
                           {&EdAngle, "EdAngle", "LabelTrAngle", "Kąt obrotu [°]"_cp}};
  // After the four rows 0 to 3 this counter stands at 4, which puts the check box and
  // "Transformuj" side by side on the line below them.
  int row = 0;
  for (const ShiftRow& r : rows) {
    shift->addWidget(label(TabSheetPunkty, r.labelName, r.caption), row, 0);
    edit(*r.edit, TabSheetPunkty, r.name, "0");
    shift->addWidget(*r.edit, row, 1);
    ++row;
  }
  ChBoTrAll = new QCheckBox(GroupsText("Tylko grupę"_cp), TabSheetPunkty);
  ChBoTrAll->setObjectName("ChBoTrAll");
  button(BuSptTrans, TabSheetPunkty, "BuSptTrans", "Transformuj",
         "Przesuwa o dx, dy, dz i obraca o kąt wokół punktu zapamiętanego (M:=P) całą scenerię albo grupę przesuwanych."_cp);
  shift->addWidget(ChBoTrAll, row, 0);
  shift->addWidget(BuSptTrans, row, 1);
  AddToPage(TabSheetPunkty, nullptr, shift);

  // "Przelicz obszary" lives on tab "Komórki", beside the other region tools.
  if (QWidget* from = Button13->parentWidget()) {
    // The button may sit in a nested layout, so each one is asked to let go of it; removeWidget
    // does nothing in a layout that does not hold it.
    for (QLayout* l : from->findChildren<QLayout*>()) l->removeWidget(Button13);
    if (from->layout()) from->layout()->removeWidget(Button13);
  }
  Button13->setParent(TabSheet4);
  SetHint(Button13, "Przelicza położenie wszystkich obiektów według tabeli obszarów transformacji."_cp);
  AddToPage(TabSheet4, Button13);

  // The menus.
  mmGrupa = SharedMenu(menuBar(), "mmGrupa", "Grupa");
  auto item = [&](QAction*& a, QMenu* menu, const char* name, std::string_view caption) {
    a = menu->addAction(GroupsText(caption));
    a->setObjectName(name);
  };
  // BuMarkLong and Button12 are menu actions despite their names, so they are connected through
  // triggered and not clicked.
  item(BuMarkLong, mmGrupa, "BuMarkLong", "Dodaj do grupy tory > 500m");
  item(Zaznaczredukowalne1, mmGrupa, "Zaznaczredukowalne1", "Zaznacz tory redukowalne");
  item(Button12, mmGrupa, "Button12", "Usuń stukot z zaznaczonych torów"_cp);
  item(Podniespodsypena06m, mmGrupa, "Podniespodsypena06m", "Podnieś podsypkę na 0.6m"_cp);
  // Stored in the member because BuildCellsTools reuses it when set; if that method ran first, it
  // would add an "Operacje" menu of its own.
  mmOperacje = SharedMenu(menuBar(), "mmOperacje", "Operacje");
  item(PoszerzNa13, mmOperacje, "PoszerzNa13", "Zrób profil 2-5-13 w torach"_cp);
  SetHint(PoszerzNa13, "Poszerzenie części skośnej profilu z 1.1 do 1.3."_cp);

  connect(BuMovedDel, &QPushButton::clicked, this, [this] { BuMovedDelClick(); });
  connect(BuMovedAdd, &QPushButton::clicked, this, [this] { BuMovedAddClick(); });
  connect(BuMarkShort, &QPushButton::clicked, this, [this] { BuMarkShortClick(); });
  connect(Button19, &QPushButton::clicked, this, [this] { Button19Click(); });
  connect(BuVelSet, &QPushButton::clicked, this, [this] { BuVelSetClick(); });
  connect(Button27, &QPushButton::clicked, this, [this] { Button27Click(); });
  if (BuDivide) connect(BuDivide, &QPushButton::clicked, this, [this] { BuDivideClick(); });
  if (BuFlat) connect(BuFlat, &QPushButton::clicked, this, [this] { BuFlatClick(); });
  // Both transform buttons share one handler, and the pointer passed here is what tells it which
  // mode to run.
  connect(BuSptTrans, &QPushButton::clicked, this, [this] { BuSptTransClick(BuSptTrans); });
  connect(Button13, &QPushButton::clicked, this, [this] { BuSptTransClick(Button13); });
  connect(BuMarkLong, &QAction::triggered, this, [this] { BuMarkLongClick(); });
  connect(Zaznaczredukowalne1, &QAction::triggered, this, [this] { Zaznaczredukowalne1Click(); });
  connect(Button12, &QAction::triggered, this, [this] { Button12Click(); });
  connect(Podniespodsypena06m, &QAction::triggered, this, [this] { Podniespodsypena06mClick(); });
  connect(PoszerzNa13, &QAction::triggered, this, [this] { PoszerzNa13Click(); });

  // "Pokaż obsz.": the areas' outlines at the end of every redraw.
  View.DrawAreas = [this](canvas::MapCanvas& canvas) { viewer::DrawTransformAreas(View, canvas); };
}

// ---- the moved set and the groups from properties ----

namespace {

// The group from a property, shown coloured, its count in the caption.
std::string MarkByProperty(viewer::GroupProperty property) {
  // With no scenery the count is 0 and a caption is still made. Nothing is drawn here: the callers
  // switch the group colours on and redraw.
  const int32_t count = CurrentScenery ? viewer::GroupFromProperty(*CurrentScenery, property) : 0;
  return viewer::GroupCaption(property, count);
}

}  // namespace

// Counterpart of BuMovedAddClick: the flag false takes the "Wyłącz" path and true the "Dołącz"
// path through the same helper.
void TFTeren::BuMovedDelClick() {
  if (CurrentScenery) viewer::MovedSetFromGroup(*CurrentScenery, false);
  // Set before the redraw, so that this very redraw already shows the groups; it is left on
  // afterwards.
  View.ShowGroups = true;
  DrawView(true);
}

void TFTeren::BuMovedAddClick() {
  if (CurrentScenery) viewer::MovedSetFromGroup(*CurrentScenery, true);
  View.ShowGroups = true;
  DrawView(true);
}

void TFTeren::BuMarkShortClick() {
  // The group is built before the redraw that shows it, while its caption is held back and written
  // to the title after drawing. The other three marking commands follow the same order.
  const std::string caption = MarkByProperty(viewer::GroupProperty::TooShort);
  View.ShowGroups = true;
  DrawView(true);
  setWindowTitle(GroupsText(caption));
}

void TFTeren::Button19Click() {
  const std::string caption = MarkByProperty(viewer::GroupProperty::NoChainage);
  View.ShowGroups = true;
  DrawView(true);
  setWindowTitle(GroupsText(caption));
}

void TFTeren::BuMarkLongClick() {
  const std::string caption = MarkByProperty(viewer::GroupProperty::TooLong);
  View.ShowGroups = true;
  DrawView(true);
  setWindowTitle(GroupsText(caption));
}

void TFTeren::Zaznaczredukowalne1Click() {
  const std::string caption = MarkByProperty(viewer::GroupProperty::Reducible);
  View.ShowGroups = true;
  DrawView(true);
  setWindowTitle(GroupsText(caption));
}

// ---- edits of the group ----

void TFTeren::BuVelSetClick() {
  viewer::GroupEditValue value;
  // The check also delivers the parsed speed into value.number, so the text is read only once. A
  // refusal returns before any track is touched.
  const std::string refusal = viewer::CheckVelocityText(plat::Cp1250FromQString(EdVel->text()), value.number);
  if (!refusal.empty()) {
    Refused(refusal);
    return;
  }
  // Without a scenery this stays in its default state, and the redraw and the report still run on
  // it.
  viewer::GroupEditOutcome out;
  if (CurrentScenery) out = viewer::EditGroupTracks(*CurrentScenery, viewer::GroupEdit::Velocity, value);
  DrawView(true);
  ShowResult(viewer::GroupEditResult("Ustaw prędkość dla grupy"_cp, out));
}

void TFTeren::Button12Click() {
  viewer::GroupEditOutcome out;
  // The empty value stands in for a number or name, since this edit takes nothing from the form.
  if (CurrentScenery) out = viewer::EditGroupTracks(*CurrentScenery, viewer::GroupEdit::NoClatter, {});
  DrawView(true);
  ShowResult(viewer::GroupEditResult("Usuń stukot z zaznaczonych torów"_cp, out));
}

void TFTeren::Podniespodsypena06mClick() {
  viewer::GroupEditOutcome out;
  if (CurrentScenery) out = viewer::EditGroupTracks(*CurrentScenery, viewer::GroupEdit::BallastHeight, {});
  DrawView(true);
  // The title takes its number straight from the outcome, apart from the report that ShowResult
  // gives next.
  setWindowTitle(GroupsText("Zmienionych wysokości podsypki: "_cp) + QString::number(out.changed));
  ShowResult(viewer::GroupEditResult("Podnieś podsypkę na 0.6m"_cp, out));
}

void TFTeren::Button27Click() {
  viewer::GroupEditValue value;
  // Converted to cp1250 before the check, so the text that is checked is exactly the text handed
  // to the edit.
  value.text = plat::Cp1250FromQString(EdIzolName->text());
  const std::string refusal = viewer::CheckIsolationName(value.text);
  if (!refusal.empty()) {
    Refused(refusal);
    return;
  }
  viewer::GroupEditOutcome out;
  if (CurrentScenery) out = viewer::EditGroupTracks(*CurrentScenery, viewer::GroupEdit::Isolation, value);
  // Comes after the edit, so the search works on the group's new names.
  BuIsolFindClick();
  DrawView(true);
  ShowResult(viewer::GroupEditResult("Ustaw grupie", out));
}

// ---- edits of every track ----

void TFTeren::BuDivideClick() {
  // Tested before the limit is read, so with no scenery even a bad limit goes unmentioned;
  // BuVelSetClick checks its text first instead.
  if (!CurrentScenery) return;
  std::string refusal;
  // An empty optional means the text was refused, with the reason in refusal; nothing has been
  // divided at that point.
  const std::optional<int32_t> limit = viewer::DivideLimit(plat::Cp1250FromQString(Edit1->text()), &refusal);
  if (!limit) {
    Refused(refusal);
    return;
  }
  const viewer::DivideOutcome out = viewer::DivideLongTracks(*CurrentScenery, *limit);
  // The extents are brought up to date before the redraw that follows the division.
  UpdateExtents();
  DrawView(true);
  // Switches (which are never split) and damaged tracks over the limit are named by their count.
  if (out.passedOver > 0)
    setWindowTitle(GroupsText("Nie podzielono torów dłuższych niż limit (rozjazdy, tory uszkodzone): "_cp) +
                   QString::number(out.passedOver));
}

void TFTeren::BuFlatClick() {
  if (CurrentScenery) viewer::FlattenTracks(*CurrentScenery);
}

void TFTeren::PoszerzNa13Click() {
  if (CurrentScenery) viewer::BallastProfile2513(*CurrentScenery);
}

// ---- the transform ----

void TFTeren::BuSptTransClick(QObject* sender) {
  // Reads the form into a request, has TransformScenery carry it out, then clears the edits and
  // redraws. In area mode the moves come from View.TransformAreas; otherwise they come from the
  // four edits.
  viewer::TransformRequest request;
  // Only Button13 selects the area mode; any other sender means the typed shift and turn.
  request.areaMode = sender == Button13;
  if (request.areaMode) Button13->setEnabled(false);
  // Each row ties an edit to its place in the request and to a limit that holds both ways: dy
  // accepts -10000 to 10000 and the angle -360 to 360. Typing 250, 0, -40 and 90 fills dx = 250,
  // dy = 0, dz = -40 and angle = 90.
  const struct {
    QLineEdit* edit;
    std::string_view field;
    double limit;
    double* value;
  } edits[] = {{EdDx, "dx", 1000000, &request.dx},
               {EdDy, "dy", 10000, &request.dy},
               {EdDz, "dz", 1000000, &request.dz},
               {EdAngle, "Kąt obrotu"_cp, 360, &request.angle}};
  for (const auto& e : edits) {
    const std::string text = plat::Cp1250FromQString(e.edit->text());
    if (request.areaMode) {
      // The areas carry their own moves: the edits are not asked.
      *e.value = TextToFloat(text);
      continue;
    }
    // The first field refused ends the whole command before the scenery is touched, and the edits
    // keep what was typed so that it can be corrected.
    std::string refusal;
    const std::optional<double> v = plat::ReadNumberField(text, plat::NumberField(e.field, -e.limit, e.limit), &refusal);
    if (!v) {
      Refused(refusal);
      return;
    }
    *e.value = *v;
  }
  request.onlyGroup = ChBoTrAll->isChecked();
  // The check box belongs to another tab's tools, so a missing one counts as unticked.
  request.keepGrid = ChBoNMT && ChBoNMT->isChecked();
  // The point held at the moment of the click goes along as the centre of the turn.
  request.memoryPoint = View.MemoryPoint;
  if (CurrentScenery) {
    const viewer::TransformOutcome out = viewer::TransformScenery(*CurrentScenery, View.TransformAreas, request);
    // A refused transform returns before the reset below, leaving the typed values in place for
    // another try.
    if (!out.done) {
      Refused(out.refusal);
      return;
    }
    ShowResult(viewer::TransformResult(out, request.onlyGroup));
  }
  // Back to zero so that a second click does not repeat the move: with dx left at 100, two clicks
  // would shift the scenery by 200.
  for (QLineEdit* e : {EdDx, EdDy, EdDz, EdAngle}) e->setText("0");
  // The objects may have moved, so the extents are renewed before the view is drawn from them.
  UpdateExtents();
  DrawView(true);
}
