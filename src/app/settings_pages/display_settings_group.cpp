#include "app/settings_pages/display_settings_group.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/lifecycle/display_preference.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/settings_notes.h"

namespace quillmoor {

DisplaySettingsGroup::DisplaySettingsGroup(DisplayPreference& preference, QWidget* parent)
    : QuillmoorSettingsGroup(SettingsNotes::text("Notch display"), new QWidget, parent), m_preference(preference) {
    setObjectName(QStringLiteral("settings.display"));
    QWidget* body = content();
    auto* layout = contentColumn(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(SettingsNotes::label(SettingsNotes::text("Show Quillmoor on"), QuillmoorTheme::Font::body, QuillmoorTheme::text(), body), 1);
    m_picker = new QComboBox(body);
    m_picker->setObjectName(QStringLiteral("settings.display.picker"));
    m_picker->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_picker);
    layout->addLayout(row);

    m_unavailable = SettingsNotes::label(QString(), QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), body);
    layout->addWidget(m_unavailable);
    layout->addWidget(SettingsNotes::label(SettingsNotes::text("Automatic uses the display your desktop's display settings mark as "
                                                     "primary. A disconnected choice returns when that display "
                                                     "reconnects."),
                            QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), body));

    connect(m_picker, &QComboBox::currentIndexChanged, this, &DisplaySettingsGroup::choose);
    connect(&m_preference, &DisplayPreference::changed, this, &DisplaySettingsGroup::rebuild);
    rebuild();
}

void DisplaySettingsGroup::rebuild() {
    m_rebuilding = true;
    m_picker->clear();
    m_picker->addItem(SettingsNotes::text("Automatic"), QVariant());
    int selected = 0;
    const std::optional<QString>& requested = m_preference.requested();
    bool known = false;
    for (const DisplayCandidate& screen : m_preference.screens()) {
        m_picker->addItem(m_preference.label(screen), screen.uuid);
        if (requested == screen.uuid) {
            selected = m_picker->count() - 1;
            known = true;
        }
    }
    if (requested && !known) {
        m_picker->addItem(SettingsNotes::text("Disconnected display (") + requested->left(8) + u')', *requested);
        selected = m_picker->count() - 1;
    }
    m_picker->setCurrentIndex(selected);
    const QStringList& unavailable = m_preference.unavailableNames();
    m_unavailable->setVisible(!unavailable.isEmpty());
    m_unavailable->setText(SettingsNotes::text("Available through Automatic only: ") + unavailable.join(QStringLiteral(", ")));
    m_rebuilding = false;
}

void DisplaySettingsGroup::choose(int index) {
    if (m_rebuilding || index < 0)
        return;
    const QVariant data = m_picker->itemData(index);
    const std::optional<QString> uuid = data.isValid() ? std::optional(data.toString()) : std::nullopt;
    if (uuid == m_preference.requested())
        return;
    m_preference.setRequested(uuid);
}

QStringList DisplaySettingsGroup::entries() const {
    QStringList result;
    for (int i = 0; i < m_picker->count(); ++i)
        result.append(m_picker->itemText(i));
    return result;
}

int DisplaySettingsGroup::selectedEntry() const {
    return m_picker->currentIndex();
}

}  // namespace quillmoor

#include "moc_display_settings_group.cpp"
