// The game's sounds, synthesised: the HUD's weapon sounds, the creatures' clucks, squawks,
// rooster calls and scratching, the egg splats, the menu buttons' sounds and the menu music.
// Every run writes the same bytes.
#pragma once

#include <string>
#include <vector>

struct content_sound_c
{
    // Relative to the content root, with forward slashes.
    const char* file;
    // Played in 3D by the creatures, so it must have one channel.
    bool positioned;
};

// Every WAV file that MakeSounds writes.
const std::vector<content_sound_c>& ContentSounds();

constexpr const char* music_file = "menu/sfx/muzyka.ogg";
// The music loops from here to its end.
constexpr double music_loop_start = 5.977;

// Writes every sound under _root, making the folders; throws std::runtime_error on a write failure.
void MakeSounds(const std::string& _root);
