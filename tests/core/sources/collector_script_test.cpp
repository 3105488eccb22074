/*
 * Checks how CollectorScript::sent shortens a script by dropping lines that hold only a comment,
 * while the remaining bytes stay as they were. The first table covers valid UTF-8 text, the second
 * covers bytes that are not UTF-8, for which the script comes back whole.
 */
#include <gtest/gtest.h>

#include "core/sources/collector_script.h"

namespace quillmoor {
namespace {

TEST(CollectorScript, DropsCommentLinesAfterTheFirstAndKeepsTheRestByteForByte) {
    using namespace Qt::StringLiterals;
    // A line ends at a line feed without a carriage return before it. So "a\n# b\r\nc = 1\nd" has
    // three lines, and the middle one starts with a hash and goes together with its code. The
    // first line stays whatever it holds. Line feeds only join the lines that are kept: "a\n#
    // one\n# two" becomes "a", while "a\n# c\n" has an empty last line and keeps its line feed.
    const struct {
        const char* name;
        // The row with a NUL passes its length, 10 bytes in and 6 out, because a QByteArray made
        // from a plain C string would stop at the NUL.
        QByteArray script;
        QByteArray sent;
    } cases[] = {
        {"empty", ""_ba, ""_ba},
        {"interpreter line kept, comment dropped", "#!/usr/bin/env python3\n# reads agents\nimport sys\n"_ba,
         "#!/usr/bin/env python3\nimport sys\n"_ba},
        {"a lone comment line is the first line", "# only"_ba, "# only"_ba},
        {"indented comments dropped, indented code kept",
         "def f():\n    # why\n    return 1\n\t# tab\n \t # mixed\n\tpass\n"_ba,
         "def f():\n    return 1\n\tpass\n"_ba},
        {"a trailing comment keeps its line", "x = 1\ny = 2  # two\nz = '#'\n"_ba,
         "x = 1\ny = 2  # two\nz = '#'\n"_ba},
        {"blank lines and lines of blanks kept", "a = 1\n\n   \n\t\nb = 2"_ba, "a = 1\n\n   \n\t\nb = 2"_ba},
        {"consecutive comments at the end", "a\n# one\n# two"_ba, "a"_ba},
        {"trailing line feed survives", "a\n# c\n"_ba, "a\n"_ba},
        {"only line feeds", "\n\n"_ba, "\n\n"_ba},
        {"a first line that is empty", "\n# c\nx"_ba, "\nx"_ba},
        {"a hash inside a string literal is not told apart", "s = \"\"\"\n# text\n\"\"\"\n"_ba,
         "s = \"\"\"\n\"\"\"\n"_ba},
        {"only spaces and tabs are skipped before the hash", "a\n\v# c\n\f# d\n\xC2\xA0# e\n"_ba,
         "a\n\v# c\n\f# d\n\xC2\xA0# e\n"_ba},
        {"CRLF lines are one line", "# a\r\n# b\r\nx = 1\r\n"_ba, "# a\r\n# b\r\nx = 1\r\n"_ba},
        {"a lone carriage return is no line end", "a\n# b\rc = 1\nd"_ba, "a\nd"_ba},
        {"a comment ending in CRLF takes the next line with it", "a\n# b\r\nc = 1\nd"_ba, "a\nd"_ba},
        {"code ending in CRLF keeps the comment after it", "a\nb\r\n# c\nd"_ba, "a\nb\r\n# c\nd"_ba},
        {"multi-byte text kept", "\xC3\xA9 = 1\n# \xC3\xBC\n\xE2\x82\xAC = 2  # \xF0\x9F\x98\x80\n"_ba,
         "\xC3\xA9 = 1\n\xE2\x82\xAC = 2  # \xF0\x9F\x98\x80\n"_ba},
        {"byte-order mark kept", "\xEF\xBB\xBF# coding\n# c\nx"_ba, "\xEF\xBB\xBF# coding\nx"_ba},
        {"NUL is text, not a blank", QByteArray("a\n\0# c\n# d", 10), QByteArray("a\n\0# c", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CollectorScript::sent(c.script), c.sent);
    }
}

TEST(CollectorScript, ReturnsTextThatIsNotUtf8Unchanged) {
    using namespace Qt::StringLiterals;
    // Each script also holds a comment line that would be dropped from valid text. Getting it back
    // shows that one bad sequence, wherever it stands, turns off the shortening for the whole
    // script.
    const QByteArray invalid[] = {
        "a\n# c\n\xFF"_ba,                    // never valid
        "a\n# c\n\x80"_ba,                    // lone continuation byte
        "a\n# c\n\xC0\xAF"_ba,                // overlong "/"
        "a\n# c\n\xED\xA0\x80"_ba,            // a surrogate
        "a\n# c\n\xF4\x90\x80\x80"_ba,        // past U+10FFFF
        "a\n# c\n\xE2\x82"_ba,                // cut off at the end
        "a\n# c\n\xE2\x82x = 1\n"_ba,         // cut off in the middle
        "\xE9t\xE9\n# Latin-1 comment\n"_ba,  // Latin-1 text
    };
    for (const QByteArray& script : invalid) {
        // Printed as hex, since these bytes are not readable text.
        SCOPED_TRACE(script.toHex().toStdString());
        EXPECT_EQ(CollectorScript::sent(script), script);
    }
}

}  // namespace
}  // namespace quillmoor
