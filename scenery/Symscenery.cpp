#include "scenery/Symscenery.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symevent.h"
#include "scenery/Symload.h"
#include "scenery/Symparser.h"
#include "scenery/Symstatements.h"

SymList* IncludeSkipList = nullptr;
SymVehicleLibrary* CurrentDynamicInfo = nullptr;

namespace {

// A parse on a worker counts its statements in its recording and adds them once it ends: one
// count shared by every worker, changed for each statement made, was a twentieth of their time.
void ItemCreated(SymScenery& s) {
  if (SymLoadRecord* record = RecordingLoad()) {
    ++record->itemsMade;
    return;
  }
  s.itemCount.fetch_add(1, std::memory_order_relaxed);
}

void ItemDestroyed(SymScenery& s, SymItem& item, uint64_t lists) { s.OnItemDestroyed(item, lists); }

SymItem* FindFileHook(SymScenery& s, SymItem* referrer, int kind, bool include, std::string_view name) {
  return SymScenery::FindOrLoadFile(&s, referrer, kind, include, name);
}

void InstallHooks() {
  SceneryHooks.itemCreated = &ItemCreated;
  SceneryHooks.itemDestroyed = &ItemDestroyed;
  SceneryHooks.findOrLoadFile = &FindFileHook;
}

struct HooksAtStart {
  HooksAtStart() { InstallHooks(); }
} hooksAtStart;

bool Exists(const std::string& name) {
  auto p = plat::Root().Resolve(name);
  std::error_code ec;
  return p && std::filesystem::is_regular_file(*p, ec);
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return plat::EndsWithNoCase1250(s, suffix);
}

// Type ids indexed under the statement's name.
bool IndexedByName(uint8_t t) {
  switch (t) {
    case symtype::Track:
    case symtype::Traction:
    case symtype::Dynamic:
    case symtype::Model:
    case symtype::Triangles:
    case symtype::TriangleStrip:
    case symtype::TriangleFan:
    case symtype::MemCell:
    case symtype::EventLauncher:
    case symtype::Sound:
    case symtype::Camera:
    case symtype::FirstInit:
      return true;
    default:
      return false;
  }
}

class FileStream : public SymStream {
 public:
  explicit FileStream(plat::AtomicFileWriter& w) : w_(w) {}
  void Write(std::string_view bytes) override { w_.Write(bytes); }

 private:
  plat::AtomicFileWriter& w_;
};

}  // namespace

// Files made by parses on worker threads (Symload.h), kept apart until the replay enters them in
// the registry in the order a load on one thread would have made them. The lock also guards the
// registry's file lists while workers look files up in them.
struct SymScenery::PendingFiles {
  struct Entry {
    int list = 0;
    std::string key, name;  // the registry entry "name=ext", and the name for the missing ones
    bool missing = false, vehicleMissing = false;
    bool include = false;  // made for an include with parameters (a file that substitutes them)
    // Made as another class than the first statement in load order asks for: never entered, and
    // the parses that use it are read again.
    bool refused = false;
  };
  std::mutex guard;
  std::array<std::unique_ptr<SymList>, symtype::ListCount> lists;  // by name, as the registry
  std::unordered_map<SymFile*, Entry> files;                       // not yet in the registry
  // The files found in the registry by name (a track's textures, a triangle node's grass, the
  // model or include every statement of a kind names): found again by the bytes of the name,
  // without hashing it and comparing without case, as long as the list lost no entry since (its
  // stamp). A table by the name's length and end bytes, so that the few dozen names a scenery
  // repeats stay in it side by side rather than pushing each other out.
  struct Found {
    const SymList* list = nullptr;
    uint64_t stamp = 0;
    std::string name;
    SymItem* file = nullptr;
  };
  std::array<Found, 128> found;
  static size_t FoundSlot(const SymList& list, std::string_view name) {
    uint64_t head = 0, tail = 0;
    const size_t n = std::min<size_t>(name.size(), 8);
    if (n != 0) {
      std::memcpy(&head, name.data(), n);
      std::memcpy(&tail, name.data() + name.size() - n, n);
    }
    uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ name.size() ^
                 (reinterpret_cast<uintptr_t>(&list) >> 4);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h >> 57);  // 0..127
  }
  SymItem* FoundBefore(const SymList& list, std::string_view name) const {
    const Found& f = found[FoundSlot(list, name)];
    return f.list == &list && f.stamp == list.Stamp() && f.name == name ? f.file : nullptr;
  }
  void Remember(const SymList& list, std::string_view name, SymItem* file) {
    Found& f = found[FoundSlot(list, name)];
    f.list = &list;
    f.stamp = list.Stamp();
    f.name.assign(name);
    f.file = file;
  }
};

SymScenery::SymScenery(SymPack* owner, std::string_view fileName)
    : SymFile(owner, fileName, true), displayName(fileName), pending_(std::make_unique<PendingFiles>()) {
  InstallHooks();
  InstallStatementParser();
  if (!IncludeSkipList) {
    IncludeSkipList = new SymList;
    IncludeSkipList->Add(kIncludeSkipFixed);
  }
}

SymScenery::~SymScenery() {
  Clear();
  for (SceneryWatch* w : watches_) w->scenery_ = nullptr;
  watches_.clear();
  if (CurrentScenery == this) CurrentScenery = nullptr;
}

SymList* SymScenery::List(int typeId) const {
  // A parse on a worker reads no index: what it would find depends on what comes before it.
  if (SymLoadRecord* record = RecordingLoad()) {
    record->Drop();
    return nullptr;
  }
  if (typeId < 0 || typeId >= symtype::ListCount) return nullptr;
  return lists_[typeId].get();
}

bool SymScenery::BuildIndex() {
  if (firstChild || listsBuilt_) Clear();
  description.clear();
  for (auto& n : notes) n.clear();
  for (size_t t = 0; t < lists_.size(); ++t) {
    lists_[t] = std::make_unique<SymList>();
    lists_[t]->SetIndexId(static_cast<int>(t));
    // Keys that are statement names are words of the statement's text: read from there, not copied.
    lists_[t]->SetKeysFromSources(IndexedByName(static_cast<uint8_t>(t)) || t == symtype::Event);
  }
  listsBuilt_ = true;
  return true;
}

void SymScenery::DropLists() {
  DropPendingFiles();
  // The progress window reads the last main file from its own thread: it stops pointing at a file
  // before any file is freed.
  lastMainFile.store(nullptr, std::memory_order_release);
  // Referenced files belong to their lists (kinds 4 and 33..38); list 2 only repeats missing ones.
  std::vector<SymFile*> files;
  for (int t : {4, 33, 34, 35, 36, 37, 38}) {
    if (SymList* l = lists_[t].get())
      for (int i = 0; i < l->Count(); ++i)
        if (SymItem* o = l->ObjectAt(i)) files.push_back(static_cast<SymFile*>(o));
  }
  files.insert(files.end(), unlistedFiles_.begin(), unlistedFiles_.end());
  unlistedFiles_.clear();
  // The lists go first, so that destroying the statements below looks nothing up.
  for (auto& l : lists_) l.reset();
  listsBuilt_ = false;
  fileOwners_.clear();
  picture = nullptr;
  for (SymFile* f : files) delete f;
}

void SymScenery::Clear() {
  DropLists();
  lastMainFile.store(nullptr);
  SymPack::Clear();
  itemCount.store(1);
  mainIncludes.store(0);
  mainFilesLoaded.store(0);
  progressShown_.store(0);
  includeReport.clear();
  refusedIncludes = 0;
  generation_.fetch_add(1, std::memory_order_acq_rel);
  // A watch told may stop following, or end another watch: each is looked up again first.
  const std::vector<SceneryWatch*> told = watches_;
  for (SceneryWatch* w : told)
    if (std::find(watches_.begin(), watches_.end(), w) != watches_.end() && w->onCleared_) w->onCleared_();
}

void SymScenery::ClearBeforeLoad() {
  if (firstChild || listsBuilt_) Clear();
}

void SceneryWatch::Follow(SymScenery* scenery) {
  if (scenery == scenery_) return;
  if (scenery_) std::erase(scenery_->watches_, this);
  scenery_ = scenery;
  if (scenery_) scenery_->watches_.push_back(this);
}

int SymScenery::ExpandIncludes(uint8_t flag) {
  progressShown_.store(0, std::memory_order_relaxed);
  return SymFile::ExpandIncludes(flag);
}

bool SymScenery::Load(bool parse) {
  progressShown_.store(0, std::memory_order_relaxed);
  vehiclesFound = 1;
  BuildIndex();
  // The includes expanded while the text is read (after "FirstInit") share one set of workers.
  SymMainTextLoad ahead;
  SymFile::Load(parse);
  return true;
}

int SymScenery::Progress(int mode) const {
  if (mode == 1) {
    // The counters move while another thread loads; the sum is kept within 0..1000 for the bar.
    SymFile* last = lastMainFile.load(std::memory_order_acquire);
    int loaded = mainFilesLoaded.load(std::memory_order_acquire);
    int includes = std::max(1, mainIncludes.load(std::memory_order_relaxed));
    int p = last ? last->Progress(0) - 1000 : 0;
    // The two counters are not read as one (a new file is counted before it becomes the last),
    // the includes of the main text are still being counted while it is read, and a reader going
    // back over a damaged statement moves its file's progress back: the bar keeps its highest.
    const int now = std::clamp((p + 1000 * loaded) / includes, 0, 1000);
    int shown = progressShown_.load(std::memory_order_relaxed);
    while (now > shown && !progressShown_.compare_exchange_weak(shown, now, std::memory_order_relaxed)) {
    }
    return std::max(now, shown);
  }
  if (mode == 2) {
    SymFile* last = lastMainFile.load(std::memory_order_relaxed);
    return last ? last->Progress(0) : 0;
  }
  return SymBuffer::Progress(mode);
}

void SymScenery::IndexItem(SymItem& item) {
  if (!listsBuilt_) return;
  const uint8_t t = item.TypeId();
  // Only "putvalues" events are looked up by name (only an event answers the event's type id).
  if (IndexedByName(t) ||
      (t == symtype::Event && static_cast<const SymEvent&>(item).kind == SymEvent::PutValues)) {
    // Most statements keep their name whole: entered without a copy of it.
    std::string_view name;
    if (item.NameInPlace(name)) {
      IndexUnder(t, name, item);
    } else {
      IndexUnder(t, item.Name(), item);
    }
  } else if (t == symtype::Include) {
    // Kept from one statement to the next: an include's key is made in it.
    thread_local std::string key;
    key.clear();
    if (IncludeSignalKey(item, key)) IndexUnder(t, key, item);
  }
}

void SymScenery::IndexError(SymItem& error, const std::string& key) {
  IndexUnder(symtype::Error, key, error);
}

void SymScenery::IndexUnder(int typeId, std::string_view key, SymItem& item) {
  if (!listsBuilt_ || typeId < 0 || typeId >= symtype::ListCount) return;
  if (SymLoadRecord* record = RecordingLoad()) {
    record->AddIndex(typeId, key, item, lists_[typeId]->KeysFromSources());
    // The statement is marked as the list's here, while it is in this thread's cache: the replay
    // on the walk's thread, which every threaded load waits for, then touches the list alone.
    // Marks are made in the order the replay adds the entries, as a one-thread load makes them.
    if (!record->dropped) item.SetIndexList(typeId);
    if (typeId == symtype::FirstInit) record->madeFirstInit = true;
    return;
  }
  lists_[typeId]->Add(key, &item);
}

bool SymScenery::FirstInitSeen() {
  if (SymLoadRecord* record = RecordingLoad()) {
    record->askedFirstInit = true;
    return record->firstInitAtStart || record->madeFirstInit;
  }
  return listsBuilt_ && !lists_[symtype::FirstInit]->Empty();
}

void SymScenery::Replay(SymLoadRecord& record) {
  // An include that joins the walk is asked its kind here, a statement made on another thread
  // and not in this one's cache: fetched a few ops ahead of its turn.
  constexpr size_t kAhead = 8;
  const size_t count = record.ops.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count && record.ops[i + kAhead].kind == SymLoadOp::Push)
      __builtin_prefetch(record.ops[i + kAhead].item);
    SymLoadOp& op = record.ops[i];
    switch (op.kind) {
      case SymLoadOp::Index:
        if (listsBuilt_) lists_[op.list]->Add(record.Key(op), op.item, SymList::kMarked);
        break;
      case SymLoadOp::IndexPlaced:
        if (listsBuilt_)
          lists_[op.list]->AddInSource(record.Key(op), op.item, SymLoadRecord::Place(op), SymList::kMarked);
        break;
      case SymLoadOp::Register: {
        const SymLoadRegister& r = record.Registers()[op.at];
        std::lock_guard<std::mutex> lock(pending_->guard);
        RegisterPending(r.file, op.item, r.owner, r.ownerFlags);
        break;
      }
      case SymLoadOp::Push:
        ExpandIncludesFrom(*op.item, static_cast<uint8_t>(op.at));
        break;
    }
  }
}

void SymScenery::RegisterPending(SymFile* file, SymItem* referrer, SymPack* owner, uint32_t ownerFlags) {
  auto it = pending_->files.find(file);
  if (it == pending_->files.end()) return;  // entered by an earlier statement
  const PendingFiles::Entry& e = it->second;
  if (listsBuilt_) {
    lists_[e.list]->Add(e.key, file);
    if (e.missing) lists_[symtype::File]->Add(e.name, file);
  } else {
    unlistedFiles_.push_back(file);
  }
  if (e.vehicleMissing) vehiclesFound = 0;
  file->referrer = referrer;
  file->SetOwner(owner);
  file->flags |= ownerFlags;
  file->unregistered = false;
  if (referrer) fileOwners_[referrer].push_back(file);
  pending_->files.erase(it);
}

bool SymScenery::CanReplay(const SymLoadRecord& record) {
  // Most parses make no file (a file named again is found in the registry): the workers' guard
  // is left alone for them.
  if (record.Registers().empty()) return true;
  std::lock_guard<std::mutex> lock(pending_->guard);
  for (const SymLoadRegister& r : record.Registers())
    if (auto it = pending_->files.find(r.file); it != pending_->files.end() && it->second.refused) return false;
  return true;
}

void SymScenery::DropPendingFiles() {
  std::vector<SymFile*> unused;
  {
    std::lock_guard<std::mutex> lock(pending_->guard);
    for (auto& [file, entry] : pending_->files) unused.push_back(file);
    pending_->files.clear();
    for (auto& l : pending_->lists) l.reset();
  }
  for (SymFile* f : unused) delete f;
}

void SymScenery::OnItemDestroyed(SymItem& item, uint64_t indexLists) {
  if (SymLoadRecord* record = RecordingLoad()) {
    --record->itemsMade;
    // A statement of a parse on a worker: nothing of the scenery knows it yet, unless the
    // recording names it, which then cannot be replayed.
    if (record->Names(&item)) record->Drop();
    return;
  }
  itemCount.fetch_sub(1, std::memory_order_relaxed);
  if (!fileOwners_.empty()) {
    if (auto it = fileOwners_.find(&item); it != fileOwners_.end()) {
      for (SymFile* f : it->second) {
        if (f->Owner() == &item) f->SetOwner(nullptr);
        f->referrer = nullptr;
      }
      fileOwners_.erase(it);
    }
  }
  if (!listsBuilt_) return;
  for (int t = 0; indexLists && t < symtype::ListCount; ++t, indexLists >>= 1)
    if (indexLists & 1)
      if (SymList* l = lists_[t].get())
        while (l->RemoveObject(&item)) {
        }
}

void SymScenery::ReportInclude(const SymItem& include, std::string_view reason) {
  ++refusedIncludes;
  if (includeReport.size() >= kMaxReports) return;
  std::string where = include.Source() ? include.Source()->FileName() : std::string("?");
  if (include.Source() == this) where = FileName();
  includeReport.push_back(where + ", " + std::to_string(include.line) + ": " + include.Name() + ": " +
                          std::string(reason));
}

void SymScenery::NoteFileLoading(SymFile* file) {
  const SymItem* by = file->referrer ? file->referrer : file->Owner();
  if (by && by->Source() == this) {
    // Counted before the file becomes the last one, so that a reader on another thread never
    // pairs the new file (at 0) with the old count.
    mainFilesLoaded.fetch_add(1, std::memory_order_release);
    lastMainFile.store(file, std::memory_order_release);
  }
}

void SymScenery::NoteUnreadable(SymFile* file) {
  if (!listsBuilt_) return;
  std::lock_guard<std::mutex> lock(pending_->guard);
  // A file that exists but cannot be read is reported with the missing ones.
  if (lists_[symtype::File]->IndexOfObject(file) < 0) lists_[symtype::File]->Add(file->fileName, file);
}

void SymScenery::ForgetFile(SymFile* file) {
  if (!unlistedFiles_.empty())
    unlistedFiles_.erase(std::remove(unlistedFiles_.begin(), unlistedFiles_.end(), file),
                         unlistedFiles_.end());
  if (lastMainFile.load() == file) lastMainFile.store(nullptr);
  if (picture == file) picture = nullptr;
  if (const SymItem* by = file->referrer ? file->referrer : file->Owner()) {
    if (auto it = fileOwners_.find(by); it != fileOwners_.end()) {
      auto& v = it->second;
      v.erase(std::remove(v.begin(), v.end(), file), v.end());
      if (v.empty()) fileOwners_.erase(it);
    }
  }
  if (listsBuilt_) {
    // Only the lists the file was entered in: asking any other one by object would make its index
    // by object (the track list's, say) for nothing.
    std::lock_guard<std::mutex> lock(pending_->guard);
    uint64_t in = file->IndexLists();
    for (int t = 0; in && t < symtype::ListCount; ++t, in >>= 1)
      if (in & 1)
        if (SymList* l = lists_[t].get()) l->RemoveObject(file);
  }
}

SymFile* SymScenery::FindOrLoadFile(SymScenery* scenery, SymItem* referrer, int kind, bool include,
                                    std::string_view nameIn) {
  // Files belong to a scenery's registry; without a scenery there is none to keep them. A name
  // ending in "none" names no file (asked of every name: its last letter rules most of them out).
  if (!scenery ||
      (nameIn.size() >= 4 && plat::UpperCase1250(static_cast<unsigned char>(nameIn.back())) == 'E' &&
       EndsWithNoCase(nameIn, "NONE")))
    return nullptr;
  SymLoadRecord* record = RecordingLoad();
  if (!record) {
    // Most names are asked for again and again (a texture by every triangle node, a track's two
    // textures by every track), each time written alike: found again at once by those bytes.
    if (SymFile* found = scenery->FoundAsWritten(kind, nameIn)) return found;
    return scenery->FindOrMakeFile(nullptr, referrer, kind, include, nameIn);
  }
  // A parse on a worker asks for the same few names again and again: what it was given once (and
  // recorded, where the registry must still take it) it keeps, without taking the registry's lock.
  std::string& key = record->LookupKey();
  key.assign(1, static_cast<char>(kind));
  key += include ? '1' : '0';
  key += nameIn;
  if (SymFile* known = record->FileFor(key)) return known;
  SymFile* file = scenery->FindOrMakeFile(record, referrer, kind, include, nameIn);
  if (file && !record->dropped) record->KeepFile(key, file);
  return file;
}

SymFile* SymScenery::FoundAsWritten(int kind, std::string_view name) {
  // The list as FindOrMakeFile picks it, and the files it found there by the name as written,
  // kept as long as the list lost no entry.
  std::lock_guard<std::mutex> lock(pending_->guard);
  if (!listsBuilt_) return nullptr;
  SymList* list = kind >= 0 && kind < symtype::ListCount ? lists_[kind].get() : nullptr;
  if (!list) list = lists_[4].get();
  return list ? static_cast<SymFile*>(pending_->FoundBefore(*list, name)) : nullptr;
}

SymFile* SymScenery::FindOrMakeFile(SymLoadRecord* record, SymItem* referrer, int kind, bool include,
                                    std::string_view nameIn) {
  SymScenery* scenery = this;
  PendingFiles& pending = *scenery->pending_;
  std::lock_guard<std::mutex> lock(pending.guard);
  const bool lists = scenery->listsBuilt_;
  if (record && !lists) {
    // Files kept without a registry are rare: such a parse is left to the walk's thread.
    record->Drop();
    return nullptr;
  }
  int listId = kind;
  SymList* list = nullptr;
  if (lists) {
    if (kind >= 0 && kind < symtype::ListCount) list = scenery->lists_[kind].get();
    if (!list) {
      list = scenery->lists_[4].get();  // an unknown kind is kept with kind 4
      listId = 4;
    }
  }
  // The referrer as a pack, asked only where a file is entered (most requests find one entered).
  SymPack* owner = nullptr;
  uint32_t ownerFlags = 0;
  bool ownerAsked = false;
  auto askOwner = [&] {
    if (ownerAsked) return;
    ownerAsked = true;
    owner = dynamic_cast<SymPack*>(referrer);
    ownerFlags = owner ? owner->flags & symflag::Inherited : 0;
  };
  // A file a parse on a worker made: entered in the registry now, or by the replay of that
  // recording, so that the registry grows in the order of a load on one thread.
  auto takePending = [&](SymFile* file) {
    if (!pending.files.count(file)) return;
    askOwner();
    if (record) {
      record->AddRegister(referrer, SymLoadRegister{file, owner, ownerFlags});
    } else {
      scenery->RegisterPending(file, referrer, owner, ownerFlags);
    }
  };
  auto known = [&](std::string_view n) -> SymFile* {
    if (!list) return nullptr;
    if (SymItem* found = pending.FoundBefore(*list, n)) return static_cast<SymFile*>(found);
    if (SymItem* found = list->ObjectOfName(n)) {
      pending.Remember(*list, n, found);
      return static_cast<SymFile*>(found);
    }
    if (pending.files.empty() || !pending.lists[listId]) return nullptr;
    auto* file = static_cast<SymFile*>(pending.lists[listId]->ObjectOfName(n));
    if (!file) return nullptr;
    if (auto it = pending.files.find(file); it != pending.files.end() && it->second.include != include) {
      if (record) {
        record->Drop();
      } else {
        it->second.refused = true;
        pending.lists[listId]->RemoveObject(file);
      }
      return nullptr;
    }
    takePending(file);
    return file;
  };
  // Most names are asked for again and again (a texture by every triangle node): those written
  // with '\' are found without a copy of the name.
  const bool slashes = nameIn.find('/') != std::string_view::npos;
  if (!slashes) {
    if (SymFile* found = known(nameIn)) return found;
  } else if (char turned[256]; nameIn.size() <= sizeof turned) {
    // Those written with '/' (a model or an include by every statement that names it) too: copied
    // whole, and only the slashes found turned. One found in the registry is kept by the name as
    // written as well.
    std::memcpy(turned, nameIn.data(), nameIn.size());
    char* const end = turned + nameIn.size();
    for (char* at = turned; (at = static_cast<char*>(std::memchr(at, '/', static_cast<size_t>(end - at))));)
      *at++ = '\\';
    const std::string_view turnedName(turned, nameIn.size());
    if (SymFile* found = known(turnedName)) {
      if (pending.FoundBefore(*list, turnedName) == found) pending.Remember(*list, nameIn, found);
      return found;
    }
  }
  std::string name(nameIn);
  std::replace(name.begin(), name.end(), '/', '\\');
  if (slashes && nameIn.size() > 256)
    if (SymFile* found = known(name)) return found;

  std::string ext;
  if (kind == symtype::Texture) {
    const bool hasExt = name.size() >= 4 && name[name.size() - 4] == '.';
    if (!hasExt) {
      static const char* const kProbe[][2] = {{".mat", ".MAT"}, {".dds", ".DDS"}, {".tga", ".TGA"},
                                              {".bmp", ".BMP"}, {".jpg", ".JPG"}, {".png", ".PNG"},
                                              {".gif", ".GIF"}};
      for (const auto& p : kProbe)
        if (Exists(name + p[0])) {
          ext = p[1];
          break;
        }
    }
  } else if (kind == symtype::ModelFile) {
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".t3d") == 0 && !Exists(name)) {
      name.resize(name.size() - 4);
      ext = ".E3D";
    }
  } else if (kind == symtype::TextFile) {
    name += ".TXT";
  }
  // A text file or a model found under another extension is registered under its changed name;
  // a later request for the same name finds that object instead of making a second one.
  if (name.size() != nameIn.size())
    if (SymFile* found = known(name)) return found;
  if (!Exists(ext.size() >= 2 ? name + ext : name)) ext = "0";
  const bool exists = ext != "0";
  askOwner();
  if (record) owner = nullptr;  // given with its entry in the registry

  // A model is named without the extension its probe found ("models\a", key "models\a=.E3D"):
  // a binary E3D model is never handed to the text-model reader as if it were a .t3d.
  const std::string fileName = ext.size() >= 2 && kind != symtype::ModelFile ? name + ext : name;
  SymFile* file = nullptr;
  if (kind == symtype::ModelFile) {
    file = StockFiles().model ? StockFiles().model(owner, fileName, exists)
                              : new SymFile(owner, fileName, exists);
  } else if (kind == symtype::VehicleFile) {
    if (!exists && !record) scenery->vehiclesFound = 0;
    if (EndsWithNoCase(name, ".CHK") || EndsWithNoCase(name, ".FIZ")) {
      if (StockFiles().physics) file = StockFiles().physics(owner, fileName, exists);
    } else if (EndsWithNoCase(name, ".MMD")) {
      if (StockFiles().modelDefinition) file = StockFiles().modelDefinition(owner, fileName, exists);
    }
  }
  if (!file) {
    file = include ? new SymIncFile(owner, fileName, exists) : new SymFile(owner, fileName, exists);
  }
  if (record) {
    PendingFiles::Entry e;
    e.list = listId;
    e.name = name;
    e.key = name + "=" + (ext.empty() ? std::string("1") : ext);
    e.missing = ext == "0";
    e.vehicleMissing = kind == symtype::VehicleFile && !exists;
    e.include = include;
    auto& shadow = pending.lists[listId];
    if (!shadow) shadow = std::make_unique<SymList>();
    shadow->Add(e.key, file);
    file->unregistered = true;
    pending.files.emplace(file, std::move(e));
    owner = dynamic_cast<SymPack*>(referrer);
    takePending(file);
    return file;
  }
  file->referrer = referrer;
  if (!lists) scenery->unlistedFiles_.push_back(file);  // still freed with the scenery
  if (lists) {
    if (ext.empty()) ext = "1";
    list->Add(name + "=" + ext, file);
    if (ext == "0") scenery->List(symtype::File)->Add(name, file);
  }
  if (referrer) scenery->fileOwners_[referrer].push_back(file);
  return file;
}

bool SymScenery::TakeCommentLine(SymBuffer& buffer, std::string_view word, SymPos& pos, SymItem*& made) {
  std::string rest;
  if (word == "$d") {
    buffer.RestOfLine(pos, rest);
    if (!description.empty()) description += "\r\n";
    description += rest;
    return true;
  }
  if (word == "$e" || word == "$w" || word == "$x") {
    buffer.RestOfLine(pos, rest);
    return true;
  }
  if (word == "$f") {
    for (auto& n : notes)
      if (n.empty()) {
        buffer.RestOfLine(pos, rest);
        n = Trim(rest);
        // An empty note stays free for the next line.
        return true;
      }
    return true;  // all three full: the words of the line are read as statement text
  }
  if (word == "$g") {
    // The line stays in the text as a remark; its words are read from the line alone, so a short
    // line never takes words of the next one.
    SymPos lineBegin = buffer.TokenStart();
    SymPos lineEnd = pos;
    while (lineEnd < buffer.TextEnd() && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    auto* remark = new SymRemark(this);
    remark->SetSource(&buffer);
    remark->SetSpanBegin(lineBegin);
    remark->line = buffer.line;
    remark->SetComment(std::string(lineBegin, lineEnd));
    std::string_view words(pos, static_cast<size_t>(lineEnd - pos));
    std::vector<std::string_view> w;
    for (size_t i = 0; i < words.size();) {
      while (i < words.size() && (static_cast<unsigned char>(words[i]) <= 32 || words[i] == ';')) ++i;
      size_t b = i;
      while (i < words.size() && static_cast<unsigned char>(words[i]) > 32 && words[i] != ';') ++i;
      if (i > b) w.push_back(words.substr(b, i - b));
    }
    if (!w.empty()) coordinateSystem = std::string(w[0]);
    double v = 0;
    if (w.size() > 1 && plat::StrictToDouble(w[1], v)) originX = v;
    if (w.size() > 2 && plat::StrictToDouble(w[2], v)) originY = v;
    pos = lineEnd;
    made = remark;
    return true;
  }
  if (word == "$i") {
    buffer.RestOfLine(pos, rest);
    picture = FindOrLoadFile(this, this, symtype::Texture, false, "scenery\\images\\" + Trim(rest));
    return true;
  }
  if (word == "$n") {
    buffer.RestOfLine(pos, rest);
    displayName = rest;
    return true;
  }
  if (word == "$r") {
    // The words after "//$r" are read as statements. Written back, the line must come out as it
    // was read: rebuilt as "//$r " alone it would drop words that were skipped rather than read
    // and the line ends after them, joining the next line's statement to the comment and hiding it
    // from the simulator. So the remark keeps its source span (from "//$r" up to the statement
    // that follows, which reads "//$r " joined to that statement for the usual line); the scenery
    // is still marked changed, as the directive does.
    auto* remark = new SymRemark(this);
    remark->SetSource(&buffer);
    remark->SetSpanBegin(buffer.TokenStart());
    remark->line = buffer.line;
    remark->SetComment("//$r ");
    remark->SetLineBreaks(0);
    buffer.flags |= symflag::Modified;
    made = remark;
    return true;
  }
  return false;
}

namespace {

// The first statement under `first` (depth first) whose text holds a number the formatters refuse.
const SymItem* FirstUnwritable(const SymItem* first) {
  plat::NumberSink numbers;
  for (const SymItem* c = first; c; c = c->Next()) {
    if (c->IsConverted()) continue;
    if (const SymItem* inner = FirstUnwritable(c->FirstChild())) return inner;
    SymStringStream scratch;
    numbers.Mark();
    c->WriteTo(scratch);
    if (numbers.EntrySpoiled()) return c;
  }
  return nullptr;
}

// A scenery text with a number that cannot be written (NaN, an infinity, 1e30 m) is not saved:
// its statements name each other, so none is left out. The old file stays; the message names the
// first such statement.
bool RefuseUnwritable(const plat::NumberSink& numbers, const SymItem* first,
                      const std::filesystem::path& file, std::string* error) {
  if (numbers.Refused() == 0) return false;
  if (error) {
    const SymItem* bad = FirstUnwritable(first);
    *error = "Nie zapisano "_cp.data() + plat::ShownPathName(file) + ": " +
             (bad ? bad->Name() + " (" + bad->FileName() + ")" : std::string("wpis")) +
             " ma liczbę nieokreśloną lub zbyt dużą."_cp.data();
  }
  return true;
}

}  // namespace

bool SymScenery::WriteFiltered(const std::string& fileName, SymPack* replacement, int flags,
                               std::string* error) {
  // The launcher names its file as the system's texts do ("scenery\$x.scn"); a disk path also serves.
  plat::AtomicFileWriter writer{plat::Root().ResolveUser(fileName)};
  if (!writer.IsOpen()) {
    if (error) *error = writer.Error();
    return false;
  }
  FileStream out(writer);
  plat::NumberSink numbers;
  // A copy for the simulator: its vehicles name their folders as the simulator's files do.
  const VehicleFoldersUpperCase upperCaseFolders;
  WriteTo(out);
  bool atmoWritten = false, firstInitSeen = false;
  const SymItem* before = nullptr;
  for (SymItem* c = firstChild; c; before = c, c = c->Next()) {
    if (c->IsConverted()) continue;
    SymOneLineStream oneLine(out);
    SymStream& own = HidesNextOnItsLine(before) && c->IsModified() ? static_cast<SymStream&>(oneLine) : out;
    int t = c->IsActive() ? static_cast<int>(c->TypeId()) : static_cast<int>(symtype::Remark);
    switch (t) {
      case symtype::Dynamic:
      case symtype::TrainSet:
        c->WriteTo(own);
        continue;
      case symtype::Time:
        if (!(flags & 2)) c->WriteTo(own);
        continue;
      case symtype::Sky:
        if (flags & 8) continue;
        [[fallthrough]];
      case symtype::Atmo:
      case symtype::Light:
        if (flags & 1) {
          if (!atmoWritten && replacement) replacement->WriteChildrenFiltered(out, flags);
        } else {
          c->WriteTo(own);
        }
        atmoWritten = true;
        continue;
      case symtype::FirstInit: {
        if (firstInitSeen) continue;
        firstInitSeen = true;
        if (!atmoWritten && replacement) {
          replacement->WriteChildren(out);
          atmoWritten = true;
        }
        if (!(flags & 0x100)) {
          std::string n = Name();
          auto dot = n.rfind('.');
          std::string s = "nullstop\\" + (dot == std::string::npos ? n + "." : n.substr(0, dot + 1)) + "inc";
          if (Exists("Scenery\\" + s)) out.Write("include " + s + " end\r\n");
        }
        c->WriteTo(own);
        continue;
      }
      case symtype::Include:
        if (firstInitSeen && c->FirstChild()) {
          c->WriteChildrenFiltered(out, flags);
          continue;
        }
        [[fallthrough]];
      default:
        if (!(flags & 0x100)) c->WriteTo(own);
        continue;
    }
  }
  if (RefuseUnwritable(numbers, firstChild, plat::Root().ResolveUser(fileName), error)) return false;
  if (!writer.Commit()) {
    if (error) *error = writer.Error();
    return false;
  }
  return true;
}

namespace {

// The children of a pack into a file, through an atomic replace.
bool WriteChildrenTo(const SymPack& pack, const std::filesystem::path& path, std::string* error) {
  plat::AtomicFileWriter writer(path);
  if (!writer.IsOpen()) {
    if (error) *error = writer.Error();
    return false;
  }
  FileStream out(writer);
  plat::NumberSink numbers;
  pack.WriteChildren(out);
  if (RefuseUnwritable(numbers, pack.FirstChild(), path, error)) return false;
  if (!writer.Commit()) {
    if (error) *error = writer.Error();
    return false;
  }
  return true;
}

}  // namespace

bool SymPack::SaveChildrenToFile(const std::string& fileName, std::string* error) const {
  return WriteChildrenTo(*this, plat::Root().ResolveUser(fileName), error);
}

bool SaveFileItems(const SymFile& file, std::string* error) { return SaveFileItems(file, file, error); }

bool SaveFileItems(const SymFile& file, const SymPack& holder, std::string* error) {
  auto path = plat::Root().Resolve(file.fileName);
  if (!path) {
    if (error) *error = "Niedozwolona nazwa pliku: "_cp.data() + file.fileName;
    return false;
  }
  // A file that holds its text but no statements was not parsed, or handed its statements to the
  // include that expanded it: writing its (absent) children would empty the file on disk.
  // Another holder without statements never read the file (an include not expanded).
  if (!holder.firstChild && (file.HasText() || &holder != static_cast<const SymPack*>(&file))) {
    if (error) *error = "Wpisy pliku nie są wczytane, zapis opróżniłby go: "_cp.data() + file.fileName;
    return false;
  }
  return WriteChildrenTo(holder, *path, error);
}

bool SaveMainFile(SymScenery& scenery, const std::string& backupName, std::string* error) {
  const auto file = plat::Root().Resolve(scenery.fileName);
  std::error_code ec;
  if (file && std::filesystem::exists(*file, ec)) {
    std::string bytes;
    const auto backup = plat::Root().Resolve(backupName);
    if (!backup || !plat::ReadWholeFile(*file, bytes, error) || !plat::WriteFileAtomic(*backup, bytes, error)) {
      if (error && error->empty()) *error = backupName;
      return false;
    }
  }
  return SaveFileItems(scenery, error);
}
