/*
 * Turns the text of an ssh configuration into aliases with the host each stands for. parse cuts
 * the text into token lines, then gathers the alias names and the blocks in one pass.
 * SSHConfigSettling takes the blocks in file order and changes the shared list of names in place:
 * the first block with an Include or HostName that applies to a name decides it, so that order
 * must hold. finish has to run before the states are read, since it drops what the wildcard budget
 * left undecided. matchesHost uses the same glob matcher without a budget.
 */
#include "core/machines/ssh_config_aliases.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QSet>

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
    for (const char32_t c : text.toUcs4()) {
        // Breaks are looked at before the comment flag, since only a break ends a comment.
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
        // Runs of separators add no empty tokens, so `HostName = box` gives just HostName and box.
        if (c == U'=' || QChar::isSpace(c)) {
            endToken();
            continue;
        }
        token.append(QChar::fromUcs4(c));
    }
    // The text may end without a line break; this takes in its last line.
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
    // states[i] says that the first i pattern characters can match the host read so far. For host
    // `ab` and pattern `a*`, `a` reaches position 1, the star opens position 2 as well, and `b`
    // keeps both, so states[2] is set and the host matches.
    const size_t m = pattern.size();
    std::vector<char> states(m + 1, 0);
    std::vector<char> next(m + 1, 0);
    const auto closeOverStars = [&](std::vector<char>& set) {
        // Going upwards lets one pass carry a position over a whole run of stars.
        for (size_t i = 0; i < m; ++i) {
            if (set[i] && pattern[i] == U'*')
                set[i + 1] = 1;
        }
    };
    states[0] = 1;
    closeOverStars(states);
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
    // Code points rather than UTF-16 units, so that `?` takes one whole character.
    const QList<uint> points = text.toCaseFolded().toUcs4();
    return std::vector<char32_t>(points.begin(), points.end());
}

struct SSHConfigName {
    // An alias leaves open at most once. One still open after all blocks stands for its own name;
    // a dropped one is left out of the result.
    enum class State : quint8 { open, settled, dropped };
    QString name;
    QString key;  // case-folded
    QString hostName;
    State state = State::open;
};

// A Host or Match block (or the lines before the first), with what its first Include or
// HostName does to the aliases it applies to.
struct SSHConfigBlock {
    enum class Scope : quint8 { all, host, match };
    // With unknown, the block may set a host that cannot be told from here, which drops the
    // aliases it applies to.
    enum class Settles : quint8 { nothing, unknown, hostName };
    Scope scope = Scope::all;
    QStringList patterns;
    Settles settles = Settles::nothing;
    QString hostName;
};

// Settles the open aliases block by block. Aliases named literally by a Host line are
// found through a table, so a file of many plain blocks costs time in proportion to its
// size; only wildcard patterns are tried against the open aliases, within a budget.
class SSHConfigSettling {
public:
    // Holds a reference to `names` and indexes into it, so the vector must outlive this object and
    // keep its size and order.
    SSHConfigSettling(std::vector<SSHConfigName>& names, Effort& work) : m_names(names), m_work(work) {
        m_open.reserve(names.size());
        for (qsizetype i = 0; i < qsizetype(names.size()); ++i) {
            m_open.push_back(i);
            m_byKey[names[size_t(i)].key].append(i);
        }
        m_openCount = qsizetype(names.size());
        m_work.steps += qsizetype(names.size());
    }

    qsizetype openCount() const { return m_openCount; }
    bool exhausted() const { return m_exhausted; }

    // For the lines before the first block, and for Match blocks, whose conditions count as
    // possibly true. No alias is open afterwards, so the list can be emptied.
    void settleAll(const SSHConfigBlock& block) {
        for (const qsizetype i : m_open)
            settle(i, block);
        m_open.clear();
    }

    // Sorts the patterns by how cheaply they can be tested, then walks only aliases that could
    // match. `Host * !web` sets `all` and puts web in literalNot: web stays open, and the other
    // open aliases are settled while the budget lasts.
    void settleHost(const SSHConfigBlock& block) {
        QSet<QString> literal;
        QSet<QString> literalNot;
        std::vector<std::vector<char32_t>> wild;
        std::vector<std::vector<char32_t>> wildNot;
        bool all = false;
        bool none = false;
        for (const QString& written : block.patterns) {
            m_work.steps += written.size() + 1;
            const bool negated = written.startsWith(u'!');
            const QString folded = (negated ? written.mid(1) : written).toCaseFolded();
            // Stars alone match any alias, so a flag replaces the glob and its cost.
            const bool stars = !folded.isEmpty() && std::all_of(folded.begin(), folded.end(), [](QChar c) {
                return c == u'*';
            });
            if (stars) {
                (negated ? none : all) = true;
            } else if (folded.contains(u'*') || folded.contains(u'?')) {
                const QList<uint> points = folded.toUcs4();
                (negated ? wildNot : wild).emplace_back(points.begin(), points.end());
            } else {
                (negated ? literalNot : literal).insert(folded);
            }
        }
        // A negated star vetoes every alias, and a line of negated patterns alone selects none.
        if (none || (!all && wild.empty() && literal.isEmpty()))
            return;
        // Walks candidate aliases: the ones the block settles leave the list, the open rest stay.
        const auto settleFrom = [&](auto& candidates) {
            std::remove_reference_t<decltype(candidates)> still;
            for (const qsizetype i : std::as_const(candidates)) {
                // m_open and m_byKey are not kept in step: an alias settled through one lingers in
                // the other until a walk removes it here.
                if (m_names[size_t(i)].state != SSHConfigName::State::open)
                    continue;
                if (!m_exhausted && applies(i, literal, literalNot, wild, wildNot, all))
                    settle(i, block);
                else
                    still.push_back(i);
            }
            candidates.swap(still);
        };
        if (all || !wild.empty()) {
            // Every open alias is a candidate.
            settleFrom(m_open);
            return;
        }
        for (const QString& key : std::as_const(literal)) {
            if (literalNot.contains(key))
                continue;
            const auto found = m_byKey.find(key);
            if (found == m_byKey.end())
                continue;
            // The list shrinks in place, so later Host lines naming a settled alias do not walk
            // over it again.
            settleFrom(*found);
            if (m_exhausted)
                return;
        }
    }

    // Aliases still open once the budget ran out cannot be known for sure.
    void finish() {
        if (!m_exhausted)
            return;
        // Left open, these would be reported under their own names, though an untested block might
        // give them another host.
        for (SSHConfigName& name : m_names) {
            if (name.state == SSHConfigName::State::open)
                name.state = SSHConfigName::State::dropped;
        }
    }

private:
    // The first refusal is final: with 10 left, a cost of 12 sets m_exhausted, and a later cost of
    // 1 is refused too. Otherwise a later block could settle an alias that an earlier, untested
    // pattern might have decided.
    bool charge(qint64 cost) {
        if (m_exhausted || cost > m_budget) {
            m_exhausted = true;
            return false;
        }
        m_budget -= cost;
        m_work.steps += cost;
        return true;
    }

    // Whether the Host line applies to alias `i`: no negated pattern matches, and a plain
    // one does. Each look costs the budget; false once it ran out.
    bool applies(qsizetype i, const QSet<QString>& literal, const QSet<QString>& literalNot,
                 const std::vector<std::vector<char32_t>>& wild, const std::vector<std::vector<char32_t>>& wildNot,
                 bool all) {
        SSHConfigName& name = m_names[size_t(i)];
        if (!charge(1) || literalNot.contains(name.key))
            return false;
        // True or false is a verdict; nullopt means the budget ran out before one was reached.
        const auto globs = [&](const std::vector<std::vector<char32_t>>& patterns) -> std::optional<bool> {
            if (patterns.empty())
                return false;
            // Both calls below concern the same alias, so its code points are made once. The
            // initial index -1 fits no alias.
            if (m_folded.first != i) {
                const QList<uint> points = name.key.toUcs4();
                m_folded = {i, std::vector<char32_t>(points.begin(), points.end())};
            }
            const std::vector<char32_t>& host = m_folded.second;
            for (const std::vector<char32_t>& pattern : patterns) {
                // Paid before matching, with one added to each length: an alias of 7 characters
                // against `web-*` costs 8 × 6 = 48.
                if (!charge(qint64(host.size() + 1) * qint64(pattern.size() + 1)))
                    return std::nullopt;
                if (sshConfigGlob(host, pattern))
                    return true;
            }
            return false;
        };
        // Negated globs come first because one match overrules the rest of the line. Without a
        // verdict the alias counts as not matched and stays open for finish to drop.
        const std::optional<bool> rejected = globs(wildNot);
        if (!rejected || *rejected)
            return false;
        if (all || literal.contains(name.key))
            return true;
        return globs(wild).value_or(false);
    }

    void settle(qsizetype i, const SSHConfigBlock& block) {
        SSHConfigName& name = m_names[size_t(i)];
        // Keeps a stale list entry from being decided again and m_openCount from falling twice.
        if (name.state != SSHConfigName::State::open)
            return;
        ++m_work.steps;
        if (block.settles == SSHConfigBlock::Settles::hostName) {
            name.state = SSHConfigName::State::settled;
            name.hostName = block.hostName;
        } else {
            name.state = SSHConfigName::State::dropped;
        }
        --m_openCount;
    }

    std::vector<SSHConfigName>& m_names;
    Effort& m_work;
    std::vector<qsizetype> m_open;
    // `Web` and `web` are two aliases under one case-folded key, so a key leads to a list.
    QHash<QString, QList<qsizetype>> m_byKey;
    qsizetype m_openCount = 0;
    qint64 m_budget = kWildcardBudget;
    bool m_exhausted = false;
    std::pair<qsizetype, std::vector<char32_t>> m_folded{-1, {}};
};

}  // namespace

// Length is counted in code points. As `*`, `?` and `!` are refused, parse also uses this to tell
// names from patterns on a Host line. A leading `-` could be taken for a command-line option.
bool safeAlias(const QString& text) {
    const QList<uint> points = text.toUcs4();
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

// A plain match only sets a flag, because a negated pattern further on can still veto it: for host
// `db`, the patterns `d*` and `!db` give false in either order.
bool matchesHost(const QString& host, const QStringList& patterns) {
    const std::vector<char32_t> folded = sshConfigFolded(host);
    bool matched = false;
    for (const QString& written : patterns) {
        const bool negated = written.startsWith(u'!');
        const std::vector<char32_t> pattern = sshConfigFolded(negated ? written.mid(1) : written);
        if (!sshConfigGlob(folded, pattern))
            continue;
        if (negated)
            return false;
        matched = true;
    }
    return matched;
}

QList<MachineSSHAlias> parse(const QByteArray& bytes, Effort* effort) {
    Effort own;
    Effort& work = effort ? *effort : own;
    work.steps += bytes.size();
    const std::optional<QString> text = strictUtf8(bytes);
    if (!text || text->isEmpty())
        return {};
    const QList<QStringList> lines = sshConfigLines(*text);
    work.steps += text->size();

    // The aliases in order of first appearance, and the blocks that settle any.
    std::vector<SSHConfigName> names;
    QSet<QString> seen;
    std::vector<SSHConfigBlock> blocks(1);  // the lines before the first Host or Match apply to all
    for (const QStringList& line : lines) {
        work.steps += line.size();
        const QString& keyword = line.first();
        // Taken afresh for each line: the push_back calls below can move the blocks, so this
        // reference must not be used after one.
        SSHConfigBlock& block = blocks.back();
        if (keyword.compare(u"host", Qt::CaseInsensitive) == 0) {
            for (qsizetype i = 1; i < line.size(); ++i) {
                const QString& token = line.at(i);
                if (safeAlias(token) && !seen.contains(token)) {
                    seen.insert(token);
                    names.push_back({token, token.toCaseFolded(), {}, SSHConfigName::State::open});
                }
            }
            blocks.push_back({SSHConfigBlock::Scope::host, line.mid(1), {}, {}});
        } else if (keyword.compare(u"match", Qt::CaseInsensitive) == 0) {
            blocks.push_back({SSHConfigBlock::Scope::match, {}, {}, {}});
        } else if (keyword.compare(u"include", Qt::CaseInsensitive) == 0) {
            // An Include after a HostName changes nothing, as ssh keeps the first value it
            // obtains.
            if (block.settles == SSHConfigBlock::Settles::nothing)
                block.settles = SSHConfigBlock::Settles::unknown;
        } else if (keyword.compare(u"hostname", Qt::CaseInsensitive) == 0) {
            if (block.settles != SSHConfigBlock::Settles::nothing)
                continue;
            // A Match block's conditions are not read: what it sets is not known for sure.
            if (block.scope == SSHConfigBlock::Scope::match) {
                block.settles = SSHConfigBlock::Settles::unknown;
            } else {
                block.settles = SSHConfigBlock::Settles::hostName;
                // Token 1 exists because sshConfigLines drops lines of fewer than two tokens.
                block.hostName = sshConfigUnquoted(line.at(1));
            }
        }
    }

    SSHConfigSettling settling(names, work);
    for (const SSHConfigBlock& block : blocks) {
        // Later blocks cannot alter a decided alias, so the walk ends once none is open. After
        // exhaustion, finish deals with the rest.
        if (settling.openCount() == 0 || settling.exhausted())
            break;
        // Only a block's first Include or HostName matters, and only for aliases it
        // applies to that no block before settled.
        if (block.settles == SSHConfigBlock::Settles::nothing)
            continue;
        if (block.scope == SSHConfigBlock::Scope::host)
            settling.settleHost(block);
        else
            settling.settleAll(block);
    }
    settling.finish();

    QList<MachineSSHAlias> aliases;
    for (const SSHConfigName& name : names) {
        if (name.state == SSHConfigName::State::dropped)
            continue;
        // An alias that no block decided resolves to its own name.
        const QString resolved = name.state == SSHConfigName::State::settled ? name.hostName : name.name;
        if (resolved.contains(u'%') || resolved.contains(u'$'))
            continue;
        aliases.append({name.name, resolved});
    }
    return aliases;
}

}  // namespace quillmoor::SSHConfigAliases
