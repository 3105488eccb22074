#include "app/views/year_view/year_view_settings_group.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "app/controllers/modules/module_center.h"
#include "app/views/year_view/life_data_editor.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString yearViewSettingsText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QLabel* yearViewSettingsNote(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, T::font(T::Font::caption), T::secondary(), parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

YearViewSettingsGroup::YearViewSettingsGroup(ModuleCenter& modules, QWidget* parent)
    //: Title of the settings group of the Perspective module.
    : QuillmoorSettingsGroup(yearViewSettingsText("Perspective"), new QWidget, parent), m_modules(modules) {
    setObjectName(QStringLiteral("yearViewSettingsGroup"));
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QuillmoorSettingsGroup::spacing);
    connect(&m_modules, &ModuleCenter::yearViewChanged, this, &YearViewSettingsGroup::rebuild);
    connect(&m_modules, &ModuleCenter::settingsChanged, this, &YearViewSettingsGroup::rebuild);
    rebuild();
}

bool YearViewSettingsGroup::shows(const ModuleCenter& modules) {
    return modules.settings().isEnabled(QuillmoorModuleID::yearView) || modules.yearView().life.has_value();
}

bool YearViewSettingsGroup::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        syncListed();
    return QuillmoorSettingsGroup::event(event);
}

// Inside a settings page the group leaves the page while it has nothing to offer.
void YearViewSettingsGroup::syncListed() {
    if (parentWidget())
        setVisible(shows(m_modules));
}

void YearViewSettingsGroup::rebuild() {
    syncListed();
    QLayout* layout = content()->layout();
    // Later, not now: the button that asked for this may still be in its click.
    retireLayoutItems(layout);
    QWidget* body = content();
    const std::optional<YearViewLifeConfiguration>& life = m_modules.yearView().life;
    if (!life) {
        layout->addWidget(yearViewSettingsNote(
            //: Note of the Perspective settings without life data.
            yearViewSettingsText("This year needs no personal data. Life in weeks is a separate choice, using a "
                                    "birth date and a lifespan you choose."),
            body));
        //: Button of the Perspective settings.
        auto* setUp = QuillmoorButton::action(yearViewSettingsText("Set up life in weeks…"), false, false, body);
        setUp->setObjectName(QStringLiteral("yearViewSetUp"));
        connect(setUp, &QAbstractButton::clicked, this, &YearViewSettingsGroup::openEditor);
        auto* row = new QHBoxLayout;
        row->addWidget(setUp);
        row->addStretch(1);
        static_cast<QVBoxLayout*>(layout)->addLayout(row);
        return;
    }
    //: Line of the Perspective settings; always plural.
    QLabel* line = plainLabel(yearViewSettingsText("Life in weeks uses your chosen lifespan of %1 years.")
                                  .arg(life->lifespanYears()),
                              T::font(T::Font::body), T::text(), body);
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addWidget(yearViewSettingsNote(
        //: Note of the Perspective settings with life data.
        yearViewSettingsText("Your birth date stays on this computer. A chosen perspective, not a prediction."), body));
    if (!m_modules.settings().isEnabled(QuillmoorModuleID::yearView))
        layout->addWidget(yearViewSettingsNote(
            //: Note of the Perspective settings while the module is off but life data is kept.
            yearViewSettingsText("Perspective is off. Your saved life data can still be edited or cleared here."),
            body));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    //: Button of the Perspective settings.
    auto* edit = QuillmoorButton::action(yearViewSettingsText("Edit life data…"), false, false, body);
    edit->setObjectName(QStringLiteral("yearViewEdit"));
    //: Button of the Perspective settings; clears at once, without confirmation.
    auto* clear = QuillmoorButton::action(yearViewSettingsText("Clear life data"), false, false, body);
    clear->setObjectName(QStringLiteral("yearViewClear"));
    connect(edit, &QAbstractButton::clicked, this, &YearViewSettingsGroup::openEditor);
    connect(clear, &QAbstractButton::clicked, this, [this] { m_modules.setYearView(YearViewPreferences{}); });
    row->addWidget(edit);
    row->addWidget(clear);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(layout)->addLayout(row);
}

void YearViewSettingsGroup::openEditor() {
    if (m_editor)
        return;
    // Today is the day the sheet opens, not the day of each keystroke.
    auto* editor = new YearViewLifeEditor(
        m_modules.now(), m_modules.calendar(), m_modules.yearView().life,
        [this](const YearViewLifeConfiguration& life) { m_modules.setYearView(YearViewPreferences{life}); },
        {}, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    editor->open();
}

QStringList YearViewSettingsGroup::texts() const {
    QStringList result;
    for (const QObject* child : content()->children()) {
        if (const auto* label = qobject_cast<const QLabel*>(child); label && !label->isHidden())
            result << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(child); button && !button->isHidden())
            result << button->text();
    }
    return result;
}

YearViewLifeEditor* YearViewSettingsGroup::editor() const {
    return m_editor;
}

}  // namespace quillmoor

#include "moc_year_view_settings_group.cpp"
