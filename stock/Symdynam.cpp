#include "stock/Symdynam.h"

#include "stock/Symmodel.h"

int SymChkFile::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  // Nothing is taken apart yet: the text stays as read.
  pos = buffer->TextEnd();
  return 0;
}

void RegisterStockFiles() {
  SymStockFiles& m = StockFiles();
  m.model = [](SymPack* owner, std::string_view name, bool exists) -> SymFile* {
    return new SymModel(owner, name, exists);
  };
  m.physics = [](SymPack* owner, std::string_view name, bool exists) -> SymFile* {
    return new SymChkFile(owner, name, exists);
  };
  m.modelDefinition = [](SymPack* owner, std::string_view name, bool exists) -> SymFile* {
    return new SymMmdFile(owner, name, exists);
  };
}
