#pragma once
// Vehicles in sceneries: SymDynamic, the file set of a vehicle (folder, skin, model and the files
// they resolve to), and SymNodeDynamic, the "node ... dynamic ... enddynamic" statement that
// places a vehicle on a track, alone or in a train set.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scenery/Symnode.h"

class SymFile;
class SymTrainSet;

// The file set of a vehicle; a plain record the vehicle library uses as well. File objects belong
// to the scenery's file index; the set only points at them.
class SymDynamic : public SymCustomValue {
 public:
  std::string folder;              // under "dynamic\", upper case
  std::string skin;                // as read or as last set
  std::string model;               // file name without extension
  SymFile* physicsFile = nullptr;  // "<model>.<DefaultPhysicsExt>" (a SymChkFile of the library)
  SymFile* modelFile = nullptr;    // "<model>.MMD" (a SymMmdFile of the library)
  SymFile* skinFile = nullptr;     // the skin texture; null for "none"

  // Reads folder, skin and model (a missing token reads as empty) and finds their files. 0.
  int Read(SymBuffer& buffer, SymPos& pos, SymItem& statement) override;
  // "folder skin model".
  std::string Text() const override;
  void LoadFiles(SymItem* item);
  void LoadPhysicsFile(SymItem* item);
  void LoadModelFile(SymItem* item);
  // Finds the skin texture "dynamic\<folder>\<skin>".
  void LoadSkinFile(SymItem* item);
  void Clear();
};

class SymNodeDynamic : public SymNode {
 public:
  explicit SymNodeDynamic(SymPack* owner) : SymNode(owner) {}

  SymTrainSet* trainSet = nullptr;  // null for a vehicle standing alone
  SymDynamic files;
  std::string trackName;  // vehicles standing alone only
  double offset = 0;
  uint8_t occupancy = 0;  // 1-based word of the occupancy list
  uint8_t firstOccupancy = 0;
  double velocity = 0;
  SymDynSetting coupling;
  int16_t loadCount = 0;
  std::string loadType;

  uint8_t TypeId() const override { return symtype::Dynamic; }
  char ParamSchema(int& index, SymField& field, int& aux) override;
  void MarkModified() override;
  // Sets a new skin ("dynamic\<folder>\<skin>") and, for a driven vehicle whose name has a '-',
  // derives the name from the skin and the model; names stay unique in the scenery's index.
  void SetSkin(std::string_view skinName);

  // The generator of the name suffixes (10000..69999) SetSkin appends to keep names unique; tests
  // install a seeded one. Null restores the default.
  static void SetSuffixGenerator(std::function<int()> generator);
};
