/*
 * Prepares the process and then opens one of the program's faces. The constructor settles the
 * locale, the start parameters and the working folder before it reads the settings. Showing the
 * window starts a timer, whose first tick runs the start-up steps: download folder, 7-Zip check,
 * fix file, updates, then the choice of face. The faces are reached through the hooks in Faces(),
 * apart from the launcher, which is made here. The splash stays alive but hidden afterwards, since
 * closing it quits the application.
 */
#include "launcher/Fsplash.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <clocale>
#include <system_error>

#include "launcher/Fmain.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Usermode.h"
#include "shell/Language.h"
#include "shell/Progress.h"
#include "shell/QtColours.h"

namespace fs = std::filesystem;

TFSplash* FSplash = nullptr;

TFSplash::TFSplash(const QStringList& parameters, const QString& executablePath, QWidget* parent)
    : QWidget(parent), parameters_(parameters), executablePath_(executablePath) {
  FSplash = this;
  // Reads the global instead of capturing this, so a call after the window is gone does nothing.
  Faces().closeSplash = [] {
    if (FSplash) FSplash->close();
  };
  setObjectName("FSplash");
  setWindowTitle(plat::QStringFromCp1250("Varnolet :: Instalator+Starter+Edytor"));
  setFixedSize(480, 270);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());

  Label1 = new QLabel("Varnolet", this);
  Label1->setAlignment(Qt::AlignCenter);
  QFont font("Arial");
  font.setPixelSize(85);
  Label1->setFont(font);
  Label1->setAutoFillBackground(true);
  QPalette p = Label1->palette();
  p.setColor(QPalette::Window, ToQColor(37088));
  p.setColor(QPalette::WindowText, Qt::yellow);
  Label1->setPalette(p);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Label1);

  LiBoFSplash = new QListWidget(this);
  LiBoFSplash->setVisible(false);
  LiBoFSplash->setEnabled(false);
  // Holds the texts as "key=text" lines in a list that is never shown to the user.
  for (const char* key : {"7zip", "check", "no7", "ver", "fix"})
    LiBoFSplash->addItem(plat::QStringFromCp1250(std::string(key) + "=" + SplashText(key)));

  Timer = new QTimer(this);
  Timer->setInterval(250);
  connect(Timer, &QTimer::timeout, this, &TFSplash::TimerTimer);

  // Numbers are always written and read with '.', whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  fs::path exeFolder =
      executablePath_.isEmpty() ? fs::path() : fs::path(executablePath_.toStdString()).parent_path();
  // An add-on script given by a relative path is found from the folder the program started in,
  // which the change below may leave.
  std::error_code ec;
  // Must be read before ChangeToExecutableFolderIfNeeded, or relative parameters would be resolved
  // against the wrong folder.
  const fs::path startFolder = fs::current_path(ec);
  for (QString& p : parameters_)
    p = QString::fromStdString(StartParameterPath(fs::path(p.toStdString()), startFolder).string());
  ChangeToExecutableFolderIfNeeded(!parameters_.isEmpty(), exeFolder);
  // Only the first parameter can name the script, and the case of its ending doesn't matter. The
  // path is already resolved against the start folder here.
  if (!parameters_.isEmpty() && parameters_[0].endsWith(".v_i", Qt::CaseInsensitive))
    PendingInstallerScript = plat::Cp1250FromQString(parameters_[0]);
  InitProgramSettings();
}

TFSplash::~TFSplash() {
  // Clears the global and the hook only if they still belong to this window.
  if (FSplash == this) {
    FSplash = nullptr;
    Faces().closeSplash = nullptr;
  }
}

void TFSplash::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TFSplash::FormShow() {
  // Showing the window again after the sequence has begun must not start it a second time.
  if (!ran_) Timer->start();
}

void TFSplash::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

void TFSplash::TimerTimer() {
  Timer->stop();
  if (ran_) return;
  // Set before the work, because the message boxes below run their own event loop and the window
  // could be shown again meanwhile.
  ran_ = true;
  const plat::RootPath& root = plat::Root();
  std::error_code ec;
  if (!root.Exists("download")) plat::MakeFolders(root.ResolveUser("download"), ec);
  // Upper case of the bare file name: "Varnolet.exe" becomes "VARNOLET.EXE".
  ExeName = plat::UpperCase1250(plat::Cp1250FromQString(QFileInfo(executablePath_).fileName()));

  // 7-Zip comes from the system; the system never fetches a program to run.
  if (Find7Zip().empty())
    plat::ShowMessage(LauncherText("no7zip"), SplashText("no7"), plat::AskIcon::Warning);

  if (ProgramIni) {
    if (auto fix = root.Resolve("download\\varnolet.fix"); fix && fs::is_regular_file(*fix, ec))
      ApplyFixFile(*ProgramIni, *fix);
  }

  // When the update check returns true the program ends here, before any face is opened.
  if (ChosenUserMode() >= 0 && CheckForUpdates(0)) {
    close();
    return;
  }

  face_ = ChooseFace(!parameters_.isEmpty(), root);
  FaceWindows& faces = Faces();
  switch (face_) {
    // The installer window comes first, then a pending script is opened, then the check runs. Each
    // hook may be unset and is then skipped.
    case Face::Installer:
      StandaloneStart = 1;
      if (faces.installer) faces.installer();
      if (faces.installerOpenPending) faces.installerOpenPending();
      if (faces.installerVerify) faces.installerVerify();
      break;
    case Face::Ats:
      Purpose = "ats";
      if (faces.ats)
        if (QWidget* w = faces.ats()) w->show();
      break;
    case Face::Bve:
      Purpose = "bve";
      if (faces.bve)
        if (QWidget* w = faces.bve()) w->show();
      break;
    case Face::Launcher: {
      Purpose = "vk45";
      if (!FProgress) FProgress = new TFProgress();
      if (auto old = root.Resolve("varnolet\\install.ini"); old && fs::is_regular_file(*old, ec))
        plat::RemoveInsideRoot(*old, ec);
      // The pointer from new is dropped: the constructor has to set FMain, which the next line
      // uses.
      if (!FMain) new TFMain();
      FMain->show();
      break;
    }
    case Face::Editor:
      StandaloneStart = 1;
      if (faces.editor)
        if (QWidget* w = faces.editor()) w->show();
      break;
  }
  // Hidden, not closed: closeEvent would quit the application together with the face just opened.
  hide();
}
