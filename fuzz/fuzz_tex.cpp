// Raw TEX textures: any bytes are refused or give a picture the file holds.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "stock/Targa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TexPicture picture;
  if (DecodeTex(data, size, picture))
    FUZZ_CHECK(static_cast<uint64_t>(picture.image.width()) * picture.image.height() * 3 <= size);
  return 0;
}
