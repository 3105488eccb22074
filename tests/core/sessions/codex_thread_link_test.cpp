/*
 * Checks CodexThreadLink::make(), which turns a thread id and an optional ssh destination into a
 * link, or into nothing if the id is malformed. Without a destination the link holds a codex URL
 * for this machine, reached through app() and url(). With one, even an empty one, it holds a
 * resume command and, if the destination is usable, an ssh URL for a terminal. The tests tell the
 * two cases apart by which of app() and resume() is null.
 */
#include <gtest/gtest.h>

#include "core/sessions/codex_thread_link.h"

namespace quillmoor::codex_thread_link_test {
namespace {

// The same id in both letter cases. Each is accepted and kept as written, so the links made from
// them are not equal.
const QString kLower = QStringLiteral("0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
const QString kUpper = QStringLiteral("0199A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B");

TEST(CodexThreadLink, NeedsAThreadIdInTheStandardUuidForm) {
    // Near misses of the 8-4-4-4-12 hexadecimal form. The row with groups of 7 and 5 has the right
    // length of 36 but a misplaced hyphen. The trailing newline matters because a regular
    // expression ending in a plain $ would let it through.
    const QString notIds[] = {
        QString(),
        QStringLiteral("my-thread"),
        QStringLiteral("0199a1b2c3d47e5f8a9b0c1d2e3f4a5b"),
        u'{' + kLower + u'}',
        kLower + u' ',
        u' ' + kLower,
        kLower + u'\n',
        kLower + u'0',
        kLower.chopped(1),
        QStringLiteral("0199a1b-2c3d4-7e5f-8a9b-0c1d2e3f4a5b"),
        QStringLiteral("0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5g"),
        QStringLiteral("0199a1b2_c3d4_7e5f_8a9b_0c1d2e3f4a5b"),
        QStringLiteral("0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b/../x"),
        QStringLiteral("0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5\uFF42"),  // fullwidth b
    };
    for (const QString& id : notIds) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(CodexThreadLink::make(id, std::nullopt), std::nullopt);
        // A valid destination must not rescue a bad id, since the id becomes part of the resume
        // command.
        EXPECT_EQ(CodexThreadLink::make(id, QStringLiteral("ada@build-box")), std::nullopt);
    }
}

TEST(CodexThreadLink, OpensThreadsOfThisMachineInTheCodexApp) {
    for (const QString& id : {kLower, kUpper}) {
        SCOPED_TRACE(id.toStdString());
        const std::optional<CodexThreadLink> link = CodexThreadLink::make(id, std::nullopt);
        ASSERT_TRUE(link);
        ASSERT_NE(link->app(), nullptr);
        EXPECT_EQ(link->resume(), nullptr);
        const std::optional<QUrl> url = link->url();
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme(), QStringLiteral("codex"));
        EXPECT_EQ(url->host(), QStringLiteral("threads"));
        // The id sits in the path, where QUrl keeps its letter case; a host would be lowercased.
        EXPECT_EQ(url->path(), u'/' + id);
        EXPECT_EQ(url->toString(), QStringLiteral("codex://threads/") + id);
    }
}

TEST(CodexThreadLink, ResumesRemoteThreadsWithATerminalOnlyForAValidDestination) {
    // A refused destination costs the link its terminal URL, not the link itself. A leading hyphen
    // would be read by ssh as an option, and a slash, question mark or hash would end the host
    // part of a URL.
    const struct {
        QString alias;
        std::optional<QString> terminal;
    } cases[] = {
        {QStringLiteral("build-box"), QStringLiteral("ssh://build-box")},
        {QStringLiteral("ada@build-box"), QStringLiteral("ssh://ada@build-box")},
        {QStringLiteral("ada@build.example.com:2222"), QStringLiteral("ssh://ada@build.example.com:2222")},
        {QString(), std::nullopt},
        {QStringLiteral("-oProxyCommand=touch /tmp/x"), std::nullopt},
        {QStringLiteral("-build-box"), std::nullopt},
        {QStringLiteral("build box"), std::nullopt},
        {QStringLiteral("build-box\n"), std::nullopt},
        {QStringLiteral(" build-box"), std::nullopt},
        {QStringLiteral("box;rm -rf ~"), std::nullopt},
        {QStringLiteral("box/path"), std::nullopt},
        {QStringLiteral("box?x=1"), std::nullopt},
        {QStringLiteral("box#frag"), std::nullopt},
        // These pass the destination rule but name no machine an ssh URL can reach.
        {QStringLiteral("ada@"), std::nullopt},
        {QStringLiteral("box:ssh"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias.toStdString());
        const std::optional<CodexThreadLink> link = CodexThreadLink::make(kLower, c.alias);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->app(), nullptr);
        EXPECT_EQ(link->url(), std::nullopt);
        const CodexThreadLink::Resume* resume = link->resume();
        ASSERT_NE(resume, nullptr);
        EXPECT_EQ(resume->command, QStringLiteral("codex resume ") + kLower);
        // The alias is handed back as given even when it was refused; whether terminal is set is
        // what tells the two apart.
        EXPECT_EQ(resume->alias, c.alias);
        // An ASSERT, because the lines below dereference the terminal.
        ASSERT_EQ(resume->terminal.has_value(), c.terminal.has_value());
        if (c.terminal) {
            EXPECT_EQ(resume->terminal->scheme(), QStringLiteral("ssh"));
            EXPECT_EQ(resume->terminal->toString(), *c.terminal);
        }
    }
}

TEST(CodexThreadLink, EqualWhenTheCaseAndEveryPayloadFieldAgree) {
    EXPECT_EQ(CodexThreadLink::make(kLower, std::nullopt), CodexThreadLink::make(kLower, std::nullopt));
    EXPECT_NE(CodexThreadLink::make(kLower, std::nullopt), CodexThreadLink::make(kUpper, std::nullopt));
    EXPECT_EQ(CodexThreadLink::make(kLower, QStringLiteral("box")), CodexThreadLink::make(kLower, QStringLiteral("box")));
    EXPECT_NE(CodexThreadLink::make(kLower, QStringLiteral("box")), CodexThreadLink::make(kLower, std::nullopt));
    EXPECT_NE(CodexThreadLink::make(kLower, QStringLiteral("box")), CodexThreadLink::make(kLower, QStringLiteral("box2")));

    const QString command = QStringLiteral("codex resume ") + kLower;
    const CodexThreadLink::Resume withTerminal{command, QStringLiteral("box"), QUrl(QStringLiteral("ssh://box"))};
    CodexThreadLink::Resume withoutTerminal = withTerminal;
    // Resetting one field of a copy leaves command and alias alike, so the inequality can come
    // from the terminal alone.
    withoutTerminal.terminal.reset();
    EXPECT_NE(withTerminal, withoutTerminal);
    EXPECT_EQ(withoutTerminal, (CodexThreadLink::Resume{command, QStringLiteral("box"), std::nullopt}));
}

}  // namespace
}  // namespace quillmoor::codex_thread_link_test
