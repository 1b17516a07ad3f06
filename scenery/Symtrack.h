#pragma once
// SymTrack: the "track" node, one piece of a railway line, road or river. Its geometry is a cubic
// curve between two ends with a control vector at each end; a switch or a crossing carries a
// second branch of the same form. Ends are linked to the ends of neighbouring tracks (in memory
// only), and events, signal includes, a speed limit and an isolated-section name can hang on it.
//
// Symtrack.cpp: fields, schema, check, map points, copies and moves.
// Symtrackops.cpp: links, chains, fitting, splitting, geometry from the editor's store.
// Symtrackexport.cpp: the export texts.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scenery/Symnode.h"

class SymInclude;

namespace symtrack {
// Track kinds: word numbers in symwords::TrackKinds.
enum : uint8_t {
  Normal = 1,
  Switch = 2,
  Turn = 3,
  Road = 4,
  Cross = 5,
  River = 6,
  Tributary = 7,
  Flat = 8,
};
// Link codes: which end of the partner a link touches.
enum : int32_t { ToPoint1 = 0, ToPoint2 = 1, ToPoint3 = 2, ToPoint4 = 3 };
}  // namespace symtrack

class SymTrack : public SymNode {
 public:
  // A neighbour at one end: the partner and which of its ends (symtrack::ToPoint1..ToPoint4).
  // LinkByCode gives a copy and SetLink stores one; assigning to a copy read from a track would
  // change nothing, so that does not compile.
  struct Link {
    SymTrack* track = nullptr;
    int32_t code = 0;
    Link() = default;
    Link(SymTrack* t, int32_t c) : track(t), code(c) {}
    Link(const Link&) = default;
    Link& operator=(const Link&) & = default;
  };

  explicit SymTrack(SymPack* owner);
  // Clears the links of partners that point back here and the track field of attached includes.
  ~SymTrack() override;
  void CutLinks() override;

  uint8_t kind = 0;  // word number in the track-kind list; 0 for a word outside it
  uint8_t environment = 0;
  uint8_t visible = 0;
  uint8_t direction = 1;  // 1: the named chain runs from point 1 to point 2
  uint8_t straight = 1;
  uint8_t equalHandles = 0;

 private:
  uint8_t readingShape_ = 0;  // the schema reads this track's shape into readShape_ now
  // The length is the chord between the ends as Check measured it, worked out again when asked:
  // a chord is hardly ever a short decimal, and every loaded track would hold one in a slot of
  // the number store. Code of this class that moves an end first pins the length (PinLength).
  uint8_t chordLength_ = 0;

 public:
  // The numbers are held in 4 bytes each (SymNumber): a short decimal as the text wrote it, any
  // other value in the process-wide store; either reads back the very same double. Geometry is
  // worked out on SymPoint copies and stored back once.
  // Main branch: point 1 to point 2; vectors relative to their own end. The second branch of a
  // switch or crossing (point 3 to point 4) is reached through Point(n), Vector(n), Cant(n),
  // Radius2() and LinkByCode(2..3). The two ends stand together right after the kind: a search
  // over all tracks (the crossing searches) reads the kind, the flags and the ends of each, and
  // so touches one or two cache lines of a track instead of two or three.
  SymNumberPoint point1;
  SymNumberPoint point2;
  SymNumberPoint vector1, vector2;
  SymNumber chainage;  // kilometres
  SymNumber radius;  // 0 straight, > 0 circular arc, < 0 any other curve

 private:
  SymNumber length_;  // unused while chordLength_ is set

 public:
  // Metres; never shorter than the chord after Check.
  double Length() const { return chordLength_ ? SymPoint::Distance(point1, point2) : length_.Value(); }
  void SetLength(double v) {
    length_ = v;
    chordLength_ = 0;
  }

  // --- numbers, held compactly (numbers_ and the shape below) ---
  double ValueA() const { return Number(kValueA); }
  double ValueB() const { return Number(kValueB); }
  double ValueC() const { return Number(kValueC); }
  double Texture1Value() const { return Number(kTexture1Value); }
  double Texture2Value(int i) const { return Number(kTexture2Value + i % 3); }
  double Velocity() const { return Number(kVelocity); }  // -1: absent
  void SetValueA(double v) { SetNumber(kValueA, v); }
  void SetValueB(double v) { SetNumber(kValueB, v); }
  void SetValueC(double v) { SetNumber(kValueC, v); }
  void SetTexture1Value(double v) { SetNumber(kTexture1Value, v); }
  void SetTexture2Value(int i, double v) { SetNumber(kTexture2Value + i % 3, v); }
  void SetVelocity(double v) { SetNumber(kVelocity, v); }
  int32_t ValueD() const { return ShapeOf().valueD; }
  int32_t ValueE() const { return ShapeOf().valueE; }
  void SetValueD(int32_t v);
  void SetValueE(int32_t v);

  // The track's place in its numbered chain (from 1); 0: not numbered.
  int32_t GroupNumber() const { return rare_ ? rare_->groupNumber : 0; }
  void SetGroupNumber(int32_t n);
  // The group a map view colours the track by; 0: none.
  int32_t GroupMark() const { return view_ ? view_->groupMark : 0; }
  void SetGroupMark(int32_t group) {
    if (!view_ && group == 0) return;
    if (!view_) view_ = std::make_unique<View>();
    view_->groupMark = group;
  }

  // --- ends by number (1..4) and links by code (0..3) ---
  // Ends 3 and 4, their links and the second radius live in a block made on the first non-const
  // use; without it the const forms answer zeros (and empty links).
  SymNumberPoint& Point(int n);
  const SymNumberPoint& Point(int n) const;
  SymNumberPoint& Vector(int n);
  const SymNumberPoint& Vector(int n) const;
  // The cant at end n (1..4).
  double Cant(int n) const;
  void SetCant(int n, double v);
  Link LinkByCode(int32_t code) const;
  // Codes 2 and 3 make the second branch's block. A link's code is kept as 0..3.
  void SetLink(int32_t code, Link link);
  double& Radius2() { return MakeBranch().radius2; }
  double Radius2() const { return BranchBlock() ? BranchBlock()->radius2 : 0; }
  // True once the second branch's block exists (a switch, a crossing, or a track given end 3 or 4).
  bool HasBranchBlock() const { return BranchBlock() != nullptr; }

  // --- textures: the rail's (1) and the bed's (2) ---
  // The file items are held here; the material colours, which hardly any track sets, in a block
  // made for the first colour that is not white.
  SymItem* Texture1File() const { return ShapeOf().files[0]; }
  SymItem* Texture2File() const { return ShapeOf().files[1]; }
  SymTexture Texture1() const { return Texture(0); }
  SymTexture Texture2() const { return Texture(1); }
  void SetTexture1(const SymTexture& t) { SetTexture(0, t); }
  void SetTexture2(const SymTexture& t) { SetTexture(1, t); }

  // --- fields few tracks use: made on the first set of a non-empty value ---
  // Event names: Event(0..2) are "event0".."event2", EventAll(0..2) "eventall0".."eventall2".
  const std::string& Event(int n) const;
  void SetEvent(int n, std::string text);
  const std::string& EventAll(int n) const;
  void SetEventAll(int n, std::string text);
  const std::string& Isolated() const;
  void SetIsolated(std::string text);
  double Overhead() const { return Number(kOverhead); }  // -1: absent
  void SetOverhead(double v);
  double VRadius() const { return Number(kVRadius); }  // 0: absent
  void SetVRadius(double v);
  // Slots 0 and 1: the signal includes of the two event ends; slot 2 for the viewer tools.
  SymInclude* Attached(int slot) const { return Ties() ? Ties()->attached[slot % 3] : nullptr; }
  void SetAttached(int slot, SymInclude* include);
  // Pole includes standing beside the track (SymTraction::AttachPolesToTracks); their track
  // field names this track. A pole leaves the list when it is destroyed; code that gives a pole
  // another track takes it out of the list too.
  const std::vector<SymInclude*>& Poles() const;
  std::vector<SymInclude*>& PoleList() { return MakeTies().poles; }
  // The arc-parameter include of the arc this track belongs to (set by the viewer's track tools;
  // the include clears it when it is destroyed).
  SymInclude* ArcInfo() const { return Ties() ? Ties()->arcInfo : nullptr; }
  void SetArcInfo(SymInclude* include);

  // --- derived values ---
  // (x, y) map units of point 1, inner point 1, inner point 2, point 2, then point 3, inner points
  // 3 and 4, point 4, as the last UpdateGeometry left them (zeros before the first).
  const int32_t* MapPoints() const;
  int32_t MapLength() const { return view_ ? view_->mapLength : 0; }
  // Left, top, right, bottom of the main branch in map units (the same rule).
  const int32_t* MapRect() const;
  // The signed turn of a curve in radians and the centre of its arc (zero for a straight track).
  double TurnAngle() const;
  SymPoint ArcCentre() const;
  bool HasBranch() const { return kind == symtrack::Switch || kind == symtrack::Cross; }
  bool IsSwitch() const { return kind == symtrack::Switch; }
  bool IsStraight() const { return straight != 0; }
  // The kind word as it is written ("ERROR" for an unknown kind without a word read).
  std::string KindText() const;
  // The environment word as it is written (the same rule).
  std::string EnvironmentText() const;

  // --- statement slots ---
  uint8_t TypeId() const override { return symtype::Track; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
  // The schema's read; the shape read so far is the track's also when the read fails on the way.
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  uint8_t Check() override;
  int Category() const override { return kind == symtrack::Switch ? 2 : 4; }
  std::string XmlText() const override;
  std::string ExportLine(int32_t& counter) const override;
  void Transform(const SymTransform& t) override { TransformEnds(t, t); }
  void UpdateGeometry() override;
  std::string EndKeyword() const override { return "endtrack"; }
  void Position(SymPoint& p) const override;
  double FirstPointX() const override { return point1.x; }
  virtual std::string ListLine() const;
  virtual void Reverse();

  // --- copies and moves ---
  // A copy inserted right after this track and entered in the track index (name + "a").
  SymTrack* CopyFrom() const;
  void TransformEnds(const SymTransform& t1, const SymTransform& t2);
  // TransformEnds, then UpdateGeometry, for a caller that has read the ends already: `end1` and
  // `end2` are point1 and point2 as they stand, `origin` what Origin gives. Each number is read
  // once and the map units come from the moved values in hand.
  void TransformEndsInView(const SymTransform& t1, const SymTransform& t2, const SymPoint& end1,
                           const SymPoint& end2, const SymPoint& origin);
  // Key texts of the appearance (the store conversion's texture tables).
  std::string Texture1Text() const;
  std::string Texture2Text() const;
  std::string Texture2ProfileText() const;

  // --- links and chains (Symtrackops.cpp) ---
  bool IsFullyConnected() const;
  bool ConnectIfNear3D(SymTrack& other, bool checkCant, double tolerance);
  bool ConnectIfNear2D(SymTrack& other, bool checkCant, double tolerance);
  // Clears every link of `track` on both sides; false for null.
  static bool Disconnect(SymTrack* track);
  // The track through link B (`towardsPoint2`) or link A; the flag keeps its meaning on the track
  // returned. Null (flag unchanged) without one.
  static SymTrack* Neighbour(SymTrack* track, bool& towardsPoint2);
  SymTrack* NumberNamedChain(std::string_view chainName);
  double SwitchHandedness() const;
  bool TakeBranchFrom(SymTrack& branch, bool withStart);

  // --- geometry (Symtrackops.cpp) ---
  bool FitToNeighbours(double wantedRadius);
  bool FixRadiusSign();
  // The new second half (right after this track), null for a switch.
  SymTrack* SplitInTwo(bool fit);
  SymTrack* SplitBetweenAttached();
  // Four store points (x, y, height in 1/8192 m each): end 1, control 1, control 2, end 2.
  struct StorePoint {
    double x = 0, y = 0, height = 0;
  };
  void LoadGeometryFromRecord(const StorePoint main[4], bool straightMain, bool straightBranch,
                              const StorePoint* branch);

  // --- export texts (Symtrackexport.cpp) ---
  std::string FragmentXml(bool mainBranch) const;
  std::string ConnectionXml(bool fromStart, const SymTrack* partner, bool toEnd) const;
  std::string TrackExportLine(int32_t& counter) const;
  std::string SignalExportLine(std::string_view eventText, bool start, int32_t number) const;
  // Finds the signal include an event name refers to and attaches it in `slot` (0..2).
  SymInclude* LinkEventInclude(std::string_view eventText, int slot);
  static std::string TwoPointText(const SymPoint& a, const SymPoint& b);

 private:
  // Steps shared by SplitInTwo and SplitBetweenAttached (Symtrackops.cpp). This track becomes the
  // first half: StartSplit makes the copy that becomes the second (each gets half the length),
  // SplitCurveAtMiddle halves a curve between them, FinishSplit links, checks and names them.
  SymTrack* StartSplit();
  void SplitCurveAtMiddle(SymTrack& second);
  SymTrack* FinishSplit(SymTrack& second, bool fit);
  // Holds the length as a number of its own before the ends move (it is the chord no more).
  void PinLength() {
    if (chordLength_) SetLength(Length());
  }
  // Stores a length `v` measured against the ends as they stand, whose chord is `chord`.
  void StoreLength(double v, double chord);

  struct Branch {
    SymNumberPoint point3;
    double cant3 = 0;
    SymNumberPoint vector3, vector4;
    SymNumberPoint point4;
    double cant4 = 0;
    double radius2 = 0;
    Link links[2];  // C at point 3, D at point 4
  };
  // The includes that hang on the track (made by the tools that hang them).
  struct TiesBlock {
    SymInclude* attached[3] = {};
    std::vector<SymInclude*> poles;
    SymInclude* arcInfo = nullptr;
  };
  // Values a track read from a text hardly ever has.
  struct Odd {
    // Ambient, diffuse and specular of texture 1, then of texture 2 (white: none written).
    std::array<uint32_t, 6> colours = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    // Numbers that are no whole ten-thousandths, and the overhead and vertical radius, by slot.
    std::vector<std::pair<uint8_t, double>> numbers;
  };
  // Text slots of the rare block: the six event names, the isolated-section name, and the kind
  // and environment words as read when they are not in the track-kind list (a rebuilt track
  // writes them back instead of "ERROR").
  enum : uint8_t { kEventAll = 3, kIsolated = 6, kUnlistedKind = 7, kUnlistedEnvironment = 8 };
  struct Rare {
    // Only the texts a track has, in slot order: most tracks with any have one or two.
    std::vector<std::pair<uint8_t, std::string>> texts;
    std::unique_ptr<Branch> branch;
    std::unique_ptr<TiesBlock> ties;
    std::unique_ptr<Odd> odd;
    int32_t groupNumber = 0;
  };
  // The viewer's map units (UpdateGeometry makes them; a loaded scenery has none until drawn).
  struct View {
    int32_t mapPoints[16] = {};
    int32_t mapRect[4] = {};
    int32_t mapLength = 0;
    int32_t groupMark = 0;
  };
  // What the tracks of a line have alike: the texture files, the profile's numbers and values D
  // and E. Tracks share one copy of it (SymString::AcquireShared); an edit makes the track another.
  // Every byte counts in the comparison, so the padding is zeroed too.
  struct Shape {
    SymItem* files[2];
    int32_t numbers[7];  // slots kValueA .. kTexture2Value + 2
    int32_t valueD;
    int32_t valueE;
    int32_t unused;
  };
  static_assert(sizeof(Shape) == 56);
  static const Shape kNoShape;
  // The shape of the track this thread's schema reads, so far (taken into the track at once when
  // the read has passed the shape's fields, or has failed).
  static thread_local Shape readShape_;
  const Shape& ShapeOf() const { return shape_ ? *shape_ : kNoShape; }
  void SetShape(const Shape& shape);
  // The shape being read while the schema reads this track (null otherwise).
  Shape* ReadingShape() { return readingShape_ ? &readShape_ : nullptr; }
  void FinishReadingShape();
  Branch& MakeBranch();
  Rare& MakeRare();
  Odd& MakeOdd();
  Branch* BranchBlock() const { return rare_ ? rare_->branch.get() : nullptr; }
  const TiesBlock* Ties() const { return rare_ ? rare_->ties.get() : nullptr; }
  TiesBlock& MakeTies();
  const std::string& RareText(uint8_t slot) const;
  std::string& MakeText(uint8_t slot);
  void SetText(uint8_t slot, std::string text);

  SymTexture Texture(int which) const;
  void SetTexture(int which, const SymTexture& t);

  // Numbers a text gives with at most four decimals are held as whole ten-thousandths, which
  // give back the very same double; any other value (a computed one, an exponent, a huge one)
  // is held whole in the rare block and its slot here says so.
  enum : uint8_t {
    kValueA,
    kValueB,
    kValueC,
    kTexture1Value,
    kTexture2Value,  // three slots
    kShapeNumbers = kTexture2Value + 3,
    kVelocity = kShapeNumbers,
    kCant1,
    kCant2,
    kNumbers,
    // Held only in the rare block's list, absent from a track without them.
    kOverhead = kNumbers,
    kVRadius
  };
  static constexpr int32_t kNumberInRare = INT32_MIN;
  double Number(int slot) const;
  void SetNumber(int slot, double v);
  // Where the whole ten-thousandths of a slot below kNumbers stand in place: numbers_ or the shape
  // being read; null for a slot of the shared shape (which an edit replaces).
  int32_t* WholeInPlace(int slot) {
    if (slot >= kShapeNumbers) return &numbers_[slot - kShapeNumbers];
    return readingShape_ ? &readShape_.numbers[slot] : nullptr;
  }
  // What Parse reads after the schema's start: its fields, straight; 0 or the failure code.
  int ReadFields(SymBuffer& buf, SymPos& pos);
  // The schema reads a number into a scratch double and hands it over on its next step.
  void TakePendingNumber();
  char BindNumber(SymField& f, int slot, char code);

  int32_t numbers_[kNumbers - kShapeNumbers] = {-10000 /* velocity -1: absent */, 0, 0};
  const Shape* shape_ = nullptr;  // the shared shape; null: all zeros
  // A at point 1, B at point 2: the partner's address with the code in its two low bits (a track
  // is aligned to 8 bytes at least).
  uintptr_t links_[2] = {};
  std::unique_ptr<Rare> rare_;
  std::unique_ptr<View> view_;
  std::string ShapeValuesText() const;
  void SetUnlistedWord(int which, std::string word);
};
