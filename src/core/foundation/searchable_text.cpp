#include "core/foundation/searchable_text.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmoor {
namespace {

// Where `needle` (at least one unit, no longer than `hay`) first occurs in `hay`.
template <class Unit>
bool scalarFind(const Unit* hay, qsizetype haySize, const Unit* needle, qsizetype needleSize, qsizetype from) {
    const Unit first = needle[0];
    for (qsizetype at = from; at + needleSize <= haySize; ++at) {
        if (hay[at] == first && std::memcmp(hay + at + 1, needle + 1, size_t(needleSize - 1) * sizeof(Unit)) == 0)
            return true;
    }
    return false;
}

#if defined(__SSE2__)
// Compares the needle's first and last units with 16 bytes of positions at once and
// checks the middle only where both agree, so an absent needle costs two loads and a
// few compares per 16 bytes of text, whatever its letters.
template <class Unit>
bool vectorFind(const Unit* hay, qsizetype haySize, const Unit* needle, qsizetype needleSize) {
    constexpr qsizetype lanes = 16 / qsizetype(sizeof(Unit));
    const auto splat = [](Unit unit) {
        if constexpr (sizeof(Unit) == 1)
            return _mm_set1_epi8(char(unit));
        else
            return _mm_set1_epi16(short(unit));
    };
    const auto equal = [](__m128i a, __m128i b) {
        if constexpr (sizeof(Unit) == 1)
            return _mm_cmpeq_epi8(a, b);
        else
            return _mm_cmpeq_epi16(a, b);
    };
    const __m128i first = splat(needle[0]);
    const __m128i last = splat(needle[needleSize - 1]);
    const size_t middle = size_t(std::max<qsizetype>(needleSize - 2, 0)) * sizeof(Unit);
    const qsizetype starts = haySize - needleSize + 1;
    qsizetype at = 0;
    for (; at + lanes <= starts; at += lanes) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + needleSize - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(equal(heads, first), equal(tails, last))));
        while (mask != 0) {
            const qsizetype offset = qsizetype(__builtin_ctz(mask)) / qsizetype(sizeof(Unit));
            if (std::memcmp(hay + at + offset + 1, needle + 1, middle) == 0)
                return true;
            // Both bytes of a 16-bit lane are set together.
            mask &= sizeof(Unit) == 1 ? mask - 1 : ~(3u << (offset * 2));
        }
    }
    return scalarFind(hay, haySize, needle, needleSize, at);
}
#endif

template <class Unit>
bool find(const Unit* hay, qsizetype haySize, const Unit* needle, qsizetype needleSize) {
    if (needleSize == 0)
        return true;
    if (needleSize > haySize)
        return false;
#if defined(__SSE2__)
    return vectorFind(hay, haySize, needle, needleSize);
#else
    return scalarFind(hay, haySize, needle, needleSize, 0);
#endif
}

}  // namespace

namespace {

bool fitsLatin1(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

}  // namespace

SearchableText::SearchableText(QStringView text) : m_narrow(fitsLatin1(text)) {
    if (m_narrow)
        m_bytes = text.toLatin1();
    else
        m_wide = text.toString();
}

SearchableText::SearchableText(const QString& text) : m_narrow(fitsLatin1(text)) {
    if (m_narrow)
        m_bytes = text.toLatin1();
    else
        m_wide = text;
}

bool SearchableText::contains(const SearchableText& needle) const {
    if (needle.isEmpty())
        return true;
    if (m_narrow && needle.m_narrow)
        return find(reinterpret_cast<const unsigned char*>(m_bytes.constData()), m_bytes.size(),
                     reinterpret_cast<const unsigned char*>(needle.m_bytes.constData()), needle.m_bytes.size());
    // A needle with a character beyond Latin-1 cannot occur in a text without one.
    if (m_narrow)
        return false;
    const QString widened = needle.m_narrow ? QString::fromLatin1(needle.m_bytes) : needle.m_wide;
    return find(reinterpret_cast<const char16_t*>(m_wide.constData()), m_wide.size(),
                reinterpret_cast<const char16_t*>(widened.constData()), widened.size());
}

bool SearchableText::operator==(const SearchableText& other) const {
    if (m_narrow != other.m_narrow)
        return false;
    return m_narrow ? m_bytes == other.m_bytes : m_wide == other.m_wide;
}

}  // namespace quillmoor
