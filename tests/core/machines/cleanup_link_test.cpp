#include <gtest/gtest.h>

#include <QtCore/QUrlQuery>

#include "core/machines/cleanup_link.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Full decoding gives back the text as it was before encoding, so callers can compare it with
// plain strings.
QString item(const QUrl& url, const QString& name) {
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

TEST(DiskCleanupHandoff, PromptIsTheFixedInstruction) {
    const QString prompt = DiskCleanupHandoff::prompt();
    // The length and both ends pin the wording without repeating it; any edit that changes the
    // length must change this number too.
    EXPECT_EQ(prompt.size(), 624);
    EXPECT_TRUE(prompt.startsWith(u"Help me free up disk space on this computer. Inspect local disk usage first"_s));
    EXPECT_TRUE(prompt.endsWith(u"Start with inspection and recommendations only."_s));
}

TEST(DiskCleanupHandoff, LinkCarriesThePromptFirstAndTheHomePath) {
    const auto url = DiskCleanupHandoff::url(QUrl::fromLocalFile(u"/home/ann/"_s));
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), u"codex"_s);
    EXPECT_EQ(url->host(), u"new"_s);
    EXPECT_EQ(item(*url, u"prompt"_s), DiskCleanupHandoff::prompt());
    EXPECT_EQ(item(*url, u"path"_s), u"/home/ann"_s);
    // The encoded bytes show what decoded items cannot: the prompt comes first and the path last,
    // without the trailing slash of the input.
    const QByteArray encoded = url->toEncoded();
    EXPECT_TRUE(encoded.startsWith("codex://new?prompt=Help%20me%20free%20up%20disk%20space%20on%20this%20computer."));
    EXPECT_TRUE(encoded.endsWith("&path=/home/ann"));
}

TEST(DiskCleanupHandoff, PlusAndBlankInThePathAreEncoded) {
    const auto url = DiskCleanupHandoff::url(QUrl::fromLocalFile(u"/home/a+b c&d=e#f?g"_s));
    ASSERT_TRUE(url.has_value());
    // A raw "&", "=" or "#" could end or split the item, and many readers take "+" for a blank.
    // "/" and "?" may stand unencoded in a query.
    EXPECT_TRUE(url->toEncoded().endsWith("&path=/home/a%2Bb%20c%26d%3De%23f?g")) << url->toEncoded().constData();
    EXPECT_EQ(item(*url, u"path"_s), u"/home/a+b c&d=e#f?g"_s);
}

TEST(DiskCleanupHandoff, OnlyALocalFolderBelowTheRootIsHandedOver) {
    const struct {
        const char* name;
        QUrl home;
        bool link;
    } cases[] = {
        {"web link", QUrl(u"https://example.com/home/ann"_s), false},
        {"remote file", QUrl(u"file://fileserver/home/ann"_s), false},
        {"relative file", QUrl(u"file:home/ann"_s), false},
        {"no scheme", QUrl(u"/home/ann"_s), false},
        {"root", QUrl::fromLocalFile(u"/"_s), false},
        {"empty", QUrl(), false},
        {"localhost", QUrl(u"file://localhost/home/ann"_s), true},
        {"plain", QUrl(u"file:///home/ann"_s), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiskCleanupHandoff::url(c.home).has_value(), c.link) << c.name;
}

}  // namespace
}  // namespace quillmoor
