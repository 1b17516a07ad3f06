// The editor window's files, map tiles and mouse: the handlers call the plain classes of
// Edfiles, Tiles and Picking and show what they answer.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/Files.h"
#include "common/Mapy.h"
#include "editor/Crosstemplates.h"
#include "editor/Feditor.h"
#include "editor/Layers.h"
#include "editor/Picking.h"
#include "editor/Storeside.h"
#include "gis/Srtmtools.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Storelist.h"
#include "shell/Unsavedwork.h"
#include "shell/Webservice.h"
#include "store/Cell.h"
#include "store/Editing.h"
#include "store/Linkcopy.h"
#include "store/Storewide.h"
#include "store/Terrain.h"

namespace {

// Texts and file names in this window are Windows-1250 bytes; they pass through here on the way
// into a widget, and plat::Cp1250FromQString takes them back. Mixing the two forms up would spoil
// the Polish letters.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

// Folds the keys held and the buttons down into one set of editor::ss bits, so that the mouse
// handlers test plain flags and need no Qt types. Shift with the left button, for example, gives
// ssShift | ssLeft.
uint32_t ShiftOf(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons) {
  uint32_t s = 0;
  if (keys & Qt::ShiftModifier) s |= editor::ssShift;
  if (keys & Qt::AltModifier) s |= editor::ssAlt;
  if (keys & Qt::ControlModifier) s |= editor::ssCtrl;
  if (buttons & Qt::LeftButton) s |= editor::ssLeft;
  if (buttons & Qt::RightButton) s |= editor::ssRight;
  if (buttons & Qt::MiddleButton) s |= editor::ssMiddle;
  return s;
}

// The result line of the status bar. A long result (a damage notice, the records a repair left) is
// cut at the window's edge, and never widens the window: its whole text is its tool tip, wrapped,
// and a click shows it in a message.
class ResultLabel : public QLabel {
 public:
  explicit ResultLabel(QWidget* parent) : QLabel(parent) {
    // Ignored makes the layout disregard the label's size hint, which grows with the text. The
    // minimum width of 0 lets the label shrink below its text as well.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    setCursor(Qt::PointingHandCursor);
  }
  void Show(const QString& text) {
    setText(text);
    // Qt wraps a tool tip's words when it is rich text, hence the paragraph tags. The text is
    // escaped first, so that a "<" or "&" in a message shows as itself.
    setToolTip(text.isEmpty() ? QString() : "<p>" + text.toHtmlEscaped() + "</p>");
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !text().isEmpty())
      plat::ShowMessage(plat::Cp1250FromQString(text()), "Edytor scenerii"_cp);
  }
};

// Runs parallel to editor::kKeepDaysTags: the same index gives the caption here, the number of
// days stored in the settings and the entry in KeepItems. A change of order must be made in both
// tables.
const std::string_view kKeepItems[5] = {"Po tygodniu", "Po miesiącu"_cp, "Po kwartale", "Po roku", "Nigdy"};
// The row number is the marking mode: RaGrMarkClick stores it in MarkingMode, and Image1MouseUp
// tests rows 1 and 2 by number. Row 0 is the plain selection with no group work.
const std::string_view kMarkItems[5] = {"Zwykłe zaznaczanie"_cp, "Ograniczniki rozlania", "Rozlanie grupy",
                                        "Ścieżka (ciągłość odcinków)"_cp, "Ciągu odcinków prostych"_cp};
// Row 0 stands for no point, and choosing it disarms a waiting action. From row 1 on the captions
// name the points, and row 1 is P[0], so the row number is one more than the index for the first
// four.
const std::string_view kPointItems[6] = {"Żaden"_cp,      "Point1 - P[0]", "CVect1 - P[1]",
                                         "CVect2 - P[2]", "Point2 - P[3]", "Point4 - P[7]"};

}  // namespace

namespace {

// Tile orders go to the web-service client window on the default site; its modal window runs the
// transfer. The client takes names below the root, so the order names the tile in the GIS data
// folder as the settings give it.
class ClientTileOrders : public editor::MapTileClient {
 public:
  // The site is set before the client is fetched and given the order. Without a client window the
  // order counts as not accepted, and the answer is false.
  bool OrderMapTile(const editor::TileOrder& order, const std::string&) override {
    SetServerSite(true, "");
    WebServiceClient* client = WebClient();
    return client && client->OrderMapTile(order.eastM, order.northM, order.metres, order.pixels,
                                          GisDataFolder + order.file, order.layer);
  }
  void RunModal() override { ShowClientModal(); }
  std::string LastFailure() const override {
    const WebServiceClient* client = WebClient();
    return client ? client->LastDownloadFailure() : std::string();
  }
};

}  // namespace

// Keeps ClientTileOrders private to this source: the window sees just the MapTileClient interface,
// and the caller owns the object returned.
std::unique_ptr<editor::MapTileClient> TFEditor::MakeClientTileOrders() {
  return std::make_unique<ClientTileOrders>();
}

// ---- the map image's mouse ----

void TMapImage::mousePressEvent(QMouseEvent* event) {
  // The button that caused the event is or-ed in, so the press surely reports it along with those
  // already held.
  emit Pressed(int(event->position().x()), int(event->position().y()),
               ShiftOf(event->modifiers(), event->buttons() | event->button()));
}

void TMapImage::mouseMoveEvent(QMouseEvent* event) {
  // MouseMoved carries the position alone. Moved adds the keys and buttons, by which
  // Image1MouseMove tells a drag from a plain hover.
  emit MouseMoved(int(event->position().x()), int(event->position().y()));
  emit Moved(int(event->position().x()), int(event->position().y()),
             ShiftOf(event->modifiers(), event->buttons()));
}

// At a release Qt's buttons() no longer holds the button just let go. The handler can therefore
// rely on the keys in this set, but not on ssLeft for the click being finished.
void TMapImage::mouseReleaseEvent(QMouseEvent* event) {
  emit Released(int(event->position().x()), int(event->position().y()),
                ShiftOf(event->modifiers(), event->buttons()));
}

// ---- controls ----

void TFEditor::BuildFileControls() {
  // The file list on the "Wyświetlanie" page.
  QWidget* display = PageControl->widget(0);
  // Page 0 of PageControl must exist by now and have no layout yet, since a Qt widget takes just
  // one.
  auto* displayColumn = new QVBoxLayout(display);
  displayColumn->setContentsMargins(2, 2, 2, 2);
  LiBoTeren = new QListWidget(display);
  LiBoTeren->setObjectName("LiBoTeren");
  // With sorting on, addItem puts a name at its alphabetical place and not at the end. Rows
  // therefore shift when a file is added, and code that needs a row looks the name up.
  LiBoTeren->setSortingEnabled(true);
  LiBoTeren->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* refresh = new QAction(Q("Odśwież listę"_cp), LiBoTeren);
  connect(refresh, &QAction::triggered, this, [this] { FillFileList(); });
  auto* old = new QAction(Q("Stare wersje do vsfold"), LiBoTeren);
  connect(old, &QAction::triggered, this, [this] { OsiejStareClick(); });
  LiBoTeren->addAction(refresh);
  LiBoTeren->addAction(old);
  connect(LiBoTeren, &QListWidget::itemClicked, this, [this] { LiBoTerenClick(); });
  displayColumn->addWidget(LiBoTeren, 1);
  MaEdCellId = new QLineEdit(display);
  MaEdCellId->setObjectName("MaEdCellId");
  MaEdCellId->setMaxLength(3);
  LaRozmiar = new QLabel(display);
  LaRozmiar->setObjectName("LaRozmiar");
  displayColumn->addWidget(MaEdCellId);
  displayColumn->addWidget(LaRozmiar);
  // The list is refilled late: while another page is in front a stale list costs nothing, and the
  // folder is read when page 0 comes up. FillFileList clears the flag, so the next visit does not
  // read it again.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == 0 && FileListStale) FillFileList();
  });

  // The pages "Punkty" (readout and point setting) and "Grupy".
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName("TabSheet1");
  auto* points = new QVBoxLayout(TabSheet1);
  // Makes one read-only line and appends it to the page, so the order of the calls below is the
  // order on screen. Image1MouseMove fills the lines.
  auto edit = [&](const char* name) {
    auto* e = new QLineEdit(TabSheet1);
    e->setObjectName(name);
    e->setReadOnly(true);
    points->addWidget(e);
    return e;
  };
  EditWspX = edit("EditWspX");
  EditWspY = edit("EditWspY");
  EditWspZ = edit("EditWspZ");
  EdPUWG1992 = edit("EdPUWG1992");
  EditWspWGS = edit("EditWspWGS");
  ChBoWysTest = new QCheckBox(Q("Punkty liczenia wsyokości"_cp), TabSheet1);
  ChBoWysTest->setObjectName("ChBoWysTest");
  ChBoWysTest->setToolTip(
      Q("Kliknięcie na mapie rysuje żółte linie do punktów, z których liczona jest tam wysokość "
        "(punkty warstw 0x10 i 0x11)."_cp));
  points->addWidget(ChBoWysTest);
  auto* pointSet = new QGroupBox(TabSheet1);
  pointSet->setObjectName("RaGrPointSet");
  auto* pointColumn = new QVBoxLayout(pointSet);
  for (std::string_view caption : kPointItems) {
    auto* r = new QRadioButton(Q(caption), pointSet);
    // The vector's size before push_back is the new button's index, so the names run from
    // RaGrPointSet0 to RaGrPointSet5.
    r->setObjectName(QString("RaGrPointSet%1").arg(RaGrPointSet.size()));
    pointColumn->addWidget(r);
    RaGrPointSet.push_back(r);
    // toggled comes both from the button switched on and from the one switched off; the test of
    // "on" lets through just the first. It also fires when code ticks a button, unlike clicked.
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      // "Żaden" while an action waits disarms it.
      if (on && RaGrPointSet[0]->isChecked() && PendingAction > 0) {
        PendingAction = 0;
        BuPointSet->setEnabled(true);
      }
    });
  }
  // Ticking row 0 runs the handler above at once. PendingAction must still be 0 here, because the
  // handler's branch uses BuPointSet, which is created a few lines below.
  RaGrPointSet[0]->setChecked(true);
  points->addWidget(pointSet);
  BuPointSet = new QPushButton(Q("Ustaw wybrany punkt  na mapie"), TabSheet1);
  BuPointSet->setObjectName("BuPointSet");
  connect(BuPointSet, &QPushButton::clicked, this, [this] { BuPointSetClick(); });
  points->addWidget(BuPointSet);
  points->addStretch();
  PageControl1->addTab(TabSheet1, Q("Punkty"));

  auto* groups = new QWidget(PageControl1);
  groups->setObjectName("TabShGrupy");
  auto* groupColumn = new QVBoxLayout(groups);
  auto* marks = new QGroupBox(Q("Rodzaj zaznaczania"), groups);
  marks->setObjectName("RaGrMark");
  auto* markColumn = new QVBoxLayout(marks);
  for (std::string_view caption : kMarkItems) {
    auto* r = new QRadioButton(Q(caption), marks);
    r->setObjectName(QString("RaGrMark%1").arg(RaGrMark.size()));
    markColumn->addWidget(r);
    RaGrMark.push_back(r);
    // This is clicked and not toggled on purpose of use: setChecked from code does not fire it.
    // Code that ticks row 0 therefore leaves MarkingMode as it is, and has to set it to 0 itself
    // where that is wanted, as BuNoGroupClick does.
    connect(r, &QRadioButton::clicked, this, [this] { RaGrMarkClick(); });
  }
  RaGrMark[0]->setChecked(true);
  groupColumn->addWidget(marks);
  auto* noGroup = new QPushButton(Q("Skasuj informacje o grupach"), groups);
  noGroup->setObjectName("BuNoGroup");
  connect(noGroup, &QPushButton::clicked, this, [this] { BuNoGroupClick(); });
  groupColumn->addWidget(noGroup);
  groupColumn->addStretch();
  PageControl1->addTab(groups, Q("Grupy"));
  PageControl1->setFixedWidth(210);
  centralWidget()->layout()->addWidget(PageControl1);

  // Menus.
  QMenu* file =
      menuBar()->actions().isEmpty() ? menuBar()->addMenu(Q("Plik")) : menuBar()->actions()[0]->menu();
  // Remembered before anything is inserted. Each insertion below goes right in front of this
  // action, so the new entries stand at the top of the menu in the order of the calls, with the
  // separator last. With an empty menu it is null, and Qt then appends.
  QAction* first = file->actions().isEmpty() ? nullptr : file->actions()[0];
  auto* save = new QAction(Q("Zapisz zmiany"), file);
  connect(save, &QAction::triggered, this, [this] { BuSaveClick(); });
  auto* parallel = new QAction(Q("Zapisuj rownolegle do pliku ..."), file);
  connect(parallel, &QAction::triggered, this, [this] { ZapisRownolegly1Click(); });
  auto* keep = new QMenu(Q("Usuwaj kopie robocze ..."), file);
  for (int i = 0; i < 5; ++i) {
    QAction* a = keep->addAction(Q(kKeepItems[i]));
    a->setCheckable(true);
    a->setProperty("Tag", editor::kKeepDaysTags[i]);
    connect(a, &QAction::triggered, this, [this, i] { UsuwajKopieRoboczePoClick(i); });
    KeepItems[size_t(i)] = a;
  }
  auto* workTime = new QAction(Q("Czas pracy do schowka"), file);
  connect(workTime, &QAction::triggered, this, [this] { mmpCzasClick(); });
  mmBuforowanieMap = new QAction(Q("Buforowanie map"), file);
  mmBuforowanieMap->setCheckable(true);
  mmBuforowanieMap->setEnabled(false);
  connect(mmBuforowanieMap, &QAction::triggered, this, [this] { mmBuforowanieMapClick(); });
  file->insertAction(first, save);
  file->insertAction(first, parallel);
  file->insertMenu(first, keep);
  file->insertAction(first, workTime);
  file->insertAction(first, mmBuforowanieMap);
  file->insertSeparator(first);

  QMenu* maps = MapsMenu();
  QMenu* sets = maps->addMenu(Q("4px/m"));
  // The entries are pushed in the order of kMapSources, so an entry's position in MapSourceItems
  // is its index in that table. InitMapSources relies on this when it ticks the entry whose
  // position equals TileSet.item.
  for (const editor::MapSource& source : editor::kMapSources) {
    QAction* a = sets->addAction(Q(source.folder));
    a->setCheckable(true);
    a->setProperty("Tag", source.tag);
    const int32_t tag = source.tag;
    connect(a, &QAction::triggered, this, [this, tag] { pl4000pxClick(tag); });
    MapSourceItems.push_back(a);
  }
  maps->addAction(Q("Pobierz kwadrat z Geoportalu [g]"), this, [this] { BuGeoportalClick(false); });

  QMenu* group = menuBar()->addMenu(Q("Grupa"));
  const std::string_view groupItems[3] = {"Zaznacz dłuższe niż 500m"_cp,
                                          "Odcinki przyklejone do tej kierunkowej"_cp,
                                          "Wszystkie zależne od tej kierunkowej"_cp};
  // The index goes to BuMarkLongClick as the kind of marking, so the order of the captions must
  // follow the cases of its switch.
  for (int i = 0; i < 3; ++i) {
    GroupItems[size_t(i)] = group->addAction(Q(groupItems[i]), this, [this, i] { BuMarkLongClick(i); });
  }
  QAction* clear = group->addAction(Q("Skasuj informacje o grupach"), this, [this] { BuNoGroupClick(); });
  clear->setShortcut(QKeySequence("Ctrl+G"));

  // The signals give the position first and the key set last, while the handlers take the set
  // first; the lambdas swap them. Both are plain numbers, so a wrong order could compile without
  // an error.
  connect(Image1, &TMapImage::Pressed, this, [this](int x, int y, uint32_t s) { Image1MouseDown(s, x, y); });
  connect(Image1, &TMapImage::Moved, this, [this](int x, int y, uint32_t s) { Image1MouseMove(s, x, y); });
  connect(Image1, &TMapImage::Released, this, [this](int x, int y, uint32_t s) { Image1MouseUp(s, x, y); });
}

// ---- files ----

void TFEditor::FillFileList() {
  std::string first;
  std::vector<std::string> names = editor::SceneryFileList(&first);
  // With no file name yet, the window takes the one SceneryFileList hands back, so that
  // SelectListedName below has something to look for.
  if (FileName.empty()) FileName = first;
  // The open file stays chosen, at the row of the list where it was shown: a store written meanwhile
  // shifts the other names, not the one under the pointer.
  QListWidgetItem* was = LiBoTeren->currentItem();
  // Row, name and scroll position are copied before clear(), which deletes the items: the pointer
  // "was" must not be used after it.
  const int oldRow = was ? LiBoTeren->row(was) : -1;
  const QString wasName = was ? was->text() : QString();
  const int oldTop = LiBoTeren->verticalScrollBar()->value();
  LiBoTeren->clear();
  for (const std::string& n : names) LiBoTeren->addItem(Q(n));
  FileListStale = StoreListStale = false;
  SelectListedName(FileName);
  const auto again = oldRow >= 0 ? LiBoTeren->findItems(wasName, Qt::MatchFixedString) : QList<QListWidgetItem*>();
  if (!again.isEmpty()) {
    // How far the remembered name slid: row 5 before and row 6 now gives 1, a name moved up gives
    // a negative number. The timer has the list as its context, so its call is dropped if the list
    // is destroyed first.
    const int moved = LiBoTeren->row(again.front()) - oldRow;
    // The list lays its rows out later; the scroll range is there by then.
    QTimer::singleShot(0, LiBoTeren, [list = LiBoTeren, oldTop, moved] {
      const bool perItem = list->verticalScrollMode() == QAbstractItemView::ScrollPerItem;
      const int rowHeight = list->count() ? std::max(1, list->visualItemRect(list->item(0)).height()) : 1;
      // Scrolls by as much as the name moved, in the unit of the scroll mode. With moved 1, a
      // position of 10 becomes 11 when scrolling by items; when scrolling by pixels with rows 18
      // high, 180 becomes 198. Qt clips a value outside the range.
      list->verticalScrollBar()->setValue(oldTop + moved * (perItem ? 1 : rowHeight));
    });
  }
}

void TFEditor::ShowResult(const std::string& line) {
  // The label is made at the first result, so LaResult stays null until then and ResultLine
  // answers with an empty text.
  if (!LaResult) {
    LaResult = new ResultLabel(statusBar());
    LaResult->setObjectName("LaResult");
    statusBar()->addWidget(LaResult, 1);
  }
  // A title that showed an earlier result (or a selection) gives way to the window's own.
  setWindowTitle(Q(FileName.empty() || !Store.Header() ? std::string("Edytor scenerii"_cp)
                                                        : "Czas pracy nad " + FileName + ": " + WorkTimeText()));
  // The cast holds because LaResult is created above as a ResultLabel. A plain QLabel put into
  // that field elsewhere would break it.
  static_cast<ResultLabel*>(LaResult)->Show(Q(line));
}

std::string TFEditor::ResultLine() const { return LaResult ? plat::Cp1250FromQString(LaResult->text()) : std::string(); }

bool TFEditor::StoreChanged() const {
  // The tests run in this order: without a header there is nothing to lose, and an equal
  // fingerprint ends the matter without StoreDiffersFromFile. A store whose fingerprint differs
  // still counts as unchanged when that comparison finds no difference from the file.
  return Store.Header() && editor::StoreFingerprint(Store) != SavedFingerprint && StoreDiffersFromFile();
}

// Puts the open store's changes into a work copy and notes the copy in the settings beside the
// name of the file it came from. Returns the copy's name, or an empty string when it could not be
// written; then neither the settings nor KeptFingerprint change.
std::string TFEditor::KeepDroppedWork() {
  const std::optional<std::string> copy = Files.WriteWorkCopy(Store);
  if (!copy) return {};
  editor::NoteDroppedWork(ProgramIni.get(), *copy, FileName);
  // Taken after the copy is written, because writing one may add a record to the store. A
  // fingerprint from before it would make WorkUnkept report the same work as still unkept.
  KeptFingerprint = editor::StoreFingerprint(Store);
  return *copy;
}

// True for changes that are neither saved nor in the work copy made by KeepDroppedWork. A further
// edit changes the fingerprint and so brings the question back.
bool TFEditor::WorkUnkept() const { return StoreChanged() && editor::StoreFingerprint(Store) != KeptFingerprint; }

namespace {

// Changes let go without a save go to a work copy; when none can be written (a full disk, a
// vsfdata that links out of the root) they are dropped only on a second question. False: the
// user keeps them, and the store stays open as it was.
bool KeptOrLetGo(TFEditor& w) {
  if (!w.KeepDroppedWork().empty()) return true;
  return plat::Ask(std::string("Nie udało się zapisać kopii roboczej. Porzucić zmiany pliku "_cp) + w.FileName + "?",
                   "Edytor scenerii"_cp, plat::AskButtons::OkCancel, plat::AskIcon::Warning) == plat::AskAnswer::Ok;
}

}  // namespace

// FEditor is read anew at each call and not captured here, so the source can be registered before
// the window exists and goes on working after it is gone.
void AddEditorUnsavedWork() {
  // The program's end keeps the editor's changes in a work copy: the question says where they go.
  launcher::AddUnsavedWorkSource(
      []() -> std::string {
        // An empty text says that the editor has nothing to ask about. The second function below
        // repeats the same test, then tries the work copy, and answers false when the user prefers
        // to keep the changes open.
        if (!FEditor || !FEditor->WorkUnkept()) return {};
        return "vsfdata\\" + FEditor->FileName +
               std::string(" (zmiany zostaną w kopii roboczej vsfdata\\$....VSF, którą edytor wskaże przy "
                           "następnym uruchomieniu)"_cp);
      },
      [] { return !FEditor || !FEditor->WorkUnkept() || KeptOrLetGo(*FEditor); });
}

// Answers whether the caller may open another store over this one, and must be called before
// OpenScenery. "Tak" saves and then checks again, "Nie" puts the changes into a work copy, and any
// other answer gives false with the store left as it was.
bool TFEditor::MayReplaceStore(const std::string& next) {
  if (!StoreChanged()) return true;
  const plat::AskAnswer answer =
      plat::Ask("Plik " + FileName + std::string(" ma niezapisane zmiany. Zapisać je przed otwarciem pliku "_cp) +
                    next + "?",
                "Edytor scenerii"_cp, plat::AskButtons::YesNoCancel, plat::AskIcon::Question);
  if (answer == plat::AskAnswer::Yes) {
    BuSaveClick();
    return !StoreChanged();  // a failed save said why and keeps the store open
  }
  if (answer != plat::AskAnswer::No) return false;
  return KeptOrLetGo(*this);
}

bool TFEditor::ShowStore(const std::string& name) {
  // A newer copy is offered before anything is opened or noted in the settings, and before a
  // hidden window is shown on the file it has open (the window made for this opened the file the
  // settings name): "Anuluj" leaves the open store, the list, the settings and the window as they
  // were. The showing then does not ask again.
  const bool hidden = !isVisible();
  if (hidden || Store.SlotCount() == 0 || !plat::EqualNoCase1250(FileName, name)) {
    const std::optional<std::string> target = ChooseVersion(name);
    if (!target) return false;
    // The test is made again with the chosen version, which may differ from the name asked for. If
    // "A.VSF" is requested, its newer "B.VSF" is chosen and "B.VSF" is already open, nothing is
    // loaded a second time.
    if (Store.SlotCount() == 0 || !plat::EqualNoCase1250(FileName, *target)) {
      if (!MayReplaceStore(*target)) return false;
      if (!OpenScenery(*target)) return false;
      FillFileList();
    }
    // Has to be set before show(): CheckNewerVersion compares this name with the open file, and
    // with a match it returns without a question.
    if (hidden) NewerOfferedFor = *target;
  }
  show();
  raise();
  activateWindow();
  return true;
}

void TFEditor::LiBoTerenClick() {
  FileListFlag = 0;
  QListWidgetItem* item = LiBoTeren->currentItem();
  if (!item) return;
  const std::string chosen = plat::Cp1250FromQString(item->text());
  // The click is compared with the file the settings name; FileName stands in when there are no
  // settings or no entry. With an empty store the same name may be clicked again to load it.
  const std::string last = ProgramIni ? ProgramIni->ReadString("VSFDATA", "VSFDATA", FileName) : FileName;
  if (Store.SlotCount() > 0 && plat::EqualNoCase1250(chosen, last)) return;
  // A newer copy of the chosen file is offered before anything is opened or noted in the
  // settings, so that "Anuluj" leaves the open store, the list and the settings as they were.
  const std::optional<std::string> target = ChooseVersion(chosen);
  // The order matters: the version is tested for a value before it is read, and MayReplaceStore
  // comes last because it may ask, save or write a copy. When one of them stops the opening, the
  // list goes back to the file that is still open.
  if (!target || (Store.SlotCount() > 0 && plat::EqualNoCase1250(*target, FileName)) ||
      !MayReplaceStore(*target)) {
    SelectListedName(FileName);
    return;
  }
  // The hint is carried over from one height readout to the next. It may refer to the store about
  // to be replaced, so it is dropped before the other file is opened.
  HeightHint = nullptr;
  // Read before OpenScenery, since opening another file may alter the box. The value is used at
  // the end, once the missing cell map has been downloaded.
  const bool cellsInUse = ChBoCell->isChecked();
  if (!OpenScenery(*target)) {
    // The list shows the store that stays open, not the file that was not taken.
    SelectListedName(FileName);
    return;
  }
  ErrorWalk = false;
  // The newer copy was taken instead of the row clicked. It may not be in the list yet, so it is
  // added before it is selected; SelectListedName does nothing for a name the list lacks.
  if (!plat::EqualNoCase1250(*target, chosen)) {
    if (LiBoTeren->findItems(Q(*target), Qt::MatchFixedString).isEmpty()) LiBoTeren->addItem(Q(*target));
    SelectListedName(*target);
  }
  if (Store.SlotCount() <= 1) return;
  InitMapSources();
  // The header's system names a cell map only when it is a plain name of eight characters.
  store::CurrentStoreScope scope;
  // CoordinateSystemName takes no store as an argument, so the global must point to this window's
  // store before the call.
  store::CurrentStore = &Store;
  const std::string system = editor::CellMapName(store::CoordinateSystemName());
  if (system.size() != 8) return;
  const std::string path = GisDataFolder + system + ".DEF";
  if (std::filesystem::exists(plat::Root().ResolveUser(path))) return;  // opening loaded it
  if (plat::Ask("Czy pobrać z serwera?"_cp, "Brak pliku " + path, plat::AskButtons::OkCancel,
                plat::AskIcon::Question) != plat::AskAnswer::Ok)
    return;
  std::string why;
  if (!DownloadGisData(system, &why))
    return ReportNotDone("Nie pobrano pakietu " + plat::LowerCase1250(system) + ".7z. " + why);
  // setChecked does not fire clicked, so the box's handler is called by hand to put the downloaded
  // cell map into use.
  if (cellsInUse) {
    ChBoCell->setChecked(true);
    ChBoCellClick();
  }
}

// Returns the name to open, or nothing when the user wants neither version. With no newer file the
// given name comes back without a question. Callers must treat the empty answer as a stop, and do
// so before they change anything.
std::optional<std::string> TFEditor::ChooseVersion(const std::string& name) {
  const std::string candidate = editor::NewerVersion(name);
  if (candidate.empty()) return name;
  // "Tak" takes the newer copy, "Nie" the file named, "Anuluj" neither.
  switch (plat::Ask(std::string("Wczytać nowszy "_cp) + candidate + " zamiast " + name + "?",
                    "Wykryto plik nowszy od wczytanego: " + candidate + "!", plat::AskButtons::YesNoCancel,
                    plat::AskIcon::Question)) {
    case plat::AskAnswer::Yes:
    case plat::AskAnswer::Ok:
      return candidate;
    case plat::AskAnswer::No:
      return name;
    default:
      return std::nullopt;
  }
}

void TFEditor::CheckNewerVersion(bool) {
  // (Asked already as this file was opened.)
  if (plat::EqualNoCase1250(std::exchange(NewerOfferedFor, std::string()), FileName)) return;
  const std::optional<std::string> chosen = ChooseVersion(FileName);
  // The same name means that no newer file was found or that the user declined it. Either way the
  // right file is already open.
  if (!chosen || plat::EqualNoCase1250(*chosen, FileName)) return;
  const std::string candidate = *chosen;
  if (!MayReplaceStore(candidate) || !OpenScenery(candidate)) return;
  if (LiBoTeren->findItems(Q(candidate), Qt::MatchFixedString).isEmpty()) LiBoTeren->addItem(Q(candidate));
  SelectListedName(candidate);
}

// MatchFixedString ignores case, so "a.vsf" finds "A.VSF". An unknown name leaves the selection
// alone. The list's signals are blocked meanwhile, because a selection made by code is not a
// choice of the user's.
void TFEditor::SelectListedName(const std::string& name) {
  const auto found = LiBoTeren->findItems(Q(name), Qt::MatchFixedString);
  if (found.isEmpty()) return;
  const QSignalBlocker quiet(LiBoTeren);
  LiBoTeren->setCurrentItem(found.front());
}

void TFEditor::ReportNotDone(const std::string& reason) {
  plat::ShowMessage(reason, "Nie wykonano", plat::AskIcon::Warning);
}

// An empty base writes konce.csv in the root; otherwise the file is base with ".csv" in the
// scenery folder. Returns an empty string on success and "name: reason" on failure, which
// Zapiszkonce1Click shows and BuSaveClick hands on to the saving as a callback.
std::string TFEditor::WriteTrackEnds(const std::string& base) {
  const std::string name =
      base.empty() ? std::string("konce.csv") : std::string(editor::kVsfFolder) + base + ".csv";
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  std::string error;
  if (editor::WriteTrackEndsFile(Store, plat::Root().ResolveUser(name), &error)) return {};
  return name + ": " + (error.empty() ? std::string("zapis nieudany") : error);
}

void TFEditor::Zapiszkonce1Click() {
  if (!Store.Header()) return;
  if (std::string failed = WriteTrackEnds(""); !failed.empty()) ReportNotDone(failed);
}

void TFEditor::Kodyorto1Click() {
  const int changed = editor::StampOrthoCode(Store, OrthoCode);
  setWindowTitle(Q("Wpisano kod " + std::to_string(OrthoCode) + " do linii: " + std::to_string(changed)));
}

void TFEditor::mmPorownajClick() {
  if (!Store.Header()) return;
  const std::string start = plat::Root().ResolveUser(std::string(editor::kVsfFolder) + FileName).string();
  std::string chosen;
  // When it is set, this function takes the place of the Qt dialog: it gets the starting path and
  // returns the chosen one. An empty path means that nothing was chosen.
  if (ChooseCompareFile)
    chosen = ChooseCompareFile(start);
  else
    chosen = plat::Cp1250FromQString(QFileDialog::getOpenFileName(this, QString(), Q(start), "VSF (*.vsf)"));
  std::error_code ec;
  // The error code keeps an unreadable path from throwing. A cancelled dialog, a folder or a
  // missing file ends the comparison here, with marks, colours and title untouched.
  if (chosen.empty() || !std::filesystem::is_regular_file(chosen, ec)) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  const editor::CompareCounts counts = editor::CompareWithFile(Store, chosen);
  if (!counts.compared) return;
  if (!RaGrMark.empty()) RaGrMark[0]->setChecked(true);
  // Cleared by hand, since ticking row 0 from code does not run RaGrMarkClick.
  MarkingMode = 0;
  SetColourMode(2, true);
  setWindowTitle(Q(std::string("Zmienionych odcinków: "_cp) + std::to_string(counts.changed) +
                   ", nowych: " + std::to_string(counts.added)));
}

void TFEditor::mmPlikClick() {
  // Opening the menu fills the list while it is still empty; after that DodajPlikListaClick has to
  // be called to pick up new files.
  if (DodajPlikLista && DodajPlikLista->actions().isEmpty()) DodajPlikListaClick();
}

void TFEditor::DodajPlikListaClick() {
  if (!DodajPlikLista) return;
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a folder that cannot be opened gives no entries and throws no exception,
  // so the menu simply gets nothing new.
  for (const auto& entry :
       std::filesystem::directory_iterator(plat::Root().ResolveUser(editor::kVsfFolder), ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string name = entry.path().filename().string();
    // Compares the last four characters in capitals, so "x.add" and "x.Add" both pass. The length
    // is tested first, because size() - 4 would wrap round for a shorter name.
    if (name.size() < 4 || plat::UpperCase1250(name.substr(name.size() - 4)) != ".ADD") continue;
    names.push_back(std::move(name));
  }
  // A directory is read in no promised order, so the names are sorted to give the menu a steady
  // one. Entries from an earlier call stay where they are and new ones are appended after them.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    bool listed = false;
    for (QAction* a : DodajPlikLista->actions())
      listed = listed || plat::Cp1250FromQString(a->text()) == name;
    if (!listed) DodajPlikLista->addAction(Q(name));
  }
}

void TFEditor::DodajPlikClick(QAction* item) {
  if (!item || !Store.Header()) return;
  std::string name = plat::Cp1250FromQString(item->text());
  // The menu lists names ending in ".add" of any case; the root resolver finds them in any case.
  if (name.size() < 4 || plat::UpperCase1250(name.substr(name.size() - 4)) != ".ADD") name += ".ADD";
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  editor::MergeCounts counts;
  const auto path = plat::Root().ResolveUser(std::string(editor::kVsfFolder) + name);
  std::error_code ec;
  // The file may have gone since the menu was filled; then nothing is merged, and the title still
  // reports the counts. The map is repainted just when records were added.
  if (std::filesystem::is_regular_file(path, ec)) counts = editor::MergeAddFile(Store, path);
  if (counts.added) DrawMap();
  setWindowTitle(Q(std::string("Dodano rekordów: "_cp) + std::to_string(counts.added) +
                   std::string(", pominięto: "_cp) + std::to_string(counts.skipped)));
}

void TFEditor::BuSaveClick() {
  if (!Store.Header()) return;
  // Set before SaveVersion runs, so that the saving can write the track ends through this window.
  // The callback returns an empty string when all went well.
  Files.WriteTrackEnds = [this](const std::string& base) { return WriteTrackEnds(base); };
  editor::SaveOutcome out = Files.SaveVersion(Store, FileName, ParallelFileName, &State.renamedObjects,
                                              View.ViewCentreX, View.ViewCentreY, View.ZoomShift);
  // After a failure the name, the fingerprint and the autosave timer stay as they were.
  // StoreChanged goes on reporting the work as unsaved, and MayReplaceStore, which tests it after
  // the save, then refuses to replace the store.
  if (!out.saved) {
    ReportNotDone(out.error);
    return;
  }
  // The saving decides the name, which may be a new version's. The settings, the list and the
  // title below all use this new name, so it has to be taken over first.
  FileName = out.fileName;
  SavedFingerprint = editor::StoreFingerprint(Store);
  if (ProgramIni) ProgramIni->WriteString("VSFDATA", "VSFDATA", FileName);
  if (LiBoTeren->findItems(Q(FileName), Qt::MatchFixedString).isEmpty()) LiBoTeren->addItem(Q(FileName));
  SelectListedName(FileName);
  setWindowTitle(Q("Plik " + FileName + std::string(" został zapisany, czas pracy: "_cp) + WorkTimeText()));
  // The work is in the file now, so no work copy is due. Warnings come last because they concern a
  // save that did succeed.
  TimerAutoSave->stop();
  if (!out.warnings.empty()) ReportNotDone(out.warnings);
}

void TFEditor::ZapisRownolegly1Click() {
  QString chosen =
      QFileDialog::getSaveFileName(this, Q("Zapisuj również jako..."_cp), Q(ParallelFileName), "*.VSF");
  ParallelFileName = plat::Cp1250FromQString(chosen);
  if (ProgramIni) ProgramIni->WriteString("VSFDATA", "vsfalso", ParallelFileName);
}

void TFEditor::TimerAutoSaveTimer() {
  // A copy that could not be written leaves the timer on: the next tick tries again. The copy
  // may add a statistics record: a store without changes before it has none after it.
  const bool unchanged = !StoreChanged();
  if (Files.WriteWorkCopy(Store)) {
    // Just a store that had no changes gets a new fingerprint here. Doing the same for a changed
    // one would make StoreChanged call its unsaved work saved.
    if (unchanged) SavedFingerprint = editor::StoreFingerprint(Store);
    TimerAutoSave->stop();
  }
  else
    TimerAutoSave->start();
}

void TFEditor::PurgeWorkCopies() {
  // The setting is read as text, and 30 is the default when there is no entry or no settings at
  // all. The purge answers with the row that fits the setting, and the loop ticks that row and
  // unticks the rest.
  const std::string keep = ProgramIni ? ProgramIni->ReadString("VSFDATA", "$keepdays", "30") : "30";
  editor::PurgeOutcome out = editor::PurgeWorkCopies(keep, Files.Now());
  for (int i = 0; i < 5; ++i) KeepItems[size_t(i)]->setChecked(i == out.item);
}

void TFEditor::UsuwajKopieRoboczePoClick(int item) {
  if (item < 0 || item > 4) return;
  // Stores the new period and deletes nothing now; the copies are judged by it when
  // PurgeWorkCopies runs.
  if (ProgramIni) ProgramIni->WriteInteger("VSFDATA", "$keepdays", editor::kKeepDaysTags[item]);
  // The five entries are separate checkable actions, and Qt flips the one clicked. The loop leaves
  // just the chosen one ticked, even when the entry already ticked was clicked and Qt has just
  // unticked it.
  for (int i = 0; i < 5; ++i) KeepItems[size_t(i)]->setChecked(i == item);
}

void TFEditor::TimerWorkTimeTimer() { WorkTime.Tick(Store.Header()); }

std::string TFEditor::WorkTimeText() const {
  return editor::WorkTimeText(Store.Header() ? Store.Header()->workTime.Get() : 0);
}

void TFEditor::mmpCzasClick() {
  const std::string caption = "Czas pracy nad " + FileName + ": " + WorkTimeText();
  setWindowTitle(Q(caption));
  if (QClipboard* clip = QApplication::clipboard()) clip->setText(Q(caption));
}

void TFEditor::OsiejStareClick() {
  ForceDirs(plat::Root().ResolveUser("vsfold"), true);
  plat::ShowMessage("Uruchomienie wkrótce"_cp, "Nie działa to jeszcze!"_cp);
}

// ---- tiles ----

void TFEditor::InitMapSources() {
  // Reads the tile settings once and spreads them from TileSet: the ortho code, the ticks in the
  // menu, the buffering entry and the client's tile mirror. Call it again after a change of
  // source, or these drift apart.
  TileSet = editor::InitMapSources(ProgramIni.get());
  OrthoCode = TileSet.orthoCode;
  for (size_t i = 0; i < MapSourceItems.size(); ++i) MapSourceItems[i]->setChecked(int(i) == TileSet.item);
  mmBuforowanieMap->setChecked(TileSet.buffered);
  if (WebServiceClient* client = WebClient()) client->SetTileMirror(TileSet.buffered);
}

void TFEditor::SelectMapSource(int32_t tag) {
  if (!editor::SelectMapSource(ProgramIni.get(), tag, TileSet)) return;
  OrthoCode = tag;
  // Choosing a source also switches the map on. setChecked does not fire clicked, so the handler
  // has to be called here.
  if (!ChBoMap->isChecked()) {
    ChBoMap->setChecked(true);
    ChBoMapClick(false);
  }
  InitMapSources();
  // The shift depends on the folder of the new source, so it is worked out after InitMapSources
  // has refreshed TileSet and before the map is drawn with it.
  editor::TileShiftFor(Store, TileSet.folder, View.TileShiftX, View.TileShiftY);
  DrawMap();
}

void TFEditor::pl4000pxClick(int32_t tag) {
  if (tag != 0) SelectMapSource(tag);
}

void TFEditor::mmBuforowanieMapClick() {
  // The two sources are taken by their position in kMapSources: row 9 with the entry ticked, row 0
  // without. Moving rows in that table changes what this entry selects.
  pl4000pxClick(mmBuforowanieMap->isChecked() ? editor::kMapSources[9].tag : editor::kMapSources[0].tag);
}

// Fetches the tile under the middle of the view. "forced" is true for a capital G and false for
// the menu entry and a small g; without it a tile that is already there is reported and not
// fetched again.
void TFEditor::BuGeoportalClick(bool forced) {
  if (!ChBoMap->isChecked()) {
    ChBoMap->setChecked(true);
    ChBoMapClick(true);
  }
  // TileUnderCentre takes DrawCentreX and DrawCentreY, so they are brought up to date first;
  // otherwise the order could name a tile from an earlier view.
  View.UpdateDrawCentre();
  auto order = editor::TileUnderCentre(View.ZoomShift, TileSet.folder, OriginEastMm, OriginNorthMm,
                                       View.DrawCentreX, View.DrawCentreY);
  if (!order)
    return ShowResult(std::string("Na tym przybliżeniu mapy nie ma kafla do pobrania z Geoportalu; przybliż "_cp) +
                      "albo oddal widok.");
  const std::string tile = GisDataFolder + order->file;
  const editor::TileDownloadResult got = editor::DownloadTile(*order, GisDataFolder, forced, TileClient);
  // A tile not fetched is told in the status line too: an earlier "Pobrano kafel" never stays there.
  auto notDone = [this](const std::string& why) {
    ShowResult(why);
    ReportNotDone(why);
  };
  switch (got.what) {
    case editor::TileDownload::NotThisZoom:
      return ShowResult(std::string("Na tym przybliżeniu mapy nie ma kafla do pobrania z Geoportalu."_cp));
    case editor::TileDownload::Present:
      return ShowResult("Kafel " + tile + " już jest; nic nie pobrano (Shift+G pobiera go ponownie)."_cp.data());
    case editor::TileDownload::Refused:
      return notDone("Nie pobrano kafla " + tile + ": klient serwera nie przyjął zamówienia."_cp.data());
    case editor::TileDownload::Failed: {
      // A tile that was there stays, and is not shown as new; the download can be asked again. The
      // transfer's cause tells what stayed where it does.
      const bool told = got.cause.find("pozostaje bez zmian") != std::string::npos;
      return notDone("Nie pobrano kafla " + tile + (got.previousKept && !told ? "; poprzedni pozostaje." : ".") +
                     (got.cause.empty() ? std::string() : " " + got.cause) +
                     " Shift+G pobiera go ponownie."_cp.data());
    }
    case editor::TileDownload::ErrorPicture:
      return notDone("Nie pobrano kafla " + tile + ": serwer przysłał obraz błędu, usunięty."_cp.data());
    case editor::TileDownload::Loaded:
      break;
  }
  // The picture on disk has just changed, so the tile is requested again before the repaint.
  if (CurrentMapy) CurrentMapy->GetTile(order->file, order->pixels, true);
  DrawMap();
  ShowResult("Pobrano kafel " + tile);
}

void TFEditor::keyPressEvent(QKeyEvent* event) {
  // FormKeyPress sees each single character first, and a key it accepts goes no further. What
  // neither it nor the test for G takes is passed on to the main window.
  if (event->text().size() == 1 && FormKeyPress(event->text()[0])) return;
  if (event->text() == "g" || event->text() == "G") {
    // The case of the letter carries the order: "g" fetches a missing tile and "G" fetches it
    // anew. The typed text is tested and not the Shift key, so Caps Lock has the same effect.
    BuGeoportalClick(event->text() == "G");
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// ---- the mouse ----

void TFEditor::Image1MouseDown(uint32_t, int x, int y) {
  // The press point stays put until the release, which compares it with the end point; the drag
  // point follows each move. DragState 0 means pressed but not yet moved, and Image1MouseMove
  // turns it into 1.
  PressX = DragX = x;
  PressY = DragY = y;
  DragState = 0;
}

void TFEditor::Image1MouseMove(uint32_t shift, int x, int y) {
  MouseX = x, MouseY = y;
  // The readout searches the store for heights at each mouse move, so it is worked out just while
  // the page that shows it is in front.
  if (PageControl1->currentWidget() == TabSheet1) {
    View.UpdateDrawCentre();
    int32_t wx, wy;
    View.ScreenToWorld(x, y, wx, wy);
    store::CurrentStoreScope scope;
    store::CurrentStore = &Store;
    editor::Readout r = editor::ReadoutAt(wx, wy, 8192, OriginEastM, OriginNorthM, &HeightHint);
    // Loaded SRTM heights are the terrain the readout shows.
    if (editor::CurrentSrtm) r.z = gis::SrtmHeightText(*editor::CurrentSrtm, wx, wy, OriginEastM, OriginNorthM);
    EditWspX->setText(Q(r.x));
    EditWspY->setText(Q(r.y));
    EdPUWG1992->setText(Q(r.square));
    EditWspZ->setText(Q(r.z));
    EditWspWGS->setText(Q(r.wgs));
  }
  // A negative DragState means that no drag may start, even with the left button down.
  if ((shift & editor::ssLeft) && DragState >= 0) {
    // Each step pans from the last point handled and not from the press point. A drag from 100
    // through 110 to 125 pans by 10 and then by 15; without the update of DragX and DragY the
    // first 10 would be counted twice.
    editor::DragPan(View, DragX, DragY, x, y);
    DragX = x, DragY = y;
    DragState = 1;
    DrawMap();
  }
}

void TFEditor::Image1MouseUp(uint32_t shift, int x, int y) {
  // A release that ends a drag just pans the last stretch and must not select anything. An ignored
  // one does nothing, and a click goes on below to a waiting action or to picking.
  switch (editor::ClassifyRelease(DragState, PressX, PressY, x, y)) {
    case editor::ReleaseKind::Ignored:
      return;
    case editor::ReleaseKind::DragEnd:
      editor::DragPan(View, DragX, DragY, x, y);
      DragX = x, DragY = y;
      DrawMap();
      return;
    case editor::ReleaseKind::Click:
      break;
  }
  View.UpdateDrawCentre();
  int32_t cx, cy;
  View.ScreenToWorld(x, y, cx, cy);
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;

  if (PendingAction > 0) {
    // The action is taken and disarmed before it is carried out. Each early return below, a
    // refused question included, therefore leaves no action waiting and the button enabled again.
    const int a = PendingAction;
    PendingAction = 0;
    BuPointSet->setEnabled(true);
    // Action 6 places the selected point object, 7 and above join or anchor the selected pole, and
    // the lower numbers move a point of the selected line.
    if (a == 6) {
      PlacePointObject(cx, cy);
      return;
    }
    if (a >= 7) {
      if (!Paint.SelectedPoint) return;
      auto replace = [] {
        return plat::Ask("Zastąpić?"_cp, "Słup jest już podłączony!"_cp, plat::AskButtons::OkCancel,
                         plat::AskIcon::Question) == plat::AskAnswer::Ok;
      };
      std::vector<store::LinkLeft> left;
      std::string refused;
      // A null record has two meanings: with a text in "refused" the reason is shown, without one
      // the click ends silently. Links that had to be left are reported even though the joining
      // succeeded.
      if (store::VsfRecord* t = editor::WireOrAnchor(Store, Paint.SelectedPoint, a, cx, cy, replace, &left, &refused)) {
        ShowPointObject(t);
        if (!left.empty())
          ShowResult(std::string(a == 8 ? "Zakotwiczono"_cp : "Połączono przewodem"_cp) + store::LinksLeftText(left));
        DrawMap();
      } else if (!refused.empty()) {
        ShowResult(refused);
      }
      return;
    }
    if (!Paint.Selected) return;
    store::VsfRecord* r = Paint.Selected;
    if (r->Layer() == 0x70) {
      // "Kierunkowa: ostrzegaj przed uszkodzeniem": a line without a base is asked about first.
      const int warn = store::OptionWords[0] & 0x10 ? editor::DirectionLineWarnings(r, a, cx, cy) : 0;
      auto confirmed = [](std::string_view text, std::string_view caption) {
        return plat::Ask(text, caption, plat::AskButtons::OkCancel, plat::AskIcon::Warning) ==
               plat::AskAnswer::Ok;
      };
      if ((warn & editor::dlwReverse) &&
          !confirmed("Na pewno odwrócić kierunkową?"_cp, "Linia kierunkowa zostanie odwrócona!"_cp))
        return;
      if ((warn & editor::dlwShorten) &&
          !confirmed("Na pewno skrócić kierunkową?"_cp, "Linia kierunkowa zostanie skrócona!"_cp))
        return;
      // Written after both questions, so a change the user turns down leaves the record as it was.
      r->SetU32At(4, uint32_t(OrthoCode));
      // "Kierunkowa: przeliczaj po przesunięciu": the lines built on it go along.
      if ((store::OptionWords[0] & 0x20) && a <= 4) {
        // Actions count the points from 1 and DragSegmentPoint from 0: action 1 moves point 0 and
        // action 4 moves point 3. Action 5 is outside this branch and goes to MoveSelectedPoint
        // below.
        store::DragSegmentPoint(r, a - 1, cx, cy);
        SetColourMode(editor::kColourModeGroups, true);
        return;
      }
    }
    if (editor::MoveSelectedPoint(r, a, cx, cy, [this](store::VsfRecord*) { BuSwitchFixClick(); }))
      ShowSelection(r);
    DrawMap();
    return;
  }

  ShowSelection(nullptr);
  // From this zoom on a click means a square of the cell map and not an object: a plain click
  // reads its code, and Ctrl assigns the code read last.
  if (View.ZoomShift >= 16) {
    CellClick(cx, cy, shift & editor::ssCtrl);
    DrawMap();
    ShowHeightPoints(cx, cy);
    return;
  }
  bool point = false;
  // Looks in the edited and the visible layers. The flag tells which selection the answer belongs
  // to, and it is tested first because it can be set while the record is null.
  store::VsfRecord* found = editor::PickNearest(Store, Paint.EditLayer, Paint.VisibleLayers, cx, cy, &point);
  if (point) {
    // A click that finds no object leaves none selected (and with it no line).
    Paint.SelectedPoint = found;
    ShowPointObject(found);
  } else if (found) {
    ShowSelection(found);
    store::VsfRecord* s = Paint.Selected;
    // One key acts per click, Ctrl before Alt before Shift: Ctrl marks the line with 2, Alt
    // removes its mark, Shift works on triangles. Where a mark changes, row 0 is ticked, so the
    // item found below is 0 and the same click starts no group work.
    if (shift & editor::ssCtrl) {
      if (store::RecordMark(s) != 2) {
        store::SetRecordMark(s, 2);
        RaGrMark[0]->setChecked(true);
        SetColourMode(2, false);
      }
    } else if (shift & editor::ssAlt) {
      if (store::RecordMark(s) != 0) {
        store::SetRecordMark(s, 0);
        RaGrMark[0]->setChecked(true);
      }
    } else if ((shift & editor::ssShift) && store::IsTriangle(s)) {
      // Flips one bit of the kind and keeps the rest: 0x21 becomes 0xA1, and a second click turns
      // it back.
      s->kind = uint16_t(s->kind.Get() ^ 0x80);
    }
    int item = 0;
    for (size_t i = 0; i < RaGrMark.size(); ++i)
      if (RaGrMark[i]->isChecked()) item = int(i);
    if (item != 0 && store::HasCurveGeometry(s)) {
      const int m = store::RecordMark(s);
      if (item == 1) {
        // A second click undoes the first: a line with any mark goes to 0, an unmarked one gets
        // the current marking mode.
        store::SetRecordMark(s, m != 0 ? 0 : MarkingMode);
        ShowSelection(nullptr);
      } else {
        // Spreads from the clicked line, replacing the mark it has now. A marked line spreads 0;
        // an unmarked one spreads MarkingMode in row 2 and the mark 2 in rows 3 and 4. In row 3 a
        // first click thus turns 0 into 2, and a second turns 2 into 0.
        FloodGroup(s, m, m != 0 ? 0 : item == 2 ? MarkingMode : 2);
      }
      if (MarkingMode >= 1) SetColourMode(2, false);
    }
  }
  DrawMap();
  ShowHeightPoints(cx, cy);
}

void TFEditor::ShowHeightPoints(int32_t x, int32_t y) {
  if (!ChBoWysTest || !ChBoWysTest->isChecked()) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  const store::StorePoint c = store::MakePoint(x, y, 0);
  // A capacity above 0 asks for the points to be collected in usedHeightPoints. The height itself
  // is not needed here, so the result of the call below is dropped.
  State.usedHeightPointsCapacity = 100;
  store::HeightFromNearbyPoints(c, nullptr, true);
  // Drawn over the repainted map; the lines go with the next repaint.
  for (const store::StorePoint* p : State.usedHeightPoints) DrawMarkerLine(c, *p, 0xFFFF);
  // The list holds pointers to points, so it is emptied as soon as the lines are drawn. The
  // capacity goes back to 0 so that later height calculations collect nothing.
  State.usedHeightPoints.clear();
  State.usedHeightPointsCapacity = 0;
}

void TFEditor::CellClick(int32_t x, int32_t y, bool paint) {
  store::CellFile* cells = store::CurrentCellFile;
  if (!cells || !cells->Loaded()) return;
  int column = 0, row = 0;
  if (!editor::CellSquareAt(x, y, OriginEastM, OriginNorthM, column, row)) return;
  if (!paint) {
    // The two low bits are not part of the code: a value of 43 gives the tag 40 and the entry 10.
    // The tag is kept in the window, so a later click with Ctrl can assign it to another square.
    CellIdTag = cells->ValueAt(column, row) & ~3;
    const int id = CellIdTag >> 2;
    MaEdCellId->setText(Q(editor::CellCodeText(id)));
    const auto& entry = cells->Entry(id);
    LaRozmiar->setText(Q(editor::CellSizeText(entry.width, entry.height)));
    return;
  }
  // A tag under 4 stands for entry 0 and is written as 0. The test also keeps a negative tag from
  // turning into a large number in the cast.
  const uint16_t value = uint16_t(CellIdTag < 4 ? 0 : CellIdTag);
  // What the cell map answers about the square: 0 fine, 1..4 a message or a question.
  struct Answer {
    std::string_view text, caption;
    bool question;
  };
  static const Answer kAnswers[5] = {
      {},
      {"Dodawany kwadrat musi stykać się bokiem"_cp, "Niepoprawny kształt komórki"_cp, false},
      {"Powiększyć komórkę mimo to?"_cp, "Kwadrat km styka się tylko z jednym"_cp, true},
      {"Dodawany kwadrat musi stykać się istniejącym"_cp, "Komótka musi być spójna"_cp, false},
      {"Powiększyć komórkę mimo to?"_cp, "Rozmiar komórki przekracza 16km"_cp, true},
  };
  const int answer = cells->CheckAssign(column, row, value);
  if (answer < 0 || answer > 4) return;  // the outer ring of the grid, or the code is there already
  const Answer& a = kAnswers[answer];
  // Answer 0 assigns at once, 2 and 4 assign if the user agrees, and 1 and 3 are explained and
  // refused. The grid is saved in the same step as the assignment, and a failure is reported with
  // the file's name.
  bool set = answer == 0;
  if (answer > 0 && a.question)
    set = plat::Ask(a.text, a.caption, plat::AskButtons::OkCancel, plat::AskIcon::Question) ==
          plat::AskAnswer::Ok;
  else if (answer > 0)
    plat::ShowMessage(a.text, a.caption);
  if (set && !cells->SetCellAndSave(column, row, value)) ReportNotDone(cells->FileName());
}

void TFEditor::PlacePointObject(int32_t x, int32_t y) {
  auto unglue = [] {
    return plat::Ask("Odkleić?"_cp, "Sygnał jest przyklejony do obiektu!"_cp, plat::AskButtons::OkCancel,
                     plat::AskIcon::Question) == plat::AskAnswer::Ok;
  };
  // 3 holds when no precision button is ticked; otherwise the position of the ticked one is the
  // precision.
  int precision = 3;
  for (size_t i = 0; i < RaGrPosPrecision.size(); ++i)
    if (RaGrPosPrecision[i]->isChecked()) precision = int(i);
  const bool moveGlued = ChBoPrzesuwajPrzyklejone && ChBoPrzesuwajPrzyklejone->isChecked();
  // When the object is not placed, the selection and the map stay as they are. After a successful
  // placing the selection is dropped and the map repainted.
  if (!editor::PlacePointObject(Store, Paint.SelectedPoint, x, y, precision, moveGlued, unglue)) return;
  ShowPointObject(nullptr);
  DrawMap();
}

void TFEditor::FloodGroup(store::VsfRecord* r, int from, int to) {
  editor::FloodGroup(Store, r, from, to, MarkingMode);
}

void TFEditor::RaGrMarkClick() {
  for (size_t i = 0; i < RaGrMark.size(); ++i)
    if (RaGrMark[i]->isChecked()) MarkingMode = int(i);
}

void TFEditor::BuNoGroupClick() {
  editor::ClearGroupMarks(Store);
  MarkingMode = 0;
  RaGrMark[0]->setChecked(true);
  SetColourMode(-1, true);
}

// Marks a set of lines, then recolours the map and shows their count in the title. Kinds 1 and 2
// start from the selected line, which can be null here, as nothing tests it before the call. An
// unknown kind returns before the colours and the title change.
void TFEditor::BuMarkLongClick(int which) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  int count = 0;
  switch (which) {
    case 0:
      count = editor::MarkLongSegments(Store, 8192);
      break;
    case 1:
      count = editor::MarkGluedTo(Store, Paint.Selected);
      break;
    case 2:
      count = editor::MarkDependentOn(Store, Paint.Selected);
      break;
    default:
      return;
  }
  SetColourMode(2, true);
  setWindowTitle(Q(std::string("Liczba obiektów: "_cp) + std::to_string(count)));
}

