#pragma once
// Values that become one word of scenery text (a section name, a file a tree include names, the
// prefix of a naming range...). The reader ends a word at a blank, a control character or ';', and
// "//" or "/*" anywhere opens a comment: such a value written into a statement splits the line,
// and after a save and a reload the statement is an error item or a comment. Every field that
// writes a word is checked here.
#include <string>
#include <string_view>

// Whether `value` stands as one word: no blank, control character or ';', no "//" or "/*". The
// empty text passes (the fields that need a word say so themselves).
bool IsSceneryWord(std::string_view value);

// Empty when `value` may be written as one word; else the message refusing it, naming the field
// (Windows-1250).
std::string SceneryWordRefusal(std::string_view field, std::string_view value);
