#include "app/ui/module_source_list.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString listText(const char* text) { return QCoreApplication::translate("Quillmoor", text); }

QString needsYouText() {
    //: Badge of a module that holds something needing the user.
    return QCoreApplication::translate("Quillmoor", "Needs you");
}

QString moduleListOffText() {
    //: A module that is switched off, in the list of modules.
    return QCoreApplication::translate("Quillmoor", "Off");
}

// The row buttons draw everything; the list itself draws no text and no highlight.
class BlankDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
};

QFont rowFont() {
    QFont font(T::family());
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

}  // namespace

void ModuleListModel::reset(const QList<QuillmoorModuleID>& modules) {
    beginResetModel();
    m_modules = modules;
    endResetModel();
}

void ModuleListModel::descriptionsChanged() {
    if (!m_modules.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_modules.size()) - 1), {Qt::AccessibleDescriptionRole});
}

int ModuleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_modules.size());
}

QVariant ModuleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_modules.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return title(m_modules[index.row()]);
    case Qt::AccessibleDescriptionRole:
        return describe ? describe(index.row()) : QString();
    case Qt::SizeHintRole:
        return QSize(-1, NavigationTable::rowHeight);
    default:
        return {};
    }
}

NavigationTable::NavigationTable(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSpacing(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setItemDelegate(new BlankDelegate(this));
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Highlight, Qt::transparent);
    setPalette(clear);
    //: Accessibility label of the list of modules.
    setAccessibleName(QCoreApplication::translate("Quillmoor", "Functions"));
}

int NavigationTable::selectedRow() const {
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void NavigationTable::selectRow(int row) {
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void NavigationTable::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    const bool blocked = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (activates && !blocked) {
        if (activate)
            activate(selectedRow());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void NavigationTable::mousePressEvent(QMouseEvent* event) {
    const int row = indexAt(event->position().toPoint()).row();
    QListView::mousePressEvent(event);
    if (row >= 0 && event->button() == Qt::LeftButton && activate)
        activate(row);
}

QMenu* NavigationTable::menuAt(const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return nullptr;
    selectRow(index.row());
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The first row, normally the inbox, never moves.
    const bool movable = index.row() != 0;
    QAction* up = menu->addAction(listText("Move up"));
    QAction* down = menu->addAction(listText("Move down"));
    up->setEnabled(movable);
    down->setEnabled(movable);
    connect(up, &QAction::triggered, this, [this] {
        if (move)
            move(selectedRow(), -1);
    });
    connect(down, &QAction::triggered, this, [this] {
        if (move)
            move(selectedRow(), +1);
    });
    return menu;
}

void NavigationTable::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* menu = menuAt(event->pos()))
        menu->popup(event->globalPos());
    event->accept();
}

ModuleSourceRow::ModuleSourceRow(QWidget* parent) : QAbstractButton(parent) {
    SpokenControl::install();
    setFocusPolicy(Qt::NoFocus);
    setFont(rowFont());
    forgetEarlyAccessible(this);
}

void ModuleSourceRow::configure(int row, const QString& title, const QString& moduleTitle, bool selected,
                                const QString& value) {
    m_row = row;
    if (text() != title)
        setText(title);
    if (accessibleName() != moduleTitle)
        setAccessibleName(moduleTitle);
    if (m_selected != selected || m_value != value) {
        m_selected = selected;
        m_value = value;
        update();
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, m_value);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void ModuleSourceRow::addSpokenState(QAccessible::State& state) const {
    state.selectable = true;
    state.selected = m_selected;
}

void ModuleSourceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected)
        painter.fillPath(continuousRoundedRect(QRectF(rect()), cornerRadius), QColor::fromRgbF(0.22, 0.22, 0.22));
    const QColor tint = m_selected ? QColor(Qt::white) : QColor::fromRgbF(0.75, 0.75, 0.75);
    const QRectF marker(4, (height() - markerSize) / 2, markerSize, markerSize);
    // A blank marker keeps every title in line.
    if (m_selected)
        QuillmoorSymbols::paint(painter, marker, QStringLiteral("checkmark"), tint, markerSize);
    painter.setFont(font());
    painter.setPen(tint);
    painter.drawText(QRectF(marker.right() + 4, 0, width() - marker.right() - 8, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

std::optional<QString> ModuleSourceList::Content::badgeText(QuillmoorModuleID module) const {
    if (module == QuillmoorModuleID::inbox && waitingCount >= 1)
        return needsYouText() + QStringLiteral(" · ") + QLocale().toString(waitingCount);
    const auto it = badges.constFind(module);
    if (it == badges.cend())
        return std::nullopt;
    return it->spokenValue();
}

QString ModuleSourceList::Content::rowTitle(QuillmoorModuleID module) const {
    QString text = title(module);
    if (!enabled.contains(module))
        text += QStringLiteral(" · ") + moduleListOffText();
    if (module == QuillmoorModuleID::inbox && waitingCount >= 1)
        text += QStringLiteral(" ◆ ") + QLocale().toString(waitingCount);
    else if (badgeText(module))
        text += QStringLiteral(" ◔");
    return text;
}

QString ModuleSourceList::Content::rowValue(QuillmoorModuleID module) const {
    QStringList parts;
    if (selected == module)
        //: Spoken state of the module shown now, in the list of modules.
        parts << QCoreApplication::translate("Quillmoor", "Selected");
    if (!enabled.contains(module))
        parts << moduleListOffText();
    if (const auto badge = badgeText(module); badge && !badge->isEmpty())
        parts << *badge;
    return parts.join(QStringLiteral(", "));
}

ModuleSourceList::ModuleSourceList(const Content& content, Activate activate, Move move, QWidget* parent)
    : QWidget(parent), m_content(content), m_activate(std::move(activate)), m_move(std::move(move)),
      m_previous(content.modules), m_table(new NavigationTable(this)), m_model(new ModuleListModel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    m_table->setModel(m_model);
    // The rows reach the list only through this widget, and only while it lives.
    QPointer<ModuleSourceList> self(this);
    m_table->activate = [self](int row) {
        if (self && row >= 0 && row < self->m_content.modules.size() && self->m_activate)
            self->m_activate(self->m_content.modules[row]);
    };
    m_model->describe = [self](int row) {
        if (!self || row < 0 || row >= self->m_content.modules.size())
            return QString();
        return self->m_content.rowValue(self->m_content.modules[row]);
    };
    m_table->move = [self](int row, int delta) {
        if (self && row >= 0 && row < self->m_content.modules.size() && self->m_move)
            self->m_move(self->m_content.modules[row], delta);
    };
    reload({});
    configureRows();
}

void ModuleSourceList::setContent(const Content& content) {
    const bool sameModules = content.modules == m_content.modules;
    m_content = content;
    if (!sameModules || m_model->rowCount() != m_content.modules.size())
        reload(m_previous);
    configureRows();
}

void ModuleSourceList::reload(const QList<QuillmoorModuleID>& previous) {
    // Keep the module the list shows selected, wherever it moved to.
    std::optional<QuillmoorModuleID> keep = m_content.selected;
    const int row = m_table->selectedRow();
    if (row >= 0 && row < previous.size())
        keep = previous[row];
    m_model->reset(m_content.modules);
    ++m_reloads;
    for (int r = 0; r < m_content.modules.size(); ++r) {
        auto* button = new ModuleSourceRow;
        connect(button, &QAbstractButton::clicked, this, [this, button] { press(button->row()); });
        m_table->setIndexWidget(m_model->index(r, 0), button);
    }
    if (keep) {
        const qsizetype index = m_content.modules.indexOf(*keep);
        if (index >= 0)
            m_table->selectRow(int(index));
    }
    m_previous = m_content.modules;
}

ModuleSourceRow* ModuleSourceList::rowButton(int row) const {
    return qobject_cast<ModuleSourceRow*>(m_table->indexWidget(m_model->index(row, 0)));
}

void ModuleSourceList::configureRows() {
    for (int r = 0; r < m_content.modules.size(); ++r) {
        ModuleSourceRow* button = rowButton(r);
        if (!button)
            continue;
        const QuillmoorModuleID module = m_content.modules[r];
        button->configure(r, m_content.rowTitle(module), title(module), m_content.selected == module,
                          m_content.rowValue(module));
    }
    m_model->descriptionsChanged();
}

void ModuleSourceList::press(int row) {
    m_table->selectRow(row);
    if (row >= 0 && row < m_content.modules.size() && m_activate)
        m_activate(m_content.modules[row]);
}

}  // namespace quillmoor

#include "moc_module_source_list.cpp"
