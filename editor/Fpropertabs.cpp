// The property dialog's pages "Współrzędne", "Łuk", "Mapy", "Niweleta" and "Pliki i tekstury":
// the points of a line record slot by slot, the cant and ramps of an arc, map tiles along a chain,
// the clearances of a gradeline and the name records' parameters and store-wide buttons. The
// rules are in editor/Proptabs, editor/Proptiles and editor/Propfiles.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <optional>
#include <tuple>

#include "common/Funkcje.h"
#include "common/Mapy.h"
#include "editor/Feditor.h"
#include "editor/Fproper.h"
#include "editor/Propercore.h"
#include "editor/Propernames.h"
#include "editor/Propfiles.h"
#include "editor/Proptabs.h"
#include "editor/Proptiles.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Picture.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Texts.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

// Needed for stored texts and _cp literals; captions in plain ASCII could go to Qt directly, but
// pass through here too where a helper takes any caption.
QString Q(std::string_view cp1250) { return plat::QStringFromCp1250(cp1250); }
// Used before texts from the widgets are compared, sorted or stored, so these steps work on the
// same bytes as the records.
std::string Cp(const QString& text) { return plat::Cp1250FromQString(text); }

// Sets the flag for the life of the object and restores it.
class Busy {
 public:
  // The old value is copied before the flag is raised. With nested objects the inner one thus
  // restores true and only the outermost ends the filling, also when a method returns early.
  explicit Busy(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~Busy() { flag_ = saved_; }
  // A copy would write the saved value back a second time, at its own end, so copying is ruled
  // out.
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// The icon sheet: a picture that reports where it was pressed.
class TIconSheet : public QLabel {
 public:
  using QLabel::QLabel;
  // Set by BuildPropTabs. It receives the position inside the label, so on the 128-pixel sheet
  // both numbers run from 0 to 127.
  std::function<void(int, int)> Pressed;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (Pressed) Pressed(int(event->position().x()), int(event->position().y()));
  }
};

// The signal icons, "download\\0x9000.bmp": one sheet for the one dialog.
QImage& IconSheet() {
  // A function-local static is made at the first call and lives until the program ends, so
  // ShowPropTabs has to read the picture only once.
  static QImage sheet;
  return sheet;
}

constexpr std::string_view kShiftQuestion =
    "Przeliczenie pliku jest operacją inwazyjną,\r\nktóra może prowadzić do popsucia geometrii.\r\n"
    "Czy na pewno przeliczyć plik?"_cp;
constexpr std::string_view kShiftTitle = "Operacja niebezpieczna!"_cp;
constexpr std::string_view kMapsMade = "Wygenerowano plików map: "_cp;
constexpr std::string_view kNoClient = "Brak połączenia z serwisem map: mapy nie zostały pobrane."_cp;
constexpr std::string_view kNotDone = "Nie wykonano"_cp;
constexpr std::string_view kClearanceHint =
    "Minimalna odległość wstawiania słupków, zwiększana o połowę szerokości słupka."_cp;
constexpr std::string_view kSpeedHint = "prędkość do wyliczenia przechyłki."_cp;

}  // namespace

// ---- building the pages ----

void TFProper::BuildPropTabs() {
  // Unlike on the track page, these helpers get the page as an argument, since five pages share
  // them. Each sets the member pointer passed by reference and returns the widget for placing.
  auto label = [](QWidget* page, QLabel*& l, const char* name, std::string_view text) {
    l = new QLabel(Q(text), page);
    l->setObjectName(name);
    return l;
  };
  // For captions that no method touches later: no member keeps them, and the page as Qt parent
  // deletes them.
  auto plain = [](QWidget* page, const char* name, std::string_view text) {
    auto* l = new QLabel(Q(text), page);
    l->setObjectName(name);
    return l;
  };
  auto button = [](QWidget* page, QPushButton*& b, const char* name, std::string_view text) {
    b = new QPushButton(Q(text), page);
    b->setObjectName(name);
    // Without this, Enter in an edit field could press a button of the dialog.
    b->setAutoDefault(false);
    return b;
  };
  auto edit = [](QWidget* page, QLineEdit*& e, const char* name, std::string_view hint = {}) {
    e = new QLineEdit(page);
    e->setObjectName(name);
    e->setMaximumWidth(110);
    if (!hint.empty()) e->setToolTip(Q(hint));
    return e;
  };
  auto box = [](QWidget* page, QCheckBox*& c, const char* name, std::string_view text) {
    c = new QCheckBox(Q(text), page);
    c->setObjectName(name);
    return c;
  };
  auto slider = [](QWidget* page, QSlider*& s, const char* name, int lo, int hi, int at) {
    s = new QSlider(Qt::Horizontal, page);
    s->setObjectName(name);
    // The range must come before the value: a new QSlider goes from 0 to 99 and setValue clamps,
    // so a start at 420 would end at 99.
    s->setRange(lo, hi);
    s->setValue(at);
    return s;
  };

  // "Współrzędne"
  {
    QWidget* page = TaShPoints;
    auto* grid = new QGridLayout(page);
    StGrP = new QTableWidget(4, 7, page);
    StGrP->setObjectName("StGrP");
    StGrP->horizontalHeader()->hide();
    StGrP->verticalHeader()->hide();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 7; ++c) {
        // Each cell gets its item now, because ScrollBarSetChange and StGrPSetEditText use
        // item(row, column) without a null test. The table owns the items. Rows 1 to 3 of columns
        // 2 to 5 stay editable, twelve cells.
        auto* item = new QTableWidgetItem();
        // The caption row and column and the neighbours' columns are shown, not edited.
        if (r == 0 || c < 2 || c > 5) item->setFlags(Qt::ItemIsEnabled);
        StGrP->setItem(r, c, item);
      }
    grid->addWidget(StGrP, 0, 0, 1, 6);
    grid->addWidget(label(page, LabelSet, "LabelSet", "Numer odcinka w zestawie"), 1, 0);
    // The bar's value is the slot number that the methods of this page pass to the rules; its real
    // maximum comes from PointsSlotMax for the shown record.
    ScrollBarSet = new QScrollBar(Qt::Horizontal, page);
    ScrollBarSet->setObjectName("ScrollBarSet");
    ScrollBarSet->setRange(0, 1);
    grid->addWidget(ScrollBarSet, 1, 1, 1, 2);
    grid->addWidget(label(page, LaRecord, "LaRecord", "Numer typu rekordu"), 2, 0);
    grid->addWidget(edit(page, EdRecord, "EdRecord"), 2, 1);
    EdRecord->setReadOnly(true);
    grid->addWidget(label(page, LaAngle, "LaAngle", "Kąt obrotu [°]"_cp), 2, 2);
    grid->addWidget(edit(page, EdAngle, "EdAngle"), 2, 3);
    EdAngle->setReadOnly(true);
    grid->addWidget(label(page, LaAnglePlus, "LaAnglePlus", "Kąt względny [°]"_cp), 3, 0);
    grid->addWidget(edit(page, EdAnglePlus, "EdAnglePlus"), 3, 1);
    grid->addWidget(label(page, LaAnglePlusSkos, "LaAnglePlusSkos", "Skos (ctg)"), 3, 2);
    grid->addWidget(edit(page, EdAnglePlusSkos, "EdAnglePlusSkos"), 3, 3);
    grid->addWidget(plain(page, "LaPrev2", "Poprzedni"), 4, 0);
    grid->addWidget(edit(page, EdPrev2, "EdPrev2"), 4, 1, 1, 2);
    // Lifts the 110-pixel limit that the edit helper sets, as a description of a neighbour needs
    // more room.
    EdPrev2->setMaximumWidth(QWIDGETSIZE_MAX);
    EdPrev2->setReadOnly(true);
    grid->addWidget(button(page, Button23, "Button23", "X"), 4, 3);
    grid->addWidget(plain(page, "LaNext2", "Następny"_cp), 5, 0);
    grid->addWidget(edit(page, EdNext2, "EdNext2"), 5, 1, 1, 2);
    EdNext2->setMaximumWidth(QWIDGETSIZE_MAX);
    EdNext2->setReadOnly(true);
    grid->addWidget(button(page, Button24, "Button24", "X"), 5, 3);
    grid->addWidget(button(page, BuFlat0, "BuFlat0", "Spłaszcz na wysokości P[0]"_cp), 6, 0, 1, 2);
    grid->addWidget(button(page, BuFlat3, "BuFlat3", "Spłaszcz na wysokości P[3]"_cp), 6, 2, 1, 2);
    grid->addWidget(button(page, WysZPop, "WysZPop", "Wys. z poprzedniego"), 7, 0, 1, 2);
    grid->setRowStretch(8, 1);
    // Connected after the items are in place, so cellChanged is not answered while the table is
    // being built.
    connect(ScrollBarSet, &QScrollBar::valueChanged, this, [this] { ScrollBarSetChange(); });
    connect(StGrP, &QTableWidget::cellChanged, this, [this](int r, int c) { StGrPSetEditText(r, c); });
    connect(BuFlat0, &QPushButton::clicked, this, [this] { BuFlat0Click(false); });
    connect(BuFlat3, &QPushButton::clicked, this, [this] { BuFlat0Click(true); });
    connect(WysZPop, &QPushButton::clicked, this, [this] { WysZPopClick(); });
    connect(Button23, &QPushButton::clicked, this, [this] { Button23Click(); });
    connect(Button24, &QPushButton::clicked, this, [this] { Button24Click(); });
    connect(EdAnglePlus, &QLineEdit::textChanged, this, [this] { EdAnglePlusChange(false); });
    connect(EdAnglePlusSkos, &QLineEdit::textChanged, this, [this] { EdAnglePlusChange(true); });
    // Stored as typed: a text refused is told when the user leaves the field, which then shows
    // the stored angle again.
    for (bool skew : {false, true})
      editor::TellRefusalOnLeave(skew ? EdAnglePlusSkos : EdAnglePlus, editor::RelativeAngleField(skew),
                                 [this] { ScrollBarSetChange(); });
    // Reacts to any change of page but acts just for the points page, which FillPropTabs leaves
    // unfilled for many records while it is hidden.
    connect(PaCoTypes, &QTabWidget::currentChanged, this, [this] {
      if (PaCoTypes->currentWidget() == TaShPoints) TaShPointsShow();
    });
  }

  // "Łuk"
  {
    QWidget* page = TaShArcInfo;
    page->setToolTip(Q("Parametry łuku: przechyłka, krzywe przejściowe, rampy przechyłkowe."_cp));
    auto* grid = new QGridLayout(page);
    grid->addWidget(plain(page, "LaArcStart", "Początek (R):"_cp), 0, 1);
    grid->addWidget(plain(page, "LaArcEnd", "Koniec (B):"), 0, 2);
    // The table holds the addresses of the members, which the edit helper fills in the loop below;
    // reading the members themselves here would give unset pointers.
    struct Row {
      const char* name;
      std::string_view caption;
      QLineEdit** a;
      const char* an;
      QLineEdit** b;
      const char* bn;
    } rows[] = {
        {"LaVmax", "Prędkość osobowych [km/h]"_cp, &EdVmax0, "EdVmax0", &EdVmax1, "EdVmax1"},
        {"LaAdop", "Przyspi. niezrówn. os. [m/s^2]"_cp, &EdAdop0, "EdAdop0", &EdAdop1, "EdAdop1"},
        {"LaVmin", "Prędkość towarowych [km/h]"_cp, &EdVmin0, "EdVmin0", &EdVmin1, "EdVmin1"},
        {"LaAt", "Przyspi. niezrówn. tow. [m/s^2]"_cp, &EdAt0, "EdAt0", &EdAt1, "EdAt1"},
        {"LaRampL", "Długość rampy [m]"_cp, &EdRampL0, "EdRampL0", &EdRampL1, "EdRampL1"},
        {"LaRampH", "Przechyłka [mm]"_cp, &EdRampH0, "EdRampH0", &EdRampH1, "EdRampH1"},
    };
    int row = 1;
    for (const Row& r : rows) {
      grid->addWidget(plain(page, r.name, r.caption), row, 0);
      grid->addWidget(edit(page, *r.a, r.an, kSpeedHint), row, 1);
      grid->addWidget(edit(page, *r.b, r.bn, kSpeedHint), row++, 2);
    }
    EdRampH1->setReadOnly(true);  // the cant of the whole arc: the start's value
    grid->addWidget(plain(page, "LaRampRange", "Przechyłka zakres"_cp), row, 0);
    grid->addWidget(slider(page, TrBaRampH0, "TrBaRampH0", 0, 30, 0), row, 1);
    grid->addWidget(slider(page, TrBaRampH1, "TrBaRampH1", 0, 30, 0), row++, 2);
    // The bars only display the permitted range and the computed cant; Button10Click sets both.
    TrBaRampH0->setEnabled(false), TrBaRampH1->setEnabled(false);
    grid->addWidget(plain(page, "LaTransition", "Krzywa przejściowa"_cp), row, 0);
    grid->addWidget(box(page, ChBoPrz0, "ChBoPrz0", ""), row, 1);
    grid->addWidget(box(page, ChBoPrz1, "ChBoPrz1", ""), row++, 2);
    grid->addWidget(plain(page, "LaKeepCant", "Nie zeruj przechyłki"_cp), row, 0);
    grid->addWidget(box(page, ChBoPrz0zero, "ChBoPrz0zero", ""), row, 1);
    grid->addWidget(box(page, ChBoPrz1zero, "ChBoPrz1zero", ""), row++, 2);
    grid->addWidget(plain(page, "LaRampType", "Wzór na długość rampy"_cp), row, 0);
    // The item's index is the formula number: FillArcTab selects by it, and Button10Click and
    // ABuUseEnteredClick pass it to the rules. New items must keep the present order.
    ACoBoType0 = new QComboBox(page);
    ACoBoType0->setObjectName("ACoBoType0");
    for (std::string_view item : {"kolej h×Vmax/100"_cp, "kolej h×Vmax/125"_cp, "kolej h/2.5 (Vmax<40)"_cp})
      ACoBoType0->addItem(Q(item));
    grid->addWidget(ACoBoType0, row++, 1, 1, 2);
    grid->addWidget(box(page, ChBoPrzReczna, "ChBoPrzReczna", "Przechyłka wpisywana ręcznie"_cp), row++, 0, 1,
                    2);
    grid->addWidget(label(page, LaRampBase, "LaRampBase", "Baza przechyłki [mm]"_cp), row, 0);
    grid->addWidget(edit(page, EdRampBase, "EdRampBase"), row++, 1);
    grid->addWidget(label(page, LaArcRadius, "LaArcRadius",
                          "Dla promienia od 4000m nie stosuje się przechyłki ani krzywych przejściowych."_cp),
                    row++, 0, 1, 3);
    LaArcRadius->setWordWrap(true);
    grid->addWidget(button(page, Button10, "Button10", "Przelicz z prędkości i przyspieszenia"_cp), row, 0);
    grid->addWidget(button(page, ABuUseEntered, "ABuUseEntered", "Zapisz wprowadzone dane"), row++, 1, 1, 2);
    grid->addWidget(button(page, Button7, "Button7", "Rozszerz na sąsiednie odcinki"_cp), row++, 0);
    grid->setRowStretch(row, 1);
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    connect(ABuUseEntered, &QPushButton::clicked, this, [this] { ABuUseEnteredClick(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    // One handler serves the four boxes, because the flags are stored together.
    for (QCheckBox* c : {ChBoPrz0, ChBoPrz1, ChBoPrz0zero, ChBoPrz1zero})
      connect(c, &QCheckBox::toggled, this, [this] { ChBoPrzClick(); });
    connect(ChBoPrzReczna, &QCheckBox::toggled, this, [this] { ChBoPrzRecznaClick(); });
  }

  // "Mapy"
  {
    QWidget* page = TaShMaps;
    page->setToolTip(Q("Pobieranie map wzdłuż łańcucha."_cp));
    auto* grid = new QGridLayout(page);
    grid->addWidget(plain(page, "LaMaps", "Typ map"), 0, 0);
    CoBoMaps = new QComboBox(page);
    CoBoMaps->setObjectName("CoBoMaps");
    // Items follow kMapKinds, so the index of the chosen item can be used directly as an index
    // into that array.
    for (const editor::MapKind& k : editor::kMapKinds) CoBoMaps->addItem(Q(k.caption));
    CoBoMaps->setCurrentIndex(-1);
    grid->addWidget(CoBoMaps, 0, 1);
    grid->addWidget(plain(page, "LaMapWidth", "Szerokość pobierania"_cp), 1, 0);
    MCoBoWidth = new QComboBox(page);
    MCoBoWidth->setObjectName("MCoBoWidth");
    for (std::string_view b : editor::kBandItems) MCoBoWidth->addItem(Q(b));
    grid->addWidget(MCoBoWidth, 1, 1);
    grid->addWidget(box(page, ChBoGroup, "ChBoGroup", "Dla zaznaczonej grupy"), 2, 0, 1, 2);
    grid->addWidget(
        button(page, BuMapList, "BuMapList", "Generuj spis map dla tej listy odcinków (grupy)"_cp), 3, 0, 1,
        2);
    grid->addWidget(button(page, BuMapsGet, "BuMapsGet", "Pobierz mapy - nie da się przerwać!"_cp), 4, 0, 1,
                    2);
    grid->addWidget(
        label(page, LaMapSource, "LaMapSource",
              "Źródło map: Geoportal krajowy (GUGiK), usługi ortofotomapy i mapy topograficznej."_cp),
        5, 0, 1, 2);
    LaMapSource->setWordWrap(true);
    grid->setRowStretch(6, 1);
    // Both stay off until a kind is chosen for a record with curve geometry; CoBoMapsChange
    // decides this.
    BuMapList->setEnabled(false), BuMapsGet->setEnabled(false);
    connect(CoBoMaps, &QComboBox::currentIndexChanged, this, [this] { CoBoMapsChange(); });
    connect(BuMapList, &QPushButton::clicked, this, [this] { BuMapListClick(); });
    connect(BuMapsGet, &QPushButton::clicked, this, [this] { BuMapsGetClick(); });
  }

  // "Niweleta"
  {
    QWidget* page = TaShPath;
    auto* grid = new QGridLayout(page);
    grid->addWidget(plain(page, "LaPathGround", "Od podtorza do główki szyny [m]"_cp), 0, 0);
    grid->addWidget(edit(page, EdPathGround, "EdPathGround",
                         "Suma wysokości podsypki oraz szyny, zwykle wartość 0.78, 0.53, 0.38."_cp),
                    0, 1);
    grid->addWidget(button(page, Button18, "Button18", "Wstaw 0.78"), 0, 2);
    grid->addWidget(button(page, Button19, "Button19", "0.53"), 0, 3);
    grid->addWidget(plain(page, "LaPathPostL", "Skrajnia lewa [m]"), 1, 0);
    grid->addWidget(edit(page, EdPathPostL, "EdPathPostL", kClearanceHint), 1, 1);
    grid->addWidget(plain(page, "LaPathPostR", "Skrajnia prawa [m]"), 2, 0);
    grid->addWidget(edit(page, EdPathPostR, "EdPathPostR", kClearanceHint), 2, 1);
    grid->addWidget(plain(page, "LaPathIdEnd", "Końcowy Id [m]"_cp), 3, 0);
    grid->addWidget(edit(page, EdPathIdEnd, "EdPathIdEnd", "Końcowy Id odcinka niwelety."_cp), 3, 1);
    EdPathIdEnd->setReadOnly(true);
    auto* group = new QGroupBox(Q("Konfigurator skrajni min 4m (podtorze, słupki)"_cp), page);
    group->setObjectName("GrBoSkrajnia");
    auto* g = new QGridLayout(group);
    g->addWidget(plain(group, "LaTorow", "Liczba torów"_cp), 0, 0);
    g->addWidget(edit(group, EdTorow, "EdTorow"), 0, 1);
    // Sliders hold whole numbers, so they count in steps: one track, 0.1 m of clearance, 0.01 m of
    // spacing and 0.1 of asymmetry. Position 26 means 2.6 and 420 means 4.2.
    g->addWidget(slider(group, TrBaTorow, "TrBaTorow", 1, 10, 2), 0, 2);
    g->addWidget(plain(group, "LaSkrajnia", "Skrajnia toru"), 1, 0);
    g->addWidget(edit(group, EdSkrania, "EdSkrania"), 1, 1);
    g->addWidget(slider(group, TrBaSkrajnia, "TrBaSkrajnia", 20, 30, 26), 1, 2);
    g->addWidget(plain(group, "LaRozstaw", "Rozstaw torów"_cp), 2, 0);
    g->addWidget(edit(group, EdRozstaw, "EdRozstaw"), 2, 1);
    g->addWidget(slider(group, TrBaRozstaw, "TrBaRozstaw", 360, 500, 420), 2, 2);
    // A step of 5 moves the spacing by 5 cm.
    TrBaRozstaw->setSingleStep(5), TrBaRozstaw->setPageStep(5);
    g->addWidget(plain(group, "LaAsymetria", "Asymetria"), 3, 0);
    g->addWidget(edit(group, EdAsymetria, "EdAsymetria"), 3, 1);
    g->addWidget(slider(group, TrBaAsymetria, "TrBaAsymetria", -20, 20, 0), 3, 2);
    g->addWidget(plain(group, "LaLewa", "Skrajnia lewa"), 4, 0);
    g->addWidget(edit(group, EdLewa, "EdLewa"), 4, 1);
    g->addWidget(plain(group, "LaPrawa", "Skrajnia prawa"), 5, 0);
    g->addWidget(edit(group, EdPrawa, "EdPrawa"), 5, 1);
    g->addWidget(button(group, BuUstaw, "BuUstaw", "Ustaw do końca"_cp), 6, 0, 1, 2);
    // The texts agree with the slider positions set above, and the result fields with them: half
    // of the 4.2 spacing plus the 2.6 clearance is 4.7. They are set before the connections, so no
    // handler runs.
    EdTorow->setText("2"), EdSkrania->setText("2.6"), EdRozstaw->setText("4.2"), EdAsymetria->setText("0");
    EdLewa->setText("4.7"), EdPrawa->setText("4.7");
    grid->addWidget(group, 4, 0, 1, 4);
    grid->setRowStretch(5, 1);
    using GF = editor::GradelineFieldId;
    for (QLineEdit* e : {EdPathPostL, EdPathPostR, EdPathGround})
      connect(e, &QLineEdit::textChanged, this, [this] { EdPathPostLChange(); });
    // Stored as typed: a text refused is told when the user leaves the field, which then shows
    // the stored values again.
    const std::pair<QLineEdit*, GF> stored[] = {
        {EdPathGround, GF::Ground}, {EdPathPostL, GF::Left}, {EdPathPostR, GF::Right}};
    for (const auto& [e, id] : stored)
      editor::TellRefusalOnLeave(e, editor::GradelineField(id), [this] {
        // The shown record may no longer be a gradeline when the field is left; then there is
        // nothing to put back.
        if (store::IsLevelLine(ShownRecord)) FillPathTab(ShownRecord);
      });
    // Pairs each field with its slider and the size of one slider step. These four fields have no
    // stored value of their own, so the slider is what a refused text is replaced from.
    const std::tuple<QLineEdit*, GF, QSlider*, double> configured[] = {
        {EdTorow, GF::Tracks, TrBaTorow, 1},
        {EdSkrania, GF::TrackClearance, TrBaSkrajnia, 0.1},
        {EdRozstaw, GF::Spacing, TrBaRozstaw, 0.01},
        {EdAsymetria, GF::Asymmetry, TrBaAsymetria, 0.1}};
    // The slider still stands at the last accepted value, cut to a step and to the slider's range:
    // position 420 * 0.01 gives back 4.2. The copies `e = e` are needed because C++17 lambdas
    // cannot capture structured bindings by name.
    for (const auto& [e, id, bar, scale] : configured)
      editor::TellRefusalOnLeave(e, editor::GradelineField(id), [this, e = e, bar = bar, scale = scale] {
        // Keeps the restored text from starting EdSkrajniaChange.
        Busy busy(FillingFlag);
        e->setText(Q(plat::FormatFloat("0.##", bar->value() * scale)));
      });
    connect(Button18, &QPushButton::clicked, this, [this] { Button18Click(); });
    connect(Button19, &QPushButton::clicked, this, [this] { Button19Click(); });
    // Field and slider of a pair share one handler; the widget is passed along so that it knows
    // which of the two leads.
    for (QLineEdit* e : {EdTorow, EdSkrania, EdRozstaw, EdAsymetria})
      connect(e, &QLineEdit::textChanged, this, [this, e] { EdSkrajniaChange(e); });
    for (QSlider* s : {TrBaTorow, TrBaSkrajnia, TrBaRozstaw, TrBaAsymetria})
      connect(s, &QSlider::valueChanged, this, [this, s] { EdSkrajniaChange(s); });
    connect(BuUstaw, &QPushButton::clicked, this, [this] { BuUstawClick(); });
  }

  // "Pliki i tekstury"
  {
    QWidget* page = TaShFile;
    auto* grid = new QGridLayout(page);
    grid->addWidget(label(page, XLaName, "XLaName", ""), 0, 0);
    grid->addWidget(edit(page, XEdName, "XEdName"), 0, 1, 1, 3);
    XEdName->setMaximumWidth(QWIDGETSIZE_MAX);
    for (int i = 0; i < 10; ++i) {
      const std::string n = std::to_string(i);
      // The temporary string lives until the end of the whole statement, and setObjectName makes
      // its own copy, so passing c_str() is sound here.
      grid->addWidget(label(page, XLabels[size_t(i)], ("XLabel" + n).c_str(), ""), 1 + i, 0);
      grid->addWidget(edit(page, XEdits[size_t(i)], ("XEdit" + n).c_str()), 1 + i, 1);
      connect(XEdits[size_t(i)], &QLineEdit::textChanged, this, [this, i] { XEditChange(i); });
      // No number field is given: the refusal comes from XEditChange, which marks the edit. On
      // leaving, the record is shown again and brings the stored text back.
      editor::TellRefusalOnLeave(XEdits[size_t(i)], [this] { ShowRecord(nullptr); });
    }
    CoBoEnviron = new QComboBox(page);
    CoBoEnviron->setObjectName("CoBoEnviron");
    for (std::string_view e : editor::kEnvironments) CoBoEnviron->addItem(Q(e));
    // Grid row 5 is the row of parameter 4 (1 + 4), whose edit FillFileTab hides when this list is
    // shown in its place.
    grid->addWidget(CoBoEnviron, 5, 2);
    XGrBoWires = new QGroupBox(Q("Mocowanie drutu"), page);
    XGrBoWires->setObjectName("XGrBoWires");
    auto* w = new QGridLayout(XGrBoWires);
    // The order H, V, T for end 0 and then for end 1 is repeated in FillFileTab and
    // XEdHolderChange and must match the offsets used there.
    QLineEdit** holders[6] = {&XEdH0, &XEdV0, &XEdT0, &XEdH1, &XEdV1, &XEdT1};
    const char* holderNames[6] = {"XEdH0", "XEdV0", "XEdT0", "XEdH1", "XEdV1", "XEdT1"};
    for (int i = 0; i < 6; ++i) {
      // Letter and digit come from the index: i = 4 gives "HVT"[1] and 4 / 3, that is V1, placed
      // in row 1 and column 2.
      const std::string caption = std::string(1, "HVT"[i % 3]) + std::to_string(i / 3);
      w->addWidget(plain(XGrBoWires, ("LaX" + caption).c_str(), caption), i / 3, (i % 3) * 2);
      w->addWidget(edit(XGrBoWires, *holders[i], holderNames[i]), i / 3, (i % 3) * 2 + 1);
      connect(*holders[i], &QLineEdit::textChanged, this, [this] { XEdHolderChange(); });
      editor::TellRefusalOnLeave(*holders[i], [this] { ShowRecord(nullptr); });
    }
    w->addWidget(button(XGrBoWires, XBuRead, "XBuRead", "Odczytaj z pliku"), 2, 0, 1, 3);
    grid->addWidget(XGrBoWires, 1, 2, 3, 2);
    XRaGrMiddle = new QGroupBox(CentreText(), page);
    XRaGrMiddle->setObjectName("XRaGrMiddle");
    auto* m = new QGridLayout(XRaGrMiddle);
    auto* middle = new QButtonGroup(XRaGrMiddle);
    // The button's id is its place counted row by row from 0 to 8, and the click handler receives
    // that id. The group keeps one of the nine checked.
    for (int i = 0; i < 9; ++i) {
      XRaGrMiddleItems[size_t(i)] = new QRadioButton(XRaGrMiddle);
      m->addWidget(XRaGrMiddleItems[size_t(i)], i / 3, i % 3);
      middle->addButton(XRaGrMiddleItems[size_t(i)], i);
    }
    connect(middle, &QButtonGroup::idClicked, this, [this](int i) { XRaGrMiddleClick(i); });
    grid->addWidget(XRaGrMiddle, 4, 3, 3, 1);
    // The local variable has the derived type so that Pressed can be set; the member is then used
    // as an ordinary label.
    auto* sheet = new TIconSheet(page);
    sheet->Pressed = [this](int x, int y) { ImIconsMouseDown(x, y); };
    ImIcons = sheet;
    ImIcons->setObjectName("ImIcons");
    // Twice 128 pixels for 16 by 16 icons gives cells of 8 pixels, on which the choice by mouse
    // depends.
    ImIcons->setFixedSize(128, 128);
    grid->addWidget(ImIcons, 7, 2, 4, 1);
    ImIcon = new QLabel(page);
    ImIcon->setObjectName("ImIcon");
    ImIcon->setFixedSize(32, 32);
    grid->addWidget(ImIcon, 7, 3);
    auto* buttons = new QGridLayout();
    grid->addLayout(buttons, 11, 0, 1, 4);
    // A new button needs a line here and a connection below. The loop places three in a row, so
    // the order of the lines is the order on the page.
    struct B {
      QPushButton** b;
      const char* name;
      std::string_view text;
    } list[] = {
        {&FBuNew, "FBuNew", "Dodaj nowy plik"},
        {&BuNewCopy, "BuNewCopy", "Powiel"},
        {&Button2, "Button2", "Dodaj nowy"},
        {&FBuSort, "FBuSort", "Sortowanie nazw plików i tekstur"_cp},
        {&BuSortListaV, "BuSortListaV", "Posortuj listę alfabetycznie (tylko widok)"_cp},
        {&BuSortListaP, "BuSortListaP", "Posortuj listę alfabetycznie (na stałe)"_cp},
        {&BuListaNowa, "BuListaNowa", "Odśwież listę"_cp},
        {&Button17, "Button17", "Lista do schowka"},
        {&BuPolicz, "BuPolicz", "Policz użycie"_cp},
        {&BuEgzemp, "BuEgzemp", "Wyszukaj egzemplarze"},
        {&BuRotate, "BuRotate", "Obróć obiekty o 180°"_cp},
        {&Button9, "Button9", "Aktualizuj słupy"_cp},
        {&BuObniz, "BuObniz", "Przepisz obniżenie do obiektów"_cp},
        {&BuMapaPrzelicz, "BuMapaPrzelicz", "Przelicz do tej mapy"},
        {&BuNoExt, "BuNoExt", "Usuń rozszerzenia tekstur"_cp},
    };
    int n = 0;
    for (const B& b : list) {
      buttons->addWidget(button(page, *b.b, b.name, b.text), n / 3, n % 3);
      ++n;
    }
    grid->setRowStretch(12, 1);
    connect(XEdName, &QLineEdit::textChanged, this, [this] { XEdNameChange(); });
    connect(CoBoEnviron, &QComboBox::currentIndexChanged, this, [this] { CoBoEnvironChange(); });
    connect(XBuRead, &QPushButton::clicked, this, [this] { XBuReadClick(); });
    connect(FBuNew, &QPushButton::clicked, this, [this] { FBuNewClick(); });
    connect(BuNewCopy, &QPushButton::clicked, this, [this] { BuNewCopyClick(); });
    connect(Button2, &QPushButton::clicked, this, [] {});  // acts only for placed objects
    connect(FBuSort, &QPushButton::clicked, this, [this] { FBuSortClick(); });
    connect(BuSortListaV, &QPushButton::clicked, this, [this] { BuSortListaVClick(); });
    connect(BuSortListaP, &QPushButton::clicked, this, [this] { BuSortListaPClick(); });
    connect(BuListaNowa, &QPushButton::clicked, this, [this] { BuListaNowaClick(); });
    connect(Button17, &QPushButton::clicked, this, [this] { Button17Click(); });
    connect(BuPolicz, &QPushButton::clicked, this, [this] { BuPoliczClick(); });
    connect(BuEgzemp, &QPushButton::clicked, this, [this] { BuEgzempClick(); });
    connect(BuRotate, &QPushButton::clicked, this, [this] { BuRotateClick(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(BuObniz, &QPushButton::clicked, this, [this] { BuObnizClick(); });
    connect(BuMapaPrzelicz, &QPushButton::clicked, this, [this] { BuMapaPrzeliczClick(); });
    connect(BuNoExt, &QPushButton::clicked, this, [this] { BuNoExtClick(); });
  }
}

// Two places need this caption, the building of the page and FillFileTab, which puts it back after
// a record with another anchor caption.
QString TFProper::CentreText() { return Q("Środek"_cp); }

// ---- the hooks of the dialog ----

void TFProper::ResetPropTabs() {
  // A new showing: the maps start with no kind, "Policz użycie" is offered again.
  Busy busy(FillingFlag);
  CoBoMaps->setCurrentIndex(-1);
  // Disabled explicitly, since setCurrentIndex(-1) fires no signal when nothing was chosen before,
  // and CoBoMapsChange would then not run.
  BuMapList->setEnabled(false), BuMapsGet->setEnabled(false);
  BuMapaPrzelicz->hide();
}

void TFProper::AfterListPropTabs() {
  VsfRecord* r = ShownRecord;
  CoBoMaps->setEnabled(store::HasCurveGeometry(r));
  // Also offers the count again after BuPoliczClick has switched the button off.
  BuPolicz->setEnabled(store::IsNameRecord(r));
  BuMapaPrzelicz->setVisible(editor::MapShiftShown(r));
}

void TFProper::ClearPropLists() {
  Busy busy(FillingFlag);
  CoBoMaps->setCurrentIndex(-1);
  // Called directly because an index that was already -1 sends no signal; the buttons and the band
  // width are reset in either case.
  CoBoMapsChange();
}

void TFProper::ShowPropTabs() {
  QImage& sheet = IconSheet();
  // A loaded sheet is never read again. If the file is missing or cannot be read, the picture
  // stays null and the next showing tries once more.
  if (!sheet.isNull()) return;
  if (auto file = plat::Root().Resolve("download\\0x9000.bmp")) {
    std::error_code ec;
    if (fs::is_regular_file(*file, ec)) LoadPictureFile(sheet, *file);
  }
  // Only the shown copy is scaled to 128 pixels; ShowIcon cuts its icons from the picture in its
  // own size.
  if (!sheet.isNull()) ImIcons->setPixmap(QPixmap::fromImage(sheet.scaled(128, 128)));
}

void TFProper::FillPropTabs(VsfRecord* r) {
  if (!r) return;
  // Hidden first for each record: the two sorting buttons return for name records, and BuObniz
  // only if FillFileTab finds a lowering to move.
  BuSortListaV->hide(), BuSortListaP->hide(), BuObniz->hide();
  if (store::IsNameRecord(r)) {
    BuSortListaV->show(), BuSortListaP->show();
    FillFileTab(r);
    // Name records use just the file page, so the filling of the points, arc and gradeline pages
    // is passed over.
    return;
  }
  // The points page is filled when it is the one in view, and for records of layer 0x70 and
  // triangles even when it is hidden. For others TaShPointsShow does it once the page is opened.
  if (PaCoTypes->currentWidget() == TaShPoints) {
    ScrollBarSetChange();
  } else if (r->Layer() == 0x70 || store::IsTriangle(r)) {
    ScrollBarSetChange();
  }
  if (store::IsCurveParams(r)) FillArcTab(r);
  if (store::IsLevelLine(r)) FillPathTab(r);
}

// ---- "Współrzędne" ----

void TFProper::TaShPointsShow() {
  VsfRecord* r = ShownRecord;
  // A page the filling hides moves the tabs on by themselves: that is no showing by the user.
  if (FillingFlag || !r || !(store::IsSceneryObject(r) || store::IsTriangle(r))) return;
  // Set after the guard, so a change of page caused by a filling does not count as the user's
  // choice.
  PointsTabShown = true;
  {
    Busy busy(FillingFlag);
    const int max = editor::PointsSlotMax(r);
    ScrollBarSet->setMaximum(max);
    if (ScrollBarSet->value() > max) ScrollBarSet->setValue(0);
  }
  // Called directly, because valueChanged comes only when the slot number really changes.
  ScrollBarSetChange();
}

// The one refresh of the points page: it reads the slot chosen by the bar and rewrites the cells,
// neighbours and angles. The methods here call it after a change so that the page shows what was
// stored.
void TFProper::ScrollBarSetChange() {
  VsfRecord* r = ShownRecord;
  if (!r) return;
  // The texts set below fire cellChanged and textChanged; with the flag up, StGrPSetEditText and
  // EdAnglePlusChange ignore them and nothing is stored back.
  Busy busy(FillingFlag);
  const int max = editor::PointsSlotMax(r);
  // A smaller maximum makes the bar clamp its value, which can call this method from within
  // itself. The inner call finds the maximum already equal, so it goes no deeper, and its Busy
  // leaves the outer flag raised.
  if (ScrollBarSet->maximum() != max) ScrollBarSet->setMaximum(max);
  const editor::PointsView v = editor::FillPoints(r, ScrollBarSet->value());
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 7; ++c) StGrP->item(row, c)->setText(Q(v.cells[row][c]));
  EdPrev2->setText(Q(v.prev));
  EdNext2->setText(Q(v.next));
  LabelSet->setVisible(v.manySlots);
  ScrollBarSet->setVisible(v.manySlots);
  EdRecord->setText(Q(v.kind));
  EdAngle->setText(Q(v.angle));
  for (QWidget* w :
       std::initializer_list<QWidget*>{EdAnglePlus, LaAnglePlus, LaAnglePlusSkos, EdAnglePlusSkos})
    w->setVisible(v.relative);
  if (v.relative) {
    EdAnglePlus->setText(Q(v.anglePlus));
    EdAnglePlusSkos->setText(Q(v.skew));
  }
}

// Stores one edited cell. There are three outcomes: stored; not stored and without a reason, which
// passes quietly; refused with a text, which is told and then undone in the cell.
void TFProper::StGrPSetEditText(int row, int column) {
  if (FillingFlag || !ShownRecord) return;
  std::string refusal;
  // StorePointCell takes the column before the row, the reverse of the table's order. It must run
  // before refusal.empty() is read, and the left-to-right order of || ensures that.
  if (editor::StorePointCell(ShownRecord, ScrollBarSet->value(), column, row, Cp(StGrP->item(row, column)->text()),
                             &refusal) ||
      refusal.empty())
    return;
  plat::ShowMessage(refusal, kNotDone, plat::AskIcon::Warning);
  ScrollBarSetChange();  // the cell shows the stored coordinate again
}

// With true the slot is levelled at the height of P[3], with false at that of P[0].
void TFProper::BuFlat0Click(bool atEnd2) {
  if (!ShownRecord) return;
  editor::FlattenSlot(ShownRecord, ScrollBarSet->value(), atEnd2);
  ScrollBarSetChange();
}

void TFProper::WysZPopClick() {
  if (ShownRecord) editor::HeightFromPrevious(ShownRecord, ScrollBarSet->value());
}

void TFProper::Button23Click() {
  if (!ShownRecord) return;
  // End 0 is the side of the previous neighbour; Button24Click passes 1 for the next one.
  editor::UnlinkSlotEnd(ShownRecord, ScrollBarSet->value(), 0);
  ScrollBarSetChange();
}

void TFProper::Button24Click() {
  if (!ShownRecord) return;
  editor::UnlinkSlotEnd(ShownRecord, ScrollBarSet->value(), 1);
  ScrollBarSetChange();
}

// Angle and skew are two forms of one value: whichever is typed rewrites the other and stores the
// angle in radians. The flag stops the rewritten field from answering back.
void TFProper::EdAnglePlusChange(bool skew) {
  if (FillingFlag || !editor::HasRelativeAngle(ShownRecord)) return;
  Busy busy(FillingFlag);
  constexpr double kPi = 3.14159265358979323846;
  QLineEdit* typed = skew ? EdAnglePlusSkos : EdAnglePlus;
  const std::optional<double> v = editor::EditNumber(typed, editor::RelativeAngleField(skew));
  if (!v) return;  // marked; told when the field is left
  double a = 0;
  if (!skew) {
    // The field is in degrees: 90 becomes about 1.5708.
    a = *v * kPi / 180;
    EdAnglePlusSkos->setText(Q(editor::SkewText(a)));
    // The other field may still be marked from an earlier refused text; it now holds a value
    // derived from an accepted one, so the mark is removed.
    editor::MarkRefused(EdAnglePlusSkos, {});
  } else {
    a = editor::AngleOfSkew(*v);
    // Back from radians to degrees with at most five decimals: a quarter of pi shows as 45.
    EdAnglePlus->setText(Q(plat::FormatFloat("0.#####", a * 180 / kPi)));
    editor::MarkRefused(EdAnglePlus, {});
  }
  editor::SetRelativeAngle(ShownRecord, a);
}

// ---- "Łuk" ----

void TFProper::FillArcTab(VsfRecord* r) {
  // Without the flag, setChecked would fire toggled and ChBoPrzClick would store boxes that are
  // only half filled.
  Busy busy(FillingFlag);
  const editor::ArcView v = editor::FillArc(r);
  EdVmin0->setText(Q(v.start.vmin)), EdVmax0->setText(Q(v.start.vmax));
  EdAdop0->setText(Q(v.start.adop)), EdAt0->setText(Q(v.start.at));
  EdRampL0->setText(Q(v.start.rampL)), EdRampH0->setText(Q(v.start.rampH));
  ChBoPrz0->setChecked(v.start.transition), ChBoPrz0zero->setChecked(v.start.keepCant);
  EdVmin1->setText(Q(v.end.vmin)), EdVmax1->setText(Q(v.end.vmax));
  EdAdop1->setText(Q(v.end.adop)), EdAt1->setText(Q(v.end.at));
  EdRampL1->setText(Q(v.end.rampL)), EdRampH1->setText(Q(v.end.rampH));
  ChBoPrz1->setChecked(v.end.transition), ChBoPrz1zero->setChecked(v.end.keepCant);
  ACoBoType0->setCurrentIndex(v.formula);
  ChBoPrzReczna->setChecked(v.manual);
  // The base serves the computed cant, so for a cant entered by hand its field is hidden and keeps
  // its old text.
  EdRampBase->setVisible(!v.manual), LaRampBase->setVisible(!v.manual);
  if (!v.manual) EdRampBase->setText(Q(v.base));
  LaArcRadius->setVisible(v.bigRadius);
}

// Works out ramps and cant from the speeds and accelerations and puts them into the fields. The
// user saves them with the separate button that runs ABuUseEnteredClick.
void TFProper::Button10Click() {
  if (!store::IsCurveParams(ShownRecord)) return;
  editor::ArcSpeeds in;
  using editor::ArcFieldId;
  // Fields, ids and targets are three tables in one order, by end and then by Vmin, Vmax, Adop,
  // At. A change in one must be made in all, or a number would land in the wrong member.
  QLineEdit* const fields[2][4] = {{EdVmin0, EdVmax0, EdAdop0, EdAt0}, {EdVmin1, EdVmax1, EdAdop1, EdAt1}};
  const ArcFieldId ids[4] = {ArcFieldId::Vmin, ArcFieldId::Vmax, ArcFieldId::Adop, ArcFieldId::At};
  double* into[2][4] = {{&in.vmin[0], &in.vmax[0], &in.adop[0], &in.at[0]},
                        {&in.vmin[1], &in.vmax[1], &in.adop[1], &in.at[1]}};
  for (int e = 0; e < 2; ++e)
    for (int i = 0; i < 4; ++i) {
      const std::optional<double> v = editor::EditNumber(fields[e][i], editor::ArcField(ids[i]), true);
      // The first refused field ends the whole calculation; it never runs on a partly read input.
      if (!v) return;
      *into[e][i] = *v;
    }
  // With no formula chosen the index is -1, which becomes formula 0.
  in.formula = std::max(0, ACoBoType0->currentIndex());
  const editor::ArcComputed out = editor::ComputeArc(ShownRecord, in);
  if (!out.refusal.empty()) {
    plat::ShowMessage(out.refusal, kNotDone, plat::AskIcon::Warning);
    return;
  }
  // Not done and without a refusal text means there is nothing to show, so the fields stay as they
  // were.
  if (!out.done) return;
  Busy busy(FillingFlag);
  EdRampL0->setText(Q(plat::FormatFloat("0.####", out.ends[0].L)));
  EdRampL1->setText(Q(plat::FormatFloat("0.####", out.ends[1].L)));
  // The ramp lengths differ per end, but the cant is one for the arc: the value of end 0 goes into
  // both fields, rounded to a whole number.
  const QString h = QString::number(store::RoundToInt(out.ends[0].h));
  EdRampH0->setText(h), EdRampH1->setText(h);
  QSlider* bars[2] = {TrBaRampH0, TrBaRampH1};
  for (int e = 0; e < 2; ++e) {
    // Range before position, since setValue would clamp the new position to the old range.
    bars[e]->setRange(out.barMin[e], out.barMax[e]);
    bars[e]->setValue(out.barPos[e]);
  }
}

// Stores the entered ramps and cant in the record, and closes the dialog only when the rule has
// accepted them.
void TFProper::ABuUseEnteredClick() {
  if (!store::IsCurveParams(ShownRecord)) return;
  editor::ArcEntered in;
  using editor::ArcFieldId;
  in.formula = std::max(0, ACoBoType0->currentIndex());
  in.manual = ChBoPrzReczna->isChecked();
  // Each field is read only if the one before it was accepted, so the user meets one refusal at a
  // time.
  const std::optional<double> l0 = editor::EditNumber(EdRampL0, editor::ArcField(ArcFieldId::RampL), true);
  const std::optional<double> l1 = l0 ? editor::EditNumber(EdRampL1, editor::ArcField(ArcFieldId::RampL), true)
                                      : std::nullopt;
  const std::optional<double> h = l1 ? editor::EditNumber(EdRampH0, editor::ArcField(ArcFieldId::RampH), true)
                                     : std::nullopt;
  if (!h) return;
  // A present `h` proves that l0 and l1 are present too, as each was read on condition of the one
  // before; the three can be dereferenced.
  in.rampL[0] = *l0, in.rampL[1] = *l1, in.rampH = *h;
  // The base is hidden while the cant is entered by hand, so its text is neither read nor able to
  // block the saving.
  if (!in.manual) {
    const std::optional<double> base = editor::EditNumber(EdRampBase, editor::ArcField(ArcFieldId::Base), true);
    if (!base) return;
    in.base = *base;
  }
  std::string refusal;
  if (!editor::StoreEnteredArc(ShownRecord, in, &refusal)) {
    plat::ShowMessage(refusal, kNotDone, plat::AskIcon::Warning);
    return;
  }
  close();
}

void TFProper::ChBoPrzClick() {
  if (FillingFlag || !store::IsCurveParams(ShownRecord)) return;
  editor::SetArcFlags(ShownRecord, ChBoPrz0->isChecked(), ChBoPrz1->isChecked(), ChBoPrz0zero->isChecked(),
                      ChBoPrz1zero->isChecked());
  // The flags can alter other values on the page, so the record is shown again.
  ShowRecord(nullptr);
}

void TFProper::ChBoPrzRecznaClick() {
  if (FillingFlag || !store::IsCurveParams(ShownRecord)) return;
  const bool manual = ChBoPrzReczna->isChecked();
  LaRampBase->setVisible(!manual), EdRampBase->setVisible(!manual);
  editor::SetManualCant(ShownRecord, manual);
  if (!manual) {
    Busy busy(FillingFlag);
    // Going back to a computed cant starts the field from 1500; the flag marks the text as set by
    // the program.
    EdRampBase->setText("1500");
  }
}

void TFProper::Button7Click() {}

// ---- "Mapy" ----

void TFProper::CoBoMapsChange() {
  // Two conditions: a chosen kind, and a record that has the geometry to follow. This runs as a
  // handler and is also called by ClearPropLists.
  const bool on = CoBoMaps->currentIndex() >= 0 && store::HasCurveGeometry(ShownRecord);
  BuMapList->setEnabled(on);
  BuMapsGet->setEnabled(on);
  MCoBoWidth->setCurrentIndex(0);
}

namespace {

// The chosen map kind's folder in the GIS data folder, made when missing.
fs::path MapFolder(int k, std::string& kindFolder) {
  kindFolder = std::string(editor::kMapKinds[k].folder);
  // A kind without a folder of its own uses the editor's current tile set, or the default one when
  // no editor exists. The caller must have checked that k is a valid index.
  if (kindFolder.empty()) kindFolder = FEditor ? FEditor->TileSet.folder : editor::kDefaultTileSet;
  const fs::path folder = plat::Root().ResolveUser(GisDataFolder + kindFolder);
  std::error_code ec;
  plat::MakeFolders(folder, ec);
  return folder;
}

}  // namespace

void TFProper::BuMapListClick() {
  const int k = CoBoMaps->currentIndex();
  if (k < 0 || k >= editor::kMapKindCount || LiBoList->count() == 0) return;
  std::string kindFolder;
  const fs::path folder = MapFolder(k, kindFolder);
  // The band's item index plus one is the width: the first item gives 1, and so does an empty
  // choice, where -1 is raised to 0 first.
  const int n = std::max(0, MCoBoWidth->currentIndex()) + 1;
  int made = 0;
  int64_t ox = 0, oy = 0;
  // Tiles can be counted only from the map origin in the header. Without one nothing is marked,
  // and the title reports 0.
  if (editor::MapOriginOf(store::CurrentHeader(), ox, oy)) {
    MapOriginX = int32_t(ox), MapOriginY = int32_t(oy);
    std::vector<VsfRecord*> records;
    // For the group the whole store is searched, and records with curve geometry and mark 2 are
    // taken whether or not they are in the list. Otherwise the lines of the list are used, leaving
    // out those without a record.
    if (ChBoGroup->isChecked()) {
      if (store::CurrentStore)
        store::CurrentStore->EachCountedSlot([&](VsfRecord* r) {
          if (store::HasCurveGeometry(r) && store::RecordMark(r) == 2) records.push_back(r);
        });
    } else {
      for (int i = 0; i < LiBoList->count(); ++i)
        if (VsfRecord* r = EntryRecord(i)) records.push_back(r);
    }
    made = editor::MarkTilesAlong(records, editor::kMapKinds[k], folder, n, editor::TileGrid{ox, oy});
  }
  // Downloading is the usual next step, so its button gets the focus.
  BuMapsGet->setFocus();
  setWindowTitle(Q(std::string(kMapsMade) + std::to_string(made)));
}

void TFProper::BuMapsGetClick() {
  const int k = CoBoMaps->currentIndex();
  if (k < 0 || k >= editor::kMapKindCount) return;
  editor::MapTileClient* client = FEditor ? FEditor->TileClient : nullptr;
  // Checked before the folder is made, so a click without a client leaves the disk as it was.
  if (!client) {
    plat::ShowMessage(kNoClient, kNotDone, plat::AskIcon::Warning);
    return;
  }
  std::string kindFolder;
  const fs::path folder = MapFolder(k, kindFolder);
  const int pixels = editor::kMapKinds[k].pixels;
  // Works on the placeholders in the kind's folder and not on the list of the dialog. For each
  // file reported, the map object, if there is one, is asked for the tile again.
  editor::DownloadPlaceholders(folder, kindFolder, editor::kMapKinds[k], client,
                               [pixels](const std::string& file) {
                                 if (CurrentMapy) CurrentMapy->GetTile(file, pixels, true);
                               });
  store::RepaintNeeded = true;
  close();
}

// ---- "Niweleta" ----

void TFProper::FillPathTab(VsfRecord* r) {
  // Keeps EdPathPostLChange from storing after the first field, when the other two still show the
  // previous record.
  Busy busy(FillingFlag);
  const editor::GradelineView v = editor::FillGradeline(r);
  EdPathPostL->setText(Q(v.left)), EdPathPostR->setText(Q(v.right));
  EdPathGround->setText(Q(v.ground)), EdPathIdEnd->setText(Q(v.idEnd));
}

void TFProper::EdPathPostLChange() {
  if (FillingFlag || !store::IsLevelLine(ShownRecord)) return;
  using GF = editor::GradelineFieldId;
  // All three are stored together: one refused stores none (each refused one is marked).
  const std::optional<double> left = editor::EditNumber(EdPathPostL, editor::GradelineField(GF::Left));
  // All three fields are read before the test below, so that more than one refused field can be
  // marked at once.
  const std::optional<double> right = editor::EditNumber(EdPathPostR, editor::GradelineField(GF::Right));
  const std::optional<double> ground = editor::EditNumber(EdPathGround, editor::GradelineField(GF::Ground));
  if (!left || !right || !ground) return;
  editor::StoreClearances(ShownRecord, *left, *right, *ground);
}

void TFProper::Button18Click() {
  EdPathGround->setText("0.78");
  // Setting the text already calls the handler when it changes. The direct call covers a field
  // that showed 0.78 before, where Qt sends no textChanged.
  EdPathPostLChange();
}

void TFProper::Button19Click() {
  EdPathGround->setText("0.53");
  EdPathPostLChange();
}

// Runs in three steps: a moved slider writes its field, the fields are read, then a typed field
// moves its slider and the result is worked out. The flag keeps these changes from calling the
// method again.
void TFProper::EdSkrajniaChange(QObject* sender) {
  if (FillingFlag) return;
  Busy busy(FillingFlag);
  auto text = [](double v) { return Q(plat::FormatFloat("0.##", v)); };
  if (sender == TrBaTorow) EdTorow->setText(QString::number(TrBaTorow->value()));
  if (sender == TrBaSkrajnia) EdSkrania->setText(text(TrBaSkrajnia->value() * 0.1));
  if (sender == TrBaRozstaw) EdRozstaw->setText(text(TrBaRozstaw->value() * 0.01));
  if (sender == TrBaAsymetria) EdAsymetria->setText(text(TrBaAsymetria->value() * 0.1));
  // The clamp comes before the conversion because turning a double outside the range of int into
  // int is undefined. Cutting to a step affects the slider alone: 2.68 * 10 gives position 26,
  // while the field keeps 2.68.
  auto trunc = [](double v) { return int(std::clamp(std::trunc(v), -1e6, 1e6)); };
  using GF = editor::GradelineFieldId;
  // A value refused (marked, told on leaving) moves no track bar and changes no result.
  const std::optional<double> n = editor::EditNumber(EdTorow, editor::GradelineField(GF::Tracks));
  const std::optional<double> s = editor::EditNumber(EdSkrania, editor::GradelineField(GF::TrackClearance));
  const std::optional<double> r = editor::EditNumber(EdRozstaw, editor::GradelineField(GF::Spacing));
  const std::optional<double> a = editor::EditNumber(EdAsymetria, editor::GradelineField(GF::Asymmetry));
  if (sender == EdTorow && n) TrBaTorow->setValue(trunc(*n));
  if (sender == EdSkrania && s) TrBaSkrajnia->setValue(trunc(*s * 10));
  if (sender == EdRozstaw && r) TrBaRozstaw->setValue(trunc(*r * 100));
  if (sender == EdAsymetria && a) TrBaAsymetria->setValue(trunc(*a * 10));
  // The result depends on all four values, so one refused field leaves the former result standing.
  if (!n || !s || !r || !a) return;
  const editor::ClearancePair p = editor::ConfigureClearances(static_cast<long long>(*n), *s, *r, *a);
  EdLewa->setText(text(p.left));
  EdPrawa->setText(text(p.right));
}

void TFProper::BuUstawClick() {
  if (!store::IsLevelLine(ShownRecord)) return;
  using GF = editor::GradelineFieldId;
  const std::optional<double> left = editor::EditNumber(EdLewa, editor::GradelineField(GF::ChainLeft), true);
  const std::optional<double> right = left ? editor::EditNumber(EdPrawa, editor::GradelineField(GF::ChainRight), true)
                                           : std::nullopt;
  if (!left || !right) return;
  // Writes the configured pair along the chain from the shown record, which is itself then read
  // again for the fields above.
  editor::WriteClearancesAlong(ShownRecord, *left, *right);
  FillPathTab(ShownRecord);
}

// ---- "Pliki i tekstury" ----

void TFProper::FillFileTab(VsfRecord* r) {
  Busy busy(FillingFlag);
  // An empty caption means that this kind has no editable name; it then shows no parameter fields
  // either.
  const std::string caption = editor::ParameterCaption(r->kind);
  XEdName->setVisible(!caption.empty()), XLaName->setVisible(!caption.empty());
  if (!caption.empty()) {
    XLaName->setText(Q(caption));
    XEdName->setText(Q(store::GetObjectText(r)));
  }
  if (editor::LoweringShown(r)) BuObniz->show();
  const std::vector<editor::ParameterRow> rows =
      caption.empty() ? std::vector<editor::ParameterRow>{} : editor::ParametersOf(r->kind);
  // The page has ten fields, and a kind uses as many as it has rows. The rest are hidden, since
  // they may still hold texts of the record shown before.
  for (size_t i = 0; i < 10; ++i) {
    const bool shown = i < rows.size();
    XLabels[i]->setVisible(shown), XEdits[i]->setVisible(shown);
    if (!shown) continue;
    const editor::ParameterRow& row = rows[i];
    XLabels[i]->setText(Q(row.label));
    // The edit is shared by successive records, so a refusal mark left by the last one must go.
    editor::MarkRefused(XEdits[i], {});
    XEdits[i]->setToolTip(Q(row.hint));
    // The tag tells XEditChange what this edit stands for now: it takes the slot from the bits
    // above the low byte and the unit from the low byte, so 0x416D reads as slot 'A' and unit 'm'.
    XEdits[i]->setProperty("Tag", editor::ParameterTag(row.slot, row.unit));
    int64_t value = 0;
    // Unit 0 is tested apart, because the string_view does not contain its terminating zero and
    // find would miss it. A unit outside this set, or a slot that cannot be read, leaves the field
    // blank.
    const bool known = row.unit == 0 || std::string_view("cdkmx").find(row.unit) != std::string_view::npos;
    XEdits[i]->setText(known && editor::ReadSlot(r, row.slot, value) ? Q(editor::ShowScaled(value, row.unit))
                                                                     : QString());
  }
  const bool environment = editor::IsEnvironmentKind(r->kind);
  CoBoEnviron->setVisible(environment);
  if (environment) {
    // Must come after the loop, which may just have made this edit visible. The list of
    // environments takes its place.
    XEdits[4]->hide();
    // The stored number may lie outside the sixteen items: -1 shows as item 0 and 20 as item 15.
    CoBoEnviron->setCurrentIndex(std::clamp<int>(r->I16At(32), 0, 15));
  }
  const bool pole = editor::IsPoleFile(r->kind);
  XGrBoWires->setVisible(pole);
  XRaGrMiddle->setTitle(editor::AnchorCaption(r) == "Wewn.-zewn." ? QString("Wewn.-zewn.") : CentreText());
  if (pole) {
    // Opening writes nothing: the presets are shown, and stored with the first holder edited.
    VsfRecord shown = *r;
    // The presets go into the local copy, so the shown record is untouched by looking at it.
    editor::PresetWireHolders(&shown);
    QLineEdit* const holders[6] = {XEdH0, XEdV0, XEdT0, XEdH1, XEdV1, XEdT1};
    // In the same order as the holders: H, V and T of end 0 at 28, 30 and 32, those of end 1 at
    // 36, 38 and 40. They are signed millimetres, so 2700 shows as 2.7.
    const int offsets[6] = {28, 30, 32, 36, 38, 40};
    for (int i = 0; i < 6; ++i) {
      holders[i]->setText(Q(plat::FormatFloat("0.###", shown.I16At(offsets[i]) * 0.001)));
      editor::MarkRefused(holders[i], {});
    }
  }
  const bool signal = editor::IsSignalFile(r->kind);
  ImIcons->setVisible(signal), ImIcon->setVisible(signal);
  // In a signal file the word at 28 is the icon code, whereas in a pole file the same bytes are a
  // wire holder; the kind decides which reading applies.
  if (signal) ShowIcon(r->U16At(28));
  if (r->kind == 0x2120) BuMapaPrzelicz->setVisible(editor::MapShiftShown(r));
  // The anchor sits in the top four bits of the word at 50: 0x5000 gives nibble 5, which is then
  // turned into a button number. setChecked sends no idClicked, so nothing is stored.
  XRaGrMiddleItems[size_t(editor::AnchorItemOfNibble(r->U16At(50) >> 12))]->setChecked(true);
}

void TFProper::ShowIcon(uint16_t code) {
  const QImage& sheet = IconSheet();
  // Without a sheet there is nothing to cut from; the old icon is removed so that it does not pass
  // for the new one.
  if (sheet.isNull()) {
    ImIcon->clear();
    return;
  }
  // The sheet is 16 cells wide: 256 pixels give cells of 16. The value 8 guards against a picture
  // narrower than 16 pixels, which would give a cell size of 0.
  const int cell = sheet.width() / 16 > 0 ? sheet.width() / 16 : 8;
  // The low four bits are the column and the next four the row: code 0x35 is column 5, row 3, so
  // with 16-pixel cells the cut starts at 80, 48.
  const QImage part = sheet.copy((code & 15) * cell, ((code >> 4) & 15) * cell, cell, cell);
  ImIcon->setPixmap(QPixmap::fromImage(part.scaled(32, 32)));
  ImIcon->show();
}

void TFProper::XEditChange(int i) {
  if (FillingFlag || !store::IsNameRecord(ShownRecord)) return;
  // The tag is the one FillFileTab set for the present record, so the same edit can serve
  // different slots.
  const int tag = XEdits[size_t(i)]->property("Tag").toInt();
  std::string refusal;
  editor::StoreParameterText(ShownRecord, char(tag >> 8), char(tag & 0xFF), Cp(XEdits[size_t(i)]->text()),
                             Cp(XLabels[size_t(i)]->text()), &refusal);
  // An accepted text leaves the refusal empty, which also removes an earlier mark.
  editor::MarkRefused(XEdits[size_t(i)], refusal);  // told when the field is left
}

void TFProper::XEdNameChange() {
  if (FillingFlag || !store::IsNameRecord(ShownRecord)) return;
  // Stored at each keystroke; the line in the list is not rewritten here.
  store::SetRecordText(ShownRecord, Cp(XEdName->text()));
}

// Reached by clicks alone, with the button's place from 0 to 8, which SetAnchorItem receives
// unchanged.
void TFProper::XRaGrMiddleClick(int item) {
  if (FillingFlag || !store::IsNameRecord(ShownRecord)) return;
  editor::SetAnchorItem(ShownRecord, item);
}

void TFProper::CoBoEnvironChange() {
  if (FillingFlag || !ShownRecord) return;
  editor::SetEnvironment(ShownRecord, CoBoEnviron->currentIndex());
}

void TFProper::XEdHolderChange() {
  if (FillingFlag || !ShownRecord || !editor::IsPoleFile(ShownRecord->kind)) return;
  QLineEdit* const holders[6] = {XEdH0, XEdV0, XEdT0, XEdH1, XEdV1, XEdT1};
  std::string texts[6];
  for (int i = 0; i < 6; ++i) texts[i] = Cp(holders[i]->text());
  // The views point into `texts`, so that array must stay alive and unchanged until
  // StoreWireHolders has returned.
  const std::string_view views[6] = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
  bool refused[6] = {};
  // All six texts go in at once, even if one was edited, which is how shown presets reach the
  // record. Refusal is reported per holder, and an empty text below clears the marks of the
  // others.
  editor::StoreWireHolders(ShownRecord, views, nullptr, &refused);
  // Each refused holder is marked with its range; told when the field is left.
  for (int i = 0; i < 6; ++i)
    editor::MarkRefused(holders[i], refused[i] ? editor::NumberFieldRefusal(editor::WireHolderField(i)) : "");
}

void TFProper::XBuReadClick() {
  if (!ShownRecord || !store::IsNameRecord(ShownRecord)) return;
  // The name is taken from the field as it now reads. A missing file changes nothing on the page;
  // any other outcome shows the record again.
  if (editor::ReadWireHolders(ShownRecord, Cp(XEdName->text()), plat::Root()) == editor::HoldersRead::Missing)
    return;
  ShowRecord(nullptr);
}

void TFProper::FBuNewClick() {
  if (!ShownRecord) return;
  VsfRecord* r = NewRecordOfKind(ShownRecord->kind);
  if (!r) return;
  // A new name record must join the chain of its kind before it is shown; other kinds are shown
  // without this step.
  if (store::IsNameRecord(r)) store::LinkIntoChain(r, r);
  ShowRecord(r);
}

void TFProper::BuNewCopyClick() {
  if (!ShownRecord) return;
  // Records that are not names are just created by kind, and the dialog stays on the present one.
  // A copied name record is shown at once.
  if (!store::IsNameRecord(ShownRecord)) {
    store::CreateRecord(ShownRecord->kind, 1, false);
    return;
  }
  if (VsfRecord* copy = editor::CopyNameRecord(ShownRecord)) ShowRecord(copy);
}

void TFProper::FBuSortClick() {
  if (!ShownRecord) return;
  store::LinkIntoChain(ShownRecord, ShownRecord);
  ShowRecord(nullptr);
}

// Puts the lines in order without touching the chain of records, which is what BuSortListaPClick
// is for.
void TFProper::BuSortListaVClick() {
  // Only the view: the list's lines and the records they stand for are sorted together.
  const int n = LiBoList->count();
  // Lines and entries are matched by position, so with unequal counts no pairing can be trusted
  // and nothing is sorted.
  if (n != int(entries_.size())) return;
  // Indices are sorted instead of the lines, so one order serves both the texts and the entries.
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) texts.push_back(Cp(LiBoList->item(i)->text()));
  // The comparison goes by Windows-1250 bytes: capitals precede small letters, and Ł (0xA3)
  // follows z (0x7A). Equal texts keep their order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return texts[size_t(a)] < texts[size_t(b)]; });
  std::vector<editor::ChainEntry> sorted;
  Busy busy(FillingFlag);
  int chosen = -1;
  for (int i = 0; i < n; ++i) {
    // For the lines "b", "a" the order is 1, 0: row 0 takes entry 1 with its text "a", and row 1
    // takes entry 0.
    sorted.push_back(entries_[size_t(order[size_t(i)])]);
    LiBoList->item(i)->setText(Q(texts[size_t(order[size_t(i)])]));
    // The line's text may have gained a count from BuPoliczClick, so the entry is given the text
    // as shown.
    sorted.back().text = texts[size_t(order[size_t(i)])];
    if (editor::ProperEntryRecord(sorted.back()) == ShownRecord && chosen < 0) chosen = i;
  }
  entries_ = std::move(sorted);
  // Selected only after entries_ has its new order, so that row and entry agree again. The shown
  // record keeps its highlight at its new place.
  if (chosen >= 0) LiBoList->setCurrentRow(chosen);
}

void TFProper::BuSortListaPClick() {
  if (!ShownRecord) return;
  store::LinkIntoChain(ShownRecord, ShownRecord);
  ShowRecord(nullptr);
}

void TFProper::BuListaNowaClick() {
  if (!ShownRecord) return;
  store::LinkIntoChain(ShownRecord, nullptr);
  ShowRecord(nullptr);
}

void TFProper::Button17Click() {
  QStringList lines;
  for (int i = 0; i < LiBoList->count(); ++i) lines << LiBoList->item(i)->text();
  // One line per list row, as shown, counts included.
  QApplication::clipboard()->setText(lines.join('\n'));
}

void TFProper::BuPoliczClick() {
  if (!store::IsNameRecord(ShownRecord) || LiBoList->count() == 0 || !store::CurrentStore) return;
  std::vector<uint32_t> ids;
  for (int i = 0; i < LiBoList->count(); ++i) {
    VsfRecord* r = EntryRecord(i);
    // A line without a record is given 0 and is not skipped, since the counts come back by
    // position and are matched to the rows below.
    ids.push_back(r ? store::IdOfRecord(r) : 0);
  }
  const std::vector<int> counts = editor::CountUsers(*store::CurrentStore, ids);
  Busy busy(FillingFlag);
  for (int i = 0; i < LiBoList->count(); ++i)
    LiBoList->item(i)->setText(LiBoList->item(i)->text() + " (" + QString::number(counts[size_t(i)]) + ")");
  // A second click would append another number to each line; AfterListPropTabs enables the button
  // again.
  BuPolicz->setEnabled(false);
}

void TFProper::BuEgzempClick() {
  if (!store::IsNameRecord(ShownRecord) || !store::CurrentStore) return;
  // The users are gathered before the list is emptied, then lines and entries are added in pairs
  // so that a row number fits both.
  const std::vector<VsfRecord*> users = editor::ListUsers(*store::CurrentStore, ShownRecord);
  {
    Busy busy(FillingFlag);
    LiBoList->clear();
    entries_.clear();
    for (VsfRecord* u : users) {
      LiBoList->addItem(Q(store::DescribeObject(u)));
      entries_.push_back({store::DescribeObject(u), u, store::IdOfRecord(u), u->kind});
    }
  }
  if (!users.empty()) {
    {
      Busy busy(FillingFlag);
      // The row is set under the flag, and LiBoListClick is called once afterwards with the flag
      // back at its former value, so the first user is opened by that call. If there are no users,
      // the list stays empty and the shown record is kept.
      LiBoList->setCurrentRow(0);
    }
    LiBoListClick();
  }
}

void TFProper::BuRotateClick() {
  if (store::CurrentStore && store::IsNameRecord(ShownRecord))
    editor::RotateUsers(*store::CurrentStore, ShownRecord);
}

void TFProper::Button9Click() {
  if (store::CurrentStore && store::IsNameRecord(ShownRecord))
    editor::UpdatePoleUsers(*store::CurrentStore, ShownRecord);
}

void TFProper::BuObnizClick() {
  if (!store::CurrentStore || !store::IsNameRecord(ShownRecord)) return;
  editor::MoveLoweringToUsers(*store::CurrentStore, ShownRecord);
  // The lowering has passed from this record to the objects that use it, so the page must read the
  // record again.
  ShowRecord(nullptr);
}

void TFProper::BuMapaPrzeliczClick() {
  if (!ShownRecord || ShownRecord->kind != 0x2120) return;
  // Anything but Ok leaves the file untouched; the question comes before the first change.
  if (plat::Ask(kShiftQuestion, kShiftTitle, plat::AskButtons::OkCancel, plat::AskIcon::Warning) !=
      plat::AskAnswer::Ok)
    return;
  // Hidden before the shift so that it is not offered again at once. The showing that follows
  // decides by MapShiftShown whether it returns.
  BuMapaPrzelicz->hide();
  editor::ShiftToMap(ShownRecord);
  ShowRecord(nullptr);
}

void TFProper::BuNoExtClick() {
  // Works on the whole store and needs no shown record; the page is then refreshed for the names
  // that changed.
  store::StripTextureExtensions();
  ShowRecord(nullptr);
}

// Gets the position on the shown sheet and passes it on unscaled. SetIconAt answers with the code
// that ShowIcon then draws, so the small icon follows the record.
void TFProper::ImIconsMouseDown(int x, int y) {
  if (!ShownRecord || !editor::IsSignalFile(ShownRecord->kind)) return;
  // The sheet is shown at 128 x 128: one cell is 8 pixels of the shown picture.
  ShowIcon(editor::SetIconAt(ShownRecord, x, y));
}
