/*
 * Plays sound effects and music through SDL_mixer. open() brings up the SDL audio subsystem and
 * then the mixer, and the destructor takes them down in reverse. Effects and music load on first
 * use into two maps keyed by file name; null entries record failures, so a bad file costs one
 * attempt and one log line until end() empties the maps.
 */
#include "engine/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include <dlfcn.h>

#include "engine/FileUtils.h"
#include "engine/Platform.h"

namespace engine::sdl {

namespace {

// ALSA's error handler, as libasound declares it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);

void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// The static initializer runs once per process, and the library handle is never closed. Without
// the library or the symbol nothing is changed.
void silenceAlsaErrors() {
    // SDL loads libasound itself, by this name, when it tries the ALSA driver. Loading it first
    // and keeping it loaded means SDL gets this very library, with the quiet handler in place.
    static void* alsa = [] {
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) return library;
        auto setHandler =
            reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(library, "snd_lib_error_set_handler"));
        if (setHandler) setHandler(&quietAlsaError);
        return library;
    }();
    (void)alsa;
}

// Returns null on failure, with the subsystem already shut down again if only the mixer failed;
// error may be null.
std::unique_ptr<MixerAudio> MixerAudio::open(std::string* error) {
    silenceAlsaErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("no sound device: ") + SDL_GetError();
        return nullptr;
    }
    // 1024 sample frames at 44100 Hz make a buffer of about 23 ms, which bounds how promptly an
    // effect can start.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        if (error) *error = std::string("no sound device: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // With 16 channels busy, a further effect finds no free one and playEffect() returns 0.
    Mix_AllocateChannels(16);
    return std::unique_ptr<MixerAudio>(new MixerAudio());
}

// Chunks and music must be freed while the mixer is still open, so end() comes first.
MixerAudio::~MixerAudio() {
    end();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Keyed by file alone: a file that failed as an effect is not reported again as music.
void MixerAudio::reportOnce(const std::string& file, const char* what) {
    if (_reported[file]) return;
    _reported[file] = true;
    log("sound %s: %s (%s)", what, file.c_str(), Mix_GetError());
}

Mix_Chunk* MixerAudio::chunk(const std::string& file) {
    auto found = _chunks.find(file);
    if (found != _chunks.end()) return found->second;
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    Mix_Chunk* c = path.empty() ? nullptr : Mix_LoadWAV(path.c_str());
    if (!c) reportOnce(file, "cannot be loaded");
    _chunks[file] = c;  // a failure is remembered too: it is not tried again
    return c;
}

Mix_Music* MixerAudio::music(const std::string& file) {
    auto found = _music.find(file);
    if (found != _music.end()) return found->second;
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    Mix_Music* m = path.empty() ? nullptr : Mix_LoadMUS(path.c_str());
    if (!m) reportOnce(file, "cannot be loaded as music");
    _music[file] = m;
    return m;
}

void MixerAudio::preloadEffect(const std::string& file) {
    chunk(file);
}

// Returns the channel plus one, so that 0 can mean nothing was played.
int MixerAudio::playEffect(const std::string& file, bool loop, float /*pitch*/, float pan, float gain) {
    Mix_Chunk* c = chunk(file);
    if (!c) return 0;
    int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0) return 0;
    // A gain of 0.5 gives 64 of the mixer's 128 steps.
    Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    // pan -1 (left) .. 1 (right)
    float p = std::clamp(pan, -1.0f, 1.0f);
    // The side panned towards stays at full volume and the other fades: pan 0.5 gives left 128,
    // right 255.
    Mix_SetPanning(channel, static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1 - p))),
                   static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1 + p))));
    return channel + 1;
}

void MixerAudio::stopAllEffects() {
    Mix_HaltChannel(-1);
}

void MixerAudio::playMusic(const std::string& file, bool loop) {
    Mix_Music* m = music(file);
    if (!m) return;
    // Here 1 means play once, whereas the loop count of Mix_PlayChannel is 0 for that.
    Mix_PlayMusic(m, loop ? -1 : 1);
}

void MixerAudio::stopMusic() {
    Mix_HaltMusic();
}

bool MixerAudio::isMusicPlaying() const {
    return Mix_PlayingMusic() != 0;
}

void MixerAudio::pauseAll() {
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void MixerAudio::resumeAll() {
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

// Playback is halted before the data it reads is freed. Later calls load files afresh, and the
// destructor's call then finds empty maps.
void MixerAudio::end() {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [file, c] : _chunks)
        if (c) Mix_FreeChunk(c);
    for (auto& [file, m] : _music)
        if (m) Mix_FreeMusic(m);
    _chunks.clear();
    _music.clear();
    _reported.clear();
}

}  // namespace engine::sdl
