#pragma once
// The two statements that enclose others: a train set ("trainset <timetable> <track> <offset>
// <velocity> ... endtrainset") groups the vehicles that start together, and an origin block
// ("origin x y z ... endorigin") shifts everything inside it; blocks nest. Both read their bodies
// with the statement parser.
#include <string>

#include "scenery/Symfile.h"

class SymNodeDynamic;

class SymTrainSet : public SymPack {
 public:
  explicit SymTrainSet(SymPack* owner);

  std::string timetableName;
  SymFile* timetable = nullptr;
  std::string track;
  double offset = 0;
  double velocity = 0;
  std::string note;                         // the "//$o" line of the block
  SymNodeDynamic* drivenVehicle = nullptr;  // set by the launcher when it prepares a start

  uint8_t TypeId() const override { return symtype::TrainSet; }
  // The timetable file's name after its first '\' without extension, else the name as read.
  std::string Name() const override;
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  bool ReadsBody() const override { return true; }
  int OpenBlock(SymBuffer& buffer, SymPos& pos, bool inComment) override;
  int CloseBlock(SymBuffer& buffer, SymPos& pos) override;
  bool BlockText(std::string& head, std::string& closing) const override;
  bool HeadAsRead(const std::string& head) const override;
  int Category() const override { return 4; }
  bool TakeCommentLine(SymBuffer& buffer, std::string_view marker, SymPos& pos, SymItem*& made) override;
  void WriteTo(SymStream& out) const override;
  void Clear() override;
  void TakeChildrenFrom(SymPack& other) override;

  // Gives every vehicle of the set, in order, the skin the vehicle library matches after the
  // vehicle before it (nothing without a library).
  void ResolveVehicles();

  // The head line as the writer gives it: "<timetable> <track> <offset> <velocity> \r\n".
  std::string HeadLine() const;

 private:
  int ReadClosingOf(SymBuffer& b, SymPos& pos);
  // The head BlockText gave when the set was read, and where its first and last vehicle lay.
  std::string readHead_;
  SymPos readFirst_{}, readLastEnd_{};
};

class SymOrigin : public SymPack {
 public:
  // Live text: origin blocks are never read inside a comment.
  explicit SymOrigin(SymPack* owner) : SymPack(owner) { flags |= symflag::Active; }
  SymNumberPoint offset;

  uint8_t TypeId() const override { return symtype::Origin; }
  bool OriginOffset(SymPoint& p) const override;
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  bool ReadsBody() const override { return true; }
  int OpenBlock(SymBuffer& buffer, SymPos& pos, bool inComment) override;
  int CloseBlock(SymBuffer& buffer, SymPos& pos) override;
  bool BlockText(std::string& head, std::string& closing) const override;
  void WriteTo(SymStream& out) const override;

 private:
  uint32_t outerFlags_ = 0;  // the origin mark the block had before its body was read
};
