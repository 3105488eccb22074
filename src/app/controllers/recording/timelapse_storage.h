#pragma once

// The disk side of a timelapse: one owner-only folder per run under the support folder's
// "Timelapse", holding "manifest.json" and the kept frames as "000001.jpg" onwards; the
// finished movie's name in the videos folder; and the scan that finds a run an earlier
// launch never compiled. Holds no state; any thread.

#include <expected>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include "core/recording/idle_frame_filter.h"
#include "core/recording/screen_recording_error.h"
#include "core/recording/timelapse_manifest.h"

class QImage;

namespace quillmoor::TimelapseStorage {

inline constexpr char manifestName[] = "manifest.json";
// A manifest is a few hundred bytes; anything far larger is not one of ours.
inline constexpr qint64 manifestLimit = 64 * 1024;
inline constexpr int jpegQuality = 80;

// <support folder>/Timelapse.
QString runsRoot();
// <runs root>/<upper-case id>.
QString runFolder(const QString& root, const QUuid& id);
// <videos>/Quillmoor/Quillmoor Timelapse yyyy-MM-dd HH.mm.ss XXXXXX.mp4, in local time.
QString outputPath(double startedAt, const QUuid& id);
// "%06d.jpg".
QString frameName(qint64 number);

// Owner-only and atomic, quality 80; "A timelapse frame could not be saved." otherwise.
std::expected<void, ScreenRecordingError> writeJPEG(const QImage& image, const QString& path);
// The ".jpg" files of a run folder, in frame-number order (10 after 9); none when the
// folder cannot be listed.
QStringList frames(const QString& folder);
std::expected<void, ScreenRecordingError> write(const TimelapseManifest& manifest, const QString& folder);
// None when the file is missing, not a plain file of ours, too large or not a manifest.
std::optional<TimelapseManifest> read(const QString& folder);
// 64 pixels wide, grey, rows read by their own length.
std::optional<LumaThumbnail> thumbnail(const QImage& image);

// The newest run that can still be finished, its frame count raised to the frames on
// disk. Runs that are done, empty or already compiled are removed on the way; only real
// folders named by their manifest's id are looked at, and removals never follow links.
std::optional<TimelapseManifest> unfinished(const QString& root);

// The runs a recorder of this process owns, from before their folder is made until the
// recorder is gone: the unfinished-run scan neither offers nor removes them.
void markLive(const QUuid& id);
void markEnded(const QUuid& id);
bool isLive(const QUuid& id);

}  // namespace quillmoor::TimelapseStorage
