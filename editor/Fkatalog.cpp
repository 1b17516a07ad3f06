#include "editor/Fkatalog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "launcher/Language.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"

TFKatalog* FKatalog = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FKatalog as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FKatalog", [] { return MadeKeeping(FKatalog); });
}  // namespace

TFKatalog::TFKatalog(QWidget* parent) : QDialog(parent) {
  FKatalog = this;
  setObjectName("FKatalog");
  TranslateWhenShown(this);
  setWindowTitle(plat::QStringFromCp1250("Katalog obiektów"_cp));
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(
      plat::QStringFromCp1250("Opisy obiektów katalogu nie są jeszcze dostępne w tej wersji."_cp), this);
  note->setWordWrap(true);
  layout->addWidget(note);
  ListBoxFiles = new QListWidget(this);
  ListBoxFiles->setObjectName("ListBoxFiles");
  layout->addWidget(ListBoxFiles, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TFKatalog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TFKatalog::reject);
  connect(ListBoxFiles, &QListWidget::itemDoubleClicked, this, &TFKatalog::accept);
  layout->addWidget(buttons);
  resize(480, 360);
}

TFKatalog::~TFKatalog() {
  if (FKatalog == this) FKatalog = nullptr;
}

void TFKatalog::SelectObject(const std::string& fileName) {
  std::string name = fileName;
  for (char& c : name)
    if (c == '\\') c = '/';
  const QString shown = plat::QStringFromCp1250(name);
  auto found = ListBoxFiles->findItems(shown, Qt::MatchFixedString);
  QListWidgetItem* item = found.isEmpty() ? new QListWidgetItem(shown, ListBoxFiles) : found.front();
  ListBoxFiles->setCurrentItem(item);
}

void TFKatalog::accept() {
  QListWidgetItem* item = ListBoxFiles->currentItem();
  ChosenFile = item ? plat::Cp1250FromQString(item->text()) : std::string();
  QDialog::accept();
}

TFKatalog* CatalogueWindow() { return FKatalog ? FKatalog : new TFKatalog(); }
