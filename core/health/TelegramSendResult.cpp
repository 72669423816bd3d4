/*
 * Sends one message through the Telegram Bot API and words the outcome for display. sendResult()
 * runs attempt(), which checks settings, env file, token and address in that order and returns at
 * the first one that fails, before any network traffic. The outcome is then stored for
 * lastResult(). The last outcome and the base address are shared between threads, each behind its
 * own lock.
 */
#include "health/TelegramSendResult.h"

#include "common/Files.h"
#include "common/Locked.h"
#include "config/TelegramAlerts.h"
#include "platform/Http.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

using namespace Qt::StringLiterals;

QString TelegramSendResult::text() const
{
    switch (kind) {
    case Case::http:
        switch (status) {
        case 400:
            return u"неверный chat id (HTTP 400)"_s;
        case 401:
            return u"Telegram отклонил токен (HTTP 401)"_s;
        case 403:
            return u"бот заблокирован в чате (HTTP 403)"_s;
        case 429:
            return u"слишком часто (HTTP 429)"_s;
        default:
            return u"ошибка Telegram (HTTP "_s + QString::number(status) + u')';
        }
    case Case::network:
        // The reason is empty when the error code was NoError, and then the colon is left out too.
        return reason.isEmpty() ? u"нет связи с Telegram"_s : u"нет связи с Telegram: "_s + reason;
    case Case::sent:
        return u"отправлено"_s;
    case Case::notConfigured:
        return u"не настроено (раздел telegram в config.json)"_s;
    case Case::noEnv:
        return u"нет файла .env бота"_s;
    case Case::noToken:
        return u"в .env нет BOT_TOKEN"_s;
    }
    // Each enumerator returns above, so this is reached only by a value outside the enum.
    return {};
}

namespace TelegramAlerts {

namespace {

// Bounds the whole send, not only a silence: a server trickling bytes must not hold it.
constexpr int sendLimitMs = 10000;
// Telegram refuses a longer text outright.
constexpr qsizetype maxTextLength = 4096;

// A static inside a function is built on first use, in a thread-safe way, so it does not depend on
// the initialisation order of other globals.
Locked<std::optional<TelegramSendResult>>& last()
{
    static Locked<std::optional<TelegramSendResult>> box;
    return box;
}

Locked<QString>& baseAddress()
{
    static Locked<QString> box(u"https://api.telegram.org"_s);
    return box;
}

} // namespace

QString reason(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return {};
    case QNetworkReply::TimeoutError:
        return u"таймаут"_s;
    // Qt 6 reports an unreachable host or network (and no other socket failure it knows
    // by name) as UnknownNetworkError; the two older codes are kept for what may still give them.
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return u"нет интернета"_s;
    case QNetworkReply::HostNotFoundError:
        return u"не найден сервер"_s;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
        return u"соединение не установлено"_s;
    default:
        return u"код "_s + QString::number(int(error));
    }
}

QString fitted(const QString& text)
{
    if (text.size() <= maxTextLength)
        return text;
    // One unit is reserved for the ellipsis: 4095 kept plus 1 makes exactly 4096. If the last kept
    // unit is the first half of a surrogate pair, 4094 are kept and the result has 4095.
    qsizetype keep = maxTextLength - 1;
    if (text[keep - 1].isHighSurrogate())
        --keep; // never half a character
    return text.first(keep) + u'…';
}

namespace {

TelegramSendResult attempt(const QString& text, const std::optional<AppConfig::Telegram>& settings)
{
    if (!settings)
        return TelegramSendResult::notConfigured();

    const auto bytes = Files::readFile(settings->envURL());
    if (!bytes)
        return TelegramSendResult::noEnv();
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString env = utf8(*bytes);
    // Known only after decoding. A file that is not valid UTF-8 is reported like one that cannot
    // be read.
    if (utf8.hasError())
        return TelegramSendResult::noEnv();

    const std::optional<QString> secret = token(env);
    if (!secret)
        return TelegramSendResult::noToken();
    QString base;
    {
        // The lock covers just the copy, so it is not held during the request.
        auto& box = baseAddress();
        const std::lock_guard guard(box.lock);
        base = box.v;
    }
    // Strict mode refuses characters that are not allowed in an address instead of repairing them,
    // so a malformed token is reported as a missing one.
    const QUrl url(base + u"/bot"_s + *secret + u"/sendMessage"_s, QUrl::StrictMode);
    if (!url.isValid())
        return TelegramSendResult::noToken();

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // Qt's transfer timeout fires when no bytes move for that long; the same limit is also passed
    // to Http::post below.
    request.setTransferTimeout(sendLimitMs);
    // Plain text only: no parse mode, so remote data in a message cannot turn into markup.
    const QByteArray body =
        QJsonDocument(QJsonObject{{u"chat_id"_s, settings->chat}, {u"text"_s, fitted(text)}})
            .toJson(QJsonDocument::Compact);

    const Http::Outcome outcome = Http::post(request, body, sendLimitMs);
    // An HTTP status decides the outcome by itself; the transport error is looked at only when
    // there is none.
    if (outcome.status)
        return *outcome.status == 200 ? TelegramSendResult::sent()
                                      : TelegramSendResult::http(int(*outcome.status));
    return TelegramSendResult::network(reason(outcome.error));
}

} // namespace

std::optional<TelegramSendResult> lastResult()
{
    auto& box = last();
    const std::lock_guard guard(box.lock);
    return box.v;
}

std::optional<QString> token(const QString& env)
{
    static const QString key = u"BOT_TOKEN="_s;
    for (const QStringView line : QStringView(env).split(u'\n', Qt::SkipEmptyParts)) {
        // The key must start the line exactly, so an indented line or one with "export " in front
        // is skipped.
        if (!line.startsWith(key))
            continue;
        QStringView value = line.mid(key.size());
        const auto strip = [](QChar c) {
            return c == u'"' || c == u'\'' || c == u' ' || c == u'\r';
        };
        // Strips any mix of these characters from both ends and leaves inner ones alone: a value
        // of "abc" in quotes followed by a carriage return becomes abc.
        while (!value.isEmpty() && strip(value.front()))
            value = value.mid(1);
        while (!value.isEmpty() && strip(value.back()))
            value.chop(1);
        // The first matching line is final: when it is empty, later ones are not tried.
        if (value.isEmpty())
            return std::nullopt;
        return value.toString();
    }
    return std::nullopt;
}

TelegramSendResult sendResult(const QString& text, const std::optional<AppConfig::Telegram>& to)
{
    // Runs before the lock is taken, so lastResult() does not wait for the network. With parallel
    // sends, the one that stores its outcome last is remembered.
    const TelegramSendResult result = attempt(text, to ? to : current());
    auto& box = last();
    const std::lock_guard guard(box.lock);
    box.v = result;
    return result;
}

bool send(const QString& text)
{
    return sendResult(text).ok();
}

void setBaseAddressForTests(const QString& address)
{
    auto& box = baseAddress();
    const std::lock_guard guard(box.lock);
    box.v = address;
}

} // namespace TelegramAlerts
