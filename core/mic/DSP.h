#pragma once

// Per-sample filter, automatic gain and limiter of the microphone, in 32-bit floats. A new
// stream starts from these values again.
struct DSP {
    float px = 0;                // previous input of the high-pass filter
    float py = 0;                // previous output of the high-pass filter
    float env = 0.0001f;         // envelope of the filtered magnitude
    float floor = 0.001f;        // slow noise-floor estimate of that envelope
    float gain = 60;             // automatic gain, a plain factor (+35.6 dB)
    float alpha = 0.9622139f;    // one-pole high-pass at 100 Hz for 16 kHz: 1/(1 + 2π·100/16000)

    // One sample through high-pass, envelope, floor, gated gain and the soft limiter; the
    // result never exceeds 1.0 in magnitude.
    float process(float x);
};
