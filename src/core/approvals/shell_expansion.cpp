#include "core/approvals/shell_expansion.h"

#include <algorithm>
#include <cstdlib>

#include <QtCore/QStringList>

namespace quillmoor::shell_expansion {
namespace {

// Most times printf may run through its format to use up its arguments, and most
// characters a fixed command's output may have.
constexpr int kMaximumFormatRounds = 64;
constexpr qsizetype kMaximumOutput = 1 << 16;
// Longest substitution read for the fixed text it prints.
constexpr qsizetype kMaximumFixedCommand = 4096;

bool isNameStart(QChar c) {
    return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameCharacter(QChar c) {
    return isNameStart(c) || (c >= u'0' && c <= u'9');
}

// Parameters the shell sets itself: $1, $@, $? and the like.
bool isSpecialParameter(QChar c) {
    return (c >= u'0' && c <= u'9') || QStringView(u"@*#?$!-").contains(c);
}

QChar at(QStringView s, qsizetype i) {
    return i >= 0 && i < s.size() ? s.at(i) : QChar();
}

// Past the single quote closing the one at i.
qsizetype pastSingle(QStringView s, qsizetype i) {
    const qsizetype close = s.indexOf(u'\'', i + 1);
    return close < 0 ? s.size() : close + 1;
}

// Past the quote closing the $'...' whose `$` is at i: a backslash escapes any character.
qsizetype pastAnsi(QStringView s, qsizetype i) {
    for (qsizetype j = i + 2; j < s.size(); ++j) {
        if (s.at(j) == u'\\')
            ++j;
        else if (s.at(j) == u'\'')
            return j + 1;
    }
    return s.size();
}

qsizetype pastBackquote(QStringView s, qsizetype i) {
    for (qsizetype j = i + 1; j < s.size(); ++j) {
        if (s.at(j) == u'\\')
            ++j;
        else if (s.at(j) == u'`')
            return j + 1;
    }
    return s.size();
}

// Deepest nesting of quotes and substitutions followed inside one word; deeper text
// counts as running to the end of the word.
constexpr int kMaximumNesting = 64;
// Deepest nesting of brace groups expanded in one word.
constexpr int kMaximumBraceNesting = 64;

qsizetype pastDouble(QStringView s, qsizetype i, int depth = 0);

// Past the parenthesis closing the $( at i, quotes inside skipped.
qsizetype pastParenthesis(QStringView s, qsizetype i, int depth = 0) {
    if (depth > kMaximumNesting)
        return s.size();
    int nesting = 1;
    qsizetype j = i + 2;
    while (j < s.size()) {
        const QChar c = s.at(j);
        if (c == u'\\') {
            j += 2;
        } else if (c == u'\'') {
            j = pastSingle(s, j);
        } else if (c == u'"') {
            j = pastDouble(s, j, depth + 1);
        } else if (c == u'`') {
            j = pastBackquote(s, j);
        } else if (c == u'(') {
            ++nesting;
            ++j;
        } else if (c == u')') {
            if (--nesting == 0)
                return j + 1;
            ++j;
        } else {
            ++j;
        }
    }
    return s.size();
}

// Past the brace closing the ${ at i.
qsizetype pastParameter(QStringView s, qsizetype i) {
    const qsizetype close = s.indexOf(u'}', i + 2);
    return close < 0 ? s.size() : close + 1;
}

// Past the double quote closing the one at i; substitutions inside are skipped whole.
qsizetype pastDouble(QStringView s, qsizetype i, int depth) {
    if (depth > kMaximumNesting)
        return s.size();
    qsizetype j = i + 1;
    while (j < s.size()) {
        const QChar c = s.at(j);
        if (c == u'\\')
            j += 2;
        else if (c == u'"')
            return j + 1;
        else if (c == u'`')
            j = pastBackquote(s, j);
        else if (c == u'$' && at(s, j + 1) == u'(')
            j = pastParenthesis(s, j, depth + 1);
        else if (c == u'$' && at(s, j + 1) == u'{')
            j = pastParameter(s, j);
        else
            ++j;
    }
    return s.size();
}

// Past a quoted or substituted piece that starts at i, or i when the character there
// stands for itself.
qsizetype pastQuoted(QStringView s, qsizetype i) {
    const QChar c = s.at(i);
    const QChar next = at(s, i + 1);
    if (c == u'\\')
        return std::min(s.size(), i + 2);
    if (c == u'\'')
        return pastSingle(s, i);
    if (c == u'"')
        return pastDouble(s, i);
    if (c == u'`')
        return pastBackquote(s, i);
    if (c == u'$' && next == u'\'')
        return pastAnsi(s, i);
    if (c == u'$' && next == u'(')
        return pastParenthesis(s, i);
    if (c == u'$' && next == u'{')
        return pastParameter(s, i);
    return i;
}

// {a..e} or {1..3}: the words of a sequence of single characters or small numbers.
std::optional<QStringList> sequence(QStringView body) {
    const qsizetype dots = body.indexOf(u"..");
    if (dots <= 0 || body.indexOf(u"..", dots + 2) >= 0)
        return std::nullopt;
    const QStringView from = body.first(dots);
    const QStringView to = body.sliced(dots + 2);
    QStringList words;
    bool fromOk = false;
    bool toOk = false;
    const int a = from.toInt(&fromOk);
    const int b = to.toInt(&toOk);
    if (fromOk && toOk) {
        if (std::abs(qint64(b) - a) >= maximumBraceWords)
            return QStringList(maximumBraceWords + 1, QString());  // too many, whatever they are
        for (int v = a;; v += a <= b ? 1 : -1) {
            words.append(QString::number(v));
            if (v == b)
                break;
        }
        return words;
    }
    if (from.size() == 1 && to.size() == 1 && from.front().isLetter() && to.front().isLetter()) {
        const char16_t x = from.front().unicode();
        const char16_t y = to.front().unicode();
        for (char16_t v = x;; v = char16_t(x <= y ? v + 1 : v - 1)) {
            words.append(QString(QChar(v)));
            if (v == y)
                break;
        }
        return words;
    }
    return std::nullopt;
}

// Brace expansion of one word's source from `from` on, appending the words to `out`.
// False when more than maximumBraceWords would come out.
bool expandBraces(const QString& word, qsizetype from, QStringList& out, WorkBudget& work, int depth = 0) {
    if (depth > kMaximumBraceNesting)
        return false;
    const QStringView s(word);
    qsizetype i = from;
    while (i < s.size()) {
        const qsizetype past = pastQuoted(s, i);
        if (past != i) {
            i = past;
            continue;
        }
        if (s.at(i) != u'{') {
            ++i;
            continue;
        }
        // The matching brace and the commas between, at this level only.
        QList<qsizetype> commas;
        int nesting = 0;
        qsizetype close = -1;
        qsizetype j = i + 1;
        while (j < s.size() && close < 0) {
            const qsizetype skipped = pastQuoted(s, j);
            if (skipped != j) {
                j = skipped;
                continue;
            }
            const QChar c = s.at(j);
            if (c == u'{')
                ++nesting;
            else if (c == u'}' && nesting > 0)
                --nesting;
            else if (c == u'}')
                close = j;
            else if (c == u',' && nesting == 0)
                commas.append(j);
            ++j;
        }
        if (!work.spend(j - i))
            return false;
        if (close < 0)
            break;
        QStringList alternatives;
        if (!commas.isEmpty()) {
            qsizetype start = i + 1;
            for (qsizetype comma : commas) {
                alternatives.append(word.sliced(start, comma - start));
                start = comma + 1;
            }
            alternatives.append(word.sliced(start, close - start));
        } else if (const std::optional<QStringList> run = sequence(s.sliced(i + 1, close - i - 1))) {
            alternatives = *run;
        } else {
            ++i;
            continue;
        }
        if (alternatives.size() > maximumBraceWords)
            return false;
        const QString prefix = word.first(i);
        const QString suffix = word.sliced(close + 1);
        for (const QString& alternative : alternatives) {
            if (!work.spend(word.size()) || !expandBraces(prefix + alternative + suffix, i, out, work, depth + 1))
                return false;
        }
        return true;
    }
    if (out.size() >= maximumBraceWords)
        return false;
    out.append(word);
    return true;
}

// A backquote's body as bash reads it: without the backslashes before `$`, a backquote,
// a backslash and a double quote; none when it holds none.
std::optional<QString> unescapedBackquote(QStringView body) {
    QString out;
    bool changed = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        const QChar next = at(body, i + 1);
        if (c == u'\\' && (next == u'$' || next == u'`' || next == u'\\' || next == u'"')) {
            out += next;
            ++i;
            changed = true;
            continue;
        }
        out += c;
    }
    if (!changed)
        return std::nullopt;
    return out;
}

QString quotedInDoubleQuotes(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == u'\\' || c == u'"' || c == u'$' || c == u'`')
            out += u'\\';
        out += c;
    }
    return out;
}

// Deepest substitution whose words are expanded to read what it prints, and longest value
// a pattern is matched against.
constexpr int kMaximumExpansionDepth = 8;
constexpr qsizetype kMaximumExpansionPatternValue = 256;

// The values of a parameter: one for a variable or "$*", one per element or positional
// parameter for "${a[@]}" and "$@", which stay separate words inside double quotes.
struct ParameterValues {
    QStringList values;
    bool separate = false;
};

// Whether a pattern of `*`, `?` and plain characters matches the whole text; none for
// a pattern this reading does not take (brackets, quotes, escapes, expansions).
std::optional<bool> expansionPatternMatches(QStringView pattern, QStringView text) {
    if (pattern.contains(u'[') || pattern.contains(u'\\') || pattern.contains(u'\'') || pattern.contains(u'"') ||
        pattern.contains(u'$') || pattern.contains(u'`'))
        return std::nullopt;
    // Greedy with the last star remembered: linear in practice, quadratic at worst.
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype star = -1;
    qsizetype mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern.at(p) == u'?' || pattern.at(p) == text.at(t))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern.at(p) == u'*') {
            star = p++;
            mark = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == u'*')
        ++p;
    return p == pattern.size();
}

// ${x%p}, ${x%%p}, ${x#p}, ${x##p}: the value without its shortest or longest matching
// suffix or prefix.
std::optional<QString> withoutMatchingAffix(const QString& value, QStringView pattern, bool suffix, bool longest, WorkBudget& work) {
    if (value.size() > kMaximumExpansionPatternValue || !work.spend((value.size() + 1) * (value.size() + pattern.size() + 1)))
        return std::nullopt;
    const qsizetype n = value.size();
    for (qsizetype k = 0; k <= n; ++k) {
        // The length of the part removed, shortest first unless longest.
        const qsizetype length = longest ? n - k : k;
        const QStringView part = suffix ? QStringView(value).sliced(n - length) : QStringView(value).first(length);
        const std::optional<bool> hit = expansionPatternMatches(pattern, part);
        if (!hit)
            return std::nullopt;
        if (*hit)
            return suffix ? value.first(n - length) : value.sliced(length);
    }
    return value;
}

// The offset and, after a colon, the length of a slice `offset[:length]`; none when either
// is no plain number or the length is below nought.
struct Slice {
    qsizetype offset;
    std::optional<qsizetype> length;
};

std::optional<Slice> sliceOf(QStringView text) {
    const qsizetype colon = text.indexOf(u':');
    bool ok = false;
    const qsizetype offset = text.first(colon < 0 ? text.size() : colon).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (colon < 0)
        return Slice{offset, std::nullopt};
    const qsizetype length = text.sliced(colon + 1).trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    return Slice{offset, length};
}

// One value after the operation of ${name<operation>}; none when this reading does not
// compute it.
std::optional<QString> operatedValue(const QString& value, QStringView operation, WorkBudget& work) {
    if (operation.isEmpty())
        return value;
    const QChar first = operation.front();
    const QStringView rest = operation.sliced(1);
    if (first == u'%' || first == u'#') {
        const bool longest = rest.startsWith(first);
        return withoutMatchingAffix(value, longest ? rest.sliced(1) : rest, first == u'%', longest, work);
    }
    if (operation == u"^^")
        return value.toUpper();
    if (operation == u",,")
        return value.toLower();
    if (operation == u"^")
        return value.isEmpty() ? value : value.first(1).toUpper() + value.sliced(1);
    if (operation == u",")
        return value.isEmpty() ? value : value.first(1).toLower() + value.sliced(1);
    if (first == u'/') {
        const bool all = rest.startsWith(u'/');
        const QStringView operand = all ? rest.sliced(1) : rest;
        const qsizetype slash = operand.indexOf(u'/');
        const QStringView pattern = slash < 0 ? operand : operand.first(slash);
        const QStringView replacement = slash < 0 ? QStringView() : operand.sliced(slash + 1);
        // Only plain text is replaced here: a pattern or a replacement with anything
        // else is left to run time.
        if (pattern.isEmpty() || pattern.startsWith(u'#') || pattern.startsWith(u'%') || !expansionPatternMatches(pattern, u"") ||
            pattern.contains(u'*') || pattern.contains(u'?') || !expansionPatternMatches(replacement, u"") ||
            replacement.contains(u'&') || !work.spend(value.size() + replacement.size()))
            return std::nullopt;
        QString out = value;
        if (all)
            return out.replace(pattern.toString(), replacement.toString());
        const qsizetype at = out.indexOf(pattern);
        return at < 0 ? out : out.replace(at, pattern.size(), replacement.toString());
    }
    if (first == u':' && !rest.isEmpty() && (rest.front().isDigit() || rest.front() == u' ')) {
        // ${x:offset} and ${x:offset:length} with plain numbers.
        const std::optional<Slice> slice = sliceOf(rest);
        if (!slice || slice->offset < 0)
            return std::nullopt;
        return value.mid(slice->offset, slice->length.value_or(value.size()));
    }
    // ${x:-word}, ${x:=word}, ${x:?word} and ${x:+word} of a known value; without the
    // colon only whether it is set counts, and a known value is set.
    const bool colon = first == u':';
    const QStringView test = colon ? rest : operation;
    if (test.isEmpty() || !QStringView(u"-=?+").contains(test.front()))
        return std::nullopt;
    const QChar kind = test.front();
    const QStringView word = test.sliced(1);
    const bool present = !colon || !value.isEmpty();
    if (kind == u'+') {
        if (!present)
            return QString();
        // Only a plain word is taken as it is: quotes, expansions and patterns are left
        // to run time.
        for (const QChar c : word) {
            if (QStringView(u"$`\\'\"*?[{}").contains(c))
                return std::nullopt;
        }
        return word.toString();
    }
    if (present)
        return value;
    if (kind == u'-') {
        for (const QChar c : word) {
            if (QStringView(u"$`\\'\"*?[{}").contains(c))
                return std::nullopt;
        }
        return word.toString();
    }
    return std::nullopt;  // := assigns and :? stops the shell: left to run time
}

// The values of a parameter expansion's body (the text inside ${...}, or the character
// after `$`) that the variables tell; none otherwise. Arithmetic subscripts, indirection
// and transformations such as ${x@P} are left to run time.
std::optional<ParameterValues> parameterValues(QStringView body, const Variables& variables, WorkBudget& work) {
    bool length = false;
    if (body.size() > 1 && body.front() == u'#') {
        length = true;
        body = body.sliced(1);
    }
    qsizetype n = 0;
    QString name;
    if (!body.isEmpty() && (body.front() == u'@' || body.front() == u'*' || body.front() == u'#')) {
        n = 1;
    } else if (!body.isEmpty() && body.front().isDigit() && body.front().unicode() < 128) {
        while (n < body.size() && body.at(n).isDigit() && body.at(n).unicode() < 128)
            ++n;
    } else {
        while (n < body.size() && isNameCharacter(body.at(n)) && (n > 0 || isNameStart(body.at(n))))
            ++n;
    }
    if (n == 0)
        return std::nullopt;
    const QStringView base = body.first(n);
    QStringView operation = body.sliced(n);
    QStringList values;
    bool separate = false;
    bool star = false;
    const auto positional = variables.constFind(QStringLiteral("@"));
    if (base == u"@" || base == u"*") {
        if (positional == variables.constEnd())
            return std::nullopt;
        values = *positional;
        separate = base == u"@";
        star = base == u"*";
    } else if (base == u"#") {
        if (positional == variables.constEnd() || !operation.isEmpty())
            return std::nullopt;
        return ParameterValues{{QString::number(positional->size())}, false};
    } else if (base.front().isDigit()) {
        bool ok = false;
        const qsizetype index = base.toLongLong(&ok);
        if (!ok || index == 0 || positional == variables.constEnd())
            return std::nullopt;
        values = {positional->value(index - 1)};
    } else {
        const auto found = variables.constFind(base.toString());
        if (found == variables.constEnd())
            return std::nullopt;
        if (operation.startsWith(u'[')) {
            const qsizetype close = operation.indexOf(u']');
            if (close < 0)
                return std::nullopt;
            const QStringView subscript = operation.sliced(1, close - 1);
            operation = operation.sliced(close + 1);
            if (subscript == u"@" || subscript == u"*") {
                values = *found;
                separate = subscript == u"@";
                star = subscript == u"*";
            } else {
                // A plain index only: arithmetic subscripts are left to run time.
                bool ok = false;
                const qsizetype index = subscript.toLongLong(&ok);
                if (!ok || index < 0)
                    return std::nullopt;
                values = {found->value(index)};
            }
        } else {
            values = {found->value(0)};
        }
    }
    if (length) {
        if (!operation.isEmpty())
            return std::nullopt;
        return ParameterValues{{QString::number(separate || star ? values.size() : values.value(0).size())}, false};
    }
    // ${@:offset:length} and ${a[@]:offset:length} take a slice of the list; the positional
    // parameters count from $0, which the text does not tell.
    if ((separate || star) && operation.size() > 1 && operation.front() == u':' &&
        (operation.at(1).isDigit() || operation.at(1) == u' ')) {
        const std::optional<Slice> slice = sliceOf(operation.sliced(1));
        if (!slice)
            return std::nullopt;
        qsizetype offset = slice->offset;
        const qsizetype count = slice->length.value_or(values.size());
        const bool parameters = base == u"@" || base == u"*";
        if (offset < 0)
            offset = values.size() + offset + (parameters ? 1 : 0);
        if (parameters && offset == 0)
            return std::nullopt;
        const qsizetype start = parameters ? offset - 1 : offset;
        if (start < 0)
            return ParameterValues{{}, separate};
        return ParameterValues{values.mid(start, count), separate};
    }
    for (QString& value : values) {
        const std::optional<QString> result = operatedValue(value, operation, work);
        if (!result)
            return std::nullopt;
        value = *result;
    }
    return ParameterValues{values, separate};
}

// Expands variables, $IFS and fixed substitutions in one word's source.
}  // namespace

// A substitution's command as read for its output: what it prints when that is fixed, and
// the words of its one simple command, read when first asked for.
struct Reading {
    explicit Reading(const QString& source) : text(source), output(fixedOutput(text, text.whole())) {}

    const std::optional<QList<ShellWord>>& words() {
        if (!m_read) {
            m_read = true;
            ShellParser parser(text, text.whole());
            parser.run();
            const ShellCommand& command = parser.result();
            if (command.pipelines.size() == 1 && command.pipelines.front().size() == 1)
                m_words = command.pipelines.front().front().words;
        }
        return m_words;
    }

    const ShellText text;
    const std::optional<QString> output;

private:
    bool m_read = false;
    std::optional<QList<ShellWord>> m_words;
};

struct Readings {
    QHash<QString, std::shared_ptr<Reading>> bySource;
};

namespace {

class WordExpander {
public:
    WordExpander(const Variables& variables, QString& out, WorkBudget& work, int depth = 0)
        : m_variables(variables), m_out(out), m_work(work), m_depth(depth) {
        // A value the command gave IFS splits unquoted expansions at its characters.
        if (const auto ifs = variables.constFind(QStringLiteral("IFS")); ifs != variables.constEnd())
            m_separators = ifs->value(0);
    }

    bool changed = false;

    void word(QStringView s) {
        qsizetype i = 0;
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c == u'$' && at(s, i + 1) == u'\'') {
                i = copy(s, i, pastAnsi(s, i));
            } else if (c == u'\\') {
                i = copy(s, i, std::min(s.size(), i + 2));
            } else if (c == u'\'') {
                i = copy(s, i, pastSingle(s, i));
            } else if (c == u'"') {
                i = doubleQuoted(s, i);
            } else if (c == u'$' || c == u'`') {
                i = expansion(s, i, false);
            } else {
                m_out += c;
                ++i;
            }
        }
    }

private:
    qsizetype copy(QStringView s, qsizetype from, qsizetype to) {
        m_out += s.sliced(from, to - from);
        return to;
    }

    qsizetype doubleQuoted(QStringView s, qsizetype i) {
        m_out += u'"';
        qsizetype j = i + 1;
        while (j < s.size()) {
            const QChar c = s.at(j);
            if (c == u'\\') {
                j = copy(s, j, std::min(s.size(), j + 2));
            } else if (c == u'"') {
                m_out += c;
                return j + 1;
            } else if (c == u'$' || c == u'`') {
                j = expansion(s, j, true);
            } else {
                m_out += c;
                ++j;
            }
        }
        return s.size();
    }

    void put(QStringView value, bool quoted) {
        m_out += quoted ? quotedInDoubleQuotes(value) : quotedWords(value, m_separators);
        changed = true;
    }

    // "$@" and "${a[@]}": each value a word of its own, inside the quotes too.
    void put(const ParameterValues& parameter, bool quoted) {
        if (!parameter.separate || !quoted) {
            put(parameter.values.join(parameter.separate || m_separators.isEmpty() ? QChar(u' ') : m_separators.front()),
                quoted);
            return;
        }
        for (qsizetype k = 0; k < parameter.values.size(); ++k) {
            if (k > 0)
                m_out += QStringView(u"\" \"");
            m_out += quotedInDoubleQuotes(parameter.values.at(k));
        }
        changed = true;
    }

    // The expansion at i; returns where reading goes on.
    qsizetype expansion(QStringView s, qsizetype i, bool quoted) {
        const QChar c = s.at(i);
        const QChar next = at(s, i + 1);
        qsizetype end = i + 1;
        if (c == u'`' || (next == u'(' && at(s, i + 2) != u'(')) {
            const bool backquote = c == u'`';
            end = backquote ? pastBackquote(s, i) : pastParenthesis(s, i);
            const qsizetype innerStart = i + (backquote ? 1 : 2);
            const bool closed = end - 1 >= innerStart && s.at(end - 1) == (backquote ? u'`' : u')');
            const qsizetype innerEnd = closed ? end - 1 : end;
            const QStringView body = s.sliced(innerStart, innerEnd - innerStart);
            const QString innerText = (backquote ? unescapedBackquote(body) : std::nullopt).value_or(body.toString());
            std::optional<QString> output;
            // Reading the substitution for its output is work like any other, charged each
            // time; the words of its command are expanded first ($(dirname "$PWD")).
            if (innerText.size() <= kMaximumFixedCommand && m_work.spend(innerText.size())) {
                const std::shared_ptr<Reading> reading = readingOf(innerText);
                const ShellText& inner = reading->text;
                output = reading->output;
                if (!output && m_depth < kMaximumExpansionDepth && hasExpansion(inner.string())) {
                    if (const std::optional<QList<ShellWord>>& words = reading->words(); words) {
                        QString source;
                        for (const ShellWord& word : *words) {
                            if (!source.isEmpty())
                                source += u' ';
                            WordExpander nested(m_variables, source, m_work, m_depth + 1);
                            nested.word(inner.slice(word.range));
                        }
                        if (!m_work.exhausted() && !hasExpansion(source)) {
                            const ShellText expanded(source);
                            output = fixedOutput(expanded, expanded.whole());
                        }
                    }
                }
            }
            if (output) {
                while (output->endsWith(u'\n'))
                    output->chop(1);
                put(*output, quoted);
                return end;
            }
        } else if (next == u'(') {
            end = pastParenthesis(s, i);  // arithmetic: a number
        } else if (next == u'{') {
            end = pastParameter(s, i);
            const QStringView body = s.sliced(i + 2, std::max<qsizetype>(0, end - i - 3));
            if (body.startsWith(u"IFS") && (body.size() == 3 || !isNameCharacter(body.at(3)))) {
                put(quoted ? QStringView(m_separators) : QStringView(u" "), quoted);
                return end;
            }
            if (const std::optional<ParameterValues> value = parameterValues(body, m_variables, m_work)) {
                put(*value, quoted);
                return end;
            }
        } else if (next == u'@' || next == u'*' || next == u'#' || (next >= u'1' && next <= u'9')) {
            end = i + 2;
            if (const std::optional<ParameterValues> value = parameterValues(s.sliced(i + 1, 1), m_variables, m_work)) {
                put(*value, quoted);
                return end;
            }
        } else if (isNameStart(next)) {
            end = i + 1;
            while (end < s.size() && isNameCharacter(s.at(end)))
                ++end;
            const QStringView name = s.sliced(i + 1, end - i - 1);
            if (name == u"IFS") {
                put(quoted ? QStringView(m_separators) : QStringView(u" "), quoted);
                return end;
            }
            if (const auto value = m_variables.constFind(name.toString()); value != m_variables.constEnd()) {
                put(value->value(0), quoted);
                return end;
            }
        } else if (isSpecialParameter(next)) {
            end = i + 2;
        }
        end = std::min(end, s.size());
        m_out += s.sliced(i, end - i);
        return end;
    }

    // Held by the caller while its text is read: an entry may be added meanwhile.
    std::shared_ptr<Reading> readingOf(const QString& source) {
        if (!m_work.readings)
            m_work.readings = std::make_shared<Readings>();
        std::shared_ptr<Reading>& reading = m_work.readings->bySource[source];
        if (!reading)
            reading = std::make_shared<Reading>(source);
        return reading;
    }

    const Variables& m_variables;
    QString& m_out;
    WorkBudget& m_work;
    int m_depth = 0;
    QString m_separators = QStringLiteral(" \t\n");
};

// printf's output for a format and its arguments, for the conversions that print
// their argument as it is; none for anything else.
std::optional<QString> printfOutput(QStringView format, QStringList args) {
    QString out;
    qsizetype next = 0;
    for (int round = 0; round < kMaximumFormatRounds; ++round) {
        bool converted = false;
        for (qsizetype i = 0; i < format.size(); ++i) {
            const QChar c = format.at(i);
            const QChar d = at(format, i + 1);
            if (c == u'\\' && i + 1 < format.size()) {
                ++i;
                if (d == u'n')
                    out += u'\n';
                else if (d == u't')
                    out += u'\t';
                else if (d == u'\\')
                    out += u'\\';
                else
                    return std::nullopt;
            } else if (c == u'%' && d == u'%') {
                out += u'%';
                ++i;
            } else if (c == u'%' && (d == u's' || d == u'b' || d == u'd')) {
                if (next < args.size())
                    out += args.at(next++);
                converted = true;
                ++i;
            } else if (c == u'%') {
                return std::nullopt;
            } else {
                out += c;
            }
            if (out.size() > kMaximumOutput)
                return std::nullopt;
        }
        if (!converted || next >= args.size())
            return out;
    }
    return std::nullopt;
}

}  // namespace

QString quotedWords(QStringView value, QStringView separators) {
    QString out;
    out.reserve(value.size() * 2);
    for (QChar c : value) {
        if (separators.contains(c)) {
            out += u' ';
        } else if (c == u'*' || c == u'?' || c == u'[') {
            out += c;
        } else {
            out += u'\\';
            out += c;
        }
    }
    return out;
}

std::optional<QString> backquoteBody(const ShellText& text, ShellRange inner) {
    if (text.unit(inner.start - 1) != u'`')
        return std::nullopt;
    return unescapedBackquote(text.slice(inner));
}

bool hasExpansion(QStringView s) {
    qsizetype i = 0;
    bool inDouble = false;
    while (i < s.size()) {
        const QChar c = s.at(i);
        const QChar next = at(s, i + 1);
        if (c == u'\\') {
            i += 2;
        } else if (c == u'`') {
            return true;
        } else if (c == u'$' && (isNameStart(next) || isSpecialParameter(next) || next == u'{' || next == u'(')) {
            return true;
        } else if (c == u'"') {
            inDouble = !inDouble;
            ++i;
        } else if (!inDouble && c == u'$' && next == u'\'') {
            i = pastAnsi(s, i);
        } else if (!inDouble && c == u'\'') {
            i = pastSingle(s, i);
        } else {
            ++i;
        }
    }
    return false;
}

bool onlyPositional(QStringView source) {
    bool single = false;
    bool inDouble = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == u'\\' && !single) {
            ++i;
        } else if (c == u'"' && !single) {
            inDouble = !inDouble;
        } else if (c == u'\'' && !inDouble) {
            single = !single;
        } else if (c == u'`' && !single) {
            return false;
        } else if (c == u'$' && !single) {
            QChar next = i + 1 < source.size() ? source.at(i + 1) : QChar();
            if (next == u'{')
                next = i + 2 < source.size() ? source.at(i + 2) : QChar();
            if (!(next == u'@' || next == u'*' || (next.unicode() >= u'1' && next.unicode() <= u'9')))
                return false;
        }
    }
    return true;
}

bool namesProgramByExpansion(QStringView source) {
    if (!hasExpansion(source))
        return false;
    const QStringView last = source.sliced(source.lastIndexOf(u'/') + 1);
    return last.contains(u'$') || last.contains(u'`') || last.contains(u')') || last.contains(u'}');
}

Expanded expandWords(const ShellText& text, std::span<const ShellWord> words, const Variables& variables,
                     WorkBudget& work) {
    Expanded result;
    for (const ShellWord& word : words) {
        const QString source = text.slice(word.range).toString();
        if (!result.source.isEmpty())
            result.source += u' ';
        const bool braces = source.contains(u'{') && source.contains(u'}');
        if (!braces && !source.contains(u'$') && !source.contains(u'`')) {
            result.source += source;
            continue;
        }
        QStringList pieces;
        if (!braces) {
            pieces.append(source);
        } else if (!expandBraces(source, 0, pieces, work)) {
            result.tooLarge = true;
            return result;
        }
        if (pieces.size() != 1 || pieces.front() != source)
            result.changed = true;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                result.source += u' ';
            const qsizetype before = result.source.size();
            WordExpander expander(variables, result.source, work);
            expander.word(pieces.at(i));
            result.changed = result.changed || expander.changed;
            if (!work.spend(pieces.at(i).size() + result.source.size() - before)) {
                result.tooLarge = true;
                return result;
            }
        }
    }
    return result;
}

std::optional<QString> fixedOutput(const ShellText& text, ShellRange range) {
    ShellParser parser(text, range);
    parser.run();
    const ShellCommand& command = parser.result();
    // $() and $( ) print nothing: git re$()set is git reset.
    if (command.pipelines.isEmpty())
        return QString();
    if (command.pipelines.size() != 1 || command.pipelines.front().size() != 1)
        return std::nullopt;
    const ShellSegment& segment = command.pipelines.front().front();
    if (segment.words.isEmpty() || !segment.targets.isEmpty() || !segment.inputs.isEmpty())
        return std::nullopt;
    QStringList args;
    for (const ShellWord& word : segment.words) {
        if (!word.substitutions.isEmpty() || hasExpansion(text.slice(word.range)))
            return std::nullopt;
        args.append(word.text);
    }
    const QString program = args.takeFirst();
    if (program == u"echo") {
        bool newline = true;
        while (!args.isEmpty() && args.front().size() > 1 && args.front().startsWith(u'-') &&
               std::all_of(args.front().begin() + 1, args.front().end(),
                           [](QChar c) { return c == u'n' || c == u'e' || c == u'E'; })) {
            newline = newline && !args.front().contains(u'n');
            args.removeFirst();
        }
        QString out = args.join(u' ');
        if (newline)
            out += u'\n';
        if (out.size() > kMaximumOutput)
            return std::nullopt;
        return out;
    }
    if ((program == u"true" || program == u":") && args.isEmpty())
        return QString();
    // dirname and basename of one plain path, as coreutils prints them.
    if ((program == u"dirname" || program == u"basename") && args.size() == 1 && !args.front().startsWith(u'-') &&
        !args.front().isEmpty()) {
        QString path = args.front();
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        const qsizetype slash = path.lastIndexOf(u'/');
        if (program == u"basename")
            return (path == u"/" ? path : path.sliced(slash + 1)) + u'\n';
        if (slash < 0)
            return QStringLiteral(".\n");
        QString folder = path.first(slash);
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        return (folder.isEmpty() ? QStringLiteral("/") : folder) + u'\n';
    }
    if (program == u"printf" && !args.isEmpty()) {
        const QString format = args.takeFirst();
        return printfOutput(format, args);
    }
    return std::nullopt;
}

}  // namespace quillmoor::shell_expansion
