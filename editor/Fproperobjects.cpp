/*
 * Builds four pages of the property dialog (cross-section, triangles, point object, wire holders)
 * and turns the user's actions on them into writes to the shown record. Fill() keeps the record in
 * Shown and picks the filler by the record's class; the handlers then pass field texts and chosen
 * ids to the functions of editor::proper, which work out and store the values. Setting a control
 * raises many of the same signals as typing, so filling and handlers share one filling flag, and
 * code that only shows a value must raise it first. The dialog itself is reached through the
 * callbacks of the host, which TFProper::BuildObjectTabs sets up at the end.
 */
#include "editor/Fproperobjects.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "common/Funkcje.h"
#include "convert/Signalcode.h"
#include "editor/Fpoprzek.h"
#include "editor/Fproper.h"
#include "editor/Propernames.h"
#include "editor/Propobjects.h"
#include "editor/Propsigns.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "shell/Language.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Objects.h"
#include "store/Texts.h"

using store::VsfRecord;
namespace pp = editor::proper;

// The callback runs before the base class opens the list, so it can replace the items and the
// popup already shows the new ones. Without a callback this is a plain combo box.
void TDropDownComboBox::showPopup() {
  if (OnDropDown) OnDropDown();
  QComboBox::showPopup();
}

namespace {

// Captions and record texts are Windows-1250 bytes here while Qt holds Unicode: Q converts on the
// way into a control and S on the way back. Text given to a control without Q would show wrong
// Polish letters.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }
std::string S(const QString& text) { return plat::Cp1250FromQString(text); }

constexpr std::string_view kDanger = "Operacja niebezpieczna!"_cp;
constexpr std::string_view kRemoveName = "Usunąć nazwę?"_cp;
constexpr std::string_view kChangeArms = "Zmienić wysięgniki?"_cp;
constexpr std::string_view kReplaced = "Wymienionych zwisów: "_cp;
// This caption and the three after it are fallbacks: they are shown when the host has no RowLang
// callback or the callback gives an empty text for the row.
constexpr std::string_view kRowRadius = "Promień łuku pionowego [m]"_cp;
constexpr std::string_view kRowRotation = "Dodatkowy kąt obrotu [°]"_cp;
constexpr std::string_view kRowWire = "Obiekt drutu"_cp;
constexpr std::string_view kRowRelated = "Powiązany z"_cp;

// Hands the widget back, so that making it, naming it and keeping it in a member fit into one
// expression inside addWidget().
template <typename T>
T* Named(T* w, const char* name) {
  w->setObjectName(name);
  return w;
}

QLineEdit* Edit(QWidget* parent, const char* name) { return Named(new QLineEdit(parent), name); }
QPushButton* Button(QWidget* parent, const char* name, std::string_view caption) {
  return Named(new QPushButton(Q(caption), parent), name);
}
QLabel* Label(QWidget* parent, std::string_view caption, const char* name = nullptr) {
  auto* l = new QLabel(Q(caption), parent);
  if (name) l->setObjectName(name);
  return l;
}

// A group of radio buttons with its items; the group's id is the item index.
QGroupBox* Radios(QWidget* parent, const char* name, std::string_view caption,
                  std::initializer_list<std::string_view> items, QButtonGroup*& group, int columns = 1) {
  auto* box = Named(new QGroupBox(Q(caption), parent), name);
  auto* grid = new QGridLayout(box);
  // The group is a child of the box and Qt deletes it together with the box; the caller only gets
  // the pointer through the reference.
  group = new QButtonGroup(box);
  int i = 0;
  for (std::string_view item : items) {
    auto* r = new QRadioButton(Q(item), box);
    r->setObjectName(QString(name) + "Item" + QString::number(i));
    // The id is the item's place in the list, and the click handlers pass checkedId() on as the
    // mode or type to store. Reordering the captions would therefore change what is written into
    // the record.
    group->addButton(r, i);
    // Items fill the grid row by row: with two columns, item 3 goes to row 1, column 1.
    grid->addWidget(r, i / columns, i % columns);
    ++i;
  }
  return box;
}

// An id without a button, such as -1, leaves the choice as it was. setChecked() does not raise
// idClicked, so the handlers connected to that signal run only for the user's clicks.
void Choose(QButtonGroup* group, int id) {
  if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

// The record id travels with each item as its data and is read back by ChosenId(). Clearing and
// adding items raise currentIndexChanged, so callers must have the filling flag up, or the
// handlers would store a passing choice. An index of -1 leaves nothing chosen.
void FillCombo(QComboBox* c, const std::vector<pp::ListItem>& items, int index) {
  c->clear();
  for (const auto& item : items) c->addItem(Q(item.text), QVariant::fromValue(uint(item.id)));
  c->setCurrentIndex(index);
}

// With nothing chosen the id is 0, and handlers that store the result directly then write 0 into
// the link.
uint32_t ChosenId(const QComboBox* c) { return c->currentIndex() < 0 ? 0 : c->currentData().toUInt(); }

}  // namespace

// The page widgets come from the caller; this puts controls and a layout into each of them and
// connects the signals. The section page is the Qt parent, so this object is deleted along with
// that page.
TProperObjectTabs::TProperObjectTabs(QWidget* section, QWidget* stitch, QWidget* sign, QWidget* wires,
                                     TProperObjectHost host)
    : QObject(section),
      TaShSection(section),
      TaShStitch(stitch),
      TaShSign(sign),
      TaShWires(wires),
      host_(std::move(host)) {
  // ---- "Poprzeczka" ----
  {
    QWidget* p = TaShSection;
    auto* grid = new QGridLayout(p);
    grid->addWidget(Label(p, "Wysokość poprzeczki [m n.p.m.]"_cp, "LaEdZ"), 0, 0);
    grid->addWidget(EdZ = Edit(p, "EdZ"), 0, 1);
    grid->addWidget(BuSecTeren = Button(p, "BuSecTeren", "Ustaw na wysokości terenu"_cp), 0, 2, 1, 2);
    grid->addWidget(Label40 = Named(new QLabel(p), "Label40"), 1, 0);
    grid->addWidget(EdA = Edit(p, "EdA"), 1, 1);
    grid->addWidget(Button13 = Button(p, "Button13", "Napraw i zamknij"_cp), 1, 2);
    grid->addWidget(BuPoprzek = Button(p, "BuPoprzek", "Edycja przekroju"_cp), 1, 3);
    SRaGrSlupek =
        Radios(p, "SRaGrSlupek", "Słupek hektometrowy"_cp,
               {"brak"_cp, "ręcznie"_cp, "automat. z prawej"_cp, "automat. z lewej"_cp}, SlupekGroup, 2);
    grid->addWidget(SRaGrSlupek, 2, 0, 1, 2);
    SRaGrTyp = Radios(p, "SRaGrTyp", "Poprzeczka zawiera"_cp,
                      {"Profil zwykły"_cp, "Profil kończący"_cp, "Nazwę miejsca"_cp, "Profil pomijany"_cp},
                      TypGroup, 2);
    grid->addWidget(SRaGrTyp, 2, 2, 1, 2);
    auto* post = new QHBoxLayout();
    post->addWidget(Label(p, "Słupek nad poprzeczką [m]"_cp, "LaEdSlupek"));
    post->addWidget(EdSlupek = Edit(p, "EdSlupek"));
    post->addWidget(BuSlupekZero = Button(p, "BuSlupekZero", "0"));
    post->addWidget(Button25 = Button(p, "Button25", "2"));
    post->addWidget(Button26 = Button(p, "Button26", "4"));
    post->addWidget(Button27 = Button(p, "Button27", "6"));
    grid->addLayout(post, 3, 0, 1, 4);
    grid->addWidget(Label(p, "Maska słupka"_cp, "LaSCoBoPost"), 4, 0);
    grid->addWidget(SCoBoPost = Named(new TDropDownComboBox(p), "SCoBoPost"), 4, 1, 1, 2);
    grid->addWidget(Button3 = Button(p, "Button3", "Edytuj listę"_cp), 4, 3);
    grid->addWidget(SBuFill = Button(p, "SBuFill", ">> Kopiuj automatyczne słupki do końca listy"_cp), 5, 0,
                    1, 3);
    grid->addWidget(SChBoSwap = Named(new QCheckBox(Q("Naprzemiennie"_cp), p), "SChBoSwap"), 5, 3);
    grid->addWidget(Label(p, "Podtorze lub szablon"_cp, "LaSCoBoFill"), 6, 0);
    grid->addWidget(SCoBoFill = Named(new TDropDownComboBox(p), "SCoBoFill"), 6, 1, 1, 2);
    grid->addWidget(Button4 = Button(p, "Button4", "Edytuj listę"_cp), 6, 3);
    grid->addWidget(Label(p, "Relacja"_cp, "LaSCoBoRel"), 7, 0);
    grid->addWidget(SCoBoRel = Named(new TDropDownComboBox(p), "SCoBoRel"), 7, 1, 1, 3);
    for (std::string_view item :
         {"słupek hektometrowy"_cp, "wysokość brana z innej poprzeczki"_cp,
          "lewa strona do P1 poprzeczki innej niwlety"_cp, "lewa strona do P2 poprzeczki innej niwlety"_cp,
          "prawa strona do P1 poprzeczki innej niwlety"_cp, "prawa strona do P2 poprzeczki innej niwlety"_cp,
          "obie strony prosto do poprzeczki innej niwlety"_cp,
          "obie strony odwrotnie do poprzeczki innej niwlety"_cp})
      SCoBoRel->addItem(Q(item));
    grid->addWidget(Label(p, "Poprzeczka innej niwelety"_cp, "LaSCoBoTo"), 8, 0);
    grid->addWidget(SCoBoTo = Named(new TDropDownComboBox(p), "SCoBoTo"), 8, 1, 1, 3);
    auto* renumber = new QHBoxLayout();
    renumber->addWidget(BuPrzejazd = Button(p, "BuPrzejazd", "Przejazd"_cp));
    renumber->addWidget(Label(p, "Dodaj do kilometrażu [m]"_cp, "LaEdDodaj"));
    renumber->addWidget(EdDodaj = Edit(p, "EdDodaj"));
    renumber->addWidget(BuDodaj = Button(p, "BuDodaj", "Przelicz kolejne poprzeczki"_cp));
    grid->addLayout(renumber, 9, 0, 1, 4);
    RaGrSection = Radios(p, "RaGrSection", "Pokazuj"_cp,
                         {"Wszystkie"_cp, "Zablokowane XY"_cp, "Zablokowane Z"_cp, "Ze słupkami"_cp},
                         SectionFilterGroup, 4);
    Choose(SectionFilterGroup, 0);
    grid->addWidget(RaGrSection, 10, 0, 1, 4);
    grid->setRowStretch(11, 1);
    // Set before the signals are connected, so EdDodajChange() does not run for it; that is why
    // the button is switched off by hand on the next line.
    EdDodaj->setText("0");
    BuDodaj->setEnabled(false);
    SetGreyReason(BuDodaj, "Czynne po wpisaniu odstępu różnego od zera (w metrach)."_cp);
    SetGreyReason(BuPoprzek, "Przekroju z \"Blokada 1\" albo połówkowego nie edytuje się poprzecznie."_cp);

    // textChanged is raised by setText() as well as by typing. Storing at each keystroke therefore
    // depends on the filling flag being up whenever the program itself sets these fields.
    connect(EdZ, &QLineEdit::textChanged, this, [this] { EdZChange(true); });
    connect(EdA, &QLineEdit::textChanged, this, [this] { EdZChange(false); });
    connect(EdZ, &QLineEdit::editingFinished, this, [this] { SectionFieldLeft(true); });
    connect(EdA, &QLineEdit::editingFinished, this, [this] { SectionFieldLeft(false); });
    connect(SlupekGroup, &QButtonGroup::idClicked, this, [this] { SRaGrSlupekClick(); });
    connect(SCoBoPost, &QComboBox::currentIndexChanged, this, [this] { SCoBoPostChange(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(SBuFill, &QPushButton::clicked, this, [this] { SBuFillClick(); });
    connect(TypGroup, &QButtonGroup::idClicked, this, [this] { SRaGrTypClick(); });
    connect(SCoBoFill, &QComboBox::currentIndexChanged, this, [this] { SCoBoFillChange(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button13, &QPushButton::clicked, this, [this] { Button13Click(); });
    connect(BuPoprzek, &QPushButton::clicked, this, [this] { BuPoprzekClick(); });
    connect(BuSecTeren, &QPushButton::clicked, this, [this] { BuHeightClick(); });
    SCoBoTo->OnDropDown = [this] { SCoBoToDropDown(); };
    // activated is raised only by the user's choice, so refilling this list at drop-down stores
    // nothing. SCoBoPost and SCoBoFill listen to currentIndexChanged instead, which filling raises
    // too, and their handlers need the flag to tell the two apart.
    connect(SCoBoTo, &QComboBox::activated, this, [this] { SCoBoToChange(); });
    connect(SCoBoRel, &QComboBox::activated, this, [this] { SCoBoRelChange(); });
    connect(SectionFilterGroup, &QButtonGroup::idClicked, this, [this] { RaGrSectionClick(); });
    connect(EdSlupek, &QLineEdit::textChanged, this, [this] { EdSlupekChange(); });
    editor::TellRefusalOnLeave(EdSlupek, pp::PostHeightField(), [this] {
      if (!store::IsCrossSection(Shown)) return;
      // The field gets the height the record holds, under the flag, so that showing it is not
      // taken for another edit.
      const bool keep = Filling();
      SetFilling(true);
      EdSlupek->setText(Q(pp::PostHeightText(Shown)));
      SetFilling(keep);
    });
    // One handler serves the four buttons, and each lambda keeps its own number: the button with
    // the caption 2 passes 200.
    for (const auto& bt : {std::pair{BuSlupekZero, 0}, {Button25, 200}, {Button26, 400}, {Button27, 600}})
      connect(bt.first, &QPushButton::clicked, this, [this, tag = bt.second] { BuSlupekZeroClick(tag); });
    connect(BuPrzejazd, &QPushButton::clicked, this, [this] { BuPrzejazdClick(); });
    connect(EdDodaj, &QLineEdit::textChanged, this, [this] { EdDodajChange(); });
    connect(BuDodaj, &QPushButton::clicked, this, [this] { BuDodajClick(); });
  }
  // ---- "Trójkąty" ----
  {
    QWidget* p = TaShStitch;
    auto* grid = new QGridLayout(p);
    grid->addWidget(Label(p, "Liczba poprzeczek"_cp, "LaZEdCount"), 0, 0);
    grid->addWidget(ZEdCount = Edit(p, "ZEdCount"), 0, 1);
    ZEdCount->setReadOnly(true);
    ZTrackBar = Named(new QSlider(Qt::Horizontal, p), "ZTrackBar");
    ZTrackBar->setRange(1, 10);
    grid->addWidget(ZTrackBar, 1, 0, 1, 3);
    ZRaGrTri = Radios(p, "ZRaGrTri", "Trójkąty"_cp, {"Triangle strip", "Triangle fan"}, TriGroup, 2);
    grid->addWidget(ZRaGrTri, 2, 0, 1, 3);
    grid->addWidget(Label(p, "Tekstura"_cp, "LaZCoBoTex"), 3, 0);
    grid->addWidget(ZCoBoTex = Named(new TDropDownComboBox(p), "ZCoBoTex"), 3, 1);
    grid->addWidget(Button8 = Button(p, "Button8", "Edytuj listę"_cp), 3, 2);
    grid->addWidget(Button5 = Button(p, "Button5", "Popraw"_cp), 4, 0);
    grid->setRowStretch(5, 1);
    connect(ZTrackBar, &QSlider::valueChanged, this, [this] { ZTrackBarChange(); });
    connect(ZCoBoTex, &QComboBox::currentIndexChanged, this, [this] { ZCoBoTexChange(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  }
  // ---- "Punktowy" ----
  {
    QWidget* p = TaShSign;
    auto* grid = new QGridLayout(p);
    grid->addWidget(Label(p, "W prawo [m]"_cp, "LaEdSignH"), 0, 0);
    grid->addWidget(EdSignH = Edit(p, "EdSignH"), 0, 1);
    grid->addWidget(Label(p, "W górę [m]"_cp, "LaEdSignV"), 0, 2);
    grid->addWidget(EdSignV = Edit(p, "EdSignV"), 0, 3);
    grid->addWidget(Button15 = Button(p, "Button15", "-pods."_cp), 0, 4);
    grid->addWidget(Button16 = Button(p, "Button16", "-niw."_cp), 0, 5);
    grid->addWidget(Label(p, "Od Point1 [m]"_cp, "LaEdSignP1"), 1, 0);
    grid->addWidget(EdSignP1 = Edit(p, "EdSignP1"), 1, 1);
    grid->addWidget(Label(p, "Obrót [°]"_cp, "LaEdPosAngle"), 1, 2);
    grid->addWidget(EdPosAngle = Edit(p, "EdPosAngle"), 1, 3);
    grid->addWidget(ChBoAngle = Named(new QCheckBox(Q("Ręczny"_cp), p), "ChBoAngle"), 1, 4);
    grid->addWidget(BuSignFix = Button(p, "BuSignFix", "Przelicz"_cp), 1, 5);
    grid->addWidget(LaPosP6 = Named(new QLabel(p), "LaPosP6"), 2, 0);
    grid->addWidget(EdPosP6 = Edit(p, "EdPosP6"), 2, 1);
    grid->addWidget(LaPosP7 = Named(new QLabel(p), "LaPosP7"), 2, 2);
    grid->addWidget(EdPosP7 = Edit(p, "EdPosP7"), 2, 3);
    grid->addWidget(Button14 = Button(p, "Button14", "Ustaw na wysokości terenu"_cp), 2, 4, 1, 2);
    grid->addWidget(Label(p, "Plik"_cp, "LaCoBoPosF"), 3, 0);
    grid->addWidget(CoBoPosF = Named(new TDropDownComboBox(p), "CoBoPosF"), 3, 1, 1, 3);
    grid->addWidget(BuFileEdit = Button(p, "BuFileEdit", "Lista"_cp), 3, 4);
    grid->addWidget(BuFileNew = Button(p, "BuFileNew", "Nowy"_cp), 3, 5);
    grid->addWidget(ChBoPosSort1 = Named(new QCheckBox(Q("Sortuj"_cp), p), "ChBoPosSort1"), 4, 0);
    grid->addWidget(Label(p, "Tekstura"_cp, "LaCoBoPosTex"), 5, 0);
    grid->addWidget(CoBoPosTex = Named(new TDropDownComboBox(p), "CoBoPosTex"), 5, 1, 1, 3);
    SetGreyReason(CoBoPosF, "Plik tego obiektu nie jest wybierany z listy."_cp);
    SetGreyReason(CoBoPosTex, "Tekstura tego obiektu nie jest wybierana z listy."_cp);
    SetGreyReason(ChBoAngle, "Czynne dla obiektu dowiązanego do toru."_cp);
    grid->addWidget(BuTexEdit = Button(p, "BuTexEdit", "Edytuj listę"_cp), 5, 4);
    grid->addWidget(BuTexNew = Button(p, "BuTexNew", "Dodaj nowy"_cp), 5, 5);
    grid->addWidget(LaSignRel = Named(new QLabel(p), "LaSignRel"), 6, 0);
    grid->addWidget(ComboBoxR = Named(new TDropDownComboBox(p), "ComboBoxR"), 6, 1, 1, 2);
    grid->addWidget(BuDelR = Button(p, "BuDelR", "X"), 6, 3);
    grid->addWidget(BuRelEdit = Button(p, "BuRelEdit", "Edytuj listę"_cp), 6, 4);
    grid->addWidget(BuRelNew = Button(p, "BuRelNew", "Dodaj nowy"_cp), 6, 5);
    grid->addWidget(ChBoWhere = Named(new QCheckBox(Q("Wyszukiwanie wzdłuż toru"_cp), p), "ChBoWhere"), 7, 0,
                    1, 3);
    grid->addWidget(BuSignLights = Button(p, "BuSignLights", "Kolory dla wszystkich sem."_cp), 7, 3, 1, 3);
    RaGrSeen = Radios(
        p, "RaGrSeen", "Sygnał widoczny od strony"_cp,
        {"Point1 odcinka"_cp, "Point2 odcinka"_cp, "Mniejszego kilometrażu"_cp, "Większego kilometrażu"_cp},
        SeenGroup, 2);
    grid->addWidget(RaGrSeen, 8, 0, 1, 3);
    RaGrSign = Radios(p, "RaGrSign", "Typ sygnału"_cp,
                      {"ozdoba (W11, W16)"_cp, "zatrzymanie (W4, W5)"_cp, "akcja (W6, W28, SHP)"_cp,
                       "ogr.1-kier.(W9p,W9k)"_cp, "przejazdowe (TOP)"_cp, "stop (semafor, Tm)"_cp,
                       "tarcza (To, Sp)"_cp, "SBL"_cp},
                      SignGroup, 2);
    grid->addWidget(RaGrSign, 8, 3, 1, 3);
    GrBoWires = Named(new QGroupBox(Q("Wysokość drutu"_cp), p), "GrBoWires");
    auto* wireRow = new QHBoxLayout(GrBoWires);
    wireRow->addWidget(BuWiresV = Button(GrBoWires, "BuWiresV", "Słupy z listy na [m]"_cp));
    wireRow->addWidget(EdWiresV = Edit(GrBoWires, "EdWiresV"));
    wireRow->addWidget(BuPosHeight = Button(GrBoWires, "BuPosHeight", "Na poziom terenu"_cp));
    EdWiresV->setText("5.6");
    grid->addWidget(GrBoWires, 9, 0, 1, 6);
    LaSignRefusal = Named(new QLabel(p), "LaSignRefusal");
    LaSignRefusal->setStyleSheet("color: #c00000");
    grid->addWidget(LaSignRefusal, 10, 0, 1, 6);
    grid->setRowStretch(11, 1);

    for (QLineEdit* e : {EdSignH, EdSignV, EdSignP1, EdPosP6, EdPosP7, EdPosAngle})
      connect(e, &QLineEdit::textChanged, this, [this] { EdSignHChangeV(); });
    connect(BuSignFix, &QPushButton::clicked, this, [this] { BuSignFixClick(); });
    connect(CoBoPosF, &QComboBox::activated, this, [this] { CoBoPosFChange(); });
    connect(BuFileEdit, &QPushButton::clicked, this, [this] { BuFileEditClick(); });
    connect(BuFileNew, &QPushButton::clicked, this, [this] { BuFileNewClick(); });
    connect(CoBoPosTex, &QComboBox::activated, this, [this] { CoBoPosTexChange(); });
    connect(BuTexEdit, &QPushButton::clicked, this, [this] { BuTexEditClick(); });
    connect(BuTexNew, &QPushButton::clicked, this, [this] { BuTexNewClick(); });
    ComboBoxR->OnDropDown = [this] { ComboBoxRDropDown(); };
    connect(ComboBoxR, &QComboBox::activated, this, [this] { ComboBoxRChange(); });
    connect(BuDelR, &QPushButton::clicked, this, [this] { BuDelRClick(); });
    connect(BuRelEdit, &QPushButton::clicked, this, [this] { BuRelEditClick(); });
    connect(BuRelNew, &QPushButton::clicked, this, [this] { BuRelNewClick(); });
    connect(SeenGroup, &QButtonGroup::idClicked, this, [this] { RaGrSeenClick(); });
    connect(SignGroup, &QButtonGroup::idClicked, this, [this] { RaGrSignClick(); });
    connect(BuSignLights, &QPushButton::clicked, this, [this] { BuSignLightsClick(); });
    connect(BuWiresV, &QPushButton::clicked, this, [this] { BuWiresVClick(); });
    connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
    connect(Button16, &QPushButton::clicked, this, [this] { Button16Click(); });
    // The terrain buttons of the section page and of this page share one handler, which decides by
    // the class of the shown record what to move.
    connect(Button14, &QPushButton::clicked, this, [this] { BuHeightClick(); });
    connect(BuPosHeight, &QPushButton::clicked, this, [this] { BuHeightClick(); });
    connect(ChBoPosSort1, &QCheckBox::clicked, this, [this] { ChBoPosSort1Click(); });
  }
  // ---- "Mocowania drutu" ----
  {
    QWidget* p = TaShWires;
    auto* grid = new QGridLayout(p);
    TrBaWires = Named(new QSlider(Qt::Horizontal, p), "TrBaWires");
    TrBaWires->setRange(0, 1);
    grid->addWidget(Label(p, "Para uchwytów"_cp, "LaTrBaWires"), 0, 0);
    grid->addWidget(TrBaWires, 0, 1, 1, 3);
    const char* names[8] = {"WEdH0", "WEdV0", "WEdT0", "WEdA0", "WEdH1", "WEdV1", "WEdT1", "WEdA1"};
    // Addresses of the members, so that the loop below can create each field and assign it to its
    // member. The first four belong to the entry, the last four to the exit.
    QLineEdit** edits[8] = {&WEdH0, &WEdV0, &WEdT0, &WEdA0, &WEdH1, &WEdV1, &WEdT1, &WEdA1};
    const std::string_view captions[4] = {"Poziomo [m]"_cp, "Pionowo [m]"_cp, "Wzdłuż [m]"_cp, "Kąt [°]"_cp};
    const char* captionNames[4] = {"LaWEdH", "LaWEdV", "LaWEdT", "LaWEdA"};
    grid->addWidget(Label(p, "Wejście"_cp, "LaWires0"), 1, 1);
    grid->addWidget(Label(p, "Wyjście"_cp, "LaWires1"), 1, 2);
    for (int i = 0; i < 8; ++i) {
      *edits[i] = Edit(p, names[i]);
      // The row comes from the kind of value and the column from the side: i = 5 is WEdV1 and goes
      // to row 3, column 2. Captions are made only in the first round of four.
      grid->addWidget(*edits[i], 2 + i % 4, 1 + i / 4);
      if (i < 4) grid->addWidget(Label(p, captions[i], captionNames[i]), 2 + i, 0);
      // The two angles, i = 3 and i = 7, are for reading only and get no handler; a change in the
      // other six fields stores the holder pair.
      if (i % 4 == 3)
        (*edits[i])->setReadOnly(true);
      else
        connect(*edits[i], &QLineEdit::textChanged, this, [this] { WEditChange(); });
    }
    grid->addWidget(CheckBox2 = Named(new QCheckBox(Q("Wyjścia takie same jak wejścia"_cp), p), "CheckBox2"),
                    6, 0, 1, 3);
    grid->addWidget(BuPostReset = Button(p, "BuPostReset", "Pobierz z pliku obiektu"_cp), 7, 0, 1, 2);
    grid->addWidget(Button12 = Button(p, "Button12", "Dodaj nową definicję"_cp), 7, 2);
    grid->setRowStretch(8, 1);
    connect(TrBaWires, &QSlider::valueChanged, this, [this] { TrBaWiresChange(); });
    connect(BuPostReset, &QPushButton::clicked, this, [this] { BuPostResetClick(); });
    connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
  }
}

// ---- filling ----

bool TProperObjectTabs::Fill(VsfRecord* r) {
  // Set before the fillers run, because they take the record from Shown. It is also set when no
  // page here suits the record; the class checks in the handlers then turn later signals away.
  Shown = r;
  LaSignRefusal->clear();
  // The former value is put back at the end instead of a plain false, so a filling started inside
  // a larger one does not let the handlers write before the outer one is done.
  const bool keep = Filling();
  SetFilling(true);
  bool ours = true;
  // The first class that fits wins, and stitches and forest walls share a page. The result tells
  // the caller whether one of the pages was filled.
  if (store::IsCrossSection(r))
    FillSection();
  else if (store::IsLevelLineStitch(r) || store::IsForestWall(r))
    FillStitch();
  else if (store::IsPlacedObject(r))
    FillSign();
  else
    ours = false;
  SetFilling(keep);
  return ours;
}

// Empties both lists and forgets their kind. FillSign() fills a list only when it is empty, so
// this must be called whenever the records on offer have changed, for example after a new file was
// made.
void TProperObjectTabs::ClearLists() {
  const bool keep = Filling();
  SetFilling(true);
  CoBoPosF->clear();
  CoBoPosTex->clear();
  listsKind_ = 0;
  SetFilling(keep);
}

// Copies the texts and choices worked out by pp::FillSection() into the controls. It does not
// raise the filling flag itself: both callers do, and without it each setText() would store the
// value again.
void TProperObjectTabs::FillSection() {
  VsfRecord* s = Shown;
  pp::SectionView v = pp::FillSection(s);
  EdZ->setText(Q(v.z));
  EdSlupek->setText(Q(v.post));
  Choose(SlupekGroup, v.postMode);
  Choose(TypGroup, v.type);
  BuPoprzek->setEnabled(v.poprzekEnabled);
  // Row 7180 names a vertical curve radius and row 7100 an extra rotation, since EdA holds one or
  // the other. An empty answer leads to the fixed Polish caption.
  const std::string row = host_.RowLang ? host_.RowLang(v.radiusCaption ? "7180" : "7100") : std::string();
  Label40->setText(Q(!row.empty() ? row : v.radiusCaption ? kRowRadius : kRowRotation));
  Label40->setEnabled(v.angleEnabled);
  EdA->setText(Q(v.angle));
  EdA->setEnabled(true);
  SCoBoRel->setCurrentIndex(v.relation);
  FillCombo(SCoBoTo, v.to, v.toIndex);
  FillCombo(SCoBoPost, v.posts, v.postIndex);
  FillCombo(SCoBoFill, v.fills, v.fillIndex);
  // The filter belongs to the dialog and not to the record, so it is read through the host's
  // pointer at each filling.
  if (host_.SectionFilter) Choose(SectionFilterGroup, *host_.SectionFilter);
}

// Follows a change of the dialog's ChBoFix80 box. On a cross-section it switches the meaning of
// EdA between radius and rotation; on a placed object it stores the sideways offset as it stands
// in the field.
void TProperObjectTabs::Fix80Changed(bool on) {
  VsfRecord* r = Shown;
  if (store::IsCrossSection(r)) {
    const std::string row = host_.RowLang ? host_.RowLang(on ? "7180" : "7100") : std::string();
    Label40->setText(Q(!row.empty() ? row : on ? kRowRadius : kRowRotation));
    if (on) {
      if (r->I16At(72) == 0) r->SetU16At(72, 1000);
      // The flag is not raised here, so outside a filling a changed text goes through EdZChange()
      // and is stored as if the user had typed it. The same holds for the 0 in the other branch.
      EdA->setText("10000");
      BuPoprzek->setEnabled(false);
    } else {
      // Clears the low twelve bits and keeps the top four, which do not belong to the number:
      // 0x13E8 becomes 0x1000.
      r->SetU16At(72, r->U16At(72) & 0xF000);
      EdA->setText("0");
      pp::CurveProfile(r);
      // The height is read again after CurveProfile() and shown under the flag. One metre is 8192
      // units, so 4096 shows as 0.5; as the text is rounded to three decimals, storing it back
      // could shift the height slightly.
      const bool keep = Filling();
      SetFilling(true);
      EdZ->setText(Q(plat::FormatFloat("0.###", r->Control2().z / 8192.0)));
      SetFilling(keep);
      store::RepaintNeeded = true;
      // The cross-section editor is offered again only if the section counts as free; clearing
      // this one lock need not be enough.
      BuPoprzek->setEnabled(store::IsCrossSectionFree(r));
    }
  } else if (store::IsPlacedObject(r)) {
    // Millimetres in a signed 16-bit word: a text that is none stores nothing and says why.
    static const editor::NumberField kSignOffset{"W prawo [m]"_cp, -32.767, 32.767};
    std::string refusal;
    // The limits of the field keep the rounded millimetres within the signed word, so the casts
    // lose nothing: -0.5 m becomes -500 and is stored as 0xFE0C.
    if (const std::optional<double> metres = editor::ReadNumberField(S(EdSignH->text()), kSignOffset, &refusal))
      r->SetU16At(80, uint16_t(int16_t(std::round(*metres * 1000))));
    else
      Refuse(refusal);
  }
}

// A forest wall has no choice between strip and fan, so that group is hidden for it. Moving the
// slider runs ZTrackBarChange(), which ignores the flag but only writes the count into its text
// field.
void TProperObjectTabs::FillStitch() {
  pp::StitchView v = pp::FillStitch(Shown);
  ZEdCount->setText(QString::number(v.count));
  ZTrackBar->setValue(v.count);
  ZRaGrTri->setVisible(!v.wall);
  Choose(TriGroup, v.fan ? 1 : 0);
  FillCombo(ZCoBoTex, v.textures, v.textureIndex);
}

void TProperObjectTabs::FillSign() {
  VsfRecord* o = Shown;
  const pp::SignView v = pp::FillSign(o, host_.RowP6, host_.RowP7, ChBoPosSort1->isChecked());
  EdSignH->setText(Q(v.h));
  EdSignV->setText(Q(v.v));
  EdSignP1->setText(Q(v.p1));
  EdPosAngle->setText(Q(v.angle));
  LaPosP6->setText(Q(v.p6Label));
  LaPosP7->setText(Q(v.p7Label));
  LaPosP6->setVisible(v.p6Shown), EdPosP6->setVisible(v.p6Shown);
  LaPosP7->setVisible(v.p7Shown), EdPosP7->setVisible(v.p7Shown);
  EdPosP6->setText(Q(v.p6));
  EdPosP7->setText(Q(v.p7));
  // Remembers the texts as the controls hold them after filling. EdSignHChangeV() compares against
  // this to tell a real edit from a text that is back at its stored form.
  signShown_ = SignTexts();
  // Lists filled for another kind of object are filled again.
  if (pp::FileKindOf(o) != listsKind_) {
    CoBoPosF->clear();
    CoBoPosTex->clear();
    listsKind_ = pp::FileKindOf(o);
  }
  // A list that still has items is kept, so going from one object to another of the same kind does
  // not rebuild it. The choice is set below from the object in both cases.
  if (CoBoPosF->count() == 0) FillCombo(CoBoPosF, v.files, v.fileIndex);
  if (CoBoPosTex->count() == 0) FillCombo(CoBoPosTex, v.textures, v.textureIndex);
  // The list is searched by id with the low seven bits of the link cleared: 0x12345685 is looked
  // up as 0x12345680. A file that is not listed leaves the box without a choice, while a texture
  // that is not listed falls back to the first item.
  CoBoPosF->setCurrentIndex(CoBoPosF->findData(QVariant::fromValue(uint(o->word84 & ~0x7Fu))));
  CoBoPosTex->setCurrentIndex(
      std::max(0, CoBoPosTex->findData(QVariant::fromValue(uint(o->word88 & ~0x7Fu)))));
  CoBoPosF->setEnabled(v.listsEnabled);
  CoBoPosTex->setEnabled(v.listsEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{RaGrSeen, RaGrSign, ChBoWhere, BuDelR, BuSignLights})
    w->setVisible(v.signal);
  ChBoAngle->setVisible(v.pointObject);
  ChBoAngle->setChecked(v.manualAngle);
  ChBoAngle->setEnabled(v.manualAngleEnabled);
  GrBoWires->setVisible(v.pole);
  LaSignRel->setVisible(v.relationShown);
  ComboBoxR->setVisible(v.relationShown);
  BuRelEdit->setVisible(v.pole);
  BuRelNew->setVisible(v.pole);
  BuPosHeight->setVisible(v.onTerrainShown);
  // The group is needed for the terrain button as well as for poles, so this replaces the
  // visibility set above. The controls inside that are meant for poles alone are hidden one by
  // one.
  GrBoWires->setVisible(v.pole || v.onTerrainShown);
  BuWiresV->setVisible(v.pole);
  EdWiresV->setVisible(v.pole);
  if (!v.relationKey.empty()) {
    const std::string row = host_.RowLang ? host_.RowLang(v.relationKey) : std::string();
    LaSignRel->setText(Q(!row.empty() ? row : v.pole ? kRowWire : kRowRelated));
  }
  // The box gets a single entry, the present relation, and the candidates are looked up only when
  // it is opened. A pole keeps the id of its wire object at 104, other objects keep their relation
  // in word96.
  ComboBoxR->clear();
  ComboBoxR->addItem(Q(v.relationText), QVariant::fromValue(uint(v.pole ? o->U32At(104) : o->word96.Get())));
  ComboBoxR->setCurrentIndex(0);
  if (v.signal) {
    Choose(SeenGroup, v.seen);
    Choose(SignGroup, v.signType);
  }
  if (v.pole) {
    // The slider grows with the number of holders, 15 pixels for each and 15 more: a count of 3
    // gives 60, and a count of 0 is treated as 1 and gives 30.
    TrBaWires->setFixedWidth(std::max(1, int(o->count)) * 15 + 15);
    // Every newly shown pole starts at its first pair. The slider raises no signal when it already
    // stands at 0, so the pair is also shown by a direct call.
    HolderPair = 0;
    TrBaWires->setValue(0);
    ShowHolderPair();
  }
}

void TProperObjectTabs::ShowHolderPair() {
  const pp::HolderTexts t = pp::ShowHolders(Shown, HolderPair);
  // The order must match HolderTexts: horizontal, vertical, along and angle of the entry, then the
  // same four of the exit. WEditChange() reads the fields back in this order.
  QLineEdit* edits[8] = {WEdH0, WEdV0, WEdT0, WEdA0, WEdH1, WEdV1, WEdT1, WEdA1};
  // The flag is raised here as well because the slider handler calls this outside Fill();
  // otherwise the new pair's texts would be stored field by field while they are being set.
  const bool keep = Filling();
  SetFilling(true);
  for (int i = 0; i < 8; ++i) edits[i]->setText(Q(t[i]));
  SetFilling(keep);
}

// Asks the dialog to show the present record again, which ends in Fill(). Handlers call it last,
// after the record has been changed, because it overwrites what the fields hold.
void TProperObjectTabs::ShowAgain() {
  if (host_.ShowAgain) host_.ShowAgain();
}
void TProperObjectTabs::CloseDialog() {
  if (host_.CloseDialog) host_.CloseDialog();
}
// An empty message clears the label, so a handler can pass on the result of a storing function
// without looking at it first.
void TProperObjectTabs::Refuse(const std::string& message) { LaSignRefusal->setText(Q(message)); }

// Collects the poles of the dialog's chain list. When that gives none, the shown record stands
// alone if it is a pole, so one pole is handled like a chain; for another record the result can be
// empty.
std::vector<VsfRecord*> TProperObjectTabs::ListedPoles() {
  std::vector<VsfRecord*> out;
  if (host_.ListedRecords)
    for (VsfRecord* r : host_.ListedRecords())
      if (store::IsPole(r)) out.push_back(r);
  if (out.empty() && store::IsPole(Shown)) out.push_back(Shown);
  return out;
}

// ---- "Poprzeczka" ----

const editor::NumberField& TProperObjectTabs::SectionField(bool fromZ) const {
  // Bit 0x80 of the kind decides whether EdA holds a radius or a rotation, and with that the
  // limits that apply. It is read at each call because typing can set the bit.
  return fromZ ? pp::SectionHeightField() : pp::SectionAngleField(Shown && (Shown->kind & 0x80));
}

// Stores the section's height and angle while the user types. fromZ tells which of the two fields
// changed: only that one is checked, but both texts go to the storing function.
void TProperObjectTabs::EdZChange(bool fromZ) {
  if (Filling() || !store::IsCrossSection(Shown)) return;
  // A refused text stores nothing; the field is marked, and leaving it says why.
  if (!editor::EditNumber(fromZ ? EdZ : EdA, SectionField(fromZ))) return;
  const pp::HeightChange c = pp::StoreSectionHeight(Shown, S(EdZ->text()), S(EdA->text()), fromZ);
  // Storing can lock the section. The dialog's box is then ticked to match, and the caption of EdA
  // changes from rotation to radius without another write to the record.
  if (c.lockedNow) {
    if (host_.TickFix80) host_.TickFix80(true);
    // EdA means the radius now: it shows the one stored.
    const pp::SectionView v = pp::FillSection(Shown);
    const std::string row = host_.RowLang ? host_.RowLang("7180") : std::string();
    const bool keep = Filling();
    SetFilling(true);
    Label40->setText(Q(!row.empty() ? row : kRowRadius));
    Label40->setEnabled(v.angleEnabled);
    EdA->setText(Q(v.angle));
    SetFilling(keep);
  }
  // The chain list shows a text for the section, which is renewed only when the storing function
  // says that it is affected.
  if (c.relabel && host_.RenewEntry) host_.RenewEntry();
}

void TProperObjectTabs::SectionFieldLeft(bool fromZ) {
  QLineEdit* edit = fromZ ? EdZ : EdA;
  // Only a field marked as refused needs anything on leaving; in the others the record already has
  // the typed value.
  if (!store::IsCrossSection(Shown) || !edit->property("Refused").toBool()) return;
  if (editor::EditNumber(edit, SectionField(fromZ), true)) return;
  // The refused text is replaced by what the record holds. FillSection() sets all the fields of
  // the page, so the flag must be up.
  const bool keep = Filling();
  SetFilling(true);
  FillSection();
  SetFilling(keep);
  // Checks the restored text to take the mark off. EdZChange() could not do it, because it returns
  // at once while the flag is up.
  editor::EditNumber(edit, SectionField(fromZ));
}

void TProperObjectTabs::SRaGrSlupekClick() {
  if (Filling() || !store::IsCrossSection(Shown)) return;
  const bool fix80 = Shown->kind & 0x80;
  bool cleared = false;
  SetFilling(true);
  // The mode that comes back can differ from the one clicked, so it is chosen again in the group.
  // cleared reports that the angle was dropped, and EdA then shows 0 without storing it.
  const int mode = pp::SetPostMode(Shown, SlupekGroup->checkedId(), fix80, cleared);
  Choose(SlupekGroup, mode);
  if (cleared) EdA->setText("0");
  Label40->setEnabled(mode == 0 || fix80);
  EdA->setEnabled(true);
  SetFilling(false);
}

void TProperObjectTabs::SCoBoPostChange() {
  if (Filling() || !store::IsCrossSection(Shown)) return;
  Shown->word80 = ChosenId(SCoBoPost);
}

void TProperObjectTabs::Button3Click() {
  if (!store::IsCrossSection(Shown) || !host_.ShowRecordOfKind) return;
  // When the link leads to no live record, the dialog gets only the kind and makes a new record of
  // it. The button thus opens the mask in use or starts a new one.
  host_.ShowRecordOfKind(pp::LiveRecord(Shown->word80), pp::kPostMaskKind);
}

void TProperObjectTabs::SBuFillClick() {
  if (!store::IsCrossSection(Shown)) return;
  pp::CopyAutomaticPosts(Shown, SChBoSwap->isChecked());
}

void TProperObjectTabs::SRaGrTypClick() {
  if (Filling() || !store::IsCrossSection(Shown)) return;
  const int item = TypGroup->checkedId();
  bool clear = false;
  // The question comes before anything is written. clear becomes true only after the user agreed
  // to lose the name, and stays false when no question was needed.
  if (pp::TypeChangeAsks(Shown, item)) {
    if (plat::Ask(kRemoveName, kDanger, plat::AskButtons::OkCancel) != plat::AskAnswer::Ok) {
      // "Anuluj": the section and every field stay; only the choice goes back to its type.
      const bool keep = Filling();
      SetFilling(true);
      Choose(TypGroup, pp::FillSection(Shown).type);
      SetFilling(keep);
      return;
    }
    clear = true;
  }
  pp::SetSectionType(Shown, item, clear);
  // The type, the name and the list show the section as it now is.
  ShowAgain();
}

void TProperObjectTabs::SCoBoFillChange() {
  if (Filling() || !store::IsCrossSection(Shown)) return;
  Shown->word84 = ChosenId(SCoBoFill);
}

void TProperObjectTabs::Button4Click() {
  if (!store::IsCrossSection(Shown) || !host_.ShowRecordOfKind) return;
  host_.ShowRecordOfKind(pp::LiveRecord(Shown->word84), pp::kSubgradeKind);
}

void TProperObjectTabs::Button13Click() {
  if (!store::IsCrossSection(Shown)) return;
  pp::RepairSection(Shown);
  CloseDialog();
}

void TProperObjectTabs::BuPoprzekClick() {
  if (!store::IsCrossSection(Shown)) return;
  // The lock may have changed since the button was last enabled, so the section is tested again
  // and the button greyed if it no longer qualifies.
  if (!store::IsCrossSectionFree(Shown)) {
    BuPoprzek->setEnabled(false);
    return;
  }
  // Kept in a local, since the section is still needed after the dialog has closed.
  VsfRecord* s = Shown;
  CloseDialog();
  // Must be set before the editor opens: the callback set in BuildObjectTabs() ignores its
  // argument, and the window takes the section from here.
  if (store::CurrentEditorState) store::CurrentEditorState->LocateTarget = s;
  if (host_.OpenCrossSectionEditor) host_.OpenCrossSectionEditor(s);
}

// Moves the shown record to terrain level. For a section the height goes through the EdZ field,
// whose handler stores it; if no height comes back, the field and the section stay as they are.
void TProperObjectTabs::BuHeightClick() {
  if (store::IsCrossSection(Shown)) {
    if (auto text = pp::SectionOnTerrain(Shown)) EdZ->setText(Q(*text));  // stored again as typed
  } else if (store::IsPlacedObject(Shown)) {
    pp::PlaceOnTerrain(Shown);
  }
}

void TProperObjectTabs::SCoBoToDropDown() {
  if (!store::IsCrossSection(Shown)) return;
  const bool keep = Filling();
  SetFilling(true);
  // The sections on offer are looked up each time the list opens, so they match the map at that
  // moment. Nothing is chosen at first and nothing is stored until the user picks one.
  FillCombo(SCoBoTo, pp::SectionsNear(Shown), -1);
  SetFilling(keep);
}

void TProperObjectTabs::SCoBoToChange() {
  if (Filling() || !store::IsCrossSection(Shown)) return;
  // A relation consists of a partner and a type. This handler and the next one each pass the
  // present state of the other control along, so the two are handed over together whichever was
  // changed.
  pp::SetRelatedSection(Shown, ChosenId(SCoBoTo), SCoBoRel->currentIndex());
}

void TProperObjectTabs::SCoBoRelChange() {
  if (Filling() || !store::IsCrossSection(Shown)) return;
  pp::SetRelationType(Shown, SCoBoRel->currentIndex(), ChosenId(SCoBoTo));
}

void TProperObjectTabs::RaGrSectionClick() {
  if (Filling() || !store::IsCrossSection(Shown)) return;
  // With no button checked the id is -1, which becomes 0 and so shows all sections. The filter
  // must be written before ShowAgain(), which lists the records anew.
  if (host_.SectionFilter) *host_.SectionFilter = std::max(0, SectionFilterGroup->checkedId());
  ShowAgain();
}

void TProperObjectTabs::EdSlupekChange() {
  if (Filling() || !store::IsCrossSection(Shown)) return;
  // Stored as typed: a refused text is marked here and told when the field is left.
  if (editor::EditNumber(EdSlupek, pp::PostHeightField())) pp::SetPostHeight(Shown, S(EdSlupek->text()));
}

void TProperObjectTabs::BuSlupekZeroClick(int tagMm) {
  if (!store::IsCrossSection(Shown)) return;
  // The function sets the post and gives back the text to show. It goes into the field under the
  // flag, or EdSlupekChange() would store the height a second time from its text.
  const std::string text = pp::SetPostAbove(Shown, tagMm);
  const bool keep = Filling();
  SetFilling(true);
  EdSlupek->setText(Q(text));
  SetFilling(keep);
}

void TProperObjectTabs::BuPrzejazdClick() {
  if (!store::IsCrossSection(Shown)) return;
  pp::MakeLevelCrossing(Shown);
  ShowAgain();
}

void TProperObjectTabs::EdDodajChange() {
  // Marks a wrong text while the user types and changes nothing in the store, so no class check is
  // needed. The work is done by BuDodajClick().
  editor::EditNumber(EdDodaj, pp::RenumberField());
  BuDodaj->setEnabled(pp::RenumberEnabled(S(EdDodaj->text())));
}

void TProperObjectTabs::BuDodajClick() {
  if (!store::IsCrossSection(Shown)) return;
  // Checked again with the last argument true, so that a refused distance is told to the user and
  // no section is renumbered.
  if (!editor::EditNumber(EdDodaj, pp::RenumberField(), true)) return;
  pp::RenumberSections(Shown, S(EdDodaj->text()));
  // Setting 0 runs EdDodajChange(), which greys the button again. A second click can therefore not
  // add the same distance twice.
  EdDodaj->setText("0");
  ShowAgain();
}

// ---- "Trójkąty" ----

void TProperObjectTabs::ZTrackBarChange() { ZEdCount->setText(QString::number(ZTrackBar->value())); }

void TProperObjectTabs::ZCoBoTexChange() {
  if (Filling() || !(store::IsLevelLineStitch(Shown) || store::IsForestWall(Shown))) return;
  Shown->word84 = ChosenId(ZCoBoTex);
}

void TProperObjectTabs::Button8Click() {
  if (!host_.ShowRecordOfKind || !(store::IsLevelLineStitch(Shown) || store::IsForestWall(Shown))) return;
  // Walls and stitches keep their texture in the same link but use different kinds of texture
  // record, so the kind for a new one depends on the class.
  host_.ShowRecordOfKind(pp::LiveRecord(Shown->word84),
                         store::IsForestWall(Shown) ? pp::kWallTextureKind : pp::kStitchTextureKind);
}

void TProperObjectTabs::Button5Click() {
  if (!(store::IsLevelLineStitch(Shown) || store::IsForestWall(Shown))) return;
  // The slider and the strip or fan choice write nothing by themselves; both are applied here at
  // once. With no choice made, checkedId() is -1 and counts as a strip.
  pp::ApplyStitch(Shown, TriGroup->checkedId() == 1, ZTrackBar->value());
  CloseDialog();
}

// ---- "Punktowy" ----

std::vector<QString> TProperObjectTabs::SignTexts() const {
  // These are the same five texts, in the same order, that EdSignHChangeV() gives to
  // pp::StorePlace(). A field that is stored there but absent here could be edited without being
  // noticed.
  return {EdSignH->text(), EdSignV->text(), EdPosAngle->text(), EdPosP6->text(), EdPosP7->text()};
}

void TProperObjectTabs::EdSignHChangeV() {
  if (Filling() || !store::IsPlacedObject(Shown)) return;
  // When the user types a wrong character and deletes it again, the texts equal the stored ones:
  // the message goes away and nothing is written, so reformatting cannot shift the object.
  if (SignTexts() == signShown_) return Refuse(std::string());
  const pp::PlaceChange c =
      pp::StorePlace(Shown, {S(EdSignH->text()), S(EdSignV->text()), S(EdPosAngle->text()),
                             S(EdPosP6->text()), S(EdPosP7->text())});
  Refuse(c.refusal);
  // Moves on only after the texts were accepted. After a refusal the comparison is still made with
  // the last stored texts.
  if (c.refusal.empty()) signShown_ = SignTexts();
  if (c.lockedNow && host_.TickFix80) {
    SetFilling(true);
    host_.TickFix80(true);
    // A plain false is enough here, because a call made during filling has already returned at the
    // top.
    SetFilling(false);
  }
}

void TProperObjectTabs::BuSignFixClick() {
  if (!store::IsPlacedObject(Shown)) return;
  pp::RecalculateSign(Shown);
  CloseDialog();
}

void TProperObjectTabs::CoBoPosFChange() {
  if (Filling() || !store::IsPlacedObject(Shown)) return;
  VsfRecord* o = Shown;
  const uint32_t id = ChosenId(CoBoPosF);
  // A mast for a gantry asks before anything changes: "Anuluj" leaves the file, the object and
  // the list's choice as they were.
  const bool arms = pp::ChangesArms(o, id);
  if (arms && plat::Ask(kChangeArms, kDanger, plat::AskButtons::OkCancel) != plat::AskAnswer::Ok) {
    const bool keep = Filling();
    SetFilling(true);
    // The object still has its old file at this point, so the choice is taken back from its link.
    // The flag follows the rule of the other fillings.
    CoBoPosF->setCurrentIndex(CoBoPosF->findData(QVariant::fromValue(uint(o->word84 & ~0x7Fu))));
    SetFilling(keep);
    return;
  }
  pp::ChooseModelFile(o, id);
  if (arms) {
    std::string type;
    const int n = pp::ReplaceDroppers(o, type);
    // A negative number means there is nothing to report. Otherwise the count is shown in the
    // window title: for 4 droppers it reads "Wymienionych zwisów: 4".
    if (n >= 0 && host_.SetCaption) {
      host_.SetCaption(Q(type));
      host_.SetCaption(Q(std::string(kReplaced) + std::to_string(n)));
    }
  }
}

void TProperObjectTabs::BuFileEditClick() {
  if (!store::IsPlacedObject(Shown) || !host_.ShowRecordOfKind) return;
  // The kind of the file record is 0x2000 plus the object's layer, so layer 5 gives 0x2005. It
  // matters only when the link leads to no live record and a new one has to be made.
  host_.ShowRecordOfKind(pp::LiveRecord(Shown->word84), uint16_t(0x2000 + Shown->Layer()));
}

void TProperObjectTabs::BuFileNewClick() {
  if (!store::IsPlacedObject(Shown) || !host_.NewRecordOfKind) return;
  VsfRecord* o = Shown;
  // No record comes back when the user gave up choosing a file; the object then keeps its present
  // one.
  if (VsfRecord* f = host_.NewRecordOfKind(pp::FileKindOf(o))) {
    // 84 tells which link receives the new record, the one held in word84. The texture button does
    // the same with 88.
    pp::TakeNewFile(o, f, 84);
    // Done before the dialog shows anything again: FillSign() keeps a list that is not empty, and
    // the new record would be absent from it.
    ClearLists();
    if (host_.ShowRecordOfKind) host_.ShowRecordOfKind(f, 0);
  }
}

void TProperObjectTabs::CoBoPosTexChange() {
  if (Filling()) return;
  pp::ChooseTexture(Shown, ChosenId(CoBoPosTex));
}

void TProperObjectTabs::BuTexEditClick() {
  if (!store::IsPlacedObject(Shown) || !host_.ShowRecordOfKind) return;
  // Here no kind is passed, so a link to no live record must be turned away first. The dialog
  // would otherwise just show the present object again.
  if (VsfRecord* t = pp::LiveRecord(Shown->word88)) host_.ShowRecordOfKind(t, 0);
}

void TProperObjectTabs::BuTexNewClick() {
  if (!store::IsPlacedObject(Shown) || !host_.NewRecordOfKind) return;
  VsfRecord* o = Shown;
  if (VsfRecord* t = host_.NewRecordOfKind(pp::TextureKindOf(o))) {
    pp::TakeNewFile(o, t, 88);
    ClearLists();
    if (host_.ShowRecordOfKind) host_.ShowRecordOfKind(t, 0);
  }
}

void TProperObjectTabs::ComboBoxRDropDown() {
  if (!store::IsPlacedObject(Shown)) return;
  const bool keep = Filling();
  SetFilling(true);
  // Poles choose among wire objects and the other objects among signals; the box "Wyszukiwanie
  // wzdłuż toru" changes how the signals are searched for. The choice starts empty, and only
  // picking an entry stores a relation.
  if (store::IsPole(Shown))
    FillCombo(ComboBoxR, pp::WireObjects(Shown), -1);
  else
    FillCombo(ComboBoxR, pp::RelatedSignals(Shown, ChBoWhere->isChecked()), -1);
  SetFilling(keep);
}

void TProperObjectTabs::ComboBoxRChange() {
  if (Filling() || !store::IsPlacedObject(Shown)) return;
  pp::ChooseRelated(Shown, ChosenId(ComboBoxR), ListedPoles());
}

void TProperObjectTabs::BuDelRClick() {
  if (!store::IsSignalOfType(Shown, -1)) return;
  // 0 stands for no relation. The box is emptied with it, so it no longer shows the former signal,
  // and it is filled again when opened.
  Shown->word96 = 0;
  ComboBoxR->clear();
}

void TProperObjectTabs::BuRelEditClick() {
  if (!store::IsPole(Shown) || !host_.ShowRecordOfKind) return;
  if (VsfRecord* w = pp::LiveRecord(Shown->U32At(104))) host_.ShowRecordOfKind(w, 0);
}

void TProperObjectTabs::BuRelNewClick() {
  if (!store::IsPole(Shown)) return;
  if (VsfRecord* w = pp::NewWireObject(Shown, ListedPoles())) {
    ComboBoxR->clear();
    if (host_.ShowRecordOfKind) host_.ShowRecordOfKind(w, 0);
  }
}

void TProperObjectTabs::RaGrSeenClick() {
  // Without a checked button the id is negative and must not be stored as a side.
  if (Filling() || !store::IsSignalOfType(Shown, -1) || SeenGroup->checkedId() < 0) return;
  if (pp::SetSeenFrom(Shown, SeenGroup->checkedId())) ShowAgain();
}

void TProperObjectTabs::RaGrSignClick() {
  if (Filling() || !store::IsSignalOfType(Shown, -1)) return;
  if (pp::SetSignalType(Shown, SignGroup->checkedId())) {
    // The two lists are kept as long as the file kind stays the same, so they are emptied here to
    // make ShowAgain() fill them for the new signal type.
    ClearLists();
    ShowAgain();
  }
}

void TProperObjectTabs::BuSignLightsClick() {
  // Takes no record, since it works on the signals as a whole; hence no check of the shown one.
  pp::DeriveAllSignalCodes();
  CloseDialog();
}

void TProperObjectTabs::BuWiresVClick() {
  const std::string refusal = pp::SetWireHeights(ListedPoles(), S(EdWiresV->text()));
  // After a refusal the dialog stays open with the message, and it closes only when the heights
  // were accepted.
  if (!refusal.empty()) return Refuse(refusal);
  CloseDialog();
}

void TProperObjectTabs::Button15Click() {
  if (!store::IsPlacedObject(Shown)) return;
  const std::string text = pp::HeightFromBallast(Shown);
  // With the flag up the new text does not reach pp::StorePlace(). Box 40 is ticked in the same
  // stretch, so that its handler also sees a filling and not a user's edit.
  SetFilling(true);
  EdSignV->setText(Q(text));
  if (host_.TickFix40) host_.TickFix40(true);
  SetFilling(false);
}

void TProperObjectTabs::Button16Click() {
  if (!store::IsPlacedObject(Shown)) return;
  std::string refusal;
  const std::string text = pp::HeightFromGradeLine(Shown, refusal);
  // Unlike the ballast height, this one can be refused. The handler then leaves before the field
  // and the box are touched.
  if (!refusal.empty()) return Refuse(refusal);
  SetFilling(true);
  EdSignV->setText(Q(text));
  if (host_.TickFix40) host_.TickFix40(true);
  SetFilling(false);
}

void TProperObjectTabs::ChBoPosSort1Click() {
  if (!store::IsPlacedObject(Shown)) return;
  const QString chosen = CoBoPosF->currentText();
  const pp::SignView v = pp::FillSign(Shown, host_.RowP6, host_.RowP7, ChBoPosSort1->isChecked());
  const bool keep = Filling();
  SetFilling(true);
  FillCombo(CoBoPosF, v.files, -1);
  // Sorting moves the items, so the former choice is found again by its text and not by its index.
  // If the text is not listed, nothing stays chosen.
  CoBoPosF->setCurrentIndex(CoBoPosF->findText(chosen));
  SetFilling(keep);
}

void TProperObjectTabs::TrBaWiresChange() {
  if (!store::IsPole(Shown)) return;
  // The slider's position is turned into a pair the pole can show, and that number is what
  // WEditChange() later stores to.
  HolderPair = pp::HolderPair(Shown, TrBaWires->value());
  if (TrBaWires->value() != HolderPair) {
    const bool keep = Filling();
    SetFilling(true);
    // Puts the slider back on the accepted pair. This runs the handler again, as it does not look
    // at the filling flag, and the inner call stops here once the position and the pair agree.
    TrBaWires->setValue(HolderPair);
    SetFilling(keep);
  }
  ShowHolderPair();
}

void TProperObjectTabs::WEditChange() {
  if (Filling() || !store::IsPole(Shown)) return;
  // Every edit passes all eight texts of the pair, in the order in which ShowHolderPair() fills
  // them. Changing one order without the other would store values in the wrong holder fields.
  const pp::HolderTexts t = {S(WEdH0->text()), S(WEdV0->text()), S(WEdT0->text()), S(WEdA0->text()),
                             S(WEdH1->text()), S(WEdV1->text()), S(WEdT1->text()), S(WEdA1->text())};
  Refuse(pp::StoreHolders(Shown, HolderPair, t));
}

void TProperObjectTabs::BuPostResetClick() {
  if (pp::ResetHoldersFromFile(Shown)) ShowAgain();
}

void TProperObjectTabs::Button12Click() {
  // A new definition of the pole's kind: an empty one-slot record, not shown.
  if (store::IsPole(Shown) && store::CurrentStore) store::CreateRecord(Shown->kind, 1, false);
}

// ---- the pages in the property window ----

void TFProper::BuildObjectTabs() {
  TProperObjectHost host;
  // The pages work on the dialog's own flag and not on a copy, so a filling begun on either side
  // silences the handlers of both.
  host.FillingFlag = &FillingFlag;
  host.ShowAgain = [this] { ShowRecord(nullptr, 0); };
  host.CloseDialog = [this] { close(); };
  host.ListedRecords = [this] {
    std::vector<VsfRecord*> out;
    // A row whose record has been freed or has changed its kind gives none and is left out, so the
    // pages receive only live records.
    for (int row = 0; row < LiBoList->count(); ++row)
      if (VsfRecord* r = EntryRecord(row)) out.push_back(r);
    return out;
  };
  host.TickFix80 = [this](bool on) {
    // The old value is put back because callers differ: EdZChange() calls this with the flag down,
    // EdSignHChangeV() with the flag already up.
    const bool keep = FillingFlag;
    FillingFlag = true;
    ChBoFix80->setChecked(on);
    FillingFlag = keep;
  };
  host.TickFix40 = [this](bool on) {
    const bool keep = FillingFlag;
    FillingFlag = true;
    ChBoFix40->setChecked(on);
    FillingFlag = keep;
  };
  host.RenewEntry = [this] { RenewEntryText(); };
  host.RowP6 = [](std::string_view key) { return editor::RowValue(editor::P6Table(), key); };
  host.RowP7 = [](std::string_view key) { return editor::RowValue(editor::P7Table(), key); };
  host.RowLang = [](std::string_view key) { return editor::RowValue(editor::ParameterTable(), key); };
  host.NewRecordOfKind = [this](uint16_t kind) { return NewRecordOfKind(kind); };
  host.ShowRecordOfKind = [this](VsfRecord* r, uint16_t kind) { ShowRecord(r, kind); };
  host.SetCaption = [this](const QString& caption) { setWindowTitle(caption); };
  host.SectionFilter = &SectionFilter;
  // The section was handed over in LocateTarget; the cross-section window shows it.
  host.OpenCrossSectionEditor = [](VsfRecord*) {
    TFPoprzek* window = CrossSectionWindow();
    window->show();
    window->raise();
    window->LoadTemplates();
  };
  // The four page widgets must exist by now. The new object belongs to the section page, so Qt
  // deletes it, and its callbacks, which hold this dialog, go with it.
  ObjectTabs = new TProperObjectTabs(TaShSection, TaShStitch, TaShSign, TaShWires, std::move(host));
}

void TFProper::FillObjectTabs(VsfRecord* r) {
  if (ObjectTabs) ObjectTabs->Fill(r);
}

void TFProper::ObjectTabsFix80() {
  // The box belongs to the whole dialog, while the pages may still hold a record shown earlier.
  // Without this comparison, ticking it for one record would change another.
  if (ObjectTabs && ObjectTabs->Shown == ShownRecord) ObjectTabs->Fix80Changed(ChBoFix80->isChecked());
}

void TFProper::ClearObjectTabLists() {
  // The dialog can ask for this before the pages are built, when there are no lists to empty.
  if (ObjectTabs) ObjectTabs->ClearLists();
}
