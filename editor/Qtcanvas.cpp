/*
 * Draws lines, shapes, text and pictures into a QImage through one QPainter that lives as long as
 * the canvas. The pen and brush set last stay in the painter and apply to the shapes that follow;
 * methods that need others for a moment put the old ones back. Fill and Pixel bypass the painter
 * and write to the image directly.
 */
#include "editor/Qtcanvas.h"

#include <QPainterPath>
#include <vector>

#include "platform/QtText.h"

namespace editor {

// The painter keeps a pointer to the image, so the image must outlive the canvas.
QtCanvas::QtCanvas(QImage& image) : image_(image), painter_(&image) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
  brush_ = QBrush(Qt::white);
}

void QtCanvas::Fill(uint32_t colour) { image_.fill(ColourOf(colour)); }

void QtCanvas::SetPen(uint32_t colour, int width, PenStyle style) {
  QPen pen(ColourOf(colour));
  pen.setWidth(width <= 1 ? 0 : width);  // a cosmetic one-pixel pen
  pen.setStyle(style == PenStyle::Dash ? Qt::DashLine : style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
  painter_.setPen(pen);
}

void QtCanvas::SetBrush(uint32_t colour) {
  brush_ = QBrush(ColourOf(colour));
  painter_.setBrush(brush_);
}

void QtCanvas::SetHollowBrush() {
  brush_ = QBrush(Qt::NoBrush);
  painter_.setBrush(brush_);
}

// No painter clipping applies here, so points outside the image are dropped by hand.
void QtCanvas::Pixel(ScreenPoint p, uint32_t colour) {
  if (p.x >= 0 && p.y >= 0 && p.x < image_.width() && p.y < image_.height())
    image_.setPixelColor(p.x, p.y, ColourOf(colour));
}

void QtCanvas::Line(ScreenPoint a, ScreenPoint b) { painter_.drawLine(a.x, a.y, b.x, b.y); }

// `count` must not be negative, since it is turned into a size for the reserve.
void QtCanvas::Polyline(const ScreenPoint* points, int count) {
  std::vector<QPoint> q;
  q.reserve(size_t(count));
  for (int i = 0; i < count; ++i) q.emplace_back(points[i].x, points[i].y);
  painter_.drawPolyline(q.data(), count);
}

void QtCanvas::Bezier(const ScreenPoint p[4]) {
  QPainterPath path(QPointF(p[0].x, p[0].y));
  path.cubicTo(p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
  // drawPath would fill the area under the curve with the current brush, so the brush is off while
  // the outline is drawn.
  QBrush saved = painter_.brush();
  painter_.setBrush(Qt::NoBrush);
  painter_.drawPath(path);
  painter_.setBrush(saved);
}

void QtCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  // Right and bottom edges are exclusive. Qt's one-pixel outline covers width + 1 pixels, so x1 =
  // 10 and x2 = 20 give width 9 and pixels 10 to 19.
  painter_.drawEllipse(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void QtCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  painter_.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void QtCanvas::Frame(int x1, int y1, int x2, int y2, uint32_t colour) {
  QPen saved = painter_.pen();
  QBrush savedBrush = painter_.brush();
  // Setting a colour alone gives a solid one-pixel pen, whatever width and style were in use.
  painter_.setPen(ColourOf(colour));
  painter_.setBrush(Qt::NoBrush);
  painter_.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
  painter_.setPen(saved);
  painter_.setBrush(savedBrush);
}

void QtCanvas::Text(ScreenPoint p, std::string_view text, uint32_t colour, bool opaque) {
  QString t = plat::QStringFromCp1250(text);
  QFontMetrics metrics = painter_.fontMetrics();
  // The point is the top left corner of the text, not its baseline. The text is clipped to this
  // box, so it gets two spare pixels of width.
  QRect box(p.x, p.y, metrics.horizontalAdvance(t) + 2, metrics.height());
  // The background takes the current brush; with a hollow brush nothing is filled.
  if (opaque) painter_.fillRect(box, painter_.brush());
  QPen saved = painter_.pen();
  painter_.setPen(ColourOf(colour));
  painter_.drawText(box, Qt::AlignLeft | Qt::AlignTop, t);
  painter_.setPen(saved);
}

void QtCanvas::Picture(const QImage& picture, int x, int y, int size) {
  painter_.drawImage(QRect(x, y, size, size), picture);
}

void QtCanvas::Icon(const QImage& sheet, int sx, int sy, int x, int y) {
  painter_.drawImage(QPoint(x, y), sheet, QRect(sx, sy, 8, 8));
}

}  // namespace editor
