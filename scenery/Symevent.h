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
  SymString name;
  SymString target;
  // Last, so that a small first field of a kind's class takes the padding after them.
  uint8_t kind = 0;
  int16_t delay = 0;

  uint8_t TypeId() const override { return symtype::Event; }
  std::string Name() const override { return name.str(); }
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
  // The digits as read, so that a changed event writes as many as it had (also beyond the 16 that
  // fit in `lights`). Written from `lights` when a tool changed the value.
  int DigitCount() const { return static_cast<int>(digitCount_); }
  uint8_t Digit(int i) const;
  char ParamSchema(int& index, SymField& field, int& aux) override;

 private:
  static constexpr uint32_t kPackedDigits = 32;
  void AddDigit(uint8_t d);
  uint32_t DigitsValue() const;
  // The digits: two bits each, digit i at bits 2i, while they fit; an event with more of them
  // (a damaged or odd text) keeps them all in `manyDigits_`.
  uint32_t digitCount_ = 0;
  uint64_t packedDigits_ = 0;
  std::unique_ptr<std::vector<uint8_t>> manyDigits_;
  // The write in progress: the next digit to write, and whether the digits come from `lights`
  // (a tool changed the value) rather than from those read.
  uint32_t writeNext_ = 0;
  bool writeFromValue_ = false;
  uint8_t writeCount_ = 0;  // digits written from the value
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
  bool hasCondition = false;
  SymMemory value;
  // The value of the condition part; few events have one, so it is made when first asked to
  // change.
  const SymMemory& ConditionValue() const { return condition_ ? *condition_ : kNoCondition; }
  SymMemory& EditConditionValue() {
    if (!condition_) condition_ = std::make_unique<SymMemory>();
    return *condition_;
  }
  char ParamSchema(int& index, SymField& field, int& aux) override;

 private:
  static const SymMemory kNoCondition;
  std::unique_ptr<SymMemory> condition_;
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
  char ParamSchema(int& index, SymField& field, int& aux) override;
  void Transform(const SymTransform& t) override;
};

class SymMultiple : public SymEvent {
 public:
  explicit SymMultiple(SymPack* owner) : SymEvent(owner) {}
  // Every word between the target and "endevent" (condition words included).
  std::vector<SymString> names;
  int NameCount() const { return static_cast<int>(names.size()); }
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

// "switch" (state) and, with the same schema, "visible" (visibility).
class SymSwitch : public SymEvent {
 public:
  explicit SymSwitch(SymPack* owner) : SymEvent(owner) {}
  uint8_t state = 0;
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
