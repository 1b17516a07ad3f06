#pragma once
// SymTraction: one span of the overhead line, "node ... traction <power source> ... endtraction":
// two wires, each from end 1 to end 2. Beyond reading and writing, a span is linked to the pole
// includes whose anchors stand at its ends and to the neighbouring spans that share an end, and
// offers the viewer's edits of the overhead line: moving an end (neighbour and pole follow),
// reversing, appending a span in line, splitting in two, copying a pole to the free end.
//
// Links are kept from both sides: a neighbour link is always mutual, and a pole include lists the
// spans that name it (`SymInclude::linkedSpans`), so destroying a span or a pole clears every link
// that names it.
#include <cstdint>
#include <string>

#include "scenery/Symnode.h"

class SymInclude;
class SymTrack;

class SymTraction : public SymNode {
 public:
  explicit SymTraction(SymPack* owner) : SymNode(owner) {}
  // A new span in the same owner with the same flags, ranges and parameters; named "none", its
  // points zero and no links.
  SymTraction(const SymTraction& other);
  SymTraction& operator=(const SymTraction&) = delete;
  ~SymTraction() override;

  SymString powerSource;  // shared: the spans of a section repeat it
  int32_t spare = 0;
  int32_t endWords[2] = {};  // one per end; exchanged by Reverse
  int32_t group = -1;        // the viewer's number of the power source
  int16_t firstNumber = 0, secondNumber = 0;
  double firstReal = 0;
  SymString material;
  uint8_t firstByte = 0, secondByte = 0;
  SymPoint wire1[2], wire2[2];  // [0] end 1, [1] end 2; the span's ends are wire 1's
  double secondReal = 0, thirdReal = 0;
  uint8_t thirdByte = 0;
  double fourthReal = 0;
  uint8_t visible = 0;  // 1 when read with "vis"
  SymString event, parallel;
  int32_t drawing[2][2] = {};  // wire 1's ends on the map
  int32_t mapRect[4] = {};     // left, top, right, bottom in map units

  // The point that two spans and a pole anchor must share closer than this to be linked.
  static constexpr double kLinkTolerance = 0.004;

  uint8_t TypeId() const override { return symtype::Traction; }
  int Category() const override { return 4; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
  void Position(SymPoint& p) const override { p.Midpoint(wire1[0], wire1[1]); }
  void Transform(const SymTransform& t) override { Transform(t, t); }
  // Moves the end-1 points by the first transform and the end-2 points by the second.
  void Transform(const SymTransform& atEnd1, const SymTransform& atEnd2);
  void UpdateGeometry() override;

  // --- links (end 0 is end 1, end 1 is end 2) ---
  SymInclude* Pole(int end) const { return pole_[end & 1]; }
  SymTraction* Neighbour(int end) const { return span_[end & 1]; }
  // Which end of the neighbour touches this end.
  int32_t NeighbourEnd(int end) const { return spanEnd_[end & 1]; }
  // Names the pole at an end (null: none). The include lists this span; an include whose resting
  // span was this one and that no longer stands at either end forgets it.
  void SetPole(int end, SymInclude* pole);
  // SetPole, and the span rests on the pole when the pole carries none yet.
  void RestOnPole(int end, SymInclude* pole);
  // Links this end and the other span's end to each other, unlinking what either held before.
  void LinkEnd(int end, SymTraction* other, int otherEnd);
  void UnlinkEnd(int end);
  // Called by a pole include being destroyed.
  void ForgetPole(const SymInclude* pole);

  // --- edits ---
  // Finds the poles and the neighbouring spans at ends that have none.
  void LinkNeighbours();
  // What LinkNeighbours does with one other span of the index: free ends closer than the
  // tolerance are linked (this span's end 1 first, the other's end 1 first).
  void LinkWith(SymTraction& other);
  // Moves end k of both wires to x, z and (when y > -1000) wire 1 to height y; neighbour and pole
  // follow.
  void MoveEnd(int end, double x, double y, double z);
  // Exchanges end 1 and end 2 with everything kept per end.
  void Reverse();
  // A copy of the span in line after its end 2 (forward) or before its end 1; not linked. Null
  // for a span that belongs to no pack.
  SymTraction* AppendSpan(bool forward);
  // Halves the span; the new second half is returned (null without a pack).
  SymTraction* SplitInTwo();
  // A copy of the one pole at the span's other end; null unless exactly one end has a pole.
  SymInclude* CopyPoleToFreeEnd();
  // Attaches the poles at the span's ends, when not yet attached, to the first track of the
  // index (within 500 m) that they stand beside.
  void AttachPolesToTracks();
  // Compares the span with every track of the index: a pole at either end that stands beside no
  // track yet is attached to the track it stands closest beside. The track at the start pole, or
  // null.
  SymTrack* MeasureAgainstTracks();
  // "power source,first number,second number".
  std::string ParamsText() const;

 private:
  // Puts a new span right after this one in the chain and in the scenery's index.
  void AddAfter(SymTraction* copy);

  SymInclude* pole_[2] = {};
  SymTraction* span_[2] = {};
  int32_t spanEnd_[2] = {};
};

// Where a pole include carries the wire: its position, or for an arm pole (kind 170) with an arm
// (or else a second arm) d, the point d along its heading.
SymPoint PoleAnchor(const SymInclude& pole);
