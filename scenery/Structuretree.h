#pragma once
// The work behind the launcher's pages "Struktura" and "Pliki wg typu", apart from the window:
// the structure tree of a loaded scenery as plain data (built on the worker, shown by the GUI),
// the texts of an entry and of its fault, the text edit of an entry, the changed files and their
// saving beside a numbered edit copy.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class SymItem;
class SymList;
class SymPack;
class SymScenery;
class SymFile;

namespace launcher {

// One node of the structure tree: its entry, the node it stands under (-1: the root level) and
// the entry's type id, read once on the worker.
struct StructureNode {
  SymItem* entry = nullptr;
  int32_t parent = -1;
  uint8_t type = 0;
};

class StructureTree {
 public:
  std::vector<StructureNode> nodes;

  // Adds the chain of entries that starts at `first`. Mode 0: the one entry (the scenery) at the
  // level of `node` (-1: root level), then its own entries with mode 1 on the same level. Mode 1:
  // each entry on that level, its children below it (as mode 2). Mode 2: the entries under
  // `node`, all their children below them however deep they nest. Packs remember their node
  // (SymItem::AttachTreeNode with the node's number). `added` counts the nodes as they come.
  void Fill(int32_t node, SymItem* first, int mode, std::atomic<int32_t>* added = nullptr);
  void Clear() { nodes.clear(); }
  // The node a pack was given by Fill; -1 for none.
  int32_t NodeOf(const SymItem* pack) const;
  // The node of `entry` among the nodes under `parent` (-1: the root level); -1 when none.
  int32_t ChildNode(int32_t parent, const SymItem* entry) const;
};

// The node text of an entry's type id ("NodeTrack //tor" ...).
const char* NodeText(uint8_t type);

// The text of an entry: mode 0 the whole entry, 1 a faulty entry up to its fault, 2 the rest
// from the fault, 3 the fault's code character. Entries other than unreadable statements give
// their whole text for 1 and nothing for 2 and 3.
std::string EntryText(const SymItem& entry, int mode);

// The limit of the entry pane from the setting's text: 10000 when it is empty or no number.
int ShowLimit(const std::string& setting);

// The header shown before an entry read from an include's file: where the include stands, the
// include statement and its parameters, "(pN)=value" each. Empty for entries of other files.
// `fileWord`, `lineWord` and `entryWord` are the texts "Plik:", "Linia:" and "Wpis:".
std::string IncludeHeader(const SymItem& entry, const std::string& fileWord, const std::string& lineWord,
                          const std::string& entryWord);

// Puts the statements of `text` (an entry edited as text) in place of `entry`: they are read as
// a text of their own and inserted right after the entry, which stays in the scenery but writes
// nothing: its text is written as a comment before the new statements (a remark's is not kept).
// The first new statement; null, with nothing changed, when the text yields no statement or is
// the entry's own text (EntryText, line ends aside). The edited file is marked changed.
SymItem* ReplaceEntryText(SymItem& entry, const std::string& text);

// A changed file offered for saving: the shown name, the file and the pack that holds its
// statements (the scenery itself, or the include that expanded the file).
struct ChangedFile {
  std::string name;
  SymFile* file = nullptr;
  SymPack* holder = nullptr;
};
// The scenery's main file when it changed, then every expanded include with at most two
// parameters whose file changed by an edit of its statements. A file is changed when the text it
// would be saved as differs from the file on disk, whatever commands ran on it.
std::vector<ChangedFile> ChangedFiles(SymScenery& scenery);
// Whether saving `changed` would write another text than the file on disk holds (a missing file:
// whether there is any text to write).
bool DiffersFromDisk(const ChangedFile& changed);
// The shown name: the file name without a leading "scenery" folder (any case).
std::string ShownFileName(const std::string& fileName);

// A name as a list of the pages shows it: one past kShownNameBytes is cut there and tells its
// length, so that a damaged scenery's name of megabytes costs no more to lay out than any other.
inline constexpr size_t kShownNameBytes = 120;
std::string ShownName(std::string_view name);
// The lines of a scenery list (the missing files ...) as a page shows them.
struct ShownNames {
  std::vector<std::string> names;  // the list's texts, each as ShownName
  size_t cut = 0;                  // how many of them were cut
  // Whether they read well as lines of a text pane: a few (cut ones too); a long list goes to a
  // list view.
  static constexpr size_t kTextPaneNames = 100;
  bool FitText() const { return names.size() <= kTextPaneNames; }
};
ShownNames ShownListTexts(const SymList* list);

// Saves a changed file: the old file is copied to the next numbered edit copy (`editName`
// answers that name), then the statements replace the file atomically. Refused, with the file
// left as it was, when the new content would be empty, when the name leaves the root, when the
// copy cannot be made and when the write fails. "" when saved, else the reason; `copy` receives
// the edit copy's name (none when the file did not exist).
std::string SaveChangedFile(const ChangedFile& changed, const std::function<std::string(const std::string&)>& editName,
                            std::string* copy = nullptr);

}  // namespace launcher
