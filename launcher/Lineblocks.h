#pragma once
// The line-block generator of the debugger page: the memory cells and events that count the
// trains on each track of a line between two traffic posts, as scenery text for the user to copy
// into the CTR file of the line blocks. Reads no scenery and writes no file.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Numberfield.h"

namespace launcher {

struct LineBlockOptions {
  std::string from = "Lis";  // the post at the lower chainage
  std::string to = "Kwc";
  std::string tracks = "2";  // as typed: an integer, else 0
  bool comments = true;      // "Dodaj komentarze do wpisów"
  bool sbl = false;          // automatic block: per-end reservation cells instead of whois/free
  bool keepSpaces = true;    // "Spacje": the alignment blanks of the event lines
  bool directions = false;   // two direction events per track
};

// The typed track count as the generator reads it: 0 when the text is no integer.
long long LineBlockTrackText(std::string_view text);
// The track count field: a whole number from 1 to 10 (the generator's tracks).
const plat::NumberField& LineBlockCountField();
// Whether "Generuj" is offered for the typed count: a number of LineBlockCountField.
bool LineBlockCountValid(std::string_view text);
// Empty when both posts can stand as words of the generated statements (IsSceneryWord); else the
// message refusing the first that cannot, naming its field.
std::string LineBlockRefusal(const LineBlockOptions& options);
// The generated lines (Windows-1250), the header first.
std::vector<std::string> LineBlockLines(const LineBlockOptions& options);

}  // namespace launcher
