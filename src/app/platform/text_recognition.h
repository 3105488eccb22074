#pragma once

// On-device text recognition for the self-checks that judge rendered pixels rather than
// the view tree: Tesseract with its packaged English model, nothing leaves the computer.
// Small interface text reads best from captures at device-pixel ratio 2. The engine lives
// in a library of its own that the first recognition loads (see loadable_library.h).

#include <expected>

#include <QtCore/QString>
#include <QtCore/QStringList>

class QImage;

namespace quillmoor::TextRecognition {

// Names the engine in reports.
inline constexpr QLatin1StringView kEngineName("Tesseract, on-device");

// The text lines of the PNG file, in recognition order, each the engine's best reading
// of that line, trimmed; lines with no text are left out, and an image without text gives
// an empty list. The error is one sentence: the file could not be read (it is opened
// without following links and size-capped), is no image, or the engine or its English
// model is missing. Synchronous: it takes a moment per image.
std::expected<QStringList, QString> lines(const QString& pngPath);

// The same for an image already in memory.
std::expected<QStringList, QString> lines(const QImage& image);

// The engine library's side: reads the lines of a prepared greyscale image.
enum class EngineResult { read, noModel, failed };
using Engine = EngineResult (*)(const QImage& grey, QStringList& lines);
// The library, and its entry point returning the Engine.
inline constexpr char kEngineLibrary[] = "quillmoor_text_recognition";
inline constexpr char kEngineEntry[] = "quillmoor_text_recognition_entry";

}  // namespace quillmoor::TextRecognition
