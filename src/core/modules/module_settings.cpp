#include "core/modules/module_settings.h"

#include <algorithm>

#include <QtCore/QJsonArray>

#include "core/foundation/checked_math.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"

namespace quillmoor {
namespace {

constexpr qsizetype kLastIndex = qsizetype(kAllQuillmoorModules.size()) - 1;

// The listed modules in registry order, once each, Inbox always first.
QList<QuillmoorModuleID> normalized(const QList<QuillmoorModuleID>& list) {
    QList<QuillmoorModuleID> result;
    for (QuillmoorModuleID module : kAllQuillmoorModules) {
        if (module == QuillmoorModuleID::inbox || list.contains(module))
            result.append(module);
    }
    return result;
}

QList<QuillmoorModuleID> defaultEnabled() {
    QList<QuillmoorModuleID> result;
    for (QuillmoorModuleID module : kAllQuillmoorModules) {
        if (enabledByDefault(module))
            result.append(module);
    }
    return normalized(result);
}

// Known module ids of a list of texts; unknown ones are skipped.
QList<QuillmoorModuleID> modules(const QList<QString>& texts) {
    QList<QuillmoorModuleID> result;
    for (const QString& text : texts) {
        if (const auto module = quillmoorModuleIDFromRaw(text))
            result.append(*module);
    }
    return result;
}

QJsonArray rawIDs(const QList<QuillmoorModuleID>& list) {
    QJsonArray array;
    for (QuillmoorModuleID module : list)
        array.append(toRaw(module));
    return array;
}

}  // namespace

QuillmoorModuleSettings::QuillmoorModuleSettings() : m_enabled(defaultEnabled()) {}

QuillmoorModuleSettings::QuillmoorModuleSettings(const QList<QuillmoorModuleID>& enabled)
    : m_enabled(normalized(enabled)) {}

void QuillmoorModuleSettings::set(QuillmoorModuleID module, bool enabled) {
    if (module == QuillmoorModuleID::inbox)
        return;
    if (enabled)
        m_enabled.append(module);
    else
        m_enabled.removeAll(module);
    m_enabled = normalized(m_enabled);
    applyPreferredOrder();
}

void QuillmoorModuleSettings::setNewSessionAlerts(SessionAlertMode mode) {
    if (mode != SessionAlertMode::mute)
        m_newSessionAlerts = mode;
}

void QuillmoorModuleSettings::applyPreferredOrder() {
    QList<QuillmoorModuleID> result{QuillmoorModuleID::inbox};
    for (QuillmoorModuleID module : std::as_const(m_preferredOrder)) {
        if (m_enabled.contains(module) && !result.contains(module))
            result.append(module);
    }
    for (QuillmoorModuleID module : std::as_const(m_enabled)) {
        if (!result.contains(module))
            result.append(module);
    }
    m_enabled = std::move(result);
}

QList<QuillmoorModuleID> QuillmoorModuleSettings::navigationOrder() const {
    QList<QuillmoorModuleID> order{QuillmoorModuleID::inbox};
    for (QuillmoorModuleID module : m_preferredOrder) {
        if (!order.contains(module))
            order.append(module);
    }
    for (QuillmoorModuleID module : kAllQuillmoorModules) {
        if (!order.contains(module))
            order.append(module);
    }
    return order;
}

QList<QuillmoorModuleID> QuillmoorModuleSettings::primaryNavigation() const {
    QList<QuillmoorModuleID> result;
    for (QuillmoorModuleID module : navigationOrder()) {
        if (isPrimary(module) && isEnabled(module))
            result.append(module);
    }
    return result;
}

QList<QuillmoorModuleID> QuillmoorModuleSettings::moreNavigation() const {
    QList<QuillmoorModuleID> result;
    for (QuillmoorModuleID module : navigationOrder()) {
        if (!(isPrimary(module) && isEnabled(module)))
            result.append(module);
    }
    return result;
}

void QuillmoorModuleSettings::moveNavigation(QuillmoorModuleID module, qint64 offset) {
    if (module == QuillmoorModuleID::inbox)
        return;
    QList<QuillmoorModuleID> order = navigationOrder();
    const qsizetype index = order.indexOf(module);
    const qint64 target = std::clamp<qint64>(checked::saturatingAdd(index, offset), 1, kLastIndex);
    order.removeAt(index);
    order.insert(qsizetype(target), module);
    m_preferredOrder = std::move(order);
    applyPreferredOrder();
}

QuillmoorModuleID QuillmoorModuleSettings::module(QuillmoorModuleID after, qint64 step) const {
    if (m_enabled.isEmpty())
        return QuillmoorModuleID::inbox;
    const qsizetype index = m_enabled.indexOf(after);
    if (index < 0)
        return m_enabled.first();
    const qint64 n = m_enabled.size();
    // Reducing the step first keeps the sum far from overflow.
    const qint64 wrapped = ((index + step % n) % n + n) % n;
    return m_enabled.at(qsizetype(wrapped));
}

QuillmoorModuleSettings QuillmoorModuleSettings::load(const Preferences& defaults) {
    const auto data = defaults.data(QString::fromLatin1(defaultsKey));
    if (!data)
        return {};
    auto decoded = json::decode<QuillmoorModuleSettings>(*data, json::KeyStyle::Exact);
    return decoded ? std::move(*decoded) : QuillmoorModuleSettings{};
}

void QuillmoorModuleSettings::save(Preferences& defaults) const {
    const QByteArray bytes = json::toBytes(toJson());
    if (!bytes.isEmpty())
        defaults.setData(defaultsKey, bytes);
}

json::Result<QuillmoorModuleSettings> QuillmoorModuleSettings::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    QuillmoorModuleSettings settings;
    // A present "enabled" must be an array of texts, or the record is unreadable.
    const auto enabled = r.optional<QList<QString>>(u"enabled");
    if (r.failed())
        return r.finish(std::move(settings));

    const auto flag = [&](QStringView key, bool fallback) { return r.tolerant<bool>(key).value_or(fallback); };
    settings.showVolumeReading = flag(u"showVolumeReading", true);
    settings.showBatteryReading = flag(u"showBatteryReading", true);
    settings.showMusicSlot = flag(u"showMusicSlot", false);
    settings.showMusicActivity = flag(u"showMusicActivity", true);
    settings.hapticFeedback = flag(u"hapticFeedback", true);
    settings.swipeNavigation = flag(u"swipeNavigation", true);
    settings.quietAgentsDuringFocus = flag(u"quietAgentsDuringFocus", true);
    if (const auto text = r.tolerant<QString>(u"noticeLength"))
        settings.noticeLength = noticeLengthScaleFromRaw(*text).value_or(NoticeLengthScale::default_);
    if (const auto text = r.tolerant<QString>(u"newSessionAlerts"))
        settings.setNewSessionAlerts(sessionAlertModeFromRaw(*text).value_or(SessionAlertMode::interrupt));

    settings.m_enabled = enabled ? normalized(modules(*enabled)) : defaultEnabled();

    auto order = r.tolerant<QList<QString>>(u"preferredOrder");
    if (!order)
        order = r.tolerant<QList<QString>>(u"favorites");
    if (order) {
        settings.m_preferredOrder = modules(*order);
        settings.m_preferredOrder.removeAll(QuillmoorModuleID::inbox);
    }
    settings.applyPreferredOrder();
    return settings;
}

QJsonValue QuillmoorModuleSettings::toJson() const {
    QJsonObject object;
    object.insert(QLatin1StringView("enabled"), rawIDs(m_enabled));
    object.insert(QLatin1StringView("preferredOrder"), rawIDs(m_preferredOrder));
    object.insert(QLatin1StringView("showVolumeReading"), showVolumeReading);
    object.insert(QLatin1StringView("showBatteryReading"), showBatteryReading);
    object.insert(QLatin1StringView("showMusicSlot"), showMusicSlot);
    object.insert(QLatin1StringView("showMusicActivity"), showMusicActivity);
    object.insert(QLatin1StringView("hapticFeedback"), hapticFeedback);
    object.insert(QLatin1StringView("noticeLength"), toRaw(noticeLength));
    object.insert(QLatin1StringView("swipeNavigation"), swipeNavigation);
    object.insert(QLatin1StringView("newSessionAlerts"), toRaw(m_newSessionAlerts));
    object.insert(QLatin1StringView("quietAgentsDuringFocus"), quietAgentsDuringFocus);
    return object;
}

}  // namespace quillmoor
