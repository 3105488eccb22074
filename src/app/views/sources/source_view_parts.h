#pragma once

// Small helpers the source and inbox state views share: a themed text label and a
// symbol set before a text, as a label with an icon reads.

#include <functional>
#include <optional>

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "app/ui/quillmoor_theme.h"

class QLabel;

namespace quillmoor {

class QuillmoorStore;

// What a source that keeps failing shows, by name, wherever its machine is named: "Desk
// isn’t answering. " and the problem. None while the SSH machine is not failing.
std::optional<QString> failingSourceText(const QuillmoorStore& store);

// A plain-text label in `font` and `color`; `wraps` lets it grow in height instead of
// cutting its text.
QLabel* themedLabel(const QString& text, QuillmoorTheme::Font font, const QColor& color, bool wraps,
                    QWidget* parent = nullptr);

// A symbol as high as its text's font, hidden from screen readers.
class SymbolGlyph : public QWidget {
    Q_OBJECT

public:
    SymbolGlyph(const QString& symbol, double pixelSize, const QColor& color, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_pixelSize;
    QColor m_color;
};

// `symbol` before `text`, 4 apart (as wide as the text allows); the symbol sits on the
// text's first line.
class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    SymbolLabel(const QString& symbol, QLabel* text, QWidget* parent = nullptr);

    QLabel* text() const { return m_text; }
    SymbolGlyph* glyph() const { return m_glyph; }

private:
    SymbolGlyph* m_glyph;
    QLabel* m_text;
};

}  // namespace quillmoor
