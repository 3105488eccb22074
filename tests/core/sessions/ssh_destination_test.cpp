/*
 * Runs a table of texts through SSHDestination::validate(), which answers whether a text may be
 * used as an ssh alias or as user@host. The check covers the whole text and trims nothing.
 */
#include <gtest/gtest.h>

#include "core/sessions/ssh_destination.h"

namespace quillmoor::ssh_destination_test {
namespace {

// Accepted texts start with an ASCII letter, digit or underscore and go on with those or with dot,
// hyphen, colon and at sign. A leading hyphen is refused because ssh would read the text as an
// option.
TEST(SSHDestination, AcceptsOnlyWholeAliasOrUserAtHostTexts) {
    // 253 characters is the longest accepted text, counting the user part: "u@" plus 251 is 253.
    const QString letters253(253, u'a');
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {QStringLiteral("my-server"), true},
        {QStringLiteral("user@hostname"), true},
        {QStringLiteral("deploy@build.example.com"), true},
        {QStringLiteral("_alias"), true},
        {QStringLiteral("9host:22"), true},
        {QStringLiteral("a"), true},
        {letters253, true},
        {letters253 + u'a', false},
        {QStringLiteral("u@") + QString(251, u'h'), true},
        {QString(), false},
        {QStringLiteral("-oProxyCommand=x"), false},
        {QStringLiteral("-"), false},
        {u'-' + QString(252, u'a'), false},
        {QStringLiteral(".server"), false},
        {QStringLiteral("@server"), false},
        {QStringLiteral(":server"), false},
        {QStringLiteral(" my-server"), false},
        {QStringLiteral("my-server "), false},
        {QStringLiteral("my server"), false},
        {QStringLiteral("my-server\n"), false},
        {QStringLiteral("my-server\r\n"), false},
        {QStringLiteral("\nmy-server"), false},
        {QStringLiteral("my\tserver"), false},
        {QStringLiteral("my") + QChar(u'\0') + QStringLiteral("server"), false},
        {QStringLiteral("my-server") + QChar(u'\0'), false},
        {QStringLiteral("host/path"), false},
        {QStringLiteral("host;rm"), false},
        {QStringLiteral("'host'"), false},
        {QStringLiteral("[::1]"), false},
        {QStringLiteral("s\u00E9rveur"), false},
        {QStringLiteral("\u0441\u0435\u0440\u0432\u0435\u0440"), false},
        {QStringLiteral("\uFF53erver"), false},  // fullwidth letter
        {QStringLiteral("host\U0001F600"), false},
    };
    // Percent-encoding makes NULs, line feeds and lookalike letters visible in the failure
    // message.
    for (const auto& c : cases)
        EXPECT_EQ(SSHDestination::validate(c.text), c.valid) << c.text.toUtf8().toPercentEncoding().constData();
}

}  // namespace
}  // namespace quillmoor::ssh_destination_test
