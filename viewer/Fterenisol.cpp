// TFTeren's isolated sections, group marking, memory point, keys, wheel and scroll bar: the tabs
// "Izolow." and "Grupy", "M:=P" and "P:=M" on the tab "Punkty", the items of the menus
// "Operacje" and "Grupa". The work is done by Terenisol.h and Terenmark.h.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <string>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "scenery/Trackjoin.h"
#include "shell/Language.h"
#include "viewer/Fteren.h"
#include "viewer/Terenisol.h"
#include "viewer/Terenmark.h"
#include "viewer/Terenpick.h"
#include "viewer/Topolog.h"

namespace {

// Connects the isolation list, the marking modes, the remembered point, the keys, the wheel and
// the vertical scroll bar to the viewer functions that change the scenery. BuildIsolTab makes the
// controls and their connections, and needs the page control, the "Punkty" tab and the scroll bar
// to exist already. The handlers share View: they write its mark mode, group display, memory point
// or centre, then usually call DrawView so that the change shows. Picks pass through
// viewer::ViewerSelection, and the enabled state of BuSet tells both the button and the '-' key
// whether a remembered point may be put down.
QString IsolText(std::string_view text) { return plat::QStringFromCp1250(text); }

// The rows of "Rodzaj zaznaczania", in the order of viewer::markmode.
constexpr std::string_view kMarkRows[] = {"Zwykłe"_cp, "Ograniczenie rozlania", "Grupa rozlewna",
                                          "Punkt obrotu", "Ciągu torów prostych"_cp, "Ścieżka (ciągłość)"_cp};

// The window sees every key before the control that has the focus (its key preview): the first
// receiver of a key press inside the window is asked, and a consumed key goes no further.
class KeyPreview : public QObject {
 public:
  // The window is the QObject parent, so the filter is deleted with it and does not outlive
  // window_.
  explicit KeyPreview(TFTeren* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    // Installed on the application, this filter meets every event of every object, so the cheap
    // type test comes first.
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    // Keys typed in dialogs and other top-level windows are left alone, as are events aimed at
    // objects that are not widgets.
    if (!widget || widget->window() != window_) return false;
    // A key not taken by its control travels up to the parents: only its first receiver counts.
    QWidget* first = QApplication::focusWidget();
    // With the focus nowhere in this window, the window itself counts as the first receiver, so
    // the shortcuts still work.
    if (!first || first->window() != window_) first = window_;
    if (widget != first) return false;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Arrows, Shift and the like carry no text. The length test drops them and also guards
    // front(), which needs a non-empty string. The answer of FormKeyPress decides whether the
    // control still gets the key.
    return text.size() == 1 && window_->FormKeyPress(text.front());
  }

 private:
  TFTeren* window_;
};

// The wheel over the map goes to the window's handler.
class WheelOnMap : public QObject {
 public:
  explicit WheelOnMap(TFTeren* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The filter sits on the map widget, so the position is in that widget's pixels, as the zoom
    // arithmetic in FormMouseWheel expects.
    const QPoint at = wheel->position().toPoint();
    window_->FormMouseWheel(wheel->modifiers(), wheel->buttons(), wheel->angleDelta().y(), at.x(), at.y());
    return true;
  }

 private:
  TFTeren* window_;
};

}  // namespace

// Call it once per window: a second run would append six more buttons to RaGrMarkItems, whose
// index is the mark mode, and put a second key filter on the application.
void TFTeren::BuildIsolTab() {
  // Tab "Izolow.": the sections in view, and the name the group tools give.
  TaShIzol = new QWidget();
  TaShIzol->setObjectName("TaShIzol");
  // addTab takes over the page, which is why it was made without a parent.
  PageControl1->addTab(TaShIzol, IsolText("Izolow."));
  auto* isol = new QVBoxLayout(TaShIzol);
  ChLiBoIsol = new QListWidget(TaShIzol);
  ChLiBoIsol->setObjectName("ChLiBoIsol");
  isol->addWidget(ChLiBoIsol, 1);
  BuIsolFind = new QPushButton(IsolText("Wyszukaj"), TaShIzol);
  BuIsolFind->setObjectName("BuIsolFind");
  SetHint(BuIsolFind, "Wypisuje odcinki izolowane torów widocznych na mapie."_cp);
  isol->addWidget(BuIsolFind);
  auto* name = new QHBoxLayout();
  auto* nameLabel = new QLabel(IsolText("Nazwa"), TaShIzol);
  nameLabel->setObjectName("LabelIzolName");
  EdIzolName = new QLineEdit(TaShIzol);
  EdIzolName->setObjectName("EdIzolName");
  name->addWidget(nameLabel);
  name->addWidget(EdIzolName);
  isol->addLayout(name);
  connect(BuIsolFind, &QPushButton::clicked, this, [this] { BuIsolFindClick(); });
  connect(ChLiBoIsol, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // BuIsolFindClick holds this flag while it makes the rows, so that filling the list cannot
    // mark tracks.
    if (IsolListFilling) return;
    // ChLiBoIsolClick reads the current row, and ticking a box need not make its row current, so
    // that is done first.
    ChLiBoIsol->setCurrentItem(item);
    ChLiBoIsolClick();
  });
  // A click on the name leaves the tick as it was, so the state the row already has is applied
  // again: an unticked row passes false to MarkIsolation.
  connect(ChLiBoIsol, &QListWidget::itemClicked, this, [this] { ChLiBoIsolClick(); });

  // Tab "Grupy": how a click marks, and the marks cleared.
  TaShGrupy = new QWidget();
  TaShGrupy->setObjectName("TaShGrupy");
  PageControl1->addTab(TaShGrupy, IsolText("Grupy"));
  auto* groups = new QVBoxLayout(TaShGrupy);
  RaGrMark = new QGroupBox(IsolText("Rodzaj zaznaczania"), TaShGrupy);
  RaGrMark->setObjectName("RaGrMark");
  auto* rows = new QVBoxLayout(RaGrMark);
  // The position of a row is its mark mode, as RaGrMarkClick stores the index: the fourth row,
  // "Punkt obrotu", gives mode 3. Reordering kMarkRows alone would change what each button does.
  for (size_t i = 0; i < std::size(kMarkRows); ++i) {
    auto* r = new QRadioButton(IsolText(kMarkRows[i]), RaGrMark);
    r->setObjectName(QString("RaGrMark%1").arg(i));
    rows->addWidget(r);
    // clicked comes only from the user, not from setChecked. Code that checks a row itself, as
    // BuNoGroupClick does, must therefore set View.MarkMode too.
    connect(r, &QRadioButton::clicked, this, [this] { RaGrMarkClick(); });
    RaGrMarkItems.push_back(r);
  }
  RaGrMarkItems[0]->setChecked(true);
  groups->addWidget(RaGrMark);
  BuNoGroup = new QPushButton(IsolText("Skasuj informacje o grupach"), TaShGrupy);
  BuNoGroup->setObjectName("BuNoGroup");
  groups->addWidget(BuNoGroup);
  groups->addStretch();
  connect(BuNoGroup, &QPushButton::clicked, this, [this] { BuNoGroupClick(); });

  // "M:=P" and "P:=M" beside the handle rows of "Punkty".
  auto* memory = new QHBoxLayout();
  BuMem = new QPushButton("M:=P", TabSheetPunkty);
  BuMem->setObjectName("BuMem");
  BuSet = new QPushButton("P:=M", TabSheetPunkty);
  BuSet->setObjectName("BuSet");
  // Nothing is remembered yet; BuMemClick enables the button.
  BuSet->setEnabled(false);
  memory->addWidget(BuMem);
  memory->addWidget(BuSet);
  ChBoAutoSzycie = new QCheckBox(IsolText("Automatyczne szycie trójkątów"_cp), TabSheetPunkty);
  ChBoAutoSzycie->setObjectName("ChBoAutoSzycie");
  ChBoAutoSzycie->setToolTip(IsolText(
      "Kliknięty trójkąt dostaje zapamiętany punkt (M:=P) w najbliższym wierzchołku, jeśli leży bliżej niż 20 m."_cp));
  memory->addWidget(ChBoAutoSzycie);
  if (auto* points = qobject_cast<QVBoxLayout*>(TabSheetPunkty->layout()))
    points->insertLayout(points->indexOf(BuPointSet) + 1, memory);
  connect(BuMem, &QPushButton::clicked, this, [this] { BuMemClick(); });
  connect(BuSet, &QPushButton::clicked, this, [this] { BuSetClick(); });

  mmOperacje = SharedMenu(menuBar(), "mmOperacje", "Operacje");
  RozjazdowIzolacja1 = mmOperacje->addAction(IsolText("Zrób odcinki izolowane przy rozjazdach"_cp));
  RozjazdowIzolacja1->setObjectName("RozjazdowIzolacja1");
  connect(RozjazdowIzolacja1, &QAction::triggered, this, [this] { RozjazdowIzolacja1Click(); });
  mmGrupa = SharedMenu(menuBar(), "mmGrupa", "Grupa");
  mmgSkasuj = mmGrupa->addAction(IsolText("Skasuj informacje o grupach"));
  mmgSkasuj->setObjectName("mmgSkasuj");
  connect(mmgSkasuj, &QAction::triggered, this, [this] { BuNoGroupClick(); });

  // The filter goes on the application because a key press is sent to the focused control first; a
  // filter on the window would miss the keys that control consumes.
  qApp->installEventFilter(new KeyPreview(this));
  // The map's widget is Fteren.cpp's own class: found as the widget it is.
  if (QWidget* map = findChild<QWidget*>("Image1")) map->installEventFilter(new WheelOnMap(this));
  connect(ScrollBarV, &QScrollBar::valueChanged, this, [this](int position) { ScrollBarVChange(position); });
}

// ---- isolated sections ----

void TFTeren::BuIsolFindClick() {
  // Cleared before the scenery test, so that without a scenery no old names stay in the list.
  ChLiBoIsol->clear();
  if (!CurrentScenery) return;
  IsolListFilling = true;
  for (const std::string& name : viewer::IsolationsInView(*CurrentScenery, View)) {
    auto* item = new QListWidgetItem(IsolText(name));
    // The name as the tracks hold it, whatever the list shows.
    item->setData(Qt::UserRole, QByteArray(name.data(), qsizetype(name.size())));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    ChLiBoIsol->addItem(item);
  }
  IsolListFilling = false;
}

void TFTeren::ChLiBoIsolClick() {
  QListWidgetItem* item = ChLiBoIsol->currentItem();
  if (!item || !CurrentScenery) return;
  const QByteArray name = item->data(Qt::UserRole).toByteArray();
  viewer::MarkIsolation(*CurrentScenery, std::string_view(name.constData(), size_t(name.size())),
                        item->checkState() == Qt::Checked);
  // Group display is switched on here, so that the marks just made are not left hidden.
  View.ShowGroups = true;
  DrawView(true);
}

void TFTeren::RozjazdowIzolacja1Click() {
  SymScenery* scenery = CurrentScenery;
  if (!scenery || !scenery->HasLists()) return;
  const SymList* tracks = scenery->List(symtype::Track);
  if (!tracks) return;
  SymTopologia list;
  // One list is loaded, handed to MakeSwitchIsolations and then saved, so these steps must keep
  // their order.
  list.LoadIsolationMap();
  const viewer::IsolationCounts counts = viewer::MakeSwitchIsolations(TracksOf(*tracks), list);
  View.ShowGroups = true;
  DrawView(true);
  setWindowTitle(IsolText(viewer::IsolationCaption(counts)));
  std::string error;
  // The tracks are already changed and drawn by now. A failed save is only reported; the sections
  // made in the scenery stay.
  if (!list.SaveIsolationMap(&error))
    plat::ShowMessage("Nie zapisano listy izolacji "_cp.data() + std::string(kIsolationFile) + ": " + error, "Varnolet",
                      plat::AskIcon::Error);
}

// ---- marking ----

void TFTeren::RaGrMarkClick() {
  // This sets the mode for the next marking only: marks already made stay, and nothing is redrawn.
  for (size_t i = 0; i < RaGrMarkItems.size(); ++i)
    if (RaGrMarkItems[i]->isChecked()) View.MarkMode = int32_t(i);
}

void TFTeren::ApplyMarking() {
  // Only tracks carry group marks and links: a triangle node or a sound picked on its layer is
  // not walked.
  auto* track = dynamic_cast<SymTrack*>(viewer::SelectedTrack);
  // The cast also gives null when nothing is selected. In the plain mode a click selects without
  // marking.
  if (!track || View.MarkMode == viewer::markmode::Plain) return;
  const viewer::MarkOutcome out = viewer::MarkTracks(*track, View.MarkMode, RunEndA, RunEndB);
  // Done after MarkTracks, which still works on the selected track.
  if (out.deselect) viewer::ViewerSelection.Set(viewer::Held::Track, nullptr, CurrentScenery);
  // A checked ChBoAngle locks the direction, so the angle of the run found is then not taken over.
  if (out.runKnown && !ChBoAngle->isChecked()) {
    DirectionAngle = out.runAngle;
    EdSetAngle->setText(IsolText(viewer::DirectionText(DirectionAngle)));
  }
}

void TFTeren::BuNoGroupClick() {
  // Only the clearing needs a scenery; the mode and the display are reset without one as well.
  if (CurrentScenery) viewer::ClearGroups(*CurrentScenery);
  View.MarkMode = viewer::markmode::Plain;
  View.ShowGroups = false;
  RaGrMarkItems[0]->setChecked(true);
  DrawView(true);
}

// ---- the memory point ----

void TFTeren::BuMemClick() {
  // The point mode is the row plus one: key '2' checks row 3, which is passed on as mode 4.
  // BuSetClick counts the same way, so a point is taken and put by one numbering.
  const viewer::MemoryTake take = viewer::TakeMemoryPoint(View.ActiveLayer, PointSetRow() + 1, viewer::SelectedTrack,
                                                          viewer::SelectedWire, viewer::SelectedItem);
  if (!take.reached) return;
  viewer::ViewerSelection.Set(viewer::Held::Memory, take.entry, CurrentScenery);
  // An entry can be reached without giving a point. The earlier MemoryPoint then stays, and the
  // hint below shows that one.
  if (take.taken) View.MemoryPoint = take.point;
  BuMem->setToolTip(IsolText(viewer::MemoryHint(View.MemoryPoint)));
  BuSet->setEnabled(true);
}

void TFTeren::BuSetClick() {
  const int32_t mode = PointSetRow() + 1;
  // A local copy, so the value put down stays the same whatever the calls below do to View.
  const SymPoint memory = View.MemoryPoint;
  if (View.ActiveLayer == symtype::Triangles) {
    auto* node = dynamic_cast<SymTriangles*>(viewer::SelectedTrack);
    if (!node || !viewer::MemoryTrack) return;
    // On this layer the memory is kept and BuSet stays enabled, so the same point can be put on
    // one triangle after another.
    viewer::PutPointOnTriangle(*node, mode, memory);
  } else if (View.ActiveLayer == symtype::Traction) {
    if (auto* span = dynamic_cast<SymTraction*>(viewer::SelectedWire)) viewer::PutPointOnSpan(*span, mode, memory);
    // On this layer the memory serves once: the button goes off until the next "M:=P", though
    // View.MemoryPoint keeps its value.
    viewer::ViewerSelection.Set(viewer::Held::Memory, nullptr, CurrentScenery);
    BuSet->setEnabled(false);
  } else {
    auto* track = dynamic_cast<SymTrack*>(viewer::SelectedTrack);
    if (!track || !viewer::MemoryTrack) return;
    const viewer::EditOutcome out = viewer::PutPointOnTrack(*track, mode, memory);
    if (!out.refusal.empty()) {
      // Nothing stored: the point stays remembered for another try.
      Refused(out.refusal);
      return;
    }
    viewer::ViewerSelection.Set(viewer::Held::Memory, nullptr, CurrentScenery);
    BuSet->setEnabled(false);
    // Bu27138Click runs only for a switch whose points really changed, and before the redraw at
    // the end.
    if (out.changed && track->IsSwitch()) Bu27138Click();
  }
  DrawView(true);
}

// ---- keys, wheel and scroll bar ----

bool TFTeren::FormKeyPress(QChar key) {
  // Typing into an edit is typing, whatever the key.
  if (qobject_cast<QLineEdit*>(QApplication::focusWidget())) return false;
  // Returns true even when the row does not exist, so the digits 1 to 4 are always consumed here.
  auto row = [this](size_t i) {
    if (i < RaGrPointSetItems.size()) RaGrPointSetItems[i]->setChecked(true);
    return true;
  };
  switch (key.unicode()) {
    case '+':
      BuMemClick();
      return true;
    case '-':
      // The key skips the button, so it has to test the enabled state itself. The key is consumed
      // either way.
      if (BuSet->isEnabled()) BuSetClick();
      return true;
    case '1':
      return row(0);  // Point1
    case '2':
      return row(3);  // Point2
    case '3':
      return row(4);  // Point3
    case '4':
      return row(7);  // Point4
    case 'G':
    case 'g':
      // The capital letter sets the flag and the small one clears it, so one forced download does
      // not carry over to the next 'g'.
      ForceTileDownload = key == QChar('G');
      BuGeoportalClick();
      return true;
    case 'm':
      // Returning false lets the focused control have the 'm' as well, unlike the other shortcuts.
      if (PointSetRow() >= 0) BuPointSetClick();
      return false;
    default:
      return false;
  }
}

void TFTeren::FormMouseWheel(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int wheelDelta, int x, int y) {
  // Widened to 64 bits before the shift, so a large ZoomShift cannot overflow an int. With
  // PanStep256 set and ZoomShift 4 the step is 256 * 16 = 4096 units.
  const double step = double(int64_t(View.PanStep256 ? 256 : 250) << View.ZoomShift);
  // Tested before Shift, so Ctrl and Shift together pan vertically. A usual notch of 120 moves the
  // centre by 120 * 0.002 = 0.24 of a step, about 983 units for a step of 4096.
  if ((shift & Qt::ControlModifier) || (buttons & Qt::LeftButton)) {
    View.ViewCentreY = viewer::TruncUnits(View.ViewCentreY - wheelDelta * 0.002 * step);
    DrawView(true);
    return;
  }
  if ((shift & Qt::ShiftModifier) || (buttons & Qt::MiddleButton)) {
    View.ViewCentreX = viewer::TruncUnits(View.ViewCentreX - wheelDelta * 0.002 * step);
    DrawView(true);
    return;
  }
  MouseX = x;
  MouseY = y;
  // The map point under the pointer stays under it through the change of zoom.
  const double pu = View.ViewCentreX + double(View.UnitsPerPixel) * (x - View.HalfWidth);
  const double pv = View.ViewCentreY + double(View.UnitsPerPixel) * (y - View.HalfHeight);
  const int row = LiBoZoom->currentRow();
  int next = row;
  // At either end of the list the row stays, and the centre with it.
  if (wheelDelta > 0 && row < LiBoZoom->count() - 1) ++next;
  if (wheelDelta < 0 && row > 0) --next;
  if (next != row) {
    LiBoZoom->setCurrentRow(next);
    // Called by hand so that the new row takes effect now: the two lines below need the new
    // UnitsPerPixel.
    LiBoZoomClick();
    View.ViewCentreX = viewer::TruncUnits(pu - double(View.UnitsPerPixel) * (x - View.HalfWidth));
    View.ViewCentreY = viewer::TruncUnits(pv - double(View.UnitsPerPixel) * (y - View.HalfHeight));
  }
  DrawView(true);
}

void TFTeren::ScrollBarVChange(int position) {
  // The flag marks a move of the bar made by the program; acting on it would feed the view's own
  // position back into it.
  if (View.ScrollUpdating) return;
  // One step of the bar is 1024 map units, so position 3 puts the centre at 3072.
  View.ViewCentreY = viewer::TruncUnits(double(position) * 1024);
  DrawView(false);
}
