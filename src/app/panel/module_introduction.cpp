#include "app/panel/module_introduction.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString introductionText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QLabel* wrappingLabel(const QString& text, T::Font font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(T::font(font));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Never cut: the label keeps the height its wrapped text needs.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

}  // namespace

ModuleIntroduction::ModuleIntroduction(QuillmoorModuleID module, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), m_module(module) {
    setObjectName(QStringLiteral("moduleIntroduction"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    //: Status beside the title of a module that is turned off.
    m_header = new PaneHeader(PaneHeading{quillmoor::title(module), introductionText("Off")}, nullptr, this);
    m_summary = wrappingLabel(quillmoor::summary(module), T::Font::body, T::text(), this);
    //: Hint on the card of a module that is turned off.
    m_hint = wrappingLabel(introductionText("Turn it on in Settings when you need it."), T::Font::callout, T::secondary(), this);
    //: Button on the card of a module that is turned off.
    m_button = QuillmoorButton::action(introductionText("Open feature settings"), true, false, this);
    connect(m_button, &QAbstractButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings)
            openSettings();
    });
    layout->addWidget(m_header);
    layout->addWidget(m_summary);
    layout->addWidget(m_hint);
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

}  // namespace quillmoor

#include "moc_module_introduction.cpp"
