/*
 * Shows a unified-style diff as coloured lines under a strip of change counts. Everything rests on
 * kindOf(), which sorts a line by its first characters: the counters run it over the whole diff,
 * and box() runs it again to colour each line, so the numbers and the colours cannot disagree. The
 * constructor puts the strip above the text from box() and lets that text fill what is left of the
 * fixed height, while paintEvent() draws the rounded background that both lie on.
 */
#include "app/views/hooks/settings_diff_view.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/hook_sheet_parts.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

constexpr qreal kSettingsDiffRadius = 6;

// Walks the diff through string views, so no line is copied. An empty diff yields one empty line,
// which is of kind other, and so counts as 0 for added and removed.
int countSettingsDiffLines(const QString& diff, SettingsDiffView::LineKind kind) {
    int result = 0;
    for (const QStringView line : QStringView(diff).split(u'\n'))
        if (SettingsDiffView::kindOf(line) == kind)
            ++result;
    return result;
}

}  // namespace

// The file headers are ruled out by their three-character prefix. For the lines "--- a", "+++ b",
// "-x", "+y", "+z" the result is other, other, removed, added, added, which gives 2 added and 1
// removed.
SettingsDiffView::LineKind SettingsDiffView::kindOf(QStringView line) {
    if (line.startsWith(u'+') && !line.startsWith(u"+++"))
        return LineKind::added;
    if (line.startsWith(u'-') && !line.startsWith(u"---"))
        return LineKind::removed;
    return LineKind::other;
}

QColor SettingsDiffView::colorOf(LineKind kind) {
    switch (kind) {
    case LineKind::added:
        return T::sage();
    case LineKind::removed: {
        // Removed lines use the normal text colour, dimmed by its alpha, so they recede on
        // whatever background lies beneath them.
        QColor color = T::text();
        color.setAlphaF(0.62f);
        return color;
    }
    case LineKind::other:
        break;
    }
    return T::secondary();
}

int SettingsDiffView::addedLines(const QString& diff) {
    return countSettingsDiffLines(diff, LineKind::added);
}

int SettingsDiffView::removedLines(const QString& diff) {
    return countSettingsDiffLines(diff, LineKind::removed);
}

QPlainTextEdit* SettingsDiffView::box(const QString& diff, int height, QWidget* parent) {
    auto* text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    // Set after setReadOnly(), which replaces the interaction flags with its own choice. Selection
    // by keyboard as well as by mouse depends on this order.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Long lines wrap rather than run off to the right.
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(T::font(T::Font::codeBody));
    text->setLayoutDirection(Qt::LeftToRight);
    text->document()->setDocumentMargin(10);
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: 6px; }")
                            .arg(T::canvas().name(QColor::HexArgb)));
    QTextCursor cursor(text->document());
    QTextBlockFormat spaced;
    spaced.setBottomMargin(1);
    const QStringList lines = diff.split(u'\n');
    // A new document already holds one empty block, so the first line formats and fills that one
    // and only later lines insert a block. Inserting for every line would leave a blank line on
    // top.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QTextCharFormat format;
        format.setForeground(colorOf(kindOf(lines[i])));
        if (i > 0)
            cursor.insertBlock(spaced);
        else
            cursor.setBlockFormat(spaced);
        // An empty line keeps its height.
        cursor.insertText(lines[i].isEmpty() ? QStringLiteral(" ") : lines[i], format);
    }
    // Inserting the text pushes the editor's own cursor to the end; moving it back makes the box
    // open at the first line.
    text->moveCursor(QTextCursor::Start);
    text->setFixedHeight(height);
    return text;
}

SettingsDiffView::SettingsDiffView(const QString& diff, int height, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("hooks.settingsDiff"));
    setLayoutDirection(Qt::LeftToRight);
    setFixedHeight(height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("hooks.settingsDiff.header"));
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    stripPalette.setColor(QPalette::Window, T::elevated());
    strip->setPalette(stripPalette);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    const auto headerLabel = [&](const QString& value, const QColor& color) {
        return HookViews::label(value, T::Font::caption, color, strip, false);
    };
    //: Header of a settings diff.
    m_changes = headerLabel(HookViews::text("Changes"), T::secondary());
    row->addWidget(m_changes);
    row->addStretch(1);
    const int added = addedLines(diff);
    const int removed = removedLines(diff);
    // A count is there only when it is at least one.
    if (added >= 1) {
        //: Number of added lines in a settings diff.
        m_added = headerLabel(HookViews::text("+%1").arg(added), T::sage());
        row->addWidget(m_added);
    }
    if (removed >= 1) {
        //: Number of removed lines in a settings diff (with a minus sign).
        m_removed = headerLabel(HookViews::text("−%1").arg(removed), T::secondary());
        row->addWidget(m_removed);
    }
    layout->addWidget(strip);

    // box() fixes the height it is given, here 0. The next two lines lift that limit again so the
    // layout can stretch the text into the space below the strip.
    m_text = box(diff, 0, this);
    m_text->setMinimumHeight(0);
    m_text->setMaximumHeight(QWIDGETSIZE_MAX);
    // Replaces the style from box(): the frame paints the canvas colour itself, and a second
    // background would cover its rounded outline.
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    layout->addWidget(m_text, 1);
}

void SettingsDiffView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the 0.5 pen width keeps the whole outline inside the widget, from 0 to 0.5
    // at the left edge, instead of having its outer half clipped.
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(bounds, kSettingsDiffRadius, kSettingsDiffRadius);
    painter.fillPath(shape, T::canvas());
    painter.setPen(QPen(T::strongLine(), 0.5));
    painter.drawPath(shape);
}

QString SettingsDiffView::header() const {
    QStringList parts{m_changes->text()};
    if (m_added)
        parts.append(m_added->text());
    if (m_removed)
        parts.append(m_removed->text());
    return parts.join(u' ');
}

// Reads back the displayed text, in which each empty line has become a single space: "a", "", "b"
// returns with a space on its middle line.
QString SettingsDiffView::diff() const {
    return m_text->toPlainText();
}

}  // namespace quillmoor

#include "moc_settings_diff_view.cpp"
