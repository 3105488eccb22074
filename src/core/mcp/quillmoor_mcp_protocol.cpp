#include "core/mcp/quillmoor_mcp_protocol.h"

#include <algorithm>
#include <expected>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "core/foundation/json.h"
#include "core/mcp/status_files.h"

namespace quillmoor::mcp::QuillmoorMCPProtocol {
namespace {

using namespace Qt::StringLiterals;

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerError = -32000;

QJsonObject success(const QJsonValue& id, const QJsonObject& result) {
    return QJsonObject{{"jsonrpc"_L1, "2.0"_L1}, {"id"_L1, id}, {"result"_L1, result}};
}

bool isBlank(QByteArrayView line) {
    for (const char c : line) {
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            return false;
    }
    return true;
}

QJsonObject initializeResult(const QJsonObject& params) {
    QString version = QString::fromLatin1(kDefaultVersion);
    const QJsonValue asked = params.value("protocolVersion"_L1);
    if (asked.isString()) {
        for (const char* supported : kSupportedVersions) {
            if (asked.toString() == QLatin1StringView(supported))
                version = asked.toString();
        }
    }
    return QJsonObject{
        {"protocolVersion"_L1, version},
        {"capabilities"_L1, QJsonObject{{"tools"_L1, QJsonObject()}, {"resources"_L1, QJsonObject()}}},
        {"serverInfo"_L1, QJsonObject{{"name"_L1, QString::fromLatin1(kServerName)},
                                      {"version"_L1, QString::fromLatin1(kServerVersion)}}},
    };
}

QJsonObject toolDescriptor(const char* name, const QString& description, const QJsonObject& schema) {
    return QJsonObject{{"name"_L1, QString::fromLatin1(name)}, {"description"_L1, description}, {"inputSchema"_L1, schema}};
}

QJsonObject toolsListResult() {
    const QJsonObject noArguments{
        {"type"_L1, "object"_L1}, {"properties"_L1, QJsonObject()}, {"additionalProperties"_L1, false}};
    const QJsonObject cardArguments{
        {"type"_L1, "object"_L1},
        {"properties"_L1,
         QJsonObject{{"title"_L1, QJsonObject{{"type"_L1, "string"_L1}, {"maxLength"_L1, 120}}},
                     {"detail"_L1, QJsonObject{{"type"_L1, "string"_L1}, {"maxLength"_L1, 500}}}}},
        {"required"_L1, QJsonArray{"title"_L1}},
        {"additionalProperties"_L1, false},
    };
    return QJsonObject{{"tools"_L1,
                        QJsonArray{
                            toolDescriptor("get_status",
                                           u"Read Quillmoor\u2019s live machine health, connection and chat counts."_s,
                                           noArguments),
                            toolDescriptor("get_nearby_aircraft",
                                           u"Read fresh nearby aircraft from enabled Flights. Coordinates stay on "
                                           u"this computer. Never starts collection or speech."_s,
                                           noArguments),
                            toolDescriptor("list_threads",
                                           u"Read visible chat titles, states and reported token totals. No prompts "
                                           u"or code."_s,
                                           noArguments),
                            toolDescriptor("show_status_card",
                                           u"Show a brief local status card in Quillmoor\u2019s notch."_s, cardArguments),
                        }}};
}

QJsonObject resourcesListResult() {
    return QJsonObject{{"resources"_L1, QJsonArray{QJsonObject{{"uri"_L1, QString::fromLatin1(kStatusURI)},
                                                               {"name"_L1, "Quillmoor status"_L1},
                                                               {"mimeType"_L1, "application/json"_L1}}}}};
}

// A handler answers with a result, a whole reply of its own, or a failure.
struct Handled {
    std::optional<QJsonObject> result;
    std::optional<QJsonObject> reply;
};

MCPResult<Handled> resourcesRead(const QJsonObject& params, const QJsonValue& id, const QString& directory,
                                 double now) {
    const QJsonValue uri = params.value("uri"_L1);
    if (!uri.isString() || uri.toString() != QLatin1StringView(kStatusURI))
        return Handled{std::nullopt, failure(id, kInvalidParams, u"Unknown resource."_s)};
    auto state = loadState(directory, now);
    if (!state)
        return std::unexpected(state.error());
    const QJsonObject result{
        {"contents"_L1, QJsonArray{QJsonObject{{"uri"_L1, QString::fromLatin1(kStatusURI)},
                                               {"mimeType"_L1, "application/json"_L1},
                                               {"text"_L1, QString::fromUtf8(serialize(*state))}}}}};
    return Handled{result, std::nullopt};
}

// A JSON text as written, without white space between tokens and with every slash in a
// string written as \/, as serialize writes replies.
QByteArray compacted(QByteArrayView source) {
    QByteArray out;
    out.reserve(source.size());
    bool inString = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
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
    return out;
}

// The request object of a line that is not blank, or the failure that answers it.
std::expected<QJsonObject, QJsonObject> requestOf(const QByteArray& line) {
    const auto parsed = json::parse(line);
    if (!parsed)
        return std::unexpected(failure(QJsonValue::Null, kParseError, u"Parse error."_s));
    if (!parsed->isObject())
        return std::unexpected(failure(QJsonValue::Null, kInvalidRequest, u"Invalid JSON-RPC request."_s));
    return parsed->toObject();
}

// The bytes of a text result's reply without its id around the text, as serialize writes
// them: the text is the reply's one string that is not a fixed word.
struct TextReplyShape {
    QByteArray prefix;
    QByteArray suffix;
};

const TextReplyShape& textReplyShape() {
    static const TextReplyShape shape = [] {
        QJsonObject reply = success(QJsonValue::Null, QJsonObject{{"content"_L1, QJsonArray{QJsonObject{
                                                                      {"type"_L1, "text"_L1}, {"text"_L1, "@"_L1}}}}});
        reply.remove("id"_L1);
        const QByteArray bytes = serialize(reply).mid(1);
        const qsizetype at = bytes.indexOf("\"@\"");
        return TextReplyShape{bytes.left(at + 1), bytes.mid(at + 2)};
    }();
    return shape;
}

// The reply without its id holding `text` (serialized JSON) as textResult and serialize
// write it, from the text's bytes alone: the quotation marks and backslashes escaped,
// then every slash. None for a text whose bytes Qt would write otherwise (a control
// character, or bytes that are not UTF-8), left to the full writer.
std::optional<QByteArray> textReplyTail(const QByteArray& text) {
    const TextReplyShape& shape = textReplyShape();
    QByteArray out;
    out.reserve(shape.prefix.size() + text.size() + text.size() / 8 + shape.suffix.size());
    out += shape.prefix;
    bool ascii = true;
    qsizetype copied = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text.at(at);
        const auto byte = uchar(c);
        if (byte < 0x20)
            return std::nullopt;
        ascii &= byte < 0x80;
        if (c == '"' || c == '\\' || c == '/') {
            out.append(text.constData() + copied, at - copied);
            out += '\\';
            copied = at;
        }
    }
    out.append(text.constData() + copied, text.size() - copied);
    if (!ascii && !QByteArrayView(text).isValidUtf8())
        return std::nullopt;
    out += shape.suffix;
    return out;
}

// The reply to a get_status call as replyLine writes it after '{"id":<id>,', or none
// when loadState refuses, which respondTo words.
std::optional<QByteArray> statusTail(const QString& directory, double now) {
    auto tail = renderState(directory, now, [](const QJsonObject& state) {
        QJsonObject status = state;
        status.remove("threads"_L1);
        if (auto spliced = textReplyTail(serialize(status)))
            return std::move(*spliced);
        QJsonObject reply = success(QJsonValue::Null, textResult(status));
        reply.remove("id"_L1);
        return serialize(reply).mid(1);
    });
    if (!tail)
        return std::nullopt;
    return std::move(*tail);
}

// The tail of a get_status call that loadState answers; none for every other request,
// which respondTo answers.
std::optional<QByteArray> statusReplyTail(const QJsonObject& request, const QString& directory, double now) {
    if (!request.contains("id"_L1) || request.value("jsonrpc"_L1) != "2.0"_L1 ||
        request.value("method"_L1) != "tools/call"_L1)
        return std::nullopt;
    const QJsonValue paramsValue = request.value("params"_L1);
    const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject();
    if (params.value("name"_L1) != "get_status"_L1)
        return std::nullopt;
    const QJsonValue arguments = params.value("arguments"_L1);
    if (arguments.isObject() && !arguments.toObject().isEmpty())
        return std::nullopt;
    return statusTail(directory, now);
}

bool isEmptyObject(QByteArrayView value) {
    return value.size() >= 2 && value.front() == '{' && value.back() == '}' && isBlank(value.sliced(1, value.size() - 2));
}

// A get_status call read from its bytes alone, without building the request: the
// source of its id when the line is one (as respondTo reads it), none when the line is
// anything else or anything plainMembers leaves to the full reader.
std::optional<QByteArrayView> plainStatusCallId(const QByteArray& line) {
    const auto members = json::plainMembers(line);
    if (!members)
        return std::nullopt;
    // A key given twice is left to the full reader, which keeps the last.
    const json::MemberSpan* id = nullptr;
    const json::MemberSpan* version = nullptr;
    const json::MemberSpan* method = nullptr;
    qsizetype params = -1;
    const auto take = [](const json::MemberSpan* member, const json::MemberSpan*& slot) {
        if (slot)
            return false;
        slot = member;
        return true;
    };
    for (qsizetype i = 0; i < members->size(); ++i) {
        const json::MemberSpan& member = (*members)[i];
        if (member.parent >= 0)
            continue;
        bool once = true;
        if (member.key == "id")
            once = take(&member, id);
        else if (member.key == "jsonrpc")
            once = take(&member, version);
        else if (member.key == "method")
            once = take(&member, method);
        else if (member.key == "params") {
            once = params < 0;
            params = i;
        }
        if (!once)
            return std::nullopt;
    }
    if (!id || !version || version->value != "\"2.0\"" || !method || method->value != "\"tools/call\"" || params < 0 ||
        !(*members)[params].value.startsWith('{'))
        return std::nullopt;
    const json::MemberSpan* name = nullptr;
    const json::MemberSpan* arguments = nullptr;
    for (const json::MemberSpan& member : *members) {
        if (member.parent != params)
            continue;
        if ((member.key == "name" && !take(&member, name)) || (member.key == "arguments" && !take(&member, arguments)))
            return std::nullopt;
    }
    if (!name || name->value != "\"get_status\"")
        return std::nullopt;
    // Arguments that are not an object count as none; an object must be empty.
    if (arguments && arguments->value.startsWith('{') && !isEmptyObject(arguments->value))
        return std::nullopt;
    return id->value;
}

// A reply line from an id as written and the serialized reply without it, from just
// after its opening brace.
QByteArray withIdSource(QByteArrayView idSource, QByteArrayView tail) {
    const bool plain = std::ranges::none_of(
        idSource, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/'; });
    const QByteArray id = plain ? QByteArray::fromRawData(idSource.data(), idSource.size()) : compacted(idSource);
    QByteArray out;
    out.reserve(7 + id.size() + tail.size() + 1);
    out += "{\"id\":";
    out += id;
    out += ',';
    out += tail;
    return out;
}

// A reply line from the id of the request (or `replyId` when the line has none) and
// the serialized reply without it, from just after its opening brace.
QByteArray withId(const QByteArray& line, const QJsonValue& replyId, QByteArrayView tail) {
    if (const std::optional<QByteArray> source = json::memberSource(line, u"id"))
        return withIdSource(*source, tail);
    const QByteArray wrapped = serialize(QJsonObject{{"id"_L1, replyId}});
    return withIdSource(QByteArrayView(wrapped).sliced(6, wrapped.size() - 7), tail);  // {"id":...}
}

}  // namespace

QByteArray serialize(const QJsonObject& object) {
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // A slash can only stand inside a string here, so escaping every one is safe.
    bytes.replace("/", "\\/");
    return bytes;
}

QJsonObject failure(const QJsonValue& id, int code, const QString& message) {
    return QJsonObject{{"jsonrpc"_L1, "2.0"_L1},
                       {"id"_L1, id},
                       {"error"_L1, QJsonObject{{"code"_L1, code}, {"message"_L1, message}}}};
}

QJsonObject textResult(const QJsonObject& object) {
    return QJsonObject{
        {"content"_L1, QJsonArray{QJsonObject{{"type"_L1, "text"_L1}, {"text"_L1, QString::fromUtf8(serialize(object))}}}}};
}

MCPResult<QJsonObject> toolResponse(const QJsonObject& params, const QJsonValue& id, const QString& directory,
                                    double now) {
    const QJsonValue name = params.value("name"_L1);
    if (!name.isString())
        return failure(id, kInvalidParams, u"A tool name is required."_s);
    // The state is checked before the tool: a stopped app is the first thing to report.
    auto state = loadState(directory, now);
    if (!state)
        return std::unexpected(state.error());
    const QJsonValue argumentsValue = params.value("arguments"_L1);
    const QJsonObject arguments = argumentsValue.isObject() ? argumentsValue.toObject() : QJsonObject();
    const QString tool = name.toString();

    if (tool == "get_status"_L1) {
        if (!arguments.isEmpty())
            return failure(id, kInvalidParams, u"get_status accepts no arguments."_s);
        QJsonObject status = *state;
        status.remove("threads"_L1);
        return success(id, textResult(status));
    }
    if (tool == "get_nearby_aircraft"_L1) {
        if (!arguments.isEmpty())
            return failure(id, kInvalidParams, u"get_nearby_aircraft accepts no arguments."_s);
        const QJsonValue flights = state->value("flights"_L1);
        if (flights.isObject())
            return success(id, textResult(flights.toObject()));
        return success(id, textResult(QJsonObject{{"status"_L1, "disabled"_L1}, {"aircraft"_L1, QJsonArray()}}));
    }
    if (tool == "list_threads"_L1) {
        if (!arguments.isEmpty())
            return failure(id, kInvalidParams, u"list_threads accepts no arguments."_s);
        const QJsonValue threads = state->value("threads"_L1);
        const QJsonValue sampledAt = state->value("sampledAt"_L1);
        return success(id, textResult(QJsonObject{
                               {"threads"_L1, threads.isUndefined() ? QJsonValue(QJsonArray()) : threads},
                               {"sampledAt"_L1, sampledAt.isUndefined() ? QJsonValue(QJsonValue::Null) : sampledAt},
                           }));
    }
    if (tool == "show_status_card"_L1) {
        if (const auto refusal = checkCardArguments(arguments))
            return failure(id, kInvalidParams, *refusal);
        const QString title = arguments.value("title"_L1).toString();
        const QString detail = arguments.value("detail"_L1).toString();
        auto written = writeStatusCard(directory, title, detail, now);
        if (!written)
            return std::unexpected(written.error());
        return success(id, textResult(QJsonObject{{"queued"_L1, true}}));
    }
    return failure(id, kInvalidParams, u"Unknown Quillmoor tool."_s);
}

std::optional<QJsonObject> respondTo(const QJsonObject& request, const QString& directory, double now) {
    if (!request.contains("id"_L1))
        return std::nullopt;  // a notification, whatever else it holds
    const QJsonValue id = request.value("id"_L1);
    const QJsonValue version = request.value("jsonrpc"_L1);
    if (!version.isString() || version.toString() != "2.0"_L1)
        return failure(id, kInvalidRequest, u"Invalid JSON-RPC request."_s);
    const QJsonValue methodValue = request.value("method"_L1);
    if (!methodValue.isString())
        return failure(id, kInvalidRequest, u"Invalid JSON-RPC request."_s);
    const QJsonValue paramsValue = request.value("params"_L1);
    const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject();
    const QString method = methodValue.toString();

    if (method == "initialize"_L1)
        return success(id, initializeResult(params));
    if (method == "ping"_L1)
        return success(id, QJsonObject());
    if (method == "tools/list"_L1)
        return success(id, toolsListResult());
    if (method == "resources/list"_L1)
        return success(id, resourcesListResult());
    if (method == "tools/call"_L1) {
        auto reply = toolResponse(params, id, directory, now);
        if (reply)
            return *reply;
        return success(id, QJsonObject{{"isError"_L1, true},
                                       {"content"_L1, QJsonArray{QJsonObject{{"type"_L1, "text"_L1},
                                                                             {"text"_L1, reply.error().message}}}}});
    }
    if (method == "resources/read"_L1) {
        auto handled = resourcesRead(params, id, directory, now);
        if (!handled)
            return failure(id, kServerError, handled.error().message);
        if (handled->reply)
            return *handled->reply;
        return success(id, *handled->result);
    }
    return failure(id, kMethodNotFound, u"Method not found."_s);
}

std::optional<QJsonObject> respondToLine(const QByteArray& line, const QString& directory, double now) {
    if (isBlank(line))
        return std::nullopt;
    const auto request = requestOf(line);
    if (!request)
        return request.error();
    return respondTo(*request, directory, now);
}

std::optional<QByteArray> replyLine(const QByteArray& line, const QString& directory, double now) {
    // The most frequent request is answered from bytes kept while its answer stays the
    // same, and read without building it when its bytes are plain.
    if (const auto id = plainStatusCallId(line)) {
        if (const auto tail = statusTail(directory, now))
            return withIdSource(*id, *tail);
    }
    if (isBlank(line))
        return std::nullopt;
    const auto request = requestOf(line);
    if (request) {
        if (const auto tail = statusReplyTail(*request, directory, now))
            return withId(line, request->value("id"_L1), *tail);
    }
    std::optional<QJsonObject> reply = request ? respondTo(*request, directory, now) : request.error();
    if (!reply)
        return std::nullopt;
    // Every reply carries the request's own id, or null when no request could be read.
    const QJsonValue id = reply->value("id"_L1);
    reply->remove("id"_L1);
    return withId(line, id, serialize(*reply).mid(1));
}

}  // namespace quillmoor::mcp::QuillmoorMCPProtocol
