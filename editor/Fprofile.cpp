/*
 * Shows the lengthwise profile of a gradeline as a picture that can be panned, zoomed and clicked,
 * and compares or sets its heights from a profile table or typed lines. The handlers change the
 * ProfileView in view_ or a control, then call DrawProfile, which copies the check boxes into the
 * view and paints Picture for the widget to show. OpenOn takes the current store and the record,
 * and FormShow then prepares the view on each showing. The store is used for drawing, picking and
 * importing only while store_ is still store::CurrentStore, and StoreContentsGone drops the record
 * pointers when its contents go.
 */
#include "editor/Fprofile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "canvas/Qtcanvas.h"
#include "common/Funkcje.h"
#include "editor/Feditor.h"
#include "editor/Fproper.h"
#include "editor/Numberfield.h"
#include "editor/Profileimport.h"
#include "editor/Profileview.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Webservice.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Texts.h"

namespace profile = editor::profile;

TFProfile* FProfile = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FProfile as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FProfile", [] { return MadeKeeping(FProfile); });
}  // namespace

namespace {

constexpr std::string_view kTitle = "Edytor profilu podłużnego"_cp;
constexpr std::string_view kFormatRefused = "Format nie obsługiwany!"_cp;
constexpr std::string_view kNotPossible = "Operacja niemożliwa do wykonania"_cp;
constexpr std::string_view kFormatCsv = "Kilometraż [km], wysokosć [m]"_cp;
constexpr std::string_view kFormatSections = "Od [km], oo [km], pochylenie [‰], kierunek [opis]"_cp;
// Print magnifications of "Skala wydruku".
constexpr int kMagnifications[5] = {20, 8, 4, 2, 1};

// Store texts and the _cp literals are Windows-1250 bytes; Qt would read them as UTF-8 and spoil
// the Polish letters.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

QPushButton* Button(const char* name, std::string_view caption, QWidget* parent) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  return b;
}

QCheckBox* Check(const char* name, std::string_view caption, QWidget* parent, bool on) {
  auto* c = new QCheckBox(Q(caption), parent);
  c->setObjectName(name);
  c->setChecked(on);
  return c;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

// The picture: shows the window's image and hands the mouse to the window's handlers.
class ProfilePicture : public QWidget {
 public:
  explicit ProfilePicture(TFProfile* owner) : QWidget(owner), owner_(owner) {
    // Without tracking, moves would arrive only with a button held, and Image1MouseMove could not
    // keep the mouse position that the wheel falls back on.
    setMouseTracking(true);
    setMinimumSize(200, 150);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Drawn unscaled from the top left corner, so one picture pixel is one widget pixel and mouse
    // positions can be used on the view directly; Panel1Resize keeps the sizes equal.
    p.drawImage(0, 0, owner_->Picture);
  }
  void resizeEvent(QResizeEvent*) override { owner_->Panel1Resize(); }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton)
      owner_->Image1MouseDown(int(e->position().x()), int(e->position().y()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    owner_->Image1MouseMove(int(e->position().x()), int(e->position().y()), e->buttons() & Qt::LeftButton);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) owner_->Image1MouseUp(int(e->position().x()), int(e->position().y()));
  }

 private:
  TFProfile* owner_;
};

}  // namespace

TFProfile* ProfileWindow(QWidget* parent) {
  // The parent counts only on the first call; later calls return the window as it was made.
  if (!FProfile) FProfile = new TFProfile(parent);
  return FProfile;
}

TFProfile::TFProfile(QWidget* parent)
    : QWidget(parent, Qt::Window), view_(std::make_unique<profile::ProfileView>()) {
  FProfile = this;
  // Held in a function member so that another download can be put in its place; Button17Click does
  // nothing if it is empty.
  Download = [](std::string* why) { return DownloadPlkProfiles(why); };
  setObjectName("FProfile");
  TranslateWhenShown(this);
  setWindowTitle(Q(kTitle));
  auto* layout = new QHBoxLayout(this);

  // ---- the option pages ----
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setMaximumWidth(360);
  layout->addWidget(PageControl1);

  TaShWyswietlanie = new QWidget;
  TaShWyswietlanie->setObjectName("TaShWyswietlanie");
  auto* show = new QVBoxLayout(TaShWyswietlanie);
  LiBoZoom = new QListWidget(TaShWyswietlanie);
  LiBoZoom->setObjectName("LiBoZoom");
  LiBoZoom->setToolTip(Q("Ilość pikseli na kilometr na podglądzie."_cp));
  // Row 0 has to be the coarsest zoom, because ApplyZoom gets the zoom by subtracting the row from
  // kCoarsestZoom.
  for (const std::string& t : profile::ZoomTexts()) LiBoZoom->addItem(Q(t));
  show->addWidget(LiBoZoom, 1);
  auto* pans = new QGridLayout;
  Button7 = Button("Button7", "\\", TaShWyswietlanie);
  Button1 = Button("Button1", "^", TaShWyswietlanie);
  Button8 = Button("Button8", "/", TaShWyswietlanie);
  Button2 = Button("Button2", "<", TaShWyswietlanie);
  Button3 = Button("Button3", ">", TaShWyswietlanie);
  Button14 = Button("Button14", "/", TaShWyswietlanie);
  Button4 = Button("Button4", "v", TaShWyswietlanie);
  Button13 = Button("Button13", "\\", TaShWyswietlanie);
  pans->addWidget(Button7, 0, 0), pans->addWidget(Button1, 0, 1), pans->addWidget(Button8, 0, 2);
  pans->addWidget(Button2, 1, 0), pans->addWidget(Button3, 1, 2);
  pans->addWidget(Button14, 2, 0), pans->addWidget(Button4, 2, 1), pans->addWidget(Button13, 2, 2);
  show->addLayout(pans);
  ChBoEnds = Check("ChBoEnds", "Końce"_cp, TaShWyswietlanie, false);
  // Three states are needed because DrawProfile turns them into three values of options.ends:
  // unchecked 0, checked 1, partly checked 2.
  ChBoEnds->setTristate(true);
  ChBoEnds->setCheckState(Qt::PartiallyChecked);
  ChBoNull = Check("ChBoNull", "Nulltrack", TaShWyswietlanie, false);
  ChBoTracks = Check("ChBoTracks", "Tory", TaShWyswietlanie, true);
  ChBoTraction = Check("ChBoTraction", "Sieć trakcyjna"_cp, TaShWyswietlanie, true);
  ChBoTri = Check("ChBoTri", "Wysokości terenu"_cp, TaShWyswietlanie, false);
  ChBoArchBlue = Check("ChBoArchBlue", "Łuki niebieskim"_cp, TaShWyswietlanie, false);
  ChBoRolka = Check("ChBoRolka", "Rolka = pion", TaShWyswietlanie, false);
  ChBoPrint = Check("ChBoPrint", "Obszar drukowany", TaShWyswietlanie, false);
  ChBoPoziomo = Check("ChBoPoziomo", "Poziomo", TaShWyswietlanie, true);
  for (QCheckBox* c : {ChBoEnds, ChBoNull, ChBoTracks, ChBoTraction, ChBoTri, ChBoArchBlue, ChBoRolka,
                       ChBoPrint, ChBoPoziomo})
    show->addWidget(c);
  auto* scale = new QHBoxLayout;
  scale->addWidget(new QLabel(Q("Skala wydruku"), TaShWyswietlanie));
  CoBoSkala = new QComboBox(TaShWyswietlanie);
  CoBoSkala->setObjectName("CoBoSkala");
  // Same order as kMagnifications, which holds how many times larger each scale is than the last
  // one: 1:25 000 at index 1 goes with 8, since 200 000 / 25 000 = 8.
  for (const char* s : {"1:10 000", "1:25 000", "1:50 000", "1:100 000", "1:200 000"}) CoBoSkala->addItem(s);
  CoBoSkala->setCurrentIndex(4);
  scale->addWidget(CoBoSkala);
  show->addLayout(scale);
  BuProper = Button("BuProper", "Własności poprzeczki"_cp, TaShWyswietlanie);
  show->addWidget(BuProper);
  PageControl1->addTab(TaShWyswietlanie, Q("Wyświetlanie"_cp));

  TaShPlik = new QWidget;
  TaShPlik->setObjectName("TaShPlik");
  auto* file = new QVBoxLayout(TaShPlik);
  auto* table = new QHBoxLayout;
  CoBoPlik = new QComboBox(TaShPlik);
  CoBoPlik->setObjectName("CoBoPlik");
  CoBoPlik->setEditable(true);
  CoBoPlik->addItem(Q(profile::kProfileTableName));
  table->addWidget(CoBoPlik, 1);
  BuPlikOtw = Button("BuPlikOtw", "OK", TaShPlik);
  table->addWidget(BuPlikOtw);
  file->addLayout(table);
  auto* tableButtons = new QHBoxLayout;
  Button17 = Button("Button17", "Pobierz plik DBF", TaShPlik);
  Button12 = Button("Button12", "Utwórz plik DBF"_cp, TaShPlik);
  tableButtons->addWidget(Button17), tableButtons->addWidget(Button12);
  file->addLayout(tableButtons);
  file->addWidget(new QLabel(Q("Linia z pliku"), TaShPlik));
  CoBoPlikLinia = new QComboBox(TaShPlik);
  CoBoPlikLinia->setObjectName("CoBoPlikLinia");
  file->addWidget(CoBoPlikLinia);
  file->addWidget(new QLabel(Q("Niweleta z VSF"), TaShPlik));
  CoBoNiweleta = new QComboBox(TaShPlik);
  CoBoNiweleta->setObjectName("CoBoNiweleta");
  file->addWidget(CoBoNiweleta);
  auto* tracks = new QGroupBox(Q("Tor N albo P"), TaShPlik);
  tracks->setObjectName("RaGrTor");
  auto* trackRow = new QHBoxLayout(tracks);
  RaBuTorN = new QRadioButton(Q("Tor N"), tracks);
  RaBuTorN->setObjectName("RaBuTorN");
  RaBuTorP = new QRadioButton(Q("Tor P"), tracks);
  RaBuTorP->setObjectName("RaBuTorP");
  RaBuTorN->setChecked(true);
  trackRow->addWidget(RaBuTorN), trackRow->addWidget(RaBuTorP);
  file->addWidget(tracks);
  auto* first = new QHBoxLayout;
  first->addWidget(new QLabel(Q("Wysokość pierwszej poprzeczki:"_cp), TaShPlik));
  EdWysokosc = Edit("EdWysokosc", TaShPlik);
  first->addWidget(EdWysokosc);
  file->addLayout(first);
  BuPlikPorown = Button("BuPlikPorown", "Porównaj"_cp, TaShPlik);
  // Stays off until CoBoPlikLiniaChange finds both a table line and a gradeline chosen.
  BuPlikPorown->setEnabled(false);
  file->addWidget(BuPlikPorown);
  LiBoPlikOdDo = new QListWidget(TaShPlik);
  LiBoPlikOdDo->setObjectName("LiBoPlikOdDo");
  file->addWidget(LiBoPlikOdDo, 1);
  auto* span = new QHBoxLayout;
  span->addWidget(new QLabel(Q("Kilometraż od"_cp), TaShPlik));
  EdKmOd = Edit("EdKmOd", TaShPlik);
  span->addWidget(EdKmOd);
  span->addWidget(new QLabel(Q("do"), TaShPlik));
  EdKmDo = Edit("EdKmDo", TaShPlik);
  span->addWidget(EdKmDo);
  file->addLayout(span);
  Memo1 = new QPlainTextEdit(TaShPlik);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setMaximumHeight(110);
  Memo1->setPlainText(
      Q("T - kilometraż linii\nHn - aktualna wysokość z niwelety\nHw - wys. wyliczona z profilu\n"
        "Hn-Hw - o ile skorygować początek\ndT - długość odcinka\ndH - zmiana wysokości odcinka"_cp));
  file->addWidget(Memo1);
  PageControl1->addTab(TaShPlik, Q("Plik z profilami"));

  TaShCSV = new QWidget;
  TaShCSV->setObjectName("TaShCSV");
  auto* csv = new QVBoxLayout(TaShCSV);
  CoBoFormat = new QComboBox(TaShCSV);
  CoBoFormat->setObjectName("CoBoFormat");
  // Button15Click tells the formats apart by index and takes only index 1, so the order of these
  // two must not change.
  CoBoFormat->addItem(Q(kFormatSections));
  CoBoFormat->addItem(Q(kFormatCsv));
  CoBoFormat->setCurrentIndex(1);
  csv->addWidget(CoBoFormat);
  MemoCSV = new QPlainTextEdit(TaShCSV);
  MemoCSV->setObjectName("MemoCSV");
  MemoCSV->setLineWrapMode(QPlainTextEdit::NoWrap);
  csv->addWidget(MemoCSV, 1);
  Button15 = Button("Button15", "Ustaw poprzeczki wg listy", TaShCSV);
  Button16 = Button("Button16", "Wczytaj dane CSV", TaShCSV);
  csv->addWidget(Button15), csv->addWidget(Button16);
  PageControl1->addTab(TaShCSV, Q("Wczytanie danych z CSV (wersja próbna)"_cp));

  // ---- the picture ----
  PageControl2 = new QTabWidget(this);
  PageControl2->setObjectName("PageControl2");
  layout->addWidget(PageControl2, 1);
  TaShPodglad = new QWidget;
  TaShPodglad->setObjectName("TaShPodglad");
  auto* grid = new QGridLayout(TaShPodglad);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  // The constructor takes the window as both owner and parent; setParent then moves the widget
  // into the page, while owner_ goes on naming the window.
  Image1 = new ProfilePicture(this);
  Image1->setObjectName("Image1");
  Image1->setParent(TaShPodglad);
  ScrollBar1 = new QScrollBar(Qt::Horizontal, TaShPodglad);
  ScrollBar1->setObjectName("ScrollBar1");
  ScrollBar2 = new QScrollBar(Qt::Vertical, TaShPodglad);
  ScrollBar2->setObjectName("ScrollBar2");
  grid->addWidget(Image1, 0, 0), grid->addWidget(ScrollBar2, 0, 1), grid->addWidget(ScrollBar1, 1, 0);
  PageControl2->addTab(TaShPodglad, Q("Podgląd profilu"_cp));

  // itemClicked comes only from the user, so the setCurrentRow in ApplyZoom does not lead back
  // into this handler.
  connect(LiBoZoom, &QListWidget::itemClicked, this, [this] { LiBoZoomClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
  connect(Button13, &QPushButton::clicked, this, [this] { Button13Click(); });
  connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
  // ChBoRolka is left out because it changes only what the wheel does, and ChBoArchBlue because
  // its state must first be passed to the view.
  for (QCheckBox* c : {ChBoEnds, ChBoNull, ChBoTracks, ChBoTraction, ChBoTri, ChBoPrint, ChBoPoziomo})
    connect(c, &QCheckBox::clicked, this, [this] { RedrawClick(); });
  connect(ChBoArchBlue, &QCheckBox::clicked, this, [this] { ChBoArchBlueClick(); });
  connect(CoBoSkala, &QComboBox::activated, this, [this](int i) {
    view_->magnification = kMagnifications[std::clamp(i, 0, 4)];
    RedrawClick();
  });
  connect(BuProper, &QPushButton::clicked, this, [this] { BuProperClick(); });
  connect(Button17, &QPushButton::clicked, this, [this] { Button17Click(); });
  connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
  connect(BuPlikOtw, &QPushButton::clicked, this, [this] { BuPlikOtwClick(); });
  // Both lists share one handler. The signal also comes when BuPlikOtwClick clears or fills them,
  // so the compare button follows those changes too.
  connect(CoBoPlikLinia, &QComboBox::currentIndexChanged, this, [this] { CoBoPlikLiniaChange(); });
  connect(CoBoNiweleta, &QComboBox::currentIndexChanged, this, [this] { CoBoPlikLiniaChange(); });
  connect(BuPlikPorown, &QPushButton::clicked, this, [this] { BuPlikPorownClick(); });
  connect(LiBoPlikOdDo, &QListWidget::itemClicked, this, [this] { LiBoPlikOdDoClick(); });
  connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
  connect(Button16, &QPushButton::clicked, this, [this] { Button16Click(); });

  // The folders the pages read and write.
  std::error_code ec;
  for (const char* folder : {"gisdata", "vsfdata"})
    plat::MakeFolders(plat::Root().ResolveUser(folder), ec);
  // Index 4 matches the row chosen in CoBoSkala above; setting that row gave the view nothing, as
  // only the user's choice is connected.
  view_->magnification = kMagnifications[4];
  view_->SetBlueArcs(false);
  // The extent comes before ApplyZoom, which works out the scroll bar ranges from it.
  UpdateExtent();
  LiBoZoom->setCurrentRow(view_->ZoomIndex() < 0 ? 1 : view_->ZoomIndex());
  ApplyZoom(view_->zx);
  resize(1000, 640);
}

TFProfile::~TFProfile() {
  // Ends the watch on the store before the window's members go.
  storeWatch_.Follow(nullptr);
  if (FProfile == this) FProfile = nullptr;
}

// Drops what points into the old contents: the store, the selected record, the triangle found last
// and the samples. hide() sends no close event, so FormClose does not run and the samples have to
// be emptied here. Clearing the gradeline list also switches the compare button off through
// CoBoPlikLiniaChange.
void TFProfile::StoreContentsGone() {
  storeWatch_.Follow(nullptr);
  store_ = nullptr;
  view_->selected = nullptr;
  view_->lastTriangle = nullptr;
  view_->samples.clear();
  view_->firstSample = -1;
  view_->lastSample = 0;
  // The gradeline list names records of the contents that went by their IDs.
  CoBoNiweleta->clear();
  hide();
}

void TFProfile::OpenOn(store::VsfRecord* record) {
  store_ = store::CurrentStore;
  storeWatch_.Follow(store_);
  // Set before the window is shown, because FormShow passes the view with this selection to
  // OpenProfile.
  view_->selected = record;
  // show() on a visible window sends no show event, so FormShow is then called directly; otherwise
  // showEvent calls it.
  if (isVisible())
    FormShow();
  else
    show();
}

void TFProfile::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TFProfile::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void TFProfile::wheelEvent(QWheelEvent* event) {
  const Qt::KeyboardModifiers m = event->modifiers();
  const Qt::MouseButtons b = event->buttons();
  // The event's position is relative to the window, while the view counts from the picture's
  // corner.
  const QPoint at = Image1->mapFrom(this, event->position().toPoint());
  // A held mouse button stands in for a key: left for Ctrl, middle for Shift.
  FormMouseWheel(event->angleDelta().y(), (m & Qt::ControlModifier) || (b & Qt::LeftButton),
                 (m & Qt::ShiftModifier) || (b & Qt::MiddleButton), at.x(), at.y());
  event->accept();
}

// ---- opening and closing ----

void TFProfile::FormShow() {
  PageControl1->setCurrentWidget(TaShWyswietlanie);
  PageControl2->setCurrentWidget(TaShPodglad);
  QImage icons(Q(plat::Root().ResolveUser("download\\0x9000.bmp").string()));
  // A damaged or huge sheet is left out: the icons are 8 x 8 cells of a 16 x 16 grid.
  if (!icons.isNull() && icons.width() <= 1024 && icons.height() <= 1024) ImIcons = icons;
  // Taken again here because the window can also be shown without OpenOn.
  store_ = store::CurrentStore;
  storeWatch_.Follow(store_);
  UpdateExtent();
  // This sets the zoom from the list and draws once, so that without a store the picture is at
  // least filled with the background. With a store, OpenProfile then prepares the view and it is
  // drawn again.
  LiBoZoomClick();
  if (!store_) return;
  profile::OpenProfile(*view_, *store_);
  DrawProfile();
}

void TFProfile::FormClose() {
  if (FEditor) FEditor->FileListStale = true;
  QuitIfStandalone();
  view_->samples.clear();
  // clear() alone would keep the memory of the samples for as long as the hidden window lives.
  view_->samples.shrink_to_fit();
  // The same empty range as in StoreContentsGone: first -1, last 0.
  view_->firstSample = -1, view_->lastSample = 0;
}

void TFProfile::UpdateExtent() {
  // The plan extent of the line ends (groups 4 to 7); the store's header is left as it is.
  store::BinManager* s = store::CurrentStore;
  if (!s) return;
  // The order is least x, least y, greatest x, greatest y. Values already there are the starting
  // point, so the box can only widen: with x from -100 to 3000, a line end at 5000 makes it -100
  // to 5000.
  int32_t* b = view_->bounds;
  for (int n = 1; n < s->SlotCount(); ++n) {
    const store::VsfRecord* r = s->SlotAt(n);
    // Slots can be empty, so the pointer is tested before its group is read.
    if (!r || r->Group() < 4 || r->Group() > 7) continue;
    // Points 0 and 3 are the two ends; points 1 and 2 are not counted, so a curve may bulge out of
    // the box.
    for (const store::StorePoint& p : {r->points[0], r->points[3]}) {
      b[0] = std::min<int32_t>(b[0], p.x), b[1] = std::min<int32_t>(b[1], p.y);
      b[2] = std::max<int32_t>(b[2], p.x), b[3] = std::max<int32_t>(b[3], p.y);
    }
  }
}

// ---- drawing and zoom ----

void TFProfile::DrawProfile() {
  // With a store, Panel1Resize calls back into DrawProfile. By then Picture has a size of at least
  // 16 by 16 and is no longer null, so this goes one level deep and stops.
  if (Picture.isNull()) Panel1Resize();
  view_->options.ends = ChBoEnds->checkState() == Qt::Checked            ? 1
                        : ChBoEnds->checkState() == Qt::PartiallyChecked ? 2
                                                                         : 0;
  view_->options.openEnds = ChBoNull->isChecked();
  view_->options.tracks = ChBoTracks->isChecked();
  view_->options.traction = ChBoTraction->isChecked();
  view_->options.terrainHeights = ChBoTri->isChecked();
  view_->options.printFrame = ChBoPrint->isChecked();
  view_->options.landscape = ChBoPoziomo->isChecked();
  // If another store has become current, the records are not touched and the picture is only
  // filled with the background.
  if (store_ && store_ == store::CurrentStore) {
    canvas::QtCanvas canvas(Picture);
    profile::DrawProfile(canvas, *view_, *store_, ImIcons.isNull() ? nullptr : &ImIcons);
  } else {
    Picture.fill(canvas::QtCanvas::ColourOf(profile::kBackground));
  }
  // This only asks for a repaint; ProfilePicture copies the finished image to the screen when the
  // paint event comes.
  Image1->update();
}

void TFProfile::Panel1Resize() {
  // The lower limit of 16 keeps the image from being null when the widget has no size yet, which
  // the test at the start of DrawProfile relies on.
  const int w = std::max(Image1->width(), 16), h = std::max(Image1->height(), 16);
  // An unchanged size keeps the image and the centre, and saves a redraw.
  if (Picture.width() == w && Picture.height() == h) return;
  Picture = QImage(w, h, QImage::Format_RGB32);
  // The centre is in whole pixels: a width of 801 gives 400.
  view_->centreX = w / 2, view_->centreY = h / 2;
  if (store_) DrawProfile();
}

void TFProfile::LiBoZoomClick() {
  // Zero tells ApplyZoom to take the zoom from the chosen row.
  ApplyZoom(0);
  DrawProfile();
}

// Sets the zoom and brings the list and scroll bars into line with it. A z of 0 means "read the
// list", where no chosen row counts as row 0, the coarsest; any other z moves the list to its row,
// held between the finest and the coarsest zoom.
void TFProfile::ApplyZoom(int z) {
  profile::ProfileView& v = *view_;
  if (z == 0)
    z = profile::kCoarsestZoom - std::max(LiBoZoom->currentRow(), 0);
  else
    LiBoZoom->setCurrentRow(profile::kCoarsestZoom -
                            std::clamp(z, profile::kFinestZoom, profile::kCoarsestZoom));
  v.SetZoom(z);
  // The scroll bars follow the plan extent of the store; they only show where the view is.
  int64_t bx = int64_t(v.hx) * (v.centreX - 40), by = int64_t(v.hy) * (v.centreY - 40);
  // Worked out in 64 bits, since the difference of two 32-bit coordinates can be too large for 32
  // bits.
  const int64_t wide = int64_t(v.bounds[2]) - v.bounds[0], high = int64_t(v.bounds[3]) - v.bounds[1];
  // bx and by shorten the ranges at both ends. Where the view is wider than the extent they are
  // cut down to leave 80 units: an extent of 1000 with bx 1500 gives bx = (1000 - 80) / 2 = 460,
  // and 1000 - 2 * 460 = 80.
  if (wide < 2 * bx) bx = (wide - 80) / 2;
  if (high < 2 * by) by = (high - 80) / 2;
  // An extent of 80 units or less, as with an empty store, leaves no range to set; the bars then
  // stay as they are, but the zoom has already been changed.
  if (bx <= 0 || by <= 0) return;
  scrollLock_ = true;
  // The step doubles with each zoom level: (2000 << 10) / 8192 = 250 for zx 10, while zx 2 gives
  // 8000 / 8192 = 0, which is raised to 1.
  const int step = int(std::clamp<int64_t>((int64_t(2000) << v.zx) / 8192, 1, 32768));
  // Half the int range at each end, so that the greatest less the least value of a scroll bar
  // still fits in an int.
  auto clip = [](int64_t x) { return int(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)); };
  // The bars count in units of 8192 plan units, which keeps large coordinates within their int
  // range.
  ScrollBar1->setRange(clip((v.bounds[0] + bx) / 8192), clip((v.bounds[2] - bx) / 8192));
  ScrollBar1->setValue(clip(v.viewX / 8192));
  ScrollBar2->setRange(clip((v.bounds[1] + by) / 8192), clip((v.bounds[3] - by) / 8192));
  ScrollBar2->setValue(clip(-int64_t(v.viewY) / 8192));
  for (QScrollBar* s : {ScrollBar1, ScrollBar2}) s->setSingleStep(step), s->setPageStep(step);
  scrollLock_ = false;
}

// The first direction is -1 for left and 1 for right, the second 1 for up and -1 for down; the
// corner buttons set both, so Button14 at the bottom left passes -1, -1. The view is moved before
// it is drawn.
void TFProfile::Button1Click() { profile::Pan(*view_, 0, 1), DrawProfile(); }
void TFProfile::Button4Click() { profile::Pan(*view_, 0, -1), DrawProfile(); }
void TFProfile::Button2Click() { profile::Pan(*view_, -1, 0), DrawProfile(); }
void TFProfile::Button3Click() { profile::Pan(*view_, 1, 0), DrawProfile(); }
void TFProfile::Button7Click() { profile::Pan(*view_, -1, 1), DrawProfile(); }
void TFProfile::Button8Click() { profile::Pan(*view_, 1, 1), DrawProfile(); }
void TFProfile::Button14Click() { profile::Pan(*view_, -1, -1), DrawProfile(); }
void TFProfile::Button13Click() { profile::Pan(*view_, 1, -1), DrawProfile(); }

// Enough for the plain check boxes, because DrawProfile reads their states each time.
void TFProfile::RedrawClick() { DrawProfile(); }

void TFProfile::ChBoArchBlueClick() {
  // Unlike the other options this one is kept by the view and not read while drawing, so it has to
  // be set first.
  view_->SetBlueArcs(ChBoArchBlue->isChecked());
  DrawProfile();
}

void TFProfile::BuProperClick() {
  if (view_->selected) PropertyWindow()->ShowRecord(view_->selected);
}

// ---- selection and mouse ----

void TFProfile::SetSelected(store::VsfRecord* r) {
  // The record asked for may be replaced here, so the view, the title and the editor all get the
  // result and name the same one. Null clears the selection.
  r = profile::SelectionRecord(r);
  view_->selected = r;
  setWindowTitle(Q(profile::SelectionCaption(r)));
  profile::HandToEditor(store::CurrentEditorState, r);
}

void TFProfile::Image1MouseDown(int x, int y) {
  // Two copies of the position: press stays where the button went down, for the click test, while
  // drag moves along with the mouse.
  pressX_ = dragX_ = x, pressY_ = dragY_ = y;
  dragged_ = false;
}

void TFProfile::Image1MouseMove(int x, int y, bool leftDown) {
  // Kept even with no button down, because the wheel uses it when it comes without a position.
  mouseX_ = x, mouseY_ = y;
  if (!leftDown) return;
  // Only the way since the last event is passed on: from 100 to 110 and then to 125 moves the view
  // by 10 and by 15, 25 in all.
  profile::DragBy(*view_, x - dragX_, y - dragY_);
  dragX_ = x, dragY_ = y;
  dragged_ = true;
  DrawProfile();
}

void TFProfile::Image1MouseUp(int x, int y) {
  // After a real drag the last stretch is added and the selection stays. A move small enough for
  // IsClick still counts as a click and goes on to the picking below.
  if (dragged_ && !profile::IsClick(x - pressX_, y - pressY_)) {
    Image1MouseMove(x, y, true);
    return;
  }
  // Cleared first, so a click that finds no cross section leaves nothing selected, in the window
  // title and the editor as well.
  SetSelected(nullptr);
  if (store_ && store_ == store::CurrentStore)
    if (store::VsfRecord* picked = profile::PickCrossSection(*view_, *store_, x)) SetSelected(picked);
  DrawProfile();
}

// A position of 0, 0 means none was given, and the last mouse position is used instead. The wheel
// can pan or zoom; the zoom before and after is compared, and ApplyZoom brings the list and scroll
// bars along only if it changed. Always returns true.
bool TFProfile::FormMouseWheel(int delta, bool ctrlOrLeft, bool shiftOrMiddle, int x, int y) {
  if (x != 0 || y != 0) mouseX_ = x, mouseY_ = y;
  const profile::WheelAction action =
      profile::WheelActionFor(ChBoRolka->isChecked(), ctrlOrLeft, shiftOrMiddle);
  const int zoom = view_->zx;
  profile::Wheel(*view_, delta, action, mouseX_, mouseY_);
  if (view_->zx != zoom) ApplyZoom(view_->zx);
  DrawProfile();
  return true;
}

// ---- the profile table ----

std::string TFProfile::TablePath() const {
  // Built from the box's text on each call, so the handlers share no stored path; Button12Click
  // and BuPlikOtwClick stop if it is empty.
  return profile::ProfileTablePath(GisDataFolder, plat::Cp1250FromQString(CoBoPlik->currentText()));
}

void TFProfile::Button17Click() {
  if (!Download) return;
  std::string why;
  if (Download(&why))
    plat::ShowMessage("Pobrano tabele profili pl-plk.7z do folderu "_cp.data() + GisDataFolder, "Pobierz plik DBF");
  else
    plat::ShowMessage("Nie pobrano tabel profili pl-plk.7z. "_cp.data() + why, "Pobierz plik DBF", plat::AskIcon::Warning);
}

void TFProfile::Button12Click() {
  const std::string path = TablePath();
  if (!path.empty()) profile::CreateProfileTable(path);
}

void TFProfile::BuPlikOtwClick() {
  // Emptied before the file is looked for, so the lines of an earlier table do not stay when the
  // new one is missing.
  CoBoPlikLinia->clear();
  const std::string path = TablePath();
  if (path.empty() || !std::filesystem::is_regular_file(plat::Root().ResolveUser(path))) return;
  for (const std::string& line : profile::ProfileTableLines(path)) CoBoPlikLinia->addItem(Q(line));
  // From here on the name is fixed: BuPlikPorownClick and LiBoPlikOdDoClick read it again through
  // TablePath and must reach the table these lines came from.
  CoBoPlik->setEnabled(false);
  // Each entry carries the ID of its record, not a pointer, so the comparison looks the record up
  // afresh.
  CoBoNiweleta->clear();
  if (store_)
    for (const profile::GradelineEntry& e : profile::GradelineStarts(*store_))
      CoBoNiweleta->addItem(Q(e.name), QVariant::fromValue<uint>(e.id));
  // Chooses the gradeline the selected record belongs to and the table line its name gives.
  // Whatever is not found leaves the list at its own choice, and the user can change both.
  if (store::VsfRecord* first = profile::GradelineChainFirst(view_->selected)) {
    const int at = CoBoNiweleta->findData(QVariant::fromValue<uint>(store::IdOfRecord(first)));
    if (at >= 0) CoBoNiweleta->setCurrentIndex(at);
    const std::string line = profile::LineTextOfGradeline(store::GetObjectName(first));
    if (const int l = CoBoPlikLinia->findText(Q(line)); l >= 0) CoBoPlikLinia->setCurrentIndex(l);
  }
  // Called once more because setting an index that is already current sends no signal.
  CoBoPlikLiniaChange();
}

void TFProfile::CoBoPlikLiniaChange() {
  BuPlikPorown->setEnabled(CoBoPlikLinia->currentIndex() >= 0 && CoBoNiweleta->currentIndex() >= 0);
}

void TFProfile::BuPlikPorownClick() {
  LiBoPlikOdDo->clear();
  // RecordById is given no store, so the current one must be the store that filled the list.
  if (!store_ || store_ != store::CurrentStore || CoBoNiweleta->currentIndex() < 0) return;
  store::VsfRecord* g = store::RecordById(CoBoNiweleta->currentData().toUInt());
  // The ID is looked up only now, so the record is checked to be a level line before it is
  // compared.
  if (!store::IsLevelLine(g)) return;
  // "Wysokość pierwszej poprzeczki" in metres above sea level.
  static const editor::NumberField kFirstHeight{"Wysokość pierwszej poprzeczki [m]"_cp, -500, 9000};
  const std::optional<double> typed = editor::EditNumber(EdWysokosc, kFirstHeight, true);
  // Without a usable number nothing is compared, and the section list stays empty.
  if (!typed) return;
  const double firstHeight = *typed;
  const profile::Comparison result = profile::CompareWithTable(
      TablePath(), g, profile::ParseLineText(plat::Cp1250FromQString(CoBoPlikLinia->currentText())),
      RaBuTorP->isChecked() ? 2 : 1, firstHeight);
  // A comparison with no result leaves the text in MemoCSV alone; otherwise that text is replaced.
  if (result.memo.empty() && result.rows.empty()) return;
  QStringList memo;
  for (const std::string& line : result.memo) memo << Q(line);
  MemoCSV->setPlainText(memo.join('\n'));
  for (const profile::ComparisonRow& row : result.rows) {
    auto* item = new QListWidgetItem(Q(row.text), LiBoPlikOdDo);
    // The number of the table record goes with the line, for LiBoPlikOdDoClick to find the
    // section's span again.
    item->setData(Qt::UserRole, row.record);
  }
}

void TFProfile::LiBoPlikOdDoClick() {
  QListWidgetItem* item = LiBoPlikOdDo->currentItem();
  if (!item) return;
  const int32_t record = item->data(Qt::UserRole).toInt();
  double from = 0, to = 0;
  // A section that cannot be read leaves both kilometre fields as they were.
  if (!profile::ProfileSectionSpan(TablePath(), record, from, to)) return;
  // At most three decimals, which gives kilometres to the metre.
  EdKmOd->setText(Q(plat::FormatFloat("0.###", from)));
  EdKmDo->setText(Q(plat::FormatFloat("0.###", to)));
}

// ---- the CSV page ----

void TFProfile::Button15Click() {
  // Only "kilometre, height" lines can be imported; the format with sections and gradients is
  // refused before the store is touched.
  if (CoBoFormat->currentIndex() != 1) {
    plat::ShowMessage(kFormatRefused, kNotPossible);
    return;
  }
  if (!store_ || store_ != store::CurrentStore) return;
  // The import works on Windows-1250 lines, so the text is split and each line converted back from
  // Qt's form.
  std::vector<std::string> lines;
  for (const QString& line : MemoCSV->toPlainText().split('\n'))
    lines.push_back(plat::Cp1250FromQString(line));
  const profile::ImportCounts counts = profile::ImportBreakHeights(*store_, lines);
  DrawProfile();
  store::RepaintNeeded = true;  // the editor's map shows the new heights when it is activated
  // The counts take the place of the selection's caption in the title until SetSelected writes it
  // again.
  setWindowTitle(Q(profile::ImportCaption(counts)));
}

void TFProfile::Button16Click() {
  if (CoBoFormat->currentIndex() >= 0) plat::ShowMessage(kFormatRefused, kNotPossible);
}
