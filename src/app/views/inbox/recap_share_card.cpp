/*
 * Paints the shareable recap from top to bottom in points: a heading row with the brand mark, the
 * weekly card and a note, with a running y that moves past the heading and the card. The tagline
 * is placed from the bottom edge instead. The middle block is a WeeklyRecapCard, measured at the
 * inner width and then painted into a frame of that height. The painter's state is saved at the
 * start and restored at the end, so the caller gets it back unchanged.
 */
#include "app/views/inbox/recap_share_card.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include "app/views/inbox/weekly_recap_view.h"
#include "app/ui/quillmoor_brand.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

constexpr double kPadding = 24;
constexpr double kSpacing = 20;
constexpr double kMarkHeight = 20;

}  // namespace

void RecapShareCard::paint(QPainter& painter) const {
    using QuillmoorTheme::Font;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(kSize)), QuillmoorBrand::midnight());

    // Between the two paddings 360 - 48 = 312 points remain.
    const double width = kSize.width() - 2 * kPadding;
    double y = kPadding;

    // The heading row: a caption and the brand mark at the right.
    QFont small = QuillmoorTheme::font(Font::caption);
    small.setWeight(QFont::DemiBold);
    painter.setFont(small);
    painter.setPen(QuillmoorPalette::secondary());
    painter.drawText(QRectF(kPadding, y, width, kMarkHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     u"A little look back"_s);
    const QImage mark = QuillmoorBrand::mark(kMarkHeight);
    if (!mark.isNull()) {
        // The height is fixed and the width follows the mark's proportions: an image of 80 by 40
        // pixels is drawn 40 by 20. The lower limit of 1 keeps the division off zero.
        const QSizeF markSize(kMarkHeight * mark.width() / std::max(1, mark.height()), kMarkHeight);
        painter.drawImage(QRectF(QPointF(kPadding + width - markSize.width(), y), markSize), mark);
    }
    // Moves on even when there is no mark, so the card starts at 24 + 20 + 20 = 64 either way.
    y += kMarkHeight + kSpacing;

    // The same card as the panel's page, always naming the machine.
    const WeeklyRecapCard card(m_recap, m_machine, false);
    // The card's texts wrap, so its height depends on the width and must be measured before the
    // note can be placed.
    const double cardHeight = card.height(width);
    card.paint(painter, QRectF(kPadding, y, width, cardHeight));
    y += cardHeight + kSpacing;

    const QFont callout = QuillmoorTheme::font(Font::callout);
    painter.setFont(callout);
    painter.setPen(QuillmoorPalette::secondary());
    //: Note on the weekly recap image.
    painter.drawText(QRectF(kPadding, y, width, kSize.height() - y), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     QCoreApplication::translate("Quillmoor",
                                                 "Observed during the last seven days while Quillmoor was connected. "
                                                 "Token use starts at the first reading; offline activity is "
                                                 "excluded."));

    // The tagline sits at the bottom however short the content.
    const QFont caption = QuillmoorTheme::font(Font::caption);
    const double taglineHeight = QFontMetricsF(caption).height();
    painter.setFont(caption);
    painter.setPen(QuillmoorPalette::secondary());
    painter.drawText(QRectF(kPadding, kSize.height() - kPadding - taglineHeight, width, taglineHeight),
                     Qt::AlignLeft | Qt::AlignBottom, u"Quillmoor \u00b7 Quiet until it matters."_s);
    painter.restore();
}

}  // namespace quillmoor
