// Measures the synthesis window of the reference decoder from its impulse responses and writes it
// as the C++ table audio/mpeg_synthesis_window.cpp.
//
// Each probe is a Layer I frame holding one nonzero subband sample a in subband k at slot t. The
// matrixing turns it into the 64 values a N[i][k], N[i][k] = cos((16 + i)(2k + 1) pi / 64), and
// output sample j of slot t + d (d < 16) is then a N[i][k] window[32 d + j] with i = j for even d and
// i = 32 + j for odd d. Every window value is solved by least squares over all 32 subbands; the
// values N never reaches (i = 16) multiply nothing and are filled by the window's symmetry.
//
// Usage: tovrane_window_probe <output .cpp>   (needs mpg123 on the path)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/mpeg/layer1_writer.h"

namespace
{
constexpr double pi = 3.14159265358979323846;

struct probe_c
{
    int subband;
    int slot;     // slot within the whole stream
    double value; // the dequantised sample
};

double Matrixing(int _i, int _k)
{
    return std::cos((16 + _i) * (2 * _k + 1) * pi / 64.0);
}

// One window estimate per probe set, with the largest disagreement of single probes.
struct estimate_c
{
    double window[512] = {};
    bool measured[512] = {};
    double worst_single = 0.0;
};

estimate_c Solve(const std::vector<float>& _output, const std::vector<probe_c>& _probes)
{
    double numerator[512] = {};
    double weight[512] = {};
    for (const probe_c& probe : _probes)
    {
        for (int d = 0; d < 16; ++d)
        {
            for (int j = 0; j < 32; ++j)
            {
                const double n = Matrixing((d & 1) * 32 + j, probe.subband);
                const double y = _output[static_cast<std::size_t>((probe.slot + d) * 32 + j)];
                numerator[32 * d + j] += y * n / probe.value;
                weight[32 * d + j] += n * n;
            }
        }
    }
    estimate_c estimate;
    for (int x = 0; x < 512; ++x)
    {
        estimate.measured[x] = weight[x] > 1.0e-6;
        estimate.window[x] = estimate.measured[x] ? numerator[x] / weight[x] : 0.0;
    }
    for (const probe_c& probe : _probes)
    {
        for (int d = 0; d < 16; ++d)
        {
            for (int j = 0; j < 32; ++j)
            {
                const double n = Matrixing((d & 1) * 32 + j, probe.subband);
                if (std::fabs(n) < 0.25)
                {
                    continue;
                }
                const double y = _output[static_cast<std::size_t>((probe.slot + d) * 32 + j)];
                const double single = y / (n * probe.value);
                estimate.worst_single =
                    std::max(estimate.worst_single, std::fabs(single - estimate.window[32 * d + j]));
            }
        }
    }
    return estimate;
}

[[noreturn]] void Fail(const std::string& _message)
{
    std::cerr << "window_probe: " << _message << "\n";
    std::exit(1);
}
} // namespace

int main(int _argc, char** _argv)
{
    if (_argc != 2)
    {
        Fail("usage: tovrane_window_probe <output .cpp>");
    }
    layer1_options_c options;
    options.rate = 44100;
    options.channels = 1;
    options.mode = 3;
    options.bitrate = 448;
    // Two probe sets: every subband at slot 0 with +2/3, and every subband at slot 7 with -2/3
    // (2-bit samples: code 2 is +2/3, code 0 is -2/3, code 1 is zero; scale factor index 3 is 1).
    // Each probe frame is followed by two silent frames, so responses never overlap.
    std::vector<probe_c> sets[2];
    std::vector<std::uint8_t> stream;
    int frames = 0;
    for (int set = 0; set < 2; ++set)
    {
        for (int k = 0; k < 32; ++k)
        {
            layer1_frame_c frame;
            frame.allocation[0][k] = 1;
            frame.scale[0][k] = 3;
            const int slot = set == 0 ? 0 : 7;
            for (int s = 0; s < 12; ++s)
            {
                frame.codes[0][s][k] = 1;
            }
            frame.codes[0][slot][k] = set == 0 ? 2 : 0;
            sets[set].push_back({k, 12 * frames + slot, set == 0 ? 2.0 / 3.0 : -2.0 / 3.0});
            WriteLayer1Frame(stream, frame, options, false);
            WriteLayer1Frame(stream, layer1_frame_c{}, options, false);
            WriteLayer1Frame(stream, layer1_frame_c{}, options, false);
            frames += 3;
        }
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string input = (dir / "tovrane_window_probe.mp1").string();
    const std::string raw = (dir / "tovrane_window_probe.f32").string();
    {
        std::ofstream file(input, std::ios::binary);
        file.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    const std::string command = "mpg123 -q --no-gapless -e f32 -O '" + raw + "' '" + input + "'";
    if (std::system(command.c_str()) != 0)
    {
        Fail("'" + command + "' failed");
    }
    std::vector<float> output;
    {
        std::ifstream file(raw, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        output.resize(bytes.size() / 4);
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(output.size() * 4),
                  reinterpret_cast<char*>(output.data()));
    }
    std::filesystem::remove(input);
    std::filesystem::remove(raw);
    if (output.size() != static_cast<std::size_t>(frames) * 384)
    {
        Fail("the reference gave " + std::to_string(output.size()) + " samples for " +
             std::to_string(frames * 384));
    }
    // Outside the 16 slots after each probe the output must be silent, else the model is wrong.
    std::vector<bool> reached(output.size(), false);
    for (const auto& set : sets)
    {
        for (const probe_c& probe : set)
        {
            std::fill_n(reached.begin() + probe.slot * 32, 16 * 32, true);
        }
    }
    double stray = 0.0;
    for (std::size_t i = 0; i < output.size(); ++i)
    {
        stray = reached[i] ? stray : std::max(stray, static_cast<double>(std::fabs(output[i])));
    }
    const estimate_c first = Solve(output, sets[0]);
    const estimate_c second = Solve(output, sets[1]);
    double between = 0.0;
    for (int x = 0; x < 512; ++x)
    {
        between = std::max(between, std::fabs(first.window[x] - second.window[x]));
    }
    std::vector<double> window(512);
    std::vector<bool> measured(512);
    for (int x = 0; x < 512; ++x)
    {
        window[x] = 0.5 * (first.window[x] + second.window[x]);
        measured[x] = first.measured[x];
    }
    // Symmetry: window[512 - x] = -window[x] away from the block edges, +window[x] at multiples of 64.
    double asymmetry = 0.0;
    for (int x = 1; x < 512; ++x)
    {
        if (measured[x] && measured[512 - x])
        {
            const double sign = x % 64 == 0 ? 1.0 : -1.0;
            asymmetry = std::max(asymmetry, std::fabs(window[512 - x] - sign * window[x]));
        }
    }
    for (int x = 1; x < 512; ++x)
    {
        if (!measured[x])
        {
            window[x] = (x % 64 == 0 ? 1.0 : -1.0) * window[512 - x];
        }
    }
    // The values sit on a grid of 2^-16; how near shows the precision of the measurement.
    double off_grid = 0.0;
    for (double& value : window)
    {
        const double steps = value * 65536.0;
        off_grid = std::max(off_grid, std::fabs(steps - std::round(steps)));
    }
    std::fprintf(stderr,
                 "window_probe: largest output outside the responses %.3g; single probes off by up to %.3g "
                 "and %.3g; the two sets differ by up to %.3g; symmetry holds to %.3g; values off the 2^-16 "
                 "grid by up to %.3g steps\n",
                 stray, first.worst_single, second.worst_single, between, asymmetry, off_grid);
    if (stray > 1.0e-6 || between > 1.0e-5 || asymmetry > 1.0e-5 || off_grid > 0.05)
    {
        Fail("the measurement is not consistent; no table written");
    }
    std::ofstream out(_argv[1]);
    out << "// Measured from the impulse responses of the reference decoder by tools/mpeg/window_probe;\n"
           "// regenerate with that tool rather than editing. Full scale is 32768; every value is a\n"
           "// multiple of 2^-16 of full scale, rounded to that grid.\n"
           "#include \"audio/mpeg_synthesis_window.h\"\n\n"
           "// clang-format off\n"
           "const float mpeg_synthesis_window[512] = {\n";
    for (int x = 0; x < 512; x += 8)
    {
        out << "   ";
        for (int i = x; i < x + 8; ++i)
        {
            char text[32];
            std::snprintf(text, sizeof(text), " %.1ff,", std::round(window[i] * 65536.0) / 2.0);
            out << text;
        }
        out << "\n";
    }
    out << "};\n// clang-format on\n";
    return out.good() ? 0 : 1;
}
