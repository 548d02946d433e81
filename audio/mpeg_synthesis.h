// The two halves of one slot of the polyphase synthesis, for 32, 16 or 8 subbands (full, half and
// quarter rate): the matrixing by a fast cosine transform, and the window over the sixteen slots
// of history.
#pragma once

// Slots whose cosine transforms run side by side.
constexpr int synthesis_batch = 4;

// Cosine transforms (type II) of _n points, _n 8, 16 or 32, of synthesis_batch slots: for each
// slot b, _out[b][k] = sum over i of _in[b][i] cos((2i + 1) k pi / (2 _n)). Every slot's result is
// the one the same steps give for that slot alone.
void SynthesisCosines(float (*_out)[32], const float* const* _in, int _n);

// The _bands output samples of the newest slot: output j sums, over the slots i back (0..15, slot i
// at _history[(_ring_index + i) & 15]), the window's factor 2 _bands i + j (even i) or
// 2 _bands i + _bands + j (odd i) times that slot's value j (even i) or _bands + j (odd i), in that
// order.
void SynthesisWindow(float* _samples, const float (*_history)[64], int _ring_index, const float* _window,
                     int _bands);
