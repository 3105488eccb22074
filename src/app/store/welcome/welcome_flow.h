#pragma once

// The first-run welcome's controller: whether to show it at launch, which of the three
// cards shows, the keys it takes while it shows, and the three things its cards offer
// (open at login, the Claude Code approval hook on this computer, the open shortcut).
// Existing users are settled silently at launch; "welcomeCompleted" is written when the
// welcome ends. A fixture flow (`setDiagnostic`) changes nothing outside itself.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/hooks/approval_hook_plan.h"
#include "app/controllers/lifecycle/login_item.h"
#include "core/foundation/timer_source.h"
#include "core/shortcuts/shortcut_registry.h"
#include "core/welcome/welcome_tour.h"

namespace quillmoor {

class Preferences;
class QuillmoorStore;
struct PanelKey;

class WelcomeFlow : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WelcomeFlow)

public:
    static constexpr char kCompletedKey[] = "welcomeCompleted";
    static constexpr char kHookTimeoutKey[] = "approvalHookTimeout";
    // A fresh install sees the welcome this long after launch.
    static constexpr double kPresentDelay = 0.8;

    enum class LoginChoice : quint8 { openAtLogin, notNow };

    // What the flow reaches outside itself; each has the app's own default.
    struct Services {
        std::function<LoginItem::Status()> loginStatus;
        std::function<void(bool open)> applyLoginChoice;
        // Why the last login change did not happen (the login item's last error).
        std::function<std::optional<QString>()> loginProblem;
        // Whether the approval hook is installed on this computer.
        std::function<bool()> hookInstalled;
        std::function<void(const QString& machine)> recordInstall;
        // Runs the approvals helper (tests point it at their own interpreter or script).
        ApprovalHelper::Launcher launcher;
        // Records the suggested open shortcut; the store's shortcut center when not set.
        std::function<std::optional<ShortcutOutcome>(const KeyCombo& combo)> recordOpenShortcut;
        // The launch delay's clock; Qt timers when none is given.
        TimerSource* timers = nullptr;
    };

    static WelcomeFlow& shared();
    explicit WelcomeFlow(Preferences& defaults, QObject* parent = nullptr);
    WelcomeFlow(Preferences& defaults, Services services, QObject* parent = nullptr);
    ~WelcomeFlow() override;

    // Marks an existing user's welcome as completed without showing anything (its
    // preference keys, or activity.json in `supportDirectory`).
    static void settleForExistingUser(Preferences& defaults, const QString& supportDirectory);
    // Whether the shared flow's welcome is on screen.
    static bool tourShowing();
    // Puts the shared flow on its first card or closes it, touching nothing else.
    static void setTourShowing(bool showing);

    // Presents the welcome `kPresentDelay` later unless it was completed.
    void presentIfNeeded(QuillmoorStore& store);
    // Shows the welcome from its first card, pinned and opened.
    void present(QuillmoorStore& store);
    // A fixture flow on `step`: changes nothing outside the flow but the store's pin.
    void setDiagnostic(WelcomeTour::Step step, QuillmoorStore& store, std::optional<ApprovalHookPlan> plan);
    void next();
    void back();
    void finish();
    // One key-down while the welcome shows; true when consumed.
    bool handleKey(const PanelKey& key);
    void chooseLogin(bool open);
    void reviewApprovals();
    void confirmApprovals();
    // Cancels an open review: the plan goes and a running review's result is dropped.
    void dropReview();
    // The always card's "Use": records the suggested open shortcut.
    void useSuggestedShortcut();
    void declineShortcut();

    const std::optional<WelcomeTour>& tour() const { return m_tour; }
    const std::optional<LoginChoice>& loginChoice() const { return m_loginChoice; }
    LoginItem::Status loginStatus() const { return m_loginStatus; }
    // Set when opening at login was chosen but did not happen; the choice is then notNow.
    const std::optional<QString>& loginProblem() const { return m_loginProblem; }
    const std::optional<ApprovalHookPlan>& approvalPlan() const { return m_approvalPlan; }
    bool approvalWorking() const { return m_approvalWorking; }
    const std::optional<QString>& approvalMessage() const { return m_approvalMessage; }
    bool approvalFailed() const { return m_approvalFailed; }
    bool shortcutDeclined() const { return m_shortcutDeclined; }
    const std::optional<QString>& shortcutMessage() const { return m_shortcutMessage; }
    bool diagnosticInstalled() const { return m_diagnosticInstalled; }
    void setDiagnosticInstalled(bool value);
    quint64 approvalGeneration() const { return m_approvalGeneration; }
    bool appliesChanges() const { return m_appliesChanges; }
    QuillmoorStore* store() const;
    bool approvalsInstalled() const;
    bool launchPresentationPending() const { return m_delayed != nullptr; }

    // The step's spoken title: "Welcome to Quillmoor", "Answer from the notch", "Always here".
    static QString stepTitle(WelcomeTour::Step step);
    // "Step 2 of 3. Answer from the notch"
    static QString announcement(WelcomeTour::Step step);

    // Fixture setters, inert in normal use: the approvals card's progress and result, and
    // the always card's login answer, on a flow put in place by `setDiagnostic`.
    void setDiagnosticApproval(bool working, std::optional<QString> message, bool failed);
    void setDiagnosticLogin(std::optional<LoginChoice> choice, LoginItem::Status status);

Q_SIGNALS:
    void changed();

private:
    void clearApprovalState();
    void applyLoginItem(bool open);
    bool approvalsCurtained() const;
    void setTour(std::optional<WelcomeTour> tour);

    Preferences& m_defaults;
    Services m_services;
    std::unique_ptr<TimerSource> m_ownTimers;
    std::unique_ptr<TimerSource::Pending> m_delayed;
    std::optional<WelcomeTour> m_tour;
    std::optional<LoginChoice> m_loginChoice;
    LoginItem::Status m_loginStatus = LoginItem::Status::notRegistered;
    std::optional<QString> m_loginProblem;
    std::optional<ApprovalHookPlan> m_approvalPlan;
    bool m_approvalWorking = false;
    std::optional<QString> m_approvalMessage;
    bool m_approvalFailed = false;
    bool m_shortcutDeclined = false;
    std::optional<QString> m_shortcutMessage;
    bool m_diagnosticInstalled = false;
    quint64 m_approvalGeneration = 0;
    bool m_appliesChanges = true;
    QPointer<QuillmoorStore> m_store;
};

}  // namespace quillmoor
