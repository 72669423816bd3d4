#include "DSP.h"

#include <cmath>

float DSP::process(float x)
{
    float y = alpha * ((x + py) - px);
    px = x;
    py = y;

    const float a = std::fabs(y);
    env += (a - env) * (env < a ? 0.01f : 0.0005f);
    // The floor follows the envelope down quickly and up very slowly.
    floor += (env - floor) * (env < floor ? 0.001f : 0.00002f);

    // The gain adapts only while the signal stands clearly above the noise, so pauses do not
    // pump the room noise up.
    if (env > 4 * floor) {
        float aim = 0.06f / env;
        aim = aim >= 5 ? std::fmin(aim, 150.0f) : 5.0f;
        gain += (aim - gain) * 0.0005f;
    }

    y = y * gain;

    float magnitude = std::fabs(y);
    if (magnitude > 0.7f) {
        magnitude = 0.7f + 0.3f * std::tanh((magnitude - 0.7f) / 0.3f);
        y = y > 0 ? magnitude : -magnitude;
    }
    return y;
}
