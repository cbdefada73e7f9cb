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
inline constexpr unsigned envGetLogInterface = 27;      // LogCallback*: the front end's log, if it has one

enum LogLevel : int { logDebug = 0, logInfo = 1, logWarn = 2, logError = 3 };
using LogFn = void (*)(LogLevel level, const char* format, ...);
struct LogCallback {
    LogFn log;
};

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

// What a core exports, in API version 1.
extern "C" {
unsigned retro_api_version();
void retro_set_environment(Libretro::EnvironmentFn);
void retro_set_video_refresh(Libretro::VideoRefreshFn);
void retro_set_audio_sample(Libretro::AudioSampleFn);
void retro_set_audio_sample_batch(Libretro::AudioSampleBatchFn);
void retro_set_input_poll(Libretro::InputPollFn);
void retro_set_input_state(Libretro::InputStateFn);
void retro_init();
void retro_deinit();
void retro_get_system_info(Libretro::SystemInfo* info);
void retro_get_system_av_info(Libretro::SystemAvInfo* info);
void retro_set_controller_port_device(unsigned port, unsigned device);
void retro_reset();
void retro_run();
size_t retro_serialize_size();
bool retro_serialize(void* data, size_t size);
bool retro_unserialize(const void* data, size_t size);
void retro_cheat_reset();
void retro_cheat_set(unsigned index, bool enabled, const char* code);
bool retro_load_game(const Libretro::GameInfo* game);
bool retro_load_game_special(unsigned type, const Libretro::GameInfo* info, size_t count);
void retro_unload_game();
unsigned retro_get_region();
void* retro_get_memory_data(unsigned id);
size_t retro_get_memory_size(unsigned id);
}
