/*
 * Renders the panel in a fixed series of sample states, one PNG per name. Each section method
 * drives one shared store into a state through its setters and navigation, then hands over a name;
 * the image is written only if the name filter lets it through, and the name is then added to the
 * result. Steps within a section build on one another, so a state change has to run even when the
 * image before it is skipped. Private widgets supply what the panel view does not draw by itself:
 * the More menu, its placement over the panel, and the type scale.
 */
#include "app/diagnostics/ux_native_captures.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include "app/views/crown/notch_crown.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/diagnostics/ux_render_capture.h"
#include "app/diagnostics/ux_render_diagnostics.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/views/signals/signals_settings_view.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_silhouette.h"
#include "app/panel/notch_view.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "core/modules/module_settings.h"

namespace quillmoor {

namespace {

namespace Theme = QuillmoorTheme;

// Shared by the panel images; their heights come from the store's panel fit instead.
constexpr int kNativePanelWidth = 768;
constexpr int kConnectionsPageSide = 600;

// The literal is the lookup key in the "Quillmoor" context, so rewording one loses its translation
// and the source text is shown.
QString nativeText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

const QList<ThreadState> kThreeWorking{ThreadState::working, ThreadState::working, ThreadState::working};

// A drawing of the More menu as the panel shows it over the root view: the search row,
// the modules of the More list that are on, those turned off under a caption, "All
// functions" and "Actions".
class NativeMoreMenuMock : public QWidget {
public:
    static constexpr int kMenuWidth = 240;
    static constexpr int kMenuPadding = 8;
    static constexpr int kMenuSpacing = 4;
    static constexpr int kMenuRowHeight = 24;
    static constexpr int kMenuRadius = 10;

    // The items are fixed here from the settings passed in; a later change of settings does not
    // reach the widget. Their order in the list is the order they are painted in.
    NativeMoreMenuMock(const QuillmoorModuleSettings& settings, QWidget* parent) : QWidget(parent) {
        m_items.append({Item::Kind::row, nativeText("Search functions…"), QStringLiteral("magnifyingglass")});
        m_items.append({Item::Kind::divider, {}, {}});
        const QList<QuillmoorModuleID> more = settings.moreNavigation();
        for (QuillmoorModuleID module : more) {
            if (settings.isEnabled(module))
                m_items.append({Item::Kind::row, title(module), symbol(module)});
        }
        // Without modules on, one line separates the search from the modules that are off.
        if (m_items.last().kind != Item::Kind::divider)
            m_items.append({Item::Kind::divider, {}, {}});
        //: The More menu's caption over the modules that are off.
        m_items.append({Item::Kind::caption, nativeText("Turned off"), {}});
        // Both passes walk the same list with opposite tests, so a module lands on one side of the
        // caption and keeps its place in the order.
        for (QuillmoorModuleID module : more) {
            if (!settings.isEnabled(module))
                m_items.append({Item::Kind::row, title(module), symbol(module)});
        }
        m_items.append({Item::Kind::divider, {}, {}});
        m_items.append({Item::Kind::row, nativeText("All functions"), {}});
        // The last value moves the symbol to the right edge; the other rows leave it false.
        m_items.append({Item::Kind::row, nativeText("Actions"), QStringLiteral("chevron.right"), true});
        // Comes last because menuHeight() adds up the items, and NativeMoreComposition reads the
        // height right after construction to place the menu.
        setFixedSize(kMenuWidth, menuHeight());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kMenuRadius, kMenuRadius);
        painter.fillPath(shape, Theme::elevated());
        painter.setPen(QPen(Theme::line(), 1));
        painter.drawPath(shape);
        const QFont body = Theme::font(Theme::Font::body);
        const QFont caption = Theme::font(Theme::Font::caption);
        // Top of the current item. It advances by the same heights and spacing that menuHeight()
        // adds up, so a change to one needs the same change in the other.
        double y = kMenuPadding;
        const double left = kMenuPadding;
        const double right = width() - kMenuPadding;
        for (const Item& item : m_items) {
            const double height = itemHeight(item);
            const QRectF line(left, y, right - left, height);
            switch (item.kind) {
            case Item::Kind::divider:
                painter.setPen(QPen(Theme::line(), 1));
                painter.drawLine(QPointF(left, line.center().y()), QPointF(right, line.center().y()));
                break;
            case Item::Kind::caption:
                painter.setFont(caption);
                painter.setPen(Theme::secondary());
                painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, item.text);
                break;
            case Item::Kind::row: {
                QRectF text = line;
                // A leading symbol gets a 16-point box centred on the row: the first row spans 8
                // to 32, its centre is 20, and the box runs from 12 to 28. The text then starts 24
                // points further in. Rows without a symbol, or with a trailing one, keep their
                // text at the left edge.
                if (!item.symbol.isEmpty() && !item.trailingSymbol) {
                    QuillmoorSymbols::paint(painter, QRectF(left, line.center().y() - 8, 16, 16), item.symbol,
                                            Theme::text(), 14);
                    text.setLeft(left + 24);
                }
                if (!item.symbol.isEmpty() && item.trailingSymbol)
                    QuillmoorSymbols::paint(painter, QRectF(right - 16, line.center().y() - 8, 16, 16), item.symbol,
                                            Theme::secondary(), 12);
                painter.setFont(body);
                painter.setPen(Theme::text());
                painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, item.text);
                break;
            }
            }
            // The step after the last item draws nothing, and menuHeight() leaves that spacing
            // out.
            y += height + kMenuSpacing;
        }
    }

private:
    // One line of the menu. A divider uses neither text nor symbol and a caption uses only the
    // text; `trailingSymbol` matters only on a row that has a symbol.
    struct Item {
        enum class Kind : quint8 { row, divider, caption };
        Kind kind;
        QString text;
        QString symbol;
        bool trailingSymbol = false;
    };

    // Height without the spacing around it. Painting and sizing both take it from here, which
    // keeps the last row inside the fixed height.
    static double itemHeight(const Item& item) {
        switch (item.kind) {
        case Item::Kind::divider:
            return 1;
        case Item::Kind::caption:
            return 16;
        case Item::Kind::row:
            break;
        }
        return kMenuRowHeight;
    }

    // With two modules on and one off there are ten items: six rows make 144, three dividers 3 and
    // the caption 16. Padding adds 16 and the nine gaps 36, so the menu is 215 high.
    int menuHeight() const {
        double height = 2 * kMenuPadding;
        for (const Item& item : m_items)
            height += itemHeight(item);
        // Gaps lie between items, one fewer than there are items; the lower bound of zero keeps an
        // empty list from subtracting one.
        height += kMenuSpacing * std::max<qsizetype>(0, m_items.size() - 1);
        return int(std::ceil(height));
    }

    QList<Item> m_items;
};

// The type scale on the panel's canvas: the crown strip, then one line per text size.
class NativeTypeScaleSheet : public QWidget {
public:
    NativeTypeScaleSheet(QuillmoorStore& store, QSize size) : m_notchHeight(store.notchHeight()) {
        setFixedSize(size);
        // Owned by the sheet as its child. It paints itself, so the sheet's paintEvent() leaves
        // the strip at the top to it.
        auto* crown = new NotchCrown(store, {}, this);
        crown->setGeometry(0, 0, size.width(), int(std::round(m_notchHeight)));
        // The mask cuts the whole widget to the panel outline, while the clip in paintEvent()
        // bounds only the sheet's own painting and does not reach the crown. Both use a radius of
        // 30 and have to agree.
        QPainterPath outline = notchSilhouette(QRectF(QPointF(0, 0), QSizeF(size)), 30);
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(notchSilhouette(QRectF(rect()), 30));
        painter.fillRect(rect(), Theme::canvas());
        // Put together here from the theme's family, while the three smaller sizes take ready
        // fonts from the theme.
        QFont display(Theme::family());
        display.setPixelSize(22);
        display.setWeight(QFont::Light);
        // The number printed on a line is this `size`, not one read from the font, so a change to
        // a theme font has to be repeated here.
        const struct {
            const char* text;
            int size;
            QFont font;
        } lines[] = {
            //: A type-scale sample line; %1 the size in points.
            {QT_TRANSLATE_NOOP("Quillmoor", "Caption · %1 pt"), 11, Theme::font(Theme::Font::caption)},
            {QT_TRANSLATE_NOOP("Quillmoor", "Body · %1 pt"), 13, Theme::font(Theme::Font::body)},
            {QT_TRANSLATE_NOOP("Quillmoor", "Title · %1 pt"), 15, Theme::font(Theme::Font::title)},
            {QT_TRANSLATE_NOOP("Quillmoor", "Display · %1 pt"), 22, display},
        };
        painter.setPen(Theme::text());
        double y = m_notchHeight + 16;
        for (const auto& line : lines) {
            painter.setFont(line.font);
            // The table only marks its texts for translation; the lookup happens here, before the
            // size is filled in, so a translation has to keep the %1.
            const QString text = nativeText(line.text).arg(line.size);
            const QFontMetricsF metrics(line.font);
            // Drawing at a point places the baseline, so the ascent is added to bring the top of
            // the line to `y`.
            painter.drawText(QPointF(16, y + metrics.ascent()), text);
            y += metrics.height() + 16;
        }
    }

private:
    // Copied at construction, so the text lines and the crown's geometry rest on the same height
    // even if the store's changes later.
    double m_notchHeight;
};

// The panel root with, over it, the More menu at the bottom-leading corner of the panel
// height in use: 256 points in and 48 above the bottom.
class NativeMoreComposition : public QWidget {
public:
    NativeMoreComposition(QuillmoorStore& store, QSize size) {
        setFixedSize(size);
        m_view = new NotchView(store, NotchPointer::system(), this);
        m_view->setGeometry(0, 0, size.width(), size.height());
        auto* menu = new NativeMoreMenuMock(store.modules().settings(), this);
        // Measured from the height in use and not from the widget, because more() makes the widget
        // as high as the fit's cap(). With a height of 600 the bottom is 552, and a menu 215 high
        // starts at 337.
        const int bottom = int(std::round(store.panelFit().height())) - 48;
        menu->move(256, bottom - menu->height());
        menu->raise();
    }
    // Lent out for as long as the composition lives; more() uses it to ask whether the island is
    // still animating.
    NotchView& view() const { return *m_view; }

private:
    NotchView* m_view;
};

// A recorder state from one of its cases.
template <typename Case>
ScreenRecordingState nativeRecorderState(Case value) {
    return ScreenRecordingState(ScreenRecordingState::Value(std::move(value)));
}

// `at` is in seconds on the clock of the store that will show the notice; both callers read it
// from the store's environment.
QuillmoorEvent nativeNotice(const QString& id, QuillmoorEventKind kind, const QString& threadID, const QString& title,
                            const QString& detail, Agent agent, double at) {
    QuillmoorEvent event;
    event.id = id;
    event.kind = kind;
    event.threadID = threadID;
    event.title = title;
    event.detail = detail;
    event.occurredAt = at;
    event.agent = agent;
    return event;
}

}  // namespace

// The same three projects as the cards of sampleCards(), by name and number, so the settings page
// and the cards agree. Change them together.
SignalsConfiguration QuillmoorUXDiagnostics::signalsConfiguration() {
    SignalsConfiguration configuration;
    configuration.mixpanelUsername = QStringLiteral("quillmoor-reader.a1b2c3.mp-service-account");
    configuration.mixpanelRegion = QStringLiteral("eu");
    configuration.mixpanelProjects = {
        MixpanelProject{QStringLiteral("Website"), 1001},
        MixpanelProject{QStringLiteral("Mobile app"), 1002},
        MixpanelProject{QStringLiteral("API"), 1003},
    };
    return configuration;
}

// Names in the order the sections reach them. The sections spell their names out again, and
// recording() joins its own from a prefix and the state's name, so a capture added or renamed
// there has to be changed here as well.
const QStringList& LegacyCaptures::names() {
    static const QStringList list{
        // attention
        QStringLiteral("Inbox-working"), QStringLiteral("Inbox-attention"), QStringLiteral("Crown-attention"),
        QStringLiteral("Peek-attention"), QStringLiteral("Toast-attention"), QStringLiteral("Toast-finished"),
        // inbox
        QStringLiteral("Inbox-finished"), QStringLiteral("Crown-finished"), QStringLiteral("Inbox-quiet"),
        QStringLiteral("Crown-quiet"), QStringLiteral("Inbox-offline"),
        // navigation
        QStringLiteral("Inbox-long-names"), QStringLiteral("Machines-long-names"), QStringLiteral("Machines"),
        QStringLiteral("Signals"), QStringLiteral("Metric-cpu"), QStringLiteral("Metric-memory"),
        QStringLiteral("Metric-tokens"), QStringLiteral("Metric-temperature"), QStringLiteral("Chat-detail"),
        QStringLiteral("Search-over-chat"), QStringLiteral("Voice-prompt"), QStringLiteral("Music"),
        QStringLiteral("Weekly-recap"), QStringLiteral("Chat-unavailable"),
        // more, type scale
        QStringLiteral("More"), QStringLiteral("Type-scale"),
        // long content
        QStringLiteral("Music-long-saved-result"), QStringLiteral("Voice-long-error-recording-error"),
        // recording
        QStringLiteral("Recording-idle"), QStringLiteral("Crown-idle"), QStringLiteral("Recording-starting"),
        QStringLiteral("Crown-starting"), QStringLiteral("Recording-recording"), QStringLiteral("Crown-recording"),
        QStringLiteral("Recording-stopping"), QStringLiteral("Crown-stopping"), QStringLiteral("Recording-saved"),
        QStringLiteral("Crown-saved"), QStringLiteral("Recording-failed"), QStringLiteral("Crown-failed"),
        // accessibility and connections
        QStringLiteral("Inbox-increased-contrast"), QStringLiteral("Inbox-reduced-transparency-motion"),
        QStringLiteral("Connections-empty"), QStringLiteral("Connections-projects"),
    };
    return list;
}

// The first part of each pair becomes the end of two image names, Recording- and Crown-.
// `startedAt` goes only into the recording state, in seconds on the store's clock.
QList<std::pair<QString, ScreenRecordingState>> LegacyCaptures::recorderStates(const QString& folder,
                                                                                double startedAt) {
    // Only a path is formed from `folder`; no movie is created here, so nothing may rely on the
    // file being present.
    const QUrl movie = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("sample.mov")));
    return {
        {QStringLiteral("idle"), nativeRecorderState(ScreenRecordingState::Idle{})},
        {QStringLiteral("starting"), nativeRecorderState(ScreenRecordingState::Starting{})},
        {QStringLiteral("recording"), nativeRecorderState(ScreenRecordingState::Recording{startedAt})},
        {QStringLiteral("stopping"), nativeRecorderState(ScreenRecordingState::Stopping{})},
        {QStringLiteral("saved"), nativeRecorderState(ScreenRecordingState::Saved{movie, 65, std::nullopt})},
        {QStringLiteral("failed"),
         nativeRecorderState(ScreenRecordingState::Failed{
             nativeText("No screen frames arrived from the X server. Try again; if it keeps happening, log in to an "
                        "X11 session. This diagnostic deliberately uses a long explanation to verify that the "
                        "complete error remains readable while recovery and dismissal remain visible. No capture "
                        "occurred in this fixture."),
             std::nullopt, false})},
    };
}

NowPlayingTrack LegacyCaptures::navigationTrack() {
    return NowPlayingTrack{QStringLiteral("Quillmoor at work"), QStringLiteral("Sample artist"),
                           QStringLiteral("Studio sessions"), true, 65, 240, QStringLiteral("org.gnome.Music")};
}

// Differs from navigationTrack() only in its three texts, so a difference in layout comes from
// their length.
NowPlayingTrack LegacyCaptures::longTrack() {
    return NowPlayingTrack{
        QStringLiteral("A very long track title that wraps across the music surface while the screen recorder has a "
                       "result to review"),
        QStringLiteral("Sample artist with a long name"),
        QStringLiteral("A long sample album name for native layout acceptance"),
        true,
        65,
        240,
        QStringLiteral("org.gnome.Music")};
}

LegacyCaptures::LegacyCaptures(QString directory, std::optional<QString> fixture)
    : m_directory(std::move(directory)),
      m_fixture(std::move(fixture)),
      m_store(std::make_unique<QuillmoorStore>(true)) {}

LegacyCaptures::~LegacyCaptures() = default;

// `registry` renders a further set into the same folder. It runs only when no single fixture was
// asked for, and its names follow those of this class. A failed check throws out of here, leaving
// the images written so far in the folder.
QStringList LegacyCaptures::render(const std::function<QStringList(const QString& folder)>& registry) {
    // attention() takes its first image from this state without preparing one of its own, so this
    // call has to stay ahead of it.
    QuillmoorUXDiagnostics::prepare(*m_store, kThreeWorking, false);
    // An unset variable is passed on as no value and not as an empty text, so screenHeight() can
    // tell the two apart.
    const auto height = QuillmoorUXRenderDiagnostics::screenHeight(
        qEnvironmentVariableIsSet("QUILLMOOR_RENDER_SCREEN_HEIGHT")
            ? std::optional<QString>(qEnvironmentVariable("QUILLMOOR_RENDER_SCREEN_HEIGHT"))
            : std::nullopt);
    // The fit is changed as a copy and handed back whole. It is set once, before the first
    // section, because the image sizes are worked out from it at each capture.
    if (height) {
        PanelFit fit = m_store->panelFit();
        fit.setScreen(*height);
        m_store->setPanelFit(fit);
    }
    attention();
    inbox();
    navigation();
    more();
    typeScale();
    longContent();
    recording();
    accessibilityAndConnections();
    // A name that matches no section leaves the list empty. Without this stop, a misspelt fixture
    // would look like a successful run that had nothing to render.
    if (m_names.isEmpty())
        //: A fixture name that no render knows.
        ModuleDiagnostics::fail(nativeText("No native UX fixture matches that name."));
    if (m_fixture)
        return m_names;
    return m_names + registry(m_directory);
}

// Read from the store's current snapshot, which the next prepare() or receive() replaces; take
// what is needed before that, or copy it as attention() does.
const Snapshot& LegacyCaptures::preparedSnapshot() const {
    if (!m_store->snapshot())
        ModuleDiagnostics::fail(nativeText("The native UX fixture has no prepared snapshot."));
    return *m_store->snapshot();
}

// Counts from zero in the order of the states given to prepare(). An index past the end fails with
// a sentence, where reading the list directly would go out of bounds.
QString LegacyCaptures::sessionID(qsizetype index) const {
    const QList<CodexThread>& threads = preparedSnapshot().codex.threads;
    if (index >= threads.size())
        ModuleDiagnostics::fail(nativeText("The native UX fixture has no prepared snapshot."));
    return threads.at(index).id;
}

QString LegacyCaptures::path(const QString& name) const {
    return QDir(m_directory).filePath(name + QStringLiteral(".png"));
}

// Announces the name even when its image will not be written, so a listener can look at the store
// in that state. Call it only once the state is complete.
bool LegacyCaptures::reached(const QString& name) {
    if (onCapture)
        onCapture(name);
    return writes(name);
}

// A filtered name returns before any view is built, leaving the store as the caller set it. A new
// view is made for each image, so what carries over from one image to the next is held by the
// store and not by a widget.
void LegacyCaptures::capture(const QString& name) {
    if (!reached(name))
        return;
    NotchView view(*m_store, NotchPointer::system());
    const QSize size(kNativePanelWidth, int(std::round(m_store->panelFit().cap())));
    // The last argument tells when the view has settled; a picture taken while the island animates
    // would show it between two shapes.
    UXRenderCapture::capture(view, size, path(name), [&view] { return !view.islandAnimating(); });
    // Works on the file just written, so it has to follow the capture.
    UXRenderCapture::crop(path(name), *m_store);
    m_names.append(name);
}

// For widgets that need no wait for an island. It does not ask the name filter, so the caller must
// have had a yes from reached() first.
void LegacyCaptures::captureComposed(const QString& name, QWidget& view, QSize size, bool crops) {
    UXRenderCapture::capture(view, size, path(name));
    if (crops)
        UXRenderCapture::crop(path(name), *m_store);
    m_names.append(name);
}

void LegacyCaptures::setRecorder(const ScreenRecordingState& state) {
    // A self-check store gives its recorder the self-check mode; no other is touched.
    if (!m_store->diagnosticsOnly())
        return;
    ScreenRecordingController& recorder = m_store->screenRecording();
    recorder.setState(state);
    recorder.setTimelapse(std::nullopt);
}

void LegacyCaptures::attention() {
    QuillmoorStore& store = *m_store;
    capture(QStringLiteral("Inbox-working"));

    // Two sessions for each state in turn. As even positions are claude and odd ones codex, each
    // state shows both agents.
    QuillmoorUXDiagnostics::prepare(store,
                                    {ThreadState::waiting, ThreadState::waiting, ThreadState::completed,
                                     ThreadState::completed, ThreadState::working, ThreadState::working},
                                    false);
    QList<CodexThread> completed;
    for (const CodexThread& thread : preparedSnapshot().codex.threads) {
        // The status is the raw text snapshotFrom() wrote from the state. The matching sessions
        // are copied, so the list does not depend on the snapshot staying in place.
        if (thread.status == u"completed")
            completed.append(thread);
    }
    store.setDiagnosticEvents(QuillmoorUXDiagnostics::finishedEvents(completed));
    capture(QStringLiteral("Inbox-attention"));

    // From here on the sessions and notices stay those of Inbox-attention; only the way the panel
    // shows them changes.
    store.setExpanded(false);
    capture(QStringLiteral("Crown-attention"));

    store.setPeeking(true);
    capture(QStringLiteral("Peek-attention"));
    // Taken back so the toasts below appear on the plain closed panel.
    store.setPeeking(false);

    const double now = store.environment().now();
    // Position 0 is a waiting claude session, which fits the kind, agent and wording given here.
    // Reordering the states above means choosing another index.
    store.setCurrentEvent(nativeNotice(QStringLiteral("render-only"), QuillmoorEventKind::needsAttention,
                                       sessionID(0), nativeText("Claude needs you"),
                                       nativeText("A Claude Code session needs you"), Agent::claude, now));
    capture(QStringLiteral("Toast-attention"));

    // Position 3 is the second completed session and, being odd, a codex one, as the title says.
    store.setCurrentEvent(nativeNotice(QStringLiteral("render-only-2"), QuillmoorEventKind::completed, sessionID(3),
                                       nativeText("Codex finished"), nativeText("A Codex session finished"),
                                       Agent::codex, store.environment().now()));
    capture(QStringLiteral("Toast-finished"));
    // prepare() makes no call that removes the current notice, so the toast is taken down here
    // before the next section.
    store.setCurrentEvent(std::nullopt);
}

void LegacyCaptures::inbox() {
    QuillmoorStore& store = *m_store;
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::completed, ThreadState::completed, ThreadState::working},
                                    false);
    const QList<CodexThread>& threads = preparedSnapshot().codex.threads;
    // The first two sessions are the completed ones; their notices are 240 and 840 seconds old.
    store.setDiagnosticEvents(QuillmoorUXDiagnostics::finishedEvents(threads.mid(0, 2)));
    capture(QStringLiteral("Inbox-finished"));

    // A self-check store keeps the seen time to itself.
    store.setInboxSeenAt(store.environment().now() - 3600);
    // The inbox was last seen 3600 seconds ago, so both notices are later than that when the crown
    // is drawn.
    store.setExpanded(false);
    capture(QStringLiteral("Crown-finished"));

    // An empty list of states is valid: no sessions, both counts zero, and the notices cleared as
    // well.
    QuillmoorUXDiagnostics::prepare(store, {}, false);
    capture(QStringLiteral("Inbox-quiet"));
    store.setExpanded(false);
    capture(QStringLiteral("Crown-quiet"));

    QuillmoorUXDiagnostics::prepare(store, kThreeWorking, false);
    // Demo mode goes off only after the sample sessions have been loaded, so the offline message
    // meets sessions already on hand. The prepare() of the next section turns the mode on again.
    store.setDemoMode(false);
    store.setDiagnosticOffline(
        nativeText("This SSH source is offline. Check its connection or choose another machine."));
    capture(QStringLiteral("Inbox-offline"));
}

void LegacyCaptures::navigation() {
    QuillmoorStore& store = *m_store;
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::waiting, ThreadState::completed, ThreadState::working},
                                    true);
    // Takes just the middle session, the completed one. Its notice is 240 seconds old, as
    // positions are counted within the list passed on.
    store.setDiagnosticEvents(QuillmoorUXDiagnostics::finishedEvents(preparedSnapshot().codex.threads.mid(1, 1)));
    capture(QStringLiteral("Inbox-long-names"));

    store.showDetail(QuillmoorDetail::machines());
    capture(QStringLiteral("Machines-long-names"));

    // Prepared anew to get the short names back. That also resets the navigation, so the machines
    // page has to be opened again.
    QuillmoorUXDiagnostics::prepare(store, kThreeWorking, false);
    store.showDetail(QuillmoorDetail::machines());
    capture(QStringLiteral("Machines"));

    store.showDetail(QuillmoorDetail::signals());
    capture(QStringLiteral("Signals"));

    const struct {
        QuillmoorMetric metric;
        const char* name;
    } metrics[] = {{QuillmoorMetric::cpu, "Metric-cpu"},
                   {QuillmoorMetric::memory, "Metric-memory"},
                   {QuillmoorMetric::tokens, "Metric-tokens"},
                   {QuillmoorMetric::temperature, "Metric-temperature"}};
    for (const auto& metric : metrics) {
        store.showDetail(QuillmoorDetail::metric(metric.metric), QuillmoorDetail::machines());
        capture(QString::fromLatin1(metric.name));
    }

    // Leaves the temperature page first, so the store.detail() handed over below is what the reset
    // leaves and not that metric.
    store.resetNavigation();
    store.showDetail(QuillmoorDetail::thread(sessionID(1)), store.detail());
    capture(QStringLiteral("Chat-detail"));

    // The chat stays open underneath; nothing resets the navigation between these two images.
    store.showPalette();
    capture(QStringLiteral("Search-over-chat"));

    // Closed explicitly so the palette does not lie over the prompt and the pages after it.
    store.setPaletteVisible(false);
    store.showVoicePrompt();
    capture(QStringLiteral("Voice-prompt"));

    // prepare() left the store without a track, so one is set before the music page opens.
    store.setDiagnosticMusic(navigationTrack());
    store.showDetail(QuillmoorDetail::music());
    capture(QStringLiteral("Music"));

    store.showDetail(QuillmoorDetail::recap());
    capture(QStringLiteral("Weekly-recap"));

    // The chat is opened while its session exists, and an empty snapshot then takes the session
    // away, leaving the page on an id that no session has. In the opposite order sessionID(0)
    // would fail on the empty list.
    store.showDetail(QuillmoorDetail::thread(sessionID(0)), store.detail());
    store.receive(QuillmoorUXDiagnostics::snapshot({}, false), std::nullopt);
    capture(QStringLiteral("Chat-unavailable"));
}

void LegacyCaptures::more() {
    // Asked first so that a run for another name skips the preparation; onCapture is not called
    // then either. Leaving early does not disturb what follows, because the next sections prepare
    // the store themselves.
    if (!writes(QStringLiteral("More")))
        return;
    QuillmoorStore& store = *m_store;
    QuillmoorUXDiagnostics::prepare(store, kThreeWorking, false);
    // The default module list and switches, alerts interrupting and agents quiet in focus.
    store.modules().setSettings(ModuleDiagnostics::checkModuleSettings(QuillmoorModuleSettings().enabled()));
    // Asked a second time through reached(), so onCapture sees the store with the module settings
    // already in place.
    if (!reached(QStringLiteral("More")))
        return;

    const QSize size(kNativePanelWidth, int(std::round(store.panelFit().cap())));
    NativeMoreComposition composition(store, size);
    NotchView& view = composition.view();
    // Not passed through captureComposed(), because the panel inside the composition has an island
    // to wait for. The condition looks at that inner view, while the picture is taken of the
    // whole.
    UXRenderCapture::capture(composition, size, path(QStringLiteral("More")),
                             [&view] { return !view.islandAnimating(); });
    UXRenderCapture::crop(path(QStringLiteral("More")), store);
    m_names.append(QStringLiteral("More"));
}

void LegacyCaptures::typeScale() {
    if (!writes(QStringLiteral("Type-scale")))
        return;
    QuillmoorStore& store = *m_store;
    QuillmoorUXDiagnostics::prepare(store, kThreeWorking, false);
    if (!reached(QStringLiteral("Type-scale")))
        return;
    // Uses the height in use and not the cap() of the other panel images, so the sheet fills its
    // picture and is not cropped.
    const QSize size(kNativePanelWidth, int(std::round(store.panelFit().height())));
    NativeTypeScaleSheet sheet(store, size);
    captureComposed(QStringLiteral("Type-scale"), sheet, size, false);
}

void LegacyCaptures::longContent() {
    QuillmoorStore& store = *m_store;
    QuillmoorUXDiagnostics::prepare(store, kThreeWorking, false);
    store.showDetail(QuillmoorDetail::music());
    store.setDiagnosticMusic(longTrack());
    const QUrl movie = QUrl::fromLocalFile(QDir(m_directory).filePath(QStringLiteral("sample.mov")));
    // Unlike the saved state of recorderStates(), this one carries a notice, which has to share
    // the page with the long title.
    setRecorder(nativeRecorderState(ScreenRecordingState::Saved{
        movie, 65,
        nativeText("Screen recording saved. This sample notice is deliberately long to verify that it stays "
                   "readable alongside a long music title and that the Show in Folder action remains reachable.")}));
    capture(QStringLiteral("Music-long-saved-result"));

    store.showVoicePrompt();
    // The draft is set after the prompt is opened and before the errors, so the image shows a text
    // to keep beside both messages.
    store.setPromptDraft(nativeText("A reviewed sample prompt, with no send action."));
    store.setDiagnosticVoiceError(nativeText(
        "No microphone input is available. Choose an input in your sound settings. This deliberately long sample "
        "error verifies that the draft and Copy, Dictate and Send controls remain reachable while a "
        "screen-recording failure is also shown."));
    // The recorder still holds the saved result of the image before. It is replaced ahead of the
    // capture, because this picture needs the dictation error and the recording failure together.
    setRecorder(nativeRecorderState(ScreenRecordingState::Failed{
        nativeText("Screen recording needs an X11 session. Log in to one, then try again. This diagnostic includes "
                   "extra error copy to verify the recovery action remains visible."),
        std::nullopt, false}));
    capture(QStringLiteral("Voice-long-error-recording-error"));
}

void LegacyCaptures::recording() {
    QuillmoorStore& store = *m_store;
    // Taken from the store's clock and not the system's, so the start time given to the recorder
    // is on the same clock as the store.
    const double began = store.environment().now();
    QuillmoorUXDiagnostics::prepare(store, kThreeWorking, false);
    // A start 65 seconds back puts the running recording a little over a minute in, so its length
    // has both minutes and seconds.
    for (const auto& [name, state] : recorderStates(m_directory, began - 65)) {
        setRecorder(state);
        // Has to be set in each round, as the round before ended with the panel closed for its
        // Crown- image.
        store.setExpanded(true);
        capture(QStringLiteral("Recording-") + name);
        store.setExpanded(false);
        capture(QStringLiteral("Crown-") + name);
    }
}

void LegacyCaptures::accessibilityAndConnections() {
    QuillmoorStore& store = *m_store;
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::waiting, ThreadState::completed, ThreadState::working},
                                    false);
    store.setDiagnosticEvents(QuillmoorUXDiagnostics::finishedEvents(preparedSnapshot().codex.threads.mid(1, 1)));

    // The first flag alone makes the contrast image; the second and third are set together for
    // reduced transparency and motion.
    const struct {
        const char* name;
        QuillmoorAccessibilityPreview preview;
    } previews[] = {
        {"Inbox-increased-contrast", {true, false, false}},
        {"Inbox-reduced-transparency-motion", {false, true, true}},
    };
    for (const auto& variant : previews) {
        const QString name = QString::fromLatin1(variant.name);
        // Goes on to the next variant and does not return, since a filter that skips this name may
        // still want a later one.
        if (!reached(name))
            continue;
        // Built here and not in capture(), because the preview has to be set on this view's own
        // context before the picture is taken. The view ends with the round, so one variant's
        // flags do not carry into the next.
        NotchView view(store, NotchPointer::system());
        view.context().setPreview(variant.preview);
        const QSize size(kNativePanelWidth, int(std::round(store.panelFit().cap())));
        UXRenderCapture::capture(view, size, path(name), [&view] { return !view.islandAnimating(); });
        UXRenderCapture::crop(path(name), store);
        m_names.append(name);
    }

    // Keeps the same region as signalsConfiguration(), so the two pages differ only in the
    // username and the projects.
    SignalsConfiguration empty;
    empty.mixpanelRegion = QStringLiteral("eu");
    const std::pair<QString, SignalsConfiguration> pages[] = {
        {QStringLiteral("Connections-empty"), empty},
        {QStringLiteral("Connections-projects"), QuillmoorUXDiagnostics::signalsConfiguration()},
    };
    for (const auto& [name, configuration] : pages) {
        if (!reached(name))
            continue;
        // Handed over only for a capture that is written; the monitor stores nothing.
        store.signalsMonitor().setDiagnosticConfiguration(configuration);
        // Created after its configuration has been handed over, and anew for each one, so the
        // projects page starts without anything left from the empty page. The page uses the
        // store's monitor through a pointer and is gone before the store.
        SignalsSettingsView page(SignalsSettingsView::Options{&store.signalsMonitor(), nullptr, true, false});
        captureComposed(name, page, QSize(kConnectionsPageSide, kConnectionsPageSide), false);
    }
}

}  // namespace quillmoor
