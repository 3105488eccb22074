/*
 * Checks how RevenueCat requests are built, how the JSON answers are decoded, and how the
 * resulting metrics become labels, links, totals and formatted amounts. The tests follow the data:
 * a key and a path become a request, a page of projects gives projects and a next-page path, and
 * an overview answer becomes a RevenueProject. Nothing goes over the network; the answers are JSON
 * objects built here and turned into bytes. Refusals come back as error values, which the tests
 * compare with SignalError::invalidResponse(). One test changes the process-wide default locale
 * and must put it back.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>

#include "core/foundation/json.h"
#include "core/signals/revenue_cat_signals.h"

namespace quillmoor {
namespace {

namespace RC = RevenueCatSignals;

// Distinctive enough that finding it in a description or an error text can only mean that the key
// leaked there.
const QString kKey = QStringLiteral("sk_live_secret123");

// Both origins are dereferenced unchecked, so the literals must be ones that origin() accepts. The
// API and the dashboard get different hosts, so a link built on the wrong one fails its
// comparison.
ServiceEndpoints endpoints() {
    ServiceEndpoints e;
    e.revenueCatAPI = *ServiceEndpoints::origin(QStringLiteral("https://api.revenue.example"));
    e.revenueCatDashboard = *ServiceEndpoints::origin(QStringLiteral("https://app.revenue.example"));
    return e;
}

TEST(RevenueCatSignals, RequestsStayOnTheApiHost) {
    // Without a page path the request starts at the first page and asks for 100 projects.
    const auto first = RC::projectsRequest(kKey, std::nullopt, endpoints());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->url.toString(), QStringLiteral("https://api.revenue.example/v2/projects?limit=100"));
    EXPECT_EQ(first->header("Authorization"), QByteArray("Bearer ") + kKey.toUtf8());
    EXPECT_EQ(first->header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(first->timeoutSeconds, 60);
    EXPECT_EQ(first->method, QByteArray("GET"));

    // A next-page path is taken over with its query as it stands; the limit is not added a second
    // time.
    const auto next = RC::projectsRequest(kKey, QStringLiteral("/v2/projects?starting_after=proj1&limit=100"), endpoints());
    EXPECT_EQ(next->url.toString(), QStringLiteral("https://api.revenue.example/v2/projects?starting_after=proj1&limit=100"));

    // Each path misses the API origin in another way. The first begins with a slash but names a
    // host of its own, the third has the right host over http, and the last differs only in its
    // port, 444 instead of the implied 443.
    for (const char* path : {"//other.example/v2/projects?x", "https://other/x", "http://api.revenue.example/v2/x",
                             "https://api.revenue.example:444/v2/x"}) {
        const auto refused = RC::request(QString::fromLatin1(path), kKey, endpoints());
        ASSERT_FALSE(refused.has_value()) << path;
        EXPECT_EQ(refused.error(), SignalError::invalidResponse());
    }
    // The key never shows in the printed request or in the error.
    EXPECT_FALSE(first->description().contains(kKey));
    EXPECT_FALSE(RC::request(QStringLiteral("https://other/x"), kKey, endpoints()).error().errorDescription().contains(kKey));
}

TEST(RevenueCatSignals, OverviewRequestChecksTheProjectId) {
    const auto ok = RC::overviewRequest(QStringLiteral("proj_AB-9"), kKey, endpoints());
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->url.path(), QStringLiteral("/v2/projects/proj_AB-9/metrics/overview"));
    // The id becomes a path segment, so characters that could reshape the path are refused; ".."
    // would otherwise resolve to /v2/metrics/overview. The "ö" shows that being a letter is not
    // enough, and 65 characters is one too many.
    for (const QString& id : {QStringLiteral("a.b"), QStringLiteral("a b"), QStringLiteral("pröj"), QString(65, u'a'), QString(),
                              QStringLiteral("..")}) {
        EXPECT_EQ(RC::overviewRequest(id, kKey, endpoints()).error(), SignalError::invalidResponse()) << id.toStdString();
    }
    // 64 characters is the longest id accepted.
    EXPECT_TRUE(RC::isValidProjectID(QString(64, u'a')));
}

TEST(RevenueCatSignals, NormalizedKeys) {
    // Commas, spaces, tabs and line feeds all separate keys. Of the six entries four remain, in
    // order of first appearance: the repeated sk_aaaaaaa1 goes, and so does short12 with its 7
    // characters, while 12345678 has 8 and needs no prefix.
    EXPECT_EQ(RC::normalizedKeys(QStringLiteral("sk_aaaaaaa1,sk_bbbbbbb2 sk_ccccccc3\nsk_aaaaaaa1\tshort12 12345678")),
              (QStringList{QStringLiteral("sk_aaaaaaa1"), QStringLiteral("sk_bbbbbbb2"), QStringLiteral("sk_ccccccc3"),
                           QStringLiteral("12345678")}));
    EXPECT_TRUE(RC::normalizedKeys(QString()).isEmpty());
    EXPECT_EQ(RC::normalizedKeys(QString(256, u'k')).size(), 1);
    // A key over 256 characters is dropped whole, not cut to fit.
    EXPECT_TRUE(RC::normalizedKeys(QString(257, u'k')).isEmpty());
    // Fifteen different keys of 9 characters each, so neither the minimum length nor the removal
    // of duplicates takes one away. The space after the last key must not produce an empty entry.
    QString fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen += QStringLiteral("sk_key_%1 ").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(RC::normalizedKeys(fifteen).size(), 15);
}

// True only for a refusal of content. The error is a variant that can also hold a
// json::DecodeError, so the alternative is tested before std::get, which would throw on the wrong
// one.
bool unreadable(const auto& result) {
    return !result && std::holds_alternative<SignalError>(result.error()) &&
           std::get<SignalError>(result.error()) == SignalError::invalidResponse();
}

TEST(RevenueCatSignals, ProjectList) {
    // The name has 100 characters so that the cut to 80 shows.
    const QJsonObject item{{QStringLiteral("id"), QStringLiteral("proj1")}, {QStringLiteral("name"), QString(100, u'n')}};
    QJsonObject list{{QStringLiteral("object"), QStringLiteral("list")}, {QStringLiteral("items"), QJsonArray{item}},
                     {QStringLiteral("next_page"), QStringLiteral("/v2/projects?starting_after=proj1")}};
    const auto page = RC::projects(json::toBytes(list));
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->projects.size(), 1);
    EXPECT_EQ(page->projects[0].name.size(), 80);
    EXPECT_EQ(page->nextPage, QStringLiteral("/v2/projects?starting_after=proj1"));

    // A next page on another host is dropped without failing the page: the projects still decode,
    // and nextPage is empty.
    QJsonObject outside = list;
    outside.insert(QStringLiteral("next_page"), QStringLiteral("https://evil.example/v2/projects?x"));
    EXPECT_FALSE(RC::projects(json::toBytes(outside))->nextPage.has_value());

    // One item more than the limit of 100 that the first request asks for; the page is refused as
    // a whole, not shortened.
    QJsonArray many;
    for (int i = 0; i < 101; ++i)
        many.append(item);
    QJsonObject tooMany = list;
    tooMany.insert(QStringLiteral("items"), many);
    EXPECT_TRUE(unreadable(RC::projects(json::toBytes(tooMany))));
    QJsonObject notList = list;
    notList.insert(QStringLiteral("object"), QStringLiteral("project"));
    EXPECT_TRUE(unreadable(RC::projects(json::toBytes(notList))));
    // One item without a name is enough to refuse the whole list.
    QJsonObject nameless = list;
    nameless.insert(QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("p")}}});
    EXPECT_TRUE(unreadable(RC::projects(json::toBytes(nameless))));
    // Text that is not JSON fails in the parser, so the error is the other alternative of the
    // variant.
    const auto notJson = RC::projects("nope");
    ASSERT_FALSE(notJson.has_value());
    EXPECT_TRUE(std::holds_alternative<json::DecodeError>(notJson.error()));
}

// Leaves out unit, period and last_updated_at, so a test sees the defaults unless it adds them.
// The value is a QJsonValue so that wrong types can be passed too.
QJsonObject metric(QJsonValue value, const char* id = "mrr") {
    return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("name"), QStringLiteral("MRR")},
                       {QStringLiteral("value"), value}};
}

// Wraps the metrics in an overview answer and decodes it. An undefined currency means an answer
// without that key. The project's id and name are handed in beside the bytes, as the answer does
// not carry them.
std::expected<RevenueProject, SignalFailure> overview(QJsonArray metrics, QJsonValue currency = QStringLiteral("eur")) {
    QJsonObject answer{{QStringLiteral("object"), QStringLiteral("overview_metrics")}, {QStringLiteral("metrics"), metrics}};
    if (!currency.isUndefined())
        answer.insert(QStringLiteral("currency"), currency);
    return RC::overview(json::toBytes(answer), {QStringLiteral("proj1"), QStringLiteral("Shop")});
}

TEST(RevenueCatSignals, Overview) {
    QJsonObject dated = metric(10);
    // The answer counts milliseconds and the metric seconds: 1'700'000'000'000 becomes
    // 1'700'000'000.
    dated.insert(QStringLiteral("last_updated_at"), 1'700'000'000'000.0);
    dated.insert(QStringLiteral("unit"), QStringLiteral("$"));
    dated.insert(QStringLiteral("period"), QStringLiteral("P28D"));
    const auto project = overview({dated, metric(3, "trials")});
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(project->currency, QStringLiteral("EUR"));
    EXPECT_EQ(project->id, QStringLiteral("proj1"));
    EXPECT_EQ(project->metrics[0].updatedAt, 1'700'000'000.0);
    EXPECT_EQ(project->metrics[0].periodLabel(), QStringLiteral("28 days"));
    // The second metric came without unit and period, which gives "#" and "P0D"; a period of zero
    // days reads as "now".
    EXPECT_EQ(project->metrics[1].unit, QStringLiteral("#"));
    EXPECT_EQ(project->metrics[1].period, QStringLiteral("P0D"));
    EXPECT_EQ(project->metrics[1].periodLabel(), QStringLiteral("now"));

    // A currency that is too long, not a string or missing falls back to USD instead of failing
    // the answer.
    EXPECT_EQ(overview({}, QStringLiteral("euro"))->currency, QStringLiteral("USD"));
    EXPECT_EQ(overview({}, 978)->currency, QStringLiteral("USD"));
    EXPECT_EQ(overview({}, QJsonValue(QJsonValue::Undefined))->currency, QStringLiteral("USD"));

    QJsonArray many;
    for (int i = 0; i < 41; ++i)
        many.append(metric(1));
    EXPECT_TRUE(unreadable(overview(many)));
    // A bad metric, unlike a bad currency, fails the whole answer. Values are not converted: true
    // does not count as 1, nor the string "5" as 5.
    EXPECT_TRUE(unreadable(overview({metric(true)})));
    EXPECT_TRUE(unreadable(overview({metric(-1)})));
    EXPECT_TRUE(unreadable(overview({metric(QStringLiteral("5"))})));
    EXPECT_TRUE(unreadable(overview({metric(1, "")})));
}

TEST(RevenueCatSignals, MrrRecognitionChartsAndHeadline) {
    const auto m = [](const char* id, const char* name) {
        return RevenueMetric{QString::fromLatin1(id), QString::fromLatin1(name), 1, QStringLiteral("#"), QStringLiteral("P0D"), {}};
    };
    // The id must equal "mrr" as a whole, while the name need only contain it, both regardless of
    // case. So mrr_growth is not MRR, although its id contains the letters.
    EXPECT_TRUE(m("MRR", "Revenue").isMRR());
    EXPECT_TRUE(m("x", "Monthly mRr").isMRR());
    EXPECT_FALSE(m("mrr_growth", "Growth").isMRR());
    // Choosing a chart is looser than isMRR(): mrr_growth still leads to the mrr chart. An id that
    // matches no chart, such as churn, gives no name.
    EXPECT_EQ(m("mrr_growth", "Growth").chartName(), QStringLiteral("mrr"));
    EXPECT_EQ(m("new_trials", "x").chartName(), QStringLiteral("trials"));
    EXPECT_EQ(m("active_users", "x").chartName(), QStringLiteral("customers_active"));
    EXPECT_EQ(m("new_customers", "x").chartName(), QStringLiteral("customers_new"));
    EXPECT_FALSE(m("churn", "x").chartName().has_value());

    // The space and the slash in the id test the encoding of links, and revenue stands before mrr
    // so that the headline cannot be right by position alone.
    RevenueProject project{QStringLiteral("proj 1/x"), QStringLiteral("Shop"), QStringLiteral("USD"),
                           {m("revenue", "Revenue"), m("mrr", "MRR")}};
    EXPECT_EQ(project.headline()->id, QStringLiteral("mrr"));
    // Without an MRR metric the first one is the headline; without metrics there is none.
    EXPECT_EQ((RevenueProject{{}, {}, {}, {m("revenue", "Revenue"), m("trials", "Trials")}}).headline()->id, QStringLiteral("revenue"));
    EXPECT_FALSE(RevenueProject{}.headline().has_value());

    // The slash must become %2F, or the id would split into two path segments. The comparison asks
    // for the fully encoded form because QUrl's default form shows the space decoded.
    EXPECT_EQ(project.dashboardURL(endpoints()).toString(QUrl::FullyEncoded),
              QStringLiteral("https://app.revenue.example/projects/proj%201%2Fx/overview"))
        << project.dashboardURL(endpoints()).toString(QUrl::FullyEncoded).toStdString();
    EXPECT_EQ(project.customersURL(endpoints()).path(QUrl::FullyEncoded), QStringLiteral("/projects/proj%201%2Fx/customers"));
    EXPECT_EQ(project.url(m("mrr", "MRR"), endpoints()).path(QUrl::FullyEncoded), QStringLiteral("/projects/proj%201%2Fx/charts/mrr"));
    // A metric without a chart links to the project's overview instead.
    EXPECT_EQ(project.url(m("churn", "x"), endpoints()).path(QUrl::FullyEncoded), QStringLiteral("/projects/proj%201%2Fx/overview"));
    EXPECT_EQ(RC::dashboard(QStringLiteral("a-b_c"), QStringLiteral("overview"), endpoints()).path(QUrl::FullyEncoded),
              QStringLiteral("/projects/a-b_c/overview"));
}

TEST(RevenueCatSignals, TotalMrrNeverMixesCurrencies) {
    // Each project also carries a revenue of 7, so a total that took in other metrics would be
    // wrong: 100 and 50.5 must give 150.5, not 164.5. An empty mrr leaves that metric out.
    const auto project = [](const char* currency, std::optional<double> mrr) {
        RevenueProject p{QStringLiteral("p"), QStringLiteral("P"), QString::fromLatin1(currency), {}};
        p.metrics.append(RevenueMetric{QStringLiteral("revenue"), QStringLiteral("Revenue"), 7, QStringLiteral("$"), {}, {}});
        if (mrr)
            p.metrics.append(RevenueMetric{QStringLiteral("mrr"), QStringLiteral("MRR"), *mrr, QStringLiteral("$"), {}, {}});
        return p;
    };
    EXPECT_EQ(RC::totalMRR({project("USD", 100), project("USD", 50.5)}), (RC::MRRTotal{150.5, QStringLiteral("USD")}));
    EXPECT_FALSE(RC::totalMRR({project("USD", 100), project("EUR", 50.5)}).has_value());
    EXPECT_FALSE(RC::totalMRR({project("USD", std::nullopt)}).has_value());
    // The EUR project has no MRR, so its currency does not stand in the way of a USD total.
    EXPECT_EQ(RC::totalMRR({project("USD", 100), project("EUR", std::nullopt)}), (RC::MRRTotal{100, QStringLiteral("USD")}));
}

TEST(RevenueCatSignals, FormattedValues) {
    // A default-constructed QLocale holds the default of this moment, so it must be taken before
    // setDefault. The checks are EXPECT, which go on after a failure, so the restore at the end is
    // still reached.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto value = [](double v, const char* unit) {
        return RevenueMetric{QStringLiteral("m"), QStringLiteral("M"), v, QString::fromLatin1(unit), {}, {}};
    };
    // Counts have no decimals, and a half rounds up: 1234.5 gives 1,235, not the even neighbour
    // 1,234. An empty unit is treated like "#".
    EXPECT_EQ(value(1234.5, "#").formatted(QStringLiteral("USD")), QStringLiteral("1,235"));
    EXPECT_EQ(value(1234.5, "").formatted(QStringLiteral("USD")), QStringLiteral("1,235"));
    // Large amounts lose their cents: 1234.5 does, 999.5 keeps two places.
    EXPECT_EQ(value(1234.5, "$").formatted(QStringLiteral("USD")), QStringLiteral("$1,235"));
    EXPECT_EQ(value(999.5, "$").formatted(QStringLiteral("USD")), QStringLiteral("$999.50"));
    // The unit "$" stands for the currency passed in, so EUR replaces the dollar sign; a unit that
    // is itself a code, like GBP, wins over the argument.
    EXPECT_EQ(value(999.5, "$").formatted(QStringLiteral("EUR")), QStringLiteral("EUR999.50"));
    EXPECT_EQ(value(12, "GBP").formatted(QStringLiteral("USD")), QStringLiteral("GBP12.00"));
    // Far beyond the 64-bit range: formatted from the double, no overflowing cast.
    EXPECT_EQ(value(1e30, "#").formatted(QStringLiteral("USD")), QLocale().toString(1e30, 'f', 0));
    EXPECT_TRUE(value(1e30, "$").formatted(QStringLiteral("USD")).startsWith(u'$'));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The locale decides grouping and the place of the symbol: a dot between thousands, and the
    // euro sign after a no-break space.
    EXPECT_EQ(value(1234.5, "$").formatted(QStringLiteral("EUR")), QStringLiteral("1.235\u00a0€"));
    QLocale::setDefault(saved);
}

}  // namespace
}  // namespace quillmoor
