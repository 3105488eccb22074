/*
 * Pins down the look of the app's shared UI parts by calling them with fixed inputs and comparing
 * colours, sizes, opacities and timings with the expected numbers. The chrome checks need no
 * widget: a test fills in a chrome value and a state, then asks for fill, foreground, scale or
 * size. The drawing checks paint into an image in memory and read single pixels back. Expected
 * colours are mostly written as theme tokens, whose own numbers are fixed in the first test, so a
 * changed token shows up there first. The tests share only small helpers and no state, so their
 * order does not matter.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtDBus/QDBusVariant>

#include "app/ui/button_chrome.h"
#include "app/ui/progress_glyphs.h"
#include "app/ui/quillmoor_brand.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"

namespace quillmoor {
namespace {

namespace T = QuillmoorTheme;

// Colours are compared as text of their 8-bit parts, because QColor's own equality also looks at
// the colour spec and 16-bit parts, where two colours that paint alike can differ. Alpha is the
// fourth part, so black and transparent black stay distinct: QColor(18, 18, 18) gives
// "18,18,18,255".
QString rgb(const QColor& c) { return QStringLiteral("%1,%2,%3,%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()); }

// Rows with a token on both sides check that one token follows another, such as gold and
// stateNeedsYou. Changing the number of a token that others follow needs a new number here only in
// the rows that spell it out.
TEST(Theme, TokensHoldTheirValues) {
    const struct {
        QColor token;
        QColor expected;
    } cases[] = {
        {T::notch(), QColor(0, 0, 0)},         {T::canvas(), QColor(0, 0, 0)},
        {T::surface(), QColor(18, 18, 18)},     {T::elevated(), QColor(28, 28, 28)},
        {T::text(), QColor(255, 255, 255)},     {T::secondary(), QColor(173, 173, 173)},
        {T::tertiary(), QColor(148, 148, 148)}, {T::line(), QColor(48, 48, 48)},
        {T::strongLine(), QColor(71, 71, 71)},  {T::stateNeedsYou(), QColor(255, 179, 64)},
        {T::stateFinished(), QColor(48, 209, 88)}, {T::stateError(), QColor(255, 69, 58)},
        {T::stateWorking(), T::text()},         {T::gold(), T::stateNeedsYou()},
        {T::accent(), QColor(255, 179, 64)},    {T::sage(), QColor(155, 231, 192)},
        {T::danger(), T::stateError()},         {T::claude(), T::text()},
        {QuillmoorPalette::mint(), T::accent()}, {QuillmoorPalette::violet(), T::text()},
        {QuillmoorBrand::midnight(), QColor(10, 10, 11)},
    };
    // A failed row does not stop the loop, so one run reports each token that is off.
    for (const auto& c : cases)
        EXPECT_EQ(rgb(c.token), rgb(c.expected));
}

TEST(Theme, FontsHaveTheirSizesAndWeights) {
    EXPECT_EQ(T::font(T::Font::paneTitle).pixelSize(), 15);
    EXPECT_EQ(T::font(T::Font::paneTitle).weight(), QFont::DemiBold);
    EXPECT_EQ(T::font(T::Font::control).weight(), QFont::Medium);
    EXPECT_EQ(T::font(T::Font::caption).pixelSize(), 11);
    EXPECT_EQ(T::font(T::Font::codeBody).pixelSize(), 13);
    // Every glyph as wide as the next (fontconfig calls Noto Sans Mono "dual" spaced, so
    // QFontInfo::fixedPitch is no test of that).
    const QFontMetricsF code(T::font(T::Font::code));
    // A run of narrow letters and a run of wide ones have equal advances only if the font is
    // monospaced; a proportional fallback font fails here.
    EXPECT_EQ(code.horizontalAdvance(QStringLiteral("iiii")), code.horizontalAdvance(QStringLiteral("MMMM")));
}

TEST(Theme, TextSizesStepAndSnap) {
    using S = NotchTextSize;
    namespace N = NotchTextSizes;
    // A step past either end stops at that end: display stays display, and five down from body is
    // caption.
    EXPECT_EQ(N::stepped(S::body, 1), S::title);
    EXPECT_EQ(N::stepped(S::display, 1), S::display);
    EXPECT_EQ(N::stepped(S::body, -5), S::caption);
    EXPECT_EQ(N::stepped(S::caption, 0), S::caption);
    // Even the largest int must stop at display, so the step may not be added in a way that wraps
    // round to a small or negative position.
    EXPECT_EQ(N::stepped(S::caption, std::numeric_limits<int>::max()), S::display);
    // nearest takes any number of points, including ones outside the range: 0 gives the smallest
    // size and 40 the largest.
    const struct {
        double points;
        S nearest;
    } cases[] = {{12, S::caption}, {14, S::body}, {18.5, S::title}, {0, S::caption}, {40, S::display}};
    for (const auto& c : cases)
        EXPECT_EQ(N::nearest(c.points), c.nearest) << c.points;
    // Unlike nearest, fromRaw accepts exact sizes only. 14 is near enough to be body above, yet it
    // is no stored size and gives nothing, while 22 is display itself.
    EXPECT_EQ(N::fromRaw(14), std::nullopt);
    EXPECT_EQ(N::fromRaw(22), S::display);
}

TEST(Theme, SpringSettlesOnItsTarget) {
    // value takes seconds and durationMs gives milliseconds, hence the division by 1000.0 below.
    // The curve must be within 0.001 of its target when the time is up, or the animation would end
    // with a visible jump.
    EXPECT_EQ(NotchSpring::value(0), 0);
    EXPECT_NEAR(NotchSpring::value(NotchSpring::durationMs() / 1000.0), 1, 0.001);
    // Damping 0.78 overshoots a little.
    double peak = 0;
    // The curve is sampled at each millisecond to find its highest point. A spring from rest with
    // damping ratio 0.78 peaks at 1 + e^(-π · 0.78 / √(1 - 0.78²)), about 1.02, which lies between
    // the two bounds.
    for (int ms = 0; ms < NotchSpring::durationMs(); ++ms)
        peak = std::max(peak, NotchSpring::value(ms / 1000.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.05);
    // quickEase keeps the 180 ms it is given, whereas the fade policy gives an animation that does
    // not run, whatever duration was asked for.
    EXPECT_EQ(motionAnimation(MotionPolicy::Transitions::quickEase, 180).durationMs, 180);
    EXPECT_FALSE(motionAnimation(MotionPolicy::Transitions::fade, 180).animates());
}

TEST(ViewEnvironment, APreviewOnlyAddsSettings) {
    ViewEnvironment e;
    EXPECT_FALSE(e.highContrast());
    // The first preview flag is high contrast. It is enough by itself, with the system setting
    // still off.
    e.preview = QuillmoorAccessibilityPreview{true, false, false};
    EXPECT_TRUE(e.highContrast());
    // With the preview flags all false, the system's setting must still count: the two sources are
    // joined by "or", so a preview cannot hide a need the user has set.
    e.preview = QuillmoorAccessibilityPreview{false, false, false};
    e.system.highContrast = true;
    EXPECT_TRUE(e.highContrast());
    e.system.reduceMotion = true;
    EXPECT_TRUE(e.reduceMotion());
    EXPECT_EQ(e.motion().transitions, MotionPolicy::Transitions::fade);
}

// interpret turns one portal setting into a pointer to the flag it concerns and the flag's new
// value, or into nothing when the setting does not apply. The ASSERT before each use keeps an
// empty result from being dereferenced.
TEST(ViewEnvironment, ReadsThePortalsAccessibilitySettings) {
    using S = SystemAccessibility;
    // The value may come wrapped in a QDBusVariant, as here, or bare, as in the next call; both
    // must be read.
    const auto contrast = S::interpret(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"),
                                       QVariant::fromValue(QDBusVariant(QVariant(uint(1)))));
    ASSERT_TRUE(contrast);
    EXPECT_EQ(contrast->first, &SystemAccessibilityFlags::highContrast);
    EXPECT_TRUE(contrast->second);
    const auto normal = S::interpret(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"),
                                     QVariant(uint(0)));
    ASSERT_TRUE(normal);
    EXPECT_FALSE(normal->second);
    // This setting has the opposite sense of the flag it feeds: animations off (false) means
    // reduceMotion on (true).
    const auto animations = S::interpret(QStringLiteral("org.gnome.desktop.interface"),
                                         QStringLiteral("enable-animations"), QVariant(false));
    ASSERT_TRUE(animations);
    EXPECT_EQ(animations->first, &SystemAccessibilityFlags::reduceMotion);
    EXPECT_TRUE(animations->second);
    // Wrong types and other keys are not ours.
    EXPECT_FALSE(S::interpret(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"),
                              QVariant(QStringLiteral("1"))));
    EXPECT_FALSE(S::interpret(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                              QVariant(uint(1))));
}

TEST(ButtonChrome, SizesAndShapes) {
    QuillmoorButtonChrome action;
    action.kind = QuillmoorButtonKind::action;
    // The action button's 40 wide label gains 24 in width, and its height goes from 16 to 28.
    EXPECT_EQ(action.size({40, 16}), QSizeF(64, 28));
    EXPECT_EQ(action.cornerRadius(), 10);
    QuillmoorButtonChrome bar;
    bar.kind = QuillmoorButtonKind::bar;
    bar.actionHeight = 28;
    // The bar's height comes out 4 above its actionHeight (28 + 4 = 32), and the corner radius of
    // 16 is half of that, which makes the ends round.
    EXPECT_EQ(bar.size({40, 16}), QSizeF(72, 32));
    EXPECT_EQ(bar.cornerRadius(), 16);
    QuillmoorButtonChrome row;
    row.kind = QuillmoorButtonKind::row;
    row.rowInset = 3;
    // rowInset counts at top and bottom: 20 + 2 · 3 = 26.
    EXPECT_EQ(row.size({100, 20}), QSizeF(116, 26));
    QuillmoorButtonChrome icon;
    icon.kind = QuillmoorButtonKind::icon;
    icon.iconSize = 24;
    // An icon button takes its square from iconSize, not from the 13 × 13 content.
    EXPECT_EQ(icon.size({13, 13}), QSizeF(24, 24));
}

TEST(ButtonChrome, FillForegroundAndScaleFollowTheState) {
    const auto make = [](QuillmoorButtonKind kind, bool prominent) {
        QuillmoorButtonChrome c;
        c.kind = kind;
        c.prominent = prominent;
        return c;
    };
    const auto action = make(QuillmoorButtonKind::action, false);
    const auto icon = make(QuillmoorButtonKind::icon, false);
    const auto rowKind = make(QuillmoorButtonKind::row, false);
    const auto prominent = make(QuillmoorButtonKind::action, true);
    // Each state below differs from rest in just the flags its name tells, so a changed result can
    // be put down to them. hover is a number, not a flag, and is set to 1 here.
    ChromeState rest;
    ChromeState pressed;
    pressed.pressed = true;
    ChromeState focused;
    focused.focused = true;
    ChromeState focusedHighContrast = focused;
    focusedHighContrast.highContrast = true;
    ChromeState restHighContrast;
    restHighContrast.highContrast = true;
    ChromeState disabled;
    disabled.enabled = false;
    ChromeState disabledHover = disabled;
    disabledHover.hover = 1;
    ChromeState focusedPressedHovered = focused;
    focusedPressedHovered.pressed = true;
    focusedPressedHovered.hover = 1;
    ChromeState reduced = pressed;
    reduced.reduceMotion = true;

    EXPECT_EQ(rgb(action.fill(rest)), rgb(T::elevated()));
    // High contrast changes the plain action's resting fill, but the icon button further down
    // stays transparent at rest even then.
    EXPECT_EQ(rgb(action.fill(restHighContrast)), rgb(T::white(0.24)));
    EXPECT_EQ(rgb(action.fill(focused)), rgb(T::white(1, 0.28)));
    EXPECT_EQ(rgb(action.fill(focusedHighContrast)), rgb(T::white(1, 0.5)));
    EXPECT_EQ(rgb(action.fill(focusedPressedHovered)), rgb(T::white(1, 0.28)));  // focus wins
    EXPECT_EQ(rgb(action.fill(disabledHover)), rgb(T::elevated()));              // no hover when disabled
    EXPECT_EQ(rgb(action.foreground(disabled)), rgb(T::tertiary()));
    EXPECT_EQ(rgb(icon.fill(restHighContrast)), rgb(QColor(Qt::transparent)));
    EXPECT_EQ(rgb(icon.foreground(rest)), rgb(T::secondary()));
    // Focus leaves the icon's foreground as it is at rest; a press brightens it.
    EXPECT_EQ(rgb(icon.foreground(focused)), rgb(T::secondary()));
    EXPECT_EQ(rgb(icon.foreground(pressed)), rgb(T::text()));
    // A prominent button ignores focus and high contrast; press and hover change it.
    EXPECT_EQ(rgb(prominent.fill(focusedHighContrast)), rgb(T::text()));
    EXPECT_EQ(rgb(prominent.fill(pressed)), rgb(T::withOpacity(T::text(), 0.78)));
    EXPECT_EQ(rgb(prominent.fill(disabled)), rgb(T::surface()));
    EXPECT_EQ(rgb(prominent.foreground(rest)), rgb(T::notch()));
    // Only the action kind shrinks when pressed. A row keeps its size, and reduceMotion, tested
    // with the same press, turns the shrinking off for the action too.
    EXPECT_EQ(action.scale(pressed), 0.97);
    EXPECT_EQ(rowKind.scale(pressed), 1);
    EXPECT_EQ(action.scale(reduced), 1);
}

TEST(TextAndCardChrome, FollowTheirRules) {
    ChromeState rest, pressed, focused, disabled, hc, hcPressed;
    pressed.pressed = true;
    focused.focused = true;
    disabled.enabled = false;
    hc.highContrast = true;
    hcPressed = hc;
    hcPressed.pressed = true;
    EXPECT_EQ(rgb(QuillmoorTextChrome::foreground(disabled)), rgb(T::tertiary()));
    EXPECT_EQ(rgb(QuillmoorTextChrome::foreground(rest)), rgb(T::secondary()));
    EXPECT_EQ(rgb(QuillmoorTextChrome::foreground(focused)), rgb(T::text()));
    EXPECT_EQ(QuillmoorTextChrome::washOpacity(rest), 0);
    // Focus shows in a text button by brighter text and a ring, never by the wash, which belongs
    // to the press.
    EXPECT_EQ(QuillmoorTextChrome::washOpacity(focused), 0);
    EXPECT_EQ(QuillmoorTextChrome::washOpacity(pressed), 0.12);
    EXPECT_EQ(QuillmoorTextChrome::ringWidth(focused), 1.5);
    ChromeState focusedHc = focused;
    focusedHc.highContrast = true;
    EXPECT_EQ(QuillmoorTextChrome::ringWidth(focusedHc), 2);
    EXPECT_EQ(QuillmoorTextChrome::size({30, 16}).height(), 24);

    EXPECT_EQ(QuillmoorCardChrome::tintOpacity(rest), 0.07);
    EXPECT_EQ(QuillmoorCardChrome::tintOpacity(hc), 0.2);
    // In high contrast a press leaves the card's tint at 0.2, so the press shows through the scale
    // below.
    EXPECT_EQ(QuillmoorCardChrome::tintOpacity(hcPressed), 0.2);
    EXPECT_EQ(QuillmoorCardChrome::tintOpacity(focused), 0.28);
    EXPECT_EQ(QuillmoorCardChrome::scale(hcPressed), 0.985);

    // A false first argument decides the opacity even when the second is true; the second dims the
    // button only when the first is true.
    EXPECT_EQ(QuillmoorSwitchButtonStyle::opacity(false, true), 0.45);
    EXPECT_EQ(QuillmoorSwitchButtonStyle::opacity(true, true), 0.75);
    EXPECT_EQ(QuillmoorSwitchButtonStyle::opacity(true, false), 1);
    // The ring grows by 4 on the left and right only: x goes from 10 to 6 and the width from 40 to
    // 48, while y and height stay.
    EXPECT_EQ(QuillmoorSwitchButtonStyle::focusRingRect(QRectF(10, 0, 40, 26)), QRectF(6, 0, 48, 26));
}

// Alpha of the pixel at (x, y) of a 12 × 12 glyph drawn at DPR 4.
int alphaAt(const QImage& image, double x, double y) { return qAlpha(image.pixel(int(x * 4), int(y * 4))); }

// 48 pixels at a device pixel ratio of 4 let the callbacks draw in 12 × 12 logical units. The
// ratio must be set before the painter opens, and the fill is needed because a new QImage holds
// undefined pixels.
QImage glyph(const std::function<void(QPainter&)>& draw) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(4);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

TEST(ProgressGlyphs, PieAndRingCoverWhatTheyShow) {
    const QImage empty = glyph([](QPainter& p) { paintFocusPie(p, QRectF(0, 0, 12, 12), 0, Qt::white); });
    const QImage full = glyph([](QPainter& p) { paintFocusPie(p, QRectF(0, 0, 12, 12), 1, Qt::white); });
    EXPECT_EQ(alphaAt(empty, 6, 6), 0);
    EXPECT_EQ(alphaAt(full, 6, 6), 255);
    // A quarter runs clockwise from the top. The first point sampled below, (9.5, 2.5), is pixel
    // (38, 10), in the upper right where the arc passes.
    const QImage quarter = glyph([](QPainter& p) { paintUsageRing(p, QRectF(0, 0, 12, 12), 0.25, Qt::white); });
    // Twelve to three o'clock is drawn fully; six o'clock only carries the faint track.
    EXPECT_EQ(alphaAt(quarter, 9.5, 2.5), 255);
    EXPECT_LT(alphaAt(quarter, 6, 10.9), 120);
    const QImage over = glyph([](QPainter& p) { paintUsageRing(p, QRectF(0, 0, 12, 12), 1.3, Qt::white); });
    const QImage one = glyph([](QPainter& p) { paintUsageRing(p, QRectF(0, 0, 12, 12), 1, Qt::white); });
    // Usage above the limit draws as a full ring, pixel for pixel, instead of starting a second
    // lap: 1.3 is cut to 1.
    EXPECT_EQ(over, one);
    EXPECT_EQ(UsageRing(1.3).drawnFraction(), 1);
}

TEST(Symbols, EveryTableEntryDrawsAndUnknownNamesGetAPlaceholder) {
    for (const QString& name : QuillmoorSymbols::names()) {
        const QImage image = QuillmoorSymbols::image(name, 16, Qt::white, 2);
        // The size is 16 logical units at ratio 2. An ASSERT is used because the counting below
        // makes sense only for an image of the right size.
        ASSERT_EQ(image.size(), QSize(32, 32)) << name.toStdString();
        int inked = 0;
        // Counts the pixels with any ink at all. More than 20 of the 1024 must be touched, so an
        // entry that draws nothing, or a mere speck, fails with its name.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(inked, 20) << name.toStdString();
    }
    EXPECT_FALSE(QuillmoorSymbols::isKnown(QStringLiteral("no.such.symbol")));
    // An unknown name still gives an image with something in it, so a misspelt symbol shows on
    // screen. At ratio 1 the pixel position below equals the logical one.
    const QImage placeholder = QuillmoorSymbols::image(QStringLiteral("no.such.symbol"), 16, Qt::white, 1);
    EXPECT_GT(qAlpha(placeholder.pixel(3, 8)), 0);
    EXPECT_EQ(QuillmoorSymbols::iconName(QStringLiteral("tray")), QStringLiteral("mail-folder-inbox"));
    // No theme icon name is an ordinary answer, so callers must check the optional before using
    // it.
    EXPECT_EQ(QuillmoorSymbols::iconName(QStringLiteral("bolt.fill")), std::nullopt);
    // The store's and the modules' notice glyphs.
    for (const char* notice : {"sun.max", "checkmark.circle", "lock.open", "phone.down", "bell"})
        EXPECT_TRUE(QuillmoorSymbols::isKnown(QString::fromLatin1(notice))) << notice;
}

// The stand-in pane's glyph and the plan usage notice's glyph are drawn from the icon
// theme, not as the unknown-name placeholder.
TEST(Symbols, ThePaneAndUsageNoticeGlyphsComeFromTheIconTheme) {
    for (const char* symbol : {"bubble.left", "gauge.with.dots.needle.67percent"}) {
        const std::optional<QString> icon = QuillmoorSymbols::iconName(QString::fromLatin1(symbol));
        ASSERT_TRUE(icon.has_value()) << symbol;
        // Having a name is not enough: a file must be found for it at size 22, so this test
        // depends on the icon theme available where it runs.
        EXPECT_FALSE(QuillmoorSymbols::iconFile(*icon, 22).isEmpty()) << symbol;
    }
}

TEST(Surfaces, FillsAndHiddenContent) {
    EXPECT_EQ(rgb(surfaceFill(false)), rgb(T::surface()));
    EXPECT_EQ(rgb(surfaceFill(true)), rgb(T::white(0.16)));
    // The content shrinks to 0.96 only if both arguments are true. With only the first it vanishes
    // at full size, and with the first false the second has no effect.
    EXPECT_EQ(islandContentHidden(true, true), (ContentLook{0.96, 0}));
    EXPECT_EQ(islandContentHidden(true, false), (ContentLook{1, 0}));
    EXPECT_EQ(islandContentHidden(false, true), (ContentLook{1, 1}));
    // The first flag of the policy gives the 150 ms transition without scaling and the second
    // gives the 120 ms one; with no flag set, the content scales.
    const MotionPolicy fade(true, false, false);
    EXPECT_FALSE(contentTransition(fade).scales);
    EXPECT_EQ(contentTransition(fade).animation.durationMs, 150);
    const MotionPolicy quick(false, true, false);
    EXPECT_EQ(contentTransition(quick).animation.durationMs, 120);
    EXPECT_TRUE(contentTransition(MotionPolicy(false, false, false)).scales);
}

TEST(Brand, PicksTheMarkByHeight) {
    // The resources are checked first, so that a missing image is reported here and not as a wrong
    // path further down.
    ASSERT_TRUE(QuillmoorBrand::resourcesValid());
    ASSERT_TRUE(QuillmoorBrand::markPath(32));
    EXPECT_TRUE(QuillmoorBrand::markPath(32)->endsWith(QStringLiteral("quillmoor-mark-small.png")));
    // The limit of 32 itself still belongs to the small mark; anything above it, even by half a
    // unit, takes the full one.
    EXPECT_TRUE(QuillmoorBrand::markPath(32.5)->endsWith(QStringLiteral("quillmoor-mark-full.png")));
    // The full mark is 2:1.
    QuillmoorBrandMark mark(24);
    // Below the limit the mark is square, so its width equals its height.
    EXPECT_EQ(mark.markSize(), QSizeF(24, 24));
    QuillmoorBrandMark full(48);
    EXPECT_EQ(full.markSize(), QSizeF(96, 48));
    EXPECT_EQ(full.accessibleName(), QStringLiteral("Quillmoor"));
}

}  // namespace
}  // namespace quillmoor
