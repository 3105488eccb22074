/*
 * Builds the palette's list of module commands and carries out the one that is picked. The two
 * halves share nothing but an id of the form prefix:rest, which commands() writes and run() takes
 * apart, so an id added on one side needs a matching branch on the other. run() tries
 * runPaletteTool() first and then its own prefixes. State is read from the store again on each
 * call, so a command acts on what is true when it runs and not on what was true when it was
 * listed.
 */
#include "app/store/palette/module_palette_commands.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

#include "app/controllers/prompter/camera_mirror.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/calendar/calendar_controller.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/controllers/sounds/noise_controller.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/palette/custom_actions_controller.h"
#include "app/controllers/palette/keep_awake_controller.h"
#include "app/store/quillmoor_store.h"
#include "core/sounds/noise_color.h"
#include "core/palette/custom_action.h"

namespace quillmoor {

namespace {

using namespace Qt::StringLiterals;

// Used by focusMinutes() for text that is not a usable number.
constexpr double kPaletteDefaultFocusMinutes = 5;

PaletteCommand paletteTool(QString id, QString title, QString detail, QString icon) {
    return {std::move(id), std::move(title), std::move(detail), std::move(icon), false};
}

// The meeting in progress now, when it has a call link.
std::optional<CalendarEntry> paletteMeeting(QuillmoorStore& store) {
    ModuleCenter& modules = store.modules();
    std::optional<CalendarEntry> entry = modules.calendarController().agenda().current(modules.now());
    // A meeting without a link counts as none, so commands() offers nothing to join.
    if (!entry || !entry->joinLink())
        return std::nullopt;
    return entry;
}

// The first stage of running: flights, calendar, alerts, tools and the mirror.
bool runPaletteTool(const QString& prefix, const QString& rest, QuillmoorStore& store) {
    ModuleCenter& modules = store.modules();
    if (prefix == u"flights" && rest == u"overhead") {
        // Checked again here because the module may have been turned off since the list was built.
        // False sends the id on to run(), which has no flights branch and so reports it as not
        // handled.
        if (!modules.settings().isEnabled(QuillmoorModuleID::flights))
            return false;
        store.selectModule(QuillmoorModuleID::flights);
        // The answer shows in the pane; nothing is spoken.
        modules.flights().askOverhead(false);
        return true;
    }
    if (prefix == u"calendar") {
        // Only the controller's join opens the link, and it opens web links alone.
        ModuleCenter& center = store.modules();
        // The id names no meeting, so the current one is looked up afresh. If it ended after the
        // list was built, nothing is joined, yet the command still counts as handled.
        if (const std::optional<CalendarEntry> entry = center.calendarController().agenda().current(center.now()))
            center.calendarController().join(*entry);
        return true;
    }
    if (prefix == u"alerts") {
        const std::optional<SessionAlertMode> mode = sessionAlertModeFromRaw(rest);
        // The optional is compared directly, so text that names no mode fails both tests and is
        // refused, as is a mode the palette does not offer.
        if (mode != SessionAlertMode::interrupt && mode != SessionAlertMode::watch)
            return false;
        // Edited as a copy and handed back whole, so the change goes through setSettings().
        QuillmoorModuleSettings settings = modules.settings();
        settings.setNewSessionAlerts(*mode);
        modules.setSettings(std::move(settings));
        return true;
    }
    if (prefix == u"tool") {
        if (rest == u"color") {
            // Collapsed before picking so that the panel does not cover the pixels to choose from.
            store.collapse();
            modules.pickColor();
            return true;
        }
        if (rest == u"awake" || rest == u"awake2" || rest == u"awakeUntilOff") {
            // The test above lets through three values, so the last arm can only mean
            // awakeUntilOff. A new duration has to be added in both places.
            modules.startKeepAwake(rest == u"awake"    ? KeepAwakeDuration::oneHour
                                   : rest == u"awake2" ? KeepAwakeDuration::twoHours
                                                       : KeepAwakeDuration::untilOff);
            return true;
        }
        if (rest == u"sleep") {
            modules.keepAwake().release();
            modules.keepAwake().clearActive();
            return true;
        }
        return false;
    }
    // Must be caught before run() reaches its own prompter branch, which starts the script
    // whatever follows the colon.
    if (prefix == u"prompter" && rest == u"mirror") {
        store.selectModule(QuillmoorModuleID::prompter);
        // Stopped before the mirror starts, so that the script and the mirror do not run together.
        modules.prompter().stop();
        modules.mirror().start();
        return true;
    }
    return false;
}

}  // namespace

namespace ModulePaletteCommands {

double focusMinutes(const QString& rest) {
    static const QRegularExpression plainNumber(u"^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"_s);
    if (!plainNumber.match(rest).hasMatch())
        return kPaletteDefaultFocusMinutes;
    // A match can still fail to convert: "1e999" fits the pattern but overflows, so ok is false
    // and the result is 5.
    bool ok = false;
    const double minutes = rest.toDouble(&ok);
    return ok ? minutes : kPaletteDefaultFocusMinutes;
}

// Builds the list from the current settings and controller states. Several titles name the
// opposite of the present state, so the list has to be built again after a change.
QList<PaletteCommand> commands(QuillmoorStore& store) {
    ModuleCenter& modules = store.modules();
    const QuillmoorModuleSettings& settings = modules.settings();
    QList<PaletteCommand> list;
    for (QuillmoorModuleID module : settings.enabled()) {
        // The inbox gets no command of its own; the other enabled modules keep the order of
        // enabled().
        if (module == QuillmoorModuleID::inbox)
            continue;
        list.append(paletteTool(u"module:"_s + toRaw(module), title(module), summary(module), symbol(module)));
    }
    const auto on = [&settings](QuillmoorModuleID module) { return settings.isEnabled(module); };

    if (on(QuillmoorModuleID::today))
        list.append(paletteTool(u"today:voice"_s, u"Plan my day with voice"_s, u"A short spoken interview for Today"_s,
                                u"mic"_s));
    if (on(QuillmoorModuleID::flights))
        list.append(paletteTool(u"flights:overhead"_s, u"What’s overhead?"_s, u"Fresh nearby aircraft from Vantorel"_s,
                                u"airplane"_s));
    if (on(QuillmoorModuleID::focus)) {
        list.append(paletteTool(u"focus:pomodoro"_s, u"Start a focus session"_s, u"Pomodoro, shown in the notch"_s,
                                u"timer"_s));
        // run() takes the number in the id as the minutes, so another length needs only another
        // entry here, with no new branch.
        list.append(paletteTool(u"focus:5"_s, u"Start a 5-minute timer"_s, u"Countdown in the notch"_s, u"timer"_s));
        list.append(paletteTool(u"focus:25"_s, u"Start a 25-minute timer"_s, u"Countdown in the notch"_s, u"timer"_s));
    }
    if (on(QuillmoorModuleID::audio))
        list.append(paletteTool(u"audio:mute"_s,
                                modules.audio().inputMuted() ? u"Unmute microphone"_s : u"Mute microphone"_s,
                                u"Silences the microphone in every app"_s, u"mic.slash"_s));
    if (on(QuillmoorModuleID::sounds)) {
        const NoiseController& noise = modules.noise();
        list.append(paletteTool(u"sounds:toggle"_s,
                                noise.playing() ? u"Stop sounds"_s
                                                : u"Play "_s + title(noise.color()).toLower() + u" noise"_s,
                                u"Generated on this computer"_s, u"waveform"_s));
    }
    if (on(QuillmoorModuleID::calendar)) {
        if (const std::optional<CalendarEntry> meeting = paletteMeeting(store)) {
            const Curtain curtain = store.curtainPolicy();
            // The title comes from the calendar but appears in the palette, so a curtain over
            // either one replaces it with a general wording.
            const bool hidden = curtain.hides(CurtainPane::calendar) || curtain.hides(CurtainPane::palette);
            //: Palette command joining the meeting in progress; the meeting's title follows.
            const QString join = QCoreApplication::translate("Quillmoor", "Join ") + meeting->title();
            PaletteCommand command = paletteTool(u"calendar:join"_s, hidden ? u"Join calendar meeting"_s : join,
                                                 u"Opens the call link from your calendar"_s, u"video"_s);
            // Set even when the title has been replaced, so the mark does not depend on the
            // curtain at the time of listing.
            command.privateDetail = true;
            list.append(std::move(command));
        }
    }
    if (on(QuillmoorModuleID::prompter)) {
        list.append(paletteTool(u"prompter:start"_s, u"Start the prompter"_s, u"Read your script under the camera"_s,
                                u"text.alignleft"_s));
        list.append(paletteTool(u"prompter:mirror"_s, u"Check your camera"_s, u"A mirror before your call"_s,
                                u"video"_s));
    }
    // From here on no entry depends on an enabled module. Just one of this pair is listed, the one
    // that leads away from the current mode; a mode other than watch gets the offer to watch.
    if (settings.newSessionAlerts() == SessionAlertMode::watch)
        list.append(paletteTool(u"alerts:interrupt"_s, u"Let new agent sessions interrupt"_s,
                                u"Finished and failed sessions show in the notch again"_s, u"bell"_s));
    else
        list.append(paletteTool(u"alerts:watch"_s, u"Watch new agent sessions"_s,
                                u"Finished and failed sessions wait in Earlier, without a notice"_s, u"eye"_s));
    list.append(paletteTool(u"privacy:hideDetails"_s,
                            store.curtain().hideDetailsNow() ? u"Turn Off Hide Details Now"_s : u"Hide Details Now"_s,
                            u"Stays on until you turn it off or quit"_s, u"eye.slash"_s));
    list.append(paletteTool(u"tool:color"_s, u"Pick a color"_s, u"Copies the hex of any pixel on screen"_s,
                            u"eyedropper"_s));
    // Offered only while keep awake is active, whereas the three awake commands below are listed
    // either way.
    if (modules.keepAwake().active())
        list.append(paletteTool(u"tool:sleep"_s, u"Let this computer sleep"_s, u"Ends keep awake"_s, u"moon.zzz"_s));
    list.append(paletteTool(u"tool:awake"_s, u"Keep this computer awake for 1 hour"_s, u"Keeps the display awake"_s,
                            u"cup.and.saucer"_s));
    list.append(paletteTool(u"tool:awake2"_s, u"Keep this computer awake for 2 hours"_s, u"Keeps the display awake"_s,
                            u"cup.and.saucer"_s));
    list.append(paletteTool(u"tool:awakeUntilOff"_s, u"Keep this computer awake until turned off"_s,
                            u"Ends when you stop it or quit Quillmoor"_s, u"cup.and.saucer"_s));

    const CustomActionsController& actions = modules.actions();
    for (const CustomAction& action : actions.list()) {
        // Once an action has a result, that result's detail takes the place of the action's own.
        const auto result = actions.results().constFind(action.id);
        // run() finds the action by building the same text, in upper case and without braces, and
        // comparing it exactly. A change of format here must be made there too.
        PaletteCommand command =
            paletteTool(u"action:"_s + action.id.toString(QUuid::WithoutBraces).toUpper(), action.title,
                        result != actions.results().constEnd() ? result->detail : action.detail(), action.symbol);
        command.privateDetail = true;
        list.append(std::move(command));
    }
    return list;
}

// Carries out the command behind an id and returns whether a branch took it. True does not promise
// an effect: an unknown module name or an action that no longer exists is still reported as
// handled.
bool run(const QString& id, QuillmoorStore& store) {
    // One split at the first colon after any leading colons; both parts must be there.
    const qsizetype start = [&id] {
        qsizetype i = 0;
        while (i < id.size() && id.at(i) == u':')
            ++i;
        return i;
    }();
    // For "focus:25" the colon is at 5, giving "focus" and "25". For "::tool:color" the start is 2
    // and the colon at 6, giving "tool" and "color". Later colons stay in the rest, so "a:b:c"
    // gives "a" and "b:c".
    const qsizetype colon = id.indexOf(u':', start);
    if (start == id.size() || colon < 0)
        return false;
    const QString prefix = id.mid(start, colon - start);
    const QString rest = id.mid(colon + 1);
    // An id that ends at its colon, such as "tool:", is refused here; the branches below can count
    // on a rest that is not empty.
    if (rest.isEmpty())
        return false;

    // Goes first because it claims single ids under a prefix that is also handled below, as with
    // prompter:mirror.
    if (runPaletteTool(prefix, rest, store))
        return true;
    ModuleCenter& modules = store.modules();
    if (prefix == u"module") {
        if (const std::optional<QuillmoorModuleID> module = quillmoorModuleIDFromRaw(rest))
            store.selectModule(*module);
        return true;
    }
    // Anything but "pomodoro" starts a timer, and text that is not a number gives the five-minute
    // default.
    if (prefix == u"focus") {
        if (rest == u"pomodoro")
            modules.focus().startPomodoro();
        else
            modules.focus().startTimer(focusMinutes(rest));
        store.selectModule(QuillmoorModuleID::focus);
        return true;
    }
    // From here through the prompter branch the prefix alone decides and the rest is not looked
    // at, so a second command under one of these prefixes needs a test of its own.
    if (prefix == u"audio") {
        modules.audio().setMute(!modules.audio().inputMuted(), true);
        return true;
    }
    if (prefix == u"sounds") {
        if (modules.noise().playing())
            modules.noise().stop();
        else
            modules.noise().play(false);
        return true;
    }
    if (prefix == u"today") {
        store.selectModule(QuillmoorModuleID::today);
        modules.dayPlanner().start();
        return true;
    }
    if (prefix == u"privacy") {
        // Flips the current value, which is why one id serves both titles in the list.
        store.curtain().setHideDetailsNow(!store.curtain().hideDetailsNow());
        return true;
    }
    if (prefix == u"prompter") {
        store.selectModule(QuillmoorModuleID::prompter);
        modules.prompter().start();
        return true;
    }
    if (prefix == u"action") {
        CustomActionsController& actions = modules.actions();
        for (const CustomAction& action : actions.list()) {
            if (action.id.toString(QUuid::WithoutBraces).toUpper() == rest) {
                // Copied: running may change the list it came from.
                const CustomAction chosen = action;
                actions.run(chosen);
                break;
            }
        }
        // Reached with or without a match, so an action removed after the list was built ends
        // quietly as handled.
        return true;
    }
    return false;
}

}  // namespace ModulePaletteCommands

}  // namespace quillmoor
