// "Uruchom symulator": the start sequence of the launcher.
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>

#include "launcher/Fmain.h"
#include "launcher/Fmainmodels.h"
#include "launcher/Fstart.h"
#include "launcher/Launchertools.h"
#include "launcher/Simstart.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrainset.h"
#include "shell/Globals.h"
#include "shell/Usermode.h"
#include "shell/Language.h"
#include "stock/Dynamics.h"

void TFMain::ButtonStartClick() {
  ButtonStart->setEnabled(false);
  // The scenery started is the loaded one, by its own name: the list's current row may stand
  // elsewhere (a click on another row answered "Anuluj").
  SymScenery* const loaded = LoadedScenery();
  SymTrainSet* set = ChosenTrainSet();
  if (!loaded || !loaded->HasLists() || !set || !ProgramIni) return;
  auto fail = [](const std::string& what) { plat::ShowMessage(what, "Varnolet", plat::AskIcon::Error); };

  // Outdated E3D models and old ".sbt" files; with "Zawsze" the newer models are looked for first.
  if (ChBoE3dAlways->isChecked() && Models) Models->BuNewT3dSearchClick();
  std::vector<std::string> tracked;
  for (const QString& line : MeDelE3d->toPlainText().split('\n'))
    if (!line.trimmed().isEmpty()) tracked.push_back(plat::Cp1250FromQString(line));
  DeleteOutdatedE3d(tracked);
  DeleteOldSbt();

  // The simulator's settings.
  const std::string exe = ChosenExecutable();
  std::string signature, error;
  if (!UpdateSimulatorIni(*ProgramIni, exe, signature, &error)) {
    fail(LauncherText("simini") + " " + error);
    return;
  }
  ListBoxSk->clearSelection();

  // The scenery: the loaded one, or its temporary copy with the launcher's changes.
  std::string scenery = LoadedSceneryName();
  if (CheckBoxTemp->isChecked()) {
    const std::string base =
        ProgramIni->ReadInteger("TORVIDA", "$sceneryfile", 1) == 0 ? std::string() : scenery;
    int flags = 0;
    SymBuffer* weather = StartWeather(flags);
    if (!loaded->WriteFiltered(TemporarySceneryFile(base), weather, flags, &error)) {
      fail(LauncherText("tempsave") + " " + error);
      return;
    }
    scenery = "$" + base;
  }
  const std::string vehicle = DrivableVehicles(set, 3);
  const std::vector<std::string> args = SimulatorArguments(scenery, vehicle);

  if (ChosenUserMode() == 0 || ChBoOpis->isChecked()) {
    // A window of its own: the launcher's language file never takes its controls.
    if (!FStart) FStart = new TFStart(nullptr);
    if (FStart->isVisible()) FStart->hide();
    auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
    FStart->VehicleName =
        set->drivenVehicle && library ? library->VehicleEntryName(&set->drivenVehicle->files) : std::string();
    FStart->OptionSignature = signature;
    const int result = FStart->exec();
    if (result == QDialog::Rejected) return;
    if (result == TFStart::Abort) {
      PageControl1->setCurrentWidget(TabShSet);
      return;
    }
  }

  // The start-screen picture: one that does not load keeps the old picture and the start goes on.
  if (!CopyLogo(ProgramIni->ReadString("logo", set->track, ""), ProgramIni.get(), StartRandom, &error))
    std::fprintf(stderr, "%s\n", error.c_str());

  // A start that fails is told, and the launcher stays open.
  if (!StartSimulator(exe, args, ProgramIni->ReadString("VARNOLET", "runner", ""), &error)) {
    fail(error);
    return;
  }
  if (ProgramIni->ReadInteger("TORVIDA", "autoclose", 0) != 0) close();
}
