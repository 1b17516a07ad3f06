// The editor window's selection: the caption and panels that follow it, the object previews,
// the points tab's memory, WGS jump and search, and the editor's keys.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <functional>

#include "canvas/Qtcanvas.h"
#include "editor/Feditor.h"
#include "editor/Fkatalog.h"
#include "editor/Fproper.h"
#include "editor/Points.h"
#include "editor/Propercore.h"
#include "editor/Selection.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Globals.h"
#include "shell/Picture.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Objects.h"
#include "store/Storewide.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

// The gradeline chooser fills itself when it is opened.
class TPathsBox : public QComboBox {
 public:
  // The callback is taken by value and moved into the box, which then owns it. It captures the
  // window, so the box must not outlive the window; being a child widget ensures that.
  TPathsBox(QWidget* parent, std::function<void()> dropDown)
      : QComboBox(parent), dropDown_(std::move(dropDown)) {}
  // The callback runs before the base class opens the list, so the entries exist when the popup is
  // laid out.
  void showPopup() override {
    dropDown_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> dropDown_;
};

// The mnemonic marker '&' is removed before comparing, so a menu titled "&Plik" is found as "Plik"
// and not added a second time.
QMenu* TopMenu(QMenuBar* bar, const QString& title) {
  for (QAction* a : bar->actions())
    if (a->menu() && a->text().remove('&') == title) return a->menu();
  return bar->addMenu(title);
}

// The picture label gets this fixed size. The drawing methods ask the label for its width and
// height, so changing the numbers here changes the previews too.
constexpr int kMiniWidth = 200, kMiniHeight = 150;

// The name box has no label of its own: refusals name it by the caption it fills.
constexpr std::string_view kTrackNameField = "Wybrany odcinek";

}  // namespace

// Needs PageControl, TabSheet1, EditWspWGS and the RaGrPointSet buttons to exist already: it adds
// pages to the first, extends the second and connects the others.
void TFEditor::BuildSelectionPanels() {
  // A question function that was set beforehand is kept; the message box is only the default.
  if (!AskOkCancel)
    AskOkCancel = [](std::string_view text, std::string_view caption) {
      return plat::Ask(text, caption, plat::AskButtons::OkCancel, plat::AskIcon::Question) ==
             plat::AskAnswer::Ok;
    };

  // The filter sits on the application because key presses go to the focused child widget first.
  // eventFilter narrows them down to this window.
  qApp->installEventFilter(this);

  // "Linie": the selection's name, lock, arc radius, turnout number, gradeline and the search.
  TabLinie = new QWidget(PageControl);
  TabLinie->setObjectName("TabLinie");
  auto* lines = new QVBoxLayout(TabLinie);
  EdTrackName = new QLineEdit(TabLinie);
  EdTrackName->setObjectName("EdTrackName");
  lines->addWidget(EdTrackName);
  // textEdited fires for typing but not for setText, so filling the box from a selection does not
  // rename the record.
  connect(EdTrackName, &QLineEdit::textEdited, this, [this] { EdTrackNameChange(); });
  // editingFinished comes with Enter or loss of focus. That is when a refused name is reported,
  // instead of at each typed letter.
  connect(EdTrackName, &QLineEdit::editingFinished, this, [this] { EdTrackNameExit(); });
  ChBoLock = new QCheckBox(Q("Blokada"), TabLinie);
  ChBoLock->setObjectName("ChBoLock");
  lines->addWidget(ChBoLock);
  connect(ChBoLock, &QCheckBox::clicked, this, [this] { ChBoLockClick(ChBoLock); });
  EditArch = new QLineEdit(TabLinie);
  EditArch->setObjectName("EditArch");
  lines->addWidget(EditArch);
  LaSwitch = new QLabel(Q("Numer rozjazdu"), TabLinie);
  LaSwitch->setObjectName("LaSwitch");
  EdSwitch = new QLineEdit(TabLinie);
  EdSwitch->setObjectName("EdSwitch");
  BuSwitch = new QPushButton(Q("Zmień"_cp), TabLinie);
  BuSwitch->setObjectName("BuSwitch");
  for (QWidget* w :
       {static_cast<QWidget*>(LaSwitch), static_cast<QWidget*>(EdSwitch), static_cast<QWidget*>(BuSwitch)}) {
    lines->addWidget(w);
    // The turnout number controls start hidden. ShowSelection shows them when the description of
    // the selection asks for them.
    w->hide();
  }
  CoBoPaths = new TPathsBox(TabLinie, [this] { CoBoPathsDropDown(); });
  CoBoPaths->setObjectName("CoBoPaths");
  lines->addWidget(CoBoPaths);
  // activated is sent for a choice by the user and not for setCurrentIndex, so the box can follow
  // the selection without moving the map.
  connect(CoBoPaths, &QComboBox::activated, this, [this](int i) { CoBoPathsChange(i); });
  BuProper = new QPushButton(Q("Własności"_cp), TabLinie);
  BuProper->setObjectName("BuProper");
  lines->addWidget(BuProper);
  connect(BuProper, &QPushButton::clicked, this, [this] { BuProperClick(BuProper); });
  EdSearch = new QLineEdit(TabLinie);
  EdSearch->setObjectName("EdSearch");
  lines->addWidget(EdSearch);
  BuSearch = new QPushButton(Q("Szukaj"), TabLinie);
  BuSearch->setObjectName("BuSearch");
  lines->addWidget(BuSearch);
  connect(BuSearch, &QPushButton::clicked, this, [this] { BuSearchClick(); });
  auto* side = new QGroupBox(Q("Od strony"), TabLinie);
  auto* sideRow = new QHBoxLayout(side);
  RaBuP1 = new QRadioButton("P1", side);
  RaBuP2 = new QRadioButton("P2", side);
  RaBuP4 = new QRadioButton("P4", side);
  RaBuP1->setObjectName("RaBuP1"), RaBuP2->setObjectName("RaBuP2"), RaBuP4->setObjectName("RaBuP4");
  for (QRadioButton* r : {RaBuP1, RaBuP2, RaBuP4}) sideRow->addWidget(r);
  RaBuP1->setChecked(true);
  lines->addWidget(side);
  lines->addStretch();
  PageControl->addTab(TabLinie, Q("Linie"));

  // "Inne": the shown point object, its preview and the actions on it.
  TabInne = new QWidget(PageControl);
  TabInne->setObjectName("TabInne");
  auto* other = new QVBoxLayout(TabInne);
  ChBoLock1 = new QCheckBox(Q("Blokada"), TabInne);
  ChBoLock1->setObjectName("ChBoLock1");
  other->addWidget(ChBoLock1);
  connect(ChBoLock1, &QCheckBox::clicked, this, [this] { ChBoLockClick(ChBoLock1); });
  ChBoSignTrack = new QCheckBox(Q("Pokazuj tor a nie semafor"), TabInne);
  ChBoSignTrack->setObjectName("ChBoSignTrack");
  other->addWidget(ChBoSignTrack);
  auto* preview = new QGroupBox(Q("Podgląd obiektu"_cp), TabInne);
  preview->setObjectName("RaGrObiektuPodgl");
  auto* previewColumn = new QVBoxLayout(preview);
  for (std::string_view caption : {"Miniaturka z katalogu"_cp, "Pozycja względem toru"_cp}) {
    auto* r = new QRadioButton(Q(caption), preview);
    previewColumn->addWidget(r);
    RaGrObiektuPodgl.push_back(r);
    connect(r, &QRadioButton::clicked, this, [this] { ShowObjectPreview(); });
  }
  // The order of the two captions matters: ShowObjectPreview reads button 0 as the catalogue
  // picture, and anything else gives the position drawing.
  RaGrObiektuPodgl[1]->setChecked(true);
  other->addWidget(preview);
  ImMini = new QLabel(TabInne);
  ImMini->setObjectName("ImMini");
  ImMini->setFixedSize(kMiniWidth, kMiniHeight);
  MiniPicture = QImage(kMiniWidth, kMiniHeight, QImage::Format_RGB32);
  MiniPicture.fill(Qt::white);
  ImMini->setPixmap(QPixmap::fromImage(MiniPicture));
  other->addWidget(ImMini);
  auto* precision = new QGroupBox(Q("Dokładność"_cp), TabInne);
  precision->setObjectName("RaGrPosPrecision");
  // Two rows of two: one row of four does not fit the side column.
  auto* precisionGrid = new QGridLayout(precision);
  for (const char* caption : {"blokada", "1cm", "10cm", "1mm"}) {
    auto* r = new QRadioButton(caption, precision);
    // The index before the push gives the cell: items 0 to 3 land at (0,0), (0,1), (1,0) and
    // (1,1), so the default, item 3, is "1mm" at the lower right.
    const int at = static_cast<int>(RaGrPosPrecision.size());
    precisionGrid->addWidget(r, at / 2, at % 2);
    RaGrPosPrecision.push_back(r);
  }
  RaGrPosPrecision[3]->setChecked(true);
  other->addWidget(precision);
  ChBoPrzesuwajPrzyklejone = new QCheckBox(Q("Przesuwaj też przyklejone"_cp), TabInne);
  ChBoPrzesuwajPrzyklejone->setObjectName("ChBoPrzesuwajPrzyklejone");
  other->addWidget(ChBoPrzesuwajPrzyklejone);
  // The button is passed as a reference to the member pointer, so the member is filled here.
  // BuProperClick later compares its sender with BuOtherProper set this way.
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption,
                    std::function<void()> click) {
    b = new QPushButton(Q(caption), TabInne);
    b->setObjectName(name);
    other->addWidget(b);
    connect(b, &QPushButton::clicked, this, std::move(click));
  };
  button(Button9, "Button9", "Przestaw", [this] { Button9Click(); });
  button(BuWireNew, "BuWireNew", "Połącz drut do wskazanego"_cp, [this] { BuWireNewClick(); });
  button(BuKotwaSzukaj, "BuKotwaSzukaj", "Zakotwij", [this] { BuKotwaSzukajClick(); });
  button(BuOtherProper, "BuOtherProper", "Własności"_cp, [this] { BuProperClick(BuOtherProper); });
  LiBoSignal = new QListWidget(TabInne);
  LiBoSignal->setObjectName("LiBoSignal");
  LiBoSignal->setMaximumHeight(80);
  other->addWidget(LiBoSignal);
  other->addStretch();
  PageControl->addTab(TabInne, Q("Inne"));

  // "Aktualizacja" on "Wyświetlanie".
  if (QWidget* display = PageControl->widget(0); display && display->layout()) {
    BuVer = new QPushButton(Q("Aktualizacja"), display);
    BuVer->setObjectName("BuVer");
    BuVer->setToolTip(Q("Pobranie nowej wersji z serwera. UWAGA! Zapisz zmiany przed instalacją!"_cp));
    display->layout()->addWidget(BuVer);
    connect(BuVer, &QPushButton::clicked, this, [this] { BuVerClick(); });
  }

  // The points tab: memory and an editable WGS field.
  auto* points = qobject_cast<QVBoxLayout*>(TabSheet1->layout());
  BuMem = new QPushButton(Q("Zapisz współrzędne do pamięci"_cp), TabSheet1);
  BuMem->setObjectName("BuMem");
  BuMem->setToolTip(Q("Zapamiętanie odcinka i jego punktu."_cp));
  connect(BuMem, &QPushButton::clicked, this, [this] { BuMemClick(); });
  BuSet = new QPushButton(Q("Ustaw współrzędne z pamięci"_cp), TabSheet1);
  BuSet->setObjectName("BuSet");
  BuSet->setToolTip(Q("Ustawienie wybranego punktu na zapamiętany i połączenie."_cp));
  BuSet->setEnabled(false);
  connect(BuSet, &QPushButton::clicked, this, [this] { BuSetClick(); });
  // Each button goes in before the layout's last item. With 5 items BuMem is inserted at 4; the
  // count is then 6, so BuSet goes to 5, right after it, and the old last item stays last.
  if (points) {
    points->insertWidget(points->count() - 1, BuMem);
    points->insertWidget(points->count() - 1, BuSet);
  }
  EditWspWGS->setReadOnly(false);
  // Only typing moves the map. Coordinates written into the field by the program raise no
  // textEdited and so cannot shift the view.
  connect(EditWspWGS, &QLineEdit::textEdited, this, [this] { EditWspWGSChange(); });
  for (size_t i = 0; i < RaGrPointSet.size(); ++i)
    connect(RaGrPointSet[i], &QRadioButton::clicked, this, [this] { RaGrPointSetClick(); });

  // Menus.
  QMenuBar* bar = menuBar();
  QMenu* file = TopMenu(bar, Q("Plik"));
  QAction* catalogue = file->addAction(Q("Katalog obiektów"_cp));
  catalogue->setObjectName("Katalog1");
  connect(catalogue, &QAction::triggered, this, [this] { Katalog1Click(); });
  QMenu* object = TopMenu(bar, Q("Obiekt"));
  QAction* proper = object->addAction(Q("Własności"_cp));
  proper->setObjectName("mmWlasnosci");
  proper->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  connect(proper, &QAction::triggered, this, [this, proper] { BuProperClick(proper); });
  mmProfilpionowy = object->addAction(Q("Pokaż profil pionowy"_cp));
  mmProfilpionowy->setObjectName("mmProfilpionowy");
  // Stays disabled until ShowSelection finds a gradeline for the selection in the chooser.
  mmProfilpionowy->setEnabled(false);
  connect(mmProfilpionowy, &QAction::triggered, this, [this] { BuProfileClick(mmProfilpionowy); });
  QMenu* point = TopMenu(bar, Q("Punktowy"));
  QAction* place = point->addAction(Q("Przestaw na mapie"));
  place->setObjectName("mmPrzestaw");
  connect(place, &QAction::triggered, this, [this] { Button9Click(); });
  QAction* wire = point->addAction(Q("Połącz drut do wskazanego"_cp));
  wire->setObjectName("mmWireNew");
  connect(wire, &QAction::triggered, this, [this] { BuWireNewClick(); });
  QMenu* maps = TopMenu(bar, Q("Mapy"));
  QAction* shifts = maps->addAction(Q("Edycja przesunięć"_cp));
  shifts->setObjectName("Edycjaprzesuni1");
  connect(shifts, &QAction::triggered, this, [this] { Edycjaprzesuni1Click(); });
}

// ---- the selection ----

void TFEditor::ShowSelection(VsfRecord* r) {
  // The running name edit belongs to the record selected so far, so it is ended before the
  // selection changes.
  TrackNameEdit.End();
  store::CurrentStoreScope scope;
  // Helpers such as IdOfRecord and RecordById take no store argument, so the current store is set
  // to the window's own before they are used.
  store::CurrentStore = &Store;
  // The normalised record may differ from the one passed in, or be null. Everything below uses the
  // result, and callers read Paint.Selected afterwards.
  r = editor::NormaliseSelection(Store, r);
  Paint.Selected = State.Selected = r;
  if (!r) {
    // Without a selection both SelectedCurve and LocateTarget are dropped, so neither keeps
    // pointing to the previous record.
    setWindowTitle(Q("Nie wybrano toru"));
    SelectedCurve = nullptr;
    State.LocateTarget = nullptr;
    return;
  }
  const editor::SelectionView v = editor::DescribeSelection(r);
  if (EdTrackName) EdTrackName->setText(Q(v.name));
  if (LaSwitch) {
    LaSwitch->setVisible(v.switchControls);
    EdSwitch->setVisible(v.switchControls);
    BuSwitch->setVisible(v.switchControls);
    // A number typed for the previous turnout must not be taken for this one.
    if (v.switchControls) EdSwitch->clear();
  }
  if (ChBoLock) {
    // Tag 1 while the boxes follow the selection: their click handler leaves the bit alone.
    ChBoLock->setProperty("Tag", 1);
    ChBoLock->setChecked(v.locked);
    ChBoLock1->setChecked(v.locked);
    ChBoLock->setProperty("Tag", 0);
  }
  if (v.arch && EditArch) EditArch->setText(Q(*v.arch));
  // This reads Paint.Selected, not a parameter, so it has to come after the assignment above.
  if (v.crossSection) DrawCrossSectionThumbnail();
  setWindowTitle(Q(v.caption));
  // Only one of the two targets follows a selection. Choosing a curve leaves the earlier
  // LocateTarget in place, and choosing something else leaves SelectedCurve.
  if (v.curve)
    SelectedCurve = r;
  else
    State.LocateTarget = r;
  if (!CoBoPaths) return;
  // -1 clears the chooser. It stands both for a selection without a gradeline and for a chain that
  // findData does not find in the list.
  int chosen = -1;
  if (VsfRecord* first = editor::GradelineChainStart(v.gradeline)) {
    // The list is normally filled on opening, so it is filled here if the user has not opened it
    // yet. Entries are looked up by the ID of the chain's first record, whichever part is
    // selected.
    if (CoBoPaths->count() == 0) CoBoPathsDropDown();
    chosen = CoBoPaths->findData(QVariant::fromValue(store::IdOfRecord(first)));
  }
  if (chosen != CoBoPaths->currentIndex()) CoBoPaths->setCurrentIndex(chosen);
  mmProfilpionowy->setEnabled(CoBoPaths->currentIndex() >= 0);
}

// Makes a point object current and shows the record it is named by. Null means "show the current
// one again"; if there is none, the selection is cleared. The steps can change the object (its
// offset, its links), so this is more than a display method.
void TFEditor::ShowPointObject(VsfRecord* p) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  if (p)
    Paint.SelectedPoint = p;
  else
    p = Paint.SelectedPoint;
  if (!p) {
    ShowSelection(nullptr);
    return;
  }
  ShowSelection(store::NameRecordOf(p));
  // ShowSelection may have settled on another record than the one it was given, so the track is
  // read back from the selection.
  VsfRecord* t = Paint.Selected;
  if (store::IsPathSegment(t)) {
    editor::EnterSignalLinks(t, p);
    // An offset of 0 counts as not set and is replaced by the plan distance between the track's
    // first two points. With points at (0,0) and (300,400) that distance is 500 in the same units.
    if (p->offset == 0) p->offset = store::PointDistance2D(t->points[0], t->points[1]);
    // The offset is filled in before this call, and the centre and box are read after it and the
    // reshaping, so they use the object's final position.
    editor::PutBackBeside(t, p);
    if (p->kind & 0x80) store::ReshapeObject(p, 0);
    // With the box ticked the view goes to the track's second point instead of the object itself.
    const store::StorePoint& c = ChBoSignTrack && ChBoSignTrack->isChecked() ? t->points[1] : p->points[1];
    View.ViewCentreX = c.x;
    View.ViewCentreY = c.y;
    // A larger shift is a coarser zoom. From 12 up the view is brought to 11; a finer zoom is left
    // as the user set it, and the zoom handler runs in both cases.
    if (View.ZoomShift >= 12) LiBoZoom->setCurrentRow(editor::MapView::ZoomIndexOf(11));
    LiBoZoomClick();
  } else {
    View.ViewCentreX = p->points[1].x;
    View.ViewCentreY = p->points[1].y;
  }
  const int64_t x = p->points[1].x, y = p->points[1].y;
  // The box is computed in 64 bits because adding 24000 near the edge of the 32-bit range would
  // overflow: x = 2147480000 gives 2147504000, which is cut to 2147483647.
  auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // Stored as lowest x, lowest y, highest x, highest y: a square 48000 units wide around the
  // object's middle point, unless it was cut at the range's edge.
  Paint.PointObjectBox[0] = clamp(x - 24000), Paint.PointObjectBox[1] = clamp(y - 24000);
  Paint.PointObjectBox[2] = clamp(x + 24000), Paint.PointObjectBox[3] = clamp(y + 24000);
  if (store::IsSignalOfType(p, -1) && LiBoSignal) {
    // The signal list is copied to plain text and ID pairs, so the linking code needs no widgets.
    // The ID is taken from the item's user data.
    std::vector<editor::SignalEntry> list;
    for (int i = 0; i < LiBoSignal->count(); ++i)
      list.push_back({plat::Cp1250FromQString(LiBoSignal->item(i)->text()),
                      LiBoSignal->item(i)->data(Qt::UserRole).toUInt()});
    editor::LinkRepeater(p, list);
  }
  // The question function is handed over so the check itself stays free of dialogs. The preview
  // follows last, after the steps that can change the object.
  editor::CheckPoleLinks(Store, p, AskOkCancel);
  ShowObjectPreview();
}

// The catalogue picture is tried first when chosen. If it is missing or unreadable, control falls
// through to the position drawing, so the label does not stay blank.
void TFEditor::ShowObjectPreview() {
  if (!Paint.SelectedPoint || !ImMini) return;
  if (RaGrObiektuPodgl[0]->isChecked() && ShowCatalogueThumbnail()) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  MiniPicture = QImage(ImMini->width(), ImMini->height(), QImage::Format_RGB32);
  {
    // The inner block destroys the canvas before the image is converted to a pixmap, so drawing is
    // finished by then.
    canvas::QtCanvas canvas(MiniPicture);
    editor::DrawPositionPreview(canvas, Store, Paint.SelectedPoint);
  }
  ImMini->setPixmap(QPixmap::fromImage(MiniPicture));
}

// Returns true only when a picture was loaded and shown. On false the label may already be
// blanked, and ShowObjectPreview draws over it.
bool TFEditor::ShowCatalogueThumbnail() {
  if (!ImMini) return false;
  MiniPicture = QImage(ImMini->width(), ImMini->height(), QImage::Format_RGB32);
  // The label is blanked first, so a failed lookup or load cannot leave the previous object's
  // picture standing.
  MiniPicture.fill(palette().color(QPalette::Window));
  ImMini->setPixmap(QPixmap::fromImage(MiniPicture));
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  const auto file = editor::CatalogueThumbnailFile(Paint.SelectedPoint);
  if (!file) return false;
  // A picture that does not decode counts as missing.
  QImage picture;
  if (!LoadPictureFile(picture, *file, "JPG")) return false;
  {
    QPainter painter(&MiniPicture);
    // The picture is drawn at its own size from the top left corner: one larger than the label is
    // cut off, a smaller one leaves the window colour around it.
    painter.drawImage(0, 0, picture);
  }
  ImMini->setPixmap(QPixmap::fromImage(MiniPicture));
  ImMini->setVisible(true);
  return true;
}

void TFEditor::DrawCrossSectionThumbnail() {
  // The selection is tested here as well, so a call with another kind of record selected leaves
  // the current picture alone.
  if (!ImMini || !store::IsCrossSection(Paint.Selected)) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  MiniPicture = QImage(ImMini->width(), ImMini->height(), QImage::Format_RGB32);
  {
    canvas::QtCanvas canvas(MiniPicture);
    editor::DrawCrossSectionPreview(canvas, Paint.Selected);
  }
  ImMini->setPixmap(QPixmap::fromImage(MiniPicture));
}

void TFEditor::ChBoLockClick(QCheckBox* sender) {
  // The guard is kept on ChBoLock alone but covers both boxes, so code that sets either of them
  // must raise the tag on this one.
  if (ChBoLock->property("Tag").toInt() != 0) return;
  VsfRecord* s = Paint.Selected;
  if (!s) return;
  // The bit is flipped in the record rather than copied from the box: kind 0x7001 becomes 0x7081,
  // and the next click brings 0x7001 back. Other kinds stay unchanged.
  if (store::HasCurveGeometry(s) || s->Layer() == 0x70 || store::IsTriangle(s))
    s->kind = uint16_t(s->kind ^ 0x80);
  ChBoLock->setProperty("Tag", 4);
  const bool locked = (s->kind & 0x80) != 0;
  // The clicked box shows the bit too: on a kind that keeps no lock the tick would lie.
  for (QCheckBox* box : {ChBoLock, ChBoLock1}) box->setChecked(locked);
  (void)sender;
  ChBoLock->setProperty("Tag", 0);
  // Only a triangle's lock causes a redraw of the map here.
  if (store::IsTriangle(s)) DrawMap();
}

void TFEditor::CoBoPathsDropDown() {
  // The list is read from the store only while it is empty. Gradelines added later appear after
  // the box has been cleared and filled again.
  if (CoBoPaths->count() != 0) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  for (const auto& [text, id] : editor::GradelineChooserEntries(Store))
    CoBoPaths->addItem(Q(text), QVariant::fromValue(id));
  // A combo box selects its first entry when items are added to an empty list. Resetting to -1
  // keeps an unchosen gradeline from looking chosen.
  CoBoPaths->setCurrentIndex(-1);
}

void TFEditor::CoBoPathsChange(int index) {
  if (index < 0) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* g = store::RecordById(CoBoPaths->itemData(index).toUInt());
  // The list can be older than the store, so the ID is resolved again and must still name a
  // gradeline with at least one point to centre on.
  if (!store::IsLevelLine(g) || g->count < 1) return;
  ShowSelection(g);
  View.ViewCentreX = g->points[0].x;
  View.ViewCentreY = g->points[0].y;
  DrawMap();
}

// ---- small handlers ----

void TFEditor::Button9Click() {
  // Nothing moves yet: the action is only noted. It shares PendingAction with point setting, so it
  // replaces whatever was waiting there.
  if (Paint.SelectedPoint) PendingAction = 6;
}

void TFEditor::BuWireNewClick() {
  VsfRecord* s = Paint.SelectedPoint;
  if (!s) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  if (s->end2Link != 0) {
    // The wire is cut first, as "Kasuj drut" does.
    VsfRecord* next = store::RecordById(s->end2Link);
    // A wire is recorded at both poles, as end2Link here and end1Link on the next one. Both are
    // cleared, otherwise the neighbour would still point back to this pole.
    if (store::IsPole(next)) next->end1Link = 0;
    s->end2Link = 0;
    store::ReshapeObject(s, 0);
  }
  PendingAction = 7;
}

void TFEditor::BuKotwaSzukajClick() {
  VsfRecord* s = Paint.SelectedPoint;
  // Anchoring is offered only to a pole with at least one free end; with both links taken nothing
  // is started.
  if (store::IsPole(s) && (s->end1Link == 0 || s->end2Link == 0)) PendingAction = 8;
}

void TFEditor::Katalog1Click() {
  TFKatalog* window = CatalogueWindow();
  window->show();
  window->raise();
}

void TFEditor::Edycjaprzesuni1Click() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  VsfRecord* found = nullptr;
  // The search starts at slot 1, takes the first record of layer 0x21 whose kind has 0x20 in its
  // upper nibble, such as 0x2120 or 0x2125, and compares its name with the tile set's folder.
  for (int i = 1; i < Store.SlotCount() && !found; ++i) {
    VsfRecord* r = Store.SlotAt(i);
    if (r && r->count >= 1 && r->Layer() == 0x21 && (r->kind & 0xF0) == 0x20 &&
        store::ReadNameText(r) == TileSet.folder)
      found = r;
  }
  if (!found) {
    // The new record gets a kind and a name that the loop above accepts, so opening the window
    // again finds it instead of making another.
    found = Store.Allocate(0x2120, 1, false);
    if (!found) return;
    store::SetRecordText(found, TileSet.folder);
  }
  PropertyWindow()->ShowRecord(found);
}

void TFEditor::BuProperClick(QObject* sender) {
  VsfRecord* r = nullptr;
  // The edit layer decides which selection is meant. On layers 8, 16 and 32 that is the point
  // object, and on an unlisted layer nothing opens.
  switch (Paint.EditLayer) {
    case 1:
    case 2:
    case 4:
    case 64:
    case 128:
      // On these layers the button of the "Inne" page means the point object, if there is one; the
      // other senders mean the selected record.
      r = sender == BuOtherProper && Paint.SelectedPoint ? Paint.SelectedPoint : Paint.Selected;
      break;
    case 8:
    case 16:
    case 32:
      r = Paint.SelectedPoint;
      break;
    default:
      return;
  }
  if (r) PropertyWindow()->ShowRecord(r);
}

void TFEditor::BuVerClick() {
  // The button works in two stages: tag 0 checks for a new version, tag 1, set after one was
  // found, closes the editor.
  if (BuVer->property("Tag").toInt() != 0) {
    close();
    return;
  }
  // Without a new version the caption and tag stay as they are, so the next click checks again.
  if (!CheckForUpdates(1)) return;
  // The editor only tells of the new version: what the check fetched is not started from here.
  FileToRun.clear();
  plat::ShowMessage(
      "Na serwerze jest nowa wersja programu. Zamknij edytor i zainstaluj ją z programu startowego."_cp,
      "Aktualizacja", plat::AskIcon::Information);
  BuVer->setText(Q("Zamknij"));
  BuVer->setProperty("Tag", 1);
}

// ---- the points tab ----

int TFEditor::PointSetItem() const {
  for (size_t i = 0; i < RaGrPointSet.size(); ++i)
    if (RaGrPointSet[i]->isChecked()) return int(i);
  // No button checked counts as item 0, the same as choosing to set no point.
  return 0;
}

void TFEditor::RaGrPointSetClick() {
  // Going back to item 0 cancels a waiting action, including those started by the point object
  // buttons, and makes the setting button usable again.
  if (PendingAction > 0 && PointSetItem() == 0) {
    PendingAction = 0;
    BuPointSet->setEnabled(true);
  }
}

void TFEditor::BuMemClick() {
  // If nothing could be remembered, the hint and the state of BuSet stay as they were, so an
  // earlier memory is still offered.
  if (!editor::RememberPoint(Paint.Selected, Paint.SelectedPoint, PointSetItem(), Memory)) return;
  BuMem->setToolTip(Q(editor::MemoryHint(Memory)));
  BuSet->setEnabled(true);
}

void TFEditor::BuSetClick() {
  // One memory serves one setting: the button is disabled before the attempt, whatever its result,
  // and only BuMemClick enables it again.
  BuSet->setEnabled(false);
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  // The remembered object may have been deleted meanwhile.
  if (Memory.object && Memory.object->kind == 0) Memory.object = nullptr;
  const auto done = editor::SetFromMemory(Store, Paint.Selected, Memory, PointSetItem(), Paint.EditLayer,
                                          Paint.SelectedPoint);
  if (done == editor::SetFromMemoryResult::Nothing) return;
  // The selection is shown again so that the caption and panels follow the moved point.
  if (Paint.Selected) ShowSelection(Paint.Selected);
  DrawMap();
}

void TFEditor::EditWspWGSChange() {
  const auto centre =
      editor::ParseWgsJump(plat::Cp1250FromQString(EditWspWGS->text()), OriginEastM, OriginNorthM);
  // This runs at each keystroke, so half-typed text is normal; text that gives no position leaves
  // the view alone without a message.
  if (!centre) return;
  View.ViewCentreX = centre->x;
  View.ViewCentreY = centre->y;
  DrawMap();
}

void TFEditor::EdTrackNameChange() {
  if (!editor::NameBoxRenames(Paint.Selected)) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  TrackNameEdit.TypedInBox(Paint.Selected, kTrackNameField, plat::Cp1250FromQString(EdTrackName->text()));
}

void TFEditor::EdTrackNameExit() {
  // The edit is closed first in every case, even when the selected record is not one the box
  // renames.
  TrackNameEdit.End();
  if (!editor::NameBoxRenames(Paint.Selected)) return;
  // A name that would split its statement was not stored (the record keeps the name the edit began
  // with): say why and show that name again.
  const editor::Refusal refused = editor::ObjectNameRefusal(
      Paint.Selected, kTrackNameField, plat::Cp1250FromQString(EdTrackName->text()));
  if (refused.empty()) return;
  plat::ShowMessage(refused, "Varnolet", plat::AskIcon::Warning);
  // setText raises no textEdited, so putting the stored name back does not begin another rename.
  EdTrackName->setText(Q(store::GetObjectText(Paint.Selected)));
}

void TFEditor::BuSearchClick() {
  const std::string t = plat::Cp1250FromQString(EdSearch->text());
  if (t.empty()) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  // Text starting with '<' or '>' goes to the slot search. Its result is handed over as
  // LocateTarget with LocatePending set, and FormActivate does the showing.
  if (t[0] == '<' || t[0] == '>') {
    if (const auto slot = editor::SlotSearch(Store, t)) {
      State.LocateTarget = Store.SlotAt(*slot);
      State.LocatePending = true;
      FormActivate();
    }
    return;
  }
  // SearchIndex carries the slot of the last hit into the next call. Slot 0 means no hit and
  // resets it, so the following click starts afresh.
  const int slot = editor::SearchByName(Store, SearchIndex, t, Paint.EditLayer);
  if (slot == 0) {
    SearchIndex = 0;
    return;
  }
  SearchIndex = slot;
  VsfRecord* r = Store.SlotAt(slot);
  View.ViewCentreX = r->points[1].x;
  View.ViewCentreY = r->points[1].y;
  ShowSelection(r);
  // From a zoom shift of 12 up the view goes to shift 11 through the zoom list; at a finer zoom a
  // redraw is enough.
  if (View.ZoomShift < 12) {
    DrawMap();
  } else {
    LiBoZoom->setCurrentRow(editor::MapView::ZoomIndexOf(11));
    LiBoZoomClick();
  }
}

// ---- keys ----

bool TFEditor::PointKeyPress(QChar key) {
  // In a text field the digits and signs are input, so they are not treated as commands there.
  if (qobject_cast<QLineEdit*>(QApplication::focusWidget())) return false;
  if (PageControl->tabText(PageControl->currentIndex()) == Q("Komórki"_cp)) return false;
  auto choose = [this](int item, QRadioButton* side) {
    if (item < int(RaGrPointSet.size())) RaGrPointSet[size_t(item)]->setChecked(true);
    // setChecked raises no clicked signal, so the handler is called by hand; otherwise a waiting
    // action would not be cancelled on item 0.
    RaGrPointSetClick();
    side->setChecked(true);
  };
  switch (key.unicode()) {
    case 'G':
    case 'g':
      KeyFlag = key == QChar('G') ? 1 : 0;
      BuGeoportalClick(KeyFlag != 0);
      return true;
    case 'm':
      BuPointSetClick();
      return true;
    case '+':
      BuMemClick();
      return true;
    case '-':
      // The key counts as used even when there is no memory to set from, so it goes no further.
      if (BuSet->isEnabled()) BuSetClick();
      return true;
    case '1':
      choose(editor::kPointEnd1, RaBuP1);
      return true;
    case '2':
      choose(editor::kPointEnd2, RaBuP2);
      return true;
    case '3':
      // Keys 3 and 4 choose different points but the same side, P4.
      choose(editor::kPointControl1, RaBuP4);
      return true;
    case '4':
      choose(editor::kPointBranch, RaBuP4);
      return true;
    default:
      return false;
  }
}

bool TFEditor::FormKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  // Both Ctrl and the keypad flag are required, so plus and minus on the main keyboard do not
  // zoom.
  if (!(modifiers & Qt::ControlModifier) || !(modifiers & Qt::KeypadModifier)) return false;
  if (key == Qt::Key_Plus) {
    // Plus lowers the shift by one step, which is a finer zoom. At the limit nothing is redrawn,
    // yet the key is still reported as handled.
    if (View.ZoomShift > editor::kZoomFinest) {
      SetZoom(View.ZoomShift - 1);
      DrawMap();
    }
    return true;
  }
  if (key == Qt::Key_Minus) {
    if (View.ZoomShift < editor::kZoomListBase) {
      SetZoom(View.ZoomShift + 1);
      DrawMap();
    }
    return true;
  }
  return false;
}

bool TFEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    // Only keys aimed at a child of this window count, so dialogs keep theirs. Shift is allowed
    // because 'G' and '+' may need it; Ctrl and Alt combinations are left to shortcuts. A key that
    // FormKeyPress takes does not reach the child.
    if (w && w != this && w->window() == this && key->text().size() == 1 &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && FormKeyPress(key->text()[0]))
      return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFEditor::keyReleaseEvent(QKeyEvent* event) {
  if (FormKeyUp(event->key(), event->modifiers())) return;
  QMainWindow::keyReleaseEvent(event);
}

void TFEditor::BuPointSetClick() {
  VsfRecord* s = Paint.Selected;
  if (!s) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  const int item = PointSetItem();
  if (s->Layer() == 0x70 && (s->kind & 0x80)) {
    // A locked direction line: the first line glued to it asks whether glued lines follow.
    const uint32_t id = store::IdOfRecord(s);
    for (int i = 1; i < Store.SlotCount(); ++i) {
      VsfRecord* r = Store.SlotAt(i);
      // The link's lower 7 bits are ignored: baseLink 643 and ID 640 both give 5 and match. A
      // value under 128 has nothing above those bits and counts as no link.
      if (!r || r->count < 1 || !store::IsSceneryObject(r) || r->baseLink < 128 ||
          (r->baseLink >> 7) != (id >> 7))
        continue;
      const plat::AskAnswer a =
          plat::Ask("Przeliczyć przyklejone tory?"_cp, "Linia kierunkowa jest zablokowana!",
                    plat::AskButtons::YesNoCancel, plat::AskIcon::Question);
      // Cancel leaves the line locked and starts no point setting. The other answers only switch
      // the option bit 0x20, and both go on to unlock the line.
      if (a == plat::AskAnswer::Cancel) return;
      if (a == plat::AskAnswer::Yes)
        store::OptionWords[0] |= 0x20u;
      else
        store::OptionWords[0] &= ~0x20u;
      // The answer holds for all glued lines, so the question is asked once. With none glued, no
      // question appears and the option keeps its value.
      break;
    }
    s->kind = uint16_t(s->kind & ~0x80);
  } else if (store::IsCrossSection(s) && item == editor::kPointControl1 && (s->flags & 0x40) &&
             s->LowKind() < 0x40 && (s->kind & 3)) {
    // A cross section glued at a fixed chainage.
    switch ((store::OptionWords[0] >> 6) & 3) {
      // The choice comes from bits 6 and 7 of the option word: 0x40 gives 1 and unglues without
      // asking, 0 asks first, and 2 or 3 keep the cross section glued.
      case 1:
        s->flags = uint8_t(s->flags & ~0x40);
        break;
      case 0:
        // "Anuluj": the cross section stays glued and no point is set.
        if (!AskOkCancel("Odkleić?"_cp, "Poprzeczka ma ustalony kilometraż"_cp)) return;
        s->flags = uint8_t(s->flags & ~0x40);
        break;
      default:
        break;
    }
  }
  // Choosing item 0 clears any waiting action. Another item waits in PendingAction with the button
  // disabled, and returning to item 0 enables it again.
  PendingAction = item;
  if (item > 0) BuPointSet->setEnabled(false);
}
