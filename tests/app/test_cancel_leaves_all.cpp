// "Anuluj" leaves everything as it was: the window exerciser over every face, with every question
// that offers "Anuluj" answered so and every dialog closed unanswered (support/WindowExerciser.h,
// Options::cancelEverything). A step whose question was cancelled must leave the files under the
// root, the windows' state and what they hold as they were before the press.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "ExerciseWorlds.h"
#include "app/Faces.h"
#include "platform/Asker.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WindowExerciser.h"

using exercise_worlds::EditorWorld;
using exercise_worlds::FaceWorld;
using exercise_worlds::LauncherWorld;
using exercise_worlds::Maker;
using exercise_worlds::ViewerWorld;
using testing_support::ExerciseStep;
using testing_support::P;
namespace fs = std::filesystem;

namespace {

testing_support::WindowExerciser::Options Cancelling(int steps) {
  testing_support::WindowExerciser::Options options;
  options.cancelEverything = true;
  options.steps = steps;
  return options;
}

// A window of one button whose press asks "Zapisac zmiany?" and then does `act` with the answer, over a
// root with one file.
testing_support::ExerciseResult CancelRun(plat::AskButtons buttons,
                                          std::function<void(plat::AskAnswer, const fs::path&)> act) {
  testing_support::WindowExerciser exerciser("anuluj", Cancelling(3));
  return exerciser.Run(
      [=] {
        auto world = std::make_unique<testing_support::ButtonWorld>([=](const fs::path& root) {
          act(plat::Ask("Zapisac zmiany?", "Test", buttons), root);
        });
        testing_support::WriteFile(world->Scratch().Root() / "dane.txt", "dane\n");
        return world;
      },
      1);
}

// The editor on a store of a track, a gantry and a side bracket standing near the gantry, the
// bracket chosen: gluing it asks whether it becomes a dropper.
class GantryWorld : public EditorWorld {
 public:
  GantryWorld() : EditorWorld(EditorWorld::None) {
    store::BinManager bin;
    testing_support::StoreBuilder build(bin);
    store::VsfRecord* track = build.Straight(P(0, 0, 100), P(200, 0, 100));
    store::VsfRecord* bracket = build.PoleFiles({"SB165-zwis/p-s"}).front();
    build.Gantry(P(70, 2), 0, 12, nullptr);
    build.Pole(track, P(70.5, -3), bracket)->Control1() = P(70.5, -3);
    EXPECT_TRUE(bin.SaveToFile(Scratch().Root() / "vsfdata" / "bramka.vsf"));
    EXPECT_TRUE(FEditor->ShowStore("bramka.vsf"));
    for (int i = 1; i < FEditor->Store.SlotCount(); ++i)
      if (store::VsfRecord* r = FEditor->Store.SlotAt(i); r->count >= 1 && store::IsPole(r))
        FEditor->Paint.SelectedPoint = r;
    EXPECT_NE(FEditor->Paint.SelectedPoint, nullptr);
  }
};

}  // namespace

// The check itself: a cancelled question that still writes, or still changes the window, fails
// the step and names the control, the question and what changed; one that leaves all passes, and
// a question without "Anuluj" is not held to it.
TEST(CancelLeavesAll, TheCheckNamesWhatACancelledQuestionChanged) {
  const auto writes = [](plat::AskAnswer, const fs::path& root) { testing_support::WriteFile(root / "dane.txt", "inne\n"); };
  // The window's title stands for what the window shows.
  const auto retitles = [](plat::AskAnswer, const fs::path&) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "Okno") w->setWindowTitle("Zapisano");
  };
  const auto minds = [retitles, writes](plat::AskAnswer a, const fs::path& root) {
    if (a == plat::AskAnswer::Cancel) return;
    retitles(a, root);
    writes(a, root);
  };
  const auto chmods = [](plat::AskAnswer, const fs::path& root) {
    fs::permissions(root / "dane.txt", fs::perms::owner_exec, fs::perm_options::add);
  };
  const auto adds = [](plat::AskAnswer, const fs::path& root) { testing_support::WriteFile(root / "nowy.txt", ""); };

  testing_support::ExerciseResult r = CancelRun(plat::AskButtons::YesNoCancel, writes);
  ASSERT_TRUE(r);
  EXPECT_NE(r.what.find("Okno/Zapisz"), std::string::npos) << r.what;
  EXPECT_NE(r.what.find("Zapisac zmiany?"), std::string::npos) << r.what;
  EXPECT_NE(r.what.find("file:dane.txt"), std::string::npos) << r.what;

  r = CancelRun(plat::AskButtons::OkCancel, retitles);
  ASSERT_TRUE(r);
  EXPECT_NE(r.what.find("Okno/window: shown, title \"\" -> shown, title \"Zapisano\""), std::string::npos) << r.what;

  r = CancelRun(plat::AskButtons::OkCancel, chmods);
  ASSERT_TRUE(r);
  EXPECT_NE(r.what.find("file:dane.txt"), std::string::npos) << r.what;
  r = CancelRun(plat::AskButtons::OkCancel, adds);
  ASSERT_TRUE(r);
  EXPECT_NE(r.what.find("file:nowy.txt"), std::string::npos) << r.what;

  r = CancelRun(plat::AskButtons::YesNoCancel, minds);
  EXPECT_FALSE(r) << r.what;
  // Yes or No is the user's own answer: what follows is not a cancel's doing.
  r = CancelRun(plat::AskButtons::YesNo, writes);
  EXPECT_FALSE(r) << r.what;
}

// Every face, one fixed seed each: presses go to every control not pressed yet, fields get values
// from the exerciser's table (which makes unsaved work to ask about), and the scenery or store is
// replaced through the program's own path now and then. The seeds are those of many questions
// answered "Anuluj" in 120 steps (the launcher's 7: eight; most of its seeds ask none);
// VARNOLET_EXERCISE_SEEDS runs others.
TEST(CancelLeavesAll, Launcher) {
  testing_support::ExerciseFace("launcher", Maker<LauncherWorld>(), {7}, Cancelling(120));
}
TEST(CancelLeavesAll, Viewer) { testing_support::ExerciseFace("viewer", Maker<ViewerWorld>(), {1}, Cancelling(120)); }
TEST(CancelLeavesAll, Editor) {
  testing_support::ExerciseFace("editor", Maker<EditorWorld>(EditorWorld::None), {8}, Cancelling(120));
}
TEST(CancelLeavesAll, EditorDialogs) {
  for (const auto& [face, dialog] : {std::pair{"property dialog", EditorWorld::Property},
                                     std::pair{"profile", EditorWorld::Profile},
                                     std::pair{"cross sections", EditorWorld::Sections},
                                     std::pair{"checker", EditorWorld::Checker}, std::pair{"export", EditorWorld::Export},
                                     std::pair{"gis", EditorWorld::GisData}})
    testing_support::ExerciseFace(face, Maker<EditorWorld>(dialog), {1}, Cancelling(60));
}
TEST(CancelLeavesAll, OtherFaces) {
  testing_support::ExerciseFace("ats", Maker<FaceWorld>([] { return Faces().ats(); }), {1}, Cancelling(60));
  testing_support::ExerciseFace("bve", Maker<FaceWorld>([] { return Faces().bve(); }), {1}, Cancelling(60));
  testing_support::ExerciseFace("server", Maker<FaceWorld>([] { return Faces().server(); }), {1}, Cancelling(60));
  testing_support::ExerciseFace("relay", Maker<FaceWorld>([] { return Faces().relay(); }), {1}, Cancelling(60));
  testing_support::ExerciseFace("installer", Maker<FaceWorld>([] { return Faces().installer(); }), {1},
                                Cancelling(60));
}

// "Czy zmienić słup na zwis?" asks about one bracket while the glue goes on whatever the answer:
// it offers "Tak" and "Nie", not an "Anuluj" that would cancel nothing.
TEST(CancelLeavesAll, GluingABracketNearAGantryAsksYesOrNo) {
  for (const char* control : {"TFEditor/menu:Przyklejzwisydobramek1", "TFEditor/menu:mmGlue"}) {
    SCOPED_TRACE(control);
    const testing_support::ExerciseResult r = testing_support::WindowExerciser("gantry", Cancelling(1))
                                                  .Replay(Maker<GantryWorld>(), {{ExerciseStep::Press, control, 0, 1}});
    EXPECT_FALSE(r) << r.what;
    EXPECT_EQ(r.steps.size(), 1u) << "not pressed";
  }
}
