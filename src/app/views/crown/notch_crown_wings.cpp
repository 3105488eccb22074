// What the crown's wings show: the reading of the store they are drawn from, the form
// the crown takes, its labels and marks, and the items of the left and right wing.

#include <algorithm>

#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/crown_wing_text.h"
#include "app/ui/percent_text.h"
#include "app/ui/progress_glyphs.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/tabular_digits.h"
#include "app/views/crown/notch_crown.h"
#include "app/views/crown/notch_crown_parts.h"
#include "app/views/crown/screen_recording_button.h"
#include "app/views/inbox/agent_badge_group.h"
#include "app/views/music/music_level.h"
#include "app/views/music/player_icon.h"
#include "core/foundation/elapsed_format.h"
#include "core/recording/screen_recording_state.h"
#include "core/sessions/agent_activity.h"

namespace quillmoor {
namespace {

using namespace notch_crown_parts;

// The width is measured once, here, with textWidth, which rounds up, so an advance of 41.2 is
// stored as 42. A caller that wants another width has to overwrite it afterwards, as focusMark and
// rightWing do, and changing the text or font later leaves the stored width stale.
Item textItem(const QString& text, const QFont& font, const QColor& color) {
    Item item;
    item.kind = Item::Kind::text;
    item.text = text;
    item.font = font;
    item.color = color;
    item.width = textWidth(font, text);
    return item;
}

// A symbol drawn `pixelSize` high, centred in a frame `frame` wide.
Item symbolItem(const QString& symbol, double pixelSize, const QColor& color, double frame) {
    Item item;
    item.kind = Item::Kind::symbol;
    item.symbol = symbol;
    item.pixelSize = pixelSize;
    item.color = color;
    // The width is the frame and not the glyph's own size, so a glyph 13 high in a frame of 14
    // counts as 14 wide.
    item.width = frame;
    return item;
}

}  // namespace

// Takes the store's state for one moment, so that the form, the labels and both wings can be
// worked out from the same presentation and date. The notice id stays empty unless the notice is a
// compact one and the store has a current event.
NotchCrown::Reading NotchCrown::reading(double at) {
    Reading reading{at, false, m_store.crownPresentation(at), std::nullopt};
    // The store is asked about being online only while the crown is expanded. For a closed crown
    // the value is false whatever the real state, so it must not be read as offline there.
    reading.online = m_store.expanded() && m_store.online(at);
    if (reading.presentation.compactAgentNotice() && m_store.currentEvent())
        reading.noticeID = m_store.currentEvent()->id;
    return reading;
}

// The checks run from strongest to weakest. A full notice wins even over an expanded crown, then
// an expanded crown or any width other than bare gives wings, and bare is what remains.
NotchCrown::Form NotchCrown::form(const Reading& reading) const {
    const CrownPresentation& presentation = reading.presentation;
    // The notice surface alone is not enough. Without a current event there is nothing to show,
    // and a compact notice is drawn inside the right wing by restingTrailing, so both cases fall
    // through to the checks below.
    if (presentation.surface() == CrownPresentation::Surface::notice && m_store.currentEvent()
        && !presentation.compactAgentNotice())
        return Form::notice;
    if (m_store.expanded() || presentation.width() != CrownPresentation::Width::bare)
        return Form::wings;
    return Form::bare;
}

// Puts the kind of recording before a time that is already formatted, so "0:42" becomes "Screen ·
// 0:42". The left wing speaks this text in every form but shows it only when the crown is open.
QString NotchCrown::recordingLabel(const QString& elapsed) const {
    if (m_store.screenRecording().timelapse())
        return tr("Timelapse · %1").arg(elapsed);
    return tr("Screen · %1").arg(elapsed);
}

// Turns the agents' state into words. A calm state has none, and each caller picks its own
// fallback: crownLabel uses an empty string or the crown's name, restingTrailing an empty
// accessible name.
std::optional<QString> NotchCrown::label(const AgentStatus::State& state) {
    using Kind = AgentStatus::State::Kind;
    switch (state.kind()) {
    case Kind::usage:
        // The state holds a percentage while PercentText takes a fraction, so 42 is passed on as
        // 0.42. A missing percentage counts as 0.
        return tr("Usage %1").arg(PercentText::format(state.percent().value_or(0) / 100));
    case Kind::needsYou:
        return tr("%1 need you").arg(state.count().value_or(0));
    case Kind::calm:
        return std::nullopt;
    case Kind::working:
        return tr("Working");
    case Kind::finished:
        return tr("Finished");
    case Kind::notWatching:
        return tr("Not watching");
    case Kind::noActivity:
        return NoOutputRule::detail();
    case Kind::failed:
        return tr("Failed");
    case Kind::stopped:
        return tr("Stopped");
    }
    // Reached only by a value outside the enum's listed kinds. The switch has no default, which
    // lets a compiler warn when a new kind is added without a case.
    return std::nullopt;
}

// Gives the symbol and tint for a trailing mark. A style without a symbol is a signal to
// restingTrailing, which then draws the usage ring in that tint instead of a glyph.
NotchCrown::MarkStyle NotchCrown::style(const CrownPresentation::TrailingMark& mark) {
    using Kind = CrownPresentation::TrailingMark::Kind;
    switch (mark.kind()) {
    case Kind::needsYou:
        return {QStringLiteral("diamond.fill"), QuillmoorTheme::stateNeedsYou()};
    case Kind::usage:
        return {std::nullopt, QuillmoorTheme::accent()};
    case Kind::notWatching:
        return {QStringLiteral("circle.slash"), QuillmoorTheme::tertiary()};
    case Kind::noOutput:
        return {QStringLiteral("hourglass"), QuillmoorTheme::secondary()};
    case Kind::failed:
        return {QStringLiteral("xmark"), QuillmoorTheme::stateError()};
    case Kind::stopped:
        return {QStringLiteral("stop.fill"), QuillmoorTheme::tertiary()};
    case Kind::finished:
        return {QStringLiteral("checkmark"), QuillmoorTheme::stateFinished()};
    }
    return {std::nullopt, QuillmoorTheme::text()};
}

// Demo mode comes first, so the real source name does not show there. The name is trimmed before
// the test, so one made only of spaces also falls back to the general words.
QString NotchCrown::machineLabel() const {
    if (m_store.demoMode())
        return tr("This computer");
    const QString name = m_store.sourceName().trimmed();
    return name.isEmpty() ? tr("This computer") : name;
}

// What is spoken for the crown as a whole. With calm agents a bare crown gives an empty string,
// while a closed crown with wings gives "Quillmoor notch".
QString NotchCrown::crownLabel(const Reading& reading) const {
    const std::optional<QString> agents = label(reading.presentation.agents().state());
    // An expanded crown can't be bare, because form() returns notice or wings for it, so this test
    // never hides the expanded answer below.
    if (form(reading) == Form::bare)
        return agents.value_or(QString());
    if (m_store.expanded())
        return tr("Quillmoor notch");
    return agents.value_or(tr("Quillmoor notch"));
}

// Shared by the resting left wing, the open right wing and the right wing during a recording, so
// the muted mark looks and reads the same in all three.
Item NotchCrown::mutedGlyph() const {
    Item item = symbolItem(QStringLiteral("mic.slash.fill"), 13, QuillmoorTheme::secondary(), 14);
    item.accessibleName = tr("Microphone muted");
    return item;
}

// The pie and, when `showsNumber`, the count; appended to `out`. None when no clock is
// featured.
std::optional<Item> NotchCrown::focusMark(const Reading& reading, bool showsNumber, QList<Item>& out) {
    const FocusTimer& timer = m_store.modules().focus().timer();
    const std::optional<FocusWing> wing = FocusWing::make(timer, reading.date);
    const std::optional<FocusMode> featured = timer.featured();
    // The wing supplies the progress and the count, the featured mode supplies the title, and both
    // are needed. Returning before anything is appended leaves `out` untouched, which callers rely
    // on to show no mark.
    if (!wing || !featured)
        return std::nullopt;
    // One colour serves both the pie and the number, so a clock that is not running dims as a
    // whole.
    const QColor color = wing->running ? QuillmoorTheme::text() : QuillmoorTheme::tertiary();
    const QString number = CrownWingText::number(wing->count);
    // The title is never drawn by these items; it only goes into the pie's accessible name
    // together with the number.
    QString title;
    switch (*featured) {
    case FocusMode::stopwatch:
        title = QStringLiteral("Stopwatch");
        break;
    case FocusMode::timer:
        title = QStringLiteral("Timer");
        break;
    case FocusMode::pomodoro:
        // The namespace is spelled out because the local string of the same name hides the
        // function.
        title = quillmoor::title(timer.phase());
        break;
    }
    Item pie;
    pie.kind = Item::Kind::pie;
    pie.value = wing->progress;
    pie.color = color;
    pie.width = 14;
    pie.accessibleName = tr("%1, %2").arg(title, number);
    if (showsNumber) {
        // Set before the append, since the list takes a copy and a later change to `pie` would not
        // reach it.
        pie.spacingAfter = 4;
        out.append(pie);
        Item count = textItem(number, CrownWingText::font(), color);
        // The pie's accessible name already contains the number, so the count stays without one
        // and is not spoken twice.
        count.accessibleName.clear();
        count.rolls = true;
        // True for the stopwatch alone; the timer and pomodoro give false. The same flag goes to
        // rollNumber, so the item and the roll agree on the direction.
        count.countsUp = *featured == FocusMode::stopwatch;
        // Replaces the plain text width from textItem with one measured by TabularDigits, again
        // rounded up to a whole number.
        count.width = std::ceil(TabularDigits::width(CrownWingText::font(), number));
        rollNumber(number, count.countsUp);
        out.append(count);
    } else {
        out.append(pie);
    }
    // The copy is for liveMarks, which takes the accessible name from it. The items themselves
    // have already gone into `out`.
    return pie;
}

// Builds the left wing of a closed crown when no recording takes it. Items follow the order of the
// presentation's leading marks; each mark adds one item, except focus, which adds none without a
// clock and two when numbers are shown.
QList<Item> NotchCrown::restingLeading(const Reading& reading) {
    QList<Item> items;
    const CrownPresentation& presentation = reading.presentation;
    const QuillmoorStore::CrownWings wings = m_store.crownWings(presentation, reading.date);
    for (CrownPresentation::LeadingMark mark : presentation.leading()) {
        switch (mark) {
        case CrownPresentation::LeadingMark::yolo: {
            Item bolt = symbolItem(QStringLiteral("bolt.fill"), 11, QuillmoorTheme::secondary(), 14);
            bolt.accessibleName = tr("YOLO mode is on");
            items.append(bolt);
            break;
        }
        case CrownPresentation::LeadingMark::muted:
            items.append(mutedGlyph());
            break;
        case CrownPresentation::LeadingMark::focus:
            // The store decides whether this wing has room for numbers. The returned pie is
            // ignored because the items arrive through the list.
            focusMark(reading, wings.leading.showsNumbers, items);
            break;
        case CrownPresentation::LeadingMark::music: {
            // A diagnostic track, when set, takes the place of the one the music controller
            // reports. The right wing and the open left wing choose in the same order, so all of
            // them describe the same track.
            const std::optional<NowPlayingTrack>& diagnostic = m_store.diagnosticMusicTrack();
            const std::optional<NowPlayingTrack> track = diagnostic ? diagnostic : m_store.music().track();
            Item icon = symbolItem(QStringLiteral("music.note"), 18, QuillmoorTheme::text(), 18);
            // On this symbol item the text carries the track's source. Without a track a fixed
            // identifier stands in, so the mark the presentation asked for still gets an icon.
            icon.text = track ? track->source : QStringLiteral("com.apple.Music");
            icon.accessibleName = tr("Now playing");
            items.append(icon);
            break;
        }
        }
    }
    return items;
}

// Builds the right wing of a closed crown in two independent steps. First comes at most one of
// trailing mark, music level or dot, in that order; then the agent badges or, without any, the
// bell. A mark with its number and the badges therefore make three items.
QList<Item> NotchCrown::restingTrailing(const Reading& reading) {
    QList<Item> items;
    const CrownPresentation& presentation = reading.presentation;
    const QuillmoorStore::CrownWings wings = m_store.crownWings(presentation, reading.date);
    if (const std::optional<CrownPresentation::TrailingMark>& mark = presentation.trailing()) {
        const MarkStyle look = style(*mark);
        Item glyph;
        if (look.symbol) {
            glyph = symbolItem(*look.symbol, 13, look.tint, 14);
        } else {
            glyph.kind = Item::Kind::usageRing;
            // The mark holds a percentage and the ring takes a fraction, so 63 becomes 0.63. A
            // missing value draws as 0.
            glyph.value = mark->percent().value_or(0) / 100;
            glyph.color = look.tint;
            glyph.width = 14;
        }
        // The spoken name comes from the agents' state and not from the mark, and is empty when
        // that state is calm.
        glyph.accessibleName = label(presentation.agents().state()).value_or(QString());
        const std::optional<QString> number = CrownWingText::number(*mark);
        // A number needs both the store's consent and a mark that has one. Otherwise the glyph
        // stands alone and keeps its spacing unset.
        if (wings.trailing.showsNumbers && number) {
            // This closer gap ties the number to its glyph. It survives in rightWing, which fills
            // in 6 only where no spacing is set.
            glyph.spacingAfter = 4;
            items.append(glyph);
            items.append(textItem(*number, CrownWingText::font(), look.tint));
        } else {
            items.append(glyph);
        }
    } else if (presentation.leading().contains(CrownPresentation::LeadingMark::music)) {
        // Reached only without a trailing mark, so an agent state pushes the music level out even
        // while music stays on the left.
        const std::optional<NowPlayingTrack>& diagnostic = m_store.diagnosticMusicTrack();
        const std::optional<NowPlayingTrack> track = diagnostic ? diagnostic : m_store.music().track();
        const bool playing = track && track->isPlaying;
        Item level = symbolItem(QStringLiteral("waveform"), MusicLevel::glyph, MusicLevel::color(playing),
                                MusicLevel::width);
        level.accessibleName = MusicLevel::label(playing);
        // The level is a lasting control that the item merely points to, so its state has to be
        // pushed into it each time the item is built.
        m_level->setPlaying(playing);
        m_level->setReduceMotion(m_reduceMotion);
        level.control = m_level;
        items.append(level);
    } else if (presentation.alive()) {
        Item dot;
        dot.kind = Item::Kind::dot;
        dot.width = 2;
        dot.height = 2;
        dot.color = QuillmoorTheme::accent();
        dot.accessibleName = tr("Quillmoor is watching");
        items.append(dot);
    }
    // Per-agent badges beat the bell.
    if (!presentation.badges().isEmpty()) {
        // The badges must be set before the width is read below, because rowWidth is asked of the
        // control itself. The notice id is empty unless a compact notice is present.
        m_badges->setBadges(presentation.badges(), m_store.crownBadgeLayout(presentation), reading.noticeID);
        Item group;
        group.kind = Item::Kind::symbol;
        group.control = m_badges;
        group.width = std::ceil(m_badges->rowWidth());
        group.overhang = AgentBadgeGroup::sideOverhang;
        group.height = AgentBadgeGroup::cellHeight;
        items.append(group);
    } else if (presentation.compactAgentNotice()) {
        Item bell;
        bell.kind = Item::Kind::symbol;
        bell.control = m_bell;
        bell.width = 24;
        bell.height = 24;
        bell.accessibleName = tr("Agent update. Open Inbox");
        // The same words serve as hover help and spoken name.
        m_bell->setTexts(bell.accessibleName, bell.accessibleName);
        items.append(bell);
    }
    return items;
}

// Marks for the open crown's right wing. Each is left out while the section it belongs to is on
// screen, since that section already shows the same thing.
QList<Item> NotchCrown::liveMarks(const Reading& reading) {
    QList<Item> items;
    if (!m_store.sectionOnScreen(QuillmoorModuleID::focus)) {
        QList<Item> label;
        // The pie and number are collected in a separate list because here they form the face of
        // one button, not items of the wing. An empty result means no clock, and then no button.
        if (const std::optional<Item> pie = focusMark(reading, true, label)) {
            // Building the wing again with an unchanged label causes no repaint. The new label is
            // stored before the update, so the button paints from the current one.
            if (label != m_focusLabel) {
                m_focusLabel = label;
                m_focusButton->update();
            }
            Item button;
            button.kind = Item::Kind::symbol;
            button.control = m_focusButton;
            button.width = labelWidth(label, 4);
            button.height = 24;
            button.accessibleName = pie->accessibleName;
            m_focusButton->setTexts(tr("Open Focus"), pie->accessibleName);
            items.append(button);
        }
    }
    if (reading.presentation.muted() && !m_store.sectionOnScreen(QuillmoorModuleID::audio))
        items.append(mutedGlyph());
    return items;
}

// Picks one content by priority, with the first match returning: a recording's elapsed time, a
// recording that starts or saves, the resting marks of a closed crown, the heading, then music or
// feedback. The wing can come back with no items, for example when music is the reading but no
// track is known.
NotchCrown::Wing NotchCrown::leftWing(const Reading& reading) {
    Wing wing;
    wing.spacing = 8;
    const bool open = m_store.expanded();
    const CrownPresentation& presentation = reading.presentation;
    if (open)
        wing.padding = 12;
    else
        wing.padding = presentation.reading() == CrownPresentation::Reading::recording ? 8 : 14;

    const ScreenRecordingState& state = m_store.screenRecording().state();
    // Having an elapsed time is enough for this row; the state is looked at only when there is
    // none.
    if (const std::optional<qint64> seconds = m_store.screenRecording().elapsedSeconds()) {
        Item dot;
        dot.kind = Item::Kind::dot;
        dot.width = 7;
        dot.height = 7;
        dot.color = QuillmoorTheme::secondary();
        wing.items.append(dot);
        const QString elapsed = ElapsedFormat::text(double(*seconds));
        // A closed crown has space for the time only, "0:42", where an open one shows "Screen ·
        // 0:42". The accessible name below is the long text in both.
        Item text = textItem(open ? recordingLabel(elapsed) : elapsed, QuillmoorTheme::font(Font::control),
                             QuillmoorTheme::secondary());
        text.accessibleName = recordingLabel(elapsed);
        wing.items.append(text);
        return wing;
    }
    // Covers the moments when the recorder is busy but has no elapsed time to show.
    if (state.is<ScreenRecordingState::Starting>() || state.is<ScreenRecordingState::Stopping>()) {
        Item symbol = symbolItem(QStringLiteral("record.circle"), QuillmoorTheme::pixelSize(Font::caption),
                                 QuillmoorTheme::secondary(), QuillmoorTheme::pixelSize(Font::caption));
        symbol.accessibleName = tr("Screen recording");
        wing.items.append(symbol);
        wing.items.append(textItem(state.is<ScreenRecordingState::Starting>() ? tr("Starting…") : tr("Saving…"),
                                   QuillmoorTheme::font(Font::callout), QuillmoorTheme::secondary()));
        return wing;
    }
    // Everything below this return applies to the open crown only.
    if (!open) {
        wing.items = restingLeading(reading);
        return wing;
    }
    if (m_heading) {
        Item heading;
        heading.kind = Item::Kind::heading;
        heading.text = m_heading->title;
        heading.status = m_heading->status;
        heading.width = 4 + m_heading->width();
        heading.accessibleName = m_heading->title;
        wing.items.append(heading);
        return wing;
    }
    if (presentation.reading() == CrownPresentation::Reading::music) {
        const std::optional<NowPlayingTrack>& diagnostic = m_store.diagnosticMusicTrack();
        const std::optional<NowPlayingTrack> track = diagnostic ? diagnostic : m_store.music().track();
        if (track) {
            Item icon = symbolItem(QStringLiteral("music.note"), 18, QuillmoorTheme::text(), 18);
            icon.text = track->source;
            icon.accessibleName = QStringLiteral("Now playing: ") + track->title;
            wing.items.append(icon);
        }
    } else if (presentation.reading() == CrownPresentation::Reading::feedback) {
        const std::optional<ModuleFlash>& flash = m_store.modules().flash();
        // The flash counts only while its end lies after the reading's date, so one ending exactly
        // at that date is already over. Kinds other than a level show nothing here.
        if (flash && flash->until > reading.date && flash->state.kind == RingState::Kind::level) {
            Item ring;
            ring.kind = Item::Kind::ring;
            ring.ring = flash->state;
            ring.width = 15 + 2 * 2 + 8;
            ring.accessibleName = flash->state.accessibilityLabel();
            wing.items.append(ring);
            QFont font = QuillmoorTheme::font(Font::callout);
            // The value goes to PercentText as it is, without the division by 100 that label()
            // needs, so it has to be a fraction already.
            wing.items.append(textItem(RingTones::label(flash->state.tone) + QLatin1Char(' ')
                                           + PercentText::format(flash->state.value),
                                       font, QuillmoorTheme::text()));
        }
    }
    return wing;
}

// An open crown gets its live marks, the inbox and status items, then the divider, pin and
// collapse buttons, and returns. A closed one gets the resting marks or the recording text,
// followed by the record button if the store wants it.
NotchCrown::Wing NotchCrown::rightWing(const Reading& reading) {
    Wing wing;
    const bool open = m_store.expanded();
    const bool control = m_store.showsCrownRecordingControl();
    wing.spacing = open ? 8 : 5;
    // The record control matters only to a closed crown: 15 with it, 14 without. An open crown
    // uses 12 either way.
    wing.padding = open ? 12 : (control ? 15 : 14);
    const CrownPresentation& presentation = reading.presentation;
    if (open) {
        wing.items = liveMarks(reading);
        if (m_store.sectionOnScreen(QuillmoorModuleID::inbox)) {
            const QFont caption = QuillmoorTheme::font(Font::caption);
            Item computer = symbolItem(QStringLiteral("desktopcomputer"), QuillmoorTheme::pixelSize(Font::caption),
                                       QuillmoorTheme::secondary(), QuillmoorTheme::pixelSize(Font::caption));
            computer.spacingAfter = 4;
            Item name = textItem(machineLabel(), caption, QuillmoorTheme::secondary());
            // A long machine name is held to 130, so a measured 180 becomes 130 while one of 90
            // stays. The cap comes before the comparison and labelWidth below, which both see the
            // limited width.
            name.width = std::min(name.width, 130.0);
            const QList<Item> label{computer, name};
            // Repaints the button only when the icon, name or width has changed.
            if (label != m_machinesLabel) {
                m_machinesLabel = label;
                m_machines->update();
            }
            Item button;
            button.kind = Item::Kind::symbol;
            button.control = m_machines;
            button.width = labelWidth(label, 4);
            button.height = 24;
            // The full machine name is spoken even when the drawn one is cut to its maximum width.
            button.accessibleName = tr("Machines: ") + machineLabel();
            m_machines->setTexts(tr("Machines, Signals and storage"), button.accessibleName);
            wing.items.append(button);
        }
        // The warning below belongs to the inbox or an open detail. It can trust reading.online
        // because reading() asks the store for it when the crown is expanded, as it is in this
        // branch.
        const bool inboxOrDetail = m_store.selectedModule() == QuillmoorModuleID::inbox || m_store.detail();
        // In the first-run state sessions are about to appear by themselves: no mark.
        if (inboxOrDetail && !reading.online && !m_store.demoMode() && !m_store.watchingFirstRun(reading.date)) {
            const QFont caption = QuillmoorTheme::font(Font::caption);
            wing.items.append(symbolItem(QStringLiteral("circle.slash"), QuillmoorTheme::pixelSize(Font::caption),
                                         QuillmoorTheme::tertiary(), QuillmoorTheme::pixelSize(Font::caption)));
            Item text = textItem(tr("Not watching"), caption, QuillmoorTheme::secondary());
            // Adds 4 to the measured width, so a text of 60 takes up 64.
            text.width += 4;
            wing.items.append(text);
        }
        // The search button needs Prompter as the selected module and a playback that is not
        // stopped. An open detail or a visible palette removes it again.
        const Teleprompter::Playback::Kind playback = m_store.modules().prompter().teleprompter().playback().kind;
        if (m_store.selectedModule() == QuillmoorModuleID::prompter && playback != Teleprompter::Playback::Kind::stopped
            && !m_store.detail() && !m_store.paletteVisible()) {
            Item search;
            search.kind = Item::Kind::symbol;
            search.control = m_search;
            search.width = CrownIconButton::bleedColumn;
            search.height = 24;
            search.overhang = m_search->overhang();
            search.accessibleName = tr("Search Quillmoor");
            m_search->setGlyph(QStringLiteral("magnifyingglass"), QuillmoorTheme::tertiary(),
                               QuillmoorTheme::pixelSize(Font::body));
            //: Hover help of the crown's search button; Ctrl+K opens the search.
            m_search->setTexts(tr("Search Quillmoor · Ctrl+K"), search.accessibleName);
            wing.items.append(search);
        }
        // Added even when nothing stands before it, so the pin and collapse buttons are always set
        // off from the rest.
        Item divider;
        divider.kind = Item::Kind::divider;
        divider.width = 1;
        divider.height = 14;
        divider.color = QuillmoorTheme::strongLine();
        wing.items.append(divider);
        // Read once, so the glyph, tint, hover help and spoken name of the pin cannot disagree
        // within one build.
        const bool pinned = m_store.pinned();
        Item pin;
        pin.kind = Item::Kind::symbol;
        pin.control = m_pin;
        pin.width = CrownIconButton::bleedColumn;
        pin.height = 24;
        pin.overhang = m_pin->overhang();
        pin.accessibleName = pinned ? tr("Unpin Quillmoor") : tr("Pin Quillmoor open");
        m_pin->setGlyph(pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
                        pinned ? QuillmoorTheme::text() : QuillmoorTheme::tertiary(), 13);
        m_pin->setTexts(pinned ? tr("Unpin Quillmoor") : tr("Keep Quillmoor open"), pin.accessibleName);
        wing.items.append(pin);
        Item chevron;
        chevron.kind = Item::Kind::symbol;
        chevron.control = m_collapse;
        chevron.width = CrownIconButton::bleedColumn;
        chevron.height = 24;
        chevron.overhang = m_collapse->overhang();
        chevron.accessibleName = tr("Collapse Quillmoor");
        m_collapse->setGlyph(QStringLiteral("chevron.up"), QuillmoorTheme::tertiary(), 11);
        m_collapse->setTexts(chevron.accessibleName, chevron.accessibleName);
        wing.items.append(chevron);
        return wing;
    }
    if (presentation.reading() != CrownPresentation::Reading::recording) {
        QList<Item> resting = restingTrailing(reading);
        // Fills in a gap of 6 between neighbours and skips the last item; an empty list runs no
        // round. For glyph, number and badges, the glyph keeps its 4, the number gets 6 and the
        // badges stay as they were.
        for (qsizetype i = 0; i + 1 < resting.size(); ++i) {
            if (!resting[i].spacingAfter)
                resting[i].spacingAfter = 6;
        }
        wing.items = resting;
    } else {
        // The left wing returns its recording row before it reaches restingLeading, so the muted
        // mark has to appear on this side or it would be lost.
        if (presentation.muted())
            wing.items.append(mutedGlyph());
        wing.items.append(textItem(tr("Screen"), QuillmoorTheme::font(Font::callout), QuillmoorTheme::secondary()));
    }
    // Added after the spacing loop, so it doesn't turn the last resting item into one that gets
    // the gap of 6.
    if (control) {
        Item button;
        button.kind = Item::Kind::symbol;
        button.control = m_record;
        button.width = ScreenRecordingControl::size;
        button.height = ScreenRecordingControl::size;
        button.accessibleName = m_store.screenRecording().state().actionTitle();
        wing.items.append(button);
    }
    return wing;
}

}  // namespace quillmoor
