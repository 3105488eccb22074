// FlagFinder's rules for git: the options before the subcommand never hide it, and the
// configuration a call takes counts as its options do: what `git config` set earlier in
// the command, GIT_CONFIG_COUNT and its keys in the call's environment, -c and
// --config-env. Configuration that makes a push or a clean force counts as forcing, an
// alias is followed to what it runs, and a key whose value is a command git runs has
// that command checked.

#include <algorithm>

#include "core/approvals/approval_flag_finder.h"
#include "core/approvals/approval_flag_words.h"

namespace quillmoor {

using namespace approval_flag_words;

namespace {

// Most entries of GIT_CONFIG_COUNT read.
constexpr int kMaximumEnvironmentConfig = 64;

// A key as git compares it: section and name case-insensitive, a subsection (the part
// between them) as written.
QString configKey(QStringView key) {
    const qsizetype first = key.indexOf(u'.');
    const qsizetype last = key.lastIndexOf(u'.');
    if (first < 0 || first == last)
        return key.toString().toLower();
    return key.first(first).toString().toLower() + key.sliced(first, last - first).toString() +
           key.sliced(last).toString().toLower();
}

// A value git reads as a boolean: true, false, or neither (a value it cannot tell).
std::optional<bool> configBool(const std::optional<QString>& value) {
    if (!value)
        return std::nullopt;
    const QString lower = value->toLower();
    if (isOneOf(lower, kGitTrue))
        return true;
    if (isOneOf(lower, kGitFalse))
        return false;
    return std::nullopt;
}

using Entry = FlagFinder::GitConfigEntry;

// The work of reading one entry of git's configuration from the environment.
constexpr qsizetype kGitEntryWork = 32;

// -c key=value; -c key alone sets it to true.
Entry fromAssignment(QStringView text) {
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return {configKey(text), QStringLiteral("true")};
    const QStringView value = text.sliced(equals + 1);
    return {configKey(text.first(equals)),
            shell_expansion::hasExpansion(value) ? std::nullopt : std::optional(value.toString())};
}

// The key of remote.<name>.<last>, or empty for another key.
bool isRemoteKey(const QString& key, QStringView last) {
    return key.startsWith(u"remote.") && key.endsWith(u'.' + last.toString()) &&
           key.size() > QStringView(u"remote.").size() + last.size() + 1;
}

// Whether a key's value is a command git runs, as its manual gives them: fixed keys, keys
// of a named driver, remote, tool or submodule (filter.<name>.clean), and pager.<cmd>.
// Credential helpers and a submodule's update run a command only when they start with "!".
enum class GitCommandKind : quint8 { none, always, bang };

GitCommandKind gitCommandKey(const QString& key) {
    if (isOneOf(key, kGitCommandKeys))
        return GitCommandKind::always;
    if (key == u"credential.helper")
        return GitCommandKind::bang;
    const qsizetype first = key.indexOf(u'.');
    const qsizetype last = key.lastIndexOf(u'.');
    if (first < 0)
        return GitCommandKind::none;
    const QStringView section = QStringView(key).first(first);
    const QStringView name = QStringView(key).sliced(last + 1);
    if (first == last)
        return section == u"pager" ? GitCommandKind::always : GitCommandKind::none;
    for (const GitCommandKey& row : kGitNamedCommandKeys) {
        if (section == view(row.section) && name == view(row.name))
            return row.bang ? GitCommandKind::bang : GitCommandKind::always;
    }
    return GitCommandKind::none;
}

// Whether a key is one the rules read: an alias, a remote's mirror or push refspec,
// clean.requireForce, or a key whose value git runs.
bool isRuleKey(const QString& key) {
    return key.startsWith(u"alias.") || isRemoteKey(key, u"mirror") || isRemoteKey(key, u"push") ||
           key == u"clean.requireforce" || gitCommandKey(key) != GitCommandKind::none;
}

}  // namespace

void FlagFinder::checkGit(Words args, const Tails& tails, size_t from, ShellRange range, int depth) {
    const ShellText& text = tails.text;
    if (!spend(qsizetype(args.size()) + qsizetype(m_callAssignments.size()), range))
        return;
    // The call's own configuration, in the order git reads it, over what `git config` set
    // earlier in the command.
    QList<Entry> local;
    const auto value = [&](const QString& key) -> std::optional<std::optional<QString>> {
        for (auto it = local.crbegin(); it != local.crend(); ++it) {
            if (it->key == key)
                return it->value;
        }
        if (const auto found = m_gitConfig.constFind(key); found != m_gitConfig.constEnd())
            return std::optional<QString>(*found);
        return std::nullopt;
    };
    // The environment: the call's own assignments, then what the command set.
    const auto environment = [this](const QString& name) -> std::optional<QString> {
        std::optional<QString> found;
        for (const ShellWord& word : m_callAssignments) {
            if (isAssignment(word.text) && word.text.startsWith(name + u'='))
                found = word.text.sliced(name.size() + 1);
        }
        if (!found && m_variables.contains(name))
            found = m_variables.value(name).value(0);
        return found;
    };
    // What the environment gives is read once while the command's variables stay the same.
    const bool ownEnvironment = std::any_of(m_callAssignments.begin(), m_callAssignments.end(),
                                            [](const ShellWord& word) { return word.text.startsWith(u"GIT_CONFIG"); });
    const bool known = !ownEnvironment && m_gitEnvironment && m_gitEnvironment->variables.isSharedWith(m_variables);
    if (known) {
        local = m_gitEnvironment->entries;
    } else if (const std::optional<QString> count = environment(QStringLiteral("GIT_CONFIG_COUNT"))) {
        const int entries = std::clamp(count->toInt(), 0, kMaximumEnvironmentConfig);
        if (!spend(entries * kGitEntryWork, range))
            return;
        for (int i = 0; i < entries; ++i) {
            const std::optional<QString> key = environment(u"GIT_CONFIG_KEY_" + QString::number(i));
            if (key)
                local.append({configKey(*key), environment(u"GIT_CONFIG_VALUE_" + QString::number(i))});
        }
    }
    // GIT_CONFIG_PARAMETERS, as git writes it for -c: 'key'='value' 'key'.
    if (const std::optional<QString> parameters = known ? std::nullopt : environment(QStringLiteral("GIT_CONFIG_PARAMETERS"))) {
        QStringList quoted;
        for (qsizetype at = parameters->indexOf(u'\''); at >= 0 && quoted.size() < 2 * kMaximumEnvironmentConfig;) {
            const qsizetype close = parameters->indexOf(u'\'', at + 1);
            if (close < 0)
                break;
            quoted.append(parameters->sliced(at + 1, close - at - 1));
            // A value follows its key after "=".
            if (quoted.size() % 2 == 1 && !(close + 1 < parameters->size() && parameters->at(close + 1) == u'='))
                quoted.append(QStringLiteral("true"));
            at = parameters->indexOf(u'\'', close + 1);
        }
        for (qsizetype k = 0; k + 1 < quoted.size(); k += 2)
            local.append({configKey(quoted.at(k)), quoted.at(k + 1)});
    }
    // The keys among them whose value is a command, found once as well.
    QSet<QString> commandKeys;
    if (known) {
        commandKeys = m_gitEnvironment->commandKeys;
    } else {
        for (const Entry& entry : std::as_const(local)) {
            if (gitCommandKey(entry.key) != GitCommandKind::none)
                commandKeys.insert(entry.key);
        }
        if (!ownEnvironment)
            m_gitEnvironment = std::make_shared<const GitEnvironment>(GitEnvironment{m_variables, local, commandKeys});
    }
    const qsizetype fromEnvironment = local.size();
    // Every scan of the entries below is work too.
    if (!spend(local.size() + m_gitConfig.size(), range))
        return;
    // The options before the subcommand.
    size_t i = 0;
    while (i < args.size() && args[i].text.startsWith(u'-')) {
        const QString& word = args[i].text;
        const bool next = i + 1 < args.size();
        if (word == u"-c" && next) {
            local.append(fromAssignment(args[i + 1].text));
        } else if ((word == u"--config-env" && next) || word.startsWith(u"--config-env=")) {
            // --config-env key=ENVVAR: the value is that variable's.
            const QString keyAndVariable = word == u"--config-env" ? args[i + 1].text : word.sliced(13);
            const qsizetype equals = keyAndVariable.indexOf(u'=');
            if (equals > 0)
                local.append({configKey(QStringView(keyAndVariable).first(equals)), environment(keyAndVariable.sliced(equals + 1))});
        }
        i = std::min(args.size(), i + (isOneOf(word, kGitOptionsWithValue) ? 2 : 1));
    }
    // git clone -c KEY=VALUE and --config: configuration of the new repository, which the
    // clone itself already reads (core.sshCommand for the fetch).
    if (i < args.size() && args[i].text == u"clone") {
        for (size_t k = i + 1; k < args.size(); ++k) {
            const QString& word = args[k].text;
            if (word == u"--")
                break;
            if ((word == u"-c" || word == u"--config") && k + 1 < args.size())
                local.append(fromAssignment(args[++k].text));
            else if (word.startsWith(u"--config="))
                local.append(fromAssignment(word.sliced(9)));
            else if (word.startsWith(u"-c") && !word.startsWith(u"--"))
                local.append(fromAssignment(word.sliced(2)));
        }
    }
    // Keys whose value is a command git runs through the shell: each key once, with the
    // value git reads for it.
    for (const Entry& entry : std::as_const(local).sliced(fromEnvironment)) {
        if (gitCommandKey(entry.key) != GitCommandKind::none)
            commandKeys.insert(entry.key);
    }
    if (spend(m_gitConfig.size(), range)) {
        for (auto it = m_gitConfig.constBegin(); it != m_gitConfig.constEnd(); ++it) {
            if (gitCommandKey(it.key()) != GitCommandKind::none)
                commandKeys.insert(it.key());
        }
    }
    for (const QString& key : std::as_const(commandKeys)) {
        const std::optional<std::optional<QString>> command = value(key);
        if (!command || !*command || (*command)->isEmpty() || configBool(*command).has_value())
            continue;
        if (gitCommandKey(key) == GitCommandKind::bang && !(*command)->startsWith(u'!'))
            continue;
        checkRewritten((*command)->startsWith(u'!') ? (*command)->sliced(1) : **command, range, depth);
    }
    if (i >= args.size())
        return;
    const QString& subcommand = args[i].text;
    // Commands from git's environment: the ssh command, the askpass helper, the pager and
    // the external diff for any subcommand, the editors for those that open one.
    for (const GitEnvironmentCommand& row : kGitEnvironmentCommands) {
        if (!row.subcommands.empty() && !isOneOf(subcommand, row.subcommands))
            continue;
        if (const std::optional<QString> command = environment(toQString(row.variable)); command && !command->isEmpty())
            checkRewritten(*command, range, depth);
    }
    // Options of a subcommand whose value is a command git runs (clone --upload-pack,
    // rebase --exec, difftool --extcmd), and the subcommands whose words are one
    // (bisect run, submodule foreach).
    checkGitCommandOptions(subcommand, args.subspan(i + 1), range, depth);
    // An alias: "!command" runs the command through the shell, anything else is the
    // start of another git command line.
    if (const std::optional<std::optional<QString>> alias = value(u"alias." + subcommand.toLower())) {
        if (!*alias) {
            add(Rule::runsDownloadedCode, toQString(kBuiltReason), range);
        } else if ((*alias)->startsWith(u'!')) {
            checkRewritten((*alias)->sliced(1), range, depth);
        } else {
            QString line = QStringLiteral("git ");
            if (i > 0)
                (line += text.slice({args.front().range.start, args[i - 1].range.end})) += u' ';
            line += **alias;
            if (i + 1 < args.size())
                (line += u' ') += text.slice({args[i + 1].range.start, args.back().range.end});
            checkRewritten(line, range, depth);
        }
        return;
    }
    const quint64 rest = tails.of(from + i + 1);

    if (subcommand == u"push") {
        // --mirror force-updates every remote ref to match the local ones, and so does a
        // remote configured as a mirror; a refspec with "+" forces too, and one that
        // starts with ":" deletes.
        bool forced = false;
        bool deletes = false;
        const auto read = [&](const QString& key, const std::optional<QString>& setting) {
            if (isRemoteKey(key, u"mirror"))
                forced = forced || configBool(setting).value_or(true);
            if (isRemoteKey(key, u"push")) {
                forced = forced || !setting || setting->startsWith(u'+');
                deletes = deletes || (setting && setting->startsWith(u':'));
            }
        };
        if (spend(m_gitConfig.size(), range)) {
            for (auto it = m_gitConfig.constBegin(); it != m_gitConfig.constEnd(); ++it) {
                const std::optional<std::optional<QString>> current = value(it.key());
                read(it.key(), current ? *current : std::nullopt);
            }
        }
        for (const Entry& entry : std::as_const(local))
            read(entry.key, *value(entry.key));
        if (forced || (rest & (shortF | pushForce | forcedRefspec | pushForceWithLease | pushMirror)))
            add(Rule::rewritesHistory, toQString(kForcePushReason), range);
        // -d, --delete, :main and --prune delete branches on the remote.
        if (deletes || (rest & (shortD | pushDelete | deleteRefspec | pushPrune)))
            add(Rule::rewritesHistory, toQString(kBranchDeleteReason), range);
    } else if (subcommand == u"reset") {
        if (rest & resetHard)
            add(Rule::rewritesHistory, toQString(kHardResetReason), range);
    } else if (subcommand == u"branch") {
        if ((rest & shortUpperD) || ((rest & (shortF | branchForce)) && (rest & (shortD | branchDelete))))
            add(Rule::rewritesHistory, toQString(kBranchDeleteReason), range);
    } else if (subcommand == u"clean") {
        // clean.requireForce false lets git clean delete without -f.
        const std::optional<std::optional<QString>> requireForce = value(QStringLiteral("clean.requireforce"));
        const bool unforced = requireForce && !configBool(*requireForce).value_or(false);
        if (unforced || (rest & (shortF | cleanForce)))
            add(Rule::deletesRecursively, toQString(kDeletesReason), range);
    }
}

// git config KEY VALUE (and --add, --replace-all, `git config set`): remembered for the
// git calls after it; --unset forgets a key, and reading sets nothing.
void FlagFinder::noteGitConfig(Words args) {
    size_t i = 0;
    while (i < args.size() && args[i].text.startsWith(u'-'))
        i = std::min(args.size(), i + (isOneOf(args[i].text, kGitOptionsWithValue) ? 2 : 1));
    if (i >= args.size() || args[i].text != u"config")
        return;
    QStringList operands;
    bool unset = false;
    for (++i; i < args.size(); ++i) {
        const QString& word = args[i].text;
        if (isOneOf(word, kGitConfigReaders))
            return;
        if (isOneOf(word, kGitConfigUnsetters)) {
            unset = true;
            continue;
        }
        if (word == u"set" && operands.isEmpty()) {
            continue;
        }
        if (isOneOf(word, kGitConfigOptionsWithValue)) {
            ++i;
            continue;
        }
        if (word.startsWith(u'-'))
            continue;
        operands.append(word);
    }
    if (operands.isEmpty())
        return;
    const QString key = configKey(operands.front());
    if (unset) {
        m_gitConfig.remove(key);
        return;
    }
    if (operands.size() < 2 || !isRuleKey(key) || (m_gitConfig.size() >= kMaximumRemembered && !m_gitConfig.contains(key)))
        return;
    m_gitConfig.insert(key, operands.at(1));
}

void FlagFinder::checkGitCommandOptions(const QString& subcommand, Words args, ShellRange range, int depth) {
    if (!spend(qsizetype(args.size()), range))
        return;
    // bisect run CMD ARGS…; submodule [--quiet] foreach [--recursive] CMD…
    // One word is a shell command; several are a program and its arguments.
    const auto joinedFrom = [&](size_t from) {
        const Words words = args.subspan(std::min(from, args.size()));
        if (words.size() == 1) {
            checkRewritten(words.front().text, range, depth);
            return;
        }
        QStringList quoted;
        for (const ShellWord& word : words)
            quoted.append(singleQuoted(word.text));
        if (!quoted.isEmpty())
            checkRewritten(quoted.join(u' '), range, depth);
    };
    if (subcommand == u"bisect") {
        if (!args.empty() && args.front().text == u"run")
            joinedFrom(1);
        return;
    }
    if (subcommand == u"submodule") {
        size_t k = 0;
        while (k < args.size() && args[k].text.startsWith(u'-'))
            ++k;
        if (k < args.size() && args[k].text == u"foreach") {
            ++k;
            while (k < args.size() && args[k].text.startsWith(u"--"))
                ++k;
            joinedFrom(k);
        }
        return;
    }
    for (size_t k = 0; k < args.size(); ++k) {
        const QString& word = args[k].text;
        if (word == u"--")
            break;
        for (const GitCommandOption& row : kGitCommandOptions) {
            if (subcommand != view(row.subcommand))
                continue;
            std::optional<QString> command;
            const QStringView longName = view(row.longName);
            if (!longName.isEmpty() && word == longName && k + 1 < args.size())
                command = args[k + 1].text;
            else if (!longName.isEmpty() && word.startsWith(longName + u'='))
                command = word.sliced(longName.size() + 1);
            else if (row.letter && word.size() >= 2 && word.at(0) == u'-' && word.at(1) == QChar(row.letter) &&
                     !word.startsWith(u"--"))
                command = word.size() > 2 ? std::optional(word.sliced(2))
                          : row.attachedOnly || k + 1 >= args.size() ? std::nullopt
                                                                     : std::optional(args[k + 1].text);
            if (command && !command->isEmpty())
                checkRewritten(*command, range, depth);
        }
    }
}

}  // namespace quillmoor
