#pragma once

#include <QString>

// The Antigravity Tools account manager installed on this machine.
namespace AntigravityTools {

// Its executable, "antigravity-tools" found in the absolute folders of PATH (relative entries
// such as "." are passed over); empty when there is none. Looked up on
// each call, so an installation made while the program runs is found.
QString executable();

} // namespace AntigravityTools
