/*
 * Builds the settings card that edits the screen recording preferences and keeps its controls in
 * step with them. A choice by the user is written straight to the preferences, whose changed
 * signal runs sync(), and sync() sets the controls, captions and visible section from the stored
 * values. The preferences are therefore the one source of truth, and a change made elsewhere shows
 * up the same way. The constructor must create every control before its final sync(), which
 * touches them all.
 */
#include "app/views/recording/recording_settings_group.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>

#include "app/controllers/recording/screen_recording_preferences.h"
#include "app/views/recording/screen_recording_status.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

QString recordingSettingsText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// The object name is shared by the captions on purpose: captions() finds them by it, so a caption
// made another way would be missing from its list.
QLabel* recordingSettingsCaption(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, QuillmoorTheme::font(QuillmoorTheme::Font::caption), QuillmoorTheme::secondary(),
                               parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("screenRecordingCaption"));
    return label;
}

}  // namespace

RecordingSettingsGroup::RecordingSettingsGroup(ScreenRecordingPreferences& preferences, QWidget* parent)
    //: Title of the screen recording settings group.
    : QuillmoorSettingsGroup(recordingSettingsText("Screen recording"), new QWidget, parent),
      m_preferences(preferences) {
    setObjectName(QStringLiteral("screenRecordingSettingsGroup"));
    QWidget* body = content();
    auto* layout = contentColumn(QuillmoorSettingsGroup::spacing);
    // Options travel as the int value of the mode inside a QVariant; the title callback and the
    // selection handler both cast back to the enum, so the three must keep the same form.
    m_mode = new QuillmoorSegmented(
        //: Accessibility label of the screen recording mode control.
        recordingSettingsText("Recording mode"),
        {QVariant::fromValue(int(ScreenRecordingMode::video)), QVariant::fromValue(int(ScreenRecordingMode::timelapse))},
        QVariant::fromValue(int(m_preferences.mode())),
        [](const QVariant& option) { return ScreenRecordingPreferences::title(ScreenRecordingMode(option.toInt())); },
        {}, body);
    m_mode->setObjectName(QStringLiteral("screenRecordingMode"));
    connect(m_mode, &QuillmoorSegmented::selectionChanged, this,
            [this](const QVariant& option) { m_preferences.setMode(ScreenRecordingMode(option.toInt())); });
    layout->addWidget(m_mode, 0, Qt::AlignLeading);

    // Everything that concerns timelapses sits in this one widget, so sync() shows or hides the
    // whole section with a single call.
    m_timelapse = new QWidget(body);
    auto* timelapse = new QVBoxLayout(m_timelapse);
    timelapse->setContentsMargins(0, 0, 0, 0);
    timelapse->setSpacing(QuillmoorSettingsGroup::spacing);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    m_interval = new QComboBox(m_timelapse);
    m_interval->setObjectName(QStringLiteral("timelapseInterval"));
    // The item's data is the interval in seconds as a double, and both the lookup in sync() and
    // the write on a choice use that data, never the title. One second has its own string because
    // the other ends in a plural.
    for (const double seconds : TimelapsePlan::intervalPresets) {
        const QString title = seconds == 1 ?
                                           //: A timelapse capture interval.
                                           recordingSettingsText("1 second")
                                           //: A timelapse capture interval of several whole seconds.
                                           : recordingSettingsText("%1 seconds").arg(int(seconds));
        m_interval->addItem(title, seconds);
    }
    m_idleFrames = new QComboBox(m_timelapse);
    m_idleFrames->setObjectName(QStringLiteral("timelapseIdleFrames"));
    // Stored as the raw string form, which findData() can compare and which
    // idleFrameSensitivityFromRaw() turns back into the enum.
    for (const IdleFrameSensitivity sensitivity : kIdleFrameSensitivities)
        m_idleFrames->addItem(ScreenRecordingPreferences::title(sensitivity), toRaw(sensitivity));
    const auto rowLabel = [this](const QString& text) {
        return plainLabel(text, QuillmoorTheme::font(QuillmoorTheme::Font::body), QuillmoorTheme::text(), m_timelapse);
    };
    //: Label of the timelapse interval picker.
    form->addRow(rowLabel(recordingSettingsText("Capture a frame every")), m_interval);
    //: Label of the idle frame filter picker.
    form->addRow(rowLabel(recordingSettingsText("Skip idle frames")), m_idleFrames);
    timelapse->addLayout(form);
    // Left empty here; its text depends on the interval and is filled in by sync().
    m_hour = recordingSettingsCaption({}, m_timelapse);
    timelapse->addWidget(m_hour);
    timelapse->addWidget(recordingSettingsCaption(
        //: Caption of the screen recording settings.
        recordingSettingsText("Skipping idle frames drops moments when the screen barely changes. Higher skips more."),
        m_timelapse));
    timelapse->addWidget(recordingSettingsCaption(
        //: Caption of the screen recording settings; %1 is the videos folder.
        recordingSettingsText("Timelapses play at 24 frames per second, have no audio and save as MP4 in %1.")
            .arg(ScreenRecordingStatus::moviesFolderName()),
        m_timelapse));
    layout->addWidget(m_timelapse);
    m_videoCaption = recordingSettingsCaption(
        //: Caption of the screen recording settings in video mode.
        recordingSettingsText("Video records the display hosting Quillmoor at up to 30 frames per second, with the "
                              "cursor and no audio."),
        body);
    layout->addWidget(m_videoCaption);

    // activated is sent for a choice by the user, not when code sets the index. That keeps sync()
    // from writing back, above all when a stored interval matches no preset and the index becomes
    // -1.
    connect(m_interval, &QComboBox::activated, this,
            [this](int index) { m_preferences.setInterval(m_interval->itemData(index).toDouble()); });
    connect(m_idleFrames, &QComboBox::activated, this, [this](int index) {
        // Data that names no known sensitivity leaves the preference as it was.
        if (auto sensitivity = idleFrameSensitivityFromRaw(m_idleFrames->itemData(index).toString()))
            m_preferences.setIdleFrames(*sensitivity);
    });
    // Connected before the first sync(), so no change can fall between filling the controls and
    // listening.
    connect(&m_preferences, &ScreenRecordingPreferences::changed, this, &RecordingSettingsGroup::sync);
    sync();
}

// Reads everything anew from the preferences and keeps nothing, so it may run at any time and as
// often as needed.
void RecordingSettingsGroup::sync() {
    const bool timelapse = m_preferences.mode() == ScreenRecordingMode::timelapse;
    m_mode->setSelection(QVariant::fromValue(int(m_preferences.mode())));
    // The timelapse section and the video caption take turns; exactly one of them is shown for
    // either mode.
    m_timelapse->setVisible(timelapse);
    m_videoCaption->setVisible(!timelapse);
    // An interval that is not a preset marks no row.
    m_interval->setCurrentIndex(m_interval->findData(m_preferences.interval()));
    m_idleFrames->setCurrentIndex(m_idleFrames->findData(toRaw(m_preferences.idleFrames())));
    // The figure follows from the interval: a frame every 2 seconds makes 1800 frames in an hour,
    // and at 24 frames per second those play for 75 seconds, or 1:15.
    m_hour->setText(
        //: Caption of the screen recording settings; %1 is a length of video such as 1:15.
        recordingSettingsText("An hour of work becomes %1 of video, before idle frames are skipped.")
            .arg(ScreenRecordingPreferences::hourLength(m_preferences.interval())));
}

// Finds the captions by their shared object name, in the order the widgets were created, so new
// ones must be created from top to bottom to keep the promised order.
QStringList RecordingSettingsGroup::captions() const {
    QStringList shown;
    for (const QLabel* label : content()->findChildren<QLabel*>(QStringLiteral("screenRecordingCaption")))
        if (label->isVisibleTo(content()))
            shown.append(label->text());
    return shown;
}

}  // namespace quillmoor

#include "moc_recording_settings_group.cpp"
