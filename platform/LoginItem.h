#pragma once

#include <QString>

#include <expected>

// Starting the program when the user logs in, as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/pelorix.desktop (~/.config when unset), naming the running
// executable. The entry is found afresh at every call.
namespace LoginItem {

// requiresApproval is never reported here: an autostart entry needs no one's consent.
enum class Status { notRegistered, enabled, requiresApproval, notFound };

QString path();
// The running executable, from /proc/self/exe; empty when it cannot be resolved.
QString executable();

// notFound when the executable cannot be resolved; enabled when the entry exists and is not
// marked Hidden; notRegistered otherwise.
Status status();
Status status(const QString& executable);

// Writes the entry for the running executable in one step. Fails with a Russian description.
std::expected<void, QString> registerItem();
std::expected<void, QString> registerItem(const QString& executable);
// Removes the entry; an entry that is not there is no failure.
std::expected<void, QString> unregisterItem();

// The Exec line's value for `executable`: quoted, with the characters the desktop entry
// format reserves escaped.
QString execValue(const QString& executable);

} // namespace LoginItem
