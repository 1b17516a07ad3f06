#pragma once
// Tile pictures made by the tests, and a web-service client that records tile orders and "runs"
// the transfer by writing a picture where it was asked to.
#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/RootPath.h"
#include "shell/Webservice.h"

namespace tile_test {

// A JPEG of w x h pixels; noisy enough to be well over 5000 bytes from 200 pixels up, one colour
// (and so small) when `plain`.
inline void WriteJpeg(const std::filesystem::path& file, int w, int h, bool plain = false) {
  std::filesystem::create_directories(file.parent_path());
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(90, 140, 70));
  if (!plain) {
    QRandomGenerator rng(uint32_t(w * 31 + h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.setPixel(x, y, rng.generate() | 0xFF000000u);
  }
  image.save(QString::fromStdString(file.string()), "JPG", 80);
}

struct TileOrderRecord {
  int64_t x, y;
  int size, pixels;
  std::string file, layer;
};

class RecordingTileClient : public WebServiceClient {
 public:
  void QueueDownload(const std::string&, const std::string&, const FetchKind&) override {}
  int ShowModalWindow() override {
    ++modalRuns;
    // The queued tile arrives.
    if (deliver && !orders.empty())
      WriteJpeg(*plat::Root().Resolve(orders.back().file), orders.back().pixels, orders.back().pixels);
    return mrOk;
  }
  void HideWindow() override {}
  void PostFileList(const std::vector<std::string>&, const std::string&) override {}
  void CheckVersion() override {}
  void AbortTransfers() override {}
  void UploadTextureList(const std::string&, const std::vector<std::string>&) override {}
  void RequestTextureList(const std::string&, std::shared_ptr<std::vector<std::string>>) override {}
  bool OrderMapTile(int64_t x, int64_t y, int size, int pixels, const std::string& file,
                    const std::string& layer) override {
    if (x == 0 || y == 0 || refuse) return false;
    orders.push_back({x, y, size, pixels, file, layer});
    return true;
  }
  void SetTileMirror(bool on) override { mirror.push_back(on); }

  std::vector<TileOrderRecord> orders;
  std::vector<bool> mirror;
  int modalRuns = 0;
  bool refuse = false;
  bool deliver = true;
};

}  // namespace tile_test
