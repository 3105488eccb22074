#pragma once

// The crown's notice row: glyph and title on the leading side, a black gap as wide as
// the camera housing, and the detail on the trailing side. One press-down control that
// opens the notice; every text it shows or speaks goes through the privacy curtain.

#include <optional>

#include <QtCore/QString>
#include <QtGui/QColor>

#include "app/ui/press_down_button.h"
#include "core/curtain/curtain.h"
#include "core/notices/quillmoor_event.h"

namespace quillmoor {

class InlineNotice : public PressDownButton {
    Q_OBJECT

public:
    struct Layout {
        double wing = 0;          // width of each side part
        double notchWidth = 0;    // width of the black middle gap
        double height = 0;        // height of the row
        double leadingInset = 0;  // 24 while the muted glyph is overlaid
        bool compact = false;     // glyph only, no title and no detail
        bool muted = false;       // overlay the microphone-muted glyph
    };

    explicit InlineNotice(QWidget* parent = nullptr);

    void setNotice(const QuillmoorEvent& event, std::optional<QString> threadTitle, const Curtain& curtain,
                   const Layout& layout);
    const std::optional<QuillmoorEvent>& event() const { return m_event; }

    // The curtained texts drawn on each side; empty detail in compact form.
    QString shownTitle() const;
    QString shownDetail() const;
    // The detail as drawn: cut in its middle to the trailing side's room.
    QString drawnDetail() const;
    // The glyph's kind: the agent's mark, the event's symbol or the bell.
    enum class Glyph : quint8 { agent, symbol, bell };
    Glyph glyph() const;
    QColor tone() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void pointerInside(bool inside);
    void focusedChanged(bool focused);

protected:
    void paintContent(QPainter& painter) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refreshTexts();

    std::optional<QuillmoorEvent> m_event;
    std::optional<QString> m_threadTitle;
    Curtain m_curtain;
    Layout m_layout;
};

}  // namespace quillmoor
