/*
 * Pins down the arithmetic and the JSON form of the specification values, mostly through tables of
 * input and expected result. Encoding and decoding are checked against each other by round trips,
 * and decoding alone by altering one key at a time in a complete object. The last test covers
 * figures derived from memory and disk readings. The tests share no state.
 */
#include "collectors/MacSpecs.h"
#include "collectors/MacSnapshot.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacSpecs, MarketingGB)
{
    // The cases fit x being 0.92 times the decimal gigabytes, raised to the next size in a table.
    // For 17,179,869,184 bytes x is about 15.8, which gives 16. For 9,000,000,000,000 bytes x is
    // 8280, above the last entry of 8192, so the plain gigabytes are rounded instead.
    const QList<std::pair<quint64, int>> cases = {
        {0, 8},
        {8'695'652'173, 8}, // just below 8e9 / 0.92
        {8'589'934'592, 8},
        {17'179'869'184, 16},
        {19'327'352'832, 18},
        {25'769'803'776, 24},
        {38'654'705'664, 36},
        {50'000'000'000, 48},  // x is exactly 46
        {100'000'000'000, 96}, // x is exactly 92
        {494'384'795'648, 512},
        {8'904'347'826'086, 8192}, // x just below the last entry
        {9'000'000'000'000, 9000},
        {9'000'500'000'000, 9001}, // a half goes away from zero
    };
    for (const auto& [bytes, gb] : cases)
        EXPECT_EQ(MacSpecs::marketingGB(bytes), gb) << bytes;
}

TEST(MacSpecs, JsonKeepsAbsentCoreCountsOut)
{
    // The efficiency cores, the kernel and both kinds are left unset, which the checks for missing
    // keys below depend on.
    const MacSpecs specs{.model = u"Mac15,3"_s,
                         .chip = u"Apple M3"_s,
                         .cores = 8,
                         .performanceCores = 4,
                         .memory = 17'179'869'184,
                         .storage = 494'384'795'648,
                         .os = u"macOS 14.5"_s};
    const QJsonObject json = specs.toJson();
    EXPECT_EQ(json.value("performanceCores"_L1).toInt(), 4);
    EXPECT_FALSE(json.contains("efficiencyCores"_L1));
    EXPECT_EQ(MacSpecs::fromJson(json), specs);
    EXPECT_FALSE(json.contains("kernel"_L1));

    // The kinds, where the system told them, go along.
    MacSpecs told = specs;
    told.storageKind = u"HDD"_s;
    told.kernel = u"Linux 6.1"_s;
    EXPECT_EQ(told.toJson().value("storageKind"_L1).toString(), u"HDD"_s);
    EXPECT_FALSE(told.toJson().contains("memoryKind"_L1));
    EXPECT_EQ(MacSpecs::fromJson(told.toJson()), told);

    // Byte counts beyond 2^53 survive a round trip through text.
    MacSpecs big = specs;
    // This is 2^53 + 1, the first whole number a double cannot hold; a detour through double would
    // end in 992.
    big.storage = 9'007'199'254'740'993;
    const auto doc = QJsonDocument::fromJson(QJsonDocument(big.toJson()).toJson());
    EXPECT_EQ(MacSpecs::fromJson(doc.object()), big);
}

TEST(MacSpecs, JsonDecoding)
{
    const QByteArray full = R"({"model":"Mac","chip":"Apple silicon","cores":8,
        "memory":8589934592,"storage":256000000000,"os":"macOS 15.0"})";
    struct Case {
        const char* name;
        QByteArray patchKey; // replaced or removed in the full object
        QJsonValue value;    // undefined removes the key
        QString error;       // empty: decodes
    };
    const QList<Case> cases = {
        {"core counts missing", {}, {}, {}},
        {"core counts null", "efficiencyCores", QJsonValue::Null, {}},
        {"no storage", "storage", QJsonValue::Undefined, u"storage"_s},
        {"storage negative", "storage", -1, u"storage"_s},
        {"memory as text", "memory", u"8"_s, u"memory"_s},
        {"cores fractional", "cores", 8.5, u"cores"_s},
        {"model null", "model", QJsonValue::Null, u"model"_s},
        {"core count as text", "performanceCores", u"4"_s, u"performanceCores"_s},
        {"kernel null", "kernel", QJsonValue::Null, {}},
        {"disk kind as a number", "storageKind", 1, u"storageKind"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject o = QJsonDocument::fromJson(full).object();
        // An empty key leaves the object as parsed, and the case's value is then ignored.
        if (!c.patchKey.isEmpty()) {
            if (c.value.isUndefined())
                o.remove(QString::fromLatin1(c.patchKey));
            else
                o.insert(QString::fromLatin1(c.patchKey), c.value);
        }
        const auto specs = MacSpecs::fromJson(o);
        if (c.error.isEmpty()) {
            // ASSERT leaves the whole test, so a failed decode is not dereferenced and the
            // remaining cases do not run.
            ASSERT_TRUE(specs);
            EXPECT_EQ(specs->performanceCores, std::nullopt);
            EXPECT_EQ(specs->efficiencyCores, std::nullopt);
            EXPECT_EQ(specs->memory, 8'589'934'592u);
        } else {
            ASSERT_FALSE(specs);
            // The error is the bare name of the key that did not decode.
            EXPECT_EQ(specs.error(), c.error);
        }
    }
    // A value that is not an object fails instead of counting as an empty one.
    EXPECT_FALSE(MacSpecs::fromJson(QJsonValue(u"x"_s)));
}

TEST(MacSnapshot, ComputedFigures)
{
    // Values on both sides of each threshold: 30 and above is normal, 15 to 29 raised, 14 and
    // below high.
    const QList<std::pair<int, QString>> words = {{100, u"норма"_s},     {30, u"норма"_s},
                                                  {29, u"повышенное"_s}, {15, u"повышенное"_s},
                                                  {14, u"высокое"_s},    {0, u"высокое"_s}};
    for (const auto& [percent, word] : words)
        EXPECT_EQ(MemoryInfo{.freePercent = percent}.pressure(), word) << percent;

    // Each part is a different power of two, so the sum shows which were counted: 1 + 2 + 4 = 7,
    // without the cached 8.
    EXPECT_EQ((MemoryInfo{.app = 1, .wired = 2, .compressed = 4, .cached = 8}.used()), 7u);
    EXPECT_EQ((DiskInfo{.total = 10, .free = 4}.used()), 6u);
    // More free than total gives zero, where a plain unsigned 10 - 11 would wrap to a huge number.
    EXPECT_EQ((DiskInfo{.total = 10, .free = 11}.used()), 0u);
}
