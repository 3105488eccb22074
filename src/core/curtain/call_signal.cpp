/*
 * Turns microphone and camera readings into a call state that ignores short changes. Each reading
 * is first reduced to whether a foreign process uses the microphone and which app best explains
 * it, leaving out the own process and speech daemons. CallSignal keeps the latest inputs and two
 * start times, one for the on-delay and one for the hold, and every entry point recomputes the
 * state from them. No timer runs here, so the caller has to call advance at the time nextChange
 * gives for a delay to take effect.
 */
#include "core/curtain/call_signal.h"

#include <algorithm>
#include <array>
#include <limits>

#include <QtCore/QStringView>

namespace quillmoor {
namespace {

struct KnownApp {
    QStringView bundleID;
    QStringView name;
    CallApp::Kind kind;
};

// Searched in order; the first match wins.
constexpr std::array<KnownApp, 16> kKnownApps{{
    {u"us.zoom.xos", u"Zoom", CallApp::Kind::call},
    {u"com.microsoft.teams", u"Microsoft Teams", CallApp::Kind::call},
    {u"com.microsoft.teams2", u"Microsoft Teams", CallApp::Kind::call},
    {u"com.apple.FaceTime", u"FaceTime", CallApp::Kind::call},
    {u"com.apple.avconferenced", u"FaceTime", CallApp::Kind::call},
    {u"com.tinyspeck.slackmacgap", u"Slack", CallApp::Kind::call},
    {u"com.hnc.Discord", u"Discord", CallApp::Kind::call},
    {u"com.cisco.webexmeetingsapp", u"Webex", CallApp::Kind::call},
    {u"Cisco-Systems.Spark", u"Webex", CallApp::Kind::call},
    {u"com.apple.Safari", u"Safari", CallApp::Kind::browser},
    {u"com.apple.WebKit.GPU", u"Safari", CallApp::Kind::browser},
    {u"com.google.Chrome", u"Google Chrome", CallApp::Kind::browser},
    {u"company.thebrowser.Browser", u"Arc", CallApp::Kind::browser},
    {u"org.mozilla.firefox", u"Firefox", CallApp::Kind::browser},
    {u"com.microsoft.edgemac", u"Microsoft Edge", CallApp::Kind::browser},
    {u"com.brave.Browser", u"Brave", CallApp::Kind::browser},
}};

constexpr std::array<QStringView, 6> kSystemDaemons{
    u"historicalaudiod", u"corespeechd", u"speechrecognitiond", u"heard", u"assistantd", u"localspeechrecognition",
};

bool isDaemonName(QStringView text) {
    return std::find(kSystemDaemons.cbegin(), kSystemDaemons.cend(), text) != kSystemDaemons.cend();
}

// Takes a bare daemon name or a dotted identifier under com.apple., so "com.apple.heard" counts
// but "org.example.heard" does not.
bool namesDaemon(QStringView text) {
    if (isDaemonName(text))
        return true;
    if (!text.startsWith(u"com.apple."))
        return false;
    // The last non-empty component after a dot.
    QStringView last = text;
    for (QStringView component : text.split(u'.', Qt::SkipEmptyParts))
        last = component;
    return isDaemonName(last);
}

// Requiring a dot after the prefix lets "com.google.Chrome.helper" match Chrome while
// "com.microsoft.teams2" does not match "com.microsoft.teams". The size test comes first so that
// at() stays in range.
bool matches(QStringView bundleID, QStringView known) {
    return bundleID == known
        || (bundleID.size() > known.size() && bundleID.startsWith(known) && bundleID.at(known.size()) == u'.');
}

struct OtherMic {
    bool inUse = false;
    std::optional<CallApp> app;
};

// Microphone use by anything but this app and the system's speech daemons.
OtherMic otherMic(const CallInputs& inputs, qint32 ownPID) {
    if (inputs.mic.isDeviceWide()) {
        // The app's own capture makes the device run too, so a device-wide reading
        // cannot tell it from a call and counts as quiet while the app captures.
        return {inputs.mic.deviceRunning() && !inputs.ownCaptureRunning, std::nullopt};
    }
    std::optional<CallApp> chosen;
    for (const MicClient& client : inputs.mic.clients()) {
        if (client.pid == ownPID || client.isSystemDaemon())
            continue;
        CallApp app(client);
        // A lower kind wins; ties keep the earlier client.
        if (!chosen || toRaw(app.kind) < toRaw(chosen->kind))
            chosen = std::move(app);
    }
    if (!chosen)
        return {};
    return {true, std::move(chosen)};
}

}  // namespace

bool MicClient::isSystemDaemon() const {
    return (bundleID && namesDaemon(*bundleID)) || (name && namesDaemon(*name));
}

QList<MicClient> MicReading::clients() const {
    if (const auto* list = std::get_if<QList<MicClient>>(&m_value))
        return *list;
    return {};
}

bool MicReading::deviceRunning() const {
    const bool* running = std::get_if<bool>(&m_value);
    return running && *running;
}

CallApp::CallApp(const MicClient& client) : name(client.name), bundleID(client.bundleID), kind(Kind::other) {
    if (!client.bundleID)
        return;
    for (const KnownApp& known : kKnownApps) {
        if (matches(*client.bundleID, known.bundleID)) {
            name = known.name.toString();
            kind = known.kind;
            return;
        }
    }
}

int toRaw(CallApp::Kind kind) {
    return static_cast<int>(kind);
}

// The range is checked before the cast, which relies on other staying the highest enumerator.
std::optional<CallApp::Kind> callAppKindFromRaw(qint64 raw) {
    if (raw < 0 || raw > toRaw(CallApp::Kind::other))
        return std::nullopt;
    return static_cast<CallApp::Kind>(raw);
}

CallSignal::CallSignal(qint32 ownPID, const CallInputs& inputs, double now) : m_ownPID(ownPID), m_inputs(inputs) {
    // A start at minus infinity makes the elapsed time infinite, so the evaluate call below passes
    // the micDelay test at once. It has to be set first, since evaluate would otherwise start the
    // delay at now.
    if (otherMic(inputs, ownPID).inUse)
        m_micSince = -std::numeric_limits<double>::infinity();
    evaluate(now);
}

void CallSignal::update(const CallInputs& inputs, double now) {
    m_inputs = inputs;
    evaluate(now);
}

void CallSignal::advance(double now) {
    evaluate(now);
}

std::optional<double> CallSignal::nextChange() const {
    // In a call only the hold can be pending: quiet since 20 gives 23. Outside one, microphone use
    // since 10 gives 15.
    if (m_state.inCall)
        return m_quietSince ? std::optional(*m_quietSince + releaseDelay) : std::nullopt;
    return m_micSince ? std::optional(*m_micSince + micDelay) : std::nullopt;
}

void CallSignal::evaluate(double now) {
    OtherMic mic = otherMic(m_inputs, m_ownPID);
    // Any evaluation without foreign use restarts the on-delay: use from 10, gone at 14 and back
    // at 15 counts from 20.
    if (!mic.inUse)
        m_micSince.reset();
    else if (!m_micSince)
        m_micSince = now;

    bool inCall = false;
    // The last condition carries on a call that the camera began: with both on at 10 and the
    // camera off at 12, the microphone has only 2 s but the call stays. It also lets microphone
    // use that returns during the hold resume the call without a new on-delay.
    if (m_inputs.camera || (m_micSince && now - *m_micSince >= micDelay) || (m_state.inCall && mic.inUse)) {
        inCall = true;
        m_quietSince.reset();
    } else if (m_state.inCall) {
        if (!m_quietSince)
            m_quietSince = now;
        // Quiet first seen at 20 still reads as a call at 22 and ends at 23.
        if (now - *m_quietSince >= releaseDelay)
            m_quietSince.reset();
        else
            inCall = true;
    }
    m_state = CallState{inCall, mic.inUse, std::move(mic.app), m_inputs.camera};
}

}  // namespace quillmoor
