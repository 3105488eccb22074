#include "core/approvals/shell_words.h"

#include <algorithm>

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

ShellText::ShellText(QString text) : m_string(std::move(text)) {}

QStringView ShellText::character(qsizetype position) const {
    if (position < 0 || position >= size())
        return {};
    return QStringView(m_string).sliced(position, 1);
}

char16_t ShellText::unit(qsizetype position) const {
    if (position < 0 || position >= size())
        return 0;
    return m_string.at(position).unicode();
}

QStringView ShellText::slice(ShellRange range) const {
    const qsizetype from = offset(range.start);
    const qsizetype to = std::max(from, offset(range.end));
    return QStringView(m_string).sliced(from, to - from);
}

qsizetype ShellText::offset(qsizetype position) const {
    return std::clamp<qsizetype>(position, 0, size());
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
    case Role::input:
        m_segment.inputs.append({ShellInput::Kind::redirect, m_word->range, m_word->substitutions});
        m_segment.targets.append(std::move(*m_word));
        break;
    case Role::hereString:
        m_segment.inputs.append({ShellInput::Kind::hereString, m_word->range, m_word->substitutions});
        break;
    }
    m_word.reset();
    m_role = Role::argument;
}

void ShellParser::finishSegment() {
    finishWord();
    const bool kept = !m_segment.words.isEmpty() || !m_segment.targets.isEmpty();
    // The here-documents of this segment learn where it goes; the pipeline it joins is
    // stored at the next index once finished.
    for (; m_herePlaced < m_hereDocuments.size(); ++m_herePlaced) {
        PendingHereDocument& pending = m_hereDocuments[m_herePlaced];
        pending.pipeline = kept ? m_result.pipelines.size() : -2;
        pending.segment = m_pipeline.size();
    }
    if (kept)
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
    return substitutionBody(from, closing, opener, m_end);
}

// The same, ending at `limit` at the latest (the end of a here-document body).
ShellParser::Substitution ShellParser::substitutionBody(qsizetype from, char16_t closing, qsizetype opener,
                                                       qsizetype limit) const {
    const qsizetype innerStart = std::min(limit, from + opener);
    qsizetype nesting = 1;
    qsizetype i = innerStart;
    while (i < limit) {
        const char16_t c = peek(i);
        if (c == u'\\') {
            i = std::min(limit, i + 2);
            continue;
        }
        if (closing == u')') {
            if (c == u'\'' || c == u'"') {
                i = pastQuote(i, limit);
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
    return {{from, limit}, {innerStart, limit}};
}

// Past the quote that closes the one at the position (or the limit).
qsizetype ShellParser::pastQuote(qsizetype position, qsizetype limit) const {
    const char16_t quote = peek(position);
    qsizetype i = position + 1;
    while (i < limit) {
        const char16_t c = peek(i);
        if (quote == u'"' && c == u'\\') {
            i = std::min(limit, i + 2);
            continue;
        }
        if (c == quote)
            return i + 1;
        ++i;
    }
    return limit;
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
        m_role = Role::hereString;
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
    // `< file` and `<> file` give the command its standard input.
    m_role = c == u'<' ? Role::input : Role::target;
}

void ShellParser::hereDocument() {
    if (peek(m_index) == u'-')
        advance(1);
    while (m_index < m_end && isBlank(peek(m_index)))
        advance(1);
    QString delimiter;
    bool quoted = false;
    while (m_index < m_end) {
        const char16_t c = peek(m_index);
        if (endsDelimiter(c))
            break;
        if (c != u'\'' && c != u'"' && c != u'\\')
            delimiter += m_text->character(m_index);
        else
            quoted = true;
        advance(1);
    }
    if (delimiter.isEmpty())
        return;
    m_segment.inputs.append({ShellInput::Kind::hereDocument, {}, {}});
    m_hereDocuments.append({delimiter, !quoted, m_segment.inputs.size() - 1});
}

void ShellParser::skipHereDocuments() {
    qsizetype bodyStart = m_index;
    while (m_hereHead < m_hereDocuments.size() && m_index < m_end) {
        qsizetype lineEnd = m_index;
        while (lineEnd < m_end && peek(lineEnd) != u'\n')
            ++lineEnd;
        const qsizetype lineBegin = m_index;
        qsizetype lineStart = m_index;
        m_index = std::min(m_end, lineEnd + 1);
        while (lineStart < lineEnd && peek(lineStart) == u'\t')
            ++lineStart;
        if (m_text->slice({lineStart, lineEnd}) == m_hereDocuments.at(m_hereHead).delimiter) {
            attachHereDocument(m_hereDocuments.at(m_hereHead), {bodyStart, lineBegin});
            ++m_hereHead;
            bodyStart = m_index;
        }
    }
    // An unterminated here-document swallows the rest of the range, which the shell
    // still reads as its body.
    if (m_hereHead < m_hereDocuments.size())
        attachHereDocument(m_hereDocuments.at(m_hereHead), {bodyStart, m_end});
    m_hereDocuments.clear();
    m_hereHead = 0;
    m_herePlaced = 0;
}

// Gives the segment that reads a here-document its body; the substitutions of a body
// the shell expands run before the command does, so they count at this level too.
void ShellParser::attachHereDocument(const PendingHereDocument& pending, ShellRange body) {
    QList<ShellRange> substitutions;
    if (pending.expands) {
        qsizetype i = body.start;
        while (i < body.end) {
            const char16_t c = peek(i);
            if (c == u'\\') {
                i += 2;
            } else if (c == u'`' || (c == u'$' && i + 1 < body.end && peek(i + 1) == u'(')) {
                const Substitution found =
                    c == u'`' ? substitutionBody(i, u'`', 1, body.end) : substitutionBody(i, u')', 2, body.end);
                substitutions.append(found.inner);
                i = found.whole.end;
            } else {
                ++i;
            }
        }
        m_result.substitutions.append(substitutions);
    }
    if (pending.pipeline < 0 || pending.pipeline >= m_result.pipelines.size())
        return;
    QList<ShellSegment>& pipeline = m_result.pipelines[pending.pipeline];
    if (pending.segment < 0 || pending.segment >= pipeline.size())
        return;
    QList<ShellInput>& inputs = pipeline[pending.segment].inputs;
    if (pending.input < 0 || pending.input >= inputs.size())
        return;
    inputs[pending.input].range = body;
    inputs[pending.input].substitutions = std::move(substitutions);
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
