#include "app/hooks/settings_diff_view.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/hooks/hook_sheet_parts.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

int count(const QString& diff, QChar sign) {
    const QString triple(3, sign);
    int result = 0;
    for (const QStringView line : QStringView(diff).split(u'\n'))
        if (line.startsWith(sign) && !line.startsWith(triple))
            ++result;
    return result;
}

QColor lineColor(QStringView line) {
    if (line.startsWith(u'+'))
        return T::accent();
    if (line.startsWith(u'-'))
        return T::danger();
    return T::secondary();
}

}  // namespace

int SettingsDiffView::addedLines(const QString& diff) {
    return count(diff, u'+');
}

int SettingsDiffView::removedLines(const QString& diff) {
    return count(diff, u'-');
}

QPlainTextEdit* SettingsDiffView::box(const QString& diff, int height, QWidget* parent) {
    auto* text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(T::font(T::Font::code));
    text->setLayoutDirection(Qt::LeftToRight);
    text->document()->setDocumentMargin(10);
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: 6px; }")
                              .arg(T::canvas().name(QColor::HexArgb)));
    QTextCursor cursor(text->document());
    const QStringList lines = diff.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QTextCharFormat format;
        format.setForeground(lineColor(lines[i]));
        if (i > 0)
            cursor.insertBlock();
        // An empty line keeps its height.
        cursor.insertText(lines[i].isEmpty() ? QStringLiteral(" ") : lines[i], format);
    }
    text->moveCursor(QTextCursor::Start);
    text->setFixedHeight(height);
    return text;
}

SettingsDiffView::SettingsDiffView(const QString& diff, int height, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hooks.settingsDiff"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    //: Header of a settings diff: added and removed line counts.
    const QString header = HookViews::text("Changes") + QStringLiteral("  +%1  −%2").arg(addedLines(diff)).arg(removedLines(diff));
    m_header = HookViews::label(header, T::Font::sectionLabel, T::secondary(), this, false);
    layout->addWidget(m_header);

    m_text = box(diff, height, this);
    layout->addWidget(m_text);
}

QString SettingsDiffView::header() const {
    return m_header->text();
}

QString SettingsDiffView::diff() const {
    return m_text->toPlainText();
}

}  // namespace quillmoor
