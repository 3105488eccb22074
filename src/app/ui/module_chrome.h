#pragma once

// What module panes are made of below their header: section captions, list rows with
// a round symbol badge, the scroll container whose lower edge fades, and the empty
// state. Texts given to these views are shown as given; translating is the caller's.

#include <optional>
#include <functional>

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include "core/curtain/curtain.h"

class QLabel;

namespace quillmoor {

class CurtainBar;
class QuillmoorButton;

// A caption with an optional count and a trailing accessory; read as one heading,
// "Title, 3", with the accessory's controls still reachable inside it.
class ModuleSectionLabel : public QWidget {
    Q_OBJECT

public:
    ModuleSectionLabel(const QString& title, std::optional<qint64> count = std::nullopt, QWidget* accessory = nullptr,
                       QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    std::optional<qint64> count() const { return m_count; }
    // The caption and the count in plain decimal digits.
    static QString spokenLabel(const QString& title, std::optional<qint64> count);
    // The count as shown: a localized integer.
    QString countText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    std::optional<qint64> m_count;
    QWidget* m_accessory;
};

// One list row: badge, title (or the curtain's bar), optional detail and a trailing
// view. The detail stays visible under the curtain, so callers must pass one that is
// safe to show while the screen may be seen by others.
class ModuleRow : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString symbol;
        QString title;
        std::optional<QString> curtainSafeDetail;
        bool selected = false;
        QColor tint;
        std::optional<CurtainPane> curtainPane;
    };

    explicit ModuleRow(const Content& content, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    // Whether the curtain hides the title now.
    bool titleCurtained() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    CurtainBar* curtainBar() const { return m_bar; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh(bool curtainLifted = false);

    Content m_content;
    QMetaObject::Connection m_contextConnection;
    QLabel* m_title;
    QLabel* m_detail = nullptr;
    CurtainBar* m_bar;
};

// A pane's vertical scroll: no scroll bars, content padded 8 at the sides and 12 below,
// reaching 8 beyond the pane's edges, with the last 12 px of the visible area fading.
class ModuleScroll : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int fade = 12;
    // The fade's height while rows continue below the fold, with its cue.
    static constexpr int moreFade = 36;
    static constexpr int sidePadding = 8;

    explicit ModuleScroll(QWidget* content, QWidget* parent = nullptr);

    // The content's whole height, measured afresh: the panel fits to it up to its cap
    // and the scroll takes what is left over.
    QSize sizeHint() const override;

    // Rows continue below what is shown: the fade carries a chevron that says so.
    bool showsMoreBelow() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFade();

    // The last `fade` points darken into the panel's black. Painted over the content
    // rather than as an opacity mask: a graphics effect here would nest with the effects
    // of the rows inside (dimmed rows, a curtain easing out), and Qt cannot draw nested
    // effects (a warning each frame and a blank frame at times).
    QWidget* m_fade = nullptr;
};

// A symbol, a message (at most 340 wide, never cut) and, when both a title and an action
// are given, a prominent action button, a third of the free height from the top.
class ModuleEmptyState : public QWidget {
    Q_OBJECT

public:
    static constexpr int messageWidth = 340;

    ModuleEmptyState(const QString& symbol, const QString& message, std::optional<QString> actionTitle = std::nullopt,
                     std::function<void()> action = {}, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_message; }
    QuillmoorButton* actionButton() const { return m_action; }

private:
    QLabel* m_message;
    QuillmoorButton* m_action = nullptr;
};

}  // namespace quillmoor
