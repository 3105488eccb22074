#pragma once

// A text kept for many substring searches: one byte per character where every character
// fits in Latin-1 (most copied text), else UTF-16, searched with a vector scan that looks
// at a needle's first and last characters together. Qt's own search walks a long text
// character by character for a short needle that is absent, tens of times slower.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor {

class SearchableText {
public:
    SearchableText() = default;
    explicit SearchableText(QStringView text);
    // Shares `text`'s memory where it must stay UTF-16.
    explicit SearchableText(const QString& text);

    // Whether `needle` occurs in this text, character for character; an empty needle
    // occurs in every text.
    bool contains(const SearchableText& needle) const;
    // Whether `needle`, made into a searchable text, would occur here; for tests and for
    // one-off searches.
    bool contains(QStringView needle) const { return contains(SearchableText(needle)); }

    qsizetype size() const { return m_narrow ? m_bytes.size() : m_wide.size(); }
    bool isEmpty() const { return size() == 0; }

    bool operator==(const SearchableText& other) const;

private:
    bool m_narrow = true;
    QByteArray m_bytes;  // Latin-1, when m_narrow
    QString m_wide;      // when not
};

}  // namespace quillmoor
