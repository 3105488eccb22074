/*
 * Checks when a paste should raise a question. assess() gives a PasteRisk only if the target's
 * identifier is in terminalBundleIDs() and the text has several lines or a hidden character; the
 * result holds the line count, whether hidden characters were found and the app's display name.
 * One table varies the text and target, and a second test walks through the known terminals.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include "core/approvals/paste_risk.h"

using namespace Qt::StringLiterals;

namespace quillmoor::paste_risk_test {
namespace {

const QString kGhostty = u"com.mitchellh.ghostty"_s;

struct RiskCase {
    QString text;
    std::optional<QString> bundleID;
    // No value means that the paste goes ahead without a question.
    std::optional<PasteRisk> risk;
};

// The suite needs a name other than PasteRisk, because GoogleTest does not let TEST and TEST_P
// share one suite and the plain test below uses that name.
class PasteRisks : public ::testing::TestWithParam<RiskCase> {};

TEST_P(PasteRisks, AsksOnlyForSeveralLinesOrHiddenCharactersIntoATerminal) {
    const RiskCase& c = GetParam();
    EXPECT_EQ(PasteRisk::assess(c.text, c.bundleID, u"App"_s), c.risk) << c.text.toStdString();
}

// One final line break does not count as a further line: three letters on three lines give 3 with
// or without it, and a second final break makes 4. A carriage return and newline pair is one
// break. The line separator counts as a break and not as a hidden character, and escape counts as
// neither, so a single line holding it gives no risk. Identifiers are matched by exact case, and a
// missing one is never a terminal.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteRisks,
    ::testing::Values(
        RiskCase{u"ls -l"_s, u"com.apple.Terminal"_s, std::nullopt},
        RiskCase{u"ls -l\n"_s, u"com.apple.Terminal"_s, std::nullopt},
        RiskCase{u"ls -l\r\n"_s, u"com.apple.Terminal"_s, std::nullopt},
        RiskCase{u""_s, u"com.apple.Terminal"_s, std::nullopt},
        RiskCase{u"\n"_s, u"com.apple.Terminal"_s, std::nullopt},
        RiskCase{u"a\nb\nc"_s, kGhostty, PasteRisk{3, false, u"App"_s}},
        RiskCase{u"a\nb\nc\n"_s, kGhostty, PasteRisk{3, false, u"App"_s}},
        RiskCase{u"a\nb\nc\n\n"_s, kGhostty, PasteRisk{4, false, u"App"_s}},
        RiskCase{u"a\r\nb"_s, kGhostty, PasteRisk{2, false, u"App"_s}},
        RiskCase{u"a\u2028b"_s, kGhostty, PasteRisk{2, false, u"App"_s}},
        RiskCase{u"a\rb\u000Bc\u000Cd\u0085e\u2029f"_s, kGhostty, PasteRisk{6, false, u"App"_s}},
        RiskCase{u"\r\n\r\n"_s, kGhostty, PasteRisk{2, false, u"App"_s}},
        RiskCase{u"echo\u200Bhi"_s, u"com.googlecode.iterm2"_s, PasteRisk{1, true, u"App"_s}},
        RiskCase{u"echo \u202Ehi\n"_s, u"com.googlecode.iterm2"_s, PasteRisk{1, true, u"App"_s}},
        RiskCase{u"echo\u001Bhi"_s, u"com.googlecode.iterm2"_s, std::nullopt},
        RiskCase{u"a\u2028b"_s, u"com.googlecode.iterm2"_s, PasteRisk{2, false, u"App"_s}},
        RiskCase{u"a\nb\u200B"_s, u"com.apple.TextEdit"_s, std::nullopt},
        RiskCase{u"a\nb\u200B"_s, std::nullopt, std::nullopt},
        RiskCase{u"a\nb"_s, u"com.apple.terminal"_s, std::nullopt},
        RiskCase{u"a\nb"_s, u"Konsole"_s, std::nullopt}));

TEST(PasteRisk, KnowsTheMacAndLinuxTerminals) {
    const QStringList terminals{
        // Mac bundle identifiers.
        u"com.apple.Terminal"_s, u"com.googlecode.iterm2"_s, u"com.mitchellh.ghostty"_s, u"dev.warp.Warp-Stable"_s,
        u"net.kovidgoyal.kitty"_s, u"org.alacritty"_s, u"com.github.wez.wezterm"_s, u"co.zeit.hyper"_s,
        // Linux desktop-file ids and window classes.
        u"org.gnome.Terminal"_s, u"gnome-terminal-server"_s, u"org.kde.konsole"_s, u"konsole"_s, u"xterm"_s,
        u"XTerm"_s, u"kitty"_s, u"Alacritty"_s, u"org.wezfurlong.wezterm"_s, u"foot"_s, u"tilix"_s,
        u"com.gexperts.Tilix"_s, u"terminator"_s, u"xfce4-terminal"_s, u"urxvt"_s, u"URxvt"_s,
        // GNOME Console, Ptyxis (old and new app ids) and GNOME Terminal's X11 instance.
        u"org.gnome.Console"_s, u"kgx"_s, u"Kgx"_s, u"app.devsuite.Ptyxis"_s, u"org.gnome.Ptyxis"_s, u"ptyxis"_s,
        u"Ptyxis"_s, u"gnome-terminal"_s, u"Gnome-terminal"_s, u"konsole"_s, u"footclient"_s, u"Tilix"_s};
    for (const QString& terminal : terminals) {
        EXPECT_TRUE(PasteRisk::terminalBundleIDs().contains(terminal)) << terminal.toStdString();
        // Two lines are the smallest count that raises the question without hidden characters, so
        // a result here rests on the identifier being known.
        EXPECT_EQ(PasteRisk::assess(u"a\nb"_s, terminal, u"Terminal"_s), (PasteRisk{2, false, u"Terminal"_s}))
            << terminal.toStdString();
    }
    for (const QString& other : {u"org.gnome.TextEditor"_s, u"firefox"_s, u""_s})
        EXPECT_FALSE(PasteRisk::terminalBundleIDs().contains(other)) << other.toStdString();
}

}  // namespace
}  // namespace quillmoor::paste_risk_test
