#include "core/approvals/shell_words.h"

#include <algorithm>

#include <QtCore/QTextBoundaryFinder>

namespace quillmoor {
namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Characters that end a here-document delimiter.
bool endsDelimiter(char16_t c) {
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u';':
    case u'|':
    case u'&':
    case u'<':
    case u'>':
    case u'(':
    case u')':
        return true;
    default:
        return false;
    }
}

// A backslash inside double quotes removes itself only before these.
bool escapableInDoubleQuotes(char16_t c) {
    return c == u'"' || c == u'\\' || c == u'$' || c == u'`' || c == u'\n';
}

// Whether every character of the word is a number character; true for no characters.
bool allDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isDigit(c.unicode()); });
}

}  // namespace

ShellText::ShellText(QString text) : m_string(std::move(text)) {
    m_starts.append(0);
    if (m_string.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_string);
    qsizetype last = 0;
    for (qsizetype next = finder.toNextBoundary(); next > last && next <= m_string.size();
         next = finder.toNextBoundary()) {
        m_starts.append(next);
        last = next;
    }
    // The finder always ends at the length; should it stop short, the rest is one
    // character so that every unit belongs to some position.
    if (last < m_string.size())
        m_starts.append(m_string.size());
}

QStringView ShellText::character(qsizetype position) const {
    if (position < 0 || position >= size())
        return {};
    return QStringView(m_string).sliced(m_starts.at(position), m_starts.at(position + 1) - m_starts.at(position));
}

char16_t ShellText::unit(qsizetype position) const {
    if (position < 0 || position >= size())
        return 0;
    const qsizetype start = m_starts.at(position);
    if (m_starts.at(position + 1) - start != 1)
        return 0;
    return m_string.at(start).unicode();
}

QStringView ShellText::slice(ShellRange range) const {
    const qsizetype from = offset(range.start);
    const qsizetype to = std::max(from, offset(range.end));
    return QStringView(m_string).sliced(from, to - from);
}

qsizetype ShellText::offset(qsizetype position) const {
    return m_starts.at(std::clamp<qsizetype>(position, 0, size()));
}

std::optional<ShellRange> ShellSegment::range() const {
    std::optional<ShellRange> span;
    const auto include = [&span](const ShellWord& word) {
        if (!span)
            span = word.range;
        else
            span = ShellRange{std::min(span->start, word.range.start), std::max(span->end, word.range.end)};
    };
    for (const ShellWord& word : words)
        include(word);
    for (const ShellWord& word : targets)
        include(word);
    return span;
}

ShellParser::ShellParser(const ShellText& text, ShellRange range) : m_text(&text) {
    m_index = std::clamp<qsizetype>(range.start, 0, text.size());
    m_end = std::clamp<qsizetype>(range.end, m_index, text.size());
}

char16_t ShellParser::peek(qsizetype position) const {
    return position < m_end ? m_text->unit(position) : 0;
}

void ShellParser::advance(qsizetype count) {
    m_index = std::min(m_end, m_index + count);
}

void ShellParser::startWord(qsizetype position) {
    m_word = ShellWord{{}, {position, position}, {}};
}

void ShellParser::append(QStringView text, qsizetype through) {
    if (!m_word)
        startWord(m_index);
    m_word->text += text;
    m_word->range.end = through;
}

void ShellParser::finishWord() {
    if (!m_word)
        return;
    switch (m_role) {
    case Role::argument:
        m_segment.words.append(std::move(*m_word));
        break;
    case Role::target:
        m_segment.targets.append(std::move(*m_word));
        break;
    case Role::data:
        break;
    }
    m_word.reset();
    m_role = Role::argument;
}

void ShellParser::finishSegment() {
    finishWord();
    if (!m_segment.words.isEmpty() || !m_segment.targets.isEmpty())
        m_pipeline.append(std::move(m_segment));
    m_segment = {};
}

void ShellParser::finishPipeline() {
    finishSegment();
    if (!m_pipeline.isEmpty())
        m_result.pipelines.append(std::move(m_pipeline));
    m_pipeline = {};
}

void ShellParser::run() {
    while (m_index < m_end) {
        const char16_t c = peek(m_index);
        const char16_t next = peek(m_index + 1);
        const bool hasNext = m_index + 1 < m_end;

        if (c == u'\\') {
            if (!hasNext) {
                advance(1);
            } else if (next == u'\n') {
                advance(2);  // a line continuation; an open word goes on
            } else {
                // A word that begins with an escape begins at the backslash.
                append(m_text->character(m_index + 1), m_index + 2);
                advance(2);
            }
        } else if (c == u'\'' || c == u'"') {
            quoted(c);
        } else if (c == u'`') {
            substitution(u'`', 1);
        } else if ((c == u'$' || c == u'<' || c == u'>') && next == u'(') {
            substitution(u')', 2);
        } else if (isBlank(c)) {
            finishWord();
            advance(1);
        } else if (c == u'\n') {
            finishPipeline();
            advance(1);
            skipHereDocuments();
        } else if (c == u';' || c == u'(' || c == u')') {
            finishPipeline();
            advance(1);
        } else if (c == u'&') {
            ampersand();
        } else if (c == u'|') {
            bar();
        } else if (c == u'>' || c == u'<') {
            redirect();
        } else if (c == u'#' && !m_word) {
            while (m_index < m_end && peek(m_index) != u'\n')
                advance(1);
        } else {
            append(m_text->character(m_index), m_index + 1);
            advance(1);
        }
    }
    finishPipeline();
}

void ShellParser::substitution(char16_t closing, qsizetype opener) {
    const Substitution found = substitutionBody(m_index, closing, opener);
    if (!m_word)
        startWord(found.whole.start);
    m_word->text += m_text->slice(found.whole);
    m_word->range.end = found.whole.end;
    m_result.substitutions.append(found.inner);
    m_word->substitutions.append(found.inner);
    m_index = found.whole.end;
}

ShellParser::Substitution ShellParser::substitutionBody(qsizetype from, char16_t closing, qsizetype opener) const {
    const qsizetype innerStart = std::min(m_end, from + opener);
    qsizetype nesting = 1;
    qsizetype i = innerStart;
    while (i < m_end) {
        const char16_t c = peek(i);
        if (c == u'\\') {
            i = std::min(m_end, i + 2);
            continue;
        }
        if (closing == u')') {
            if (c == u'\'' || c == u'"') {
                i = pastQuote(i);
                continue;
            }
            if (c == u'(') {
                ++nesting;
                ++i;
                continue;
            }
        }
        if (c == closing) {
            if (nesting == 1)
                return {{from, i + 1}, {innerStart, i}};
            --nesting;
        }
        ++i;
    }
    return {{from, m_end}, {innerStart, m_end}};
}

// Past the quote that closes the one at the position (or the end of the range).
qsizetype ShellParser::pastQuote(qsizetype position) const {
    const char16_t quote = peek(position);
    qsizetype i = position + 1;
    while (i < m_end) {
        const char16_t c = peek(i);
        if (quote == u'"' && c == u'\\') {
            i = std::min(m_end, i + 2);
            continue;
        }
        if (c == quote)
            return i + 1;
        ++i;
    }
    return m_end;
}

void ShellParser::quoted(char16_t quote) {
    const qsizetype open = m_index;
    QString collected;
    QList<ShellRange> inner;
    qsizetype i = open + 1;
    while (i < m_end) {
        const char16_t c = peek(i);
        if (c == quote)
            break;
        if (quote == u'"') {
            if (c == u'\\' && i + 1 < m_end && escapableInDoubleQuotes(peek(i + 1))) {
                collected += m_text->character(i + 1);
                i += 2;
                continue;
            }
            if (c == u'`' || (c == u'$' && peek(i + 1) == u'(')) {
                const Substitution found = c == u'`' ? substitutionBody(i, u'`', 1) : substitutionBody(i, u')', 2);
                collected += m_text->slice(found.whole);
                inner.append(found.inner);
                i = found.whole.end;
                continue;
            }
        }
        collected += m_text->character(i);
        ++i;
    }
    const qsizetype closeEnd = i < m_end ? i + 1 : m_end;
    m_index = open;
    append(collected, closeEnd);
    m_index = closeEnd;
    m_result.substitutions.append(inner);
    m_word->substitutions.append(inner);
}

void ShellParser::redirect() {
    // A number written right against the operator names a file descriptor.
    if (m_word && m_word->range.end == m_index && allDigits(m_word->text))
        m_word.reset();
    else
        finishWord();

    const char16_t c = peek(m_index);
    if (c == u'<' && peek(m_index + 1) == u'<' && peek(m_index + 2) == u'<') {
        advance(3);
        m_role = Role::data;
        return;
    }
    if (c == u'<' && peek(m_index + 1) == u'<') {
        advance(2);
        hereDocument();
        return;
    }
    advance(1);
    while (m_index < m_end) {
        const char16_t d = peek(m_index);
        if (d == u'&') {
            const char16_t after = peek(m_index + 1);
            if (isDigit(after) || after == u'-') {
                // Descriptor duplication such as 2>&1 or >&-: no file is named.
                advance(1);
                while (m_index < m_end && (isDigit(peek(m_index)) || peek(m_index) == u'-'))
                    advance(1);
                return;
            }
            advance(1);
        } else if (d == u'>' || d == u'|') {
            advance(1);
        } else {
            break;
        }
    }
    m_role = Role::target;
}

void ShellParser::hereDocument() {
    if (peek(m_index) == u'-')
        advance(1);
    while (m_index < m_end && isBlank(peek(m_index)))
        advance(1);
    QString delimiter;
    while (m_index < m_end) {
        const char16_t c = peek(m_index);
        if (endsDelimiter(c))
            break;
        if (c != u'\'' && c != u'"' && c != u'\\')
            delimiter += m_text->character(m_index);
        advance(1);
    }
    if (!delimiter.isEmpty())
        m_hereDocuments.append(delimiter);
}

void ShellParser::skipHereDocuments() {
    while (m_hereHead < m_hereDocuments.size() && m_index < m_end) {
        qsizetype lineEnd = m_index;
        while (lineEnd < m_end && peek(lineEnd) != u'\n')
            ++lineEnd;
        qsizetype lineStart = m_index;
        m_index = std::min(m_end, lineEnd + 1);
        while (lineStart < lineEnd && peek(lineStart) == u'\t')
            ++lineStart;
        if (m_text->slice({lineStart, lineEnd}) == m_hereDocuments.at(m_hereHead))
            ++m_hereHead;
    }
    // An unterminated here-document swallows the rest of the range.
    m_hereDocuments.clear();
    m_hereHead = 0;
}

void ShellParser::ampersand() {
    const char16_t next = peek(m_index + 1);
    if (next == u'&') {
        finishPipeline();
        advance(2);
    } else if (next == u'>') {
        advance(1);
        redirect();
    } else {
        finishPipeline();
        advance(1);
    }
}

void ShellParser::bar() {
    const char16_t next = peek(m_index + 1);
    if (next == u'|') {
        finishPipeline();
        advance(2);
    } else {
        finishSegment();
        advance(next == u'&' ? 2 : 1);
    }
}

}  // namespace quillmoor
