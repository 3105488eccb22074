// Reveals any text and reads it back. A revealed text holds no hidden character, is
// flagged exactly as the original, and every line of its display form starts with a
// left-to-right mark.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QtCore/QString>

#include "core/approvals/hidden_characters.h"
#include "fuzz_text.h"

namespace {

using namespace quillmoor;

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool holdsHiddenCharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (HiddenCharacters::token(c))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz::text(data, size);

    const QString stored = HiddenCharacters::reveal(text);
    require(!holdsHiddenCharacter(stored));
    require(HiddenCharacters::reveal(stored) == stored);
    require(HiddenCharacters::flag({stored}) == HiddenCharacters::flag({text}));
    require(HiddenCharacters::flag({text, stored}) == HiddenCharacters::flag({text}));
    if (!holdsHiddenCharacter(text))
        require(stored == text);

    const QString shown = HiddenCharacters::leftToRightDisplay(text);
    require(shown.startsWith(QChar(0x200E)));
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        if (shown.at(i) == u'\n')
            require(shown.at(i + 1) == QChar(0x200E));
    }

    const qsizetype location = size > 1 ? qsizetype(data[size - 1]) - 8 : 0;
    const qsizetype length = size > 2 ? qsizetype(data[size - 2] % 16) : 0;
    const QString committed = ComposedText::committed(text, ComposedText::MarkedRange{location, length});
    require(committed == text || committed.size() == text.size() - length);
    return 0;
}
