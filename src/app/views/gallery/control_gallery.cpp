/*
 * Paints the app's controls, sample widgets and symbols into images and saves them as PNG files.
 * `write` drives it, rendering each sheet at ratios 1 and 2. In the control sheet each row is a
 * control and each column a state: stateFor and chromeFor turn the state into paint parameters,
 * controlRect gives the place, and drawControl calls the paint functions directly, so hover or
 * press needs no input events. drawSamples then fills the band below the grid, partly with real
 * widgets. The integer values of Control and State serve both as grid positions and as indexes
 * into the name tables.
 */
#include "app/views/gallery/control_gallery.h"

#include <cmath>

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/button_chrome.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/pane_controls_gallery.h"
#include "app/views/gallery/approval_gallery.h"
#include "app/ui/progress_glyphs.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"

namespace quillmoor::ControlGallery {

namespace {

namespace T = QuillmoorTheme;

// Read with the same index that is cast to State, so the order must match the enum; a new state
// needs its name at the same position. The control names below follow the same rule with Control.
const char* const kStateNames[] = {"rest", "hover", "pressed", "focus", "disabled", "prominent", "high contrast",
                                   "reduce motion"};
const char* const kControlNames[] = {"icon", "action", "bar", "row", "text", "card", "press-down", "switch"};

// Height of the band below the grid. drawSamples derives the sample pane's height from it, so both
// change together.
constexpr int kSamplesHeight = 300;

// Translates a column into the flags the paint functions take. `prominent` gives the same flags as
// `rest`, because prominence belongs to the button chrome and is set in chromeFor.
ChromeState stateFor(State state) {
    ChromeState s;
    switch (state) {
    case State::rest:
    case State::prominent:
        break;
    case State::hover:
        s.hover = 1;
        break;
    case State::pressed:
        s.pressed = true;
        break;
    case State::focus:
        s.focused = true;
        break;
    case State::disabled:
        s.enabled = false;
        break;
    case State::highContrast:
        s.highContrast = true;
        s.focused = false;
        break;
    case State::reduceMotion:
        // Shown pressed as well, so this column can be compared with the plain pressed one.
        s.reduceMotion = true;
        s.pressed = true;
        break;
    }
    return s;
}

// Only the icon, action, bar and row controls are drawn through this, so only their rows can
// differ between the "prominent" and "rest" columns.
QuillmoorButtonChrome chromeFor(Control control, State state) {
    QuillmoorButtonChrome chrome;
    chrome.prominent = state == State::prominent;
    switch (control) {
    case Control::icon:
        chrome.kind = QuillmoorButtonKind::icon;
        break;
    case Control::bar:
        chrome.kind = QuillmoorButtonKind::bar;
        break;
    case Control::row:
        chrome.kind = QuillmoorButtonKind::row;
        chrome.rowInset = 8;
        break;
    default:
        chrome.kind = QuillmoorButtonKind::action;
        break;
    }
    return chrome;
}

void drawLabel(QPainter& painter, const QRectF& area, const QColor& color, const QString& text, int flags) {
    painter.setFont(T::font(T::Font::control));
    painter.setPen(color);
    painter.drawText(area, flags, text);
}

// Paints one cell. The painter is shared by the whole sheet and its font and pen are left changed
// here, so the caller sets them again before each row's name.
void drawControl(QPainter& painter, Control control, State state) {
    const QRectF box(controlRect(control, state));
    const ChromeState s = stateFor(state);
    switch (control) {
    case Control::icon:
    case Control::action:
    case Control::bar: {
        const QuillmoorButtonChrome chrome = chromeFor(control, state);
        // An icon button gets a symbol and no text, the other two a text and no symbol.
        QuillmoorButton::paintLabelled(painter, box, chrome, s, control == Control::icon ? QString() : QStringLiteral("Allow"),
                                       control == Control::icon ? QStringLiteral("xmark") : QString());
        break;
    }
    case Control::row:
        // The chrome calls back with the area and colour to use, so the label follows the row's
        // inset and state instead of fixed values.
        chromeFor(control, state).paint(painter, box, s, [](QPainter& p, const QRectF& area, const QColor& color) {
            drawLabel(p, area, color, QStringLiteral("Session row"), Qt::AlignVCenter | Qt::AlignLeft);
        });
        break;
    case Control::text:
        QuillmoorTextChrome::paint(painter, box, s, [](QPainter& p, const QRectF& area, const QColor& color) {
            drawLabel(p, area, color, QStringLiteral("Show"), Qt::AlignCenter);
        });
        break;
    case Control::card:
        QuillmoorCardChrome::paint(painter, box, s, T::accent());
        // Drawn after the chrome, which would otherwise paint over the label.
        drawLabel(painter, box, T::text(), QStringLiteral("Card"), Qt::AlignCenter);
        break;
    case Control::pressDown:
        // Only `enabled` and `focused` are looked at here, so the other columns of this row look
        // like "rest".
        drawLabel(painter, box, s.enabled ? T::text() : T::tertiary(), QStringLiteral("Segment"), Qt::AlignCenter);
        if (s.focused)
            paintFocusRing(painter, box);
        break;
    case Control::switchStyle: {
        // The opacity is for the track and knob only. Without the restore below, the focus ring
        // and the cells painted after it would take it on too.
        painter.save();
        painter.setOpacity(QuillmoorSwitchButtonStyle::opacity(s.enabled, s.pressed));
        // The track is 32 by 18 and centred vertically. The knob of 14 starts 16 before the right
        // end and 2 below the top, which leaves a margin of 2 on those sides and at the bottom:
        // the switch is drawn as on.
        const QRectF track(box.left() + 8, box.center().y() - 9, 32, 18);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(track, 9), T::accent());
        painter.setBrush(T::text());
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(track.right() - 16, track.top() + 2, 14, 14));
        painter.restore();
        // The rectangle passed in is 20 high in a box of 28, so it reaches 1 beyond the track
        // above and below.
        if (s.focused)
            paintFocusRing(painter, QuillmoorSwitchButtonStyle::focusRingRect(QRectF(track.left(), box.top() + 4, 32, box.height() - 8)));
        break;
    }
    }
}

// Live widgets rendered into the sheet below the grid.
void drawSamples(QPainter& painter, int top, qreal) {
    painter.setFont(T::font(T::Font::caption));
    painter.setPen(T::tertiary());
    // Left edge of the next group, moved on by hand after each one: 12 for the bars, 212 for the
    // pies and rings, 332 for the surfaces. A wider group needs a larger step.
    int x = 12;
    // Curtain bars, plain and high contrast.
    CurtainBar bar(Curtain::placeholder());
    // The bar is in no layout and is never shown, so it has to be given its size before it is
    // rendered.
    bar.resize(bar.sizeHint());
    bar.render(&painter, QPoint(x, top + 8), QRegion(), QWidget::DrawChildren);
    CurtainBar::paintBar(painter, QRectF(x, top + 36, CurtainBar::barWidth, CurtainBar::barHeight), true);
    x += 200;
    // Focus pies and usage rings.
    const double values[] = {0, 0.25, 0.5, 1, 1.3};
    // The samples include both ends, 0 and 1, and 1.3 to show a value beyond full. Five glyphs at
    // steps of 20 take 100 of the 120 set aside.
    for (int i = 0; i < 5; ++i) {
        paintFocusPie(painter, QRectF(x + i * 20, top + 8, 12, 12), values[i], T::accent());
        paintUsageRing(painter, QRectF(x + i * 20, top + 32, 12, 12), values[i], T::accent());
    }
    x += 120;
    paintSurface(painter, QRectF(x, top + 4, 60, 40), 12, false);
    paintSurface(painter, QRectF(x + 70, top + 4, 60, 40), 12, true);

    // Pane chrome: a heading, section label and three rows.
    QWidget pane;
    // Has to come before show(), so that the pane is laid out without a window appearing.
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    // Rows take the surrounding text colour, as inside the panel.
    QPalette palette = pane.palette();
    palette.setColor(QPalette::WindowText, T::text());
    pane.setPalette(palette);
    auto* layout = new QVBoxLayout(&pane);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(new PaneHeadingView({QStringLiteral("Inbox"), QStringLiteral("3 need you · 12:05")}, true));
    layout->addWidget(new ModuleSectionLabel(QStringLiteral("Needs you"), 3));
    layout->addWidget(new ModuleRow({QStringLiteral("tray"), QStringLiteral("Fix the login redirect"),
                                     QStringLiteral("Claude Code · waiting 2m"), false, T::accent(), std::nullopt}));
    layout->addWidget(new ModuleRow({QStringLiteral("checklist"), QStringLiteral("Selected row"), std::nullopt, true,
                                     T::accent(), std::nullopt}));
    layout->addWidget(new CurtainNotice(CurtainPane::clipboard));
    layout->addWidget(new PanelFooterLine(QStringLiteral("Quillmoor · Claude Code, Codex and OpenCode sessions that need you")));
    // With the band at 300 the pane is 240 high; drawn 56 below the top it ends at 296, just
    // inside the image.
    pane.resize(420, kSamplesHeight - 60);
    pane.show();
    // Places the rows at once. No events are processed between show() and render(), so a layout
    // left pending would not be applied in time.
    layout->activate();
    // DrawChildren alone leaves out the pane's own window background, so the canvas colour stays
    // visible behind the rows.
    pane.render(&painter, QPoint(12, top + 56), QRegion(), QWidget::DrawChildren);
}

}  // namespace

// The grid's geometry in logical pixels, after the header column and header row. It relies on both
// enums counting up from 0 without gaps.
QRect cell(Control control, State state) {
    return {kHeaderWidth + int(state) * kCellWidth, kHeaderHeight + int(control) * kCellHeight, kCellWidth, kCellHeight};
}

// Where the control itself sits in its cell: 10 from the left edge and centred vertically, each
// top being the middle less half the height. drawControl paints into this same rectangle.
QRect controlRect(Control control, State state) {
    const QRect c = cell(control, state);
    const int left = c.left() + 10;
    // QRect counts its bottom as top + height - 1 and works in whole numbers, so in a cell of even
    // height this is one pixel above the exact half.
    const int middle = c.center().y();
    switch (control) {
    case Control::icon:
        return {left, middle - 14, 28, 28};
    case Control::bar:
        return {left, middle - 16, 96, 32};
    case Control::row:
        return {left, middle - 17, 112, 34};
    case Control::text:
        return {left, middle - 12, 64, 24};
    case Control::card:
        return {left, middle - 18, 112, 36};
    // The action button, the press-down segment and the switch share this size.
    default:
        return {left, middle - 14, 96, 28};
    }
}

QImage renderControls(qreal dpr) {
    const QSize logical(kHeaderWidth + kStates * kCellWidth, kHeaderHeight + kControls * kCellHeight + kSamplesHeight);
    // The casts cut off fractions, so a fractional ratio can lose part of a pixel at the right and
    // bottom edges.
    QImage image(QSize(int(logical.width() * dpr), int(logical.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(T::canvas());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(T::font(T::Font::caption));
    painter.setPen(T::tertiary());
    for (int s = 0; s < kStates; ++s)
        painter.drawText(QRect(kHeaderWidth + s * kCellWidth, 0, kCellWidth, kHeaderHeight), Qt::AlignCenter,
                         QString::fromLatin1(kStateNames[s]));
    for (int c = 0; c < kControls; ++c) {
        // Set again for each row, because drawControl has changed the pen and font while painting
        // the row before.
        painter.setPen(T::tertiary());
        painter.setFont(T::font(T::Font::caption));
        painter.drawText(QRect(8, kHeaderHeight + c * kCellHeight, kHeaderWidth - 8, kCellHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(kControlNames[c]));
        for (int s = 0; s < kStates; ++s)
            drawControl(painter, Control(c), State(s));
    }
    drawSamples(painter, kHeaderHeight + kControls * kCellHeight, dpr);
    return image;
}

QImage renderSymbols(qreal dpr) {
    const QStringList& names = QuillmoorSymbols::names();
    constexpr int columns = 4;
    constexpr int cellWidth = 300;
    constexpr int cellHeight = 36;
    // Rounds up so that a partly filled last row still gets its height: 9 names give (9 + 3) / 4 =
    // 3 rows.
    const int rows = int((names.size() + columns - 1) / columns);
    // The extra 8 in height makes up for the first row starting 8 below the top.
    QImage image(QSize(int(columns * cellWidth * dpr), int((rows * cellHeight + 8) * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(T::canvas());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < names.size(); ++i) {
        // The sixth name, i = 5, falls in column 1 of row 1, at x = 308 and y = 44.
        const int x = (i % columns) * cellWidth + 8;
        const int y = (i / columns) * cellHeight + 8;
        QuillmoorSymbols::paint(painter, QRectF(x, y, 20, 20), names[i], T::text(), 20);
        painter.setPen(T::secondary());
        painter.setFont(T::font(T::Font::caption));
        // The name starts 8 after the symbol of 20 and is 260 wide, so it ends 4 before the next
        // cell.
        painter.drawText(QRectF(x + 28, y, cellWidth - 40, 20), Qt::AlignVCenter | Qt::AlignLeft, names[i]);
    }
    return image;
}

// Returns the eight paths written, four for each ratio, or an empty list as soon as one step
// fails. Files saved before the failure stay in the folder, so an empty result does not mean that
// nothing was written.
QStringList write(const QString& folder) {
    // mkpath also succeeds when the folder already exists, so rendering into the same folder again
    // replaces the images.
    if (!QDir().mkpath(folder))
        return {};
    QStringList written;
    for (const qreal dpr : {1.0, 2.0}) {
        const QString suffix = dpr == 1.0 ? QStringLiteral("@1x.png") : QStringLiteral("@2x.png");
        const QString controls = folder + QStringLiteral("/controls") + suffix;
        const QString symbols = folder + QStringLiteral("/symbols") + suffix;
        const QString paneControls = folder + QStringLiteral("/pane_controls") + suffix;
        const QString approvals = folder + QStringLiteral("/approvals") + suffix;
        // The conditions are evaluated in order and stop at the first failed save, so the sheets
        // after it are not even rendered.
        if (!renderControls(dpr).save(controls) || !renderSymbols(dpr).save(symbols) ||
            !renderPaneControls(dpr).save(paneControls) || !renderApprovals(dpr).save(approvals))
            return {};
        written << controls << symbols << paneControls << approvals;
    }
    return written;
}

}  // namespace quillmoor::ControlGallery
