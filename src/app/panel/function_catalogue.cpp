/*
 * Lays out one button per module in a three-column grid under a heading, and passes a click on to
 * the store as a module selection. The grid reads order and enabled state from the module settings
 * once, while it is built. Each cell wraps its title through titleLinesFor, which both the height
 * calculation and the painting use, so the reserved height matches the drawn lines. The chrome
 * supplies the padding and paints the button around the cell's own text.
 */
#include "app/panel/function_catalogue.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtGui/QAccessible>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/wrapped_lines.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString catalogueText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QString offText() {
    //: Marks a module that is turned off.
    return catalogueText("Off");
}

// Space kept between the title and "Off"; sizeHint adds it and titleWidth takes it away, so both
// must use the same value.
constexpr double kGap = 4;

}  // namespace

FunctionCatalogueCell::FunctionCatalogueCell(QuillmoorModuleID module, bool enabled, QWidget* parent)
    : ChromeButtonBase(parent), m_module(module), m_off(!enabled) {
    m_chrome.kind = QuillmoorButtonKind::action;
    m_chrome.prominent = false;
    setObjectName(QStringLiteral("catalogue-") + toRaw(module));
    setText(title(module));
    setAccessibleName(title(module));
    // The value a screen reader reads after the title.
    setAccessibleDescription(m_off ? offText() : QString());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The room left for the title after the padding and, on a cell that is off, after the word "Off"
// and its gap.
double FunctionCatalogueCell::titleWidth(double width) const {
    const QMarginsF padding = m_chrome.padding();
    double available = width - padding.left() - padding.right();
    if (m_off)
        available -= kGap + QFontMetricsF(T::font(T::Font::control)).horizontalAdvance(offText());
    // Keeps the wrapping width positive when a cell is narrower than its padding and mark.
    return std::max(available, 1.0);
}

QStringList FunctionCatalogueCell::titleLinesFor(double width) const {
    return wrappedLines(text(), T::font(T::Font::control), titleWidth(width), titleLines);
}

// The minimum applies after the padding is added. With a line spacing of 16 and a padding of 4
// above and below, one line gives 24 and is raised to 28, while two lines give 40.
int FunctionCatalogueCell::heightForWidth(int width) const {
    const QFontMetricsF metrics(T::font(T::Font::control));
    const QMarginsF padding = m_chrome.padding();
    const double text = titleLinesFor(width).size() * metrics.lineSpacing();
    return std::max(minimumHeight, int(std::ceil(text + padding.top() + padding.bottom())));
}

// Asks for the width that holds the whole title on one line, with the mark beside it when the
// module is off.
QSize FunctionCatalogueCell::sizeHint() const {
    const QFontMetricsF metrics(T::font(T::Font::control));
    const QMarginsF padding = m_chrome.padding();
    double width = metrics.horizontalAdvance(text()) + padding.left() + padding.right();
    if (m_off)
        width += kGap + metrics.horizontalAdvance(offText());
    return {int(std::ceil(width)), heightForWidth(int(std::ceil(width)))};
}

// The tiny width lets a grid column shrink below its longest title, which then wraps instead of
// widening the panel.
QSize FunctionCatalogueCell::minimumSizeHint() const {
    return {10, minimumHeight};
}

void FunctionCatalogueCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QStringList lines = titleLinesFor(width());
    const bool off = m_off;
    // The colour handed in is used for the title only; "Off" keeps the secondary colour in every
    // button state.
    m_chrome.paint(painter, QRectF(rect()), chromeState(), [&](QPainter& p, const QRectF& area, const QColor& color) {
        const QFont font = T::font(T::Font::control);
        const QFontMetricsF metrics(font);
        p.setFont(font);
        // The label area of an action is its centre band; the cell's text runs from the
        // leading padding over the whole height.
        const QMarginsF padding = m_chrome.padding();
        // The title and "Off" share this rectangle, one at each side. They stay apart because the
        // lines were already wrapped to the narrower width from titleWidth.
        const QRectF content = QRectF(rect()).marginsRemoved(padding);
        const double block = lines.size() * metrics.lineSpacing();
        double y = content.center().y() - block / 2;
        p.setPen(color);
        for (const QString& line : lines) {
            p.drawText(QRectF(content.left(), y, content.width(), metrics.lineSpacing()),
                       Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
        if (off) {
            p.setPen(T::secondary());
            p.drawText(content, Qt::AlignRight | Qt::AlignVCenter, offText());
        }
        Q_UNUSED(area)
    });
}

// Builds the cells once. Nothing here listens for settings changes, so a new order or enabled
// state shows in a newly built catalogue.
FunctionCatalogue::FunctionCatalogue(QuillmoorStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("functionCatalogue"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    //: Heading and status of the catalogue of every module.
    m_header = new PaneHeader(PaneHeading{catalogueText("All functions"), catalogueText("Choose a function by name")}, nullptr,
                              this);
    layout->addWidget(m_header);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(rowSpacing);
    const QuillmoorModuleSettings& settings = m_store.modules().settings();
    const QList<QuillmoorModuleID> order = settings.navigationOrder();
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QuillmoorModuleID module = order[i];
        auto* cell = new FunctionCatalogueCell(module, settings.isEnabled(module), this);
        // The module is captured by value because the loop variable is gone by the time of a
        // click.
        connect(cell, &QAbstractButton::clicked, this, [this, module] { m_store.selectModule(module); });
        // Fills row by row: index 7 lands in row 2, column 1, counted from 0. Only a vertical
        // alignment is given, so a cell fills its column's width but keeps its own height beside a
        // taller neighbour.
        grid->addWidget(cell, int(i / columns), int(i % columns), Qt::AlignTop);
        m_cells.append(cell);
    }
    // Equal stretch shares spare width evenly, whatever the lengths of the titles.
    for (int column = 0; column < columns; ++column)
        grid->setColumnStretch(column, 1);
    layout->addLayout(grid);
    // Takes the spare height, so the rows stay together at the top.
    layout->addStretch(1);
}

}  // namespace quillmoor

#include "moc_function_catalogue.cpp"
