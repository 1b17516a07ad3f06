#pragma once
// What the map painter draws on: an image of the window (QPainter over a QImage) or, in tests,
// a recording of the figures. Colours are Windows values 0x00BBGGRR, as the store keeps them.
#include <cstdint>
#include <string_view>

class QImage;

namespace canvas {

// A pixel of the image the map is drawn on.
struct ScreenPoint {
  int32_t x = 0, y = 0;
};

enum class PenStyle { Solid, Dash, Dot };

class MapCanvas {
 public:
  virtual ~MapCanvas() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The whole image in one colour.
  virtual void Fill(uint32_t colour) = 0;
  virtual void SetPen(uint32_t colour, int width = 1, PenStyle style = PenStyle::Solid) = 0;
  virtual void SetBrush(uint32_t colour) = 0;
  virtual void SetHollowBrush() = 0;
  virtual void Pixel(ScreenPoint p, uint32_t colour) = 0;
  virtual void Line(ScreenPoint a, ScreenPoint b) = 0;
  virtual void Polyline(const ScreenPoint* points, int count) = 0;
  virtual void Bezier(const ScreenPoint points[4]) = 0;
  // The ellipse inside the bounds (right and bottom excluded), brush inside, pen round it.
  virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
  // The rectangle inside the bounds, brush inside, pen round it.
  virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
  // A one-pixel frame in a colour of its own, nothing inside.
  virtual void Frame(int x1, int y1, int x2, int y2, uint32_t colour) = 0;
  // Windows-1250 text with its top-left corner at p; with `opaque` on a box of the brush colour.
  virtual void Text(ScreenPoint p, std::string_view text, uint32_t colour, bool opaque) = 0;
  // The height of the following texts in pixels; 0 the canvas's own size.
  virtual void SetFontHeight(int pixels) {}
  // A picture stretched into the square (x, y, x + size, y + size).
  virtual void Picture(const QImage& image, int x, int y, int size) = 0;
  // The 8 x 8 part of a picture at (sx, sy) copied to (x, y).
  virtual void Icon(const QImage& sheet, int sx, int sy, int x, int y) = 0;

  // A circle of radius r: the bounds the painter uses everywhere.
  void Circle(ScreenPoint c, int r) { Ellipse(c.x - r, c.y - r, c.x + r + 1, c.y + r + 1); }
};

}  // namespace canvas
