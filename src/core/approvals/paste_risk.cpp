#include "core/approvals/paste_risk.h"

#include <string_view>

#include "core/approvals/hidden_characters.h"
#include "core/foundation/text.h"

namespace quillmoor {
namespace {

struct Terminal {
    std::u16string_view app;
    std::u16string_view identifier;
};

// Mac bundle identifiers first; then, for Linux, desktop-file ids (without
// ".desktop"), Wayland app ids and X11 window classes (instance and class name), so
// the platform layer may report whichever it can read.
constexpr Terminal kTerminals[] = {
    {u"Terminal", u"com.apple.Terminal"},
    {u"iTerm2", u"com.googlecode.iterm2"},
    {u"Ghostty", u"com.mitchellh.ghostty"},
    {u"Warp", u"dev.warp.Warp-Stable"},
    {u"kitty", u"net.kovidgoyal.kitty"},
    {u"Alacritty", u"org.alacritty"},
    {u"WezTerm", u"com.github.wez.wezterm"},
    {u"Hyper", u"co.zeit.hyper"},

    {u"GNOME Terminal", u"org.gnome.Terminal"},
    {u"GNOME Terminal", u"gnome-terminal-server"},
    {u"GNOME Terminal", u"gnome-terminal"},
    {u"GNOME Terminal", u"Gnome-terminal"},
    {u"GNOME Console", u"org.gnome.Console"},
    {u"GNOME Console", u"kgx"},
    {u"GNOME Console", u"Kgx"},
    {u"Ptyxis", u"app.devsuite.Ptyxis"},
    {u"Ptyxis", u"org.gnome.Ptyxis"},
    {u"Ptyxis", u"ptyxis"},
    {u"Ptyxis", u"Ptyxis"},
    {u"Konsole", u"org.kde.konsole"},
    {u"Konsole", u"konsole"},
    {u"xterm", u"xterm"},
    {u"xterm", u"XTerm"},
    {u"kitty", u"kitty"},
    {u"Alacritty", u"Alacritty"},
    {u"Alacritty", u"alacritty"},
    {u"WezTerm", u"org.wezfurlong.wezterm"},
    {u"foot", u"foot"},
    {u"foot", u"footclient"},
    {u"Tilix", u"com.gexperts.Tilix"},
    {u"Tilix", u"tilix"},
    {u"Tilix", u"Tilix"},
    {u"Terminator", u"terminator"},
    {u"Terminator", u"Terminator"},
    {u"Xfce Terminal", u"xfce4-terminal"},
    {u"Xfce Terminal", u"Xfce4-terminal"},
    {u"rxvt-unicode", u"urxvt"},
    {u"rxvt-unicode", u"URxvt"},
    {u"rxvt-unicode", u"rxvt-unicode"},
};

}  // namespace

const QSet<QString>& PasteRisk::terminalBundleIDs() {
    static const QSet<QString> identifiers = [] {
        QSet<QString> set;
        for (const Terminal& terminal : kTerminals)
            set.insert(QStringView(terminal.identifier.data(), qsizetype(terminal.identifier.size())).toString());
        return set;
    }();
    return identifiers;
}

std::optional<PasteRisk> PasteRisk::assess(const QString& text, const std::optional<QString>& bundleID,
                                           const QString& appName) {
    if (!bundleID || !terminalBundleIDs().contains(*bundleID))
        return std::nullopt;

    qsizetype bodyEnd = text.size();
    if (text.endsWith(u"\r\n"))
        bodyEnd -= 2;
    else if (!text.isEmpty() && isNewline(text.back().unicode()))
        bodyEnd -= 1;

    qsizetype lineCount = 1;
    for (qsizetype i = 0; i < bodyEnd; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isNewline(c))
            continue;
        if (c == u'\r' && i + 1 < bodyEnd && text.at(i + 1) == u'\n')
            ++i;
        ++lineCount;
    }

    // The seventeen are all single UTF-16 units.
    const QHash<char32_t, QString>& hidden = HiddenCharacters::tokens();
    bool hasHidden = false;
    for (QChar c : text) {
        if (hidden.contains(char32_t(c.unicode()))) {
            hasHidden = true;
            break;
        }
    }

    if (lineCount <= 1 && !hasHidden)
        return std::nullopt;
    return PasteRisk{lineCount, hasHidden, appName};
}

}  // namespace quillmoor
