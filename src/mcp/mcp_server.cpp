/*
 * Turns one line of JSON-RPC text into the bytes of one reply, or into nothing when none is due.
 * replyLineInto parses the line and settles the id, answer checks the envelope and picks the
 * method, and toolCall and resourcesRead handle what needs the state. Those return only a tail,
 * the reply from after the id onwards, and withId puts the id in front. A malformed or unknown
 * request gets a JSON-RPC error, while a tool that finds no usable state or cannot queue its card
 * gives a result marked isError. The two fixed lists are built once per process.
 */
#include "mcp/mcp_server.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

#include "mcp/status_cards.h"

namespace quillmoor::mcp::server {
namespace {

// The first four codes are the ones JSON-RPC 2.0 reserves. The last lies in the range it leaves to
// servers, and resources/read uses it when the state cannot be loaded.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerError = -32000;

// Replies are written after '{"id":<id>,': the rest of the reply's members are sorted,
// and every slash is written "\/".
std::string errorTail(int code, std::string_view message) {
    // The tail closes the object that withId opens, so neither half is JSON by itself. With id 7
    // the joined line reads {"id":7,"error":{"code":-32601,"message":"Method not
    // found."},"jsonrpc":"2.0"}.
    std::string tail = R"("error":{"code":)";
    tail += std::to_string(code);
    tail += R"(,"message":)";
    // The message may be an error text from the state, so it is written as a JSON string, not
    // pasted between quotes.
    writeJsonText(tail, message, true);
    tail += R"(},"jsonrpc":"2.0"})";
    return tail;
}

// Here the payload follows "jsonrpc" while an error precedes it: that is the sorted order of
// error, jsonrpc, result.
std::string resultTail(const JsonValue& result) {
    std::string tail = R"("jsonrpc":"2.0","result":)";
    writeJson(tail, result, true);
    tail += '}';
    return tail;
}

// The content list of a tool result, with a single text item. Members are appended in alphabetical
// order here and in the other builders below; keep that when adding one.
JsonValue textContent(std::string text) {
    JsonValue item = JsonValue::makeObject();
    item.members.push_back({"text", JsonValue::makeText(std::move(text))});
    item.members.push_back({"type", JsonValue::makeText("text")});
    JsonValue content = JsonValue::makeArray();
    content.items.push_back(std::move(item));
    return content;
}

// {"content": [{"type": "text", "text": <object as JSON with sorted keys>}]}
JsonValue textResult(const JsonValue& object) {
    JsonValue result = JsonValue::makeObject();
    // The object becomes text first, and resultTail then writes that text as a JSON string. So
    // {"queued":true} travels as "{\"queued\":true}" and the client parses twice.
    result.members.push_back({"content", textContent(toJson(object, true))});
    return result;
}

// A tool's refusal: a result marked as an error, holding the refusal's text.
std::string refusalTail(std::string message) {
    // At the JSON-RPC level this is a success: only isError tells the client that the tool did not
    // do its work.
    JsonValue result = JsonValue::makeObject();
    result.members.push_back({"content", textContent(std::move(message))});
    result.members.push_back({"isError", JsonValue::makeBool(true)});
    return resultTail(result);
}

// Just the four characters JSON allows between tokens, whatever the locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True for an empty line too, so that gets no reply rather than a parse error.
bool isBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), isSpace);
}

// A JSON text as written, without white space between tokens and with every slash in a
// string written as \/, as replies are written; appended to `out`.
void appendCompacted(std::string& out, std::string_view source) {
    // Expects text that has already been read as JSON; it tracks only whether it is inside a
    // string. The string "a/b" comes out as "a\/b", and "a\/b" stays as it is.
    bool inString = false;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (!inString) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                continue;
            inString = c == '"';
            out += c;
            continue;
        }
        // An escape is copied as a pair. Otherwise \" would seem to end the string, and the slash
        // of \/ would get a second backslash.
        if (c == '\\') {
            out += c;
            // The check keeps a backslash at the very end from reading past the source.
            if (++i < source.size())
                out += source[i];
            continue;
        }
        if (c == '/')
            out += '\\';
        else if (c == '"')
            inString = false;
        out += c;
    }
}

std::string compacted(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    appendCompacted(out, source);
    return out;
}

std::string withId(std::string_view id, std::string_view tail) {
    std::string out;
    // 7 is the six characters of {"id": and the comma after the id.
    out.reserve(7 + id.size() + tail.size());
    out += R"({"id":)";
    out += id;
    out += ',';
    out += tail;
    return out;
}

JsonValue emptyObject() {
    return JsonValue::makeObject();
}

JsonValue initializeResult(const JsonValue& params) {
    // A client asking for "2025-03-26" gets it back. An unknown version, one that is not text, or
    // none at all gets the default, and the client decides whether to go on. The choice is not
    // stored, so later requests are answered the same way whatever was agreed.
    std::string version(kDefaultVersion);
    if (const JsonValue* asked = params.find("protocolVersion"); asked && asked->kind == JsonValue::Kind::text) {
        for (const std::string_view supported : kSupportedVersions) {
            if (asked->text == supported)
                version = asked->text;
        }
    }
    // An empty object announces the feature without its optional parts, such as change
    // notifications.
    JsonValue capabilities = JsonValue::makeObject();
    capabilities.members.push_back({"resources", emptyObject()});
    capabilities.members.push_back({"tools", emptyObject()});
    JsonValue info = JsonValue::makeObject();
    info.members.push_back({"name", JsonValue::makeText(std::string(kServerName))});
    info.members.push_back({"version", JsonValue::makeText(std::string(kServerVersion))});
    JsonValue result = JsonValue::makeObject();
    result.members.push_back({"capabilities", std::move(capabilities)});
    result.members.push_back({"protocolVersion", JsonValue::makeText(std::move(version))});
    result.members.push_back({"serverInfo", std::move(info)});
    return result;
}

// JSON Schema counts maxLength in code points, while checkCardArguments counts grapheme clusters
// and bytes. The schema guides the client; that check decides.
JsonValue textSchema(int maxLength) {
    JsonValue schema = JsonValue::makeObject();
    schema.members.push_back({"maxLength", JsonValue::makeInteger(maxLength)});
    schema.members.push_back({"type", JsonValue::makeText("string")});
    return schema;
}

JsonValue toolDescriptor(std::string_view name, std::string_view description, JsonValue schema) {
    JsonValue tool = JsonValue::makeObject();
    tool.members.push_back({"description", JsonValue::makeText(std::string(description))});
    tool.members.push_back({"inputSchema", std::move(schema)});
    tool.members.push_back({"name", JsonValue::makeText(std::string(name))});
    return tool;
}

// Built on the first call and then shared, since nothing in it depends on the request. A new tool
// needs a descriptor here and a branch in toolCall, which does not consult this list.
const std::string& toolsListTail() {
    static const std::string tail = [] {
        JsonValue noArguments = JsonValue::makeObject();
        // This only tells clients that arguments are unwelcome; toolCall refuses them itself.
        noArguments.members.push_back({"additionalProperties", JsonValue::makeBool(false)});
        noArguments.members.push_back({"properties", emptyObject()});
        noArguments.members.push_back({"type", JsonValue::makeText("object")});
        JsonValue properties = JsonValue::makeObject();
        properties.members.push_back({"detail", textSchema(500)});
        properties.members.push_back({"title", textSchema(120)});
        JsonValue required = JsonValue::makeArray();
        required.items.push_back(JsonValue::makeText("title"));
        JsonValue cardArguments = JsonValue::makeObject();
        cardArguments.members.push_back({"additionalProperties", JsonValue::makeBool(false)});
        cardArguments.members.push_back({"properties", std::move(properties)});
        cardArguments.members.push_back({"required", std::move(required)});
        cardArguments.members.push_back({"type", JsonValue::makeText("object")});
        JsonValue tools = JsonValue::makeArray();
        // noArguments is passed by copy because three tools share it; cardArguments has one user
        // and is moved.
        tools.items.push_back(toolDescriptor(
            "get_status", "Read Quillmoor\u2019s live machine health, connection and chat counts.", noArguments));
        tools.items.push_back(toolDescriptor("get_nearby_aircraft",
                                             "Read fresh nearby aircraft from enabled Flights. Coordinates stay on "
                                             "this computer. Never starts collection or speech.",
                                             noArguments));
        tools.items.push_back(toolDescriptor(
            "list_threads", "Read visible chat titles, states and reported token totals. No prompts or code.",
            noArguments));
        tools.items.push_back(toolDescriptor(
            "show_status_card", "Show a brief local status card in Quillmoor\u2019s notch.", std::move(cardArguments)));
        JsonValue result = JsonValue::makeObject();
        result.members.push_back({"tools", std::move(tools)});
        return resultTail(result);
    }();
    return tail;
}

const std::string& resourcesListTail() {
    static const std::string tail = [] {
        JsonValue resource = JsonValue::makeObject();
        resource.members.push_back({"mimeType", JsonValue::makeText("application/json")});
        resource.members.push_back({"name", JsonValue::makeText("Quillmoor status")});
        // The same constant that resourcesRead compares with, so a client can send back the
        // address it was given.
        resource.members.push_back({"uri", JsonValue::makeText(std::string(kStatusURI))});
        JsonValue list = JsonValue::makeArray();
        list.items.push_back(std::move(resource));
        JsonValue result = JsonValue::makeObject();
        result.members.push_back({"resources", std::move(list)});
        return resultTail(result);
    }();
    return tail;
}

// An absolute variable's value without repeated slashes, "." or ".."; empty when the
// variable is unset or relative, as the XDG rules ignore relative values.
std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset: its first character is the terminator, not a
    // slash.
    if (!value || value[0] != '/')
        return {};
    return cleanPath(value);
}

}  // namespace

// The state object keeps the folder, and toolCall asks it for the folder when writing a card, so
// reading and writing use the same one.
McpServer::McpServer(std::string directory) : m_state(std::move(directory)) {}

std::optional<std::string> McpServer::replyLine(std::string_view line, double now) {
    std::string out;
    if (!replyLineInto(out, line, now))
        return std::nullopt;
    return out;
}

// Nothing is appended when this returns false, so replies to several lines can be gathered in one
// buffer. The checks go from the text inwards: blank, not JSON, a number out of range, not an
// object, no id.
bool McpServer::replyLineInto(std::string& out, std::string_view line, double now) {
    if (isBlank(line))
        return false;
    // Besides the value, the reader reports where the id stands in the line, since the reply
    // repeats its source text.
    const auto read = readJson(line, JsonReadOptions{.checkOnlyKey = {}, .spanKey = "id"});
    if (!read) {
        out += withId("null", errorTail(kParseError, "Parse error."));
        return true;
    }
    // The id exactly as the request wrote it: a number beyond 64 bits stays as it was.
    const std::string_view id = read->keySpan ? line.substr(read->keySpan->offset, read->keySpan->length) : "";
    // The id of a line whose text is JSON is echoed even when a number in it is not, unless
    // the id is that number: no strict reader would read the reply.
    if (read->beyondDouble) {
        // The id is read again alone to learn whether it holds the bad number.
        // {"id":5,"params":1e999} is answered with id 5, {"id":1e999} with null.
        out += withId(!id.empty() && readJsonValue(id) ? compacted(id) : "null", errorTail(kParseError, "Parse error."));
        return true;
    }
    const JsonValue& request = read->value;
    // An array lands here too, so a batch of requests gets one error with a null id.
    if (request.kind != JsonValue::Kind::object) {
        out += withId("null", errorTail(kInvalidRequest, "Invalid JSON-RPC request."));
        return true;
    }
    // This comes before answer runs, so a tools/call without an id has no effect: it queues no
    // card.
    if (!request.find("id"))
        return false;  // a notification, whatever else it holds
    // The id's type is not checked. Compacting alters only its spelling: "a/b" returns as "a\/b",
    // which is the same string.
    out += withId(compacted(id), answer(request, now));
    return true;
}

// The reply to a request with an id, after the id.
std::string McpServer::answer(const JsonValue& request, double now) {
    const JsonValue* version = request.find("jsonrpc");
    const JsonValue* method = request.find("method");
    // The version must be the text "2.0"; the number 2.0 is refused like a missing member.
    if (!version || version->kind != JsonValue::Kind::text || version->text != "2.0" || !method ||
        method->kind != JsonValue::Kind::text)
        return errorTail(kInvalidRequest, "Invalid JSON-RPC request.");
    // Static, so that the reference below has something lasting to bind to. Missing or non-object
    // params count as empty, and the method then reports what it lacks: tools/call answers that a
    // tool name is required.
    static const JsonValue noParams = JsonValue::makeObject();
    const JsonValue* paramsValue = request.find("params");
    const JsonValue& params = paramsValue && paramsValue->kind == JsonValue::Kind::object ? *paramsValue : noParams;
    const std::string& name = method->text;
    if (name == "tools/call")
        return toolCall(params, now);
    if (name == "initialize")
        return resultTail(initializeResult(params));
    // Nothing varies here, so the tail is spelled out, including the brace that closes the whole
    // reply.
    if (name == "ping")
        return R"("jsonrpc":"2.0","result":{}})";
    if (name == "tools/list")
        return toolsListTail();
    if (name == "resources/list")
        return resourcesListTail();
    if (name == "resources/read")
        return resourcesRead(params, now);
    return errorTail(kMethodNotFound, "Method not found.");
}

std::string McpServer::toolCall(const JsonValue& params, double now) {
    // Mistakes in the call itself become JSON-RPC errors; trouble with the state or the card
    // folder becomes a refusal that the tool's user can read.
    const JsonValue* name = params.find("name");
    if (!name || name->kind != JsonValue::Kind::text)
        return errorTail(kInvalidParams, "A tool name is required.");
    // Arguments that are null, an array or a plain value count as none given.
    static const JsonValue noArguments = JsonValue::makeObject();
    const JsonValue* argumentsValue = params.find("arguments");
    const JsonValue& arguments =
        argumentsValue && argumentsValue->kind == JsonValue::Kind::object ? *argumentsValue : noArguments;
    const std::string& tool = name->text;

    // The state is checked before the tool: a stopped app is the first thing to report.
    if (tool == "get_status") {
        // This is already a whole reply tail, so it is returned below without resultTail around
        // it.
        auto tail = m_state.statusTail(now);
        if (!tail)
            return refusalTail(std::move(tail.error()));
        if (!arguments.members.empty())
            return errorTail(kInvalidParams, "get_status accepts no arguments.");
        return std::string(*tail);
    }
    // Loaded before the name is compared, so even an unknown tool gets the refusal while the state
    // cannot be had.
    auto state = m_state.load(now);
    if (!state)
        return refusalTail(std::move(state.error()));
    if (tool == "get_nearby_aircraft") {
        if (!arguments.members.empty())
            return errorTail(kInvalidParams, "get_nearby_aircraft accepts no arguments.");
        // Relies on load handing out only states that hold "flights"; the members listed below
        // have fallbacks instead.
        return resultTail(textResult(*state->find("flights")));
    }
    if (tool == "list_threads") {
        if (!arguments.members.empty())
            return errorTail(kInvalidParams, "list_threads accepts no arguments.");
        const JsonValue* threads = state->find("threads");
        const JsonValue* sampledAt = state->find("sampledAt");
        JsonValue listed = JsonValue::makeObject();
        // Both members are present in every listing: a missing time gives a default value, missing
        // threads an empty array.
        listed.members.push_back({"sampledAt", sampledAt ? *sampledAt : JsonValue()});
        listed.members.push_back({"threads", threads ? *threads : JsonValue::makeArray()});
        return resultTail(textResult(listed));
    }
    if (tool == "show_status_card") {
        // Must come first: once it passes, the title exists and is text, and a detail, if present,
        // is text, which the calls below take for granted.
        if (const auto refusal = checkCardArguments(arguments))
            return errorTail(kInvalidParams, *refusal);
        const JsonValue* detail = arguments.find("detail");
        auto written =
            writeStatusCard(m_state.directory(), arguments.find("title")->text, detail ? detail->text : "", now);
        if (!written)
            return refusalTail(std::move(written.error()));
        JsonValue queued = JsonValue::makeObject();
        // Says that the card's file is in the inbox, not that the card has been shown.
        queued.members.push_back({"queued", JsonValue::makeBool(true)});
        return resultTail(textResult(queued));
    }
    return errorTail(kInvalidParams, "Unknown Quillmoor tool.");
}

std::string McpServer::resourcesRead(const JsonValue& params, double now) {
    const JsonValue* uri = params.find("uri");
    // The address must match exactly; a missing one and a wrong one get the same answer.
    if (!uri || uri->kind != JsonValue::Kind::text || uri->text != kStatusURI)
        return errorTail(kInvalidParams, "Unknown resource.");
    auto state = m_state.load(now);
    // Unlike in toolCall, this is a JSON-RPC error, since a resource result has no isError mark.
    if (!state)
        return errorTail(kServerError, state.error());
    JsonValue content = JsonValue::makeObject();
    content.members.push_back({"mimeType", JsonValue::makeText("application/json")});
    // The whole state goes in as a string, which the client parses once more.
    content.members.push_back({"text", JsonValue::makeText(toJson(*state, true))});
    content.members.push_back({"uri", JsonValue::makeText(std::string(kStatusURI))});
    JsonValue contents = JsonValue::makeArray();
    contents.items.push_back(std::move(content));
    JsonValue result = JsonValue::makeObject();
    // A resource result names its list "contents", where a tool result says "content".
    result.members.push_back({"contents", std::move(contents)});
    return resultTail(result);
}

const std::string& tooLongReply() {
    // The number in the text repeats kRequestLineLimit by hand, so the two must change together.
    static const std::string reply =
        withId("null", errorTail(kInvalidRequest, "Invalid JSON-RPC request: the line is longer than 65536 bytes."));
    return reply;
}

// With HOME=/home/user and no XDG_DATA_HOME this gives /home/user/.local/share/Quillmoor; with
// XDG_DATA_HOME=/data it gives /data/Quillmoor. The folder is not created here.
std::string supportDirectory() {
    std::string home = absoluteEnv("HOME");
    if (home.empty()) {
        // The password database stands in when HOME is unset or relative, and the root folder when
        // that has no entry. The entry's storage belongs to the C library and a later lookup may
        // overwrite it, so the path is copied at once.
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
            home = cleanPath(entry->pw_dir);
        else
            home.push_back('/');
    }
    std::string data = absoluteEnv("XDG_DATA_HOME");
    if (data.empty())
        data = home + "/.local/share";
    return data + "/Quillmoor";
}

double wallClockNow() {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    // Whole milliseconds are counted in integers before the division, so finer digits are cut off,
    // not rounded: 1700000000 s and 123456789 ns give 1700000000.123. Widening first keeps the
    // product from overflowing a narrower time_t.
    const std::int64_t milliseconds = std::int64_t(clock.tv_sec) * 1000 + clock.tv_nsec / 1'000'000;
    return double(milliseconds) / 1000.0;
}

}  // namespace quillmoor::mcp::server
