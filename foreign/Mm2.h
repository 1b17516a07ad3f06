#pragma once
// Midtown Madness 2 street layouts (PSDL): the roads of an editor store as blocks of two cross
// sections of four vertices each (kerb, carriageway edge, carriageway edge, kerb).
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/Binman.h"

namespace foreign {

// One block: perimeter entries (4 bytes each) and attribute words.
class MM2_Block {
 public:
  // Ownership bits: 1 the perimeter, 2 the attributes.
  uint32_t owned = 0;
  std::vector<uint32_t> perimeter;
  std::vector<uint16_t> attributes;

  void SetAttributeCount(int n);
  // Ignored unless i is below the count.
  void SetAttribute(int i, uint16_t value);
  // Perimeter count, attribute count, the perimeter entries, the attribute words.
  void WriteTo(std::string& out) const;
};

class MM2_PSDL {
 public:
  struct Vertex {
    float x = 0, y = 0, z = 0;
  };
  // What is written after the blocks for each of them: the builder has nothing to say there, so
  // both tables hold 0 for every block.
  static constexpr uint8_t kFirstTableByte = 0, kSecondTableByte = 0;
  // Blocks number their vertices in 16 bits: eight vertices a road leave room for 8192 roads.
  static constexpr int kMaxRoads = 65536 / 8;

  // Ownership bits: 1 spare buffer, 2 vertices, 4 heights, 8 the 5-byte table, 16 blocks with
  // their byte tables, 32 paths.
  uint32_t owned = 0;
  std::vector<Vertex> vertices;
  std::vector<uint32_t> heights;
  std::vector<std::array<uint8_t, 5>> entries;  // sized, never written
  uint32_t afterBlockCount = 0;
  std::vector<MM2_Block> blocks;
  std::vector<uint8_t> firstTable, secondTable;
  int pathCount = 0;  // the builder makes no paths
  // The smallest box around the vertices set so far; a file without vertices gets all zeros.
  float minimum[3] = {0, 0, 0}, maximum[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
  float radius = 0;
  bool hasBounds = false;
  // Roads of the store past kMaxRoads: the builder stops at the limit and the save is refused.
  int roadsOverLimit = 0;

  // Arrays of these sizes (negative counts as 0), the blocks constructed.
  void Allocate(int vertexCount, int heightCount, int pathCount, int blockCount, int entryCount);
  // Stores vertex `index` from store units (x = -east, y = height, z = north, in metres) and
  // widens the bounds; ignored outside the vertex array.
  void SetVertex(int index, double height, double north, double east);
  MM2_Block* BlockAt(int i);
  // One block of eight vertices per road of the store, in slot order, at most kMaxRoads.
  void BuildFromScene(store::BinManager& store);
  // The file's bytes, in the order of the format.
  std::string FileBytes() const;
  // Creates or replaces "<folder>/x.psdl"; refused, with the reason, when roads were over the limit.
  bool SaveToFolder(const std::filesystem::path& folder, std::string* error = nullptr) const;

 private:
  void WritePath(std::string& out) const;
};

// The holder of one street layout for an export.
class MM2_City {
 public:
  MM2_City() : psdl(std::make_unique<MM2_PSDL>()) {}
  std::unique_ptr<MM2_PSDL> psdl;
};

}  // namespace foreign
