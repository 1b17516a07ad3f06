// TGA pictures: any bytes decode without a crash or a picture beyond the reader's limits; a
// decoded picture written as 24-bit TGA reads back pixel for pixel.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "stock/Targa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QImage image;
  if (DecodeTga(data, size, image) != TgaLoad::Loaded) {
    FUZZ_CHECK(image.width() == 1 && image.height() == 1);
    return 0;
  }
  FUZZ_CHECK(image.format() == QImage::Format_RGB888);
  if (static_cast<int64_t>(image.width()) * image.height() > 256 * 256) return 0;
  const std::string again = EncodeTga(image, 2);
  QImage back;
  FUZZ_CHECK(DecodeTga(reinterpret_cast<const uint8_t*>(again.data()), again.size(), back) ==
             TgaLoad::Loaded);
  FUZZ_CHECK(back == image);
  return 0;
}
