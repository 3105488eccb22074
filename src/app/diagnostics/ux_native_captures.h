#pragma once

// The native UX captures of --check-ux-render: named states of the real panel root (and
// a few views composed around it) drawn with sample data, written by eight groups in a
// fixed order on one self-check store that each group prepares again. Inside a group the
// store changes step by step between captures, so a fixture name filter only suppresses
// writing the other images, never the changes.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/signals/signals_configuration.h"
#include "core/music/now_playing_track.h"
#include "core/recording/screen_recording_state.h"
#include "core/sources/snapshot.h"

class QWidget;

namespace quillmoor {

class QuillmoorStore;

namespace QuillmoorUXDiagnostics {
// The sample Connections configuration: a Mixpanel service account in the EU region with
// three projects.
SignalsConfiguration signalsConfiguration();
}  // namespace QuillmoorUXDiagnostics

class LegacyCaptures {
public:
    // Every image, group by group, in writing order.
    static const QStringList& names();

    // The sample recorder states of the recording group, by name, in capture order.
    static QList<std::pair<QString, ScreenRecordingState>> recorderStates(const QString& folder, double startedAt);
    static NowPlayingTrack navigationTrack();
    static NowPlayingTrack longTrack();

    LegacyCaptures(QString directory, std::optional<QString> fixture);
    ~LegacyCaptures();
    LegacyCaptures(const LegacyCaptures&) = delete;
    LegacyCaptures& operator=(const LegacyCaptures&) = delete;

    // Runs the groups and answers the names written; without a fixture name the visual
    // fixture registry's images follow (through `registry`). Throws DiagnosticFailure.
    QStringList render(const std::function<QStringList(const QString& folder)>& registry);

    QuillmoorStore& store() { return *m_store; }
    // Told each capture's name as its state is reached, written or filtered out alike.
    std::function<void(const QString& name)> onCapture;

private:
    void attention();
    void inbox();
    void navigation();
    void more();
    void typeScale();
    void longContent();
    void recording();
    void accessibilityAndConnections();

    bool writes(const QString& name) const { return !m_fixture || *m_fixture == name; }
    // Tells the observer the state of `name` is reached; answers whether it is written.
    bool reached(const QString& name);
    const Snapshot& preparedSnapshot() const;
    QString sessionID(qsizetype index) const;
    // The standard capture: the panel root, 768 x cap, cropped to the panel in use.
    void capture(const QString& name);
    // A composed view in a panel of `size`; cropped only when `crops`.
    void captureComposed(const QString& name, QWidget& view, QSize size, bool crops);
    void setRecorder(const ScreenRecordingState& state);
    QString path(const QString& name) const;

    QString m_directory;
    std::optional<QString> m_fixture;
    std::unique_ptr<QuillmoorStore> m_store;
    QStringList m_names;
};

}  // namespace quillmoor
