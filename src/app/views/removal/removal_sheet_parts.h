#pragma once

// What the two removal sheets share: the sheet that refuses to close while work runs and
// lays out one phase at a time, a phase's screen (a heading over a scrolling column, the
// buttons under it), the centred progress view, warning lines and a symbol beside a text.

#include <functional>

#include <QtWidgets/QWidget>

#include "app/ui/hook_sheet_parts.h"

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace quillmoor {

class QuillmoorButton;

// A HookSheet whose closing (Escape, the window's close) is refused while `busy` says
// so; Cancel, Escape and Done go through the owner's `onCancel`.
class RemovalSheetFrame : public HookSheet {
    Q_OBJECT

public:
    RemovalSheetFrame(CurtainWatch* curtain, int idealHeight, std::function<void()> onCancel, QWidget* parent);

    std::function<bool()> busy;
    void reject() override;

    // The button with `label` on the current phase's screen, unless it was hidden.
    QAbstractButton* button(const QString& label) const;

protected:
    // Lays the sheet out again with the current phase's view.
    void rebuild();
    virtual QWidget* phaseView() = 0;
    // The centred progress of a phase under way.
    QWidget* progress(const QString& text);
    void cancel() const;

private:
    std::function<void()> m_onCancel;
};

// One phase's screen: a heading over a scrolling column, then a row of buttons at the
// right under it.
class RemovalScreen {
public:
    enum class Press : quint8 {
        plain,
        destructive,  // never pressed by Return
        closing,      // the one Return presses
    };

    RemovalScreen(RemovalSheetFrame* sheet, const QString& title);

    QVBoxLayout* column() const { return m_column; }
    QWidget* inner() const;
    // Adds a button to the row under the column; the first ends the column.
    QuillmoorButton* addButton(const QString& label, Press press, std::function<void()> action);
    // The screen, once its buttons are in.
    QWidget* widget() const { return m_screen; }

private:
    void endColumn();

    RemovalSheetFrame* m_sheet;
    QWidget* m_screen;
    QVBoxLayout* m_layout;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QHBoxLayout* m_buttons = nullptr;
};

namespace RemovalViews {

// A spinner (its spoken label is the text) over the text, centred in the sheet.
QWidget* progress(const QString& text, QWidget* parent);
// The warning triangle and a wrapping caption, selectable when asked.
QWidget* warning(const QString& text, QWidget* parent, bool selectable);
// A symbol 18 wide and a column beside it.
QWidget* symbolRow(const QString& symbol, QWidget* column, QWidget* parent);

}  // namespace RemovalViews

}  // namespace quillmoor
