// The map canvas over an image: its small dots are set straight into the image from the
// painter's own drawing of them, and must be the very pixels the painter gives.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canvas/Qtcanvas.h"

namespace {

struct DotCase {
  QImage::Format format;
  bool filled;
  int width;  // of the picture
};

// Draws the same dots twice, through the image canvas (dots stamped) and through the canvas of a
// plain paint device (every dot drawn by the painter), and returns the first differing pixel.
std::string FirstDifference(const DotCase& c, const std::vector<std::array<int, 4>>& dots) {
  QImage stamped(c.width, 61, c.format), painted(c.width, 61, c.format);
  for (QImage* image : {&stamped, &painted}) {
    image->fill(QColor(0x99, 0xB7, 0xB4));
    std::unique_ptr<canvas::QtCanvas> canvas =
        image == &stamped ? std::make_unique<canvas::QtCanvas>(*image)
                          : std::make_unique<canvas::QtCanvas>(static_cast<QPaintDevice&>(*image));
    canvas->SetPen(0x102030, 1, canvas::PenStyle::Solid);
    if (c.filled)
      canvas->SetBrush(0x405060);
    else
      canvas->SetHollowBrush();
    for (const auto& d : dots) canvas->Ellipse(d[0], d[1], d[2], d[3]);
  }
  for (int y = 0; y < stamped.height(); ++y)
    for (int x = 0; x < stamped.width(); ++x)
      if (stamped.pixel(x, y) != painted.pixel(x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(stamped.pixel(x, y)) +
               " against " + std::to_string(painted.pixel(x, y));
  return {};
}

TEST(QtCanvasDots, AreThePaintersPixelsAtEverySizeAndPlace) {
  const DotCase cases[] = {{QImage::Format_RGB32, true, 97},
                           {QImage::Format_RGB32, false, 97},
                           {QImage::Format_ARGB32_Premultiplied, true, 64},
                           {QImage::Format_ARGB32, false, 64}};
  for (const DotCase& c : cases) {
    // Every size up to the largest stamped and past it, each alone in the middle.
    for (int w = 0; w <= 27; ++w)
      for (int h = 0; h <= 27; h += (w < 8 ? 1 : 5)) {
        const std::string d = FirstDifference(c, {{10, 10, 10 + w + 1, 10 + h + 1}});
        EXPECT_TRUE(d.empty()) << "size " << w << "x" << h << " filled " << c.filled << ": " << d;
      }
    // Dots of the map's sizes everywhere, over the edges and beyond them, overlapping.
    std::mt19937 random(7);
    std::vector<std::array<int, 4>> dots;
    for (int i = 0; i < 400; ++i) {
      const int x = int(random() % unsigned(c.width + 40)) - 20, y = int(random() % 101u) - 20;
      const int r = int(random() % 10u);
      dots.push_back({x - r, y - r, x + r + 1, y + r + 1});
    }
    dots.push_back({-2147483647, -5, -2147483640, 5});
    dots.push_back({2147483600, 3, 2147483640, 9});
    EXPECT_EQ(FirstDifference(c, dots), "") << "format " << int(c.format) << " filled " << c.filled;
  }
}

}  // namespace
