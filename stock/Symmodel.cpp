#include "stock/Symmodel.h"

int SymModel::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  // Nothing is taken apart yet: the text stays as read.
  pos = buffer->TextEnd();
  return 0;
}
