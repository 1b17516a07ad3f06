#pragma once
// The simple statements of the scenery language (global statements, the word-skipping blocks),
// comments held as items (SymRemark), unreadable statements kept as error items (SymError), and
// the tables shared by the model: word lists, number formats, folder prefixes, the extension
// settings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Symschema.h"

namespace symwords {
inline constexpr std::string_view NodeKinds =
    ";track;traction;tractionpowersource;dynamic;model;terrain;triangles;triangle_strip;triangle_fan;lines;"
    "line_strip;line_loop;memcell;eventlauncher;sound;";
inline constexpr std::string_view EventKinds =
    ";lights;animation;trackvel;updatevalues;getvalues;putvalues;multiple;switch;sound;whois;addvalues;"
    "copyvalues;logvalues;voltage;friction;visible;";
}  // namespace symwords

// Number patterns of scene values, in the order the model indexes them (no seven-decimal entry).
namespace symformat {
inline constexpr std::string_view F3 = "0.###", F4 = "0.####", F5 = "0.#####", F6 = "0.######",
                                  F8 = "0.########", F9 = "0.#########";
}
// Folders of the simulator's root the model refers to.
namespace symfolder {
inline constexpr std::string_view Scenery = "scenery\\", Textures = "textures\\",
                                  TexturesMini = "textures\\mini\\", Models = "models\\", Sounds = "sounds\\",
                                  Dynamic = "dynamic\\";
}

// Extensions chosen in the launcher's settings (the launcher sets them).
extern std::string DefaultTextureExt;  // "TGA"
extern std::string DefaultPhysicsExt;  // "FIZ"

// The name without a trailing "_DUMB" (names longer than 4), else without "DUMB" or "WRAK";
// case-sensitive.
std::string StripVehicleSuffix(std::string_view name);

// A comment kept as an item; its text is the comment text.
class SymRemark : public SymItem {
 public:
  explicit SymRemark(SymPack* owner) : SymItem(owner) {}
  ~SymRemark() override;
  uint8_t TypeId() const override { return symtype::Remark; }
  // "*" appends the rest of the line, "+" a line break and the rest of the line.
  bool TakeCommentLine(SymBuffer& buffer, std::string_view marker, SymPos& pos, SymItem*& made) override;
  std::string Text() const override { return std::string(Comment()); }
  std::string ToText() const override;
  void WriteTo(SymStream& out) const override;

 protected:
  bool OwnComment(std::string_view& text) const override;
  std::string* EditOwnComment() override;

 private:
  // The remark's own text (every remark has one). Nearly always it is the remark's source bytes
  // from its start (comment lines as read, "\r\n" between them): then only their count is kept,
  // as count * 2 + 1. Else an owned text (0 while there is none).
  uintptr_t text_ = 0;
  std::string* Owned() const { return text_ & 1 ? nullptr : reinterpret_cast<std::string*>(text_); }
};

// An unreadable statement: keeps its text, the failing schema code and where reading failed.
class SymError : public SymRemark {
 public:
  SymError(SymPack* owner, uint8_t code, SymPos position)
      : SymRemark(owner), code(code), position(position) {}
  uint8_t code = 0;
  SymPos position = nullptr;

  uint8_t TypeId() const override { return symtype::Error; }
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  uint8_t Check() override { return code; }
  int ErrorCode() const override { return code; }
  // Part 0: the item's text; 1: from the statement's start to the error position; 2: from the
  // error position to the end of the span; 3: the code. Parts 1 and 2 are "?" when empty.
  std::string Text(int part) const;
  std::string Text() const override { return Text(0); }
  std::string ToText() const override;
  void WriteTo(SymStream& out) const override;
};

class SymSky : public SymItem {
 public:
  explicit SymSky(SymPack* owner) : SymItem(owner) {}
  std::string model;
  uint8_t TypeId() const override { return symtype::Sky; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymTime : public SymItem {
 public:
  explicit SymTime(SymPack* owner) : SymItem(owner) {}
  std::string text1, text2, text3;
  uint8_t TypeId() const override { return symtype::Time; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymAtmo : public SymItem {
 public:
  explicit SymAtmo(SymPack* owner) : SymItem(owner) {}
  uint32_t colour1 = 0;
  double distance1 = 0, distance2 = 0;
  uint32_t colour2 = 0;
  double lastValue = 0;
  // The optional last value was read, so it is written back; a value set to anything but 0 is
  // written as well (a tool setting 0 sets this flag too).
  bool hasLastValue = false;
  uint8_t TypeId() const override { return symtype::Atmo; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymLight : public SymItem {
 public:
  explicit SymLight(SymPack* owner) : SymItem(owner) {}
  SymPoint direction;
  uint32_t colour1 = 0, colour2 = 0, colour3 = 0;
  uint8_t TypeId() const override { return symtype::Light; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymCamera : public SymItem {
 public:
  explicit SymCamera(SymPack* owner) : SymItem(owner) {}
  SymPoint6 placement;
  int16_t number = -1;
  uint8_t TypeId() const override { return symtype::Camera; }
  std::string Name() const override { return std::to_string(number); }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymFirstInit : public SymItem {
 public:
  explicit SymFirstInit(SymPack* owner) : SymItem(owner) {}
  uint8_t TypeId() const override { return symtype::FirstInit; }
  std::string Name() const override { return "FirstInit"; }
  int Category() const override { return 4; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

class SymRotate : public SymItem {
 public:
  explicit SymRotate(SymPack* owner) : SymItem(owner) {}
  SymPoint angles;
  uint8_t TypeId() const override { return symtype::Rotate; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
};

// "description ... enddescription" and its kin swallow every word up to their closing word. The
// words are kept (with the line breaks between them) so that a changed block is rebuilt whole.
class SymDescription : public SymItem {
 public:
  explicit SymDescription(SymPack* owner) : SymItem(owner) {}
  // The block's words in order; an entry "\n" stands for a line break between words.
  std::vector<std::string> words;
  std::string closingWord;  // as written in the text (it is matched without case)
  uint8_t TypeId() const override { return symtype::Description; }
  int Category() const override { return 4; }
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;
  virtual std::string_view Keyword() const { return "description"; }
  virtual std::string_view Closing() const { return "enddescription"; }
};

class SymConfig : public SymDescription {
 public:
  explicit SymConfig(SymPack* owner) : SymDescription(owner) {}
  uint8_t TypeId() const override { return symtype::Config; }
  std::string_view Keyword() const override { return "config"; }
  std::string_view Closing() const override { return "endconfig"; }
};

// "incfile ... end": an include form this system does not expand.
class SymUnknown : public SymDescription {
 public:
  explicit SymUnknown(SymPack* owner) : SymDescription(owner) {}
  uint8_t TypeId() const override { return symtype::Unknown; }
  std::string_view Keyword() const override { return "incfile"; }
  std::string_view Closing() const override { return "end"; }
};
