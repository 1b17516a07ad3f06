#pragma once
// Values that become one word of scenery text (a section name, a file a tree include names, the
// prefix of a naming range...). The reader ends a word at a blank, a control character or ';', and
// "//" or "/*" anywhere opens a comment: such a value written into a statement splits the line,
// and after a save and a reload the statement is an error item or a comment. Every field that
// writes a word is checked here.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Whether `value` stands as one word: no blank, control character or ';', no "//" or "/*". The
// empty text passes (the fields that need a word say so themselves).
bool IsSceneryWord(std::string_view value);

// Empty when `value` may be written as one word; else the message refusing it, naming the field
// (Windows-1250).
std::string SceneryWordRefusal(std::string_view field, std::string_view value);

// A value that stands as one word of scenery text. Its only makers are the check, which refuses a
// value that would end the word or open a comment, and the mending rule for a value already
// stored, which changes it into one that stands. A writer takes words of this type.
class SceneryWord {
 public:
  // The value as a word; none when it is no word (IsSceneryWord).
  static std::optional<SceneryWord> Checked(std::string_view value);
  // The value made to stand as one word: each blank, control character, DEL and ';' becomes '_',
  // and so does each '/' followed by '/' or '*'. Any other value comes back unchanged.
  static SceneryWord Mended(std::string_view value);
  const std::string& Text() const { return text_; }

 private:
  explicit SceneryWord(std::string text) : text_(std::move(text)) {}
  std::string text_;
};
