/*
 * Checks which key chords ShortcutRules leaves free, warns about or refuses, and what its reasons
 * say. Two tables pair a written chord with the expected outcome: chord() turns the text into a Qt
 * key and modifiers and, through KeyCodes, into a KeyCombo; expectOutcome() then asks for the
 * rule, compares the desktops named in its reason, and confirms that refusal() and warning() agree
 * with it. Two more tests cover the retired chord for opening the panel, whose answer depends on
 * the action, and the rules' own list of known chords, tried as they stand and with one more
 * modifier bit.
 */
#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include "core/shortcuts/key_codes.h"
#include "core/shortcuts/shortcut_rules.h"

using namespace Qt::StringLiterals;

namespace quillmoor::shortcut_rules_test {
namespace {

// A chord as a Linux user writes it ("Super+Shift+Page Up", "Ctrl+Alt+KP3"), recorded the
// way the shortcut recorder records the key press.
KeyCombo chord(const QString& written) {
    // The last part is the key and the parts before it are modifiers, in whatever order they are
    // written. Only plus signs separate them, so "Super+Page Up" gives "Super" and "Page Up", with
    // the space kept in the key name.
    QStringList parts = written.split(u'+');
    // "Super+=" and "Super+-" end in the key itself.
    if (written.endsWith(u"++"_s)) {
        // A plus sign as the key is also the separator: "Ctrl++" splits into "Ctrl" and two empty
        // parts. Dropping one and writing "+" over the other leaves "Ctrl" and "+".
        parts.removeLast();
        parts.last() = u"+"_s;
    }
    // Starts with no modifier set, so a chord written as a bare key, such as "Print", is looked up
    // without any.
    Qt::KeyboardModifiers modifiers;
    // Taken off the list, not just read, so that the loop below sees the modifiers alone and does
    // not report the key as an unknown one.
    const QString key = parts.takeLast();
    for (const QString& part : parts) {
        // Names match by exact case. An unknown one records a test failure and adds no flag, and
        // the loop goes on with the next part.
        if (part == u"Ctrl")
            modifiers |= Qt::ControlModifier;
        else if (part == u"Alt")
            modifiers |= Qt::AltModifier;
        else if (part == u"Shift")
            modifiers |= Qt::ShiftModifier;
        else if (part == u"Super")
            modifiers |= Qt::MetaModifier;
        else
            ADD_FAILURE() << "unknown modifier in " << written.toStdString();
    }
    // A key name that fits none of the branches below keeps this value and goes to KeyCodes::combo
    // with it.
    int qtKey = Qt::Key_unknown;
    // Built on the first call and kept for the later ones. A key name of several characters has to
    // be listed here unless it is an F key or a keypad digit, since the last branch below takes
    // single characters only.
    static const QHash<QString, int> named{
        {u"Esc"_s, Qt::Key_Escape},       {u"Tab"_s, Qt::Key_Tab},         {u"Space"_s, Qt::Key_Space},
        {u"Return"_s, Qt::Key_Return},    {u"Delete"_s, Qt::Key_Delete},   {u"Insert"_s, Qt::Key_Insert},
        {u"Home"_s, Qt::Key_Home},        {u"End"_s, Qt::Key_End},         {u"Page Up"_s, Qt::Key_PageUp},
        {u"Page Down"_s, Qt::Key_PageDown}, {u"Left"_s, Qt::Key_Left},     {u"Right"_s, Qt::Key_Right},
        {u"Up"_s, Qt::Key_Up},            {u"Down"_s, Qt::Key_Down},       {u"`"_s, Qt::Key_QuoteLeft},
        {u"="_s, Qt::Key_Equal},          {u"-"_s, Qt::Key_Minus},         {u"."_s, Qt::Key_Period},
        {u"["_s, Qt::Key_BracketLeft},    {u"]"_s, Qt::Key_BracketRight},  {u"Print"_s, Qt::Key_Print},
    };
    // Listed names win over the patterns that follow, so a new name starting with F or KP can be
    // added to the table without being read as a numbered key.
    if (named.contains(key)) {
        qtKey = named.value(key);
    } else if (key.size() > 1 && key.startsWith(u'F')) {
        // Qt numbers the F keys in a row, so "F12" gives Key_F1 + 12 - 1. The length test keeps
        // the letter F, as in "Ctrl+Alt+F", out of this branch; its missing number would read as 0
        // and give the code before Key_F1.
        qtKey = Qt::Key_F1 + key.mid(1).toInt() - 1;
    } else if (key.startsWith(u"KP"_s)) {
        // Qt reports a keypad digit with the same key code as the top row, so only this flag tells
        // them apart: "KP3" becomes Key_0 + 3 plus the flag. The tables rely on it, as "Super+1"
        // warns while "Super+KP1" is free.
        modifiers |= Qt::KeypadModifier;
        qtKey = Qt::Key_0 + key.mid(2).toInt();
    } else if (key.size() == 1) {
        // Qt's codes for letters are those of the capitals, so a lower-case letter is raised
        // first. Digits and brackets pass through toUpper unchanged.
        qtKey = key.at(0).toUpper().unicode();
    }
    const auto combo = KeyCodes::combo(qtKey, modifiers);
    if (!combo)
        ADD_FAILURE() << "no stored form for " << written.toStdString();
    // ADD_FAILURE records the failure without leaving the function, so a value is still needed
    // here. The default combo lets the caller go on.
    return combo.value_or(KeyCombo());
}

// The three answers a table can expect: no rule at all, a rule whose isRefused is false, and a
// rule whose isRefused is true.
enum class Outcome { free, warns, refused };

// Both helpers below walk this list, which fixes the order of their output and the exact spelling
// they look for. A desktop missing here would be skipped on both sides of the comparison, so a new
// one has to be added here as well as to the tables.
constexpr const char* kDesktops[] = {"GNOME", "KDE Plasma", "Xfce"};

// The desktops a reason names, in the order of kDesktops.
std::string desktopsIn(const QString& reason) {
    // Each name is searched for as plain text anywhere in the reason, by exact case, and is listed
    // once however often it occurs. A reason that names none of them gives an empty string.
    QStringList named;
    for (const char* desktop : kDesktops) {
        if (reason.contains(QLatin1StringView(desktop)))
            named.append(QLatin1StringView(desktop));
    }
    return named.join(u", "_s).toStdString();
}

// Puts a case's list in the form desktopsIn() returns, so that the two can be compared as strings
// whatever order the table uses: Xfce and then GNOME comes out as "GNOME, Xfce".
std::string inOrder(const QStringList& desktops) {
    // Built by walking kDesktops and not the argument, which also drops duplicates.
    QStringList ordered;
    for (const char* desktop : kDesktops) {
        if (desktops.contains(QLatin1StringView(desktop)))
            ordered.append(QLatin1StringView(desktop));
    }
    return ordered.join(u", "_s).toStdString();
}

// One row of a table. The rows are written as braced lists, so the order of the fields is part of
// their format, and mentions can be left off because it comes last and has a default.
struct Case {
    const char* chord;
    Outcome outcome;
    // The desktops whose default keys take the chord, as their key files say; the reason
    // names exactly these. Empty for chords no desktop takes.
    QStringList desktops;
    // Other words the reason holds (the chord's other user), when it has one.
    QString mentions = {};
};

// The tables below copy these strings while they are being initialised. Objects in one source file
// are initialised from top to bottom, so the names must stay above the tables, and their spelling
// must match kDesktops.
const QString kGnome = u"GNOME"_s;
const QString kKde = u"KDE Plasma"_s;
const QString kXfce = u"Xfce"_s;

// Every chord a Linux desktop takes by default, from their key files on Debian 12:
// GNOME 43 (org.gnome.desktop.wm.keybindings with Debian's override, org.gnome.mutter
// and org.gnome.mutter.wayland keybindings, org.gnome.shell.keybindings, the settings
// daemon's media keys), KDE Plasma 5.27 (KWin and its default effects, plasmashell,
// KRunner, Kickoff, the screen locker, ksmserver, Klipper, Konsole) and Xfce 4.18
// (xfce4-keyboard-shortcuts.xml), Spectacle's screenshot keys included. Keys no recorder
// can take (media keys) are left out.
const Case kDesktopChords[] = {
    // Refused: all three take them for something people rely on, or they switch Orca.
    {"Alt+Tab", Outcome::refused, {kGnome, kKde, kXfce}},
    {"Alt+Shift+Tab", Outcome::refused, {kGnome, kKde, kXfce}},
    {"Alt+F4", Outcome::refused, {kGnome, kKde, kXfce}},
    {"Ctrl+Alt+Delete", Outcome::refused, {kGnome, kKde, kXfce}},
    {"Super+Alt+S", Outcome::refused, {kGnome, kXfce}, u"Orca"_s},
    {"Ctrl+Alt+F1", Outcome::refused, {}, u"console"_s},
    {"Ctrl+Alt+F12", Outcome::refused, {}, u"console"_s},
    // Alt.
    {"Alt+Space", Outcome::warns, {kGnome, kKde, kXfce}},
    {"Alt+F1", Outcome::warns, {kGnome, kKde, kXfce}},
    {"Alt+F2", Outcome::warns, {kGnome, kKde, kXfce}},
    {"Alt+Shift+F2", Outcome::warns, {kKde}},
    {"Alt+F3", Outcome::warns, {kXfce}},
    {"Alt+F5", Outcome::warns, {kGnome}},
    {"Alt+F6", Outcome::warns, {kGnome, kXfce}},
    {"Alt+Shift+F6", Outcome::warns, {kGnome}},
    {"Alt+F7", Outcome::warns, {kGnome, kXfce}},
    {"Alt+F8", Outcome::warns, {kGnome, kXfce}},
    {"Alt+F9", Outcome::warns, {kXfce}},
    {"Alt+F10", Outcome::warns, {kGnome, kXfce}},
    {"Alt+F11", Outcome::warns, {kXfce}},
    {"Alt+F12", Outcome::warns, {kXfce}},
    {"Alt+Shift+F12", Outcome::warns, {kKde}},
    {"Alt+Esc", Outcome::warns, {kGnome}},
    {"Alt+Shift+Esc", Outcome::warns, {kGnome}},
    {"Alt+`", Outcome::warns, {kGnome, kKde}},
    {"Alt+Shift+`", Outcome::warns, {kGnome, kKde}},
    {"Alt+Insert", Outcome::warns, {kXfce}},
    {"Alt+Delete", Outcome::warns, {kXfce}},
    {"Alt+Shift+Page Up", Outcome::warns, {kXfce}},
    {"Alt+Shift+Page Down", Outcome::warns, {kXfce}},
    // Ctrl+Alt.
    {"Ctrl+Alt+Left", Outcome::warns, {kGnome, kXfce}},
    {"Ctrl+Alt+Right", Outcome::warns, {kGnome, kXfce}},
    {"Ctrl+Alt+Up", Outcome::warns, {kGnome, kXfce}},
    {"Ctrl+Alt+Down", Outcome::warns, {kGnome, kXfce}},
    {"Ctrl+Alt+Shift+Left", Outcome::warns, {kGnome, kXfce}},
    {"Ctrl+Alt+Shift+Right", Outcome::warns, {kGnome, kXfce}},
    {"Ctrl+Alt+Shift+Up", Outcome::warns, {kGnome, kXfce}},
    {"Ctrl+Alt+Shift+Down", Outcome::warns, {kGnome}},
    {"Ctrl+Alt+Tab", Outcome::warns, {kGnome}},
    {"Ctrl+Alt+Shift+Tab", Outcome::warns, {kGnome}},
    {"Ctrl+Alt+Esc", Outcome::warns, {kGnome, kXfce}},
    {"Ctrl+Alt+Shift+Esc", Outcome::warns, {kGnome}},
    {"Ctrl+Alt+L", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+Alt+T", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+Alt+D", Outcome::warns, {kXfce}},
    {"Ctrl+Alt+F", Outcome::warns, {kXfce}},
    {"Ctrl+Alt+Home", Outcome::warns, {kXfce}},
    {"Ctrl+Alt+End", Outcome::warns, {kXfce}},
    {"Ctrl+Alt+KP1", Outcome::warns, {kXfce}},
    {"Ctrl+Alt+KP9", Outcome::warns, {kXfce}},
    {"Ctrl+Alt+Shift+R", Outcome::warns, {kGnome}},
    // Ctrl.
    {"Ctrl+Esc", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+Shift+Esc", Outcome::warns, {kXfce}},
    {"Ctrl+F1", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+F4", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+F5", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+F7", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+F8", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+F9", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+F10", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+F11", Outcome::warns, {kKde, kXfce}},
    {"Ctrl+F12", Outcome::warns, {kKde, kXfce}},
    // Super.
    {"Super+Space", Outcome::warns, {kGnome}},
    {"Super+Shift+Space", Outcome::warns, {kGnome}},
    {"Super+Tab", Outcome::warns, {kGnome, kKde, kXfce}},
    {"Super+Shift+Tab", Outcome::warns, {kGnome, kKde}},
    {"Super+`", Outcome::warns, {kGnome}},
    {"Super+Shift+`", Outcome::warns, {kGnome}},
    {"Super+L", Outcome::warns, {kGnome, kKde}},
    {"Super+Up", Outcome::warns, {kGnome, kKde}},
    {"Super+Down", Outcome::warns, {kGnome, kKde}},
    {"Super+Left", Outcome::warns, {kGnome, kKde}},
    {"Super+Right", Outcome::warns, {kGnome, kKde}},
    {"Super+H", Outcome::warns, {kGnome}},
    {"Super+Page Up", Outcome::warns, {kGnome, kKde}},
    {"Super+Page Down", Outcome::warns, {kGnome, kKde}},
    {"Super+Home", Outcome::warns, {kGnome}},
    {"Super+End", Outcome::warns, {kGnome}},
    {"Super+Shift+Home", Outcome::warns, {kGnome}},
    {"Super+Shift+End", Outcome::warns, {kGnome}},
    {"Super+Shift+Page Up", Outcome::warns, {kGnome}},
    {"Super+Shift+Page Down", Outcome::warns, {kGnome}},
    {"Super+Shift+Left", Outcome::warns, {kGnome, kKde}},
    {"Super+Shift+Right", Outcome::warns, {kGnome, kKde}},
    {"Super+Shift+Up", Outcome::warns, {kGnome}},
    {"Super+Shift+Down", Outcome::warns, {kGnome}},
    {"Super+Alt+Left", Outcome::warns, {kGnome, kKde}},
    {"Super+Alt+Right", Outcome::warns, {kGnome, kKde}},
    {"Super+Alt+Up", Outcome::warns, {kGnome, kKde}},
    {"Super+Alt+Down", Outcome::warns, {kGnome, kKde}},
    {"Super+Alt+Shift+Left", Outcome::warns, {kGnome}},
    {"Super+Alt+Shift+Right", Outcome::warns, {kGnome}},
    {"Super+Ctrl+Left", Outcome::warns, {kKde}},
    {"Super+Ctrl+Right", Outcome::warns, {kKde}},
    {"Super+Ctrl+Up", Outcome::warns, {kKde}},
    {"Super+Ctrl+Down", Outcome::warns, {kKde}},
    {"Super+Ctrl+Shift+Left", Outcome::warns, {kKde}},
    {"Super+Ctrl+Shift+Down", Outcome::warns, {kKde}},
    {"Super+Ctrl+Esc", Outcome::warns, {kKde}},
    {"Super+Esc", Outcome::warns, {kGnome}},
    {"Super+A", Outcome::warns, {kGnome}},
    {"Super+Ctrl+A", Outcome::warns, {kKde}},
    {"Super+S", Outcome::warns, {kGnome, kKde}},
    {"Super+V", Outcome::warns, {kGnome, kKde}},
    {"Super+M", Outcome::warns, {kGnome}},
    {"Super+N", Outcome::warns, {kGnome}},
    {"Super+O", Outcome::warns, {kGnome}},
    {"Super+P", Outcome::warns, {kGnome, kXfce}},
    {"Super+Q", Outcome::warns, {kKde}},
    {"Super+W", Outcome::warns, {kKde}},
    {"Super+D", Outcome::warns, {kKde}},
    {"Super+T", Outcome::warns, {kKde}},
    {"Super+E", Outcome::warns, {kXfce}},
    {"Super+R", Outcome::warns, {kXfce}},
    {"Super+.", Outcome::warns, {kKde}},
    {"Super+Ctrl+R", Outcome::warns, {kKde}},
    {"Super+Ctrl+X", Outcome::warns, {kKde}},
    {"Super+Alt+P", Outcome::warns, {kKde}},
    {"Super+Alt+K", Outcome::warns, {kKde}},
    {"Super+=", Outcome::warns, {kKde}},
    {"Super+-", Outcome::warns, {kKde}},
    {"Super+0", Outcome::warns, {kKde}},
    {"Super+Alt+8", Outcome::warns, {kGnome}},
    {"Super+Alt+=", Outcome::warns, {kGnome}},
    {"Super+Alt+-", Outcome::warns, {kGnome}},
    {"Super+F1", Outcome::warns, {kGnome}},
    {"Super+F10", Outcome::warns, {kGnome}},
    {"Super+1", Outcome::warns, {kGnome}},
    {"Super+9", Outcome::warns, {kGnome}},
    // Screenshots: Print types nothing, so it warns alone too.
    {"Print", Outcome::warns, {kGnome, kKde, kXfce}, u"screenshot"_s},
    {"Shift+Print", Outcome::warns, {kGnome, kKde, kXfce}, u"screenshot"_s},
    {"Alt+Print", Outcome::warns, {kGnome, kXfce}, u"screenshot of the window"_s},
    {"Super+Print", Outcome::warns, {kKde}, u"screenshot of the window"_s},
    {"Super+Shift+Print", Outcome::warns, {kKde}, u"screenshot of a region"_s},
};

// Chords none of the three desktops takes by default, and other users of some.
const Case kOtherChords[] = {
    {"Esc", Outcome::refused, {}, u"Esc"_s},
    {"Shift+Esc", Outcome::refused, {}, u"so the key still types"_s},
    {"Shift+K", Outcome::refused, {}, u"so the key still types"_s},
    {"A", Outcome::refused, {}, u"so the key still types"_s},
    {"F5", Outcome::refused, {}, u"so the key still types"_s},
    {"Ctrl+1", Outcome::warns, {}, u"window in front"_s},
    {"Ctrl+9", Outcome::warns, {}, u"window in front"_s},
    {"Ctrl+Tab", Outcome::warns, {}, u"window in front"_s},
    {"Ctrl+Shift+Tab", Outcome::warns, {}, u"window in front"_s},
    {"Ctrl+Space", Outcome::warns, {}, u"Fcitx"_s},
    {"Ctrl+K", Outcome::warns, {}, u"Quillmoor's panel"_s},
    {"Ctrl+Shift+[", Outcome::warns, {}, u"Quillmoor's panel"_s},
    {"Ctrl+Shift+]", Outcome::warns, {}, u"Quillmoor's panel"_s},
    {"Ctrl+Shift+Return", Outcome::warns, {}, u"Quillmoor's panel"_s},
    {"Ctrl+Alt+[", Outcome::warns, {}, u"Prompter"_s},
    {"Ctrl+Alt+]", Outcome::warns, {}, u"Prompter"_s},
    {"Ctrl+Alt+U", Outcome::warns, {}, u"Prompter"_s},
    {"Ctrl+Alt+O", Outcome::warns, {}, u"Prompter"_s},
    // Free.
    {"Ctrl+Alt+Shift+Space", Outcome::free, {}},
    {"Ctrl+Shift+Space", Outcome::free, {}},
    {"Ctrl+Shift+6", Outcome::free, {}},
    {"Ctrl+Alt+Super+K", Outcome::free, {}},
    {"Super+Alt+Tab", Outcome::free, {}},
    {"Ctrl+Shift+Super+Space", Outcome::free, {}},
    {"Ctrl+Shift+1", Outcome::free, {}},
    {"Ctrl+Alt+1", Outcome::free, {}},
    {"Ctrl+0", Outcome::free, {}},
    {"Ctrl+Shift+F3", Outcome::free, {}},
    {"Ctrl+Alt+Shift+F2", Outcome::free, {}},
    {"Super+Ctrl+Shift+Esc", Outcome::free, {}},
    {"Super+Shift+H", Outcome::free, {}},
    {"Super+KP1", Outcome::free, {}},
};

// Runs one row through the rules. It returns nothing, as the ASSERT macro inside it requires, and
// each check prints the chord, since a failure in a loop would not otherwise show which row it
// came from.
void expectOutcome(const Case& c) {
    const KeyCombo combo = chord(QString::fromUtf8(c.chord));
    // For an action other than opening the panel, which has one rule of its own.
    const auto rule = ShortcutRules::rule(combo, ShortcutAction::nextWaitingThread);
    switch (c.outcome) {
    case Outcome::free:
        EXPECT_FALSE(rule.has_value()) << c.chord << ": " << (rule ? rule->reason.toStdString() : std::string());
        // Without a rule there is no reason to read, so a free chord ends here, ahead of the
        // checks on the text and on refusal() and warning().
        return;
    case Outcome::warns:
    case Outcome::refused:
        // ASSERT leaves this function when there is no rule, which protects the uses of rule->
        // below. It does not end the test: the caller's loop goes on with the next row.
        ASSERT_TRUE(rule.has_value()) << c.chord << " has no rule";
        EXPECT_EQ(rule->isRefused, c.outcome == Outcome::refused) << c.chord << ": " << rule->reason.toStdString();
        break;
    }
    // The checks below read the text after linuxText(), not the raw reason.
    const QString shown = KeyCodes::linuxText(rule->reason);
    // This works in both directions: a desktop left out of the reason fails, and so does one named
    // without being in the row. For "Super+L" both sides must be "GNOME, KDE Plasma"; a row with
    // an empty list needs a reason that names none of the three.
    EXPECT_EQ(desktopsIn(shown), inOrder(c.desktops))
        << c.chord << ": " << shown.toStdString();
    if (!c.mentions.isEmpty()) {
        EXPECT_TRUE(shown.contains(c.mentions)) << c.chord << ": " << shown.toStdString();
    }
    // Shown with Linux key names only.
    for (const QChar glyph : u"⌘⌥⌃⇧↩"_s)
        EXPECT_FALSE(shown.contains(glyph)) << c.chord << ": " << shown.toStdString();
    // Asked without an action this time. A rule must show up in exactly one of the two calls: a
    // chord that warns has a warning and no refusal, and a refused one the reverse.
    EXPECT_EQ(ShortcutRules::refusal(combo, std::nullopt).has_value(), c.outcome == Outcome::refused) << c.chord;
    EXPECT_EQ(ShortcutRules::warning(combo, std::nullopt).has_value(), c.outcome == Outcome::warns) << c.chord;
}

// The rows for the console chords list no desktop, so their reasons must name none of the three
// and hold the word "console" instead.
TEST(ShortcutRules, EveryDesktopDefaultChordWarnsOrIsRefusedNamingItsDesktops) {
    for (const Case& c : kDesktopChords)
        expectOutcome(c);
}

// Several rows mark where a rule stops: "Ctrl+1" and "Ctrl+9" warn while "Ctrl+0" and
// "Ctrl+Shift+1" are free.
TEST(ShortcutRules, OtherChordsAreJudgedByTheirOwnRules) {
    for (const Case& c : kOtherChords)
        expectOutcome(c);
}

// The same chord gets two answers: refused for openQuillmoor, but only a warning for the other two
// actions. This is why refusal() and warning() take the action along with the combo.
TEST(ShortcutRules, OpeningThePanelCannotTakeBackItsRetiredChord) {
    using A = ShortcutAction;
    const KeyCombo retired = chord(u"Ctrl+Alt+O"_s);
    // Ties the written chord to the rules' own constant, so changing one without the other fails
    // here.
    EXPECT_EQ(retired, ShortcutRules::retiredOpen());
    EXPECT_TRUE(ShortcutRules::refusal(retired, A::openQuillmoor).has_value());
    for (const A other : {A::nextWaitingThread, A::previousWaitingThread}) {
        EXPECT_FALSE(ShortcutRules::refusal(retired, other).has_value());
        EXPECT_TRUE(ShortcutRules::warning(retired, other).has_value());
    }
    // The suggested chord for opening the panel is free.
    EXPECT_FALSE(ShortcutRules::rule(KeyCombo::openSuggestion(), A::openQuillmoor).has_value());
}

// Needs no rows of its own: entries added to known() are covered as soon as they are there.
TEST(ShortcutRules, AChordWithAnExtraModifierIsAnotherChord) {
    // A table entry matches its exact modifiers: one more misses it.
    for (const auto& entry : ShortcutRules::known()) {
        // An empty optional never equals a value, so a missing rule fails here without being
        // dereferenced. Two entries with the same combo but different rules would fail too, as the
        // lookup can return only one of them.
        EXPECT_EQ(ShortcutRules::rule(entry.combo, ShortcutAction::nextWaitingThread), entry.rule);
        // The OR adds a modifier only where that bit is clear: a rawValue of 8 becomes 24, but 24
        // stays 24. The check therefore relies on entries that do not have the bit already.
        const auto widened = ShortcutRules::rule(
            KeyCombo(entry.combo.keyCode, ShortcutModifiers(entry.combo.modifiers.rawValue | 16), QString()),
            std::nullopt);
        // The wider chord may be free or have a rule of its own. Only getting the first entry's
        // reason again counts as a failure.
        if (widened) {
            EXPECT_NE(widened->reason, entry.rule.reason) << entry.rule.reason.toStdString();
        }
    }
}

}  // namespace
}  // namespace quillmoor::shortcut_rules_test
