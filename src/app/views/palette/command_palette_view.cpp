/*
 * Shows the command palette: a search field above a sectioned list of threads, machines and
 * commands, with key hints below. Typing is written to the store, and the store's changed signal,
 * like those of the other sources, runs evaluate(). That asks PaletteSearch for the results,
 * rebuilds the rows when something they show differs, and then settles the selection. The view
 * owns the selected id and the rows only display it; arrow keys move it, while Return and a click
 * on a row end in PaletteSearch::open(). A row fixes its texts and colours when it is built, so a
 * changed curtain needs new rows, not just a repaint.
 */
#include "app/views/palette/command_palette_view.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include "app/controllers/machines/machines_monitor.h"
#include "app/views/inbox/inbox_sections.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/calendar/calendar_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/sounds/noise_controller.h"
#include "app/controllers/palette/custom_actions_controller.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/agent_mark.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "core/shortcuts/key_codes.h"
#include "core/sessions/agent.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace {

using namespace Qt::StringLiterals;
namespace Theme = QuillmoorTheme;

// Looks the text up in the "Quillmoor" translation context; Qt hands back the source text itself
// where no translation is installed.
QString paletteViewText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// Row metrics: the icon's frame, the gaps and the trailing Return glyph.
constexpr double kPaletteRowSide = 8;
// The text column follows from these numbers: it starts 8 + 24 + 12 = 44 from the row's left edge
// and ends 11 + 8 + 8 = 27 before its right edge, so a row 320 wide leaves 249 for text. A 15
// glyph in the 24 frame has 4.5 around it.
constexpr double kPaletteMarkFrame = 24;
constexpr double kPaletteMarkGlyph = 15;
constexpr double kPaletteRowGap = 12;
constexpr double kPaletteLineGap = 4;
constexpr double kPaletteTrailingMinimum = 8;
constexpr double kPaletteReturnGlyph = 11;

QFont paletteTitleFont() {
    QFont font = Theme::font(Theme::Font::body);
    font.setWeight(QFont::Medium);
    return font;
}

// A status that does not parse is treated as unknown, and it shares the neutral secondary colour
// with stopped.
QColor paletteStateColor(const QString& status) {
    switch (threadStateFromRaw(status).value_or(ThreadState::unknown)) {
    case ThreadState::working:
        return Theme::stateWorking();
    case ThreadState::waiting:
        return Theme::stateNeedsYou();
    case ThreadState::completed:
        return Theme::stateFinished();
    case ThreadState::failed:
        return Theme::stateError();
    case ThreadState::stopped:
    case ThreadState::unknown:
        break;
    }
    return Theme::secondary();
}

// One line of a row: its text cut to the width, or the curtain's bar.
void paintPaletteLine(QPainter& painter, const QRectF& line, const CurtainedText& text, const QFont& font,
                      const QColor& color, bool highContrast) {
    // Having no shown text is what selects the bar below; an empty but present string still takes
    // this branch and simply draws nothing.
    if (const std::optional<QString> shown = text.shownText()) {
        painter.setFont(font);
        painter.setPen(color);
        const QString cut = QFontMetricsF(font).elidedText(*shown, Qt::ElideRight, line.width());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cut);
        return;
    }
    // The bar is centred on the line's height and shrinks with a line narrower than barWidth, so
    // it cannot run into the Return glyph.
    const QRectF bar(line.left(), line.center().y() - CurtainBar::barHeight / 2.0,
                     std::min<double>(CurtainBar::barWidth, line.width()), CurtainBar::barHeight);
    CurtainBar::paintBar(painter, bar, highContrast);
}

// The row reads as one element whose value says whether it is the selected one.
class PaletteRowAccessible : public QAccessibleWidget {
public:
    // Registers the click as a controlling signal, which lets Qt report widgets connected to it as
    // controlled by this row.
    explicit PaletteRowAccessible(PaletteResultRow* row) : QAccessibleWidget(row, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    // Title, detail and icons are painted rather than being child widgets, so there is nothing
    // below the row to walk into.
    int childCount() const override { return 0; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->isSelected();
        return s;
    }
    // The name is worked out from the row on each request, and an unselected row answers with an
    // empty value. Other kinds of text keep Qt's answer.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return row()->spokenText();
        if (t == QAccessible::Value)
            //: Spoken on the command palette's selected row.
            return row()->isSelected() ? paletteViewText("Selected") : QString();
        return QAccessibleWidget::text(t);
    }
    // Press is the one action offered. It goes through click(), so assistive tools take the same
    // path as the mouse: the clicked signal, then PaletteSearch::open().
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            row()->click();
    }

private:
    // The cast relies on the factory below, which creates this interface only for objects that
    // passed qobject_cast to PaletteResultRow.
    PaletteResultRow* row() const { return static_cast<PaletteResultRow*>(widget()); }
};

// Null means "not mine" and lets Qt go on to its other factories, which matters because it is
// asked about other widgets too.
QAccessibleInterface* paletteRowAccessibleFactory(const QString&, QObject* object) {
    if (auto* row = qobject_cast<PaletteResultRow*>(object))
        return new PaletteRowAccessible(row);
    return nullptr;
}

}  // namespace

// --- PaletteResultRow ---

PaletteResultRow::PaletteResultRow(const PaletteItem& item, const Curtain& curtain, QWidget* parent)
    : ChromeButtonBase(parent), m_item(item), m_look(lookFor(item, curtain)) {
    // The function-local static installs the factory once, along with the first row built. It has
    // to come before setAccessibleName, which may already make Qt ask for this row's interface.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(paletteRowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(u"paletteRow-"_s + item.id());
    // Clicking a row must not take the keyboard focus, or the search field would stop receiving
    // letters and arrows.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(spokenText());
}

// Turns an item into finished texts, colours and a mark, applying the curtain here and not while
// painting. The result is a snapshot: it does not follow later curtain changes, which is why
// evaluate() compares the curtain as well as the items. A field that no branch sets keeps its
// default from Look.
PaletteResultRow::Look PaletteResultRow::lookFor(const PaletteItem& item, const Curtain& curtain) {
    Look look;
    if (const auto* thread = std::get_if<CodexThread>(&item.value)) {
        const Agent agent = thread->kind();
        look.mark = Look::Mark::agent;
        look.agent = agent;
        // The curtain decides first, and revealLine works on what it returns, not on the raw
        // title.
        look.title = CurtainedText::text(HiddenCharacters::revealLine(curtain.title(thread->title, agent)));
        QStringList parts;
        // Missing or empty parts are dropped before joining, so A, nothing, C gives "A · C"
        // without a doubled separator. The project goes in as its spoken form because the joined
        // line is a single text and cannot hold a bar in the middle.
        for (const std::optional<QString>& part :
             {std::optional<QString>(agentName(agent)), curtain.text(thread->project, CurtainField::place).spoken(),
              std::optional<QString>(PaletteSearch::statusLabel(thread->status))}) {
            if (part && !part->isEmpty())
                parts.append(*part);
        }
        look.detail = CurtainedText::text(parts.join(u" · "_s));
        look.detailColor = paletteStateColor(thread->status);
    } else if (const auto* machine = std::get_if<ListedMachine>(&item.value)) {
        look.symbol = machine->isLocal ? u"laptopcomputer"_s : u"desktopcomputer"_s;
        look.markColor = machine->online ? Theme::accent() : Theme::tertiary();
        look.title = curtain.text(machine->name, CurtainPane::palette);
        if (machine->isLocal) {
            // A local machine keeps the words "This computer" even under the curtain; only the
            // part after the dot is left out. Other machines hand their whole detail to the
            // curtain.
            QString detail = u"This computer"_s;
            if (!curtain.hides(CurtainPane::palette))
                detail += u" · "_s + machine->detail;
            look.detail = CurtainedText::text(detail);
        } else {
            look.detail = curtain.text(machine->detail, CurtainPane::palette);
        }
        look.detailColor = Theme::secondary();
    } else if (const auto* command = std::get_if<PaletteCommand>(&item.value)) {
        look.symbol = command->symbol;
        look.markColor = Theme::secondary();
        look.title = CurtainedText::text(command->title);
        // Only a detail flagged as private passes through the curtain. Command titles are shown as
        // they are, so private text belongs in the detail, with the flag set.
        look.detail = command->privateDetail ? curtain.text(command->detail, CurtainPane::palette)
                                             : CurtainedText::text(command->detail);
        look.detailColor = Theme::secondary();
    }
    return look;
}

// Uses the spoken form of each line, which may exist where the painted form is a bar. Empty lines
// are skipped, so a row with only a title has no trailing comma.
QString PaletteResultRow::spokenText() const {
    QStringList parts;
    for (const CurtainedText& text : {m_look.title, m_look.detail}) {
        if (const std::optional<QString> spoken = text.spoken(); spoken && !spoken->isEmpty())
            parts.append(*spoken);
    }
    return parts.join(u", "_s);
}

// applySelection() calls this on every row at each evaluation. The early return keeps unchanged
// rows from repainting and from sending accessibility events again.
void PaletteResultRow::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    // The flag says which state changed, not its new value. A listener reads the value back
    // through PaletteRowAccessible::state(), so m_selected has to be set before the event goes
    // out.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void PaletteResultRow::setHighContrast(bool on) {
    if (m_highContrast == on)
        return;
    m_highContrast = on;
    update();
}

// The height adds both text lines and the gap, rounded up so that no line is clipped: line heights
// of 17.2 and 14.1 give 17.2 + 4 + 14.1 = 35.3, so 36, unless minimumRowHeight is larger. The
// insets come on top. The policy fixes this height, while the width of 320 is only a preference.
QSize PaletteResultRow::sizeHint() const {
    const double lines = QFontMetricsF(paletteTitleFont()).height() + kPaletteLineGap +
                         QFontMetricsF(Theme::font(Theme::Font::caption)).height();
    const double content = std::max<double>(minimumRowHeight, std::ceil(lines));
    return QSize(320, int(content + 2 * verticalInset));
}

// Look, selection, contrast and hover all arrive as arguments. The save and restore pair returns
// the caller's painter with its pen, font and render hints untouched.
void PaletteResultRow::paintRow(QPainter& painter, const QRectF& bounds, const Look& look, bool selected,
                                bool highContrast, double hover) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    if (selected) {
        painter.fillPath(shape, Theme::white(1, highContrast ? 0.16 : 0.08));
        const double width = highContrast ? 2 : 1;
        QPainterPath inner;
        // A pen is centred on its path, so the path moves in by half the pen's width: at width 2
        // it is inset by 1 and the stroke covers 0 to 2 inside the bounds. The radius shrinks by
        // the same half, which keeps the outer curve on the filled shape.
        const QRectF edge = bounds.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        inner.addRoundedRect(edge, cornerRadius - width / 2, cornerRadius - width / 2);
        painter.strokePath(inner, QPen(highContrast ? Theme::text() : Theme::strongLine(), width));
    } else if (hover > 0) {
        // Selection wins over hover, so the two fills are not added together. The tint follows the
        // hover amount: at 0.5 its opacity is 0.025.
        painter.fillPath(shape, Theme::white(1, 0.05 * hover));
    }

    const QRectF content = bounds.adjusted(kPaletteRowSide, verticalInset, -kPaletteRowSide, -verticalInset);
    const double middle = content.center().y();
    const QRectF mark(content.left(), middle - kPaletteMarkFrame / 2, kPaletteMarkFrame, kPaletteMarkFrame);
    if (look.mark == Look::Mark::agent) {
        paintAgentMark(painter, mark, look.agent);
    } else {
        const QRectF glyph(mark.center().x() - kPaletteMarkGlyph / 2, middle - kPaletteMarkGlyph / 2,
                           kPaletteMarkGlyph, kPaletteMarkGlyph);
        QuillmoorSymbols::paint(painter, glyph, look.symbol, look.markColor, kPaletteMarkGlyph);
    }

    const QRectF glyph(content.right() - kPaletteReturnGlyph, middle - kPaletteReturnGlyph / 2, kPaletteReturnGlyph,
                       kPaletteReturnGlyph);
    QuillmoorSymbols::paint(painter, glyph, u"return"_s, Theme::tertiary(), kPaletteReturnGlyph);

    const QFont titleFont = paletteTitleFont();
    const QFont detailFont = Theme::font(Theme::Font::caption);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double detailHeight = QFontMetricsF(detailFont).height();
    const double left = mark.right() + kPaletteRowGap;
    // In a very narrow row the icons leave no room, and the width is held at 0. At 60 wide the
    // text would start at 44 while the glyph starts at 41, giving 41 - 8 - 44 = -11.
    const double width = std::max(0.0, glyph.left() - kPaletteTrailingMinimum - left);
    // Centres title, gap and detail as one block. With heights of 18 and 14 the block is 36 high,
    // so the title starts 18 above the middle and the detail 4 below it.
    const double top = middle - (titleHeight + kPaletteLineGap + detailHeight) / 2;
    paintPaletteLine(painter, QRectF(left, top, width, titleHeight), look.title, titleFont, Theme::text(),
                     highContrast);
    paintPaletteLine(painter, QRectF(left, top + titleHeight + kPaletteLineGap, width, detailHeight), look.detail,
                     detailFont, look.detailColor, highContrast);
    painter.restore();
}

void PaletteResultRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRow(painter, QRectF(rect()), m_look, m_selected, m_highContrast, chromeState().hover);
}

// --- PaletteSearchField ---

PaletteSearchField::PaletteSearchField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(u"paletteSearchField"_s);
    setFrame(false);
    QFont font = Theme::font(Theme::Font::title);
    font.setWeight(QFont::Normal);
    setFont(font);
    //: Placeholder of the command palette's search field.
    setPlaceholderText(paletteViewText("Search Quillmoor"));
    setAccessibleName(paletteViewText("Search Quillmoor"));
    // The transparent base lets the palette's own background show through the field.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::text());
    colours.setColor(QPalette::PlaceholderText, Theme::tertiary());
    setPalette(colours);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void PaletteSearchField::keyPressEvent(QKeyEvent* event) {
    // Only the bare arrows browse; with modifiers they keep their text-editing meaning.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    // The keypad flag is masked out because macOS sets it on ordinary arrow keys; without the mask
    // those presses would count as modified and would not browse.
    if (held == Qt::NoModifier && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        // The field only reports the direction. The view's moveSelection() decides what it means,
        // so the text cursor stays where it is.
        Q_EMIT moveRequested(event->key() == Qt::Key_Down ? 1 : -1);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- CommandPaletteView ---

CommandPaletteView::CommandPaletteView(QuillmoorStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(u"commandPalette"_s);
    //: Accessible name of the command palette.
    setAccessibleName(paletteViewText("Search Quillmoor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);

    auto* header = new QWidget(this);
    header->setMinimumHeight(headerHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, spacing, 0, 0);
    headerRow->setSpacing(spacing);
    auto* magnifier = new QLabel(header);
    const int glyph = Theme::pixelSize(Theme::Font::title);
    // The image has device pixels but is painted in logical units: a glyph of 20 at ratio 2 gives
    // 40 by 40 pixels drawn as 20 by 20. The ratio must be set before the painter opens, or the
    // symbol would fill only a quarter of the image.
    QImage image(QSize(glyph, glyph) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the image is converted to a pixmap.
        QPainter painter(&image);
        QuillmoorSymbols::paint(painter, QRectF(0, 0, glyph, glyph), u"magnifyingglass"_s, Theme::secondary(), glyph);
    }
    magnifier->setPixmap(QPixmap::fromImage(image));
    hideFromAccessibility(magnifier);
    m_field = new PaletteSearchField(header);
    // Picks up a query already held by the store. It comes before the connections are made, and
    // setText does not emit textEdited anyway, so nothing is written back.
    m_field->setText(m_store.searchQuery());
    //: Button closing the command palette.
    m_close = new QuillmoorTextButton(paletteViewText("Esc"), header);
    m_close->setObjectName(u"paletteClose"_s);
    //: Accessible label of the command palette's Esc button.
    m_close->setAccessibleName(paletteViewText("Close search"));
    headerRow->addWidget(magnifier, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_field, 1, Qt::AlignVCenter);
    headerRow->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(new QuillmoorDivider(this));

    m_list = new QWidget;
    m_list->setObjectName(u"paletteResults"_s);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_empty = new QWidget(m_list);
    m_empty->setObjectName(u"paletteEmpty"_s);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 20, 0, 20);
    emptyColumn->setSpacing(8);
    //: Empty state of the command palette.
    auto* noMatches = new QLabel(paletteViewText("No matches"), m_empty);
    noMatches->setFont(Theme::font(Theme::Font::title));
    noMatches->setStyleSheet(u"color: %1"_s.arg(Theme::text().name(QColor::HexArgb)));
    //: Empty state of the command palette, under "No matches".
    auto* hint = new QLabel(paletteViewText("Try a session title, machine name, or an action like “recap”."), m_empty);
    hint->setWordWrap(true);
    hint->setFont(Theme::font(Theme::Font::body));
    hint->setStyleSheet(u"color: %1"_s.arg(Theme::secondary().name(QColor::HexArgb)));
    emptyColumn->addWidget(noMatches);
    emptyColumn->addWidget(hint);
    // The empty state and the stretch after it are the layout's permanent entries. rebuildRows()
    // inserts from index 0 and counts on them being last.
    m_listLayout->addWidget(m_empty);
    m_listLayout->addStretch(1);
    m_scroll = new ModuleScroll(m_list, this);
    column->addWidget(m_scroll, 1);

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, spacing);
    footerRow->setSpacing(4);
    const auto hintLabel = [footer](const QString& text) {
        auto* label = new QLabel(text, footer);
        label->setFont(Theme::font(Theme::Font::caption));
        label->setStyleSheet(u"color: %1"_s.arg(Theme::tertiary().name(QColor::HexArgb)));
        return label;
    };
    //: Key hint in the command palette's footer.
    footerRow->addWidget(hintLabel(paletteViewText("↑ ↓ to browse")));
    footerRow->addWidget(hintLabel(u"·"_s));
    //: Key hint in the command palette's footer.
    footerRow->addWidget(hintLabel(paletteViewText("Return to open")));
    footerRow->addStretch(1);
    //: The key that opens the command palette, in the palette's footer.
    footerRow->addWidget(hintLabel(KeyCodes::linuxText(paletteViewText("⌘K"))));
    column->addWidget(footer);
    // Giving focus to the palette as a whole puts it in the search field.
    setFocusProxy(m_field);

    // textEdited fires for the user's typing but not for setText, so the field update in
    // evaluate() does not loop back into the store.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_store.setSearchQuery(text); });
    connect(m_field, &QLineEdit::returnPressed, this, &CommandPaletteView::openSelection);
    connect(m_field, &PaletteSearchField::moveRequested, this, &CommandPaletteView::moveSelection);
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_store.setPaletteVisible(false); });

    // Everything the results read re-evaluates the palette.
    ModuleCenter& modules = m_store.modules();
    // A source that PaletteSearch::results() starts to read needs its own connection here;
    // otherwise its changes stay unseen until another signal happens to run evaluate().
    connect(&m_store, &QuillmoorStore::changed, this, &CommandPaletteView::evaluate);
    connect(&m_store.machinesMonitor(), &MachinesMonitor::machinesChanged, this, &CommandPaletteView::evaluate);
    connect(&m_store.screenRecording(), &ScreenRecordingController::stateChanged, this,
            &CommandPaletteView::evaluate);
    connect(&m_store.curtain(), &ShareStateMonitor::changed, this, &CommandPaletteView::evaluate);
    connect(&modules, &ModuleCenter::settingsChanged, this, &CommandPaletteView::evaluate);
    connect(&modules.audio(), &AudioDeviceController::changed, this, &CommandPaletteView::evaluate);
    connect(&modules.noise(), &NoiseController::changed, this, &CommandPaletteView::evaluate);
    connect(&modules.calendarController(), &CalendarController::changed, this, &CommandPaletteView::evaluate);
    // A new action result or a reorder reads the palette again.
    connect(&modules.actions(), &CustomActionsController::changed, this, &CommandPaletteView::evaluate);
    // The curtain and the contrast setting are read from the view context, so a change there must
    // run the evaluation too.
    watchViewContext(this, [this] { evaluate(); });
    evaluate();
}

Curtain CommandPaletteView::curtain() const {
    return ViewContext::of(this).environment().curtain;
}

bool CommandPaletteView::highContrast() const {
    return ViewContext::of(this).environment().highContrast();
}

// Follows the order on screen, since rebuildRows() appends holders as it inserts them.
QStringList CommandPaletteView::sectionTitles() const {
    QStringList titles;
    for (QWidget* section : m_sections) {
        if (auto* label = section->findChild<ModuleSectionLabel*>())
            titles.append(label->title());
    }
    return titles;
}

// isHidden() reports the widget's own flag. isVisible() would also be false whenever the palette
// itself is not on screen.
bool CommandPaletteView::showsEmptyState() const {
    return !m_empty->isHidden();
}

// Brings field, results, rows and selection in line with the store, in that order. A call that
// arrives during another one returns at once and is not queued.
void CommandPaletteView::evaluate() {
    // Opening a result changes the store while an evaluation may be under way.
    if (m_evaluating)
        return;
    m_evaluating = true;
    // Sets the text only when it differs, because setText moves the cursor to the end and drops
    // the undo history, which would disturb someone typing in the middle of a word.
    if (m_field->text() != m_store.searchQuery())
        m_field->setText(m_store.searchQuery());
    const Curtain now = curtain();
    const bool contrast = highContrast();
    QList<PaletteItem> results = PaletteSearch::results(m_store, now);
    // The old ids must be taken before m_results is replaced; they decide below whether the
    // selection needs resolving.
    const QStringList before = PaletteSearch::ids(m_results);
    // Equal items are not enough to keep the rows, because curtain and contrast are built into
    // them. The last condition covers results that have no rows yet.
    const bool rebuild = results != m_results || now != m_builtCurtain || contrast != m_builtHighContrast ||
                         (m_rows.isEmpty() && !results.isEmpty());
    m_results = std::move(results);
    m_builtCurtain = now;
    m_builtHighContrast = contrast;
    if (rebuild)
        rebuildRows();

    const QStringList ids = PaletteSearch::ids(m_results);
    const QString query = m_store.searchQuery().trimmed();
    // Trimming means that going from "recap" to "recap " keeps the selection, while going from
    // "reca" to "recap" returns to the first result.
    if (m_selectionQuery != query) {
        // Shown, or the trimmed text changed: the first result.
        m_selectionQuery = query;
        select(ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first()));
    } else if (ids != before) {
        // Same query but other ids, for instance after a machine appeared: the old selection is
        // matched against the new list instead of jumping to the top.
        select(SearchSelection::resolved(m_selected, ids));
    } else {
        // The ids are the same but the rows may be new, so the mark is put back without scrolling.
        applySelection();
    }
    // Every path after the flag is set has to get here. A return added in between would leave it
    // on, and the palette would stop updating.
    m_evaluating = false;
}

// Discards all rows and headers and builds them again from m_results, m_builtCurtain and
// m_builtHighContrast, which evaluate() has to set first. The new rows get their selection
// afterwards, from applySelection().
void CommandPaletteView::rebuildRows() {
    // Later: a row may be the one whose click is being handled.
    const auto retire = [this](QWidget* widget) {
        // deleteLater() acts only once control is back in the event loop. Until then the old
        // widget would still take up space and be seen, so it leaves the layout and is hidden now.
        m_listLayout->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    };
    for (QWidget* widget : std::as_const(m_sections))
        retire(widget);
    for (PaletteResultRow* row : std::as_const(m_rows))
        retire(row);
    m_sections.clear();
    m_rows.clear();
    // The empty state stays last before the stretch; rows go in front of it.
    int at = 0;
    std::optional<PaletteItem::Kind> section;
    for (const PaletteItem& item : std::as_const(m_results)) {
        // A header is added wherever the kind changes, so the results must come grouped: kinds A,
        // A, B give two headers, but A, B, A would give three. The optional starts empty, which
        // gives the first item its header.
        if (section != item.kind()) {
            auto* holder = new QWidget(m_list);
            auto* holderLayout = new QVBoxLayout(holder);
            // section still holds the previous kind here: empty for the first header, which gets 4
            // above it, and set for later ones, which get 20. It must not be updated before this
            // line.
            holderLayout->setContentsMargins(0, section ? 20 : 4, 0, 4);
            holderLayout->addWidget(new ModuleSectionLabel(item.sectionLabel(), std::nullopt, nullptr, holder));
            holder->setObjectName(u"paletteSection-"_s + item.sectionLabel());
            // The index counts headers and rows together. Two threads and one machine take 0 for a
            // header, 1 and 2 for rows, 3 for a header and 4 for a row, leaving the empty state at
            // 5.
            m_listLayout->insertWidget(at++, holder);
            m_sections.append(holder);
            section = item.kind();
        }
        auto* row = new PaletteResultRow(item, m_builtCurtain, m_list);
        row->setHighContrast(m_builtHighContrast);
        // The click handler keeps its own copy, because opening an item can change the store and
        // so replace m_results while the handler is still running.
        const PaletteItem opened = item;
        connect(row, &QAbstractButton::clicked, this, [this, opened] { PaletteSearch::open(m_store, opened); });
        m_listLayout->insertWidget(at++, row);
        m_rows.append(row);
    }
    m_empty->setVisible(m_results.isEmpty());
    m_list->updateGeometry();
    m_scroll->updateGeometry();
}

// The mark is applied even when the id is unchanged, since the rows may be new. Scrolling needs a
// changed id, so a refresh in the background does not pull the list away from where the user
// scrolled it.
void CommandPaletteView::select(std::optional<QString> id) {
    const bool changed = id != m_selected;
    m_selected = std::move(id);
    applySelection();
    if (changed && m_selected)
        scrollToSelection();
}

// With no selection each row is switched off; the test on m_selected also guards the dereference
// after it.
void CommandPaletteView::applySelection() {
    for (PaletteResultRow* row : std::as_const(m_rows))
        row->setSelected(m_selected && row->item().id() == *m_selected);
}

// m_selected must hold a value, which both callers check. An id without a row leaves the list
// where it is.
void CommandPaletteView::scrollToSelection() {
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [this](PaletteResultRow* row) { return row->item().id() == *m_selected; });
    if (found == m_rows.end())
        return;
    // Rows that were just inserted have no position until their layout has run, so both layouts
    // are forced now; otherwise the mapping below would read stale coordinates.
    m_list->layout()->activate();
    if (m_scroll->widget()->layout())
        m_scroll->widget()->layout()->activate();
    PaletteResultRow* row = *found;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // The first result keeps the list at its top, with its section's header: the palette
    // opens while the panel is still growing, and a row centred in that short view would
    // leave the list scrolled under the search field once the panel is tall.
    if (found == m_rows.begin()) {
        bar->setValue(bar->minimum());
        return;
    }
    const int top = row->mapTo(m_scroll->widget(), QPoint()).y();
    // Puts the row's middle at the viewport's middle: a row at 600, 50 high, in a view of 400
    // gives 600 + 25 - 200 = 425. A row at 100 gives -75, which the clamp raises to the bar's
    // minimum.
    const int centre = top + row->height() / 2 - m_scroll->viewport()->height() / 2;
    bar->setValue(std::clamp(centre, bar->minimum(), bar->maximum()));
}

// The ids are in display order, so +1 is the next row down, across section headers.
// SearchSelection::moved() decides what happens at the ends.
void CommandPaletteView::moveSelection(int offset) {
    select(SearchSelection::moved(m_selected, offset, PaletteSearch::ids(m_results)));
}

// Does nothing when there is no item to open. The item is a local copy, so it outlives a change of
// m_results caused by opening it.
void CommandPaletteView::openSelection() {
    if (const std::optional<PaletteItem> item = PaletteSearch::selectionToOpen(m_results, m_selected))
        PaletteSearch::open(m_store, *item);
}

void CommandPaletteView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Typing starts at once.
    m_field->setFocus(Qt::OtherFocusReason);
    // The constructor's evaluation may have scrolled before the view had its real size, so the
    // position is worked out again on showing.
    if (m_selected)
        scrollToSelection();
}

}  // namespace quillmoor

#include "moc_command_palette_view.cpp"
