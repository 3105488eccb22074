/*
 * Builds the text of two desktop entries and reads such text back. Both builders append their own
 * keys to one shared header and pass the program path through execArgument, while program and
 * disabled look keys up through value. program undoes the escaping of execArgument in reverse
 * order, so a change to one needs the matching change in the other. No files are touched here:
 * text comes in and goes out as bytes.
 */
#include "app/platform/desktop_entry.h"

#include <algorithm>

#include <QtCore/QByteArrayList>

namespace quillmoor::DesktopEntry {

namespace {

// Ends in a newline with its group still open, so callers append further keys directly.
QByteArray header() {
    return QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Quillmoor\n"
                             "Comment=Claude Code, Codex and OpenCode sessions that need you\n");
}

}  // namespace

std::optional<QByteArray> value(const QByteArray& entry, const QByteArray& key, QByteArrayView group) {
    bool inGroup = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // The size test makes the match exact: "Desktop Entry" has 13 characters, so only a
            // 15-character header line can name it.
            inGroup = line.size() == group.size() + 2 && line.endsWith(']') && line.mid(1, group.size()) == group;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        // Only the first equals sign splits the line, so a value may contain more of them. The
        // first match in the group wins.
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

QString execArgument(const QString& programPath) {
    // Plain paths stay unquoted: xdg-open's generic handler reads the program as the
    // Exec line's first word and cannot unquote it.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`%=");
    // An empty path is not plain: it becomes a pair of quotes, which keeps an argument in place.
    const bool plain = !programPath.isEmpty() &&
                       std::none_of(programPath.begin(), programPath.end(),
                                    [](QChar c) { return reserved.contains(c) || c.unicode() < 0x20; });
    if (plain)
        return programPath;
    QString quoted;
    quoted.reserve(programPath.size() + 8);
    for (const QChar c : programPath) {
        // Inside the quotes these four take a backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The string escapes apply before the quoting: each backslash is written twice.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A lone percent sign would start a field code such as %u.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray linkHandler(const QString& programPath) {
    // The field code is added after execArgument has run, so its percent sign is not doubled.
    return header() + "Exec=" + execArgument(programPath).toUtf8() +
           " %u\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/quillmoor;\n";
}

QByteArray autostart(const QString& programPath) {
    return header() + "Exec=" + execArgument(programPath).toUtf8() +
           "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

QString program(const QByteArray& entry) {
    const auto exec = value(entry, "Exec");
    if (!exec)
        return {};
    // Undo the string escapes first, then the quoting.
    QString text;
    const QString raw = QString::fromUtf8(*exec);
    // Each backslash is consumed together with the character after it, so an escaped backslash
    // followed by n gives a backslash and n, not a newline.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar next = raw[++i];
            if (next == QLatin1Char('s'))
                text += QLatin1Char(' ');
            else if (next == QLatin1Char('n'))
                text += QLatin1Char('\n');
            else if (next == QLatin1Char('t'))
                text += QLatin1Char('\t');
            else if (next == QLatin1Char('r'))
                text += QLatin1Char('\r');
            else
                text += next;
            continue;
        }
        text += raw[i];
    }
    QString argument;
    if (text.startsWith(QLatin1Char('"'))) {
        qsizetype i = 1;
        for (; i < text.size() && text[i] != QLatin1Char('"'); ++i) {
            if (text[i] == QLatin1Char('\\') && i + 1 < text.size())
                ++i;
            argument += text[i];
        }
        // The closing quote was never found, so the argument is unreadable.
        if (i >= text.size())
            return {};
    } else {
        argument = text.section(QLatin1Char(' '), 0, 0);
    }
    return argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool disabled(const QByteArray& entry) {
    // A missing key yields an empty optional, which equals neither value, so an entry without
    // these keys counts as enabled.
    return value(entry, "Hidden") == QByteArrayLiteral("true") ||
           value(entry, "X-GNOME-Autostart-enabled") == QByteArrayLiteral("false");
}

}  // namespace quillmoor::DesktopEntry
