/*
 * Turns pasted coordinate lines into small note files and shows the notes lying within the open
 * store as marker records. A note's name carries its place, so names are checked for their form
 * before a path is built from them. SearchNotes first calls RemoveMarkers, then measures the
 * store, reads the notes that fall inside and creates three linked records for each: the marker,
 * its list line and the note's first line. That list line is the key by which MarkerOfListLine
 * finds the marker again and MoveNote finds the file. Marker pointers from one search do not
 * outlive the next, which frees their slots.
 */
#include "editor/Notes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "common/Files.h"
#include "common/Funkcje.h"
#include "common/Puwg.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorState.h"
#include "store/Texts.h"

namespace fs = std::filesystem;

namespace editor::notes {
namespace {

// Cuts control characters as well as blanks. The cast matters where char is signed: Windows-1250
// letters from 0x80 up would otherwise be negative, compare below ' ' and be cut from the ends of
// a description.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Setting bit 0x20 folds an ASCII capital to its small letter, so ".TXT" and ".Txt" pass too.
bool EndsWithTxt(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 't' && (ext[2] | 0x20) == 'x' && (ext[3] | 0x20) == 't';
}

bool IsFolder(std::string_view folder) {
  for (const char* f : kFolders)
    if (folder == f) return true;
  return false;
}

// Writes a note through the atomic writer; empty when written, else why not.
std::string WriteNote(const fs::path& file, std::string_view bytes) {
  plat::AtomicFileWriter out(file);
  if (out.IsOpen() && out.Write(bytes) && out.Commit()) return {};
  // The error code is preferred to the writer's own text, and the fixed sentence comes last, so a
  // failed write never returns the empty string that callers read as success.
  if (out.ErrorCode()) return plat::CheckedErrorText(out.ErrorCode());
  return out.Error().empty() ? std::string("nie można zapisać pliku"_cp) : out.Error();
}

// A name that makes no path, or a file whose state cannot be queried, counts as not existing; the
// error code form keeps exists from throwing.
bool NoteExistsIn(std::string_view folder, std::string_view name) {
  auto path = NotePath(folder, name);
  std::error_code ec;
  return path && fs::exists(*path, ec);
}

}  // namespace

// The bit is the folder's index in kFolders, and SearchNotes tests the same bits: "vsfdone" at
// index 2 gives 1 << 2 = 4. Reordering kFolders changes the masks.
int FolderMask(std::string_view choice) {
  for (int i = 0; i < 4; ++i)
    if (choice == kFolders[i]) return 1 << i;
  return choice == kAllFolders ? 15 : 0;
}

// The proposals form a ring, vsfnotes to vsftodo to vsfdone and back to vsfnotes. "vsftext" and
// the choice of all folders propose nothing.
std::string ProposedTarget(std::string_view listed) {
  if (listed == "vsftodo") return "vsfdone";
  if (listed == "vsfnotes") return "vsftodo";
  if (listed == "vsfdone") return "vsfnotes";
  return {};
}

// Takes seven numbers off the front, each ended by its own separator, and leaves the rest as the
// description. "52.5,21.25,100;1,2,3,4 Most" gives latitude 52.5, longitude 21.25 and description
// "Most".
PastedLine SplitPastedLine(std::string_view line) {
  static constexpr char kSeparators[] = ",,;,,,\t";
  std::string fields[7];
  std::string_view rest = line;
  double first[2] = {0, 0};
  for (int j = 0; j < 7; ++j) {
    char separator = kSeparators[j];
    // The seventh number ends at a tab if one is left in the line, else at the first blank. A
    // description with a tab of its own therefore moves the end of that number.
    if (j == 6 && rest.find('\t') == std::string_view::npos) separator = ' ';
    const size_t at = rest.find(separator);
    // A missing separator ends the reading: later fields stay empty and the unread remainder
    // becomes the description. In "52.5,21.25" no comma follows the second number, so the
    // longitude stays 0 and the line makes no note.
    if (at == std::string_view::npos) break;
    const double value = TextToFloat(Trim(rest.substr(0, at)));
    if (j < 2) first[j] = value;
    fields[j] = plat::FormatFloat("0.000000#", value);
    rest.remove_prefix(at + 1);
  }
  PastedLine out;
  out.description = std::string(Trim(rest));
  out.firstLine = fields[0] + "," + fields[1] + "," + fields[2] + ";" + fields[3] + "," + fields[4] + "," +
                  fields[5] + "," + fields[6];
  out.latitude = first[0];
  out.longitude = first[1];
  // Zero stands for a number that was not read, so a place exactly on the equator or the zero
  // meridian gets no file name either. CreateNotesFromText skips lines without one.
  if (first[0] != 0 && first[1] != 0 && std::isfinite(first[0]) && std::isfinite(first[1]))
    out.fileName =
        plat::FormatFloat("0.000000", first[0]) + "," + plat::FormatFloat("0.000000", first[1]) + ".txt";
  return out;
}

// Handles each line by itself, and a refused write does not stop the rest. A place repeated within
// the same text finds the file its first line wrote and counts as duplicated.
PasteCount CreateNotesFromText(std::string_view text) {
  PasteCount count;
  bool folderChecked = false;
  for (const std::string& line : SplitLines(text)) {
    PastedLine pasted = SplitPastedLine(line);
    // A name of absurd numbers is no file name the note form can carry.
    if (pasted.fileName.empty() || !IsNoteName(pasted.fileName)) continue;
    // Places already noted in these two folders are passed over without being counted; only a note
    // waiting in "vsftodo" counts as duplicated. "vsftext" is not consulted.
    if (NoteExistsIn("vsfnotes", pasted.fileName) || NoteExistsIn("vsfdone", pasted.fileName)) continue;
    if (NoteExistsIn("vsftodo", pasted.fileName)) {
      ++count.duplicated;
      continue;
    }
    // The folder is made at most once per call, and only when a note is about to be written, so a
    // text without places leaves the disk untouched.
    if (!folderChecked) {
      if (auto folder = plat::Root().Resolve("vsftodo"); folder && !DirExists(*folder))
        ForceDirs(*folder, true);
      folderChecked = true;
    }
    auto path = NotePath("vsftodo", pasted.fileName);
    // Both line ends are written even when the description is empty. SearchNotes drops a note of
    // fewer than two lines, and SplitLines still counts the empty second one.
    const std::string why = path ? WriteNote(*path, pasted.firstLine + "\r\n" + pasted.description + "\r\n")
                                 : std::string("nazwa leży poza folderem symulatora"_cp);
    if (why.empty()) {
      ++count.created;
      continue;
    }
    // The increment comes after the comparison, so only the first refusal keeps its reason while
    // all are counted.
    if (count.refused++ == 0) count.refusal = "vsftodo\\" + pasted.fileName + ": " + why;
  }
  return count;
}

std::string PasteCaption(const PasteCount& count) {
  std::string caption = std::string("Utworzono plików: "_cp) + std::to_string(count.created) +
                        ", powielonych: " + std::to_string(count.duplicated);
  if (count.refused > 0) caption += "; nie zapisano: " + std::to_string(count.refused) + " (" + count.refusal + ")";
  return caption;
}

// Only digits, dots, a leading minus and the one comma may stand before the extension, so a name
// that passes holds no path separator. NotePath and SplitListLine rely on this before a name
// becomes part of a path.
bool IsNoteName(std::string_view name) {
  if (!EndsWithTxt(name)) return false;
  std::string_view stem = name.substr(0, name.size() - 4);
  const size_t comma = stem.find(',');
  // Exactly one comma is allowed, the one between latitude and longitude; decimals therefore have
  // to use a dot.
  if (comma == std::string_view::npos || stem.find(',', comma + 1) != std::string_view::npos) return false;
  auto number = [](std::string_view s) {
    if (s.empty() || s == "-" || s.find("..") != std::string_view::npos) return false;
    int dots = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '.') {
        if (++dots > 1) return false;
      } else if (c == '-') {
        if (i != 0) return false;
      } else if (c < '0' || c > '9') {
        return false;
      }
    }
    // At most one dot and one leading minus get this far, so these are the remaining strings
    // without a digit. Forms such as ".5" and "5." are accepted.
    return s != "." && s != "-.";
  };
  return number(stem.substr(0, comma)) && number(stem.substr(comma + 1));
}

std::optional<fs::path> NotePath(std::string_view folder, std::string_view name) {
  if (!IsFolder(folder) || !IsNoteName(name)) return std::nullopt;
  return plat::Root().Resolve(std::string(folder) + "\\" + std::string(name));
}

// The two outputs are written before they are checked, so after a false return they may hold a
// folder or name that was not accepted.
bool SplitListLine(std::string_view line, std::string& folder, std::string& name) {
  const size_t slash = line.rfind('\\');
  if (slash == std::string_view::npos) return false;
  folder = std::string(line.substr(0, slash));
  name = std::string(line.substr(slash + 1));
  return IsFolder(folder) && IsNoteName(name);
}

std::optional<fs::path> NotePathOfListLine(std::string_view line) {
  std::string folder, name;
  if (!SplitListLine(line, folder, name)) return std::nullopt;
  return NotePath(folder, name);
}

std::optional<std::string> ReadNote(const fs::path& file) {
  // Opened without waiting and judged on what was opened: a FIFO or a device put in a note's
  // place is no note, and is never waited on.
  const plat::PlainFile in = plat::OpenPlainFileForReading(file);
  if (!in) return std::nullopt;
  const int fd = in.Fd();
  // The buffer is the file's size (a note is a few hundred bytes), not the limit: one cleared to
  // the whole limit for every note cost the search more than everything else it does.
  std::string bytes(std::min<uint64_t>(in.Size(), kMaxNoteBytes), '\0');
  size_t got = 0;
  bool failed = false;
  // The resize keeps the buffer longer than `got` on each pass, so a read length of zero never
  // occurs and a result of 0 means the end of the file. A file measured as empty is still tried
  // with 4096 bytes, and if nothing comes the answer is an empty text, not none.
  while (got < kMaxNoteBytes) {
    // A file grown since it was measured is read on, in pieces, up to the limit.
    if (got == bytes.size()) bytes.resize(std::min(kMaxNoteBytes, bytes.size() + 4096));
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += size_t(n);
  }
  if (failed) return std::nullopt;
  // Cuts off the zero bytes of the part that was never filled.
  bytes.resize(got);
  return bytes;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // The LF of a CR LF pair is stepped over, else each such ending would add an empty line.
    // "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n" gives just "a".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Works in three passes: pick the slots, clear what surviving records say of them, then free them.
// The references must be judged while the list of doomed slots is complete, and no slot is freed
// before that is done.
int RemoveMarkers() {
  store::BinManager* bin = store::CurrentStore;
  if (!bin) return 0;
  const int slotTotal = bin->SlotCount();
  // Slots to free: every marker, and the name and text records it made when they are still of the
  // kinds a marker makes (a damaged file may name anything, or nothing).
  std::vector<char> doomed(size_t(slotTotal), 0);
  int markers = 0;
  // Picks a slot only if the record there has the expected kind and occupies one slot, so a wrong
  // id in a marker cannot free an unrelated record.
  auto doom = [&](uint32_t id, uint16_t kind) {
    const int64_t slot = id / store::kSlotBytes;
    if (slot <= 0 || slot >= slotTotal) return;
    store::VsfRecord* r = bin->SlotAt(slot);
    if (r && r->kind == kind && r->count == 1) doomed[size_t(slot)] = 1;
  };
  for (int n = 1; n < slotTotal; ++n) {
    store::VsfRecord* r = bin->SlotAt(n);
    if (!r) break;
    if (r->kind == store::kKindFree || r->Layer() != 0xAF) continue;
    doomed[size_t(n)] = 1;
    ++markers;
    doom(r->word84, kKindMarkerFile);
    doom(r->word88, kKindMarkerLine);
    // A long description lives in a text record of its own, shared when its count says so.
    const uint32_t text = r->word108;
    // A usable id here is a nonzero multiple of 128 whose slot lies within the store; other values
    // are left alone.
    if (text != 0 && (text & 0x7F) == 0 && text / store::kSlotBytes < uint32_t(slotTotal)) {
      store::VsfRecord* t = bin->SlotAt(text / store::kSlotBytes);
      if (t && t->kind == store::kKindText && !doomed[text / store::kSlotBytes]) {
        // The value counts the users beyond the first. With two markers on a text of value 1, the
        // first lowers it to 0 and the second dooms the record; the doomed test above keeps it
        // from being handled again.
        if (t->value != 0)
          t->value = t->value - 1;
        else
          doom(text, store::kKindText);
      }
    }
  }
  if (!markers) return 0;
  // One pass clears what other records say of the freed slots, as deleting one record would.
  auto names = [&](uint32_t v) {
    const uint64_t slot = v / store::kSlotBytes;
    return slot > 0 && slot < uint64_t(slotTotal) && doomed[size_t(slot)];
  };
  // Takes a byte offset within the record and zeroes the word there if it names a doomed slot.
  auto clearIf = [&](store::VsfRecord* o, int offset) {
    if (names(o->U32At(offset))) o->SetU32At(offset, 0);
  };
  for (int n = 1; n < slotTotal; ++n) {
    store::VsfRecord* o = bin->SlotAt(n);
    if (!o) break;
    if (doomed[size_t(n)] || o->kind == store::kKindFree) continue;
    clearIf(o, 12), clearIf(o, 16);
    if (names(o->nameLink)) o->nameLink = 0;
    // The offsets tested depend on the record's kind. Testing them in every record would also zero
    // a plain number that happened to equal the id of a freed slot.
    const int g = o->Group();
    if (g >= 4 && g <= 13) clearIf(o, 68);
    if (store::IsPathSegment(o)) {
      for (int off : {84, 88, 96, 100}) clearIf(o, off);
    } else if (store::IsPlacedObject(o)) {
      for (int off : {84, 88}) clearIf(o, off);
      if (g == 9) clearIf(o, 96);
    }
  }
  // Only the marker's own slot goes: a marker claiming two slots in a damaged file must not take
  // the record behind it along.
  for (int n = 1; n < slotTotal; ++n)
    if (doomed[size_t(n)]) store::ClearSlot(bin->SlotAt(n));
  if (store::CurrentEditorState) {
    store::EditorState& st = *store::CurrentEditorState;
    // Has to follow the clearing of the slots, because the target is dropped only when its slot
    // now reads as free.
    if (st.LocateTarget && st.LocateTarget->kind == store::kKindFree) st.LocateTarget = nullptr;
  }
  store::RepaintNeeded = true;
  return markers;
}

// The old markers go before anything else is checked, so even a mask of 0 or a store without a
// header leaves no earlier markers behind.
std::vector<ListedNote> SearchNotes(int mask) {
  std::vector<ListedNote> listed;
  RemoveMarkers();
  store::BinManager* bin = store::CurrentStore;
  store::VsfHeader* header = store::CurrentHeader();
  if (!bin || !header) return listed;
  // The extent starts inside out so that the first point sets all four limits. With nothing to
  // measure it stays inverted and no note passes the test below.
  double minX = 10000000, minY = 10000000, maxX = -10000000, maxY = -10000000;
  auto widen = [&](const store::StorePoint& p) {
    // Store coordinates are 1/8192 of a metre from the store's origin: 16384 becomes 2 m.
    const double x = p.x / 8192.0, y = p.y / 8192.0;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  };
  const int slotTotal = bin->SlotCount();
  for (int n = 1; n < slotTotal; ++n) {
    store::VsfRecord* r = bin->SlotAt(n);
    if (!r) break;
    if (r->kind == store::kKindFree || r->Layer() == 0xAF) continue;
    if (store::IsPlacedObject(r)) {
      widen(r->points[1]);
    } else if (store::IsPathSegment(r)) {
      for (const auto& p : r->points) widen(p);
    }
  }
  const double originEast = header->OriginEastKm() * 1000.0, originNorth = header->OriginNorthKm() * 1000.0;
  // The limits move from the store's origin to map metres, the system in which LatLonToPuwg leaves
  // each place.
  minX += originEast, maxX += originEast, minY += originNorth, maxY += originNorth;

  for (int i = 0; i < 4; ++i) {
    if (!(mask & (1 << i))) continue;
    auto folder = plat::Root().Resolve(kFolders[i]);
    if (!folder || !DirExists(*folder)) continue;
    std::vector<std::string> names;
    std::error_code ec;
    // The error code forms do not throw; a failure while listing ends this folder with the names
    // gathered so far.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fileEc;
      if (!it->is_regular_file(fileEc)) continue;
      std::string name = plat::PathTo1250(it->path().filename());
      // "52.500000,21.250000.txt" has exactly 23 characters, the longest name listed. One more
      // digit or a minus sign goes over the limit.
      if (name.size() <= kMaxListedName && IsNoteName(name)) names.push_back(std::move(name));
    }
    // Directory order is unspecified, so sorting by name gives the list a repeatable order within
    // each folder.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const size_t comma = name.find(',');
      // The name puts latitude first, but x takes the longitude. In "52.500000,21.250000.txt" the
      // comma is at 9, so the longitude starts at 10 and runs 23 - 4 - 9 - 1 = 9 characters.
      MapPoint place{TextToFloat(name.substr(comma + 1, name.size() - 4 - comma - 1)),
                     TextToFloat(name.substr(0, comma))};
      if (place.x == 0 || place.y == 0) continue;
      LatLonToPuwg(place);
      // Written as a negated inside test so that a place that came out as NaN is rejected too. The
      // file is read only after this, which spares opening notes from elsewhere.
      if (!(place.x >= minX && place.x <= maxX && place.y >= minY && place.y <= maxY)) continue;
      auto text = ReadNote(*folder / plat::PathFrom1250(name));
      if (!text) continue;
      std::vector<std::string> lines = SplitLines(*text);
      if (lines.size() < 2) continue;
      std::string listLine = std::string(kFolders[i]) + "\\" + name;
      store::VsfRecord* marker = store::CreateRecord(kKindMarker, 1, true);
      // The reverse of the measuring above: a place 1.5 m east of the origin is stored as 12288.
      marker->points[1].x = store::RoundToInt((place.x - originEast) * 8192);
      marker->points[1].y = store::RoundToInt((place.y - originNorth) * 8192);
      store::SetObjectText(marker, lines[1]);
      store::VsfRecord* fileName = store::CreateRecord(kKindMarkerFile, 1, true);
      store::SetRecordText(fileName, listLine);
      store::VsfRecord* firstLine = store::CreateRecord(kKindMarkerLine, 1, true);
      store::SetRecordText(firstLine, lines[0]);
      // These links tie the three records together. RemoveMarkers follows both to free the two
      // texts, and IsMarkerOf compares the one behind word84 with a list line.
      marker->word84 = store::IdOfRecord(fileName);
      marker->word88 = store::IdOfRecord(firstLine);
      listed.push_back({std::move(listLine), marker});
    }
  }
  store::RepaintNeeded = true;
  return listed;
}

namespace {

// Compares the text of the linked file record, not just the kinds, because every marker has the
// same kind and slots are used again by later searches.
bool IsMarkerOf(store::VsfRecord* r, std::string_view line) {
  if (!r || r->count < 1 || r->kind != kKindMarker || r->word84 < 128) return false;
  store::VsfRecord* file = store::RecordById(r->word84);
  return file && file->kind == kKindMarkerFile && store::ReadNameText(file) == line;
}

}  // namespace

store::VsfRecord* MarkerOfListLine(std::string_view line, uint32_t id) {
  store::BinManager* bin = store::CurrentStore;
  if (!bin) return nullptr;
  if (store::VsfRecord* r = id >= 128 ? store::RecordById(id) : nullptr; IsMarkerOf(r, line)) return r;
  for (int n = 1; n < bin->SlotCount(); ++n) {
    store::VsfRecord* r = bin->SlotAt(n);
    if (!r) break;
    if (IsMarkerOf(r, line)) return r;
  }
  return nullptr;
}

std::string RemarkStamp(double dateTime) {
  const plat::CivilTime t = plat::DecodeDateTime(dateTime);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d: ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// Builds the whole addition, with any missing line end, stamp and remark, as one string and
// appends it in a single call.
bool AppendRemark(const fs::path& file, std::string_view remark, double dateTime, std::string* why) {
  auto refuse = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  std::error_code ec;
  // The append must not start a new file: a note without its first two lines would not be listed
  // by SearchNotes.
  if (!fs::is_regular_file(file, ec)) return refuse(std::string("brak pliku notatki"_cp));
  std::string line;
  {
    const plat::PlainFile in = plat::OpenPlainFileForReading(file);
    if (!in) return refuse(std::string("nie można odczytać pliku notatki"_cp));
    const uint64_t size = in.Size();
    if (size > 2) {
      char tail[2] = {0, 0};
      const bool read = ::pread(in.Fd(), tail, 2, off_t(size - 2)) == 2;
      // A last line not closed by CR LF gets that ending first, so the remark starts on a line of
      // its own. A tail that could not be read is treated the same way.
      if (!read || tail[0] != '\r' || tail[1] != '\n') line = "\r\n";
    }
  }
  line += RemarkStamp(dateTime);
  // Each break becomes one blank, so a remark stays on one line however it was typed; MoveNote
  // judges a note by its line count.
  for (char c : remark) line += (c == '\r' || c == '\n') ? ' ' : c;
  line += "\r\n";
  // Through the checked append: a note that is a link leading out of the root is left alone.
  if (plat::AppendToFile(file, line, ec)) return true;
  return refuse(plat::CheckedErrorText(ec));
}

// An empty answer means there is nothing to tell the user, not that the file moved. It is also
// returned for a note shown with fewer than two lines, for a move into its own folder and for a
// file that is gone.
std::string MoveNote(std::string_view listLine, std::string_view target, int shownLines) {
  if (shownLines < 2) return {};
  std::string folder, name;
  if (!SplitListLine(listLine, folder, name)) return std::string("Nie rozpoznano pliku notatki."_cp);
  // The choice of all folders is no folder of its own, so it is refused here like any unknown
  // name.
  if (!IsFolder(target)) return std::string("Nie można przenieść do "_cp) + std::string(target) + ".";
  // Done matters carry at least one remark saying what was done.
  if (target.find("done") != std::string_view::npos && shownLines <= 2)
    return std::string("Przed przeniesieniem dopisz uwagę o tym, co zrobiono."_cp);
  if (folder == target) return {};
  auto from = NotePath(folder, name);
  auto dir = plat::Root().Resolve(std::string(target));
  if (!from || !dir) return std::string("Nie rozpoznano pliku notatki."_cp);
  std::error_code ec;
  if (!fs::is_regular_file(*from, ec)) return {};
  if (!DirExists(*dir))
    return std::string("Nie ma katalogu ") + std::string(target) +
           std::string(", plik nie został przeniesiony."_cp);
  auto to = NotePath(target, name);
  if (!to || fs::exists(*to, ec))
    return std::string("W katalogu ") + std::string(target) + std::string(" jest już plik "_cp) + name + ".";
  // Reached only when no file of that name was found in the target folder, so a note already kept
  // there for the same place is not replaced.
  if (!plat::MovePath(*from, *to, ec))
    return std::string("Nie udało się przenieść pliku do "_cp) + std::string(target) + ": " + plat::CheckedErrorText(ec) + ".";
  return {};
}

}  // namespace editor::notes
