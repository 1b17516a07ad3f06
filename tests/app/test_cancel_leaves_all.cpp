// "Anuluj" leaves everything as it was: the window exerciser over every face, with every question
// that offers "Anuluj" answered so and every dialog closed unanswered (support/WindowExerciser.h,
// Options::cancelEverything). A step whose question was cancelled must leave the files under the
// root, the windows' state and what they hold as they were before the press.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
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
using exercise_worlds::InstallerWorld;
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

// The face's runs as ExerciseFace makes them, each failure reported with its shortest steps; with
// the fixed seeds (no VARNOLET_EXERCISE_SEEDS) the runs must also have met a question offering
// "Anuluj": a run that meets none checks nothing.
void CancelFace(const std::string& face, const testing_support::WorldMaker& make, std::vector<uint32_t> seeds,
                int steps) {
  testing_support::WindowExerciser::Options options = Cancelling(steps);
  if (const char* env = std::getenv("VARNOLET_EXERCISE_STEPS"); env && *env) options.steps = std::atoi(env);
  const char* own = std::getenv("VARNOLET_EXERCISE_SEEDS");
  const bool fixed = !own || !*own;
  testing_support::WindowExerciser exerciser(face, options);
  int checked = 0;
  for (uint32_t seed : testing_support::ExerciseSeeds(std::move(seeds))) {
    const testing_support::ExerciseResult result = exerciser.Run(make, seed);
    checked += result.cancelChecks;
    if (!result.failed) continue;
    const std::vector<ExerciseStep> shortest = exerciser.Shrink(make, result);
    ADD_FAILURE() << face << " seed " << seed << ": " << result.what << "\nexerciser: failing seed " << seed
                  << " (" << face << ")\nthe shortest sequence that fails (" << shortest.size() << " of "
                  << result.steps.size() << " steps):\n"
                  << testing_support::StepsText(shortest);
  }
  if (fixed) {
    EXPECT_GT(checked, 0) << face << ": no question offering \"Anuluj\" was met";
  }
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

// Every face, a fixed seed or two: presses go to every control not pressed yet, fields get values
// from the exerciser's table (which makes unsaved work to ask about), and the scenery or store is
// replaced through the program's own path now and then. The seeds are those of many questions
// answered "Anuluj" in 120 steps (the launcher's 6 and 7: seven and six; most of its seeds ask
// none); VARNOLET_EXERCISE_SEEDS runs others. Each run must meet a question offering "Anuluj".
TEST(CancelLeavesAll, Launcher) { CancelFace("launcher", Maker<LauncherWorld>(), {6, 7}, 120); }
TEST(CancelLeavesAll, Viewer) { CancelFace("viewer", Maker<ViewerWorld>(), {1}, 120); }
TEST(CancelLeavesAll, Editor) { CancelFace("editor", Maker<EditorWorld>(EditorWorld::None), {8}, 120); }
TEST(CancelLeavesAll, EditorDialogs) {
  for (const auto& [face, dialog] : {std::pair{"property dialog", EditorWorld::Property},
                                     std::pair{"profile", EditorWorld::Profile},
                                     std::pair{"cross sections", EditorWorld::Sections},
                                     std::pair{"export", EditorWorld::Export}, std::pair{"gis", EditorWorld::GisData}})
    CancelFace(face, Maker<EditorWorld>(dialog), {1}, 60);
  // The checker changes no store: its store holds unsaved work from the start, which the store's
  // replacement under it asks about.
  CancelFace("checker on unsaved work", Maker<EditorWorld>(EditorWorld::Checker, true), {1}, 60);
}
TEST(CancelLeavesAll, OtherFaces) {
  CancelFace("ats", Maker<FaceWorld>([] { return Faces().ats(); }), {1}, 60);
  // The installer asks whether to look for a newer program when a script requires one: scripts
  // are opened on it as the program opens a script given to it.
  CancelFace("installer scripts", Maker<InstallerWorld>(), {1}, 60);
  // The BVE converter, the traffic server and the relay ask no question offering "Anuluj" (their
  // windows only tell, and leaving the program asks "Tak" or "Nie"): their runs are held to the
  // other checks alone.
  testing_support::ExerciseFace("bve", Maker<FaceWorld>([] { return Faces().bve(); }), {1}, Cancelling(60));
  testing_support::ExerciseFace("server", Maker<FaceWorld>([] { return Faces().server(); }), {1}, Cancelling(60));
  testing_support::ExerciseFace("relay", Maker<FaceWorld>([] { return Faces().relay(); }), {1}, Cancelling(60));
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
