/*
 * Paints the usage-tab picture into a pixmap of the requested size. It draws a diagonal gradient
 * background, then two folded-corner sheets at 6% and 74% of the width with an arrow between them.
 * A bird sits over the arrow, and two centred white text lines finish the picture. Positions,
 * sheet sizes, bird scale and font sizes are fractions of the pixmap size, so the layout scales
 * with it. Pen widths, the fold, the arrowhead and the line spacing inside the sheets stay in
 * fixed pixels.
 */
#include "gui/illustration.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "dialogs/qt_text.h"

namespace lanque {

namespace {

// A page with lines of text, its corner folded.
void DrawSheet(QPainter& painter, QRectF sheet, QColor lines) {
    painter.setPen(QPen(QColor(200, 210, 225), 1.5));
    painter.setBrush(Qt::white);
    QPainterPath outline;
    // The outline runs along the top to 22 px short of the right edge, then cuts diagonally to 22
    // px down that edge.
    const qreal fold = 22;
    outline.moveTo(sheet.topLeft());
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    painter.drawPath(outline);
    painter.setPen(QPen(lines, 5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i) {
        // The six lines start 38 px below the top and sit 22 px apart whatever the sheet's height,
        // so the last one is 148 px down.
        const qreal y = sheet.top() + 38 + i * 22;
        // Right ends are shortened by 0, 24 and 48 px in turn, repeating every three lines, so the
        // lines vary in length.
        const qreal end = sheet.right() - 18 - (i % 3) * 24;
        painter.drawLine(QPointF(sheet.left() + 18, y), QPointF(end, y));
    }
}

void DrawBird(QPainter& painter, QPointF at, qreal scale) {
    // save and restore keep the translation and scale from affecting the drawing that follows.
    painter.save();
    painter.translate(at);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 235));
    QPainterPath body;
    body.moveTo(0, 0);
    // Coordinates are in unscaled units with the origin at the tail point. The body spans 0 to 120
    // across, and the wing rises to -72.
    body.cubicTo(20, -30, 60, -30, 80, -8);
    body.cubicTo(95, -18, 110, -16, 120, -10);
    body.cubicTo(105, -4, 96, 4, 88, 14);
    body.cubicTo(60, 34, 20, 28, 0, 0);
    painter.drawPath(body);
    QPainterPath wing;
    wing.moveTo(30, -8);
    wing.cubicTo(40, -60, 70, -70, 90, -72);
    wing.cubicTo(72, -50, 64, -26, 58, -10);
    wing.closeSubpath();
    painter.setBrush(QColor(255, 214, 102));
    painter.drawPath(wing);
    painter.setBrush(QColor(30, 60, 110));
    painter.drawEllipse(QPointF(98, -8), 3, 3);
    painter.restore();
}

void DrawCentredLine(QPainter& painter, QRectF area, int pixelSize, bool bold, const Text& text) {
    // The font is copied from the painter and stays set on it, so each call sets both size and
    // weight again.
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, ToQString(text));
}

}  // namespace

QPixmap DrawIllustration(QSize size) {
    // The gradient fill below covers the whole rect, so the pixmap needs no separate clearing.
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    // The gradient runs from the top-left to the bottom-right corner.
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(32, 96, 176));
    sky.setColorAt(1, QColor(70, 170, 200));
    painter.fillRect(picture.rect(), sky);

    const qreal sheetWidth = size.width() * 0.2;
    const qreal sheetHeight = size.height() * 0.62;
    const qreal top = size.height() * 0.28;
    DrawSheet(painter, QRectF(size.width() * 0.06, top, sheetWidth, sheetHeight), QColor(170, 180, 195));
    DrawSheet(painter, QRectF(size.width() * 0.74, top, sheetWidth, sheetHeight), QColor(60, 150, 110));

    painter.setPen(QPen(QColor(255, 255, 255, 200), 6, Qt::SolidLine, Qt::RoundCap));
    // The arrow sits at the sheets' vertical middle. The shaft runs from 30% to 70% of the width,
    // and two strokes go back to 67% and 14 px above and below.
    const qreal arrowY = top + sheetHeight / 2;
    painter.drawLine(QPointF(size.width() * 0.3, arrowY), QPointF(size.width() * 0.7, arrowY));
    painter.drawLine(QPointF(size.width() * 0.7, arrowY), QPointF(size.width() * 0.67, arrowY - 14));
    painter.drawLine(QPointF(size.width() * 0.7, arrowY), QPointF(size.width() * 0.67, arrowY + 14));

    // The scale is height / 310, so at a height of 310 the bird is drawn 120 units wide, at 1:1.
    DrawBird(painter, QPointF(size.width() * 0.42, size.height() * 0.5), size.height() / 310.0);

    DrawCentredLine(painter, QRectF(0, size.height() * 0.04, size.width(), size.height() * 0.16),
                    qMax(12, size.height() / 9), true, "岚雀AI原创内容生成");
    DrawCentredLine(painter, QRectF(0, size.height() * 0.78, size.width(), size.height() * 0.16),
                    qMax(10, size.height() / 18), false, "粘贴文章 → 原创处理 → 高质量原创内容");
    return picture;
}

}  // namespace lanque
