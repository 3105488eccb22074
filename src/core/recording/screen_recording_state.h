#pragma once

// What the rest of the app knows about a screen recording: its one state with the
// control title and symbol of each, where the record control sits in the crown, and
// the pixel size of a recording.

#include <optional>
#include <variant>

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace quillmoor {

class ScreenRecordingState {
public:
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Starting {
        bool operator==(const Starting&) const = default;
    };
    struct Recording {
        double startedAt = 0;  // seconds since 1970
        bool operator==(const Recording&) const = default;
    };
    struct Stopping {
        bool operator==(const Stopping&) const = default;
    };
    struct Saved {
        QUrl url;
        double duration = 0;            // seconds
        std::optional<QString> notice;  // shown with the result, such as why it ended
        bool operator==(const Saved&) const = default;
    };
    struct Failed {
        QString message;
        std::optional<QUrl> recoveryURL;  // the file kept from the failed run
        bool needsPermission = false;
        bool operator==(const Failed&) const = default;
    };
    using Value = std::variant<Idle, Starting, Recording, Stopping, Saved, Failed>;

    ScreenRecordingState() = default;
    ScreenRecordingState(Value value) : m_value(std::move(value)) {}  // NOLINT: implicit on purpose

    static ScreenRecordingState idle() { return {Idle{}}; }
    static ScreenRecordingState starting() { return {Starting{}}; }
    static ScreenRecordingState recording(double startedAt) { return {Recording{startedAt}}; }
    static ScreenRecordingState stopping() { return {Stopping{}}; }
    static ScreenRecordingState saved(QUrl url, double duration, std::optional<QString> notice = std::nullopt) {
        return {Saved{std::move(url), duration, std::move(notice)}};
    }
    static ScreenRecordingState failed(QString message, std::optional<QUrl> recoveryURL = std::nullopt,
                                       bool needsPermission = false) {
        return {Failed{std::move(message), std::move(recoveryURL), needsPermission}};
    }

    const Value& value() const { return m_value; }
    template <typename Case>
    bool is() const {
        return std::holds_alternative<Case>(m_value);
    }
    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&m_value);
    }

    // From idle, saved or failed.
    bool canStart() const;
    // While starting (a cancel) or recording.
    bool canStop() const;
    // Starting, recording or stopping: a recording in progress.
    bool isBusy() const;
    // Title of the status-menu item and the crown's record control, localized.
    QString actionTitle() const;
    // Symbol name of the control.
    QString symbol() const;

    bool operator==(const ScreenRecordingState&) const = default;

private:
    Value m_value = Idle{};
};

// Where the square record control sits in the crown, in points.
namespace ScreenRecordingControl {
inline constexpr double size = 24;
inline constexpr double trailingInset = 15;
// Vertically centred, `trailingInset` from the crown's trailing edge.
QRectF frame(const QRectF& crown);
}  // namespace ScreenRecordingControl

// The pixel size of a recording: the display's, scaled down to fit 3840 × 2160 in its
// orientation, each side even and at least 2.
struct ScreenRecordingDimensions {
    static constexpr double maximumWidth = 3840;
    static constexpr double maximumHeight = 2160;

    int width = 2;
    int height = 2;

    // None when a side is not finite or below 2 pixels.
    static std::optional<ScreenRecordingDimensions> fromPixels(double pixelWidth, double pixelHeight);

    bool operator==(const ScreenRecordingDimensions&) const = default;
};

}  // namespace quillmoor
