// The launcher's train sets: the start list and the two list views, the choice of a set with its
// mission text, timetable and picture, the vehicle commands, the store of sets in VARNOLET.INI,
// the clipboard, the time files and the vehicle pictures.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "launcher/Fmain.h"
#include "launcher/Freplace.h"
#include "launcher/Launchertools.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symdynamic.h"
#include "scenery/Sympasses.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrainset.h"
#include "shell/Formbuild.h"
#include "shell/Globals.h"
#include "shell/Usermode.h"
#include "shell/Language.h"
#include "stock/Dynamics.h"
#include "stock/Replacements.h"
#include "stock/Thumbnails.h"
#include "stock/Trainsets.h"

namespace fs = std::filesystem;

// These static hooks hold the outside actions of the vehicle commands and can be set to other
// functions. Most callers below test a hook first, so an empty one skips its step.
std::function<void(SymScenery&)> TFMain::ReplaceVehiclesHook = [](SymScenery& s) { ReplaceVehicles(s); };
// exec() holds the caller until the dialog closes, while show() returns at once. BuTrainSetClick
// then goes straight on to read the table again.
std::function<void(TFReplace&)> TFMain::ShowReplaceDialog = [](TFReplace& dialog) {
  // Without a screen no one could answer a modal dialog: it only shows.
  if (QGuiApplication::platformName() == "offscreen")
    dialog.show();
  else
    dialog.exec();
};
std::function<void(SymScenery&)> TFMain::MatchVehiclesHook = [](SymScenery& s) { MatchVehicles(s); };
// MenuSkClick parses this text as Windows-1250, so the conversion from Qt's Unicode happens here.
// WriteClipboard does the reverse.
std::function<std::string()> TFMain::ReadClipboard = [] {
  return plat::Cp1250FromQString(QGuiApplication::clipboard()->text());
};
std::function<void(const std::string&)> TFMain::WriteClipboard = [](const std::string& text) {
  QGuiApplication::clipboard()->setText(plat::QStringFromCp1250(text));
};

namespace {

QString T(std::string_view text1250) { return plat::QStringFromCp1250(text1250); }

// A row carries a bare pointer with no type check, so it must have been stored from a
// SymTrainSet*. A row without data gives null. Rows do not own their sets and have to be cleared
// or refilled when a set is deleted.
SymTrainSet* SetOf(const QVariant& data) { return static_cast<SymTrainSet*>(data.value<void*>()); }

// A null set simply gives no calls. The TypeId test is what makes the static_cast to
// SymNodeDynamic valid.
template <typename F>
void ForEachVehicle(SymTrainSet* set, F f) {
  for (SymItem* item = set ? set->firstChild : nullptr; item; item = item->Next())
    if (item->TypeId() == symtype::Dynamic && item->IsActive() && item->Check() == 0)
      f(*static_cast<SymNodeDynamic*>(item));
}

// Points CurrentScenery at another scenery for a while.
class CurrentSceneryScope {
 public:
  // The value to leave behind is given by the caller and is not the one found on entry. Nested
  // scopes therefore do not restore each other unless their second arguments are chosen for it.
  explicit CurrentSceneryScope(SymScenery* scenery, SymScenery* after) : after_(after) {
    CurrentScenery = scenery;
  }
  ~CurrentSceneryScope() { CurrentScenery = after_; }

 private:
  SymScenery* after_;
};

// Parses a train-set text; the parsed chain (its first item owns the text), or null.
SymItem* ParseChain(const std::string& text) {
  auto* buffer = new SymBuffer(nullptr, std::string_view(text));
  buffer->Load(true);
  SymItem* chain = buffer->TakeChildren();
  // A text that yields no items leaves nothing for the caller, so the buffer is freed here.
  // Otherwise the caller has to free the chain, as FillTrainSetList does.
  if (!chain) delete buffer;
  return chain;
}

}  // namespace

// Needs the rest of the main form first: GroupBoxSk with its QVBoxLayout, ListBoxSk, the tabs, the
// buttons and ChBoMini are used here without a null test.
void TFMain::BuildTrainsForm() {
  auto* sk = static_cast<QVBoxLayout*>(GroupBoxSk->layout());
  ChBoPassenger = new QCheckBox(T("Jazda jako pasażer"_cp), GroupBoxSk);
  ChBoPassenger->setObjectName("ChBoPassenger");
  ChBoPassenger->setVisible(false);
  sk->addWidget(ChBoPassenger);
  RichEditMisja = new QTextEdit(GroupBoxSk);
  RichEditMisja->setObjectName("RichEditMisja");
  RichEditMisja->setReadOnly(true);
  sk->addWidget(RichEditMisja);
  MeRozklad = new QPlainTextEdit(GroupBoxSk);
  MeRozklad->setObjectName("MeRozklad");
  MeRozklad->setReadOnly(true);
  MeRozklad->setLineWrapMode(QPlainTextEdit::NoWrap);
  MeRozklad->setVisible(false);
  sk->addWidget(MeRozklad);
  TimetableMemo = MeRozklad;
  ScrollBox1 = new QScrollArea(GroupBoxSk);
  ScrollBox1->setObjectName("ScrollBox1");
  // These heights must agree with ChBoMiniClick, which sets t + 46: 30 + 46 = 76 with the box
  // ticked, 0 + 46 = 46 without.
  ScrollBox1->setFixedHeight(ChBoMini->isChecked() ? 76 : 46);
  ImageTrain = new QLabel();
  ImageTrain->setObjectName("ImageTrain");
  // The scroll area does not resize its widget by default, so ListBoxSkClick sets the label's size
  // to match each picture.
  ScrollBox1->setWidget(ImageTrain);
  sk->addWidget(ScrollBox1);
  BuTexRnd = new QPushButton(T("Losuj tekstury"), GroupBoxSk);
  BuTexRnd->setObjectName("BuTexRnd");
  BuTexRnd->setEnabled(false);
  sk->addWidget(BuTexRnd);

  PopupMenuSk = new QMenu(this);
  PopupMenuSk->setObjectName("PopupMenuSk");
  struct Fixed {
    const char* name;
    int tag;
    std::string_view caption;
  };
  for (const Fixed& f :
       {Fixed{"MenuSkE", 1, "Dowiąż ekran startowy"_cp}, Fixed{"MenuSkC", 2, "Kopiuj skład do schowka"_cp},
        Fixed{"MenuSkV", 3, "Zamień na skład w schowku"_cp},
        Fixed{"MenuSkX", 4, "Wymień ze składem w schowku"_cp},
        Fixed{"MenuSkA", 5, "Dodaj skład do magazynu"_cp}}) {
    QAction* a = PopupMenuSk->addAction(T(f.caption));
    a->setObjectName(f.name);
    // The fixed commands have tags other than 0. FillTrainSetStoreMenu removes actions with tag 0,
    // and MenuSkClick takes a tag other than 0 to mean the clipboard.
    a->setProperty("Tag", f.tag);
    if (f.tag == 4) a->setEnabled(false);
    if (f.tag == 1) a->setVisible(false);  // the picture dialog comes with the start screens
    // The tag is copied into the lambda because f refers to an element of a temporary list that is
    // gone when the action fires. Tags 1 and 4 have no branch here.
    connect(a, &QAction::triggered, this, [this, a, tag = f.tag] {
      if (tag == 2) MenuSkEdCopyClick(2);
      if (tag == 3) MenuSkClick(a);
      if (tag == 5) MenuSkAClick();
    });
  }
  ListBoxSk->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListBoxSk, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // ListBoxSkClick sets popupSkAuto_ from SceneryMode and ResetTrainSetChoice clears it, so the
    // menu stays shut while no set is chosen.
    if (popupSkAuto_) PopupMenuSk->popup(ListBoxSk->viewport()->mapToGlobal(at));
  });

  // The tab "Składy": the sets of the scenery and of the store, the time file.
  auto* trains = new QVBoxLayout(TabShTrains);
  PageControlSk = new QTabWidget(TabShTrains);
  PageControlSk->setObjectName("PageControlSk");
  trains->addWidget(PageControlSk, 1);
  // The view and page are references to the form's members, so one call builds a tab and fills in
  // both pointers.
  auto listView = [this](QTreeWidget*& view, QWidget*& page, const char* pageName, const char* name,
                         std::string_view caption) {
    page = new QWidget(PageControlSk);
    page->setObjectName(pageName);
    PageControlSk->addTab(page, T(caption));
    view = new QTreeWidget(page);
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setHeaderLabels({T("Nazwa"), T("Tor"), T("Skład"_cp), T("Jazda")});
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    (new QVBoxLayout(page))->addWidget(view);
  };
  // This page must be added first: setTabVisible(0, ...) here and in ShowTrainSets addresses it by
  // its index.
  listView(ListViewT, TabShSkScn, "TabShSkScn", "ListViewT", "Składy na scenerii"_cp);
  listView(ListViewM, TabShSkMag, "TabShSkMag", "ListViewM", "Składy w magazynie VARNOLET.INI"_cp);
  PageControlSk->setTabVisible(0, false);
  PopupMenuSkEd = new QMenu(this);
  PopupMenuSkEd->setObjectName("PopupMenuSkEd");
  auto edAction = [this](const char* name, int tag, std::string_view caption, std::function<void()> run) {
    QAction* a = PopupMenuSkEd->addAction(T(caption));
    a->setObjectName(name);
    a->setProperty("Tag", tag);
    connect(a, &QAction::triggered, this, std::move(run));
  };
  // Tag -1 makes MenuSkEdCopyClick read the row of the open list view. Tag 2, used by the start
  // list's menu, makes it read the chosen start line.
  edAction("MenuSkEdCopy", -1, "Kopiuj skład do schowka"_cp, [this] { MenuSkEdCopyClick(-1); });
  edAction("MenuSkMaAdd", 0, "Dodaj skład do magazynu"_cp, [this] { MenuSkMaAddClick(); });
  edAction("MenuSkMaDel", -2, "Usuń skład z magazynu"_cp, [this] { MenuSkMaDelClick(); });
  for (QTreeWidget* view : {ListViewT, ListViewM})
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      // The commands are shown and enabled for the current page and selection just before the menu
      // opens.
      PopupMenuSkEdPopup();
      PopupMenuSkEd->popup(view->viewport()->mapToGlobal(at));
    });
  auto* time = new QHBoxLayout();
  MaEdTime = new QLineEdit(TabShTrains);
  MaEdTime->setObjectName("MaEdTime");
  // The mask requires the first digit and permits the others, with _ for a blank. It limits
  // characters and not ranges, and the text passes through TimeFileWord before it names a file.
  MaEdTime->setInputMask("90:00;_");
  MaEdTime->setText("12:00");
  BuTimeSave = new QPushButton(T("Zapisz plik czasu"), TabShTrains);
  BuTimeSave->setObjectName("BuTimeSave");
  time->addWidget(MaEdTime);
  time->addWidget(BuTimeSave);
  time->addStretch(1);
  trains->addLayout(time);

  // "Narzędzia": the repair of the vehicle pictures.
  PaCorrectBMP = new QWidget(TabShModels);
  PaCorrectBMP->setObjectName("PaCorrectBMP");
  BuCorrectBMP = new QPushButton(T("Popraw pliki TEXTURES\\MINI\\*.BMP — użyj, jeśli są z nimi problemy"_cp),
                                 PaCorrectBMP);
  BuCorrectBMP->setObjectName("BuCorrectBMP");
  (new QVBoxLayout(PaCorrectBMP))->addWidget(BuCorrectBMP);
  if (auto* models = TabShModels->layout()) models->addWidget(PaCorrectBMP);

  // Entering the mission text brings the timetable back; clicking or entering the timetable
  // puts it away.
  new launcher_form::EventHook(RichEditMisja, {QEvent::FocusIn}, [this] { TimeTableShow(); });
  new launcher_form::EventHook(MeRozklad, {QEvent::FocusIn}, [this] { TimeTableHide(); });
  // A scroll area gets its mouse presses on the viewport, so a hook on the memo itself would not
  // see the click.
  new launcher_form::EventHook(MeRozklad->viewport(), {QEvent::MouseButtonPress},
                               [this] { TimeTableHide(); });
  // A mouse click and the Enter key arrive by different signals. If both fire for one action, the
  // second call finds the row's number in Tag and does no new work beyond showing the timetable.
  connect(ListBoxSk, &QListWidget::itemClicked, this, [this] { ListBoxSkClick(); });
  connect(ListBoxSk, &QListWidget::itemActivated, this, [this] { ListBoxSkClick(); });
  connect(ButtonStart, &QPushButton::clicked, this, [this] { ButtonStartClick(); });
  connect(BuTrainSet, &QPushButton::clicked, this, [this] { BuTrainSetClick(0); });
  connect(BuTexRnd, &QPushButton::clicked, this, [this] { BuTexRndClick(); });
  connect(BuTimeSave, &QPushButton::clicked, this, [this] { BuTimeSaveClick(BuTimeSave); });
  connect(BuCorrectBMP, &QPushButton::clicked, this, [this] { BuCorrectBMPClick(); });
  connect(ChBoMini, &QCheckBox::toggled, this, [this] { ChBoMiniClick(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TabShWczyta) TabShWczytaShow();
    if (PageControl1->currentWidget() == TabShTrains) TabShTrainsEnter();
  });
  connect(PageControlSk, &QTabWidget::currentChanged, this, [this] {
    if (PageControlSk->currentWidget() == TabShSkScn) TabShSkScnShow();
  });
}

// Returns the vehicle names joined by "+" and, as a side effect, sets set->drivenVehicle, which
// FillTrainSetItem and ListBoxSkClick read later. Mode 0 returns the text in any case; other modes
// return it only if a vehicle was chosen. Mode 2 also demands a cab kind above 0, and mode 3 can
// return just the driven vehicle's name.
std::string TFMain::DrivableVehicles(SymTrainSet* set, int mode) {
  if (!set) return {};
  // Mode 2 passes over a set that came from another source than the listed scenery, unless the set
  // owns its source. This return comes before the reset, so drivenVehicle keeps the value of an
  // earlier call.
  if (mode == 2 && !(set->flags & symflag::OwnsSource) && set->Source() != ListedScenery) return {};
  auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
  const bool passenger = ChBoPassenger->isChecked();
  set->drivenVehicle = nullptr;
  std::string text;
  bool chosen = false;
  for (SymItem* item = set->firstChild; item; item = item->Next()) {
    if (item->TypeId() != symtype::Dynamic || !item->IsActive() || item->Check() != 0) continue;
    auto& v = *static_cast<SymNodeDynamic*>(item);
    const int cab = CabKindOf(v.files.folder + "\\" + v.files.model);
    bool named = false;
    // Occupancy 2 to 4 marks a vehicle that can be the driven one. Once chosen is set, later
    // vehicles that match are listed like ordinary ones.
    if (v.occupancy >= 2 && v.occupancy <= 4 && !chosen && (mode != 2 || cab > 0)) {
      set->drivenVehicle = &v;
      // Mode 3 wants the passenger box and the occupancy to agree: 4 with the box ticked, 2 or 3
      // without it.
      if (mode == 3 && passenger == (v.occupancy == 4)) return v.Name();
      // In mode 2 a vehicle with another cab kind than 1 can still be the driven one, but it goes
      // into the text by its library entry and not by its own name.
      if (cab == 1 || mode != 2) {
        text += v.Name() + "+";
        named = true;
      }
      if (!passenger) chosen = true;
    }
    if (!named) text += (library ? library->VehicleEntryName(&v.files) : v.files.model) + "+";
  }
  // Drops the last separator. A driven vehicle "a" followed by one with the entry "b" builds
  // "a+b+" and ends as "a+b".
  if (!text.empty()) text.pop_back();
  return mode == 0 || chosen ? text : std::string();
}

void TFMain::FillTrainSetItem(QTreeWidgetItem* row, SymTrainSet* set, bool markChanged) {
  if (!row || !set) return;
  // The row keeps the set's address for SetOf, so the row must not be used after the set is
  // deleted.
  row->setData(0, Qt::UserRole, QVariant::fromValue<void*>(set));
  row->setText(0, T(TrainSetCaption(set->Name())));
  row->setText(1, T(set->track));
  // This must come before column 3: DrivableVehicles sets the drivenVehicle that LeadVehicleWord
  // is given there.
  row->setText(2, T(DrivableVehicles(set, 0)));
  row->setText(3, T(LeadVehicleWord(set->drivenVehicle)));
  if (row->treeWidget() == ListViewT) {
    row->setCheckState(0, set->IsActive() ? Qt::Checked : Qt::Unchecked);
    // The mark tells TabShWczytaShow that a set has changed, so the start list is rebuilt when its
    // tab is next opened.
    if (markChanged) ListViewT->setProperty("Tag", 1);
  }
}

void TFMain::FillTrainSetList(QTreeWidget* list) {
  if (list == ListViewT) {
    // The scenery view and the start list are filled together from one scenery. Both are cleared
    // before the test below, so without a loaded scenery they end up empty.
    ListViewT->clear();
    ListBoxSk->clear();
    if (!SceneryLoaded || !ListedScenery) return;
    auto addLine = [this](SymTrainSet* set, const std::string& text) {
      auto* line = new QListWidgetItem(T(StartListPrefix(TimetableName(*set)) + text), ListBoxSk);
      line->setData(Qt::UserRole, QVariant::fromValue<void*>(set));
    };
    if (SymList* sets = ListedScenery->List(symtype::TrainSet))
      for (int i = 0; i < sets->Count(); ++i) {
        // An entry that is not a SymTrainSet gives null and is passed over.
        auto* set = dynamic_cast<SymTrainSet*>(sets->ObjectAt(i));
        if (!set) continue;
        auto* row = new QTreeWidgetItem(ListViewT);
        FillTrainSetItem(row, set, false);
        if (set == EditedTrainSet) row->setSelected(true);
        // From user mode 2 up, the start list takes sets from the whole index with mode 1, which
        // asks for a fitting occupancy but no cab.
        if (ChosenUserMode() >= 2 && SceneryMode)
          if (std::string text = DrivableVehicles(set, 1); !text.empty()) addLine(set, text);
      }
    // Below user mode 2 the start list walks the scenery's own top-level items with the stricter
    // mode 2, and leaves out a set whose note begins with "-". This later call also decides the
    // drivenVehicle that stays in the set.
    if (ChosenUserMode() < 2)
      for (SymItem* item = ListedScenery->firstChild; item; item = item->Next()) {
        auto* set = dynamic_cast<SymTrainSet*>(item);
        if (!set) continue;
        std::string text = DrivableVehicles(set, 2);
        if (!text.empty() && set->note.rfind("-", 0) != 0) addLine(set, text);
      }
    // A scenery without a set to drive says so where the sets would be; the line is no choice,
    // but drawn as text (a line with no flags is drawn greyed, which on the window's colours
    // could not be read).
    if (ListBoxSk->count() == 0 && SceneryMode) {
      // The line holds no set pointer and cannot be selected, so ChosenTrainSet gives null for it
      // and ListBoxSkClick stops at its selection test.
      auto* line = new QListWidgetItem(T(MessageText("nosets")), ListBoxSk);
      line->setFlags(Qt::ItemIsEnabled);
      line->setToolTip(line->text());
    }
  } else if (list == ListViewM) {
    ListViewM->clear();
    if (!HelperScenery || !ProgramIni) return;
    // Stored sets are parsed with HelperScenery current, which keeps them apart from the listed
    // scenery. FreeStoredSets and MenuSkMaDelClick delete them under the same scenery.
    CurrentScenery = HelperScenery;
    // The parsed sets are kept between fills. After the store has changed, FreeStoredSets has to
    // empty this list or the old sets would be shown again.
    if (storedSets_.empty())
      for (const auto& [section, description] : StoredSets(*ProgramIni)) {
        SymItem* chain = ParseChain(StoredSetListText(section, ReadStoredSet(*ProgramIni, section)));
        if (auto* set = dynamic_cast<SymTrainSet*>(chain)) {
          // One section gives one set. Items parsed after it are cut off and freed, because
          // nothing else would hold them.
          if (SymItem* rest = set->UnlinkNext()) delete rest;
          storedSets_.push_back(set);
        } else {
          delete chain;
        }
      }
    for (SymTrainSet* set : storedSets_) {
      auto* row = new QTreeWidgetItem(ListViewM);
      FillTrainSetItem(row, set, false);
      if (set == EditedTrainSet) row->setSelected(true);
    }
    CurrentScenery = ListedScenery;
  }
  if (QAction* del = PopupMenuSkEd->findChild<QAction*>("MenuSkMaDel")) del->setVisible(!storedSets_.empty());
}

void TFMain::FreeStoredSets() {
  // The editor goes first if it shows a stored set, since its pictures name vehicles that are
  // about to be deleted.
  if (std::find(storedSets_.begin(), storedSets_.end(), EditedTrainSet) != storedSets_.end()) ClearTrainSetEditor();
  CurrentSceneryScope scope(HelperScenery, ListedScenery);
  for (SymTrainSet* set : storedSets_) delete set;
  storedSets_.clear();
  // The rows still point at the deleted sets. Clearing them also makes the next ShowTrainSets
  // refill the view even without force.
  ListViewM->clear();
}

// Opens one of the two pages and fills its list if that is empty or force is set. The set in the
// editor is put away even when the list stays as it is.
void TFMain::ShowTrainSets(bool sceneryPage, bool force) {
  PageControlSk->setCurrentWidget(sceneryPage ? TabShSkScn : TabShSkMag);
  // The strip goes with the set it showed: its pictures must not outlive their vehicles.
  ClearTrainSetEditor();
  EditedTrainSet = nullptr;
  QTreeWidget* list = sceneryPage ? ListViewT : ListViewM;
  if (list->topLevelItemCount() > 0 && !force) return;
  FillTrainSetList(list);
  // The scenery tab is visible just while it has rows, whichever of the two lists was filled.
  PageControlSk->setTabVisible(0, ListViewT->topLevelItemCount() > 0);
}

void TFMain::FillTrainSetStoreMenu() {
  // The old value is kept and put back, so a caller that had already set ControlsUpdating does not
  // lose it.
  const bool updating = ControlsUpdating;
  ControlsUpdating = true;
  // actions() returns a list of its own, so removing actions inside the loop does not disturb it.
  // deleteLater puts the deletion off until control is back in the event loop.
  for (QAction* a : PopupMenuSk->actions())
    if (a->property("Tag").toInt() == 0) {
      PopupMenuSk->removeAction(a);
      a->deleteLater();
    }
  if (ProgramIni)
    for (const auto& [section, description] : StoredSets(*ProgramIni)) {
      QAction* a = PopupMenuSk->addAction(T(MessageText("repl") + " " + description));
      a->setProperty("Tag", 0);
      a->setToolTip(T(section));
      // Hint holds the section name. MenuSkClick reads the stored set by it, and MenuSkMaDelClick
      // finds the action to remove by it.
      a->setProperty("Hint", QString::fromLatin1(section.c_str()));
      connect(a, &QAction::triggered, this, [this, a] { MenuSkClick(a); });
    }
  ControlsUpdating = updating;
}

void TFMain::StoreTrainSet(SymTrainSet* set, const std::string& description) {
  if (!set || !ProgramIni) return;
  // A stored set names its vehicles' folders as the simulator's files do.
  const VehicleFoldersUpperCase upperCaseFolders;
  // An empty result means that the store could not be written. The menu and lists then stay as
  // they were.
  if (StoreVehicleLines(*ProgramIni, StoredVehicleLines(*set), description).empty()) {
    plat::ShowMessage(MessageText("setsave") + " " + ProgramIni->LastError(), "Varnolet",
                      plat::AskIcon::Error);
    return;
  }
  FillTrainSetStoreMenu();
  // Dropping the parsed sets makes the forced fill below read the store again, with the new set in
  // it.
  FreeStoredSets();
  ShowTrainSets(false, true);
}

// A code of 0 or more does nothing. Code -2 clears the choice; -1 also opens the store page, so a
// caller that wants the scenery page must call ShowTrainSets afterwards.
void TFMain::ResetTrainSetChoice(int code) {
  if (code >= 0) return;
  RichEditMisja->clear();
  // Tag is the row whose text is on show. With -1 no row matches, so the next click builds the
  // text anew.
  ListBoxSk->setProperty("Tag", -1);
  ListBoxSk->clearSelection();
  ListBoxSk->setCurrentRow(-1);
  ListBoxSk->setToolTip(QString());
  ButtonStart->setEnabled(false);
  popupSkAuto_ = false;
  ImageTrain->setPixmap(QPixmap());
  ImageTrain->resize(0, ImageTrain->height());
  if (code == -1) ShowTrainSets(false, false);
}

void TFMain::ForceTempFile(bool on) {
  CheckBoxTemp->setEnabled(!on);
  // Switching off unlocks the box but leaves its tick as it is.
  if (on) CheckBoxTemp->setChecked(true);
}

SymTrainSet* TFMain::ChosenTrainSet() const {
  QListWidgetItem* line = ListBoxSk->currentItem();
  // A list can have a current line that is not selected, for example after clearSelection, so both
  // are asked for.
  return line && line->isSelected() ? SetOf(line->data(Qt::UserRole)) : nullptr;
}

void TFMain::ShowLoadedTrainSets() {
  // FillTrainSetList leaves the lists empty until this is set, so it comes before the calls to
  // ShowTrainSets.
  SceneryLoaded = true;
  ForceTempFile(false);
  ResetTrainSetChoice(-2);
  if (!SceneryMode) return;
  if (ChosenUserMode() == 0) {
    ShowTrainSets(true, true);
    // In user mode 0 the vehicle replacement runs by itself if its button is on offer. isHidden
    // asks about the button's own state, so a closed parent tab does not count.
    if (!BuTrainSet->isHidden()) BuTrainSetClick(0);
  }
  ShowTrainSets(true, true);
  // A single set is chosen without a click. The pointer test keeps out the line that says there
  // are no sets.
  if (ListBoxSk->count() == 1 && SetOf(ListBoxSk->item(0)->data(Qt::UserRole))) {
    ListBoxSk->setCurrentRow(0);
    ListBoxSkClick();
  }
}

void TFMain::ListBoxSkClick() {
  const int index = ListBoxSk->currentRow();
  if (index < 0 || !ListBoxSk->item(index)->isSelected()) {
    ImageTrain->setPixmap(QPixmap());
    return;
  }
  ListBoxSk->setToolTip(ListBoxSk->item(index)->text());
  popupSkAuto_ = SceneryMode;
  BuTexRnd->setEnabled(SceneryMode);
  // Start is offered only when the scenery's vehicles were all found; otherwise the button keeps
  // its state.
  if (ListedScenery && ListedScenery->vehiclesFound) {
    ButtonStart->setVisible(SceneryMode);
    ButtonStart->setEnabled(SceneryMode);
  }
  // A second click on the same row just brings its timetable back. A Tag that was never set reads
  // as 0 and would match the first row, so ResetTrainSetChoice has to run before the first choice.
  if (ListBoxSk->property("Tag").toInt() == index) {
    TimeTableShow();
    return;
  }
  ListBoxSk->setProperty("Tag", index);
  if (ListedScenery && !ListedScenery->vehiclesFound) {
    std::string missing = MessageText("missed");
    if (SymList* files = ListedScenery->List(2))
      for (int i = 0; i < files->Count(); ++i) missing += "\n" + files->TextAt(i);
    RichEDescr->setPlainText(T(missing));
    RichEDescr->moveCursor(QTextCursor::Start);
  }
  SymTrainSet* set = SetOf(ListBoxSk->item(index)->data(Qt::UserRole));
  if (!set) return;
  std::string mission;
  auto line = [&mission](const std::string& text) { mission += (mission.empty() ? "" : "\n") + text; };
  MeRozklad->setVisible(false);

  // The train's name and its timetable.
  const std::string name = TimetableName(*set);
  // A number here has at most nine digits and no leading zero, except "0" itself. "4312" gets its
  // train line only if scenery\4312.TXT exists, while "0123" does not count as a number and gets
  // the line without a file.
  bool number = !name.empty() && name.size() < 10 &&
                name.find_first_not_of("0123456789") == std::string::npos && (name == "0" || name[0] != '0');
  const std::string timetable = "scenery\\" + name + ".TXT";
  const bool hasTimetable = !name.empty() && plat::Root().Exists(timetable);
  if (name != "none" && name != "rozklad" && (!number || hasTimetable)) {
    line(MessageText("train") + " " + name);
    MeRozklad->clear();
    std::string text;
    auto file = plat::Root().Resolve(timetable);
    // If the file cannot be resolved or read, the memo stays empty and hidden, and TimeTableShow
    // will not bring it up. The train line is written all the same.
    if (hasTimetable && file && plat::ReadWholeFile(*file, text, nullptr, 4u << 20)) {
      QStringList rows;
      for (const std::string& row : plat::IniFile::SplitLines(text)) rows << T("     " + row);
      while (!rows.isEmpty() && rows.back().trimmed().isEmpty()) rows.removeLast();
      MeRozklad->setPlainText(rows.join('\n'));
      MeRozklad->raise();
      MeRozklad->setVisible(true);
    }
  } else {
    MeRozklad->clear();
  }

  // The driven vehicle and the train's picture.
  auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
  // drivenVehicle was set by the last DrivableVehicles call for this set, normally while the lists
  // were filled.
  if (SymNodeDynamic* driven = set->drivenVehicle) {
    const std::string key = driven->files.folder + "\\" + driven->files.model;
    const int cab = CabKindOf(key);
    if (cab >= 2) {
      line(MessageText("pass") + " " +
           (library ? library->VehicleTypeOf(driven->files.model) : driven->files.model) + " (" +
           driven->Name() + ").");
    } else if (set->Owner() == ListedScenery && set->note.rfind("-", 0) != 0) {
      std::string type = library ? library->VehicleEntry(&driven->files) : std::string();
      // Cuts the entry at its first comma and then at its first hyphen: "AB-12,3" becomes "AB-12"
      // and then "AB". An entry with neither stays whole.
      type = type.substr(0, type.find(','));
      type = type.substr(0, type.find('-'));
      line(MessageText("drive") + " " +
           (type.empty() ? driven->Name() : type + " (" + driven->Name() + ")") + ".");
    } else {
      line(MessageText("ai"));
    }
    // The picture maker is tied to one library. It is kept from click to click and made anew when
    // the library has changed.
    if (!minis_ || minisLibrary_ != library) {
      delete minis_;
      minis_ = new MiniPictures(library);
      minisLibrary_ = library;
    }
    QImage strip;
    ForEachVehicle(set, [&](SymNodeDynamic& v) {
      // The vehicles are drawn into one strip in the order of the set, so the picture shows the
      // train as it is coupled.
      minis_->DrawThumbnail(v.files, strip, v.offset == -1, ChBoMini->isChecked(), true);
    });
    ImageTrain->setPixmap(QPixmap::fromImage(strip));
    ImageTrain->resize(strip.isNull() ? 0 : strip.width(), strip.isNull() ? 0 : strip.height());
    ImageTrain->setCursor(strip.width() > ScrollBox1->viewport()->width() ? Qt::SplitHCursor
                                                                           : Qt::ArrowCursor);
  } else {
    line(MessageText("bad"));
  }
  // The leading "-" is a mark and not part of the text: "-abc" is shown as "abc".
  const std::string note = set->note.rfind("-", 0) == 0 ? set->note.substr(1) : set->note;
  line(note.empty() ? MessageText("nodesc") : note);
  if (ChosenUserMode() >= 2) {
    line("\n" + MessageText("start") + " " + set->track + " (" + plat::FormatFloat("0.#", set->offset) +
         "m)");
    line(MessageText("vstart") + " " + plat::FormatFloat("0.##", set->velocity) + "km/h");
  }
  RichEditMisja->setPlainText(T(mission));
  RichEditMisja->moveCursor(QTextCursor::Start);
  ChBoPassenger->setVisible(true);
}

void TFMain::TimeTableShow() {
  // An empty memo means the set has no timetable to show. isHidden gives the memo's own state even
  // when the window around it is not visible.
  if (!MeRozklad->toPlainText().isEmpty() && MeRozklad->isHidden()) MeRozklad->setVisible(true);
}

void TFMain::TimeTableHide() { MeRozklad->setVisible(false); }

// The train-set tab and its scenery page ask for nothing when they show: their lists are filled
// when the scenery is chosen and when a command changes its sets.
void TFMain::TabShTrainsEnter() {}
void TFMain::TabShSkScnShow() {}

void TFMain::TabShWczytaShow() {
  if (ListViewT->property("Tag").toInt() == 0) return;
  // The choice is cleared before the refill deletes the lines it refers to. The mark is taken off
  // at the end, so later visits do no work until another change.
  ResetTrainSetChoice(-2);
  ShowTrainSets(true, true);
  ListViewT->setProperty("Tag", 0);
}

// Finds the set by its address, as its row and text may have changed. Callers run
// ResetTrainSetChoice first, or ListBoxSkClick could take the row for the one already shown. A set
// no longer in the list leaves nothing chosen.
void TFMain::ChooseTrainSetAgain(SymTrainSet* set, const std::string& noteKey) {
  if (!set) return;
  for (int i = 0; i < ListBoxSk->count(); ++i)
    if (SetOf(ListBoxSk->item(i)->data(Qt::UserRole)) == set) {
      ListBoxSk->setCurrentRow(i);
      // ListBoxSkClick turns away a row that is current but not selected.
      ListBoxSk->item(i)->setSelected(true);
      ListBoxSkClick();
      // The vehicle names of the row may have changed with the command: say why.
      const QString note = T(MessageText(noteKey));
      if (!note.isEmpty()) RichEditMisja->setPlainText(note + "\n" + RichEditMisja->toPlainText());
      RichEditMisja->moveCursor(QTextCursor::Start);
      return;
    }
}

// Tag 1 opens the replacement table for editing; tag 0 replaces the vehicles of the listed
// scenery. Other tags do nothing.
void TFMain::BuTrainSetClick(int tag) {
  auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
  // The table in VARNOLET.INI is what the dialog edits; the library applies its copy.
  auto readTable = [library] {
    if (library && ProgramIni) replace::ReadTable(*ProgramIni, library->replacements);
  };
  auto dialog = [this]() -> TFReplace& {
    // The constructor is relied on to set FReplace, which is dereferenced just below.
    if (!FReplace) new TFReplace(this);
    FReplace->hide();
    return *FReplace;
  };
  if (tag == 1) {
    readTable();
    std::vector<std::string> names;
    for (int i = 0; library && i < library->replacements.Count(); ++i)
      names.push_back(library->replacements.TextAt(i));
    TFReplace& d = dialog();
    d.FillChoices(true, &names);
    if (ShowReplaceDialog) ShowReplaceDialog(d);
    // The dialog's edits are in the INI file, so the library's copy is read again to take them
    // over.
    readTable();
    return;
  }
  if (tag != 0 || !ListedScenery) return;
  // Taken before the lists are rebuilt, because their lines go then. ChooseTrainSetAgain looks for
  // this address afterwards.
  SymTrainSet* chosen = ChosenTrainSet();
  // The next click on the scenery's row loads it anew from its file; the row stays its own.
  ListBoxSc->setProperty("Tag", -1);
  readTable();
  if (ReplaceVehiclesHook) ReplaceVehiclesHook(*ListedScenery);
  // Vehicles still missing get one round of the dialog and a second try with the new table. If
  // some are missing even then, the replace button stays visible so the command can be repeated.
  if (!ListedScenery->vehiclesFound) {
    std::vector<std::string> missing;
    if (SymList* files = ListedScenery->List(2))
      for (int i = 0; i < files->Count(); ++i) missing.push_back(files->TextAt(i));
    TFReplace& d = dialog();
    d.FillChoices(false, &missing);
    if (ShowReplaceDialog) ShowReplaceDialog(d);
    readTable();
    if (ReplaceVehiclesHook) ReplaceVehiclesHook(*ListedScenery);
  }
  ShowTrainSets(true, true);
  ForceTempFile(true);
  const bool complete = ListedScenery->vehiclesFound != 0;
  BuTexRnd->setEnabled(complete);
  ButtonStart->setVisible(complete);
  BuTrainSet->setVisible(!complete);
  if (complete) RichEDescr->setPlainText(T(ListedScenery->description).replace("\r\n", "\n"));
  // This clears the choice and disables Start. The next call enables it again through
  // ListBoxSkClick, if the set is still listed and the vehicles were found.
  ResetTrainSetChoice(-2);
  ChooseTrainSetAgain(chosen, "fixed");
}

void TFMain::BuTexRndClick() {
  if (!SceneryMode || !ListedScenery) return;
  SymTrainSet* chosen = ChosenTrainSet();
  // The next click on the scenery's row loads it anew from its file; the row stays its own.
  ListBoxSc->setProperty("Tag", -1);
  if (MatchVehiclesHook) MatchVehiclesHook(*ListedScenery);
  ShowTrainSets(true, true);
  // The reset comes after the refill and before the new choice: it sets Tag to -1, so the same row
  // is drawn again with its new vehicles.
  ResetTrainSetChoice(-2);
  ForceTempFile(true);
  ChooseTrainSetAgain(chosen, "texrnd");
}

void TFMain::MenuSkClick(QObject* item) {
  SymTrainSet* set = ChosenTrainSet();
  if (!set || !item) return;
  // The next click on the scenery's row loads it anew from its file; the row stays its own.
  ListBoxSc->setProperty("Tag", -1);
  ForceTempFile(true);
  std::string text;
  // An action with tag 0 is a stored set, read by the section name in its Hint. Any other tag
  // reads the clipboard.
  if (item->property("Tag").toInt() != 0) {
    text = ReadClipboard ? ReadClipboard() : std::string();
  } else if (ProgramIni) {
    text = StoredSetReplaceText(ReadStoredSet(*ProgramIni, item->property("Hint").toString().toStdString()));
  }
  // The text is parsed first: one that yields no vehicles leaves the set as it was.
  auto* buffer = new SymBuffer(nullptr, std::string_view(text));
  buffer->Load(true);
  SymPack* from = buffer;
  // The text may be a whole set block or bare vehicles. With a block as the first item the
  // vehicles are taken from inside it, otherwise from the buffer itself.
  if (auto* parsed = dynamic_cast<SymTrainSet*>(buffer->firstChild)) from = parsed;
  bool vehicles = false;
  for (SymItem* c = from->firstChild; c; c = c->Next())
    vehicles = vehicles || c->TypeId() == symtype::Dynamic;
  if (!vehicles) {
    delete buffer;
    return;
  }
  // The vehicles must move over before buffer->Clear() below, which would otherwise take them
  // along with the rest.
  set->TakeChildrenFrom(*from);
  {
    // The text's own set block (and whatever else it held) is no set of the scenery: it leaves
    // the scenery's index at once, so the lists show only the sets the scenery holds.
    CurrentSceneryScope scope(ListedScenery, ListedScenery);
    buffer->Clear();
  }
  // The vehicles read their text from the buffer: it lives as long as the window.
  replacementTexts_.emplace_back(buffer);
  // Code -1 opens the store page, and the next call returns to the scenery page with fresh rows.
  // The set is not chosen again afterwards.
  ResetTrainSetChoice(-1);
  ShowTrainSets(true, true);
}

void TFMain::MenuSkAClick() {
  QListWidgetItem* line = ListBoxSk->currentItem();
  // A chosen set implies a current line, so line is not null here. Its text, with the prefix of
  // the start list, becomes the description.
  if (SymTrainSet* set = ChosenTrainSet()) StoreTrainSet(set, plat::Cp1250FromQString(line->text()));
}

void TFMain::MenuSkMaAddClick() {
  QTreeWidgetItem* row = ListViewT->currentItem();
  if (row && row->isSelected())
    StoreTrainSet(SetOf(row->data(0, Qt::UserRole)), plat::Cp1250FromQString(row->text(2)));
}

void TFMain::MenuSkMaDelClick() {
  QTreeWidgetItem* row = ListViewM->currentItem();
  if (!row || !row->isSelected() || !ProgramIni) return;
  SymTrainSet* set = SetOf(row->data(0, Qt::UserRole));
  // A stored set carries its section name in track. The upper-case form is used both to erase the
  // section and to find the menu action.
  const std::string section = plat::UpperCase1250(set ? set->track : std::string());
  if (!ProgramIni->EraseSection(section)) {
    // The set stays in the file, so it stays in the list as well.
    plat::ShowMessage(MessageText("setdel") + " " + ProgramIni->LastError(), "Varnolet",
                      plat::AskIcon::Error);
    return;
  }
  // The set shown in the train-set editor goes from it first: its pictures name the set's vehicles.
  if (set && set == EditedTrainSet) ClearTrainSetEditor();
  // The editor's row pointer is dropped before the row is deleted below, or it would point at
  // freed memory.
  if (row == EditedTrainSetItem) EditedTrainSetItem = nullptr;
  {
    CurrentSceneryScope scope(HelperScenery, ListedScenery);
    // The set leaves the kept list before it is deleted, so a later fill or FreeStoredSets does
    // not meet it again.
    storedSets_.erase(std::remove(storedSets_.begin(), storedSets_.end(), set), storedSets_.end());
    delete set;
  }
  delete row;
  for (QAction* a : PopupMenuSk->actions())
    if (a->property("Tag").toInt() == 0 && a->property("Hint").toString().toStdString() == section) {
      PopupMenuSk->removeAction(a);
      a->deleteLater();
      break;
    }
}

void TFMain::MenuSkEdCopyClick(int tag) {
  SymTrainSet* set = nullptr;
  if (tag == -1) {
    QTreeWidget* list = PageControlSk->currentWidget() == TabShSkScn ? ListViewT : ListViewM;
    if (QTreeWidgetItem* row = list->currentItem(); row && row->isSelected())
      set = SetOf(row->data(0, Qt::UserRole));
  } else if (tag == 2) {
    set = ChosenTrainSet();
  }
  const VehicleFoldersUpperCase upperCaseFolders;
  if (set && WriteClipboard) WriteClipboard(TrainSetClipboardText(*set));
}

// Adding to the store belongs to the scenery page and deleting to the store page. Each command is
// enabled only with a row selected in its own view.
void TFMain::PopupMenuSkEdPopup() {
  const bool scenery = PageControlSk->currentWidget() == TabShSkScn;
  for (const char* name : {"MenuSkMaAdd"})
    if (QAction* a = PopupMenuSkEd->findChild<QAction*>(name)) {
      a->setVisible(scenery);
      a->setEnabled(!ListViewT->selectedItems().isEmpty());
    }
  if (QAction* a = PopupMenuSkEd->findChild<QAction*>("MenuSkMaDel")) {
    a->setVisible(!scenery);
    a->setEnabled(!ListViewM->selectedItems().isEmpty());
  }
}

void TFMain::BuTimeSaveClick(QObject* sender) {
  if (!ListedScenery) return;
  std::error_code ec;
  // The folder has to exist before the time file is written into it.
  plat::MakeFolders(plat::Root().ResolveUser(SceneryDataFolder), ec);
  // Each button saves the time of its own tab.
  QLineEdit* edit = sender == BuTimeSave2 && MaEdTime2 ? MaEdTime2 : MaEdTime;
  const std::string time = TimeFileWord(plat::Cp1250FromQString(edit->text()));
  std::string error;
  // The time file holds the sets, the free vehicles and the scenery's time and weather.
  if (!ListedScenery->WriteFiltered(SceneryDataFolder + "\\time" + time + ".sct", nullptr, 0x100, &error))
    plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
}

void TFMain::ChBoMiniClick() {
  // Ticked gives heights of 76 and 82, unticked 46 and 52, for the launcher's strip and the
  // editor's.
  const int t = ChBoMini->isChecked() ? 30 : 0;
  // An unset property reads as 0 and would look like the unticked state. The isValid test lets the
  // first call through in either case.
  if (ScrollBox1->property("Tag").isValid() && ScrollBox1->property("Tag").toInt() == t) return;
  ScrollBox1->setProperty("Tag", t);
  ScrollBox1->setFixedHeight(t + 46);
  // Without this ListBoxSkClick would take the row as already shown and leave the picture at its
  // old size.
  ListBoxSk->setProperty("Tag", -1);
  if (ChosenTrainSet()) ListBoxSkClick();
  if (ScrollBoxSk) ScrollBoxSk->setFixedHeight(t + 52);
  if (EditedTrainSet) LoadTrainSetIntoEditor(EditedTrainSet, -1);
}

void TFMain::BuCorrectBMPClick() {
  std::string error;
  const int repaired = RepairMiniBitmaps(&error);
  // A negative result is a failure and leaves the button usable for another try. 0 means nothing
  // needed repair, and a higher number is the count shown in the caption.
  if (repaired < 0) {
    plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  ShowStatusCaption(BuCorrectBMP, repaired == 0 ? T(MessageText("miniok"))
                                                : T(MessageText("mini") + " " + std::to_string(repaired)));
  PaCorrectBMP->setEnabled(false);
}
