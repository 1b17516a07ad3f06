/*
 * Figure calls append one text each to a shared list in call order, while the pen and brush
 * setters only store values that later figures copy into their texts. Single pixels go to a list
 * of their own, so their order relative to the figures is not kept. Nothing here empties either
 * list, so a test that draws twice on one canvas sees both drawings unless it clears them itself.
 */
#pragma once
// A canvas that records the painter's figures as short texts, so tests read what was drawn.
#include <QImage>
#include <string>
#include <vector>

#include "canvas/Mapcanvas.h"

class RecordingCanvas : public canvas::MapCanvas {
 public:
  RecordingCanvas(int width = 400, int height = 300) : width_(width), height_(height) {}
  std::vector<std::string> ops;
  uint32_t pen = 0, brush = 0;
  int penWidth = 1;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Fill(uint32_t c) override { Add("fill " + Hex(c)); }
  // The pen style is dropped, so a dashed and a solid line give the same text.
  void SetPen(uint32_t c, int w, canvas::PenStyle) override { pen = c, penWidth = w; }
  void SetBrush(uint32_t c) override { brush = c; }
  // Leaves the brush colour as it was: an ellipse drawn next still reports the last colour set.
  void SetHollowBrush() override {}
  void Pixel(canvas::ScreenPoint p, uint32_t c) override { pixels.push_back({p.x, p.y, c}); }
  void Line(canvas::ScreenPoint a, canvas::ScreenPoint b) override {
    Add("line " + P(a) + " " + P(b) + " " + Hex(pen));
  }
  void Polyline(const canvas::ScreenPoint* p, int n) override {
    std::string t = "polyline";
    for (int i = 0; i < n; ++i) t += " " + P(p[i]);
    Add(t + " " + Hex(pen));
  }
  void Bezier(const canvas::ScreenPoint p[4]) override {
    Add("bezier " + P(p[0]) + " " + P(p[1]) + " " + P(p[2]) + " " + P(p[3]) + " " + Hex(pen) + " w" +
        std::to_string(penWidth));
  }
  void Ellipse(int x1, int y1, int x2, int y2) override {
    Add("ellipse " + std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) + "," +
        std::to_string(y2) + " " + Hex(pen) + "/" + Hex(brush));
  }
  // Only the first corner is kept, so size and colours can't be checked through this text.
  void Rectangle(int x1, int y1, int x2, int y2) override {
    Add("rect " + std::to_string(x1) + "," + std::to_string(y1));
  }
  void Frame(int x1, int y1, int x2, int y2, uint32_t c) override {
    Add("frame " + std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) + "," +
        std::to_string(y2) + " " + Hex(c));
  }
  void Text(canvas::ScreenPoint p, std::string_view t, uint32_t, bool opaque) override {
    Add("text " + P(p) + " " + std::string(t) + (opaque ? " opaque " + Hex(brush) : ""));
  }
  void Picture(const QImage&, int x, int y, int size) override {
    Add("picture " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(size));
  }
  void Icon(const QImage&, int sx, int sy, int x, int y) override {
    Add("icon " + std::to_string(sx) + "," + std::to_string(sy));
  }

  struct PixelOp {
    int x, y;
    uint32_t colour;
  };
  std::vector<PixelOp> pixels;

  // Matches by prefix: "line" leaves out "polyline", but "rect 1" also counts "rect 10,5".
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& op : ops) n += op.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  // Needs the whole text, colours included, unlike Count.
  bool Has(const std::string& op) const {
    for (const auto& o : ops)
      if (o == op) return true;
    return false;
  }
  // Pads to six digits; a value above 0xFFFFFF gives up to eight, which the buffer still holds.
  static std::string Hex(uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", c);
    return b;
  }

 private:
  static std::string P(canvas::ScreenPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  void Add(std::string op) { ops.push_back(std::move(op)); }
  int width_, height_;
};
