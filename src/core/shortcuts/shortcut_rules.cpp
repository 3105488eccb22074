/*
 * Judges whether a chord is fit to be a global shortcut, and says why not in translated text.
 * baseRule finds at most one rule for a chord, first from a check for console switching, then from
 * the table kKnown, then from general checks on modifiers and key groups. rule adds the one
 * judgement that depends on the action, and refusal and warning split its result by isRefused, so
 * a chord yields one or the other or neither. known lists the table itself. Nothing is kept
 * between calls, and reasons are translated each time they are asked for.
 */
#include "core/shortcuts/shortcut_rules.h"

#include <algorithm>
#include <iterator>

#include <QtCore/QCoreApplication>

namespace quillmoor::ShortcutRules {
namespace {

// These masks are combined with | in the table and compared as whole values with a chord's
// rawValue. A chord therefore matches only when it has exactly the listed modifiers, with none
// extra.
constexpr qint64 kControl = ShortcutModifiers::control;
constexpr qint64 kOption = ShortcutModifiers::option;
// Shift alone does not count as a modifier that frees a key for global use: baseRule leaves it out
// of the mask it tests, so Shift with a letter is refused like the bare letter.
constexpr qint64 kShift = ShortcutModifiers::shift;
constexpr qint64 kCommand = ShortcutModifiers::command;

// An untranslated reason. QT_TRANSLATE_NOOP3 expands to a braced pair of text and comment, so the
// two members must stay in this order.
struct Text {
    // The English text, which is also the key translated() looks up.
    const char* source;
    // The disambiguation lupdate records with the text. The lookup has to pass the same one, or
    // the translation is not found.
    const char* comment;
};

// One row of kKnown: a chord, whether it is refused, and the reason. Rows are plain constants, so
// the table needs no set-up at run time and holds no translated text.
struct KnownEntry {
    // Compared with the chord's keyCode. Together with modifiers it identifies the row.
    quint16 keyCode;
    // Used by known() to build a displayable combo. The lookup in baseRule does not read it, so a
    // wrong label would show up in the list but not change a verdict.
    const char16_t* label;
    // The full set of modifiers, 0 for a bare key. A variant with Shift needs its own row.
    qint64 modifiers;
    // True forbids the chord and false only warns. knownRule copies it to isRefused.
    bool refuses;
    // Either written in the row or one of the shared texts above, where several rows give the same
    // reason.
    Text reason;
};

// The chords Linux desktops take by default and the panel's own, in the stored form:
// Command is Ctrl, Option is Alt, Control is Super. Taken from the desktops' own default
// key files on Debian 12: GNOME 43 (org.gnome.desktop.wm.keybindings with Debian's
// override, mutter's, GNOME Shell's and the settings daemon's media keys), KDE Plasma
// 5.27 (KWin, plasmashell, KRunner, the screen locker, Klipper, Konsole) and Xfce 4.18
// (xfce4-keyboard-shortcuts.xml). A chord every one of them takes for something people
// rely on, or that switches a screen reader, is refused; the rest warn. Orca's own
// modifier is Insert or Caps Lock, which no shortcut here uses, so only the desktops'
// chord that switches it on and off is in the table. Written out in full so that lupdate
// finds every reason; "shortcut rule" tells translators the texts say why a chord can't
// or shouldn't be a global shortcut.
constexpr Text kScreenReader =
    QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME and Xfce turn the Orca screen reader on and off with Super+Alt+S",
                       "shortcut rule");
// Shared by the four arrow rows with Ctrl+Alt, which warn and do not refuse.
constexpr Text kGnomeXfceWorkspaces = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "GNOME and Xfce switch workspaces with Ctrl+Alt and the arrow keys", "shortcut rule");
// Used for Left, Right and Up. Ctrl+Alt+Shift+Down has a text of its own in the table, which names
// GNOME alone.
constexpr Text kGnomeXfceMoveToWorkspace = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "GNOME and Xfce move the window to another workspace with Ctrl+Alt+Shift and the arrow keys",
    "shortcut rule");
// Shared by all four arrows. The rows write Super+Ctrl as kControl | kCommand.
constexpr Text kKdeDesktops = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "KDE Plasma switches desktops with Super+Ctrl and the arrow keys", "shortcut rule");
// The same four arrows as kKdeDesktops with Shift added. The lookup is exact, so these need
// separate rows.
constexpr Text kKdeMoveToDesktop = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "KDE Plasma moves the window to another desktop with Super+Ctrl+Shift and the arrow keys",
    "shortcut rule");
// Covers Left and Right only. Super+Up and Super+Down have their own texts, because there the two
// desktops do different things.
constexpr Text kGnomeKdeTile = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "GNOME and KDE Plasma tile the window to one half with Super+Left and Super+Right",
    "shortcut rule");
// The sideways half of Super+Shift with the arrows, where both desktops act alike. The vertical
// half is kGnomeMoveToDisplay.
constexpr Text kMoveToDisplay = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "GNOME and KDE Plasma move the window to another display with Super+Shift+Left and Super+Shift+Right",
    "shortcut rule");
// Split from kMoveToDisplay because it names GNOME alone for Up and Down.
constexpr Text kGnomeMoveToDisplay = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "GNOME moves the window to another display with Super+Shift+Up and Super+Shift+Down",
    "shortcut rule");
// For Left and Right. One sentence covers both desktops, since a chord gets a single reason even
// when it clashes in two places.
constexpr Text kSuperAltSides = QT_TRANSLATE_NOOP3(
    "QuillmoorCore",
    "GNOME switches workspaces with Super+Alt+Left and Super+Alt+Right, and KDE Plasma moves to the next window",
    "shortcut rule");
// For Up and Down, where the GNOME part of the reason differs from that for the sides.
constexpr Text kSuperAltUpDown = QT_TRANSLATE_NOOP3(
    "QuillmoorCore",
    "GNOME moves between workspaces in the overview with Super+Alt+Up and Super+Alt+Down, and KDE Plasma moves to "
    "the next window",
    "shortcut rule");
// Only Left and Right have rows with these three modifiers. Super+Shift+Alt+Up matches no row and
// no later check, so it is accepted without a warning.
constexpr Text kGnomeMoveWorkspaceSuper = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "GNOME moves the window to another workspace with Super+Shift+Alt+Left and Super+Shift+Alt+Right",
    "shortcut rule");
// Used by the rows for key codes 115 and 119, whose labels ↖ and ↘ stand for Home and End.
constexpr Text kGnomeWorkspaceEnds = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "GNOME goes to the first or the last workspace with Super+Home and Super+End", "shortcut rule");
// Home and End again, with Shift added to Super.
constexpr Text kGnomeMoveWorkspaceEnds = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "GNOME moves the window to the first or the last workspace with Super+Shift+Home and Super+Shift+End",
    "shortcut rule");
// Shared by both page keys because the sentence names both directions. Without Shift, each page
// key has its own text, as KDE Plasma does something different with each.
constexpr Text kGnomeMoveWorkspacePage = QT_TRANSLATE_NOOP3(
    "QuillmoorCore",
    "GNOME moves the window to another workspace with Super+Shift+Page Up and Super+Shift+Page Down",
    "shortcut rule");
// Home and End with Ctrl+Alt, written kCommand | kOption in the rows.
constexpr Text kXfceMoveWorkspaceEnds = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "Xfce moves the window to the previous or the next workspace with Ctrl+Alt+Home and Ctrl+Alt+End",
    "shortcut rule");
// One text for both page keys, so the row for Page Up also mentions lowering.
constexpr Text kXfceRaiseLower = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "Xfce raises or lowers the window with Alt+Shift+Page Up and Alt+Shift+Page Down",
    "shortcut rule");
// Covers F7 to F10 and F12. The remaining function keys with Ctrl, F1 to F6 and F11, have no row
// and get the general Ctrl warning near the end of baseRule.
constexpr Text kCtrlFunctionKeys = QT_TRANSLATE_NOOP3(
    "QuillmoorCore",
    "KDE Plasma shows the windows or the desktop with Ctrl+F7 to Ctrl+F10 and Ctrl+F12, and Xfce switches workspaces "
    "with them",
    "shortcut rule");
// Shared by the rows for =, - and 0. As the table is searched before the digit checks, Super+0
// gives this reason.
constexpr Text kKdeZoom = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "KDE Plasma zooms the screen with Super+=, Super+- and Super+0", "shortcut rule");
// GNOME's zoom keys need Alt as well as Super, so these rows do not overlap those of kKdeZoom.
// Here the digit is 8, not 0.
constexpr Text kGnomeZoom = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "GNOME zooms the screen with Super+Alt+8, Super+Alt+= and Super+Alt+-", "shortcut rule");
// For the forward direction only. The row with Shift has its own text that says backwards.
constexpr Text kGnomeSwitchGroup = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "GNOME and KDE Plasma switch between an application's windows with Alt+`", "shortcut rule");
// Shared by the rows for R and X with kControl | kCommand. Super+R without Ctrl is a different row
// with a different reason.
constexpr Text kKlipper = QT_TRANSLATE_NOOP3(
    "QuillmoorCore", "KDE Plasma runs clipboard actions with Super+Ctrl+R and Super+Ctrl+X", "shortcut rule");

// baseRule takes the first row whose key code and modifiers both match, so a second row for the
// same chord would have no effect there, though known() would still list it. For example, Alt+Tab
// is {48, kOption} and is refused. Alt+Shift+Tab is refused only because it has its own row, while
// Alt+Shift+Space has none and passes. Rows without Ctrl, Alt or Super, such as Esc and Print,
// also decide their chords before the general demand for a modifier is reached.
constexpr KnownEntry kKnown[] = {
    // Refused.
    {53, u"Esc", 0, true, QT_TRANSLATE_NOOP3("QuillmoorCore", "Esc backs out of things everywhere", "shortcut rule")},
    {48, u"Tab", kOption, true,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME, KDE Plasma and Xfce switch windows with Alt+Tab", "shortcut rule")},
    {48, u"Tab", kOption | kShift, true,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce switch windows backwards with Alt+Shift+Tab", "shortcut rule")},
    {118, u"F4", kOption, true,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce close the window in front with Alt+F4", "shortcut rule")},
    {117, u"⌦", kCommand | kOption, true,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce log out or lock the screen with Ctrl+Alt+Delete", "shortcut rule")},
    {1, u"S", kControl | kOption, true, kScreenReader},

    // Alt.
    {49, u"Space", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "KDE Plasma opens KRunner with Alt+Space; GNOME and Xfce open the window menu",
                        "shortcut rule")},
    {122, u"F1", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce open the overview or the applications menu with Alt+F1",
                        "shortcut rule")},
    {120, u"F2", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME, KDE Plasma and Xfce open their run dialog with Alt+F2", "shortcut rule")},
    {120, u"F2", kOption | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma runs the copied text as a command with Alt+Shift+F2",
                        "shortcut rule")},
    {99, u"F3", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce opens its application finder with Alt+F3", "shortcut rule")},
    {96, u"F5", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME restores a maximized window with Alt+F5", "shortcut rule")},
    {97, u"F6", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME switches between an application's windows with Alt+F6, and Xfce keeps the window on "
                        "every workspace",
                        "shortcut rule")},
    {97, u"F6", kOption | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME switches between an application's windows backwards with Alt+Shift+F6",
                        "shortcut rule")},
    {98, u"F7", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME and Xfce move the window with Alt+F7", "shortcut rule")},
    {100, u"F8", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME and Xfce resize the window with Alt+F8", "shortcut rule")},
    {101, u"F9", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce hides the window with Alt+F9", "shortcut rule")},
    {109, u"F10", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME and Xfce maximize the window with Alt+F10", "shortcut rule")},
    {103, u"F11", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce makes the window full screen with Alt+F11", "shortcut rule")},
    {111, u"F12", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce keeps the window above the others with Alt+F12", "shortcut rule")},
    {111, u"F12", kOption | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma turns its compositor off and on with Alt+Shift+F12",
                        "shortcut rule")},
    {53, u"Esc", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME switches windows at once with Alt+Esc", "shortcut rule")},
    {53, u"Esc", kOption | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME switches windows backwards at once with Alt+Shift+Esc",
                        "shortcut rule")},
    {50, u"`", kOption, false, kGnomeSwitchGroup},
    {50, u"`", kOption | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME and KDE Plasma switch between an application's windows backwards with Alt+Shift+`",
                        "shortcut rule")},
    {114, u"Insert", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce adds a workspace with Alt+Insert", "shortcut rule")},
    {117, u"⌦", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce removes a workspace with Alt+Delete", "shortcut rule")},
    {116, u"⇞", kOption | kShift, false, kXfceRaiseLower},
    {121, u"⇟", kOption | kShift, false, kXfceRaiseLower},

    // Ctrl+Alt.
    {123, u"←", kCommand | kOption, false, kGnomeXfceWorkspaces},
    {124, u"→", kCommand | kOption, false, kGnomeXfceWorkspaces},
    {126, u"↑", kCommand | kOption, false, kGnomeXfceWorkspaces},
    {125, u"↓", kCommand | kOption, false, kGnomeXfceWorkspaces},
    {123, u"←", kCommand | kOption | kShift, false, kGnomeXfceMoveToWorkspace},
    {124, u"→", kCommand | kOption | kShift, false, kGnomeXfceMoveToWorkspace},
    {126, u"↑", kCommand | kOption | kShift, false, kGnomeXfceMoveToWorkspace},
    {125, u"↓", kCommand | kOption | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME moves the window to the workspace below with Ctrl+Alt+Shift+Down",
                        "shortcut rule")},
    {48, u"Tab", kCommand | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME moves between the system controls with Ctrl+Alt+Tab", "shortcut rule")},
    {48, u"Tab", kCommand | kOption | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME moves between the system controls backwards with Ctrl+Alt+Shift+Tab",
                        "shortcut rule")},
    {53, u"Esc", kCommand | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "Xfce ends the window you click next with Ctrl+Alt+Esc, and GNOME moves between the system "
                        "controls",
                        "shortcut rule")},
    {53, u"Esc", kCommand | kOption | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME moves between the system controls backwards with Ctrl+Alt+Shift+Esc", "shortcut rule")},
    {37, u"L", kCommand | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma and Xfce lock the screen with Ctrl+Alt+L", "shortcut rule")},
    {17, u"T", kCommand | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma and Xfce open a terminal with Ctrl+Alt+T", "shortcut rule")},
    {2, u"D", kCommand | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce shows the desktop with Ctrl+Alt+D", "shortcut rule")},
    {3, u"F", kCommand | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce opens the file manager with Ctrl+Alt+F", "shortcut rule")},
    {115, u"↖", kCommand | kOption, false, kXfceMoveWorkspaceEnds},
    {119, u"↘", kCommand | kOption, false, kXfceMoveWorkspaceEnds},
    {15, u"R", kCommand | kOption | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME records the screen with Ctrl+Alt+Shift+R", "shortcut rule")},

    // Ctrl.
    {49, u"Space", kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "Fcitx switches input methods with Ctrl+Space, and editors complete words with it",
                        "shortcut rule")},
    {48, u"Tab", kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "The window in front uses Ctrl+Tab to switch tabs", "shortcut rule")},
    {48, u"Tab", kCommand | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "The window in front uses Ctrl+Shift+Tab to switch tabs", "shortcut rule")},
    {53, u"Esc", kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "KDE Plasma shows its system activity with Ctrl+Esc, and Xfce the desktop menu",
                        "shortcut rule")},
    {53, u"Esc", kCommand | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce opens its task manager with Ctrl+Shift+Esc", "shortcut rule")},
    {98, u"F7", kCommand, false, kCtrlFunctionKeys},
    {100, u"F8", kCommand, false, kCtrlFunctionKeys},
    {101, u"F9", kCommand, false, kCtrlFunctionKeys},
    {109, u"F10", kCommand, false, kCtrlFunctionKeys},
    {111, u"F12", kCommand, false, kCtrlFunctionKeys},

    // Super.
    {49, u"Space", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME switches the input source with Super+Space", "shortcut rule")},
    {49, u"Space", kControl | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME switches the input source backwards with Super+Shift+Space",
                        "shortcut rule")},
    {48, u"Tab", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME and Xfce switch applications with Super+Tab, and KDE Plasma switches activities",
                        "shortcut rule")},
    {48, u"Tab", kControl | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME switches applications backwards with Super+Shift+Tab, and KDE Plasma switches activities",
                        "shortcut rule")},
    {50, u"`", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME switches between an application's windows with Super+`",
                        "shortcut rule")},
    {50, u"`", kControl | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME switches between an application's windows backwards with Super+Shift+`",
                        "shortcut rule")},
    {37, u"L", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME and KDE Plasma lock the screen with Super+L", "shortcut rule")},
    {126, u"↑", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME maximizes the window with Super+Up, and KDE Plasma tiles it to the top",
                        "shortcut rule")},
    {125, u"↓", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME restores the window's size with Super+Down, and KDE Plasma tiles it to the bottom",
                        "shortcut rule")},
    {123, u"←", kControl, false, kGnomeKdeTile},
    {124, u"→", kControl, false, kGnomeKdeTile},
    {4, u"H", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME hides the window with Super+H", "shortcut rule")},
    {116, u"⇞", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME goes to the previous workspace with Super+Page Up, and KDE Plasma maximizes the window",
                        "shortcut rule")},
    {121, u"⇟", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME goes to the next workspace with Super+Page Down, and KDE Plasma hides the window",
                        "shortcut rule")},
    {115, u"↖", kControl, false, kGnomeWorkspaceEnds},
    {119, u"↘", kControl, false, kGnomeWorkspaceEnds},
    {115, u"↖", kControl | kShift, false, kGnomeMoveWorkspaceEnds},
    {119, u"↘", kControl | kShift, false, kGnomeMoveWorkspaceEnds},
    {116, u"⇞", kControl | kShift, false, kGnomeMoveWorkspacePage},
    {121, u"⇟", kControl | kShift, false, kGnomeMoveWorkspacePage},
    {123, u"←", kControl | kShift, false, kMoveToDisplay},
    {124, u"→", kControl | kShift, false, kMoveToDisplay},
    {126, u"↑", kControl | kShift, false, kGnomeMoveToDisplay},
    {125, u"↓", kControl | kShift, false, kGnomeMoveToDisplay},
    {123, u"←", kControl | kOption, false, kSuperAltSides},
    {124, u"→", kControl | kOption, false, kSuperAltSides},
    {126, u"↑", kControl | kOption, false, kSuperAltUpDown},
    {125, u"↓", kControl | kOption, false, kSuperAltUpDown},
    {123, u"←", kControl | kOption | kShift, false, kGnomeMoveWorkspaceSuper},
    {124, u"→", kControl | kOption | kShift, false, kGnomeMoveWorkspaceSuper},
    {123, u"←", kControl | kCommand, false, kKdeDesktops},
    {124, u"→", kControl | kCommand, false, kKdeDesktops},
    {126, u"↑", kControl | kCommand, false, kKdeDesktops},
    {125, u"↓", kControl | kCommand, false, kKdeDesktops},
    {123, u"←", kControl | kCommand | kShift, false, kKdeMoveToDesktop},
    {124, u"→", kControl | kCommand | kShift, false, kKdeMoveToDesktop},
    {126, u"↑", kControl | kCommand | kShift, false, kKdeMoveToDesktop},
    {125, u"↓", kControl | kCommand | kShift, false, kKdeMoveToDesktop},
    {53, u"Esc", kControl | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma ends the window you click next with Super+Ctrl+Esc",
                        "shortcut rule")},
    {53, u"Esc", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME on Wayland gives keys back to the desktop with Super+Esc",
                        "shortcut rule")},
    {0, u"A", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME shows all applications with Super+A", "shortcut rule")},
    {0, u"A", kControl | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma goes to the window that asks for attention with Super+Ctrl+A",
                        "shortcut rule")},
    {1, u"S", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME opens the overview with Super+S, and KDE Plasma stops the current activity",
                        "shortcut rule")},
    {9, u"V", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore",
                        "GNOME opens its notification list with Super+V, and KDE Plasma its clipboard history",
                        "shortcut rule")},
    {46, u"M", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME opens its notification list with Super+M", "shortcut rule")},
    {45, u"N", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME opens the latest notification with Super+N", "shortcut rule")},
    {31, u"O", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME locks the screen's rotation with Super+O", "shortcut rule")},
    {35, u"P", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME and Xfce switch the display layout with Super+P", "shortcut rule")},
    {12, u"Q", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma shows its activities with Super+Q", "shortcut rule")},
    {13, u"W", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma opens its overview with Super+W", "shortcut rule")},
    {2, u"D", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma shows the desktop with Super+D", "shortcut rule")},
    {17, u"T", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma edits the window tiles with Super+T", "shortcut rule")},
    {14, u"E", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce opens the file manager with Super+E", "shortcut rule")},
    {15, u"R", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Xfce opens its application finder with Super+R", "shortcut rule")},
    {47, u".", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma opens its emoji picker with Super+.", "shortcut rule")},
    {15, u"R", kControl | kCommand, false, kKlipper},
    {7, u"X", kControl | kCommand, false, kKlipper},
    {35, u"P", kControl | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma moves the focus to its panels with Super+Alt+P", "shortcut rule")},
    {40, u"K", kControl | kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma switches the keyboard layout with Super+Alt+K", "shortcut rule")},
    {24, u"=", kControl, false, kKdeZoom},
    {27, u"-", kControl, false, kKdeZoom},
    {29, u"0", kControl, false, kKdeZoom},
    {28, u"8", kControl | kOption, false, kGnomeZoom},
    {24, u"=", kControl | kOption, false, kGnomeZoom},
    {27, u"-", kControl | kOption, false, kGnomeZoom},
    {122, u"F1", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME opens its help with Super+F1", "shortcut rule")},
    {109, u"F10", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME opens the application's menu with Super+F10", "shortcut rule")},

    // Screenshots. Print types nothing, so it may stand alone.
    {KeyCombo::Code::print, u"Print", 0, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME, KDE Plasma and Xfce take a screenshot with Print", "shortcut rule")},
    {KeyCombo::Code::print, u"Print", kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME, KDE Plasma and Xfce take a screenshot with Shift+Print",
                        "shortcut rule")},
    {KeyCombo::Code::print, u"Print", kOption, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "GNOME and Xfce take a screenshot of the window with Alt+Print",
                        "shortcut rule")},
    {KeyCombo::Code::print, u"Print", kControl, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma takes a screenshot of the window with Super+Print",
                        "shortcut rule")},
    {KeyCombo::Code::print, u"Print", kControl | kShift, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "KDE Plasma takes a screenshot of a region with Super+Shift+Print",
                        "shortcut rule")},

    // The panel's own.
    {31, u"O", kOption | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "⌥⌘O is reserved for Prompter's take chords", "shortcut rule")},
    {33, u"[", kOption | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "⌥⌘[ is reserved for Prompter's take chords", "shortcut rule")},
    {30, u"]", kOption | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "⌥⌘] is reserved for Prompter's take chords", "shortcut rule")},
    {32, u"U", kOption | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "⌥⌘U is reserved for Prompter's take chords", "shortcut rule")},
    {40, u"K", kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Quillmoor's panel uses ⌘K for search", "shortcut rule")},
    {33, u"[", kShift | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Quillmoor's panel uses ⇧⌘[ to switch sections", "shortcut rule")},
    {30, u"]", kShift | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Quillmoor's panel uses ⇧⌘] to switch sections", "shortcut rule")},
    {36, u"↩", kShift | kCommand, false,
     QT_TRANSLATE_NOOP3("QuillmoorCore", "Quillmoor's panel uses ⇧⌘↩ to open what needs you", "shortcut rule")},
};

// The keypad's digits 1 to 9, in digit order.
constexpr std::array<quint16, 9> kKeypadDigits{83, 84, 85, 86, 87, 88, 89, 91, 92};

// F1 to F12, in order.
constexpr std::array<quint16, 12> kFunctionKeys{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};

// The codes of F1 to F12 are neither consecutive nor in order, so a range comparison would not do
// and the list is searched. Any other code gives false.
bool isFunctionKey(quint16 keyCode) {
    return std::ranges::find(kFunctionKeys, keyCode) != kFunctionKeys.end();
}

// Looks the text up in the language in use at the time of the call. The context has to equal the
// one in the QT_TRANSLATE_NOOP3 entries; when no translation is found, Qt returns the English
// source.
QString translated(const Text& text) {
    return QCoreApplication::translate("QuillmoorCore", text.source, text.comment);
}

// Turns a row into the public form. The reason is translated anew on each call, so a rule made
// before a language change keeps its old text.
ShortcutRule knownRule(const KnownEntry& entry) {
    return ShortcutRule{translated(entry.reason), entry.refuses};
}

// Finds the rule for a chord without regard to the action. The first check that matches decides,
// so specific checks must stay ahead of general ones. Except for the missing-modifier test, the
// checks compare the whole modifier set: Ctrl+Alt+F2 is refused as a console switch, but
// Ctrl+Alt+Shift+F2 matches nothing and has no rule.
std::optional<ShortcutRule> baseRule(const KeyCombo& combo) {
    const ShortcutModifiers mods = combo.modifiers;
    // The X server and logind take these before any program sees them.
    if (mods.rawValue == (kCommand | kOption) && isFunctionKey(combo.keyCode)) {
        //: Why a key chord can't be a global shortcut.
        return ShortcutRule{QCoreApplication::translate(
                                "QuillmoorCore", "Ctrl+Alt with F1 to F12 switches to another console on Linux"),
                            true};
    }
    // A linear search is enough for a short fixed table, and it leaves the rows free to be grouped
    // by modifier for reading.
    for (const KnownEntry& entry : kKnown) {
        if (entry.keyCode == combo.keyCode && entry.modifiers == mods.rawValue)
            return knownRule(entry);
    }
    // This has to follow the table. Print and Shift+Print have rows that only warn, and would be
    // refused if this ran first; bare Esc would be refused with the wrong reason. A bare letter or
    // function key without a row ends here.
    if (!mods.containsAny(kControl | kOption | kCommand)) {
        //: Why a key chord can't be a global shortcut.
        return ShortcutRule{QCoreApplication::translate("QuillmoorCore", "Add ⌘, ⌥ or ⌃ so the key still types"),
                            true};
    }
    // Only for Command by itself. With Shift or Option added, the digit is not caught by this
    // check.
    if (mods.rawValue == kCommand && std::ranges::find(digits, combo.keyCode) != digits.end()) {
        //: Why a key chord shouldn't be a global shortcut.
        return ShortcutRule{QCoreApplication::translate("QuillmoorCore", "⌘1 to ⌘9 belong to the window in front"),
                            false};
    }
    // Reached by F1 to F6 and F11. For the other function keys the table has already returned
    // kCtrlFunctionKeys.
    if (mods.rawValue == kCommand && isFunctionKey(combo.keyCode)) {
        //: Why a key chord shouldn't be a global shortcut.
        return ShortcutRule{
            QCoreApplication::translate("QuillmoorCore",
                                        "Xfce switches workspaces with Ctrl+F1 to Ctrl+F12, and KDE Plasma with "
                                        "Ctrl+F1 to Ctrl+F4"),
                            false};
    }
    // The same digit list as in the Command check, tested with Super alone. It warns and does not
    // refuse.
    if (mods.rawValue == kControl && std::ranges::find(digits, combo.keyCode) != digits.end()) {
        //: Why a key chord shouldn't be a global shortcut.
        return ShortcutRule{QCoreApplication::translate(
                                "QuillmoorCore", "GNOME opens the applications of its dash with Super+1 to Super+9"),
                            false};
    }
    // Keypad digits have key codes of their own, so they are kept in a separate list. With these
    // modifiers only the keypad is covered.
    if (mods.rawValue == (kCommand | kOption) && std::ranges::find(kKeypadDigits, combo.keyCode) != kKeypadDigits.end()) {
        //: Why a key chord shouldn't be a global shortcut.
        return ShortcutRule{
            QCoreApplication::translate("QuillmoorCore",
                                        "Xfce moves the window to another workspace with Ctrl+Alt and the keypad's "
                                        "digits"),
            false};
    }
    // No rule means the chord is neither refused nor warned about. It may still be held by another
    // action, which ShortcutRegistry::refusal checks afterwards.
    return std::nullopt;
}

}  // namespace

// Returns the same text the table gives for Super+Alt+S, so the two cannot drift apart.
QString screenReaderReason() {
    return translated(kScreenReader);
}

// Fixed text that depends on no chord or registration state. Deciding when it applies is up to the
// caller.
QString pressHint() {
    //: Shown under a shortcut that has a chord.
    return QCoreApplication::translate("QuillmoorCore", "Pressed it and nothing happened? Another app may use it.");
}

// The chord that rule() refuses for Open. It is built on each call and compared as a whole
// KeyCombo.
KeyCombo retiredOpen() {
    return KeyCombo(KeyCombo::Code::letterO, ShortcutModifiers(kOption | kCommand), QStringLiteral("O"));
}

// Lists the table rows in table order, with reasons in the current language. The checks written
// out in baseRule are not included: console switching, the missing modifier, digits, the general
// Ctrl rule for function keys and the keypad. No action is involved either, so ⌥⌘O is listed as a
// warning although rule() refuses it for Open.
QList<KnownChord> known() {
    QList<KnownChord> list;
    // The row count is known, so the list allocates once. The cast is there because std::size is
    // unsigned and qsizetype is signed.
    list.reserve(qsizetype(std::size(kKnown)));
    for (const KnownEntry& entry : kKnown) {
        // fromUtf16 is given no length and reads up to the terminating zero, which the u""
        // literals supply.
        const KeyCombo combo(entry.keyCode, ShortcutModifiers(entry.modifiers), QString::fromUtf16(entry.label));
        list.append(KnownChord{combo, knownRule(entry)});
    }
    return list;
}

// The action is optional. Without one the chord gets its general verdict, because an empty
// optional does not equal openQuillmoor.
std::optional<ShortcutRule> rule(const KeyCombo& combo, std::optional<ShortcutAction> action) {
    // The refusal for Open works by changing an existing rule. It relies on the ⌥⌘O row in kKnown:
    // if that row were removed, found would be empty and Open could take the chord again. The
    // change is made to this call's copy, so for other actions ⌥⌘O stays a warning.
    auto found = baseRule(combo);
    // ⌥⌘O opened the panel in earlier versions; giving it back to Open would take it from
    // the teleprompter again.
    if (found && action == ShortcutAction::openQuillmoor && combo == retiredOpen())
        found->isRefused = true;
    return found;
}

// Gives a reason only when the chord is forbidden. ShortcutRegistry::record goes through this
// function and not through warning, so a chord that only carries a warning is saved without
// mention of it. A caller who wants to show the warning has to ask for it.
std::optional<QString> refusal(const KeyCombo& combo, std::optional<ShortcutAction> action) {
    const auto found = rule(combo, action);
    if (found && found->isRefused)
        return found->reason;
    // Covers two cases, no rule at all and a rule that only warns.
    return std::nullopt;
}

// The counterpart of refusal for the same arguments. Take ⌘K: its row has refuses set to false, so
// refusal returns nothing and this returns the reason about the panel's search. For Alt+Tab it is
// the other way round.
std::optional<QString> warning(const KeyCombo& combo, std::optional<ShortcutAction> action) {
    const auto found = rule(combo, action);
    if (found && !found->isRefused)
        return found->reason;
    // Also returned for a refused chord, so an empty result here does not mean the chord may be
    // used.
    return std::nullopt;
}

}  // namespace quillmoor::ShortcutRules
