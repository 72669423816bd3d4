/*
 * Produces one service's quota windows, from a local hub's JSON answer when there is one and from
 * rate-limit lines in log files otherwise. A read first tries the kept answer, then each hub whose
 * process is alive until one gives a usable status; failing that, it scans the recent logs and
 * takes the hit that resets last. Two caches are changed along the way: the last hub result, empty
 * or not, and the scan result of each log file. The caller supplies the current time, which
 * decides both the age of those data and whether a window has already been reset.
 */
#include "AntigravityLimits.h"

#include "common/Files.h"
#include "common/Text.h"
#include "limits/ISODate.h"
#include "limits/LineReader.h"
#include "limits/LogValues.h"
#include "platform/Http.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// How long a hub result, or the lack of one, is used again before the hubs are searched anew.
constexpr qint64 liveSeconds = 300;
constexpr qint64 logAgeSeconds = 691200; // 8 days
constexpr int requestTimeoutMs = 4000;
// One deadline for the whole hub search, however many daemon files there are.
constexpr int waitTimeoutMs = 5000;
// The answer is a small JSON object; anything longer is not read on.
constexpr qsizetype maxStatusBytes = 1024 * 1024;

const QByteArray statusPath = "/exa.language_server_pb.LanguageServerService/GetUserStatus";
const QByteArray statusBody =
    R"({"metadata":{"ideName":"antigravity","extensionName":"antigravity","locale":"en"}})";

// Calls `f` with each code point of `text` until it returns false.
template <typename F> void forEachCodePoint(QStringView text, F&& f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined into one code point; a lone surrogate is passed on as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!f(c))
            return;
    }
}

bool holdsNumber(QStringView text)
{
    bool found = false;
    forEachCodePoint(text, [&](char32_t c) {
        // QChar::isNumber accepts more than the ASCII digits, for example "½", so a word holding
        // any such character counts as numbered.
        found = QChar::isNumber(c);
        return !found;
    });
    return found;
}

// ASCII digits with at most one point, at least one digit.
std::optional<double> decimal(const QString& text)
{
    int digits = 0;
    int points = 0;
    for (QChar c : text) {
        if (c == u'.')
            ++points;
        else if (c >= u'0' && c <= u'9')
            ++digits;
        else
            return std::nullopt;
    }
    // ".5" and "5." pass, while "." and the empty text do not. goDuration relies on the latter to
    // reject a unit with no number before it.
    if (digits == 0 || points > 1)
        return std::nullopt;
    return text.toDouble();
}

// Fixed-width digits at `pos` of `text`.
std::optional<int> digitsAt(QStringView text, qsizetype pos, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        // There is no bounds check: the caller must make sure that `count` characters exist from
        // `pos`. logTime does so by testing the length first.
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// "MMdd HH:mm:ss.SSSSSS" of `year` in the current time zone.
std::optional<QDateTime> logTime(QStringView stamp, int year)
{
    // With the length and the separators fixed, each digit group below can be read at a constant
    // position, as in "0102 03:04:05.123456".
    if (stamp.size() != 20 || stamp[4] != u' ' || stamp[7] != u':' || stamp[10] != u':' ||
        stamp[13] != u'.')
        return std::nullopt;
    const auto month = digitsAt(stamp, 0, 2), day = digitsAt(stamp, 2, 2);
    const auto hour = digitsAt(stamp, 5, 2), minute = digitsAt(stamp, 8, 2);
    const auto second = digitsAt(stamp, 11, 2), micro = digitsAt(stamp, 14, 6);
    if (!month || !day || !hour || !minute || !second || !micro)
        return std::nullopt;
    const QDate date(year, *month, *day);
    // QTime holds milliseconds, so the last three digits are dropped: 123456 becomes 123.
    const QTime time(*hour, *minute, *second, *micro / 1000);
    // The year matters here: "0229" is a date only in a leap year.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime at(date, time, Qt::LocalTime);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

QStringList words(QStringView text)
{
    QStringList out;
    for (QStringView w : Text::words(text))
        out.append(w.toString());
    return out;
}

void appendOnce(QStringList& list, const QString& s)
{
    if (!list.contains(s))
        list.append(s);
}

} // namespace

// `roots` is declared before `gemini` in the class and so is built first, while the parameter
// still holds its text; swapping the two declarations would build the paths from a moved-from
// string.
AntigravityLimits::AntigravityLimits(QString gemini)
    : roots{gemini + u"/antigravity/log"_s, gemini + u"/antigravity-cli/log"_s},
      gemini(std::move(gemini))
{
}

// ---- log fallback

std::optional<double> AntigravityLimits::goDuration(QStringView text)
{
    // Digits gather in `number` until a unit letter closes them: "1h30m" adds 3600 and then 1800,
    // giving 5400. The units may come in any order or repeat. "500ms" is rejected, because "m"
    // uses up the number and "s" then has none.
    QString number;
    double sum = 0;
    bool ok = true;
    forEachCodePoint(text, [&](char32_t c) {
        if (c == U'.' || QChar::isNumber(c)) {
            number += QString::fromUcs4(&c, 1);
            return true;
        }
        const auto value = decimal(number);
        const double unit = c == U'h' ? 3600 : c == U'm' ? 60 : c == U's' ? 1 : 0;
        if (!value || unit == 0) {
            ok = false;
            return false;
        }
        sum += *value * unit;
        number.clear();
        return true;
    });
    // Digits left over at the end had no unit, so "1h30" is rejected as a whole.
    if (!ok || !number.isEmpty())
        return std::nullopt;
    return sum;
}

std::optional<AntigravityLimits::Hit> AntigravityLimits::parse(QStringView line, int year)
{
    static const QString exhausted = u"RESOURCE_EXHAUSTED"_s;
    static const QString resets = u"Resets in "_s;
    // A line counts only if it holds both markers, in either order; the duration follows the first
    // "Resets in ".
    const qsizetype at = line.indexOf(resets);
    if (at < 0 || !line.contains(exhausted))
        return std::nullopt;

    const qsizetype from = at + resets.size();
    qsizetype end = from;
    forEachCodePoint(line.sliced(from), [&](char32_t c) {
        if (!(QChar::isNumber(c) || c == U'h' || c == U'm' || c == U's' || c == U'.'))
            return false;
        // `end` indexes UTF-16 units, so a code point outside the basic plane moves it by two.
        end += QChar::requiresSurrogates(c) ? 2 : 1;
        return true;
    });
    QStringView token = line.sliced(from, end - from);
    // The "." that ends a sentence is also a duration character, so "1h2m." is collected whole and
    // loses its last point here.
    if (token.endsWith(u'.'))
        token.chop(1);
    const auto seconds = goDuration(token);
    // The bound keeps the count of milliseconds far within 64 bits; written as a negated
    // comparison, it would turn away NaN as well.
    if (!seconds || !(*seconds < 1e12))
        return std::nullopt;

    // The stamp starts after the line's first character. The slice cannot run past the end: the
    // two markers do not overlap and together take 28 characters, more than the 21 needed.
    const auto time = logTime(line.sliced(1, 20), year);
    if (!time)
        return std::nullopt;
    return Hit{*time, time->addMSecs(std::llround(*seconds * 1000))};
}

std::optional<AntigravityLimits::Hit> AntigravityLimits::scanLog(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // The year is read from characters 4 to 7 of the file name and the month from the two after
    // them, so "cli-20251230" gives 2025 and 12. The upper bound of 9998 leaves room for the
    // following year used below.
    const auto year = Text::toInt64(QStringView(name).mid(4, 4));
    if (!year || *year < 1 || *year > 9998)
        return std::nullopt;
    const auto month = Text::toInt64(QStringView(name).mid(8, 2));
    // With no readable month in the name January is assumed, and since no valid month is smaller,
    // no line is then moved to the next year.
    const qint64 fileMonth = month.value_or(1);

    std::optional<Hit> current;
    readLines(path, 0, lineChunkSize, [&](QByteArrayView bytes) {
        // Both markers are ASCII: lines without them need no decoding.
        if (!LogValues::contains(bytes, "RESOURCE_EXHAUSTED"))
            return;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = utf8.decode(bytes);
        // A line that is not valid UTF-8 is skipped and the scan goes on.
        if (utf8.hasError())
            return;
        const auto hit = parse(line, int(*year));
        if (!hit)
            return;
        const auto lineMonth = Text::toInt64(QStringView(line).mid(1, 2));
        // Log lines carry no year. In a file named for December 2025, a line of month 01 is
        // smaller than 12 and is therefore read again as 2026. Each accepted line replaces the one
        // before, so the last hit in the file is the result.
        if (lineMonth && *lineMonth < fileMonth) {
            // The log went on into the next year.
            if (const auto next = parse(line, int(*year) + 1))
                current = next;
        } else {
            current = hit;
        }
    });
    return current;
}

AILimit AntigravityLimits::limit(const std::optional<Hit>& hit, const QDateTime& now)
{
    LimitWindow w{u"квота"_s};
    // A hit means a full quota only until its reset time. From that moment on, or with no hit at
    // all, `used` stays unset, because the logs tell nothing about partial use.
    if (hit && hit->resetsAt > now) {
        w.used = 1.0;
        w.resetsAt = hit->resetsAt;
        w.note = u"исчерпана"_s;
    } else {
        w.note = hit ? u"сброшена"_s : u"нет данных"_s;
    }
    return AILimit{u"Antigravity"_s,
                   u"Google AI Pro"_s,
                   {w},
                   u"из логов, хаб не запущен"_s,
                   hit ? std::optional(hit->at) : std::nullopt};
}

// ---- hub

QList<AntigravityLimits::Hub> AntigravityLimits::hubs() const
{
    QList<Hub> out;
    // The order of folders, and of names within each, is the order in which liveLimit asks the
    // hubs.
    for (const QString& folder :
         {gemini + u"/antigravity/daemon"_s, gemini + u"/antigravity-cli/daemon"_s}) {
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& e : entries) {
            if (e.suffix() != "json"_L1)
                continue;
            const std::optional<QByteArray> bytes = Files::readFile(e.filePath());
            if (!bytes)
                continue;
            // Broken JSON gives an empty object, which then fails the pid check.
            const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
            // Signal 0 to pid 0 or -1 would succeed for any caller, so only a real id counts.
            const auto pid = LogValues::integer(o.value("pid"_L1));
            // The range is checked before the cast, which could otherwise turn a large number into
            // another process id. Signal 0 only tests that the process exists and may be
            // signalled; a daemon file left behind by a dead process is passed over here.
            if (!pid || *pid <= 0 || *pid > std::numeric_limits<qint32>::max() ||
                ::kill(pid_t(*pid), 0) != 0)
                continue;
            const auto port = LogValues::integer(o.value("httpPort"_L1));
            const QJsonValue token = o.value("csrfToken"_L1);
            if (!port || *port < 1 || *port > 65535 || !token.isString())
                continue;
            out.append(Hub{int(*port), token.toString()});
        }
    }
    return out;
}

std::optional<QByteArray> AntigravityLimits::fetchStatus(int port, const QString& token,
                                                         int limitMs)
{
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(port);
    url.setPath(QString::fromLatin1(statusPath));
    if (!url.isValid())
        return std::nullopt;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // The token goes to the hub's own port and nowhere else: the exchange follows no redirect
    // of a POST and takes no proxy.
    request.setRawHeader("X-Codeium-Csrf-Token", token.toUtf8());
    // One bound for the whole request, the race and the answer's body included.
    const Http::Outcome outcome =
        Http::post(request, statusBody, std::min(requestTimeoutMs, limitMs), maxStatusBytes);
    // Any failure gives the same empty result, and liveLimit then goes on to the next hub.
    if (outcome.error != QNetworkReply::NoError || outcome.status != 200)
        return std::nullopt;
    return outcome.body;
}

std::optional<AILimit> AntigravityLimits::liveLimit(const QDateTime& now)
{
    if (live) {
        const qint64 age = live->at.msecsTo(now);
        // A negative age means the clock was set back, and the kept result is then dropped. A kept
        // empty result is returned too, which sends read() straight to the logs without a new
        // search.
        if (age >= 0 && age < liveSeconds * 1000)
            return live->limit;
    }
    std::optional<AILimit> result;
    const QDeadlineTimer search(waitTimeoutMs, Qt::PreciseTimer);
    for (const Hub& hub : hubs()) {
        if (search.hasExpired())
            break;
        // A hub gets the smaller of its own limit and what remains of the search: if the first one
        // takes 4000 ms, the second has about 1000. At least 1 ms is passed, as the time may run
        // out after the check above.
        if (const auto bytes =
                fetchStatus(hub.port, hub.token, int(std::max<qint64>(1, search.remainingTime()))))
            result = parseStatus(*bytes, now);
        if (result)
            break;
    }
    // Stored after a failure as well, so that frequent reads do not repeat a blocking search.
    live = Live{now, result};
    return result;
}

// Shortens model labels to families: the part from " (" on and the words with numbers are dropped,
// and names sharing a first word become that word. "Alpha 3 Pro (High)", "Alpha 3 Flash" and "Beta
// 4" become "Alpha Pro", "Alpha Flash" and "Beta", shown as "Alpha, Beta".
QString AntigravityLimits::groupLabel(const QStringList& labels)
{
    QStringList cleaned;
    for (const QString& label : labels) {
        const qsizetype cut = label.indexOf(" ("_L1);
        QStringList kept;
        for (const QString& w : words(cut < 0 ? QStringView(label) : QStringView(label).left(cut)))
            if (!holdsNumber(w))
                kept.append(w);
        appendOnce(cleaned, kept.join(u' '));
    }
    const auto firstWord = [](const QString& s) {
        const QStringList w = words(s);
        return w.isEmpty() ? QString() : w.first();
    };
    QStringList shown;
    for (const QString& c : cleaned) {
        const QString first = firstWord(c);
        // The name counts itself, so 2 means that at least one other shares its first word.
        const auto sharing = std::count_if(cleaned.cbegin(), cleaned.cend(),
                                           [&](const QString& o) { return firstWord(o) == first; });
        appendOnce(shown, sharing >= 2 ? first : c);
    }
    return shown.join(", "_L1);
}

std::optional<AILimit> AntigravityLimits::parseStatus(const QByteArray& data, const QDateTime& now)
{
    // A missing level turns into an empty object, so the chain needs no checks between its steps
    // and the test below catches every such case.
    const QJsonObject user =
        QJsonDocument::fromJson(data).object().value("userStatus"_L1).toObject();
    const QJsonValue configData = user.value("cascadeModelConfigData"_L1);
    const QJsonValue configs = configData.toObject().value("clientModelConfigs"_L1);
    if (!configData.isObject() || !configs.isArray())
        return std::nullopt;

    // Models with the same reset text and the same remaining fraction are shown as one window.
    struct Group {
        QString key;
        double fraction;
        QDateTime resetsAt;
        QStringList labels;
    };
    QList<Group> groups;
    QStringList unknown;
    for (const QJsonValue& m : configs.toArray()) {
        const QJsonValue label = m.toObject().value("label"_L1);
        if (!label.isString())
            continue;
        const QJsonValue quota = m.toObject().value("quotaInfo"_L1);
        const QJsonValue resetText = quota.toObject().value("resetTime"_L1);
        const auto resetsAt =
            quota.isObject() && resetText.isString() ? parseISODate(resetText) : std::nullopt;
        // Without a readable reset time a model has no window of its own; its label goes into a
        // joint one without a figure.
        if (!resetsAt) {
            unknown.append(label.toString());
            continue;
        }
        const QJsonValue remaining = quota.toObject().value("remainingFraction"_L1);
        // A fraction that is absent or not a number counts as 0 remaining, which shows as fully
        // used until the reset.
        const double fraction = remaining.isDouble() ? remaining.toDouble() : 0.0;
        // The key uses the reset time as written, so the same instant in two notations makes two
        // groups.
        const QString key = resetText.toString() + u'|' +
                            QString::number(fraction, 'g', QLocale::FloatingPointShortest);
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& x) { return x.key == key; });
        if (g != groups.end())
            g->labels.append(label.toString());
        else
            groups.append(Group{key, fraction, *resetsAt, {label.toString()}});
    }
    // An answer with no labelled model counts as no answer, so the search moves on to the next
    // hub.
    if (groups.isEmpty() && unknown.isEmpty())
        return std::nullopt;

    QList<LimitWindow> windows;
    for (const Group& g : groups) {
        LimitWindow w{groupLabel(g.labels)};
        // A reset time that has passed makes the reported fraction outdated, so the window shows 0
        // used and no reset time.
        if (g.resetsAt <= now) {
            w.used = 0.0;
            w.note = u"сброшена"_s;
        } else {
            // The hub reports what is left and the window shows what is used: 0.25 remaining
            // becomes 0.75.
            w.used = std::clamp(1.0 - g.fraction, 0.0, 1.0);
            w.resetsAt = g.resetsAt;
        }
        windows.append(w);
    }
    // The fullest window comes first and equal ones keep the hub's order. The window without
    // figures is appended after sorting, so it stays last.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const LimitWindow& a, const LimitWindow& b) {
                         return a.used.value_or(0) > b.used.value_or(0);
                     });
    if (!unknown.isEmpty()) {
        LimitWindow w{groupLabel(unknown)};
        w.note = u"нет данных"_s;
        windows.append(w);
    }

    QString plan = u"Pro"_s;
    const QJsonValue tier = user.value("userTier"_L1).toObject().value("name"_L1);
    const QJsonValue planName =
        user.value("planStatus"_L1).toObject().value("planInfo"_L1).toObject().value("planName"_L1);
    // The tier name wins over the plan name, and "Pro" remains when neither is a string.
    if (tier.isString())
        plan = tier.toString();
    else if (planName.isString())
        plan = planName.toString();
    return AILimit{u"Antigravity"_s, plan, windows, u"от хаба Antigravity"_s, now};
}

// ---- read

AILimit AntigravityLimits::read(const QDateTime& now)
{
    if (auto hub = liveLimit(now))
        return *std::move(hub);

    std::optional<Hit> best;
    for (const QString& root : roots) {
        const QFileInfoList entries =
            QDir(root).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& e : entries) {
            if (e.suffix() != "log"_L1 || !e.fileName().startsWith("cli-"_L1))
                continue;
            const auto log = regularLog(e.filePath());
            // A log untouched for 8 days or more is skipped before it is opened for scanning.
            if (!log || log->modified.msecsTo(now) >= logAgeSeconds * 1000)
                continue;
            const QDateTime mtime = log->modified;
            const quint64 size = log->size;
            auto it = cache.find(e.filePath());
            // A file is scanned again only when its time or size has changed. A scan without a hit
            // is kept as well, so unchanged logs with no errors are not reread each time.
            if (it == cache.end() || it->mtime != mtime || it->size != size)
                it = cache.insert(e.filePath(), Scanned{mtime, size, scanLog(e.filePath())});
            // Across files the latest reset wins, whereas within one file scanLog has already
            // settled on the last line.
            if (it->hit && (!best || it->hit->resetsAt > best->resetsAt))
                best = it->hit;
        }
    }
    return limit(best, now);
}
