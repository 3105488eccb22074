/*
 * Builds a column of widgets for one request, all in the constructor: the box with the command
 * text, then a folder row and a note where they apply. The text goes into the document before the
 * underlines are laid over it, because the ranges address positions in that text. Whether the
 * command is long is worked out first and used last, to choose between a bounded scroll height and
 * none.
 */
#include "app/views/approvals/approval_command_view.h"

#include <cmath>

#include <QtCore/QEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/surfaces.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/text.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

// Both limits are exclusive and either is enough: 480 graphemes with 7 line feeds is still short,
// while 8 line feeds make even a tiny command long.
bool ApprovalCommandView::isLong(const QString& command) {
    if (graphemeCount(command) > longCharacters)
        return true;
    return command.count(QLatin1Char('\n')) > longLineFeeds;
}

ApprovalCommandView::ApprovalCommandView(const ApprovalDetail& detail, int maxHeight, QWidget* parent)
    : QWidget(parent), m_detail(detail), m_maxHeight(maxHeight) {
    setObjectName(QStringLiteral("approvalCommandView"));
    const QString command = detail.command.value_or(QString());
    m_long = isLong(command);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_box = new QuillmoorSurface(radius, this);
    m_box->setObjectName(QStringLiteral("approvalCommandBox"));
    // Stays left to right under a right-to-left interface; the text inside inherits the direction.
    m_box->setLayoutDirection(Qt::LeftToRight);
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_text = makeReadOnlyText(m_box, T::font(T::Font::codeBody), T::text());
    m_text->setObjectName(QStringLiteral("approvalCommandText"));
    m_text->setPlainText(command);
    // The padding is a margin of the document, so it scrolls with the text instead of framing it.
    m_text->document()->setDocumentMargin(inset);

    // Ranges are UTF-16 positions of the shown command; one that does not fit is skipped.
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    underline.setUnderlineColor(T::accent());
    const qsizetype length = command.size();
    for (const ShellRange& range : detail.flags.underlined()) {
        // The end is exclusive. In "rm -rf x", 8 units long, 3 to 6 underlines "-rf", while 6 to 9
        // runs past the end and 3 to 3 is empty, so both are passed over.
        if (range.start < 0 || range.end > length || range.start >= range.end)
            continue;
        QTextCursor cursor(m_text->document());
        cursor.setPosition(int(range.start));
        cursor.setPosition(int(range.end), QTextCursor::KeepAnchor);
        // Merging touches the underline properties alone, so the font and text colour stay.
        cursor.mergeCharFormat(underline);
    }
    boxLayout->addWidget(m_text);
    m_box->setAccessibleName(detail.spokenText());
    setAccessibleRole(m_box, QAccessible::StaticText, true);
    layout->addWidget(m_box);

    if (detail.cwd && !detail.cwd->isEmpty()) {
        m_folder = makeSymbolLine(QStringLiteral("folder"), *detail.cwd, T::secondary(), T::font(T::Font::caption),
                                  T::secondary(), this);
        m_folder->setObjectName(QStringLiteral("approvalCommandFolder"));
        m_folder->setLayoutDirection(Qt::LeftToRight);
        m_folder->setToolTip(*detail.cwd);
        // makeSymbolLine returns the whole row, so its labels are looked up to make the path
        // selectable.
        for (QLabel* label : m_folder->findChildren<QLabel*>())
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        hideFromAccessibility(m_folder);
        layout->addWidget(m_folder);
    }
    if (detail.truncated) {
        m_note = makeCaption(detail.kind == ApprovalDetail::Kind::input
                                 ? tr("Shortened to fit. The terminal shows the whole request.")
                                 : tr("Shortened to fit. The terminal shows the whole command."),
                             T::tertiary(), this);
        m_note->setObjectName(QStringLiteral("approvalCommandNote"));
        layout->addWidget(m_note);
    }
    // Short commands grow to their full wrapped height and never scroll.
    m_text->setScrollHeight(m_long ? m_maxHeight : 0);
}

}  // namespace quillmoor

#include "moc_approval_command_view.cpp"
