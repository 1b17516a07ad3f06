/*
 * Lists the records that describe poles, finds the picture for a listed text and makes new pole
 * records. A list entry holds an ID instead of a pointer, and PoleFileRecord checks the kind again
 * when it turns that ID back into a record. AddPole applies its sources in turn, first the file,
 * then the line, then the handed pole, so a later source overwrites what an earlier one set.
 */
#include "editor/Poleadd.h"

#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {
bool IsPoleFile(const VsfRecord* r) { return r && (r->kind & 0xFFF0) == 0x2080; }
}  // namespace

std::vector<PoleFileLine> PoleFiles() {
  std::vector<PoleFileLine> out;
  if (!store::CurrentStore) return out;
  const int n = store::CurrentStore->SlotCount();
  for (int i = 1; i < n; ++i) {
    VsfRecord* r = store::CurrentStore->SlotAt(i);
    if (!IsPoleFile(r)) continue;
    const std::string text = store::GetObjectText(r);
    const size_t dot = text.rfind('.');
    // A record's ID is its slot number times 128, so slot 3 gives 384. A text without a dot gives
    // an empty entry that still carries its ID.
    out.push_back({dot == std::string::npos ? std::string() : text.substr(0, dot), uint32_t(i) * 128u});
  }
  return out;
}

std::optional<std::filesystem::path> PolePreviewFile(const std::string& line) {
  std::string name = "mini\\" + line + ".jpg";
  for (char& c : name)
    if (c == '/') c = '\\';
  std::optional<std::filesystem::path> file = plat::Root().Resolve(name);
  if (!file || !plat::Root().Exists(name)) return std::nullopt;
  return file;
}

VsfRecord* PoleFileRecord(uint32_t id) {
  VsfRecord* r = id ? store::RecordById(id) : nullptr;
  return IsPoleFile(r) ? r : nullptr;
}

VsfRecord* AddPole(VsfRecord* file, int holders, VsfRecord* line, VsfRecord* handed,
                   std::vector<store::LinkLeft>* left) {
  if (!store::CurrentStore) return nullptr;
  // The low byte of the file's kind becomes the high byte of the pole's: 0x2083 gives 0x8300.
  const uint16_t kind = file ? uint16_t((file->kind & 0xFF) << 8) : 0x8000;
  VsfRecord* pole = store::CreateRecord(kind, holders >= 2 ? 2 : 1, false);
  if (!pole) return nullptr;
  pole->word84 = file ? store::IdOfRecord(file) : 0;
  if (store::HasCurveGeometry(line)) {
    pole->points[1] = line->points[1];
    pole->nameLink = store::IdOfRecord(line);
    pole->value = 1;
    pole->SetU16At(80, 2700);  // 2.7 m right of the line
    pole->SetU16At(82, 5250);  // 5.25 m up
    pole->kind |= 0xC0;
    store::ReshapeObject(pole, 0);
  }
  if (handed && handed != pole && store::LinksMatch(handed, pole)) {
    VsfRecord* before = store::NeighbourAtStart(handed);
    // The position is extrapolated from two poles: x of 1000 and then 1500 gives 2000. Unsigned
    // arithmetic wraps where signed arithmetic would overflow. z is not touched here.
    if (before && store::LinksMatch(before, handed)) {
      // The row goes on at the spacing of its last two poles.
      pole->points[1].x =
          int32_t(2u * uint32_t(handed->points[1].x.Get()) - uint32_t(before->points[1].x.Get()));
      pole->points[1].y =
          int32_t(2u * uint32_t(handed->points[1].y.Get()) - uint32_t(before->points[1].y.Get()));
      pole->kind |= 0xC0;
      // These two words come from the pole two places back, so a row that alternates two files
      // keeps alternating. The file set above is replaced, while the kind still follows `file`.
      pole->word84 = store::CopiedWord(before, 84, left);
      pole->word88 = store::CopiedWord(before, 88, left);
    }
    pole->kind |= 0xC0;
    pole->value = handed->value.Get();
    pole->nameLink = store::CopiedWord(handed, 4, left);
    pole->word80 = store::CopiedWord(handed, 80, left);
    // Only a free end is joined, and both records get their link together. A pole that already has
    // a successor keeps it.
    if (handed->end2Link == 0) {
      pole->end1Link = store::IdOfRecord(handed) | 1;
      handed->end2Link = store::IdOfRecord(pole);
    }
  }
  store::RepaintNeeded = true;
  return pole;
}

}  // namespace editor
