// retro_run of the libretro core as a 60 Hz front end calls it, on the title
// (whose colours change every third game frame) and on the play screen
// after the title's A: one call in three runs a game frame, the others hand
// over a duplicate and the silence for their time.
#include <libretro.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

retro_frame_time_callback frameTime{};
int16_t joypad = 0;

bool environment(unsigned cmd, void* data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE: *static_cast<bool*>(data) = true; return true;
    case RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK:
        frameTime = *static_cast<const retro_frame_time_callback*>(data);
        return true;
    default: return false;
    }
}
void video(const void*, unsigned, unsigned, size_t) {}
size_t audio(const int16_t*, size_t frames) { return frames; }
void poll() {}
int16_t input(unsigned, unsigned, unsigned, unsigned id) { return id == RETRO_DEVICE_ID_JOYPAD_A ? joypad : 0; }

struct Core {
    void* lib = dlopen(VORAN_CORE_PATH, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F fn(const char* name) {
        return reinterpret_cast<F>(dlsym(lib, name));
    }
    Core() {
        if (!lib) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::exit(1);
        }
        fn<void (*)(retro_environment_t)>("retro_set_environment")(environment);
        fn<void (*)()>("retro_init")();
        fn<void (*)(retro_video_refresh_t)>("retro_set_video_refresh")(video);
        fn<void (*)(retro_audio_sample_batch_t)>("retro_set_audio_sample_batch")(audio);
        fn<void (*)(retro_input_poll_t)>("retro_set_input_poll")(poll);
        fn<void (*)(retro_input_state_t)>("retro_set_input_state")(input);
        fn<bool (*)(const retro_game_info*)>("retro_load_game")(nullptr);
    }
    ~Core() {
        fn<void (*)()>("retro_unload_game")();
        fn<void (*)()>("retro_deinit")();
        dlclose(lib);
    }
};

void run(benchmark::State& state, bool play) {
    Core core;
    const auto retroRun = core.fn<void (*)()>("retro_run");
    const auto step = [&] {
        frameTime.callback(16667);
        retroRun();
    };
    if (play) {
        // A on the title, then the level's shuffle, to the still board.
        for (int i = 0; i < 10; ++i) step();
        joypad = 1;
        for (int i = 0; i < 3; ++i) step();
        joypad = 0;
        for (int i = 0; i < 200; ++i) step();
    }
    for (auto _ : state) step();
}

}  // namespace

BENCHMARK_CAPTURE(run, title, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run, still_play_screen, true)->Unit(benchmark::kMicrosecond);
