#pragma once

// Skipping screenshots in which nothing moved: a frame stays in a timelapse only when
// its small grey thumbnail differs enough from the last kept one.

#include <array>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor {

enum class IdleFrameSensitivity : quint8 { off, low, medium, high };

inline constexpr std::array<IdleFrameSensitivity, 4> kIdleFrameSensitivities{
    IdleFrameSensitivity::off, IdleFrameSensitivity::low, IdleFrameSensitivity::medium, IdleFrameSensitivity::high};

QString toRaw(IdleFrameSensitivity sensitivity);
std::optional<IdleFrameSensitivity> idleFrameSensitivityFromRaw(QStringView raw);
// The mean grey difference (0 to 1) below which a frame is skipped; none for off.
std::optional<double> threshold(IdleFrameSensitivity sensitivity);

// One grey byte per pixel, row after row.
class LumaThumbnail {
public:
    // The width of every thumbnail the recorder makes.
    static constexpr int standardWidth = 64;

    // None unless both sizes are positive and there are exactly width × height bytes.
    static std::optional<LumaThumbnail> make(int width, int height, QByteArray pixels);
    // Rows of a 64-pixel-wide thumbnail of a screenshot, at least 1.
    static int height(qint64 sourceWidth, qint64 sourceHeight);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const QByteArray& pixels() const { return m_pixels; }

    // Mean absolute grey difference as a fraction of full scale; none for another size.
    std::optional<double> meanDifference(const LumaThumbnail& other) const;

    bool operator==(const LumaThumbnail&) const = default;

private:
    LumaThumbnail(int width, int height, QByteArray pixels)
        : m_width(width), m_height(height), m_pixels(std::move(pixels)) {}

    int m_width;
    int m_height;
    QByteArray m_pixels;
};

class IdleFrameFilter {
public:
    explicit IdleFrameFilter(IdleFrameSensitivity sensitivity) : m_sensitivity(sensitivity) {}

    IdleFrameSensitivity sensitivity() const { return m_sensitivity; }
    // The last admitted thumbnail; a skipped frame never replaces it, so a slow change
    // is kept once it has added up to the threshold.
    const std::optional<LumaThumbnail>& lastKept() const { return m_lastKept; }

    // True when the frame stays in the run.
    bool admit(const LumaThumbnail& thumbnail);

private:
    IdleFrameSensitivity m_sensitivity;
    std::optional<LumaThumbnail> m_lastKept;
};

}  // namespace quillmoor
