#pragma once
// Texts of the objects a track links: its event and eventall lines, taken from a name record or
// derived from a signal's own name and the include file it uses. All on CurrentStore.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "scenery/Runnames.h"
#include "scenery/Symword.h"
#include "store/Binclass.h"

namespace convert {

// The low 7 bits of a link word say how the linked record is used: 2 an event of a name
// record; 3, 4, 5 its eventall line (plain, "++", "--"); with a signal 1 is its eventall line
// and any other code its event line. Each answers "" when nothing applies.
std::string EventLinkText(store::VsfRecord* record, std::string_view prefix, uint32_t link);
std::string EventAllLinkText(store::VsfRecord* record, std::string_view prefix, uint32_t link);
// A signal's event and eventall names by its type; a type-0 signal takes its type from the
// include file it uses, and keeps it while a SignalTypes lives on the thread (the store keeps
// none of it).
std::string SignalEventText(store::VsfRecord* signal, std::string_view prefix);
std::string SignalEventAllText(store::VsfRecord* signal, std::string_view prefix);
// The types type-0 signals took from their include files in one run of the export.
class SignalTypes {
 public:
  SignalTypes();
  ~SignalTypes();
  SignalTypes(const SignalTypes&) = delete;
  SignalTypes& operator=(const SignalTypes&) = delete;
  std::unordered_map<const store::VsfRecord*, int> types;

 private:
  SignalTypes* outer_;
};
// The signal's type (its kind's low three bits), or the one it took in this run.
int SignalType(const store::VsfRecord* signal);
// A name as one word of scenery text, by the mending rule of SceneryWord: blanks, control
// characters and ';' become '_', and so does a '/' that would open a comment, so a name taken from
// a shared store cannot split a statement, start a new one or hide the rest of the line. While a
// MendedNames lives on the thread, a changed name is noted there and written alike at every use,
// and it never takes the word of another name.
SceneryWord OneWordName(std::string_view name);

// The names of one run that the mending rule changes. Each stored name is written as one word at
// every use (its statement and every reference to it); a mended name that would come out as the
// word of another name of the run ("a;b" beside "a_b") gets a suffix, "a_b_2". The names the run
// may write unchanged are asked of `knownNames` once, at the first name that needs mending (so a
// run with nothing to mend pays nothing). A name written unchanged that a mended name took before
// it was known is a clash, named in `clashes`.
class MendedNames {
 public:
  using NameVisitor = std::function<void(std::string_view)>;
  explicit MendedNames(std::function<void(const NameVisitor&)> knownNames = {});
  ~MendedNames();
  MendedNames(const MendedNames&) = delete;
  MendedNames& operator=(const MendedNames&) = delete;
  // The word `stored` is written as in this run; `mended` is its mending.
  SceneryWord Word(std::string_view stored, SceneryWord mended);
  std::vector<std::pair<std::string, std::string>> changed;  // (stored, written), each once
  struct Clash {
    std::string word, first, other;  // the word, the stored name that took it, the one written alike
  };
  std::vector<Clash> clashes;

 private:
  void Note(const std::string& stored, const std::string& written);
  MendedNames* outer_;
  std::function<void(const NameVisitor&)> knownNames_;
  bool known_ = false;
  RunNames words_;                                       // the known names and the words given
  std::unordered_map<std::string, std::string> mended_;  // stored -> written
  std::unordered_map<std::string, std::string> owner_;   // a given word (lower case) -> its stored name
};

// The object text of the record linked at +96; "none" when there is none.
std::string LinkedObjectText(store::VsfRecord* record);

}  // namespace convert
