// The window exerciser over every face of the program, wired as the program wires them, on a copy
// of the sample in a scratch root: random presses, junk in every field, dialogs answered at random
// and the scenery or store replaced in between (support/WindowExerciser.h). CI runs the fixed
// seeds below; scripts/exercise runs new ones for longer (VARNOLET_EXERCISE_SEEDS).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <map>

#include "ExerciseWorlds.h"
#include "app/Faces.h"
#include "support/WindowExerciser.h"

using exercise_worlds::EditorWorld;
using exercise_worlds::FaceWorld;
using exercise_worlds::InstallerWorld;
using exercise_worlds::LauncherWorld;
using exercise_worlds::Maker;
using exercise_worlds::ViewerWorld;
using testing_support::ExerciseStep;

// CI's seeds: a few short runs of each face (120 steps, a few seconds each under the
// sanitizers; about a minute of processor time in all).
TEST(WindowExercise, Launcher) { testing_support::ExerciseFace("launcher", Maker<LauncherWorld>(), {1, 2, 3}); }
TEST(WindowExercise, Viewer) { testing_support::ExerciseFace("viewer", Maker<ViewerWorld>(), {1, 2, 3}); }
TEST(WindowExercise, Editor) {
  testing_support::ExerciseFace("editor", Maker<EditorWorld>(EditorWorld::None), {1, 2, 3});
}
TEST(WindowExercise, EditorDialogs) {
  testing_support::ExerciseFace("property dialog", Maker<EditorWorld>(EditorWorld::Property), {1, 2});
  testing_support::ExerciseFace("profile", Maker<EditorWorld>(EditorWorld::Profile), {1, 2});
  testing_support::ExerciseFace("cross sections", Maker<EditorWorld>(EditorWorld::Sections), {1, 2});
  testing_support::ExerciseFace("checker", Maker<EditorWorld>(EditorWorld::Checker), {1, 2});
  testing_support::ExerciseFace("export", Maker<EditorWorld>(EditorWorld::Export), {1, 2});
}
TEST(WindowExercise, Gis) { testing_support::ExerciseFace("gis", Maker<EditorWorld>(EditorWorld::GisData), {1, 2}); }
TEST(WindowExercise, OtherFaces) {
  testing_support::ExerciseFace("ats", Maker<FaceWorld>([] { return Faces().ats(); }), {1, 2});
  testing_support::ExerciseFace("bve", Maker<FaceWorld>([] { return Faces().bve(); }), {1, 2});
  testing_support::ExerciseFace("server", Maker<FaceWorld>([] { return Faces().server(); }), {1, 2});
  testing_support::ExerciseFace("relay", Maker<FaceWorld>([] { return Faces().relay(); }), {1, 2});
  testing_support::ExerciseFace("installer", Maker<FaceWorld>([] { return Faces().installer(); }), {1, 2});
}

// The steps of VARNOLET_EXERCISE_REPLAY (a file in the exerciser's printed form) over the face of
// VARNOLET_EXERCISE_FACE: for trying a sequence by hand, or shortening one that ends the program.
// VARNOLET_EXERCISE_CANCEL=1 answers "Anuluj" as the runs of test_cancel_leaves_all.cpp do.
TEST(WindowExercise, Replay) {
  const char* file = std::getenv("VARNOLET_EXERCISE_REPLAY");
  const char* face = std::getenv("VARNOLET_EXERCISE_FACE");
  if (!file || !face) GTEST_SKIP() << "no VARNOLET_EXERCISE_REPLAY and VARNOLET_EXERCISE_FACE";
  const std::map<std::string, testing_support::WorldMaker> faces = {
      {"launcher", Maker<LauncherWorld>()},
      {"viewer", Maker<ViewerWorld>()},
      {"editor", Maker<EditorWorld>(EditorWorld::None)},
      {"property dialog", Maker<EditorWorld>(EditorWorld::Property)},
      {"profile", Maker<EditorWorld>(EditorWorld::Profile)},
      {"cross sections", Maker<EditorWorld>(EditorWorld::Sections)},
      {"checker", Maker<EditorWorld>(EditorWorld::Checker)},
      {"export", Maker<EditorWorld>(EditorWorld::Export)},
      {"gis", Maker<EditorWorld>(EditorWorld::GisData)},
      {"ats", Maker<FaceWorld>([] { return Faces().ats(); })},
      {"bve", Maker<FaceWorld>([] { return Faces().bve(); })},
      {"server", Maker<FaceWorld>([] { return Faces().server(); })},
      {"relay", Maker<FaceWorld>([] { return Faces().relay(); })},
      {"installer", Maker<FaceWorld>([] { return Faces().installer(); })},
      // The worlds of the runs answering "Anuluj" (test_cancel_leaves_all.cpp).
      {"checker on unsaved work", Maker<EditorWorld>(EditorWorld::Checker, true)},
      {"installer scripts", Maker<InstallerWorld>()},
  };
  ASSERT_TRUE(faces.count(face)) << face;
  const auto steps = testing_support::ParseSteps(testing_support::ReadFile(file));
  testing_support::WindowExerciser::Options options;
  if (const char* cancel = std::getenv("VARNOLET_EXERCISE_CANCEL"); cancel && std::string(cancel) == "1")
    options.cancelEverything = true;
  const testing_support::ExerciseResult r =
      testing_support::WindowExerciser(face, options).Replay(faces.at(face), steps);
  EXPECT_FALSE(r) << r.what;
}

// The shortest sequences the exerciser found, each a fault mended since.
namespace {

void ExpectReplayPasses(const std::string& face, const testing_support::WorldMaker& make,
                        const std::vector<ExerciseStep>& steps, testing_support::WindowExerciser::Options options = {}) {
  const testing_support::ExerciseResult r = testing_support::WindowExerciser(face, options).Replay(make, steps);
  EXPECT_FALSE(r) << r.what;
  EXPECT_EQ(r.steps.size(), steps.size()) << "a step's control is no longer there";
}

}  // namespace

// An origin typed far outside the grid (99999999 m) overflowed the tile code of the origin.
TEST(WindowExerciseFound, ViewerOriginFarOutsideTheGrid) {
  ExpectReplayPasses("viewer", Maker<ViewerWorld>(),
                     {{ExerciseStep::Type, "TFTeren/field:EditX", 6, 1849836273}});
}

// "Przelicz izolatory" put a track into the selection globals past the selection's watch; after
// the scenery was replaced "Słup" turned a pole of a destroyed include.
TEST(WindowExerciseFound, ViewerCatenaryCommandThenPoleAfterReplacement) {
  ExpectReplayPasses("viewer", Maker<ViewerWorld>(),
                     {{ExerciseStep::Press, "TFTeren/menu:Przeliczizolatory1", 0, 1},
                      {ExerciseStep::Replace, "", 1, 2},
                      {ExerciseStep::Press, "TFTeren/tab:PageControl1:Druty", 0, 3},
                      {ExerciseStep::Press, "TFTeren/Button20", 0, 4}});
}

// "Losuj tekstury" forgot which row held the loaded scenery: a click on another row answered
// "Anuluj" left that row chosen, and the start would have written "scenery\$kursy.scn" with
// przyklad's text.
TEST(WindowExerciseFound, LauncherCancelledClickAfterRandomTextures) {
  testing_support::WindowExerciser::Options cancel;
  cancel.cancelEverything = true;
  const std::vector<ExerciseStep> steps = {{ExerciseStep::Replace, "", 0, 1},
                                           {ExerciseStep::Press, "TFMain/BuTexRnd", 49, 1105897493},
                                           {ExerciseStep::Press, "TFMain/list:ListBoxSc", 5, 4090079857}};
  const testing_support::ExerciseResult r =
      testing_support::WindowExerciser("launcher", cancel).Replay(Maker<LauncherWorld>(), steps);
  EXPECT_FALSE(r) << r.what;
  EXPECT_EQ(r.steps.size(), steps.size()) << "a step's control is no longer there";
  EXPECT_EQ(r.cancelChecks, 1) << "the click met no question answered \"Anuluj\"";
}

namespace {

// The options of the runs that answer "Anuluj" (test_cancel_leaves_all.cpp).
testing_support::WindowExerciser::Options CancelOptions() {
  testing_support::WindowExerciser::Options options;
  options.cancelEverything = true;
  return options;
}

}  // namespace

// "Usuń skład z magazynu" freed the stored set that the train-set editor showed: "Usuń ze składu"
// then switched off a vehicle of the freed set. The editor lets go of the set now, so the button
// is grey by the last step.
TEST(WindowExerciseFound, LauncherStoredSetDeletedWhileEdited) {
  const std::vector<ExerciseStep> steps = {{ExerciseStep::Replace, "", 0, 3216875564},
                                           {ExerciseStep::Press, "TFMain/menu:MenuSkA", 8, 1847401975},
                                           {ExerciseStep::Press, "TFMain/tab:PageControl1:Składy", 3, 3276510029},
                                           {ExerciseStep::Press, "TFMain/list:ListViewM", 46, 1951416907},
                                           {ExerciseStep::Press, "TFMain/menu:MenuSkMaDel", 38, 2446448121},
                                           {ExerciseStep::Press, "TFMain/BuSkDel", 30, 82536919}};
  const testing_support::ExerciseResult r =
      testing_support::WindowExerciser("launcher", CancelOptions()).Replay(Maker<LauncherWorld>(), steps);
  EXPECT_FALSE(r) << r.what;
  ASSERT_GE(r.steps.size(), steps.size() - 1);
  EXPECT_EQ(r.steps[4].control, "TFMain/menu:MenuSkMaDel") << "the stored set was not deleted";
}
