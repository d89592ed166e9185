// Sound through SDL_mixer: the effect player (any number of effects at once) and the one music
// channel, whose "is playing" state is the mixer's own (a track played once stops being played
// when it ends). Files are looked up under the resource root and kept once loaded.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/Audio.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine::sdl {

// Keeps the sound library's own complaints (ALSA prints a line to standard error for every device
// it cannot open, eight on a machine without a sound card) out of the console for this process.
// MixerAudio::open calls it; safe to call more than once.
void silenceAlsaErrors();

class MixerAudio : public AudioBackend {
  public:
    // Opens the sound device; null (and a line in error) when there is none. Prints nothing.
    static std::unique_ptr<MixerAudio> open(std::string* error);
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    void preloadEffect(const std::string& file) override;
    // Returns a channel id (1 and up), or 0 when the effect could not be played.
    int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopAllEffects() override;
    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    bool isMusicPlaying() const override;
    void pauseAll() override;
    void resumeAll() override;
    // Stops everything and lets the loaded sounds go (a later call loads them again).
    void end() override;

  private:
    MixerAudio() = default;
    Mix_Chunk* chunk(const std::string& file);
    Mix_Music* music(const std::string& file);
    void reportOnce(const std::string& file, const char* what);

    std::map<std::string, Mix_Chunk*> _chunks;
    std::map<std::string, Mix_Music*> _music;
    std::map<std::string, bool> _reported;
};

}  // namespace engine::sdl
