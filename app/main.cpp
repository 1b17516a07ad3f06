// VARNOLET: program entry. The splash window is the main form for the whole run: it reads the
// settings, chooses the face from the command line and the working folder (the simulator's root)
// and opens it; closing it ends the program.
#include <QApplication>

#include "Faces.h"
#include "editor/Feditor.h"
#include "launcher/Fsplash.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Leftovers.h"
#include "shell/Unsavedwork.h"
#include "shell/Varnoletapp.h"
#include "shell/Widgetasker.h"
#include "stock/Symdynam.h"

int main(int argc, char** argv) {
  VarnoletApplication app(argc, argv);  // the locale is Polish from here on (UsePolishLocale)
  QApplication::setApplicationName("Varnolet");
  WidgetAsker asker;
  plat::SetAsker(&asker);
  WireFaces();
  // Leaving the program asks while any face holds unsaved work; the editor's store is one.
  AddEditorUnsavedWork();
  launcher::AskBeforeLeaving = true;
  RegisterStockFiles();  // vehicle and model files of sceneries are read by their own classes

  {
    TFSplash* splash = new TFSplash(app.arguments().mid(1), QApplication::applicationFilePath());
    splash->setAttribute(Qt::WA_DeleteOnClose, false);
    // The root is chosen: what a run stopped at any moment left there is settled before any face
    // writes (an unpacking stopped midway rolled back or finished, temporary files removed), and
    // what was put back is told in one line.
    if (const LeftoverRecovery left = RecoverLeftoversAtStart(); !left.line.empty())
      plat::ShowMessage(left.line, "Varnolet", left.unsettled ? plat::AskIcon::Warning : plat::AskIcon::Information);
    splash->show();
    app.exec();  // handlers' exceptions are shown where they happen
    // The editor's changes left at the end without the question (it keeps them itself) go to a
    // work copy the next start names; the launcher may have let the settings go by then.
    if (FEditor && FEditor->WorkUnkept()) {
      if (!ProgramIni) ProgramIni = std::make_unique<plat::IniFile>(plat::Root().ResolveUser("VARNOLET.INI"));
      // Nothing can be asked any more; a copy that cannot be written is at least told.
      if (FEditor->KeepDroppedWork().empty())
        plat::ShowMessage(std::string("Nie udało się zapisać kopii roboczej: zmiany pliku "_cp) + FEditor->FileName +
                              std::string(" nie zostały zachowane."_cp),
                          "Edytor scenerii", plat::AskIcon::Warning);
    }
    delete splash;
  }

  // A new version waiting to run is never started from here: downloaded programs are not run.
  if (!FileToRun.empty())
    plat::ShowMessage("Nowa wersja programu czeka w pliku " + FileToRun +
                          std::string(". Zainstaluj ją z pakietu systemu."_cp),
                      "Varnolet");
  plat::SetAsker(nullptr);
  return 0;
}
