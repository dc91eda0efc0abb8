#pragma once

/** Drive smoothing: the stages recompute their gains and makeup probes on
    every drive change, so the drive moves in one-pole steps every 64
    oversampled samples instead of every sample. */
struct DriveSmoother
{
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
    float snapThreshold = 0.0001f;
    int counter = 0;
};
