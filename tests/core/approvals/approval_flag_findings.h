/*
 * Gives table tests a form of the FlagFinder's matches that can be compared as plain strings.
 * findings() runs the finder over a command and turns each match into one line, while touches()
 * and the constants build such lines for the expected side. The reason texts are written out here,
 * so a change of wording in the rules must be repeated in this header.
 */
#pragma once

// The findings of the risk flags as text, for the rule tables' tests: each finding as
// "rule: reason @ underlined source", in the order found, and the reason texts.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/approvals/approval_flag_rules.h"

namespace quillmoor::flag_findings {

using namespace Qt::StringLiterals;

inline const QString kProject = u"/Users/ana/app"_s;

inline QString ruleName(ApprovalFlags::Rule rule) {
    using Rule = ApprovalFlags::Rule;
    // There is no default branch, so a compiler that warns about unhandled enum values can point
    // here when a rule is added.
    switch (rule) {
    case Rule::deletesRecursively:
        return u"deletesRecursively"_s;
    case Rule::rewritesHistory:
        return u"rewritesHistory"_s;
    case Rule::runsAsAdmin:
        return u"runsAsAdmin"_s;
    case Rule::runsDownloadedCode:
        return u"runsDownloadedCode"_s;
    case Rule::outsideProject:
        return u"outsideProject"_s;
    case Rule::publishes:
        return u"publishes"_s;
    case Rule::destroysData:
        return u"destroysData"_s;
    }
    return {};
}

inline QStringList findings(const QString& command, const std::optional<QString>& cwd = kProject) {
    // The ranges in the matches refer to this text, so it has to live until the last slice is
    // taken.
    const ShellText text(command);
    FlagFinder finder(cwd);
    finder.check(text, text.whole(), 0);
    QStringList list;
    for (const ApprovalFlags::Match& match : finder.matches()) {
        QString line = ruleName(match.rule) + u": "_s + match.reason;
        // A match without a range ends after its reason, with no @ part.
        if (match.range)
            line += u" @ "_s + text.slice(*match.range).toString();
        list.append(line);
    }
    return list;
}

// U+2068 and U+2069 isolate the path's writing direction, so right-to-left letters in it cannot
// reorder the words around it.
inline QString touches(const QString& path, const QString& ending) {
    return u"outsideProject: Touches \u2068"_s + path + u"\u2069, "_s + ending;
}

// These lines stop after the reason. Where the match has a range, the expected text must add @ and
// the underlined source.
inline const QString kDeletes = u"deletesRecursively: Deletes files and folders without using the Trash"_s;
inline const QString kAdmin = u"runsAsAdmin: Runs with administrator rights"_s;
inline const QString kDownload = u"runsDownloadedCode: Runs a script straight from the internet"_s;
inline const QString kForcePush = u"rewritesHistory: Force-push can overwrite commits on the remote"_s;
inline const QString kHardReset = u"rewritesHistory: Throws away uncommitted changes"_s;
inline const QString kBranch = u"rewritesHistory: Deletes a branch even if it isn\u2019t merged"_s;
inline const QString kPublishes = u"publishes: Publishes or changes something other people use"_s;
inline const QString kDisk = u"destroysData: Can erase a whole disk"_s;
inline const QString kTables = u"destroysData: Deletes database tables and their data"_s;
inline const QString kReset = u"destroysData: Resets the database and deletes its data"_s;
inline const QString kBuilt = u"runsDownloadedCode: Runs a command it builds at run time"_s;
inline const QString kTooComplex = u"runsDownloadedCode: Too complex to check fully"_s;
inline const QString kOutside = u"outside this project"_s;
inline const QString kSecrets = u"which can hold secrets"_s;

struct RuleCase {
    QString command;
    QStringList expected;
    // A row that gives only two values runs in the sample project; nullopt runs the finder without
    // a folder.
    std::optional<QString> cwd = kProject;
};

}  // namespace quillmoor::flag_findings
