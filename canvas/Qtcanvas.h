#pragma once
// The map canvas over a QImage, or over any paint device (a printer, a PDF writer) in its own
// pixels: no antialiasing, so lines and dots fall on whole pixels as the map's figures expect.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdint>
#include <vector>

#include "canvas/Mapcanvas.h"

namespace canvas {

class QtCanvas : public MapCanvas {
 public:
  explicit QtCanvas(QImage& image);
  // The device must be ready to paint on (a printer whose document can begin); Active() tells.
  explicit QtCanvas(QPaintDevice& device);
  int Width() const override { return device_.width(); }
  int Height() const override { return device_.height(); }
  // Whether the painter could begin on the device.
  bool Active() const { return painter_.isActive(); }
  // Ends the painting at once (a printer's document is finished then).
  void End() { if (painter_.isActive()) painter_.end(); }
  void Fill(uint32_t colour) override;
  void SetPen(uint32_t colour, int width, PenStyle style) override;
  void SetBrush(uint32_t colour) override;
  void SetHollowBrush() override;
  void Pixel(ScreenPoint p, uint32_t colour) override;
  void Line(ScreenPoint a, ScreenPoint b) override;
  void Polyline(const ScreenPoint* points, int count) override;
  void Bezier(const ScreenPoint points[4]) override;
  void Ellipse(int x1, int y1, int x2, int y2) override;
  void Rectangle(int x1, int y1, int x2, int y2) override;
  void Frame(int x1, int y1, int x2, int y2, uint32_t colour) override;
  void Text(ScreenPoint p, std::string_view text, uint32_t colour, bool opaque) override;
  void SetFontHeight(int pixels) override;
  void Picture(const QImage& picture, int x, int y, int size) override;
  void Icon(const QImage& sheet, int sx, int sy, int x, int y) override;

  static QColor ColourOf(uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF));
  }

 private:
  QPaintDevice& device_;
  QImage* image_ = nullptr;  // the device when it is an image: pixels set directly
  QPainter painter_;
  QBrush brush_;
  // The pen and brush last set through SetPen and SetBrush (the painter holds them).
  bool havePen_ = false, haveBrush_ = false;
  uint32_t penColour_ = 0, brushColour_ = 0;
  int penWidth_ = 0;
  PenStyle penStyle_ = PenStyle::Solid;
  QFont defaultFont_;
  bool fontSaved_ = false;
  // The pixels the painter gives a small ellipse of one size, with or without a brush: 0 none,
  // 1 the pen's, 2 the brush's; made once by the painter itself and set straight into the
  // image after (see Ellipse).
  struct EllipseStamp {
    int width = 0, height = 0;
    bool filled = false;
    // The box of the pixels set, from the ellipse's corner, and the mask over it, row by row.
    int left = 0, top = 0, columns = 0, rows = 0;
    std::vector<uint8_t> mask;
  };
  static constexpr int kStampMargin = 2, kLargestStamp = 24;
  const EllipseStamp& StampOf(int width, int height, bool filled);
  bool StampEllipse(int x, int y, int width, int height);
  std::vector<EllipseStamp> stamps_;
  bool stampable_ = false;  // an image whose painter puts pixels as they are (set once, at the start)
};

}  // namespace canvas
