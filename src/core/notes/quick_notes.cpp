/*
 * Holds the draft and the filed notes, and prepares a note for the notes app. A note's text is
 * split into lines, from which title() takes a short name and notesHTML() the escaped body handed
 * to the filing script. Once a note is filed, recordSent() adds it to the history and clearSent()
 * removes its text from the draft. Both values convert to and from JSON.
 */
#include "core/notes/quick_notes.h"

#include <algorithm>

#include <QtCore/QJsonObject>

#include "core/foundation/text.h"
#include "core/foundation/unicode_text.h"
#include "core/foundation/uuid_text.h"
#include "core/foundation/lossy.h"

namespace quillmoor {
namespace {

QString untitled() {
    return QStringLiteral("Quillmoor note");
}

// The pieces of `text` between line-break code points; a CR LF pair leaves an empty
// piece between its halves.
QList<QStringView> linesAtEveryBreak(QStringView text) {
    // The pieces are views into the caller's text, which must outlive them. The rest after the
    // last break is appended even when empty, so the list holds at least one piece: "a" followed
    // by a break gives "a" and "".
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i).unicode())) {
            lines.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.sliced(start));
    return lines;
}

// Builds a new string in a single pass, so the ampersands it inserts are not escaped a second
// time.
QString escaped(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            result += QLatin1StringView("&amp;");
            break;
        case u'<':
            result += QLatin1StringView("&lt;");
            break;
        case u'>':
            result += QLatin1StringView("&gt;");
            break;
        case u'"':
            result += QLatin1StringView("&quot;");
            break;
        case u'\'':
            result += QLatin1StringView("&#39;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

}  // namespace

QString QuickNote::title() const {
    for (const QStringView line : linesAtEveryBreak(text)) {
        // Trimming comes before the cut, so indentation does not use up the 120 characters.
        if (std::any_of(line.begin(), line.end(), [](QChar c) { return !isWhiteSpace(c.unicode()); }))
            return firstGraphemes(trimmedSpacesAndTabs(line).toString(), QuickNotes::titleLength);
    }
    return untitled();
}

QString QuickNote::notesHTML() const {
    const QList<QStringView> lines = linesAtEveryBreak(text);
    const auto heading =
        std::find_if(lines.cbegin(), lines.cend(), [](QStringView line) { return !trimmedSpacesAndTabs(line).isEmpty(); });
    // Must come before the heading is dereferenced: a blank note has none, and its blank lines are
    // dropped altogether.
    if (heading == lines.cend())
        return QStringLiteral("<div><h1>%1</h1></div>").arg(untitled());
    QString html = QStringLiteral("<div><h1>") + escaped(trimmedSpacesAndTabs(*heading)) + QStringLiteral("</h1></div>");
    // Starts after the heading, so blank lines in front of it vanish while later ones keep their
    // place. An empty line gets a break element because an empty div would have no height.
    for (auto line = heading + 1; line != lines.cend(); ++line) {
        if (line->isEmpty())
            html += QLatin1StringView("<div><br></div>");
        else
            html += QLatin1StringView("<div>") + escaped(*line) + QLatin1StringView("</div>");
    }
    return html;
}

json::Result<QuickNote> QuickNote::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    QuickNote note;
    note.id = r.required<QUuid>(u"id");
    note.text = r.required<QString>(u"text");
    note.createdAt = r.required<double>(u"createdAt");
    note.sentAt = r.optional<double>(u"sentAt");
    return r.finish(std::move(note));
}

QJsonValue QuickNote::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("id"), uuidText(id));
    json::put(object, QLatin1StringView("text"), text);
    json::put(object, QLatin1StringView("createdAt"), createdAt);
    json::putOptional(object, QLatin1StringView("sentAt"), sentAt);
    return object;
}

const QString& QuickNotes::appleScript() {
    // Callers must pass the body first and the folder name second; with fewer arguments the script
    // fails before it addresses the app. A missing folder is created in the default account.
    static const QString script = QStringLiteral(
        "on run argv\n"
        "    set noteBody to item 1 of argv\n"
        "    set folderName to item 2 of argv\n"
        "    tell application \"Notes\"\n"
        "        set targetAccount to default account\n"
        "        if not (exists folder folderName of targetAccount) then\n"
        "            make new folder at targetAccount with properties {name:folderName}\n"
        "        end if\n"
        "        make new note at folder folderName of targetAccount with properties {body:noteBody}\n"
        "    end tell\n"
        "    return \"ok\"\n"
        "end run");
    return script;
}

bool QuickNotes::canSend() const {
    return !draft.trimmed().isEmpty();
}

// Stamps a copy, leaving the caller's note as it was. Prepending before the cut means the oldest
// entry goes: a full list grows to 51 and loses index 50.
void QuickNotes::recordSent(const QuickNote& note, double at) {
    QuickNote filed = note;
    filed.sentAt = at;
    sent.prepend(std::move(filed));
    if (sent.size() > capacity)
        sent.resize(capacity);
}

void QuickNotes::clearSent(const QString& filed) {
    if (canonicallyEqual(draft, filed)) {
        draft.clear();
        return;
    }
    // The end is an offset into the draft, not the length of the filed text, because canonically
    // equal texts can differ in length: an accented letter may be one code unit or two. If the
    // draft no longer starts with the filed text, it stays untouched.
    const std::optional<qsizetype> end = characterPrefixEnd(draft, filed);
    if (!end)
        return;
    qsizetype start = *end;
    // For a draft of "Milk", a break and "Eggs" with "Milk" filed, start goes from 4 to 5 and
    // "Eggs" remains. It may reach the draft's size, which sliced() accepts and answers with an
    // empty string.
    while (start < draft.size() && isNewline(draft.at(start).unicode()))
        ++start;
    draft = draft.sliced(start);
}

json::Result<QuickNotes> QuickNotes::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    QuickNotes notes;
    notes.draft = r.optional<QString>(u"draft").value_or(QString());
    // An entry that QuickNote::fromJson() rejects, such as one without an id, costs only itself
    // and not the draft or the other notes.
    notes.sent = decodeKeepingValid<QuickNote>(r, u"sent");
    return r.finish(std::move(notes));
}

QJsonValue QuickNotes::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("draft"), draft);
    json::put(object, QLatin1StringView("sent"), json::toJsonValue(sent));
    return object;
}

}  // namespace quillmoor
