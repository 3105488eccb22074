#include "core/approvals/shell_words.h"

#include <algorithm>

#include <QtCore/QRegularExpression>

namespace quillmoor {
namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// A backslash inside double quotes removes itself only before these.
bool escapableInDoubleQuotes(char16_t c) {
    return c == u'"' || c == u'\\' || c == u'$' || c == u'`' || c == u'\n';
}

// Deepest nesting of substitution bodies read as commands; deeper ones are found by
// counting parentheses, so a long nesting cannot exhaust the stack.
constexpr int kDeepestBody = 48;

// Words after which the next one is still a command's first word.
constexpr std::u16string_view kBeforeCommand[] = {u"if", u"then", u"elif", u"else", u"do",
                                                 u"while", u"until", u"!", u"{", u"time"};

bool beforeCommand(QStringView word) {
    return std::any_of(std::begin(kBeforeCommand), std::end(kBeforeCommand),
                       [word](std::u16string_view reserved) { return word == QStringView(reserved); });
}

// Whether every character of the word is a number character; true for no characters.
bool allDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isDigit(c.unicode()); });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text of the body of a $'...' quote, as bash gives it: the escapes are read on the
// UTF-8 bytes, so \xHH and \nnn write bytes, and a zero byte ends the quote's text.
QString ansiCText(QStringView body) {
    const QByteArray in = body.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    const qsizetype n = in.size();
    qsizetype i = 0;
    // Up to `most` digits of the base from `i`; -1 when there is none.
    const auto number = [&](int base, int most) {
        qint64 value = -1;
        for (int read = 0; read < most && i < n; ++read, ++i) {
            const int digit = hexValue(in.at(i));
            if (digit < 0 || digit >= base)
                break;
            value = (value < 0 ? 0 : value * base) + digit;
        }
        return value;
    };
    while (i < n) {
        const char c = in.at(i);
        if (c != '\\' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const char e = in.at(i + 1);
        i += 2;
        qint64 value = -1;
        switch (e) {
        case 'a': value = 0x07; break;
        case 'b': value = 0x08; break;
        case 'e':
        case 'E': value = 0x1b; break;
        case 'f': value = 0x0c; break;
        case 'n': value = 0x0a; break;
        case 'r': value = 0x0d; break;
        case 't': value = 0x09; break;
        case 'v': value = 0x0b; break;
        case '\\':
        case '\'':
        case '"':
        case '?': value = e; break;
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
            --i;
            value = number(8, 3) & 0xff;
            break;
        case 'x':
            value = number(16, 2);
            break;
        case 'u':
        case 'U': {
            const qint64 point = number(16, e == 'u' ? 4 : 8);
            if (point < 0)
                break;
            if (point == 0)
                return QString::fromUtf8(out);
            if (point > 0x7FFFFFFF)
                continue;  // bash writes nothing for these
            // bash writes surrogates and points past U+10FFFF as bytes no UTF-8 reader takes.
            const bool valid = point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF);
            const char32_t scalar = valid ? char32_t(point) : char32_t(QChar::ReplacementCharacter);
            out += QString::fromUcs4(&scalar, 1).toUtf8();
            continue;
        }
        case 'c':
            // Control-X; \c\\ is control-backslash.
            if (i < n) {
                const char x = in.at(i++);
                if (x == '\\' && i < n && in.at(i) == '\\')
                    ++i;
                value = x == '?' ? 0x7f : (((x >= 'a' && x <= 'z') ? x - 32 : x) & 0x1f);
            }
            break;
        default:
            break;
        }
        if (value < 0) {
            // Not an escape: the backslash stays.
            out += '\\';
            out += e;
            continue;
        }
        if (value == 0)
            break;
        out += char(value);
    }
    return QString::fromUtf8(out);
}

}  // namespace

// The substitutions read exactly and closed before the end of the range they were read in,
// by where each begins: the reading never looked past the closing character, so any parse
// of the text whose range reaches that far finds the same.
struct ShellKnownEnds {
    QHash<qsizetype, std::pair<ShellRange, QList<ShellRange>>> ends;
    // For each `(` a count of parentheses passed outside quotes, the `)` that matches it,
    // or -1 where the count met what it could misread first.
    QHash<qsizetype, qsizetype> counted;
};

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

ShellParser::ShellParser(const ShellText& text, ShellRange range, int nesting, std::shared_ptr<Ends> ends)
    : ShellParser(text, range) {
    m_nesting = nesting;
    m_ends = std::move(ends);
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
    case Role::argument: {
        // A word after parentheses means they feed no pipe; a redirection (2>&1) may.
        m_closed.reset();
        const bool in = readCaseWord(*m_word);
        m_segment.words.append(std::move(*m_word));
        if (in) {
            // `case WORD in` stands apart from the first pattern after it.
            m_word.reset();
            finishPipeline();
            // A `&&` before the case joins it as a whole: its header.
            m_joined = ShellPlace::Joined::list;
            if (CaseCommand* open = currentCase())
                open->stage = CaseCommand::Stage::pattern;
            return;
        }
        break;
    }
    case Role::target:
        m_segment.targets.append(std::move(*m_word));
        break;
    case Role::input:
        m_segment.inputs.append(
            {ShellInput::Kind::redirect, m_word->range, m_word->text, m_word->substitutions, m_descriptor});
        m_segment.targets.append(std::move(*m_word));
        break;
    case Role::hereString:
        m_segment.inputs.append(
            {ShellInput::Kind::hereString, m_word->range, m_word->text, m_word->substitutions, m_descriptor});
        break;
    case Role::duplicate:
        m_segment.inputs.append(
            {ShellInput::Kind::duplicate, m_word->range, m_word->text, m_word->substitutions, m_descriptor});
        break;
    case Role::hereDelimiter: {
        // The delimiter is the word after quote removal, nothing expanded: its
        // substitutions never run.
        m_result.substitutions.resize(std::min(m_result.substitutions.size(), m_delimiterMark));
        const QStringView source = m_text->slice(m_word->range);
        const bool quoted = source.contains(u'\\') || source.contains(u'\'') || source.contains(u'"');
        m_segment.inputs.append({ShellInput::Kind::hereDocument, {}, {}, {}, m_descriptor});
        m_hereDocuments.append({m_word->text, !quoted, m_stripsTabs, m_segment.inputs.size() - 1});
        break;
    }
    }
    m_word.reset();
    m_role = Role::argument;
}

void ShellParser::finishSegment() {
    finishWord();
    // `<<` without a delimiter is a syntax error; the next command's first word is no
    // delimiter.
    if (m_role == Role::hereDelimiter)
        m_role = Role::argument;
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
    if (m_nesting >= 0) {
        // A body read for its end only: nothing of its commands is kept.
        m_pipeline = {};
        m_feeding.reset();
        m_closed.reset();
        return;
    }
    if (!m_pipeline.isEmpty()) {
        m_result.pipelines.append(std::move(m_pipeline));
        ShellPlace place;
        place.certain = !m_afterAndOr && m_parentheses.isEmpty();
        place.fedBy = m_parentheses.isEmpty() ? -1 : m_parentheses.back().fedBy;
        place.joined = m_joined;
        place.depth = m_parentheses.size();
        place.group = m_parentheses.isEmpty() ? -1 : m_parentheses.back().start;
        if (m_feeding) {
            place.fedFrom = m_feeding->fedFrom;
            place.fedTo = m_feeding->fedTo;
            place.feedStart = m_feeding->feedStart;
        }
        // (…) > file: the redirections after the parentheses take what they print.
        if (m_closed && m_result.pipelines.back().front().words.isEmpty()) {
            place.closedFrom = m_closed->fedFrom;
            place.closedTo = m_closed->fedTo;
        }
        const CaseCommand* open = currentCase();
        place.pattern = open && open->stage == CaseCommand::Stage::pattern;
        m_result.places.append(place);
        m_feeding.reset();
        m_closed.reset();
    }
    m_pipeline = {};
}

void ShellParser::openGroup() {
    // NAME=( ... ) assigns an array: its lines are words, not commands.
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\[[^]]*\\])?\\+?=$"));
    const bool array = m_word && m_word->range.end == m_index && assignment.match(m_word->text).hasMatch();
    // A pipe that leads into parentheses feeds the pipelines inside them.
    const bool piped = !m_pipeline.isEmpty() && !m_word && m_segment.words.isEmpty() && m_segment.targets.isEmpty();
    const qsizetype before = m_result.pipelines.size();
    finishPipeline();
    // `a || { (b) }`: the `||` joins the words before the parentheses, not what is in them.
    if (m_result.pipelines.size() > before)
        m_joined = ShellPlace::Joined::list;
    m_closed.reset();
    m_feeding.reset();
    const qsizetype fedBy = piped ? m_result.pipelines.size() - 1
                            : m_parentheses.isEmpty() ? -1
                                                      : m_parentheses.back().fedBy;
    m_parentheses.append({fedBy, m_index, m_result.pipelines.size(), array});
    advance(1);
}

void ShellParser::closeGroup() {
    finishPipeline();
    if (!m_parentheses.isEmpty()) {
        const Group group = m_parentheses.takeLast();
        ShellPlace closed;
        closed.fedFrom = group.first;
        closed.fedTo = m_result.pipelines.size();
        closed.feedStart = group.start;
        m_closed = closed;
        // A case command left open inside the parentheses ends with them.
        while (!m_cases.isEmpty() && m_cases.back().depth > m_parentheses.size())
            m_cases.removeLast();
    }
    advance(1);
}

ShellParser::CaseCommand* ShellParser::currentCase() {
    if (m_cases.isEmpty() || m_cases.back().depth != m_parentheses.size())
        return nullptr;
    return &m_cases.back();
}

bool ShellParser::readCaseWord(const ShellWord& word) {
    using Stage = CaseCommand::Stage;
    CaseCommand* open = currentCase();
    // With no case command open, only `case` means anything here.
    if (!open && word.text != u"case")
        return false;
    // A quoted or escaped word is never a reserved word.
    const auto plain = [this](const ShellWord& candidate) { return m_text->slice(candidate.range) == candidate.text; };
    if (open && open->stage == Stage::subject) {
        open->stage = Stage::in;
        return false;
    }
    if (open && open->stage == Stage::in) {
        if (plain(word) && word.text == u"in")
            return true;
        m_cases.removeLast();  // the shell refuses it; read on as plain commands
        return false;
    }
    const bool first = m_segment.words.isEmpty() && m_segment.targets.isEmpty() && m_segment.inputs.isEmpty();
    if (open && open->stage == Stage::pattern) {
        if (first && m_pipeline.isEmpty() && plain(word) && word.text == u"esac")
            m_cases.removeLast();
        return false;
    }
    // Only a command's first word, after the reserved words that may come before one.
    if (!plain(word) || !m_segment.targets.isEmpty() || !m_segment.inputs.isEmpty())
        return false;
    for (const ShellWord& before : m_segment.words) {
        if (!plain(before) || !beforeCommand(before.text))
            return false;
    }
    if (word.text == u"case")
        m_cases.append({Stage::subject, m_parentheses.size()});
    else if (word.text == u"esac" && open && open->stage == Stage::body && first)
        m_cases.removeLast();
    return false;
}

// True when the `)` closes the substitution this parse reads the body of.
bool ShellParser::closeParenthesis() {
    finishWord();
    if (CaseCommand* open = currentCase(); open && open->stage == CaseCommand::Stage::pattern) {
        // The end of a pattern list; the clause's commands follow.
        finishPipeline();
        m_joined = ShellPlace::Joined::list;
        open->stage = CaseCommand::Stage::body;
        advance(1);
        return false;
    }
    if (m_nesting >= 0 && m_parentheses.isEmpty())
        return true;
    closeGroup();
    return false;
}

void ShellParser::semicolon() {
    finishPipeline();
    m_afterAndOr = false;
    m_joined = ShellPlace::Joined::list;
    m_closed.reset();
    m_feeding.reset();
    const char16_t next = peek(m_index + 1);
    if (CaseCommand* open = currentCase();
        open && open->stage == CaseCommand::Stage::body && (next == u';' || next == u'&')) {
        // ;; ;& ;;& end a clause: a pattern list comes next.
        advance(next == u';' && peek(m_index + 2) == u'&' ? 3 : 2);
        open->stage = CaseCommand::Stage::pattern;
        return;
    }
    advance(1);
}

bool ShellParser::extendedPattern() {
    // "!" alone is the reserved word: !(cmd) runs cmd in a subshell.
    if (!m_word || m_word->range.end != m_index || m_word->text.isEmpty() || m_word->text == u"!")
        return false;
    const char16_t last = m_text->unit(m_index - 1);
    if (last != u'?' && last != u'*' && last != u'+' && last != u'@' && last != u'!')
        return false;
    // To the parenthesis that closes it, quotes and nested parentheses skipped.
    qsizetype nesting = 0;
    qsizetype i = m_index;
    while (i < m_end) {
        const char16_t c = peek(i);
        if (c == u'\\') {
            i += 2;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            i = pastQuote(i, m_end);
            continue;
        }
        if (c == u'(') {
            ++nesting;
        } else if (c == u')' && --nesting == 0) {
            ++i;
            break;
        }
        ++i;
    }
    i = std::min(i, m_end);
    append(m_text->slice({m_index, i}), i);
    m_index = i;
    return true;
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
        } else if (c == u'$' && next == u'\'') {
            ansiQuoted();
        } else if (c == u'$' && next == u'"') {
            // Translated text: without a message catalogue, the text itself.
            quoted(u'"', m_index + 1);
        } else if (c == u'\'' || c == u'"') {
            quoted(c, m_index);
        } else if (c == u'`') {
            substitution(u'`', 1);
        } else if ((c == u'$' || c == u'<' || c == u'>') && next == u'(') {
            substitution(u')', 2);
        } else if (c == u'$' && next == u'{') {
            parameter();
        } else if (isBlank(c)) {
            finishWord();
            advance(1);
        } else if (c == u'\n') {
            // A line may end right after `|`; the pipeline goes on below it. So may a case
            // command's line before its `in`.
            finishWord();
            if (!m_parentheses.isEmpty() && m_parentheses.back().array) {
                advance(1);
                continue;
            }
            const bool piped = !m_pipeline.isEmpty() && !m_word && m_segment.words.isEmpty() &&
                               m_segment.targets.isEmpty() && m_segment.inputs.isEmpty();
            const CaseCommand* open = currentCase();
            if (piped || (open && open->stage == CaseCommand::Stage::in)) {
                advance(1);
                skipHereDocuments();
                continue;
            }
            // A line may end right after `&&` or `||`; the list goes on below it.
            const bool empty = m_pipeline.isEmpty() && !m_word && m_segment.words.isEmpty() &&
                               m_segment.targets.isEmpty();
            finishPipeline();
            // After `( … )` the line ends the list item, as a word's end does.
            if (!empty || m_closed) {
                m_afterAndOr = false;
                m_joined = ShellPlace::Joined::list;
                m_closed.reset();
                m_feeding.reset();
            }
            advance(1);
            skipHereDocuments();
        } else if (c == u';') {
            semicolon();
        } else if (c == u'(') {
            const CaseCommand* open = currentCase();
            if (extendedPattern()) {
                // part of the word
            } else if (open && open->stage == CaseCommand::Stage::pattern && !m_word && m_pipeline.isEmpty() &&
                       m_segment.words.isEmpty()) {
                advance(1);  // the parenthesis a pattern list may open with
            } else {
                openGroup();
            }
        } else if (c == u')') {
            if (closeParenthesis())
                break;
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
    m_result.substitutions.append(found.listed);
    m_word->substitutions.append(found.listed);
    m_index = found.whole.end;
}

ShellParser::Substitution ShellParser::substitutionBody(qsizetype from, char16_t closing, qsizetype opener) const {
    return substitutionBody(from, closing, opener, m_end);
}

// The `...` or $(...) whose opening backquote or `$` stands at `at`, ending at `limit` at
// the latest.
ShellParser::Substitution ShellParser::substitutionAt(qsizetype at, qsizetype limit) const {
    return peek(at) == u'`' ? substitutionBody(at, u'`', 1, limit) : substitutionBody(at, u')', 2, limit);
}

// The same, ending at `limit` at the latest (the end of a here-document body).
ShellParser::Substitution ShellParser::substitutionBody(qsizetype from, char16_t closing, qsizetype opener,
                                                       qsizetype limit) const {
    const qsizetype innerStart = std::min(limit, from + opener);
    if (closing == u'`') {
        // The first backquote no backslash escapes ends it.
        qsizetype i = innerStart;
        while (i < limit) {
            const char16_t c = peek(i);
            if (c == u'\\') {
                i = std::min(limit, i + 2);
                continue;
            }
            if (c == u'`')
                return {{from, i + 1}, {{innerStart, i}}};
            ++i;
        }
        return {{from, limit}, {{innerStart, limit}}};
    }
    const std::pair<qsizetype, qsizetype> key{from, limit};
    if (!m_text->m_known)
        m_text->m_known = std::make_shared<ShellKnownEnds>();
    if (const auto known = m_text->m_known->ends.constFind(from);
        known != m_text->m_known->ends.constEnd() && known->first.end <= limit)
        return {known->first, known->second};
    if (!m_ends)
        m_ends = std::make_shared<Ends>();
    if (const auto read = m_ends->constFind(key); read != m_ends->constEnd()) {
        m_inexact = m_inexact || !read->exact;
        return read->substitution;
    }
    const bool inexactBefore = m_inexact;
    m_inexact = false;
    Substitution found;
    QList<ShellRange> inside;
    if (const qsizetype close = peek(from) == u'$' ? arithmeticEnd(innerStart, limit, inside) : -1; close >= 0) {
        found = {{from, close + 1}, inside};
    } else if (const qsizetype end = commandEnd(innerStart, limit); end >= limit) {
        found = {{from, limit}, {{innerStart, limit}}};
    } else {
        found = {{from, end + 1}, {{innerStart, end}}};
    }
    const bool exact = !m_inexact;
    m_inexact = inexactBefore || !exact;
    m_ends->insert(key, {found, exact});
    if (exact && found.whole.end < limit)
        m_text->m_known->ends.insert(from, {found.whole, found.listed});
    return found;
}

// The `)` that closes a substitution whose body starts at `from`, found by reading the
// body as commands; `limit` when none does.
qsizetype ShellParser::commandEnd(qsizetype from, qsizetype limit) const {
    if (const qsizetype plain = plainEnd(from, limit); plain >= 0)
        return plain;
    const int nesting = m_nesting + 1;
    if (nesting >= kDeepestBody) {
        m_inexact = true;
        return countedEnd(from, limit);
    }
    ShellParser body(*m_text, {from, limit}, nesting, m_ends);
    body.run();
    m_inexact = m_inexact || body.m_inexact;
    return body.m_index;
}

// $((...)) is arithmetic when the parenthesis that closes its inner one is followed by
// the closing one; otherwise $( (...) ...) is a subshell in a substitution. The position
// of that closing parenthesis, or -1 when it is no arithmetic; the substitutions inside
// go to `found`.
qsizetype ShellParser::arithmeticEnd(qsizetype from, qsizetype limit, QList<ShellRange>& found) const {
    if (from >= limit || peek(from) != u'(')
        return -1;
    qsizetype nesting = 0;
    qsizetype i = from;
    while (i < limit) {
        if (const qsizetype past = pastHidden(i, limit, found); past >= 0) {
            i = past;
            continue;
        }
        const char16_t c = peek(i);
        const char16_t next = i + 1 < limit ? peek(i + 1) : 0;
        if (c == u'"') {
            i = pastQuote(i, limit);
        } else if (c == u'$' && next == u'{') {
            i = parameterEnd(i, limit, found);
        } else if (c == u'(') {
            ++nesting;
            ++i;
        } else if (c == u')') {
            if (--nesting == 0)
                return next == u')' ? i + 1 : -1;
            ++i;
        } else {
            ++i;
        }
    }
    return -1;
}

// The `)` that closes the body from `from` found by counting parentheses, when the body
// holds nothing counting could misread: no comment, here-document, double quote,
// backquote, ${...} or case command. Reading it as commands ends it at the same place;
// -1 when it holds one of those or runs to the limit.
qsizetype ShellParser::plainEnd(qsizetype from, qsizetype limit) const {
    if (!m_text->m_known)
        m_text->m_known = std::make_shared<ShellKnownEnds>();
    QHash<qsizetype, qsizetype>& counted = m_text->m_known->counted;
    // A count from an outer `(` passed this one: what it found holds here too.
    if (const auto known = counted.constFind(from - 1); known != counted.constEnd())
        return *known < limit ? *known : -1;
    QList<qsizetype> open{from - 1};
    qsizetype i = from;
    while (i < limit) {
        const char16_t c = peek(i);
        const char16_t next = i + 1 < limit ? peek(i + 1) : 0;
        if (c == u'\\') {
            i += 2;
            continue;
        }
        if (c == u'\'') {
            i = pastQuote(i, limit);
            continue;
        }
        if (c == u'$' && next == u'\'') {
            i = pastAnsiQuote(i + 1, limit);
            continue;
        }
        if (c == u'#' || c == u'"' || c == u'`' || (c == u'$' && next == u'{') || (c == u'<' && next == u'<') ||
            (c == u'c' && m_text->slice({i, i + 4}) == u"case")) {
            for (qsizetype unclosed : open)
                counted.insert(unclosed, -1);
            return -1;
        }
        if (c == u'(') {
            open.append(i);
        } else if (c == u')') {
            const qsizetype matched = open.takeLast();
            counted.insert(matched, i);
            if (open.isEmpty())
                return i;
        }
        ++i;
    }
    return -1;  // it runs to the limit: the reading decides
}

// Past the `)` that closes the one before `from` by counting parentheses, quotes
// skipped: for bodies nested too deep to read as commands.
qsizetype ShellParser::countedEnd(qsizetype from, qsizetype limit) const {
    qsizetype nesting = 1;
    qsizetype i = from;
    while (i < limit) {
        const char16_t c = peek(i);
        if (c == u'\\') {
            i += 2;
        } else if (c == u'$' && i + 1 < limit && peek(i + 1) == u'\'') {
            i = pastAnsiQuote(i + 1, limit);
        } else if (c == u'\'' || c == u'"') {
            i = pastQuote(i, limit);
        } else {
            if (c == u'(')
                ++nesting;
            else if (c == u')' && --nesting == 0)
                return i;
            ++i;
        }
    }
    return limit;
}

// ${...} is one part of its word, whatever blanks, quotes or parentheses it holds.
void ShellParser::parameter() {
    QList<ShellRange> found;
    const qsizetype end = parameterEnd(m_index, m_end, found);
    if (!m_word)
        startWord(m_index);
    m_word->text += m_text->slice({m_index, end});
    m_word->range.end = end;
    m_result.substitutions.append(found);
    m_word->substitutions.append(found);
    m_index = end;
}

qsizetype ShellParser::parameterEnd(qsizetype from, qsizetype limit, QList<ShellRange>& found) const {
    qsizetype nesting = 0;
    qsizetype i = from;
    // Double quotes inside, with what they hold; past the closing quote.
    const auto doubleQuoted = [&](qsizetype j) {
        ++j;
        while (j < limit) {
            const char16_t c = peek(j);
            if (c == u'\\') {
                j += 2;
            } else if (c == u'"') {
                return j + 1;
            } else if (c == u'`' || (c == u'$' && j + 1 < limit && peek(j + 1) == u'(')) {
                const Substitution sub = substitutionAt(j, limit);
                found.append(sub.listed);
                j = sub.whole.end;
            } else if (c == u'$' && j + 1 < limit && peek(j + 1) == u'{') {
                j += 2;
                ++nesting;
            } else if (c == u'}' && nesting > 1) {
                --nesting;
                ++j;
            } else {
                ++j;
            }
        }
        return limit;
    };
    while (i < limit) {
        if (const qsizetype past = pastHidden(i, limit, found); past >= 0) {
            i = past;
            continue;
        }
        const char16_t c = peek(i);
        const char16_t next = i + 1 < limit ? peek(i + 1) : 0;
        if (c == u'"') {
            i = doubleQuoted(i);
        } else if (c == u'$' && next == u'{') {
            ++nesting;
            i += 2;
        } else if (c == u'}') {
            ++i;
            if (--nesting <= 0)
                return std::min(i, limit);
        } else {
            ++i;
        }
    }
    return limit;
}

// Past what starts at `at` and hides the parentheses and braces an end is counted by: an
// escape, a '...' or $'...' quote, or a substitution (added to `found`); -1 when none
// starts there. Double quotes are the caller's: what they hide differs.
qsizetype ShellParser::pastHidden(qsizetype at, qsizetype limit, QList<ShellRange>& found) const {
    const char16_t c = peek(at);
    const char16_t next = at + 1 < limit ? peek(at + 1) : 0;
    if (c == u'\\')
        return at + 2;
    if (c == u'$' && next == u'\'')
        return pastAnsiQuote(at + 1, limit);
    if (c == u'\'')
        return pastQuote(at, limit);
    if (c == u'`' || (c == u'$' && next == u'(')) {
        const Substitution sub = substitutionAt(at, limit);
        found.append(sub.listed);
        return sub.whole.end;
    }
    return -1;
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

// The closing quote of the $'...' quote opened at the position, or the limit: a
// backslash escapes any character there.
qsizetype ShellParser::ansiQuoteEnd(qsizetype position, qsizetype limit) const {
    qsizetype i = position + 1;
    while (i < limit) {
        const char16_t c = peek(i);
        if (c == u'\\') {
            i += 2;
            continue;
        }
        if (c == u'\'')
            return i;
        ++i;
    }
    return limit;
}

qsizetype ShellParser::pastAnsiQuote(qsizetype position, qsizetype limit) const {
    const qsizetype close = ansiQuoteEnd(position, limit);
    return close < limit ? close + 1 : limit;
}

void ShellParser::ansiQuoted() {
    const qsizetype start = m_index;
    const qsizetype close = ansiQuoteEnd(start + 1, m_end);
    const qsizetype closeEnd = close < m_end ? close + 1 : m_end;
    append(ansiCText(m_text->slice({start + 2, close})), closeEnd);
    m_index = closeEnd;
}

// A quote opened at `open`; a word it starts begins at the current position (the `$`
// of $"...").
void ShellParser::quoted(char16_t quote, qsizetype open) {
    const qsizetype wordStart = m_index;
    QString collected;
    QList<ShellRange> inner;
    qsizetype i = open + 1;
    while (i < m_end) {
        const char16_t c = peek(i);
        if (c == quote)
            break;
        if (quote == u'"') {
            if (c == u'\\' && i + 1 < m_end && escapableInDoubleQuotes(peek(i + 1))) {
                // A backslash and a line feed are both removed.
                if (peek(i + 1) != u'\n')
                    collected += m_text->character(i + 1);
                i += 2;
                continue;
            }
            if (c == u'`' || (c == u'$' && peek(i + 1) == u'(')) {
                const Substitution found = substitutionAt(i, m_end);
                collected += m_text->slice(found.whole);
                inner.append(found.listed);
                i = found.whole.end;
                continue;
            }
            if (c == u'$' && peek(i + 1) == u'{') {
                const qsizetype end = parameterEnd(i, m_end, inner);
                collected += m_text->slice({i, end});
                i = end;
                continue;
            }
        }
        collected += m_text->character(i);
        ++i;
    }
    const qsizetype closeEnd = i < m_end ? i + 1 : m_end;
    m_index = wordStart;
    append(collected, closeEnd);
    m_index = closeEnd;
    m_result.substitutions.append(inner);
    m_word->substitutions.append(inner);
}

void ShellParser::redirect() {
    // A number written right against the operator names a file descriptor, and so does
    // {name}, which has the shell pick one and set name to it.
    m_descriptor = 0;
    bool named = false;
    if (m_word && m_word->range.end == m_index && !m_word->text.isEmpty() && allDigits(m_word->text) &&
        m_text->slice(m_word->range) == m_word->text) {
        bool ok = false;
        const int number = m_word->text.toInt(&ok);
        m_descriptor = ok ? number : ShellInput::namedDescriptor;
        named = true;
    } else if (m_word && m_word->range.end == m_index && m_word->text.size() > 2 && m_word->text.startsWith(u'{') &&
               m_word->text.endsWith(u'}') && m_text->slice(m_word->range) == m_word->text) {
        m_descriptor = ShellInput::namedDescriptor;
        named = true;
    }
    if (named)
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
                // Descriptor duplication such as 2>&1 or <&3: no file is named. An input
                // duplicated from another descriptor reads what that one holds.
                advance(1);
                const qsizetype from = m_index;
                while (m_index < m_end && (isDigit(peek(m_index)) || peek(m_index) == u'-'))
                    advance(1);
                if (c == u'<')
                    m_segment.inputs.append({ShellInput::Kind::duplicate,
                                             {from, m_index},
                                             m_text->slice({from, m_index}).toString(),
                                             {},
                                             m_descriptor});
                return;
            }
            advance(1);
            if (c == u'<') {
                // <&$fd: a descriptor the text does not name.
                m_role = Role::duplicate;
                return;
            }
        } else if (d == u'>' || d == u'|') {
            advance(1);
        } else {
            break;
        }
    }
    // `< file` and `<> file` give the command its standard input.
    m_role = c == u'<' ? Role::input : Role::target;
}

// The delimiter is the next word, read like any other: quotes may hold blanks
// (<<'A B'), and parts may be quoted (<<E"O"F, <<\EOF, <<$'A\tB').
void ShellParser::hereDocument() {
    m_stripsTabs = peek(m_index) == u'-';
    if (m_stripsTabs)
        advance(1);
    m_role = Role::hereDelimiter;
    m_delimiterMark = m_result.substitutions.size();
}

void ShellParser::skipHereDocuments() {
    qsizetype bodyStart = m_index;
    QString line;
    while (m_hereHead < m_hereDocuments.size() && m_index < m_end) {
        const PendingHereDocument& pending = m_hereDocuments.at(m_hereHead);
        const qsizetype lineBegin = m_index;
        // One line as the shell compares it: in a body it expands, a backslash before
        // the line feed joins the next line to it.
        line.clear();
        qsizetype i = m_index;
        while (i < m_end && peek(i) != u'\n') {
            if (pending.expands && peek(i) == u'\\' && i + 1 < m_end) {
                if (peek(i + 1) == u'\n') {
                    i += 2;
                    continue;
                }
                line += m_text->slice({i, i + 2});
                i += 2;
                continue;
            }
            line += m_text->character(i);
            ++i;
        }
        m_index = std::min(m_end, i + 1);
        qsizetype skipped = 0;
        if (pending.stripsTabs) {
            while (skipped < line.size() && line.at(skipped) == u'\t')
                ++skipped;
        }
        // In a substitution's body, bash also ends the body at the delimiter followed by
        // the `)` that closes the substitution (`$(cat <<E` ... `E)`).
        if (m_nesting >= 0 && QStringView(line).sliced(skipped).startsWith(QString(pending.delimiter + u')'))) {
            qsizetype close = lineBegin;
            while (pending.stripsTabs && peek(close) == u'\t')
                ++close;
            close += pending.delimiter.size();
            if (m_text->slice({lineBegin, close}).endsWith(pending.delimiter) && peek(close) == u')') {
                attachHereDocument(pending, {bodyStart, lineBegin});
                m_index = close;
                m_hereDocuments.clear();
                m_hereHead = 0;
                m_herePlaced = 0;
                return;
            }
        }
        if (QStringView(line).sliced(skipped) == pending.delimiter) {
            attachHereDocument(pending, {bodyStart, lineBegin});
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
                const Substitution found = substitutionAt(i, body.end);
                substitutions.append(found.listed);
                i = found.whole.end;
            } else {
                ++i;
            }
        }
        m_result.substitutions.append(substitutions);
    }
    // The pipeline may still be being read: `cat <<E |` and its next command below the body.
    if (pending.pipeline < 0 || pending.pipeline > m_result.pipelines.size())
        return;
    QList<ShellSegment>& pipeline =
        pending.pipeline == m_result.pipelines.size() ? m_pipeline : m_result.pipelines[pending.pipeline];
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
        m_afterAndOr = true;
        m_joined = ShellPlace::Joined::andThen;
        m_closed.reset();
        advance(2);
    } else if (next == u'>') {
        advance(1);
        redirect();
    } else {
        // What runs in the background may not have run when the next command does.
        const qsizetype before = m_result.pipelines.size();
        finishPipeline();
        if (m_result.places.size() > before) {
            m_result.places.back().certain = false;
            m_result.places.back().background = true;
        }
        m_afterAndOr = false;
        m_joined = ShellPlace::Joined::list;
        m_closed.reset();
        m_feeding.reset();
        advance(1);
    }
}

void ShellParser::bar() {
    const char16_t next = peek(m_index + 1);
    if (next == u'|') {
        finishPipeline();
        m_afterAndOr = true;
        m_joined = ShellPlace::Joined::orElse;
        m_closed.reset();
        advance(2);
    } else {
        // (echo ls) | sh: the pipe leads the output of the parentheses into what follows.
        if (m_closed && m_pipeline.isEmpty() && !m_word && m_segment.words.isEmpty() && m_segment.targets.isEmpty())
            m_feeding = m_closed;
        m_closed.reset();
        finishSegment();
        advance(next == u'&' ? 2 : 1);
    }
}

}  // namespace quillmoor
