/*
 * Runs the welcome tour: m_tour holds the current card and is empty when none shows, and m_store
 * is the store whose panel stays pinned meanwhile. present() begins a tour that changes the
 * system, setDiagnostic() a staged one; m_appliesChanges tells them apart and guards the hook, the
 * login item and the completed flag. Installing the approval hook takes two asynchronous stages, a
 * plan to review and then its application, and m_approvalGeneration discards plans that arrive too
 * late. State changes end in changed(), from which a view can redraw.
 */
#include "app/store/welcome/welcome_flow.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "app/platform/qt_timer_source.h"
#include "app/store/approvals/approval_center.h"
#include "app/controllers/hooks/hook_change_error.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/shortcuts/shortcut_center.h"
#include "app/ui/panel_key.h"
#include "app/store/quillmoor_store.h"
#include "core/hooks/claude_hook_settings.h"
#include "core/foundation/preferences.h"

namespace quillmoor {

namespace {

// The context has to match the one in the translation catalogue; otherwise translate() returns the
// source text.
QString welcomeText(const char* source) {
    return QCoreApplication::translate("Quillmoor", source);
}

// The panel's stored key codes the welcome answers.
constexpr quint16 kWelcomeReturn = 36, kWelcomeEnter = 76, kWelcomeEscape = 53, kWelcomeLeft = 123,
                  kWelcomeRight = 124;

bool parsesAsInteger(const QString& text) {
    // Empty text fails the conversion, so a key without characters is not taken for a number.
    bool ok = false;
    (void)text.toLongLong(&ok, 10);
    return ok;
}

}  // namespace

// Neither object is ever deleted; the flow keeps a reference to the preferences, so they have to
// last as long as it does.
WelcomeFlow& WelcomeFlow::shared() {
    static Preferences* defaults = new Preferences();
    static WelcomeFlow* flow = new WelcomeFlow(*defaults);
    return *flow;
}

WelcomeFlow::WelcomeFlow(Preferences& defaults, QObject* parent) : WelcomeFlow(defaults, Services(), parent) {}

WelcomeFlow::WelcomeFlow(Preferences& defaults, Services services, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_services(std::move(services)) {
    // Each service left empty gets the live one, and those supplied are kept, so a caller can
    // replace a single part.
    if (!m_services.loginStatus)
        m_services.loginStatus = [] {
            // Refreshed on every call, because applyLoginItem() relies on getting the state after
            // its change and not a held one.
            LoginItem::shared().refresh();
            return LoginItem::shared().status();
        };
    if (!m_services.applyLoginChoice)
        m_services.applyLoginChoice = [](bool open) { LoginItem::shared().applyWelcomeChoice(open); };
    if (!m_services.loginProblem)
        m_services.loginProblem = [] { return LoginItem::shared().lastError(); };
    if (!m_services.hookInstalled)
        m_services.hookInstalled = [] { return ApprovalCenter::shared().localHookInstalled(); };
    if (!m_services.recordInstall)
        m_services.recordInstall = [](const QString& machine) { ApprovalCenter::shared().recordInstall(machine, true); };
    if (!m_services.timers) {
        // m_services.timers is a plain pointer, so the flow itself owns the source it makes here.
        m_ownTimers = std::make_unique<QtTimerSource>(Qt::CoarseTimer);
        m_services.timers = m_ownTimers.get();
    }
}

WelcomeFlow::~WelcomeFlow() = default;

QuillmoorStore* WelcomeFlow::store() const {
    return m_store.data();
}

// Marks the welcome as completed without showing it when WelcomeTour decides that this is not a
// new user. keys() lists whatever is stored by then, so preferences written before this call take
// part in the decision.
void WelcomeFlow::settleForExistingUser(Preferences& defaults, const QString& supportDirectory) {
    const QString key = QString::fromLatin1(kCompletedKey);
    if (defaults.boolean(key) == true)
        return;
    const bool hasActivity = QFileInfo::exists(QDir(supportDirectory).filePath(QStringLiteral("activity.json")));
    if (!WelcomeTour::shouldPresent(false, defaults.keys(), hasActivity))
        defaults.setValue(kCompletedKey, true);
}

bool WelcomeFlow::tourShowing() {
    return shared().m_tour.has_value();
}

// Only sets or clears the tour. It neither pins a store nor stores the completed flag, unlike
// present() and finish().
void WelcomeFlow::setTourShowing(bool showing) {
    shared().setTour(showing ? std::optional<WelcomeTour>(WelcomeTour()) : std::nullopt);
}

void WelcomeFlow::setTour(std::optional<WelcomeTour> tour) {
    m_tour = tour;
    Q_EMIT changed();
}

void WelcomeFlow::presentIfNeeded(QuillmoorStore& store) {
    if (m_defaults.boolean(QString::fromLatin1(kCompletedKey)) == true)
        return;
    QPointer<QuillmoorStore> held(&store);
    QPointer<WelcomeFlow> self(this);
    // Both pointers are weak, since the flow or the store may be gone when the wait ends. The
    // completed flag is tested only now, before the wait.
    m_delayed = m_services.timers->after(kPresentDelay, [self, held] {
        if (!self)
            return;
        self->m_delayed.reset();
        // Presented meanwhile (from the settings, say): nothing more to do.
        if (held && !self->m_tour)
            self->present(*held);
    });
}

void WelcomeFlow::present(QuillmoorStore& store) {
    if (m_tour && m_store && m_store != &store && m_store->pinned())
        m_store->setPinned(false);
    m_store = &store;
    m_appliesChanges = true;
    m_loginStatus = m_services.loginStatus();
    // An item that is registered, even if it still awaits approval, preselects Open at Login.
    // Otherwise no choice is made yet, which finish() treats as not now.
    m_loginChoice = (m_loginStatus == LoginItem::Status::enabled || m_loginStatus == LoginItem::Status::requiresApproval)
                        ? std::optional(LoginChoice::openAtLogin)
                        : std::nullopt;
    m_loginProblem.reset();
    clearApprovalState();
    m_shortcutDeclined = false;
    m_shortcutMessage.reset();
    store.resetNavigation();
    m_tour = WelcomeTour(WelcomeTour::Step::found);
    // The pin is released again by finish(), or when the tour moves to another store.
    store.setPinned(true);
    Q_EMIT changed();
    store.openPanel(std::nullopt, false, false);
}

void WelcomeFlow::setDiagnostic(WelcomeTour::Step step, QuillmoorStore& store, std::optional<ApprovalHookPlan> plan) {
    // The pin belongs to the welcome: a welcome moved to another store lets the first go.
    if (m_tour && m_store && m_store != &store && m_store->pinned())
        m_store->setPinned(false);
    m_store = &store;
    // Keeps finish() and chooseLogin() from touching the login item or the completed flag, and
    // makes reviewApprovals(), confirmApprovals() and useSuggestedShortcut() return early.
    m_appliesChanges = false;
    clearApprovalState();
    m_shortcutDeclined = false;
    m_shortcutMessage.reset();
    // Has to follow clearApprovalState(), which would drop the plan.
    m_approvalPlan = std::move(plan);
    m_loginChoice.reset();
    m_loginStatus = LoginItem::Status::notRegistered;
    m_loginProblem.reset();
    m_tour = WelcomeTour(step);
    store.setPinned(true);
    Q_EMIT changed();
}

// Leaving a card closes its review. The step is taken on a copy; when next() reports that there is
// no further card, the tour finishes instead.
void WelcomeFlow::next() {
    if (!m_tour)
        return;
    m_approvalPlan.reset();
    WelcomeTour tour = *m_tour;
    if (!tour.next()) {
        finish();
        return;
    }
    setTour(tour);
}

void WelcomeFlow::back() {
    m_approvalPlan.reset();
    if (!m_tour || m_tour->isFirst()) {
        // The first card stays, but a review may just have been closed, so the view still has to
        // hear of it.
        Q_EMIT changed();
        return;
    }
    WelcomeTour tour = *m_tour;
    tour.back();
    setTour(tour);
}

// Also reached by Escape on any card, so leaving early completes the welcome too. The tour is
// cleared before the pin is released, so whatever reacts to the unpinning already finds no tour.
void WelcomeFlow::finish() {
    m_tour.reset();
    m_approvalPlan.reset();
    if (m_store && m_store->pinned())
        m_store->setPinned(false);
    if (m_appliesChanges) {
        m_defaults.setValue(kCompletedKey, true);
        // No choice compares unequal to openAtLogin and is applied as not now.
        applyLoginItem(m_loginChoice == LoginChoice::openAtLogin);
    }
    Q_EMIT changed();
}

bool WelcomeFlow::handleKey(const PanelKey& key) {
    // Command with K or a number is reported as handled although nothing happens here: Command+1
    // gives true, Command+C false.
    if (key.holds(PanelKey::command))
        return key.characters == u"k" || parsesAsInteger(key.characters);
    if (key.holds(PanelKey::shift | PanelKey::control | PanelKey::option))
        return false;
    // While a plan is under review, Return confirms it instead of moving on and Escape closes only
    // the review. The arrows are taken without effect, so the card cannot change underneath.
    const bool reviewing = m_approvalPlan.has_value();
    if (key.is(kWelcomeReturn) || key.is(kWelcomeEnter)) {
        if (reviewing)
            confirmApprovals();
        else
            next();
        return true;
    }
    if (key.is(kWelcomeEscape)) {
        if (reviewing) {
            m_approvalPlan.reset();
            Q_EMIT changed();
        } else {
            finish();
        }
        return true;
    }
    if (key.is(kWelcomeLeft)) {
        if (!reviewing)
            back();
        return true;
    }
    if (key.is(kWelcomeRight)) {
        if (!reviewing)
            next();
        return true;
    }
    return false;
}

void WelcomeFlow::chooseLogin(bool open) {
    // Set before applying, because applyLoginItem() may correct it to notNow when the registration
    // did not take.
    m_loginChoice = open ? LoginChoice::openAtLogin : LoginChoice::notNow;
    if (m_appliesChanges)
        applyLoginItem(open);
    Q_EMIT changed();
}

void WelcomeFlow::applyLoginItem(bool open) {
    m_services.applyLoginChoice(open);
    m_loginStatus = m_services.loginStatus();
    m_loginProblem.reset();
    // The card shows what happened, not what was asked: an item that is not registered
    // after all is "not now", with the reason.
    if (open && m_loginStatus != LoginItem::Status::enabled && m_loginStatus != LoginItem::Status::requiresApproval) {
        m_loginChoice = LoginChoice::notNow;
        m_loginProblem = m_services.loginProblem();
    }
}

void WelcomeFlow::clearApprovalState() {
    // A plan still being built carries the old number and is discarded when it arrives.
    ++m_approvalGeneration;
    m_approvalPlan.reset();
    m_approvalWorking = false;
    m_approvalMessage.reset();
    m_approvalFailed = false;
}

// Leaves m_approvalWorking alone: a request still running clears it in its own callback.
void WelcomeFlow::dropReview() {
    ++m_approvalGeneration;
    m_approvalPlan.reset();
    Q_EMIT changed();
}

// Without a store nothing is curtained. The answer can change during a review, so it is asked
// before a plan is made, when it arrives and before it is applied.
bool WelcomeFlow::approvalsCurtained() const {
    return m_store && m_store->curtainPolicy().hides(CurtainPane::approvals);
}

bool WelcomeFlow::approvalsInstalled() const {
    return m_appliesChanges ? m_services.hookInstalled() : m_diagnosticInstalled;
}

void WelcomeFlow::setDiagnosticInstalled(bool value) {
    m_diagnosticInstalled = value;
    Q_EMIT changed();
}

void WelcomeFlow::reviewApprovals() {
    // m_approvalWorking allows one request at a time, so a second press while a plan is being
    // built or applied does nothing.
    if (!m_appliesChanges || m_approvalWorking || !m_tour || approvalsCurtained())
        return;
    const quint64 generation = ++m_approvalGeneration;
    m_approvalWorking = true;
    m_approvalMessage.reset();
    Q_EMIT changed();
    qint64 timeout = ClaudeHookSettings::defaultTimeout;
    const QVariant stored = m_defaults.value(QString::fromLatin1(kHookTimeoutKey));
    // Only a whole, finite number replaces the default: 600.0 gives 600, while 2.5, NaN or a
    // stored flag keeps it. The flag needs its own test because it might convert to a number.
    if (const std::optional<double> seconds = m_defaults.number(QString::fromLatin1(kHookTimeoutKey));
        seconds && stored.typeId() != QMetaType::Bool && std::isfinite(*seconds) && *seconds == std::floor(*seconds))
        timeout = qint64(*seconds);
    QPointer<WelcomeFlow> self(this);
    ApprovalHookPlan::make(
        ApprovalMachine::thisMac(), true, timeout, false, this,
        [self, generation](std::expected<ApprovalHookPlan, HookChangeError> plan) {
            if (!self)
                return;
            if (plan) {
                // The user may have moved to another card, closed the tour or dropped the review
                // while the plan was built. A plan that no longer fits is discarded without a
                // message.
                if (self->m_approvalGeneration == generation && self->m_tour &&
                    self->m_tour->step() == WelcomeTour::Step::approvals && !self->approvalsCurtained())
                    self->m_approvalPlan = std::move(*plan);
            } else {
                self->m_approvalFailed = true;
                self->m_approvalMessage = describe(plan.error());
            }
            self->m_approvalWorking = false;
            Q_EMIT self->changed();
        },
        m_services.launcher);
}

void WelcomeFlow::confirmApprovals() {
    // A blocked plan stays under review and is not applied.
    if (!m_approvalPlan || !m_appliesChanges || approvalsCurtained() ||
        m_approvalPlan->hookReview.installed.kind == HookReviewSnapshot::Installed::Kind::blocked)
        return;
    const ApprovalHookPlan plan = std::move(*m_approvalPlan);
    // The plan leaves the member before the work starts, so confirming again finds nothing and
    // cannot apply it twice.
    m_approvalPlan.reset();
    m_approvalWorking = true;
    Q_EMIT changed();
    QPointer<WelcomeFlow> self(this);
    plan.apply(
        this,
        [self, plan](std::expected<ApprovalApplyResult, HookChangeError> result) {
            if (!self)
                return;
            if (result) {
                // Recorded only once the hook has been applied, under the key of the machine the
                // plan was made for; the callback keeps its own copy of the plan for that.
                self->m_services.recordInstall(plan.machine.key);
                self->m_approvalFailed = false;
                self->m_approvalMessage =
                    welcomeText("Claude Code picks this up in new and resumed sessions.") + result->backupMessage();
            } else {
                self->m_approvalFailed = true;
                self->m_approvalMessage = describe(result.error());
            }
            self->m_approvalWorking = false;
            Q_EMIT self->changed();
        },
        m_services.launcher);
}

void WelcomeFlow::useSuggestedShortcut() {
    if (!m_appliesChanges || !m_store)
        return;
    const std::optional<ShortcutOutcome> outcome =
        m_services.recordOpenShortcut
            ? m_services.recordOpenShortcut(KeyCombo::openSuggestion())
            : std::optional(m_store->modules().shortcuts().record(KeyCombo::openSuggestion(),
                                                                  ShortcutAction::openQuillmoor));
    // A supplied service may return no outcome; the earlier message then stays.
    if (!outcome)
        return;
    m_shortcutMessage = outcome->message();
    Q_EMIT changed();
}

void WelcomeFlow::declineShortcut() {
    m_shortcutDeclined = true;
    Q_EMIT changed();
}

QString WelcomeFlow::stepTitle(WelcomeTour::Step step) {
    switch (step) {
    case WelcomeTour::Step::found:
        //: Title of the welcome's first card.
        return welcomeText("Welcome to Quillmoor");
    case WelcomeTour::Step::approvals:
        //: Title of the welcome's card about answering approvals from the panel.
        return welcomeText("Answer from the notch");
    case WelcomeTour::Step::always:
        //: Title of the welcome's last card.
        return welcomeText("Always here");
    }
    // Reached only by a value outside the enum, as each case returns.
    return {};
}

QString WelcomeFlow::announcement(WelcomeTour::Step step) {
    // The raw value counts from 0, so a raw value of 1 is announced as step 2.
    return QStringLiteral("Step ") + QString::number(toRaw(step) + 1) + QStringLiteral(" of ") +
           QString::number(WelcomeTour::count) + QStringLiteral(". ") + stepTitle(step);
}

void WelcomeFlow::setDiagnosticApproval(bool working, std::optional<QString> message, bool failed) {
    // Staged values are accepted only in a diagnostic tour, so they cannot overwrite the state of
    // a real one.
    if (m_appliesChanges)
        return;
    m_approvalWorking = working;
    m_approvalMessage = std::move(message);
    m_approvalFailed = failed;
    Q_EMIT changed();
}

void WelcomeFlow::setDiagnosticLogin(std::optional<LoginChoice> choice, LoginItem::Status status) {
    // The same guard as for the staged approval; the status is only displayed, and no login item
    // is registered or removed.
    if (m_appliesChanges)
        return;
    m_loginChoice = choice;
    m_loginStatus = status;
    Q_EMIT changed();
}

}  // namespace quillmoor

#include "moc_welcome_flow.cpp"
