/*
 * Lays out the settings window (sidebar, header, scrolling page, footer) and hands the chosen
 * sources to the store. Page content comes from outside, as Row builders or as placed groups;
 * buildPage() builds the current page anew, calling the builders again but keeping the groups
 * alive. The Machines page's choices are pending values, read from the store at construction and
 * written back only by connectSources(). Requests waiting in the store, for a page or for the
 * Connections sheet, are taken at the first show and at store changes after it.
 */
#include "app/views/settings/settings_window.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_brand.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "app/ui/wheel_guard.h"
#include "core/sessions/ssh_destination.h"

namespace quillmoor {

namespace {

// The enum's value serves as the index into m_rows and m_placed and as the sidebar row, while a
// clicked row is looked up in kAllQuillmoorSettingsPages. The enum and that list must therefore
// keep the same order.
int pageIndex(QuillmoorSettingsPage page) {
    return static_cast<int>(page);
}

QString windowText(const char* english) {
    // One fixed context, so the free functions and the class find their translations in the same
    // place.
    return QCoreApplication::translate("Quillmoor", english);
}

void colour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* windowLabel(const QString& text, QuillmoorTheme::Font font, const QColor& color, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    // QLabel would otherwise guess the format and render text that looks like markup, such as a
    // name with angle brackets.
    result->setTextFormat(Qt::PlainText);
    result->setFont(QuillmoorTheme::font(font));
    colour(result, color);
    result->setWordWrap(true);
    return result;
}

// A vertical rule or a horizontal one, 1 point of the line colour.
QWidget* rule(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QWidget(parent);
    // A plain child widget doesn't paint its palette's background unless asked, and the rule would
    // stay invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QuillmoorTheme::line());
    line->setPalette(palette);
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

QString trimmedDestination(const QString& value) {
    return value.trimmed();
}

// The scroll area's lower edge fades into the window; it never takes the pointer.
class SettingsScrollFade : public QWidget {
public:
    explicit SettingsScrollFade(QWidget* parent) : QWidget(parent) {
        // The fade lies over the page, so clicks and the wheel must pass through to what is under
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        // Ends near the colour that paintEvent() gives the window, so the page seems to sink into
        // it.
        gradient.setColorAt(0, Qt::transparent);
        gradient.setColorAt(1, QuillmoorTheme::withOpacity(QuillmoorBrand::midnight(), 0.9));
        painter.fillRect(rect(), gradient);
    }
};

// Lies over the whole window in diagnostic mode and takes every pointer event.
class SettingsPointerShield : public QWidget {
public:
    explicit SettingsPointerShield(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // Accepted and reported as handled, so the event doesn't travel on to the window
            // underneath. Other types, painting among them, go the usual way.
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

}  // namespace

// Without a store no pending values are read and no signals are connected, and connectSources()
// returns at once.
SettingsWindow::SettingsWindow(QWidget* parent) : SettingsWindow(nullptr, QuillmoorSettingsPage::machines, false, parent) {}

SettingsWindow::SettingsWindow(QuillmoorStore* store, QuillmoorSettingsPage initialPage, bool diagnostic,
                               QWidget* parent)
    : QWidget(parent), m_store(store), m_diagnostic(diagnostic), m_page(initialPage) {
    // Must come before build(), which draws the footer and the first page from the pending values.
    if (m_store) {
        // Read once: later changes in the store do not reach the pending values.
        m_destination = m_store->destination();
        m_demoMode = m_store->demoMode();
        m_thisMac = m_store->live().thisMac();
    }
    // Only the default: an owner may replace it, and Done, Escape and a finished connect all go
    // through it.
    onClose = [this] { close(); };
    build();
    if (m_store) {
        connect(m_store, &QuillmoorStore::changed, this, [this] {
            // Before the first show requests stay in the store; showEvent() takes them and sets
            // this flag.
            if (m_consumedOnShow)
                consumeRequests();
            // The store's signal covers changes of many kinds, so the footer is redone only when
            // its text would differ.
            if (m_footerText && m_footerText->text() != footerStatus())
                refreshFooter();
        });
        // The user may have mended what kept the data folder from being written.
        m_store->recheckStorage();
        // Connected after build(), as refreshHeader() writes to labels made there.
        connect(&m_store->curtain(), &ShareStateMonitor::changed, this, &SettingsWindow::refreshHeader);
    }
}

// Deletes the groups outright, wherever they are parked; a QPointer whose group has already gone
// is null, and deleting null does nothing.
SettingsWindow::~SettingsWindow() {
    // Placed groups belong to whoever placed them only while they are on a page.
    for (auto& placed : m_placed)
        for (const QPointer<QWidget>& group : placed)
            delete group.data();
}

void SettingsWindow::build() {
    // A tool window: the app keeps out of the taskbar.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setObjectName(QStringLiteral("settingsWindow"));
    //: Title of the settings window.
    setWindowTitle(windowText("Quillmoor Settings"));
    setMinimumSize(kWidth, kMinimumHeight);
    resize(kWidth, kHeight);
    // One dark palette for everything the pages hold: the window is dark only.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QuillmoorBrand::midnight());
    palette.setColor(QPalette::Base, QuillmoorTheme::white(1, 0.08));
    palette.setColor(QPalette::AlternateBase, QuillmoorTheme::white(1, 0.04));
    palette.setColor(QPalette::Button, QuillmoorTheme::elevated());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QuillmoorTheme::text());
    palette.setColor(QPalette::PlaceholderText, QuillmoorTheme::tertiary());
    palette.setColor(QPalette::Highlight, QuillmoorTheme::accent());
    setPalette(palette);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    row->addWidget(rule(Qt::Vertical, this));

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("settingsPageArea"));
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(20, 20, 20, 20);
    areaLayout->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 0, 0, 20);
    header->setSpacing(8);
    // The three header labels start empty; refreshHeader() fills them at the end of build() and at
    // each change of page.
    m_curtainLine = windowLabel({}, QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), area);
    m_curtainLine->setObjectName(QStringLiteral("settingsCurtainLine"));
    m_title = windowLabel({}, QuillmoorTheme::Font::paneTitle, QuillmoorTheme::text(), area);
    m_title->setObjectName(QStringLiteral("settingsPageTitle"));
    m_title->setAccessibleDescription(QStringLiteral("heading"));
    m_subtitle = windowLabel({}, QuillmoorTheme::Font::body, QuillmoorTheme::secondary(), area);
    m_subtitle->setObjectName(QStringLiteral("settingsPageSubtitle"));
    header->addWidget(m_curtainLine);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    areaLayout->addLayout(header);
    // Its pages scroll: their combo boxes take the wheel only once focused.
    WheelGuard::install();
    m_scroll = new QScrollArea(area);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setBackgroundRole(QPalette::Window);
    // The page takes the viewport's width and only its height can scroll. With the horizontal bar
    // off, rows have to wrap or shrink to fit.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the window's own background show through behind the page.
    m_scroll->viewport()->setAutoFillBackground(false);
    // eventFilter() uses the area's resize and show events to keep the fade at its lower edge.
    m_scroll->installEventFilter(this);
    areaLayout->addWidget(m_scroll, 1);
    m_fade = new SettingsScrollFade(m_scroll);
    m_fade->setObjectName(QStringLiteral("settingsFade"));
    row->addWidget(area, 1);
    m_layout->addLayout(row, 1);
    m_layout->addWidget(rule(Qt::Horizontal, this));
    m_layout->addWidget(buildFooter());

    // Made after everything else and raised, since it has to lie on top of its siblings. No layout
    // holds it, so resizeEvent() keeps it as large as the window.
    if (m_diagnostic) {
        m_shield = new SettingsPointerShield(this);
        m_shield->setObjectName(QStringLiteral("settingsPointerShield"));
        m_shield->setGeometry(rect());
        m_shield->raise();
    }
    // Emits currentRowChanged and so calls showPage(), but with the page already in m_page that
    // counts as no change. The page, header and footer are therefore built explicitly below.
    m_list->setCurrentRow(pageIndex(m_page));
    buildPage();
    refreshHeader();
    refreshFooter();
}

QWidget* SettingsWindow::buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    sidebar->setAutoFillBackground(true);
    QPalette palette = sidebar->palette();
    palette.setColor(QPalette::Window, QuillmoorTheme::surface());
    sidebar->setPalette(palette);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->setSpacing(20);

    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(16, 0, 16, 0);
    brand->setSpacing(12);
    brand->addWidget(new QuillmoorBrandMark(24, sidebar));
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    QFont nameFont = QuillmoorTheme::font(QuillmoorTheme::Font::headline);
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    auto* name = windowLabel(QStringLiteral("Quillmoor"), QuillmoorTheme::Font::headline, QuillmoorTheme::text(), sidebar);
    name->setFont(nameFont);
    names->addWidget(name);
    names->addWidget(windowLabel(windowText("Settings"), QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), sidebar));
    brand->addLayout(names, 1);
    layout->addLayout(brand);

    m_list = new QListWidget(sidebar);
    m_list->setObjectName(QStringLiteral("settingsPages"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::body));
    m_list->setIconSize(QSize(16, 16));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette listPalette = m_list->palette();
    // Lets the sidebar's own surface colour show through the list.
    listPalette.setColor(QPalette::Base, Qt::transparent);
    listPalette.setColor(QPalette::Text, QuillmoorTheme::text());
    listPalette.setColor(QPalette::Highlight, QuillmoorTheme::white(1, 0.12));
    listPalette.setColor(QPalette::HighlightedText, QuillmoorTheme::text());
    m_list->setPalette(listPalette);
    const qreal ratio = devicePixelRatioF();
    for (QuillmoorSettingsPage page : kAllQuillmoorSettingsPages) {
        auto* item = new QListWidgetItem(title(page), m_list);
        item->setIcon(QIcon(QPixmap::fromImage(
            QuillmoorSymbols::image(symbol(page), 16, QuillmoorTheme::secondary(), ratio))));
        item->setSizeHint(QSize(sidebarWidth, 30));
        //: Spoken name of a settings sidebar row; %1 is the page's title.
        item->setData(Qt::AccessibleTextRole, windowText("%1 settings").arg(title(page)));
    }
    // Row -1 arrives when the selection is cleared. Putting the row back emits once more, and
    // showPage() then finds its page unchanged and stops.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Choosing no row is ignored: one page is always selected.
        if (row >= 0 && row < static_cast<int>(kAllQuillmoorSettingsPages.size()))
            showPage(kAllQuillmoorSettingsPages[row]);
        else
            m_list->setCurrentRow(pageIndex(m_page));
    });
    layout->addWidget(m_list, 1);
    auto* motto = windowLabel(windowText("Quiet until it matters."), QuillmoorTheme::Font::caption,
                        QuillmoorTheme::tertiary(), sidebar);
    auto* mottoRow = new QHBoxLayout;
    mottoRow->setContentsMargins(16, 16, 16, 16);
    mottoRow->addWidget(motto);
    layout->addLayout(mottoRow);
    return sidebar;
}

QWidget* SettingsWindow::buildFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("settingsFooter"));
    footer->setFixedHeight(footerHeight);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(6);
    m_footerStatus = new QWidget(footer);
    auto* status = new QHBoxLayout(m_footerStatus);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    m_footerSymbol = new QLabel(m_footerStatus);
    m_footerSymbol->setPixmap(QPixmap::fromImage(
        QuillmoorSymbols::image(QStringLiteral("exclamationmark.triangle"), QuillmoorTheme::pixelSize(QuillmoorTheme::Font::caption),
                                QuillmoorTheme::secondary(), devicePixelRatioF())));
    m_footerText = windowLabel({}, QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), m_footerStatus);
    m_footerText->setObjectName(QStringLiteral("settingsFooterStatus"));
    // One line by default; refreshFooter() turns wrapping on while a storage message is shown.
    m_footerText->setWordWrap(false);
    status->addWidget(m_footerSymbol);
    // The text takes the room up to the buttons, so a long line wraps there.
    status->addWidget(m_footerText, 1);
    layout->addWidget(m_footerStatus, 1);
    auto* controls = new QuillmoorControlGroup(Qt::Horizontal, footer);
    //: Settings window button that closes it.
    m_done = QuillmoorButton::action(windowText("Done"), false, false, controls);
    m_done->setObjectName(QStringLiteral("settingsDone"));
    m_connect = QuillmoorButton::action(windowText("Connect"), true, false, controls);
    m_connect->setObjectName(QStringLiteral("settingsConnect"));
    controls->addWidget(m_done);
    controls->addWidget(m_connect);
    layout->addWidget(controls);
    connect(m_done, &QAbstractButton::clicked, this, &SettingsWindow::done);
    // connectSources() doesn't check the pending values itself, so its callers, this one and
    // keyPressEvent(), ask valid() first.
    connect(m_connect, &QAbstractButton::clicked, this, [this] {
        if (valid())
            connectSources();
    });
    return footer;
}

void SettingsWindow::setMenuBar(QMenuBar* bar) {
    // Remembered so that takeMenuBar() can give it back; the layout makes the bar a child of this
    // window.
    m_menuBar = bar;
    m_layout->setMenuBar(bar);
    // The window before this one hid the bar when it gave it back.
    if (bar)
        bar->show();
}

void SettingsWindow::takeMenuBar() {
    if (!m_menuBar)
        return;
    // Detached from the layout and then from the window, the bar isn't deleted with this window
    // and can be handed to another. It has to be taken before the window is destroyed.
    m_layout->setMenuBar(nullptr);
    m_menuBar->hide();
    m_menuBar->setParent(nullptr);
    m_menuBar = nullptr;
}

void SettingsWindow::setRows(QuillmoorSettingsPage page, QList<Row> rows) {
    m_rows[pageIndex(page)] = std::move(rows);
    // Another page needs no work now, as its rows are built when it is shown.
    if (page == m_page)
        buildPage();
}

QStringList SettingsWindow::rowNames(QuillmoorSettingsPage page) const {
    QStringList names;
    for (const Row& row : m_rows[pageIndex(page)])
        names.append(row.name);
    return names;
}

// Knows only the rows built for the current page. The first of two equal names wins, and a row
// that built nothing gives null.
QWidget* SettingsWindow::row(const QString& name) const {
    for (const auto& [rowName, widget] : m_built)
        if (rowName == name)
            return widget.data();
    return nullptr;
}

void SettingsWindow::addGroup(QuillmoorSettingsPage page, QWidget* group) {
    // Recorded for its page first, so every later buildPage() places it again, after the page's
    // rows.
    m_placed[pageIndex(page)].append(group);
    if (page == m_page && m_column) {
        // The cast holds because buildPage() gives the column a QVBoxLayout. With two widgets and
        // the stretch the count is 3, so the group goes in at 2.
        auto* layout = static_cast<QVBoxLayout*>(m_column->layout());
        // Before the closing stretch, so groups stay at the top.
        layout->insertWidget(layout->count() - 1, group);
        group->show();
    } else {
        // Parked as a hidden child of the window until buildPage() reaches its page.
        group->setParent(this);
        group->hide();
    }
}

QList<QWidget*> SettingsWindow::groups(QuillmoorSettingsPage page) const {
    QList<QWidget*> result;
    // For the current page this returns each widget in the column in layout order, those built by
    // rows included; the stretch has no widget and is skipped. For another page only its placed
    // groups that still exist are returned.
    if (page == m_page && m_column) {
        const QLayout* layout = m_column->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* widget = layout->itemAt(i)->widget())
                result.append(widget);
        return result;
    }
    for (const QPointer<QWidget>& group : m_placed[pageIndex(page)])
        if (group)
            result.append(group.data());
    return result;
}

void SettingsWindow::buildPage() {
    // Before build() has made the scroll area there is nowhere to put a page.
    if (!m_scroll)
        return;
    // Placed groups outlive the page; everything the rows built goes with it.
    for (auto& placed : m_placed)
        for (const QPointer<QWidget>& group : placed)
            if (group && group->parentWidget() == m_column) {
                // Moved out before the old column is deleted, which would take its children along.
                // Groups of other pages are already parked under the window and fail the parent
                // check.
                group->hide();
                group->setParent(this);
            }
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        // Kept a child until it goes, so a window destroyed first takes the page with it.
        old->setParent(this);
        // Deferred, so a widget on the old page may itself set off the rebuild from one of its
        // signals.
        old->deleteLater();
    }
    // The old widgets may exist until the event loop runs again; clearing the list keeps row()
    // from finding them.
    m_built.clear();
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("settingsPage-") + title(m_page));
    m_column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(20);
    for (const Row& row : m_rows[pageIndex(m_page)]) {
        // A row without a builder, or whose builder returns null, leaves no widget and no entry in
        // m_built, though rowNames() still lists it.
        if (!row.build)
            continue;
        QWidget* widget = row.build(*this);
        if (!widget)
            continue;
        // A name set by the builder is kept; only an unnamed widget gets one from its row.
        if (widget->objectName().isEmpty())
            widget->setObjectName(QStringLiteral("settingsRow-") + row.name);
        layout->addWidget(widget);
        m_built.append({row.name, widget});
    }
    for (const QPointer<QWidget>& group : m_placed[pageIndex(m_page)])
        if (group) {
            layout->addWidget(group);
            group->show();
        }
    layout->addStretch(1);
    // Set once the column has its layout and widgets; the scroll area owns the page from here on.
    m_scroll->setWidget(m_column);
    // Raised again after each page change: the fade above the scrolled content, then the shield
    // above everything.
    m_fade->raise();
    if (m_shield)
        m_shield->raise();
}

void SettingsWindow::showPage(QuillmoorSettingsPage page) {
    // Compared before m_page is assigned, and m_page is assigned before the list moves, because
    // setCurrentRow() calls back here. Going from Machines to Integrations, the outer call sees a
    // change, the nested one sees none, and the page is built and announced once.
    const bool changed = page != m_page;
    m_page = page;
    if (m_list->currentRow() != pageIndex(page))
        m_list->setCurrentRow(pageIndex(page));
    if (changed) {
        buildPage();
        refreshHeader();
        refreshFooter();
        Q_EMIT pageChanged(page);
    }
}

void SettingsWindow::refreshHeader() {
    m_title->setText(title(m_page));
    m_subtitle->setText(subtitle(m_page));
    std::optional<QString> line;
    if (m_store)
        line = m_store->curtain().state().statusLine();
    // Without a store, or with no status line from the curtain, the label is hidden and takes no
    // room in the header.
    m_curtainLine->setVisible(line.has_value());
    m_curtainLine->setText(line.value_or(QString()));
}

void SettingsWindow::refreshFooter() {
    const bool machines = m_page == QuillmoorSettingsPage::machines;
    const bool ok = valid();
    // The triangle marks a storage problem on any page, but invalid sources only on Machines,
    // where they can be changed.
    m_footerSymbol->setVisible((machines && !ok) || storageLine());
    // A line naming a file may take two lines rather than push the buttons aside.
    m_footerText->setWordWrap(storageLine().has_value());
    m_footerText->setText(footerStatus());
    m_connect->setVisible(machines);
    // Follows valid(), so each pending setter calls refreshFooter() to keep the button in step
    // with the values.
    m_connect->setEnabled(ok);
    //: Settings footer button that applies the Machines page's sources.
    m_connect->setText(m_demoMode ? windowText("Use demo") : windowText("Connect"));
    m_connect->updateGeometry();
}

std::optional<QString> SettingsWindow::storageLine() const {
    return m_store ? m_store->storageLine() : std::nullopt;
}

QString SettingsWindow::footerStatus() const {
    // What the app cannot keep outweighs the page's own hint.
    if (const std::optional<QString> storage = storageLine())
        return *storage;
    // Storage comes first, then the page: only Machines has values that wait for Connect. There
    // the line depends on valid(), the same test that enables the button.
    if (m_page != QuillmoorSettingsPage::machines)
        return windowText("Changes apply immediately.");
    if (!valid())
        return windowText("Turn on This computer or enter a valid SSH machine.");
    return windowText("Connect to apply these sources.");
}

void SettingsWindow::setPendingDestination(const QString& value) {
    // An equal value ends here without a signal, so a field that writes its value back on
    // pendingChanged() can't start a loop.
    if (value == m_destination)
        return;
    m_destination = value;
    refreshFooter();
    Q_EMIT pendingChanged();
}

void SettingsWindow::setPendingDemoMode(bool on) {
    if (on == m_demoMode)
        return;
    // Also changes the Connect button's label, which the refresh below brings up to date.
    m_demoMode = on;
    refreshFooter();
    Q_EMIT pendingChanged();
    // Sent only when demo mode goes off, as the host matters again then, and after
    // pendingChanged(), so directly connected listeners have already updated.
    if (!on)
        Q_EMIT hostFocusRequested();
}

void SettingsWindow::setPendingThisMac(bool on) {
    if (on == m_thisMac)
        return;
    m_thisMac = on;
    refreshFooter();
    Q_EMIT pendingChanged();
}

bool SettingsWindow::valid() const {
    // Demo mode needs no machine, so whatever else is entered doesn't matter.
    if (m_demoMode)
        return true;
    const QString machine = trimmedDestination(m_destination);
    // A destination that was entered must be valid even when this computer is on, so a mistyped
    // one isn't passed over. One of blanks only trims to empty, and then m_thisMac alone decides.
    if (!machine.isEmpty())
        return SSHDestination::validate(machine);
    return m_thisMac;
}

void SettingsWindow::connectSources() {
    if (m_diagnostic || !m_store)
        return;
    // Trimmed just as in valid(), so the store gets the very text that was checked.
    m_store->setDestination(trimmedDestination(m_destination));
    m_store->live().setThisMac(m_thisMac);
    // Assigned even when unchanged: the store's own follow-up always runs.
    m_store->setDemoMode(m_demoMode);
    // Started only once all three values are in the store, so it doesn't begin with a mix of old
    // and new sources.
    m_store->start();
    if (onClose)
        onClose();
}

void SettingsWindow::placeOn(const QRect& available) {
    // What the window's frame adds to its height, the title bar above all. With 30 of it, a
    // 700-high area leaves 670, so an 800-high window shrinks to 670, though never below its
    // minimum.
    const int margins = frameGeometry().height() - height();
    resize(width(), std::max(minimumHeight(), std::min(height(), available.height() - margins)));
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    // Matters when even the minimum height doesn't fit. A 530-high frame centred in a 500-high
    // area would start about 15 above it; pulled down to the area's top, its title bar stays
    // within reach.
    frame.moveTop(std::max(frame.top(), available.top()));
    move(frame.topLeft());
}

void SettingsWindow::done() {
    if (onClose)
        onClose();
}

void SettingsWindow::setSignalsSettingsVisible(bool visible) {
    if (visible == m_signalsSettingsVisible)
        return;
    m_signalsSettingsVisible = visible;
    if (!visible) {
        // Hiding alone need not reach eventFilter() as a close, so sheetEnded() is called
        // outright. Repeating that call is harmless, as it lets go of the sheet only once.
        if (m_sheet)
            m_sheet->hide();
        sheetEnded();
        return;
    }
    if (!connectionsSheet)
        return;
    QWidget* sheet = connectionsSheet(*this);
    if (!sheet)
        return;
    // Set before the filter and the connection below, since both compare against it.
    m_sheet = sheet;
    // The flags keep the sheet a window of its own although it has a parent, and the modality
    // blocks only this window. Changing the parent hides a widget, so show() comes last.
    sheet->setParent(this, Qt::Sheet | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->installEventFilter(this);
    // A dialog's Escape (and its accept or reject) hides it without a close event.
    if (auto* dialog = qobject_cast<QDialog*>(sheet))
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            // A late signal from an earlier dialog must not end the sheet that has replaced it.
            if (m_sheet == dialog)
                sheetEnded();
        });
    sheet->show();
}

void SettingsWindow::sheetEnded() {
    m_signalsSettingsVisible = false;
    if (QWidget* sheet = m_sheet) {
        // Cleared first, because closing a dialog can bring both a close event and finished(); the
        // second call then finds nothing. The deletion is deferred, as this runs inside the
        // sheet's own event or signal.
        m_sheet = nullptr;
        sheet->deleteLater();
    }
}

void SettingsWindow::consumeRequests() {
    if (m_diagnostic || !m_store)
        return;
    // Both requests are taken before either is acted on: clearing one emits the store's
    // change, which calls back here. A Connections link wins over a page (an upgrade
    // note's General), so its sheet never opens over another page.
    const std::optional<QuillmoorSettingsPage> page = m_store->settingsPageRequest();
    const bool connections = m_store->signalsSettingsRequested();
    if (page)
        m_store->setSettingsPageRequest(std::nullopt);
    if (connections)
        m_store->setSignalsSettingsRequested(false);
    // With both requests set, clearing the page makes the nested call take the Connections one and
    // open its sheet. This call then repeats the two steps without effect: the page is already
    // Integrations and the flag already set.
    if (connections) {
        showPage(QuillmoorSettingsPage::integrations);
        setSignalsSettingsVisible(true);
    } else if (page) {
        showPage(*page);
    }
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows take nothing, as the store's signal brings new requests by then. The flag is set
    // before the call, because clearing a request comes back through the handler that tests it.
    if (!m_consumedOnShow) {
        m_consumedOnShow = true;
        consumeRequests();
    }
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        done();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return is used up on each page, even where it does nothing. Keys arrive here only when
        // the focused widget has left them unhandled.
        if (m_page == QuillmoorSettingsPage::machines && valid())
            connectSources();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_shield)
        m_shield->setGeometry(rect());
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    // No layout holds the fade; it covers the lowest fadeHeight pixels of the area at full width.
    if (watched == m_scroll && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        m_fade->setGeometry(0, m_scroll->height() - fadeHeight, m_scroll->width(), fadeHeight);
    // Closing the sheet by any means clears the flag.
    if (watched == m_sheet && event->type() == QEvent::Close && m_signalsSettingsVisible)
        sheetEnded();
    // Watched events are only observed, so the scroll area and the sheet still handle them.
    return QWidget::eventFilter(watched, event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // Announced before the base class handles the event and with the window itself as argument, so
    // a listener can still take things back from it, such as the menu bar.
    Q_EMIT closing(this);
    QWidget::closeEvent(event);
}

void SettingsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QuillmoorBrand::midnight());
}

}  // namespace quillmoor

#include "moc_settings_window.cpp"
