#pragma once
// Questions and messages to the user (the message boxes of every window) go through one
// replaceable asker, so that windows and start-up run headless in tests with scripted answers.
// Texts are Windows-1250.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class AskButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class AskAnswer { Ok, Cancel, Yes, No };
enum class AskIcon { None, Information, Question, Warning, Error };

class Asker {
 public:
  virtual ~Asker() = default;
  virtual AskAnswer Ask(std::string_view text, std::string_view caption, AskButtons buttons, AskIcon icon) = 0;
};

// The asker in use. Until a window asker is installed, questions get their safe answer (Cancel or
// No, Ok for a plain message) and are written to the standard error stream.
Asker& CurrentAsker();
// Installs an asker (not owned); nullptr restores the default.
void SetAsker(Asker* asker);

// Shorthands over CurrentAsker().
AskAnswer Ask(std::string_view text, std::string_view caption, AskButtons buttons,
              AskIcon icon = AskIcon::Question);
void ShowMessage(std::string_view text, std::string_view caption = "Varnolet", AskIcon icon = AskIcon::Information);

// An asker for tests: answers from a queue (then `fallback`) and records every question.
class ScriptedAsker : public Asker {
 public:
  struct Question {
    std::string text, caption;
    AskButtons buttons;
  };
  explicit ScriptedAsker(AskAnswer fallback = AskAnswer::Ok) : fallback_(fallback) {}
  AskAnswer Ask(std::string_view text, std::string_view caption, AskButtons buttons, AskIcon icon) override;
  void Push(AskAnswer a) { answers_.push_back(a); }
  const std::vector<Question>& Questions() const { return asked_; }

 private:
  AskAnswer fallback_;
  std::deque<AskAnswer> answers_;
  std::vector<Question> asked_;
};

// Installs an asker for the life of the object and restores the previous one.
class AskerScope {
 public:
  explicit AskerScope(Asker* asker);
  ~AskerScope();
  AskerScope(const AskerScope&) = delete;
  AskerScope& operator=(const AskerScope&) = delete;

 private:
  Asker* previous_;
};

}  // namespace plat
