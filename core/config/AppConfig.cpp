/*
 * Decodes the bytes of config.json into an AppConfig, encodes one back to JSON, and derives the
 * values meant for use. fromJson parses the text, then a Decoder walks the object, handing each
 * reader the key path it stands at so that a failure can name it. The decoder's one failure field
 * is shared by its readers and decides at the end whether the configuration or an error is
 * returned. Encoding goes through the toJson methods, which leave out absent optionals. The
 * effective getters return filtered copies and do not change the configuration; the URL getters
 * expand paths against a home folder.
 */
#include "config/AppConfig.h"

#include "common/Files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <pwd.h>

using namespace Qt::StringLiterals;

namespace {

// Reads one document and keeps the first failure. Reads after a failure still run but
// return empty values, and only the first failure is reported, so the result is the same
// as stopping at the first bad key.
class Decoder {
    // Top-level keys have an empty parent and so get no leading point: "vps" first, then "vps.ssh"
    // beneath it.
    static QString join(const QString& parent, const QString& key)
    {
        return parent.isEmpty() ? key : parent + u'.' + key;
    }

    // Member readers as callables, for the generic required/optional/list readers.
    template <typename R> auto member(R (Decoder::*read)(const QJsonValue&, const QString&))
    {
        // The callable holds a plain pointer to this decoder, so it must not outlive it.
        return [this, read](const QJsonValue& v, const QString& p) { return (this->*read)(v, p); };
    }
    auto textReader() { return member(&Decoder::text); }
    auto textsReader() { return member(&Decoder::texts); }
    auto integerReader() { return member(&Decoder::integer); }

public:
    // Stays empty while everything read so far was good; fromJson returns it as its error
    // otherwise.
    std::optional<AppConfig::DecodeError> failure;

    // The description repeats the path because ConfigStore passes on the description alone,
    // without the key.
    void fail(const QString& path, const QString& what)
    {
        if (!failure)
            failure = AppConfig::DecodeError{path, u"«"_s + path + u"»: "_s + what};
    }

    // A required key: missing or null fails.
    template <typename Read>
    auto required(const QJsonObject& object, const QString& key, const QString& parent, Read read)
    {
        const QString path = join(parent, key);
        const auto it = object.constFind(key);
        using T = decltype(read(QJsonValue(), path));
        if (it == object.constEnd()) {
            fail(path, u"нет ключа"_s);
            // T comes from a decltype call that is never run. T() is a value-initialised result,
            // so an integer comes back as 0 rather than undefined.
            return T();
        }
        if (it->isNull()) {
            fail(path, u"null вместо значения"_s);
            return T();
        }
        // The reader gets the joined path, so whatever it rejects deeper down is named from the
        // top of the document.
        return read(*it, path);
    }

    // An optional key: missing or null gives an absent value.
    template <typename Read>
    auto optional(const QJsonObject& object, const QString& key, const QString& parent, Read read)
    {
        const QString path = join(parent, key);
        const auto it = object.constFind(key);
        using T = decltype(read(QJsonValue(), path));
        // Absence is settled before the reader runs; a value that is present but of the wrong type
        // still fails the whole document.
        if (it == object.constEnd() || it->isNull())
            return std::optional<T>();
        T value = read(*it, path);
        // A failure recorded earlier, even under another key, also empties this result. That is
        // harmless, as fromJson then drops the whole configuration.
        return failure ? std::optional<T>() : std::optional<T>(std::move(value));
    }

    QString text(const QJsonValue& value, const QString& path)
    {
        if (!value.isString())
            fail(path, u"нужен текст"_s);
        // For a value that is not a string this gives an empty one, after the failure has been
        // recorded.
        return value.toString();
    }

    qint64 integer(const QJsonValue& value, const QString& path)
    {
        // Qt calls every JSON number a double here, whole ones included, so this only turns away
        // other types.
        if (!value.isDouble()) {
            fail(path, u"нужно целое число"_s);
            return 0;
        }
        // toInteger answers its default for a fraction or a number out of range; two
        // different defaults tell that apart from a real value.
        const qint64 a = value.toInteger(0);
        // For 1.5 the two calls give 0 and 1, which differ, so it fails. For 7 both give 7, and a
        // real 0 gives 0 twice, so both pass.
        if (a != value.toInteger(1)) {
            fail(path, u"нужно целое число в пределах 64 бит"_s);
            return 0;
        }
        return a;
    }

    QJsonObject object(const QJsonValue& value, const QString& path)
    {
        if (!value.isObject())
            fail(path, u"нужен объект"_s);
        // A value of another type goes on as an empty object. Its missing required keys then call
        // fail too, but the first failure stands.
        return value.toObject();
    }

    // A list whose elements are all present and of their type.
    template <typename Read> auto list(const QJsonValue& value, const QString& path, Read read)
    {
        using T = decltype(read(QJsonValue(), path));
        QList<T> result;
        // An empty array is a valid list; only another type fails.
        if (!value.isArray()) {
            fail(path, u"нужен список"_s);
            return result;
        }
        const QJsonArray array = value.toArray();
        result.reserve(array.size());
        // Stops at the first failure, and does not start at all when one was recorded before this
        // list.
        for (qsizetype i = 0; i < array.size() && !failure; ++i) {
            // Indexes count from 0: the second element of "vpn" is "vpn[1]", and its port is then
            // reported as "vpn[1].port".
            const QString at = path + u'[' + QString::number(i) + u']';
            // Tested before the reader runs, so a null is reported as a null and not as a wrong
            // type.
            if (array[i].isNull())
                fail(at, u"null вместо значения"_s);
            else
                result.append(read(array[i], at));
        }
        return result;
    }

    QStringList texts(const QJsonValue& value, const QString& path)
    {
        return list(value, path,
                    [this](const QJsonValue& v, const QString& p) { return text(v, p); });
    }

    AppConfig::VPS vps(const QJsonValue& value, const QString& path)
    {
        // The record readers all work this way: take the object, then read its keys one statement
        // at a time. The order of the statements decides which of several bad keys is reported.
        const QJsonObject o = object(value, path);
        AppConfig::VPS r;
        r.name = required(o, u"name"_s, path, textReader());
        r.ssh = required(o, u"ssh"_s, path, textReader());
        r.key = required(o, u"key"_s, path, textReader());
        r.snapshot = required(o, u"snapshot"_s, path, textReader());
        // Absent and empty stay distinct: a missing key or null leaves no value, while [] gives a
        // present, empty list.
        r.portableRouters = optional(o, u"portableRouters"_s, path, textsReader());
        return r;
    }

    AppConfig::Target target(const QJsonValue& value, const QString& path)
    {
        const QJsonObject o = object(value, path);
        AppConfig::Target r;
        r.name = required(o, u"name"_s, path, textReader());
        r.host = required(o, u"host"_s, path, textReader());
        r.port = required(o, u"port"_s, path, integerReader());
        return r;
    }

    // Only the name is required, so an entry may carry a day, a date, both or neither.
    AppConfig::Subscription subscription(const QJsonValue& value, const QString& path)
    {
        const QJsonObject o = object(value, path);
        AppConfig::Subscription r;
        r.name = required(o, u"name"_s, path, textReader());
        r.day = optional(o, u"day"_s, path, integerReader());
        r.date = optional(o, u"date"_s, path, textReader());
        r.since = optional(o, u"since"_s, path, textReader());
        r.amount = optional(o, u"amount"_s, path, textReader());
        r.pay = optional(o, u"pay"_s, path, textReader());
        return r;
    }

    AppConfig::Bot bot(const QJsonValue& value, const QString& path)
    {
        const QJsonObject o = object(value, path);
        AppConfig::Bot r;
        r.unit = required(o, u"unit"_s, path, textReader());
        r.name = required(o, u"name"_s, path, textReader());
        return r;
    }

    QList<AppConfig::Bot> botList(const QJsonValue& value, const QString& path)
    {
        return list(value, path,
                    [this](const QJsonValue& v, const QString& p) { return bot(v, p); });
    }

    AppConfig::Bots bots(const QJsonValue& value, const QString& path)
    {
        const QJsonObject o = object(value, path);
        // One reader serves both lists; they differ only in that units must be there once a "bots"
        // object is given.
        const auto read = [this](const QJsonValue& v, const QString& p) { return botList(v, p); };
        AppConfig::Bots r;
        r.units = required(o, u"units"_s, path, read);
        r.docker = optional(o, u"docker"_s, path, read);
        return r;
    }

    QMap<QString, QStringList> nodes(const QJsonValue& value, const QString& path)
    {
        const QJsonObject o = object(value, path);
        QMap<QString, QStringList> r;
        // The keys are data here, not fixed names. QJsonObject keeps them sorted, so of several
        // bad nodes the first by key is reported, whatever their order in the text. Going through
        // required gives a null service list the usual message.
        for (auto it = o.constBegin(); it != o.constEnd() && !failure; ++it)
            r.insert(it.key(), required(o, it.key(), path, textsReader()));
        return r;
    }

    AppConfig::Telegram telegram(const QJsonValue& value, const QString& path)
    {
        const QJsonObject o = object(value, path);
        AppConfig::Telegram r;
        // A chat of 0 decodes without complaint; effectiveTelegram is what treats it as not
        // configured.
        r.chat = required(o, u"chat"_s, path, integerReader());
        r.env = required(o, u"env"_s, path, textReader());
        return r;
    }

    AppConfig::Station station(const QJsonValue& value, const QString& path)
    {
        const QJsonObject o = object(value, path);
        AppConfig::Station r;
        r.host = required(o, u"host"_s, path, textReader());
        r.port = optional(o, u"port"_s, path, integerReader());
        return r;
    }

    AppConfig::Vault vault(const QJsonValue& value, const QString& path)
    {
        const QJsonObject o = object(value, path);
        AppConfig::Vault r;
        r.log = required(o, u"log"_s, path, textReader());
        r.agent = required(o, u"agent"_s, path, textReader());
        return r;
    }

    AppConfig config(const QJsonObject& o)
    {
        // An empty parent path, which join turns into bare key names.
        const QString top;
        AppConfig r;
        // Keys in their fixed order, so the first bad one is the one reported.
        r.vps = required(o, u"vps"_s, top, member(&Decoder::vps));
        r.sites = required(o, u"sites"_s, top, textsReader());
        r.vpn = required(o, u"vpn"_s, top, [this](const QJsonValue& v, const QString& p) {
            // Composes two readers: list walks the array and calls target for each element with
            // the element's own path.
            return list(v, p, member(&Decoder::target));
        });
        r.subscriptions =
            required(o, u"subscriptions"_s, top, [this](const QJsonValue& v, const QString& p) {
                return list(v, p, member(&Decoder::subscription));
            });
        // From here on a section may be left out, but one that is present must decode in full, or
        // the document fails.
        r.nodes = optional(o, u"nodes"_s, top, member(&Decoder::nodes));
        r.bots = optional(o, u"bots"_s, top, member(&Decoder::bots));
        r.telegram = optional(o, u"telegram"_s, top, member(&Decoder::telegram));
        r.station = optional(o, u"station"_s, top, member(&Decoder::station));
        r.vault = optional(o, u"vault"_s, top, member(&Decoder::vault));
        // This key and the next are in snake case, unlike the members they fill; toJson has to
        // spell them the same way.
        r.remoteInterval = optional(o, u"remote_interval"_s, top, integerReader());
        r.mailHost = optional(o, u"mail_host"_s, top, textReader());
        return r;
    }
};

// In Qt 6 QStringList is QList<QString>, so the template below matches it too. The plain function
// wins the overload, which matters because QString has no toJson for the template to call.
QJsonArray toArray(const QStringList& texts)
{
    return QJsonArray::fromStringList(texts);
}

template <typename T> QJsonArray toArray(const QList<T>& records)
{
    QJsonArray array;
    for (const T& record : records)
        array.append(record.toJson());
    return array;
}

// Writes an absent value as a missing key, not as null; the optional reader turns that back into
// an absent value.
template <typename T> void put(QJsonObject& object, const QString& key, const std::optional<T>& v)
{
    if (!v)
        return;
    // The form is chosen at compile time by what the value supports: a record through toJson, a
    // list through toArray, and otherwise a plain text or number as it is.
    if constexpr (requires { v->toJson(); })
        object.insert(key, v->toJson());
    else if constexpr (requires { toArray(*v); })
        object.insert(key, toArray(*v));
    else
        object.insert(key, *v);
}

// "~", "~/x" and "~user/x" expanded as the shell does; an unknown user is left alone.
QString expandHome(const QString& path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // The name lies between the tilde and the first slash. In "~user/x" the slash is at 5, so four
    // characters are taken, "user"; in "~/x" it is at 1 and the name is empty. Without a slash, -1
    // takes all the rest.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    // The slash stays in the remainder, so "~/x" becomes the home folder plus "/x" and "~" the
    // home folder alone.
    if (user.isEmpty())
        return Files::home() + path.mid(1);
    // Reentrant: getpwnam's shared result would race with a lookup on another thread.
    passwd entry;
    passwd* found = nullptr;
    // The strings that entry points to are stored in this buffer, so the folder must be copied
    // into a QString before the function returns.
    char buffer[16384];
    // An unknown user is not an error to getpwnam_r: it may return 0 and leave found null, so both
    // are tested.
    if (getpwnam_r(user.toLocal8Bit().constData(), &entry, buffer, sizeof buffer, &found) != 0 ||
        !found || !found->pw_dir)
        return path;
    return QString::fromLocal8Bit(found->pw_dir) + (slash < 0 ? QString() : path.mid(slash));
}

// Makes a path absolute against the home folder, not the working directory, so the result does not
// depend on where the program was started. "logs/a.txt" lands beneath home, and so does "~user/x"
// when that user is unknown, tilde included.
QString resolve(const QString& path)
{
    const QString expanded = expandHome(path);
    if (expanded.startsWith(u'/'))
        return expanded;
    if (expanded.isEmpty())
        return Files::home();
    return Files::home() + u'/' + expanded;
}

// ASCII letters and digits plus a few extras, checked per UTF-16 unit: any non-ASCII unit
// fails, so counting units gives the same answer as counting visible characters.
bool isSafe(const QString& text, qsizetype limit, QLatin1StringView extras)
{
    // The empty test must come first, since front() needs a character. A leading "-" is refused
    // because a command would take such an argument for an option.
    if (text.isEmpty() || text.size() > limit || text.front() == u'-')
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        // The range test guards the narrowing to char. Without it the unit 0x140 would be cut to
        // 0x40, which is "@", and pass as one of the extras of a token.
        if (!plain && !(u < 0x80 && extras.contains(QLatin1Char(char(u)))))
            return false;
    }
    return true;
}

} // namespace

std::expected<AppConfig, AppConfig::DecodeError> AppConfig::fromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Failures before the first key is read carry an empty key, since there is no path to name.
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(DecodeError{QString(), u"это не JSON (ошибка в позиции "_s +
                                                          QString::number(parseError.offset) +
                                                          u')'});
    // Valid JSON may also be an array at the top, which holds no keys to read.
    if (!document.isObject())
        return std::unexpected(DecodeError{QString(), u"в файле не объект JSON"_s});
    Decoder decoder;
    AppConfig config = decoder.config(document.object());
    // Must be tested before config is used: after a failure it is only partly filled, with empty
    // values for the rest.
    if (decoder.failure)
        return std::unexpected(*decoder.failure);
    return config;
}

QJsonObject AppConfig::VPS::toJson() const
{
    // Required members are written even when empty; only optional ones go through put.
    QJsonObject o{{u"name"_s, name}, {u"ssh"_s, ssh}, {u"key"_s, key}, {u"snapshot"_s, snapshot}};
    put(o, u"portableRouters"_s, portableRouters);
    return o;
}

QJsonObject AppConfig::Target::toJson() const
{
    return {{u"name"_s, name}, {u"host"_s, host}, {u"port"_s, port}};
}

QJsonObject AppConfig::Subscription::toJson() const
{
    QJsonObject o{{u"name"_s, name}};
    put(o, u"day"_s, day);
    put(o, u"date"_s, date);
    put(o, u"since"_s, since);
    put(o, u"amount"_s, amount);
    put(o, u"pay"_s, pay);
    return o;
}

QJsonObject AppConfig::Bot::toJson() const
{
    return {{u"unit"_s, unit}, {u"name"_s, name}};
}

QJsonObject AppConfig::Bots::toJson() const
{
    // The units are written even as an empty list, because bots() requires the key when reading
    // back.
    QJsonObject o{{u"units"_s, toArray(units)}};
    put(o, u"docker"_s, docker);
    return o;
}

QJsonObject AppConfig::Telegram::toJson() const
{
    return {{u"chat"_s, chat}, {u"env"_s, env}};
}

QJsonObject AppConfig::Station::toJson() const
{
    QJsonObject o{{u"host"_s, host}};
    put(o, u"port"_s, port);
    return o;
}

QJsonObject AppConfig::Vault::toJson() const
{
    return {{u"log"_s, log}, {u"agent"_s, agent}};
}

QJsonObject AppConfig::toJson() const
{
    QJsonObject o{{u"vps"_s, vps.toJson()},
                  {u"sites"_s, toArray(sites)},
                  {u"vpn"_s, toArray(vpn)},
                  {u"subscriptions"_s, toArray(subscriptions)}};
    // Built by hand because a map fits none of the forms put can write. A present but empty map is
    // still written, as an empty object.
    if (nodes) {
        QJsonObject map;
        for (auto it = nodes->constBegin(); it != nodes->constEnd(); ++it)
            map.insert(it.key(), toArray(it.value()));
        o.insert(u"nodes"_s, map);
    }
    put(o, u"bots"_s, bots);
    put(o, u"telegram"_s, telegram);
    put(o, u"station"_s, station);
    put(o, u"vault"_s, vault);
    put(o, u"remote_interval"_s, remoteInterval);
    put(o, u"mail_host"_s, mailHost);
    return o;
}

// Returns a plain file system path, not a "file:" address; logURL does the same.
QString AppConfig::Telegram::envURL() const
{
    return resolve(env);
}

QString AppConfig::Vault::logURL() const
{
    return resolve(log);
}

// A node whose name fails the token test is dropped with all its services. Within a kept node the
// services are tested one by one, so {"a": ["x", "-y"]} gives "a" with "x" alone, and a node left
// without services stays with an empty list.
QMap<QString, QStringList> AppConfig::effectiveNodes() const
{
    QMap<QString, QStringList> result;
    if (!nodes)
        return result;
    for (auto it = nodes->constBegin(); it != nodes->constEnd(); ++it) {
        if (!isSafeToken(it.key()))
            continue;
        QStringList services;
        for (const QString& service : it.value())
            if (isSafeToken(service))
                services.append(service);
        result.insert(it.key(), services);
    }
    return result;
}

// Only the unit is tested. The name is passed on as written, so it must not be put on a command
// line.
static QList<AppConfig::Bot> safeBots(const QList<AppConfig::Bot>& bots)
{
    QList<AppConfig::Bot> result;
    for (const AppConfig::Bot& bot : bots)
        if (AppConfig::isSafeToken(bot.unit))
            result.append(bot);
    return result;
}

QList<AppConfig::Bot> AppConfig::effectiveBots() const
{
    return bots ? safeBots(bots->units) : QList<Bot>();
}

QList<AppConfig::Bot> AppConfig::effectiveDocker() const
{
    // Both levels are optional, and the order of the tests keeps bots from being read when it is
    // absent.
    return bots && bots->docker ? safeBots(*bots->docker) : QList<Bot>();
}

std::optional<QString> AppConfig::effectiveMailHost() const
{
    // An unsuitable host is treated just like an absent one, so a caller has a single case to
    // handle.
    if (mailHost && isSafeToken(*mailHost))
        return mailHost;
    return std::nullopt;
}

std::optional<AppConfig::Telegram> AppConfig::effectiveTelegram() const
{
    // Compares with 0 and not by sign, since group chats have negative numbers.
    if (telegram && telegram->chat != 0 && !telegram->env.isEmpty())
        return telegram;
    return std::nullopt;
}

std::optional<AppConfig::Station> AppConfig::effectiveStation() const
{
    // Only the host is text that needs the test; the port has already been decoded as an integer.
    if (station && isSafeToken(station->host))
        return station;
    return std::nullopt;
}

bool AppConfig::isSafeToken(const QString& text)
{
    // "user@host" and "host:22" pass; a slash, a space or a tilde does not.
    return isSafe(text, 128, "._-@:"_L1);
}

bool AppConfig::isSafePath(const QString& text)
{
    // Slash and tilde are allowed here, "@" and ":" are not. "~/a.txt" passes, while "~/my file"
    // fails on its space.
    return isSafe(text, 256, "._/-~"_L1);
}
