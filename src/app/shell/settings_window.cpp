#include "app/shell/settings_window.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/quillmoor_brand.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "app/ui/wheel_guard.h"

namespace quillmoor {

namespace {

int indexOf(QuillmoorSettingsPage page) {
    return static_cast<int>(page);
}

void colour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* label(const QString& text, QuillmoorTheme::Font font, const QColor& color, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setFont(QuillmoorTheme::font(font));
    colour(result, color);
    result->setWordWrap(true);
    return result;
}

// A vertical rule or a horizontal one, 1 point of the line colour.
QWidget* rule(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QuillmoorTheme::line());
    line->setPalette(palette);
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

}  // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent) {
    // A tool window: the app keeps out of the taskbar.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setObjectName(QStringLiteral("settingsWindow"));
    //: Title of the settings window.
    setWindowTitle(QCoreApplication::translate("Quillmoor", "Quillmoor Settings"));
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    // One dark palette for everything the pages hold: the window is dark only.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QuillmoorBrand::midnight());
    palette.setColor(QPalette::Base, QuillmoorTheme::white(1, 0.08));
    palette.setColor(QPalette::AlternateBase, QuillmoorTheme::white(1, 0.04));
    palette.setColor(QPalette::Button, QuillmoorTheme::elevated());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QuillmoorTheme::text());
    palette.setColor(QPalette::PlaceholderText, QuillmoorTheme::tertiary());
    palette.setColor(QPalette::Highlight, QuillmoorTheme::accent());
    setPalette(palette);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    row->addWidget(rule(Qt::Vertical, this));

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("settingsPageArea"));
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(20, 20, 20, 20);
    areaLayout->setSpacing(4);
    m_title = label({}, QuillmoorTheme::Font::paneTitle, QuillmoorTheme::text(), area);
    m_title->setObjectName(QStringLiteral("settingsPageTitle"));
    m_subtitle = label({}, QuillmoorTheme::Font::callout, QuillmoorTheme::secondary(), area);
    m_subtitle->setObjectName(QStringLiteral("settingsPageSubtitle"));
    areaLayout->addWidget(m_title);
    areaLayout->addWidget(m_subtitle);
    areaLayout->addSpacing(16);
    // Its pages scroll: their combo boxes take the wheel only once focused.
    WheelGuard::install();
    m_pages = new QStackedWidget(area);
    for (QuillmoorSettingsPage page : kAllQuillmoorSettingsPages) {
        auto* scroll = new QScrollArea(m_pages);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setBackgroundRole(QPalette::Window);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto* column = new QWidget(scroll);
        column->setObjectName(QStringLiteral("settingsPage-") + title(page));
        column->setAutoFillBackground(false);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 24);
        columnLayout->setSpacing(20);
        columnLayout->addStretch(1);
        m_columns[indexOf(page)] = columnLayout;
        scroll->setWidget(column);
        m_pages->addWidget(scroll);
    }
    areaLayout->addWidget(m_pages, 1);
    row->addWidget(area, 1);
    m_layout->addLayout(row, 1);
    showPage(m_page);
}

QWidget* SettingsWindow::buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    sidebar->setAutoFillBackground(true);
    QPalette palette = sidebar->palette();
    palette.setColor(QPalette::Window, QuillmoorTheme::surface());
    sidebar->setPalette(palette);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->setSpacing(20);

    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(16, 0, 16, 0);
    brand->setSpacing(12);
    brand->addWidget(new QuillmoorBrandMark(24, sidebar));
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    QFont nameFont = QuillmoorTheme::font(QuillmoorTheme::Font::headline);
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    auto* name = label(QStringLiteral("Quillmoor"), QuillmoorTheme::Font::headline, QuillmoorTheme::text(), sidebar);
    name->setFont(nameFont);
    names->addWidget(name);
    names->addWidget(label(QCoreApplication::translate("Quillmoor", "Settings"), QuillmoorTheme::Font::caption,
                           QuillmoorTheme::secondary(), sidebar));
    brand->addLayout(names, 1);
    layout->addLayout(brand);

    m_list = new QListWidget(sidebar);
    m_list->setObjectName(QStringLiteral("settingsPages"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::body));
    m_list->setIconSize(QSize(16, 16));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, Qt::transparent);
    listPalette.setColor(QPalette::Text, QuillmoorTheme::text());
    listPalette.setColor(QPalette::Highlight, QuillmoorTheme::white(1, 0.12));
    listPalette.setColor(QPalette::HighlightedText, QuillmoorTheme::text());
    m_list->setPalette(listPalette);
    const qreal ratio = devicePixelRatioF();
    for (QuillmoorSettingsPage page : kAllQuillmoorSettingsPages) {
        auto* item = new QListWidgetItem(title(page), m_list);
        item->setIcon(QIcon(QPixmap::fromImage(
            QuillmoorSymbols::image(symbol(page), 16, QuillmoorTheme::secondary(), ratio))));
        item->setSizeHint(QSize(sidebarWidth, 30));
        //: Spoken name of a settings sidebar row; %1 is the page's title.
        item->setData(Qt::AccessibleTextRole, QCoreApplication::translate("Quillmoor", "%1 settings").arg(title(page)));
    }
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Choosing no row is ignored: one page is always selected.
        if (row >= 0 && row < static_cast<int>(kAllQuillmoorSettingsPages.size()))
            showPage(kAllQuillmoorSettingsPages[row]);
    });
    layout->addWidget(m_list, 1);
    auto* motto = label(QCoreApplication::translate("Quillmoor", "Quiet until it matters."),
                        QuillmoorTheme::Font::caption, QuillmoorTheme::tertiary(), sidebar);
    auto* mottoRow = new QHBoxLayout;
    mottoRow->setContentsMargins(16, 16, 16, 16);
    mottoRow->addWidget(motto);
    layout->addLayout(mottoRow);
    return sidebar;
}

void SettingsWindow::setMenuBar(QMenuBar* bar) {
    m_menuBar = bar;
    m_layout->setMenuBar(bar);
}

void SettingsWindow::takeMenuBar() {
    if (!m_menuBar)
        return;
    m_layout->setMenuBar(nullptr);
    m_menuBar->hide();
    m_menuBar->setParent(nullptr);
    m_menuBar = nullptr;
}

void SettingsWindow::addGroup(QuillmoorSettingsPage page, QWidget* group) {
    QVBoxLayout* column = m_columns[indexOf(page)];
    // Before the closing stretch, so groups stay at the top.
    column->insertWidget(column->count() - 1, group);
}

QList<QWidget*> SettingsWindow::groups(QuillmoorSettingsPage page) const {
    QList<QWidget*> result;
    const QVBoxLayout* column = m_columns[indexOf(page)];
    for (int i = 0; i < column->count(); ++i)
        if (QWidget* widget = column->itemAt(i)->widget())
            result.append(widget);
    return result;
}

void SettingsWindow::showPage(QuillmoorSettingsPage page) {
    const bool changed = page != m_page;
    m_page = page;
    m_title->setText(title(page));
    m_subtitle->setText(subtitle(page));
    m_pages->setCurrentIndex(indexOf(page));
    if (m_list->currentRow() != indexOf(page))
        m_list->setCurrentRow(indexOf(page));
    if (changed)
        Q_EMIT pageChanged(page);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    Q_EMIT closing(this);
    QWidget::closeEvent(event);
}

void SettingsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QuillmoorBrand::midnight());
}

}  // namespace quillmoor
