#pragma once
// Text 3-D model files (.t3d) as the scenery sees them: a file object of type id 35 that reads
// itself. The model reader of the vehicle and model tools fills in the submodels; here the file
// is read whole and kept, so a scenery can list, measure and compare its models.
#include "scenery/Symfile.h"

class SymModel : public SymFile {
 public:
  SymModel(SymPack* owner, std::string_view fileName, bool exists) : SymFile(owner, fileName, exists) {}
  uint8_t TypeId() const override { return symtype::ModelFile; }
  // The model's own reader; the text stays as read (no submodels yet).
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
};
