#include "core/approvals/agent_origin.h"

#include <algorithm>

#include "core/foundation/text.h"
#include "core/sessions/agent.h"

namespace quillmoor {
namespace {

QString baseName(const QString& name) {
    QStringView view(name);
    while (view.endsWith(u'/'))
        view.chop(1);
    const qsizetype slash = view.lastIndexOf(u'/');
    return (slash < 0 ? view : view.mid(slash + 1)).toString().toLower();
}

bool startsOpenCode(const QString& name) {
    return baseName(name).startsWith(QStringLiteral("opencode"));
}

}  // namespace

std::optional<quint32> OriginChain::uidFromStatus(const QByteArray& status) {
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const quint32 uid = fields.value(0).toUInt(&ok);
        return ok ? std::optional(uid) : std::nullopt;
    }
    return std::nullopt;
}

bool OriginChain::isScriptRuntime(const QString& executable) {
    static const QSet<QString> runtimes{QStringLiteral("node"), QStringLiteral("nodejs"), QStringLiteral("bun"),
                                        QStringLiteral("deno")};
    return runtimes.contains(baseName(executable));
}

QStringList OriginChain::names(const OriginProcess& process) {
    QStringList names;
    if (!process.executable || process.executable->isEmpty())
        return names;
    const QString& executable = *process.executable;
    names.append(executable);
    if (isScriptRuntime(executable)) {
        const QStringList& words = process.arguments;
        if (words.size() == 1) {
            // A retitled process shows its title as its one word.
            const QString& word = words.first();
            if (!word.isEmpty() && std::none_of(word.cbegin(), word.cend(), [](QChar c) { return c.isSpace(); }))
                names.append(word);
        } else {
            for (qsizetype i = 1; i < words.size(); ++i) {
                if (!words.at(i).startsWith(u'-')) {
                    names.append(words.at(i));
                    break;
                }
            }
        }
    }
    // Native Claude Code installs each release as .../claude/versions/<version>.
    const QStringList parts = executable.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() >= 3 && parts.at(parts.size() - 2) == u"versions" && parts.at(parts.size() - 3) == u"claude")
        names.append(QStringLiteral("claude"));
    return names;
}

QList<QStringList> OriginChain::ancestry() const {
    QList<QStringList> entries;
    const qsizetype count = std::min<qsizetype>(processes.size(), 1 + ApprovalOrigin::parentsChecked);
    for (qsizetype i = 0; i < count; ++i) {
        const OriginProcess& process = processes.at(i);
        // Another user's process could be anything the user does not control.
        entries.append(process.uid == user ? names(process) : QStringList());
    }
    return entries;
}

namespace ApprovalOrigin {

const QSet<QString>& agents() {
    static const QSet<QString> names{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("opencode")};
    return names;
}

bool isAgentName(const QString& name) {
    const QString base = baseName(name);
    return agents().contains(base) || base.startsWith(QStringLiteral("opencode"));
}

bool isAgentHook(const QList<QStringList>& ancestry) {
    const qsizetype last = std::min<qsizetype>(ancestry.size(), 1 + parentsChecked);
    for (qsizetype i = 1; i < last; ++i) {
        const QStringList& names = ancestry.at(i);
        if (std::any_of(names.cbegin(), names.cend(), isAgentName))
            return true;
    }
    return false;
}

bool isAgentRequest(const PendingApproval& request, const QList<QStringList>& ancestry) {
    if (request.notifyOnly) {
        return !ancestry.isEmpty() &&
               std::any_of(ancestry.first().cbegin(), ancestry.first().cend(), isAgentName);
    }
    if (request.agentKind() == Agent::opencode && !ancestry.isEmpty() &&
        std::any_of(ancestry.first().cbegin(), ancestry.first().cend(), startsOpenCode))
        return true;
    return isAgentHook(ancestry);
}

bool isAgentRequest(const PendingApproval& request, const OriginChain& chain) {
    if (chain.processes.isEmpty() || chain.processes.first().uid != chain.user)
        return false;
    return isAgentRequest(request, chain.ancestry());
}

std::optional<QString> argumentZero(const QByteArray& procargs) {
    // The argument count in the first four bytes is not read: argument zero is found
    // by the layout alone.
    if (procargs.size() <= 4)
        return std::nullopt;
    const qsizetype pathEnd = procargs.indexOf('\0', 4);
    if (pathEnd < 0)
        return std::nullopt;
    qsizetype start = pathEnd;
    while (start < procargs.size() && procargs.at(start) == '\0')
        ++start;
    if (start >= procargs.size())
        return std::nullopt;
    qsizetype end = procargs.indexOf('\0', start);
    if (end < 0)
        end = procargs.size();
    return strictUtf8(QByteArrayView(procargs).sliced(start, end - start));
}

}  // namespace ApprovalOrigin

}  // namespace quillmoor
