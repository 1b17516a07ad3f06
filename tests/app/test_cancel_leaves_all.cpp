// "Anuluj" leaves everything as it was: the window exerciser over every face, with every question
// that offers "Anuluj" answered so and every dialog closed unanswered (support/WindowExerciser.h,
// Options::cancelEverything). A step whose question was cancelled must leave the files under the
// root, the windows' state and what they hold as they were before the press.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>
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

// A window of one button whose press asks `question` and then does `act` with the answer, and a
// check box the press may tick.
class AskingWorld : public testing_support::ExerciseWorld {
 public:
  AskingWorld(plat::AskButtons buttons, std::function<void(plat::AskAnswer, QCheckBox*, const fs::path&)> act) {
    testing_support::WriteFile(scratch_.Root() / "dane.txt", "dane\n");
    window_ = std::make_unique<QWidget>();
    window_->setObjectName("Okno");
    auto* button = new QPushButton("Zapisz", window_.get());
    button->setObjectName("Zapisz");
    auto* box = new QCheckBox("Opcja", window_.get());
    box->setObjectName("Opcja");
    box->setEnabled(false);  // not pressed by the exerciser: only the button's handler ticks it
    const fs::path root = scratch_.Root();
    QObject::connect(button, &QPushButton::clicked, [buttons, act, box, root] {
      act(plat::Ask("Zapisac zmiany?", "Test", buttons), box, root);
    });
    auto* layout = new QVBoxLayout(window_.get());
    layout->addWidget(button);
    layout->addWidget(box);
    window_->show();
  }
  std::vector<QWidget*> Windows() override { return {window_.get()}; }
  void Reopen() override { window_->show(); }
  int Replacements() const override { return 0; }
  std::string Replace(int) override { return {}; }
  const testing_support::ExerciseScratch& Scratch() const override { return scratch_; }

 private:
  testing_support::ExerciseScratch scratch_;
  std::unique_ptr<QWidget> window_;
};

testing_support::ExerciseResult CancelRun(plat::AskButtons buttons,
                                          std::function<void(plat::AskAnswer, QCheckBox*, const fs::path&)> act) {
  testing_support::WindowExerciser exerciser("anuluj", Cancelling(3));
  return exerciser.Run([=] { return std::make_unique<AskingWorld>(buttons, act); }, 1);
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
  const auto writes = [](plat::AskAnswer, QCheckBox*, const fs::path& root) {
    testing_support::WriteFile(root / "dane.txt", "inne\n");
  };
  const auto ticks = [](plat::AskAnswer, QCheckBox* box, const fs::path&) { box->setChecked(true); };
  const auto minds = [](plat::AskAnswer a, QCheckBox* box, const fs::path& root) {
    if (a == plat::AskAnswer::Cancel) return;
    box->setChecked(true);
    testing_support::WriteFile(root / "dane.txt", "inne\n");
  };
  const auto chmods = [](plat::AskAnswer, QCheckBox*, const fs::path& root) {
    fs::permissions(root / "dane.txt", fs::perms::owner_exec, fs::perm_options::add);
  };
  const auto adds = [](plat::AskAnswer, QCheckBox*, const fs::path& root) {
    testing_support::WriteFile(root / "nowy.txt", "");
  };

  testing_support::ExerciseResult r = CancelRun(plat::AskButtons::YesNoCancel, writes);
  ASSERT_TRUE(r);
  EXPECT_NE(r.what.find("Okno/Zapisz"), std::string::npos) << r.what;
  EXPECT_NE(r.what.find("Zapisac zmiany?"), std::string::npos) << r.what;
  EXPECT_NE(r.what.find("file:dane.txt"), std::string::npos) << r.what;

  r = CancelRun(plat::AskButtons::OkCancel, ticks);
  ASSERT_TRUE(r);
  EXPECT_NE(r.what.find("Okno/button:Opcja: unchecked (grey) -> checked (grey)"), std::string::npos) << r.what;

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
// replaced through the program's own path now and then.
TEST(CancelLeavesAll, Launcher) {
  testing_support::ExerciseFace("launcher", Maker<LauncherWorld>(), {1}, Cancelling(120));
}
TEST(CancelLeavesAll, Viewer) { testing_support::ExerciseFace("viewer", Maker<ViewerWorld>(), {1}, Cancelling(120)); }
TEST(CancelLeavesAll, Editor) {
  testing_support::ExerciseFace("editor", Maker<EditorWorld>(EditorWorld::None), {1}, Cancelling(120));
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
