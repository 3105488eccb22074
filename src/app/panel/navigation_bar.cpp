/*
 * Shows the main modules as tabs and the others in a More menu, with search and settings buttons
 * at the end. Signals from the store, the module center and the focus timer all lead to refresh,
 * which takes a snapshot in a Model and compares it with the last one. Only a difference touches
 * the widgets: tabs are rebuilt when their list changes and updated in place otherwise, and the
 * menu is rebuilt at once or after it closes. Clicks go to the store, whose signals bring the
 * result back here.
 */
#include "app/panel/navigation_bar.h"

#include <optional>
#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtGui/QIcon>
#include <QtGui/QIconEngine>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/actions_menu.h"
#include "app/panel/panel_build_hold.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString navigationText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// Draws in the theme's text colour of the moment. The transparent fill comes first because a new
// pixmap's contents are undefined.
QIcon drawnSymbol(const QString& symbol) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QuillmoorSymbols::paint(painter, QRectF(0, 0, 32, 32), symbol, T::text(), 28);
    return QIcon(pixmap);
}

// A symbol drawn when it is first shown: the bar and its menu are built at launch, long
// before anyone opens them, and finding and drawing every symbol then delays the crown.
class SymbolIconEngine final : public QIconEngine {
public:
    explicit SymbolIconEngine(QString symbol) : m_symbol(std::move(symbol)) {}

    // Like the other drawing and size methods below, this goes through icon(), so whichever Qt
    // calls first draws the symbol. Even a size query does.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // Copies the cached icon along with the name; a clone taken before the first use draws its own
    // later.
    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }

private:
    // The empty optional means not drawn yet. Once filled it is kept, so later calls reuse the
    // same drawing.
    const QIcon& icon() {
        if (!m_icon)
            m_icon = drawnSymbol(m_symbol);
        return *m_icon;
    }

    QString m_symbol;
    std::optional<QIcon> m_icon;
};

// QIcon takes ownership of the engine.
QIcon symbolIcon(const QString& symbol) {
    return QIcon(new SymbolIconEngine(symbol));
}

const QString kSeparator = QStringLiteral(" · ");

}  // namespace

NavigationBar::NavigationBar(QuillmoorStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("function-navigation"));
    //: Screen-reader label of the bar of module tabs.
    setAccessibleName(navigationText("Function navigation"));
    auto* row = new QHBoxLayout(this);
    // The outer padding lies outside the painted capsule and the inner padding within its rounded
    // ends, so paintEvent has to inset by the same outer value.
    row->setContentsMargins(outerPadding + innerPadding, outerPadding, outerPadding + innerPadding, outerPadding);
    row->setSpacing(spacing);
    m_tabsLayout = new QHBoxLayout();
    m_tabsLayout->setContentsMargins(0, 0, 0, 0);
    m_tabsLayout->setSpacing(spacing);
    row->addLayout(m_tabsLayout);

    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("navigation-more"));
    //: The overflow menu of the navigation bar.
    m_more->setText(navigationText("More"));
    m_more->setIcon(symbolIcon(QStringLiteral("ellipsis")));
    m_more->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_more->setAutoRaise(true);
    m_more->setFont(T::font(T::Font::control));
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_more->setAccessibleName(navigationText("More functions"));
    m_more->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0 6px; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }")
                              .arg(T::text().name()));
    m_menu = new QMenu(m_more);
    m_menu->setObjectName(QStringLiteral("navigation-more-menu"));
    m_more->setMenu(m_menu);
    // An open menu is not rebuilt under the pointer; it catches up when it closes.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        // Clears the flag while reading it, so several changes during one opening lead to a single
        // rebuild.
        if (!std::exchange(m_menuStale, false) || !m_model)
            return;
        // Queued because the menu hides while it is still handling a click; clearing it right now
        // could delete the chosen entry before its action runs. The model is read when the call
        // runs, so the newest one is used.
        QMetaObject::invokeMethod(this, [this] {
            if (m_model)
                rebuildMenu(*m_model);
        }, Qt::QueuedConnection);
    });
    // A child of the menu it appears in. It has to exist before the first refresh, because
    // rebuildMenu takes it out and puts it back.
    m_actions = new NavigationActions(m_store, m_menu);
    row->addWidget(m_more);
    row->addStretch(1);
    row->addSpacing(spacing);

    m_search = QuillmoorButton::icon(QStringLiteral("magnifyingglass"), 28, this);
    m_search->setObjectName(QStringLiteral("navigation-search"));
    //: Search button of the navigation bar.
    m_search->setAccessibleName(navigationText("Search Quillmoor"));
    m_search->setToolTip(navigationText("Search Quillmoor"));
    connect(m_search, &QAbstractButton::clicked, this, [this] { m_store.showPalette(); });
    row->addWidget(m_search);

    m_settings = QuillmoorButton::icon(QStringLiteral("gearshape"), 28, this);
    m_settings->setObjectName(QStringLiteral("navigation-settings"));
    m_settings->setAccessibleName(navigationText("Settings"));
    m_settings->setToolTip(navigationText("Settings"));
    connect(m_settings, &QAbstractButton::clicked, this,
            [this] { m_store.requestSettings(QuillmoorSettingsPage::features); });
    row->addWidget(m_settings);

    // One action may fire several of these signals. That costs little, since refresh stops when
    // the new model equals the last one.
    connect(&m_store, &QuillmoorStore::changed, this, &NavigationBar::refresh);
    connect(&m_store.modules(), &ModuleCenter::settingsChanged, this, &NavigationBar::refresh);
    connect(&m_store.modules(), &ModuleCenter::selectedChanged, this, &NavigationBar::refresh);
    connect(&m_store.modules().focus(), &FocusTimerController::changed, this, &NavigationBar::refresh);
    // Comes last because it uses the menu, the actions submenu and the tab layout made above. No
    // model is stored yet, so this first run builds both tabs and menu.
    refresh();
}

// While the catalogue, a detail page or the palette is showing, no module counts as selected,
// although the module center still remembers one. The bar then marks no tab.
std::optional<QuillmoorModuleID> NavigationBar::selectedModule(QuillmoorStore& store) {
    if (store.catalogueVisible() || store.detail() || store.paletteVisible())
        return std::nullopt;
    return store.modules().selected();
}

// A module without a badge has no entry, and the callers turn a failed lookup into an empty badge.
QHash<QuillmoorModuleID, ModuleDockBadge> NavigationBar::badges(QuillmoorStore& store) {
    QHash<QuillmoorModuleID, ModuleDockBadge> map;
    if (!store.inbox(store.environment().now()).needsYou.isEmpty())
        map.insert(QuillmoorModuleID::inbox, ModuleDockBadge::needsYou());
    const FocusTimerController& focus = store.modules().focus();
    // A running clock takes precedence: if an earlier phase's receipt is still waiting while a new
    // clock runs, the badge says "Running".
    if (focus.timer().isAnyRunning())
        //: Badge of the focus module while a clock runs.
        map.insert(QuillmoorModuleID::focus, ModuleDockBadge::focus(0, navigationText("Running")));
    else if (focus.receipt().latest)
        //: Badge of the focus module while a finished phase waits to be seen.
        map.insert(QuillmoorModuleID::focus, ModuleDockBadge::focus(1, navigationText("Completion waiting")));
    return map;
}

// Gathers what the tabs and the menu show. A new piece of shown state must be added to Model too,
// or refresh would see equal models and skip the update.
NavigationBar::Model NavigationBar::model() const {
    const QuillmoorModuleSettings& settings = m_store.modules().settings();
    Model model;
    model.tabs = settings.primaryNavigation();
    model.more = settings.moreNavigation();
    // moreEnabled runs parallel to more, and rebuildMenu reads both with the same index.
    for (QuillmoorModuleID module : model.more)
        model.moreEnabled.append(settings.isEnabled(module));
    model.selected = selectedModule(m_store);
    model.badges = badges(m_store);
    return model;
}

void NavigationBar::refresh() {
    // When the hold defers the work, it is given this same call to run later, and nothing is read
    // or changed now.
    if (PanelBuildHold::defer(this, [this] { refresh(); }))
        return;
    const Model next = model();
    // An empty m_model never equals a model, so the first pass always goes on.
    if (next == m_model)
        return;
    // Has to be worked out before m_model is overwritten on the next line.
    const bool tabsChanged = !m_model || m_model->tabs != next.tabs;
    m_model = next;
    if (tabsChanged) {
        rebuildTabs(next);
    } else {
        // Updating in place keeps the buttons alive, along with their keyboard focus. Pressing a
        // tab can itself lead here through the store's signals, and with an unchanged tab list the
        // pressed button survives its own signal.
        for (ModuleDockButton* tab : std::as_const(m_tabs)) {
            tab->setSelected(next.selected == tab->module());
            const auto badge = next.badges.constFind(tab->module());
            tab->setBadge(badge == next.badges.cend() ? std::nullopt : std::optional<ModuleDockBadge>(*badge));
        }
    }
    // Only marks the visible menu as stale; the aboutToHide handler does the rebuild from the
    // stored model.
    if (m_menu->isVisible())
        m_menuStale = true;
    else
        rebuildMenu(next);
}

void NavigationBar::rebuildTabs(const Model& model) {
    // Deleting a widget also takes it out of its layout, so only the list is left to clear.
    for (ModuleDockButton* tab : std::as_const(m_tabs))
        delete tab;
    m_tabs.clear();
    for (QuillmoorModuleID module : model.tabs) {
        const auto badge = model.badges.constFind(module);
        auto* tab = new ModuleDockButton(module, model.selected == module, true,
                                         badge == model.badges.cend() ? std::nullopt
                                                                      : std::optional<ModuleDockBadge>(*badge),
                                         &m_hover, this);
        // A click selects without taking the keyboard; Tab still reaches the tab.
        tab->setEnabledFocusPolicy(Qt::TabFocus);
        // The tab is the sender, so deleting it in a later rebuild ends this connection as well.
        connect(tab, &PressDownButton::triggered, this, [this, module] { m_store.selectModule(module); });
        m_tabsLayout->addWidget(tab);
        m_tabs.append(tab);
    }
}

void NavigationBar::rebuildMenu(const Model& model) {
    // The actions submenu is kept: it is taken out and put back at the end.
    m_menu->removeAction(m_actions->menuAction());
    // Deletes the entries the menu owns together with their connections, so a rebuild leaves no
    // duplicates.
    m_menu->clear();
    //: First entry of the More menu.
    QAction* search = m_menu->addAction(symbolIcon(QStringLiteral("magnifyingglass")), navigationText("Search functions…"));
    search->setObjectName(QStringLiteral("navigation-search-functions"));
    connect(search, &QAction::triggered, this, [this] { m_store.showPalette(); });
    m_menu->addSeparator();
    // Builds two texts for an entry: the visible one starts with the title, the spoken one holds
    // only the state. A selected module whose badge reads "Running" shows its title, "Selected"
    // and "Running" joined by the separator, and is spoken as "Selected, Running".
    auto entry = [&](QuillmoorModuleID module, bool enabled) {
        QStringList visible{title(module)};
        QStringList spoken;
        const bool selected = model.selected == module;
        if (selected) {
            //: Marks the selected module in the More menu.
            visible.append(navigationText("Selected"));
            spoken.append(navigationText("Selected"));
        }
        // Added to the spoken text only, since the eye already finds the entry under the "Turned
        // off" heading.
        if (!enabled)
            spoken.append(navigationText("Off"));
        if (const auto badge = model.badges.constFind(module); badge != model.badges.cend()) {
            visible.append(badge->spokenValue());
            spoken.append(badge->spokenValue());
        }
        QAction* action = m_menu->addAction(symbolIcon(symbol(module)), visible.join(kSeparator));
        action->setObjectName(QStringLiteral("navigation-menu-") + toRaw(module));
        // The entry's accessibility value.
        action->setStatusTip(spoken.join(QStringLiteral(", ")));
        action->setProperty("accessibleValue", spoken.join(QStringLiteral(", ")));
        action->setProperty("selected", selected);
        connect(action, &QAction::triggered, this, [this, module] { m_store.selectModule(module); });
    };
    // Two passes split the list and keep the navigation order within each group. With A on, B off
    // and C on, the menu shows A, C, the heading, then B. Without a module that is off the heading
    // is left out.
    bool anyOff = false;
    for (qsizetype i = 0; i < model.more.size(); ++i) {
        if (model.moreEnabled[i])
            entry(model.more[i], true);
        else
            anyOff = true;
    }
    if (anyOff) {
        //: Section of the More menu with the modules that are turned off.
        m_menu->addSection(navigationText("Turned off"));
        for (qsizetype i = 0; i < model.more.size(); ++i) {
            if (!model.moreEnabled[i])
                entry(model.more[i], false);
        }
    }
    m_menu->addSeparator();
    //: Entry of the More menu that opens the catalogue of every module.
    QAction* all = m_menu->addAction(navigationText("All functions"));
    all->setObjectName(QStringLiteral("navigation-all-functions"));
    connect(all, &QAction::triggered, this, [this] { m_store.showCatalogue(); });
    // addMenu takes no ownership; the submenu stays a child of the menu and survives the next
    // clear.
    m_menu->addMenu(m_actions);
    // The menu's value: the selected module's title when it is one of the menu's own.
    const bool inMenu = model.selected && !model.tabs.contains(*model.selected);
    // With no selection, or with a selected module that has a tab of its own, the description is
    // emptied, so an old title does not linger.
    m_more->setAccessibleDescription(inMenu ? title(*model.selected) : QString());
}

// The width comes from the layout, while the height is fixed at 32 plus the outer padding above
// and below, whatever the contents ask for.
QSize NavigationBar::sizeHint() const {
    return {QWidget::sizeHint().width(), 32 + 2 * outerPadding};
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(T::surface());
    // Half the height as corner radius turns both ends into half rounds. The child buttons are
    // painted after this, on top of the capsule.
    const QRectF capsule = QRectF(rect()).adjusted(outerPadding, outerPadding, -outerPadding, -outerPadding);
    painter.drawPath(continuousRoundedRect(capsule, capsule.height() / 2));
}

}  // namespace quillmoor

#include "moc_navigation_bar.cpp"
