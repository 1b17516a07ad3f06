/*
 * Turns the records of a store into the text of a simulator scenery and writes it to a file.
 * Export checks the names, reads the appended file and hands a buffered sink to ExportTo, which
 * resets the state of the run, writes the header, walks the slots and adds the closing part. Walk
 * picks a writer for a record by its kind; the writers append to recordText, which then has its
 * slashes turned and its includes checked before it goes to the sink. WritePathSegment has to set
 * objectName, gauge_, km_ and tails_ before it calls the writers of switches, tracks and
 * crossings, since they read them. Links filled in for missing textures and beds stay in filled_,
 * beside the store and not in it.
 */
#include "convert/Exporter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <numbers>
#include <random>

#include "common/Files.h"
#include "convert/Eventtext.h"
#include "convert/Templates.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Runnames.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Segments.h"
#include "store/Texts.h"

namespace convert {

using plat::FormatFloat;
using store::StorePoint;
using store::VsfRecord;

// Pairs an option's number with its switch in ExportOptions. The numbers have gaps, so a row is
// found by its code and not by its index. The bound must follow the rows: with a row fewer the
// last entry would be code 0 with a null member pointer.
const ExportOptionCode kExportOptionCodes[19] = {
    {1, &ExportOptions::firstInit},    {2, &ExportOptions::cellCodes},
    {3, &ExportOptions::bufferStops},  {4, &ExportOptions::platformCaps},
    {5, &ExportOptions::trackBeds},    {6, &ExportOptions::switchBeds},
    {7, &ExportOptions::curveLimits},  {8, &ExportOptions::poles},
    {9, &ExportOptions::allVisible},   {19, &ExportOptions::triangles},
    {21, &ExportOptions::roads},       {22, &ExportOptions::rivers},
    {24, &ExportOptions::wires},       {25, &ExportOptions::signs},
    {26, &ExportOptions::decor},       {113, &ExportOptions::sectionTerrain},
    {114, &ExportOptions::hectometre}, {115, &ExportOptions::stitching},
    {121, &ExportOptions::walls},
};

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;
// Indexed by bits 1 to 3 of a texture record's flag word (see ReadTexture), so the order is part
// of the store's format.
const char* const kEnvironments[8] = {"flat",   "mountains", "canyon",   "tunnel",
                                      "bridge", "bank",      "hardened", "covered"};

// An appended file is a handful of statements; anything far larger is not one.
constexpr uintmax_t kMaxAddedFileBytes = 64u << 20;

// Heights of tracks are written 0.18 m lower than the store keeps them (rail top to bed).
constexpr int32_t kTrackHeightOffset = -1475;
// The editor's markers of note files.
constexpr int kNoteMarkerLayer = 0xAF;

// The record a link names when it lies in the given layer; none otherwise.
VsfRecord* LinkedInLayer(uint32_t link, int layer) {
  VsfRecord* r = link ? store::RecordById(link) : nullptr;
  return r && r->Layer() == layer ? r : nullptr;
}

// The fallback stands for a missing record; a record's own name goes through OneWordName, because
// a blank inside it would split the statement it is written into.
std::string NameOr(VsfRecord* r, const char* fallback) {
  return r ? OneWordName(store::GetObjectName(r)).Text() : std::string(fallback);
}

// Three letters of a cell id: id / 676, id / 26 mod 26, id mod 26 over "A".."Z"; a first "X"
// is written as "Z".
std::string CellCodeText(int id) {
  // Id 700 gives "BAY": 700 / 676 = 1, 700 / 26 = 26 which wraps to 0, and 700 mod 26 = 24. Id
  // 15548 = 23 * 676 would begin with "X" and comes out as "ZAA".
  std::string code(3, 'A');
  code[0] = char('A' + (id / 676) % 26);
  code[1] = char('A' + (id / 26) % 26);
  code[2] = char('A' + id % 26);
  if (code[0] == 'X') code[0] = 'Z';
  return code;
}

// Planar heading of b seen from a: 0 north, growing towards east (radians).
double Heading(const store::StorePoint& a, const store::StorePoint& b) {
  // The arguments of atan2 are swapped against the usual y, x: this measures the angle from the
  // north axis, so a point due east gives pi / 2. The coordinates become doubles before the
  // subtraction, which could overflow in 32 bits.
  return std::atan2(double(b.x) - double(a.x), double(b.y) - double(a.y));
}

std::string HeadingText(double h) {
  // The scenery turns the other way round, as its x axis is negated too: 90 degrees east becomes
  // 270, and -90 becomes 450 and then 90. Adding 360 first keeps the result from going negative
  // for the range atan2 returns. The pattern ends in a blank, so callers add none.
  double deg = std::fmod(360.0 - h * kRadToDeg, 360.0);
  return FormatFloat("0.##### ", deg);
}

// A store point as scenery text: -east, height (+ offset), north in metres, "0.####" each.
constexpr plat::FloatPattern kCoordinate{"0.#### "}, kLastCoordinate{"0.####"};
// The store counts 8192 units to the metre. A point with x = 16384 and z = 8192, written with the
// track offset of -1475, begins "-2 0.8199 ". The sum with the offset is made in doubles, so
// extreme heights do not overflow.
void AppendPoint(std::string& t, const store::StorePoint& p, int32_t heightOffset) {
  plat::AppendFloat(t, kCoordinate, -double(p.x) / 8192.0);
  plat::AppendFloat(t, kCoordinate, (double(p.z) + heightOffset) / 8192.0);
  plat::AppendFloat(t, kLastCoordinate, double(p.y) / 8192.0);
}
std::string PointText(const store::StorePoint& p, int32_t heightOffset) {
  std::string t;
  AppendPoint(t, p, heightOffset);
  return t;
}

// A control point relative to its end, in the same form (worked in doubles: the difference of
// two far points of a damaged store does not fit 32 bits).
void AppendOffset(std::string& t, const store::StorePoint& p, const store::StorePoint& base) {
  plat::AppendFloat(t, kCoordinate, -(double(p.x) - double(base.x)) / 8192.0);
  plat::AppendFloat(t, kCoordinate, (double(p.z) - double(base.z)) / 8192.0);
  plat::AppendFloat(t, kLastCoordinate, (double(p.y) - double(base.y)) / 8192.0);
}
std::string OffsetText(const store::StorePoint& p, const store::StorePoint& base) {
  std::string t;
  AppendOffset(t, p, base);
  return t;
}

// -X, Z, Y of a point in metres, "0.####" each, blank between.
std::string ScenePoint(double x, double y, double z) {
  // Takes store units as doubles, so a caller can pass a point it has shifted. No height offset is
  // added here; z must already hold it.
  return FormatFloat("0.#### ", -x / 8192.0) + FormatFloat("0.#### ", z / 8192.0) +
         FormatFloat("0.####", y / 8192.0);
}

std::string Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

// 10 * floor(0.45 * sqrt(radius in metres)): the speed a curve of that radius allows.
int CurveSpeed(int32_t radiusUnits) {
  // The result is rounded down to a full ten: 300 m gives 0.45 * 17.32 = 7.79, so 70. The sign of
  // the radius does not matter, and a radius of 0 gives 0.
  return 10 * int(std::floor(0.45 * std::sqrt(std::fabs(double(radiusUnits) / 8192.0))));
}

// asin of a cant over its base in degrees; a cant above its base counts as the base.
double CantAngle(double ratio) { return std::asin(std::clamp(ratio, -1.0, 1.0)) * kRadToDeg; }

// The next "include" in a text from `from` on (npos when none). The search goes by the word's one
// "u", which the numbers, "end"s and node words of a ground mesh hardly hold, and looks around each
// for the rest of the word.
size_t FindInclude(std::string_view text, size_t from) {
  constexpr std::string_view kWord = "include";
  constexpr size_t kU = 4;  // where the "u" stands in it
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  // The order of the tests matters: the subtraction is unsigned and would wrap round if `from` lay
  // beyond the end.
  if (from >= text.size() || text.size() - from < kWord.size()) return std::string_view::npos;
  // Starting four characters after `from` keeps `start` from falling before it, so a match that
  // begins earlier is not reported again and nothing before the text is read.
  for (const char* u = begin + from + kU; u < end;) {
    u = static_cast<const char*>(std::memchr(u, 'u', size_t(end - u)));
    if (!u) break;
    const char* start = u - kU;
    // The length is tested before the comparison, because a "u" close to the end leaves fewer than
    // seven characters to read.
    if (size_t(end - start) >= kWord.size() && std::memcmp(start, kWord.data(), kWord.size()) == 0)
      return size_t(start - begin);
    ++u;
  }
  return std::string_view::npos;
}

// Every backslash of a text made a slash: the simulator reads folders by slashes.
void SlashesForward(std::string& text) {
  char* const end = text.data() + text.size();
  // The length of the text does not change, so positions in it stay valid. After a backslash in
  // last place the search covers zero bytes, finds nothing and ends the loop.
  for (char* at = text.data(); (at = static_cast<char*>(std::memchr(at, '\\', size_t(end - at)))) != nullptr;)
    *at++ = '/';
}

// Gathers the many small pieces of text and passes them to the file in blocks of about 1 MiB.
// Nothing is written on destruction, so the owner must call Flush after the last Put or lose the
// tail.
class BufferSink : public ExportSink {
 public:
  explicit BufferSink(plat::AtomicFileWriter& file) : file_(file) {}
  bool Put(std::string_view text) override {
    buffer_ += text;
    // Below the block size Put reports success without touching the file, so a write error can
    // show up many records after the text that caused it, or only in the last Flush.
    return buffer_.size() < kChunk || Flush();
  }
  bool Flush() {
    bool ok = file_.Write(buffer_);
    // Cleared whether or not the write succeeded. The text is not tried again, so a false result
    // has to end the export.
    buffer_.clear();
    return ok;
  }

 private:
  static constexpr size_t kChunk = 1 << 20;
  plat::AtomicFileWriter& file_;
  std::string buffer_;
};

}  // namespace

SceneryExporter::SceneryExporter(store::BinManager& store) : store_(store) {}

StorePoint SceneryExporter::SwitchPoint(const StorePoint& p) const {
  // Works on a copy, so the store keeps its own height. switchFlatZ_ belongs to the switch being
  // written; WriteSwitch sets or resets it before the first call.
  StorePoint q = p;
  if (switchFlatZ_) q.z = *switchFlatZ_;
  return q;
}

// A link filled in during this run goes before the stored one. Writers must ask here and not read
// word84 themselves, or they would miss the substitutes.
uint32_t SceneryExporter::TextureLink(const VsfRecord* r) const {
  if (auto it = filled_.find(r); it != filled_.end() && it->second.texture) return *it->second.texture;
  return r->word84;
}

uint32_t SceneryExporter::BedLink(const VsfRecord* r) const {
  if (auto it = filled_.find(r); it != filled_.end() && it->second.bed) return *it->second.bed;
  return r->word88;
}

// Missing textures and beds of a two-slot segment come from the neighbour at end 1, the second
// slot's from the first.
void SceneryExporter::FillBranchLinks(const VsfRecord* r, const VsfRecord* second) {
  const VsfRecord* neighbour = r->end1Link ? store::RecordById(r->end1Link) : nullptr;
  // The neighbour is asked through TextureLink, so a texture filled in for it earlier in the run
  // is passed on. WritePathSegment has already tried the default texture, so this takes effect
  // only when there is no default.
  if (TextureLink(r) == 0 && neighbour) filled_[r].texture = TextureLink(neighbour);
  // Must follow the line for the first slot: the second takes what the first has by now,
  // substitute included.
  if (TextureLink(second) == 0) filled_[second].texture = TextureLink(r);
  if (BedLink(r) == 0 && neighbour) filled_[r].bed = BedLink(neighbour);
  if (BedLink(second) == 0) filled_[second].bed = BedLink(r);
}

// Gives a number from 0 to bound - 1, and 0 for a bound of zero or less. A caller's randomBelow
// replaces the generator, which allows repeatable output; its answer is clamped, so a stray value
// cannot leave the range. The built-in generator is seeded once per thread.
int SceneryExporter::Jitter(int bound) {
  if (bound <= 0) return 0;
  if (randomBelow) return std::clamp(randomBelow(bound), 0, bound - 1);
  static thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, bound - 1)(engine);
}

// Does its checks in the order of their cost: both names first, then the appended file, and only
// then the folder and the output file. Failures before that point leave the disk untouched. With a
// null `error` the message is dropped and only the false result tells of the failure.
bool SceneryExporter::Export(VsfRecord* fileRecord, std::string_view outputName, std::string_view addName,
                             std::string* error) {
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  std::optional<std::filesystem::path> target = plat::Root().Resolve(outputName);
  if (!target || outputName.empty())
    return fail(std::string("Nazwa pliku eksportu wychodzi poza folder symulatora: "_cp) +
                std::string(outputName));
  // The appended file is read only inside the root, and only a regular file of sensible size.
  std::optional<std::filesystem::path> add = plat::Root().Resolve(addName);
  if (!addName.empty() && !add)
    return fail(std::string("Nazwa pliku dołączanego wychodzi poza folder symulatora: "_cp) +
                std::string(addName));
  std::error_code ec;
  // A name that resolves but is no regular file is not an error: the export goes on as if no file
  // had been asked for. Only an existing file that is too large or cannot be read stops it.
  bool addExists = add && !addName.empty() && std::filesystem::is_regular_file(*add, ec);
  addText.clear();
  if (addExists) {
    auto size = std::filesystem::file_size(*add, ec);
    if (ec || size > kMaxAddedFileBytes || !plat::ReadWholeFile(*add, addText))
      return fail(std::string("Nie można odczytać pliku "_cp) + std::string(addName));
  }
  ForceDirs(target->parent_path(), true);
  plat::AtomicFileWriter file(*target);
  if (!file.IsOpen())
    return fail(std::string("Nie można utworzyć pliku "_cp) + std::string(outputName) + ": " + file.Error());
  BufferSink sink(file);
  // The sink is flushed here because the last block is normally below the size at which Put writes
  // by itself. The order also means that a failed ExportTo skips the flush and Commit is never
  // reached.
  if (!ExportTo(sink, fileRecord, addExists) || !sink.Flush())
    return fail(std::string("Nie można zapisać pliku "_cp) + std::string(outputName) + ": " + file.Error());
  // The result is still true, so a caller that wants to know whether a file was produced has to
  // look at recordsWritten.
  if (recordsWritten == 0) {
    // A header with no scenery would only take the place of the last good export.
    file.Abort();
    return true;
  }
  if (!file.Commit())
    return fail(std::string("Nie można zapisać pliku "_cp) + std::string(outputName) + ": " + file.Error());
  return true;
}

namespace {

// One part of the warnings: its heading with the count, the first 40 entries a line each, and how
// many more there are.
template <class List, class Line>
void AppendListed(std::string& text, std::string_view heading, const List& entries, Line line) {
  if (entries.empty()) return;
  text += std::string(heading) + std::to_string(entries.size()) + "\r\n";
  constexpr size_t kListed = 40;
  for (size_t i = 0; i < entries.size() && i < kListed; ++i) text += line(entries[i]) + "\r\n";
  // With 45 entries the heading says 45, 40 lines follow, and this line reports the remaining 5.
  if (entries.size() > kListed)
    text += std::string("… i innych: "_cp) + std::to_string(entries.size() - kListed) + "\r\n";
}

}  // namespace

// Builds its text from the lists the last run left in the exporter. The next run empties or
// replaces them, so the warnings must be fetched before it. An empty result means that there is
// nothing to report.
std::string ExportWarnings(const SceneryExporter& exporter) {
  std::string text;
  AppendListed(text,
               "Sceneria zapisana, ale w folderze scenery brak plików włączanych (symulator ich "
               "nie wczyta): "_cp,
               exporter.missingIncludes, [](const std::string& name) { return "scenery\\" + name; });
  AppendListed(text, "Nazwy zapisane inaczej, by każda była jednym słowem tekstu scenerii: "_cp, exporter.mendedNames,
               [](const auto& m) { return "\"" + m.first + "\" -> \"" + m.second + "\""; });
  AppendListed(text, "Różne nazwy zapisane jednym słowem (odwołania do nich są niejednoznaczne): "_cp,
               exporter.nameClashes, [](const auto& c) {
                 const auto& [word, first, other] = c;
                 return "\"" + first + "\", \"" + other + "\" -> \"" + word + "\"";
               });
  AppendListed(text,
               "Nazwy powtórzone w scenerii, zapisane z przyrostkiem (każdy tor i pojazd potrzebuje własnej "
               "nazwy): "_cp,
               exporter.repeatedNames, [](const auto& r) {
                 const auto& [kind, stored, written] = r;
                 return kind + " \"" + stored + "\" -> \"" + written + "\"";
               });
  AppendListed(text, "Pominięto pojazdy: "_cp, exporter.vehiclesLeftOut,
               [](const auto& v) { return "\"" + v.first + "\": " + v.second; });
  AppendListed(text, "Pojazdy zapisane z teksturą none, bo ich tekstura nie wskazuje pliku: "_cp,
               exporter.vehiclesWithoutSkin, [](const std::string& v) { return "\"" + v + "\""; });
  return text;
}

// Both checks and changes the text: a leading "scenery/" is cut from include names, and names
// without a file are added to missingIncludes. "include Scenery/tr/slup.inc" becomes "include
// tr/slup.inc" and is looked up as "scenery\tr\slup.inc". The slashes must have been turned
// before, as only the form with "/" is recognised.
void SceneryExporter::NoteIncludes(std::string& text) {
  size_t at = 0;
  while ((at = FindInclude(text, at)) != std::string::npos) {
    // A statement: the word opens its line (a word "include" inside another statement, or in a
    // comment, includes nothing).
    size_t before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
    const bool starts = before == 0 || text[before - 1] == '\n';
    // Moved past the seven letters of the word before any `continue`, so that the search always
    // advances.
    at += 7;
    if (!starts || at >= text.size() || (text[at] != ' ' && text[at] != '\t')) continue;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // A file named from the root ("scenery/tr/slup.inc", as the pole files name theirs for the
    // chooser's previews) loses the folder: the simulator reads includes inside "scenery/",
    // where "scenery/scenery/..." is no file.
    static constexpr std::string_view kFolder = "scenery/";
    // The comparison is strictly greater, so a text that ends right after the folder is left
    // alone. Letter case is ignored, and only one leading folder is cut.
    if (text.size() - at > kFolder.size() &&
        std::equal(kFolder.begin(), kFolder.end(), text.begin() + ptrdiff_t(at),
                   [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b); }))
      text.erase(at, kFolder.size());
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n')
      ++end;
    // A line that ends after the word has no name to check; the search goes on from here.
    if (end == at) continue;
    std::string name(text, at, end - at);
    std::replace(name.begin(), name.end(), '/', '\\');
    // The map keeps the answer for a name, so the disk is asked once per name and run, and a
    // missing file used by a thousand objects is listed once.
    auto [it, fresh] = includeFound_.try_emplace(name, false);
    if (fresh) {
      std::error_code ec;
      const std::optional<std::filesystem::path> path = plat::Root().Resolve("scenery\\" + name);
      // A name that leads outside the root has no path and therefore counts as missing.
      it->second = path && std::filesystem::is_regular_file(*path, ec);
      if (!it->second) missingIncludes.push_back(name);
    }
    at = end;
  }
}

bool SceneryExporter::ExportTo(ExportSink& sink, VsfRecord* fileRecord, bool addExists) {
  store::CurrentStoreScope scope;
  // The store:: helpers used below, such as RecordById, take no store argument. CurrentStore must
  // therefore name this store before the header and the walk.
  store::CurrentStore = &store_;
  fileRecord_ = fileRecord;
  startTrackName.clear();
  cameraSegment = nullptr;

  std::string header = "// generated by Varnolet " + programVersion + " on " +
                       (date.empty() ? Today() : date) + " from " + storeFileName + "\r\n";
  uint32_t origin = 0;
  std::string system = "PUWG1992";
  if (const store::VsfHeader* h = store_.Header()) {
    // Two 16-bit numbers are packed here, and the lower half is written first: 0x02BC01F4 gives
    // "500 700". A store without a header gets PUWG1992 and zeros.
    origin = h->origin;
    system = store::CoordinateSystemName();
    system.resize(std::min(system.size(), system.find('\0')));  // a short name is padded with NULs
  }
  header += "//$g " + system + " " + std::to_string(origin & 0xFFFF) + " " + std::to_string(origin >> 16) +
            "\r\n\r\n";
  if (!addExists && options.firstInit)
    header +=
        "atmo 0.423 0.702 1.0 1700 2000 0.70 0.80 0.9 endatmo\r\n"
        "light -5 5 2 0.43 0.45 0.49 0.95 0.94 0.90 0.55 0.52 0.50 endlight\r\n"
        "sky skj_day1.t3d endsky\r\n"
        "\r\n";
  if (!sink.Put(header)) return false;

  // Default rail texture and bed: those of the first track that has them.
  defaultTexture_ = defaultBed_ = 0;
  // The texture and the bed may come from different tracks; the loop stops once both are found.
  // Without this option both stay 0, which means no link, so the later substitutions change
  // nothing.
  if (options.fixTextures) {
    for (int i = 1; i < store_.SlotCount() && !(defaultTexture_ && defaultBed_); ++i) {
      const VsfRecord* s = store_.SlotAt(i);
      if (!s || (s->kind & 0xF000) != 0x4000) continue;
      if (!defaultTexture_) defaultTexture_ = s->word84;
      if (!defaultBed_) defaultBed_ = s->word88;
    }
  }
  // Walk accepts a segment when its kind under this mask equals 0x4000. Dropping bit 0x1000 lets
  // roads (0x5xxx) pass as well, dropping bit 0x2000 rivers (0x6xxx); with both options the mask
  // is 0xC000.
  segmentMask_ = 0xF000;
  if (options.roads) segmentMask_ &= 0xE000;
  if (options.rivers) segmentMask_ &= 0xD000;
  // One bit for each value of the layer's low four bits: layer 0x42 is written only if bit 2 is
  // set. Without a file record no layer is held back.
  trackLayerMask_ = fileRecord_ ? fileRecord_->U16At(20 + 2 * 4) : 0xFFFF;
  recordsWritten = 0;
  missingIncludes.clear();
  includeFound_.clear();
  vehiclesWithoutModel = 0;
  vehiclesLeftOut.clear();
  trackWords_.clear();
  filled_.clear();
  vehiclesWithoutSkin.clear();
  repeatedNames.clear();
  trackNodes_ = {};
  vehicleNodes_ = {};
  storedWords_.clear();
  storedWordsKnown_ = false;
  // The types signals take from their include files hold for this run alone.
  SignalTypes signalTypes;
  // The names the export may write unchanged: a mended name takes none of them.
  MendedNames mended([this](const MendedNames::NameVisitor& visit) {
    for (int i = 1; i < store_.SlotCount(); ++i)
      if (VsfRecord* r = store_.SlotAt(i); r && r->count >= 1) visit(store::GetObjectName(r));
  });
  // WriteClosing runs only after a complete walk. The name lists are taken from `mended` after
  // both, so they include names mended in the closing part, and they are filled even when writing
  // failed.
  const bool written = Walk(sink) && WriteClosing(sink, addExists);
  mendedNames = std::move(mended.changed);
  nameClashes.clear();
  for (const MendedNames::Clash& c : mended.clashes) nameClashes.emplace_back(c.word, c.first, c.other);
  return written;
}

// Gives a node a word that no earlier node of the same set has, ignoring letter case. The first
// holder keeps its word; later ones get a suffix from 2 on and an entry in repeatedNames. If "t1"
// comes twice and some record of the store is named "t1_2", the second node becomes "t1_3".
std::string SceneryExporter::NodeWord(NodeWords& nodes, const std::string& word, std::string_view kind,
                                      const std::string& stored) {
  if (nodes.taken.insert(plat::LowerCase1250(word)).second) return word;
  // The words of the whole store are gathered at the first repeated name only, so a store without
  // repeats never pays for this pass.
  if (!storedWordsKnown_) {
    storedWordsKnown_ = true;
    for (int i = 1; i < store_.SlotCount(); ++i)
      if (VsfRecord* r = store_.SlotAt(i); r && r->count >= 1)
        storedWords_.insert(plat::LowerCase1250(SceneryWord::Mended(store::GetObjectName(r)).Text()));
  }
  // The suffix keeps the word a word ("_" and digits).
  for (int n = 2;; ++n) {
    std::string written = NameWithSuffix(word, n, RunNames::Suffix::AtEnd);
    const std::string key = plat::LowerCase1250(written);
    // A suffixed word must also avoid names stored elsewhere, even if their records have not been
    // written yet; otherwise it would take the name of another record, and references to that one
    // would become ambiguous.
    if (storedWords_.count(key) || !nodes.taken.insert(key).second) continue;
    repeatedNames.emplace_back(std::string(kind), stored, written);
    return written;
  }
}

// Works on objectName, not on the name of `r`, so any prefix or cut must be applied before the
// call. The record serves only to report the stored name.
std::string SceneryExporter::TrackNodeWord(VsfRecord* r) {
  // "none" is a track without a name: no statement names it, and any number of them may stand.
  if (objectName == "none") return objectName;
  return NodeWord(trackNodes_, objectName, "tor", store::GetObjectName(r));
}

bool SceneryExporter::Walk(ExportSink& sink) {
  int cells[3] = {0, 0, 0};
  bool cellFilter = false;
  if (fileRecord_) {
    for (int k = 0; k < 3; ++k) {
      // Up to three cell ids in the low 14 bits of each field. A 0 is an unused place, and if all
      // three are 0 the filter is off.
      cells[k] = fileRecord_->U16At(120 + 2 * k) & 0x3FFF;
      cellFilter = cellFilter || cells[k] != 0;
    }
  }
  const int count = store_.SlotCount();
  for (int i = 1; i < count;) {
    VsfRecord* r = store_.SlotAt(i);
    if (!r) break;
    // The step is read before the record is handled.
    int step = r->count < 1 ? 1 : r->count;
    VsfRecord* next = i + 1 < count ? store_.SlotAt(i + 1) : nullptr;
    i += step;
    const uint16_t kind = r->kind;
    if (kind < 0x3000 && kind != 0x2220) continue;

    int cellId = 0;
    bool haveCell = false;
    if (cellIdAt) {
      // Columns and rows are kilometres, 8192000 units each: an origin of 500000 m and x =
      // 20480000 give 500 + 2.5, so column 502. Outside 0 to 999 the id stays 0, which a cell
      // filter rejects.
      double column = std::floor(originEastMetres * 0.001 + double(r->points[1].x) / 8192000.0);
      double row = std::floor(originNorthMetres * 0.001 + double(r->points[1].y) / 8192000.0);
      if (column >= 0 && column < 1000 && row >= 0 && row < 1000) cellId = cellIdAt(int(column), int(row));
      haveCell = true;
    }
    if (cellFilter && (cellId == 0 || std::find(cells, cells + 3, cellId) == cells + 3)) continue;

    appendedText.clear();
    if (next && next->kind == store::kKindAppendedText) appendedText = " " + store::GetObjectText(next);
    cellPrefix.clear();
    if (haveCell && (store::IsPlacedObject(r) || store::IsSceneryObject(r))) {
      std::string code = plat::LowerCase1250(CellCodeText(cellId));
      // A "q" in third place is dropped from the prefix: id 16, "AAQ", gives "aa_" and not "aaq_".
      if (code[2] == 'q') code.erase(2, 1);
      cellPrefix = code + "_";
    }
    recordText.clear();

    // The order of the tests decides, as the first match takes the record. A segment with a name
    // link is written even if its road or river option is off.
    if (store::IsPathSegment(r) && ((kind & segmentMask_) == 0x4000 || r->nameLink != 0)) {
      WritePathSegment(r);
    } else if (store::IsSignalOfType(r, -1)) {
      // The option is tested inside the branch: with signs off the record is still used up here
      // and does not fall through to the tests below.
      if (options.signs) WriteSignal(r);
    } else if (r->Layer() == 0x79) {
      WriteForestWall(r);
    } else if (store::IsPole(r)) {
      WritePole(r);
    } else if (r->Group() == 3) {
      WriteTerrainTriangle(r);
    } else if (r->Layer() == 0x73) {
      WriteStitching(r);
    } else if (r->Layer() == 0x72) {
      WriteCrossSection(r);
    } else if (store::IsPointObject(r)) {
      // The markers of note files (layer 0xAF) are the editor's own: their "file" is a note
      // in "vsftodo" and the like, which the simulator cannot include.
      if (options.decor && r->Layer() != kNoteMarkerLayer) WritePointObject(r);
    } else if (kind == 0x2220) {
      // Text kept verbatim in the store, continued in a following 0x2221 slot.
      recordText = store::ReadNameText(r);
      if (next && next->kind == 0x2221) recordText += store::ReadNameText(next);
      recordText += "\r\n";
    }
    if (!recordText.empty()) {
      // Verbatim text and bare line ends are not counted, so a store that holds nothing else
      // counts as empty and Export drops its file.
      if (kind != 0x2220 && recordText.find_first_not_of("\r\n") != std::string::npos) ++recordsWritten;
      // Must come before NoteIncludes, which looks for "scenery/" with a forward slash.
      SlashesForward(recordText);
      NoteIncludes(recordText);
      if (!sink.Put(recordText)) return false;
    }
  }
  return true;
}

// Applies the filters, works out what the three writers share (name, gauge, speed, chainage and
// trailing statements) and then chooses one of them by shape.
void SceneryExporter::WritePathSegment(VsfRecord* r) {
  const bool track = r->Group() == 4;
  if (options.groupOnly && store::RecordMark(r) != 2) return;
  if (!(trackLayerMask_ >> (r->Layer() & 15) & 1)) return;
  // Holds the first segment written, but gives way once to the first track if that first one was a
  // road or river.
  if (!cameraSegment || (track && cameraSegment->Group() != 4)) cameraSegment = r;

  VsfRecord* second = r->count >= 2 ? store::SecondSlot(r) : nullptr;
  const bool isSwitch = store::IsTrackSwitch(r);

  velocity_ = -1;
  if (track) {
    if (isSwitch) {
      if (second && second->I32At(116) != 0) velocity_ = CurveSpeed(second->I32At(116));
    } else if (store::IsCurveKind(r) && options.curveLimits) {
      velocity_ = r->offset != 0 ? CurveSpeed(r->offset) : 9;
    }
    int limit = store::ReadCompactLimit(r);
    // The lower limit wins: a curve good for 70 with a stored limit of 60 is written with 60. A
    // negative value on either side means no limit, and if both are negative no velocity line
    // appears.
    if (limit >= 0 && (velocity_ < 0 || limit < velocity_)) velocity_ = limit;
  }

  objectName = OneWordName(store::GetObjectName(r)).Text();
  // A track without a width of its own runs on its layer's gauge (the store keeps none).
  gauge_ = (track && r->width1 == 0 ? store::GaugeOfLayer(r->Layer()) : r->width1.Get()) / 1000.0;

  if (options.cellCodes && objectName != "none" && !objectName.empty()) {
    // Taken as signed so that letters above 0x7F, such as Polish ones, become negative and fall
    // outside "B" to "Y". Names that begin with one of those capitals or with "*" keep their form;
    // others may get the cell prefix.
    signed char first = static_cast<signed char>(objectName[0]);
    if (!(first >= 'B' && first <= 'Y') && first != '*') {
      if (track) {
        if (objectName.find('_') == std::string::npos) objectName = cellPrefix + objectName;
      } else if (objectName.compare(0, 4, cellPrefix) != 0) {
        objectName = cellPrefix + objectName;
      }
    }
  }
  if (TextureLink(r) == 0) filled_[r].texture = defaultTexture_;

  event96_ = event100_ = nullptr;
  if (options.signs) {
    event96_ = r->word96 ? store::RecordById(r->word96) : nullptr;
    event100_ = r->word100 ? store::RecordById(r->word100) : nullptr;
  }
  // A value of 12345 gives "12.345 ", or "12 " when rounding is on.
  km_ = FormatFloat(options.roundChainage ? "0 " : "0.### ", r->value / 1000.0);

  // Each part begins with its own line break, so tails_ can follow the radius directly and may be
  // empty. Note the crossing: event1 belongs to word100 and event2 to word96.
  tails_ = EventLinkText(event100_, "\r\nevent1 ", r->word100);
  tails_ += EventLinkText(event96_, "\r\nevent2 ", r->word96);
  tails_ += EventAllLinkText(event100_, "\r\neventall1 ", r->word100);
  tails_ += EventAllLinkText(event96_, "\r\neventall2 ", r->word96);
  VsfRecord* isolated = r->word80 ? store::RecordById(r->word80) : nullptr;
  // The link counts only if the record's kind fits the layer of this segment: layer 0x41 needs
  // kind 0x2F41.
  if (isolated && isolated->kind == 0x2F00 + r->Layer())
    tails_ += "\r\nisolated " + OneWordName(store::GetObjectName(isolated)).Text();
  if (velocity_ >= 0) tails_ += "\r\nvelocity " + std::to_string(velocity_);

  // Layers below 0x50 are tracks and are lowered; roads and rivers keep their heights. WriteTrack
  // also reads a non-zero offset as the sign of a track.
  const int32_t heightOffset = r->Layer() < 0x50 ? kTrackHeightOffset : 0;
  if (isSwitch) {
    if (second) WriteSwitch(r, second, heightOffset);
  } else if (!track && r->count == 2) {
    if (second) WriteCrossing(r, second);
  } else if (track || r->count == 1) {
    WriteTrack(r, heightOffset);
  }
}

std::string SceneryExporter::BedNumbers(VsfRecord* r, VsfRecord* bed, const char* none) {
  if (!bed) return none;
  // For a track this is the shoulder on one side: a bed of 4035 on a gauge of 1.435 leaves 2600,
  // so 1300, written as 1.3. For other groups it is the stored width as it stands.
  double width = r->Group() == 4 ? (bed->I16At(32) - 1000.0 * gauge_) / 2.0 : double(bed->I16At(32));
  // The difference of two draws below b lies between -(b - 1) and b - 1 and is centred on 0. The
  // draws are made in statements of their own, because the order in which the operands of "+" are
  // evaluated is not fixed and repeatable output needs a fixed one.
  int j1 = Jitter(bed->U16At(40)), j2 = Jitter(bed->U16At(40));
  int j3 = Jitter(bed->U16At(42)), j4 = Jitter(bed->U16At(42));
  return FormatFloat("0.### ", bed->I16At(30) / 1000.0) + FormatFloat("0.#### ", (width + j1 - j2) / 1000.0) +
         FormatFloat("0.###", (bed->U16At(36) + j3 - j4) / 1000.0);
}

// Texture-record fields with their defaults, shared by switches, tracks and crossings.
namespace {
// The defaults describe a segment without a texture record, which counts as invisible. The
// defaults of sound and damage differ between the callers, so ReadTexture must set them.
struct TextureValues {
  double friction = 0.15, sound, quality = 20, damage, length = 4;
  const char* environment = "flat";
  bool invisible = true;
};
TextureValues ReadTexture(const VsfRecord* t, double sound, double damage) {
  TextureValues v;
  v.sound = sound;
  v.damage = damage;
  if (!t) return v;
  v.friction = t->U16At(34) / 1000.0;
  v.sound = t->I32At(24) / 1000.0;
  v.quality = t->U16At(28);
  v.damage = t->U16At(30);
  v.length = t->I32At(20) / 1000.0;
  // One word holds both values: bit 0 is invisible, the next three bits choose the environment.
  // The value 6 is a visible tunnel, 7 an invisible one.
  v.environment = kEnvironments[(t->U16At(32) >> 1) & 7];
  v.invisible = t->U16At(32) & 1;
  return v;
}
std::string TextureHeader(const TextureValues& v, double gauge) {
  static constexpr plat::FloatPattern kThousandths{"0.### "}, kHundredths{"0.## "};
  std::string t;
  plat::AppendFloat(t, kThousandths, gauge);
  plat::AppendFloat(t, kHundredths, v.friction);
  plat::AppendFloat(t, kThousandths, v.sound);
  plat::AppendFloat(t, kHundredths, v.quality);
  plat::AppendFloat(t, kHundredths, v.damage);
  t += v.environment;
  return t;
}
}  // namespace

void SceneryExporter::WriteSwitch(VsfRecord* r, VsfRecord* second, int32_t heightOffset) {
  // Must run before the textures are looked up, as it supplies the links they are found by.
  FillBranchLinks(r, second);
  objectName = objectName.substr(0, objectName.find('/'));
  if (objectName.empty()) objectName = "none";

  VsfRecord* textureA = LinkedInLayer(TextureLink(r), 0x20);
  VsfRecord* textureB = LinkedInLayer(TextureLink(second), 0x20);

  // A switch steeper than a quarter of its length is written flat at the height of end 1 (the
  // store keeps its heights).
  int64_t rise = int64_t(r->End1().z) - int64_t(r->End2().z);
  // Reset for each switch, or the flat height of an earlier one would be used here.
  switchFlatZ_.reset();
  if (std::llabs(rise) > int64_t(r->length >> 2)) switchFlatZ_ = r->End1().z.Get();

  TextureValues tex = ReadTexture(textureA, 25, 20);
  std::string& t = recordText;
  const std::string nodeName = TrackNodeWord(r);
  // Keeps the word as written, suffix included, which may differ from the stored name.
  trackWords_[r] = nodeName;
  t += "node -1 0 " + nodeName + " track switch " + km_ + TextureHeader(tex, gauge_);
  if (!options.allVisible && (!textureA || tex.invisible)) {
    t += " novis\r\n";
  } else {
    t += " vis\r\n" + NameOr(textureA, "none") + " " + FormatFloat("0.### ", tex.length) +
         NameOr(textureB, "none") + " 0 0 0\r\n";
  }

  VsfRecord* branches[2] = {r, second};
  double radii[2] = {second->I32At(116) / 8192.0, second->I32At(72) / 8192.0};
  char last = objectName.empty() ? 0 : objectName.back();
  // For this type with a name ending in "b" or "d" the second slot's branch is written first, with
  // its own radius, and the other one follows with radius 0.
  if (second->I32At(108) == -8800 && (last == 'b' || last == 'd')) {
    std::swap(branches[0], branches[1]);
    radii[0] = radii[1];
    radii[1] = 0;
  }
  for (int b = 0; b < 2; ++b) {
    VsfRecord* s = branches[b];
    const StorePoint end1 = SwitchPoint(s->End1()), end2 = SwitchPoint(s->End2());
    t += PointText(end1, heightOffset) + " " + FormatFloat("0.###", s->end1Byte / 10.0) + "\r\n";
    bool plain = store::IsPlainStraight(s);
    t += (plain ? std::string("0 0 0") : OffsetText(SwitchPoint(s->Control1()), end1)) + "\r\n";
    t += (plain ? std::string("0 0 0") : OffsetText(SwitchPoint(s->Control2()), end2)) + "\r\n";
    t += PointText(end2, heightOffset) + " " + FormatFloat("0.###", s->end2Byte / 10.0) + "\r\n";
    t += FormatFloat("0.###", (s->kind & 7) == 1 ? 0.0 : radii[b]);
    // No line break after the second radius, because tails_ or the endtrack line brings its own.
    if (b == 0) t += "\r\n";
  }
  t += tails_ + "\r\nendtrack\r\n";
  WriteSwitchIncludes(r, second, heightOffset);
  t += "\r\n";
}

// Adds up to two includes after the node: the bed, and the drive at end 1. Both are chosen by the
// switch's length code, unless templates linked from the second slot override them. It runs after
// the heights have been settled in switchFlatZ_, so a flattened switch gets slope 0.
void SceneryExporter::WriteSwitchIncludes(VsfRecord* r, VsfRecord* second, int32_t heightOffset) {
  const std::string side = (second->kind & 1) ? "r" : "l";
  const StorePoint e1 = SwitchPoint(r->End1()), e2 = SwitchPoint(r->End2());
  double px = e1.x, py = e1.y, pz = double(e1.z) + heightOffset;
  const double h = Heading(e1, e2);
  const double s = std::atan2(double(e1.z) - double(e2.z), double(r->length));
  const double roll1 = r->end1Byte / 10.0;

  int32_t typeCode = second->I32At(108);
  // A top byte of 0xFF marks a small negative number whose opposite is the length in millimetres:
  // -27138 gives 27138 and n = 271. Otherwise the length is measured: 272220 units are 33229.98
  // mm, rounded to 33230, so n = 332. Dividing by 100 puts nearly equal lengths into one case, and
  // neighbouring cases catch those just below a hundred.
  int64_t code = (uint32_t(typeCode) >> 24) == 0xFF ? -int64_t(typeCode)
                                                    : store::RoundToInt(r->length * 1000.0 / 8192.0);
  int64_t n = code / 100;

  std::string bedName, drive = side;
  // Moves the bed's origin backwards along the heading by d metres and changes its height by the
  // share k of the rise between the ends. For case 415 heading north, py falls by 2.142 * 8192 =
  // 17547.26 before truncation.
  auto shiftBack = [&](double d, double k) {
    px = std::trunc(px - std::sin(h) * d * 8192.0);
    py = std::trunc(py - std::cos(h) * d * 8192.0);
    pz = std::trunc(pz - (double(e2.z) - double(e1.z)) * k);
  };
  switch (n) {
    case 648:
      bedName = side + "64818", shiftBack(3.321, 3321.0 / 64818);
      break;
    case 415:
      bedName = side + "41594", shiftBack(2.142, 2142.0 / 41594);
      break;
    case 331:
    case 332:
      bedName = side + "33230";
      break;
    case 317:
      bedName = side + "33230", shiftBack(1.484, 1484.0 / 33230);
      break;
    case 271:
      bedName = side + "27138";
      break;
    case 258:
      bedName = side + "27138", shiftBack(1.248, 1248.0 / 27138);
      break;
    case 110:
    case 111:
      bedName = side + "11000";
      break;
    case 87:
    case 88:
      // The "a" is removed only now, after the node has been written with it, so the includes
      // carry the shorter name. Without an "a" both names are empty, and nothing is included
      // unless a bed template supplies them.
      if (!objectName.empty() && objectName.back() == 'a') {
        bedName = "x33230";
        objectName.pop_back();
        drive = "x";
      } else {
        drive.clear();
      }
      break;
    case 69:
    case 70:
    case 80:
    case 92:
      bedName = side + "27138";
      break;
    case 50:
      bedName = side + "5000";
      break;
    default:
      break;
  }
  VsfRecord* bedTemplate = second->word96 ? store::RecordById(second->word96) : nullptr;
  if (bedName.size() < 2 && bedTemplate)
    bedName = drive = OneWordName(store::GetObjectName(bedTemplate)).Text();

  // A template's text after "="; "none" counts as no text.
  auto templateText = [](VsfRecord* rec) {
    std::string text = store::TextAfterEquals(rec);
    return text == "none" ? std::string() : text;
  };
  // The first "*D" and "*N" of a template are the caller's: the slope and the object's name.
  auto fillTemplate = [&](std::string text, double slopeDegrees) {
    auto replaceFirst = [&](const char* key, const std::string& value) {
      size_t at = text.find(key);
      if (at != std::string::npos) text.replace(at, 2, value);
    };
    replaceFirst("*D", FormatFloat("0.#####", slopeDegrees));
    replaceFirst("*N", objectName);
    return "include " + text + " end\r\n";
  };

  std::string& t = recordText;
  if (bedName.size() > 2) {
    VsfRecord* bed1 = LinkedInLayer(BedLink(r), 0x21);
    VsfRecord* bed2 = LinkedInLayer(BedLink(second), 0x21);
    bool standard = true;
    // Three ways lead to a bed: a template with "*" is expanded and replaces the standard include,
    // one without "*" only names the file, and with no template the name is built, for example
    // "6-9-9/r33230.inc".
    if (bedTemplate && bedTemplate->Layer() == 0x23) {
      std::string text = templateText(bedTemplate);
      if (text.find('*') != std::string::npos) {
        if (options.switchBeds)
          t += ExpandIncludeTemplate(fillTemplate(text, s * kRadToDeg), NameOr(bed1, "none"), -px, pz, py,
                                     -h * kRadToDeg, s * kRadToDeg, roll1);
        standard = false;
      } else {
        bedName = OneWordName(text).Text();
      }
    } else if (!bedTemplate) {
      bedName = "6-9-9/" + bedName + ".inc";
    }
    if (standard && options.switchBeds && bedName.size() > 2) {
      t += "include " + bedName + " " + objectName + " " + ScenePoint(px, py, pz) + " " + HeadingText(h) +
           NameOr(bed1, "6-9-9/noil1") + " " + FormatFloat("0.##### ", s * kRadToDeg) +
           NameOr(bed2, "6-9-9/noil1") + " end\r\n";
    }
  }

  if (drive.empty()) return;
  const StorePoint c1 = SwitchPoint(r->Control1());
  double planar = std::hypot(double(e1.x) - double(c1.x), double(e1.y) - double(c1.y));
  // The slope of the drive is taken between end 1 and its control point, so it follows the track
  // at the blades; the bed uses the slope of the whole switch.
  double s2 = std::atan2(double(e1.z) - double(c1.z), planar) * kRadToDeg;
  VsfRecord* driveTemplate = second->word100 ? store::RecordById(second->word100) : nullptr;
  if (driveTemplate && driveTemplate->Layer() == 0x24) {
    std::string text = templateText(driveTemplate);
    if (text.find('*') != std::string::npos) {
      t += ExpandIncludeTemplate(fillTemplate(text, s2), objectName, -double(e1.x),
                                 double(e1.z) + heightOffset, double(e1.y), -h * kRadToDeg, s2, roll1);
      // Emptied so that neither of the standard includes below is written as well.
      drive.clear();
    } else {
      drive = OneWordName(text).Text();
    }
  } else if (drive != "x") {
    drive = "varnolet/" + drive + "wzm.inc";
  }
  if (drive == "x") {
    t += "include varnolet/xwz5678_r.inc " + objectName + " " + ScenePoint(px, py, pz) + " " +
         FormatFloat("0.#####", std::fmod(360.0 - h * kRadToDeg, 360.0)) + " wzk.t3d " +
         FormatFloat("0.#####", s2) + " end\r\n";
  } else if (drive.size() > 2) {
    t += "include " + drive + " " + objectName + " " + PointText(e1, heightOffset) + " " + HeadingText(h) +
         "none " + FormatFloat("0.#####", s2) + " end\r\n";
  }
}

void SceneryExporter::WriteTrack(VsfRecord* r, int32_t heightOffset) {
  VsfRecord* texture = LinkedInLayer(TextureLink(r), 0x20);
  // The default bed is given only to segments longer than 65536 units, which is 8 m. This must
  // happen before the bed is looked up on the next line.
  if (BedLink(r) < 128 && r->length > 65536) filled_[r].bed = defaultBed_;
  VsfRecord* bed = options.trackBeds ? LinkedInLayer(BedLink(r), 0x21) : nullptr;
  if (r->length == 0) return;

  const int vr = store::DecodeDecadeSize(r->radiusCode);
  // Rolls are stored in tenths of a degree. A curve with a parameter record replaces them by the
  // angle of its cant over its base: 100 over 1500 gives asin(0.0667), about 3.82 degrees,
  // negative for a positive arc. A roll of 0 stays 0, and a base of 0 or 0xFFFF keeps the stored
  // rolls.
  double roll1 = r->end1Byte / 10.0, roll2 = r->end2Byte / 10.0;
  if (r->kind & 0x02) {
    VsfRecord* params = r->baseLink ? store::RecordById(r->baseLink) : nullptr;
    if (params && store::IsCurveParams(params)) {
      uint16_t base = params->U16At(116);
      if (base != 0 && base != 0xFFFF) {
        double sign = store::ArcOfSegment(r) > 0 ? -1.0 : 1.0;
        if (roll1 != 0) roll1 = CantAngle(sign * params->Bytes()[112] / base);
        if (roll2 != 0) roll2 = CantAngle(sign * params->Bytes()[113] / base);
      }
    }
  }
  // A straight segment has no curve radius and carries its vertical radius in this place; the sign
  // bit below can therefore affect only curves.
  double radius = (r->kind & 7) == 1 ? double(vr) : r->offset / 8192.0;
  if (r->kind & 0x04) radius = -radius;

  const int group = r->Group();
  TextureValues tex = ReadTexture(texture, -1, 0);
  std::string& t = recordText;
  const std::string nodeName = TrackNodeWord(r);
  trackWords_[r] = nodeName;
  t += "node -1 0 ";
  t += nodeName;
  t += group == 4 ? " track normal " : group == 5 ? " track road " : " track river ";
  t += km_;
  t += TextureHeader(tex, gauge_);
  if (!options.allVisible && (!texture || tex.invisible)) {
    t += " novis\r\n";
  } else {
    t += " vis\r\n" + NameOr(texture, "none") + " " + FormatFloat("0.### ", tex.length) +
         NameOr(bed, "none") + " " + BedNumbers(r, bed, "0.6 0.9 0.9") + "\r\n";
  }
  AppendPoint(t, r->End1(), heightOffset);
  t += ' ';
  plat::AppendFloat(t, kLastCoordinate, roll1);
  t += "\r\n";
  // Zero offsets are enough only for a straight without a vertical radius; with one, the control
  // points carry the bend in height and must be written.
  if ((r->kind & 0x27) == 1 && vr == 0) {
    t += "0 0 0\r\n0 0 0\r\n";
  } else {
    AppendOffset(t, r->Control1(), r->End1());
    t += "\r\n";
    AppendOffset(t, r->Control2(), r->End2());
    t += "\r\n";
  }
  AppendPoint(t, r->End2(), heightOffset);
  t += ' ';
  plat::AppendFloat(t, kLastCoordinate, roll2);
  t += "\r\n";
  static constexpr plat::FloatPattern kRadius{"0.###"};
  plat::AppendFloat(t, kRadius, radius);
  t += tails_;
  if (vr != 0) t += "\r\nvradius " + FormatFloat("0.###", vr);
  t += "\r\nendtrack\r\n\r\n";

  if (heightOffset != 0 && options.bufferStops && r->end2Link == 0) {
    const store::StorePoint& e2 = r->End2();
    const store::StorePoint& c2 = r->Control2();
    // This is the heading from the control point to the free end with its sign reversed, as the
    // scenery turns the other way: a track that ends eastwards gives -90. Only end 2 is looked at.
    double angle = std::atan2(double(c2.x) - double(e2.x), double(e2.y) - double(c2.y)) * kRadToDeg;
    t += "include koziolbeton.inc none " + PointText(e2, heightOffset) + " " + FormatFloat("0.###", angle) +
         " none end\r\n";
  }
  if (group == 5) WritePlatformCaps(r, texture, bed);

  // Remembers the first straight of layer 0x40 longer than 247560 units, about 30.2 m, under the
  // word it was written with.
  if (startTrackName.empty() && store::IsStraightSegment(r) && (r->kind & 0xFF00) == 0x4000 &&
      r->length > 247560)
    startTrackName = nodeName;
}

// Closes the open ends of a raised road by laying a short road across each. A bed with a non-zero
// field at 36 gets none.
void SceneryExporter::WritePlatformCaps(VsfRecord* r, VsfRecord* texture, VsfRecord* bed) {
  if (!bed) return;
  std::string name = NameOr(bed, "none");
  if (name == "none" || bed->U16At(36) != 0) return;
  int64_t rise = std::llabs(int64_t(r->End2().z) - int64_t(r->End1().z));
  // The bed's height is in millimetres, 8.192 units each: 550 gives 4505.6 units. If the ends
  // differ in height by that much or more, no caps are written.
  if (bed->I16At(30) * 8.192 <= double(rise)) return;
  if (name == "PlatePlatform3_side") name = "PlatePlatform2_side";
  if (!options.platformCaps) return;
  TextureValues tex = ReadTexture(texture, -1, 0);
  for (int end = 0; end < 2; ++end) {
    uint32_t link = end == 0 ? r->end1Link : r->end2Link;
    int8_t roll = end == 0 ? r->end1Byte : r->end2Byte;
    // An end joined to another segment, or one with a roll, gets no cap.
    if (link != 0 || roll != 0) continue;
    const store::StorePoint& p = end == 0 ? r->End1() : r->End2();
    // The point that gives the direction at the end: the opposite end on a straight, the nearer
    // control point on a curve, where the chord would point the wrong way.
    const store::StorePoint& from = store::IsStraightSegment(r) ? (end == 0 ? r->End2() : r->End1())
                                                                : (end == 0 ? r->Control1() : r->Control2());
    double dx = double(p.x) - double(from.x), dy = double(p.y) - double(from.y);
    double length = std::hypot(dx, dy);
    // Vectors of up to 0.1 m are not scaled, which also keeps a zero length out of the division.
    if (length > 819.2) {
      double want = (bed->I16At(32) / 1000.0 + gauge_ / 2.0) * 8192.0;
      dx = dx / length * want;
      dy = dy / length * want;
    }
    // The two points lie to the right and left of the end, found by turning the direction by 90
    // degrees: for one pointing north with dy = 49152, `a` is 6 m east and `b` 6 m west. Both take
    // the height of the end.
    store::StorePoint a = store::MakePoint(store::RoundToInt(p.x + dy), store::RoundToInt(p.y - dx), p.z);
    store::StorePoint b = store::MakePoint(store::RoundToInt(p.x - dy), store::RoundToInt(p.y + dx), p.z);
    recordText += "node -1 0 none track road 0 0 0 0 0 0 flat vis\r\nnone " +
                  FormatFloat("0.### ", tex.length) + name + " " +
                  FormatFloat("0.### ", bed->I16At(30) / 1000.0) + "0 0\r\n" + PointText(a, 0) +
                  " 0\r\n0 0 0\r\n0 0 0\r\n" + PointText(b, 0) + " 0\r\n0\r\nendtrack\r\n\r\n";
  }
}

// Reached only for roads and rivers of two slots, so heights are written without an offset.
// Texture and bed come from the first slot and serve both branches.
void SceneryExporter::WriteCrossing(VsfRecord* r, VsfRecord* second) {
  FillBranchLinks(r, second);
  VsfRecord* texture = LinkedInLayer(TextureLink(r), 0x20);
  VsfRecord* bed = LinkedInLayer(BedLink(r), 0x21);

  TextureValues tex = ReadTexture(texture, -1, 20);
  std::string& t = recordText;
  const std::string nodeName = TrackNodeWord(r);
  trackWords_[r] = nodeName;
  t += "node -1 0 " + nodeName + " track cross " + FormatFloat("0.### ", r->value / 1000.0) +
       TextureHeader(tex, gauge_);
  if (!options.allVisible && (!texture || tex.invisible)) {
    t += " novis\r\n";
  } else {
    t += " vis\r\n" + NameOr(texture, "none") + " " + FormatFloat("0.### ", tex.length) +
         NameOr(bed, "none") + " " + BedNumbers(r, bed, "0.2 0.2 0.5") + "\r\n";
  }
  VsfRecord* pair[2] = {r, second};
  for (int k = 0; k < 2; ++k) {
    VsfRecord* s = pair[k];
    t += PointText(s->End1(), 0) + " " + FormatFloat("0.###", s->end1Byte / 10.0) + "\r\n";
    t += OffsetText(s->Control1(), s->End1()) + "\r\n";
    t += OffsetText(s->Control2(), s->End2()) + "\r\n";
    t += PointText(s->End2(), 0) + " " + FormatFloat("0.###", s->end2Byte / 10.0) + "\r\n";
    double radius = (r->kind & 7) == 1 ? 0.0 : (k == 0 ? r->offset : second->offset) / 8192.0;
    t += FormatFloat("0.###", radius);
    if (k == 0) t += "\r\n";
  }
  t += "\r\nendtrack\r\n\r\n";
}

}  // namespace convert
