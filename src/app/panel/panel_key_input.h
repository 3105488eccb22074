#pragma once

// The notch panel's keyboard: which keys the open panel and the hover peek answer, in
// a fixed order of chances (welcome, peek, the approval cards' note and keys, palette,
// module switching, teleprompter, clipboard, day-plan card, then Escape's steps back),
// and the Space key of the Focus and Sounds modules when no view took it.
//
// Keys are read once from Qt into the stored form the rest of the app uses: Mac key
// codes and modifier flags (Ctrl is Command, Alt is Option, Super is Control). The
// application filter acts only while the panel window is active and no menu is open;
// keys no view took reach the panel window, where `handleUnhandledKey` gets them.

#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include "app/ui/panel_key.h"
#include "core/approvals/pending_approval.h"

class QKeyEvent;
class QWidget;

namespace quillmoor {

class ApprovalCenter;
class ModuleCenter;
class QuillmoorStore;

class PanelKeyInput : public QObject {
    Q_OBJECT

public:
    // What the rules need from the panel controller and the desktop.
    struct Hooks {
        // Gives up focus after a collapse.
        std::function<void()> finishCollapse;
        // The panel window; the filter acts only on its keys while it is active.
        std::function<QWidget*()> window;
        // A key reached the open panel (hover keyboard session, hover deadline).
        std::function<void()> keyboardActivity;
        // Whether the peek's request has been on screen for the guard interval.
        std::function<bool(const PendingApproval& request)> peekArmed;
        // The welcome's own keys while its tour shows.
        std::function<bool()> welcomeShowing;
        std::function<bool(const PanelKey& key)> welcomeKey;
        // High-priority screen-reader announcement.
        std::function<void(const QString& text)> announce;
        // Seconds since 1970, for the teleprompter.
        std::function<double()> now;
    };

    PanelKeyInput(QuillmoorStore& store, Hooks hooks, ApprovalCenter* center = nullptr, QObject* parent = nullptr);

    bool handleKey(const PanelKey& key);
    bool handleUnhandledKey(const PanelKey& key);
    bool handlePeekKey(const PanelKey& key);
    bool handleApprovalKey(const PanelKey& key);
    bool handlePrompterKey(const PanelKey& key);
    void holdClipboardSubmit();
    // Space on the Focus and Sounds modules.
    static bool performSpaceAction(ModuleCenter& modules, const PanelKey& key, double now);

    // The focus widget as the rules classify it.
    enum class Responder : quint8 { none, text, navigationTable };
    std::function<Responder()> responder;
    // Whether an input-method composition is in progress in the focus widget.
    bool composing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool active(const QWidget* window) const;

    QuillmoorStore& m_store;
    Hooks m_hooks;
    ApprovalCenter& m_center;
    QPointer<QWidget> m_preeditWidget;
    bool m_preedit = false;
};

}  // namespace quillmoor
