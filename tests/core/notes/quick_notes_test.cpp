/*
 * Checks how quick notes become a title and HTML, how the draft and the list of sent notes change,
 * and how both are stored as JSON. The note helper builds input for the text tests, and readNotes
 * decodes a stored record so that failures can be asserted. Drafts and sent notes live in one
 * QuickNotes value; recordSent and clearSent are separate steps, and recording a note leaves the
 * draft alone.
 */
#include <gtest/gtest.h>

#include "core/foundation/json.h"
#include "core/foundation/uuid_text.h"
#include "core/notes/quick_notes.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Each call makes a new random id, so notes with equal text can still be told apart.
QuickNote note(const QString& text, double createdAt = 100) {
    return QuickNote{QUuid::createUuid(), text, createdAt, std::nullopt};
}

json::Result<QuickNotes> readNotes(const QByteArray& text) {
    return json::decode<QuickNotes>(text, json::KeyStyle::Exact);
}

TEST(QuickNote, TitleAndBody) {
    struct Case {
        QString text;
        QString title;
        QString html;
    };
    // The first line with visible text becomes the title, trimmed, and blank lines above it
    // vanish. Later lines become one div each, where an empty line is written as a br but a line
    // of two spaces keeps its spaces. U+2028 and U+0085 break lines as well. Escaping applies to
    // the HTML only; the title stays plain text.
    const QList<Case> cases = {
        {QString(), u"Quillmoor note"_s, u"<div><h1>Quillmoor note</h1></div>"_s},
        {u" \t\n\r\n  "_s, u"Quillmoor note"_s, u"<div><h1>Quillmoor note</h1></div>"_s},
        {u"   \n  word  \nnext"_s, u"word"_s, u"<div><h1>word</h1></div><div>next</div>"_s},
        {u"Title\n\nThird"_s, u"Title"_s, u"<div><h1>Title</h1></div><div><br></div><div>Third</div>"_s},
        // A CR LF pair leaves an empty line in the body but none in the title.
        {u"\r\nTitle\r\nNext"_s, u"Title"_s, u"<div><h1>Title</h1></div><div><br></div><div>Next</div>"_s},
        {u"Title\n  \nx"_s, u"Title"_s, u"<div><h1>Title</h1></div><div>  </div><div>x</div>"_s},
        {u"Tom & \"Jerry\" <b>'s</b>"_s, u"Tom & \"Jerry\" <b>'s</b>"_s,
         u"<div><h1>Tom &amp; &quot;Jerry&quot; &lt;b&gt;&#39;s&lt;/b&gt;</h1></div>"_s},
        {u"a\u2028b\u0085c"_s, u"a"_s, u"<div><h1>a</h1></div><div>b</div><div>c</div>"_s},
    };
    for (const Case& c : cases) {
        const QuickNote n = note(c.text);
        EXPECT_EQ(n.title(), c.title) << c.text.toStdString();
        EXPECT_EQ(n.notesHTML(), c.html) << c.text.toStdString();
    }
}

TEST(QuickNote, TitleIsCutButTheHeadingIsNot) {
    // With 200 characters the line is longer than the 120 a title may have, and the heading must
    // still carry all of it.
    const QString line = QString(200, u'x');
    const QuickNote n = note(line + u"\nmore"_s);
    EXPECT_EQ(n.title(), QString(120, u'x'));
    EXPECT_EQ(n.notesHTML(), u"<div><h1>"_s + line + u"</h1></div><div>more</div>"_s);
}

TEST(QuickNotes, CanSendNeedsOneVisibleCharacter) {
    const auto canSend = [](const QString& draft) { return QuickNotes{draft, {}}.canSend(); };
    EXPECT_FALSE(canSend(u" \t\n\r\n\u2028"_s));
    EXPECT_FALSE(canSend(QString()));
    EXPECT_TRUE(canSend(u"\n.\n"_s));
    // A long draft is no obstacle; only the lack of visible text is.
    EXPECT_TRUE(canSend(QString(25'000, u'a')));
}

TEST(QuickNotes, RecordSentKeepsTheFiftyMostRecent) {
    QuickNotes notes;
    notes.draft = u"typing"_s;
    // Records n0 to n49, each placed in front of the one before, so n0 ends up last.
    for (int i = 0; i < 50; ++i)
        notes.recordSent(note(u"n%1"_s.arg(i)), i);
    ASSERT_EQ(notes.sent.size(), 50);
    const QuickNote fresh = note(u"new"_s);
    notes.recordSent(fresh, 1000);
    ASSERT_EQ(notes.sent.size(), 50);
    EXPECT_EQ(notes.sent.first().id, fresh.id);
    EXPECT_EQ(notes.sent.first().sentAt, 1000);
    // The 51st note pushes out the oldest, n0, which leaves n1 at the end.
    EXPECT_EQ(notes.sent.last().text, u"n1"_s);
    EXPECT_EQ(notes.draft, u"typing"_s);
    // The same note again is not merged.
    notes.recordSent(fresh, 1001);
    EXPECT_EQ(notes.sent.at(0).id, notes.sent.at(1).id);
}

TEST(QuickNotes, ClearSentKeepsWhatWasTypedAfterwards) {
    struct Case {
        QString draft;
        QString filed;
        QString after;
    };
    // The filed text is removed only from the start of the draft, and then the line breaks that
    // follow it, but not spaces: " later" keeps its blank. Text that doesn't match leaves the
    // draft as it is. Matching works on whole characters, so a precomposed é matches e plus
    // U+0301, while a bare e must not match and strand the accent.
    const QList<Case> cases = {
        {u"Buy milk"_s, u"Buy milk"_s, QString()},
        {u"Buy milk\n\nCall Ada"_s, u"Buy milk"_s, u"Call Ada"_s},
        {u"Buy milk\r\n\u2028Call"_s, u"Buy milk"_s, u"Call"_s},
        {u"Buy milk"_s, u"Sell"_s, u"Buy milk"_s},
        {u"\n\nHello"_s, QString(), u"Hello"_s},
        {u"Cafe\u0301 later"_s, u"Caf\u00E9"_s, u" later"_s},
        {u"e\u0301tude"_s, u"e"_s, u"e\u0301tude"_s},  // not a whole character
    };
    for (const Case& c : cases) {
        QuickNotes notes{c.draft, {}};
        notes.clearSent(c.filed);
        EXPECT_EQ(notes.draft, c.after) << c.draft.toStdString();
    }
}

TEST(QuickNotes, StoredForm) {
    const QUuid id = QUuid::createUuid();
    const QByteArray valid =
        u"{\"id\":\"%1\",\"text\":\"Hello\",\"createdAt\":5}"_s.arg(uuidText(id).toLower()).toUtf8();
    // The second entry has no text and is dropped without failing the record. The first shows that
    // an id in lower case is readable.
    const auto decoded = readNotes("{\"sent\": [" + valid + ", {\"id\":\"" + uuidText(id).toUtf8() + "\",\"createdAt\":1}]}");
    ASSERT_TRUE(decoded.has_value()) << decoded.error().description().toStdString();
    EXPECT_EQ(decoded->draft, QString());
    ASSERT_EQ(decoded->sent.size(), 1);
    EXPECT_EQ(decoded->sent.first(), (QuickNote{id, u"Hello"_s, 5, std::nullopt}));

    EXPECT_EQ(readNotes("{}").value(), QuickNotes());
    // A wrong type for the list or the draft itself does fail the record, unlike a single bad
    // entry.
    EXPECT_FALSE(readNotes(R"({"sent": {}})").has_value());
    EXPECT_FALSE(readNotes(R"({"draft": 3})").has_value());

    QuickNotes notes{u"draft"_s, {}};
    notes.recordSent(QuickNote{id, u"Sent"_s, 1, std::nullopt}, 2);
    // Appended directly, so it stands behind the recorded note and has no sentAt; the key must
    // then be left out.
    notes.sent.append(QuickNote{id, u"Unsent"_s, 3, std::nullopt});
    const QJsonObject written = notes.toJson().toObject();
    const QJsonArray sent = written[u"sent"_s].toArray();
    EXPECT_EQ(sent.at(0).toObject()[u"id"_s].toString(), uuidText(id));
    // Ids are written in upper case, although lower case is accepted when reading.
    EXPECT_EQ(sent.at(0).toObject()[u"id"_s].toString(), uuidText(id).toUpper());
    EXPECT_EQ(sent.at(0).toObject()[u"sentAt"_s].toDouble(), 2);
    EXPECT_FALSE(sent.at(1).toObject().contains(u"sentAt"_s));
    EXPECT_EQ(json::Value(written, json::KeyStyle::Exact).as<QuickNotes>().value(), notes);
}

TEST(QuickNotes, FilingScriptTakesBodyAndFolderAsArguments) {
    // Body and folder reach the script through argv, so their text is never part of the script
    // source and needs no quoting there.
    const QString& script = QuickNotes::appleScript();
    // Pins the size in bytes; 11 line breaks and none at the end make 12 lines. An edit to the
    // script has to update these numbers.
    EXPECT_EQ(script.toUtf8().size(), 444);
    EXPECT_EQ(script.count(u'\n'), 11);
    EXPECT_FALSE(script.endsWith(u'\n'));
    EXPECT_TRUE(script.startsWith(u"on run argv\n    set noteBody to item 1 of argv\n"
                                  u"    set folderName to item 2 of argv\n"_s));
    EXPECT_TRUE(script.endsWith(u"    return \"ok\"\nend run"_s));
}

}  // namespace
}  // namespace quillmoor
