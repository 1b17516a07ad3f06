/*
 * Builds a dialog for making empty VSF stores and fetching map data, and runs its downloads. Typed
 * coordinates, or a click on the overview picture, end up in the same edit fields; EditXYNChange
 * turns their text into the values that decide whether a store can be created. Each showing runs
 * FormShow, which reloads the overview from disk and so also sets the map origin that clicks
 * depend on. The two download buttons fetch through the web service and report the result in a
 * message box, the second one also refreshing the cell map shared with the rest of the program.
 */
#include "gis/Fgisdata.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "gis/Newstore.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Picture.h"
#include "shell/Webservice.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Vsfheader.h"
#include "shell/Formbuild.h"

// Set by the constructor and cleared by the destructor of the window it points at; null while
// there is no such window, so test it before use.
TFGisData* FGisData = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FGisData as it was.
namespace {
// The registration is a side effect of initialising this constant, whose value nobody reads.
// MadeKeeping is needed because the constructor overwrites FGisData with the new window.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FGisData", [] { return MadeKeeping(FGisData); });

// Window texts are held as Windows-1250 bytes. Literals with Polish letters therefore need the _cp
// suffix before they come here; pure ASCII ones can go without it, as their bytes are the same.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

// These lines go unchanged into ListBox1, one row each and in this order.
const std::string_view kOrthoFolders[] = {
    "pl1024px=,PUWG1992,1024,1024,0,0, //obrazki zbyt duże, żeby się pobrać na raz"_cp,
    "pl128px=,PUWG1992,128,512,0,0, //podstawowy podgląd wielkoskalowy SCN (32px/km)"_cp,
    "pl1topo=,PUWG1992,1000,1000,0,0, //podstawowa mapa topograficzna",
    "pl4000bw=,PUWG1992,4000,400,0,0,",
    "pl4000px=,PUWG1992,4000,400,0,0, //podstawowy podkład do VSF"_cp,
    "pl500px=,PUWG1992,500,500,0,0, //ortofotomapa orientacyjna",
};

// The store's coordinate-system name as the web service names its packages; empty when it is
// no plain name.
std::string SystemOf(store::BinManager* s) {
  // CoordinateSystemName takes no store argument, so CurrentStore has to point at `s` before it is
  // called.
  store::CurrentStoreScope scope;
  store::CurrentStore = s;
  // A null store, or one without a header, falls back to "PUWG1992". The loop below cuts padding
  // from the end only: "PUWG1992" followed by two blanks and a zero byte becomes "PUWG1992" again.
  std::string name = s && s->Header() ? store::CoordinateSystemName() : std::string("PUWG1992");
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return ValidGisSystemName(name) ? name : std::string();
}

}  // namespace

// ---- the overview picture ----

TGisImage::TGisImage(QWidget* parent) : QWidget(parent) { setObjectName("ImCountry"); }

// The widget is fixed to the picture's pixel size, which gives the scroll area its range and keeps
// widget coordinates equal to picture pixels. A null picture shrinks it to nothing.
void TGisImage::SetPicture(const QImage& picture) {
  Picture = picture;
  setFixedSize(picture.isNull() ? QSize(0, 0) : picture.size());
  update();
}

void TGisImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Picture);
}

// The position is relative to this widget, not to the visible part of the scroll area, so
// scrolling needs no correction. Any mouse button counts.
void TGisImage::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  emit Pressed(at.x(), at.y());
}

// ---- the window ----

TFGisData::TFGisData(QWidget* parent) : QDialog(parent) {
  FGisData = this;
  setObjectName("FGisData");
  TranslateWhenShown(this);
  setWindowTitle(Q("Pobieranie danych z Internetu"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1);

  // The first tab: the generator, the overview and the cell division.
  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName("TabSheet1");
  auto* first = new QHBoxLayout(TabSheet1);
  auto* left = new QVBoxLayout();
  GroupBox1 = new QGroupBox(Q("Generator pustych plików VSF"_cp), TabSheet1);
  GroupBox1->setObjectName("GroupBox1");
  auto* grid = new QGridLayout(GroupBox1);
  // Makes one labelled row of the grid and returns its field. The member pointers are assigned
  // only after this returns, and BuNew is made later still, so no text may be set in here:
  // textChanged would run EditXYNChange on pointers not yet set.
  auto edit = [&](const char* name, const char* labelName, std::string_view label, std::string_view hint,
                  int row) {
    auto* l = new QLabel(Q(label), GroupBox1);
    l->setObjectName(labelName);
    auto* e = new QLineEdit(GroupBox1);
    e->setObjectName(name);
    e->setToolTip(Q(hint));
    l->setBuddy(e);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    connect(e, &QLineEdit::textChanged, this, [this] { EditXYNChange(); });
    return e;
  };
  EditX = edit("EditX", "Label1", "Współrzędna Y na Geoportalu [m]"_cp,
               "Współrzędna rosnąca z zachodu na wschód Polski."_cp, 0);
  EditY = edit("EditY", "Label2", "Współrzędna X wg Geoportalu [m]"_cp,
               "Współrzędna rosnąca z południa na północ Polski."_cp, 1);
  EditName = edit("EditName", "Label3", "Nazwa nowego pliku", "Nazwa tworzonego pliku.", 2);
  Label7 = new QLabel(Q("Współrzędne muszą być od 150000 do 850000"_cp), GroupBox1);
  Label7->setObjectName("Label7");
  grid->addWidget(Label7, 3, 0, 1, 2);
  BuNew = new QPushButton(Q("Utwórz nowy plik VSF"_cp), GroupBox1);
  BuNew->setObjectName("BuNew");
  // Starts disabled, since no textChanged has arrived yet to work out the state; from then on
  // EditXYNChange decides it.
  BuNew->setEnabled(false);
  SetGreyReason(BuNew, "Czynne po wpisaniu obu współrzędnych (od 150000 do 850000) i nazwy nowego pliku."_cp);
  grid->addWidget(BuNew, 4, 0, 1, 2);
  left->addWidget(GroupBox1);

  RaGrCountry = new QGroupBox(Q("Wybierz kraj"), TabSheet1);
  RaGrCountry->setObjectName("RaGrCountry");
  RaGrCountry->setEnabled(false);
  SetGreyReason(RaGrCountry, "Wyboru kraju jeszcze nie ma: dane pobierane są tylko dla Polski."_cp);
  auto* countries = new QVBoxLayout(RaGrCountry);
  const struct {
    const char* name;
    std::string_view caption;
  } kCountries[] = {{"RaBuPolska", "Polska"},
                    {"RaBuCzechy", "Czechy"},
                    {"RaBuSlowacja", "Słowacja"_cp},
                    {"RaBuWegry", "Węgry"_cp},
                    {"RaBuLitwa", "Litwa "}};
  // The buttons are stored in table order, and CountryIndex returns that position. "Polska" must
  // stay first, because the map code compares the index with 0.
  for (const auto& c : kCountries) {
    auto* r = new QRadioButton(Q(c.caption), RaGrCountry);
    r->setObjectName(c.name);
    countries->addWidget(r);
    RaGrCountryItems.push_back(r);
    connect(r, &QRadioButton::clicked, this, [this] { RaGrCountryClick(); });
  }
  // setChecked does not emit clicked, so RaGrCountryClick does not run here, where ScrollBox1 and
  // ImCountry do not exist yet. FormShow makes that call later.
  RaGrCountryItems[0]->setChecked(true);
  left->addWidget(RaGrCountry);
  BuMapDownload = new QPushButton(Q("Pobierz mapę ogólną"_cp), TabSheet1);
  BuMapDownload->setObjectName("BuMapDownload");
  BuMapDownload->setEnabled(false);
  SetGreyReason(BuMapDownload, "Czynne, gdy wybrano Polskę: tylko dla niej jest mapa ogólna."_cp);
  left->addWidget(BuMapDownload);
  BuCells = new QPushButton(Q("Pobierz podział komórek"_cp), TabSheet1);
  BuCells->setObjectName("BuCells");
  left->addWidget(BuCells);
  left->addStretch(1);
  first->addLayout(left);
  ScrollBox1 = new QScrollArea(TabSheet1);
  ScrollBox1->setObjectName("ScrollBox1");
  // Made without a parent because setWidget on the next line hands it to the scroll area, which
  // then owns and deletes it.
  ImCountry = new TGisImage();
  ScrollBox1->setWidget(ImCountry);
  first->addWidget(ScrollBox1, 1);
  PageControl1->addTab(TabSheet1, Q("Nowy VSF, podział komórek"_cp));

  TabSheet2 = new QWidget(PageControl1);
  TabSheet2->setObjectName("TabSheet2");
  BuildUmpTab();
  PageControl1->addTab(TabSheet2, Q("UMP_pcPL"));

  TabSheet3 = new QWidget(PageControl1);
  TabSheet3->setObjectName("TabSheet3");
  auto* third = new QVBoxLayout(TabSheet3);
  auto* orthoLabel = new QLabel(Q("Definiowanie katalogów z ortofotomapami oraz linków pobierania"_cp), TabSheet3);
  orthoLabel->setObjectName("Label8");
  third->addWidget(orthoLabel);
  ListBox1 = new QListWidget(TabSheet3);
  ListBox1->setObjectName("ListBox1");
  for (std::string_view line : kOrthoFolders) ListBox1->addItem(Q(line));
  third->addWidget(ListBox1, 1);
  PageControl1->addTab(TabSheet3, Q("Ortofotomapy"));

  connect(BuNew, &QPushButton::clicked, this, [this] { BuNewClick(); });
  connect(BuMapDownload, &QPushButton::clicked, this, [this] { BuMapDownloadClick(); });
  connect(BuCells, &QPushButton::clicked, this, [this] { BuCellsClick(); });
  connect(ImCountry, &TGisImage::Pressed, this, [this](int x, int y) { ImCountryMouseDown(x, y); });
  resize(900, 600);
  // Enter in a field presses no button (Qt would press the first one).
  launcher_form::NoButtonOnEnter(this);
}

// Clears the global only when it still names this window, so destroying one that was replaced
// leaves the pointer to its successor alone.
TFGisData::~TFGisData() {
  if (FGisData == this) FGisData = nullptr;
}

// The store is followed before show(), because showing a hidden window runs FormShow at once. If
// the window is already visible, show() does nothing and the call only switches the store and
// raises the window.
void TFGisData::ShowFor(store::BinManager* store) {
  storeWatch_.Follow(store);
  show();
  raise();
}

void TFGisData::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFGisData::FormShow() {
  ShowUmpTab(true);
  RaGrCountryClick();
}

// Position of the checked country in kCountries, or -1 when none is checked.
int TFGisData::CountryIndex() const {
  for (size_t i = 0; i < RaGrCountryItems.size(); ++i)
    if (RaGrCountryItems[i]->isChecked()) return int(i);
  return -1;
}

// Reads all three fields again whichever one changed, and keeps the results in EditXTag, EditYTag
// and NewFileName for BuNewClick. The button is enabled only when NewStoreAllowed accepts the
// three together.
void TFGisData::EditXYNChange() {
  EditXTag = gis::CoordinateOfText(plat::Cp1250FromQString(EditX->text()));
  EditYTag = gis::CoordinateOfText(plat::Cp1250FromQString(EditY->text()));
  NewFileName = gis::NewStoreName(plat::Cp1250FromQString(EditName->text()));
  BuNew->setEnabled(gis::NewStoreAllowed(EditXTag, EditYTag, NewFileName));
}

void TFGisData::BuNewClick() {
  // The fields are read once more so that the values written match the text now shown, and the
  // button's state then serves as the final check.
  EditXYNChange();
  if (!BuNew->isEnabled()) return;
  const std::string name = "vsfdata\\" + NewFileName + ".VSF";
  const std::filesystem::path file = plat::Root().ResolveUser(name);
  std::error_code ec;
  if (std::filesystem::exists(file, ec) &&
      plat::Ask("Plik " + name + std::string(" już istnieje. Zastąpić go pustym plikiem?"_cp),
                "Pobieranie danych z Internetu", plat::AskButtons::YesNo,
                plat::AskIcon::Question) != plat::AskAnswer::Yes)
    return;
  // The error code is not looked at here: a folder that could not be made shows up as a failed
  // write below, and that is what the user is told.
  plat::MakeFolders(file.parent_path(), ec);
  std::string error;
  if (!gis::WriteEmptyStore(file, EditXTag, EditYTag, &error)) {
    plat::ShowMessage(error.empty() ? "Nie można zapisać pliku "_cp.data() + name : error, "Nie wykonano",
                      plat::AskIcon::Warning);
    // The window stays open with its fields intact, so the user can correct the name and try
    // again.
    return;
  }
  close();
  // The window closes: the result is told, with where the new store is found.
  plat::ShowMessage("Zapisano pusty plik " + name +
                        std::string("; edytor pokaże go na liście plików (zakładka „Wyświetlanie”)."_cp),
                    "Pobieranie danych z Internetu", plat::AskIcon::Information);
}

void TFGisData::RaGrCountryClick() {
  // The map can always be asked again, a present one too: a download replaces it only with a
  // whole picture.
  BuMapDownload->setEnabled(CountryIndex() == 0);
  // When the file is missing or cannot be decoded, the previous picture and origin both stay, so
  // the two keep matching each other.
  if (CountryIndex() == 0) {
    const std::filesystem::path file = plat::Root().ResolveUser(GisDataFolder + std::string(gis::kOverviewFile));
    std::error_code ec;
    QImage picture;
    if (std::filesystem::is_regular_file(file, ec)) LoadPictureFile(picture, file, "JPG");
    if (!picture.isNull()) {
      ImCountry->SetPicture(picture.convertToFormat(QImage::Format_RGB32));
      MapOriginEast = gis::kOverviewEastKm;
      MapOriginNorth = gis::kOverviewNorthKm;
    }
  }
  // Centres a picture wider than the view: 692 pixels in a 500 pixel viewport leave 192 spare, so
  // the bar goes to 96. A picture that fits leaves the bar untouched.
  const int spare = ImCountry->width() - ScrollBox1->viewport()->width();
  if (spare > 0) ScrollBox1->horizontalScrollBar()->setValue(spare / 2);
  ScrollBox1->verticalScrollBar()->setValue(0);
}

void TFGisData::ImCountryMouseDown(int x, int y) {
  // A negative origin means no overview has been loaded, so a click has no place on the map to
  // stand for. RaGrCountryClick sets both values together with the picture.
  if (MapOriginEast < 0 || MapOriginNorth < 0) return;
  const auto [east, north] = gis::OverviewPoint(x, y, ImCountry->Picture.height());
  // Each setText that changes the text fires textChanged, so EditXYNChange updates the stored
  // coordinates and the button without a call from here.
  EditX->setText(QString::number(east));
  EditY->setText(QString::number(north));
}

void TFGisData::BuMapDownloadClick() {
  if (CountryIndex() != 0) return;
  // From the configured service, like every other package of "/gisdata/".
  ApplyServiceAddress();
  const ServiceAddress a = ReadServiceAddress();
  // The port is added only when positive: 8080 gives ":8080", while 0 adds nothing and leaves the
  // scheme's default.
  const std::string url = a.scheme + "://" + ServerDomain + (a.port > 0 ? ":" + std::to_string(a.port) : "") +
                          "/gisdata/" + std::string(gis::kOverviewFile);
  std::error_code ec;
  plat::MakeFolders(plat::Root().ResolveUser(GisDataFolder), ec);
  const std::string file = GisDataFolder + std::string(gis::kOverviewFile);
  // Only a whole JPEG picture, read to its end marker, takes the map's place: a reply cut short
  // without a length would still decode, its lower part grey. The map is drawn at its size, which
  // its name tells (692 x 654).
  std::string why;
  const bool arrived = DownloadFile(url, file, FetchKind::Jpeg(692, 654), &why) == mrOk;
  // Runs after a failure too, and before the message box, so the window behind the message already
  // shows whichever map is on disk.
  RaGrCountryClick();
  if (!arrived)
    return plat::ShowMessage(std::string("Nie pobrano mapy "_cp) + file + ". " + why, "Pobieranie danych z Internetu",
                             plat::AskIcon::Warning);
  plat::ShowMessage(std::string("Pobrano mapę "_cp) + file, "Pobieranie danych z Internetu",
                    plat::AskIcon::Information);
}

void TFGisData::BuCellsClick() {
  const std::string system = SystemOf(Store());
  const std::string caption(std::string_view("Pobierz podział komórek"_cp));
  if (!ValidGisSystemName(system))
    return plat::ShowMessage(std::string("Układ współrzędnych magazynu nie nazywa pakietu danych GIS: "_cp) + system,
                             caption, plat::AskIcon::Warning);
  // The cell map is read again only from a package that arrived and was unpacked whole.
  if (std::string why; !DownloadGisData(system, &why))
    return plat::ShowMessage("Nie pobrano pakietu " + plat::LowerCase1250(system) + ".7z" +
                                 std::string("; podział komórek pozostaje bez zmian. "_cp) + why,
                             caption, plat::AskIcon::Warning);
  const std::string file = GisDataFolder + system + ".DEF";
  std::string error;
  // Short-circuit order matters: the file is read only if a cell map exists and is already loaded.
  // Otherwise the package just stays on disk and the success message follows. A failed read
  // returns before a repaint is requested.
  if (store::CurrentCellFile && store::CurrentCellFile->Loaded() && !store::CurrentCellFile->LoadFromFile(file, &error))
    return plat::ShowMessage(std::string("Nie wczytano podziału komórek "_cp) + file + ": " + error, caption,
                             plat::AskIcon::Warning);
  store::RepaintNeeded = true;
  plat::ShowMessage("Pobrano pakiet " + plat::LowerCase1250(system) + ".7z" +
                        std::string(" z podziałem komórek "_cp) + file,
                    caption, plat::AskIcon::Information);
}
