/*
 * Reads another program's account list and per-account quota files as JSON, and runs that program
 * to switch accounts. Parsing is all or nothing per file: each raw object goes through one reader
 * class that normalises key spelling, and a single field of the wrong type rejects the file it is
 * in. A broken list is an error for the caller, while a broken quota file only leaves its entry
 * without a quota. The switch reads the list again before it starts the child process, so it
 * decides on the current files and not on the entry it was given. Nothing is kept between calls.
 */
#include "AntigravityAccounts.h"

#include "common/Files.h"
#include "limits/LogValues.h"
#include "platform/AntigravityTools.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace AntigravityAccounts {

namespace {

// "current_classic_account_id" → "currentClassicAccountId"; a key without "_" stays as it is.
QString fieldName(const QString& key)
{
    if (!key.contains(u'_'))
        return key;
    // The first piece becomes lower case and each later one gets a capital, so "is_FORBIDDEN"
    // gives "isForbidden". Empty pieces vanish, but a leading "_" still counts as the first piece:
    // "_id" gives "Id", which does not match "id".
    const QStringList pieces = key.split(u'_');
    QString out = pieces.first().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i)
        if (!pieces[i].isEmpty())
            out += pieces[i].first(1).toUpper() + pieces[i].sliced(1).toLower();
    return out;
}

// A JSON object read by field names. Every reader returns false for a value of the wrong type
// (or, when required, a missing one), which makes the whole file unreadable.
class Fields {
public:
    explicit Fields(const QJsonObject& o)
    {
        // Both spellings of a key land in one slot, and the one visited last wins.
        for (auto it = o.begin(); it != o.end(); ++it)
            values.insert(fieldName(it.key()), it.value());
    }

    bool text(const char* name, QString& out) const
    {
        const QJsonValue v = get(name);
        // The comma expression assigns only after the type check has passed, so a failed read
        // leaves `out` untouched. The readers below use the same form.
        return v.isString() && (out = v.toString(), true);
    }
    bool text(const char* name, std::optional<QString>& out) const
    {
        return optional(name, out, [](const QJsonValue& v, QString& s) {
            return v.isString() && (s = v.toString(), true);
        });
    }
    bool boolean(const char* name, std::optional<bool>& out) const
    {
        return optional(name, out, [](const QJsonValue& v, bool& b) {
            return v.isBool() && (b = v.toBool(), true);
        });
    }
    bool integer(const char* name, std::optional<qint64>& out) const
    {
        return optional(name, out, [](const QJsonValue& v, qint64& i) {
            const auto n = LogValues::integer(v);
            return n && (i = *n, true);
        });
    }
    bool date(const char* name, std::optional<QDateTime>& out) const
    {
        return optional(name, out, [](const QJsonValue& v, QDateTime& d) {
            // Only a JSON number is taken as a date; a date written as a string fails the read.
            const auto t = v.isDouble() ? LogValues::fromEpochSeconds(v.toDouble()) : std::nullopt;
            return t && (d = *t, true);
        });
    }
    bool uuid(const char* name, QUuid& out) const { return uuidFrom(get(name), out); }
    bool uuid(const char* name, std::optional<QUuid>& out) const
    {
        return optional(name, out, uuidFrom);
    }
    // Missing or null: absent; otherwise it must be an object.
    bool object(const char* name, std::optional<QJsonObject>& out) const
    {
        return optional(name, out, [](const QJsonValue& v, QJsonObject& o) {
            return v.isObject() && (o = v.toObject(), true);
        });
    }
    bool array(const char* name, QJsonArray& out) const
    {
        const QJsonValue v = get(name);
        return v.isArray() && (out = v.toArray(), true);
    }

private:
    QJsonValue get(const char* name) const
    {
        // A missing key comes back as Undefined, which the required readers reject by their type
        // checks and optional() accepts as absent.
        return values.value(QString::fromLatin1(name), QJsonValue(QJsonValue::Undefined));
    }
    template <typename T, typename Read>
    bool optional(const char* name, std::optional<T>& out, Read read) const
    {
        const QJsonValue v = get(name);
        // Absent and null both succeed and leave `out` as it was, so a caller must pass in an
        // empty optional to be able to tell that there was no value.
        if (v.isUndefined() || v.isNull())
            return true;
        T value;
        if (!read(v, value))
            return false;
        out = std::move(value);
        return true;
    }
    // 8-4-4-4-12 hexadecimal digits, either case.
    static bool uuidFrom(const QJsonValue& v, QUuid& out)
    {
        const QString s = v.toString();
        // The shape is checked before conversion because QUuid::fromString reports malformed text
        // only as a null id and also takes other notations, such as braces. 36 is 32 digits and 4
        // dashes.
        if (!v.isString() || s.size() != 36)
            return false;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            const char16_t c = s[i].unicode();
            const bool hex =
                (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
            if (dash ? c != u'-' : !hex)
                return false;
        }
        out = QUuid::fromString(s);
        return true;
    }

    QHash<QString, QJsonValue> values;
};

// Only the id and the e-mail are required. An empty result here makes indexFrom reject the whole
// list, not just this account.
std::optional<Account> accountFrom(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const Fields f(json.toObject());
    Account a;
    if (!f.uuid("id", a.id) || !f.text("email", a.email) || !f.text("name", a.name) ||
        !f.boolean("disabled", a.disabled) || !f.date("lastUsed", a.lastUsed))
        return std::nullopt;
    return a;
}

std::optional<Model> modelFrom(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const Fields f(json.toObject());
    Model m;
    // Only the name is required. The reset time stays as the text in the file and is not checked
    // to be a date.
    if (!f.text("name", m.name) || !f.text("displayName", m.displayName) ||
        !f.integer("percentage", m.percentage) || !f.text("resetTime", m.resetTime))
        return std::nullopt;
    return m;
}

std::optional<Quota> quotaFrom(const QJsonObject& json)
{
    const Fields f(json);
    Quota q;
    QJsonArray models;
    // The models array must be there, though it may be empty; one unreadable model discards the
    // whole quota.
    if (!f.array("models", models) || !f.date("lastUpdated", q.lastUpdated) ||
        !f.text("subscriptionTier", q.subscriptionTier) || !f.boolean("isForbidden", q.isForbidden))
        return std::nullopt;
    for (const QJsonValue& m : models) {
        auto model = modelFrom(m);
        if (!model)
            return std::nullopt;
        q.models.append(*std::move(model));
    }
    return q;
}

struct Index {
    QList<Account> accounts;
    std::optional<QUuid> currentClassicAccountId;
    // The tool leaves out the classic client's own key while it is unset; its account then is
    // the current one.
    std::optional<QUuid> currentAccountId;

    std::optional<QUuid> classicAccount() const
    {
        // Both ids may be unset, and then no entry is marked as active.
        return currentClassicAccountId ? currentClassicAccountId : currentAccountId;
    }
};

std::optional<Index> indexFrom(const QByteArray& data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    // Text that is not valid JSON yields a null document, so this one check covers both broken
    // syntax and a top-level array.
    if (!doc.isObject())
        return std::nullopt;
    const Fields f(doc.object());
    Index index;
    QJsonArray accounts;
    if (!f.array("accounts", accounts) ||
        !f.uuid("currentClassicAccountId", index.currentClassicAccountId) ||
        !f.uuid("currentAccountId", index.currentAccountId))
        return std::nullopt;
    for (const QJsonValue& a : accounts) {
        auto account = accountFrom(a);
        if (!account)
            return std::nullopt;
        index.accounts.append(*std::move(account));
    }
    return index;
}

// The account file's quota; absent when the file is missing, unreadable or broken.
std::optional<Quota> quotaOf(const QString& folder, const QUuid& id)
{
    // The file name is made from the parsed id and not from the list's own text, so it holds
    // nothing but lower-case hexadecimal digits and dashes, even when the list writes the id in
    // upper case.
    const std::optional<QByteArray> bytes =
        Files::readFile(folder + u"/accounts/"_s + id.toString(QUuid::WithoutBraces) + u".json"_s);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject())
        return std::nullopt;
    std::optional<QJsonObject> quota;
    // A missing or null "quota" reads successfully but stays empty, hence the second test.
    if (!Fields(doc.object()).object("quota", quota) || !quota)
        return std::nullopt;
    return quotaFrom(*quota);
}

// Every refused check in select() returns this same error, so the caller cannot tell from it which
// check failed.
Error refused()
{
    return Error{Error::Kind::refused, u"переключение аккаунта отклонено"_s};
}

} // namespace

QString label(Client client)
{
    switch (client) {
    case Client::classic:
        return u"Antigravity"_s;
    case Client::ide:
        return u"Antigravity IDE"_s;
    case Client::agy:
        return u"agy CLI"_s;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn about a new client left out of it.
    return {};
}

int Error::code() const
{
    switch (kind) {
    case Kind::refused:
        return 259;
    case Kind::failed:
        return 3587;
    default:
        // The read, decode and start kinds have no code of their own and share 0.
        return 0;
    }
}

QString executable()
{
    return AntigravityTools::executable();
}

std::expected<QList<Entry>, Error> read()
{
    const QString folder = Files::home() + u"/.antigravity_tools"_s;
    const std::optional<QByteArray> bytes = Files::readFile(folder + u"/accounts.json"_s);
    if (!bytes)
        return std::unexpected(Error{Error::Kind::read, u"не прочитан accounts.json"_s});
    const auto index = indexFrom(*bytes);
    if (!index)
        return std::unexpected(Error{Error::Kind::decode, u"accounts.json не разобран"_s});

    QList<Entry> entries;
    // An empty optional never equals an id, so without a current account the flag is false for all
    // entries.
    for (const Account& a : index->accounts)
        entries.append(Entry{a, quotaOf(folder, a.id), index->classicAccount() == a.id});
    return entries;
}

std::expected<void, Error> select(const Entry& entry, Client client, double limit)
{
    const auto entries = read();
    if (!entries)
        return std::unexpected(entries.error());
    const QUuid& id = entry.account.id;
    const QString& email = entry.account.email;
    // The e-mail becomes an argument of the tool: it must not read as an option.
    if (email.startsWith(u'-') || !email.contains(u'@'))
        return std::unexpected(refused());
    const auto sameEmail = std::count_if(entries->cbegin(), entries->cend(), [&](const Entry& e) {
        return e.account.email.compare(email, Qt::CaseInsensitive) == 0;
    });
    if (sameEmail != 1)
        return std::unexpected(refused());
    const bool known = std::any_of(entries->cbegin(), entries->cend(), [&](const Entry& e) {
        // Here the e-mail must match exactly, case included, together with the id. An unset
        // `disabled` differs from true, so such an account counts as enabled.
        return e.account.id == id && e.account.email == email && e.account.disabled != true;
    });
    if (!known)
        return std::unexpected(refused());

    QProcess tool;
    tool.setProgram(executable());
    // The arguments go to the program as a list, without a shell, so the e-mail needs no quoting.
    tool.setArguments({u"switch"_s, email, u"--target"_s, toString(client)});
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.setInputChannelMode(QProcess::ForwardedInputChannel);
    // The tool ends with the program; this thread waits for it, so it outlives the child.
    const pid_t parent = ::getpid();
    // This runs in the child between fork and exec. The death signal covers only a parent that
    // dies after prctl; if it was already gone by then, the child has a new parent id and leaves
    // at once instead of running on alone.
    tool.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    tool.start();
    if (!tool.waitForStarted(-1))
        return std::unexpected(Error{Error::Kind::start, u"не запущен antigravity-tools"_s});
    // The limit becomes milliseconds: 30 gives 30000. Zero or less becomes 1 ms, because a
    // negative time-out would mean waiting for ever, and the upper bound of one hour keeps the
    // value within an int.
    if (!tool.waitForFinished(int(std::clamp(limit * 1000, 1.0, 3.6e6)))) {
        tool.kill();
        // Waits for the killed child to be collected, so the QProcess is not destroyed while its
        // process still runs.
        tool.waitForFinished(-1);
        return std::unexpected(
            Error{Error::Kind::failed, u"antigravity-tools не переключил аккаунт"_s});
    }
    // The exit code means something only after a normal exit, so a crash is tested for separately.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::unexpected(
            Error{Error::Kind::failed, u"antigravity-tools не переключил аккаунт"_s});
    return {};
}

} // namespace AntigravityAccounts
