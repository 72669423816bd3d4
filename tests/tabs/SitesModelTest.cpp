/*
 * Checks how SitesModel::build turns probe results, uptime series, certificates and the config
 * into the tiles and rows of the sites page. Apart from UptimeTexts, which calls the formatter
 * directly, the tests fill an Input, build it against a fixed time and read back texts, tones and
 * levels. Tiles are read by position: 0 working sites, 1 response time, 2 uptime, 3 nearest
 * certificate. Rows are read by the position of their site in in.sites.
 */
#include "tabs/SitesModel.h"

#include "collectors/Print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));

// A failed probe gets no code here but keeps its 200 ms unless the caller passes std::nullopt.
ProbeResult site(const QString& host, bool ok = true, std::optional<qint64> ms = 200)
{
    return {host, host, ok, ok ? std::optional<qint64>(200) : std::nullopt, ms};
}

void setUptime(SitesModel::Input& in, const QString& host, QList<double> up)
{
    // The key must have this exact form, such as site.a.example.up, for the model to find the
    // series.
    in.sparks.insert(u"site."_s + host + u".up"_s, up);
}

} // namespace

TEST(SitesModel, UptimeTexts)
{
    // Precision depends on the ratio: from 0.9995 it reads 100%, from 0.99 it has two decimals,
    // below that one, so 0.98765 becomes 98,8%.
    const struct {
        double ratio;
        const char* text;
    } cases[] = {
        {1.0, "100%"},     {0.9996, "100%"},   {0.9995, "100%"}, {0.9994, "99,94%"},
        {0.99412, "99,41%"}, {0.99, "99,00%"}, {0.98765, "98,8%"}, {0.9712, "97,1%"},
        {0.0, "0,0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SitesModel::uptimeText(c.ratio), QString::fromUtf8(c.text)) << c.ratio;
}

TEST(SitesModel, UptimeTileAndCells)
{
    SitesModel::Input in;
    in.sites = {site(u"a.example"_s), site(u"b.example"_s), site(u"c.example"_s),
                site(u"d.example"_s)};
    // Mean of 1.0 and 0.998 is 0.999: two decimals.
    setUptime(in, u"a.example"_s, {1, 1});
    setUptime(in, u"b.example"_s, {1, 0.996});
    setUptime(in, u"c.example"_s, {}); // an empty series counts as no history
    const auto model = SitesModel::build(in, now);
    // Sites without history stay out of the mean: (1.0 + 0.998) / 2 = 0.999, where counting c and
    // d as zero would give about 50%.
    EXPECT_EQ(model.tiles[2].value, u"99,90%"_s);
    EXPECT_EQ(model.rows[2].uptime, u"—"_s);
    EXPECT_EQ(model.rows[2].uptimeTone, ColorRole::muted);
    EXPECT_EQ(model.rows[3].uptime, u"—"_s);

    // The tone follows the ratio, not its rounded text: 0.98999 rounds to 99,0% and still warns,
    // while exactly 0.99 does not.
    const struct {
        double ratio;
        ColorRole tone;
    } tones[] = {{0.9871, ColorRole::warn}, {0.99, ColorRole::text}, {0.98999, ColorRole::warn}};
    for (const auto& c : tones) {
        SitesModel::Input one;
        one.sites = {site(u"x.example"_s)};
        setUptime(one, u"x.example"_s, {c.ratio});
        EXPECT_EQ(SitesModel::build(one, now).rows[0].uptimeTone, c.tone) << c.ratio;
    }

    SitesModel::Input none;
    none.sites = {site(u"x.example"_s)};
    EXPECT_EQ(SitesModel::build(none, now).tiles[2].value, u"—"_s);
}

TEST(SitesModel, CertificateDaysAndLevels)
{
    // Days are rounded down: 14 days and 86399 seconds is 14, and ten hours past expiry is -1,
    // hence one day ago rather than today. Up to 7 days is bad, 8 to 14 warns, 15 is plain text.
    const struct {
        qint64 seconds;
        const char* text;
        ColorRole tone;
    } cases[] = {
        {10 * 3600, "истекает сегодня", ColorRole::bad},
        {-10 * 3600, "истёк 1 дн назад", ColorRole::bad},
        {7 * 86400, "7 дн", ColorRole::bad},
        {8 * 86400, "8 дн", ColorRole::warn},
        {14 * 86400 + 86399, "14 дн", ColorRole::warn},
        {15 * 86400, "15 дн", ColorRole::text},
    };
    for (const auto& c : cases) {
        SitesModel::Input in;
        in.sites = {site(u"x.example"_s)};
        in.vps = VPSInfo{};
        in.vps->certificates.insert(u"x.example"_s, now.addSecs(c.seconds));
        const auto model = SitesModel::build(in, now);
        EXPECT_EQ(model.rows[0].cert, QString::fromUtf8(c.text)) << c.seconds;
        EXPECT_EQ(model.rows[0].certTone, c.tone) << c.seconds;
        // With a single site its certificate is also the nearest, so the tile must agree with the
        // row.
        EXPECT_EQ(model.tiles[3].value, QString::fromUtf8(c.text));
        EXPECT_EQ(Palette::levelRole(model.tiles[3].level), c.tone);
    }
}

TEST(SitesModel, NearestCertificateTakesTheFirstOnTies)
{
    SitesModel::Input in;
    in.sites = {site(u"a.example"_s), site(u"b.example"_s), site(u"c.example"_s),
                site(u"d.example"_s)};
    in.vps = VPSInfo{};
    in.vps->certificates = {{u"a.example"_s, now.addDays(30)},
                            {u"b.example"_s, now.addDays(20)},
                            {u"c.example"_s, now.addDays(20)}};
    const auto model = SitesModel::build(in, now);
    EXPECT_EQ(model.tiles[3].value, u"20 дн"_s);
    EXPECT_EQ(model.tiles[3].sub, u"b.example"_s);
    EXPECT_EQ(model.tiles[3].level, Level::ok);
    EXPECT_EQ(model.rows[3].cert, u"—"_s);

    // No snapshot: no days anywhere.
    in.vps.reset();
    const auto bare = SitesModel::build(in, now);
    EXPECT_EQ(bare.tiles[3], (TileModel{u"Ближайший SSL"_s, u"—"_s, QString(), Level::ok, u"lock"_s}));
    EXPECT_EQ(bare.rows[0].cert, u"—"_s);
}

TEST(SitesModel, WorkingAndResponseTiles)
{
    SitesModel::Input in;
    // The times 100, 200 and 301 feed the response tile; d and e have none and are left out. d
    // still counts as working, which makes 4 of 5.
    in.sites = {site(u"a.example"_s, true, 100), site(u"b.example"_s, true, 200),
                site(u"c.example"_s, true, 301), site(u"d.example"_s, true, std::nullopt),
                site(u"e.example"_s, false, std::nullopt)};
    in.sites[4].code = 502; // a failed probe that still has a code shows it
    const auto model = SitesModel::build(in, now);
    EXPECT_EQ(model.tiles[0].value, u"4 из 5"_s);
    EXPECT_EQ(model.tiles[0].level, Level::bad);
    EXPECT_EQ(model.tiles[0].sub, u"проверка с Mac"_s);
    EXPECT_EQ(model.tiles[1].value, u"200 мс"_s);
    EXPECT_EQ(model.tiles[1].sub, u"медленнее всех 301 мс"_s);
    // A working site without a time gets a plain dash; the words for no answer are kept for a
    // failed probe.
    EXPECT_EQ(model.rows[3].response, u"—"_s);
    EXPECT_EQ(model.rows[3].responseTone, ColorRole::text);
    EXPECT_EQ(model.rows[4].response, u"нет ответа"_s);
    EXPECT_EQ(model.rows[4].responseTone, ColorRole::bad);
    EXPECT_EQ(model.rows[4].code, u"502"_s);
    EXPECT_EQ(model.rows[4].codeTone, ColorRole::bad);
    EXPECT_EQ(model.rows[4].dot, Level::bad);
    EXPECT_FALSE(model.note);
}

TEST(SitesModel, EmptyTextsAndTheLocalFailureNote)
{
    SitesModel::Input in;
    const auto waiting = SitesModel::build(in, now);
    EXPECT_EQ(waiting.empty, u"Проверяю…"_s); // no configuration yet
    EXPECT_EQ(waiting.tiles[0].value, u"0 из 0"_s);
    EXPECT_EQ(waiting.tiles[0].level, Level::ok);
    EXPECT_EQ(waiting.tiles[1].value, u"—"_s);
    EXPECT_EQ(waiting.tiles[1].sub, QString());

    // A config without sites says there are none; once it lists a site that has no probe yet, the
    // text returns to checking.
    in.config = AppConfig{};
    EXPECT_EQ(SitesModel::build(in, now).empty, u"Сайтов нет в config.json"_s);
    in.config->sites = {u"a.example"_s};
    EXPECT_EQ(SitesModel::build(in, now).empty, u"Проверяю…"_s);

    in.sites = {site(u"a.example"_s, false), site(u"b.example"_s, false)};
    in.failLocally = true;
    const auto broken = SitesModel::build(in, now);
    EXPECT_EQ(broken.tiles[0].sub, u"с Mac не открываются"_s);
    // Stops the test here if the note is empty, since the next line dereferences it.
    ASSERT_TRUE(broken.note);
    EXPECT_TRUE(broken.note->startsWith(u"На сервере сайты работают"_s));
}
