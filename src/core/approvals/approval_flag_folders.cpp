// FlagFinder's folders: `cd`, `pushd` and `popd` move the folder that relative paths are
// read from, for the rest of their list. While the commands after a `cd` follow it
// through &&, they run in its folder; after that they may run in the folder before it
// too (the `cd` failed or did not run), and a path is flagged from any of them.

#include <algorithm>

#include "core/approvals/approval_flag_finder.h"
#include "core/approvals/approval_flag_words.h"

namespace quillmoor {

using namespace approval_flag_words;

namespace {

// $HOME, ${HOME} and "$HOME/x": the home folder, written "~"; none for anything else.
std::optional<QString> homeBased(QStringView source) {
    if (source.contains(u'\'') || source.contains(u'\\'))
        return std::nullopt;
    QString plain = source.toString();
    plain.remove(u'"');
    for (const QStringView home : {QStringView(u"${HOME}"), QStringView(u"$HOME")}) {
        if (!plain.startsWith(home))
            continue;
        const QString rest = plain.sliced(home.size());
        if ((rest.isEmpty() || rest.startsWith(u'/')) && !shell_expansion::hasExpansion(rest))
            return u'~' + rest;
    }
    return std::nullopt;
}

// Folder paths written out longer than this are shown by where they lead.
constexpr qsizetype kMaximumShownFolder = 128;

}  // namespace

// A folder's path with "." and ".." resolved on the text; one under a home folder ("~",
// "~bob") keeps that start.
QString FlagFinder::resolved(const QString& path) {
    if (!path.startsWith(u'~'))
        return normalized(path);
    const qsizetype slash = path.indexOf(u'/');
    if (slash < 0)
        return path;
    const QString rest = normalized(path.sliced(slash));
    return path.first(slash) + (rest == u"/" ? QString() : rest);
}

void FlagFinder::enterPipeline(const ShellPlace& place) {
    if (m_shell.chained && place.joined != ShellPlace::Joined::andThen) {
        m_shell.folders = m_shell.fallback;
        m_shell.chained = false;
    }
}

void FlagFinder::movedTo(const QList<Folder>& folders) {
    QList<Folder> fallback = m_shell.chained ? m_shell.fallback : m_shell.folders;
    for (const Folder& folder : folders) {
        if (!fallback.contains(folder))
            fallback.append(folder);
    }
    // The working folder and the latest ones are kept.
    while (fallback.size() > kMaximumFolders)
        fallback.removeAt(1);
    m_shell.fallback = fallback;
    m_shell.folders = folders;
    m_shell.chained = true;
    // $PWD is the folder when there is one it can be.
    if (folders.size() == 1 && folders.front().known && folders.front().absolute.startsWith(u'/'))
        m_variables.insert(QStringLiteral("PWD"), {folders.front().absolute});
    else
        m_variables.remove(QStringLiteral("PWD"));
}

void FlagFinder::noteFolderChange(Words args, const ShellText& text, ShellRange range, bool thisShell,
                                  bool unknown, const std::optional<std::optional<QString>>& cdPath) {
    // No operand is the home folder; "-" (the folder before) and a stack entry (+1) are
    // not followed, nor is a folder built at run time.
    QString target = QStringLiteral("~");
    bool known = !unknown;
    bool written = false;  // an operand shows the folder, and is checked as a path
    for (size_t i = 0; i < args.size(); ++i) {
        const QString& word = args[i].text;
        if (word.startsWith(u'-') && word.size() > 1 && word != u"--")
            continue;  // -L, -P, -e, -@
        if (word == u"--") {
            if (++i >= args.size())
                break;
        }
        const ShellWord& operand = args[i];
        const QStringView source = text.slice(operand.range);
        if (operand.text == u"-" || operand.text.startsWith(u'+')) {
            known = false;
        } else if (shell_expansion::hasExpansion(source)) {
            const std::optional<QString> home = homeBased(source);
            known = known && home.has_value();
            target = home.value_or(QString());
        } else {
            target = operand.text;
            written = true;
        }
        break;
    }
    // `cd` alone and `cd "$HOME"` leave the project without a path word to show it.
    if (known && !unknown && !written && isOutside(target))
        add(Rule::outsideProject, toQString(kTouchesPrefix) + target + toQString(kOutsideSuffix), range);
    if (!thisShell)
        return;
    // With CDPATH set, a relative folder is looked for in its folders first.
    QStringList bases;
    const bool relative = known && !target.startsWith(u'/') && !target.startsWith(u'~') && !target.startsWith(u'.');
    std::optional<std::optional<QString>> search = cdPath;
    if (!search && m_variables.contains(QStringLiteral("CDPATH")))
        search.emplace(m_variables.value(QStringLiteral("CDPATH")).value(0));
    if (relative && search) {
        if (!*search) {
            known = false;
        } else {
            for (const QString& base : (*search)->split(u':', Qt::SkipEmptyParts))
                bases.append(base);
        }
    }
    QList<Folder> folders;
    for (const QString& base : std::as_const(bases)) {
        const QString folder = base.endsWith(u'/') ? QString(base + target) : QString(base + u'/' + target);
        if (!spend(folder.size(), range))
            return;
        // The operand does not show where CDPATH leads.
        if (isOutside(folder))
            add(Rule::outsideProject, toQString(kTouchesPrefix) + folder + toQString(kOutsideSuffix), range);
        folders.append({resolved(folder), folder, true});
        if (folders.size() >= kMaximumFolders)
            break;
    }
    for (const Folder& from : m_shell.folders) {
        Folder to{{}, {}, false};
        if (known && (target.startsWith(u'/') || target.startsWith(u'~')))
            to = {resolved(target), target, true};
        else if (known && from.known)
            to = {resolved(from.absolute + u'/' + target), from.shown.isEmpty() ? target : from.shown + u'/' + target, true};
        // A long way of cd's is shown by where it leads.
        if (to.shown.size() > kMaximumShownFolder)
            to.shown = to.absolute;
        if (!spend(to.absolute.size() + to.shown.size(), range))
            return;
        if (!folders.contains(to))
            folders.append(to);
    }
    movedTo(folders);
}

// A relative path, read from every folder the command may be in.
void FlagFinder::checkRelativePath(const QString& path, std::optional<ShellRange> range) {
    const QList<Folder>& folders = m_shell.folders;
    if (folders.size() == 1 && folders.front().shown.isEmpty() && folders.front().known) {
        checkPath(path, range);
        return;
    }
    QStringList reasons;
    for (const Folder& folder : folders) {
        if (folder.shown.isEmpty() && folder.known) {
            const qsizetype before = m_matches.size();
            checkPath(path, range);
            for (qsizetype i = before; i < m_matches.size(); ++i)
                reasons.append(m_matches.at(i).reason);
            m_matches.resize(before);
            continue;
        }
        // From another folder, shown as the command wrote it. A word that does not look
        // like a file's path (no "/" or "." in it, or spaces, "=" or an expansion) is
        // taken as a path only for the secrets it may name; leaving the project is shown
        // where the folder changed.
        if (path.contains(u'$') || path.contains(u'`') || path.contains(u'=') || path.contains(u' ') ||
            path.contains(u'\t') || path.contains(u'\n'))
            continue;
        const bool fileLike = path.contains(u'/') || path.contains(u'.');
        QString base = folder.shown;
        while (base.size() > 1 && base.endsWith(u'/'))
            base.chop(1);
        const QString shown = !folder.known           ? path
                              : base.endsWith(u'/') ? QString(base + path)
                                                    : QString(base + u'/' + path);
        if (!spend(shown.size() + folder.absolute.size(), range.value_or(ShellRange{})))
            return;
        const bool outside = folder.known && isOutsideFrom(path, folder.absolute);
        const QStringList parts = shown.split(u'/');
        QString reason;
        if (const qsizetype secret = secretPartCount(parts))
            reason = toQString(kTouchesPrefix) + parts.first(secret).join(u'/') +
                     toQString(outside ? kOutsideSuffix : kSecretsSuffix);
        if (reason.isEmpty() && outside && fileLike)
            reason = toQString(kTouchesPrefix) + shown + toQString(kOutsideSuffix);
        if (!reason.isEmpty())
            reasons.append(reason);
    }
    reasons.removeDuplicates();
    for (const QString& reason : std::as_const(reasons))
        add(Rule::outsideProject, reason, range);
}

}  // namespace quillmoor
