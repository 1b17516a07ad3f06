#pragma once
// TGA pictures (textures of vehicles and sceneries) read into a 24-bit image and written from
// one. Pixels the file marks as transparent (32-bit pixels with alpha below 128) arrive as pure
// yellow, the colour the picture preview leaves out. Also the simulator's raw TEX textures.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

// The message of a header whose image type or pixel depth is not read here.
inline constexpr const char* kInvalidTga = "Invalid TGA file!";

enum class TgaLoad {
  Loaded,     // the picture, completed with black where the file was cut short
  Invalid,    // unsupported type or depth, a colour map index above 255, or a refused size:
              // the image is 1 x 1 black and the error says why
  Unreadable  // the file could not be opened or read: the image is left as it was
};

// Decodes TGA bytes into a 24-bit (RGB888) image.
TgaLoad DecodeTga(const uint8_t* data, size_t size, QImage& image, std::string* error = nullptr);
// Reads a TGA file (a name of the simulator's root, or a user's path) into a 24-bit image.
TgaLoad LoadFromFileX(const std::string& fileName, QImage& image, std::string* error = nullptr);

// Encodes an image as TGA: mode 1 an 8-bit colour-mapped picture (a picture that is not
// indexed is reduced to a palette first), mode 2 24-bit true colour. Empty for other modes,
// null images and widths or heights above 65535.
std::string EncodeTga(const QImage& image, int mode);
// Writes the image as a TGA file (created or replaced); false with a reason on failure.
bool SaveToFileX(const std::string& fileName, const QImage& image, int mode, std::string* error = nullptr);

// A raw TEX texture: 12 header bytes ("RGBA" or another tag, 32-bit width and height) and rows
// bottom row first, 3 or 4 bytes a pixel. The file size minus 12 is a multiple of 16384.
struct TexPicture {
  QImage image;              // 24-bit
  bool transparent = false;  // tag "RGBA": the colour of the top-left pixel is not drawn
};
// False (picture untouched) for a size that is no such multiple or pixels the file does not hold.
bool DecodeTex(const uint8_t* data, size_t size, TexPicture& picture);
bool LoadTexFile(const std::string& fileName, TexPicture& picture);
