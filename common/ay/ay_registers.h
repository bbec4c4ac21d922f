// The AY-3-8910's register numbers, for the code that writes them and the code that replays them.
#pragma once

// Tone channel j's period: fine (low eight bits) at 2 j, coarse (bits 8-11) at 2 j + 1.
constexpr unsigned AY_NOISE_PERIOD = 6;  // five bits
constexpr unsigned AY_MIXER = 7;         // "off" switches: tone of channel j at bit j, noise at bit 3 + j
constexpr unsigned AY_VOLUME = 8;        // channel j's level at 8 + j; bit 4: it follows the envelope
constexpr unsigned AY_ENVELOPE_FINE = 11;
constexpr unsigned AY_ENVELOPE_COARSE = 12;
constexpr unsigned AY_ENVELOPE_SHAPE = 13;
