/*
 * Shows one file's change as a header above a box of line rows, with a toggle button and a note
 * below when lines are left out. The header is built once, while the box, button and note are
 * replaced whenever the expanded state changes. Each rebuild first asks the detail for the visible
 * lines and keeps them in m_visible, which then feeds both the rows and the spoken text. A toggle
 * either flips the view itself or, when it was given a request id, only asks its owner to do so.
 */
#include "app/views/approvals/approval_diff_view.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/foundation/count_text.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

// The context tr() gives this class's texts.
constexpr char kContext[] = "quillmoor::ApprovalDiffView";

// The real minus sign, not the hyphen, shared by the row marker and the removed count.
constexpr QChar kMinus(0x2212);

// Plain text is forced because QLabel otherwise guesses the format, and a line of code such as
// "<b>x</b>" would appear as a bold x.
QLabel* styledLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A caption on a faint capsule.
class DiffTag : public QLabel {
public:
    DiffTag(const QString& text, QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(T::font(T::Font::caption));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, T::secondary());
        setPalette(palette);
        setContentsMargins(5, 1, 5, 1);
    }

protected:
    // The capsule goes down first and the painter is ended before QLabel draws the text, since the
    // base class opens its own painter on the same widget. The radius is half the height, so a tag
    // 16 high gets round ends of 8.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(T::white(1, 0.06));
        const QRectF bounds = QRectF(rect());
        painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The line box: the panel surface, with row tints clipped to its rounded corners.
class DiffBox : public QWidget {
public:
    explicit DiffBox(QWidget* parent) : QWidget(parent) { setLayoutDirection(Qt::LeftToRight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSurface(painter, QRectF(rect()), 10, false);
    }
    // Painting rounded corners does not clip child widgets, but a mask does, so the row tints stop
    // at the curve. The mask is in widget coordinates and has to be made again for each size; its
    // radius must match the 10 used in paintEvent.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

}  // namespace

// A gap row has no child widgets: it returns early and leaves its text to paintEvent and its
// height to sizeHint. The other rows hold two labels, a marker and the wrapping line text.
ApprovalDiffRow::ApprovalDiffRow(const ApprovalDiffLine& line, QWidget* parent) : QWidget(parent), m_line(line) {
    setObjectName(QStringLiteral("approvalDiffRow"));
    setLayoutDirection(Qt::LeftToRight);
    if (line.change == ApprovalDiffLine::Change::gap) {
        // Set on the row itself, because sizeHint and gapText measure with the row's own font
        // metrics.
        setFont(T::font(T::Font::code));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return;
    }
    const QFont font = T::font(T::Font::codeBody);
    const QColor color = line.change == ApprovalDiffLine::Change::added ? T::accent() : T::secondary();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 0);  // half a point at top and bottom rounds to none
    layout->setSpacing(0);
    const QString marker = line.change == ApprovalDiffLine::Change::added     ? QStringLiteral("+")
                           : line.change == ApprovalDiffLine::Change::removed ? QString(kMinus)
                                                                              : QStringLiteral(" ");
    auto* mark = styledLabel(marker, font, color, this);
    // One fixed width for the plus, minus and space, so the text of all rows starts at the same
    // column.
    mark->setFixedWidth(markerWidth);
    mark->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A blank line becomes one space, so its label still has text to take a line's height from.
    auto* text = styledLabel(line.text.isEmpty() ? QStringLiteral(" ") : line.text, font, color, this);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
    // A new policy would drop the wrapping label's height-for-width, and the row would
    // keep the height of its text wrapped at some other width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    text->setSizePolicy(policy);
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
}

// Context and gap lines get no tint, so the surface of the box shows through.
QColor ApprovalDiffRow::background(ApprovalDiffLine::Change change) {
    switch (change) {
    case ApprovalDiffLine::Change::added:
        return T::withOpacity(T::accent(), 0.10);
    case ApprovalDiffLine::Change::removed:
        return T::withOpacity(T::secondary(), 0.10);
    case ApprovalDiffLine::Change::context:
    case ApprovalDiffLine::Change::gap:
        break;
    }
    return Qt::transparent;
}

// The 16 taken off is the 8 of padding that paintEvent leaves on each side: a row 200 wide gives
// the text 184. Below 16 the room is held at zero. Eliding on the left keeps the end of a long
// text, and a gap without text shows a lone ellipsis.
QString ApprovalDiffRow::gapText(int width) const {
    const QString text = m_line.text.isEmpty() ? QStringLiteral("⋯") : m_line.text;
    return fontMetrics().elidedText(text, Qt::ElideLeft, std::max(0, width - 16));
}

// A gap row has no layout to derive a size from, so it reports one text line plus the 4 above and
// below that paintEvent leaves: a 15-high font gives 23. The 160 is only a preference, as the row
// expands sideways.
QSize ApprovalDiffRow::sizeHint() const {
    if (m_line.change == ApprovalDiffLine::Change::gap)
        return {160, fontMetrics().height() + 8};
    return QWidget::sizeHint();
}

// The tint is filled for any row and lies beneath the child labels, which paint themselves
// afterwards. Only a gap row draws text here.
void ApprovalDiffRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background(m_line.change));
    if (m_line.change != ApprovalDiffLine::Change::gap)
        return;
    painter.setPen(T::tertiary());
    painter.setFont(font());
    painter.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter,
                     gapText(width()));
}

// Passing a request id hands the expanded state to the owner; without one the view keeps it
// itself. The header does not depend on that state, so it is finished here and rebuild adds the
// rest below it.
ApprovalDiffView::ApprovalDiffView(const ApprovalDetail& detail, int maxHeight, std::optional<QString> requestID,
                                   QWidget* parent)
    : QWidget(parent), m_detail(detail), m_maxHeight(maxHeight), m_requestID(std::move(requestID)) {
    setObjectName(QStringLiteral("approvalDiffView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("approvalDiffHeader"));
    m_header->setLayoutDirection(Qt::LeftToRight);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    QFont pathFont = T::font(T::Font::code);
    pathFont.setWeight(QFont::Medium);
    const QString path = detail.path.value_or(QString());
    auto* pathLabel = styledLabel(path, pathFont, T::text(), m_header);
    pathLabel->setObjectName(QStringLiteral("approvalDiffPath"));
    pathLabel->setWordWrap(true);
    pathLabel->setTextFormat(Qt::PlainText);
    pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathLabel->setToolTip(path);
    header->addWidget(pathLabel, 1);
    if (detail.newFile)
        header->addWidget(new DiffTag(tr("New file"), m_header), 0, Qt::AlignTop);
    if (detail.replaceAll) {
        //: Tag on an edit that replaces every match in the file.
        header->addWidget(new DiffTag(tr("Every match"), m_header), 0, Qt::AlignTop);
    }
    header->addSpacing(4);
    QFont countFont = T::font(T::Font::code);
    countFont.setWeight(QFont::DemiBold);
    // The counts come from the detail, not from the visible rows, so collapsing the diff leaves
    // them unchanged.
    auto* added = styledLabel(addedText(detail.added), countFont, T::secondary(), m_header);
    added->setObjectName(QStringLiteral("approvalDiffAdded"));
    auto* removed = styledLabel(removedText(detail.removed), countFont, T::secondary(), m_header);
    removed->setObjectName(QStringLiteral("approvalDiffRemoved"));
    header->addWidget(added, 0, Qt::AlignTop);
    header->addWidget(removed, 0, Qt::AlignTop);
    hideFromAccessibility(m_header);
    m_layout->addWidget(m_header);
    rebuild();
}

// Digits are grouped as the default locale does it: 1234 reads "+1,234" in US English.
QString ApprovalDiffView::addedText(qint64 count) { return QStringLiteral("+") + QLocale().toString(count); }

QString ApprovalDiffView::removedText(qint64 count) { return QString(kMinus) + QLocale().toString(count); }

// The early return keeps the rows, and with them any selection and scroll position, when nothing
// changes. No signal is sent, so an owner may call this while answering toggleRequested.
void ApprovalDiffView::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    rebuild();
}

// With a request id nothing changes here yet: the view waits for its owner to call setExpanded.
// That lets several views of one request move together.
void ApprovalDiffView::toggle() {
    if (m_requestID)
        Q_EMIT toggleRequested(*m_requestID);
    else
        setExpanded(!m_expanded);
}

// The search is recursive, so it finds the rows both directly in the box and inside the scroll
// area. A replaced box awaiting deletion is not searched.
QList<ApprovalDiffRow*> ApprovalDiffView::rows() const {
    return m_box ? m_box->findChildren<ApprovalDiffRow*>() : QList<ApprovalDiffRow*>();
}

// Reads m_visible, so lines still behind the toggle are not spoken, and the text is right only
// after rebuild has updated that list. An added "x" and a removed "y" end it with "Added: x" and
// "Removed: y" on separate lines.
QString ApprovalDiffView::spokenText() const {
    QString spoken = m_detail.spokenText();
    // The matching tag sits in the header, which is hidden from accessibility, so its meaning is
    // added here.
    if (m_detail.replaceAll)
        spoken += QLatin1Char(' ') + tr("Replaces every match.");
    QStringList lines;
    for (const ApprovalDiffLine& line : m_visible) {
        switch (line.change) {
        case ApprovalDiffLine::Change::added:
            //: VoiceOver, one added line of a diff.
            lines << tr("Added: %1").arg(line.text);
            break;
        case ApprovalDiffLine::Change::removed:
            //: VoiceOver, one removed line of a diff.
            lines << tr("Removed: %1").arg(line.text);
            break;
        case ApprovalDiffLine::Change::context:
        case ApprovalDiffLine::Change::gap:
            lines << line.text;
            break;
        }
    }
    return spoken + QLatin1Char(' ') + lines.join(QLatin1Char('\n'));
}

void ApprovalDiffView::rebuild() {
    for (QWidget* old : {m_box, static_cast<QWidget*>(m_button), static_cast<QWidget*>(m_note)})
        if (old) {
            old->hide();
            // Deletion must be deferred: a click on the toggle can lead straight here, while the
            // button is still sending its signal.
            old->deleteLater();
        }
    m_box = nullptr;
    m_scroll = nullptr;
    m_button = nullptr;
    m_note = nullptr;

    const ApprovalDetail::Visible visible = m_detail.visibleLines(m_expanded, ApprovalDetail::previewLines);
    m_visible = visible.lines;

    auto* box = new DiffBox(this);
    box->setObjectName(QStringLiteral("approvalDiffBox"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; the scroll area or the box takes ownership in the branches below.
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 4, 0, 4);
    columnLayout->setSpacing(0);
    for (const ApprovalDiffLine& line : m_visible)
        columnLayout->addWidget(new ApprovalDiffRow(line, column));
    // Scrolling needs both conditions: an expanded diff that fits within the preview count keeps
    // its natural height, like a collapsed one.
    if (m_expanded && m_visible.size() > ApprovalDetail::previewLines) {
        m_scroll = new QScrollArea(box);
        m_scroll->setObjectName(QStringLiteral("approvalDiffScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        // The column follows the width of the viewport, so long lines wrap and the horizontal bar
        // can stay off. The vertical bar is kept on, so it does not change that width by coming
        // and going.
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setWidget(column);
        // setWidget turns the fill on; the surface shows through instead.
        column->setAutoFillBackground(false);
        m_scroll->setFixedHeight(m_maxHeight + scrollExtra);
        boxLayout->addWidget(m_scroll);
    } else {
        column->setParent(box);
        boxLayout->addWidget(column);
    }
    m_box = box;
    // Has to follow the assignment of m_visible above, or the box would speak the lines of the
    // previous state.
    m_box->setAccessibleName(spokenText());
    setAccessibleRole(m_box, QAccessible::StaticText, true);
    m_layout->addWidget(m_box);

    // The lines counted in visible.more include the omitted ones, which expanding cannot bring
    // back, so they are taken off. With 12 more and 2 omitted the button offers 10. With 2 more
    // and 2 omitted a collapsed view gets no button.
    const qint64 previewHides = visible.more - m_detail.omitted;
    if (previewHides > 0 || m_expanded) {
        m_button = new QuillmoorTextButton(
            m_expanded ? tr("Show less") : countText(kContext, "%n more line(s)", previewHides), this);
        m_button->setObjectName(QStringLiteral("approvalDiffToggle"));
        m_button->setAccessibleDescription(m_expanded ? tr("Shows the first %1 lines").arg(ApprovalDetail::previewLines)
                                                      : tr("Shows the rest of the change"));
        connect(m_button, &QAbstractButton::clicked, this, &ApprovalDiffView::toggle);
        m_layout->addWidget(m_button, 0, Qt::AlignLeft);
    }
    // While the toggle still has lines to reveal, the note waits: with 12 more and 2 omitted it
    // appears only after expanding. With 2 more and 2 omitted it shows at once, since nothing else
    // is left out.
    if (m_detail.omitted >= 1 && (m_expanded || visible.more == m_detail.omitted)) {
        m_note = makeCaption(countText(kContext, "%n more line(s) too long to show here", m_detail.omitted),
                             T::tertiary(), this);
        m_note->setObjectName(QStringLiteral("approvalDiffNote"));
        m_layout->addWidget(m_note);
    }
}

}  // namespace quillmoor

#include "moc_approval_diff_view.cpp"
