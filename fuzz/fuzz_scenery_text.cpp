// Scenery text: a buffer of any bytes parses without a crash or a hang, and beyond that the
// unchanged statements write back exactly the bytes they were read from (vehicles, which are
// always written from their fields, and statements their check repaired excepted).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScenery.h"
#include "FuzzSupport.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symparser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallStatementParser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SymBuffer buffer(nullptr, text);
  buffer.Load();
  SymStringStream out;
  buffer.WriteChildren(out);
  FUZZ_CHECK(out.text == text || fuzz::HoldsRewritten(buffer.firstChild));
  return 0;
}
