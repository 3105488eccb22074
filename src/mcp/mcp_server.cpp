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

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerError = -32000;

// Replies are written after '{"id":<id>,': the rest of the reply's members are sorted,
// and every slash is written "\/".
std::string errorTail(int code, std::string_view message) {
    std::string tail = R"("error":{"code":)";
    tail += std::to_string(code);
    tail += R"(,"message":)";
    writeJsonText(tail, message, true);
    tail += R"(},"jsonrpc":"2.0"})";
    return tail;
}

std::string resultTail(const JsonValue& result) {
    std::string tail = R"("jsonrpc":"2.0","result":)";
    writeJson(tail, result, true);
    tail += '}';
    return tail;
}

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
    result.members.push_back({"content", textContent(toJson(object, true))});
    return result;
}

// A tool's refusal: a result marked as an error, holding the refusal's text.
std::string refusalTail(std::string message) {
    JsonValue result = JsonValue::makeObject();
    result.members.push_back({"content", textContent(std::move(message))});
    result.members.push_back({"isError", JsonValue::makeBool(true)});
    return resultTail(result);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), isSpace);
}

// A JSON text as written, without white space between tokens and with every slash in a
// string written as \/, as replies are written; appended to `out`.
void appendCompacted(std::string& out, std::string_view source) {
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
        if (c == '\\') {
            out += c;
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

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether a checked value is the string `quoted` (quotation marks included) written as it
// reads, without escapes: its bytes are those, compared in a size known here.
template <std::size_t N>
bool isPlainText(const std::optional<std::string_view>& value, const char (&quoted)[N]) {
    return value && value->size() == N - 1 && std::memcmp(value->data(), quoted, N - 1) == 0;
}

// The last value under each of `keys` among a checked object's members, in their order;
// false when a key opens with a byte-order mark (whose matching the reader leaves to
// rules of its own).
template <std::size_t N>
bool lastMembers(std::string_view object, const std::array<std::string_view, N>& keys,
                 std::array<std::optional<std::string_view>, N>& values) {
    for (CheckedWalk walk(object, false); walk.next();) {
        const std::string_view key = walk.key();
        if (key.starts_with(kByteOrderMark))
            return false;
        for (std::size_t i = 0; i < N; ++i) {
            if (key == keys[i]) {
                values[i] = walk.value();
                break;
            }
        }
    }
    return true;
}

// One pass over a request line in the forms clients write, checking it as it goes: every
// byte outside them gives up, so what it accepts is JSON the checking loop accepts.
class PlainRequest {
public:
    explicit PlainRequest(std::string_view line)
        : m_at(reinterpret_cast<const unsigned char*>(line.data())), m_end(m_at + line.size()) {}

    // Whether the line takes the forms read here; found() then holds its members.
    bool run() {
        space();
        if (m_at == m_end || *m_at != '{' || !object(1, Role::request))
            return false;
        space();
        return m_at == m_end;
    }

    const RequestMembers& found() const { return m_found; }

private:
    enum class Role : std::uint8_t { request, params, other };
    static constexpr int kDepth = 32;

    void space() {
        // Most lines have none between tokens, or a single space.
        while (m_at != m_end && *m_at <= ' ' && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    // Past an opening bracket and the white space after it; true when `close` follows at
    // once, passed too.
    bool openedEmpty(unsigned char close) {
        ++m_at;
        space();
        if (m_at == m_end || *m_at != close)
            return false;
        ++m_at;
        return true;
    }

    // Passes over the value here; `role` tells what an object stands for in the request.
    bool value(int depth, Role role) {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{':
            return depth < kDepth && object(depth + 1, role);
        case '[':
            return depth < kDepth && array(depth + 1);
        case '"':
            return text().has_value();
        case 't':
        case 'f':
        case 'n':
            return literal();
        default:
            return number();
        }
    }

    bool object(int depth, Role role) {
        if (openedEmpty('}'))
            return true;
        for (;;) {
            if (m_at == m_end || *m_at != '"')
                return false;
            const auto key = text();
            if (!key)
                return false;
            space();
            if (m_at == m_end || *m_at != ':')
                return false;
            ++m_at;
            space();
            std::optional<std::string_view>* slot = nullptr;
            Role inner = Role::other;
            if (role == Role::request) {
                slot = *key == "id" ? &m_found.id
                       : *key == "jsonrpc" ? &m_found.version
                       : *key == "method" ? &m_found.method
                       : *key == "params" ? &m_found.params
                                          : nullptr;
                if (slot == &m_found.params) {
                    // Only the last params counts, and only as an object.
                    m_found.name.reset();
                    m_found.arguments.reset();
                    inner = Role::params;
                }
            } else if (role == Role::params) {
                slot = *key == "name" ? &m_found.name : *key == "arguments" ? &m_found.arguments : nullptr;
            }
            const unsigned char* start = m_at;
            // Most values are texts: read here, without the call.
            if (m_at != m_end && *m_at == '"' ? !text() : !value(depth, inner))
                return false;
            if (slot)
                *slot = std::string_view(reinterpret_cast<const char*>(start), std::size_t(m_at - start));
            if (const Next after = next('}'); after != Next::more)
                return after == Next::closed;
        }
    }

    bool array(int depth) {
        if (openedEmpty(']'))
            return true;
        for (;;) {
            if (!value(depth, Role::other))
                return false;
            if (const Next after = next(']'); after != Next::more)
                return after == Next::closed;
        }
    }

    enum class Next : std::uint8_t { more, closed, refused };

    // After a member or an item: past its comma (more), or past the container's end
    // `close` (closed), or not JSON (refused).
    Next next(char close) {
        space();
        if (m_at == m_end)
            return Next::refused;
        if (*m_at == close) {
            ++m_at;
            return Next::closed;
        }
        if (*m_at != ',')
            return Next::refused;
        ++m_at;
        space();
        return Next::more;
    }

    // A text of ASCII without escapes: its inside.
    std::optional<std::string_view> text() {
        const unsigned char* start = ++m_at;
        m_at += plainStringRunEnd(m_at, 0, std::size_t(m_end - m_at));
        if (m_at == m_end || *m_at != '"')
            return std::nullopt;
        ++m_at;
        return std::string_view(reinterpret_cast<const char*>(start), std::size_t(m_at - 1 - start));
    }

    // At a literal's first byte.
    bool literal() {
        const std::size_t size = jsonLiteralSize(m_at, std::size_t(m_end - m_at));
        m_at += size;
        return size != 0;
    }

    // An integer of at most 18 digits, which always reads.
    bool number() {
        const unsigned char* start = m_at;
        if (*m_at == '-')
            ++m_at;
        const unsigned char* digits = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        const std::size_t count = std::size_t(m_at - digits);
        if (count == 0 || count > 18 || (count > 1 && *digits == '0') || m_at - start > 19)
            return false;
        return m_at == m_end || kEndsScalar[*m_at];
    }

    const unsigned char* m_at;
    const unsigned char* m_end;
    RequestMembers m_found;
};

std::string withId(std::string_view id, std::string_view tail) {
    std::string out;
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
    std::string version(kDefaultVersion);
    if (const JsonValue* asked = params.find("protocolVersion"); asked && asked->kind == JsonValue::Kind::text) {
        for (const std::string_view supported : kSupportedVersions) {
            if (asked->text == supported)
                version = asked->text;
        }
    }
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

const std::string& toolsListTail() {
    static const std::string tail = [] {
        JsonValue noArguments = JsonValue::makeObject();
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
    if (!value || value[0] != '/')
        return {};
    return cleanPath(value);
}

}  // namespace

McpServer::McpServer(std::string directory) : m_state(std::move(directory)) {}

std::optional<std::string> McpServer::replyLine(std::string_view line, double now) {
    std::string out;
    if (!replyLineInto(out, line, now))
        return std::nullopt;
    return out;
}

bool McpServer::replyLineInto(std::string& out, std::string_view line, double now) {
    if (const auto answered = plainStatusCall(out, line, now))
        return *answered;
    auto reply = builtReply(line, now);
    if (!reply)
        return false;
    out += *reply;
    return true;
}

// The most frequent request, a get_status call written as a plain object, answered from
// the line's bytes after the strict check, without building it; the reply is written
// into `out` once. None for any other line: the reader that builds it answers it.
std::optional<bool> McpServer::plainStatusCall(std::string& out, std::string_view line, double now) {
    // The members where they were found, without a copy.
    PlainRequest plain(line);
    std::optional<RequestMembers> general;
    const RequestMembers* request = nullptr;
    if (plain.run())
        request = &plain.found();
    else if ((general = requestMembers(line)))
        request = &*general;
    if (!request)
        return std::nullopt;
    const auto& [id, version, method, paramsValue, name, arguments] = *request;
    if (!id)
        return false;  // a notification
    if (!isPlainText(version, R"("2.0")") || !isPlainText(method, R"("tools/call")") || !paramsValue ||
        !paramsValue->starts_with('{'))
        return std::nullopt;
    if (!isPlainText(name, R"("get_status")"))
        return std::nullopt;
    // An object's bytes end with its closing brace: the first byte past the white space
    // after the opening one is there.
    bool noArguments = !arguments || !arguments->starts_with('{');
    if (!noArguments) {
        std::size_t at = 1;
        while (isSpace((*arguments)[at]))
            ++at;
        noArguments = (*arguments)[at] == '}';
    }

    out += R"({"id":)";
    appendCompacted(out, *id);
    out += ',';
    appendStatus(out, !noArguments, now);
    return true;
}

// The get_status reply after its id. The state is checked before the arguments: a
// stopped app is the first thing to report.
void McpServer::appendStatus(std::string& out, bool withArguments, double now) {
    if (withArguments) {
        auto tail = m_state.statusTail(now);
        out += tail ? errorTail(kInvalidParams, "get_status accepts no arguments.") : refusalTail(std::move(tail.error()));
        return;
    }
    if (auto refused = m_state.appendStatusTail(now, out))
        out += refusalTail(std::move(*refused));
}

std::optional<std::string> McpServer::builtReply(std::string_view line, double now) {
    if (isBlank(line))
        return std::nullopt;
    const auto read = readJson(line, JsonReadOptions{.skipKey = {}, .spanKey = "id", .rewrittenKey = {}});
    if (!read)
        return withId("null", errorTail(kParseError, "Parse error."));
    // The id of a line whose text is JSON is echoed even when a number in it is not, unless
    // the id is that number: no strict reader would read the reply.
    if (read->beyondDouble) {
        const std::string_view id =
            read->keySpan ? line.substr(read->keySpan->offset, read->keySpan->length) : std::string_view();
        return withId(!id.empty() && readJsonValue(id) ? compacted(id) : "null", errorTail(kParseError, "Parse error."));
    }
    const JsonValue& request = read->value;
    if (request.kind != JsonValue::Kind::object)
        return withId("null", errorTail(kInvalidRequest, "Invalid JSON-RPC request."));
    if (!request.find("id"))
        return std::nullopt;  // a notification, whatever else it holds
    // The id exactly as the request wrote it: a number beyond 64 bits stays as it was.
    const std::string id = compacted(line.substr(read->keySpan->offset, read->keySpan->length));

    const JsonValue* version = request.find("jsonrpc");
    if (!version || version->kind != JsonValue::Kind::text || version->text != "2.0")
        return withId(id, errorTail(kInvalidRequest, "Invalid JSON-RPC request."));
    const JsonValue* method = request.find("method");
    if (!method || method->kind != JsonValue::Kind::text)
        return withId(id, errorTail(kInvalidRequest, "Invalid JSON-RPC request."));
    static const JsonValue noParams = JsonValue::makeObject();
    const JsonValue* paramsValue = request.find("params");
    const JsonValue& params = paramsValue && paramsValue->kind == JsonValue::Kind::object ? *paramsValue : noParams;
    const std::string& name = method->text;

    if (name == "tools/call")
        return withId(id, toolCall(params, now));
    if (name == "initialize")
        return withId(id, resultTail(initializeResult(params)));
    if (name == "ping")
        return withId(id, R"("jsonrpc":"2.0","result":{}})");
    if (name == "tools/list")
        return withId(id, toolsListTail());
    if (name == "resources/list")
        return withId(id, resourcesListTail());
    if (name == "resources/read")
        return withId(id, resourcesRead(params, now));
    return withId(id, errorTail(kMethodNotFound, "Method not found."));
}

std::string McpServer::toolCall(const JsonValue& params, double now) {
    const JsonValue* name = params.find("name");
    if (!name || name->kind != JsonValue::Kind::text)
        return errorTail(kInvalidParams, "A tool name is required.");
    static const JsonValue noArguments = JsonValue::makeObject();
    const JsonValue* argumentsValue = params.find("arguments");
    const JsonValue& arguments =
        argumentsValue && argumentsValue->kind == JsonValue::Kind::object ? *argumentsValue : noArguments;
    const std::string& tool = name->text;

    // The most frequent call is answered from bytes kept while its answer stays the same.
    // The state is checked before the tool: a stopped app is the first thing to report.
    if (tool == "get_status") {
        std::string tail;
        appendStatus(tail, !arguments.members.empty(), now);
        return tail;
    }
    auto state = m_state.load(now);
    if (!state)
        return refusalTail(std::move(state.error()));
    if (tool == "get_nearby_aircraft") {
        if (!arguments.members.empty())
            return errorTail(kInvalidParams, "get_nearby_aircraft accepts no arguments.");
        return resultTail(textResult(*state->find("flights")));
    }
    if (tool == "list_threads") {
        if (!arguments.members.empty())
            return errorTail(kInvalidParams, "list_threads accepts no arguments.");
        const JsonValue* threads = state->find("threads");
        const JsonValue* sampledAt = state->find("sampledAt");
        JsonValue listed = JsonValue::makeObject();
        listed.members.push_back({"sampledAt", sampledAt ? *sampledAt : JsonValue()});
        listed.members.push_back({"threads", threads ? *threads : JsonValue::makeArray()});
        return resultTail(textResult(listed));
    }
    if (tool == "show_status_card") {
        if (const auto refusal = checkCardArguments(arguments))
            return errorTail(kInvalidParams, *refusal);
        const JsonValue* detail = arguments.find("detail");
        auto written =
            writeStatusCard(m_state.directory(), arguments.find("title")->text, detail ? detail->text : "", now);
        if (!written)
            return refusalTail(std::move(written.error()));
        JsonValue queued = JsonValue::makeObject();
        queued.members.push_back({"queued", JsonValue::makeBool(true)});
        return resultTail(textResult(queued));
    }
    return errorTail(kInvalidParams, "Unknown Quillmoor tool.");
}

std::string McpServer::resourcesRead(const JsonValue& params, double now) {
    const JsonValue* uri = params.find("uri");
    if (!uri || uri->kind != JsonValue::Kind::text || uri->text != kStatusURI)
        return errorTail(kInvalidParams, "Unknown resource.");
    auto state = m_state.load(now);
    if (!state)
        return errorTail(kServerError, state.error());
    JsonValue content = JsonValue::makeObject();
    content.members.push_back({"mimeType", JsonValue::makeText("application/json")});
    content.members.push_back({"text", JsonValue::makeText(toJson(*state, true))});
    content.members.push_back({"uri", JsonValue::makeText(std::string(kStatusURI))});
    JsonValue contents = JsonValue::makeArray();
    contents.items.push_back(std::move(content));
    JsonValue result = JsonValue::makeObject();
    result.members.push_back({"contents", std::move(contents)});
    return resultTail(result);
}

std::optional<RequestMembers> requestMembers(std::string_view line) {
    bool beyondDouble = false;
    if (!checkJson(line, &beyondDouble) || beyondDouble)
        return std::nullopt;
    const std::string_view object = line.substr(line.find_first_not_of(" \t\n\r"));
    if (!object.starts_with('{'))
        return std::nullopt;
    std::array<std::optional<std::string_view>, 4> top;
    if (!lastMembers(object, std::array<std::string_view, 4>{"id", "jsonrpc", "method", "params"}, top))
        return std::nullopt;
    RequestMembers found{top[0], top[1], top[2], top[3], std::nullopt, std::nullopt};
    if (found.params && found.params->starts_with('{')) {
        std::array<std::optional<std::string_view>, 2> params;
        if (!lastMembers(*found.params, std::array<std::string_view, 2>{"name", "arguments"}, params))
            return std::nullopt;
        found.name = params[0];
        found.arguments = params[1];
    }
    return found;
}

std::optional<RequestMembers> plainRequestMembers(std::string_view line) {
    PlainRequest plain(line);
    if (!plain.run())
        return std::nullopt;
    return plain.found();
}

const std::string& tooLongReply() {
    static const std::string reply =
        withId("null", errorTail(kInvalidRequest, "Invalid JSON-RPC request: the line is longer than 65536 bytes."));
    return reply;
}

std::string supportDirectory() {
    std::string home = absoluteEnv("HOME");
    if (home.empty()) {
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
    const std::int64_t milliseconds = std::int64_t(clock.tv_sec) * 1000 + clock.tv_nsec / 1'000'000;
    return double(milliseconds) / 1000.0;
}

}  // namespace quillmoor::mcp::server
