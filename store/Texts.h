#pragma once
// The texts of records: names in name records, curve texts of lines and objects, plate codes of
// poles, derived labels, and the log of renamed objects. Windows-1250; all on CurrentStore.
#include <string>
#include <string_view>

#include "store/Binclass.h"

namespace store {

// Writes a text into a name record (group 2) or a record of layer 0x01: at most 67 characters
// for kind 0x2000, 75 for others; the rest of the text area is zeroed.
void SetRecordText(VsfRecord* r, std::string_view text);
std::string ReadNameText(const VsfRecord* r);

std::string GetObjectText(VsfRecord* r);
std::string GetObjectTextWithKind(VsfRecord* r, int layerOrKind);
std::string GetObjectName(VsfRecord* r);
// GetObjectName for a message that names a record: the record is only read (a stale text link,
// which GetObjectName drops, stays), so that a record named as left as it was is left so.
std::string GetObjectNameAsIs(VsfRecord* r);
std::string TextAfterEquals(VsfRecord* r);
std::string DescribeObject(VsfRecord* r);
// Sets the text where the record's kind keeps it. Renames of lines, signals, vehicles and point
// objects are appended to "renamed.txt"; false when that log could not be written.
bool SetObjectText(VsfRecord* r, std::string_view text);
// As SetObjectText, for a caller that has read the record's object text already (`oldText`, as
// GetObjectText gives it; it may lie in the record's own bytes): a pass renaming a whole store
// then reads no record's text twice.
bool SetObjectTextFrom(VsfRecord* r, std::string_view oldText, std::string_view text);
// While a hold lives, SetObjectText logs no rename: a text typed key by key would leave a line
// for every key. The record's first earlier text and its latest text are kept instead, and
// FlushHeldRenames logs each held record once, when the edit ends (nothing when the name came
// back to where it started). Held renames keep their texts, so a store replaced meanwhile does
// not matter.
class RenameLogHold {
 public:
  RenameLogHold();
  ~RenameLogHold();
  RenameLogHold(const RenameLogHold&) = delete;
  RenameLogHold& operator=(const RenameLogHold&) = delete;
};
// False when the log could not be written; the held renames are dropped either way.
bool FlushHeldRenames();
// Forgets the held renames without logging them: the operation that made them was undone.
void DropHeldRenames();
std::string GetCurveText(VsfRecord* r);
// The curve text as GetCurveText gives it, without a copy where the record keeps it in its own
// bytes (or keeps none: "none"), made in `room` where it is a character and a number; false
// where it has to be made otherwise (GetCurveText then). The view holds until the record's text
// changes (or the room is used again).
struct CurveTextRoom {
  char bytes[16];
};
bool CurveTextInPlace(const VsfRecord* r, std::string_view& text, CurveTextRoom* room = nullptr);
void SetCurveText(VsfRecord* r, std::string_view text);
void SetPlateText(VsfRecord* r, std::string_view text);
std::string GetPlateText(const VsfRecord* r);
std::string GetPlateKilometreText(VsfRecord* r);
std::string OtherLinkedObjectText(VsfRecord* r);
// Removes the first texture extension from every name record's name; the number changed.
int StripTextureExtensions();

// The compact name code of a text, or 0 when the text cannot be kept in one exactly.
uint32_t CompactNameCode(std::string_view text);
std::string CompactNameText(uint32_t code);

}  // namespace store
