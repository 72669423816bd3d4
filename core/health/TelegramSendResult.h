#pragma once

#include "config/AppConfig.h"

#include <QNetworkReply>
#include <QString>
#include <optional>

// The outcome of one Telegram send, with the short text the menu shows.
struct TelegramSendResult {
    enum class Case { http, network, sent, notConfigured, noEnv, noToken };

    Case kind = Case::notConfigured;
    int status = 0; // http: the status other than 200, 0 for an answer that was not HTTP
    QString reason; // network: why the request failed, may be empty

    static TelegramSendResult http(int status) { return {Case::http, status, {}}; }
    static TelegramSendResult network(const QString& reason) { return {Case::network, 0, reason}; }
    static TelegramSendResult sent() { return {Case::sent}; }
    static TelegramSendResult notConfigured() { return {Case::notConfigured}; }
    static TelegramSendResult noEnv() { return {Case::noEnv}; }
    static TelegramSendResult noToken() { return {Case::noToken}; }

    bool ok() const { return kind == Case::sent; }
    QString text() const;
    bool operator==(const TelegramSendResult&) const = default;
};

// Sending through the Telegram Bot API. The bot token is read from the env file at every send
// and only ever becomes part of the request address, which is never logged or shown.
namespace TelegramAlerts {

// The outcome of the last send, absent before the first.
std::optional<TelegramSendResult> lastResult();

// The token of the first line that starts with "BOT_TOKEN=", without surrounding quotes,
// blanks and carriage returns; absent when there is no such line or nothing is left of it.
std::optional<QString> token(const QString& env);

// The reason shown after "нет связи с Telegram: " for a transport failure.
QString reason(QNetworkReply::NetworkError error);

// `text` as Telegram takes it: at most 4096 UTF-16 units, a longer one cut to end in "…".
QString fitted(const QString& text);

// Sends `text` to the chat of `to`, or of the stored settings when none are given. Blocks the
// calling thread (any thread) until the answer or for at most 10 s; one attempt, no retry.
TelegramSendResult sendResult(const QString& text,
                              const std::optional<AppConfig::Telegram>& to = std::nullopt);

// sendResult with the stored settings; true when the message was sent.
bool send(const QString& text);

// Points the client at another Bot API server. Only tests call this; the program always
// talks to "https://api.telegram.org".
void setBaseAddressForTests(const QString& address);

} // namespace TelegramAlerts
