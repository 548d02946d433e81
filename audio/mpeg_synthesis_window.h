// The window of the polyphase synthesis filterbank, scaled to a full scale of 32768: output sample
// j of a slot sums mpeg_synthesis_window[32 d + j] times the matrixed value of the slot d slots
// back (its first half for even d, its second half for odd d).
#pragma once

extern const float mpeg_synthesis_window[512];
