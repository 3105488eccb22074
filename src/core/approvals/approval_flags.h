#pragma once

// What an approval card knows about the risks of one request: the findings of the
// risky-command rules for its command or file paths, without duplicates, shaped for
// display. Flags are always computed, never stored or sent.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/approvals/shell_words.h"

namespace quillmoor {

struct ApprovalFlags {
    enum class Rule : quint8 {
        deletesRecursively,
        rewritesHistory,
        runsAsAdmin,
        runsDownloadedCode,
        outsideProject,
        publishes,
        destroysData,
    };

    // One finding: the rule, the one-line reason shown on the card, and the characters
    // of the command to underline (none for findings from a request's file paths).
    struct Match {
        Rule rule = Rule::deletesRecursively;
        QString reason;
        std::optional<ShellRange> range;

        bool operator==(const Match&) const = default;
    };

    // The distinct findings, in the order found.
    QList<Match> matches;

    // Flags with no matches.
    ApprovalFlags() = default;
    // Checks the whole command, then every piece of the path list cut at ", ". The
    // texts are the ones the card shows, so every range fits the shown command.
    ApprovalFlags(const std::optional<QString>& command, const std::optional<QString>& path,
                  const std::optional<QString>& cwd);

    static const ApprovalFlags& none();
    // How many times flags were found for a command or paths, in this process: a test
    // hook that counts the rule engine's runs.
    static quint64 timesFound();
    bool isEmpty() const { return matches.isEmpty(); }

    // Reason texts, ranged findings first by where they start, each text once.
    QStringList reasons() const;
    // Ranges of the findings that have one, in the order found.
    QList<ShellRange> underlined() const;
    // "Flagged: " and the reasons, or empty when nothing was found.
    QString accessibilityText() const;

    bool operator==(const ApprovalFlags&) const = default;
};

}  // namespace quillmoor
