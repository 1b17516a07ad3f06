#pragma once
// A window exerciser for the window tests: over the windows a face shows, it presses every enabled
// action and button (menus, tabs, lists and drop-down lists too) in an order drawn from a seed,
// types values from a table of junk into every input field and leaves the field, answers every
// modal dialog and message by the seed, and every few steps replaces what the windows show
// through the program's own path. After each step it checks that
//   - the step ended within a minute (a watchdog thread names the step and the seed, then
//     stops the program),
//   - nothing outside the scratch root was created, changed or deleted (a canary folder beside the
//     root, which a link inside the root points to, the root's parent, and the user's folders
//     HOME, XDG_DATA_HOME and XDG_CONFIG_HOME but for the program's own settings and file type),
//   - a junk value typed into a number field was refused with a message, or the store or scenery
//     saved after it holds the same bytes as before,
//   - the store or scenery that went (by a replacement or by any other step) was asked about when
//     it held unsaved work, and no question about unsaved work came while nothing differed from
//     the disk,
//   - no handler let an exception through,
//   - (Options::cancelEverything) a step whose questions were all answered "Anuluj" left the root's
//     files, the windows' state and what they show as they were before it.
// A sanitizer report ends the program (halt_on_error); the exerciser then names the step and the
// seed as well. A failure comes back with its steps; Shrink finds a shortest sequence of them that
// still fails, which a plain test then replays (Replay).
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testing_support {

// A scratch folder laid out for the exerciser: `root` (the simulator's root, the working folder),
// a canary folder beside it with a file, a file beside both, and a link "wyjscie" in the root
// that leads to the canary folder.
class ExerciseScratch {
 public:
  ExerciseScratch();
  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& Top() const { return top_.path(); }
  // The name of the link in the root that leads outside it.
  static constexpr const char* kLinkName = "wyjscie";
  // Every file and folder outside the root (below the scratch folder and through the link), with
  // its bytes: what the exerciser compares after each step.
  std::vector<std::pair<std::string, std::string>> Outside() const;

 private:
  ScratchDir top_;
  std::filesystem::path root_;
};

// What the exerciser works on: the face's windows in a fresh scratch root. A test makes one for
// each run (the shrinker runs the steps again from the start).
class ExerciseWorld {
 public:
  virtual ~ExerciseWorld() = default;
  // The windows to exercise; windows opened on the way (dialogs, other faces) are exercised as
  // well, the `Hosts` are not.
  virtual std::vector<QWidget*> Windows() = 0;
  virtual std::vector<QWidget*> Hosts() { return {}; }
  // Shows the face's windows again when a step closed them all.
  virtual void Reopen() = 0;
  // The ways this face's data can be replaced (another store or scenery, one with the same counts
  // but other names, an empty one), each through the program's own path; `which` < Replacements().
  virtual int Replacements() const = 0;
  virtual std::string Replace(int which) = 0;
  // The store or scenery as saving would write it now (empty: nothing loaded).
  virtual std::string SavedBytes() { return {}; }
  // The unsaved work the face holds now, by name (files that differ from the disk), and what
  // stands for the contents loaded now: it changes when they go (another scenery or store, or the
  // same one loaded again).
  virtual std::vector<std::string> UnsavedWork() { return {}; }
  virtual std::string LoadedContents() { return {}; }
  virtual const ExerciseScratch& Scratch() const = 0;
};
using WorldMaker = std::function<std::unique_ptr<ExerciseWorld>()>;

// A window "Okno" with one button "Zapisz" that does `press` (told the root), over a scratch
// root of its own: a world for the exerciser's own checks.
class ButtonWorld : public ExerciseWorld {
 public:
  explicit ButtonWorld(std::function<void()> press);
  explicit ButtonWorld(std::function<void(const std::filesystem::path& root)> press);
  std::vector<QWidget*> Windows() override { return {window_.get()}; }
  void Reopen() override;
  int Replacements() const override { return 0; }
  std::string Replace(int) override { return {}; }
  const ExerciseScratch& Scratch() const override { return scratch_; }

 private:
  ExerciseScratch scratch_;
  std::unique_ptr<QWidget> window_;
};

// One step, by names that survive a fresh start (the shrinker and the plain tests replay them).
struct ExerciseStep {
  enum Kind { Press, Type, Replace } kind = Press;
  std::string control;   // "<window>/<control>" (Press, Type)
  int value = 0;         // Type: row of the value table; Replace: which replacement
  uint32_t answers = 0;  // seed of the answers to the dialogs the step opens
  std::string Text() const;
};
std::string StepsText(const std::vector<ExerciseStep>& steps);
// Steps read back from StepsText's form (one "{...Kind, \"control\", value, answers}" a line).
std::vector<ExerciseStep> ParseSteps(const std::string& text);

struct ExerciseResult {
  bool failed = false;
  std::string what;  // the check that failed
  std::vector<ExerciseStep> steps;  // the steps up to and with the failing one
  // Options::cancelEverything: the steps whose questions were answered "Anuluj" and checked.
  int cancelChecks = 0;
  explicit operator bool() const { return failed; }
};

// A fault that another change mends: the control is not pressed or typed into until it is
// mended, or (`junkOnly`) typed into without the check of junk values. One list, in
// WindowExerciser.cpp; an entry goes when its fault is mended.
struct KnownFault {
  const char* control;  // a part of "<window>/<control>" the control's name contains
  const char* reason;
  bool junkOnly = false;
};
const std::vector<KnownFault>& KnownFaults();
// What a step answered "Anuluj" may still change: where its control or its question contains
// `where`, the state whose name contains `changes` is not compared. A rule of the program that
// moves on whatever the answer, or a fault another change mends (the entry goes then). One list,
// in WindowExerciser.cpp.
struct CancelException {
  const char* where;
  const char* changes;
  const char* reason;
};
const std::vector<CancelException>& CancelExceptions();

class WindowExerciser {
 public:
  struct Options {
    int steps = 120;
    int replaceEvery = 9;          // a replacement on average this often
    // The watchdog's limit (VARNOLET_EXERCISE_STEP_SECONDS): a hang, not a slow step. The slowest
    // steps take about a second alone under the sanitizers, several on a machine that is busy
    // with other work.
    double stepSeconds = 60;
    // Every question that offers "Anuluj" is answered so and every dialog closed unanswered (a file
    // dialog still chooses a file: the user's action); presses go first to the controls not yet
    // pressed. A step that asked such a question, and answered nothing otherwise, must leave the
    // files under the root (name, size, bytes, mode), the state of the windows it began with
    // (texts, checks, chosen rows and pages, titles, what is enabled and shown; a typed field may
    // keep what was typed; a replacement, the test's own doing in the windows, is held to the
    // files and contents alone) and what they hold (the loaded contents, the unsaved work, what
    // saving would write) as they were.
    bool cancelEverything = false;
  };
  explicit WindowExerciser(std::string face) : face_(std::move(face)) {}
  WindowExerciser(std::string face, Options options) : face_(std::move(face)), options_(options) {}

  // `steps` steps drawn from `seed` over a world made by `make`.
  ExerciseResult Run(const WorldMaker& make, uint32_t seed);
  // The given steps, in order, over a fresh world; a step whose control is not there is left out.
  ExerciseResult Replay(const WorldMaker& make, const std::vector<ExerciseStep>& steps);
  // A shortest sequence of the failure's steps that still fails (one step left out at a time,
  // then pairs, as long as one can go).
  std::vector<ExerciseStep> Shrink(const WorldMaker& make, const ExerciseResult& failure);

  // The value table of the typed values: row, and what it is ("junk" or not).
  static constexpr int kValues = 8;

 private:
  ExerciseResult Go(ExerciseWorld& world, uint32_t seed, const std::vector<ExerciseStep>* replay);
  std::string face_;
  Options options_;
};

// The seeds a CI run exercises: VARNOLET_EXERCISE_SEEDS ("1,2,3") or the given ones.
std::vector<uint32_t> ExerciseSeeds(std::vector<uint32_t> fixed);
// Runs the exerciser with every seed and reports each failure as a test failure, with its shortest
// sequence of steps.
void ExerciseFace(const std::string& face, const WorldMaker& make, std::vector<uint32_t> fixedSeeds,
                  WindowExerciser::Options options = {});

}  // namespace testing_support
