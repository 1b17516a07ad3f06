#pragma once
// Vehicle files as the scenery sees them: the physics file (".chk" / ".fiz", type id 38) and the
// model definition (".mmd", a plain file of its own class). A dynamic node keeps pointers to them.
#include "scenery/Symfile.h"

class SymChkFile : public SymFile {
 public:
  SymChkFile(SymPack* owner, std::string_view fileName, bool exists) : SymFile(owner, fileName, exists) {}
  uint8_t TypeId() const override { return symtype::VehicleFile; }
  // The physics reader; its parameter sections stay empty until the vehicle library reads them.
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
};

class SymMmdFile : public SymFile {
 public:
  SymMmdFile(SymPack* owner, std::string_view fileName, bool exists) : SymFile(owner, fileName, exists) {}
};

// Installs the makers of SymModel, SymChkFile and SymMmdFile in the scenery's file registry.
void RegisterStockFiles();
