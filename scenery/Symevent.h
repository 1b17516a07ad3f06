#pragma once
// Event statements: "event NAME KIND DELAY TARGET parameters endevent". The factory reads the
// head and creates the class of the kind; the class's schema reads the rest ("multiple" has its
// own reader). Sixteen kind words map onto fifteen classes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Symstatements.h"

class SymEvent : public SymItem {
 public:
  enum Kind : uint8_t {
    Lights = 141,
    Animation,
    TrackVel,
    UpdateValues,
    GetValues,
    PutValues,
    Multiple,
    Switch,
    Sound,
    WhoIs,
    AddValues,
    CopyValues,
    LogValues,
    Voltage,
    Friction,
    Visible,
  };

  explicit SymEvent(SymPack* owner) : SymItem(owner) {}
  ~SymEvent() override;

  // The event's name and the name of what it acts on (a cell, a track, a model, "none").
  std::string_view EventName() const { return Word(kNameShift); }
  std::string_view Target() const { return Word(kTargetShift); }
  // Sets the name alone (Rename also marks the event changed).
  void SetEventName(std::string_view word) { SetWords(word, Target()); }
  void SetTarget(std::string_view word) { SetWords(EventName(), word); }

 private:
  // Both words, as one value. Words read by the plain tokeniser stand in the source as read, so
  // only where is kept: bit 0 set, then for the name (from bit 8) and for the target (from bit
  // 32) 16 bits of offset from the span's start and 8 bits of length. Other words (those of an
  // include that puts its parameters in place, those a tool set) are kept in a block of their
  // own: both lengths (32 bits each), then the name's bytes and the target's; 0 for two empty
  // words without a block.
  uint64_t words_ = 0;
  static constexpr unsigned kNameShift = 8, kTargetShift = 32;
  std::string_view Word(unsigned shift) const;
  void SetWords(std::string_view name, std::string_view target);
  // Keeps the words as positions when both stand in the source's text (`begin`, the span's
  // start, to `end`); false (nothing changed) when either does not.
  bool KeepWordsAsRead(std::string_view name, std::string_view target, SymPos begin, SymPos end);
  void FreeWords();
  friend SymItem* CreateEventByKind(SymPack& owner, SymBuffer& buffer, SymPos& pos, bool inComment);

 public:
  // Last, so that a small first field of a kind's class takes the padding after them.
  uint8_t kind = 0;

 protected:
  // A byte a kind's class may keep something small in: it stands where the kind's byte leaves
  // room before the delay.
  uint8_t kindByte_ = 0;

 public:
  int16_t delay = 0;

  uint8_t TypeId() const override { return symtype::Event; }
  // Final, so that the view below always answers the same name.
  std::string Name() const final { return std::string(EventName()); }
  bool NameInPlace(std::string_view& name) const final {
    name = EventName();
    return true;
  }
  void WriteTo(SymStream& out) const override;
  virtual void Rename(std::string_view newName);
  // The kind word ("lights" ...), "ERROR" for a code outside the list.
  std::string_view KindWord() const;
  // The head as written for a changed event: "event NAME KIND DELAY TARGET ".
  std::string HeadText() const;
};

// Reads the head after the word "event" and creates the event of its kind, or an error item with
// code 'E' positioned at the kind word for an unknown kind.
SymItem* CreateEventByKind(SymPack& owner, SymBuffer& buffer, SymPos& pos, bool inComment);

// "lights": digits 0..3, two bits each, the first digit in the highest bits.
class SymLights : public SymEvent {
 public:
  explicit SymLights(SymPack* owner) : SymEvent(owner) {}
  uint32_t lights = 0;
  // Sets the value and the digits that write it (count digits, at most 16).
  void SetLights(uint32_t value, int count);
  // The digits the event is written with: as many as were read (also beyond the 16 that fit in
  // `lights`, which an event keeps as read until a tool changes the value), those of `lights`
  // (with as many leading zeros as were read) up to 16.
  int DigitCount() const;
  uint8_t Digit(int i) const;
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;

 private:
  // Up to 16 digits are those of `lights`, and only their count is kept (in kindByte_); an event
  // with more of them (a damaged or odd text) keeps them all in its extra block, kindByte_ then
  // being kManyDigits.
  static constexpr uint8_t kPackedDigits = 16, kManyDigits = 255;
  void AddDigit(uint8_t d);
  uint32_t DigitsValue() const;
  // How many digits the value is written with.
  int ValueDigitCount() const;
};

class SymAnimation : public SymEvent {
 public:
  explicit SymAnimation(SymPack* owner) : SymEvent(owner) {}
  uint8_t mode = 0;  // 0 unset, 1 rotate, 2 translate
  SymString submodel;
  SymNumberPoint vector;
  SymNumber speed;
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymTrackVel : public SymEvent {
 public:
  explicit SymTrackVel(SymPack* owner) : SymEvent(owner) {}
  SymNumber velocity;
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

// "updatevalues" and the same shape for "addvalues".
class SymUpdateValues : public SymEvent {
 public:
  explicit SymUpdateValues(SymPack* owner) : SymEvent(owner) {}
  // A "condition memcompare" part was read and is written; so is a condition value a tool set.
  // Kept in the kind's byte, so that the value stands right after the event's fields.
  bool HasCondition() const { return kindByte_ != 0; }
  void SetHasCondition(bool has) { kindByte_ = has; }
  SymMemory value;
  // The value of the condition part; few events have one, so it is made (in the side block) when
  // first asked to change.
  const SymMemory& ConditionValue() const;
  SymMemory& EditConditionValue();
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymAddValues : public SymUpdateValues {
 public:
  explicit SymAddValues(SymPack* owner) : SymUpdateValues(owner) {}
};

class SymGetValues : public SymEvent {
 public:
  explicit SymGetValues(SymPack* owner) : SymEvent(owner) {}
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymEventLogValues : public SymGetValues {
 public:
  explicit SymEventLogValues(SymPack* owner) : SymGetValues(owner) {}
};

class SymPutValues : public SymEvent {
 public:
  explicit SymPutValues(SymPack* owner) : SymEvent(owner) {}
  SymNumberPoint position;
  SymMemory value;
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;
  void Transform(const SymTransform& t) override;
};

class SymMultiple : public SymEvent {
 public:
  explicit SymMultiple(SymPack* owner) : SymEvent(owner) {}
  // Every word between the target and "endevent" (condition words included). The names one
  // after another: the name at `at` (0: the first), `at` moved on to the next; false after the
  // last.
  bool NextName(size_t& at, std::string_view& name) const;
  std::vector<std::string> NameList() const;
  int NameCount() const;
  // The names to change (in one packed text).
  SymEntries& EditNames();
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;

 private:
  // Names that stand in the source as read (words and separators only) are read from there: this
  // is 1 + the offset of the first from the span's start; 0 when they are in `names_`.
  uint32_t namesAt_ = 0;
  SymEntries names_;
};

// "switch" (state) and, with the same schema, "visible" (visibility).
class SymSwitch : public SymEvent {
 public:
  explicit SymSwitch(SymPack* owner) : SymEvent(owner) {}
  uint8_t state = 0;
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymEventVisible : public SymSwitch {
 public:
  explicit SymEventVisible(SymPack* owner) : SymSwitch(owner) {}
  uint8_t& Visibility() { return state; }
};

class SymEventSound : public SymEvent {
 public:
  explicit SymEventSound(SymPack* owner) : SymEvent(owner) {}
  int16_t secondValue = -1;
  bool hasSecondValue = false;  // written only when it was read (or set)
  SymNumber firstValue;
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymEventWhoIs : public SymEvent {
 public:
  explicit SymEventWhoIs(SymPack* owner) : SymEvent(owner) {}
  int16_t mask = 7;
  bool hasMask = false;  // written only when it was read (or set)
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymEventCopyValues : public SymEvent {
 public:
  explicit SymEventCopyValues(SymPack* owner) : SymEvent(owner) {}
  int16_t mask = 7;
  bool hasMask = false;
  SymString sourceName;
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

// "voltage" and "friction" (the kind code keeps them apart).
class SymEventVoltage : public SymEvent {
 public:
  explicit SymEventVoltage(SymPack* owner) : SymEvent(owner) {}
  bool hasValue = false;  // written only when it was read (or set)
  SymString parameter;
  SymNumber value;
  char ParamSchema(int& index, SymField& field, int& aux) override;
};
