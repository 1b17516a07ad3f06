#pragma once
// The gradeline tools of the editor without the window: attaching a group to a gradeline,
// measuring a gradeline against its cross sections and writing its chainages, re-linking cross
// sections to the nearest gradeline record, heights from the gradeline, reversing a whole
// gradeline and the two-sided vertical arc. All on store::CurrentStore; a refusal leaves the
// store as it was.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store/Binclass.h"

namespace editor {

// What a tool asks of the window once it has done its work.
struct ToolOutcome {
  std::string refusal;                                          // not empty: shown under "Nie wykonano"
  store::VsfRecord* offender = nullptr;                         // selected and shown with the refusal
  store::VsfRecord* select = nullptr;                           // selected and shown before anything else
  std::string caption;                                          // the window's new caption, when not empty
  std::vector<std::pair<store::StorePoint, uint32_t>> markers;  // check dots with colours
  bool repaint = false;
  bool groupColours = false;  // colour mode 2 (groups)
  bool Refused() const { return !refusal.empty(); }
};

// Keeps the bytes of every record a tool touches, so that a refusal can put them back.
class RecordJournal {
 public:
  RecordJournal() = default;
  ~RecordJournal();
  RecordJournal(const RecordJournal&) = delete;
  RecordJournal& operator=(const RecordJournal&) = delete;

  void Touch(store::VsfRecord* r);
  // Keeps only `length` bytes of r's first slot from `offset`: for a change known to stay inside
  // them (a rename changes only the text words), so that a store-wide rename keeps a fifth of
  // the bytes.
  void TouchPart(store::VsfRecord* r, int offset, int length);
  // Room for n records kept, so a tool that knows about how many it touches allocates once.
  void Reserve(size_t n);
  // Puts the bytes back, the latest first, so a record touched twice ends as it was at first.
  void Restore();
  size_t Size() const { return count_; }

 private:
  // The kept bytes lie in chunks that never move, each record's bytes followed by where they
  // came from, so a restore walks back from the last without a list beside them. The chunks
  // grow from a few records to 1 MB: a tool that keeps a short chain allocates a few kilobytes,
  // not a megabyte, for each click. Full chunks of a finished journal are kept for the next one
  // (up to a limit): a store-wide operation keeps tens of megabytes, and fresh pages cost more
  // than the copying itself.
  struct Chunk {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0, used = 0;
  };
  unsigned char* Room(size_t n);
  void AddChunk(size_t wanted);
  void GiveBack();
  std::vector<Chunk> chunks_;
  size_t count_ = 0;
  // The record kept last and how much of it (a second touch of it keeps nothing new).
  store::VsfRecord* last_ = nullptr;
  int lastOffset_ = 0, lastLength_ = 0;
};

// The shortest text that reads back as the same number, with '.'.
std::string ShortestReal(double v);
// Chainage in metres as the "n_" text of a gradeline record.
std::string ChainageText(int32_t chainageMm);

// "Ustaw niweletę dla grupy".
ToolOutcome AttachGroup(store::VsfRecord* selected);
// The gradeline chain of the selection measured and its chainages written.
ToolOutcome RecalcGradeline(store::VsfRecord* selected);
// "Napraw połączenie poprzeczek z niweletą".
ToolOutcome RelinkToNearest(store::VsfRecord* selected);
// "Przelicz wysokość": heights of the selection, of a gradeline's segments or of all.
ToolOutcome FitHeights(store::VsfRecord* selected);
// 1.0 m onto every record of groups 4 to 11; the number changed.
int AddMetreToHeights();
// "Odwróć kierunek całej niwelety" (the cross sections must have been repaired first).
ToolOutcome ReverseGradeline(store::VsfRecord* selected);
// "Utwórz niweletę kopując ścieżkę toru": the gradeline of the one marked track that has one is
// continued along the marked path, a record per change of curve type; the caption counts them.
ToolOutcome GradelineFromTrackPath();
// The two-sided vertical arc at the break around the selected segment; with `make` the segment
// gets the radius and its ends move to the arc's ends. tooSmall: the break is too flat.
ToolOutcome TwoSidedArc(store::VsfRecord* selected, bool make, bool* tooSmall = nullptr);

}  // namespace editor
