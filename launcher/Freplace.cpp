/*
 * Lets the user map missing vehicles to owned ones and keeps the map in the DYNAMIC section of the
 * program's settings. FillChoices loads the missing names, and FormShow reloads the owned models
 * at each show. Choosing a missing name looks up its present replacement; clicking an owned model
 * writes a new one at once, so there is no cancel. The ticks mirror the table, and filling_ marks
 * the changes made by code so that the tick handler ignores them. The closing button cleans the
 * table before the dialog ends.
 */
#include "launcher/Freplace.h"

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"
#include "scenery/Symscenery.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/QtColours.h"
#include "stock/Dynamics.h"
#include "stock/Replacements.h"
#include "stock/Thumbnails.h"

TFReplace* FReplace = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FReplace as it was.
namespace {
// Runs during static initialisation, so the window is registered before main starts; the constant
// itself is never read.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FReplace", [] { return MadeKeeping(FReplace); });

// The table and the vehicle library hold Windows-1250 text, the widgets Unicode. Text is the way
// back and must be used for each key or value read from a list.
QString T(std::string_view text1250) { return plat::QStringFromCp1250(text1250); }
std::string Text(const QString& s) { return plat::Cp1250FromQString(s); }

}  // namespace

TFReplace::TFReplace(QWidget* parent) : QDialog(parent, Qt::Tool) {
  FReplace = this;
  setObjectName("FReplace");
  TranslateWhenShown(this);
  setWindowTitle(T("Brakujące pojazdy"_cp));
  setFixedWidth(512);
  setMinimumHeight(384);
  setMaximumHeight(391);
  resize(512, 384);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(T("Wybierz po kolei brakujące modele:"_cp), this);
  Label1->setObjectName("Label1");
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName("CheckListBox1");
  // Sorting moves items as they are added, so rows don't follow the order of the source list. The
  // handlers therefore work with item pointers and texts.
  CheckListBox1->setSortingEnabled(true);
  Label2 = new QLabel(T("Następnie ustaw automatyczną zamianę na:"_cp), this);
  Label2->setObjectName("Label2");
  ListBox2 = new QListWidget(this);
  ListBox2->setObjectName("ListBox2");
  ListBox2->setSortingEnabled(true);
  ListBox2->setToolTip(T("Modele, które posiadasz i na które możesz zamienić brakujące."_cp));
  ListBox2->setEnabled(false);
  SetGreyReason(ListBox2, "Najpierw wybierz brakujący model z listy."_cp);
  ImMini = new QLabel(this);
  ImMini->setObjectName("ImMini");
  ImMini->setAlignment(Qt::AlignCenter);
  ImMini->setMinimumHeight(64);
  Button1 = new QPushButton(T("Koniec"), this);
  Button1->setObjectName("Button1");
  layout->addWidget(Label1);
  layout->addWidget(CheckListBox1, 1);
  layout->addWidget(Label2);
  layout->addWidget(ListBox2, 1);
  layout->addWidget(ImMini);
  layout->addWidget(Button1, 0, Qt::AlignCenter);
  connect(CheckListBox1, &QListWidget::itemSelectionChanged, this, [this] { ListBox1Click(); });
  // itemChanged also fires when code sets a tick, not just for the user's click, which is why
  // filling_ exists.
  connect(CheckListBox1, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* item) { CheckListBox1ClickCheck(item); });
  connect(ListBox2, &QListWidget::itemClicked, this, [this] { ListBox2Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  ApplyColours();
  if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
}

TFReplace::~TFReplace() {
  // Another window may have taken the global over in the meantime; clearing it then would lose the
  // live one.
  if (FReplace == this) FReplace = nullptr;
}

void TFReplace::ApplyColours() {
  SetBackground(this, ProgramColours[0]);
  SetBackground(CheckListBox1, ProgramColours[1]);
  SetBackground(ListBox2, ProgramColours[1]);
}

std::string TFReplace::TableValue(const std::string& key) const {
  return ProgramIni ? ProgramIni->ReadString("DYNAMIC", key, "") : std::string();
}

// Replaces the list of missing names. It doesn't touch the owned models, which FormShow fills.
void TFReplace::FillChoices(bool catalogue, const std::vector<std::string>* list) {
  if (!list) return;
  // Adding or ticking items would otherwise call the tick handler, which in catalogue mode would
  // clear ticks of names that the table lacks.
  filling_ = true;
  CheckListBox1->clear();
  auto add = [this](const std::string& name, bool ticked) {
    auto* item = new QListWidgetItem(T(name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    CheckListBox1->addItem(item);
  };
  if (catalogue) {
    // Keeps the part before the first '=': "a\b=c" gives "a\b". Without '=', find returns npos and
    // substr keeps the whole line.
    for (const std::string& line : *list) add(line.substr(0, line.find('=')), true);
  } else {
    for (const std::string& name : replace::MissingVehicles(*list, PhysicsExtension))
      add(name, ProgramIni && ProgramIni->ValueExists("DYNAMIC", name));
  }
  filling_ = false;
}

void TFReplace::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFReplace::FormShow() {
  ApplyColours();
  ImMini->setPixmap(QPixmap());
  ListBox2->clear();
  ListBox2->setEnabled(false);
  // The cast gives null for no library or one of another type, and the list then stays empty.
  if (auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo))
    for (const std::string& line : library->Models()) ListBox2->addItem(T(line.substr(0, line.find('='))));
}

void TFReplace::DrawReplacement(const std::string& value) {
  auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
  if (!minis_) minis_ = std::make_unique<MiniPictures>(library);
  // Splits at the last backslash: "pkp\ep07\303e" gives the folder "pkp\ep07" and the name "303e".
  // A value without a backslash has an empty folder.
  const size_t slash = value.rfind('\\');
  QImage picture;
  minis_->DrawVehicleMini(slash == std::string::npos ? std::string() : value.substr(0, slash),
                          slash == std::string::npos ? value : value.substr(slash + 1), false, false,
                          picture);
  ImMini->setPixmap(QPixmap::fromImage(picture));
}

void TFReplace::ListBox1Click() {
  QListWidgetItem* missing = CheckListBox1->currentItem();
  // Qt can keep a current item that is no longer selected, so both are tested.
  const bool chosen = missing && missing->isSelected();
  ListBox2->setEnabled(chosen);
  if (!chosen) {
    ListBox2->clearSelection();
    ListBox2->setCurrentRow(-1);
    ImMini->setPixmap(QPixmap());
    return;
  }
  const std::string value = TableValue(Text(missing->text()));
  QListWidgetItem* owned = nullptr;
  // Compares without regard to case and stops at the first match. An unmapped vehicle, or a target
  // that isn't among the owned models, leaves owned null and clears the picture.
  if (!value.empty())
    for (int i = 0; i < ListBox2->count() && !owned; ++i)
      if (plat::EqualNoCase1250(Text(ListBox2->item(i)->text()), value)) owned = ListBox2->item(i);
  ListBox2->clearSelection();
  ListBox2->setCurrentItem(owned);
  if (!owned) {
    ListBox2->setCurrentRow(-1);
    ImMini->setPixmap(QPixmap());
    return;
  }
  // Selecting by code doesn't emit itemClicked, so showing the present replacement doesn't write
  // it again.
  owned->setSelected(true);
  DrawReplacement(value);
}

void TFReplace::CheckListBox1ClickCheck(QListWidgetItem* item) {
  if (filling_ || !item) return;
  // The ticks follow the table; the user cannot change them by hand.
  const Qt::CheckState state =
      ProgramIni && ProgramIni->ValueExists("DYNAMIC", Text(item->text())) ? Qt::Checked : Qt::Unchecked;
  // Stops here when the tick already agrees with the table, so other changes to an item cost
  // nothing.
  if (item->checkState() == state) return;
  filling_ = true;
  item->setCheckState(state);
  filling_ = false;
}

void TFReplace::ListBox2Click() {
  QListWidgetItem* missing = CheckListBox1->currentItem();
  QListWidgetItem* owned = ListBox2->currentItem();
  if (!missing || !owned || !ProgramIni) return;
  const std::string value = Text(owned->text());
  // Replaces an earlier mapping of the same vehicle. The tick is set afterwards under filling_, as
  // the key now exists.
  ProgramIni->WriteString("DYNAMIC", Text(missing->text()), value);
  filling_ = true;
  missing->setCheckState(Qt::Checked);
  filling_ = false;
  DrawReplacement(value);
}

void TFReplace::Button1Click() {
  CleanReplacements();
  done(1);
}

void TFReplace::CleanReplacements() {
  // Without settings the flag stays false, so a later call can still do the cleaning.
  if (Cleaned || !ProgramIni) return;
  Cleaned = true;
  replace::CleanTable(
      *ProgramIni, [](const std::string& target) { return replace::ValidTarget(target, PhysicsExtension); });
}
