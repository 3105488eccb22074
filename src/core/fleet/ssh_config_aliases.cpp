/*
 * Reads ssh configuration text in two passes. The first collects the plain names written on Host
 * lines; the second replays the whole file for each name, tracking which block applies, to find
 * its first HostName, because ssh keeps the first value it obtains. Where a Match block or an
 * Include could have supplied that value earlier, the name is dropped. Both passes work on the
 * token lists of sshConfigLines, which hold at least two tokens, so a keyword's first argument can
 * be read without a length check.
 */
#include "core/fleet/ssh_config_aliases.h"

#include <optional>
#include <vector>

#include "core/foundation/text.h"

namespace quillmoor::SSHConfigAliases {
namespace {

bool sshConfigLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Lines of at least two tokens, split at white space and "=", comments cut.
QList<QStringList> sshConfigLines(const QString& text) {
    QList<QStringList> lines;
    QStringList tokens;
    QString token;
    bool comment = false;
    const auto endToken = [&] {
        if (!token.isEmpty())
            tokens.append(std::exchange(token, {}));
    };
    const auto endLine = [&] {
        endToken();
        if (tokens.size() >= 2)
            lines.append(tokens);
        tokens.clear();
        comment = false;
    };
    // Line breaks are tested first: they end a comment, and they are white space too, so a later
    // test would take them for token separators. "HostName=w1 # main" gives the two tokens
    // "HostName" and "w1".
    for (const char32_t c : text.toUcs4()) {
        if (sshConfigLineBreak(c)) {
            endLine();
            continue;
        }
        if (comment)
            continue;
        if (c == U'#') {
            comment = true;
            continue;
        }
        if (c == U'=' || QChar::isSpace(c)) {
            endToken();
            continue;
        }
        token.append(QString::fromUcs4(&c, 1));
    }
    // The last line may have no line break after it, so it is closed here.
    endLine();
    return lines;
}

// The value without any leading or trailing quote characters.
QString sshConfigUnquoted(const QString& value) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    const auto quote = [](QChar c) { return c == u'"' || c == u'\''; };
    while (begin < end && quote(value.at(begin)))
        ++begin;
    while (end > begin && quote(value.at(end - 1)))
        --end;
    return value.mid(begin, end - begin);
}

// One glob against one host, both case-folded; the set of pattern positions reachable
// after each character of the host.
bool sshConfigGlob(const std::vector<char32_t>& host, const std::vector<char32_t>& pattern) {
    const size_t m = pattern.size();
    std::vector<char> states(m + 1, 0);
    std::vector<char> next(m + 1, 0);
    // Lets a "*" match nothing by also marking the position after it. Going upwards, one pass
    // crosses a whole run of stars.
    const auto closeOverStars = [&](std::vector<char>& set) {
        for (size_t i = 0; i < m; ++i) {
            if (set[i] && pattern[i] == U'*')
                set[i + 1] = 1;
        }
    };
    states[0] = 1;
    closeOverStars(states);
    // For pattern "a*c" and host "abc": "a" leads to position 1, and the star opens 2 as well; "b"
    // keeps 1 and reopens 2; "c" moves 2 to 3, the end, so the host matches. Position m has no
    // move out of it, so leftover host characters fail.
    for (const char32_t c : host) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (size_t i = 0; i < m; ++i) {
            if (!states[i])
                continue;
            if (pattern[i] == U'*') {
                next[i] = 1;
                any = true;
            } else if (pattern[i] == U'?' || pattern[i] == c) {
                next[i + 1] = 1;
                any = true;
            }
        }
        if (!any)
            return false;
        closeOverStars(next);
        states.swap(next);
    }
    return states[m] != 0;
}

std::vector<char32_t> sshConfigFolded(const QString& text) {
    // Whole code points, so that "?" stands for one character even outside the basic plane.
    const QList<uint> points = text.toCaseFolded().toUcs4();
    return std::vector<char32_t>(points.begin(), points.end());
}

}  // namespace

bool safeAlias(const QString& text) {
    const QList<uint> points = text.toUcs4();
    // A leading "-" is refused because ssh would take the argument for an option.
    if (points.isEmpty() || points.size() > kLongestAlias || points.first() == U'-')
        return false;
    for (const uint c : points) {
        if (c == U'.' || c == U'_' || c == U'-')
            continue;
        if (!QChar::isLetterOrNumber(c) && !QChar::isMark(c))
            return false;
    }
    return true;
}

bool matchesHost(const QString& host, const QStringList& patterns) {
    const std::vector<char32_t> folded = sshConfigFolded(host);
    bool matched = false;
    for (const QString& written : patterns) {
        const bool negated = written.startsWith(u'!');
        const std::vector<char32_t> pattern = sshConfigFolded(negated ? written.mid(1) : written);
        if (!sshConfigGlob(folded, pattern))
            continue;
        // A negated match decides at once, wherever it stands in the list: "* !web" does not match
        // web. A negated pattern that fails to match adds nothing, so "!web" alone matches no
        // host.
        if (negated)
            return false;
        matched = true;
    }
    return matched;
}

QList<FleetSSHAlias> parse(const QByteArray& bytes) {
    const std::optional<QString> text = strictUtf8(bytes);
    if (!text || text->isEmpty())
        return {};
    const QList<QStringList> lines = sshConfigLines(*text);

    QStringList names;
    for (const QStringList& line : lines) {
        if (line.first().compare(u"host", Qt::CaseInsensitive) != 0)
            continue;
        for (qsizetype i = 1; i < line.size(); ++i) {
            // Wildcards, negated patterns and quoted names fail safeAlias, which leaves plain
            // names. Names that differ in letter case are kept as separate aliases.
            if (safeAlias(line.at(i)) && !names.contains(line.at(i)))
                names.append(line.at(i));
        }
    }

    QList<FleetSSHAlias> aliases;
    for (const QString& name : names) {
        // Lines above the first Host or Match apply to every host.
        bool applies = true;
        bool inMatch = false;
        std::optional<QString> hostName;
        bool giveUp = false;
        for (const QStringList& line : lines) {
            const QString keyword = line.first().toLower();
            if (keyword == u"host") {
                applies = matchesHost(name, line.mid(1));
                inMatch = false;
            } else if (keyword == u"match") {
                applies = false;
                inMatch = true;
            } else if (keyword == u"include") {
                // An Include matters while no HostName is known; once one is, a later value could
                // not replace it. Match conditions are not evaluated, so an Include inside such a
                // block counts as possibly active.
                if ((applies || inMatch) && !hostName)
                    giveUp = true;
            } else if (keyword == u"hostname") {
                // With "Host web", "HostName w1", then "Host *", "HostName w2", web resolves to
                // w1, as the second value is ignored.
                if (inMatch && !hostName)
                    giveUp = true;
                else if (applies && !hostName)
                    hostName = sshConfigUnquoted(line.at(1));
            }
        }
        if (giveUp)
            continue;
        const QString resolved = hostName.value_or(name);
        // A token such as %h or a variable would need ssh's own expansion, so the alias is left
        // out.
        if (resolved.contains(u'%') || resolved.contains(u'$'))
            continue;
        aliases.append({name, resolved});
    }
    return aliases;
}

}  // namespace quillmoor::SSHConfigAliases
