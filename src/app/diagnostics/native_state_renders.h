#pragma once

// Renders of the real panel, settings window and connections settings from a real
// store, without a running app:
// - `--check-screen-recording-render DIR`: the panel in seven recording states from the
//   sample snapshot, expanded (cropped) and collapsed: 14 PNGs, nothing recorded.
// - `--check-redesign-render DIR`: a started store's live telemetry (sample data when
//   none is set up) after 18 s: overview, search, crown, settings, connections and a
//   silent notice.
// - `--check-overview` and `--check-overview-render [PNG]`: a text overview of live
//   telemetry after 20 s and, given a path, one image of the open panel.
// Each answers its lines joined by line feeds, or throws the first failure's sentence.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/recording/screen_recording_state.h"
#include "core/recording/timelapse_plan.h"

namespace quillmoor::NativeStateRenders {

struct RecordingFixture {
    QString name;
    ScreenRecordingState state;
    std::optional<TimelapseProgress> timelapse;
};
// The seven recording states in render order; "saved" names sample.mov in `folder`.
QList<RecordingFixture> recordingFixtures(const QString& folder, double now);

QString screenRecordingRender(const QString& folder);
QString redesignRender(const QString& folder);
// `pngPath` empty: the text overview only.
QString overview(const QString& pngPath);

}  // namespace quillmoor::NativeStateRenders
