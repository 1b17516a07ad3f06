// The train-set editor of the tab "Składy": the strip of vehicle pictures of the edited set, the
// information grid, the vehicle panel (texture, occupancy, load, couplings, brake) and the vehicle
// picker whose template vehicle is dragged onto the strip; and the replacement of missing
// vehicles ("Popraw pojazdy", "Poprawianie pojazdów"). The rules live in stock/Trainsetedit and
// stock/Vehiclepicker; this file holds the controls and moves values between them and the set.
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <random>

#include "launcher/Fmain.h"
#include "launcher/Freplace.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symdynamic.h"
#include "scenery/Sympasses.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrainset.h"
#include "scenery/Symword.h"
#include "shell/Fpreview.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Numberedit.h"
#include "stock/Dynamics.h"
#include "stock/Replacements.h"
#include "stock/Symdynam.h"
#include "stock/Thumbnails.h"
#include "stock/Trainsetedit.h"
#include "stock/Vehiclepicker.h"

namespace {

// The load count of a vehicle line: a whole number of the load's units.
const plat::NumberField& LoadCountField() {
  // The upper end is the largest value of a signed 16-bit number, and LoadChange casts the
  // accepted count to int16_t. A higher limit here would let that cast change the number.
  static const plat::NumberField field{"Ładunek"_cp, 0, 32767, false, {}, true};
  return field;
}

}  // namespace

namespace {

// T and Text are a pair: strings of the sets and vehicles are Windows-1250, those of the controls
// are Qt's. A word stored in an item with T must be read back with Text.
QString T(std::string_view text1250) { return plat::QStringFromCp1250(text1250); }
std::string Text(const QString& s) { return plat::Cp1250FromQString(s); }

// The load type the box offers: the word of the chosen item while its caption is shown, else the
// word of a typed caption or the typed text.
std::string OfferedLoadType(const QComboBox& box) {
  // In an editable box the current item can stay the same while the user types another text. The
  // item's word is therefore used just while its caption is still what the box shows; after "Coal"
  // is cut to "Coa" the typed text is looked up instead.
  const int item = box.currentIndex();
  return item >= 0 && box.itemText(item) == box.currentText() ? Text(box.itemData(item).toString())
                                                              : setedit::LoadTypeWord(Text(box.currentText()));
}

// Each vehicle picture carries a pointer to its vehicle in this property. MakeVehicleImage sets
// it, VehicleOf reads it, and the strip has none, which is how the two are told apart.
constexpr const char* kVehicleProperty = "vehicle";
constexpr const char* kDragMime = "application/x-varnolet-vehicle";

int RandomSuffix() {
  // The engine is seeded once and then kept. Both ends of the range are included, so the suffix
  // has five digits; callers that need a free name draw again when the name is taken.
  static std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(10000, 69999)(engine);
}

// Points CurrentScenery at another scenery for a while.
class SceneryScope {
 public:
  // A null scenery leaves CurrentScenery as it is. Code that needs no scenery at all makes the
  // scope first and then sets CurrentScenery to null itself; the destructor puts the kept one back
  // on each way out of the block.
  explicit SceneryScope(SymScenery* scenery) : kept_(CurrentScenery) {
    if (scenery) CurrentScenery = scenery;
  }
  ~SceneryScope() { CurrentScenery = kept_; }

 private:
  SymScenery* kept_;
};

// A picture of the strip, or the strip itself: clicks select, drops insert the template.
class StripTarget : public QLabel {
 public:
  // The pictures lie on top of the strip and get the drag events of their own area, so both the
  // strip and the pictures must accept drops.
  StripTarget(TFMain* form, QWidget* parent) : QLabel(parent), form_(form) { setAcceptDrops(true); }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // The bare strip has no vehicle, so a click beside the pictures leaves the selection alone.
    if (property(kVehicleProperty).isValid()) form_->ImageClick(this);
    QLabel::mousePressEvent(e);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (form_->ImageDragOver(this, e->source())) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (form_->ImageDragOver(this, e->source())) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    form_->ImageDragDrop(this, e->source());
    e->acceptProposedAction();
  }

 private:
  TFMain* form_;
};

// The picker's picture of the template vehicle: dragged onto the strip once it is draggable.
class TemplatePicture : public QLabel {
 public:
  explicit TemplatePicture(TFMain* form, QWidget* parent) : QLabel(parent), form_(form) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) pressAt_ = e->pos();
    QLabel::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // "Draggable" is set by LiBoSkTexClick once a texture is chosen, and cleared when another type
    // letter or type name is clicked. Until then moving the mouse does nothing.
    if (!(e->buttons() & Qt::LeftButton) || !property("Draggable").toBool()) return;
    // The distance is the sum of both directions: 3 pixels right and 4 down make 7. Below the
    // system's drag distance it still counts as a click, so a shaky double click does not start a
    // drag.
    if ((e->pos() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    // The drag takes over the data object, and Qt disposes of the drag itself. The content "1"
    // just gives the drag something to carry, since ImageDragOver and ImageDragDrop know it by its
    // source widget.
    auto* drag = new QDrag(this);
    auto* data = new QMimeData();
    data->setData(kDragMime, QByteArray("1"));
    drag->setMimeData(data);
    if (pixmap().isNull() == false) drag->setPixmap(pixmap());
    drag->exec(Qt::CopyAction);
  }
  void mouseDoubleClickEvent(QMouseEvent*) override { form_->ImagePojDblClick(); }

 private:
  TFMain* form_;
  QPoint pressAt_;
};

// Type names of the picker with their miniatures (30 pixels high).
class MiniDelegate : public QStyledItemDelegate {
 public:
  // The function returns a borrowed picture, or null for none. The delegate does not delete it and
  // uses it within one paint call.
  MiniDelegate(QObject* parent, std::function<const QImage*(const std::string&)> mini)
      : QStyledItemDelegate(parent), mini_(std::move(mini)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    const std::string name = Text(index.data(Qt::DisplayRole).toString());
    const QImage* picture = mini_ ? mini_(name) : nullptr;
    // The name begins 2 pixels from the left edge, or behind the picture with a gap: a miniature
    // 60 pixels wide puts it at 2 + 60 + 4 = 66.
    int x = option.rect.left() + 2;
    if (picture && !picture->isNull()) {
      painter->drawImage(option.rect.topLeft(), *picture);
      x += picture->width() + 4;
    }
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    painter->drawText(QRect(x, option.rect.top(), option.rect.right() - x, option.rect.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 30);
  }

 private:
  std::function<const QImage*(const std::string&)> mini_;
};

// Keeps the template vehicle (no set owns it) until the window goes.
class TemplateKeeper : public QObject {
 public:
  // Holds a reference to the form's pointer and not a copy. NewTemplateVehicle puts a new vehicle
  // there after a drop, and it is the one present at the end that must be deleted; the earlier
  // ones belong to their sets.
  TemplateKeeper(QObject* parent, SymNodeDynamic*& vehicle) : QObject(parent), vehicle_(vehicle) {}
  ~TemplateKeeper() override {
    SceneryScope none(nullptr);
    CurrentScenery = nullptr;  // the template is in no scenery's index
    delete vehicle_;
    vehicle_ = nullptr;
  }

 private:
  SymNodeDynamic*& vehicle_;
};

// A control that takes typed text.
bool TypesText(const QWidget* w) {
  // An editable combo box counts as well as the line edit inside it, since either may be the
  // widget asked about. A read-only text field counts too.
  if (!w) return false;
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
      qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
    return true;
  const auto* box = qobject_cast<const QComboBox*>(w);
  return box && box->isEditable();
}

// The launcher sees Delete and "." before its controls while "Składy" is shown.
class TrainsKeys : public QObject {
 public:
  explicit TrainsKeys(TFMain* form) : QObject(form), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The filter is installed on the whole application and sees the events of all its objects, so
    // the cheap test of the type comes first.
    if (e->type() != QEvent::KeyPress || !form_->isActiveWindow()) return false;
    // Keys also pass through objects that are no widgets, such as the window's native handle. They
    // are let through here, so one key press is acted on when it reaches the widget and not twice.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != form_ || form_->PageControl1->currentWidget() != form_->TabShTrains)
      return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_Delete && key->text() != ".") return false;
    // A field the user types in keeps its keys: Delete clearing the load count, or the "." of a
    // number, never removes a vehicle from the set.
    if (TypesText(w) || TypesText(QApplication::focusWidget())) return false;
    // True stops the event, so neither the focused control nor its parents get the key after the
    // vehicle has gone.
    form_->BuSkDelClick();
    return true;
  }

 private:
  TFMain* form_;
};

// The train picture of the first tab: dragged to scroll, a double click opens its set.
class TrainPictureMouse : public QObject {
 public:
  explicit TrainPictureMouse(TFMain* form) : QObject(form), form_(form) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // Watches the picture without consuming anything: the answer is false in each case. The
    // positions are relative to the picture itself, which moves as it scrolls, and
    // ImageTrainMouseMove relies on that.
    if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton) form_->ImageTrainMouseDown(m->pos().x());
    } else if (e->type() == QEvent::MouseMove) {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->buttons() & Qt::LeftButton) form_->ImageTrainMouseMove(m->pos().x());
    } else if (e->type() == QEvent::MouseButtonDblClick) {
      form_->ImageTrainDblClick();
    }
    return false;
  }

 private:
  TFMain* form_;
};

// Opens the texture index anew on each call, and gives null when its path cannot be resolved.
// Callers then go on with empty lists.
std::unique_ptr<plat::IniFile> OpenIndex() {
  auto file = plat::Root().Resolve("dynamic\\textures.ini");
  if (!file) return nullptr;
  return std::make_unique<plat::IniFile>(*file);
}

bool RootHas(const std::string& path) { return plat::Root().Exists(path); }

// Cuts at the first equals sign, so "a=b=c" gives "a" and "b=c". A line without one is all key,
// with an empty value.
std::pair<std::string, std::string> SplitEntry(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return {line, std::string()};
  return {line.substr(0, eq), line.substr(eq + 1)};
}

// Cuts at the last backslash: "a\b\skin" has the folder "a\b", and FilePart gives "skin". Without
// a backslash the folder is empty and the whole text is the file.
std::string FolderPart(const std::string& key) {
  const size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::string FilePart(const std::string& key) {
  const size_t slash = key.rfind('\\');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

// A load word of the vehicle files, shown by its caption and kept as the item's data.
void AddLoadType(QComboBox* box, const std::string& word) {
  box->addItem(T(setedit::LoadTypeCaption(word)), T(word));
}

const std::vector<std::string>& OccupancyWords() {
  // The order is part of the data: the word at position i stands for occupancy i + 1, so "nobody"
  // is 1 and "connected" is 6. The box of occupancies is filled in this order and its row is
  // turned into the number the same way.
  static const std::vector<std::string> words = {"nobody",    "headdriver", "reardriver",
                                                 "passenger", "conductor",  "connected"};
  return words;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The form

void TFMain::BuildTrainSetEditor() {
  auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  // The cast is not checked, so the tab must already have a vertical box layout. The two sets'
  // lists, the picker's page control, ChBoMini, the sets' menu and ImageTrain must exist as well
  // before this is called.
  auto* trains = static_cast<QVBoxLayout*>(TabShTrains->layout());

  // The picker: a third page beside the two lists of sets.
  TabShSkPoj = named(new QWidget(PageControlSk), "TabShSkPoj");
  PageControlSk->addTab(TabShSkPoj, T("Dostępne pojazdy do edycji składu"_cp));
  // The pages scroll rather than make the window taller than a small screen.
  auto scrolled = [](QWidget* parent) {
    // Returns the scroll area and the widget inside it. Controls go into a layout of the inner
    // widget, which takes them over even when they were created under the page.
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(area);
    area->setWidget(inner);
    return std::make_pair(area, inner);
  };
  auto [pickArea, pickInner] = scrolled(TabShSkPoj);
  (new QVBoxLayout(TabShSkPoj))->addWidget(pickArea);
  auto* pick = new QHBoxLayout(pickInner);
  // The first character of each line is its code: LiBoSkTypeClick passes it to picker::TypeSection
  // and LiBoSkTexClick to picker::IsPoweredType. Case matters, since "a" and "A" or "p" and "P"
  // are different lines, so a changed caption must keep its first character.
  LiBoSkType = named(new QListWidget(TabShSkPoj), "LiBoSkType");
  for (std::string_view t :
       {"e Elektrowozy"_cp, "s Spalinowozy"_cp, "p Parowozy"_cp, "a Szynobusy"_cp, "z EZT"_cp,
        "r Robocze"_cp,     "d Drezyny"_cp,     "t Tramwaje"_cp, "A Wagony A"_cp,  "B Wagony B"_cp,
        "D Wagony D"_cp,    "E Wagony E"_cp,    "F Wagony F"_cp, "G Wagony G"_cp,  "H Wagony H"_cp,
        "L Wagony L"_cp,    "P Wagony P"_cp,    "R Wagony R"_cp, "S Wagony S"_cp,  "U Wagony U"_cp,
        "V Wagony V"_cp,    "W Wagony W"_cp,    "X Wagony X"_cp, "Z Wagony Z"_cp,  "c Ciężarówki"_cp,
        "b Autobusy"_cp,    "o Osobówki"_cp,    "h Ludzie"_cp,   "f Zwierzęta"_cp})
    LiBoSkType->addItem(T(t));
  LiBoSkMini = named(new QListWidget(TabShSkPoj), "LiBoSkMini");
  LiBoSkMini->setSortingEnabled(true);
  LiBoSkMini->setEnabled(false);
  // The "Tag" holds the row chosen last, so that a second click on it does not fill the textures
  // again. -1 stands for no row.
  LiBoSkMini->setProperty("Tag", -1);
  LiBoSkMini->setItemDelegate(new MiniDelegate(LiBoSkMini, [this](const std::string& name) -> const QImage* {
    auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
    // The pictures belong to one vehicle library. When there are none yet, or the library has been
    // replaced, they are made anew; MakeVehicleImage does the same, so either may come first.
    if (!minis_ || minisLibrary_ != library) {
      delete minis_;
      minis_ = new MiniPictures(library);
      minisLibrary_ = library;
    }
    // The picture is looked up under the type the library gives for the name, then under the name
    // as its own type, and at last the default one is taken. The returned pointers belong to
    // minis_.
    const std::string type = library ? library->VehicleTypeOf(name) : name;
    if (const QImage* m = minis_->MiniBitmap(name, type, false)) return m;
    if (const QImage* m = minis_->MiniBitmap(name, name, false)) return m;
    return &minis_->DefaultMiniature();
  }));
  LiBoSkTex = named(new QListWidget(TabShSkPoj), "LiBoSkTex");
  LiBoSkTex->setSortingEnabled(true);
  LiBoSkTex->setEnabled(false);
  auto* right = new QVBoxLayout();
  BuSkTexShow = named(new QPushButton(T("Podgląd tekstury"_cp), TabShSkPoj), "BuSkTexShow");
  BuSkEdit = named(new QPushButton(T("Edycja opisu tekstur"_cp), TabShSkPoj), "BuSkEdit");
  BuSkTexShow->setEnabled(false);
  BuSkEdit->setEnabled(false);
  ImagePoj = named(new TemplatePicture(this, TabShSkPoj), "ImagePoj");
  ImagePoj->setMinimumHeight(34);
  EdSkMod = named(new QLineEdit(TabShSkPoj), "EdSkMod");
  EdSkMod->setReadOnly(true);
  EdiSkOpis = named(new QLineEdit(TabShSkPoj), "EdiSkOpis");
  EdiSkOpis->setReadOnly(true);
  auto* variants = new QHBoxLayout();
  RaBuPoj1 = named(new QRadioButton(T("Normalny"), TabShSkPoj), "RaBuPoj1");
  RaBuPojD = named(new QRadioButton(T("Bez napędu"_cp), TabShSkPoj), "RaBuPojD");
  RaBuPojD->setToolTip(T("Wariant pojazdu bez napędu: plik fizyki z końcówką \"dumb\"."_cp));
  RaBuPojW = named(new QRadioButton(T("Wrak"), TabShSkPoj), "RaBuPojW");
  for (QRadioButton* r : {RaBuPoj1, RaBuPojD, RaBuPojW}) variants->addWidget(r);
  CheckBox4 = named(new QCheckBox(T("Automatycznie cżłony"_cp), TabShSkPoj), "CheckBox4");
  CheckBox4->setEnabled(false);
  SetGreyReason(CheckBox4, "Nieczynne: członów pojazdów wieloczłonowych ten program nie dobiera sam."_cp);
  BuSkNaKoniec = named(new QPushButton(T("Dodaj na koniec"), TabShSkPoj), "BuSkNaKoniec");
  // Two columns keep the page low enough for a small screen.
  auto* grid = new QGridLayout();
  grid->addWidget(BuSkTexShow, 0, 0);
  grid->addWidget(BuSkEdit, 0, 1);
  grid->addWidget(ImagePoj, 1, 0, 1, 2);
  grid->addWidget(EdSkMod, 2, 0);
  grid->addWidget(EdiSkOpis, 2, 1);
  grid->addLayout(variants, 3, 0);
  grid->addWidget(CheckBox4, 3, 1);
  grid->addWidget(BuSkNaKoniec, 4, 0, 1, 2);
  right->addLayout(grid);
  right->addStretch(1);
  pick->addWidget(LiBoSkType);
  pick->addWidget(LiBoSkMini);
  pick->addWidget(LiBoSkTex);
  pick->addLayout(right);

  // The strip of the edited set.
  ScrollBoxSk = named(new QScrollArea(TabShTrains), "ScrollBoxSk");
  // The strip's size is set by the code from the widths of its pictures, so the area must not
  // stretch it. A strip wider than the area scrolls sideways.
  ScrollBoxSk->setWidgetResizable(false);
  ScrollBoxSk->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBoxSk->setFixedHeight(ChBoMini->isChecked() ? 82 : 52);
  StripSk = named(new StripTarget(this, nullptr), "StripSk");
  StripSk->resize(20, 60);
  ScrollBoxSk->setWidget(StripSk);
  ScrollBoxSk->setAcceptDrops(false);
  trains->insertWidget(1, ScrollBoxSk);

  auto [lowerArea, lowerInner] = scrolled(TabShTrains);
  auto* lower = new QHBoxLayout(lowerInner);
  trains->insertWidget(2, lowerArea, 1);
  GroupBox8 = named(new QGroupBox(T("Informacje o składzie"_cp), TabShTrains), "GroupBox8");
  auto* infoLayout = new QVBoxLayout(GroupBox8);
  // A hidden list that serves as the table of the grid's rows. TabShTrainsShow takes the captions
  // from it, and UpdateTrainSetInfo hands its lines to InfoGridValues; its count also sets the
  // number of rows.
  LiBoSkInfo = named(new QListWidget(GroupBox8), "LiBoSkInfo");
  for (std::string_view l :
       {"1=Pochodzenie"_cp, "2=Tor"_cp, "3=Prędkość"_cp, "4=Liczba pojazdów"_cp, "5=Długość [m]"_cp,
        "6=Masa [t]"_cp, "7=Vmax [km/h] "_cp, "8=Masa hamująca [t]"_cp})
    LiBoSkInfo->addItem(T(l));
  LiBoSkInfo->setVisible(false);
  StringGridSk = named(new QTableWidget(LiBoSkInfo->count(), 2, GroupBox8), "StringGridSk");
  StringGridSk->horizontalHeader()->setVisible(false);
  StringGridSk->verticalHeader()->setVisible(false);
  StringGridSk->setEditTriggers(QAbstractItemView::NoEditTriggers);
  infoLayout->addWidget(StringGridSk);
  lower->addWidget(GroupBox8, 1);

  PaCoPoj = named(new QTabWidget(TabShTrains), "PaCoPoj");
  lower->addWidget(PaCoPoj, 2);
  TaShPoj1 = named(new QWidget(PaCoPoj), "TaShPoj1");
  TaShPoj2 = named(new QWidget(PaCoPoj), "TaShPoj2");
  TaShPoj3 = named(new QWidget(PaCoPoj), "TaShPoj3");
  TaShPoj4 = named(new QWidget(PaCoPoj), "TaShPoj4");
  PaCoPoj->addTab(TaShPoj1, T("Wybrany pojazd"));
  PaCoPoj->addTab(TaShPoj2, T("Sprzęgi"_cp));
  PaCoPoj->addTab(TaShPoj3, T("Nastawy hamulca"));
  PaCoPoj->addTab(TaShPoj4, T("Ładunek"_cp));

  auto* p1 = new QGridLayout(TaShPoj1);
  CoBoPojDi = named(new QComboBox(TaShPoj1), "CoBoPojDi");
  CoBoPojMo = named(new QComboBox(TaShPoj1), "CoBoPojMo");
  CoBoPojTe = named(new QComboBox(TaShPoj1), "CoBoPojTe");
  Button11 = named(new QPushButton(T("Podgląd"_cp), TaShPoj1), "Button11");
  CoBoDriveAs = named(new QComboBox(TaShPoj1), "CoBoDriveAs");
  // Polish captions; each item's tip gives the word the vehicle line keeps.
  for (size_t i = 0; i < OccupancyWords().size(); ++i) {
    CoBoDriveAs->addItem(T(setedit::OccupancyCaption(static_cast<int>(i) + 1)));
    CoBoDriveAs->setItemData(static_cast<int>(i), T(OccupancyWords()[i]), Qt::ToolTipRole);
  }
  EditLoad = named(new QLineEdit("0", TaShPoj1), "EditLoad");
  LaLoadUnit = named(new QLabel(T("ton"), TaShPoj1), "LaLoadUnit");
  CoBoLoadType = named(new QComboBox(TaShPoj1), "CoBoLoadType");
  // Editable because a vehicle may carry a load type that its physics file does not offer. A typed
  // text is turned into a word by OfferedLoadType.
  CoBoLoadType->setEditable(true);
  for (const char* t : {"Passengers", "Coal", "Stones"}) AddLoadType(CoBoLoadType, t);
  BuLoadCopy = named(new QPushButton("<<", TaShPoj1), "BuLoadCopy");
  ChBoReverse = named(new QCheckBox(T("Ustawiony odwrotnie"), TaShPoj1), "ChBoReverse");
  CheckBox3 = named(new QCheckBox(T("Uzupełniaj wieloczłonowe"_cp), TaShPoj1), "CheckBox3");
  CheckBox3->setEnabled(false);
  SetGreyReason(CheckBox3, "Nieczynne: członów pojazdów wieloczłonowych ten program nie uzupełnia sam."_cp);
  BuSkDel = named(new QPushButton(T("Usuń ze składu"_cp), TaShPoj1), "BuSkDel");
  BuPoj = named(new QPushButton(T("<< z poprzedniego"), TaShPoj1), "BuPoj");
  ImageSk = named(new QLabel(TaShPoj1), "ImageSk");
  LaConnection1 = named(new QLabel(TaShPoj1), "LaConnection1");
  p1->addWidget(CoBoPojDi, 0, 0, 1, 2);
  p1->addWidget(CoBoPojMo, 0, 2);
  p1->addWidget(CoBoPojTe, 1, 0, 1, 2);
  p1->addWidget(Button11, 1, 2);
  p1->addWidget(CoBoDriveAs, 2, 0);
  p1->addWidget(ChBoReverse, 2, 1);
  p1->addWidget(CheckBox3, 2, 2);
  p1->addWidget(EditLoad, 3, 0);
  p1->addWidget(LaLoadUnit, 3, 1);
  p1->addWidget(CoBoLoadType, 3, 2);
  p1->addWidget(BuLoadCopy, 3, 3);
  p1->addWidget(ImageSk, 4, 0, 1, 3);
  p1->addWidget(LaConnection1, 5, 0);
  p1->addWidget(BuPoj, 5, 1);
  p1->addWidget(BuSkDel, 5, 2);

  auto* p2 = new QGridLayout(TaShPoj2);
  // Row i stands for bit i of the coupling number, from +1 in row 0 to +128 in row 7, so the order
  // is fixed. The hidden list LiBoPojOpis keeps the explanation of each row at the same position,
  // and a new row would need both.
  ChLiBoPoj = named(new QListWidget(TaShPoj2), "ChLiBoPoj");
  for (std::string_view b :
       {"+1 Mechaniczne"_cp, "+2 Hamulec"_cp, "+4 Ukrotnienie"_cp, "+8 Wysokie napięcie"_cp,
        "+16 Przejście"_cp, "+32 Powietrze 8 atm"_cp, "+64 Ogrzewanie"_cp, "+128 Blokada"_cp}) {
    auto* item = new QListWidgetItem(T(b), ChLiBoPoj);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // This "Tag" guards the whole vehicle panel. ShowVehicleSettings sets it to 1 while it fills the
  // controls, and the handlers for couplings, load and reversal return at once while it is not 0.
  // Without it, showing a vehicle would write half-filled controls back into it.
  ChLiBoPoj->setProperty("Tag", 0);
  LiBoPojOpis = named(new QListWidget(TaShPoj2), "LiBoPojOpis");
  for (std::string_view d :
       {"Sprzęg mechaniczny: pojazdy są połączone."_cp,
        "Przewód hamulcowy: hamulec działa w obu pojazdach."_cp,
        "Sterowanie wielokrotne: jeden pulpit steruje oboma pojazdami."_cp,
        "Przewód wysokiego napięcia: zasilanie ogrzewania i przetwornic."_cp,
        "Przejście między pojazdami dla ludzi."_cp, "Przewód zasilający powietrzem 8 atm."_cp,
        "Ogrzewanie parowe lub elektryczne składu."_cp, "Blokada: pojazdów nie można rozprząc."_cp})
    LiBoPojOpis->addItem(T(d));
  LiBoPojOpis->setVisible(false);
  BuPoj3 = named(new QPushButton(T("3 - łączenie wagonów towarowych"_cp), TaShPoj2), "BuPoj3");
  BuPoj3->setProperty("Tag", 3);
  // 119 is 64 + 32 + 16 + 4 + 2 + 1: every coupling in the list except high voltage (+8) and the
  // lock (+128). The button above gives 3, which is the mechanical coupling and the brake (1 + 2).
  BuPoj55 = named(new QPushButton(T("119 - łączenie członów EZT"_cp), TaShPoj2), "BuPoj55");
  BuPoj55->setProperty("Tag", 119);
  MePoj = named(new QPlainTextEdit(TaShPoj2), "MePoj");
  MePoj->setReadOnly(true);
  LaConnection2 = named(new QLabel(TaShPoj2), "LaConnection2");
  p2->addWidget(ChLiBoPoj, 0, 0, 4, 1);
  p2->addWidget(BuPoj3, 0, 1);
  p2->addWidget(BuPoj55, 1, 1);
  p2->addWidget(MePoj, 2, 1);
  p2->addWidget(LaConnection2, 3, 1);

  auto* p3 = new QHBoxLayout(TaShPoj3);
  RaGrHamulec = named(new QListWidget(TaShPoj3), "RaGrHamulec");
  for (std::string_view h : {"- brak ustawień"_cp, "G nastawa towarowa"_cp, "P nastawa pasażerska"_cp,
                             "R nastawa pospieszna"_cp, "M"_cp, "N"_cp, "Q bez powietrza"_cp, "0"_cp}) {
    // The first letter is the setting's code in the set's text; the shown text may be translated.
    auto* item = new QListWidgetItem(T(h), RaGrHamulec);
    item->setData(Qt::UserRole, T(h));
  }
  auto* brakeRight = new QVBoxLayout();
  CoBoOptions = named(new QComboBox(TaShPoj3), "CoBoOptions");
  CoBoOptions->setEditable(true);
  MeHamulec = named(new QPlainTextEdit(TaShPoj3), "MeHamulec");
  MeHamulec->setReadOnly(true);
  brakeRight->addWidget(CoBoOptions);
  brakeRight->addWidget(MeHamulec);
  p3->addWidget(RaGrHamulec);
  p3->addLayout(brakeRight);
  PaCoPoj->setEnabled(false);

  // "Usuń pojazdy z tego składu" on the sets' menu.
  MenuSkEdDel = PopupMenuSkEd->addAction(T("Usuń pojazdy z tego składu"_cp));
  MenuSkEdDel->setObjectName("MenuSkEdDel");
  connect(MenuSkEdDel, &QAction::triggered, this, [this] { MenuSkEdDelClick(); });

  // "Poprawianie pojazdów" on the settings tab, beside "Duże obrazki mini".
  if (auto* form = qobject_cast<QFormLayout*>(ChBoMini->parentWidget()->layout())) {
    BuReplace = named(new QPushButton(T("Poprawianie pojazdów"_cp), ChBoMini->parentWidget()), "BuReplace");
    form->addRow(BuReplace);
    connect(BuReplace, &QPushButton::clicked, this, [this] { BuTrainSetClick(1); });
  }

  // Made as a child of the form, so it needs no further care here. It looks at the template
  // pointer when it is destroyed, hence it can be made before there is any template.
  new TemplateKeeper(this, TemplateVehicle);
  qApp->installEventFilter(new TrainsKeys(this));
  ImageTrain->installEventFilter(new TrainPictureMouse(this));

  for (QTreeWidget* view : {ListViewT, ListViewM})
    connect(view, &QTreeWidget::itemSelectionChanged, this, [this, view] { ListViewTSelectItem(view); });
  connect(BuSkNaKoniec, &QPushButton::clicked, this, [this] { BuSkNaKoniecClick(); });
  connect(BuSkDel, &QPushButton::clicked, this, [this] { BuSkDelClick(); });
  // The signal comes when the user chooses an entry and not when the code fills the box.
  // ImageClick can therefore refill the textures without changing the vehicle. The same goes for
  // CoBoDriveAs, and for itemClicked of the brake list.
  connect(CoBoPojTe, &QComboBox::activated, this, [this] { CoBoPojTeChange(); });
  connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
  connect(ChLiBoPoj, &QListWidget::itemChanged, this, [this] { ChLiBoPojClickCheck(); });
  connect(ChLiBoPoj, &QListWidget::currentRowChanged, this, [this] { ChLiBoPojClick(); });
  connect(CoBoDriveAs, &QComboBox::activated, this, [this] { ChLiBoPojClickCheck(); });
  connect(BuPoj3, &QPushButton::clicked, this, [this] { BuPojNClick(3); });
  connect(BuPoj55, &QPushButton::clicked, this, [this] { BuPojNClick(119); });
  connect(BuPoj, &QPushButton::clicked, this, [this] { BuPojClick(); });
  connect(RaGrHamulec, &QListWidget::itemClicked, this, [this] { RaGrHamulecClick(); });
  connect(EditLoad, &QLineEdit::textEdited, this, [this] { LoadChange(); });
  launcher::TellRefusalOnLeave(EditLoad, LoadCountField(), [this] {
    if (SymNodeDynamic* v = VehicleOf(SelectedVehicleImage)) EditLoad->setText(QString::number(v->loadCount));
  });
  // Unlike textEdited of the count above, this signal also comes when the code changes the box.
  // Code that fills it or sets its text must block its signals or keep the guard "Tag" up, or
  // LoadChange would take the new text as the user's.
  connect(CoBoLoadType, &QComboBox::currentTextChanged, this, [this] { LoadChange(); });
  // A typed type that would split the vehicle's line is not taken; leaving the field says why and
  // shows the vehicle's own type again.
  if (QLineEdit* typed = CoBoLoadType->lineEdit())
    connect(typed, &QLineEdit::editingFinished, this, [this] {
      SymNodeDynamic* v = VehicleOf(SelectedVehicleImage);
      const std::string word = OfferedLoadType(*CoBoLoadType);
      if (!v || IsSceneryWord(word)) return;
      plat::ShowMessage(SceneryWordRefusal("Rodzaj ładunku"_cp, word), "Varnolet",
                        plat::AskIcon::Warning);
      // Blocked because this puts back the vehicle's own type and is no edit.
      const QSignalBlocker quiet(CoBoLoadType);
      CoBoLoadType->setEditText(T(setedit::LoadTypeCaption(v->loadType)));
    });
  connect(ChBoReverse, &QCheckBox::clicked, this, [this] { ChBoReverseClick(); });
  connect(CheckBox3, &QCheckBox::clicked, this, [this] { ChBoReverseClick(); });
  connect(BuLoadCopy, &QPushButton::clicked, this, [this] { BuLoadCopyClick(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TabShTrains) TabShTrainsShow();
  });
  connect(LiBoSkType, &QListWidget::itemClicked, this, [this] { LiBoSkTypeClick(); });
  connect(LiBoSkMini, &QListWidget::itemClicked, this, [this] { LiBoSkMiniClick(); });
  connect(LiBoSkTex, &QListWidget::itemClicked, this, [this] { LiBoSkTexClick(); });
  connect(LiBoSkTex, &QListWidget::itemDoubleClicked, this, [this] { BuSkTexShowClick(); });
  connect(BuSkTexShow, &QPushButton::clicked, this, [this] { BuSkTexShowClick(); });
  connect(BuSkEdit, &QPushButton::clicked, this, [this] { BuSkEditClick(); });
}

// ---------------------------------------------------------------------------------------------
// The strip

SymNodeDynamic* TFMain::VehicleOf(const QObject* picture) const {
  // Null for no picture and for the bare strip. The vehicle is borrowed: the picture neither owns
  // it nor notices its deletion, so pictures must go before their vehicles do.
  if (!picture) return nullptr;
  const QVariant v = picture->property(kVehicleProperty);
  return v.isValid() ? static_cast<SymNodeDynamic*>(v.value<void*>()) : nullptr;
}

std::vector<QLabel*> TFMain::StripPictures() const {
  // Returns a separate list, so the caller may delete the pictures while walking through it. They
  // are put in order of their place on the strip, since the order of child widgets need not follow
  // it.
  std::vector<QLabel*> pictures;
  if (!StripSk) return pictures;
  for (QObject* c : StripSk->children())
    if (auto* l = qobject_cast<QLabel*>(c); l && VehicleOf(l)) pictures.push_back(l);
  std::sort(pictures.begin(), pictures.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
  return pictures;
}

void TFMain::ClearTrainSetEditor() {
  // Without the grid the editor has not been built yet, and there is nothing to clear.
  if (!StringGridSk) return;
  // Both pointers are dropped before the pictures are deleted and the controls emptied. The
  // handlers that these changes may call then find no selected vehicle and write nothing. The
  // vehicles themselves stay in their set.
  EditedTrainSet = nullptr;
  SelectedVehicleImage = nullptr;
  for (QLabel* picture : StripPictures()) delete picture;
  StripSk->resize(20, StripSk->height());
  for (int row = 0; row < StringGridSk->rowCount(); ++row)
    StringGridSk->setItem(row, 1, new QTableWidgetItem());
  PaCoPoj->setEnabled(false);
  ImageSk->setPixmap(QPixmap());
  ImageSk->resize(0, ImageSk->height());
  CoBoPojDi->clear();
  CoBoPojMo->clear();
  CoBoPojTe->clear();
  EditLoad->setText("0");
  ChBoReverse->setChecked(false);
}

namespace {

// The scenery a set's vehicles are indexed in: the stored sets live in the helper scenery.
SymScenery* SceneryOfSet(SymTrainSet* set, SymScenery* listed, SymScenery* helper) {
  // Goes up the owners until one is a scenery. If there is none, a set that has an owner is taken
  // to belong to the listed scenery, provided there is one; a set without an owner, or no set at
  // all, gives the helper scenery.
  for (SymItem* o = set; o; o = o->Owner())
    if (auto* s = dynamic_cast<SymScenery*>(o)) return s;
  return listed && set && set->Owner() ? listed : helper;
}

}  // namespace

// Shows the set from its first vehicle and returns the number of pictures made. `index` picks the
// one to select, and -1 selects none. Clearing comes first because it also sets EditedTrainSet to
// null.
int TFMain::LoadTrainSetIntoEditor(SymTrainSet* set, int index) {
  ClearTrainSetEditor();
  EditedTrainSet = set;
  if (!set) return 0;
  int left = 0, count = 0;
  QLabel* chosen = nullptr;
  for (SymItem* item = set->firstChild; item; item = item->Next()) {
    // Vehicles that were switched off and items of other kinds get no picture and are not counted.
    // With a vehicle, a switched-off one and another vehicle in the set, index 1 is the third
    // item.
    if (item->TypeId() != symtype::Dynamic || !item->IsActive()) continue;
    QLabel* picture = MakeVehicleImage(static_cast<SymNodeDynamic*>(item), left);
    if (!picture) continue;
    if (count == index) chosen = picture;
    // The pictures stand edge to edge: with widths 60 and 45 the second starts at 60. The strip
    // then needs at least 60 + 45 + 20 = 125 pixels.
    left += picture->width();
    ++count;
  }
  // The strip fills the box at least, so a drop behind the last picture lands on it.
  StripSk->resize(std::max(left + 20, ScrollBoxSk->viewport()->width()),
                  std::max(StripSk->height(), ChBoMini->isChecked() ? 64 : 34));
  // The selection waits until the strip has its final size and all pictures are there. ImageClick
  // also needs EditedTrainSet, which was set above.
  if (chosen) ImageClick(chosen);
  return count;
}

QLabel* TFMain::MakeVehicleImage(SymNodeDynamic* vehicle, int left) {
  if (!EditedTrainSet || !vehicle) return nullptr;
  auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
  if (!minis_ || minisLibrary_ != library) {
    delete minis_;
    minis_ = new MiniPictures(library);
    minisLibrary_ = library;
  }
  QImage image;
  // An offset of -1 means that the vehicle stands the other way round, and that is passed on so
  // that the strip shows it so.
  minis_->DrawThumbnail(vehicle->files, image, vehicle->offset == -1, ChBoMini->isChecked(), true);
  auto* picture = new StripTarget(this, StripSk);
  picture->setProperty(kVehicleProperty, QVariant::fromValue<void*>(vehicle));
  picture->setPixmap(QPixmap::fromImage(image));
  // A vehicle without any picture still gets a square of 30 by 30, so that it can be clicked and
  // dropped on.
  picture->resize(image.isNull() ? 30 : image.width(), image.isNull() ? 30 : image.height());
  picture->move(left, 0);
  picture->setFrameShape(QFrame::NoFrame);
  // A child made after its parent is already on the screen stays hidden until it is shown.
  picture->show();
  return picture;
}

void TFMain::ListViewTSelectItem(QTreeWidget* view) {
  QTreeWidgetItem* row = view->currentItem();
  // The signal also comes when a selection is cleared, and the current row may then be one that is
  // not selected.
  if (!row || !row->isSelected()) return;
  auto* set = static_cast<SymTrainSet*>(row->data(0, Qt::UserRole).value<void*>());
  // Choosing the edited set again changes nothing, so the selected vehicle stays selected.
  if (!set || set == EditedTrainSet) return;
  EditedTrainSetItem = row;
  view->setToolTip(T(set->note));
  QTreeWidget* other = view == ListViewT ? ListViewM : ListViewT;
  {
    // The two lists act as one choice. The other one is cleared quietly, so that its handler is
    // not called for a selection the user did not make.
    const QSignalBlocker quiet(other);
    other->clearSelection();
  }
  LoadTrainSetIntoEditor(set, 0);
  UpdateTrainSetInfo();
  ScrollBoxSk->setVisible(true);
}

namespace {

// The row of a set in either list, or null.
QTreeWidgetItem* RowOf(QTreeWidget* a, QTreeWidget* b, SymTrainSet* set) {
  // A list that does not exist is passed over. Rows are matched by the set pointer they carry and
  // not by their text, so sets with equal names are kept apart.
  for (QTreeWidget* view : {a, b})
    for (int i = 0; view && i < view->topLevelItemCount(); ++i)
      if (view->topLevelItem(i)->data(0, Qt::UserRole).value<void*>() == set) return view->topLevelItem(i);
  return nullptr;
}

}  // namespace

void TFMain::ImageClick(QLabel* picture) {
  // A click on the picture already selected ends here, so the panel is not filled again.
  if (!picture || picture == SelectedVehicleImage || !EditedTrainSet) return;
  SymNodeDynamic* v = VehicleOf(picture);
  if (!v) return;
  PaCoPoj->setEnabled(true);
  if (SelectedVehicleImage) SelectedVehicleImage->setFrameShape(QFrame::NoFrame);
  SelectedVehicleImage = picture;
  picture->setFrameShape(QFrame::Box);
  // The name is taken from the loaded skin file and not from the vehicle's text; without a file it
  // is "NONE". It is compared with the texture list below, where it decides the current entry.
  const std::string skin =
      v->files.skinFile ? plat::UpperCase1250(FilePart(v->files.skinFile->fileName)) : "NONE";
  CoBoPojDi->clear();
  CoBoPojDi->addItem(T(v->files.folder));
  CoBoPojMo->clear();
  CoBoPojMo->addItem(T(v->files.model));

  // Load types and their unit from the physics file.
  {
    // The physics file is loaded when first needed, with the set's own scenery as the current one.
    // A vehicle with no model name, or with its file already there, is left alone.
    SceneryScope scope(SceneryOfSet(EditedTrainSet, ListedScenery, HelperScenery));
    if (!v->files.model.empty() && !v->files.physicsFile) v->files.LoadPhysicsFile(v);
  }
  SymChkFile* physics = dynamic_cast<SymChkFile*>(v->files.physicsFile);
  if (physics && physics->loadState == SymFile::LoadState::NotLoaded) physics->Load(true);
  // Blocked to the end of the method. The new picture is already the selected one here, and
  // filling an empty box makes its first entry current; LoadChange would then give that load type
  // to a vehicle that was merely clicked.
  const QSignalBlocker quietType(CoBoLoadType);
  if (physics && physics->loadState == SymFile::LoadState::Loaded) {
    CoBoLoadType->clear();
    std::string accepted = physics->load.LoadAccepted;
    // Splits the accepted types at the commas and passes over empty pieces: "Coal,,Stones" gives
    // two entries, and an empty text gives none.
    for (size_t start = 0; start <= accepted.size();) {
      const size_t comma = accepted.find(',', start);
      const std::string t =
          accepted.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!t.empty()) AddLoadType(CoBoLoadType, t);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    const std::string unit = TableText(LiBoFMain, physics->load.LoadQ);
    if (!physics->load.LoadQ.empty() && !unit.empty()) LaLoadUnit->setText(T(unit));
  } else {
    CoBoLoadType->clear();
  }

  // The textures the library offers for the vehicle.
  CoBoPojTe->clear();
  TextureChoices.clear();
  const std::string m = plat::UpperCase1250(NormalizedModelName(v->files.model, ""));
  if (auto index = OpenIndex()) TextureChoices = picker::TextureChoicesFor(*index, v->files.folder, m, skin);
  QImage big;
  if (minis_) minis_->DrawThumbnail(v->files, big, false, false, false);
  ImageSk->setPixmap(QPixmap::fromImage(big));
  ImageSk->resize(big.width(), big.height());
  QStringList names;
  for (size_t i = 0; i < TextureChoices.size(); ++i) {
    const std::string key = SplitEntry(TextureChoices[i]).first;
    if (key.empty() || key[0] == '*') continue;
    // Each entry keeps its position in TextureChoices, because the box is sorted afterwards and
    // entries that start with "*" are left out. If position 0 is such an entry, 1 is "b" and 2 is
    // "a", the box shows a with 2 and b with 1.
    CoBoPojTe->addItem(T(FilePart(key)), static_cast<int>(i));
  }
  CoBoPojTe->model()->sort(0);
  if (CoBoPojTe->count() > 0) {
    // No entry is current until one matches the vehicle's skin without regard to case. If none
    // does, the box shows no choice instead of a wrong texture.
    CoBoPojTe->setCurrentIndex(-1);
    for (int i = 0; i < CoBoPojTe->count(); ++i)
      if (plat::EqualNoCase1250(Text(CoBoPojTe->itemText(i)), skin)) CoBoPojTe->setCurrentIndex(i);
  } else {
    // The stored -1 is no position in TextureChoices, so CoBoPojTeChange ignores this entry.
    CoBoPojTe->addItem("NONE", -1);
    CoBoPojTe->setCurrentIndex(0);
  }
  ShowVehicleSettings(v);
}

// Copies the vehicle's values into the controls; ChLiBoPojClickCheck goes the other way. Methods
// that change the vehicle directly call this afterwards so that the panel agrees with it.
void TFMain::ShowVehicleSettings(SymNodeDynamic* v) {
  if (!v) return;
  BuSkDel->setEnabled(true);
  const int bits = setedit::CouplingBitsShown(v->coupling.number);
  // Raised before the first tick is set, since each setCheckState sends itemChanged. It is lowered
  // again once the ticks, the count, the reversal and the load type are in.
  ChLiBoPoj->setProperty("Tag", 1);
  for (int i = 0; i < ChLiBoPoj->count() && i < 8; ++i)
    ChLiBoPoj->item(i)->setCheckState(bits & (1 << i) ? Qt::Checked : Qt::Unchecked);
  const QString coupling = T(v->coupling.ToText());
  LaConnection1->setText(coupling);
  LaConnection2->setText(coupling);
  // Occupancies 1 to 6 are rows 0 to 5, so 2, the head driver, is row 1. A number outside that
  // range leaves the box without a choice, and ChLiBoPojClickCheck then keeps the vehicle's own.
  CoBoDriveAs->setCurrentIndex(v->occupancy >= 1 && v->occupancy <= 6 ? v->occupancy - 1 : -1);
  EditLoad->setText(QString::number(v->loadCount));
  ChBoReverse->setChecked(v->offset == -1);
  {
    const QSignalBlocker quiet(CoBoLoadType);
    // With no item chosen, the box can show the vehicle's own type even when it is not among the
    // offered ones.
    CoBoLoadType->setCurrentIndex(-1);
    CoBoLoadType->setEditText(T(setedit::LoadTypeCaption(v->loadType)));
  }
  ChLiBoPoj->setProperty("Tag", 0);
  CoBoOptions->setEditText(T(v->coupling.text));
  std::vector<std::string> captions;
  for (int i = 0; i < RaGrHamulec->count(); ++i)
    captions.push_back(Text(RaGrHamulec->item(i)->data(Qt::UserRole).toString()));
  // The brake setting is worked out from the options text against the stored codes. Setting the
  // row from code does not call RaGrHamulecClick.
  RaGrHamulec->setCurrentRow(setedit::BrakeItemOf(v->coupling.text, captions));
}

namespace {

// The row of the edited set shows its change; the first tab lists the sets again when shown.
void RefreshRow(TFMain& form) {
  // The row is looked up again by its set, because the lists may have been filled anew since it
  // was kept. If neither list shows the set there is no row to refresh.
  form.EditedTrainSetItem = RowOf(form.ListViewT, form.ListViewM, form.EditedTrainSet);
  if (form.EditedTrainSetItem) form.FillTrainSetItem(form.EditedTrainSetItem, form.EditedTrainSet, true);
  form.ListViewT->setProperty("Tag", 1);
}

}  // namespace

// Writes the ticks, the options and the occupancy into the selected vehicle together, whichever of
// them was changed. An options text that is refused leaves the old one in place, while the other
// values are still taken.
void TFMain::ChLiBoPojClickCheck() {
  SymNodeDynamic* v = VehicleOf(SelectedVehicleImage);
  if (!v || ChLiBoPoj->property("Tag").toInt() != 0) return;
  std::vector<bool> ticks;
  for (int i = 0; i < ChLiBoPoj->count() && i < 8; ++i)
    ticks.push_back(ChLiBoPoj->item(i)->checkState() == Qt::Checked);
  v->coupling.number = setedit::CouplingFromTicks(ticks);
  // The options stand as one word of the vehicle's statement: what would split it is refused.
  if (const std::string options = Text(CoBoOptions->currentText()); IsSceneryWord(options))
    v->coupling.text = options;
  else
    plat::ShowMessage(SceneryWordRefusal("Opcje sprzęgu"_cp, options), "Varnolet", plat::AskIcon::Warning);
  LaConnection1->setText(T(v->coupling.ToText()));
  LaConnection2->setText(T(v->coupling.ToText()));
  if (CoBoDriveAs->currentIndex() >= 0) v->occupancy = static_cast<uint8_t>(CoBoDriveAs->currentIndex() + 1);
  // The occupancy may call for another name. The renaming is done with the set's scenery as the
  // current one, and is left out when the name stays the same.
  const std::string name = setedit::NameForOccupancy(v->Name(), v->occupancy);
  if (name != v->Name()) {
    SceneryScope scope(SceneryOfSet(EditedTrainSet, ListedScenery, HelperScenery));
    v->Rename(name);
  }
  v->MarkModified();
  RefreshRow(*this);
}

void TFMain::ChLiBoPojClick() {
  const int row = ChLiBoPoj->currentRow();
  if (row >= 0 && row < LiBoPojOpis->count()) MePoj->setPlainText(LiBoPojOpis->item(row)->text());
}

void TFMain::RaGrHamulecClick() {
  const int item = RaGrHamulec->currentRow();
  if (item < 0) return;
  // The setting is read from the item's data, since its shown text may differ. The new options are
  // put into the box and then written by ChLiBoPojClickCheck, so they pass the same test as typed
  // ones.
  const std::string designed = Text(RaGrHamulec->item(item)->data(Qt::UserRole).toString());
  CoBoOptions->setEditText(T(setedit::BrakeTextAfterChoice(item, designed, Text(CoBoOptions->currentText()))));
  ChLiBoPojClickCheck();
}

// Changes the vehicle first and then shows it. The guard "Tag" is up while the ticks change, so
// they do not write a half-set number back.
void TFMain::BuPojNClick(int tag) {
  SymNodeDynamic* v = VehicleOf(SelectedVehicleImage);
  if (!v) return;
  v->coupling.SetNumber(tag);
  v->MarkModified();
  ShowVehicleSettings(v);
  RefreshRow(*this);
}

void TFMain::BuPojClick() {
  SymNodeDynamic* v = VehicleOf(SelectedVehicleImage);
  if (!v || !EditedTrainSet) return;
  // The first vehicle has none before it and is left as it is. Otherwise the whole coupling is
  // copied, the number together with the options text that holds the brake setting.
  SymNodeDynamic* previous = setedit::PreviousVehicle(*EditedTrainSet, v);
  if (!previous) return;
  v->coupling = previous->coupling;
  v->MarkModified();
  ShowVehicleSettings(v);
  RefreshRow(*this);
}

void TFMain::LoadChange() {
  SymNodeDynamic* v = VehicleOf(SelectedVehicleImage);
  if (!v || ChLiBoPoj->property("Tag").toInt() != 0) return;
  // A count that is no whole number in range is marked and told when the field is left (which
  // shows the vehicle's count again): until then the vehicle keeps its load as it is, its count
  // and its type (an empty type would take the first offered one). Only a value taken changes
  // the set.
  const std::optional<double> count = launcher::EditNumber(EditLoad, LoadCountField());
  if (!count) return;
  bool changed = false;
  if (v->loadCount != static_cast<int16_t>(*count)) {
    v->loadCount = static_cast<int16_t>(*count);
    changed = true;
  }
  if (CoBoLoadType->currentText().isEmpty() && CoBoLoadType->count() > 0) {
    // Blocked because choosing the first type would call this same method again. The chosen type
    // is taken over just below.
    const QSignalBlocker quiet(CoBoLoadType);
    CoBoLoadType->setCurrentIndex(0);
  }
  // The word of the shown caption: the vehicle's own while the caption is its, else the offered
  // one, taken only as a word of the vehicle's line (a refused one is told when the field is left).
  if (Text(CoBoLoadType->currentText()) != setedit::LoadTypeCaption(v->loadType))
    if (const std::optional<SceneryWord> type = SceneryWord::Checked(OfferedLoadType(*CoBoLoadType));
        type && type->Text() != v->loadType) {
      v->loadType = type->Text();
      changed = true;
    }
  // Retyping the same count does not mark the set as modified.
  if (!changed) return;
  v->MarkModified();
  RefreshRow(*this);
  UpdateTrainSetInfo();
}

void TFMain::ChBoReverseClick() {
  SymNodeDynamic* v = VehicleOf(SelectedVehicleImage);
  if (!v || ChLiBoPoj->property("Tag").toInt() != 0) return;
  // -1 is what ShowVehicleSettings reads as a tick and what MakeVehicleImage hands on to turn the
  // picture round.
  v->offset = ChBoReverse->isChecked() ? -1 : 0;
  v->MarkModified();
}

// Takes the count and the type over from the vehicle before the selected one. BuSkNaKoniecClick
// uses it too, for the vehicle it has just added.
void TFMain::BuLoadCopyClick() {
  SymNodeDynamic* v = VehicleOf(SelectedVehicleImage);
  if (!v || !EditedTrainSet) return;
  SymNodeDynamic* previous = setedit::PreviousVehicle(*EditedTrainSet, v);
  if (!previous) return;
  v->loadCount = previous->loadCount;
  v->loadType = previous->loadType;
  v->MarkModified();
  ShowVehicleSettings(v);
  UpdateTrainSetInfo();
}

void TFMain::CoBoPojTeChange() {
  SymNodeDynamic* v = VehicleOf(SelectedVehicleImage);
  const int item = CoBoPojTe->currentIndex();
  if (!v || item < 0) return;
  // The entry's stored position leads back to its line in TextureChoices; the row number would not
  // do, since the box is sorted. The test that follows also catches the -1 of "NONE".
  const int index = CoBoPojTe->itemData(item).toInt();
  if (index < 0 || index >= static_cast<int>(TextureChoices.size())) return;
  const auto [key, value] = SplitEntry(TextureChoices[index]);
  CurrentVehicleFolder = FolderPart(key);
  v->files.folder = plat::UpperCase1250(CurrentVehicleFolder);
  CoBoPojDi->clear();
  CoBoPojDi->addItem(T(CurrentVehicleFolder));
  // The model is the part before the first comma, so "abc,1" gives "abc"; a value with no comma is
  // taken whole.
  v->files.model = value.substr(0, value.find(','));
  {
    SceneryScope scope(CurrentScenery ? SceneryOfSet(EditedTrainSet, ListedScenery, HelperScenery)
                                      : HelperScenery);
    // The folder and the model must be set before this call, because the files are loaded by these
    // names. The skin is put on afterwards.
    v->files.LoadFiles(v);
    v->SetSkin(FilePart(key));
  }
  if (minis_) {
    // Two pictures are drawn: the large one of the panel is not turned round, while the one on the
    // strip follows the vehicle's direction and the size option.
    QImage big, strip;
    minis_->DrawThumbnail(v->files, big, false, false, false);
    ImageSk->setPixmap(QPixmap::fromImage(big));
    minis_->DrawThumbnail(v->files, strip, v->offset == -1, ChBoMini->isChecked(), false);
    SelectedVehicleImage->setPixmap(QPixmap::fromImage(strip));
  }
  v->MarkModified();
  RefreshRow(*this);
}

void TFMain::Button11Click() {
  ShowPreview("dynamic\\" + Text(CoBoPojDi->currentText()) + "\\" + Text(CoBoPojTe->currentText()), true);
}

void TFMain::NewTemplateVehicle() {
  // The previous template is used as a pattern and is not deleted. After a drop it belongs to the
  // set, and LiBoSkMiniClick calls this just when there is none; a caller that still held a free
  // template would lose hold of it.
  SymNodeDynamic* previous = TemplateVehicle;
  SymNodeDynamic* v;
  {
    // The template stands in no scenery until it is dropped into a set.
    SceneryScope scope(nullptr);
    CurrentScenery = nullptr;
    v = new SymNodeDynamic(nullptr);
  }
  v->SetActive(true);
  v->maxRange = -1;
  // The name is checked against the current scenery when that has lists, and drawn again up to
  // 1000 times while it is taken. CurrentScenery is back to the caller's here, since the scope
  // above has ended.
  std::string name = "a" + std::to_string(RandomSuffix());
  if (CurrentScenery && CurrentScenery->HasLists())
    if (SymList* names = CurrentScenery->List(symtype::Dynamic))
      for (int tries = 0; tries < 1000 && names->IndexOfName(name) >= 0; ++tries)
        name = "a" + std::to_string(RandomSuffix());
  v->SetNodeName(name);
  v->trainSet = EditedTrainSet;
  // The occupancy is set anew and not copied, so the next vehicle does not bring a second driver.
  // The coupling 3 (mechanical and brake) holds for the first template; later ones take that of
  // the one before.
  v->occupancy = v->firstOccupancy = setedit::Nobody;
  v->coupling.number = 3;
  if (previous && previous != v) {
    v->files.folder = previous->files.folder;
    v->files.model = previous->files.model;
    v->files.skin = previous->files.skin;
    // Copies pointers, so both vehicles share the same file objects. ImageDragDrop therefore makes
    // sure, before it calls this, that the files are those of the set's scenery.
    v->files.physicsFile = previous->files.physicsFile;
    v->files.modelFile = previous->files.modelFile;
    v->files.skinFile = previous->files.skinFile;
    v->trackName = previous->trackName;
    v->offset = previous->offset;
    v->velocity = previous->velocity;
    v->coupling = previous->coupling;
    v->loadCount = previous->loadCount;
    v->loadType = previous->loadType;
  }
  TemplateVehicle = v;
}

void TFMain::ForgetTemplateFiles() {
  TemplateWatch->Follow(nullptr);
  if (!TemplateVehicle) return;
  SymDynamic& files = TemplateVehicle->files;
  // Notes whether there was any file to lose. The folder, model and skin names stay, so
  // ImageDragDrop can load the files again by name when this is true.
  TemplateFilesLost = files.physicsFile || files.modelFile || files.skinFile;
  files.physicsFile = files.modelFile = files.skinFile = nullptr;
  TemplateVehicle->trainSet = nullptr;
}

// A drag is accepted from the template's picture, and while a set is being edited. Whether a
// texture has been chosen is checked where the drag starts.
bool TFMain::ImageDragOver(QObject*, QObject* source) { return EditedTrainSet && source == ImagePoj; }

// Puts the template into the edited set and makes a new template after it. Dragging, the double
// click and the add button all end here; if a condition fails, nothing changes and TemplateVehicle
// stays the same object.
void TFMain::ImageDragDrop(QObject* target, QObject* source) {
  if (!EditedTrainSet || !TemplateVehicle || source != ImagePoj || !LiBoSkMini->currentItem()) return;
  PaCoPoj->setCurrentWidget(TaShPoj1);
  SymTrainSet* set = EditedTrainSet;
  // A drop on a picture puts the vehicle before that one. On the strip itself there is none to
  // stand before, and the vehicle goes to the end.
  SymNodeDynamic* before = target == StripSk ? nullptr : VehicleOf(target);
  SymNodeDynamic* v = TemplateVehicle;
  {
    SceneryScope scope(SceneryOfSet(set, ListedScenery, HelperScenery));
    // The vehicle's files are objects of the set's scenery: a template made in another one, or in
    // one cleared since, takes them from this one by their names.
    SymScenery* filesOf = TemplateWatch->Scenery();
    if (TemplateFilesLost || (filesOf && filesOf != CurrentScenery)) {
      v->files.LoadFiles(v);
      if (!v->files.skin.empty()) v->files.LoadSkinFile(v);
      TemplateFilesLost = false;
    }
    // From here the set owns the vehicle. The owner is set before it is inserted, and it is
    // entered in the scenery's index afterwards.
    v->SetOwner(set);
    v->trainSet = set;
    v->flags |= symflag::InTrainSet;
    set->Insert(v, before);
    if (CurrentScenery) CurrentScenery->IndexItem(*v);
    v->MarkModified();
    // Called inside the scope, so that the new template's name is checked against this scenery. It
    // must come after the files were loaded again, as it copies the file pointers.
    NewTemplateVehicle();  // with the files of the set's scenery
    TemplateWatch->Follow(CurrentScenery);
  }
  setedit::ApplyDriverRule(*set);
  // The strip is rebuilt in the set's order and the newcomer chosen.
  int index = 0;
  for (SymItem* c = set->firstChild; c && c != v; c = c->Next())
    if (c->TypeId() == symtype::Dynamic && c->IsActive()) ++index;
  LoadTrainSetIntoEditor(set, index);
  // Scrolls to the right end of the strip. A strip no wider than the view gives a negative
  // difference, which becomes 0.
  ScrollBoxSk->horizontalScrollBar()->setValue(
      std::max(0, StripSk->width() - ScrollBoxSk->viewport()->width()));
  ResetTrainSetChoice(-2);
  RefreshRow(*this);
  UpdateTrainSetInfo();
}

void TFMain::ImagePojDblClick() { ImageDragDrop(StripSk, ImagePoj); }

void TFMain::BuSkNaKoniecClick() {
  // A successful drop replaces the template, so a changed pointer shows that a vehicle was added.
  // The drop has also selected the newcomer, and BuLoadCopyClick then gives it the load of the
  // vehicle before it.
  SymNodeDynamic* before = TemplateVehicle;
  ImageDragDrop(StripSk, ImagePoj);
  if (TemplateVehicle != before) BuLoadCopyClick();
}

void TFMain::BuSkDelClick() {
  if (!SelectedVehicleImage || !EditedTrainSet) return;
  // Greyed because no vehicle is selected afterwards. ShowVehicleSettings enables it again at the
  // next selection.
  BuSkDel->setEnabled(false);
  if (SymNodeDynamic* v = VehicleOf(SelectedVehicleImage)) {
    // Switched off, not removed: the set keeps it as a commented line in every text.
    v->SetActive(false);
    v->MarkModified();
  }
  // The deleted picture must not remain as the selected one, since clearing the strip and the
  // handlers look at that pointer.
  delete SelectedVehicleImage;
  SelectedVehicleImage = nullptr;
  ResetTrainSetChoice(-2);
  SymTrainSet* set = EditedTrainSet;
  // The strip is built again without the vehicle, because inactive ones get no picture. -1 leaves
  // nothing selected, so pressing Delete again does not remove the neighbour.
  LoadTrainSetIntoEditor(set, -1);
  RefreshRow(*this);
  UpdateTrainSetInfo();
}

void TFMain::MenuSkEdDelClick() {
  QTreeWidgetItem* row = ListViewT->currentItem();
  if (!row || !row->isSelected()) return;
  auto* set = static_cast<SymTrainSet*>(row->data(0, Qt::UserRole).value<void*>());
  if (!set) return;
  // The pictures point at the set's vehicles, so they go before the set is emptied. Clearing the
  // editor also forgets the edited set, which is why it is set again right after; RefreshRow needs
  // it.
  ClearTrainSetEditor();
  EditedTrainSetItem = row;
  EditedTrainSet = set;
  {
    SceneryScope scope(SceneryOfSet(set, ListedScenery, HelperScenery));
    set->Clear();
    set->MarkModified();
  }
  ResetTrainSetChoice(-2);
  RefreshRow(*this);
  LoadTrainSetIntoEditor(set, -1);
  UpdateTrainSetInfo();
}

void TFMain::UpdateTrainSetInfo() {
  if (!EditedTrainSet) return;
  SymScenery* scenery = SceneryOfSet(EditedTrainSet, ListedScenery, HelperScenery);
  // The callback gives the physics of each vehicle, loading the file when it is not there yet,
  // with the set's scenery as the current one for that time. Null tells TotalsOf that there is no
  // loaded physics for the vehicle.
  const setedit::TrainSetTotals totals =
      setedit::TotalsOf(*EditedTrainSet, [scenery](SymNodeDynamic& v) -> const SymChkFile* {
        if (!v.files.model.empty() && !v.files.physicsFile) {
          SceneryScope scope(scenery);
          v.files.LoadPhysicsFile(&v);
        }
        auto* physics = dynamic_cast<SymChkFile*>(v.files.physicsFile);
        if (physics && physics->loadState == SymFile::LoadState::NotLoaded) physics->Load(true);
        return physics && physics->loadState == SymFile::LoadState::Loaded ? physics : nullptr;
      });
  std::vector<std::string> lines;
  for (int i = 0; i < LiBoSkInfo->count(); ++i) lines.push_back(Text(LiBoSkInfo->item(i)->text()));
  const std::vector<std::string> values = setedit::InfoGridValues(lines, *EditedTrainSet, totals);
  // Fills the second column and stops at the shorter of the two, the values or the grid's rows.
  for (size_t row = 0; row < values.size() && static_cast<int>(row) < StringGridSk->rowCount(); ++row)
    StringGridSk->setItem(static_cast<int>(row), 1, new QTableWidgetItem(T(values[row])));
}

void TFMain::TabShTrainsShow() {
  // The captions are written once; a text in the first cell shows that this has been done.
  QTableWidgetItem* first = StringGridSk->item(0, 0);
  if (first && !first->text().isEmpty()) return;
  for (int i = 0; i < LiBoSkInfo->count() && i < StringGridSk->rowCount(); ++i) {
    const QString line = LiBoSkInfo->item(i)->text();
    // Keeps what follows the equals sign, so "2=Tor" becomes "Tor". Without one indexOf gives -1,
    // and the whole line is taken.
    StringGridSk->setItem(i, 0, new QTableWidgetItem(line.mid(line.indexOf('=') + 1)));
  }
}

// Keeps the place where the picture was seized, for ImageTrainMouseMove. It is not updated while
// dragging.
void TFMain::ImageTrainMouseDown(int x) { ImageTrain->setProperty("Tag", x); }

void TFMain::ImageTrainMouseMove(int x) {
  QScrollBar* bar = ScrollBox1->horizontalScrollBar();
  const int range = ImageTrain->width() - ScrollBox1->viewport()->width();
  // With the bar at 100, a press at 250 and the pointer now at 230, the new value is 100 + 250 -
  // 230 = 120. The picture has then moved 20 to the left and the pointer is over 250 again, so the
  // press position stays valid. A picture narrower than the view stays at 0.
  bar->setValue(std::clamp(bar->value() + ImageTrain->property("Tag").toInt() - x, 0, std::max(0, range)));
}

void TFMain::ImageTrainDblClick() {
  // With the tab hidden the double click does nothing.
  if (!PageControl1->isTabVisible(PageControl1->indexOf(TabShTrains))) return;
  SymTrainSet* set = ChosenTrainSet();
  if (!set) return;
  PageControl1->setCurrentWidget(TabShTrains);
  // The list is filled before the search, as the set may not have had a row yet. Selecting its row
  // then loads the set through ListViewTSelectItem.
  ShowTrainSets(true, false);
  for (int i = 0; i < ListViewT->topLevelItemCount(); ++i)
    if (ListViewT->topLevelItem(i)->data(0, Qt::UserRole).value<void*>() == set) {
      ListViewT->setCurrentItem(ListViewT->topLevelItem(i));
      ListViewT->topLevelItem(i)->setSelected(true);
      break;
    }
}

// ---------------------------------------------------------------------------------------------
// The picker

void TFMain::LiBoSkTypeClick() {
  QListWidgetItem* letter = LiBoSkType->currentItem();
  if (!letter) return;
  LiBoSkMini->clear();
  LiBoSkTex->clear();
  ImagePoj->setCursor(Qt::ArrowCursor);
  // What was chosen before no longer matches the lists, so the template cannot be dragged until a
  // texture is chosen again.
  ImagePoj->setProperty("Draggable", false);
  const std::string line = Text(letter->text());
  if (line.empty()) return;
  TypeSection = picker::TypeSection(line[0]);
  if (auto index = OpenIndex()) {
    std::vector<std::string> lines = index->ReadSectionValues(TypeSection);
    // At most 20000 lines are listed, which keeps the sorted list from growing without bound on a
    // huge section.
    if (lines.size() > 20000) lines.resize(20000);
    for (const std::string& l : lines) {
      // Lines that start with "*" are not offered as types. For the others the name is shown and
      // the whole line is kept in the item.
      if (l.rfind('*', 0) == 0) continue;
      auto* item = new QListWidgetItem(T(SplitEntry(l).first));
      item->setData(Qt::UserRole, T(l));
      LiBoSkMini->addItem(item);
    }
  }
  LiBoSkMini->setEnabled(true);
  LiBoSkTex->setEnabled(false);
  BuSkTexShow->setEnabled(false);
  BuSkEdit->setEnabled(false);
  // Reset with the new list. Otherwise a click on the row number chosen in the old list would be
  // taken as a repeated one and ignored.
  LiBoSkMini->setProperty("Tag", -1);
}

void TFMain::LiBoSkMiniClick() {
  const int chosen = LiBoSkMini->currentRow();
  if (chosen < 0 || chosen == LiBoSkMini->property("Tag").toInt()) return;
  // The first template is made when a type is first chosen; later ones are made by ImageDragDrop.
  if (!TemplateVehicle) NewTemplateVehicle();
  LiBoSkMini->setProperty("Tag", chosen);
  LiBoSkTex->clear();
  ImagePoj->setCursor(Qt::ArrowCursor);
  ImagePoj->setProperty("Draggable", false);
  const std::string name = Text(LiBoSkMini->item(chosen)->text());
  TypeNameEntries.clear();
  std::vector<picker::Entry> entries;
  if (auto index = OpenIndex()) entries = picker::SectionEntries(*index, name);
  for (const auto& [key, value] : entries) TypeNameEntries.push_back(key + "=" + value);
  for (const picker::TextureOffer& offer : picker::TextureOffers(entries, RootHas)) {
    auto* item = new QListWidgetItem(T(offer.text));
    // The list is sorted, so a row says nothing about its entry. The stored number is the position
    // in TypeNameEntries, which was filled just above from the same entries.
    item->setData(Qt::UserRole, offer.entry);
    LiBoSkTex->addItem(item);
  }
  if (minis_) {
    QImage picture;
    minis_->DrawVehicleMini(name, name, false, false, picture);
    ImagePoj->setPixmap(QPixmap::fromImage(picture));
  }
  LiBoSkTex->setEnabled(LiBoSkTex->count() > 1);
  BuSkTexShow->setEnabled(false);
  BuSkEdit->setEnabled(false);
  // A single texture leaves nothing to choose and is taken at once. Setting the row from code
  // sends no itemClicked, so the handler is called here.
  if (LiBoSkTex->count() == 1) {
    LiBoSkTex->setCurrentRow(0);
    LiBoSkTexClick();
  }
}

void TFMain::LiBoSkTexClick() {
  QListWidgetItem* line = LiBoSkTex->currentItem();
  if (!line) return;
  const int entry = line->data(Qt::UserRole).toInt();
  if (entry < 0 || entry >= static_cast<int>(TypeNameEntries.size())) return;
  ImagePoj->setProperty("Draggable", true);
  ImagePoj->setCursor(Qt::PointingHandCursor);
  auto [key, value] = SplitEntry(TypeNameEntries[entry]);
  const std::string path = "dynamic\\" + key;
  const std::string folderKey = FolderPart(key);
  CurrentVehicleFolder = folderKey;
  // The folder as written in the index is kept for paths and for the search in BuSkEditClick; the
  // vehicle gets it in capitals.
  if (TemplateVehicle) TemplateVehicle->files.folder = plat::UpperCase1250(folderKey);
  const std::string comment = picker::SplitComment(value);
  EdiSkOpis->setText(T(comment));
  const std::string skin = FilePart(key);
  QListWidgetItem* typeItem = LiBoSkMini->currentItem();
  const std::string typeName = typeItem ? Text(typeItem->text()) : std::string();
  value = picker::ChosenAlternative(value, skin, Text(line->text()), typeName);
  const std::string letter =
      LiBoSkType->currentItem() ? Text(LiBoSkType->currentItem()->text()) : std::string();
  if (TemplateVehicle && !letter.empty() && picker::IsPoweredType(letter[0])) {
    std::string name = picker::PoweredVehicleName(value);
    if (CurrentScenery && !name.empty()) {
      // The suffix is put on the base name each time, so failed tries do not pile up: a taken "X"
      // becomes "X.23456" and, if that is taken too, perhaps "X.51234".
      const std::string base = name;
      if (CurrentScenery->HasLists())
        if (SymList* names = CurrentScenery->List(symtype::Dynamic))
          for (int tries = 0; tries < 1000 && names->IndexOfName(name) >= 0; ++tries)
            name = base + "." + std::to_string(RandomSuffix());
      TemplateVehicle->SetNodeName(name);
    }
    // A powered vehicle starts with a driver at its head. Once it is in a set, ImageDragDrop
    // applies the driver rule to the whole set.
    TemplateVehicle->occupancy = TemplateVehicle->firstOccupancy = setedit::HeadDriver;
  }
  const std::string model = picker::ModelOfValue(value);
  const bool none = plat::EqualNoCase1250(skin, "NONE");
  // A texture whose file is not in the root ends the choice here, before the model and the files
  // of the template are changed. "NONE" needs no file and goes on.
  if (!none && !RootHas(path)) return;
  EdSkMod->setText(T("dynamic\\" + folderKey + "\\" + model));
  BuSkTexShow->setEnabled(!none);
  BuSkEdit->setEnabled(true);
  if (!TemplateVehicle) return;
  const picker::Variants variants =
      picker::FindVariants("dynamic\\" + folderKey + "\\" + model, model, PhysicsExtension, RootHas);
  // Just the variants that were found can be chosen. The normal one is ticked first, then the one
  // without a drive, then the wreck.
  RaBuPojW->setEnabled(variants.wreck);
  RaBuPojD->setEnabled(variants.dumb);
  RaBuPoj1->setEnabled(variants.normal);
  if (variants.normal)
    RaBuPoj1->setChecked(true);
  else if (variants.dumb)
    RaBuPojD->setChecked(true);
  else if (variants.wreck)
    RaBuPojW->setChecked(true);
  // Without any physics file the template keeps the model it had.
  if (!variants.model.empty()) TemplateVehicle->files.model = variants.model;
  {
    // Without a current scenery the files are loaded into the helper one. TemplateWatch is told
    // which it was, and ImageDragDrop loads them again if the set lives in another scenery.
    SceneryScope scope(CurrentScenery ? CurrentScenery : HelperScenery);
    TemplateVehicle->files.LoadFiles(TemplateVehicle);
    TemplateVehicle->SetSkin(skin);
    TemplateWatch->Follow(CurrentScenery);
    TemplateFilesLost = false;
  }
  if (minis_) {
    QImage picture;
    minis_->DrawThumbnail(TemplateVehicle->files, picture, false, false, false);
    ImagePoj->setPixmap(QPixmap::fromImage(picture));
  }
}

void TFMain::BuSkTexShowClick() {
  if (QListWidgetItem* line = LiBoSkTex->currentItem())
    ShowPreview("dynamic\\" + CurrentVehicleFolder + "\\" + Text(line->text()), true);
}

void TFMain::BuSkEditClick() {
  if (!ListViewTabor) return;
  // The vehicle list may not have been filled yet, and the search below would then find nothing.
  if (ListViewTabor->topLevelItemCount() == 0) ButtonTaborClick(nullptr);
  for (int i = 0; i < ListViewTabor->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ListViewTabor->topLevelItem(i);
    // Compares the second column with the folder of the chosen texture, without regard to case.
    // The first match opens its description; without a match the tab does not change.
    if (plat::UpperCase1250(Text(row->text(1))) != plat::UpperCase1250(CurrentVehicleFolder)) continue;
    ListViewTabor->setCurrentItem(row);
    row->setSelected(true);
    PageControl1->setCurrentWidget(TabShDyn);
    if (PaCoTabor && TabShTxt) PaCoTabor->setCurrentWidget(TabShTxt);
    if (MeTextures) MeTextures->setFocus();
    return;
  }
}
