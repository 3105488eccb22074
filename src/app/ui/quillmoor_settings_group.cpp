#include "app/ui/quillmoor_settings_group.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/spoken_control.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

QuillmoorSettingsGroup::QuillmoorSettingsGroup(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content) {
    setObjectName(QStringLiteral("settingsGroup"));
    setFont(QuillmoorTheme::font(QuillmoorTheme::Font::body));
    // Preferred, not Maximum: a card's wrapped text needs the height its width gives it,
    // which can be more than its size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    watchViewContext(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(spacing);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("settingsGroupHeading"));
    m_heading->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::headline));
    QPalette palette = m_heading->palette();
    palette.setColor(QPalette::WindowText, QuillmoorTheme::text());
    m_heading->setPalette(palette);
    // Read as a heading, so heading navigation moves from card to card. The role goes
    // before the text: setting it may already create the label's accessible element.
    setAccessibleRole(m_heading, QAccessible::Heading);
    forgetEarlyAccessible(m_heading);
    m_heading->setText(title);
    m_heading->setAccessibleName(title);
    layout->addWidget(m_heading, 0, Qt::AlignLeft);
    if (m_content) {
        m_content->setParent(this);
        layout->addWidget(m_content);
    }
}

QString QuillmoorSettingsGroup::title() const {
    return m_heading->text();
}

void QuillmoorSettingsGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurface(painter, QRectF(rect()), radius, ViewContext::of(this).environment().highContrast());
}

void styleSettingsField(QLineEdit* field) {
    field->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::body));
    field->setMinimumHeight(34);
}

QVBoxLayout* QuillmoorSettingsGroup::contentColumn(int gap) {
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    return layout;
}

}  // namespace quillmoor

#include "moc_quillmoor_settings_group.cpp"
