/*
 * Decides whether a value can stand as one word of scenery text and mends one that cannot. The
 * refusal message and Checked both ask IsSceneryWord, so they agree; Mended replaces the same
 * offenders one for one, keeping the length.
 */
#include "scenery/Symword.h"

#include "platform/Cp1250Literal.h"

bool IsSceneryWord(std::string_view value) {
  for (const char c : value)
    if (static_cast<unsigned char>(c) <= ' ' || c == ';' || c == 0x7F) return false;
  return value.find("//") == std::string_view::npos && value.find("/*") == std::string_view::npos;
}

std::string SceneryWordRefusal(std::string_view field, std::string_view value) {
  if (IsSceneryWord(value)) return {};
  return std::string(field) +
         std::string(": wartość nie może zawierać spacji, znaków sterujących, \";\", \"//\" ani \"/*\": "
                     "w tekście scenerii rozbiłaby wiersz."_cp);
}

std::optional<SceneryWord> SceneryWord::Checked(std::string_view value) {
  if (!IsSceneryWord(value)) return std::nullopt;
  return SceneryWord(std::string(value));
}

SceneryWord SceneryWord::Mended(std::string_view value) {
  std::string text(value);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // Of a pair only the first character goes, which is enough to break it: "a//b" becomes "a_/b"
    // and "///" becomes "__/".
    const bool opensComment = c == '/' && i + 1 < value.size() && (value[i + 1] == '/' || value[i + 1] == '*');
    if (c <= ' ' || c == ';' || c == 0x7F || opensComment) text[i] = '_';
  }
  return SceneryWord(std::move(text));
}
