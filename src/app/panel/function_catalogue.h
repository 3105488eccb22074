#pragma once

// Every module of the panel, turned on or not, as a grid of buttons under "All
// functions". Choosing a cell selects that module; a module that is turned off is
// marked "Off" and leads to its introduction card.

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include "app/ui/quillmoor_buttons.h"
#include "core/modules/quillmoor_modules.h"

namespace quillmoor {

class PaneHeader;
class QuillmoorStore;

// One cell: the module's title on at most two lines and, when the module is off, "Off"
// at the trailing edge; at least 28 high, filling its column.
class FunctionCatalogueCell : public ChromeButtonBase {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 28;
    static constexpr int titleLines = 2;

    FunctionCatalogueCell(QuillmoorModuleID module, bool enabled, QWidget* parent = nullptr);

    QuillmoorModuleID module() const { return m_module; }
    bool isOff() const { return m_off; }
    // The title as drawn: wrapped to the space beside "Off", cut after the second line.
    QStringList titleLinesFor(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double titleWidth(double width) const;

    QuillmoorModuleID m_module;
    bool m_off;
    QuillmoorButtonChrome m_chrome;
};

class FunctionCatalogue : public QWidget {
    Q_OBJECT

public:
    static constexpr int columns = 3;
    static constexpr int spacing = 12;
    static constexpr int rowSpacing = 8;

    explicit FunctionCatalogue(QuillmoorStore& store, QWidget* parent = nullptr);

    PaneHeader* header() const { return m_header; }
    const QList<FunctionCatalogueCell*>& cells() const { return m_cells; }

private:
    QuillmoorStore& m_store;
    PaneHeader* m_header;
    QList<FunctionCatalogueCell*> m_cells;
};

}  // namespace quillmoor
