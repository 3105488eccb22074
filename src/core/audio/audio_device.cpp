/*
 * Derives three things from an audio device: a raw string for its transport, a symbol name and a
 * place in the display order. The raw strings, the symbols and the ranks are separate tables, so a
 * new transport needs an entry in each. Nothing here keeps state between calls.
 */
#include "core/audio/audio_device.h"

#include <algorithm>
#include <array>

#include "core/foundation/name_order.h"
#include "core/foundation/raw_enum.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Listed in the order of the enumerators, so position and enum value agree. The entry for virtual_
// has no underscore, which the enumerator needs because virtual is a C++ keyword.
constexpr std::array<const char*, 8> kTransportRaw{"builtIn", "bluetooth", "usb",       "display",
                                                   "airPlay", "virtual",   "aggregate", "other"};

// Not the enum order: other ranks 5, ahead of aggregate at 6 and virtual_ at 7.
int rank(AudioDevice::Transport transport) {
    using T = AudioDevice::Transport;
    switch (transport) {
    case T::builtIn:
        return 0;
    case T::bluetooth:
        return 1;
    case T::usb:
        return 2;
    case T::display:
        return 3;
    case T::airPlay:
        return 4;
    case T::other:
        return 5;
    case T::aggregate:
        return 6;
    case T::virtual_:
        return 7;
    }
    // Reached only by a value that is no enumerator; it ranks with other.
    return 5;
}

}  // namespace

QString toRaw(AudioDevice::Transport transport) {
    return raw_enum::toRaw(kTransportRaw, transport);
}

std::optional<AudioDevice::Transport> audioTransportFromRaw(QStringView raw) {
    return raw_enum::fromRaw<AudioDevice::Transport>(kTransportRaw, raw);
}

QString AudioDevice::symbol(bool forInput) const {
    // The longer names are tested first because "AirPods Pro" also contains "AirPods" and would
    // otherwise get the plain symbol.
    if (name.contains(u"AirPods Max", Qt::CaseInsensitive))
        return u"airpodsmax"_s;
    if (name.contains(u"AirPods Pro", Qt::CaseInsensitive))
        return u"airpodspro"_s;
    if (name.contains(u"AirPods", Qt::CaseInsensitive))
        return u"airpods"_s;
    switch (transport) {
    case Transport::builtIn:
        return u"laptopcomputer"_s;
    case Transport::bluetooth:
        return u"headphones"_s;
    case Transport::usb:
        return forInput ? u"mic"_s : u"hifispeaker"_s;
    case Transport::display:
        return u"display"_s;
    case Transport::airPlay:
        return u"airplayaudio"_s;
    case Transport::virtual_:
    case Transport::aggregate:
        return u"waveform"_s;
    case Transport::other:
        break;
    }
    return forInput ? u"mic"_s : u"speaker.wave.2"_s;
}

QList<AudioDevice> AudioDevice::sorted(QList<AudioDevice> devices) {
    // Works on the by-value parameter, so the caller's list keeps its order.
    std::stable_sort(devices.begin(), devices.end(), [](const AudioDevice& a, const AudioDevice& b) {
        const int rankA = rank(a.transport);
        const int rankB = rank(b.transport);
        if (rankA != rankB)
            return rankA < rankB;
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return devices;
}

}  // namespace quillmoor
