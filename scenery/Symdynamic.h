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
  std::string folderAsRead;        // the folder as the text wrote it (its case and separators)
  std::string skin;                // as read or as last set
  std::string model;               // file name without extension
  SymFile* physicsFile = nullptr;  // "<model>.<DefaultPhysicsExt>" (a SymChkFile of the library)
  SymFile* modelFile = nullptr;    // "<model>.MMD" (a SymMmdFile of the library)
  SymFile* skinFile = nullptr;     // the skin texture; null for "none"

  // Reads folder, skin and model (a missing token reads as empty) and finds their files. 0.
  int Read(SymBuffer& buffer, SymPos& pos, SymItem& statement) override;
  // "folder skin model"; the folder as read while it is the same folder (a path is never written
  // back in another case than the text had), in upper case while VehicleFoldersUpperCase lives.
  std::string Text() const override;
  void LoadFiles(SymItem* item);
  void LoadPhysicsFile(SymItem* item);
  void LoadModelFile(SymItem* item);
  // Finds the skin texture "dynamic\<folder>\<skin>".
  void LoadSkinFile(SymItem* item);
  void Clear();
};

// While one lives on this thread, vehicles write their folder in upper case, as the simulator's
// files name it, whatever case the text they were read from had: the launcher's copies of a
// scenery for the simulator, its time files and the train sets it stores and copies. A vehicle
// whose folder was read in upper case still writes the bytes it was read from.
class VehicleFoldersUpperCase {
 public:
  VehicleFoldersUpperCase();
  ~VehicleFoldersUpperCase();
  VehicleFoldersUpperCase(const VehicleFoldersUpperCase&) = delete;
  VehicleFoldersUpperCase& operator=(const VehicleFoldersUpperCase&) = delete;
  static bool On();

 private:
  bool was_;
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
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  char ParamSchema(int& index, SymField& field, int& aux) override;
  void MarkModified() override;
  void WriteTo(SymStream& out) const override;
  // Sets a new skin ("dynamic\<folder>\<skin>") and, for a driven vehicle whose name has a '-',
  // derives the name from the skin and the model; names stay unique in the scenery's index. A
  // skin that differs from the one set only in case keeps the text's case; when neither the skin
  // nor the name changes, nothing is marked.
  void SetSkin(std::string_view skinName);

  // The generator of the name suffixes (10000..69999) SetSkin appends to keep names unique; tests
  // install a seeded one. Null restores the default.
  static void SetSuffixGenerator(std::function<int()> generator);

 private:
  // The statement as its fields write it (head and values, without the line ends).
  std::string FieldsText() const;
  // FieldsText as the statement was read: while the fields still write it, the vehicle is
  // written as the bytes it was read from, so a vehicle nothing changed keeps its layout.
  std::string readText_;
};
