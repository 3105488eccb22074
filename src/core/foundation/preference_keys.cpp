/*
 * Checks preference names met at run time against the list that the header's constructors search
 * at compile time. A PreferenceKey holds only a place on that list and a number, and text() joins
 * the two into the stored name. isKnownPreferenceKey() accepts the same names that text() can
 * produce, so a change to how numbers are written must be made in both.
 */
#include "core/foundation/preference_keys.h"

#include <algorithm>
#include <iterator>

namespace quillmoor {

namespace {

// Names over 64 characters are refused before any conversion, so a longer declared key would
// compile but never be found here.
std::optional<int> declaredIndexOf(QStringView name) {
    if (name.isEmpty() || name.size() > 64)
        return std::nullopt;
    for (const QChar c : name) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QByteArray latin = name.toLatin1();
    const std::string_view wanted(latin.constData(), size_t(latin.size()));
    // The binary search relies on the sorted order asserted in the header. It stops at the first
    // entry not below the wanted name, so equality is still checked: "modulesX" lands on
    // "morningPlanSettings" and is refused.
    const auto* found = std::lower_bound(std::begin(preference_keys::kDeclared), std::end(preference_keys::kDeclared), wanted);
    if (found == std::end(preference_keys::kDeclared) || *found != wanted)
        return std::nullopt;
    return int(found - std::begin(preference_keys::kDeclared));
}

bool numberedFamily(int index) {
    const std::string_view name = preference_keys::kDeclared[index];
    return std::find(std::begin(preference_keys::kNumbered), std::end(preference_keys::kNumbered), name) !=
           std::end(preference_keys::kNumbered);
}

}  // namespace

std::optional<PreferenceKey> PreferenceKey::declared(const QString& name) {
    if (const std::optional<int> index = declaredIndexOf(name))
        return PreferenceKey(*index, 0);
    return std::nullopt;
}

PreferenceKey PreferenceKey::numbered(int number) const {
    // Any number already held is replaced: for "quickNotesUnreadable", 3 gives
    // "quickNotesUnreadable3", while 1 gives the plain name.
    return numberedFamily(m_index) && number >= 2 ? PreferenceKey(m_index, number) : PreferenceKey(m_index, 0);
}

QString PreferenceKey::text() const {
    const std::string_view name = preference_keys::kDeclared[m_index];
    QString text = QString::fromLatin1(name.data(), qsizetype(name.size()));
    if (m_number > 0)
        text += QString::number(m_number);
    return text;
}

bool isKnownPreferenceKey(const QString& key) {
    if (declaredIndexOf(key))
        return true;
    // A numbered key of a family: "<family><n>", n from 2 on, written without leading zeros.
    for (const std::string_view family : preference_keys::kNumbered) {
        const QString name = QString::fromLatin1(family.data(), qsizetype(family.size()));
        if (!key.startsWith(name) || key.size() == name.size())
            continue;
        const QStringView digits = QStringView(key).sliced(name.size());
        bool ok = false;
        const int number = digits.toInt(&ok);
        // Writing the number back out refuses other spellings: "02" parses as 2 but differs from
        // "2". Digits too large for an int leave ok false.
        if (ok && number >= 2 && digits == QString::number(number))
            return true;
    }
    return false;
}

}  // namespace quillmoor
