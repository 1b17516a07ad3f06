#pragma once
// SymScenery: a scenery file (".scn") loaded with everything it refers to. Beyond its own
// statements it keeps the 39 per-type indexes through which the system finds statements and
// referenced files, the header read from "//$" directives, the registry of referenced files and
// their resolution on disk, load progress for a window on another thread, and the filtered writer
// of the launcher's temporary scenery.
//
// `CurrentScenery` (Symclass.h) points at the scenery being worked on: the parser indexes into
// it and statements count themselves in it.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scenery/Symfile.h"
#include "scenery/Symlist.h"

class SymScenery;

// Tells its owner when the statements of the scenery it follows go: the scenery is cleared (as
// choosing another scenery in the launcher does, and as every load does first) or destroyed. A
// window that keeps statement or file pointers of a loaded scenery, or list items standing for
// them, follows that scenery and lets them go (or closes) when told. A watch follows one scenery at
// a time and lets go of it by itself when the scenery is destroyed. It is told on the thread that
// clears: a scenery that windows follow is cleared on the GUI thread before a worker loads it.
class SceneryWatch {
 public:
  explicit SceneryWatch(std::function<void()> onCleared) : onCleared_(std::move(onCleared)) {}
  ~SceneryWatch() { Follow(nullptr); }
  SceneryWatch(const SceneryWatch&) = delete;
  SceneryWatch& operator=(const SceneryWatch&) = delete;
  // Follows `scenery` from now on (none: no scenery); the one followed before is let go.
  void Follow(SymScenery* scenery);
  SymScenery* Scenery() const { return scenery_; }

 private:
  friend class SymScenery;
  SymScenery* scenery_ = nullptr;
  std::function<void()> onCleared_;
};

class SymScenery : public SymFile {
 public:
  SymScenery(SymPack* owner, std::string_view fileName);
  ~SymScenery() override;

  std::string displayName;                    // the name given; "$n" replaces it
  std::string description;                    // "$d" lines joined with "\r\n"
  std::array<std::string, 3> notes;           // the first three "$f" lines, trimmed
  SymFile* picture = nullptr;                 // "$i"
  std::string coordinateSystem = "VK45-424";  // first word of "$g"
  double originX = 0, originY = 0;            // plane coordinates of the zero point ("$g")
  // Scene x and z of the editor store's zero point: an editor command sets them before it takes
  // track geometry from store records (SymTrack::LoadGeometryFromRecord).
  double storeOffsetX = 0, storeOffsetZ = 0;
  uint8_t vehiclesFound = 0;  // 1 after a load; cleared by a missing vehicle file

  // Read by the progress window on another thread while the worker loads.
  std::atomic<int32_t> itemCount{1};        // statement objects alive while this scenery is current
  std::atomic<int32_t> mainIncludes{0};     // includes read from the scenery's own text
  std::atomic<int32_t> mainFilesLoaded{0};  // files loaded for statements of its own text
  std::atomic<SymFile*> lastMainFile{nullptr};
  // Includes left unexpanded because expanding them would not end (a ring of files, nesting too
  // deep): "file, line: reason", the first kMaxReports of them, and how many there were in all.
  std::vector<std::string> includeReport;
  int32_t refusedIncludes = 0;
  static constexpr size_t kMaxReports = 100;
  // Threads that expanding includes may parse files on: 0 as many as the machine has, 1 only the
  // calling one ([VARNOLET] "thread" = 0). The result is the same either way.
  int loadThreads = 0;
  // Files smaller than this are parsed on the walk's own thread: handing them over costs more
  // than reading them.
  size_t parallelFromBytes = size_t{32} << 10;

  uint8_t TypeId() const override { return symtype::Scenery; }
  // The "//$" directives of the scenery's own text; true when the word was one.
  bool TakeCommentLine(SymBuffer& buffer, std::string_view word, SymPos& pos, SymItem*& made) override;
  // Frees every statement and file and tells every watch.
  void Clear() override;
  // Counts the clearings (every load clears first): a holder of statements that keeps the number
  // it saw knows whether they are still there.
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  // Clears, on the calling thread, a scenery that holds anything: before a load on a worker, so
  // that the windows following it are told on their own thread.
  void ClearBeforeLoad();
  // Clears and re-indexes, then reads and parses the file; true even when the file is missing
  // (the scenery is then empty).
  bool Load(bool parse = true) override;
  // Mode 1: the whole load; 2: the file being loaded for the main text; else the own text.
  // Mode 1 never goes back during one load or one expansion of the includes.
  int Progress(int mode) const override;
  int ExpandIncludes(uint8_t flag) override;

  // Clears the scenery when it holds anything and creates 39 empty indexes.
  bool BuildIndex();
  bool HasLists() const { return listsBuilt_; }
  // The index of a type id (0..38); null before BuildIndex or for another id.
  SymList* List(int typeId) const;
  int32_t ItemCount() const { return itemCount.load(std::memory_order_relaxed); }

  // The file object of a referenced file, one per name and kind, found on disk through the root
  // resolver with the kind's extension probing; missing files come back inactive and are listed
  // in list 2. Null for names ending "NONE". Kinds: 33 include, 34 texture, 35 model, 36 text,
  // 37 sound, 38 vehicle file; others 4. The scenery owns the file objects it makes; without a
  // scenery the answer is null.
  static SymFile* FindOrLoadFile(SymScenery* scenery, SymItem* referrer, int kind, bool include,
                                 std::string_view name);

  // Writes the scenery to `fileName` (relative to the root with '\' separators, or an absolute disk
  // path) with statements left out or replaced. Flags:
  // 1 the replacement's statements in place of "atmo", "light" and "sky"; 2 no "time"; 8 no "sky";
  // 0x100 only the control statements and no stop include. False (with the reason) when the file
  // cannot be written; an existing file is then left as it was.
  bool WriteFiltered(const std::string& fileName, SymPack* replacement, int flags,
                     std::string* error = nullptr);

  // --- bookkeeping called by statements, files and the parser ---
  // Enters a new statement in the index of its type (the parser's keys).
  void IndexItem(SymItem& item);
  void IndexError(SymItem& error, const std::string& key);
  // Enters an item in list `typeId` under `key` (statements that index a second item themselves).
  void IndexUnder(int typeId, std::string_view key, SymItem& item);
  // Whether a "FirstInit" has been read: includes read after it are expanded at once.
  bool FirstInitSeen();
  // Does what a parse on another thread recorded (Symload.h), in the order recorded.
  void Replay(struct SymLoadRecord& record);
  // False when the recording uses a file that the load in order makes otherwise.
  bool CanReplay(const struct SymLoadRecord& record);
  // Frees the files made for parses on other threads that no statement kept.
  void DropPendingFiles();
  void NoteFileLoading(SymFile* file);
  void NoteUnreadable(SymFile* file);
  void ForgetFile(SymFile* file);
  void OnItemDestroyed(SymItem& item, uint64_t indexLists);
  void ReportInclude(const SymItem& include, std::string_view reason);

 private:
  void DropLists();
  // The registry entry of a file made for a parse on another thread, made when the replay (or a
  // statement read on this thread) first needs it: in the order a load on one thread makes it.
  void RegisterPending(SymFile* file, SymItem* referrer, SymPack* owner, uint32_t ownerFlags);
  SymFile* FindOrMakeFile(struct SymLoadRecord* record, SymItem* referrer, int kind, bool include,
                          std::string_view name);
  // The registry's file of a name asked for before, written alike, or null.
  SymFile* FoundAsWritten(int kind, std::string_view name);
  struct PendingFiles;
  std::unique_ptr<PendingFiles> pending_;
  // The highest whole-load progress answered since the load or the expansion began.
  mutable std::atomic<int32_t> progressShown_{0};

  std::array<std::unique_ptr<SymList>, symtype::ListCount> lists_;
  bool listsBuilt_ = false;
  // Referenced files by the statement that named them: that statement's destruction clears the
  // file's owner and referrer links, so a later load of the shared file never reads a destroyed
  // statement.
  std::unordered_map<const SymItem*, std::vector<SymFile*>> fileOwners_;
  // Files made while the scenery had no indexes: not registered, but owned all the same.
  std::vector<SymFile*> unlistedFiles_;
  std::atomic<uint64_t> generation_{0};
  std::vector<SceneryWatch*> watches_;
  friend class SceneryWatch;
};

// The vehicle library as the text model sees it; the rolling-stock library implements it.
class SymDynamic;  // the vehicle reference of a dynamic node
class SymVehicleLibrary {
 public:
  virtual ~SymVehicleLibrary() = default;
  // Entries "FOLDER\MODEL=folder\model": a missing vehicle (upper case) and the library's vehicle
  // that replaces it; looked up by the part before '=' without case.
  virtual const SymList& ReplacementList() const = 0;
  // Forgets which vehicles the scenery already uses, so every vehicle may be matched again.
  virtual void ClearUsage() = 0;
  // The skin to use for a vehicle reference (the previous vehicle of its train set or null); ""
  // when the library offers none. Records the choice as used.
  virtual std::string MatchVehicle(const SymDynamic* vehicle, const SymDynamic* previous) = 0;
};
// The process-wide vehicle library; null while the launcher is closed.
extern SymVehicleLibrary* CurrentDynamicInfo;

// Include file names never expanded. Created by the first scenery with its fixed entry and kept
// for the whole process (it outlives any one scenery, which the launcher creates and frees often).
extern SymList* IncludeSkipList;
// The fixed entry of IncludeSkipList.
inline constexpr std::string_view kIncludeSkipFixed = "scenery\\nullstop\\nullstop.inc";

// Writes the children of a file back to it (through an atomic replace); a file that was read and
// not changed comes back byte for byte. False with the reason when it cannot be written, and when
// the file holds text but no statements (read without parsing, or expanded into an include, which
// now holds them): the file on disk is then left as it is.
bool SaveFileItems(const SymFile& file, std::string* error = nullptr);
// The same for a file whose statements another pack holds (the include that expanded it): the
// pack's children go to the file. Refused when the pack holds none while the file has text.
bool SaveFileItems(const SymFile& file, const SymPack& holder, std::string* error = nullptr);
// "Zapisz główny plik" of the launcher and of the viewer: the main file is first copied to
// `backupName` (a free edit name), then written anew from the scenery in one replace. False with
// the reason when either fails; the main file is then as it was.
bool SaveMainFile(SymScenery& scenery, const std::string& backupName, std::string* error);
