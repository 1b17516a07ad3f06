// The owned-stock tab "Tabor posiadany": the models of the vehicle library, the picture of the
// chosen one and its physics file section by section; the texture sub-tabs live in
// Fmaintextures.cpp. The sorting handlers serve the vehicle data tab too.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "launcher/Fmain.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "shell/Formbuild.h"
#include "shell/Globals.h"
#include "stock/Dynamics.h"
#include "stock/Stocklist.h"
#include "stock/Symdynam.h"
#include "stock/Thumbnails.h"

namespace fs = std::filesystem;
using launcher_form::Named;
using launcher_form::S;
using launcher_form::T;

namespace {

// ButtonTaborClick stores the row's sequence number under this role in column 0 and RowOf reads it
// back from there, so the role and the column must stay the same in both places.
constexpr int kSequenceRole = Qt::UserRole;

// Makes a read-only list that selects whole rows, one at a time. The tag is the starting sort
// order, kept in the widget's "Tag" property, where the sorting handlers read and replace it; each
// list thus carries its own order and needs no field in the form.
QTreeWidget* ReportList(QWidget* parent, const char* name,
                        std::initializer_list<std::pair<std::string_view, int>> columns, int tag) {
  auto* view = Named(new QTreeWidget(parent), name);
  view->setRootIsDecorated(false);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The columns have to exist before the loop below sets their widths, as a width given to a
  // missing column is lost.
  view->setColumnCount(static_cast<int>(columns.size()));
  QStringList labels;
  int i = 0;
  for (const auto& [caption, width] : columns) {
    labels << T(caption);
    view->setColumnWidth(i++, width);
  }
  view->setHeaderLabels(labels);
  // Clickable headers report sectionClicked, which drives the form's own sorting. Qt's built-in
  // sorting is not switched on, so the rows stay in the order in which they are inserted.
  view->header()->setSectionsClickable(true);
  view->setProperty("Tag", tag);
  return view;
}

// Turns a shown line back into the row it was made from, so that ListViewCompare can sort without
// keeping a second copy of the data.
StockRow RowOf(const QTreeWidgetItem* item) {
  StockRow row;
  row.caption = S(item->text(0));
  // The text of column c goes to items[c - 1]. Trimming then works from the end: the texts "A",
  // "", "x" give the items "" and "x", while "A", "x", "" give just "x", so an empty text in the
  // middle keeps its place.
  for (int c = 1; c < item->columnCount(); ++c) row.items.push_back(S(item->text(c)));
  // A row without a text in its last column has fewer sub-items, as the third column counts only
  // where a row has it.
  while (!row.items.empty() && row.items.back().empty()) row.items.pop_back();
  row.sequence = item->data(0, kSequenceRole).toInt();
  return row;
}

}  // namespace

// Gathers the list controls that exist at the moment of the call. A pointer that is still null is
// left out, so the caller can use every entry without testing it.
std::vector<QWidget*> TFMain::StockLanguageLists() const {
  std::vector<QWidget*> lists;
  for (QWidget* w : std::initializer_list<QWidget*>{ListViewTabor, ListViewDD, ComboBoxDD, LiBoSkInfo, LiBoSkType})
    if (w) lists.push_back(w);
  return lists;
}

// Creates the controls first and connects the signals last. A tab widget reports a change of page
// already when its first page is added, and with this order no handler runs while the controls it
// uses are still being made.
void TFMain::BuildStockTabs() {
  // "Tabor posiadany": the list on the left, the picture and the sub-tabs on the right.
  auto* dyn = new QHBoxLayout(TabShDyn);
  auto* left = new QVBoxLayout();
  ButtonTabor = Named(new QPushButton(T("Sprawdź posiadany tabor"_cp), TabShDyn), "ButtonTabor");
  ButtonTabor->setToolTip(T("Przeglądanie katalogu dynamic."_cp));
  left->addWidget(ButtonTabor);
  auto* flags = new QHBoxLayout();
  ChBoDumb = Named(new QCheckBox(T("Bez napędu"_cp), TabShDyn), "ChBoDumb");
  ChBoDumb->setToolTip(T("Zaznaczony - tylko pojazdy bez napędu (dumb), szary - bez znaczenia. Nieczynne: lista "
                         "pojazdów nie jest według tego wybierana."_cp));
  ChBoWrak = Named(new QCheckBox("Wrak", TabShDyn), "ChBoWrak");
  ChBoWrak->setToolTip(T("Zaznaczony - tylko wrak, szary - bez znaczenia. Nieczynne: lista pojazdów nie jest "
                         "według tego wybierana."_cp));
  for (QCheckBox* b : {ChBoDumb, ChBoWrak}) {
    b->setTristate(true);
    b->setCheckState(Qt::PartiallyChecked);
    b->setEnabled(false);
    flags->addWidget(b);
  }
  left->addLayout(flags);
  ListViewTabor = ReportList(TabShDyn, "ListViewTabor",
                             {{"Model - FIZ/MMD", 100}, {"Podkatalog w Dynamic", 150}, {"Typ", 52}}, 2);
  left->addWidget(ListViewTabor, 1);
  dyn->addLayout(left, 2);
  auto* right = new QVBoxLayout();
  auto* pictureRow = new QHBoxLayout();
  ImageTabor = Named(new QLabel(TabShDyn), "ImageTabor");
  ImageTabor->setAlignment(Qt::AlignCenter);
  ImageTabor->setMinimumHeight(64);
  pictureRow->addWidget(ImageTabor, 1);
  // Hidden at the start; ButtonTaborClick shows it when dynamic\tabor.txt exists after the list
  // has been filled.
  BuTexSpakuj = Named(new QPushButton(T("Spakuj"), TabShDyn), "BuTexSpakuj");
  BuTexSpakuj->setVisible(false);
  pictureRow->addWidget(BuTexSpakuj);
  right->addLayout(pictureRow);
  PaCoTabor = Named(new QTabWidget(TabShDyn), "PaCoTabor");
  // The page pointer is taken by reference, so each call fills the form's own field as well as
  // adding the tab. The order of the calls below is the order of the tabs.
  auto page = [this](QWidget*& tab, const char* name, std::string_view caption) {
    tab = Named(new QWidget(PaCoTabor), name);
    PaCoTabor->addTab(tab, T(caption));
  };
  page(TabShChk, "TabShChk", "Charakterystyka");
  page(TabShMmd, "TabShMmd", "Multimedia");
  page(TabShTex, "TabShTex", "Tekstury");
  page(TabShConn, "TabShConn", "Łączenia"_cp);
  page(TabShTools, "TabShTools", "Narzędzia"_cp);
  page(TabShTxt, "TabShTxt", "TEXTURES.TXT");
  right->addWidget(PaCoTabor, 1);
  dyn->addLayout(right, 3);

  // "Charakterystyka": a tab for each section header above the grid of its keys and values.
  auto* chk = new QVBoxLayout(TabShChk);
  TabCoChk = Named(new QTabBar(TabShChk), "TabCoChk");
  TabCoChk->setExpanding(false);
  TabCoChk->setUsesScrollButtons(true);
  // The tabs follow the order of PhysicsSectionHeaders, and TabCoChkChange uses the tab's index to
  // pick the header from the same list. A tab inserted or moved here alone would show the wrong
  // section.
  for (const std::string& header : PhysicsSectionHeaders()) TabCoChk->addTab(T(header));
  chk->addWidget(TabCoChk);
  // With both headers hidden, row 0 serves as the caption row; TabCoChkChange writes it again
  // together with the values.
  StGridChk = Named(new QTableWidget(1, 3, TabShChk), "StGridChk");
  StGridChk->horizontalHeader()->setVisible(false);
  StGridChk->verticalHeader()->setVisible(false);
  StGridChk->setEditTriggers(QAbstractItemView::NoEditTriggers);
  chk->addWidget(StGridChk, 1);
  auto* chkButtons = new QHBoxLayout();
  BuZNTK = Named(new QPushButton("ZNTK", TabShChk), "BuZNTK");
  BuPopraw = Named(new QPushButton("Popraw", TabShChk), "BuPopraw");
  for (QPushButton* b : {BuZNTK, BuPopraw}) {
    b->setEnabled(false);
    chkButtons->addWidget(b);
  }
  chkButtons->addStretch(1);
  chk->addLayout(chkButtons);
  // Tag 0 means that the physics file of the chosen model is still to be read, 1 that TabShChkShow
  // has dealt with it. Choosing another model sets it back to 0.
  TabShChk->setProperty("Tag", 0);

  BuildTextureTabs();
  BuildVehicleDataTab();

  // The button passes itself as the sender, which is what asks for a new scan of the library;
  // TabShDynShow passes null and gets a refill without one.
  connect(ButtonTabor, &QPushButton::clicked, this, [this] { ButtonTaborClick(ButtonTabor); });
  connect(ListViewTabor->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { ListViewColumnClick(ListViewTabor, column); });
  connect(ListViewTabor, &QTreeWidget::itemSelectionChanged, this,
          [this] { ListViewTaborSelectItem(ListViewTabor); });
  connect(TabCoChk, &QTabBar::currentChanged, this, [this] { TabCoChkChange(); });
  // The physics file is read when its page comes to the front, so walking through the list with
  // another page open does not load a file for each model.
  connect(PaCoTabor, &QTabWidget::currentChanged, this, [this] {
    if (PaCoTabor->currentWidget() == TabShChk) TabShChkShow();
    if (PaCoTabor->currentWidget() == TabShTools) TabShToolsShow();
  });
  // While ControlsUpdating is set, a change of page does not start the refilling of the lists.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (ControlsUpdating) return;
    if (PageControl1->currentWidget() == TabShDyn) TabShDynShow();
    if (PageControl1->currentWidget() == TabShDD) TabShDDShow();
  });
  PaCoTabor->setCurrentWidget(TabShTex);
}

// Runs each time the tab is opened. The old tabor.txt is removed before the list is filled,
// because ButtonTaborClick ends by testing for that file to decide whether BuTexSpakuj is visible.
void TFMain::TabShDynShow() {
  if (auto taborFile = plat::Root().Resolve("dynamic\\tabor.txt")) {
    std::error_code ec;
    if (fs::is_regular_file(*taborFile, ec)) plat::RemoveInsideRoot(*taborFile, ec);
  }
  ButtonTaborClick(nullptr);
  PaCoTabor->setCurrentWidget(TabShTex);
}

void TFMain::ButtonTaborClick(QObject* sender) {
  // Without a library of this type the pointer is null: there is no scan, the models stay empty
  // and the list is cleared.
  auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
  // A scan that could not write the index or the lists is told, file by file, with the reasons;
  // the list then shows what the scan could keep.
  if (library && sender == ButtonTabor && (!library->Rescan() || !library->ScanErrors().empty())) {
    std::string text = MessageText("indexsave");
    for (const std::string& e : library->ScanErrors()) text += "\n" + e;
    plat::ShowMessage(text, "Varnolet", plat::AskIcon::Error);
  }
  std::vector<std::string> models;
  if (library) library->ReloadModels(models);
  std::vector<StockRow> rows = StockRowsOfModels(models);
  // The order comes from the list's own tag, so a column chosen by the user still rules after a
  // refill.
  SortStockRows(rows, ListViewTabor->property("Tag").toInt());
  {
    // Clearing the list drops the selection; with the signals blocked this does not call
    // ListViewTaborSelectItem in the middle of the filling. The repainting is held back until all
    // the items are in.
    const QSignalBlocker quiet(ListViewTabor);
    ListViewTabor->setUpdatesEnabled(false);
    ListViewTabor->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(rows.size()));
    for (const StockRow& row : rows) {
      auto* item = new QTreeWidgetItem();
      item->setText(0, T(row.caption));
      // A row may come without sub-items, so the first one is read only after the test; such a row
      // shows an empty folder.
      item->setText(1, T(row.items.empty() ? std::string() : row.items[0]));
      item->setData(0, kSequenceRole, row.sequence);
      items << item;
    }
    ListViewTabor->addTopLevelItems(items);
    ListViewTabor->setUpdatesEnabled(true);
  }
  BuTexSpakuj->setVisible(plat::Root().Exists("dynamic\\tabor.txt"));
}

void TFMain::ListViewColumnClick(QTreeWidget* view, int column) {
  // The new tag must be stored before ListViewCompare runs, since that method takes the order from
  // the property and not from an argument.
  view->setProperty("Tag", NextSortTag(view->property("Tag").toInt(), column));
  ListViewCompare(view);
}

// Sorts by taking the items out, ordering them beside rows rebuilt from their texts, and putting
// the same items back. The items are not recreated, so their data and the pointer to the current
// one stay valid.
void TFMain::ListViewCompare(QTreeWidget* view) {
  const int tag = view->property("Tag").toInt();
  QTreeWidgetItem* current = view->currentItem();
  std::vector<std::pair<StockRow, QTreeWidgetItem*>> rows;
  {
    const QSignalBlocker quiet(view);
    // A taken item no longer belongs to the view. The vector holds the only list of them until the
    // loop below returns each one, so leaving the method in between would lose them.
    while (view->topLevelItemCount() > 0) {
      QTreeWidgetItem* item = view->takeTopLevelItem(0);
      rows.emplace_back(RowOf(item), item);
    }
    // The sort is stable: rows that compare as equal under this tag keep the order they had on the
    // screen.
    std::stable_sort(rows.begin(), rows.end(), [tag](const auto& a, const auto& b) {
      return CompareStockRows(a.first, b.first, tag) < 0;
    });
    for (auto& r : rows) view->addTopLevelItem(r.second);
    // Taking the items out loses the current one, so it is set again here, still with the signals
    // blocked: a sort does not reload the picture or the textures.
    if (current) {
      view->setCurrentItem(current);
      current->setSelected(true);
    }
  }
  if (current) view->scrollToItem(current);
}

void TFMain::ListViewTaborSelectItem(QTreeWidget* view) {
  QTreeWidgetItem* item = view->currentItem();
  // The signal also comes when a selection is removed, and then the current item may exist without
  // being selected.
  if (!item || !item->isSelected()) return;
  const bool stock = view == ListViewTabor;
  const std::string model = S(item->text(0));
  // The second column of ListViewTabor is already relative to dynamic; any other list gives a
  // folder below PKP, so "abc" becomes "PKP\abc".
  const std::string folder = (stock ? std::string() : std::string("PKP\\")) + S(item->text(1));
  // 1. The picture.
  auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
  // The picture maker is built for one library and kept between selections. When the current
  // library is another object, the old maker is deleted and a new one made.
  if (!minis_ || minisLibrary_ != library) {
    delete minis_;
    minis_ = new MiniPictures(library);
    minisLibrary_ = library;
  }
  SymDynamic files;
  files.folder = plat::UpperCase1250(folder);
  files.model = model;
  QImage picture;
  minis_->DrawThumbnail(files, picture, false, true, false);
  QLabel* target = stock ? ImageTabor : ImDynamic;
  if (target) target->setPixmap(QPixmap::fromImage(picture));
  if (!stock) return;
  // 2. The folder's description list, the physics file, the texture tab.
  if (folder != CurrentVehicleFolder) {
    // Done once per folder: moving to another model of the same folder keeps the size limit typed
    // by the user and skips the check.
    CurrentVehicleFolder = folder;
    EdTexMin->setText("384");
    BuTexCheckClick();
  }
  // Another model makes the shown physics data stale. It is read at once if its page is visible,
  // otherwise the zero tag leaves the reading to the next opening of the page.
  if (model != CurrentVehicleModel) {
    CurrentVehicleModel = model;
    TabShChk->setProperty("Tag", 0);
    if (PaCoTabor->currentWidget() == TabShChk) TabShChkShow();
  }
  TabSheTexShow();
}

void TFMain::TabShChkShow() {
  if (CurrentVehicleModel.empty() || TabShChk->property("Tag").toInt() != 0) return;
  // The helper scenery stands in as the current one while the file is found and read. Any new exit
  // added before the restoring line below would leave the whole program working on the helper.
  SymScenery* kept = CurrentScenery;
  CurrentScenery = HelperScenery;
  const std::string name =
      "dynamic\\" + CurrentVehicleFolder + "\\" + CurrentVehicleModel + "." + DefaultPhysicsExt;
  ShownPhysicsFile = dynamic_cast<SymChkFile*>(
      SymScenery::FindOrLoadFile(HelperScenery, nullptr, symtype::VehicleFile, false, name));
  if (ShownPhysicsFile) {
    // The file is read afresh: the user may have changed it since it was last shown.
    SymChkFile* fresh = ShownPhysicsFile;
    // The parameters are emptied before loading, so that nothing from the previous reading stays
    // among the new ones.
    fresh->param = SymChkParam();
    fresh->Load(true);
  }
  CurrentScenery = kept;
  // Set also when no file was found, so a missing file is not looked for again at each return to
  // the page.
  TabShChk->setProperty("Tag", 1);
  TabCoChkChange();
}

void TFMain::TabCoChkChange() {
  // Also called by the tab bar before any vehicle has been chosen, when there is no file yet; the
  // index is -1 when the bar has no tabs.
  if (!ShownPhysicsFile || TabCoChk->currentIndex() < 0) return;
  const std::vector<std::string>& headers = PhysicsSectionHeaders();
  const int index = TabCoChk->currentIndex();
  if (index >= static_cast<int>(headers.size())) return;
  SymParam* section = ShownPhysicsFile->FindSection(headers[index]);
  if (!section) return;
  const auto rows = PhysicsGridRows(*section);
  StGridChk->clearContents();
  // One row more than the pairs, for the captions: 5 pairs make 6 rows, and pair i goes to row i +
  // 1. The count is set before the cells are written, as a cell outside the grid is not stored.
  StGridChk->setRowCount(static_cast<int>(rows.size()) + 1);
  auto cell = [this](int column, int row, const std::string& text) {
    StGridChk->setItem(row, column, new QTableWidgetItem(T(text)));
  };
  cell(0, 0, MessageText("param"));
  cell(1, 0, MessageText("value"));
  cell(2, 0, MessageText("served"));
  for (size_t i = 0; i < rows.size(); ++i) {
    cell(0, static_cast<int>(i) + 1, rows[i].first);
    cell(1, static_cast<int>(i) + 1, rows[i].second);
  }
}
