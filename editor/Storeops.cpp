#include "editor/Storeops.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "convert/Signalcode.h"
#include "editor/Nametable.h"
#include "editor/Switchcare.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/EditorState.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Storewide.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

ToolOutcome Caption(std::string text, bool repaint = false) {
  ToolOutcome o;
  o.caption = std::move(text);
  o.repaint = repaint;
  return o;
}

ToolOutcome Refuse(std::string text) {
  ToolOutcome o;
  o.refusal = std::move(text);
  return o;
}

ToolOutcome Failed() { return Refuse(std::string("Operacja nie powiodła się (brak pamięci); plik pozostał bez zmian."_cp)); }

template <typename Visit>
void EachRecord(store::BinManager& store, Visit visit) {
  for (int n = 1; n < store.SlotCount(); ++n) {
    VsfRecord* r = store.SlotAt(n);
    if (!r) break;
    if (r->count >= 1) visit(r);
  }
}

VsfRecord* Live(store::BinManager& store, uint32_t link) {
  if (link < 128) return nullptr;
  VsfRecord* r = store.RecordAt(link);
  return r && r->count >= 1 ? r : nullptr;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// A file name as the W28 update compares it: lower case, '/' for '\'.
std::string PathName(std::string s) {
  s = Lower(std::move(s));
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

int DigitAt(const std::string& s, size_t i, int none) { return i < s.size() && s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : none; }

}  // namespace

int LockObjectHeights(store::BinManager& store) {
  int n = 0;
  EachRecord(store, [&](VsfRecord* r) {
    if (!store::IsPlacedObject(r) || r->nameLink < 128 || !(r->kind & 0x80)) return;
    if (r->Layer() >= 0x80 && r->Layer() <= 0x8F) return;
    if (!(r->kind & 0x40)) ++n;
    r->kind |= uint16_t(0x40);
  });
  return n;
}

ToolOutcome ZeroCantWithoutParams(store::BinManager& store) {
  int n = 0;
  EachRecord(store, [&](VsfRecord* r) {
    if (!store::IsPathSegment(r) || (r->end1Byte == 0 && r->end2Byte == 0)) return;
    if (store::IsCurveParams(Live(store, r->baseLink))) return;
    r->end1Byte = 0;
    r->end2Byte = 0;
    ++n;
  });
  return Caption(std::string("Odcinki z wyzerowanymi przechyłkami: "_cp) + std::to_string(n));
}

ToolOutcome ReverseForestWalls(store::BinManager& store) {
  std::vector<VsfRecord*> walls;
  EachRecord(store, [&](VsfRecord* r) {
    if (store::IsForestWall(r)) walls.push_back(r);
  });
  for (VsfRecord* w : walls) store::ReverseSegment(w);
  for (VsfRecord* w : walls) {
    if (store::NeighbourAtStart(w)) continue;
    w->value = 0;
    if (store::CurrentEditorState) store::CurrentEditorState->Selected = w;
    RecalcGradeline(w);
  }
  return Caption(std::string("Odwróconych ścian: "_cp) + std::to_string(walls.size()), true);
}

ToolOutcome FoldDuplicatePoleModels(store::BinManager& store) {
  // The first pole model record of each name, in slot order; later namesakes fold into it.
  std::unordered_map<std::string, VsfRecord*> first;
  std::unordered_map<const VsfRecord*, VsfRecord*> heir;
  // One pass: the records that name a model are listed with it on the way, and moved once every
  // model (a later namesake too) is known; nothing changes during the pass.
  std::vector<std::pair<VsfRecord*, VsfRecord*>> users;
  EachRecord(store, [&](VsfRecord* r) {
    if (r->kind == 0x2080) {
      auto [it, fresh] = first.try_emplace(store::GetObjectName(r), r);
      if (!fresh && store::LinksMatch(it->second, r)) heir[r] = it->second;
    }
    if (r->Layer() < 0x80 || r->Layer() > 0x8F) return;
    if (VsfRecord* model = Live(store, r->word84)) users.emplace_back(r, model);
  });
  int n = 0;
  if (!heir.empty())
    for (const auto& user : users) {
      auto it = heir.find(user.second);
      if (it == heir.end()) continue;
      VsfRecord* r = user.first;
      r->word84 = store::IdOfRecord(it->second) | (r->word84 & 127u);
      ++n;
    }
  return Caption(std::string("Liczba zmienionych wskaźników: "_cp) + std::to_string(n));
}

ToolOutcome RefreshSignalCodes(store::BinManager& store) {
  EachRecord(store, [&](VsfRecord* r) {
    if (store::IsSignalOfType(r, -1)) convert::DeriveSignalCode(r);
  });
  ToolOutcome o;
  o.repaint = true;
  return o;
}

std::string KilometresText(int64_t mm) {
  if (mm == 0) return {};
  const bool negative = mm < 0;
  const uint64_t m = ((negative ? uint64_t(0) - uint64_t(mm) : uint64_t(mm)) + 500) / 1000;
  std::string out = negative ? "-" : "";
  out += std::to_string(m / 1000);
  std::string frac = std::to_string(1000 + m % 1000).substr(1);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += '.' + frac;
  return out;
}

std::vector<std::string> StatisticsLines(const uint32_t counts[256], const int64_t lengthsMm[256],
                                         const std::string* names) {
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> lines;
  for (int l = 0x30; l <= 0xFF; ++l) {
    if (counts[l] == 0) continue;
    std::string line = "0x";
    line += kHex[l >> 4];
    line += kHex[l & 15];
    line += '\t' + std::to_string(counts[l]) + '\t' + KilometresText(lengthsMm[l]) + '\t' + names[l];
    lines.push_back(std::move(line));
  }
  return lines;
}

bool WriteStatistics(store::BinManager& store, const std::filesystem::path& file, std::string* error) {
  if (store::CurrentStore != &store) {
    if (error) *error = "Ten plik nie jest plikiem otwartym w edytorze; nic nie zapisano."_cp;
    return false;
  }
  uint32_t counts[256];
  int32_t lengths[256];
  int64_t full[256];
  store::LayerStatistics(counts, lengths, 0, full);
  store::BuildLayerNames();
  std::string text;
  for (const std::string& line : StatisticsLines(counts, full, store::LayerNames.data())) text += line + "\r\n";
  plat::AtomicFileWriter out(file);
  if (out.Write(text) && out.Commit()) return true;
  if (error) {
    // A folder that refuses the new file is named as every message names a place of the root
    // ("vsfdata", or the simulator's folder itself), never by the absolute path of the root.
    const std::error_code& code = out.ErrorCode();
    const bool refused = code.category() == std::generic_category() &&
                         (code.value() == EACCES || code.value() == EPERM);
    if (refused) {
      std::error_code ec;
      const std::string folder = plat::ShownPathName(std::filesystem::absolute(file, ec).parent_path());
      *error = std::string("Nie można zapisać pliku "_cp) + plat::ShownPathName(file) + ": " +
               (folder == "." ? std::string("folder symulatora") : "folder " + folder) +
               std::string(" nie pozwala na zapis"_cp);
    } else {
      *error = out.Error();
    }
  }
  return false;
}

namespace {

// The key of a place into `buf` (at least 48 bytes), as TextureKey gives it.
std::string_view TextureKeyInto(char* buf, int32_t x, int32_t y) {
  char* at = std::to_chars(buf, buf + 24, -int64_t(x) / 8192).ptr;
  *at++ = ',';
  at = std::to_chars(at, buf + 48, int64_t(y) / 8192).ptr;
  return std::string_view(buf, size_t(at - buf));
}

}  // namespace

std::string TextureKey(int32_t x, int32_t y) {
  char buf[48];
  return std::string(TextureKeyInto(buf, x, y));
}

namespace {

// "inctex.txt" as a string list holds it: the lines (views into the list's text), and by key
// (the text before the first '=') the lines still unused, first first, as a chain through the
// lines: a list of 100 000 lines makes no string and no list for each.
struct TextureList {
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<std::string_view> lines;
  std::vector<uint32_t> nextSame;  // by line: the next line of its key, or kNone
  std::vector<uint8_t> used;
  NameTable firstUnused;           // by key: its first line not taken yet, or kNone

  explicit TextureList(std::string_view text) {
    // Each line's key (its text before the first '='; none without one or when empty) is found
    // and hashed while the line is at hand.
    std::vector<uint32_t> keyLength;  // 0: no key
    std::vector<uint64_t> keyHash;
    // Room for every line at once (a CR alone makes a few more): the lists are not copied as
    // they grow.
    const size_t expected = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    lines.reserve(expected);
    keyLength.reserve(expected);
    keyHash.reserve(expected);
    size_t i = 0;
    while (i < text.size()) {
      // The line ends at its LF or at a CR before it (a CR alone ends a line too); two searches
      // for one character each cost less than one for either.
      const char* at = text.data() + i;
      const void* lf = std::memchr(at, '\n', text.size() - i);
      size_t e = lf ? size_t(static_cast<const char*>(lf) - text.data()) : text.size();
      if (const void* cr = std::memchr(at, '\r', e - i)) e = size_t(static_cast<const char*>(cr) - text.data());
      const std::string_view line = text.substr(i, e - i);
      lines.push_back(line);
      const void* eq = std::memchr(line.data(), '=', line.size());
      const size_t k = eq ? size_t(static_cast<const char*>(eq) - line.data()) : 0;
      if (k >= UINT32_MAX) throw std::bad_alloc();
      keyLength.push_back(uint32_t(k));
      keyHash.push_back(k ? firstUnused.HashOf(line.substr(0, k)) : 0);
      if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ++e;
      i = e + 1;
    }
    if (lines.size() >= kNone) throw std::bad_alloc();
    used.assign(lines.size(), 0);
    nextSame.assign(lines.size(), kNone);
    firstUnused.Reserve(lines.size());
    // From the last line back, so that each key's chain runs in the order of the lines; the
    // table's place for a key is fetched a few lines ahead.
    constexpr size_t kAhead = 8;
    for (size_t n = lines.size(); n-- > 0;) {
      if (n >= kAhead && keyLength[n - kAhead]) firstUnused.Prefetch(keyHash[n - kAhead]);
      if (!keyLength[n]) continue;
      auto [head, added] = firstUnused.TryAddHashed(lines[n].substr(0, keyLength[n]), keyHash[n], uint32_t(n));
      if (added) continue;
      nextSame[n] = *head;
      *head = uint32_t(n);
    }
  }
  // The value of the first unused line of the key whose entry is `head`, marked used; false
  // when there is none.
  bool TakeLine(uint32_t* head, std::string_view& value) {
    if (!head || *head == kNone) return false;
    const uint32_t n = *head;
    *head = nextSame[n];
    used[n] = 1;
    value = lines[n].substr(lines[n].find('=') + 1);
    return true;
  }
  std::string Leftover() const {
    size_t bytes = 0;
    for (size_t n = 0; n < lines.size(); ++n)
      if (!used[n]) bytes += lines[n].size() + 2;
    std::string out;
    out.reserve(bytes);
    for (size_t n = 0; n < lines.size(); ++n)
      if (!used[n]) out.append(lines[n]).append("\r\n");
    return out;
  }
};

// Texture records by kind and stored text, the first of each kept: the kind's two bytes and the
// text as one key, made in one kept buffer.
class TextureRecords {
 public:
  const uint32_t* Find(uint16_t kind, std::string_view text) { return table_.Find(Key(kind, text)); }
  void Add(uint16_t kind, std::string_view text, uint32_t id) { table_.TryAdd(Key(kind, text), id); }

 private:
  std::string_view Key(uint16_t kind, std::string_view text) {
    key_.assign(1, char(kind & 0xFF));
    key_ += char(kind >> 8);
    key_ += text;
    return key_;
  }
  NameTable table_;
  std::string key_;
};

// Textures set from the list; every change is kept in `undo`. Throws std::bad_alloc when a record
// cannot be made.
// Returns how many objects were given a texture.
size_t SetTextures(store::BinManager& store, std::string_view list, std::string* leftover, StoreUndo& undo) {
  TextureList tex(list);
  TextureRecords records;
  // One pass over the store: the texture records it has are indexed and the objects given their
  // lines; the records are looked up (and made) once the pass has seen all of them.
  std::vector<std::pair<VsfRecord*, std::string_view>> given;
  {
    // The objects' keys wait a few objects in a window, their places in the list's table fetched
    // meanwhile, and are taken in slot order as they leave it.
    struct Waiting {
      VsfRecord* record;
      char key[48];
      size_t length;
      uint64_t hash;
    };
    constexpr size_t kWindow = 8;
    Waiting window[kWindow];
    size_t first = 0, pending = 0;
    auto take = [&] {
      Waiting& w = window[first];
      std::string_view value;
      if (tex.TakeLine(tex.firstUnused.FindHashed(std::string_view(w.key, w.length), w.hash), value))
        given.emplace_back(w.record, value);
      first = (first + 1) % kWindow;
      --pending;
    };
    const int total = store.SlotCount();
    // Where the store's search for a free slot would stop, found on the way: the records made
    // below need not read the store again for it.
    int walk = 1, firstFree = total;
    store.EachSlotByBlock([&](int n, VsfRecord* r) {
      if (n == walk && firstFree == total) {
        if (r->kind == store::kKindFree)
          firstFree = n;
        else
          walk += r->count > 0 ? r->count : 1;
      }
      if (r->count < 1) return;
      if ((r->kind & 0xFF00) == 0x2100) records.Add(r->kind, store::ReadNameText(r), uint32_t(n) * store::kSlotBytes);
      if (!store::IsPointObject(r) || r->word88 >= 128) return;  // a point object without a texture
      if (pending == kWindow) take();
      Waiting& w = window[(first + pending++) % kWindow];
      w.record = r;
      w.length = TextureKeyInto(w.key, r->points[1].x, r->points[1].y).size();
      w.hash = tex.firstUnused.HashOf(std::string_view(w.key, w.length));
      tex.firstUnused.Prefetch(w.hash);
    });
    while (pending > 0) take();
    store.NoteFirstFreeSlot(firstFree);
  }
  for (const auto& [r, value] : given) {
    const uint16_t kind = uint16_t(0x2100 + r->Layer());
    uint32_t id;
    if (const uint32_t* known = records.Find(kind, value)) {
      id = *known;
    } else {
      VsfRecord* t = store.Allocate(kind, 1, false);
      if (!t) throw std::bad_alloc();
      undo.Made(t);
      store::SetRecordText(t, value);
      id = store::IdOfRecord(t);
      records.Add(kind, store::ReadNameText(t), id);
      records.Add(kind, value, id);
    }
    undo.TouchPartOfOld(r, 88, 4);  // the texture word alone changes; the object was there before
    r->word88 = id;
  }
  if (leftover) *leftover = tex.Leftover();
  return given.size();
}

}  // namespace

ToolOutcome TexturesFromList(store::BinManager& store, std::string_view list, std::string* leftover) {
  StoreUndo undo(store);
  try {
    SetTextures(store, list, leftover, undo);
  } catch (const std::bad_alloc&) {
    undo.Restore();
    return Failed();
  }
  return {};
}

ToolOutcome TexturesFromFile(store::BinManager& store, const std::filesystem::path& folder) {
  std::string text, error;
  if (!plat::ReadWholeFile(folder / "inctex.txt", text, &error)) return Refuse(error);
  // A failed write of the leftovers takes the textures back: the list and the store never
  // disagree.
  StoreUndo undo(store);
  std::string leftover;
  size_t given = 0;
  try {
    given = SetTextures(store, text, &leftover, undo);
  } catch (const std::bad_alloc&) {
    undo.Restore();
    return Failed();
  }
  if (!plat::WriteFileAtomic(folder / "inctex-.txt", leftover, &error)) {
    undo.Restore();
    return Refuse(error);
  }
  const size_t unused = size_t(std::count(leftover.begin(), leftover.end(), '\n')) +
                        (!leftover.empty() && leftover.back() != '\n' ? 1 : 0);
  return Caption(std::string("Tekstury z pliku inctex.txt: ustawiono obiektów: "_cp) + std::to_string(given) +
                     ", niewykorzystane wiersze (" + std::to_string(unused) + ") zapisano w inctex-.txt",
                 given > 0);
}

ToolOutcome CopyTexture(store::BinManager& store, VsfRecord* selected) {
  if (!selected || selected->count < 1 || !store::IsPlacedObject(selected))
    return Refuse(std::string("Zaznacz obiekt punktowy z teksturą."_cp));
  if (!Live(store, selected->word88)) return Refuse(std::string("Ten obiekt nie ma ustawionej tekstury!"_cp));
  const uint32_t model = selected->word84, texture = selected->word88;
  int n = 0;
  if (Live(store, model))
    EachRecord(store, [&](VsfRecord* r) {
      if (r->Layer() != selected->Layer() || r->word84 != model || Live(store, r->word88)) return;
      r->word88 = texture;
      ++n;
    });
  return Caption(std::string("Skopiowanych definicji tekstur: "_cp) + std::to_string(n) + ", poprawionych: 0");
}

ToolOutcome UpdateW28Signs(store::BinManager& store) {
  uint32_t a[10] = {}, b[10] = {};
  int c = -1, n = 0;
  StoreUndo undo(store);
  std::vector<VsfRecord*> nameRecords;
  EachRecord(store, [&](VsfRecord* r) {
    const uint16_t k = r->kind;
    if (store::IsNameRecord(r)) nameRecords.push_back(r);
    if (k == 0x2490 || k == 0x2090) {
      const std::string name = PathName(store::GetObjectName(r));
      if (name.compare(0, 12, "ip/pkp/w28-r") == 0 && name.size() >= 12) {
        const int v = DigitAt(name, 12, -1);
        if (v > 0) a[v] = store::IdOfRecord(r);
        ++c;
      } else if (name == "pkp/w28.inc") {
        a[0] = store::IdOfRecord(r);
      }
    } else if (k == 0x2590 || k == 0x2190) {
      const std::string name = Lower(store::GetObjectName(r));
      if (name.size() >= 5 && name.compare(0, 5, "w28-r") == 0) {
        const int v = DigitAt(name, 5, -1);
        if (v > 0) b[v] = store::IdOfRecord(r);
      }
    }
  });
  // Rebuilding the name chains rewrites the chain words of every name record: all are kept.
  for (VsfRecord* r : nameRecords) undo.Touch(r);
  auto make = [&](uint16_t kind) {
    VsfRecord* r = store.Allocate(kind, 1, false);
    if (!r) throw std::bad_alloc();
    undo.Made(r);
    return r;
  };
  try {
    for (int i = 1; i <= 7; ++i) {
      if (c == 0 && a[i] == 0) continue;
      VsfRecord* t = Live(store, b[i]);
      if (!t) {
        t = make(0x2590);
        b[i] = store::IdOfRecord(t);
      }
      t->kind = uint16_t(0x2500 | (t->kind & 0xFF));
      store::SetRecordText(t, "W28-R" + std::to_string(i));
      if (a[i] != 0) {
        if (a[0] != 0) {
          VsfRecord* old = store.RecordAt(a[i]);
          const std::string text = store::ReadNameText(old);
          // A second run finds the mark already there and leaves it.
          if (text.find("//delete") == std::string::npos) store::SetRecordText(old, text + "//delete");
        } else {
          a[0] = a[i];
        }
      }
    }
    VsfRecord* common = Live(store, a[0]);
    if (!common) {
      common = make(0x2490);
      a[0] = store::IdOfRecord(common);
    }
    store::LinkIntoChain(common, nullptr);
    common->kind = 0x2490;
    store::SetRecordText(common, "PKP/W28.inc");
    store::SetAngleTenths(common->Bytes() + 44, 0);
    store::LinkIntoChain(common, nullptr);
  } catch (const std::bad_alloc&) {
    undo.Restore();
    return Failed();
  }
  EachRecord(store, [&](VsfRecord* r) {
    if (r->Layer() != 0x90 || r->word84 == 0) return;
    int variant = -1;
    for (int i = 1; i <= 7 && variant < 0; ++i)
      if (a[i] != 0 && r->word84 == a[i]) variant = i;
    if (variant < 0) {
      const std::string name = PathName(store::GetObjectName(r));
      if (name.size() < 12 || name.compare(0, 12, "ip/pkp/w28-r") != 0) return;
      variant = DigitAt(name, 12, 0);
    }
    r->kind = uint16_t((r->kind & ~7u) | 2u);
    r->word84 = a[0];
    r->word88 = b[variant];
    ++n;
  });
  return Caption(std::string("Zaktualizowano W28: "_cp) + std::to_string(n));
}

}  // namespace editor
