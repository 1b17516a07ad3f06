// The editor window's geometry tools: arcs and compound arcs, segment editing, direction lines
// and the transient verification marks drawn over the finished map picture.
#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "canvas/Qtcanvas.h"
#include "common/Funkcje.h"
#include "editor/Addobject.h"
#include "editor/Arcs.h"
#include "editor/Directions.h"
#include "editor/Feditor.h"
#include "editor/Segmentedit.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Storewide.h"

using store::StorePoint;
using store::VsfRecord;

namespace {

// Builds the controls of the arc, segment and direction-line tools and answers their clicks. A
// geometry handler hands a callable to RunTool, which points store::CurrentStore at the window's
// store, runs the tool under a joint guard and then shows its outcome: selection, caption, map
// and, on top, the marks. The direction handlers work on a copy of the window's direction state
// that DirectionOf takes and Keep writes back; measuring must come before moving, since it
// supplies the path record the move needs. The two check handlers at the end change no records
// themselves and draw marks straight into the picture.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

// Titles are compared with the & accelerator sign removed, so "&Linia" on the bar matches "Linia".
// A menu that is already there is extended, and a new one is added at the end when no title fits.
QMenu* TopMenuOf(QMenuBar* bar, const QString& title) {
  for (QAction* a : bar->actions())
    if (a->menu() && a->text().remove('&') == title) return a->menu();
  return bar->addMenu(title);
}

constexpr std::string_view kActivateDirection = "Aktywuj linię kierunkową!"_cp;
constexpr std::string_view kMeasureFirst = "Oblicz odległość najpierw!"_cp;
constexpr std::string_view kSelfDirectionText =
    "Czy zamiast samo-kierunkowego dodać osobną linię kierunkową?"_cp;
constexpr std::string_view kSelfDirectionCaption = "Samo-kierunkowe tory nie są zalecane!"_cp;
constexpr std::string_view kZeroDetText = "Środek okręgu nie może być policzony!"_cp;
constexpr std::string_view kZeroDetCaption = "Zerowy wyznacznik!";

// The binding modes of a line to an auxiliary curve: object name, caption, tag.
struct BindingItem {
  const char* name;
  std::string_view caption;
  // The value is handed to SetAuxiliaryBinding and compared with what AuxiliaryBinding returns. -1
  // belongs to the row that removes the binding, while -2 must stay free: the handlers use it for
  // "no binding applies".
  int tag;
};
// The menu loop in BuildGeometryTools runs over a literal 5, so a row added here needs that bound
// raised, and KrzywaPomocniczaItems must have room for it.
const BindingItem kBindingItems[5] = {
    {"mmKrzywaPomocnicza0", "Powiązanie z krzywą niejednoznaczne"_cp, 0},
    {"mmKrzywaPomocnicza1", "Tylko Point1 = P[0] na krzywej", 1},
    {"mmKrzywaPomocnicza2", "Tylko Point2 = P[3] na krzywej", 2},
    {"mmKrzywaPomocnicza3", "Linia pokrywa się z krzywą pomocniczą"_cp, 3},
    {"mmKrzywaPomocniczaDel", "Brak powiązania z krzywą (usuń)"_cp, -1},
};

}  // namespace

// ---- the controls ----

void TFEditor::BuildGeometryTools() {
  // Captions and hints arrive as CP1250 bytes and go through Q. An empty hint leaves the tooltip
  // unset.
  auto button = [](QWidget* parent, const char* name, std::string_view caption, std::string_view hint) {
    auto* b = new QPushButton(Q(caption), parent);
    b->setObjectName(name);
    if (!hint.empty()) b->setToolTip(Q(hint));
    return b;
  };
  // "Linie": arcs and the direction line.
  auto* arcs = new QWidget(TabLinie);
  arcs->setObjectName("PaArcs");
  auto* grid = new QGridLayout(arcs);
  grid->setContentsMargins(0, 0, 0, 0);
  BuArch190 = button(arcs, "BuArch190", "Łuk 190m"_cp, "Ustawia promień łuku na 190m."_cp);
  // BuArchClick reads the radius back from this property, which lets buttons and menu actions
  // share one handler. BuArchAny gets its tag later, when BuArchAnyClick has read the field.
  BuArch190->setProperty("Tag", editor::kRadius190);
  BuArch300 = button(arcs, "BuArch300", "Łuk 300m"_cp, "Ustawia promień łuku na 300m."_cp);
  BuArch300->setProperty("Tag", editor::kRadius300);
  BuArchAny =
      button(arcs, "BuArchAny", "Ustaw promień łuku"_cp, "Ustawia promień łuku na podany w polu obok."_cp);
  BuTrackCVec = button(arcs, "BuTrackCVec", "Prosty <--> łuk"_cp,
                       "Zmienia kształt odcinka oraz zamienia kierunkek zwrotnicy."_cp);
  BuKoszowy = button(arcs, "BuKoszowy", "Koszowy #1", "");
  BuKoszowy2 = button(arcs, "BuKoszowy2", "Koszowy #2", "Łuk koszowy z przeliczeniem stycznej."_cp);
  BuDirection = button(arcs, "BuDirection", "Ustaw jako linię kierunkową"_cp,
                       "Wybieraz obowiązującą linię kierunkową wg wskazanego obiektu."_cp);
  grid->addWidget(BuArch190, 0, 0);
  grid->addWidget(BuArch300, 0, 1);
  grid->addWidget(BuArchAny, 1, 0, 1, 2);
  grid->addWidget(BuTrackCVec, 2, 0, 1, 2);
  grid->addWidget(BuKoszowy, 3, 0);
  grid->addWidget(BuKoszowy2, 3, 1);
  grid->addWidget(BuDirection, 4, 0, 1, 2);
  // Index count() - 1 puts the box before the last item of the page: with 4 items it goes in at 3
  // and the last one moves to 4. An empty layout gives -1, which Qt takes as "append".
  if (auto* lines = qobject_cast<QBoxLayout*>(TabLinie->layout()))
    lines->insertWidget(lines->count() - 1, arcs);
  EditArch->setToolTip(Q("Wpisz promień łuku, jaki chcesz ustawić."_cp));
  connect(BuArch190, &QPushButton::clicked, this, [this] { BuArchClick(BuArch190); });
  connect(BuArch300, &QPushButton::clicked, this, [this] { BuArchClick(BuArch300); });
  connect(BuArchAny, &QPushButton::clicked, this, [this] { BuArchAnyClick(); });
  connect(BuTrackCVec, &QPushButton::clicked, this, [this] { BuTrackCVecClick(); });
  connect(BuKoszowy, &QPushButton::clicked, this, [this] { BuKoszowyClick(); });
  connect(BuKoszowy2, &QPushButton::clicked, this, [this] { BuKoszowy2Click(); });
  connect(BuDirection, &QPushButton::clicked, this, [this] { BuDirectionClick(); });

  // "Napraw": the segment tools and the projection check.
  TabNapraw = new QWidget(PageControl);
  TabNapraw->setObjectName("TabNapraw");
  auto* repair = new QVBoxLayout(TabNapraw);
  BuObjectFix = button(TabNapraw, "BuObjectFix", "Napraw wybrany obiekt",
                       "Dosuwa końce torów do sąsiedniego i przelicza punkty kontrolne."_cp);
  ChBoVerticalArc = new QCheckBox(Q("Naprawiaj też łuki pionowe"_cp), TabNapraw);
  ChBoVerticalArc->setObjectName("ChBoVerticalArc");
  BuFreedom = button(TabNapraw, "BuFreedom", "Uwolnij", "Usuwa powiąznia z innymi obiektami."_cp);
  BuSplit = button(TabNapraw, "BuSplit", "Podziel na dwa", "Dzieli odcinek na dwa równe (łuki też)."_cp);
  BuSwap = button(TabNapraw, "BuSwap", "Odwróć"_cp, "Zamienia Point1 z Point2 dla odcinków."_cp);
  BuEqual = button(TabNapraw, "BuEqual", "Wyrównaj"_cp, "Wyrównanie długości kilku kolejnych odcinków."_cp);
  BuDel = button(TabNapraw, "BuDel", "Usuń"_cp, "Usuwa obiekt bezpowrotnie.");
  Button22 = button(TabNapraw, "Button22", "Test rzutu", "");
  // The list type is spelled out because the pointers are of two widget classes, and a plain
  // braced list would not deduce a common type. The order here is the order on the page from top
  // to bottom.
  for (QWidget* w : std::initializer_list<QWidget*>{BuObjectFix, ChBoVerticalArc, BuFreedom, BuSplit, BuSwap,
                                                    BuEqual, BuDel, Button22})
    repair->addWidget(w);
  repair->addStretch();
  PageControl->addTab(TabNapraw, Q("Napraw"));
  connect(BuObjectFix, &QPushButton::clicked, this, [this] { BuObjectFixClick(); });
  connect(BuFreedom, &QPushButton::clicked, this, [this] { BuFreedomClick(); });
  connect(BuSplit, &QPushButton::clicked, this, [this] { BuSplitClick(); });
  connect(BuSwap, &QPushButton::clicked, this, [this] { BuSwapClick(); });
  connect(BuEqual, &QPushButton::clicked, this, [this] { BuEqualClick(); });
  connect(BuDel, &QPushButton::clicked, this, [this] { BuDelClick(); });
  connect(Button22, &QPushButton::clicked, this, [this] { Button22Click(); });

  // "Inne": the transition-curve check.
  Button20 = button(TabInne, "Button20", "Test krzywej przejściowej"_cp, "");
  if (auto* other = qobject_cast<QBoxLayout*>(TabInne->layout())) other->addWidget(Button20);
  connect(Button20, &QPushButton::clicked, this, [this] { Button20Click(); });

  // "Punkty": the split beside the points.
  BuSplit2 = button(TabSheet1, "BuSplit2", "Dziel na dwa", "Dzieli odcinek na dwa równe (łuki też)."_cp);
  if (auto* points = qobject_cast<QBoxLayout*>(TabSheet1->layout()))
    points->insertWidget(points->count() - 1, BuSplit2);
  connect(BuSplit2, &QPushButton::clicked, this, [this] { BuSplitClick(); });

  // "Grupy": distances from the direction line.
  QWidget* groups = PageControl1->findChild<QWidget*>("TabShGrupy");
  // The page is found by its object name, so renaming it would silently drop these controls. The
  // menu item mmOdkierunkowej1 is made regardless and still reaches BuDistanceClick, hence the
  // test of EditDist there.
  if (groups) {
    auto* box = new QWidget(groups);
    box->setObjectName("PaDistance");
    auto* rows = new QGridLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    BuDistance = button(box, "BuDistance", "Oblicz odległość od kierunkowej"_cp, "");
    EditDist = new QLineEdit(box);
    EditDist->setObjectName("EditDist");
    auto* metres = new QLabel(Q("m"), box);
    metres->setObjectName("LaDistM");
    BuBaseDist = button(box, "BuBaseDist", "Ustaw nową"_cp, "");
    Button15 = button(box, "Button15", "0 od kiernk.", "");
    rows->addWidget(BuDistance, 0, 0, 1, 3);
    rows->addWidget(EditDist, 1, 0);
    rows->addWidget(metres, 1, 1);
    rows->addWidget(BuBaseDist, 1, 2);
    rows->addWidget(Button15, 2, 0, 1, 3);
    if (auto* column = qobject_cast<QBoxLayout*>(groups->layout()))
      column->insertWidget(column->count() - 1, box);
    connect(BuDistance, &QPushButton::clicked, this, [this] { BuDistanceClick(); });
    connect(BuBaseDist, &QPushButton::clicked, this, [this] { BuBaseDistClick(); });
    connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
    // Qt emits textChanged for setText as well as for typing, so a value written by
    // BuDistanceClick also decides whether BuBaseDist is enabled.
    connect(EditDist, &QLineEdit::textChanged, this, [this] { EditDistChange(); });
  }

  // Menus.
  QMenuBar* bar = menuBar();
  // The callable is moved into the connection and lives as long as the action does; the window is
  // its context object, so the connection ends with either of them.
  auto item = [this](QMenu* menu, const char* name, std::string_view caption, std::function<void()> run) {
    QAction* a = menu->addAction(Q(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
  };
  mmLinia = TopMenuOf(bar, Q("Linia"));
  mmLinia->menuAction()->setObjectName("mmLinia");
  // The lambda captures the window, not the action: mmLuk190m is read when the item is triggered,
  // by which time this assignment has been made.
  mmLuk190m = item(mmLinia, "mmLuk190m", "Łuk 190m"_cp, [this] { BuArchClick(mmLuk190m); });
  mmLuk190m->setProperty("Tag", editor::kRadius190);
  mmLuk300m = item(mmLinia, "mmLuk300m", "Łuk 300m"_cp, [this] { BuArchClick(mmLuk300m); });
  mmLuk300m->setProperty("Tag", editor::kRadius300);
  mmZamianaprostyluk =
      item(mmLinia, "mmZamianaprostyluk", "Zamiana: prosty <--> łuk"_cp, [this] { BuTrackCVecClick(); });
  mmPodzielnadwa = item(mmLinia, "mmPodzielnadwa", "Podziel na dwa", [this] { BuSplitClick(); });
  mmPodzieldlugie =
      item(mmLinia, "mmPodzieldlugie", "Podziel zbyt długie tory"_cp, [this] { BuDivideClick(); });
  mmOdwroc = item(mmLinia, "mmOdwroc", "Odwróć"_cp, [this] { BuSwapClick(); });
  mmUstawjakokierunkowa =
      item(mmLinia, "mmUstawjakokierunkowa", "Ustaw jako kierunkową"_cp, [this] { BuDirectionClick(); });
  mmKrzywaPomocnicza = mmLinia->addMenu(Q("Krzywa pomocnicza"));
  mmKrzywaPomocnicza->menuAction()->setObjectName("mmKrzywaPomocnicza");
  for (size_t i = 0; i < 5; ++i) {
    QAction* a = mmKrzywaPomocnicza->addAction(Q(kBindingItems[i].caption));
    a->setObjectName(kBindingItems[i].name);
    // Qt flips the tick of a checkable action before it emits triggered. The flip is provisional:
    // an accepted choice rewrites the five ticks, and mmLiniaClick sets them anew whenever the
    // menu opens.
    a->setCheckable(true);
    a->setProperty("Tag", kBindingItems[i].tag);
    connect(a, &QAction::triggered, this, [this, a] { mmKrzywaPomocniczaClick(a); });
    KrzywaPomocniczaItems[i] = a;
  }
  // The ticks depend on the selection, which can change while the menu is closed, so they are
  // worked out at the moment of opening.
  connect(mmLinia, &QMenu::aboutToShow, this, [this] { mmLiniaClick(); });
  QMenu* object = TopMenuOf(bar, Q("Obiekt"));
  mmNapraw = item(object, "mmNapraw", "Napraw", [this] { BuObjectFixClick(); });
  mmUwolnij = item(object, "mmUwolnij", "Uwolnij od powiązań"_cp, [this] { BuFreedomClick(); });
  QMenu* remove = TopMenuOf(bar, Q("Usuń"_cp));
  remove->menuAction()->setObjectName("mmUsun");
  Napewno1 = item(remove, "Napewno1", "Na pewno usuń"_cp, [this] { BuDelClick(); });
  QMenu* operations = TopMenuOf(bar, Q("Operacje"));
  Test1 = item(operations, "Test1", "Test (kompresja promienia)", [this] { Test1Click(); });
  QMenu* group = TopMenuOf(bar, Q("Grupa"));
  mmOdkierunkowej1 =
      item(group, "mmOdkierunkowej1", "Oblicz odległość od kierunkowej"_cp, [this] { BuDistanceClick(); });
}

// ---- markers ----

void TFEditor::DrawMarkerDot(uint32_t colour, double y, double x) {
  // Without a picture there is nothing to paint on. A coordinate that is NaN or infinite is
  // dropped here because its conversion to an integer below would be undefined.
  if (!Image1 || Image1->Picture.isNull() || !std::isfinite(x) || !std::isfinite(y)) return;
  // The painter's rounding: half a unit, the zoom shift, then half a pixel.
  auto screen = [this](double offset) {
    const double v = std::floor(offset + 0.5);
    // Converting a double outside the int64 range is undefined, so offsets of 9.0e15 or more are
    // replaced by plus or minus 2^53 before the shift. They end up far off the screen anyway.
    const int64_t units =
        std::fabs(v) < 9.0e15 ? int64_t(v) : (v < 0 ? -(int64_t(1) << 53) : (int64_t(1) << 53));
    // The shift leaves half pixels, and adding 1 before halving rounds them. With ZoomShift 3 a
    // pixel is 16 units: 100 gives 12, then 13 >> 1 = 6, while 104 gives 13, then 14 >> 1 = 7.
    int64_t s = ((units >> View.ZoomShift) + 1) >> 1;
    return int32_t(std::clamp<int64_t>(s, -canvas::ScreenTransform::kScreenLimit,
                                       canvas::ScreenTransform::kScreenLimit));
  };
  const int32_t sx = View.ScreenCentreX + screen(x - View.DrawCentreX);
  // The subtraction is the other way round than for x, because world y grows upwards and screen y
  // downwards.
  const int32_t sy = View.ScreenCentreY + screen(View.DrawCentreY - y);
  {
    // The canvas lives in its own block so that it is destroyed, and painting is finished, before
    // update() asks the widget to show the picture.
    canvas::QtCanvas qt(Image1->Picture);
    editor::MapCanvas& canvas = qt;
    canvas.SetPen(colour);
    canvas.SetBrush(colour);
    // The box reaches 2 back and 3 forward, so for sx = 100 it runs from 98 to 103. The size is in
    // pixels and does not change with the zoom.
    canvas.Ellipse(sx - 2, sy - 2, sx + 3, sy + 3);
  }
  Image1->update();
}

// The order of arguments is y before x for both ends, as in DrawMarkerDot. One coordinate that is
// not finite cancels the whole line.
void TFEditor::DrawMarkerLine(uint32_t colour, double y1, double x1, double y2, double x2) {
  if (!Image1 || Image1->Picture.isNull()) return;
  for (double v : {x1, y1, x2, y2})
    if (!std::isfinite(v)) return;
  // Rounds half up and clamps while the value is still a double, so that the cast stays within
  // int64: 10.5 becomes 11 and -10.5 becomes -10.
  auto world = [](double v) { return int64_t(std::clamp(std::floor(v + 0.5), -9.0e15, 9.0e15)); };
  {
    canvas::QtCanvas qt(Image1->Picture);
    editor::MapCanvas& canvas = qt;
    canvas.SetPen(colour);
    canvas.Line(View.WorldToScreen(world(x2), world(y2)), View.WorldToScreen(world(x1), world(y1)));
  }
  Image1->update();
}

// Takes both ends from store points in x and y; the height z plays no part in a mark on the map.
void TFEditor::DrawMarkerLine(const StorePoint& a, const StorePoint& b, uint32_t colour) {
  DrawMarkerLine(colour, double(a.y), double(a.x), double(b.y), double(b.x));
}

namespace {

// Runs a tool on the editor's store and shows what it left: repaint first, marks after it. False
// when the tool was undone and refused.
template <typename Tool>
bool RunTool(TFEditor& e, Tool tool) {
  // The scope object must be created before CurrentStore is changed on the next line, and it lives
  // until this function returns, so the tool, the joint check and the repaint run with the same
  // store.
  store::CurrentStoreScope scope;
  store::CurrentStore = &e.Store;
  // A tool that would leave a closed joint open is undone and refused, naming the joint.
  VsfRecord* const selected = e.Paint.Selected;
  // The guard and the saved selection both precede the call of tool(): a tool may move the
  // selection, and the two refusal branches below go back to the one saved here.
  store::JointGuard joints(e.Store);
  editor::GeometryOutcome out = tool();
  if (std::optional<std::string> torn = joints.RefuseTorn()) {
    // The rest of the outcome is dropped on this path. Its ArcParams, caption and marks describe
    // geometry that has just been undone, and callers such as BuBaseDistClick rely on the false
    // result to drop their own state too.
    e.Paint.Selected = e.State.Selected = selected;
    if (selected) e.ShowSelection(selected);
    e.DrawMap();
    e.ReportNotDone(*torn);
    return false;
  }
  // Refused by the tool's own guard: put back already, or named among what it left.
  if (out.refusal && !out.changed) {
    e.Paint.Selected = e.State.Selected = selected;
    if (selected) e.ShowSelection(selected);
    e.DrawMap();
    e.ReportNotDone(*out.refusal);
    return false;
  }
  // Stored after both refusal branches, so a refused arc leaves the parameters of the previous one
  // in place.
  if (out.endAngle) e.ArcParams = *out.endAngle;
  // The panels show the selection's new radius and ends.
  if (out.changed && e.Paint.Selected) e.ShowSelection(e.Paint.Selected);
  if (out.caption) e.setWindowTitle(Q(*out.caption));
  if (out.repaint) e.DrawMap();
  // Lines come before dots so that a dot covers the line ends beneath it. When the outcome asks
  // for no repaint, the marks are added to the picture as it stands.
  for (const editor::MarkerSegment& l : out.lines) e.DrawMarkerLine(l.colour, l.y1, l.x1, l.y2, l.x2);
  for (const editor::MarkerDot& d : out.dots) e.DrawMarkerDot(d.colour, d.y, d.x);
  // A refusal gets this far when the tool also changed something. The work done stays and is
  // already on the map when the message appears, and the result is still true.
  if (out.refusal) e.ReportNotDone(*out.refusal);
  return true;
}

// The hooks hold the window by reference, so they must not outlive it. Callers build a fresh set
// inside each tool call.
editor::GeometryHooks TFEditorHooks(TFEditor& e) {
  editor::GeometryHooks h;
  h.switchFix = [&e](VsfRecord* r) { return e.SwitchFixTool(r); };
  // With no AskOkCancel installed the hook answers true at once, so a run without dialogs stops at
  // a zero determinant instead of waiting for an answer.
  h.zeroDeterminantStops = [&e] { return !e.AskOkCancel || e.AskOkCancel(kZeroDetText, kZeroDetCaption); };
  // The two-sided vertical-arc check, as its menu item "Dwustronny test" runs it.
  h.verticalArcCheck = [&e](VsfRecord*) { e.Dwustronny1Click(e.Dwustronny1); };
  // The record passed in is not used: both click handlers take what they work on from the window.
  h.turnObject = [&e](VsfRecord*) {
    e.BuPosTurnClick();
    e.BuPosMirrorClick();
  };
  return h;
}

}  // namespace

// ---- arcs ----

void TFEditor::BuArchClick(QObject* sender) {
  // A sender without a Tag property also yields 0, since an invalid QVariant converts to 0, and
  // then falls under the rule below.
  int32_t R = sender ? sender->property("Tag").toInt() : 0;
  VsfRecord* sel = Paint.Selected;
  // A caller that names no radius keeps the selection's own.
  if (R == 0 && sel) R = sel->offset;
  RunTool(*this, [&] { return editor::SetArcRadius(sel, R, TFEditorHooks(*this)); });
}

// Does the work of BuArchClick without RunTool: no joint guard, no repaint, no marks and no
// message. The caller gets the refusal as its result and has to deal with those matters itself.
std::optional<std::string> TFEditor::ArcRadiusTool(VsfRecord* r, int32_t radius) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  if (radius == 0 && r) radius = r->offset;
  const editor::GeometryOutcome out = editor::SetArcRadius(r, radius, TFEditorHooks(*this));
  if (out.endAngle) ArcParams = *out.endAngle;
  return out.refusal;
}

void TFEditor::BuArchAnyClick() {
  std::string refusal;
  const std::optional<int32_t> R = editor::RadiusFromText(plat::Cp1250FromQString(EditArch->text()), &refusal);
  // Called for good and bad input alike, so that a field marked after an earlier entry is judged
  // again by the present one.
  editor::MarkRefused(EditArch, refusal);
  if (!R) {
    ReportNotDone(refusal);
    return;
  }
  // From here the typed radius travels like the fixed ones, through the Tag. A tag of 0 would not
  // set a zero radius: BuArchClick reads it as "keep the selection's own".
  BuArchAny->setProperty("Tag", *R);
  BuArchClick(BuArchAny);
}

void TFEditor::BuTrackCVecClick() {
  RunTool(*this, [&] { return editor::SwapStraightArc(Paint.Selected, TFEditorHooks(*this)); });
}

void TFEditor::BuKoszowyClick() {
  RunTool(*this, [&] {
    return editor::CompoundArc(Paint.Selected, false, TFEditorHooks(*this), Paint.CompoundArcFigures);
  });
}

void TFEditor::BuKoszowy2Click() {
  RunTool(*this, [&] {
    // The flag is the one difference from BuKoszowyClick; true asks for the variant whose tooltip
    // promises a recalculated tangent.
    return editor::CompoundArc(Paint.Selected, true, TFEditorHooks(*this), Paint.CompoundArcFigures);
  });
}

void TFEditor::Test1Click() {
  // In the simulator's root, as every other file, whatever folder the program was started in.
  std::string error;
  if (!plat::WriteFileAtomic(plat::Root().ResolveUser("test.txt"), editor::RadiusCompressionTable(), &error))
    ReportNotDone("test.txt: " + error);
}

// ---- segments ----

void TFEditor::BuObjectFixClick() {
  RunTool(*this, [&] {
    editor::SegmentHooks hooks;
    // SegmentHooks extends GeometryHooks, so assigning through the base reference fills the shared
    // hooks in one go and leaves the two segment-specific members to be set below.
    static_cast<editor::GeometryHooks&>(hooks) = TFEditorHooks(*this);
    hooks.verticalArcs = ChBoVerticalArc && ChBoVerticalArc->isChecked();
    hooks.rebuildArc = [this](VsfRecord* r, int32_t radius) {
      // The repair may rebuild an arc other than the selected one, so the selection is lent to r
      // for the call and put back afterwards. SetArcRadius is called directly because BuArchClick
      // would start a second RunTool, with its own guard and repaint, in the middle of the repair.
      VsfRecord* kept = Paint.Selected;
      Paint.Selected = r;
      BuArchAny->setProperty("Tag", radius);
      editor::GeometryOutcome arc = editor::SetArcRadius(r, radius, TFEditorHooks(*this));
      if (arc.endAngle) ArcParams = *arc.endAngle;
      Paint.Selected = kept;
      return arc.refusal;
    };
    return editor::RepairObject(Paint.Selected, hooks);
  });
}

void TFEditor::BuFreedomClick() {
  RunTool(*this, [&] { return editor::FreeObject(Paint.Selected); });
}

void TFEditor::BuSplitClick() {
  RunTool(*this, [&] {
    editor::GeometryOutcome out;
    // The tool reports through the pointer; whatever it returns is not needed here, as RunTool
    // works from the outcome alone.
    editor::SplitSelected(Paint.Selected, &out);
    return out;
  });
}

void TFEditor::BuDivideClick() {
  RunTool(*this, [&] {
    editor::GeometryOutcome out = editor::DivideLongTracks();
    // Runs inside the callable, so the names are settled before RunTool checks the joints and
    // redraws the map.
    BuUniqueNamesClick();
    // The count is joined to the tool's own caption if there is one: caption "A" and 2 skipped
    // tracks give "A; " followed by the loop text and 2. Without a caption the text starts with
    // the loop part.
    if (out.skipped > 0)
      out.caption = (out.caption ? *out.caption + "; " : std::string()) +
                    std::string("Nie podzielono (pętle): "_cp) + std::to_string(out.skipped);
    return out;
  });
}

void TFEditor::BuSwapClick() {
  RunTool(*this, [&] { return editor::ReverseSelected(Paint.Selected, TFEditorHooks(*this)); });
}

void TFEditor::BuEqualClick() {
  RunTool(*this, [&] { return editor::EqualiseRun(Paint.Selected); });
}

void TFEditor::BuDelClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  bool deleted = false;
  // This handler bypasses RunTool, so no joint guard stands behind a deletion. The record returned
  // becomes the selection before the map is redrawn, because the old selection may no longer be
  // usable by then.
  VsfRecord* next = editor::DeleteSelected(Paint.Selected, deleted);
  ShowSelection(next);
  if (deleted) DrawMap();
}

// ---- direction lines ----

namespace {

// The window's direction state as the tools take it; a path record of a store since replaced
// counts as none.
editor::DirectionState DirectionOf(TFEditor& e) {
  editor::DirectionState d;
  d.line = e.Paint.DirectionLine;
  d.end = e.Paint.DirectionLineEnd;
  d.pathRecord = e.DirectionPathRecord;
  d.pathFlag = e.DirectionPathFlag;
  // The record's slot is looked up in the present store; a different record there means the
  // pointer is stale and is dropped. The end and the flag are copied as they are, so they say
  // nothing while their record is null.
  if (d.pathRecord && e.Store.SlotAt(store::SlotOf(d.pathRecord)) != d.pathRecord) d.pathRecord = nullptr;
  if (d.line && e.Store.SlotAt(store::SlotOf(d.line)) != d.line) d.line = nullptr;
  return d;
}

// The counterpart of DirectionOf. Until it is called, changes a tool makes to the copy, including
// stale records dropped on the way in, do not reach the window.
void Keep(TFEditor& e, const editor::DirectionState& d) {
  e.Paint.DirectionLine = d.line;
  e.Paint.DirectionLineEnd = d.end;
  e.DirectionPathRecord = d.pathRecord;
  e.DirectionPathFlag = d.pathFlag;
}

}  // namespace

void TFEditor::BuDirectionClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  editor::DirectionState d = DirectionOf(*this);
  auto ask = [] {
    switch (plat::Ask(kSelfDirectionText, kSelfDirectionCaption, plat::AskButtons::YesNoCancel,
                      plat::AskIcon::Warning)) {
      case plat::AskAnswer::Yes:
        return editor::SelfDirectionAnswer::Yes;
      case plat::AskAnswer::No:
        return editor::SelfDirectionAnswer::No;
      // Cancel and whatever else the dialog may return end up here, so an unclear answer does not
      // count as consent.
      default:
        return editor::SelfDirectionAnswer::Cancel;
    }
  };
  VsfRecord* sel = Paint.Selected;
  const editor::DirectionChoice c = editor::ChooseDirectionLine(d, sel, OrthoCode, ask);
  // Written back before the refusal is looked at, so the window takes over the state as the tool
  // left it, even when the choice was refused. The DrawMap below then shows that state.
  Keep(*this, d);
  if (c.refusal) {
    DrawMap();
    ReportNotDone(*c.refusal);
    return;
  }
  // Neither refused nor done: the handler ends without a message.
  if (!c.done) return;
  if (c.addLine) {
    AddDirectionLineFor(sel);
    return;
  }
  if (c.mapSource != 0) SelectMapSource(c.mapSource);
  // Clearing comes before selecting, so when both are requested the record in c.select is what
  // remains selected.
  if (c.clearSelection) ShowSelection(nullptr);
  if (c.select) ShowSelection(c.select);
  BuNoGroupClick();
}

// The track is tested for null and not used further; the new line is placed by BuNewAddClick from
// the window's own state, so the track should already be the selection.
void TFEditor::AddDirectionLineFor(VsfRecord* track) {
  // The same road as "Dodaj nowy obiekt" with its direction-line row chosen.
  if (!track || !ListBoxNew) return;
  int row = -1;
  // The row is found by its kind, which lets the list be reordered. The loop does not stop at a
  // match, so with two such rows the later one would count.
  for (int i = 0; i < editor::kNewObjectRows; ++i)
    if (editor::NewObjectRowAt(i).kind == 0x7000) row = i;
  if (row < 0 || row >= ListBoxNew->count()) return;
  ListBoxNew->setCurrentRow(row);
  ListBoxNew->item(row)->setSelected(true);
  BuNewAddClick();
}

void TFEditor::BuDistanceClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  editor::DirectionState d = DirectionOf(*this);
  // Null here means that no line was chosen or that DirectionOf dropped one from a replaced store;
  // the user gets the same message for both.
  if (!d.line) {
    ReportNotDone(std::string(kActivateDirection));
    return;
  }
  const std::string text =
      editor::MeasureDistance(d, Paint.Selected, [this](const std::string& t) { setWindowTitle(Q(t)); });
  // Keeps the path record found by the measurement. BuBaseDistClick refuses to run without it.
  Keep(*this, d);
  if (EditDist) EditDist->setText(Q(text));
}

void TFEditor::BuBaseDistClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  editor::DirectionState d = DirectionOf(*this);
  if (!d.line) {
    ReportNotDone(std::string(kActivateDirection));
    return;
  }
  if (!d.pathRecord) {
    ReportNotDone(std::string(kMeasureFirst));
    return;
  }
  // An empty result ends the handler before anything has been moved.
  const std::optional<double> metres = editor::EditNumber(EditDist, editor::RunDistanceField(), true);
  if (!metres) return;
  // The run moves; a record beyond it that stays where it is would be torn from it: then the
  // move is undone and refused, naming the joint, and the measured run stays the one to move.
  const bool moved = RunTool(*this, [&] {
    editor::GeometryOutcome out;
    std::string refusal;
    out.changed = editor::SetRunDistance(
        d, *metres,
        [this](VsfRecord* r) {
          // The switch repair works through the window, so each record reported by the tool is
          // selected first. The selection therefore wanders during the move; RunTool puts the old
          // one back if the move is refused.
          ShowSelection(r);
          BuSwitchFixClick();
        },
        &refusal);
    if (!refusal.empty()) out.refusal = refusal;
    out.repaint = true;
    return out;
  });
  if (moved) Keep(*this, d);
}

void TFEditor::EditDistChange() {
  if (!BuBaseDist || !EditDist) return;
  // Bit 8 of the first option word goes in as a yes/no flag: a word of 12 gives true, a word of 7
  // false. The text itself is left alone; only the button reacts.
  BuBaseDist->setEnabled(
      editor::DistanceAllowed(plat::Cp1250FromQString(EditDist->text()), (store::OptionWords[0] & 8) != 0));
}

void TFEditor::Button15Click() {
  if (!Paint.Selected || !store::HasCurveGeometry(Paint.Selected)) return;
  BuDistanceClick();
  // Replaces the figure just measured, because BuBaseDistClick reads its target from this field.
  // The measurement still had to run first for the path record. EditDist needs no test here, as
  // Button15 is built together with it.
  EditDist->setText("0");
  BuBaseDistClick();
}

void TFEditor::mmLiniaClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  const int binding = editor::AuxiliaryBinding(Paint.Selected);
  // At -2 the submenu is greyed and its ticks are cleared. At -1 it stays open to the user, with
  // the "remove" row ticked.
  mmKrzywaPomocnicza->setEnabled(binding != -2);
  for (QAction* a : KrzywaPomocniczaItems)
    a->setChecked(binding != -2 && a->property("Tag").toInt() == binding);
}

void TFEditor::mmKrzywaPomocniczaClick(QAction* item) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  // A missing item becomes -2, a value that stands in no row of kBindingItems.
  const int tag = item ? item->property("Tag").toInt() : -2;
  if (!editor::SetAuxiliaryBinding(Paint.Selected, tag)) return;
  for (QAction* a : KrzywaPomocniczaItems) a->setChecked(a == item);
}

// ---- checks ----

void TFEditor::Button20Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  // Walks from the selected point to its name record and on to the base record. A missing step
  // leaves B null, and the IsCurveParams test is the one gate behind the three lookups.
  VsfRecord* P = Paint.SelectedPoint;
  VsfRecord* N = P ? store::NameRecordOf(P) : nullptr;
  VsfRecord* B = N ? store::BaseRecordOf(N) : nullptr;
  if (!store::IsCurveParams(B)) return;
  // The low bit of baseLink picks the curve end to measure from: points[3] when set, points[0]
  // when clear. The same k later selects that end's length field and sign bit, so the three
  // choices must stay in step.
  const int k = (N->baseLink & 1) ? 3 : 0;
  const StorePoint& E = B->points[k];
  // The heading from the end E towards points[1] becomes the x axis of a local frame in which the
  // transition curve is compared with the point.
  const double phi = std::atan2(store::Dy(B->points[1], E), store::Dx(B->points[1], E));
  const StorePoint& at = P->points[1];
  const double dx = store::Dx(at, E), dy = store::Dy(at, E);
  const double cs = std::cos(phi), sn = std::sin(phi);
  // Splits the point's offset from E into a, along the heading, and e, across it and positive to
  // the right. For E = (0, 0), heading along +x and a point at (300, -20), the foot is (300, 0), a
  // = 300 and e = 20.
  const double a = dx * cs + dy * sn;
  const double fx = double(E.x) + a * cs, fy = double(E.y) + a * sn;
  const double e = (double(at.x) - fx) * sn - (double(at.y) - fy) * cs;
  // The point and its foot on the tangent are marked before the radius and length are tested, so
  // they appear even where there is no transition curve.
  DrawMarkerDot(editor::kMarkBlue, double(at.y), double(at.x));
  DrawMarkerDot(editor::kMarkRed, fy, fx);
  const double L = B->I32At(k == 0 ? 88 : 100);
  double R = N->offset;
  // The flag bit of the chosen end turns the curve to the other side by making R, and with it C,
  // negative.
  if (B->I32At(4) & (k == 0 ? 2 : 4)) R = -R;
  // A radius or length of 0 has no transition curve: the search would run on NaN.
  if (!(std::fabs(R) > 0) || !(std::fabs(L) > 0)) return;
  // The coefficient of the cubic parabola y = x^3 / (6RL). With R = 300 and L = 60 it is 1/108000,
  // so at x = 60 the curve has left the tangent by 216000/108000 = 2.
  const double C = 1 / (6 * R * L);
  if (!std::isfinite(C)) return;
  auto gap = [&](double m) { return std::hypot(a - m, e - C * m * m * m); };
  // Halves the range 0 to L by comparing the gaps at its two ends and pulling in the end that lies
  // farther off. For a nearly straight curve with a = 30, e = 0 and L = 100 the gaps are 30 and
  // 70, so hi drops to 50 with a gap of 20, then lo rises to 25.
  double lo = 0, hi = L, dl = gap(0), dh = gap(L), m = 0;
  for (int step = 0; step < 64; ++step) {
    m = (lo + hi) / 2;
    const double dm = gap(m);
    if (dh < dl)
      lo = m, dl = dm;
    else
      hi = m, dh = dm;
    // Turns the local point (m, Cm^3) back into world coordinates. The sideways part uses (sn,
    // -cs), the same right-hand direction as e; changing one sign without the other would mirror
    // the curve against the point.
    DrawMarkerDot(editor::kMarkYellow, double(E.y) + m * sn - C * m * m * m * cs,
                  double(E.x) + m * cs + C * m * m * m * sn);
    // Ends once both ends are about equally far from the point. The negated form also stops on
    // NaN, and the 64 steps bound the loop if the gaps do not meet.
    if (!(std::fabs(dh - dl) > 0.5)) break;
  }
  // The last midpoint, in black over the yellow trail of tries, is the result of the search.
  DrawMarkerDot(editor::kMarkBlack, double(E.y) + m * sn - C * m * m * m * cs,
                double(E.x) + m * cs + C * m * m * m * sn);
}

void TFEditor::Button22Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* sel = Paint.Selected;
  if (!sel) return;
  VsfRecord* pole = Paint.SelectedPoint;
  if (store::IsPole(pole)) {
    if (VsfRecord* N = store::NameRecordOf(pole)) {
      // The division by 8192 turns store units into metres: a difference of 12288 is shown as
      // 1.500. It is positive when the pole's point is above the segment.
      const double h = (double(pole->points[1].z) - store::HeightOnSegmentAt(N, pole->points[1])) / 8192;
      setWindowTitle(QString::number(h, 'f', 3));
      // The repaint has to stay ahead of the marks below, which would otherwise be painted over.
      DrawMap();
    }
  }
  if (!store::HasCurveGeometry(sel)) return;
  VsfRecord* G = store::NameRecordOf(sel);
  // Both ends start from the segment's own name record. If that is a level line it serves for
  // both; otherwise the neighbours' records take its place.
  VsfRecord* g1 = G;
  VsfRecord* g2 = G;
  if (!store::IsLevelLine(G)) {
    VsfRecord* n1 = store::NeighbourAtStart(sel);
    VsfRecord* n2 = store::NeighbourAtEnd(sel);
    if (VsfRecord* x = n1 ? store::NameRecordOf(n1) : nullptr) g1 = x;
    if (VsfRecord* x = n2 ? store::NameRecordOf(n2) : nullptr) g2 = x;
  }
  // A missing neighbour leaves G, which is known not to be a level line, so the check needs a line
  // at both ends before it draws a mark.
  if (!store::IsLevelLine(g1) || !store::IsLevelLine(g2)) return;
  const int32_t c1 = store::ChainageAtPoint(g1, sel->points[store::kEnd1]);
  const int32_t c2 = store::ChainageAtPoint(g2, sel->points[store::kEnd2]);
  auto mark = [this](VsfRecord* g, int32_t c, const StorePoint& end, uint32_t colour) {
    // A negative chainage is treated as "no projection found", and that end goes unmarked while
    // the other can still be drawn.
    if (c < 0) return;
    StorePoint p{};
    double heading = 0;
    // Goes from chainage back to a point on the line, so the mark joins the segment's end to where
    // it projects. A long line means the end lies far from its gradeline.
    if (!store::PointAtChainage(g, c, p, heading)) return;
    DrawMarkerLine(colour, double(end.y), double(end.x), double(p.y), double(p.x));
    DrawMarkerDot(colour, double(p.y), double(p.x));
  };
  mark(g1, c1, sel->points[store::kEnd1], editor::kMarkYellow);
  mark(g2, c2, sel->points[store::kEnd2], editor::kMarkCyan);
}
