/*
 * Cuts a Markdown plan into a flat list of blocks, one line at a time. blocks() feeds the lines to
 * a Builder, which tests each against the block forms in a fixed order and gathers what matches
 * none of them into a paragraph. Two pieces of state carry over between lines: the open paragraph
 * and the open code fence. finish() must come last, as it emits whatever is still open.
 */
#include "core/approvals/plan_markdown.h"

#include <algorithm>
#include <optional>

#include <QtCore/QStringList>

namespace quillmoor::PlanMarkdown {
namespace {

// Blank-like characters: tab and the Unicode space separators, never line ends.
bool isWhitespace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmed(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhitespace(text.at(start)))
        ++start;
    while (end > start && isWhitespace(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start).toString();
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// One to six "#" followed directly by a space.
std::optional<PlanBlock> heading(const QString& line) {
    qsizetype level = 0;
    while (level < line.size() && line.at(level) == u'#')
        ++level;
    // Seven "#" make no heading, and neither does "#" alone or "#text"; such lines become
    // paragraph text. The size test also guards the at() after it.
    if (level < 1 || level > 6 || level >= line.size() || line.at(level) != u' ')
        return std::nullopt;
    return PlanBlock{0, PlanBlock::Kind::heading(int(level)), trimmed(QStringView(line).sliced(level))};
}

// At least three of "-", "*" or "_", one kind only, spaces allowed between them.
bool isRule(const QString& line) {
    // Removing the spaces first lets "- - -" count as three marks, while "--" falls short and
    // "-*-" fails the single-kind test below.
    QString marks = line;
    marks.remove(u' ');
    if (marks.size() < 3)
        return false;
    const QChar first = marks.front();
    if (first != u'-' && first != u'*' && first != u'_')
        return false;
    return std::all_of(marks.begin(), marks.end(), [first](QChar c) { return c == first; });
}

struct ItemParts {
    QString marker;
    QString text;
};

// Expects a line already trimmed, so the marker stands at the very start; the caller measures the
// indentation from the untrimmed line.
std::optional<ItemParts> item(const QString& line) {
    if (line.startsWith(u"- ") || line.startsWith(u"* ") || line.startsWith(u"+ ")) {
        QString text = line.sliced(2);
        // The four characters of the task box, its space included, become a box sign and a space:
        // "[ ] test" turns into "☐ test".
        if (text.startsWith(u"[ ] "))
            text.replace(0, 4, QStringLiteral("\u2610 "));
        if (text.startsWith(u"[x] ") || text.startsWith(u"[X] "))
            text.replace(0, 4, QStringLiteral("\u2611 "));
        return ItemParts{QStringLiteral("\u2022"), text};
    }
    qsizetype digits = 0;
    while (digits < line.size() && isAsciiDigit(line.at(digits)))
        ++digits;
    // At most three digits, so a line that opens with a year such as "2024. " stays text. The last
    // test makes sure that both the closer and the space after it can be read.
    if (digits < 1 || digits > 3 || digits + 1 >= line.size())
        return std::nullopt;
    const QChar closer = line.at(digits);
    if ((closer != u'.' && closer != u')') || line.at(digits + 1) != u' ')
        return std::nullopt;
    // Either closer is shown as a dot: "12) Build" has two digits, so the marker is "12." and the
    // text starts at index 4, "Build".
    return ItemParts{line.first(digits) + u'.', line.sliced(digits + 2)};
}

// Leading blanks count 1 each, tabs 4.
qsizetype indentation(const QString& line) {
    qsizetype width = 0;
    for (QChar c : line) {
        if (c == u' ')
            width += 1;
        else if (c == u'\t')
            width += 4;
        else
            break;
    }
    return width;
}

// Holds the state between lines. A paragraph and a fence are never open together, because opening
// a fence flushes the paragraph first.
class Builder {
public:
    void add(PlanBlock::Kind kind, QString text) {
        m_blocks.append(PlanBlock{m_blocks.size(), std::move(kind), std::move(text)});
    }

    void flushParagraph() {
        if (m_paragraph.isEmpty())
            return;
        add(PlanBlock::Kind::paragraph(), m_paragraph.join(u' '));
        m_paragraph.clear();
    }

    // The order of the tests matters: a fence comes before everything else, so its content is not
    // parsed, and a rule comes before an item, or "* * *" would become a bullet.
    void line(const QString& line) {
        const QString text = trimmed(line);
        if (text.startsWith(u"```") || text.startsWith(u"~~~")) {
            if (m_code) {
                add(PlanBlock::Kind::code(), m_code->join(u'\n'));
                m_code.reset();
            } else {
                flushParagraph();
                m_code = QStringList();
            }
            return;
        }
        if (m_code) {
            // The untrimmed line is kept, since indentation is part of code.
            m_code->append(line);
            return;
        }
        if (text.isEmpty()) {
            flushParagraph();
            return;
        }
        if (std::optional<PlanBlock> found = heading(text)) {
            flushParagraph();
            add(std::move(found->kind), std::move(found->text));
            return;
        }
        if (isRule(text)) {
            flushParagraph();
            add(PlanBlock::Kind::rule(), QString());
            return;
        }
        if (std::optional<ItemParts> found = item(text)) {
            flushParagraph();
            // Two columns make one level, capped at 3: four spaces or one tab give 2, and ten
            // spaces give 3 instead of 5.
            const int depth = int(std::min<qsizetype>(indentation(line) / 2, 3));
            add(PlanBlock::Kind::item(std::move(found->marker), depth), std::move(found->text));
            return;
        }
        if (text.startsWith(u'>')) {
            flushParagraph();
            add(PlanBlock::Kind::quote(), trimmed(QStringView(text).sliced(1)));
            return;
        }
        m_paragraph.append(text);
    }

    QList<PlanBlock> finish() {
        // A fence that was never closed still yields its code, so the end of a cut-off plan is not
        // lost.
        if (m_code) {
            add(PlanBlock::Kind::code(), m_code->join(u'\n'));
            m_code.reset();
        }
        flushParagraph();
        return std::move(m_blocks);
    }

private:
    QList<PlanBlock> m_blocks;
    QStringList m_paragraph;
    std::optional<QStringList> m_code;  // present inside a fence
};

}  // namespace

// Windows line ends are unified first, or each line would keep a trailing carriage return. An
// empty text gives one blank line and so no blocks.
QList<PlanBlock> blocks(const QString& text) {
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Builder builder;
    for (const QString& line : normalized.split(u'\n'))
        builder.line(line);
    return builder.finish();
}

}  // namespace quillmoor::PlanMarkdown
