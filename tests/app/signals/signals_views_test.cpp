/*
 * Tests the connection settings page and the revenue overview against real monitors that run on an
 * in-memory secret store, fake timers and in-memory preferences. A rig builds the monitors and the
 * test passes them to a view; input then arrives through clicks and typed text, or as a finished
 * reading pushed into the revenue monitor with showReading. Results are read back from child
 * widgets found by object name, from the view's own accessors and from the monitor's
 * configuration. The rig has to outlive the view, so it is declared first in each test.
 */
#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "app/views/inbox/inbox_sections.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/views/signals/signals_settings_view.h"
#include "app/signals/memory_secret_store.h"
#include "app/controllers/signals/revenue_cat_monitor.h"
#include "app/views/signals/revenue_overview_view.h"
#include "core/signals/secret_status.h"
#include "core/signals/signal_error.h"
#include "app/platform/bounded_network_reader.h"
#include "app/ui/dark_appearance.h"
#include "app/sources/view_pictures.h"
#include "app/ui/quillmoor_buttons.h"
#include "support/fake_timers.h"

namespace quillmoor {
namespace {

using testing::MemorySecretStore;

// Monitors on an in-memory store that is never reached: the views only read them.
struct ViewRig {
    // The two preferences are written before the monitor is built, so it finds the access state
    // already in place when it starts. The flags give three states in use below: disabled,
    // enabled, and enabled but in need of a reconnect.
    explicit ViewRig(bool enabled = false, bool reconnect = false) : defaults(Preferences::inMemory()) {
        applyDarkAppearance();
        defaults.setValue("mixpanelEnabled", enabled);
        defaults.setValue("mixpanelRequiresReconnect", reconnect);
        SignalsMonitor::Services services;
        // Both monitors share one secret store, while the reader and the timers are handed over as
        // plain pointers that the rig keeps owning.
        services.secrets = secrets;
        services.reader = &reader;
        services.timers = &timers;
        // Time stands still at zero, so nothing the monitor derives from the clock can differ
        // between runs.
        services.now = [] { return 0.0; };
        monitor = std::make_unique<SignalsMonitor>(defaults, std::move(services));
        RevenueCatMonitor::Services revenueServices;
        revenueServices.secrets = secrets;
        revenueServices.reader = &reader;
        revenueServices.timers = &timers;
        revenue = std::make_unique<RevenueCatMonitor>(std::move(revenueServices));
    }

    SignalsSettingsView::Options options() {
        SignalsSettingsView::Options options;
        options.monitor = monitor.get();
        options.revenue = revenue.get();
        return options;
    }

    // Members are destroyed in reverse order, so the monitors go before the reader and timers they
    // point to. Keep the monitors declared last.
    Preferences defaults;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    BoundedNetworkReader reader;
    FakeTimers timers;
    std::unique_ptr<SignalsMonitor> monitor;
    std::unique_ptr<RevenueCatMonitor> revenue;
};

// Returns null when no such button exists. The overview test relies on that to check that a button
// is absent; the settings tests use the result directly and need the button to be there.
QuillmoorButton* buttonNamed(QWidget& root, const char* name) {
    return root.findChild<QuillmoorButton*>(QString::fromLatin1(name));
}

// Asks isHidden rather than isVisible, because most views here are never shown and isVisible would
// be false for every row. A row the page has hidden is left out even if its widget still exists.
QList<QWidget*> projectRows(QWidget& root) {
    QList<QWidget*> rows;
    for (QWidget* row : root.findChildren<QWidget*>(QStringLiteral("mixpanelProjectRow")))
        if (!row->isHidden())
            rows << row;
    return rows;
}

// Both fields are overwritten, so a null string leaves that field empty.
void typeProject(QWidget& row, const QString& name, const QString& id) {
    row.findChild<QLineEdit*>(QStringLiteral("projectName"))->setText(name);
    row.findChild<QLineEdit*>(QStringLiteral("projectID"))->setText(id);
}

// Each bad ID is tried on a fresh rig and view, so no error text or stored value carries over. The
// refusal has to be complete when save returns: the message is set, no work is in progress and no
// configuration has been written.
TEST(SignalsSettingsView, ProjectIDsMustBePositiveNumbers) {
    // The cases cover a sign, zero, an inner space, letters, and a number of 20 digits that does
    // not fit in 64 bits. The last one is an empty ID, which is an error here because the row has
    // a name.
    for (const QString& id : {QStringLiteral("+5"), QStringLiteral("0"), QStringLiteral("4 2"), QStringLiteral("-3"),
                              QStringLiteral("12a"), QStringLiteral("99999999999999999999"), QString()}) {
        ViewRig rig;
        SignalsSettingsView view(rig.options());
        buttonNamed(view, "mixpanelAddProject")->click();
        typeProject(*projectRows(view).value(0), QStringLiteral("Shop"), id);
        view.save(false);
        EXPECT_EQ(view.error(), QStringLiteral("Mixpanel project IDs must be positive numbers.")) << qPrintable(id);
        EXPECT_FALSE(view.working());
        EXPECT_FALSE(rig.defaults.contains(QStringLiteral("integrationConfiguration")));
    }
    // Blank rows are dropped and an ID with spaces around it is taken.
    ViewRig rig;
    SignalsSettingsView view(rig.options());
    buttonNamed(view, "mixpanelAddProject")->click();
    buttonNamed(view, "mixpanelAddProject")->click();
    // Spaces alone count as blank, so this row is dropped. The next row has no name but does have
    // an ID, which is enough to keep it, so exactly one project with ID 42 is saved.
    typeProject(*projectRows(view)[0], QStringLiteral("  "), QStringLiteral(" "));
    typeProject(*projectRows(view)[1], QString(), QStringLiteral(" 42 "));
    view.save(false);
    EXPECT_EQ(view.error(), QString());
    ASSERT_EQ(rig.monitor->configuration().mixpanelProjects.size(), 1);
    EXPECT_EQ(rig.monitor->configuration().mixpanelProjects[0].projectID, 42);
}

// The button is checked before each click, so it must still be enabled with four rows and become
// disabled with the fifth. Removing a row from the middle brings the count to 4 and enables it
// again.
TEST(SignalsSettingsView, AddProjectStopsAtFiveRows) {
    ViewRig rig;
    SignalsSettingsView view(rig.options());
    QuillmoorButton* add = buttonNamed(view, "mixpanelAddProject");
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(add->isEnabled());
        add->click();
    }
    EXPECT_EQ(projectRows(view).size(), 5);
    EXPECT_FALSE(add->isEnabled());
    projectRows(view)[2]->findChild<QuillmoorButton*>(QStringLiteral("projectRemove"))->click();
    EXPECT_EQ(projectRows(view).size(), 4);
    EXPECT_TRUE(add->isEnabled());
}

// Each case starts from one access state and lists what the page must show for it. The connect
// button appears when access is off or must be renewed, while the disconnect button follows the
// enabled flag alone, so both are visible in the reconnect state.
TEST(SignalsSettingsView, TheConnectBlockFollowsTheAccessState) {
    struct Case {
        const char* name;
        bool enabled;
        bool reconnect;
        bool connectShown;
        QString connectText;
        bool credentialRow;
    };
    const Case cases[] = {
        {"disabled", false, false, true, QStringLiteral("Connect Mixpanel"), false},
        {"reconnect", true, true, true, QStringLiteral("Reconnect Mixpanel"), true},
        {"enabled", true, false, false, QStringLiteral("Connect Mixpanel"), true},
    };
    for (const Case& c : cases) {
        ViewRig rig(c.enabled, c.reconnect);
        // The enabled flag also decides whether RevenueCat keys are saved. Two keys, one on each
        // line, are stored as a single secret, and the page should count them as 2.
        if (c.enabled)
            rig.secrets->put({QStringLiteral("app.quillmoor.revenuecat"), QStringLiteral("secret-keys"),
                              compiledKeychainAccessGroup()},
                             "sk_first_key_1\nsk_second_key_2");
        // Starts the monitor at zero keys with no projects, so a count of 2 further down can only
        // come from showing the page.
        rig.revenue->showReading({}, std::nullopt, 0, false);
        SignalsSettingsView view(rig.options());
        // Showing the page counts the saved keys.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        // The page has to be really shown for the count to start; the attribute set before it
        // keeps the window off the screen. The count may arrive after show returns, hence the
        // wait, and a wait that fails ends the test because the checks below depend on it.
        view.show();
        ASSERT_TRUE(testing::waitUntil([&] { return rig.revenue->keyCount() == (c.enabled ? 2 : 0); })) << c.name;
        testing::savePictures(view, QStringLiteral("connections-") + QString::fromLatin1(c.name), 640, 760);
        QuillmoorButton* connect = buttonNamed(view, "mixpanelConnect");
        // isVisibleTo asks whether the button would be visible if the page were, so only hiding
        // inside the page counts.
        EXPECT_EQ(connect->isVisibleTo(&view), c.connectShown) << c.name;
        EXPECT_EQ(connect->text(), c.connectText) << c.name;
        EXPECT_EQ(buttonNamed(view, "mixpanelDisconnect")->isVisibleTo(&view), c.credentialRow) << c.name;
        EXPECT_EQ(buttonNamed(view, "revenueRemoveKeys")->isVisibleTo(&view), c.enabled) << c.name;
        // With keys saved, the hint tells the user that a blank field keeps them; without keys it
        // shows only how a key begins.
        EXPECT_EQ(view.findChild<QLineEdit*>(QStringLiteral("revenueKeys"))->placeholderText(),
                  c.enabled ? QStringLiteral("Add another key (leave blank to keep saved keys)") : QStringLiteral("sk_…"))
            << c.name;
    }
}

// Only the MRR and the currency vary. Revenue of 4200 and 37 active subscriptions are fixed, which
// gives the line "$4,200 revenue · 37 active subscriptions" expected below.
RevenueProject revenueProject(const QString& id, double mrr, const QString& currency = QStringLiteral("USD")) {
    return RevenueProject{id,
                          QStringLiteral("App ") + id,
                          currency,
                          {RevenueMetric{QStringLiteral("mrr"), QStringLiteral("MRR"), mrr, QStringLiteral("$"),
                                         QStringLiteral("P0D"), std::nullopt},
                           RevenueMetric{QStringLiteral("revenue"), QStringLiteral("Revenue"), 4200, QStringLiteral("$"),
                                         QStringLiteral("P28D"), std::nullopt},
                           RevenueMetric{QStringLiteral("actives"), QStringLiteral("Active Subscriptions"), 37,
                                         QStringLiteral("#"), QStringLiteral("P0D"), std::nullopt}}};
}

// Collects labels first and then buttons, since an expected text may sit in either. Texts hidden
// inside the root are skipped, but the root itself need not be shown.
QStringList visibleTexts(QWidget& root) {
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            texts << label->text();
    for (QuillmoorButton* button : root.findChildren<QuillmoorButton*>())
        if (button->isVisibleTo(&root) && !button->text().isEmpty())
            texts << button->text();
    return texts;
}

// Each case is one reading: projects, an optional problem and the number of keys. The combination
// selects the state: no keys asks the user to connect, keys without projects means loading, and
// projects give rows with a divider between neighbours, so three rows have two.
TEST(RevenueOverviewView, ShowsOneStatePerReading) {
    // The amounts are formatted with the default locale, which is global to the process. It is
    // fixed here so that "$4,200" has its comma on every machine, and set to C again at the end
    // for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char* name;
        QList<RevenueProject> projects;
        std::optional<QString> problem;
        int keys;
        QString expected;  // a text that must show
        QString total;
        int dividers;
    };
    // The expected text is taken from the error itself, so the case checks that the view shows the
    // description unchanged, not how it is worded.
    const QString locked = SignalError::revenueCatKeychain(SecretStatus::interactionNotAllowed).errorDescription();
    // The total adds up the MRR of the projects: 1200 and 300 give "MRR $1,500", 10 and 20 give
    // "MRR $30.00". Dollars and euros cannot be added, so the mixed case has an empty total. In
    // the last case App c has no metrics; it shows "Metrics unavailable" and the total is made
    // from the other two.
    const Case cases[] = {
        {"no-keys", {}, std::nullopt, 0, QStringLiteral("Connect RevenueCat to see revenue for each app"), {}, 0},
        {"locked-keys", {}, locked, 0, locked, {}, 0},
        {"loading", {}, std::nullopt, 2, QStringLiteral("Loading RevenueCat projects…"), {}, 0},
        {"two-usd",
         {revenueProject(QStringLiteral("a"), 1200), revenueProject(QStringLiteral("b"), 300)},
         std::nullopt, 1, QStringLiteral("$4,200 revenue · 37 active subscriptions"), QStringLiteral("MRR $1,500"), 1},
        {"mixed-currency",
         {revenueProject(QStringLiteral("a"), 1200), revenueProject(QStringLiteral("b"), 300, QStringLiteral("EUR"))},
         std::nullopt, 1, QStringLiteral("App b"), {}, 1},
        {"three-with-problem",
         {revenueProject(QStringLiteral("a"), 10), revenueProject(QStringLiteral("b"), 20),
          RevenueProject{QStringLiteral("c"), QStringLiteral("App c"), QStringLiteral("USD"), {}}},
         QStringLiteral("App c: The service returned HTTP 500."), 1, QStringLiteral("Metrics unavailable"),
         QStringLiteral("MRR $30.00"), 2},
    };
    for (const Case& c : cases) {
        ViewRig rig;
        // The reading is in place before the view exists, so the view draws it during
        // construction.
        rig.revenue->showReading(c.projects, c.problem, c.keys, false);
        QWidget frame;
        frame.setAutoFillBackground(false);
        // The frame owns the view as its child, and it is declared after the rig, so the view is
        // gone before the monitor it refers to.
        auto* view = new RevenueOverviewView(*rig.revenue, &frame);
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(view);
        testing::savePictures(frame, QStringLiteral("revenue-overview-") + QString::fromLatin1(c.name), 420);
        const QStringList texts = visibleTexts(*view);
        EXPECT_TRUE(texts.contains(c.expected)) << c.name << ": " << qPrintable(texts.join(u'|'));
        EXPECT_EQ(view->totalText(), c.total) << c.name;
        EXPECT_EQ(view->findChildren<QuillmoorDivider*>(QStringLiteral("revenueDivider")).size(), c.dividers) << c.name;
        // The connect button needs both conditions: no keys and no projects. The locked case
        // therefore still has it, and the loading case with 2 keys does not.
        EXPECT_EQ(buttonNamed(*view, "revenueConnect") != nullptr, c.keys == 0 && c.projects.isEmpty()) << c.name;
        // A problem must not replace the projects that did load; both have to be visible. With no
        // projects, the problem is the expected text and has been checked already.
        if (c.problem && !c.projects.isEmpty()) {
            EXPECT_TRUE(texts.contains(*c.problem)) << c.name;
        }
    }
    QLocale::setDefault(QLocale::c());
}

// Rows start closed and each keeps its own state: opening the first must leave the second as it
// was. The state is read from the accessible description, which names what the next click will do.
TEST(RevenueOverviewView, ARowOpensOnItsOwn) {
    ViewRig rig;
    rig.revenue->showReading({revenueProject(QStringLiteral("a"), 5), revenueProject(QStringLiteral("b"), 6)},
                             std::nullopt, 1, false);
    QWidget frame;
    auto* view = new RevenueOverviewView(*rig.revenue, &frame);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(view);
    const auto toggles = view->findChildren<QuillmoorButton*>(QStringLiteral("revenueProjectToggle"));
    ASSERT_EQ(toggles.size(), 2);
    EXPECT_EQ(toggles[0]->accessibleDescription(), QStringLiteral("Show metrics"));
    toggles[0]->click();
    EXPECT_EQ(toggles[0]->accessibleDescription(), QStringLiteral("Hide metrics"));
    EXPECT_EQ(toggles[1]->accessibleDescription(), QStringLiteral("Show metrics"));
    testing::savePictures(frame, QStringLiteral("revenue-overview-expanded"), 420);
}

}  // namespace
}  // namespace quillmoor
