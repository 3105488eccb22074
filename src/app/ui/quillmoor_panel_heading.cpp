#include "app/ui/quillmoor_panel_heading.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/accessible_roles.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

QuillmoorPanelHeading::QuillmoorPanelHeading(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), m_element(new QWidget(this)) {
    auto* outer = new QVBoxLayout(this);
    // The space above lies outside the accessible element.
    outer->setContentsMargins(0, topSpace, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_element);
    // The role goes first: the element must never be read line by line.
    setAccessibleRole(m_element, QAccessible::Heading, true);
    auto* lines = new QVBoxLayout(m_element);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(lineSpacing);
    m_title = plainLabel(title, QuillmoorTheme::font(QuillmoorTheme::Font::paneTitle), QuillmoorTheme::text(),
                         m_element);
    m_title->setWordWrap(true);
    m_subtitle = plainLabel(subtitle, QuillmoorTheme::font(QuillmoorTheme::Font::callout),
                            QuillmoorTheme::secondary(), m_element);
    m_subtitle->setWordWrap(true);
    lines->addWidget(m_title);
    lines->addWidget(m_subtitle);
    m_element->setObjectName(QStringLiteral("panelHeading"));
    m_element->setAccessibleName(title);
    m_element->setAccessibleDescription(subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString QuillmoorPanelHeading::title() const { return m_title->text(); }

QString QuillmoorPanelHeading::subtitle() const { return m_subtitle->text(); }

}  // namespace quillmoor

#include "moc_quillmoor_panel_heading.cpp"
