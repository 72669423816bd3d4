#pragma once

#include <QString>

#include <optional>

// The two outside actions of the cards: a site in the browser, an ssh login in a terminal.
// Both return at once and report nothing; an address or a target that does not pass the check
// does nothing at all.
//
//     openSite(site.host);                                  // https://<host>
//     openSSHInTerminal(config->vps.ssh, config->vps.key);  // a new terminal window running ssh

// Opens "https://" + host, when that is a plain web address (no user part, nothing odd).
void openSite(const QString& host);

// Writes a small script "ssh-<target, @ as _>.command" into the private folder (below) and runs
// it in a new terminal window: it clears the window and becomes `ssh -i <key> -- <target>`. The
// target is letters, marks, digits and "@.-_:" only; the key is quoted for the shell, a leading
// "~/" spelled out. A failure to write the script goes to the system log.
void openSSHInTerminal(const QString& target, const QString& key);

// The parts, for the tests.
namespace SSHLogin {
bool targetAllowed(const QString& target);
// Between single quotes, each quote inside as '\''.
QString quoted(const QString& value);
QString script(const QString& target, const QString& key);
QString fileName(const QString& target);
// $XDG_RUNTIME_DIR/Pelorix, else ~/.cache/Pelorix.
QString folder();
// Makes the folder (mode 0700) when missing, and refuses it unless it is a real folder of
// ours with mode 0700, so that nobody else can swap the script. The reason of a refusal.
std::optional<QString> prepareFolder(const QString& folder);
} // namespace SSHLogin
