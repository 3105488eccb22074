/*
 * The type in Key<T> picks the overload, so a key is read and written as the type it was declared
 * with. Reads return none instead of a default, which leaves the fallback to the caller. Each
 * write calls sync() before it returns.
 */
#include "app/store/store_preferences.h"

#include <cmath>

namespace quillmoor::StorePreferences {

std::optional<bool> read(const Preferences& defaults, Key<bool> key) {
    return defaults.boolean(key.text());
}

std::optional<double> read(const Preferences& defaults, Key<double> key) {
    // A flag or a text that happens to convert is not a number.
    const QVariant stored = defaults.value(key.text());
    const auto type = stored.typeId();
    if (type == QMetaType::Bool)
        return std::nullopt;
    const auto number = defaults.number(key.text());
    // NaN and infinity count as absent, so callers do not have to guard their arithmetic against
    // them.
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

std::optional<QString> read(const Preferences& defaults, Key<QString> key) {
    return defaults.string(key.text());
}

std::optional<QByteArray> read(const Preferences& defaults, Key<QByteArray> key) {
    return defaults.data(key.text());
}

void write(Preferences& defaults, Key<bool> key, bool value) {
    defaults.setValue(key.name, value);
    defaults.sync();
}

void write(Preferences& defaults, Key<double> key, double value) {
    defaults.setValue(key.name, value);
    defaults.sync();
}

void write(Preferences& defaults, Key<QString> key, const QString& value) {
    defaults.setValue(key.name, value);
    defaults.sync();
}

void write(Preferences& defaults, Key<QByteArray> key, const QByteArray& value) {
    // Bytes go in through setData(), the counterpart of the data() call that reads them.
    defaults.setData(key.name, value);
    defaults.sync();
}

}  // namespace quillmoor::StorePreferences
