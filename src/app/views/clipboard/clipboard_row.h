#pragma once

// One copied item in the Clipboard pane: its kind's symbol (a colour's swatch), the
// first line of the text, where and when it was copied and how many lines, and on hover
// the item's quick action, pin and remove. A click uses the item. Under the privacy
// curtain the text gives way to a bar and the tooltip to nothing.

#include <functional>
#include <optional>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"
#include "core/clipboard/clipboard_item.h"

class QHBoxLayout;

namespace quillmoor {

class QuillmoorButton;

// The whole row's click target: leading symbol, title line and detail line.
class ClipboardRowButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ClipboardRowButton(QWidget* parent = nullptr);

    void setContent(const ClipboardItem& item, const QString& detail, bool curtained);
    // The height the button asks for with the item, as sizeHint() gives it.
    static int heightFor(const ClipboardItem* item);
    bool curtained() const { return m_curtained; }
    const QString& detail() const { return m_detail; }
    // The symbol drawn at the leading edge; empty while a swatch is drawn.
    QString leadingSymbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ClipboardItem> m_item;
    QString m_detail;
    bool m_curtained = false;
};

class ClipboardRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int tooltipLength = 600;

    struct SmartAction {
        enum class Kind : quint8 { openLink, writeEmail, copyColor };
        Kind kind;
        QString title;
        QString symbol;
        QString target;  // the URL to open or the text to copy

        bool operator==(const SmartAction&) const = default;
    };

    ClipboardRow(const ClipboardItem& item, const QString& useTitle, std::function<void()> use,
                 std::function<void()> pin, std::function<void()> remove, double now, QWidget* parent = nullptr);

    // The height the row takes in a list, known before the row is built.
    static int heightFor(const ClipboardItem& item);
    // "Firefox · 5 minutes ago · 3 lines".
    static QString detail(const ClipboardItem& item, double now);
    static std::optional<SmartAction> smartAction(const ClipboardItem& item);
    // The symbol for the item's kind; "paintpalette" for a colour without a swatch.
    static QString kindSymbol(const ClipboardItem& item);
    // Runs a smart action: opens the link or message, or copies the colour text (as an
    // ordinary copy, which the history then records).
    static void perform(const SmartAction& action);

    const ClipboardItem& item() const { return m_item; }
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    ClipboardRowButton* mainButton() const { return m_main; }
    // The trailing buttons shown now, in order (smart action, pin, remove).
    QList<QuillmoorButton*> visibleActions() const;
    int trailingWidth() const;
    // The context menu's entries, in order; separators are empty.
    QStringList menuTitles() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();

    ClipboardItem m_item;
    QString m_useTitle;
    double m_now;
    std::function<void()> m_use;
    std::function<void()> m_pin;
    std::function<void()> m_remove;
    std::optional<SmartAction> m_smart;
    bool m_hovered = false;
    ClipboardRowButton* m_main;
    QWidget* m_trailing;
    QuillmoorButton* m_smartButton = nullptr;
    QuillmoorButton* m_pinButton;
    QuillmoorButton* m_removeButton;
    PaneCurtain m_curtain{this, CurtainPane::clipboard};
};

}  // namespace quillmoor
