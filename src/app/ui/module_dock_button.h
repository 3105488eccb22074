#pragma once

// A tab of the panel's navigation bar: the module's symbol, optionally its title, a
// badge at the symbol's corner when the module wants attention and a capsule behind
// the open module. It acts when the pointer goes down. Without its title, a floating
// title shows above the tab while the pointer rests on it.

#include <optional>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QFont>

#include "app/ui/press_down_button.h"
#include "app/ui/spoken_control.h"
#include "core/modules/quillmoor_modules.h"

class QLabel;

namespace quillmoor {

// What a module's tab or row marks: a focus clock's progress (a small pie) or a module
// that needs the user.
struct ModuleDockBadge {
    enum class Kind : quint8 { focus, needsYou };

    Kind kind = Kind::needsYou;
    double fraction = 0;  // focus only: 0 to 1
    QString text;         // focus only: what is spoken

    static ModuleDockBadge needsYou() { return {}; }
    static ModuleDockBadge focus(double fraction, const QString& text) { return {Kind::focus, fraction, text}; }

    // "Needs you", or the focus badge's text.
    QString spokenValue() const;

    bool operator==(const ModuleDockBadge&) const = default;
};

namespace ModuleDockView {
// The dock's title font: 13 px semibold.
QFont titleFont();
}  // namespace ModuleDockView

// The module under the pointer, shared by every tab of one dock.
class ModuleDockHover : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModuleDockHover)

public:
    explicit ModuleDockHover(QObject* parent = nullptr) : QObject(parent) {}

    std::optional<QuillmoorModuleID> module() const { return m_module; }
    void enter(QuillmoorModuleID module);
    // Clears the hover only while it still names `module`, so a late exit from one tab
    // does not undo the entry into its neighbour.
    void leave(QuillmoorModuleID module);

Q_SIGNALS:
    void changed();

private:
    std::optional<QuillmoorModuleID> m_module;
};

class ModuleDockButton : public PressDownButton, public SpokenControl {
    Q_OBJECT

public:
    static constexpr double symbolSize = 15;
    static constexpr double spacing = 8;
    static constexpr double titlePadding = 14;
    static constexpr double minimumWidth = 34;
    static constexpr double tabHeight = 32;
    static constexpr double floatingTitleLift = 28;

    // `select` is triggered(); connect it to open the module.
    ModuleDockButton(QuillmoorModuleID module, bool selected, bool showsTitle, std::optional<ModuleDockBadge> badge,
                     ModuleDockHover* hovered, QWidget* parent = nullptr);
    ~ModuleDockButton() override;

    QuillmoorModuleID module() const { return m_module; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool showsTitle() const { return m_showsTitle; }
    void setShowsTitle(bool showsTitle);
    const std::optional<ModuleDockBadge>& badge() const { return m_badge; }
    void setBadge(std::optional<ModuleDockBadge> badge);

    // The symbol's square and the badge's rectangle inside the button.
    QRectF symbolRect() const;
    std::optional<QRectF> badgeRect() const;
    QColor foreground() const;
    // The capsule's fill; transparent when not selected.
    QColor background() const;
    // The floating title while it shows, else none.
    QLabel* floatingTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QAccessible::Role spokenRole() const override { return QAccessible::Button; }
    QString spokenValue() const override { return m_badge ? m_badge->spokenValue() : QString(); }
    void addSpokenState(QAccessible::State& state) const override;

protected:
    void paintContent(QPainter& painter) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshFloatingTitle();
    bool highContrast() const;

    QuillmoorModuleID m_module;
    bool m_selected;
    bool m_showsTitle;
    std::optional<ModuleDockBadge> m_badge;
    QPointer<ModuleDockHover> m_hovered;
    QPointer<QLabel> m_floatingTitle;
};

}  // namespace quillmoor
