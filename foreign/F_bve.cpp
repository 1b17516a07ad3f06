/*
 * Fills a list with the route files found under the BVE route folder and reads the selected one
 * into RouteLines. A show goes through FormShow to ListRoutes, which rebuilds the list; a press of
 * Button2 takes the selected text back as the file's relative name, and ShowResult reports the
 * outcome. The constructor sets F_BVE and the destructor clears it, which lets BveWindow hand out
 * the existing window instead of making a second one.
 */
#include "foreign/F_bve.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include "foreign/Bveroutes.h"
#include "platform/Asker.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Screenfit.h"

TF_BVE* F_BVE = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves F_BVE as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("F_BVE", [] { return MadeKeeping(F_BVE); });

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

std::filesystem::path RouteRoot() {
  const auto root = plat::Root().Resolve(foreign::kBveRouteRoot);
  return root ? *root : std::filesystem::path();
}

}  // namespace

TF_BVE::TF_BVE(QWidget* parent) : QMainWindow(parent) {
  setObjectName("F_BVE");
  setWindowTitle("BVE");
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  Label1 = new QLabel("Under construction", body);
  Label1->setObjectName("Label1");
  QFont big = Label1->font();
  big.setPixelSize(64);
  Label1->setFont(big);
  Label1->setAlignment(Qt::AlignCenter);
  layout->addWidget(Label1);
  ListBoxS = new QListWidget(body);
  ListBoxS->setObjectName("ListBoxS");
  // Rows stand in text order, not in the order AddRoute was called, so code must find a route by
  // its item's text and not by a remembered index.
  ListBoxS->setSortingEnabled(true);
  layout->addWidget(ListBoxS, 1);
  auto* buttons = new QHBoxLayout;
  Button2 = new QPushButton("Convert route to VSF", body);
  Button2->setObjectName("Button2");
  Button1 = new QPushButton("Quit", body);
  Button1->setObjectName("Button1");
  buttons->addWidget(Button2);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  layout->addLayout(buttons);
  setCentralWidget(body);
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  LaResult = new QLabel(statusBar());
  LaResult->setObjectName("LaResult");
  statusBar()->addWidget(LaResult, 1);
  TranslateWhenShown(this);
  FitWindowToScreen(this, QSize(640, 480));
  F_BVE = this;
}

TF_BVE::~TF_BVE() {
  // An older window destroyed after a newer one took over F_BVE must not clear the newer one's
  // pointer.
  if (F_BVE == this) F_BVE = nullptr;
}

void TF_BVE::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system, such as a restore after minimising;
  // skipping them keeps the list and its selection.
  if (!event->spontaneous()) FormShow();
}

void TF_BVE::closeEvent(QCloseEvent* event) {
  event->accept();
  FormClose();
}

void TF_BVE::FormShow() { ListRoutes(""); }

void TF_BVE::ListRoutes(const std::string& folder) {
  // Cleared before the root is checked, so an unresolved route folder leaves an empty list and no
  // stale rows.
  if (folder.empty()) ListBoxS->clear();
  const std::filesystem::path root = RouteRoot();
  if (root.empty()) return;
  std::filesystem::path start = root;
  if (!folder.empty()) {
    const auto sub = plat::RootPath(root).Resolve(folder);
    if (!sub) return;
    start = *sub;
  }
  // The folder is joined as it stands, so it must end with its separator: "A\" and "b.csv" give
  // "A\b.csv", while "A" would give "Ab.csv".
  for (const std::string& entry : foreign::ListBveRoutes(start)) AddRoute(folder + entry);
}

void TF_BVE::AddRoute(const std::string& entry) { ListBoxS->addItem(Q(entry)); }

void TF_BVE::Button2Click() {
  // The entry the user marked: the list's current row alone is no choice.
  const QList<QListWidgetItem*> chosen = ListBoxS->selectedItems();
  if (chosen.isEmpty()) return ShowResult("No route chosen: choose a route file in the list first.");
  QListWidgetItem* item = chosen.front();
  // Reverses the conversion AddRoute made through Q, so the name has the same code page as the one
  // listed.
  const std::string entry = plat::Cp1250FromQString(item->text());
  std::string error;
  if (!foreign::ReadBveRoute(RouteRoot(), entry, RouteLines, &error)) {
    ShowResult("Route " + entry + " not read.");
    plat::ShowMessage(error, "BVE", plat::AskIcon::Warning);
    return;
  }
  ShowResult("Route " + entry + " read (" + std::to_string(RouteLines.size()) +
             " lines); its conversion to VSF is not there yet: no file written.");
}

void TF_BVE::ShowResult(const std::string& line) {
  LastResult = line;
  LaResult->setText(Q(line));
}

void TF_BVE::Button1Click() { close(); }

void TF_BVE::FormClose() {
  if (Faces().closeSplash) Faces().closeSplash();
}

TF_BVE* BveWindow() { return F_BVE ? F_BVE : new TF_BVE(); }
