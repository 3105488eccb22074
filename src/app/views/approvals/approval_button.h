#pragma once

// The one button look of every approval control. A role only says how the button looks;
// what it does is always the caller's.

#include <QtCore/QRectF>

#include "app/ui/button_chrome.h"
#include "app/ui/quillmoor_buttons.h"

class QPainter;

namespace quillmoor {

enum class ApprovalButtonRole : quint8 { allow, flagged, deny, quiet, safe };

namespace ApprovalButtonStyle {

constexpr double cornerRadius = 10;

// Single line: an action, prominent for allow and safe, 24 high when compact.
// Multiline: a row, never prominent.
QuillmoorButtonChrome chrome(ApprovalButtonRole role, bool compact, bool multiline);
// The fill behind the chrome: flagged danger 12 % (32 % in high contrast) single line;
// multiline allow text 12 %, other multiline roles elevated; else clear.
QColor fill(ApprovalButtonRole role, bool multiline, bool highContrast);
// A 1 px danger border at 70 % inside, for a single-line flagged button only.
bool hasBorder(ApprovalButtonRole role, bool multiline);
// The squircle background and border, under the chrome.
void paintBackground(QPainter& painter, const QRectF& bounds, ApprovalButtonRole role, bool multiline,
                     bool highContrast);

}  // namespace ApprovalButtonStyle

class ApprovalButton : public QuillmoorButton {
    Q_OBJECT

public:
    ApprovalButton(const QString& text, ApprovalButtonRole role, bool compact = false, bool multiline = false,
                   QWidget* parent = nullptr);

    // A multiline row around `content`, which takes the chrome's text colour and never
    // takes clicks.
    ApprovalButton(QWidget* content, ApprovalButtonRole role, QWidget* parent = nullptr);

    ApprovalButtonRole role() const { return m_role; }
    bool isMultiline() const { return m_multiline; }
    QWidget* content() const { return m_content; }
    // A key glyph beside the title in the caption font at `opacity`; screen readers get
    // the key from the hint instead.
    void setGlyph(const QString& glyph, double opacity);
    const QString& glyph() const { return m_glyph; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setContent(QWidget* content);

    ApprovalButtonRole m_role;
    bool m_multiline;
    QWidget* m_content = nullptr;
    QString m_glyph;
    double m_glyphOpacity = 1;
};

}  // namespace quillmoor
