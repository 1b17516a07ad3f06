/*
 * Loads a JPG, PNG or DDS picture fitted into a box and puts it on a label. LoadPicture passes the
 * label's size as the box; LoadScaledPicture paints see-through pixels pure red and says through
 * `transparent` whether the file had an alpha channel. LoadPicture then turns that red back into
 * clear pixels, so both must agree on the key colour.
 */
#include "launcher/Picture.h"

#include <SOIL/SOIL.h>

#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <system_error>

#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace fs = std::filesystem;

bool LoadScaledPicture(const std::string& path, int boxWidth, int boxHeight, ScaledPicture& out) {
  auto file = plat::Root().Resolve(path);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec) || boxWidth <= 0 || boxHeight <= 0) return false;
  size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : plat::UpperCase1250(path.substr(dot, 6));

  if (ext == ".JPG") {
    QImage jpeg;
    if (!jpeg.load(QString::fromStdString(file->string()), "JPG") || jpeg.width() <= 0 || jpeg.height() <= 0)
      return false;
    // Keeps the aspect: 800x600 in a 200x200 box gives w = min(200, 266) = 200 and h = min(200,
    // 150) = 150. The products are taken in long long so that large pictures do not overflow int.
    int w = std::min<long long>(boxWidth, static_cast<long long>(jpeg.width()) * boxHeight / jpeg.height());
    int h = std::min<long long>(boxHeight, static_cast<long long>(jpeg.height()) * boxWidth / jpeg.width());
    out.image = jpeg.scaled(std::max(w, 1), std::max(h, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB888);
    out.transparent = false;
    return true;
  }
  if (ext != ".PNG" && ext != ".DDS") return false;

  int width = 0, height = 0, channels = 0;
  // SOIL_LOAD_RGBA gives four bytes per pixel whatever the file holds, while `channels` tells the
  // file's own count, used below for `transparent`.
  unsigned char* pixels = SOIL_load_image(file->c_str(), &width, &height, &channels, SOIL_LOAD_RGBA);
  if (!pixels) return false;
  if (width <= 0 || height <= 0) {
    SOIL_free_image_data(pixels);
    return false;
  }
  const bool flip = ext == ".DDS";  // DDS rows come bottom-up
  QImage full(width, height, QImage::Format_RGB888);
  for (int r = 0; r < height; ++r) {
    const unsigned char* src = pixels + static_cast<size_t>(r) * width * 4;
    // QImage pads its rows to four bytes, so each row is fetched by scanLine: at width 3 a row
    // holds 9 bytes of colour but takes 12.
    uchar* dst = full.scanLine(flip ? height - 1 - r : r);
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
      if (src[3] >= 128) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      } else {
        dst[0] = 255;
        dst[1] = 0;
        dst[2] = 0;
      }
    }
  }
  SOIL_free_image_data(pixels);
  int w = std::min<long long>(boxWidth, static_cast<long long>(boxHeight) * width / height);
  int h = std::min<long long>(boxHeight, static_cast<long long>(boxWidth) * height / width);
  // Nearest pixels keep the red key colour pure at the edges of the transparent parts.
  out.image = full.scaled(std::max(w, 1), std::max(h, 1), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  out.transparent = channels == 4;
  return true;
}

bool LoadPicture(QLabel* image, const std::string& path) {
  if (!image) return false;
  ScaledPicture picture;
  if (!LoadScaledPicture(path, image->width(), image->height(), picture)) return false;
  QImage shown = picture.image;
  if (picture.transparent) {
    // ARGB32 gives the pixels an alpha byte, so writing 0 makes a pixel fully clear.
    shown = shown.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
      for (int x = 0; x < shown.width(); ++x)
        if ((line[x] & 0xFFFFFF) == 0xFF0000) line[x] = 0;
    }
  }
  image->setScaledContents(false);
  image->setAttribute(Qt::WA_TranslucentBackground, picture.transparent);
  image->setPixmap(QPixmap::fromImage(shown));
  return true;
}
