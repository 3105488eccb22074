/*
 * Checks how copied text is sorted into a kind, which copies are kept out of the history and how
 * often the clipboard is polled. The classifier trims the text and then asks whether all of it is
 * a colour, a link or an email address, or whether several lines look like code; anything else is
 * plain text. The privacy rules look only at the offered types and the source, not at the copied
 * text. Every function here is called without shared state, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/clipboard/clipboard_classifier.h"
#include "core/clipboard/clipboard_polling.h"
#include "core/clipboard/clipboard_privacy.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(ClipboardKind, RawValuesAndSymbols) {
    struct Case {
        ClipboardKind kind;
        QString raw;
        QString symbol;
    };
    const QList<Case> cases = {
        {ClipboardKind::text, u"text"_s, u"text.alignleft"_s},
        {ClipboardKind::link, u"link"_s, u"link"_s},
        {ClipboardKind::email, u"email"_s, u"envelope"_s},
        {ClipboardKind::color, u"color"_s, u"paintpalette"_s},
        {ClipboardKind::code, u"code"_s, u"chevron.left.forwardslash.chevron.right"_s},
    };
    for (const Case& c : cases) {
        // The raw text has to survive both directions, and reading it is case-sensitive, as "Text"
        // below shows.
        EXPECT_EQ(toRaw(c.kind), c.raw);
        EXPECT_EQ(symbol(c.kind), c.symbol);
        EXPECT_EQ(clipboardKindFromRaw(c.raw), c.kind);
    }
    EXPECT_EQ(clipboardKindFromRaw(u"Text"), std::nullopt);
}

TEST(ClipboardClassifier, HexColoursOfThreeSixOrEightDigits) {
    const ClipboardClassifier::Color white{1, 1, 1};
    EXPECT_EQ(ClipboardClassifier::color(u"#FFF"_s), white);
    EXPECT_EQ(ClipboardClassifier::color(u"#ffffff"_s), white);
    EXPECT_EQ(ClipboardClassifier::color(u"#ffffff80"_s), white);  // alpha ignored
    // A short form doubles each digit: "a" becomes "aa", which is 170, and channels are held as
    // fractions of 255.
    EXPECT_EQ(ClipboardClassifier::color(u"#f0a"_s), (ClipboardClassifier::Color{1, 0, 170.0 / 255}));
    // The whole string must match. Outer spaces are refused because trimming is left to kind(),
    // and full-width digits are refused although Unicode counts them as digits.
    for (const QString& text : {u"#ffff"_s, u"#ggg"_s, u"#"_s, u" #fff"_s, u"fff"_s, u"#fff "_s, u"#１２３"_s})
        EXPECT_EQ(ClipboardClassifier::color(text), std::nullopt) << text.toStdString();
}

TEST(ClipboardClassifier, CssTextRoundsEachChannel) {
    EXPECT_EQ(ClipboardClassifier::cssRGB(u"#abc"_s), u"rgb(170, 187, 204)"_s);
    // Hex 80 is 128, held as 128/255. It must come back as 128, which is why the channel is
    // rounded and not cut off.
    EXPECT_EQ(ClipboardClassifier::cssRGB(u"#ff8000"_s), u"rgb(255, 128, 0)"_s);
    // The last two digits are alpha and are dropped, so a fully transparent black still reads as
    // black.
    EXPECT_EQ(ClipboardClassifier::cssRGB(u"#00000000"_s), u"rgb(0, 0, 0)"_s);
    EXPECT_EQ(ClipboardClassifier::cssRGB(u"orange"_s), std::nullopt);
}

TEST(ClipboardClassifier, KindOfText) {
    struct Case {
        QString text;
        ClipboardKind kind;
    };
    const QList<Case> cases = {
        {u"#FFF"_s, ClipboardKind::color},
        {u"  #ffffff80\n"_s, ClipboardKind::color},  // trimmed first
        {u"#ffff"_s, ClipboardKind::text},
        {u"https://example.com/a?b=c"_s, ClipboardKind::link},
        {u"HTTPS://example.com"_s, ClipboardKind::link},
        {u"http://example.com"_s, ClipboardKind::link},
        {u"https://localhost"_s, ClipboardKind::text},
        {u"localhost"_s, ClipboardKind::text},
        {u"ftp://example.com/file"_s, ClipboardKind::text},
        {u"example.com"_s, ClipboardKind::text},
        {u"https://example.com and more"_s, ClipboardKind::text},
        {u"ADA@EXAMPLE.ORG"_s, ClipboardKind::email},
        {u"ada.l+notes@mail.example.co"_s, ClipboardKind::email},
        {u"ada@example.c"_s, ClipboardKind::text},
        {u"ada@example.org thanks"_s, ClipboardKind::text},
        {u"ada@example.org\u00A0"_s, ClipboardKind::email},  // no-break space trimmed
        {u"if (x) {"_s, ClipboardKind::text},                 // one line is never code
        {u"ls -la\nrun();"_s, ClipboardKind::code},
        {u"first line\nsecond line"_s, ClipboardKind::text},
        {u"let x = 1\ny"_s, ClipboardKind::code},
        {u"Let x\ny"_s, ClipboardKind::text},  // markers keep their case
        {u"a\r\nb => c"_s, ClipboardKind::code},
        {u""_s, ClipboardKind::text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardClassifier::kind(c.text), c.kind) << c.text.toStdString();
}

TEST(ClipboardPrivacy, RefusesMarkedCopiesAndPasswordManagers) {
    const QStringList plain = {u"public.utf8-plain-text"_s, u"text/plain"_s};
    EXPECT_FALSE(ClipboardPrivacy::shouldRecord({u"text/plain"_s, u"org.nspasteboard.ConcealedType"_s}, std::nullopt));
    // Each listed type must be enough by itself, even when the copy comes from an ordinary editor.
    for (const QString& type : ClipboardPrivacy::ignoredTypes())
        EXPECT_FALSE(ClipboardPrivacy::shouldRecord({type}, u"org.kde.kate"_s)) << type.toStdString();
    EXPECT_FALSE(ClipboardPrivacy::shouldRecord(plain, u"com.bitwarden.desktop"_s));
    EXPECT_TRUE(ClipboardPrivacy::shouldRecord(plain, u"com.Bitwarden.desktop"_s));  // compared exactly
    // An unknown source is no reason to refuse, and neither is an empty list of types below.
    EXPECT_TRUE(ClipboardPrivacy::shouldRecord(plain, std::nullopt));
    EXPECT_TRUE(ClipboardPrivacy::shouldRecord({}, u"org.kde.kate"_s));
    EXPECT_EQ(ClipboardPrivacy::ignoredTypes().size(), 5);
    EXPECT_EQ(ClipboardPrivacy::ignoredApps().size(), 7);
}

TEST(ClipboardPrivacy, RefusesLinuxPasswordManagerCopies) {
    const QStringList types = {u"text/plain"_s, QString::fromLatin1(ClipboardPrivacy::passwordManagerHintType)};
    using Source = ClipboardPrivacy::Source;
    EXPECT_FALSE(ClipboardPrivacy::shouldRecord(types, Source{std::nullopt, "secret", {}}));
    // Only the secret mark refuses; the format alone or other data does not.
    EXPECT_TRUE(ClipboardPrivacy::shouldRecord(types, Source{std::nullopt, {}, {}}));
    EXPECT_TRUE(ClipboardPrivacy::shouldRecord(types, Source{std::nullopt, "public", {}}));

    // Case is ignored for these names, unlike the app identifiers above, and the names are tried
    // in both positions because one match is enough. A reverse-domain form such as
    // "org.keepassxc.KeePassXC" matches as well.
    for (const QString& name : {u"keepassxc"_s, u"KeePassXC"_s, u"org.keepassxc.KeePassXC"_s, u"Bitwarden"_s,
                                u"1Password"_s, u"seahorse"_s, u"Org.gnome.Seahorse.Application"_s}) {
        EXPECT_FALSE(ClipboardPrivacy::shouldRecord({u"text/plain"_s}, Source{std::nullopt, {}, {u"main"_s, name}}))
            << name.toStdString();
        EXPECT_FALSE(ClipboardPrivacy::shouldRecord({u"text/plain"_s}, Source{std::nullopt, {}, {name, u"Other"_s}}))
            << name.toStdString();
    }
    EXPECT_TRUE(ClipboardPrivacy::shouldRecord({u"text/plain"_s}, Source{std::nullopt, {}, {u"kate"_s, u"kate"_s}}));
    // A name that only begins with a manager's name is a different program, so a plain prefix test
    // would be too wide.
    EXPECT_TRUE(ClipboardPrivacy::shouldRecord({u"text/plain"_s}, Source{std::nullopt, {}, {u"keepassxc-notes"_s}}));
    // The Turkish dotless i is not an ASCII letter, so it never folds into a manager's name.
    EXPECT_TRUE(ClipboardPrivacy::shouldRecord({u"text/plain"_s}, Source{std::nullopt, {}, {u"B\u0130TWARDEN"_s}}));
    // The platform-independent rules still hold.
    EXPECT_FALSE(ClipboardPrivacy::shouldRecord({u"org.nspasteboard.TransientType"_s}, Source{}));
    EXPECT_FALSE(ClipboardPrivacy::shouldRecord({}, Source{u"com.lastpass.LastPass"_s, {}, {}}));
}

TEST(ClipboardPolling, TurnsIdleAfterAQuietMinute) {
    EXPECT_EQ(ClipboardPolling::interval(0), 0.75);
    EXPECT_EQ(ClipboardPolling::interval(59.9), 0.75);
    // The switch happens at exactly 60 quiet seconds. A value that is not a number keeps the
    // shorter interval instead of slowing the polling down.
    EXPECT_EQ(ClipboardPolling::interval(60), 2);
    EXPECT_EQ(ClipboardPolling::interval(std::numeric_limits<double>::infinity()), 2);
    EXPECT_EQ(ClipboardPolling::interval(std::nan("")), 0.75);
}

}  // namespace
}  // namespace quillmoor
