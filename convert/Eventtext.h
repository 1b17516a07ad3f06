#pragma once
// Texts of the objects a track links: its event and eventall lines, taken from a name record or
// derived from a signal's own name and the include file it uses. All on CurrentStore.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scenery/Symword.h"
#include "store/Binclass.h"

namespace convert {

// The low 7 bits of a link word say how the linked record is used: 2 an event of a name
// record; 3, 4, 5 its eventall line (plain, "++", "--"); with a signal 1 is its eventall line
// and any other code its event line. Each answers "" when nothing applies.
std::string EventLinkText(store::VsfRecord* record, std::string_view prefix, uint32_t link);
std::string EventAllLinkText(store::VsfRecord* record, std::string_view prefix, uint32_t link);
// A signal's event and eventall names by its type; a type-0 signal takes its type from the
// include file it uses, and keeps it.
std::string SignalEventText(store::VsfRecord* signal, std::string_view prefix);
std::string SignalEventAllText(store::VsfRecord* signal, std::string_view prefix);
// A name as one word of scenery text, by the mending rule of SceneryWord: blanks, control
// characters and ';' become '_', and so does a '/' that would open a comment, so a name taken from
// a shared store cannot split a statement, start a new one or hide the rest of the line. A name
// changed so is noted in the MendedNames of the thread, when one lives.
SceneryWord OneWordName(std::string_view name);

// While one lives, every name OneWordName changes on this thread is noted here, each once and in
// the order met: the export tells which names it wrote otherwise than stored.
class MendedNames {
 public:
  MendedNames();
  ~MendedNames();
  MendedNames(const MendedNames&) = delete;
  MendedNames& operator=(const MendedNames&) = delete;
  void Note(const std::string& stored, const std::string& written);
  std::vector<std::pair<std::string, std::string>> changed;  // (stored, written)

 private:
  MendedNames* outer_;
};

// The object text of the record linked at +96; "none" when there is none.
std::string LinkedObjectText(store::VsfRecord* record);

}  // namespace convert
