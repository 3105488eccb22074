/*
 * Draws a plan as a column of widgets, one for each parsed block, with inline Markdown turned into
 * formatted text runs. The constructor parses the blocks once, and rebuild then recreates the
 * surface, button and note from them whenever the expanded state changes. A long plan is either
 * cut to a preview or put in a scroll area. The toggle button only sends a signal; the view
 * changes when its owner answers with setExpanded.
 */
#include "app/views/approvals/approval_plan_view.h"

#include <cmath>

#include <QtGui/QPainter>
#include <QtGui/QTextCursor>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/tabular_digits.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace PlanInline {

namespace {

// Where the closing `marker` of a run opened at `from` sits, or -1.
qsizetype closing(const QString& text, qsizetype from, QStringView marker) {
    // A hit right at `from` would make an empty run, so the search moves on by one. In "**a**" the
    // run opens at 2 and the closer is found at 3; in "****" the hit at 2 is skipped and the
    // result is -1.
    qsizetype at = from;
    while ((at = text.indexOf(marker, at)) >= 0) {
        if (at > from)
            return at;
        ++at;
    }
    return -1;
}

void append(QList<Run>& runs, const QString& text, const Run& style) {
    if (text.isEmpty())
        return;
    // Neighbouring pieces in the same style become one run. "see [docs](x) now" arrives in three
    // pieces and ends up as the single run "see docs now".
    if (!runs.isEmpty() && runs.last().emphasis == style.emphasis && runs.last().strong == style.strong &&
        runs.last().code == style.code) {
        runs.last().text += text;
        return;
    }
    Run run = style;
    run.text = text;
    runs.append(run);
}

// Scans left to right, gathering literal text in `plain` until a complete construct is found. Link
// labels and emphasised text are parsed again with depth + 1. From depth 4 on, brackets, asterisks
// and underscores are plain text, which bounds the recursion, while code spans are still
// recognised.
void parseInto(QList<Run>& runs, const QString& text, Run style, int depth) {
    QString plain;
    qsizetype i = 0;
    // The gathered text has to go out before a nested run is added, or the runs would be out of
    // order.
    const auto flush = [&] {
        append(runs, plain, style);
        plain.clear();
    };
    while (i < text.size()) {
        const QChar c = text.at(i);
        // The backslash is dropped and the punctuation after it skips the marker tests: "\*a*"
        // comes out as "*a*", because the last asterisk then has nothing after it to open.
        if (c == u'\\' && i + 1 < text.size() && text.at(i + 1).isPunct()) {
            plain += text.at(i + 1);
            i += 2;
            continue;
        }
        if (c == u'`') {
            const qsizetype end = text.indexOf(u'`', i + 1);
            // An empty pair of backticks fails this test and stays literal. The content of a span
            // is copied as it is, so asterisks inside code are not markers, and it keeps the
            // emphasis or strong style around it.
            if (end > i + 1) {
                flush();
                Run code = style;
                code.code = true;
                append(runs, text.mid(i + 1, end - i - 1), code);
                i = end + 1;
                continue;
            }
        }
        if (c == u'[' && depth < 4) {
            // In "[docs](x)" the bracket closes at 5, the parenthesis must follow directly at 6
            // and closes at 8, so scanning goes on at 9. If one of these is missing, the opening
            // bracket is ordinary text.
            const qsizetype close = text.indexOf(u']', i + 1);
            if (close > i && close + 1 < text.size() && text.at(close + 1) == u'(') {
                const qsizetype paren = text.indexOf(u')', close + 2);
                if (paren > close) {
                    // A link shows as its text; the address is dropped and nothing is clickable.
                    flush();
                    parseInto(runs, text.mid(i + 1, close - i - 1), style, depth + 1);
                    i = paren + 1;
                    continue;
                }
            }
        }
        if ((c == u'*' || c == u'_') && depth < 4) {
            // Two equal characters mean strong and one means emphasis. The closer must be the same
            // marker, one or two characters long.
            const bool doubled = i + 1 < text.size() && text.at(i + 1) == c;
            const QString marker = doubled ? QString(2, c) : QString(c);
            const qsizetype start = i + marker.size();
            // Underscores inside a word, as in snake_case, stay literal.
            const bool wordBefore = c == u'_' && i > 0 && text.at(i - 1).isLetterOrNumber();
            // An opener must be followed directly by text, so the asterisks in "2 * 3 * 4" stay
            // literal.
            const qsizetype end = !wordBefore && start < text.size() && !text.at(start).isSpace()
                                      ? closing(text, start, marker)
                                      : -1;
            // Without a closer `end` is -1 and this index means nothing, but it is still in range
            // for the check below, and `end > start` then rejects the run.
            const qsizetype after = end + marker.size();
            const bool wordAfter = c == u'_' && after < text.size() && text.at(after).isLetterOrNumber();
            // The closer must follow a non-space, and an underscore closer must not run into a
            // word: "_a_b" closes at 2, but the "b" at 3 keeps it all literal.
            if (end > start && !text.at(end - 1).isSpace() && !wordAfter) {
                flush();
                Run inner = style;
                (doubled ? inner.strong : inner.emphasis) = true;
                parseInto(runs, text.mid(start, end - start), inner, depth + 1);
                i = end + marker.size();
                continue;
            }
        }
        // Markers that failed their tests end up here too, one character at a time, so the second
        // character of a failed pair is tested again as an opener.
        plain += c;
        ++i;
    }
    flush();
}

}  // namespace

QList<Run> parse(const QString& text) {
    QList<Run> runs;
    parseInto(runs, text, Run{}, 0);
    return runs;
}

}  // namespace PlanInline

namespace {

// Fills a read-only text box run by run. A run sets just the properties its style needs, and the
// others fall back to the document's defaults.
ApprovalTextBox* inlineText(const QString& source, const QFont& font, const QColor& color, QWidget* parent) {
    auto* box = makeReadOnlyText(parent, font, color, false);
    box->document()->setDocumentMargin(0);
    QTextCursor cursor(box->document());
    for (const PlanInline::Run& run : PlanInline::parse(source)) {
        QTextCharFormat format;
        if (run.emphasis)
            format.setFontItalic(true);
        if (run.strong)
            format.setFontWeight(QFont::Bold);
        if (run.code) {
            // Copies just the properties the code font sets explicitly, so italic or bold chosen
            // above can survive. The families are then set on their own, so the code typeface
            // applies whether or not the font marks them as set.
            format.setFont(T::font(T::Font::code), QTextCharFormat::FontPropertiesSpecifiedOnly);
            format.setFontFamilies(T::font(T::Font::code).families());
            format.setBackground(T::white(1, 0.06));
        }
        cursor.insertText(run.text, format);
    }
    return box;
}

// A code block on a faint rounded background, always left to right.
class PlanCode : public QWidget {
public:
    PlanCode(const QString& text, QWidget* parent) : QWidget(parent) {
        setLayoutDirection(Qt::LeftToRight);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        auto* box = makeReadOnlyText(this, T::font(T::Font::code), T::text());
        box->document()->setDocumentMargin(0);
        // Code goes in as plain text and not through PlanInline, so markers inside it are shown as
        // written.
        box->setPlainText(text);
        layout->addWidget(box);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 10), T::white(1, 0.04));
    }
};

// A quote: secondary text beside a 2-wide bar in the strong line colour.
class PlanQuote : public QWidget {
public:
    PlanQuote(const QString& text, QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 0, 0, 0);
        layout->addWidget(inlineText(text, T::font(T::Font::body), T::secondary(), this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The bar sits on the leading edge: in a right-to-left layout 300 wide it starts at 298.
        const int x = layoutDirection() == Qt::RightToLeft ? width() - 2 : 0;
        painter.fillRect(QRect(x, 0, 2, height()), T::strongLine());
    }
};

// A list marker with digits in even cells, so numbered items line up.
class PlanMarker : public QWidget {
public:
    PlanMarker(const QString& marker, QWidget* parent) : QWidget(parent), m_marker(marker) {
        setObjectName(QStringLiteral("planItemMarker"));
        // The font is set before measuring, because the size here and the painting below both read
        // font(). Sizes are rounded up so that a fractional width is not clipped: 12.3 becomes 13.
        setFont(T::font(T::Font::body));
        const QFontMetricsF metrics(font());
        setFixedSize(int(std::ceil(TabularDigits::width(font(), marker))), int(std::ceil(metrics.height())));
    }
    const QString& marker() const { return m_marker; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(T::secondary());
        // The position is a baseline, so the ascent moves the text down to start at the widget's
        // top.
        TabularDigits::draw(painter, QPointF(0, QFontMetricsF(font()).ascent()), font(), m_marker);
    }

private:
    QString m_marker;
};

class PlanRule : public QWidget {
public:
    explicit PlanRule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), T::line()); }
};

// Makes the widget for one block. The final branch takes every kind not named before it and draws
// it as body text. The outer widget gets the object name that blockViews searches for, so a new
// kind needs no extra registration.
QWidget* blockView(const PlanBlock& block, QWidget* parent) {
    QWidget* view = std::visit(
        [&](const auto& kind) -> QWidget* {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, PlanBlock::Kind::Heading>) {
                // Levels 1 and 2 use the headline font; deeper levels use the body font in a
                // heavier weight.
                QFont font = T::font(kind.level <= 2 ? T::Font::headline : T::Font::body);
                if (kind.level > 2)
                    font.setWeight(QFont::DemiBold);
                return inlineText(block.text, font, T::text(), parent);
            } else if constexpr (std::is_same_v<K, PlanBlock::Kind::Item>) {
                auto* row = new QWidget(parent);
                auto* layout = new QHBoxLayout(row);
                // Nesting is a left margin: depth 2 gives 28 pixels. The marker keeps its fixed
                // size at the top, and the text takes the remaining width.
                layout->setContentsMargins(kind.depth * ApprovalPlanView::indentPerDepth, 0, 0, 0);
                layout->setSpacing(8);
                layout->addWidget(new PlanMarker(kind.marker, row), 0, Qt::AlignTop);
                layout->addWidget(inlineText(block.text, T::font(T::Font::body), T::text(), row), 1);
                return row;
            } else if constexpr (std::is_same_v<K, PlanBlock::Kind::Code>) {
                return new PlanCode(block.text, parent);
            } else if constexpr (std::is_same_v<K, PlanBlock::Kind::Quote>) {
                return new PlanQuote(block.text, parent);
            } else if constexpr (std::is_same_v<K, PlanBlock::Kind::Rule>) {
                return new PlanRule(parent);
            } else {
                return inlineText(block.text, T::font(T::Font::body), T::text(), parent);
            }
        },
        block.kind.value());
    view->setObjectName(QStringLiteral("planBlock"));
    return view;
}

}  // namespace

ApprovalPlanView::ApprovalPlanView(const ApprovalDetail& detail, int maxHeight, std::optional<QString> requestID,
                                   QWidget* parent)
    : QWidget(parent),
      m_detail(detail),
      m_blocks(PlanMarkdown::blocks(detail.command.value_or(QString()))),
      m_maxHeight(maxHeight),
      m_requestID(std::move(requestID)) {
    setObjectName(QStringLiteral("approvalPlanView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    rebuild();
}

void ApprovalPlanView::setExpanded(bool expanded) {
    // An unchanged state returns early, which spares a rebuild and keeps the scroll position.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    rebuild();
}

QList<QWidget*> ApprovalPlanView::blockViews() const {
    // The search starts at the current column, because widgets replaced by rebuild may still be
    // children of this view until they are deleted.
    return m_column ? m_column->findChildren<QWidget*>(QStringLiteral("planBlock"), Qt::FindDirectChildrenOnly)
                    : QList<QWidget*>();
}

void ApprovalPlanView::rebuild() {
    for (QWidget* old : {m_surface, static_cast<QWidget*>(m_button), static_cast<QWidget*>(m_note)})
        if (old) {
            // A rebuild can run inside the toggle button's own click, through toggleRequested and
            // setExpanded. Deleting the button there would destroy the sender during its signal,
            // so old widgets are hidden now and deleted later. The column and scroll area go with
            // the surface that owns them.
            old->hide();
            old->deleteLater();
        }
    m_surface = m_column = nullptr;
    m_scroll = nullptr;
    m_button = nullptr;
    m_note = nullptr;

    // 14 blocks are shown whole and without a button; 15 make the plan long.
    const bool isLong = m_blocks.size() >= longBlocks;
    // isExpanded is also true without a request id, so such a plan is never cut, though a long one
    // still scrolls.
    const bool expanded = isExpanded();
    const QList<PlanBlock> visible = expanded || !isLong ? m_blocks : m_blocks.first(PlanMarkdown::previewBlocks);

    auto* surface = new QuillmoorSurface(10, this);
    surface->setObjectName(QStringLiteral("approvalPlanSurface"));
    auto* surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    // The column starts without a parent because its owner depends on the branch below: the scroll
    // area takes it through setWidget, otherwise the surface does.
    m_column = new QWidget;
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    for (const PlanBlock& block : visible)
        column->addWidget(blockView(block, m_column));
    if (expanded && isLong) {
        m_scroll = new QScrollArea(surface);
        m_scroll->setObjectName(QStringLiteral("approvalPlanScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setWidget(m_column);
        // setWidget turns the fill on; the surface shows through instead.
        m_column->setAutoFillBackground(false);
        // The height is fixed, not a maximum: a maxHeight of 150 gives a box of 270.
        m_scroll->setFixedHeight(m_maxHeight + scrollExtra);
        surfaceLayout->addWidget(m_scroll);
    } else {
        m_column->setParent(surface);
        surfaceLayout->addWidget(m_column);
    }
    // The spoken text comes from the detail and not from the visible blocks, so collapsing the
    // plan does not change it.
    surface->setAccessibleName(m_detail.spokenText());
    setAccessibleRole(surface, QAccessible::StaticText, true);
    m_surface = surface;
    m_layout->addWidget(surface);

    if (isLong && m_requestID) {
        m_button = new QuillmoorTextButton(m_expanded ? tr("Show less") : tr("Show whole plan"), this);
        m_button->setObjectName(QStringLiteral("approvalPlanToggle"));
        connect(m_button, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(*m_requestID); });
        m_layout->addWidget(m_button, 0, Qt::AlignLeading);
    }
    // This depends on the detail alone, so the note stays when the plan is expanded.
    if (m_detail.truncated) {
        m_note = makeCaption(tr("Shortened to fit. The terminal shows the whole plan."), T::tertiary(), this);
        m_note->setObjectName(QStringLiteral("approvalPlanNote"));
        m_layout->addWidget(m_note);
    }
}

}  // namespace quillmoor

#include "moc_approval_plan_view.cpp"
