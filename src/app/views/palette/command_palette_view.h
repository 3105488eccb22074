#pragma once

// The command palette in the open panel: a search field with its keys, the grouped
// result list, an empty state and a footer of key hints. It fills the detail area while
// the store's `paletteVisible` is set; what it finds and opens is PaletteSearch's.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include "app/store/palette/palette_search.h"
#include "app/ui/quillmoor_buttons.h"

class QVBoxLayout;

namespace quillmoor {

class ModuleScroll;
class QuillmoorStore;
class QuillmoorTextButton;

// One result row: its icon, a title and a detail line (or the curtain's bars) and the
// Return glyph; the selected row is washed and framed. Read as one element.
class PaletteResultRow : public ChromeButtonBase {
    Q_OBJECT

public:
    static constexpr int minimumRowHeight = 36;
    static constexpr double verticalInset = 8;
    static constexpr double cornerRadius = 10;

    // What a row draws: texts already passed through the curtain.
    struct Look {
        enum class Mark : quint8 { symbol, agent };
        Mark mark = Mark::symbol;
        QString symbol;
        Agent agent = Agent::codex;
        QColor markColor;
        CurtainedText title = CurtainedText::omitted();
        CurtainedText detail = CurtainedText::omitted();
        QColor detailColor;

        bool operator==(const Look&) const = default;
    };

    PaletteResultRow(const PaletteItem& item, const Curtain& curtain, QWidget* parent = nullptr);

    const PaletteItem& item() const { return m_item; }
    const Look& look() const { return m_look; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setHighContrast(bool on);

    // The look of an item's row under a curtain.
    static Look lookFor(const PaletteItem& item, const Curtain& curtain);
    // What a screen reader reads for the row: its lines joined, hidden values as "Hidden".
    QString spokenText() const;
    // Draws a row into `bounds`.
    static void paintRow(QPainter& painter, const QRectF& bounds, const Look& look, bool selected, bool highContrast,
                         double hover);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteItem m_item;
    Look m_look;
    bool m_selected = false;
    bool m_highContrast = false;
};

// The search field: Up and Down move the selection instead of the cursor.
class PaletteSearchField : public QLineEdit {
    Q_OBJECT

public:
    explicit PaletteSearchField(QWidget* parent = nullptr);

Q_SIGNALS:
    void moveRequested(int offset);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CommandPaletteView : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 12;
    static constexpr int headerHeight = 44;

    explicit CommandPaletteView(QuillmoorStore& store, QWidget* parent = nullptr);

    PaletteSearchField* searchField() const { return m_field; }
    QuillmoorTextButton* closeButton() const { return m_close; }
    const QList<PaletteItem>& results() const { return m_results; }
    const std::optional<QString>& selectedID() const { return m_selected; }
    // The rows and section labels as laid out now, top to bottom.
    const QList<PaletteResultRow*>& rows() const { return m_rows; }
    QStringList sectionTitles() const;
    bool showsEmptyState() const;
    ModuleScroll* scroll() const { return m_scroll; }

    // Up is -1, Down +1; stops at both ends.
    void moveSelection(int offset);
    // Return: the selected result, else the first; nothing without results.
    void openSelection();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void evaluate();
    void rebuildRows();
    void applySelection();
    void scrollToSelection();
    void select(std::optional<QString> id);
    Curtain curtain() const;
    bool highContrast() const;

    QuillmoorStore& m_store;
    PaletteSearchField* m_field;
    QuillmoorTextButton* m_close;
    ModuleScroll* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_empty;
    QList<PaletteResultRow*> m_rows;
    QList<QWidget*> m_sections;
    QList<PaletteItem> m_results;
    Curtain m_builtCurtain;
    bool m_builtHighContrast = false;
    std::optional<QString> m_selected;
    // The trimmed query the selection was last reset for; none before the first showing.
    std::optional<QString> m_selectionQuery;
    bool m_evaluating = false;
};

}  // namespace quillmoor
