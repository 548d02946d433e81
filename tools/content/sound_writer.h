// Writers of the game's sound files: 16-bit PCM RIFF WAVE and OGG Vorbis (through libvorbisenc).
// Samples are floats in -1..1, interleaved when there are two channels.
#pragma once

#include <string>
#include <vector>

// Both throw std::runtime_error naming the file when it cannot be written.
void WriteWaveFile(const std::string& _path, int _channels, int _rate, const std::vector<float>& _samples);
void WriteOggFile(const std::string& _path, int _channels, int _rate, const std::vector<float>& _samples,
                  float _quality);
