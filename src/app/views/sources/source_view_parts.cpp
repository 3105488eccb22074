/*
 * Supplies small pieces for the source views: the sentence about a failing SSH machine, a
 * plain-text label in a given font and colour, and a symbol that can stand beside a label.
 * SymbolLabel copies size and colour from its label when it is constructed, so the label must be
 * styled first, as themedLabel does.
 */
#include "app/views/sources/source_view_parts.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

std::optional<QString> failingSourceText(const QuillmoorStore& store) {
    const LiveSources& live = store.live();
    // The check for a remote also protects the next statement, which dereferences it even when the
    // store has a name, because value_or evaluates its argument first.
    if (store.demoMode() || live.remotePhase() != LiveSources::Phase::failed || !live.remote())
        return std::nullopt;
    const QString name = store.remoteName().value_or(*live.remote());
    //: A machine whose collector keeps failing; the machine's name, then the reason that follows.
    QString text = QCoreApplication::translate("Quillmoor", "%1 isn\u2019t answering.").arg(name);
    if (const auto& problem = live.remoteProblem())
        text += u' ' + *problem;
    return text;
}

QLabel* themedLabel(const QString& text, QuillmoorTheme::Font font, const QColor& color, bool wraps,
                    QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(QuillmoorTheme::font(font));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    label->setWordWrap(wraps);
    if (wraps) {
        // Height follows width, so a long text takes more lines rather than being cut.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return label;
}

SymbolGlyph::SymbolGlyph(const QString& symbol, double pixelSize, const QColor& color, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_pixelSize(pixelSize), m_color(color) {
    const int side = int(std::ceil(pixelSize));
    setFixedSize(side, side);
    hideFromAccessibility(this);
}

void SymbolGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QuillmoorSymbols::paint(painter, QRectF(rect()), m_symbol, m_color, m_pixelSize);
}

SymbolLabel::SymbolLabel(const QString& symbol, QLabel* text, QWidget* parent) : QWidget(parent), m_text(text) {
    const QFontMetricsF metrics(text->font());
    // The label's font must be sized in pixels; QFont::pixelSize returns -1 for a font set in
    // points.
    m_glyph = new SymbolGlyph(symbol, text->font().pixelSize(), text->palette().color(QPalette::WindowText), this);
    text->setParent(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The glyph stays centred on the first line however many lines the text takes.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, std::max(0, int(std::round((metrics.height() - m_glyph->height()) / 2))), 0, 0);
    column->setSpacing(0);
    column->addWidget(m_glyph);
    column->addStretch(1);
    layout->addLayout(column);
    layout->addWidget(text, 1);
}

}  // namespace quillmoor

#include "moc_source_view_parts.cpp"
