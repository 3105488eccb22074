#include "app/inbox/recap_share_card.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include "app/ui/quillmoor_brand.h"
#include "app/ui/quillmoor_theme.h"
#include "core/sessions/format.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

constexpr double kPadding = 24;
constexpr double kCardPadding = 20;
constexpr double kSpacing = 20;

QString cardText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QString periodLabel(const WeeklyRecap& recap) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (recap.spansSingleDay(zone))
        //: Period of a weekly recap that began today.
        return cardText("Today");
    const auto day = [&zone](double seconds) {
        const QDate date = QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), zone).date();
        return QLocale().toString(date, QStringLiteral("MMM d"));
    };
    return day(recap.startDate) + u" \u2013 "_s + day(recap.endDate);
}

QString observedTime(double minutes) {
    if (minutes >= 60)
        return QString::asprintf("%.1f hours", minutes / 60);
    return QString::asprintf("%.0f minutes", minutes);
}

// Draws wrapped text from `top` across `width`; answers the height it took.
double drawWrapped(QPainter& painter, double left, double top, double width, const QString& text, const QFont& font,
                   const QColor& colour) {
    painter.setFont(font);
    painter.setPen(colour);
    const QRectF bounds(left, top, width, 1000);
    QRectF used;
    painter.drawText(bounds, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text, &used);
    return used.height();
}

}  // namespace

void RecapShareCard::paint(QPainter& painter) const {
    using QuillmoorTheme::Font;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(kSize)), QuillmoorBrand::midnight());

    const double width = kSize.width() - 2 * kPadding;
    double y = kPadding;

    // The heading row: a caption and the brand mark at the right.
    QFont small = QuillmoorTheme::font(Font::caption);
    small.setWeight(QFont::DemiBold);
    painter.setFont(small);
    painter.setPen(QuillmoorPalette::secondary());
    painter.drawText(QRectF(kPadding, y, width, 20), Qt::AlignLeft | Qt::AlignVCenter, u"A little look back"_s);
    const QImage mark = QuillmoorBrand::mark(20);
    if (!mark.isNull()) {
        const QSizeF markSize(20.0 * mark.width() / std::max(1, mark.height()), 20);
        painter.drawImage(QRectF(QPointF(kPadding + width - markSize.width(), y), markSize), mark);
    }
    y += 20 + kSpacing;

    // The recap card.
    const double cardTop = y;
    const double inner = width - 2 * kCardPadding;
    const double left = kPadding + kCardPadding;
    double cy = cardTop + kCardPadding;
    const QFont label = QuillmoorTheme::font(Font::sectionLabel);
    const QFont caption = QuillmoorTheme::font(Font::caption);
    painter.setFont(label);
    painter.setPen(QuillmoorPalette::mint());
    //: Header of the weekly recap card.
    painter.drawText(QRectF(left, cy, inner, 18), Qt::AlignLeft | Qt::AlignVCenter, cardText("Quillmoor"));
    QFont machineFont = caption;
    machineFont.setWeight(QFont::Medium);
    painter.setFont(machineFont);
    painter.setPen(QuillmoorPalette::secondary());
    painter.drawText(QRectF(left, cy, inner, 18), Qt::AlignRight | Qt::AlignVCenter,
                     QFontMetricsF(machineFont).elidedText(m_machine, Qt::ElideRight, inner * 0.6));
    cy += 18 + kSpacing;
    cy += drawWrapped(painter, left, cy, inner, periodLabel(m_recap), QuillmoorTheme::font(Font::paneTitle),
                      QuillmoorPalette::text()) +
          kSpacing;

    if (m_recap.hasActivity()) {
        struct Figure {
            QString value;
            QColor colour;
            QString label;
        };
        const Figure figures[] = {
            {QString::number(m_recap.completedTurns), QuillmoorPalette::mint(), u"Turns completed"_s},
            {QString::number(m_recap.attentionRequests), QuillmoorPalette::secondary(), u"Needed you"_s},
            {Format::tokens(m_recap.tokensUsed), QuillmoorPalette::violet(), u"Tokens observed"_s},
        };
        const double column = (inner - 2 * 16) / 3;
        QFont number(QuillmoorTheme::family());
        number.setPixelSize(22);
        number.setWeight(QFont::Light);
        double tallest = 0;
        for (int i = 0; i < 3; ++i) {
            const double x = left + i * (column + 16);
            painter.setFont(number);
            painter.setPen(figures[i].colour);
            painter.drawText(QRectF(x, cy, column, 28), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(number).elidedText(figures[i].value, Qt::ElideRight, column));
            tallest = std::max(tallest, 28 + 4 + drawWrapped(painter, x, cy + 32, column, figures[i].label, caption,
                                                             QuillmoorPalette::secondary()));
        }
        cy += tallest + kSpacing;
        painter.fillRect(QRectF(left, cy, inner, 1), QuillmoorPalette::line());
        cy += 1 + kSpacing;
        // One row when both texts fit with 12 points between them, else one under the other.
        const QFont callout = QuillmoorTheme::font(Font::callout);
        const QString observed = observedTime(m_recap.observedMinutes) + u" observed"_s;
        const QString load = m_recap.averageCPU ? u"CPU avg "_s + Format::value(m_recap.averageCPU, u"%"_s, 0) +
                                                      u" \u00b7 peak "_s + Format::value(m_recap.peakCPU, u"%"_s, 0)
                                                : QString();
        const QFontMetricsF metrics(callout);
        if (load.isEmpty()) {
            cy += drawWrapped(painter, left, cy, inner, observed, callout, QuillmoorPalette::secondary());
        } else if (metrics.horizontalAdvance(observed) + 12 + metrics.horizontalAdvance(load) <= inner) {
            painter.setFont(callout);
            painter.setPen(QuillmoorPalette::secondary());
            const QRectF row(left, cy, inner, metrics.height());
            painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, observed);
            painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, load);
            cy += metrics.height();
        } else {
            cy += drawWrapped(painter, left, cy, inner, observed, callout, QuillmoorPalette::secondary()) + 4;
            cy += drawWrapped(painter, left, cy, inner, load, callout, QuillmoorPalette::secondary());
        }
    } else {
        painter.fillRect(QRectF(left, cy, inner, 1), QuillmoorPalette::line());
        cy += 1 + kSpacing;
        cy += drawWrapped(painter, left, cy, inner, cardText("Nothing observed yet"),
                          QuillmoorTheme::font(Font::headline), QuillmoorPalette::text()) +
              4;
        cy += drawWrapped(painter, left, cy, inner,
                          cardText("This fills in as your agents run while Quillmoor is open. Nothing is sent "
                                   "anywhere."),
                          QuillmoorTheme::font(Font::callout), QuillmoorPalette::secondary());
    }
    cy += kCardPadding;
    const QRectF card(kPadding, cardTop, width, cy - cardTop);
    painter.setPen(Qt::NoPen);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.fillRect(card, QuillmoorTheme::surface());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(QuillmoorTheme::strongLine(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(card.adjusted(0.5, 0.5, -0.5, -0.5));
    y = card.bottom() + kSpacing;

    drawWrapped(painter, kPadding, y, width,
                cardText("Observed during the last seven days while Quillmoor was connected. Token use starts at the "
                         "first reading; offline activity is excluded."),
                QuillmoorTheme::font(Font::callout), QuillmoorPalette::secondary());

    // The tagline sits at the bottom however short the content.
    painter.setFont(caption);
    painter.setPen(QuillmoorPalette::secondary());
    painter.drawText(QRectF(kPadding, kSize.height() - kPadding - 16, width, 16), Qt::AlignLeft | Qt::AlignBottom,
                     u"Quillmoor \u00b7 Quiet until it matters."_s);
    painter.restore();
}

}  // namespace quillmoor
