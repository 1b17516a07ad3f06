/*
 * Lists object names, shows the tags and details of the clicked one, and hands the choice back
 * through ChosenFile. Names come from the object table at each show, from a scan of the scenery
 * folder and from SelectObject; all of them pass through AddName, which keeps out duplicates.
 * Details, added tags and the list saved as a table go through the one Catalogue object, while
 * transfers go through the replaceable Download. Widgets hold QString and the rest works in
 * Windows-1250, so names are converted by Q and S on the way in and out. FKatalog points at the
 * window made last, until that window is destroyed.
 */
#include "editor/Fkatalog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/Dbf.h"
#include "editor/Catalogue.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Fetchkind.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Picture.h"
#include "shell/Webservice.h"
#include "shell/Formbuild.h"

// Set by the constructor and cleared by the destructor, so it is null whenever CatalogueWindow has
// to make a new window.
TFKatalog* FKatalog = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FKatalog as it was.
namespace {
// The constant exists for its initialiser, which does the registering at start-up. Nothing reads
// the value, hence maybe_unused.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FKatalog", [] { return MadeKeeping(FKatalog); });
}  // namespace

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }
// The way back from Q: names read from list items must pass through here before they go to the
// catalogue, to a file or into ChosenFile.
std::string S(const QString& text) { return plat::Cp1250FromQString(text); }

// The path in this text is written out again in BuPobierzClick; change the two together, or the
// question will name another file than the one fetched.
constexpr std::string_view kInstallQuestion =
    "Zainstalować pobraną paczkę obrazków katalogu obiektów (download\\o-vk45.v_i)?\r\n"
    "Instalator pokaże listę plików przed ich zapisaniem."_cp;
constexpr std::string_view kInstallCaption = "Katalog obiektów"_cp;

}  // namespace

// Builds the widgets first, then connects them, and reads the tag table last, because LoadTags
// writes into ChLiBoTags and asks catalogue_. Each widget has the dialog as its parent, which
// deletes it, so the destructor has only the global pointer to see to.
TFKatalog::TFKatalog(QWidget* parent) : QDialog(parent), catalogue_(std::make_unique<editor::Catalogue>()) {
  FKatalog = this;
  setObjectName("FKatalog");
  TranslateWhenShown(this);
  setWindowTitle(Q("Katalog obiektów"_cp));
  // The window fetches its two tables and the picture package, each with the kind its body must be.
  Download = [](const std::string& url, const std::string& target, const FetchKind& kind, std::string* why) {
    return DownloadFile(url, target, kind, why);
  };

  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  left->addWidget(new QLabel(Q("Obiekty:"), this));
  ListBoxFiles = new QListWidget(this);
  ListBoxFiles->setObjectName("ListBoxFiles");
  // With sorting on, each added item goes to its sorted place. The bulk loaders switch it off
  // while they add and on again afterwards, so the list is sorted once instead of at every name.
  ListBoxFiles->setSortingEnabled(true);
  left->addWidget(ListBoxFiles, 1);
  layout->addLayout(left, 2);

  auto* middle = new QVBoxLayout();
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(240, 180);
  Image1->hide();
  middle->addWidget(Image1);
  auto* fields = new QGridLayout();
  // Takes the member pointer by reference, so the call both creates the field and stores it in the
  // class. The boxes are read-only because they only mirror the catalogue's entry.
  auto field = [&](QLineEdit*& edit, const char* name, std::string_view caption, int row) {
    fields->addWidget(new QLabel(Q(caption), this), row, 0);
    edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    fields->addWidget(edit, row, 1);
  };
  field(EdParams, "EdParams", "Parametry", 0);
  field(EdPaczka, "EdPaczka", "Z paczki", 1);
  field(EdOpis, "EdOpis", "Opis", 2);
  middle->addLayout(fields);
  middle->addWidget(new QLabel(Q("Tagi wybranego obiektu:"), this));
  ChLiBoTagi1 = new QListWidget(this);
  ChLiBoTagi1->setObjectName("ChLiBoTagi1");
  middle->addWidget(ChLiBoTagi1, 1);
  auto button = [&](QPushButton*& b, const char* name, std::string_view caption) {
    b = new QPushButton(Q(caption), this);
    b->setObjectName(name);
    middle->addWidget(b);
  };
  button(BuSel, "BuSel", "Wybierz zaznaczony obiekt");
  // Hidden means the window is just being browsed. SelectObject shows the button when a caller
  // wants a name back, and the double-click handler below tests the same visibility.
  BuSel->hide();
  button(Button1, "Button1", "Sprawdź dostępne pliki INC i T3D"_cp);
  button(BuPobierz, "BuPobierz", "Zainstaluj paczkę obrazków"_cp);
  button(TagiPobierz, "TagiPobierz", "Pobierz tagi");
  button(BuPobierzDBF, "BuPobierzDBF", "Pobierz opisy z serwera");
  button(BuWczytajDBF, "BuWczytajDBF", "Wczytaj DBF");
  BuWczytajDBF->hide();
  button(BuZapisz, "BuZapisz", "Zapisz listę INC do TXT"_cp);
  button(BuZapiszDBF, "BuZapiszDBF", "Zapisz listę INC do DBF"_cp);
  layout->addLayout(middle, 2);

  auto* right = new QVBoxLayout();
  auto* arrows = new QHBoxLayout();
  Button2 = new QPushButton("<<", this);
  Button2->setObjectName("Button2");
  Button3 = new QPushButton(">>", this);
  Button3->setObjectName("Button3");
  arrows->addWidget(Button2);
  arrows->addWidget(Button3);
  right->addLayout(arrows);
  right->addWidget(new QLabel(Q("Wszystkie tagi:"), this));
  ChLiBoTags = new QListWidget(this);
  ChLiBoTags->setObjectName("ChLiBoTags");
  ChLiBoTags->setSortingEnabled(true);
  right->addWidget(ChLiBoTags, 1);
  layout->addLayout(right, 1);

  connect(ListBoxFiles, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  // A double click chooses only while the choice button is showing; otherwise it would close a
  // window that was opened for browsing.
  connect(ListBoxFiles, &QListWidget::itemDoubleClicked, this, [this] {
    if (BuSel->isVisible()) accept();
  });
  connect(BuSel, &QPushButton::clicked, this, &TFKatalog::accept);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(BuPobierz, &QPushButton::clicked, this, [this] { BuPobierzClick(); });
  // The argument is true for a click: the user then sees the outcome in the title or in a message.
  // LoadTags passes false and stays silent.
  connect(TagiPobierz, &QPushButton::clicked, this, [this] { TagiPobierzClick(true); });
  connect(BuPobierzDBF, &QPushButton::clicked, this, [this] { BuPobierzDBFClick(true); });
  connect(BuWczytajDBF, &QPushButton::clicked, this, [this] { BuWczytajDBFClick(); });
  connect(BuZapisz, &QPushButton::clicked, this, [this] { BuZapiszClick(); });
  connect(BuZapiszDBF, &QPushButton::clicked, this, [this] { BuZapiszDBFClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  resize(820, 520);

  // Made in advance, so that the tables have a folder to arrive in. The error code is not looked
  // at: a folder that could not be made does not keep the window from opening.
  if (!plat::Root().Exists(editor::kCatalogueFolder)) {
    std::error_code ec;
    if (auto dir = plat::Root().Resolve(editor::kCatalogueFolder))
      plat::MakeFolders(*dir, ec);
  }
  // Tested here although LoadTags tests it too: LoadTags would fetch a missing table, and merely
  // making the window should start no transfer.
  if (plat::Root().Exists(editor::kTagTable)) LoadTags();
  // Enter in a field presses no button (Qt would press the first one).
  launcher_form::NoButtonOnEnter(this);
}

// A replacement window may already have put itself into FKatalog; clearing without the comparison
// would lose the new one.
TFKatalog::~TFKatalog() {
  if (FKatalog == this) FKatalog = nullptr;
}

// Runs at every show, not just the first, so names that entered the table while the window was
// hidden appear. Repeats do no harm, as AddName returns the item already there.
void TFKatalog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFKatalog::FormShow() { BuWczytajDBFClick(); }

// MatchFixedString compares whole strings without regard to case, so with "Tree.inc" listed,
// adding "tree.inc" returns the old item and the older spelling stays. A new item is handed to the
// list by its constructor, and the list then owns it. Each call searches the whole list, which
// makes long loads grow with the square of the number of names.
QListWidgetItem* TFKatalog::AddName(const std::string& name) {
  const QString shown = Q(name);
  const auto found = ListBoxFiles->findItems(shown, Qt::MatchFixedString);
  if (!found.isEmpty()) return found.front();
  return new QListWidgetItem(shown, ListBoxFiles);
}

void TFKatalog::LoadTags() {
  // The false matters: with true, a successful fetch would call LoadTags again from inside this
  // one. When the fetch fails, the code goes on with whatever the catalogue returns.
  if (!plat::Root().Exists(editor::kTagTable)) TagiPobierzClick(false);
  ChLiBoTags->clear();
  for (const editor::CatalogueTag& t : catalogue_->LoadTags()) {
    auto* item = new QListWidgetItem(Q(t.name), ChLiBoTags);
    // The list is sorted by name, so a row says nothing about the tag's number. The number travels
    // with the item, and ListBox1Click and Button2Click read it from there.
    item->setData(Qt::UserRole, t.id);
  }
}

// `why` may be null, as BuPobierzDBFClick passes it for the tag table; it is handed on to Download
// untouched. An empty Download counts as a failed transfer and leaves `why` as it was.
bool TFKatalog::FetchTable(const std::string& url, const std::string& target, bool objectTable, std::string* why) {
  // The table comes straight over the catalogue's own, through the one door: only a whole table
  // with the fields this window reads replaces it; anything else leaves it (and its index) as it was.
  const FetchKind kind = objectTable
                             ? FetchKind::DbfTable({{"PLIK", 100}, {"REV", 4}, {"PARAM", 12}, {"TAG1", 4}})
                             : FetchKind::DbfTable({{"TAGPL", 1}, {"TAGID", 1}});
  if (!Download || Download(url, target, kind, why) != mrOk) return false;
  if (objectTable) {
    // The catalogue object outlives the file it reads, so it has to be told that the object table
    // beneath it was replaced. The tag table has no such step; LoadTags asks for it anew.
    catalogue_->TableChanged();
    // The old table's index no longer fits it.
    if (std::optional<std::filesystem::path> index = plat::Root().Resolve(target)) {
      // The index lies beside the table under the same name: "x.dbf" gives "x.YDX". The result of
      // the removal is ignored, so a table that had no index still counts as fetched.
      index->replace_extension(".YDX");
      std::error_code ec;
      plat::RemovePath(*index, ec);
    }
  }
  return true;
}

// Three steps, each depending on the one before: fetch the package, ask, open the installer. A
// refusal at the question ends here and leaves the downloaded file where it is.
void TFKatalog::BuPobierzClick() {
  const std::string file = "download\\o-vk45.v_i";
  std::string why;
  // data() is needed because a string_view cannot be joined to a std::string with +. As a plain
  // char pointer it relies on the literal's bytes ending in a zero. The other messages and titles
  // built this way do the same.
  if (!Download || Download("/o-vk45/o-vk45.v_i", file, FetchKind::AddonScript(), &why) != mrOk)
    return plat::ShowMessage("Nie pobrano pliku "_cp.data() + file + ". " + why, "Katalog obiektów"_cp,
                             plat::AskIcon::Warning);
  if (plat::Ask(kInstallQuestion, kInstallCaption, plat::AskButtons::YesNo) != plat::AskAnswer::Yes) return;
  OpenInstaller(file, 0);
}

void TFKatalog::Button1Click() {
  std::vector<std::string> names;
  for (int i = 0; i < ListBoxFiles->count(); ++i) names.push_back(S(ListBoxFiles->item(i)->text()));
  // The scan gets the names already listed and appends to them, so `before` marks where the new
  // ones start. With 3 names listed and 5 after the scan, only indices 3 and 4 go to AddName.
  const size_t before = names.size();
  editor::ScanCatalogueFolder("scenery", names, LiBoSkipVK45);
  ListBoxFiles->setSortingEnabled(false);
  for (size_t i = before; i < names.size(); ++i) AddName(names[i]);
  ListBoxFiles->setSortingEnabled(true);
  // Nothing here enables the button again, so a user can start the scan once per window.
  // SelectObject calls the method directly and does not depend on the button.
  Button1->setEnabled(false);
}

void TFKatalog::ListBox1Click() {
  QListWidgetItem* item = ListBoxFiles->currentItem();
  if (!item) return;
  const std::string name = S(item->text());
  // The preview is found from the name alone and comes before the table lookup, so an object
  // without a table entry still shows its picture. The label is hidden when no picture loads.
  Image1->setVisible(LoadPicture(Image1, editor::CataloguePreviewName(name)));
  ChLiBoTagi1->clear();
  EdParams->clear();
  const std::optional<editor::CatalogueEntry> e = catalogue_->Find(name);
  if (!e) return;
  for (int32_t tag : e->tags) {
    // The number itself is the fallback text: tag 7 shows as "7" when the tag list has no item
    // with that number, for example because the tag table was never loaded.
    QString text = QString::number(tag);
    for (int i = 0; i < ChLiBoTags->count(); ++i)
      if (ChLiBoTags->item(i)->data(Qt::UserRole).toInt() == tag) {
        text = ChLiBoTags->item(i)->text();
        break;
      }
    ChLiBoTagi1->addItem(text);
  }
  EdParams->setText(Q(e->param));
  EdPaczka->setText(Q(e->package));
  EdOpis->setText(Q(e->description));
}

// Without a selected line ChosenFile keeps its value, which after SelectObject is the name the
// caller handed in.
void TFKatalog::BuSelClick() {
  BuSel->hide();
  if (QListWidgetItem* item = ListBoxFiles->currentItem()) ChosenFile = S(item->text());
}

// The choice button and the double click both end here. ChosenFile must be set before
// QDialog::accept, since that closes the dialog and lets the caller read the result.
void TFKatalog::accept() {
  BuSelClick();
  QDialog::accept();
}

// Only a user's call reloads the tag list. LoadTags then finds the table in place and does not
// fetch again, so the two methods cannot call each other endlessly.
void TFKatalog::TagiPobierzClick(bool byUser) {
  std::string why;
  const bool got = FetchTable("/o-vk45/tag.dbf.ok", std::string(editor::kTagTable), false, &why);
  if (byUser && got) {
    LoadTags();
    setWindowTitle(Q("Katalog obiektów: pobrano tabelę znaczników "_cp.data() + std::string(editor::kTagTable)));
  }
  if (byUser && !got)
    plat::ShowMessage("Nie pobrano tabeli znaczników "_cp.data() + std::string(editor::kTagTable) + ". " + why,
                      "Katalog obiektów"_cp, plat::AskIcon::Warning);
}

void TFKatalog::BuPobierzDBFClick(bool byUser) {
  // A missing tag table is fetched along the way. Its failure is not reported, hence the null
  // reason, and does not stop the object table below, which has its own message.
  if (!plat::Root().Exists(editor::kTagTable)) {
    const bool tableMissing = !plat::Root().Exists(editor::kObjectTable);
    if (FetchTable("/o-vk45/tag.dbf.ok", std::string(editor::kTagTable), false, nullptr) && byUser && tableMissing)
      LoadTags();
  }
  std::string why;
  if (!FetchTable("/o-vk45/ince1.dbf.ok", std::string(editor::kObjectTable), true, &why)) {
    if (byUser)
      plat::ShowMessage("Nie pobrano tabeli obiektów "_cp.data() + std::string(editor::kObjectTable) + ". " + why,
                        "Katalog obiektów"_cp, plat::AskIcon::Warning);
  } else if (byUser) {
    setWindowTitle(Q("Katalog obiektów: pobrano tabelę obiektów "_cp.data() + std::string(editor::kObjectTable)));
  }
  // Runs after a failed fetch as well: the earlier table is then still in place, and its names are
  // listed.
  BuWczytajDBFClick();
}

// Only adds and never clears, so names found by the folder scan or handed in by SelectObject stay
// beside those of the table.
void TFKatalog::BuWczytajDBFClick() {
  ListBoxFiles->setSortingEnabled(false);
  for (const std::string& name : catalogue_->TableNames()) AddName(name);
  ListBoxFiles->setSortingEnabled(true);
}

void TFKatalog::BuZapiszClick() {
  ListBoxFiles->sortItems();
  std::string text;
  // One name per line in Windows-1250, and the last line also ends in CR LF.
  for (int i = 0; i < ListBoxFiles->count(); ++i) text += S(ListBoxFiles->item(i)->text()) + "\r\n";
  std::string error;
  if (!plat::WriteFileAtomic(plat::Root().ResolveUser("ince.txt"), text, &error))
    return plat::ShowMessage("Nie zapisano listy do pliku ince.txt. "_cp.data() + error, "Katalog obiektów"_cp,
                             plat::AskIcon::Warning);
  setWindowTitle(Q("Katalog obiektów: zapisano listę do pliku ince.txt (pozycji: "_cp.data() +
                   std::to_string(ListBoxFiles->count()) + ")"));
}

void TFKatalog::BuZapiszDBFClick() {
  ListBoxFiles->sortItems();
  std::vector<std::string> names;
  for (int i = 0; i < ListBoxFiles->count(); ++i) names.push_back(S(ListBoxFiles->item(i)->text()));
  // The names go over in the order just sorted. The number in the title counts the names handed
  // over, which are all the lines of the list.
  if (!catalogue_->WriteNames(names))
    return plat::ShowMessage("Nie zapisano listy do tabeli obiektów "_cp.data() + std::string(editor::kObjectTable) +
                                 ".",
                             "Katalog obiektów"_cp, plat::AskIcon::Warning);
  setWindowTitle(Q("Katalog obiektów: zapisano listę do tabeli obiektów "_cp.data() +
                   std::string(editor::kObjectTable) + " (pozycji: " + std::to_string(names.size()) + ")"));
}

void TFKatalog::Button2Click() {
  QListWidgetItem* object = ListBoxFiles->currentItem();
  QListWidgetItem* tag = ChLiBoTags->currentItem();
  // Without a chosen tag there is nothing to add.
  if (!object || !tag)
    return setWindowTitle(Q("Katalog obiektów: nic nie dodano; wybierz obiekt z listy i znacznik."_cp));
  // The answer is a plain false whatever the cause, which is why the message names several. The
  // tag is shown with the object only after the catalogue has taken it, so a refused tag does not
  // appear.
  if (!catalogue_->AddTag(S(object->text()), tag->data(Qt::UserRole).toInt()))
    return setWindowTitle(Q("Katalog obiektów: nie dodano znacznika "_cp.data() + S(tag->text()) +
                            std::string(" (obiektu nie ma w tabeli, ma już ten znacznik albo ma ich pięć)"_cp)));
  ChLiBoTagi1->addItem(tag->text());
  setWindowTitle(Q("Katalog obiektów: dodano znacznik "_cp.data() + S(tag->text()) + " do " + S(object->text())));
}

void TFKatalog::SelectObject(const std::string& fileName) {
  // This test must come before AddName below: the added name would make the list non-empty and the
  // folder would not be scanned.
  if (ListBoxFiles->count() == 0) Button1Click();
  // Kept exactly as given until BuSelClick replaces it with the selected line. For "a\b.inc" the
  // list shows "a/b.inc" while ChosenFile still holds the backslash, so leaving without a choice
  // gives the caller its own name back.
  ChosenFile = fileName;
  std::string name = fileName;
  for (char& c : name)
    if (c == '\\') c = '/';
  ListBoxFiles->setCurrentItem(AddName(name));
  BuSel->show();
}

// The constructor stores the new window in FKatalog, so a second call returns the same one. It has
// no parent, so no other widget deletes it.
TFKatalog* CatalogueWindow() { return FKatalog ? FKatalog : new TFKatalog(); }
