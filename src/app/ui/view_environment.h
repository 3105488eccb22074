#pragma once

// What the panel root hands down to the views it builds: the accessibility preview of a
// self-check render, the privacy curtain, the per-pane reveal action, and the desktop's
// own accessibility flags. Views outside a panel root read the fallback context, where
// nothing is hidden and the reveal does nothing.

#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtDBus/QDBusVariant>

#include "app/ui/quillmoor_theme.h"
#include "app/ui/reveal_curtain_pane.h"
#include "core/curtain/curtain.h"

class QDBusPendingCallWatcher;
class QWidget;

namespace quillmoor {

// The desktop's accessibility settings as far as Linux publishes them.
struct SystemAccessibilityFlags {
    bool highContrast = false;
    bool reduceMotion = false;
    bool reduceTransparency = false;  // no desktop publishes it; always false

    bool operator==(const SystemAccessibilityFlags&) const = default;
};

// Forces the look of the approval views for self-check renders; the running app never
// sets it. Absent means the approval center's live state.
struct ApprovalVisualState {
    bool busy = false;                      // the answer is being sent
    std::optional<QString> error;           // shown in place of the center's last error
    std::optional<QString> hint;            // the key hint under the card
    bool asksToShowDetails = false;         // the reveal question is open

    bool operator==(const ApprovalVisualState&) const = default;
};

struct ViewEnvironment {
    std::optional<QuillmoorAccessibilityPreview> preview;
    Curtain curtain;
    RevealCurtainPane revealCurtainPane;
    SystemAccessibilityFlags system;
    std::optional<ApprovalVisualState> approvalVisualState;

    // A preview can only add a setting, never switch a system setting off.
    bool highContrast() const { return system.highContrast || (preview && preview->increasedContrast); }
    bool reduceMotion() const { return system.reduceMotion || (preview && preview->reduceMotion); }
    bool reduceTransparency() const {
        return system.reduceTransparency || (preview && preview->reduceTransparency);
    }
    // The motion policy for these flags and the machine's power state.
    MotionPolicy motion() const;
};

// Follows the desktop portal's Settings: "org.freedesktop.appearance" "contrast" 1 is
// high contrast, GNOME's "enable-animations" false is reduced motion. Without a portal
// every flag stays false. Reads are asynchronous; nothing waits on the bus.
class SystemAccessibility : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemAccessibility)

public:
    static SystemAccessibility& shared();

    const SystemAccessibilityFlags& flags() const { return m_flags; }
    // The flag a portal value gives; none for a namespace or key we do not follow, or a
    // value of the wrong type.
    static std::optional<std::pair<bool SystemAccessibilityFlags::*, bool>> interpret(
        const QString& nameSpace, const QString& key, const QVariant& value);
    // For tests and self-checks.
    void setFlags(const SystemAccessibilityFlags& flags);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    SystemAccessibility();
    void read(const QString& nameSpace, const QString& key);
    void apply(const QString& nameSpace, const QString& key, const QVariant& value);

    SystemAccessibilityFlags m_flags;
};

// Carries one environment to a tree of views; views connect to changed() and redraw.
class ViewContext : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewContext)

public:
    explicit ViewContext(QObject* parent = nullptr);

    // The context of views that no panel root set up: nothing hidden, no reveal.
    static ViewContext& fallback();
    // The context `widget` or its nearest ancestor was given, else the fallback.
    static ViewContext& of(const QWidget* widget);
    // Hands `context` to `widget` and everything inside it.
    static void attach(QWidget* widget, ViewContext* context);

    // The environment with the desktop's flags filled in as they are now.
    ViewEnvironment environment() const;
    void setPreview(std::optional<QuillmoorAccessibilityPreview> preview);
    void setCurtain(const Curtain& curtain);
    void setRevealCurtainPane(RevealCurtainPane reveal);
    void setApprovalVisualState(std::optional<ApprovalVisualState> state);
    // Takes over everything but the desktop's flags, which are always read live.
    void setEnvironment(const ViewEnvironment& environment);

Q_SIGNALS:
    void changed();
    // The curtain changed; `hiding` is true when it now hides something, so views swap
    // at once, and false when it lifted, so they ease back over 0.15 s.
    void curtainChanged(bool hiding);

private:
    ViewEnvironment m_environment;
};

}  // namespace quillmoor

namespace quillmoor {

// Keeps `widget` redrawn when the context it sits in changes: it follows the context of
// its nearest ancestor each time it is shown or moved to another parent.
// `refresh` runs instead of a repaint when given, also when the widget moves to another
// context.
void watchViewContext(QWidget* widget, std::function<void()> refresh = {});

}  // namespace quillmoor
