/*
 * Builds the launcher's add-on tab and carries out its clicks. A refresh parses AddonList into
 * entries_, in the same order as the rows of the list widget, and a click on a row uses that order
 * to find the add-on's record and fill the details. The buttons then work from what the details
 * hold: the link field, the tool tip of the description button and previewUrl_. Downloads go to
 * the "download" folder; scripts pass on to OpenInstaller and archives to the unpackAddon hook,
 * after which the list is refreshed. TFMain hooks the tab into its page control at the end and
 * fills it when it is shown.
 */
#include "launcher/Fmainaddons.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>

#include "launcher/Fmain.h"
#include "launcher/Scenerylist.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Picture.h"
#include "shell/Webservice.h"

namespace {

// Program strings are in code page 1250 while Qt holds Unicode, so text goes to a widget through Q
// and comes back through S. Literals with Polish letters carry _cp for the same reason.
QString Q(std::string_view s) { return plat::QStringFromCp1250(s); }
std::string S(const QString& s) { return plat::Cp1250FromQString(s); }

// The featured scenery of the system's own site.
constexpr const char* kFeaturedPage = "https://varnolet.example/scenerie/przyklad.html";
constexpr const char* kFeaturedChanges = "https://varnolet.example/scenerie/przyklad-zmiany.html";
constexpr const char* kFeaturedWork = "https://varnolet.example/install/przyklad-robocza.v_i";
constexpr const char* kFeaturedStable = "https://varnolet.example/install/przyklad-stabilna.v_i";

// The parent owns the button, and the object name lets it be looked up from outside by that name.
QPushButton* Button(QWidget* parent, const char* name, std::string_view caption) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  return b;
}

// Gives the current time to the minute: 9:05 on 7 March 2024 becomes "2024-03-07T09-05". It is the
// value stored in the INI for an installed archive.
std::string MarkTime() {
  plat::CivilTime t = plat::DecodeDateTime(plat::Now());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d-%02d", t.year, t.month, t.day, t.hour, t.minute);
  return buf;
}

}  // namespace

// The widgets and this object are children of the page or of its group boxes, so Qt deletes them
// with the page and no destructor is needed.
AddonsTab::AddonsTab(QWidget* page) : QObject(page) {
  Label34 = new QLabel(Q("Na tej zakładce miała być lista dodatków możliwych do zainstalowania..."_cp), page);
  LaAddonList = new QLabel(Q("Nieoficjalne dodatki możliwe do instalacji:"_cp), page);
  Label56 =
      new QLabel(Q("Społeczność symulatora nie publikuje już dodatków, więc można tu zainstalować tylko "
                   "nieoficjalne."_cp),
                 page);
  Label56->setWordWrap(true);
  Label57 = new QLabel(Q("Gdyby ktoś chciał udostępniać tu swoje prace, to proszę o kontakt."_cp), page);
  ChLiBoAddons = new QListWidget(page);
  ChLiBoAddons->setObjectName("ChLiBoAddons");
  BuAddonsRefresh = Button(page, "BuAddonsRefresh", "Odśwież listę"_cp);
  BuAddonsRefresh->setToolTip(
      Q("Wypakowanie paczki jest uruchamiane niezależnie od Varnolet, przez co Varnolet może "
        "nie wykryć rezultatu instalacji."_cp));
  GrBoAddon = new QGroupBox(Q("Informacje o dodatku"), page);
  LaAddonLink = new QLabel(Q("Skrypt instalacyjny/paczka:"), GrBoAddon);
  MeAddonLink = new QPlainTextEdit(GrBoAddon);
  MeAddonLink->setObjectName("MeAddonLink");
  MeAddonLink->setReadOnly(true);
  MeAddonLink->setMaximumHeight(48);
  MeAddonOpis = new QPlainTextEdit(GrBoAddon);
  MeAddonOpis->setObjectName("MeAddonOpis");
  MeAddonOpis->setReadOnly(true);
  MeAddonOpis->setMaximumHeight(48);
  ImAddon = new QLabel(GrBoAddon);
  ImAddon->setObjectName("ImAddon");
  ImAddon->setFixedSize(200, 150);
  // The preview button stays, grey with its reason, and the picture comes below every button:
  // nothing moves under the pointer when an add-on is chosen or its picture arrives.
  ImAddon->hide();
  BuAddonImg = Button(GrBoAddon, "BuAddonImg", "Pobierz podgląd"_cp);
  // Must follow the creation of BuAddonImg, which ShowPreviewButton uses directly.
  ShowPreviewButton("", "Wybierz dodatek z listy"_cp.data());
  BuAddonOpis = Button(GrBoAddon, "BuAddonOpis", "[www] Otwórz stronę z opisem"_cp);
  BuAddonOpis->setEnabled(false);
  SetGreyReason(BuAddonOpis, "Wybierz dodatek z listy; nie każdy podaje stronę z opisem."_cp);
  BuAddonStrart = Button(GrBoAddon, "BuAddonStrart", "Instaluj dodatek");
  BuAddonStrart->setEnabled(false);
  SetGreyReason(BuAddonStrart, "Wybierz dodatek z listy."_cp);
  auto* details = new QVBoxLayout(GrBoAddon);
  details->addWidget(LaAddonLink);
  details->addWidget(MeAddonLink);
  details->addWidget(MeAddonOpis);
  details->addWidget(BuAddonOpis);
  auto* install = new QHBoxLayout;  // one row: the tab fits a 1024 x 600 screen
  install->addWidget(BuAddonStrart);
  install->addWidget(BuAddonImg);
  details->addLayout(install);
  details->addWidget(ImAddon);
  details->addStretch();

  GroupBox18 = new QGroupBox(Q("Sceneria przykładowa"_cp), page);
  MemoFeatured = new QPlainTextEdit(GroupBox18);
  MemoFeatured->setObjectName("MemoFeatured");
  MemoFeatured->setReadOnly(true);
  Button8 = Button(GroupBox18, "Button8", "[www] Otwórz stronę z opisem scenerii"_cp);
  Button20 = Button(GroupBox18, "Button20", "[www] Otwórz stronę z opisem ostatnich zmian"_cp);
  BuFeaturedWork = Button(GroupBox18, "BuFeaturedWork", "Instaluj ostatnią wersję roboczą scenerii"_cp);
  BuFeaturedStable = Button(GroupBox18, "BuFeaturedStable", "Instaluj ostatnią wersję stabilną scenerii"_cp);
  BuFeaturedStable->setToolTip(Q("Wersja stabilna może zawierać błędy, które zostały już poprawione."_cp));
  auto* featured = new QVBoxLayout(GroupBox18);
  featured->addWidget(MemoFeatured);
  for (QPushButton* b : {Button8, Button20, BuFeaturedWork, BuFeaturedStable}) featured->addWidget(b);

  // A label that does not wrap asks for its whole text as minimum width, which would push the
  // column wider.
  for (QLabel* l : {Label34, LaAddonList, Label57, LaAddonLink}) l->setWordWrap(true);
  auto* left = new QVBoxLayout;
  left->addWidget(Label34);
  left->addWidget(LaAddonList);
  left->addWidget(ChLiBoAddons);
  left->addWidget(BuAddonsRefresh);
  left->addWidget(Label56);
  left->addWidget(Label57);
  // Two columns keep the tab within the launcher's width on a 1024 x 600 screen.
  auto* right = new QVBoxLayout;
  // Spare height is shared 3 to 2 between the add-on details and the featured scenery.
  right->addWidget(GrBoAddon, 3);
  right->addWidget(GroupBox18, 2);
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left, 1);
  layout->addLayout(right, 1);

  connect(BuAddonsRefresh, &QPushButton::clicked, this, [this] { BuAddonsRefreshClick(); });
  // Qt sends itemClicked for the mouse, not for a row selected in code, so the refresh has to call
  // ChLiBoAddonsClick itself.
  connect(ChLiBoAddons, &QListWidget::itemClicked, this, [this] { ChLiBoAddonsClick(); });
  connect(BuAddonOpis, &QPushButton::clicked, this, [this] { BuAddonOpisClick(); });
  connect(BuAddonImg, &QPushButton::clicked, this, [this] { BuAddonImgClick(); });
  connect(BuAddonStrart, &QPushButton::clicked, this, [this] { BuAddonStrartClick(); });
  connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
  connect(Button20, &QPushButton::clicked, this, [this] { Button20Click(); });
  connect(BuFeaturedWork, &QPushButton::clicked, this, [this] { BuFeaturedWorkClick(); });
  connect(BuFeaturedStable, &QPushButton::clicked, this, [this] { BuFeaturedStableClick(); });
}

// Runs whenever the tab comes to the front. The list is read while AddonList is still empty, so a
// source that gave nothing is asked again at the next showing.
void AddonsTab::TabShAddShow() {
  FillFeaturedPanel();
  if (AddonList.empty()) BuAddonsRefreshClick();
}

// Rebuilds the list from its source and the current installation state. It also runs after an
// installation attempt, so it must restore the selection by itself.
void AddonsTab::BuAddonsRefreshClick() {
  // The add-on chosen stays chosen in the list read anew (after an install it shows as installed).
  const QListWidgetItem* current = ChLiBoAddons->currentItem();
  // The title is copied before clear() deletes the items; the pointer is useless after that.
  const QString chosen = current ? current->text() : QString();
  {
    const QSignalBlocker quiet(ChLiBoAddons);
    ChLiBoAddons->clear();
  }
  // Nothing counts as chosen until the old row is found again; ChLiBoAddonsClick then sets the
  // buttons anew.
  BuAddonOpis->setEnabled(false);
  BuAddonStrart->setEnabled(false);
  SetGreyReason(BuAddonStrart, "Wybierz dodatek z listy."_cp);
  // The first call fetches the source function, the second runs it. An empty answer keeps the list
  // read before, so a failed reading does not blank the tab.
  if (std::vector<std::string> lines = AddonListSource()(); !lines.empty()) AddonList = std::move(lines);
  // Parsed again even when AddonList stayed the same, because AddonInstalled may now answer
  // differently.
  entries_ = ParseAddonList(AddonList, AddonInstalled);
  int again = -1;
  for (const AddonEntry& e : entries_) {
    // An item made with the list as parent appends itself, so row i shows entries_[i]. Sorting the
    // widget or skipping an entry here would make the click method pick the wrong record.
    auto* item = new QListWidgetItem(Q(e.title), ChLiBoAddons);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(e.ticked ? Qt::Checked : Qt::Unchecked);
    // The first row with the old title wins: with titles A, B, B and B chosen before, row 1 is
    // selected. count() - 1 is the row just added.
    if (again < 0 && !chosen.isEmpty() && item->text() == chosen) again = ChLiBoAddons->count() - 1;
  }
  if (again >= 0) {
    {
      const QSignalBlocker quiet(ChLiBoAddons);
      ChLiBoAddons->setCurrentRow(again);
    }
    ChLiBoAddonsClick();
  }
  FillFeaturedPanel();
}

// Fills the details from the current row and decides which of the three buttons can be used and
// what a grey one says.
void AddonsTab::ChLiBoAddonsClick() {
  int row = ChLiBoAddons->currentRow();
  // The row is -1 when nothing is current, and it must lie within entries_ before it is used as an
  // index.
  if (row < 0 || row >= static_cast<int>(entries_.size())) return;
  ImAddon->hide();
  // The record refers into AddonList, so the list and entries_ must be replaced together, as the
  // refresh does.
  AddonDetails d = AddonRecord(AddonList, entries_[row].record);
  MeAddonLink->setPlainText(Q(d.link));
  // Read from the row and not from entries_, so a tick removed by the user counts and the add-on
  // can be installed again.
  const bool installed = ChLiBoAddons->item(row)->checkState() == Qt::Checked;
  BuAddonStrart->setEnabled(!d.link.empty() && !installed);
  SetGreyReason(BuAddonStrart, installed ? "Dodatek jest już zainstalowany (zaznaczony na liście); odznacz go, "
                                           "aby zainstalować go ponownie."_cp
                                         : "Ten dodatek nie podaje adresu, z którego można go zainstalować."_cp);
  // The tool tip is also the storage of the page address: BuAddonOpisClick reads it back from
  // there. Any other text put here would be opened as a page.
  BuAddonOpis->setToolTip(Q(d.more));
  BuAddonOpis->setEnabled(!d.more.empty());
  MeAddonOpis->setPlainText(Q(d.title));
  ShowPreviewButton("", "Ten dodatek nie ma podglądu"_cp.data());
  if (!d.img.empty()) {
    std::string f = "download\\" + UrlFileName(d.img);
    // Three cases: no file yet offers the download, a readable file is shown at once with the
    // button grey, and a file that is no picture leaves the button grey with that reason.
    if (!plat::Root().Exists(f))
      ShowPreviewButton(d.img, "");
    else if (LoadPicture(ImAddon, f))
      ImAddon->show(), ShowPreviewButton("", "Podgląd jest już pobrany i pokazany"_cp.data());
    else
      ShowPreviewButton("", "Pobrany plik podglądu "_cp.data() + f + " nie jest obrazem");
  }
}

// An empty url is the switch to the grey state; with an address given, why is ignored. Setting
// previewUrl_ here keeps the address to download in step with the button's state.
void AddonsTab::ShowPreviewButton(const std::string& url, const std::string& why) {
  previewUrl_ = url;
  BuAddonImg->setEnabled(!url.empty());
  BuAddonImg->setToolTip(Q(url.empty() ? why : "Pobiera obraz " + url));
}

void AddonsTab::OpenPage(const std::string& url) {
  // Recorded before the environment check, so the page is listed even when no browser is started.
  openedPages.push_back(url);
  // The variable counts as set with any value, even an empty one.
  if (qEnvironmentVariableIsSet("VARNOLET_NO_BROWSER")) return;
  // A missing opener is handled like one that reports failure: the user gets the address to open
  // by hand.
  const DocumentOpener& open = DocumentOpenerRef();
  // Without a browser the click would seem to do nothing: the address is given instead.
  if (!open || !open(url))
    plat::ShowMessage("Nie udało się otworzyć przeglądarki. Adres strony:\n"_cp.data() + url, "Varnolet",
                      plat::AskIcon::Warning);
}

void AddonsTab::BuAddonOpisClick() {
  std::string url = S(BuAddonOpis->toolTip());
  if (url.empty())
    BuAddonOpis->setEnabled(false);
  else
    OpenPage(url);
}

// Fetches the picture at previewUrl_ and shows it. Each way out ends in ShowPreviewButton with an
// empty address, so the button is grey afterwards and its tool tip tells the outcome.
void AddonsTab::BuAddonImgClick() {
  // A copy, because ShowPreviewButton overwrites the member while the messages still need the
  // address.
  const std::string url = previewUrl_;
  std::string name = UrlFileName(url);
  // The name is joined to the folder as it is, so a backslash or ".." could lead out of
  // "download"; such an address ends in the failure text below.
  if (!url.empty() && !name.empty() && name.find('\\') == std::string::npos && name != "..") {
    std::string f = "download\\" + name;
    std::string why;
    if (DownloadFile(url, f, FetchKind::Picture(), &why) == mrOk) {
      if (!LoadPicture(ImAddon, f))
        return ShowPreviewButton("", "Pobrany plik podglądu "_cp.data() + f + " nie jest obrazem");
      ImAddon->show();
      ShowPreviewButton("", "Podgląd jest już pobrany i pokazany"_cp.data());
      return;
    }
    // With no cause given, control falls through to the general text, which serves refused names
    // as well.
    if (!why.empty()) return ShowPreviewButton("", "Nie udało się pobrać podglądu "_cp.data() + url + ". " + why);
  }
  ShowPreviewButton("", "Nie udało się pobrać podglądu "_cp.data() + url);
}

// Downloads a script, replacing any local copy, and opens it only if that succeeded. The name is
// joined to the folder unchecked, so callers must pass a plain file name.
void AddonsTab::InstallScript(const std::string& url, const std::string& name) {
  const std::string local = "download\\" + name;
  // A script left by an earlier download is not this one.
  if (std::string why; DownloadFile(url, local, FetchKind::AddonScript(), &why) != mrOk)
    DownloadFailed(url, why);
  else
    OpenInstaller(local, 0);
}

void AddonsTab::DownloadFailed(const std::string& url, const std::string& why) {
  plat::ShowMessage("Nie udało się pobrać dodatku:\n"_cp.data() + url + "\n" + why, "Varnolet", plat::AskIcon::Error);
}

// Installs from the address in the link field, choosing the way by the extension of its file name.
void AddonsTab::BuAddonStrartClick() {
  const std::string url = S(MeAddonLink->toPlainText());
  const std::string name = UrlFileName(url);
  // The name comes with the list's URL: it only ever names a file of "download".
  const bool plain =
      !name.empty() && name.find_first_of("\\:") == std::string::npos && name.find("..") == std::string::npos;
  const std::string upper = plat::UpperCase1250(name);
  // Compares the tail of the upper-case name: for "TOR.V_I" that is 4 characters from position 3.
  // The length test comes first because size() - n would wrap round for a shorter name.
  auto ends = [&](const char* s) {
    size_t n = std::strlen(s);
    return upper.size() >= n && upper.compare(upper.size() - n, n, s) == 0;
  };
  if (plain && ends(".V_I")) {
    InstallScript(url, name);
  } else if (plain && (ends(".7Z") || ends(".RAR"))) {
    const std::string local = "download\\" + name;
    std::string why;
    // An archive already in "download" is used without fetching it again, unlike a script. Below,
    // an empty why means success, so a failure without a cause must be given a text here.
    if (!plat::Root().Exists(local) && DownloadFile(url, local, FetchKind::Archive(), &why) != mrOk)
      why = why.empty() ? std::string("Pobieranie nie powiodło się."_cp) : why;
    // Marked installed only when it arrived and unpacked; either way the tab says what happened.
    if (!why.empty()) {
      DownloadFailed(url, why);
    } else if (Faces().unpackAddon && Faces().unpackAddon(local)) {
      // The key is the archive's file name. Without an INI the mark is skipped, though the add-on
      // is still reported as installed.
      if (ProgramIni) ProgramIni->WriteString("INSTALLED", name, MarkTime());
      plat::ShowMessage("Zainstalowano dodatek "_cp.data() + name + ".", "Varnolet", plat::AskIcon::Information);
    } else {
      // Also reached when no unpackAddon hook is set. The archive stays in "download", so the next
      // attempt goes straight to unpacking.
      plat::ShowMessage("Pobrano dodatek "_cp.data() + local + ", ale go nie zainstalowano: archiwum nie dało się "
                        "rozpakować."_cp.data(),
                        "Varnolet", plat::AskIcon::Warning);
    }
  }
  // Done whatever happened above, so ticks and buttons follow the real state.
  BuAddonsRefreshClick();
}

void AddonsTab::FillFeaturedPanel() {
  // The text is set once; later calls from showing, refreshing and installing return here.
  if (!MemoFeatured->toPlainText().isEmpty()) return;
  MemoFeatured->setPlainText(
      Q("Sceneria przykładowa Varnolet: krótki szlak z dwiema stacjami do nauki edytora i startera.\n\n"
        "Wersja robocza zawiera ostatnie poprawki, wersja stabilna jest sprawdzona przez testerów.\n\n"
        "Uwaga! Instalacja nadpisuje pierwotną wersję z paczki."_cp));
}

void AddonsTab::Button8Click() { OpenPage(kFeaturedPage); }
void AddonsTab::Button20Click() { OpenPage(kFeaturedChanges); }
// The address is a constant, so its file name needs none of the checks made for names from the
// list.
void AddonsTab::BuFeaturedWorkClick() { InstallScript(kFeaturedWork, UrlFileName(kFeaturedWork)); }
void AddonsTab::BuFeaturedStableClick() {
  InstallScript(kFeaturedStable, UrlFileName(kFeaturedStable));
  FillFeaturedPanel();
}

void TFMain::BuildAddonsTab() {
  TabShAdd = new QWidget(PageControl1);
  TabShAdd->setObjectName("TabShAdd");
  // The tab goes in just before TabShInfo, so the page control and that page must already exist.
  PageControl1->insertTab(PageControl1->indexOf(TabShInfo), TabShAdd, Q("Dodatki"));
  Addons = new AddonsTab(TabShAdd);
  // Compares the widget and not a fixed index, since indexes shift when tabs are inserted. With
  // Addons as context object the connection ends when that object is deleted.
  connect(PageControl1, &QTabWidget::currentChanged, Addons, [this](int index) {
    if (PageControl1->widget(index) == TabShAdd) Addons->TabShAddShow();
  });
  BuScript = new QPushButton(Q("Generuj skrypt instalacyjny z PACK.TXT"), TabShPacks);
  BuScript->setObjectName("BuScript");
  if (QLayout* l = TabShPacks->layout())
    l->addWidget(BuScript);
  else
    BuScript->move(8, 8);
  connect(BuScript, &QPushButton::clicked, this, [this] { BuScriptClick(); });
}

// Does nothing when no generator is hooked in.
void TFMain::BuScriptClick() {
  if (Faces().scriptGenerator) Faces().scriptGenerator();
}
