#pragma once
// Pictures of sceneries, vehicles and train sets, scaled into the box of an image control.
// JPEG is decoded by Qt, PNG and DDS by SOIL; pixels that are more transparent than opaque
// become pure red, the colour a transparent control leaves out.
#include <QByteArray>
#include <QImage>
#include <filesystem>
#include <string>

class QLabel;

struct ScaledPicture {
  QImage image;              // 24-bit, scaled into the box
  bool transparent = false;  // the file had an alpha channel: red pixels are not drawn
};

// Decodes a picture file (a name of the simulator's root) and scales it into a box of the given
// size. False for a missing file, another extension or a picture that does not decode.
bool LoadScaledPicture(const std::string& path, int boxWidth, int boxHeight, ScaledPicture& out);

// A PNG or DDS file decoded at its own size into a 24-bit image by SOIL: pixels more transparent
// than opaque become `keyColour`, DDS rows are turned upright. False when the file is refused or
// does not decode; `fourChannels` tells whether the file had an alpha channel.
bool DecodeSoilPicture(const std::filesystem::path& file, bool dds, QRgb keyColour, QImage& out,
                       bool& fourChannels);

// Saves a picture to a file through the checked atomic writer (platform/FileIo.h): encoded in
// memory first, so a library never writes by path. False, with the reason in `error`
// (Windows-1250), when it does not encode or the write is refused.
bool SavePictureFile(const QImage& picture, const std::filesystem::path& file, const char* format,
                     std::string* error = nullptr);

// Decodes a picture file (any format Qt reads; `format` a hint such as "JPG", or null to tell by
// the content) into `out`. The bytes are read through the platform's reader: a plain file only,
// never a FIFO or a device in its place. False, with `out` null, when refused or not decoded.
bool LoadPictureFile(QImage& out, const std::filesystem::path& file, const char* format = nullptr);
// The same, handing back the picture (null when refused or not decoded).
QImage LoadPictureFile(const std::filesystem::path& file, const char* format = nullptr);

// The bytes of a picture file read through the platform's reader (a plain file only), for a
// QBuffer under a QImageReader that checks the size before decoding; empty when refused or larger
// than a picture file may be.
QByteArray ReadPictureFile(const std::filesystem::path& file);

// Shows the picture in an image control; the control keeps its previous picture on false.
bool LoadPicture(QLabel* image, const std::string& path);

// A JPEG picture of the root (a scenery's "$i"), at its own size; a null image when the file is
// missing, is no JPEG, is cut short or claims a size beyond what a preview needs.
QImage LoadJpegPicture(const std::string& path);
