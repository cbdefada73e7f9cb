// The part of the libretro plug-in interface (API version 1) that Voran's
// core uses, declared here from the interface's published semantics: the
// structures a front end and a core pass each other, the environment
// commands, and the joypad's button ids. Front ends load the core with
// dlopen and call the retro_* functions it exports with C linkage.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Libretro {

inline constexpr unsigned apiVersion = 1;

// Environment commands (the front end's answers come back through `data`).
inline constexpr unsigned envSetInputDescriptors = 11;  // const InputDescriptor[], ended by a null description
inline constexpr unsigned envSetPixelFormat = 10;       // const PixelFormat*
inline constexpr unsigned envGetVariable = 15;          // Variable*: key in, value out (nullptr if unknown)
inline constexpr unsigned envSetVariables = 16;         // const Variable[], ended by a null key
inline constexpr unsigned envGetVariableUpdate = 17;    // bool*: an option changed since the last GET_VARIABLE
inline constexpr unsigned envSetSupportNoGame = 18;     // const bool*: the core runs without content

enum PixelFormat : int { pixel0RGB1555 = 0, pixelXRGB8888 = 1, pixelRGB565 = 2 };

inline constexpr unsigned deviceJoypad = 1;
enum JoypadId : unsigned {
    joypadB = 0, joypadY = 1, joypadSelect = 2, joypadStart = 3,
    joypadUp = 4, joypadDown = 5, joypadLeft = 6, joypadRight = 7,
    joypadA = 8, joypadX = 9,
};

inline constexpr unsigned regionNTSC = 0;

struct SystemInfo {
    const char* libraryName;
    const char* libraryVersion;
    const char* validExtensions;  // '|'-separated, or nullptr
    bool needFullpath;
    bool blockExtract;
};

struct GameGeometry {
    unsigned baseWidth, baseHeight, maxWidth, maxHeight;
    float aspectRatio;
};

struct SystemTiming {
    double fps;
    double sampleRate;
};

struct SystemAvInfo {
    GameGeometry geometry;
    SystemTiming timing;
};

struct GameInfo {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};

// A core option: SET_VARIABLES takes "Description; first|second|..." values,
// the first being the default; GET_VARIABLE answers with the chosen one.
struct Variable {
    const char* key;
    const char* value;
};

struct InputDescriptor {
    unsigned port, device, index, id;
    const char* description;
};

using EnvironmentFn = bool (*)(unsigned cmd, void* data);
using VideoRefreshFn = void (*)(const void* data, unsigned width, unsigned height, size_t pitch);
using AudioSampleFn = void (*)(int16_t left, int16_t right);
using AudioSampleBatchFn = size_t (*)(const int16_t* data, size_t frames);
using InputPollFn = void (*)();
using InputStateFn = int16_t (*)(unsigned port, unsigned device, unsigned index, unsigned id);

}  // namespace Libretro
