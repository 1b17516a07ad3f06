/*
 * Drives the launcher's model page: it loads a model file into a tree of submodels, shows and
 * edits the selected one, saves the model, and weeds out .t3d and .e3d twins on disk. The page
 * owns one model, and the tree items carry bare pointers to its submodels, so the tree is rebuilt
 * when the model is loaded or changed. The editing buttons reach a submodel through the tree's
 * current item, and the refill then finds that submodel again. The global CurrentScenery is set to
 * null while a model is loaded or destroyed, then put back. Importing a 3DS, converting an E3D and
 * the folder walks work straight on files and leave the page's model alone.
 */
#include "launcher/Fmainmodels.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "launcher/Fmain.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symscenery.h"
#include "shell/Formbuild.h"
#include "shell/Fpreview.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "stock/E3dobj.h"
#include "stock/File3ds.h"
#include "stock/Symmodel.h"

namespace fs = std::filesystem;

namespace {

using launcher_form::Named;
using launcher_form::S;
using launcher_form::T;

// The four buttons that open a file share this filter, so the dialog does not hold the user to the
// kind a handler needs; Button31Click checks the extension itself.
constexpr std::string_view kOpenFilter =
    "Model T3D (*.T3D *.t3d);;Model 3DS (*.3DS *.3ds);;Model E3D (*.E3D *.e3d)";
constexpr std::string_view kSaveFilter = "Model 3DS (*.3DS *.3ds);;Model T3D (*.T3D *.t3d)";

// The folders a file walk of this page may enter: real folders inside the root, never a link
// that leads elsewhere.
bool WalkableFolder(const fs::directory_entry& entry) {
  std::error_code ec;
  // is_directory follows links, so a link to a folder passes the first test and needs the second
  // one to be turned away. Staying out of links also keeps a walk from circling through a link to
  // a folder above it.
  return entry.is_directory(ec) && !entry.is_symlink(ec);
}

// The names of a folder's regular files, lower-cased, to find twins whatever their case.
std::set<std::string> LowerNames(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty set, so DeleteModelTwins finds no twins there
  // and removes nothing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) names.insert(plat::LowerCase1250(it->path().filename().string()));
  return names;
}

}  // namespace

// The page is a child of its tab, so Qt deletes it with the tab; main_ is a bare pointer that the
// page does not own. The widgets belong to their Qt parents, and the members merely point at them.
ModelPage::ModelPage(TFMain* main, QWidget* tab) : QObject(tab), main_(main) {
  // The page scrolls on small screens instead of making the launcher taller than they are.
  auto* outer = new QVBoxLayout(tab);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = Named(new QScrollArea(tab), "ScrollBoxModels");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* page = Named(new QWidget(scroll), "PanelModels");
  scroll->setWidget(page);
  auto* layout = new QVBoxLayout(page);
  auto* top = new QHBoxLayout();
  layout->addLayout(top, 1);

  auto* left = new QVBoxLayout();
  auto* files = new QGridLayout();
  // Stores the new button in the member passed by reference and also returns it, so that one
  // expression creates the button and places it in a layout.
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption) {
    b = Named(new QPushButton(T(caption), page), name);
    return b;
  };
  files->addWidget(button(BuMLoadT3D, "BuMLoadT3D", "Otwórz T3D"_cp), 0, 0);
  files->addWidget(button(BuMSaveT3D, "BuMSaveT3D", "Zapisz T3D"_cp), 0, 1);
  files->addWidget(button(BuMLoad3DS, "BuMLoad3DS", "Otwórz 3DS"_cp), 1, 0);
  files->addWidget(button(BuMSave3DS, "BuMSave3DS", "Zapisz 3DS"_cp), 1, 1);
  files->addWidget(button(BuList3DS, "BuList3DS", "Analiza 3DS"_cp), 2, 0);
  files->addWidget(button(Button31, "Button31", "E3D na OBJ (test)"_cp), 2, 1);
  left->addLayout(files);
  TreeViewM = Named(new QTreeWidget(page), "TreeViewM");
  TreeViewM->setHeaderHidden(true);
  left->addWidget(TreeViewM, 1);
  top->addLayout(left, 1);

  auto* right = new QVBoxLayout();
  auto* props = new QFormLayout();
  // The fields are read-only: they show the submodel picked in the tree, and typing in them must
  // not look like a way to change it.
  auto edit = [&](QLineEdit*& e, const char* name, const char* labelName, const char* caption) {
    e = Named(new QLineEdit(page), name);
    e->setReadOnly(true);
    props->addRow(Named(new QLabel(T(caption), page), labelName), e);
  };
  edit(MEditMinDist, "MEditMinDist", "LaMinDist", "MinDistance");
  edit(MEditMaxDist, "MEditMaxDist", "LaMaxDist", "MaxDistance");
  edit(MEditNumV, "MEditNumV", "LaNumV", "NumVerts");
  edit(MEditTex, "MEditTex", "LaTex", "Tekstura");
  props->addRow(button(MButtonPre, "MButtonPre", "Podgląd"_cp));
  right->addLayout(props);
  right->addWidget(Named(new QLabel(T("Macierz transformacji:"_cp), page), "LaTransform"));
  StringGridTransform = Named(new QTableWidget(4, 4, page), "StringGridTransform");
  StringGrid1 = Named(new QTableWidget(1, 3, page), "StringGrid1");
  for (QTableWidget* grid : {StringGridTransform, StringGrid1}) {
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  }
  // Room for four rows of 30 pixels and 4 more, 124 in all; the one-row grid below gets 34 by the
  // same rule.
  StringGridTransform->setFixedHeight(4 * 30 + 4);
  StringGrid1->setFixedHeight(30 + 4);
  right->addWidget(StringGridTransform);
  right->addWidget(Named(new QLabel(T("Skalowanie w poszczególnych osiach:"_cp), page), "LaScale"));
  right->addWidget(StringGrid1);
  auto* ops = Named(new QGroupBox(T("Operacje na transformie submodelu"_cp), page), "GroupBoxTransform");
  auto* opsLayout = new QHBoxLayout(ops);
  opsLayout->addWidget(button(BuScaleRes, "BuScaleRes", "Resetuj &skalowanie"_cp));
  opsLayout->addWidget(button(Button13, "Button13", "Resetuj obrót"_cp));
  opsLayout->addWidget(button(Button14, "Button14", "Resetuj przesunięcie"_cp));
  right->addWidget(ops);
  auto* subRow = new QHBoxLayout();
  subRow->addWidget(button(BuSubmodelDel, "BuSubmodelDel", "Usuń submodel"_cp));
  ChBoModelTest = Named(new QCheckBox(T("Pliki testowe"_cp), page), "ChBoModelTest");
  ChBoModelTest->setToolTip(T("Czy tworzyć pliki z informacją o zawartości T3D?"_cp));
  subRow->addWidget(ChBoModelTest);
  right->addLayout(subRow);
  right->addStretch(1);
  top->addLayout(right, 1);

  auto* twins = new QHBoxLayout();
  twins->addWidget(button(BuDelT3D, "BuDelT3D", "Usuń pliki T3D, jeśli są E3D"_cp));
  twins->addWidget(button(BuDelE3D, "BuDelE3D", "Usuń pliki E3D, jeśli są T3D"_cp));
  layout->addLayout(twins);
  auto* tracked = Named(
      new QGroupBox(T("Śledzone pliki modeli - usuwanie E3D, gdy T3D jest nowszy"_cp), page), "GroupBoxE3d");
  auto* trackedLayout = new QVBoxLayout(tracked);
  MeDelE3d = Named(new QPlainTextEdit(tracked), "MeDelE3d");
  trackedLayout->addWidget(MeDelE3d);
  auto* trackedRow = new QHBoxLayout();
  trackedRow->addWidget(button(BuNewT3dSearch, "BuNewT3dSearch", "Wyszukaj"_cp));
  trackedRow->addWidget(button(BuDelE3dSave, "BuDelE3dSave", "Zapisz"_cp));
  ChBoE3dAlways = Named(new QCheckBox(T("Zawsze"_cp), tracked), "ChBoE3dAlways");
  trackedRow->addWidget(ChBoE3dAlways);
  trackedRow->addStretch(1);
  trackedLayout->addLayout(trackedRow);
  layout->addWidget(tracked);
  BuDelE3dSave->setEnabled(false);
  MButtonPre->setEnabled(false);
  SetGreyReason(BuDelE3dSave, "Czynne po zmianie listy śledzonych plików; zmiany są już zapisane."_cp);
  SetGreyReason(MButtonPre,
                "Najpierw wybierz w drzewie model z własną teksturą (nie \"replecableskin\")."_cp);
  SetGreyReason(BuNewT3dSearch,
                "Nowsze pliki T3D są już wyszukane; czynne znów po ponownym uruchomieniu programu."_cp);

  // The dialogs are kept as callable members. The handlers take a missing callable and an empty
  // name alike as a cancelled choice.
  OpenDialogModel = [page](const std::string& filter) {
    return S(QFileDialog::getOpenFileName(page, QString(), QString(), T(filter)));
  };
  SaveDialogModel = [page](const std::string& proposed, const std::string& filter) {
    // An existing model is not overwritten but kept under a numbered name: no question.
    return S(QFileDialog::getSaveFileName(page, QString(), T(proposed), T(filter), nullptr,
                                          QFileDialog::DontConfirmOverwrite));
  };

  // The connections come after the widgets are built and greyed, so no handler runs on a
  // half-built page.
  connect(BuMLoadT3D, &QPushButton::clicked, this, &ModelPage::BuMLoadT3DClick);
  connect(BuMSaveT3D, &QPushButton::clicked, this, &ModelPage::BuMSaveT3DClick);
  connect(BuMSave3DS, &QPushButton::clicked, this, &ModelPage::BuMSave3DSClick);
  connect(BuMLoad3DS, &QPushButton::clicked, this, &ModelPage::BuMLoad3DSClick);
  connect(BuList3DS, &QPushButton::clicked, this, &ModelPage::BuList3DSClick);
  // Both signals are needed: itemClicked also answers a click on the item that is already current,
  // and currentItemChanged answers moves made with the keyboard or by code.
  connect(TreeViewM, &QTreeWidget::itemClicked, this, &ModelPage::TreeViewMClick);
  connect(TreeViewM, &QTreeWidget::currentItemChanged, this, &ModelPage::TreeViewMClick);
  connect(MButtonPre, &QPushButton::clicked, this, &ModelPage::MButtonPreClick);
  for (QPushButton* b : {BuScaleRes, Button13, Button14})
    connect(b, &QPushButton::clicked, this, &ModelPage::BuScaleResClick);
  connect(BuSubmodelDel, &QPushButton::clicked, this, &ModelPage::BuSubmodelDelClick);
  connect(BuDelT3D, &QPushButton::clicked, this, [this] { BuDelT3DClick(true); });
  connect(BuDelE3D, &QPushButton::clicked, this, [this] { BuDelT3DClick(false); });
  connect(BuNewT3dSearch, &QPushButton::clicked, this, &ModelPage::BuNewT3dSearchClick);
  connect(BuDelE3dSave, &QPushButton::clicked, this, &ModelPage::BuDelE3dSaveClick);
  // textChanged fires for changes made by code as well as for typing, so whatever fills the list
  // also makes the save button pressable until BuDelE3dSaveClick greys it again.
  connect(MeDelE3d, &QPlainTextEdit::textChanged, this, [this] { BuDelE3dSave->setEnabled(true); });
  connect(Button31, &QPushButton::clicked, this, &ModelPage::Button31Click);
}

ModelPage::~ModelPage() {
  // Submodels are not listed in any scenery: none must see them go.
  SymScenery* keep = CurrentScenery;
  CurrentScenery = nullptr;
  // The model is released by hand here, because the member's own destruction would come after the
  // body, when CurrentScenery is already back.
  model_.reset();
  CurrentScenery = keep;
}

// Gives null when no item is current. The pointer in the item does not keep the submodel alive: it
// is good only while the tree stands for the model now held in model_.
SymMesh* ModelPage::SelectedSubmodel() const {
  QTreeWidgetItem* item = TreeViewM->currentItem();
  return item ? static_cast<SymMesh*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

bool ModelPage::LoadModel(const std::string& fileName) {
  std::string bytes, error;
  // The file is read before anything is dropped, so one that cannot be read, or is refused for its
  // size, leaves the former model and its tree as they were.
  if (!plat::ReadWholeFile(plat::Root().ResolveUser(fileName), bytes, &error, SymFile::kMaxBytes)) {
    plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
    return false;
  }
  // The model is the page's own: it is listed in no scenery, so no scenery's indexes see its
  // submodels come and go.
  SymScenery* keep = CurrentScenery;
  CurrentScenery = nullptr;
  // The old model goes first, while no scenery is current. Assigning the new one straight away
  // would build it while the old one was still alive.
  model_.reset();
  model_ = std::make_unique<SymModel>(nullptr, fileName, true);
  model_->SetText(bytes);
  model_->StartReading();
  // The starting position comes from the model's own text, so the text has to be set before this.
  SymPos pos = model_->TextBegin();
  model_->Parse(model_.get(), pos, false);
  CurrentScenery = keep;

  TreeViewM->setUpdatesEnabled(false);
  TreeViewM->clear();
  TreeViewM->setUpdatesEnabled(true);
  // FillModelTree appends to model.txt, so the log of the former model is removed here.
  // RefreshModelTree does not remove it: later refills of the same model are added below the
  // first.
  if (ChBoModelTest->isChecked()) {
    std::error_code ec;
    plat::RemoveInsideRoot(plat::Root().ResolveUser("model.txt"), ec);
  }
  FillModelTree(nullptr, model_->Head(), nullptr, 1);
  // This runs at each load; the unique connection keeps a second load from calling TreeViewFChange
  // twice for one change.
  connect(TreeViewM, &QTreeWidget::currentItemChanged, main_, &TFMain::TreeViewFChange, Qt::UniqueConnection);
  TreeViewM->expandAll();
  return true;
}

// Adds the chain that starts at `first`, with all that hangs below it, and returns the item made
// for `wanted`, or null when it is not met or is null. With a `node`, mode 2 puts the chain under
// it and any other mode beside it, under its parent; without one the chain goes to the top level.
QTreeWidgetItem* ModelPage::FillModelTree(QTreeWidgetItem* node, SymMesh* first, SymMesh* wanted, int mode) {
  QTreeWidgetItem* found = nullptr;
  std::string log;
  // Depth first as the chains run, with a list of its own instead of the call stack: a model may
  // nest its submodels as deep as it likes.
  struct Level {
    QTreeWidgetItem* parent;  // where this chain's nodes go (null: the top level)
    SymMesh* next;            // the next submodel of the chain
    std::string passed;       // the text of the node passed on
    int mode;
  };
  // Only the place of the first chain depends on the mode; deeper chains are pushed with their own
  // parent item.
  QTreeWidgetItem* topParent = node ? (mode == 2 ? node : node->parent()) : nullptr;
  std::vector<Level> levels{{topParent, first, node ? S(node->text(0)) : "*", mode}};
  while (!levels.empty()) {
    Level& level = levels.back();
    SymMesh* s = level.next;
    if (!s) {
      levels.pop_back();
      continue;
    }
    // The chain moves on before the children are pushed: push_back may move the vector's storage
    // and leave `level` dangling, so nothing may use `level` after it.
    level.next = s->nextSibling;
    std::string label = s->name;
    if (s->IsConverted()) label += " " + LauncherText("removed");
    // A determinant within 0.001 of 1 adds nothing to the label, so rounding noise such as 1.0005
    // stays hidden, while 0.5 is shown as the percentage 50.
    if (std::fabs(s->determinant - 1) > 0.001) label += plat::FormatFloat(" 0.0%", s->determinant * 100);
    if (ChBoModelTest->isChecked())
      log +=
          "do " + level.passed + " wstawiony " + label + " w trybie " + std::to_string(level.mode) + "\r\n";
    auto* item = level.parent ? new QTreeWidgetItem(level.parent) : new QTreeWidgetItem(TreeViewM);
    item->setText(0, T(label));
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(s)));
    if (s == wanted && !found) found = item;
    // The rest of the chain is logged as siblings of the node just made. For A with a child B and
    // a sibling C the log says: A after "*" in mode 1, B under A in mode 2, C after A in mode 1.
    level.passed = label;
    level.mode = 1;
    if (s->firstChild) levels.push_back({item, s->firstChild, label, 2});
  }
  // The log is gathered in memory and written once at the end, behind the text already in the
  // file, instead of rewriting the file for each submodel.
  if (!log.empty()) {
    const fs::path file = plat::Root().ResolveUser("model.txt");
    std::string old;
    std::error_code ec;
    if (fs::exists(file, ec)) plat::ReadWholeFile(file, old);
    plat::WriteFileAtomic(file, old + log);
  }
  return found;
}

void ModelPage::TreeViewMClick() {
  SymMesh* s = SelectedSubmodel();
  // With nothing selected the fields keep what they showed last.
  if (!s) return;
  MEditMinDist->setText(T(plat::FloatToStr(s->minDistance)));
  MEditMaxDist->setText(T(plat::FloatToStr(s->maxDistance)));
  MEditNumV->setText(QString::number(s->vertexCount));
  MEditTex->setText(T(s->texture));
  MButtonPre->setEnabled(s->texture != "replecableskin");
  // The 16 numbers lie row by row: row 2, column 1 shows m[9]. setItem deletes the item that was
  // in the cell, so refilling the grid leaks nothing.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      StringGridTransform->setItem(r, c,
                                   new QTableWidgetItem(T(plat::FormatFloat("0.########", s->m[4 * r + c]))));
  for (int c = 0; c < 3; ++c)
    StringGrid1->setItem(0, c, new QTableWidgetItem(T(plat::FormatFloat("0.########", s->scale[c]))));
}

void ModelPage::MButtonPreClick() {
  const std::string texture = S(MEditTex->text());
  if (!texture.empty()) ShowPreview("textures\\" + texture, true);
}

void ModelPage::RefreshModelTree() {
  // The fields are brought up to date before the tree is emptied, because the signals are blocked
  // below and choosing the rebuilt item will not do it.
  TreeViewMClick();
  // The submodel is remembered by its pointer, which outlives the tree items; the item itself is
  // deleted by clear().
  SymMesh* selected = SelectedSubmodel();
  if (!model_) return;
  const QSignalBlocker quiet(TreeViewM);
  TreeViewM->setUpdatesEnabled(false);
  TreeViewM->clear();
  QTreeWidgetItem* node = FillModelTree(nullptr, model_->Head(), selected, 1);
  TreeViewM->expandAll();
  TreeViewM->setUpdatesEnabled(true);
  // When nothing was selected before, FillModelTree gives null and the tree is left without a
  // current item.
  if (node) TreeViewM->setCurrentItem(node);
}

void ModelPage::BuScaleResClick() {
  SymMesh* s = SelectedSubmodel();
  if (!s) return;
  s->BakeScale();
  RefreshModelTree();
  TreeViewMClick();
}

void ModelPage::BuSubmodelDelClick() {
  SymMesh* s = SelectedSubmodel();
  if (!s) return;
  // The submodel is marked and not freed, so the pointers in the tree stay good. It keeps its
  // node, and FillModelTree adds the "removed" text to the label once IsConverted reports the
  // mark.
  s->MarkConverted();
  RefreshModelTree();
}

void ModelPage::BuMLoadT3DClick() {
  const std::string file = OpenDialogModel ? OpenDialogModel(std::string(kOpenFilter)) : std::string();
  if (file.empty()) return;
  // Kept as the name that both save dialogs propose.
  openDialogFile = file;
  LoadModel(file);
}

void ModelPage::BuMSaveT3DClick() {
  if (!model_) return;
  const std::string chosen = SaveDialogModel ? SaveDialogModel(openDialogFile, std::string(kSaveFilter)) : "";
  if (chosen.empty()) return;
  const fs::path target = plat::Root().ResolveUser(chosen);
  std::error_code ec;
  if (fs::exists(target, ec)) {
    // The old file is kept under the next free numbered name.
    const fs::path backup = plat::Root().ResolveUser(NextFreeNumberedName(chosen, nullptr));
    std::string refused;
    // Both ends of the move have to pass the root check before the old file is touched. A refusal
    // is turned into an error code, so that it takes the same way out as a failed move.
    if (!plat::WriteStaysInsideRoot(target, &refused) || !plat::WriteStaysInsideRoot(backup, &refused))
      ec = std::make_error_code(std::errc::operation_not_permitted);
    else
      plat::MovePath(target, backup, ec);
    // When the old file could not be put aside the save is given up, as going on would write over
    // the only copy.
    if (ec) {
      plat::ShowMessage(LauncherText("keepold") + " " + (refused.empty() ? ec.message() : refused),
                        "Varnolet", plat::AskIcon::Error);
      return;
    }
  }
  std::string error;
  if (!SaveModelToFile(*model_, chosen, &error)) plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
}

void ModelPage::BuMSave3DSClick() {
  if (!model_) return;
  std::string proposed = openDialogFile;
  const size_t dot = proposed.rfind('.');
  // Only the part after the last dot is changed: "a.t3d" is proposed as "a.3ds", and a name
  // without a dot, "a", also becomes "a.3ds".
  proposed = (dot == std::string::npos ? proposed + "." : proposed.substr(0, dot + 1)) + "3ds";
  std::string chosen = SaveDialogModel ? SaveDialogModel(proposed, std::string(kSaveFilter)) : "";
  if (chosen.empty()) return;
  const size_t last = chosen.rfind('.');
  // An ending of up to three characters is taken for an extension and cut: "a.t3d" has its dot at
  // 1, and 1 + 4 reaches the length 5. In "tank.2019" the dot is at 4, and 8 falls short of 9, so
  // the result is "tank.2019.3ds".
  if (last != std::string::npos && last + 4 >= chosen.size()) chosen.resize(last);
  chosen += ".3ds";
  std::string error;
  if (!SaveModelAs3ds(*model_, chosen, &error)) plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
}

void ModelPage::BuMLoad3DSClick() {
  const std::string file = OpenDialogModel ? OpenDialogModel(std::string(kOpenFilter)) : std::string();
  if (file.empty()) return;
  File3ds drawing;
  if (!drawing.LoadFromFile(file))
    return main_->ShowResult("Nie wczytano modelu "_cp.data() + file + ": nic nie zapisano");
  std::string text;
  int skipped = 0;
  // A drawing that gives no roads ends here, before the write, so an earlier 3DS.SCM stays as it
  // was. The count of skipped faces is told in both outcomes when it is not zero.
  if (!FacesAsRoads(drawing, text, &skipped))
    return main_->ShowResult("Model " + file + std::string(" nie ma punktów, ścian albo osi: nic nie zapisano"_cp) +
                             (skipped ? "; " + plat::SkippedNumbersText(skipped, "ścian"_cp) : std::string()));
  std::string error;
  if (!plat::WriteFileAtomic(plat::Root().ResolveUser("scenery\\3DS.SCM"), text, &error))
    return plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
  main_->ShowResult("Zapisano plik scenery\\3DS.SCM" +
                    (skipped ? "; " + plat::SkippedNumbersText(skipped, "ścian"_cp) : std::string()));
}

void ModelPage::BuList3DSClick() {
  const std::string file = OpenDialogModel ? OpenDialogModel(std::string(kOpenFilter)) : std::string();
  if (file.empty()) return;
  File3ds drawing;
  if (drawing.LoadFromFile(file)) FindObjectParts(drawing);
}

// Walks `folder` and its subfolders and removes the files with extension `ext` that have a file of
// the same name with extension `twin` beside them. A folder that is missing or does not resolve is
// passed over silently.
void ModelPage::DeleteModelTwins(const std::string& folder, const std::string& ext, const std::string& twin) {
  std::optional<fs::path> start = plat::Root().Resolve(folder);
  std::error_code ec;
  if (!start || !fs::is_directory(*start, ec)) return;
  // "dynamic" or "models" may itself be a link to a folder elsewhere: nothing there is ours.
  if (!plat::Root().LiesInside(*start, true)) return;
  std::vector<fs::path> pending{*start};
  while (!pending.empty()) {
    // Copied, not referenced, since pop_back destroys the entry.
    const fs::path dir = pending.back();
    pending.pop_back();
    const std::set<std::string> names = LowerNames(dir);
    // The files are gathered first and removed after the loop, because the standard does not say
    // whether a directory iterator sees changes made during the walk.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (WalkableFolder(*it)) {
        if (name[0] != '.') pending.push_back(it->path());
        continue;
      }
      // Only plain files whose extension is exactly the one asked for.
      const size_t dot = name.rfind('.');
      if (dot == std::string::npos || name.compare(dot + 1, std::string::npos, ext) != 0) continue;
      if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
      // The dot stays in the stem: for "Wagon.t3d" and the twin "e3d" the name looked up is
      // "wagon.e3d", so a twin written "WAGON.E3D" counts too.
      if (names.count(plat::LowerCase1250(name.substr(0, dot + 1) + twin))) doomed.push_back(it->path());
    }
    for (const fs::path& file : doomed) plat::RemoveInsideRoot(file, ec);
  }
}

// The flag names the kind that goes: true removes .t3d files with an .e3d beside them, false the
// reverse. The extensions are given in lower case, and DeleteModelTwins compares `ext` exactly, so
// a "Wagon.T3D" is left.
void ModelPage::BuDelT3DClick(bool t3dFiles) {
  const std::string ext = t3dFiles ? "t3d" : "e3d", twin = t3dFiles ? "e3d" : "t3d";
  DeleteModelTwins("dynamic", ext, twin);
  DeleteModelTwins("models", ext, twin);
}

// Adds to `lines` each .t3d file that is newer than the .e3d beside it, written as a path with
// backslashes that starts at `folder`, such as "dynamic\cars\a.t3d". Lines already there are kept
// and not added again.
void ModelPage::FindNewerT3d(std::vector<std::string>& lines, const std::string& folder) {
  std::optional<fs::path> start = plat::Root().Resolve(folder);
  std::error_code ec;
  if (!start || !fs::is_directory(*start, ec)) return;
  std::vector<std::pair<fs::path, std::string>> pending{{*start, folder + "\\"}};
  while (!pending.empty()) {
    const auto [dir, prefix] = pending.back();
    pending.pop_back();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (WalkableFolder(*it)) {
        if (name[0] != '.') pending.push_back({it->path(), prefix + name + "\\"});
        continue;
      }
      // The length test guards the subtraction, which would wrap round for a shorter name and make
      // substr throw.
      if (name.size() < 4 || plat::LowerCase1250(name.substr(name.size() - 4)) != ".t3d") continue;
      if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
      std::string twinName = name;
      // The third character from the end is the "t" of the extension: "a.t3d" becomes "a.e3d".
      // "A.T3D" gives "A.e3D", which does no harm as the comparison below ignores case.
      twinName[twinName.size() - 3] = 'e';
      // The twin as the folder has it, whatever its case.
      fs::path twin;
      for (fs::directory_iterator jt(dir, ec), jend; !ec && jt != jend; jt.increment(ec))
        if (plat::EqualNoCase1250(jt->path().filename().string(), twinName)) twin = jt->path();
      if (twin.empty()) continue;
      const auto twinTime = fs::last_write_time(twin, ec);
      // A time that cannot be read skips this pair alone: the next increment resets `ec`, so the
      // walk goes on.
      if (ec) continue;
      const auto time = fs::last_write_time(it->path(), ec);
      // Equal times do not count as newer.
      if (ec || !(twinTime < time)) continue;
      const std::string line = prefix + name;
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
  }
}

void ModelPage::BuNewT3dSearchClick() {
  std::vector<std::string> lines;
  for (const QString& line : MeDelE3d->toPlainText().split('\n'))
    if (!line.isEmpty()) lines.push_back(S(line));
  // The lines from this index on are the ones the search found; only they are appended, so the
  // user's own text is not rewritten.
  const size_t before = lines.size();
  FindNewerT3d(lines, "dynamic");
  FindNewerT3d(lines, "models");
  for (size_t i = before; i < lines.size(); ++i) MeDelE3d->appendPlainText(T(lines[i]));
  // Appending has made the save button pressable through textChanged; saving at once stores the
  // found files and greys it again.
  BuDelE3dSaveClick();
  BuNewT3dSearch->setEnabled(false);
}

void ModelPage::BuDelE3dSaveClick() {
  if (ProgramIni) {
    // The whole list in one rewrite of the file: a list of thousands of models is one write.
    std::vector<std::pair<std::string, std::string>> values;
    for (const QString& line : MeDelE3d->toPlainText().split('\n')) {
      if (line.isEmpty()) continue;
      char key[16];
      // Keys are numbered by the lines kept, not by the lines of the editor: "a", an empty line
      // and "b" give 000 and 001. The width is a minimum, so the thousand-and-first line gets
      // 1000, which still fits the buffer.
      std::snprintf(key, sizeof key, "%03zu", values.size());
      values.emplace_back(key, S(line));
    }
    if (!ProgramIni->WriteSection("T3D", values)) {
      plat::ShowMessage(ProgramIni->LastError(), "Varnolet", plat::AskIcon::Error);
      return;  // not saved: "Zapisz" stays pressable
    }
  }
  BuDelE3dSave->setEnabled(false);
}

void ModelPage::Button31Click() {
  const std::string file = OpenDialogModel ? OpenDialogModel(std::string(kOpenFilter)) : std::string();
  // This also ends a cancelled dialog, whose empty name is shorter than four characters.
  if (file.size() < 4 || plat::LowerCase1250(file.substr(file.size() - 4)) != ".e3d") return;
  std::string bytes;
  if (!plat::ReadWholeFile(plat::Root().ResolveUser(file), bytes, nullptr, SymFile::kMaxBytes)) return;
  // Cutting three characters leaves the dot, so "a.e3d" is written as "a.obj" in the same folder.
  const std::string output = file.substr(0, file.size() - 3) + "obj";
  main_->setWindowTitle(T(LauncherText("savetri") + " " + output));
  std::string obj;
  int skipped = 0;
  E3dToObj(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), obj, &skipped);
  std::string error;
  if (!plat::WriteFileAtomic(plat::Root().ResolveUser(output), obj, &error))
    return plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
  main_->ShowResult("Zapisano plik " + output +
                    (skipped ? "; " + plat::SkippedNumbersText(skipped, "trójkątów"_cp) : std::string()));
}

void TFMain::LoadModel(const std::string& fileName) {
  // The launcher turns to the model tab only after a successful load; on a failure the user stays
  // on the present page.
  if (Models && Models->LoadModel(fileName)) PageControl1->setCurrentWidget(TabShModels);
}
