#pragma once

/** Tilt tone state of one channel: a one-pole low-pass splits the signal at
    1200 Hz; the part below is scaled by lowGain, the part above by highGain. */
struct ToneFilter
{
    float state = 0.0f;
    float coefficient = 0.0f;
    float lowGain = 1.0f;
    float highGain = 1.0f;
};
