#include "TimeMachine.h"

namespace TimeMachine {

std::optional<QDateTime> latestSnapshot()
{
    // Linux keeps no Time Machine preferences; the caller falls back to the tmutil tool.
    return std::nullopt;
}

} // namespace TimeMachine
