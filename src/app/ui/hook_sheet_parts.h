#pragma once

// What the hook sheets and settings groups share: texts in the theme's roles, titled
// sections, a read-only script box, the curtain they follow, and the sheet frame
// (window-modal, Escape cancels, Return runs the default action).

#include <functional>
#include <optional>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "app/ui/quillmoor_theme.h"
#include "core/curtain/curtain.h"

class QStackedLayout;
class QVBoxLayout;

namespace quillmoor {

class QuillmoorButton;

class ViewContext;

namespace HookViews {

QString text(const char* english);

// A label in a theme font and colour; wrapping labels never cut their text.
QLabel* label(const QString& value, QuillmoorTheme::Font font, const QColor& color, QWidget* parent,
              bool wrap = true, bool selectable = false);
// A title in the title font that screen readers announce as a heading.
QLabel* heading(const QString& value, QWidget* parent);
// A caption note: caption font, secondary colour, wrapping, 3 points between lines.
QLabel* note(const QString& value, QWidget* parent);
// A code line: code font, selectable, wrapping.
QLabel* codeLine(const QString& value, QWidget* parent);
// A column (leading, 6 apart) of a section-label title above `content`.
QWidget* section(const QString& title, QWidget* content, QWidget* parent);
void setColor(QWidget* widget, const QColor& color);

// Every text a view shows, in tree order: labels, buttons and script boxes.
QStringList shownTexts(const QWidget* root);
// Empties `layout`; its widgets leave at once and are deleted on a later turn, so a
// click inside one of them may rebuild it.
void clearLayout(QLayout* layout);
// The result line of a settings group in `slot`: none, the curtain bar while approvals
// are hidden, else `message` in the danger (failed) or accent colour.
void showResult(QWidget* slot, QLayout* layout, const std::optional<QString>& message, bool failed, bool hidden,
                const QString& objectName);

// The sentence of a wait in whole minutes, "2 min".
QString minutes(qint64 seconds);

}  // namespace HookViews

// A read-only script box: code font, no wrapping, both scroll bars shown, fixed height,
// on the canvas colour with 6-point corners.
class ScriptBox : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int boxHeight = 160;
    ScriptBox(const QString& script, QWidget* parent = nullptr);
};

// A small indeterminate progress indicator: a turning arc, 16 points square, that turns
// only while visible.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class QTimer* m_timer;
    int m_angle = 0;
};

// Whether the privacy curtain hides the approvals pane: from the store in the settings
// window (curtainWatchOfStore), from a view context in the panel, or set directly by
// self-checks and tests.
class CurtainWatch : public QObject {
    Q_OBJECT

public:
    // Reads the curtain through `read`, again on each recheck(); without it nothing is hidden.
    static CurtainWatch* reading(std::function<Curtain()> read, QObject* parent);
    // Follows the view context `widget` sits in.
    static CurtainWatch* ofView(QWidget* widget);

    Curtain curtain() const;
    bool hidesApprovals() const { return curtain().hides(CurtainPane::approvals); }
    // Replaces the source from now on.
    void setCurtain(const Curtain& curtain);
    // Reads the curtain again and tells of any change.
    void recheck();

Q_SIGNALS:
    // Any change; `startedHiding` is true when the approvals pane became hidden.
    void changed(bool startedHiding);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CurtainWatch(QObject* parent);
    // Follows the view context `m_view` sits in now.
    void followContext();

    QPointer<QWidget> m_view;
    QMetaObject::Connection m_contextConnection;

    std::function<Curtain()> m_read;
    std::optional<Curtain> m_override;
    bool m_hiding = false;
};

// A window-modal sheet on the surface colour, dark, padded 20. While the curtain hides
// approvals it shows only the curtain notice. Escape and closing run the cancel action,
// Return the default action (when it is enabled).
class HookSheet : public QDialog {
    Q_OBJECT

public:
    HookSheet(CurtainWatch* curtain, QSize minimum, QSize ideal, QWidget* parent);

    // Where the sheet's own content goes.
    QWidget* content() const { return m_content; }
    QVBoxLayout* contentLayout() const;
    void setCancelAction(std::function<void()> action) { m_cancel = std::move(action); }
    // Return presses `button` while it is enabled.
    void setDefaultButton(QAbstractButton* button) { m_default = button; }
    // The sheet's closing row in `row`, trailing: Cancel (rejects) and the prominent
    // confirm button, which is the default and runs `onConfirm`. Object names are
    // "<prefix>.cancel" and "<prefix>.confirm"; `cancel` receives Cancel when given.
    QuillmoorButton* addButtons(QBoxLayout* row, QWidget* parent, const QString& prefix, const QString& confirmTitle,
                                std::function<void()> onConfirm, QuillmoorButton** cancel = nullptr);
    bool showsCurtainNotice() const;

    // Shows the sheet window-modally (non-blocking).
    void present();
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow();

    CurtainWatch* m_curtain;
    ViewContext* m_context;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_notice = nullptr;
    std::function<void()> m_cancel;
    QPointer<QAbstractButton> m_default;
};

namespace HookViews {

// Closes the sheet in `slot`, if any, without its cancel action: the owner closes it
// because it already knows the outcome.
template <class Sheet>
void dismissSheet(QPointer<Sheet>& slot) {
    if (Sheet* sheet = slot) {
        slot = nullptr;
        sheet->setCancelAction({});
        sheet->accept();
    }
}

}  // namespace HookViews

}  // namespace quillmoor
