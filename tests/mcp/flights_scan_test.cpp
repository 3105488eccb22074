// The flights of the state file are checked and read in one pass where they take the usual
// form. That pass must accept exactly what the strict reader accepts and read exactly what
// the general read gives, and leave everything else to them.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/agent_state.h"
#include "mcp/json_value.h"

namespace quillmoor::mcp::server {
namespace {

// Every flights value the pass took: where it opened, and what it read.
struct Taken final : JsonValueScan {
    // Stands between the reader and SharedFlights::scan and hands its result on unchanged, so that
    // recording cannot alter the reading. A null result means the pass left the value alone, and
    // nothing is recorded.
    const char* scan(const char* at, const char* end) override {
        SharedFlights reading;
        const char* past = SharedFlights::scan(at, end, reading);
        if (past)
            readings.emplace_back(at, std::move(reading));
        return past;
    }
    // The first of each pair is the address in the checked document where the value opens;
    // expectSameAsGeneral uses it to find the member the reading belongs to. The readings can hold
    // views of that text, so the document has to outlive them.
    std::vector<std::pair<const char*, SharedFlights>> readings;
};

// The bits tell apart what == would not: 0.0 and -0.0 compare equal but differ in the sign bit.
// The text follows, since two spellings can share the same bits.
std::string numberShown(const SharedNumber& n) {
    return std::to_string(std::bit_cast<std::uint64_t>(n.value)) + "/" + std::string(n.text);
}

// A text is put in quotation marks so that an absent one, shown as none, cannot be confused with
// the text "none"; an empty text shows as a bare pair of quotation marks.
std::string optionalShown(const std::optional<std::string_view>& text) {
    return text ? "\"" + std::string(*text) + "\"" : "none";
}

// A reading in full, numbers by their bits and the text they are copied as.
std::string shown(const SharedFlights& f) {
    std::string s = std::to_string(int(f.status)) + (f.partial ? " partial" : "") + " until " +
                    (f.validUntil ? numberShown(*f.validUntil) : "none");
    for (const SharedAircraft& a : f.aircraft) {
        s += "\n" + std::string(a.hex) + "|" + std::string(a.identity) + "|" + optionalShown(a.type) + "|" +
             optionalShown(a.registration) + "|" + optionalShown(a.routeHint) + "|" + numberShown(a.distanceKm) + "|" +
             std::string(a.direction) + "|" + (a.altitudeFeet ? numberShown(*a.altitudeFeet) : "none") + "|" +
             numberShown(a.observedAt);
    }
    return s;
}

// Checks `document` with and without the pass: the same verdict and members, and each
// flights value the pass took read as the general read reads it. Returns how many it took.
std::size_t expectSameAsGeneral(const std::string& document, const std::string& name) {
    Taken taken;
    const auto fast = readJsonMembers(document, "threads", "flights", &taken);
    const auto general = readJsonMembers(document, "threads", "flights");
    EXPECT_EQ(fast.has_value(), general.has_value()) << name;
    // When both refuse, there are no members to compare, and the same verdict is all that is
    // asked. The count is still returned, since the pass can take a flights value before the
    // reader meets an error further on, as in a document cut behind it.
    if (!fast || !general)
        return taken.readings.size();
    EXPECT_EQ(fast->beyondDouble, general->beyondDouble) << name;
    EXPECT_EQ(fast->members.size(), general->members.size()) << name;
    // EXPECT goes on after a mismatch, and ASSERT is not possible in a function that returns a
    // value, so the loop stops at the shorter list to stay within both.
    for (std::size_t i = 0; i < std::min(fast->members.size(), general->members.size()); ++i) {
        const JsonMemberSpan& a = fast->members[i];
        const JsonMemberSpan& b = general->members[i];
        EXPECT_TRUE(a.key == b.key && a.escaped == b.escaped && a.value.offset == b.value.offset &&
                    a.value.length == b.value.length && a.canonical == b.canonical && a.skipped == b.skipped)
            << name << ": member " << i;
    }
    for (const auto& [at, reading] : taken.readings) {
        // A document with `flights` twice can give two readings, so each is matched by address and
        // not by key. In the text of stateWith, a value with no white space in front opens at
        // offset 26, right behind `{"enabled":true,"flights":`.
        const JsonMemberSpan* member = nullptr;
        for (const JsonMemberSpan& m : general->members) {
            if (document.data() + m.value.offset == at)
                member = &m;
        }
        // No match would mean that the pass took a value where the general check lists no member.
        // EXPECT does not stop the loop, so the null pointer has to be skipped before it is used.
        EXPECT_NE(member, nullptr) << name;
        if (!member)
            continue;
        // The general read gets just the value's own text and must succeed: the pass may not take
        // a value that this read refuses.
        const auto read = SharedFlights::read(std::string_view(document).substr(member->value.offset, member->value.length));
        EXPECT_TRUE(read.has_value()) << name;
        if (read) {
            EXPECT_EQ(shown(reading), shown(*read)) << name;
        }
    }
    return taken.readings.size();
}

std::string stateWith(const std::string& flights) {
    return R"({"enabled":true,"flights":)" + flights + R"(,"writtenAt":1797240600})";
}

// The observation time has 17 significant digits, as many as a double can need to be written and
// read back unchanged, so a number parsed loosely would differ in its last bits.
const std::string kPlane =
    R"({"direction":"north","distanceKm":2.5,"hex":"abc100","identity":"ABC10","observedAt":1797557803.0369554})";
// Built from kPlane when the program starts, which works because such objects in one source file
// are initialised in the order of their definition. kPlane has to stay above.
const std::string kFlights = R"({"aircraft":[)" + kPlane + "," + kPlane +
                             R"(],"partial":false,"status":"live","validUntil":1797558403.0369554})";

// A flights value with one aircraft record whose members are `members`.
std::string withPlane(const std::string& members) {
    return R"({"aircraft":[{)" + members + R"(}],"status":"live","validUntil":1797558403.5})";
}

TEST(FlightsScan, AgreesWithTheGeneralCheckAndReadOnTrickyValues) {
    // The five members a record needs, without braces, so that a case can add to them. As the last
    // of repeated keys counts, an added one also overrides: `"hex":"z"` behind `"hex":"a"` must
    // read as z.
    const std::string plane = R"("direction":"n","distanceKm":2.5,"hex":"a","identity":"B","observedAt":1797557803.25)";
    // `taken` being false does not mean that the file is refused, only that the pass leaves the
    // value to the general read. 3.5e4 is valid JSON but left for its exponent; 18 digits are
    // taken and 19 left; 2.50 is taken while 2.0, a whole number with a point, is left. The case
    // with a null byte states its length, 13, because a string built from the bare literal would
    // end at that byte.
    const struct {
        const char* name;
        std::string flights;
        bool taken;  // read by the pass (the usual form)
    } cases[] = {
        {"the app's form", kFlights, true},
        {"no aircraft", R"({"aircraft":[],"partial":true,"status":"stale"})", true},
        {"empty", "{}", false},
        {"spaced", " {\n\t\"aircraft\" : [ " + kPlane + " ] ,\r\"status\" : \"live\" , \"validUntil\" : 1797558403.5 } ", true},
        {"keys out of order, repeated", R"({"status":"stale","validUntil":1,"aircraft":[],"status":"live","aircraft":[)" + kPlane +
                                            R"(],"validUntil":1797558403.25,"partial":true,"partial":false})", true},
        {"repeated record keys", withPlane(plane + R"(,"hex":"z","distanceKm":7,"observedAt":1797557803.75)"), true},
        {"a number key read as a text after a number", withPlane(plane + R"(,"distanceKm":"far")"), false},
        {"optional members", withPlane(plane + R"(,"type":"B738","registration":"G-AB/CD","routeHint":"LHR/JFK","altitudeFeet":35000)"), true},
        {"optional nulls", withPlane(plane + R"(,"type":null,"registration":null,"routeHint":null,"altitudeFeet":null)"), true},
        {"optional of the wrong type", withPlane(plane + R"(,"altitudeFeet":"high")"), false},
        {"optional text holding a number", withPlane(plane + R"(,"type":5)"), false},
        {"optional of another kind", withPlane(plane + R"(,"type":true)"), false},
        {"optional number holding a list", withPlane(plane + R"(,"altitudeFeet":[])"), false},
        {"optional set, then null", withPlane(plane + R"(,"type":"B738","altitudeFeet":1,"type":null,"altitudeFeet":null)"), true},
        {"optional of the wrong type, then set", withPlane(plane + R"(,"type":1,"type":"B738")"), true},
        {"required null, then set", withPlane(R"("hex":null,)" + plane), true},
        {"unknown members, nested", withPlane(plane + R"(,"x":{"a":[1,{"b":"]}"}],"c":[[],{}]},"y":[true,false,null,-0.5])"), true},
        {"unknown flights members", R"({"note":"a } ] [ {","extra":[{"a":[1,{"b":"]"}]}],"status":"live"})", true},
        {"escaped text", withPlane(plane + R"(,"type":"a\"b")"), false},
        {"escaped key", withPlane(R"("\u0068ex":"a","identity":"B","distanceKm":1,"direction":"n","observedAt":1)"), false},
        {"surrogates", withPlane(plane + R"(,"type":"\ud83d\ude00\ud800")"), false},
        {"escaped slash", withPlane(plane + R"(,"type":"a\/b")"), false},
        {"UTF-8", withPlane(plane + ",\"type\":\"Z\xC3\xBCrich\""), false},
        {"invalid UTF-8", withPlane(plane + ",\"type\":\"Z\xC3\x28\""), false},
        {"encoded surrogate", withPlane(plane + ",\"type\":\"\xED\xA0\x80\""), false},
        {"overlong", withPlane(plane + ",\"type\":\"\xC0\xAF\""), false},
        {"byte-order mark in a text", withPlane(plane + ",\"type\":\"\xEF\xBB\xBFx\""), false},
        {"byte-order mark in a key", "{\"\xEF\xBB\xBFstatus\":\"live\",\"status\":\"stale\"}", false},
        {"control byte", withPlane(plane + ",\"type\":\"a\x01\""), false},
        {"delete byte", withPlane(plane + ",\"type\":\"a\x7F\""), true},
        {"null byte", withPlane(plane + std::string(",\"type\":\"a\0b\"", 13)), false},
        {"exponent", withPlane(plane + R"(,"altitudeFeet":3.5e4)"), false},
        {"exponent elsewhere", R"({"status":"live","x":1E+2})", false},
        {"leading zero", withPlane(plane + R"(,"altitudeFeet":012)"), false},
        {"negative leading zero", R"({"status":"live","x":-01})", false},
        {"negative zero", withPlane(plane + R"(,"altitudeFeet":-0)"), true},
        {"negative zero decimal", withPlane(plane + R"(,"altitudeFeet":-0.0)"), false},
        {"whole decimal", withPlane(plane + R"(,"altitudeFeet":2.0)"), false},
        {"decimal the strict reader refuses", withPlane(plane + R"(,"altitudeFeet":1.0000000000000001)"), false},
        {"trailing zeros", withPlane(plane + R"(,"altitudeFeet":2.50)"), true},
        {"16 and 17 digits", withPlane(plane + R"(,"altitudeFeet":1797549424.334041,"distanceKm":1797549696.6746764)"), true},
        {"18-digit integer", withPlane(plane + R"(,"altitudeFeet":999999999999999999)"), true},
        {"19-digit integer", withPlane(plane + R"(,"altitudeFeet":9999999999999999999)"), false},
        {"integer past a double", R"({"status":"live","x":)" + std::string(400, '9') + "}", false},
        {"long fraction", withPlane(plane + R"(,"altitudeFeet":0.1000000000000000055511151231257827)"), true},
        {"point without digits", R"({"status":"live","x":1.})", false},
        {"digits without whole", R"({"status":"live","x":.5})", false},
        {"a lone minus", R"({"status":"live","x":-})", false},
        {"a plus", R"({"status":"live","x":+1})", false},
        {"broken literals", R"({"status":"live","x":tru})", false},
        {"long literal", R"({"status":"live","x":nulll})", false},
        {"trailing comma", R"({"status":"live",})", false},
        {"missing colon", R"({"status" "live"})", false},
        {"nested deep", R"({"status":"live","x":)" + std::string(20, '[') + std::string(20, ']') + "}", false},
        {"nested too deep", R"({"status":"live","x":)" + std::string(1100, '[') + std::string(1100, ']') + "}", false},
        {"aircraft null", R"({"status":"live","aircraft":null})", false},
        {"aircraft not a list", R"({"status":"live","aircraft":{"hex":"a"}})", false},
        {"an aircraft not an object", R"({"status":"live","aircraft":[[1]]})", false},
        {"a record missing a member", withPlane(R"("hex":"a","identity":"B","distanceKm":1,"direction":"n")"), false},
        {"status unknown", R"({"status":"flying"})", false},
        {"status not a text", R"({"status":1})", false},
        {"validUntil a text", R"({"status":"live","validUntil":"soon"})", false},
        {"validUntil null", R"({"status":"live","validUntil":null})", true},
        {"partial not a boolean", R"({"status":"live","partial":"yes"})", false},
        {"not an object", R"(["live"])", false},
        {"a text", R"("live")", false},
    };
    for (const auto& c : cases) {
        const std::size_t taken = expectSameAsGeneral(stateWith(c.flights), c.name);
        // Agreement alone would also hold if the pass took nothing at all, so the count is checked
        // as well. A usual form left to the general read fails here.
        EXPECT_EQ(taken, c.taken ? 1u : 0u) << c.name;
        // Twice at the top, the last counts; a key with a byte-order mark counts for the check.
        expectSameAsGeneral(R"({"flights":)" + kFlights + R"(,"flights":)" + c.flights + "}", c.name);
        // The literal is split because a hex escape takes in all the hex digits that follow, and
        // the f of `flights` is one: unsplit, \xBFf would be read as a single escape too large for
        // a char.
        expectSameAsGeneral("{\"\xEF\xBB\xBF" "flights\":" + c.flights + R"(,"flights":)" + kFlights + "}", c.name);
    }
}

TEST(FlightsScan, AgreesWithTheGeneralCheckAndReadOnEveryCutAndChangedByte) {
    // The record has a negative number, an optional member and an unknown nested one, so the cuts
    // and changes below fall inside numbers, texts, literals, lists and objects.
    const std::string flights = R"({"aircraft":[{"altitudeFeet":-1250.75,"direction":"north","distanceKm":2.5,"hex":"abc100",)"
                                R"("identity":"ABC10","observedAt":1797557803.0369554,"x":[0,{"y":null}]}],"partial":false,)"
                                R"("status":"live","validUntil":1797558403.0369554})";
    const std::string document = stateWith(flights);
    ASSERT_EQ(expectSameAsGeneral(document, "whole"), 1u);
    // Begins with the empty document and ends one byte short of the whole.
    for (std::size_t cut = 0; cut < document.size(); ++cut)
        expectSameAsGeneral(document.substr(0, cut), "cut at " + std::to_string(cut));
    const std::string replacements = std::string("\"\\{}[],: 09-.eEa+nt\x01\x7F\x80\xC3\xEF", 25) + std::string(1, '\0');
    for (std::size_t at = 0; at < document.size(); ++at) {
        for (const char r : replacements) {
            std::string changed = document;
            changed[at] = r;
            expectSameAsGeneral(changed, "byte " + std::to_string(at) + " made " + std::to_string(int(r)));
        }
        std::string removed = document;
        removed.erase(at, 1);
        expectSameAsGeneral(removed, "byte " + std::to_string(at) + " removed");
    }
    // Random numbers in every member that takes one.
    std::mt19937_64 random(4242);
    for (int i = 0; i < 3000; ++i) {
        std::string number = random() % 3 == 0 ? "-" : "";
        // The remainder leaves at most 18 digits before the point. The next line takes a prefix of
        // at least one digit, so `4711` with a remainder of 1 gives `47`. No leading zero arises
        // except for the number 0 itself.
        const std::string digits = std::to_string(random() % 1'000'000'000'000'000'000);
        number += digits.substr(0, random() % digits.size() + 1);
        if (random() % 4 != 0) {
            // A 64-bit value has up to 20 digits, so the fraction can go beyond what a double
            // holds, where rounding has to agree with the general read.
            const std::string fraction = std::to_string(random());
            number += "." + fraction.substr(0, random() % fraction.size() + 1);
        }
        std::string changed = flights;
        for (const char* key : {"\"altitudeFeet\":-1250.75", "\"distanceKm\":2.5", "\"observedAt\":1797557803.0369554",
                                "\"validUntil\":1797558403.0369554"}) {
            const std::string_view k(key);
            // Each member is changed with a chance of one in two, keeping the key up to its colon:
            // `"distanceKm":2.5` becomes `"distanceKm":` and the new number. The search cannot
            // miss, because a key is replaced at most once and its old text is there until then.
            if (random() % 2 == 0)
                changed.replace(changed.find(k), k.size(), std::string(k.substr(0, k.find(':') + 1)) + number);
        }
        expectSameAsGeneral(stateWith(changed), "numbers " + number);
    }
}


// Records in the form the app writes are read by matching that form whole; every change
// to it must leave them to the member-by-member read, or read them as it does.
TEST(FlightsScan, AgreesWithTheGeneralReadOnEveryChangeToTheAppsRecords) {
    // The first record has all nine members and the second lacks three optional ones, so the
    // changes hit a full and a shortened record. The texts are kept to a few letters, because both
    // the number of variants and the length of each grow with the document.
    const std::string flights =
        R"({"aircraft":[{"altitudeFeet":35000,"direction":"n","distanceKm":2.5,"hex":"a1","identity":"B2",)"
        R"("observedAt":1797557803.0369554,"registration":"G-X","routeHint":"L/J","type":"B7"},)"
        R"({"direction":"s","distanceKm":-3,"hex":"c","identity":"D","observedAt":1797557803.25,"type":"A3"}],)"
        R"("status":"live","validUntil":1797558403.5})";
    const std::string document = stateWith(flights);
    ASSERT_EQ(expectSameAsGeneral(document, "whole"), 1u);
    // The null byte is joined on separately, since a string made from the literal ends at the
    // first null.
    const std::string replacements = std::string("\"\\{}[],: 09-.eEa+nt\x01\x80") + std::string(1, '\0');
    std::size_t taken = 0;
    for (std::size_t at = 0; at < document.size(); ++at) {
        taken += expectSameAsGeneral(document.substr(0, at), "cut at " + std::to_string(at));
        for (const char r : replacements) {
            std::string changed = document;
            changed[at] = r;
            taken += expectSameAsGeneral(changed, "byte " + std::to_string(at) + " made " + std::to_string(int(r)));
        }
        std::string removed = document;
        removed.erase(at, 1);
        taken += expectSameAsGeneral(removed, "byte " + std::to_string(at) + " removed");
    }
    // The comparisons would also hold if the pass had taken nothing; this count shows that it did
    // read changed documents.
    EXPECT_GT(taken, 500u);  // many changes leave a reading
    // Members left out, doubled or swapped, optional ones null.
    const std::vector<std::string> members = {R"("altitudeFeet":35000)", R"("direction":"n")", R"("distanceKm":2.5)",
                                              R"("hex":"a1")", R"("identity":"B2")", R"("observedAt":1797557803.25)",
                                              R"("registration":"G-X")", R"("routeHint":"L/J")", R"("type":"B7")",
                                              R"("type":null)", R"("altitudeFeet":null)"};
    std::mt19937_64 random(6007);
    for (int i = 0; i < 2000; ++i) {
        std::vector<std::string> picked;
        // Members are visited in list order, which is alphabetical but for the two nulls at the
        // end. Each stays in with three chances in four, and with one in sixteen a random one
        // follows, so records come out with gaps, doubles and a null after a value.
        for (const std::string& m : members) {
            if (random() % 4 != 0)
                picked.push_back(m);
            if (random() % 16 == 0)
                picked.push_back(members[random() % members.size()]);
        }
        // Both indices may fall on the same member, which leaves the order as it was. The size
        // check also keeps the remainder from dividing by zero when nothing was picked.
        if (random() % 3 == 0 && picked.size() > 1)
            std::swap(picked[random() % picked.size()], picked[random() % picked.size()]);
        std::string record;
        for (const std::string& m : picked)
            record += (record.empty() ? "" : ",") + m;
        expectSameAsGeneral(stateWith(withPlane(record)), "record {" + record + "}");
    }
}


// Flights in the form the app writes are read by matching that form whole; near misses
// are left to the member-by-member read, or read as it reads them.
TEST(FlightsScan, AgreesWithTheGeneralReadOnNearMissesOfTheAppsForm) {
    // Valid, but with its keys in another order and one unknown member, so a record that does not
    // match follows one in the app's form.
    const std::string odd = R"({"hex":"a","identity":"B","distanceKm":1,"direction":"n","observedAt":1797557803.5,"x":0})";
    const struct {
        const char* name;
        std::string flights;
    } cases[] = {
        {"the app's form", kFlights},
        {"a record in another form", R"({"aircraft":[)" + kPlane + "," + odd + R"(],"partial":true,"status":"live","validUntil":1797558403.25})"},
        {"no list items, no validity", R"({"aircraft":[],"partial":false,"status":"unavailable"})"},
        {"validity null", R"({"aircraft":[],"partial":false,"status":"stale","validUntil":null})"},
        {"validity a text", R"({"aircraft":[],"partial":false,"status":"live","validUntil":"soon"})"},
        {"status unknown", R"({"aircraft":[],"partial":false,"status":"flying","validUntil":1797558403.5})"},
        {"status escaped", R"({"aircraft":[],"partial":false,"status":"l\u0069ve","validUntil":1797558403.5})"},
        {"partial null", R"({"aircraft":[],"partial":null,"status":"live","validUntil":1797558403.5})"},
        {"a member after the validity", R"({"aircraft":[],"partial":false,"status":"live","validUntil":1797558403.5,"x":1})"},
        {"a space before the list's end", R"({"aircraft":[)" + kPlane + R"( ],"partial":false,"status":"live"})"},
        {"the list twice", R"({"aircraft":[)" + kPlane + R"(],"aircraft":[],"partial":false,"status":"live"})"},
        {"a trailing comma in the list", R"({"aircraft":[)" + kPlane + R"(,],"partial":false,"status":"live"})"},
        {"the validity an exponent", R"({"aircraft":[],"partial":false,"status":"live","validUntil":1.7975584035e9})"},
    };
    for (const auto& c : cases)
        expectSameAsGeneral(stateWith(c.flights), c.name);
}

}  // namespace
}  // namespace quillmoor::mcp::server
