// The pages "Struktura" and "Pliki wg typu" of the launcher: the loaded scenery's entries as a
// tree, its missing files and faulty entries, one entry as text and its text edit, the changed
// files and their saving; the scenery's files by kind with the texture preview. The work itself
// is in Structuretree; this file holds the controls and their handlers.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "launcher/Fmain.h"
#include "launcher/Namepane.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "scenery/Structuretree.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "shell/Formbuild.h"
#include "shell/Fpreview.h"
#include "shell/Globals.h"
#include "shell/Language.h"

namespace {

using launcher_form::Named;
using launcher_form::S;
using launcher_form::T;

// Scenery text as the pane shows it (line feeds alone) and back.
QString PaneText(const std::string& text1250) {
  // Only the CR of a CR LF pair is dropped, so "a\r\nb" becomes "a\nb"; a CR standing alone stays.
  std::string shown;
  shown.reserve(text1250.size());
  for (size_t i = 0; i < text1250.size(); ++i)
    if (!(text1250[i] == '\r' && i + 1 < text1250.size() && text1250[i + 1] == '\n')) shown += text1250[i];
  return T(shown);
}

// The way back for an edited text: each line feed gets its CR again, as the scenery's text is kept
// with CR LF.
std::string SceneryText(const QString& pane) {
  std::string text;
  for (char c : S(pane)) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// Appends through a cursor of its own, so runs of different colours can follow one another without
// moving the pane's cursor or selection.
void AddRun(QTextEdit* pane, const QString& text, const QColor& colour) {
  QTextCursor cursor(pane->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(colour);
  cursor.insertText(text, format);
}

// The first of the scenery's lists of files by kind ("Wczytane jako include ").
constexpr int kFirstFileKind = symtype::IncludeFile;
// A row of LiBoFileT is a list number less kFirstFileKind. The rows added in BuildFilesPage must
// therefore stand in the order of the symtype constants, or a row shows the files of another kind.
constexpr int kTextureRow = symtype::Texture - kFirstFileKind;

// The pointer is the one stored when the row was made and may have outlived its entry. Callers
// look it up in the scenery's list before they use it.
void* Pointer(const QListWidgetItem* row) { return row ? row->data(Qt::UserRole).value<void*>() : nullptr; }

}  // namespace

// The controls are made first, then the tree data and the watch, and the signals are connected
// last, so no handler runs on a page that is half built. Qt parents own the widgets; the members
// only point at them.
void TFMain::BuildStructurePage() {
  auto* page = new QHBoxLayout(TabShStru);
  PageControlStru = Named(new QTabWidget(TabShStru), "PageControlStru");
  page->addWidget(PageControlStru, 1);

  TabShDrzewo = Named(new QWidget(PageControlStru), "TabShDrzewo");
  PageControlStru->addTab(TabShDrzewo, T("Drzewo plików"_cp));
  auto* tree = new QVBoxLayout(TabShDrzewo);
  ChBoTree = Named(new QCheckBox(T("Nie pokazuj drzewa plików"_cp), TabShDrzewo), "ChBoTree");
  // The page starts with the tree hidden, so nothing is built until the user asks. The box and the
  // visibility set below must agree, because ChBoTreeClick runs only on a click.
  ChBoTree->setChecked(true);
  tree->addWidget(ChBoTree);
  LabelTree = Named(new QLabel(T("Uwaga! Drzewo się wczytuje bardzo wolno"_cp), TabShDrzewo), "LabelTree");
  tree->addWidget(LabelTree);
  TreeViewF = Named(new QTreeWidget(TabShDrzewo), "TreeViewF");
  TreeViewF->setHeaderHidden(true);
  // With equal heights Qt need not measure every row, which matters for a tree of many entries.
  TreeViewF->setUniformRowHeights(true);
  TreeViewF->setVisible(false);
  tree->addWidget(TreeViewF, 1);
  auto* includes = new QHBoxLayout();
  ButtonIncLoad = Named(new QPushButton(T("Wczytaj to include"_cp), TabShDrzewo), "ButtonIncLoad");
  ButtonIncLoad->setEnabled(false);
  SetGreyReason(ButtonIncLoad,
                "Najpierw wybierz w drzewie plik include, który nie jest jeszcze wczytany."_cp);
  includes->addWidget(ButtonIncLoad);
  BuEditForm = Named(new QPushButton(T("Formularz edycyjny"_cp), TabShDrzewo), "BuEditForm");
  includes->addWidget(BuEditForm);
  tree->addLayout(includes);
  Button1 = Named(new QPushButton(T("Wczytaj wszystkie include"_cp), TabShDrzewo), "Button1");
  tree->addWidget(Button1);
  Button2 = Named(new QPushButton(T("Wczytaj wszystkie include bez parametrów"_cp), TabShDrzewo), "Button2");
  tree->addWidget(Button2);
  SetGreyReason(Button1, "Pliki include tej scenerii są już wczytane; czynne znów po wybraniu scenerii."_cp);
  SetGreyReason(Button2, "Pliki include tej scenerii są już wczytane; czynne znów po wybraniu scenerii."_cp);

  TabShZapis = Named(new QWidget(PageControlStru), "TabShZapis");
  PageControlStru->addTab(TabShZapis, T("Zapis zmian"_cp));
  auto* saving = new QVBoxLayout(TabShZapis);
  ChLiBoFiles = Named(new QListWidget(TabShZapis), "ChLiBoFiles");
  saving->addWidget(ChLiBoFiles, 1);
  auto* saveRow = new QHBoxLayout();
  BuSaveRefresh = Named(new QPushButton(T("Odśwież listę"_cp), TabShZapis), "BuSaveRefresh");
  saveRow->addWidget(BuSaveRefresh);
  BuSaveOne = Named(new QPushButton(T("Zapisz wybrany plik"_cp), TabShZapis), "BuSaveOne");
  SetHint(BuSaveOne, "Poprzednia treść pliku zostaje w ponumerowanej kopii obok niego."_cp);
  saveRow->addWidget(BuSaveOne);
  saving->addLayout(saveRow);

  auto* right = new QVBoxLayout();
  auto* missingRow = new QHBoxLayout();
  missingRow->addWidget(Named(new QLabel(T("Brakujące pliki:"_cp), TabShStru), "LabelMissing"));
  LaMissingCount = Named(new QLabel(TabShStru), "LaMissingCount");
  missingRow->addWidget(LaMissingCount);
  missingRow->addStretch(1);
  right->addLayout(missingRow);
  RichEditE = Named(new QTextEdit(TabShStru), "RichEditE");
  RichEditE->setReadOnly(true);
  // Pasted text loses its formatting.
  RichEditE->setAcceptRichText(false);
  right->addWidget(RichEditE, 1);
  ListMissing = Named(NamePane::MakeList(TabShStru), "ListMissing");
  right->addWidget(ListMissing, 1);
  right->addWidget(Named(new QLabel(T("Błędne wpisy"_cp), TabShStru), "LabelErrors"));
  ListBox2 = Named(new QListWidget(TabShStru), "ListBox2");
  ListBox2->setUniformItemSizes(true);
  right->addWidget(ListBox2, 1);
  auto* where = new QHBoxLayout();
  where->addWidget(Named(new QLabel(T("Plik:"_cp), TabShStru), "LabelStruPlik"));
  LStruPlik = Named(new QLabel(TabShStru), "LStruPlik");
  where->addWidget(LStruPlik, 1);
  where->addWidget(Named(new QLabel(T("Linia:"_cp), TabShStru), "LabelStruLinia"));
  LStruLinia = Named(new QLabel(TabShStru), "LStruLinia");
  where->addWidget(LStruLinia);
  right->addLayout(where);
  auto* view = new QHBoxLayout();
  RaBStrTxt = Named(new QRadioButton(T("Tekstowo"_cp), TabShStru), "RaBStrTxt");
  RaBStrTxt->setChecked(true);
  view->addWidget(RaBStrTxt);
  RaBStrEdit = Named(new QRadioButton(T("Formularz"_cp), TabShStru), "RaBStrEdit");
  view->addWidget(RaBStrEdit);
  view->addStretch(1);
  BuEditText = Named(new QPushButton(T("Edytuj wpis"_cp), TabShStru), "BuEditText");
  BuEditText->setEnabled(false);
  SetGreyReason(BuEditText, "Najpierw wybierz w drzewie wpis bez wpisów podrzędnych."_cp);
  view->addWidget(BuEditText);
  right->addLayout(view);
  RichEText = Named(new QTextEdit(TabShStru), "RichEText");
  RichEText->setReadOnly(true);
  RichEText->setAcceptRichText(false);
  // One line of the scenery stays one line in the pane, however long it is.
  RichEText->setLineWrapMode(QTextEdit::NoWrap);
  right->addWidget(RichEText, 2);
  page->addLayout(right, 1);

  Structure = std::make_unique<launcher::StructureTree>();
  // The watch gets ForgetStructure as its callback, since the tree, the lists and ShownItem hold
  // pointers into the scenery's entries.
  StructureWatch = std::make_unique<SceneryWatch>([this] { ForgetStructure(); });

  connect(TreeViewF, &QTreeWidget::currentItemChanged, this, &TFMain::TreeViewFChange);
  connect(TreeViewF, &QTreeWidget::itemClicked, this, [this] { TreeViewFClick(); });
  // `clicked` is used and not `toggled`: it comes from the user alone, so a setChecked in the code
  // does not set off a handler.
  connect(ChBoTree, &QCheckBox::clicked, this, [this] { ChBoTreeClick(); });
  connect(ButtonIncLoad, &QPushButton::clicked, this, [this] { ButtonIncLoadClick(); });
  connect(BuEditForm, &QPushButton::clicked, this, [this] { BuEditItemClick(true); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(BuSaveRefresh, &QPushButton::clicked, this, [this] { BuSaveRefreshClick(); });
  connect(BuSaveOne, &QPushButton::clicked, this, [this] { BuSaveOneClick(); });
  connect(ListBox2, &QListWidget::itemClicked, this, [this] { ListBox2Click(); });
  connect(RaBStrTxt, &QRadioButton::clicked, this, [this] { RaBStrTxtClick(); });
  connect(RaBStrEdit, &QRadioButton::clicked, this, [this] { RaBStrEditClick(); });
  connect(BuEditText, &QPushButton::clicked, this, [this] { BuEditTextClick(); });
  // The list of changed files is worked out when its tab comes up, because edits made on the tree
  // tab may have added to it.
  connect(PageControlStru, &QTabWidget::currentChanged, this, [this] {
    if (PageControlStru->currentWidget() == TabShZapis) TabShStruShow();
  });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    // Leaving the page ends an edit of the entry's text.
    if (PageControl1->currentWidget() != TabShStru) RichETextExit();
    // The pages are filled when they are opened and not when a scenery loads.
    if (PageControl1->currentWidget() == TabShStru) TabShStruEnter();
    if (PageControl1->currentWidget() == TabShLFil) TabShLFilEnter();
  });
}

// TabShLFil must have its QVBoxLayout before this runs, as the static_cast does not check it.
void TFMain::BuildFilesPage() {
  // The page's layout holds the triangle stores already: the lists go above them.
  auto* files = static_cast<QVBoxLayout*>(TabShLFil->layout());
  auto* lists = new QHBoxLayout();
  LiBoFileT = Named(new QListWidget(TabShLFil), "LiBoFileT");
  for (std::string_view kind : {"Wczytane jako include "_cp, "Tekstury"_cp, "Modele (.T3D i E3D)"_cp,
                                "Rozkłady jazdy"_cp, "Dźwięki"_cp, "Pojazdy"_cp})
    LiBoFileT->addItem(T(kind));
  LiBoFileT->setMaximumWidth(200);
  lists->addWidget(LiBoFileT);
  auto* shown = new QVBoxLayout();
  ListBoxF = Named(new QListWidget(TabShLFil), "ListBoxF");
  shown->addWidget(ListBoxF, 1);
  // These lines explain the endings that follow the names in the list.
  for (std::pair<const char*, std::string_view> label :
       {std::pair{"LabelFileState0", "nazwa=0 - plik nie znaleziony"_cp},
        std::pair{"LabelFileState1", "nazwa=1 - plik znaleziony"_cp},
        std::pair{"LabelFileStateExt", "nazwa=BMP - znaleziony po dodaniu roszszerzenia"_cp}})
    shown->addWidget(Named(new QLabel(T(label.second), TabShLFil), label.first));
  BuFilePreview = Named(new QPushButton(T("Podgląd"_cp), TabShLFil), "BuFilePreview");
  BuFilePreview->setEnabled(false);
  SetGreyReason(BuFilePreview, "Podgląd jest dla tekstur: wybierz po lewej \"Tekstury\"."_cp);
  shown->addWidget(BuFilePreview);
  lists->addLayout(shown, 1);
  files->insertLayout(0, lists, 1);
  connect(LiBoFileT, &QListWidget::itemClicked, this, [this] { LiBoFileTClick(); });
  connect(ListBoxF, &QListWidget::itemClicked, this, [this] { ListBoxFClick(); });
  connect(BuFilePreview, &QPushButton::clicked, this, [this] { BuFilePreviewClick(); });
}

// ---------------------------------------------------------------------------------------------
// The tree

void TFMain::ForgetStructure() {
  // An edit in progress is dropped here and not taken over, since its entry may be gone. With
  // ShownItem null and the pane read-only, a later RichETextExit returns without touching the
  // scenery.
  ShownItem = nullptr;
  if (RichEText) {
    RichEText->setReadOnly(true);
    RichEText->clear();
    BuEditText->setText(T(MessageText("edit")));
    BuEditText->setEnabled(false);
  }
  {
    // Clearing the tree would otherwise report a change of the current item and run
    // TreeViewFChange in the middle of the clean-up.
    const QSignalBlocker quiet(TreeViewF);
    TreeViewF->clear();
  }
  // The tree deleted its items when it was cleared, so these pointers must go with it.
  StructureItems.clear();
  if (Structure) Structure->Clear();
  // Zero makes ChBoTreeClick build the tree again when it is next shown.
  TreeBuilt.store(0);
  ButtonIncLoad->setEnabled(false);
  // Both were greyed once the includes were loaded; the next scenery needs them again.
  if (Button1) {
    Button1->setEnabled(true);
    Button2->setEnabled(true);
  }
  if (ListBox2) {
    ListBox2->clear();
    RichEditE->clear();
    ListMissing->clear();
    LaMissingCount->clear();
    ChLiBoFiles->clear();
    LStruPlik->clear();
    LStruLinia->clear();
  }
  // Goes together with ChLiBoFiles, whose rows are numbers into this vector.
  ChangedFileRows.clear();
  if (ListBoxF) ListBoxF->clear();
}

namespace {

// The pages follow the scenery whose entries they show: one they followed before that is not the
// chosen one now is let go of first.
void FollowShownScenery(TFMain& window) {
  // Nothing happens while the scenery is the same, so handlers can call this at their start
  // without losing the tree or an edit. After a change the old pointers are dropped before the new
  // scenery is followed.
  if (!window.StructureWatch || window.StructureWatch->Scenery() == CurrentScenery) return;
  window.ForgetStructure();
  window.StructureWatch->Follow(CurrentScenery);
}

}  // namespace

// Adds only to the node data; no widget is made here. ShowStructureNodes has to follow for the new
// nodes to appear.
void TFMain::FillStructureTree(int32_t node, SymItem* first, int mode) {
  if (Structure) Structure->Fill(node, first, mode, &NodesAdded);
}

// The widgets and their index go first, so no item points at nodes that are being replaced.
// ShowStructureNodes counts on StartJob having filled Structure->nodes by the time it returns.
void TFMain::RunTreeJob() {
  FollowShownScenery(*this);
  {
    const QSignalBlocker quiet(TreeViewF);
    TreeViewF->clear();
  }
  StructureItems.clear();
  TreeBuilt.store(0);
  StartJob(3);
  ShowStructureNodes(0);
}

// Makes items for the nodes from `from` on and leaves the earlier ones as they are. With 100 nodes
// shown and 20 added, a call with 100 makes items 100 to 119 and hangs them under the old ones
// where their parents say so.
void TFMain::ShowStructureNodes(size_t from) {
  if (!Structure) return;
  const auto& nodes = Structure->nodes;
  const QSignalBlocker quiet(TreeViewF);
  // Painting is held back until all the items are in.
  TreeViewF->setUpdatesEnabled(false);
  StructureItems.resize(nodes.size(), nullptr);
  QList<QTreeWidgetItem*> top;
  for (size_t i = from; i < nodes.size(); ++i) {
    auto* item = new QTreeWidgetItem(QStringList(T(launcher::NodeText(nodes[i].type))));
    // The item carries the node's number and not a pointer; EntryOfNode turns it back into the
    // entry.
    item->setData(0, Qt::UserRole, static_cast<qlonglong>(i));
    StructureItems[i] = item;
    // A parent has to come before its children in `nodes`. A node whose parent has no item yet, or
    // whose parent number is negative, lands on the top level.
    const int32_t parent = nodes[i].parent;
    if (parent >= 0 && static_cast<size_t>(parent) < StructureItems.size() && StructureItems[parent])
      StructureItems[parent]->addChild(item);
    else
      top.push_back(item);
  }
  // The top items are added in one call, which is much cheaper than one by one.
  TreeViewF->addTopLevelItems(top);
  TreeViewF->setUpdatesEnabled(true);
}

// Gives null for no item, for an item without a number and for a number beyond the nodes, so
// callers need only test the result.
SymItem* TFMain::EntryOfNode(const QTreeWidgetItem* node) const {
  if (!node || !Structure) return nullptr;
  bool ok = false;
  const qlonglong i = node->data(0, Qt::UserRole).toLongLong(&ok);
  if (!ok || i < 0 || static_cast<size_t>(i) >= Structure->nodes.size()) return nullptr;
  return Structure->nodes[static_cast<size_t>(i)].entry;
}

// The tree is built on entering only when it is wanted and still empty; coming back to the page
// keeps the one that is there. The missing files and errors are refreshed each time.
void TFMain::TabShStruEnter() {
  FollowShownScenery(*this);
  if (CurrentScenery && CurrentScenery->firstChild && TreeViewF->topLevelItemCount() == 0 &&
      !ChBoTree->isChecked())
    RunTreeJob();
  ShowMissingAndErrors();
}

void TFMain::TabShStruShow() { BuSaveRefreshClick(); }

void TFMain::TreeViewFClick() {
  if (SymItem* entry = EntryOfNode(TreeViewF->currentItem())) ShowTreeItem(entry);
}

void TFMain::ChBoTreeClick() {
  // The box says "do not show", so its state is turned round. Hiding keeps a tree already built,
  // and it is built only if TreeBuilt says there is none.
  const bool shown = !ChBoTree->isChecked();
  TreeViewF->setVisible(shown);
  if (shown && !TreeBuilt.load() && CurrentScenery && CurrentScenery->firstChild) RunTreeJob();
}

void TFMain::ShowTreeItem(SymItem* entry) {
  if (!entry) return;
  FollowShownScenery(*this);
  // A text being edited is taken before another entry shows.
  RichETextExit();
  ShownItem = entry;
  RichEText->clear();
  // A remark is shown as text even when the form view is chosen.
  const bool asText = RaBStrTxt->isChecked() || entry->TypeId() == symtype::Remark;
  bool editable = false;
  std::string text;
  if (asText) {
    const int limit = launcher::ShowLimit(S(ESetMaxShow ? ESetMaxShow->text() : QString()));
    // The length is tested first so that the text of a huge entry is not put together at all.
    if (entry->TextLength() <= limit) text = launcher::EntryText(*entry, 0);
    // A block's own span may be short while its text, rebuilt from its children, is not.
    if (entry->TextLength() > limit || static_cast<int64_t>(text.size()) > limit) {
      text = MessageText("long");
    } else {
      // Only an entry without children can be edited as text. `editable` also stays false when a
      // message stands in the pane, so that the message cannot be taken for the entry's new text.
      editable = entry->FirstChild() == nullptr;
    }
  } else {
    text = MessageText("noform");
  }
  AddRun(RichEText, PaneText(text), Qt::black);
  BuEditText->setEnabled(editable);
  // An include without children counts as not loaded yet.
  ButtonIncLoad->setEnabled(entry->TypeId() == symtype::Include && !entry->FirstChild());
  LStruLinia->setText(QString::number(entry->line));
  const SymBuffer* source = entry->Source();
  // The type is tested before the cast: only a source of type File has a file name to show.
  if (source && source->TypeId() == symtype::File)
    LStruPlik->setText(T(static_cast<const SymFile*>(source)->fileName));
  else
    LStruPlik->clear();
  RichEText->moveCursor(QTextCursor::Start);
  // Also called from outside the page, so the page is brought to the front last, when the pane is
  // already filled.
  if (PageControl1->currentWidget() != TabShStru) PageControl1->setCurrentWidget(TabShStru);
}

void TFMain::ButtonIncLoadClick() {
  ButtonIncLoad->setEnabled(false);
  QTreeWidgetItem* node = TreeViewF->currentItem();
  SymItem* entry = EntryOfNode(node);
  // The button's state may be out of date, so the conditions set by ShowTreeItem are tested again.
  if (!entry || entry->TypeId() != symtype::Include || entry->FirstChild() || !CurrentScenery) return;
  auto* include = static_cast<SymInclude*>(entry);
  if (include->Load(true)) {
    // The new nodes are added behind the present ones, so the old size is where ShowStructureNodes
    // has to start. Structure cannot be null here, as EntryOfNode gave an entry.
    const size_t from = Structure->nodes.size();
    FillStructureTree(static_cast<int32_t>(node->data(0, Qt::UserRole).toLongLong()), include->firstChild, 2);
    ShowStructureNodes(from);
    node->setExpanded(true);
  }
  // Runs after a failed load too.
  ShowMissingAndErrors();
}

void TFMain::Button1Click() {
  if (!CurrentScenery || !CurrentScenery->firstChild) return;
  // Both buttons are greyed before the job. Button2Click reads the grey Button2 as a sign that the
  // includes are loaded and skips its own job.
  Button1->setEnabled(false);
  Button2->setEnabled(false);
  StartJob(2);
  Button2Click();
}

void TFMain::Button2Click() {
  if (!CurrentScenery || !CurrentScenery->firstChild) return;
  // Called by "Wczytaj wszystkie include" after its own job: the includes are loaded by then.
  if (Button2->isEnabled()) {
    Button2->setEnabled(false);
    StartJob(1);
  }
  // The tree shows what is loaded now; a hidden one is built again when it shows.
  if (!ChBoTree->isChecked()) {
    RunTreeJob();
  } else {
    // The hidden tree no longer matches the scenery, so it is emptied instead of rebuilt;
    // TreeBuilt at zero makes ChBoTreeClick build it on demand.
    const QSignalBlocker quiet(TreeViewF);
    TreeViewF->clear();
    StructureItems.clear();
    if (Structure) Structure->Clear();
    TreeBuilt.store(0);
  }
  ShowMissingAndErrors();
  EnableSceneryButtons(true, true);
}

void TFMain::ShowMissingAndErrors() {
  SymList* missing = CurrentScenery ? CurrentScenery->List(2) : nullptr;
  // A damaged scenery may name thousands of files, or one of megabytes: the names are cut and a
  // long list goes to a list view, so that the page fills at once whatever the scenery holds.
  NamePane{RichEditE, ListMissing, LaMissingCount}.Show(launcher::ShownListTexts(missing),
                                                        MessageText("good"));
  // The button is of use only when a file is missing. `missing` is null without a scenery, hence
  // the test before Count.
  BuPobierz->setEnabled(missing && missing->Count() > 0);
  FillErrorList(ListBox2);
}

void TFMain::FillErrorList(QListWidget* list) {
  list->clear();
  SymList* errors = CurrentScenery ? CurrentScenery->List(symtype::Error) : nullptr;
  if (!errors) return;
  const std::string expect = MessageText("expect");
  for (int i = 0; i < errors->Count(); ++i) {
    SymItem* entry = errors->ObjectAt(i);
    if (!entry) continue;
    // The number serves twice: as the key of the message, and as the text shown when there is no
    // message for it.
    const std::string code = std::to_string(entry->ErrorCode());
    const std::string description = MessageText(code);
    auto* row = new QListWidgetItem(T(launcher::ShownName(errors->TextAt(i)) + " " + expect + " " +
                                      (description.empty() ? code : description)),
                                    list);
    // ListBox2Click gets the entry back from here and checks that the list still holds it.
    row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(entry)));
  }
}

void TFMain::ListBox2Click() {
  auto* entry = static_cast<SymItem*>(Pointer(ListBox2->currentItem()));
  SymList* errors = CurrentScenery ? CurrentScenery->List(symtype::Error) : nullptr;
  // The row stands for an entry the list still holds (a tool may have taken it since).
  if (!entry || !errors || errors->IndexOfObject(entry) < 0) return;
  FollowShownScenery(*this);
  RichETextExit();
  RichEText->clear();
  ShownItem = entry;
  const std::string code = launcher::EntryText(*entry, 3);
  // A code of one byte is the number of the expected item. It goes through unsigned char because a
  // plain char may be signed: byte 200 would then ask for message "-56".
  if (code.size() == 1) {
    const std::string note = "//$e " + MessageText("expect") + " " +
                             MessageText(std::to_string(static_cast<unsigned char>(code[0])));
    AddRun(RichEText, PaneText(note), Qt::blue);
    // The note also goes to the entry itself, so a click here reaches the scenery's data and not
    // only the pane.
    entry->AddComment(note);
  }
  const std::string header =
      launcher::IncludeHeader(*entry, MessageText("file"), MessageText("line"), MessageText("entry"));
  // The part from mode 1 follows the header in black and the part from mode 2 stands in red.
  AddRun(RichEText, PaneText("\r\n" + header + launcher::EntryText(*entry, 1)), Qt::black);
  AddRun(RichEText, PaneText(launcher::EntryText(*entry, 2)), Qt::red);
  LStruLinia->setText(QString::number(entry->line));
  const SymBuffer* source = entry->Source();
  if (source && source->TypeId() == symtype::File)
    LStruPlik->setText(T(static_cast<const SymFile*>(source)->fileName));
  else
    LStruPlik->clear();
  RichEText->moveCursor(QTextCursor::Start);
  // The entry's node: the scenery's own entries stand on the root level beside its node.
  if (TreeViewF->isVisible() && Structure && !StructureItems.empty()) {
    const SymPack* owner = entry->Owner();
    // -1 has two meanings here: the owner is the scenery, or the owner has no node. The next
    // statement separates them, so an entry whose owner is not in the tree is not sought on the
    // root level.
    const int32_t parent = owner && owner->TypeId() != symtype::Scenery ? Structure->NodeOf(owner) : -1;
    const int32_t node = owner && (parent >= 0 || owner->TypeId() == symtype::Scenery)
                             ? Structure->ChildNode(parent, entry)
                             : -1;
    if (node >= 0 && static_cast<size_t>(node) < StructureItems.size() && StructureItems[node]) {
      QTreeWidgetItem* item = StructureItems[node];
      // The parents are opened up to the root, otherwise the item would be selected out of sight.
      for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
      item->setExpanded(true);
      TreeViewF->setCurrentItem(item);
      TreeViewF->scrollToItem(item);
      TreeViewF->setFocus();
    }
  }
  BuEditText->setEnabled(true);
}

void TFMain::RaBStrTxtClick() {
  RaBStrEdit->setChecked(false);
  // While a text is being edited the entry is not shown anew, because ShowTreeItem would end the
  // edit.
  if (ShownItem && RichEText->isReadOnly()) ShowTreeItem(ShownItem);
}

void TFMain::RaBStrEditClick() {
  RaBStrTxt->setChecked(false);
  // As for the text view, a running edit is left alone.
  if (ShownItem && RichEText->isReadOnly()) ShowTreeItem(ShownItem);
}

void TFMain::BuEditTextClick() {
  // One button does both: the pane's read-only state tells whether this click opens the edit or
  // takes the text over.
  if (RichEText->isReadOnly()) {
    if (!ShownItem) return;
    RichEText->setReadOnly(false);
    BuEditText->setText(T(MessageText("save")));
    RichEText->setFocus();
    return;
  }
  RichETextExit();
}

void TFMain::RichETextExit() {
  // The usual case, as several paths call this without knowing whether an edit is open.
  if (!RichEText || RichEText->isReadOnly()) return;
  // Closed before anything else: ShowTreeItem below calls this method again, and the read-only
  // pane makes that call return at once.
  RichEText->setReadOnly(true);
  BuEditText->setText(T(MessageText("edit")));
  SymItem* entry = ShownItem;
  if (!entry || !CurrentScenery) return;
  // A text that yields no statement leaves the scenery as it was.
  SymItem* first = launcher::ReplaceEntryText(*entry, SceneryText(RichEText->toPlainText()));
  if (!first) return;
  // The error rows point at entries, and the replaced one may be among them, so the lists are
  // filled again before the new entry shows. The old `entry` is not used from here on.
  ShowMissingAndErrors();
  // The pane goes on with the first entry of the new text.
  ShowTreeItem(first);
}

// ---------------------------------------------------------------------------------------------
// Changed files

void TFMain::BuSaveRefreshClick() {
  ChLiBoFiles->clear();
  ChangedFileRows.clear();
  if (!CurrentScenery) return;
  // Must come before the list is filled, since letting go of an old scenery clears both the rows
  // and ChangedFileRows.
  FollowShownScenery(*this);
  ChangedFileRows = launcher::ChangedFiles(*CurrentScenery);
  // Row i of the list stands for ChangedFileRows[i]; BuSaveOneClick relies on that order.
  for (const launcher::ChangedFile& file : ChangedFileRows) ChLiBoFiles->addItem(T(file.name));
}

void TFMain::BuSaveOneClick() {
  const int row = ChLiBoFiles->currentRow();
  if (!CurrentScenery || row < 0 || row >= static_cast<int>(ChangedFileRows.size())) return;
  // The list may be older than the scenery's state: the row's file is sought among the files
  // changed now.
  const launcher::ChangedFile chosen = ChangedFileRows[static_cast<size_t>(row)];
  // Points into `files`, which therefore has to stay unchanged until the save is done. It stays
  // null when the chosen file no longer counts as changed, and then nothing is written.
  const launcher::ChangedFile* now = nullptr;
  const std::vector<launcher::ChangedFile> files = launcher::ChangedFiles(*CurrentScenery);
  for (const launcher::ChangedFile& f : files)
    if (f.holder == chosen.holder && f.file == chosen.file) now = &f;
  if (now) {
    // An empty text means success.
    const std::string error = launcher::SaveChangedFile(*now, NextEditName);
    if (!error.empty())
      plat::ShowMessage(LauncherText("filesave", now->file->fileName) + "\n" + error, "Varnolet",
                        plat::AskIcon::Error);
  }
  // Refreshed after a failure too, so the list shows what is still unsaved.
  BuSaveRefreshClick();
}

// ---------------------------------------------------------------------------------------------
// Files by kind

void TFMain::TabShLFilEnter() { LiBoFileTClick(); }

void TFMain::LiBoFileTClick() {
  if (LiBoFileT->currentRow() < 0) {
    // The row is set by the code and this method is already running, so the list keeps quiet about
    // it.
    const QSignalBlocker quiet(LiBoFileT);
    LiBoFileT->setCurrentRow(0);
  }
  // Stands before the filling, because ForgetStructure empties ListBoxF.
  FollowShownScenery(*this);
  const int kind = LiBoFileT->currentRow();
  ListBoxF->clear();
  if (SymList* files = CurrentScenery ? CurrentScenery->List(kFirstFileKind + kind) : nullptr)
    for (int i = 0; i < files->Count(); ++i) {
      // The row shows a name made for display, which may differ from the file's own. The stored
      // pointer leads the preview to the real one.
      auto* row = new QListWidgetItem(T(launcher::ShownName(files->TextAt(i))), ListBoxF);
      row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(files->ObjectAt(i))));
    }
  BuFilePreview->setEnabled(kind == kTextureRow);
}

void TFMain::ListBoxFClick() {
  if (!ListBoxF->currentItem()) return;
  const bool textures = LiBoFileT->currentRow() == kTextureRow;
  // These buttons work on textures, so they follow the kind chosen on the left; each is tested
  // because it may not have been made.
  for (QPushButton* b : {BuTriTex, BuTriTexN, BuRemap})
    if (b) b->setEnabled(textures);
  if (textures) BuFilePreviewClick();
}

void TFMain::BuFilePreviewClick() {
  auto* file = static_cast<SymItem*>(Pointer(ListBoxF->currentItem()));
  SymList* textures = CurrentScenery ? CurrentScenery->List(symtype::Texture) : nullptr;
  // The row's pointer is only compared here and not followed. An entry that is gone, or one that
  // is no texture, is not in the list, so the cast below sees texture entries alone.
  if (!file || !textures || textures->IndexOfObject(file) < 0) return;
  const std::string& name = static_cast<SymFile*>(file)->fileName;
  // Texture names come from the scenery's text: the preview opens only files of the root.
  const auto path = plat::Root().Resolve(name);
  if (!path || !plat::Root().LiesInside(*path)) {
    plat::ShowMessage(LauncherText("nopicture", name), "Varnolet", plat::AskIcon::Warning);
    return;
  }
  ShowPreview(name, true);
}
