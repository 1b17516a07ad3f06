// The fixture of a user's walk through the viewer, opened from the launcher in user mode 2 (tracks
// joined), offscreen: the sample's "scenery" and "o-vk45" copied into the test's root, the viewer
// face wired, and every window and global the walk made freed at its end.
#pragma once

#include <QListWidget>
#include <filesystem>

#include "common/Mapy.h"
#include "launcher/Fmain.h"
#include "launcher/LauncherTest.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Structuretree.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"

class ViewerWalkTest : public RootTest {
 protected:
  void SetUp() override {
    for (const char* folder : {"scenery", "o-vk45"})
      std::filesystem::copy(testing_support::SourceDir() / "sample" / folder, root_ / folder,
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
    Write("vk45.ini", "");
    OpenIni();
    Faces().viewer = [] { return static_cast<QWidget*>(TerenWindow()); };
    savedMode = UserMode;
    UserMode = 2;
  }
  void TearDown() override {
    UserMode = savedMode;
    delete FTeren;
    delete FMain;
    delete CurrentMapy;
    CurrentMapy = nullptr;
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
  }
  // A file of the sample's root besides the two folders.
  void CopySampleFile(const char* name) {
    std::filesystem::copy_file(testing_support::SourceDir() / "sample" / name, root_ / name);
  }
  // The scenery chosen in the launcher's list, as a click on its row does, and its tracks joined
  // with "Połącz tory" (the map asks for that unless it was done).
  // Work left unsaved in the scenery chosen before is dropped ("Nie" to the question about it).
  void Choose(const char* name) {
    if (CurrentScenery && !launcher::ChangedFiles(*CurrentScenery).empty()) asker_.Push(plat::AskAnswer::No);
    auto rows = FMain->ListBoxSc->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    FMain->ListBoxSc->setCurrentItem(rows.front());
    FMain->ListBoxScClick();
    ASSERT_NE(CurrentScenery, nullptr);
    FMain->BuSPT1Click();
  }
  // The launcher opened, `name` chosen, and its map opened ("Podgląd terenu (edytor SCM)"); the
  // map's window, none when it did not open.
  TFTeren* OpenMap(const char* name) {
    new TFMain();
    FMain->show();
    Choose(name);
    FMain->Button3Click();
    return FTeren;
  }
  // A click (press and release in one place) on the map at scenery point x, z.
  static void Click(TFTeren& w, double x, double z) {
    const canvas::ScreenPoint p = w.View.S(w.View.R(x, z));
    w.Image1MouseDown(p.x, p.y);
    w.Image1MouseUp(p.x, p.y);
  }
  static SymTrack* Named(const char* name) {
    return dynamic_cast<SymTrack*>(CurrentScenery->List(symtype::Track)->ObjectOf(name));
  }
  int8_t savedMode = 0;
};
