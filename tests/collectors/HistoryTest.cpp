/*
 * Pins down how a bounded time series admits, evicts and thins out its points, and how a keyed
 * collection of such series survives JSON and disk. The History tests feed add() with times offset
 * from the fixed t0, then read back through points(), recent() and downsampled(). The HistoryBook
 * tests compare whole books after toJson() and fromJson(), or after save() and load() inside a
 * TempHome. States that add() refuses to build, such as equal times, come in through fromFile().
 * One test turns on the global StorageGuard::readOnly and must turn it off again for the tests
 * after it.
 */
#include "collectors/History.h"
#include "config/StorageGuard.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr double t0 = 1'700'000'000;

// Rounds to the nearest millisecond rather than cutting off: sums with a fraction are inexact in
// binary, and a lost millisecond could turn newest - 59.999 into a whole step back, which has a
// different outcome.
QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), Qt::UTC);
}

// Wraps one series object under the key "k" and sends it through the book's parser. If the text is
// unreadable the expectation fails without stopping the test, so a small substitute is returned
// instead of dereferencing an empty optional.
History fromFile(const QByteArray& seriesJson)
{
    const auto book = HistoryBook::fromJson(R"({"series":{"k":)" + seriesJson + "}}");
    EXPECT_TRUE(book.has_value());
    return book ? *(*book)[u"k"_s] : History(1, 1);
}

} // namespace

// The step is raised to at least 1 and the span to at least one step. Capacity is span / step
// rounded up, plus one so that points at both ends of the span fit: 100 / 30 gives 4, and one more
// makes 5.
TEST(History, ConstructorNormalisesSpanAndStep)
{
    struct Case {
        double span, step;
        double wantSpan, wantStep;
        qsizetype capacity;
    };
    for (const Case& c : {Case{86400, 60, 86400, 60, 1441}, Case{30, 60, 60, 60, 2},
                          Case{10, 0.5, 10, 1, 11}, Case{100, 30, 100, 30, 5}}) {
        const History h(c.span, c.step);
        EXPECT_EQ(h.span(), c.wantSpan) << c.span << " " << c.step;
        EXPECT_EQ(h.step(), c.wantStep) << c.span << " " << c.step;
        EXPECT_EQ(h.capacity(), c.capacity) << c.span << " " << c.step;
        EXPECT_EQ(h.count(), 0);
        EXPECT_FALSE(h.last());
    }
}

TEST(History, SpacingIsMeasuredFromTheNewestPoint)
{
    History h(86400, 60);
    EXPECT_TRUE(h.add(1, at(t0)));
    EXPECT_FALSE(h.add(2, at(t0)));         // same time
    EXPECT_FALSE(h.add(2, at(t0 + 53.9)));  // below 0.9 step
    EXPECT_TRUE(h.add(3, at(t0 + 54)));     // exactly 0.9 step
    EXPECT_FALSE(h.add(4, at(t0 + 107.9))); // 53.9 after the newest, not after the first
    // These come 946 s after the newest point, far beyond the spacing limit, so only the
    // non-finite value can be the reason for refusal.
    EXPECT_FALSE(h.add(std::numeric_limits<double>::infinity(), at(t0 + 1000)));
    EXPECT_FALSE(h.add(std::numeric_limits<double>::quiet_NaN(), at(t0 + 1000)));
    EXPECT_EQ(h.points(), (QList<History::Point>{{t0, 1}, {t0 + 54, 3}}));
    EXPECT_EQ(h.last(), (History::Point{t0 + 54, 3}));
}

// A sample a whole step or more before the newest one drops the stored points and becomes the
// first of a new series. The 1500 adds overwrite 59 slots of the 1441, so the reset is checked on
// a ring whose oldest point is not in slot 0.
TEST(History, ClockGoingBackStartsAfresh)
{
    History h(86400, 60);
    for (int i = 0; i < 1500; ++i) // also wrapped, so head is not 0
        ASSERT_TRUE(h.add(i, at(t0 + 60.0 * i)));
    EXPECT_TRUE(h.add(-1, at(t0 + 30)));
    EXPECT_EQ(h.count(), 1);
    EXPECT_EQ(h.points(), (QList<History::Point>{{t0 + 30, -1}}));
    // Accepted because spacing now counts from the restarted point: t0 + 90 is 60 s after t0 + 30,
    // though still far behind the dropped samples.
    EXPECT_TRUE(h.add(-2, at(t0 + 90)));
    EXPECT_EQ(h.last(), (History::Point{t0 + 90, -2}));
}

// A small clock correction must not wipe a day of data. Going back by less than one step only
// refuses the sample; the limit itself, exactly 60 s, already counts as a restart.
TEST(History, ClockSetBackByLessThanAStepKeepsTheSeries)
{
    History h(86400, 60);
    for (int i = 0; i < 1440; ++i)
        ASSERT_TRUE(h.add(i, at(t0 + 60.0 * i)));
    const double newest = t0 + 60.0 * 1439;
    EXPECT_FALSE(h.add(-1, at(newest - 1)));
    EXPECT_FALSE(h.add(-1, at(newest - 59.999)));
    EXPECT_EQ(h.count(), 1440);
    EXPECT_EQ(h.last(), (History::Point{newest, 1439}));
    // A whole step back or more still starts afresh.
    EXPECT_TRUE(h.add(-2, at(newest - 60)));
    EXPECT_EQ(h.points(), (QList<History::Point>{{newest - 60, -2}}));
}

// Sample number i has the value i and the time t0 + 60 * i, so lost or misplaced points show up at
// once. Of 1451 samples the first 10 are overwritten, and points() must still unroll the ring from
// oldest to newest.
TEST(History, FullRingOverwritesTheOldest)
{
    History h(86400, 60);
    for (int i = 0; i < 1441 + 10; ++i)
        ASSERT_TRUE(h.add(i, at(t0 + 60.0 * i)));
    EXPECT_EQ(h.count(), 1441);
    const QList<History::Point> points = h.points();
    ASSERT_EQ(points.size(), 1441);
    EXPECT_EQ(points.first(), (History::Point{t0 + 600, 10})); // the 11th sample
    EXPECT_EQ(points.last(), (History::Point{t0 + 60.0 * 1450, 1450}));
    EXPECT_EQ(h.last(), points.last());
    for (qsizetype i = 1; i < points.size(); ++i)
        ASSERT_LT(points[i - 1].t, points[i].t);
}

// The age limit is inclusive and depends on the time passed in. At t0 + 86400 the first point is
// exactly one span old and stays; one second later it is left out.
TEST(History, RecentLeavesOutPointsOlderThanTheSpan)
{
    History h(86400, 60);
    h.add(1, at(t0));
    h.add(2, at(t0 + 600));
    EXPECT_EQ(h.recent(at(t0 + 86400)).size(), 2);
    EXPECT_EQ(h.recent(at(t0 + 86401)), (QList<History::Point>{{t0 + 600, 2}}));
    // Filtering by age is a view only: the old point still occupies its slot and still appears in
    // points().
    EXPECT_EQ(h.count(), 2);
    EXPECT_EQ(h.points().size(), 2);
    // Only one point is recent enough here, and downsampling needs at least two.
    EXPECT_TRUE(h.downsampled(96, at(t0 + 86401)).isEmpty());
}

// Points are averaged in equally wide time buckets laid between the oldest and the newest recent
// point. Series with no more points than buckets come back unchanged, and buckets that receive
// nothing are left out, so the result can be shorter than asked for.
TEST(History, Downsampled)
{
    History even(86400, 60);
    for (int i = 0; i < 1000; ++i)
        even.add(i, at(t0 + 60.0 * i));
    const QDateTime now = at(t0 + 60000);
    const QList<double> sparkline = even.downsampled(96, now);
    ASSERT_EQ(sparkline.size(), 96);
    // The points cover 59940 s, so one of 96 buckets is 624.375 s wide. Point 10 at 600 s still
    // falls into the first and point 11 at 660 s does not; the mean of 0 to 10 is 5.
    EXPECT_DOUBLE_EQ(sparkline.first(), 5); // points 0...10
    EXPECT_GT(sparkline.last(), sparkline[94]);

    History few(86400, 60);
    for (int i = 0; i < 50; ++i)
        few.add(i * 2, at(t0 + 60.0 * i));
    const QList<double> values = few.downsampled(96, now);
    ASSERT_EQ(values.size(), 50);
    // Fewer points than buckets means no averaging: index 7 holds its own sample, 7 * 2.
    EXPECT_EQ(values[7], 14);
    EXPECT_EQ(few.downsampled(50, now).size(), 50);
    // Fewer than two buckets gives an empty list, while two is the smallest count that works.
    EXPECT_TRUE(few.downsampled(1, now).isEmpty());
    EXPECT_EQ(few.downsampled(2, now).size(), 2);

    History one(86400, 60);
    one.add(1, at(t0));
    EXPECT_TRUE(one.downsampled(96, now).isEmpty());

    // Two clusters far apart fill only the first and the last of four buckets.
    History bunched(86400, 60);
    // Over 6060 s each of the four buckets is 1515 s wide. The values equal the offsets, so the
    // means are (0 + 60 + 120) / 3 = 60 and (6000 + 6060) / 2 = 6030.
    for (double t : {0.0, 60.0, 120.0, 6000.0, 6060.0})
        bunched.add(t, at(t0 + t));
    EXPECT_EQ(bunched.downsampled(4, at(t0 + 6060)), (QList<double>{60, 6030}));

    // Points sharing one time can only come from a file: width 1 s, everything in bucket 0.
    const History same =
        fromFile(R"({"span":86400,"step":60,"points":[)"
                 R"({"t":1700000000,"v":1},{"t":1700000000,"v":2},{"t":1700000000,"v":6}]})");
    // With no time between first and last, a width taken from the range would be zero and the
    // bucket index a division by zero. All three values share one bucket: (1 + 2 + 6) / 3 = 3.
    EXPECT_EQ(same.downsampled(2, at(t0)), (QList<double>{3}));

    // Points spanning nearly the whole range of a double: the widths overflow to infinity,
    // and the newest point still lands in the last bucket.
    const History vast = fromFile(R"({"span":1e308,"step":1e303,"points":[)"
                                  R"({"t":-9e307,"v":1},{"t":0,"v":2},{"t":1e308,"v":3},)"
                                  R"({"t":1.7e308,"v":4}]})");
    ASSERT_EQ(vast.count(), 4);
    // The last two points lie 1.9e308 and 2.6e308 after the first, beyond the largest double of
    // about 1.8e308. They still average to 3.5 in the last bucket, the first two give 1.5, and the
    // empty middle one is left out.
    EXPECT_EQ(vast.downsampled(3, at(t0)), (QList<double>{1.5, 3.5}));
}

// Looking up an unknown key gives a null pointer and creates nothing, whereas add() creates the
// series before judging the value. A refused first sample therefore leaves an empty series with
// the default 1441 slots.
TEST(HistoryBook, AddCreatesTheSeriesEvenWhenRefused)
{
    HistoryBook book;
    EXPECT_EQ(book[u"mac.mem"_s], nullptr);
    EXPECT_FALSE(book.add(u"mac.mem"_s, std::numeric_limits<double>::quiet_NaN(), at(t0)));
    const History* series = book[u"mac.mem"_s];
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->count(), 0);
    EXPECT_EQ(series->capacity(), 1441);
    EXPECT_TRUE(book.add(u"mac.mem"_s, 42, at(t0)));
    EXPECT_FALSE(book.add(u"mac.mem"_s, 43, at(t0 + 10)));
    EXPECT_EQ(book[u"mac.mem"_s]->count(), 1);
}

TEST(HistoryBook, DefaultLocationIsInTheSettingsFolder)
{
    TempHome home;
    EXPECT_EQ(HistoryBook::defaultURL(),
              home.path() + u"/Library/Application Support/Pelorix/history.json"_s);
}

// Equality of whole books covers empty series and unusual spans as well as points. The 60.5 s
// spacing and the 0.1 factor put fractions into both times and values.
TEST(HistoryBook, SaveAndLoadRoundTrip)
{
    TempHome home;
    HistoryBook book;
    for (int i = 0; i < 1441 + 37; ++i) // wraps
        book.add(u"mac.cpu"_s, 0.1 * i, at(t0 + 60.5 * i));
    book.add(u"site.example.org.up"_s, 1, at(t0));
    book.add(u"site.example.org.up"_s, 0, at(t0 + 61.25));
    book.add(u"vps.mem"_s, std::numeric_limits<double>::infinity(), at(t0)); // empty series
    book.series.insert(u"odd"_s, History(30, 0.5));

    // Neither parent folder exists yet, so save() has to create them.
    const QString path = home.path() + u"/new/folder/history.json"_s;
    book.save(path);
    ASSERT_TRUE(QFileInfo::exists(path));
    const HistoryBook loaded = HistoryBook::load(path);
    EXPECT_EQ(loaded, book);
    EXPECT_EQ(loaded[u"mac.cpu"_s]->points().first().v, book[u"mac.cpu"_s]->points().first().v);

    // A loaded full ring goes on overwriting its oldest point.
    HistoryBook more = loaded;
    // Sample 1478 is the next in sequence. Adding it to both books shows that the loaded ring
    // evicts the same point as the one that was never saved.
    ASSERT_TRUE(more.add(u"mac.cpu"_s, 7, at(t0 + 60.5 * 1478)));
    ASSERT_TRUE(book.add(u"mac.cpu"_s, 7, at(t0 + 60.5 * 1478)));
    EXPECT_EQ(more, book);
}

// A history.json that cannot be replaced is a failed save (logged), and the file stays as it
// was; the same book saves elsewhere.
TEST(HistoryBook, AFileThatCannotBeReplacedIsAFailedSave)
{
    TempHome home;
    HistoryBook book;
    book.add(u"k"_s, 1, at(t0));
    QDir().mkpath(home.path() + u"/folder/history.json"_s);
    home.write(u"file"_s, "old");
    QDir().mkpath(home.path() + u"/locked"_s);
    const QString locked = home.write(u"locked/history.json"_s, "old");
    // The file has to be written first, since its folder loses write permission right after.
    QFile::setPermissions(locked, {});
    QFile::setPermissions(home.path() + u"/locked"_s,
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    const struct {
        QString path;
        bool evenForRoot; // what permissions cannot stop the superuser from
    } cases[] = {
        {home.path() + u"/folder/history.json"_s, true}, // a folder in its place
        {home.path() + u"/file/history.json"_s, true},   // under a file, not a folder
        {locked, false},                                // mode 000 in a read-only folder
    };
    for (const auto& c : cases) {
        if (!c.evenForRoot && ::geteuid() == 0)
            continue;
        EXPECT_FALSE(book.save(c.path)) << c.path.toStdString();
    }
    // Write permission on the folder is needed again before its entries can be removed, and the
    // file must become readable for the check below.
    QFile::setPermissions(home.path() + u"/locked"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile old(locked);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    EXPECT_TRUE(QFileInfo(home.path() + u"/folder/history.json"_s).isDir());
    EXPECT_TRUE(book.save(home.path() + u"/history.json"_s));
}

TEST(HistoryBook, EveryKeyAndNumberReadsBackExactly)
{
    // Numbers at the edges of how they are written, under keys that need escaping.
    const QList<double> values = {0,
                                  -0.0,
                                  -1,
                                  0.30000000000000004,
                                  1e-7,
                                  0.0001,
                                  123456789.123456789,
                                  1.0000000000000002,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  1.7976931348623157e308,
                                  -1e300,
                                  1e21,
                                  9007199254740991.0,
                                  9007199254740992.0,
                                  9007199254740994.0};
    HistoryBook book;
    for (const QString& key :
         {u"plain"_s, u"кириллица"_s, uR"(quote " and \ back)"_s, u"tab\tline\nend\x01"_s, u""_s})
        for (qsizetype i = 0; i < values.size(); ++i)
            ASSERT_TRUE(book.add(key, values[i], at(t0 + 1.001 * double(i) * 60)));
    book.series.insert(u"odd step"_s, History(1000.5, 1.25));

    const auto back = HistoryBook::fromJson(book.toJson());
    ASSERT_TRUE(back) << book.toJson().constData();
    EXPECT_EQ(*back, book);
    EXPECT_EQ((*back)[u"odd step"_s]->span(), 1000.5);
    EXPECT_EQ((*back)[u"odd step"_s]->step(), 1.25);
}

// With the flag set, save() must neither replace an existing file nor create a missing folder on
// the way.
TEST(HistoryBook, SaveWhileReadOnlyWritesNothing)
{
    TempHome home;
    HistoryBook book;
    book.add(u"k"_s, 1, at(t0));
    const QString path = home.write(u"history.json"_s, "old");
    StorageGuard::readOnly = true;
    book.save(path);
    book.save(home.path() + u"/absent/history.json"_s);
    // Reset before the first ASSERT, which would leave the test early and keep saving disabled for
    // later tests in the same process.
    StorageGuard::readOnly = false;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/absent"_s));
}

TEST(HistoryBook, LoadSortsAndKeepsTheNewestCapacity)
{
    const History sorted = fromFile(R"({"span":100,"step":60,"points":[)"
                                    R"({"t":30,"v":3},{"t":10,"v":1},{"t":20,"v":2},)"
                                    R"({"t":10,"v":1.5},{"t":5,"v":0}]})");
    // capacity 3: the newest three after a stable sort
    EXPECT_EQ(sorted.capacity(), 3);
    // Sorted, the times are 5, 10, 10, 20, 30. The cut falls between the two points at 10, so only
    // a stable sort reliably keeps 1.5, the later one in the file.
    EXPECT_EQ(sorted.points(), (QList<History::Point>{{10, 1.5}, {20, 2}, {30, 3}}));

    // Read points are not held to the spacing rule, but later adds are.
    History h = fromFile(R"({"span":86400,"step":60,"points":[{"t":0,"v":1},{"t":1,"v":2}]})");
    EXPECT_EQ(h.count(), 2);
    // The newest loaded point is at 1 s: 30 is only 29 s later, while 55 is exactly the required
    // 54 s.
    EXPECT_FALSE(h.add(3, at(30)));
    EXPECT_TRUE(h.add(3, at(55)));
}

// One damaged series rejects the whole file, with no partial result. The cases pair a valid series
// with a faulty one, so keeping the valid part would leave the book non-empty and fail.
TEST(HistoryBook, AnyFaultMakesTheWholeFileUnreadable)
{
    TempHome home;
    const QByteArray good = R"("good":{"span":86400,"step":60,"points":[{"t":1,"v":2}]})";
    const QList<QByteArray> bad = {
        "",
        "not json",
        "[]",
        R"({"other":{}})",
        R"({"series":[]})",
        R"({"series":{)" + good + R"(,"bad":{"span":86400,"points":[]}}})",
        R"({"series":{)" + good + R"(,"bad":{"step":60,"points":[]}}})",
        R"({"series":{)" + good + R"(,"bad":{"span":86400,"step":60}}})",
        R"({"series":{)" + good + R"(,"bad":{"span":"1","step":60,"points":[]}}})",
        R"({"series":{)" + good + R"(,"bad":{"span":86400,"step":60,"points":[{"t":1}]}}})",
        R"({"series":{)" + good + R"(,"bad":{"span":86400,"step":60,"points":[{"v":1}]}}})",
        R"({"series":{)" + good +
            R"(,"bad":{"span":86400,"step":60,"points":[{"t":1,"v":null}]}}})",
        R"({"series":{)" + good + R"(,"bad":{"span":86400,"step":60,"points":[5]}}})",
        R"({"series":{)" + good + R"(,"bad":7}})",
        // Rings too large to hold: refused rather than reserved.
        R"({"series":{)" + good + R"(,"bad":{"span":1e12,"step":1,"points":[]}}})",
        R"({"series":{)" + good + R"(,"bad":{"span":1e300,"step":1e-300,"points":[]}}})",
        R"({"series":{)" + good + R"(,"bad":{"span":1000001,"step":1,"points":[]}}})",
    };
    for (const QByteArray& text : bad) {
        const QString path = home.write(u"history.json"_s, text);
        EXPECT_TRUE(HistoryBook::load(path).series.isEmpty()) << text.constData();
    }
    // The valid series loads on its own, which proves that the faulty neighbour caused the
    // refusals above.
    EXPECT_EQ(HistoryBook::load(home.write(u"history.json"_s, R"({"series":{)" + good + "}}"))
                  .series.size(),
              1);
    // A span of 999999 at step 1 needs 1000000 slots and is accepted; 1000001 in the list above
    // needs 1000002 and is not.
    EXPECT_EQ(HistoryBook::load(home.write(u"h.json"_s, R"({"series":{"x":{"span":999999,)"
                                                        R"("step":1,"points":[]}}})"))
                  .series.size(),
              1);
    EXPECT_TRUE(HistoryBook::load(home.path() + u"/missing.json"_s).series.isEmpty());
    // Opening a FIFO for plain reading blocks until a writer appears, so load() must return at all
    // as well as give an empty book.
    makeFifo(home.path() + u"/fifo.json"_s);
    EXPECT_TRUE(HistoryBook::load(home.path() + u"/fifo.json"_s).series.isEmpty());
}
