/*
 * Lets the user pick a pole file from a sorted list, with a preview picture, and one or two wire
 * holders, then has editor::AddPole place the pole. ShowForPole refills the list from the editor's
 * store, a click on a line keeps that file's ID in ListTag, and the button turns the ID into a
 * pole and closes the window. Both ends work on store::CurrentStore, so they point it at the
 * editor's store under a CurrentStoreScope before calling the pole functions.
 */
#include "editor/Fpost.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/Feditor.h"
#include "editor/Poleadd.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Language.h"
#include "shell/Picture.h"
#include "store/Binman.h"
#include "store/EditorState.h"

TFPost* FPost = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FPost as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FPost", [] { return MadeKeeping(FPost); });
}  // namespace

namespace {
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }
}  // namespace

TFPost::TFPost(QWidget* parent) : QDialog(parent) {
  FPost = this;
  setObjectName("FPost");
  TranslateWhenShown(this);
  setWindowTitle(Q("Konfiguracja słupa"_cp));
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);

  auto* add = new QWidget(PageControl);
  auto* column = new QVBoxLayout(add);
  auto* row = new QHBoxLayout();
  ListBox = new QListWidget(add);
  ListBox->setObjectName("ListBox");
  // Sorting puts a line wherever its text belongs, so a row number says nothing about the order of
  // PoleFiles; the ID travels in the item's UserRole data instead.
  ListBox->setSortingEnabled(true);
  row->addWidget(ListBox, 1);
  Image = new QLabel(add);
  Image->setObjectName("Image");
  Image->setFixedSize(160, 160);
  Image->setScaledContents(true);
  row->addWidget(Image);
  column->addLayout(row, 1);
  auto* holders = new QGroupBox(Q("Ilość uchwytów drutu"_cp), add);
  holders->setObjectName("RaGrUchwyty");
  auto* holderColumn = new QVBoxLayout(holders);
  // The order of the captions counts: ShowForPole checks index 0 and Button1Click reads index 1 as
  // two holders.
  for (std::string_view caption : {"1 linia"_cp, "2 linie (np. kotwienie)"_cp}) {
    auto* r = new QRadioButton(Q(caption), holders);
    holderColumn->addWidget(r);
    RaGrUchwyty.push_back(r);
  }
  column->addWidget(holders);
  Memo1 = new QPlainTextEdit(add);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setMaximumHeight(90);
  Memo1->setPlainText(
      Q("Słupy mogą mieć od jedenego do kilku uchwytów na druty. Dla słupów trakcyjnych jeden "
        "uchwyt wystarcza zarówno dla przewodów jezdnych, jak i dla liny nośnej, o ile są "
        "prowadzone wspólnie. Dwa uchwyty musi mieć słup, na którym jest kotwienie, wysiegnik "
        "podwójny itp."_cp));
  column->addWidget(Memo1);
  Button1 = new QPushButton(Q("Dodaj wysięgnik albo słup"_cp), add);
  Button1->setObjectName("Button1");
  column->addWidget(Button1);
  PageControl->addTab(add, Q("Dodaj nowy słup"_cp));
  // The type and pair tabs of the old window held no controls that worked; they are left out.

  connect(ListBox, &QListWidget::itemClicked, this, [this] { ListBoxClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  resize(460, 420);
}

TFPost::~TFPost() {
  // A window made later has put itself into FPost, and then the global must stay.
  if (FPost == this) FPost = nullptr;
}

void TFPost::ShowForPole() {
  if (isVisible()) hide();
  PageControl->setCurrentIndex(0);
  RaGrUchwyty[0]->setChecked(true);
  ListBox->clear();
  store::CurrentStoreScope scope;
  if (FEditor) store::CurrentStore = &FEditor->Store;
  for (const editor::PoleFileLine& line : editor::PoleFiles()) {
    auto* item = new QListWidgetItem(Q(line.text), ListBox);
    item->setData(Qt::UserRole, line.id);
  }
  if (ListBox->count() > 0) ListBox->setCurrentRow(0);
  show();
}

void TFPost::ListBoxClick() {
  QListWidgetItem* item = ListBox->currentItem();
  if (!item) return;
  // The ID is kept before the preview is looked for, so a pole file without a picture can still be
  // chosen.
  ListTag = item->data(Qt::UserRole).toUInt();
  const std::optional<std::filesystem::path> file =
      editor::PolePreviewFile(plat::Cp1250FromQString(item->text()));
  QPixmap picture;
  // A missing file and a picture that cannot be read both end in the else branch, which hides the
  // preview of the line clicked before.
  if (file && !(picture = QPixmap::fromImage(LoadPictureFile(*file, "JPG"))).isNull()) {
    Image->setPixmap(picture);
    Image->show();
  } else {
    Image->hide();
  }
}

void TFPost::Button1Click() {
  store::CurrentStoreScope scope;
  store::VsfRecord* line = nullptr;
  store::VsfRecord* handed = nullptr;
  if (FEditor) {
    store::CurrentStore = &FEditor->Store;
    line = FEditor->SelectedCurve;
    // Only a pole is handed on; any other located record leaves handed null, and the selected line
    // alone goes to AddPole.
    if (store::IsPole(FEditor->State.LocateTarget)) handed = FEditor->State.LocateTarget;
  }
  const int holders = RaGrUchwyty[1]->isChecked() ? 2 : 1;
  std::vector<store::LinkLeft> left;
  // A refusal returns before the close, so the window stays open with the choices as they were.
  if (!editor::AddPole(editor::PoleFileRecord(ListTag), holders, line, handed, &left)) return;
  // The damaged link words of the row it continues that the new pole did not take.
  if (FEditor && !left.empty()) FEditor->ShowResult(std::string("Dodano słup"_cp) + store::LinksLeftText(left));
  store::RepaintNeeded = true;
  close();
}

// The result need not be stored here, because the constructor sets FPost itself.
TFPost* PoleWindow() { return FPost ? FPost : new TFPost(); }
