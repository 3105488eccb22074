#pragma once

// Localized text lookup. The English text is the key: a text with no translation
// shows as the English itself. Call sites put a `//:` translator comment above the
// call, and lupdate reads QCoreApplication::translate("QuillmoorCore", ...) directly.

#include <optional>

#include <QtCore/QByteArrayView>
#include <QtCore/QCoreApplication>
#include <QtCore/QString>

namespace quillmoor {

// Translation context of the core library's texts.
inline constexpr char kCoreTextContext[] = "QuillmoorCore";

// Looks up a core library text.
inline QString coreText(const char* english) {
    return QCoreApplication::translate(kCoreTextContext, english);
}

// User-perceived characters (extended grapheme clusters) in `text`.
qsizetype graphemeCount(const QString& text);

// Every line break a user would see as one: line feed, vertical tab, form feed,
// carriage return, next line, line separator and paragraph separator.
constexpr bool isNewline(char16_t c) {
    return (c >= u'\n' && c <= u'\r') || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

// The first `limit` user-perceived characters of `text` (all of it when shorter).
QString firstGraphemes(const QString& text, qsizetype limit);

// The text of strictly valid UTF-8 bytes (a byte-order mark stays part of the text);
// none when any byte sequence is invalid or cut off.
std::optional<QString> strictUtf8(QByteArrayView bytes);

// Bytes of the strict UTF-8 sequence at the start of `bytes` (1 for ASCII); 0 when it is
// not one: an overlong form, an encoded surrogate, a value above U+10FFFF, or cut short.
qsizetype utf8SequenceLength(QByteArrayView bytes);

// Loads the core library's translations for the given UI language into the running
// application; returns false when none exists (English needs none).
bool installCoreTranslations(const QString& languageTag);

}  // namespace quillmoor
