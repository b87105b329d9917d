#pragma once
// Helpers of the multimedia layer's tests: outside tools for fixtures and a
// small reader of the wave files they make.

#include <string>
#include <vector>

#include "platform/mm/MmSystem.h"

namespace mmtest {

// True when the program is found on the PATH.
bool HaveTool(const std::string& name);
// Runs a program with its arguments (no shell); its standard output is
// returned in output when given. The exit code, or -1 when it did not run.
int RunTool(const std::vector<std::string>& arguments, std::string* output = nullptr);

std::vector<BYTE> ReadBytes(const std::string& path);

// A PCM format record with its block alignment and byte rate.
WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits);

// The "fmt " chunk (whole) and the "data" chunk of a RIFF WAVE file.
struct WaveFile {
    std::vector<BYTE> format;
    std::vector<BYTE> data;
    const WAVEFORMATEX& Format() const { return *reinterpret_cast<const WAVEFORMATEX*>(format.data()); }
};
bool ParseWave(const std::vector<BYTE>& bytes, WaveFile& wave);

// A folder for fixtures shared by the tests of one program, made once.
std::string FixtureFolder();

} // namespace mmtest
