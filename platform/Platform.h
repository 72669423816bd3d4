#pragma once

// The platform layer: one header per system service the collectors need, each with a
// Linux implementation beside it. The layer never calls back into core/.
