#pragma once

// The inbox body when it has no lists to show: the quiet state while readings arrive
// and nothing needs the user, and the offline state while no live readings arrive. The
// offline state names the silent source, says why, and offers to reconnect or to open
// the connection settings. Neither keeps state of its own, ticks or animates.

#include <optional>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QLabel;

namespace quillmoor {

class QuillmoorButton;
class QuillmoorStore;

struct QuietStateInput {
    bool demoMode = false;
    // The display name of the session source; empty when none is set.
    QString sourceName;

    static QuietStateInput read(const QuillmoorStore& store);
    bool operator==(const QuietStateInput&) const = default;
};

struct OfflineStateInput {
    QString sourceName;
    std::optional<QString> lastError;

    static OfflineStateInput read(const QuillmoorStore& store);
    bool operator==(const OfflineStateInput&) const = default;
};

class QuietState : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 12;
    static constexpr double glyphSize = 22;
    static constexpr int messageWidth = 360;

    explicit QuietState(QWidget* parent = nullptr);
    // Follows `store`, which must outlive the view.
    explicit QuietState(QuillmoorStore& store, QWidget* parent = nullptr);

    void setInput(const QuietStateInput& input);
    // "Sample sessions" in demo mode, else "Watching " and the source's name.
    static QString sourceLine(const QuietStateInput& input);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* sourceLabel() const { return m_source; }

private:
    QLabel* m_title;
    QLabel* m_message;
    QLabel* m_source;
};

class OfflineState : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 8;

    explicit OfflineState(QWidget* parent = nullptr);
    // Follows `store`; Reconnect restarts it and Connection settings calls its settings
    // action when it has one. The store must outlive the view.
    explicit OfflineState(QuillmoorStore& store, QWidget* parent = nullptr);

    void setInput(const OfflineStateInput& input);
    // "Readings unavailable", or the source's name followed by " isn’t answering".
    static QString title(const OfflineStateInput& input);
    // The sources' last error, else the advice to choose a machine.
    static QString reason(const OfflineStateInput& input);

    QLabel* titleLabel() const { return m_title; }
    QLabel* reasonLabel() const { return m_reason; }
    QuillmoorButton* reconnectButton() const { return m_reconnect; }
    QuillmoorButton* settingsButton() const { return m_settings; }

Q_SIGNALS:
    void reconnectRequested();
    void settingsRequested();

private:
    QLabel* m_title;
    QLabel* m_reason;
    QuillmoorButton* m_reconnect;
    QuillmoorButton* m_settings;
};

}  // namespace quillmoor
