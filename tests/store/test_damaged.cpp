// Stores read from damaged files: every operation must stay inside the store and end.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Editing.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Poles.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Storewide.h"
#include "store/Switches.h"
#include "store/Terrain.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/TestSupport.h"

using namespace store;

using testing_support::NonsenseStore;

// Runs the editing and text functions over seeded nonsense, so a failing seed can be repeated.
// Results are mostly ignored: the test passes if nothing crashes or hangs and the store can still
// be saved and read back.
TEST(DamagedStore, EveryOperationEndsOnNonsenseRecords) {
  testing_support::ScratchDir dir;
  // Declared after dir and therefore destroyed before it, so the scratch directory outlives its
  // use as the working directory.
  testing_support::WorkingDir cwd(dir.path());
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::string bytes = NonsenseStore(seed, 300);
    BinManager s;
    std::string error;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size(), &error), VsfLoad::Loaded) << error;
    // Slot 0 is the header. SlotCount is asked again on each pass because the calls below may
    // change it. The loop visits slots, not records, so r can also point into the middle of a
    // longer record.
    for (int n = 1; n < s.SlotCount(); ++n) {
      VsfRecord* r = s.SlotAt(n);
      GetObjectText(r);
      DescribeObject(r);
      GetObjectTextWithKind(r, 0x40);
      GetPlateKilometreText(r);
      OtherLinkedObjectText(r);
      uint8_t flag = uint8_t(n & 1);
      VsfRecord* w = r;
      // The links are nonsense and may form a ring, so the walk itself has to be limited.
      for (int i = 0; w && i < 50; ++i) w = NeighbourByDirection(w, flag);
      // Odd slots are linked to themselves, even ones to nothing.
      if (n % 3 == 0) LinkIntoChain(r, n % 2 ? r : nullptr);
      if (n % 5 == 0) ReverseSegment(r);
      if (n % 7 == 0) SetObjectText(r, n % 2 ? "nowa nazwa bardzo dluga ponad limit" : "KO_a12");
      // A link is the slot number times 128 with the end in the low bits, here end 3 of the next
      // slot. Where there is no next slot the link is 0.
      if (n % 11 == 0) ConnectEndById(r, int(n % 4), s.SlotAt(n + 1) ? uint32_t(n + 1) * 128 + 3 : 0);
      if (n % 13 == 0) AssignLevelLine(r, s.SlotAt(n / 2));
      if (IsPole(r)) UpdatePoleGeometry(r, nullptr, true);
      // The pole services on whatever the record holds: types, chains that may loop, gantries.
      int tracks, arm, anchor, cross;
      ParsePoleType(r, tracks, arm, anchor, cross);
      if (n % 3 == 1) ChangePoleType(r, -1, n % 6, -1, 0);
      if (n % 5 == 3) OrientPoleType(r);
      WireKindOf(r, n % 2 ? 15 : 32);
      if (n % 7 == 2) SetWireKind(r, 2);
      FindGantryNear(r, false);
      if (n % 4 == 2) GlueToGantry(r);
    }
    // Deleting comes after the edits, so the store-wide calls that follow also meet the gaps it
    // leaves.
    for (int n = 1; n < s.SlotCount(); n += 17) DeleteRecord(s.SlotAt(n));
    StripTextureExtensions();
    ShiftRecordsBy(1, 8192, -8192, true);
    LoadOptionsRecord(-1);
    ASSERT_TRUE(s.SaveToFile(dir / "again.vsf", &error)) << error;
    // A second manager reads the file, so the check rests on what was written and not on what s
    // still holds in memory.
    BinManager t;
    EXPECT_EQ(t.LoadFromFile(dir / "again.vsf", &error), VsfLoad::Loaded) << error;
  }
}

// Does the same for geometry, heights and placed objects, with seeds from 100 up so that the
// stores differ from those above. The remainders of n spread the calls over the slots, so edits by
// one function become the input of the next.
TEST(DamagedStore, GeometryEndsOnNonsenseRecords) {
  for (uint32_t seed = 100; seed <= 140; ++seed) {
    std::string bytes = NonsenseStore(seed, 300);
    BinManager s;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded);
    for (int n = 1; n < s.SlotCount(); ++n) {
      VsfRecord* r = s.SlotAt(n);
      StorePoint c = MakePoint(0, 0, 0);
      ArcOfSegment(r);
      SegmentTrueLength(r);
      ArcCentreOf(r, c);
      ArcCentreFromNormals(r, c);
      LineNormalAngle(r, uint32_t(n & 3));
      LineNormalDistance(r, uint32_t(n & 3));
      IsAheadOnSegment(r, c, s.SlotAt(n / 2 + 1));
      // The template code is whatever word lies at byte 108, of the branch slot if there is one
      // and of the record itself if not. The lookup must cope with codes that name no template.
      TurnoutTemplateByCode(int32_t(BranchSlot(r) ? BranchSlot(r)->U32At(108) : r->U32At(108)));
      int32_t chainage = 0;
      StorePoint p = MakePoint(int32_t(seed * 977 * n), int32_t(seed * 331), 0);
      NearestOnSegment(r, p, &chainage, n % 2 == 0);
      double dir = 0;
      bool heightSet = false;
      ProjectOntoSegment(r, p, &dir, n % 2 == 1, &heightSet);
      ProjectOntoSegmentDirected(r, p, &dir, n % 3 == 0, nullptr);
      VsfRecord* cur = r;
      int flag = n & 1, count = 0;
      WalkChain(r, cur, flag, count, uint16_t(n % 3 == 0 ? 0 : 2), 7);
      if (n % 4 == 0) StoreOffsetAndAngle(r);
      // Re-fitting and editing.
      if (n % 5 == 1) RecomputeSegment(r);
      if (n % 5 == 2) ReshapeSegment(r, n % 2 ? 0 : 8192 * 50);
      if (n % 7 == 3) SplitSegmentInTwo(r);
      // Odd slots are extended with a real template, numbered 1 to 18, even ones with some other
      // record of the store in its place. The sign of the last argument alternates too.
      if (n % 7 == 4)
        ExtendAtEnd(r, n % 3 == 2 ? 3 : n % 2, n % 2 ? TurnoutTemplateRecord(n % 18 + 1) : s.SlotAt(n / 2), 0,
                    n % 2 ? 5.0 : -5.0);
      if (n % 9 == 0) SetParallelToBase(r, s.SlotAt(n / 3 + 1), 8192, uint32_t(n % 4));
      if (n % 9 == 1) DragSegmentPoint(r, n % 4, n * 1000, -n * 77);
      if (n % 9 == 2) MoveSegmentPointAlong(r, n % 4, n * 100, 0.3, n);
      FindBrokenJointOfLine(r);
      if (n % 11 == 5) FitControlPoints(r);
      if (n % 11 == 6) FitDirectionLineToTrack(r, s.SlotAt(n / 2 + 1));
      if (n % 13 == 7) SnapEndsToPoints(r);
      // Four numbers are tried although a triangle has three vertices, so at least one of them
      // names no vertex.
      if (IsTriangle(r)) SetTriangleVertex(r, n % 4, s.SlotAt(n / 2 + 1), n % 4);
      // The search may start from a record that is no triangle or height point at all, or from
      // none.
      VsfRecord* cache = n % 2 ? r : nullptr;
      HeightFromTriangles(p, &cache);
      HeightFromNearbyPoints(p, &cache, false);
      // Grade lines and cross sections.
      ChainageAtPoint(r, p);
      // Works on a copy, so that the later calls which take p still get the point chosen for this
      // slot.
      StorePoint q = p;
      PointAtChainage(r, int32_t(n * 1000), q, dir);
      StorePoint second = q;
      CrossSectionAtChainage(r, int32_t(n * 997), q, nullptr, nullptr, n % 2 ? 1 : -1, &second);
      CrossSectionAtPoint(r, q, nullptr, 1);
      int32_t tangent, centre;
      VerticalCurveAt(r, tangent, centre);
      // The length passed below must match these arrays; it is the only bound the function is
      // given.
      double off[13], hs[13];
      CrossSectionValues(r, off, hs, 13);
      HeightOnSegmentAt(r, p);
      // Odd slots place the whole section, even ones move one of its points.
      if (IsCrossSection(r)) n % 2 ? PlaceCrossSection(r) : MoveCrossSectionPoint(r, n % 5, n * 33, -n * 71);
      if (IsLevelLineStitch(r)) FitLevelLineStitch(r);
      if (IsCurveParams(r)) FitCurveParameters(r);
      if (IsLevelLine(r)) RepairLevelLineLink(r);
      if (n % 19 == 3) RecomputeSegmentHeights(r);
      // Placed objects.
      if (IsPlacedObject(r)) {
        ReshapeObject(r, n & 2);
        if (n % 3 == 0) FlipObjectSide(r);
        if (n % 3 == 1) UpdateClearanceFromTrack(r);
        PlaceObjectOutline(r, r->Control1(), r->angle);
      }
      if (n % 17 == 0) ReshapeObjectsOn(r);
    }
    BoundsOfAllLines();
    uint32_t counts[256];
    int32_t lengths[256];
    LayerStatistics(counts, lengths, int32_t(seed % 3) * 1000);
    LoadLayerColours();
    PropagateNames();
    SaveOptionsRecord(int32_t(seed % 2));
    ShiftRecordsBy(1, -8192, 8192, false);
  }
  // Layer colours and option words are shared by the whole process, not held in the store. They
  // are put back so that later tests do not start from values read out of nonsense.
  ResetLayerColours();
  OptionWords[0] = kDefaultOptionWord0;
}

TEST(DamagedStore, HeaderOfAStoreThatWasOnlyAllocatedInto) {
  // Two slots of 128 bytes: the header and one empty slot. The load must accept the zero kind and
  // count, and set the change word to all ones although the file holds zeros.
  std::string bytes(256, '\0');
  auto* h = reinterpret_cast<VsfHeader*>(bytes.data());
  h->version = 16;  // kind 0 and count 0, as a bare allocation leaves them
  BinManager s;
  ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), VsfLoad::Loaded);
  EXPECT_EQ(s.SlotCount(), 2);
  EXPECT_EQ(s.changeWord, 0xFFFFFFFFu);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through the macro __SANITIZE_ADDRESS__,
// so both are asked.
#define STORE_TESTS_UNDER_ASAN 1
#endif
#endif
// A sanitizer needs more address space than the limit the test sets.
#if !defined(__SANITIZE_ADDRESS__) && !defined(STORE_TESTS_UNDER_ASAN)
TEST(DamagedStore, FileTooBigForMemoryIsRefusedWithAMessage) {
  // A sparse file of 1 GiB read in a child process whose address space leaves no room for it.
  testing_support::ScratchDir dir;
  auto file = dir / "huge.vsf";
  {
    std::string header(128, '\0');
    auto* h = reinterpret_cast<VsfHeader*>(header.data());
    // The header has to be a valid one, so that the load gets as far as needing memory for the
    // rest.
    h->count = 1;
    h->kind = kKindBoundary;
    h->version = 16;
    testing_support::WriteFile(file, header);
    // Growing the file leaves a hole that reads as zeros, so 1 GiB costs next to no disk space.
    std::filesystem::resize_file(file, uint64_t(1) << 30);
  }
  // The limit is set in a child so that the test program keeps its own address space. The child
  // leaves through _exit, which skips the exit handlers and output buffers inherited from the
  // parent. Its codes are 0 for success, 1 for a wrong result, 2 for an exception and 3 if no
  // limit could be set.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    // The first number in statm is the present size in pages. Adding 256 MiB leaves room for
    // ordinary work but not for a file of 1 GiB.
    rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    rlimit limit{room, room};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    try {
      BinManager s;
      // The first record lands in slot 1 and so has id 128. After the failed load it must still be
      // found at the same address with its value, which shows that the old store was not given up
      // before the new one was complete.
      VsfRecord* keep = s.Allocate(0x4001, 1, false);
      keep->value = 7;
      std::string error;
      VsfLoad result = s.LoadFromFile(file, &error);
      bool kept = RecordById(128) == keep && keep->value == 7;
      ::_exit(result == VsfLoad::Failed && error.find("pamię"_cp) != std::string::npos && kept ? 0 : 1);
    } catch (...) {
      ::_exit(2);  // what escapes the load would end the editor
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // False if a signal ended the child, for example after an abort.
  ASSERT_TRUE(WIFEXITED(status)) << "the load ended the program";
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no address-space limit here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
