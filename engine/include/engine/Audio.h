// Sound. Two facades: SimpleAudio, the effect player with one background-music channel whose
// "is playing" state the game reads, and AudioEngine, the general engine that is only paused,
// resumed and ended. Both drive one AudioBackend: a silent one by default (headless runs), a
// recording one in tests (engine/testing), the real one installed by the desktop host.
#pragma once

#include <memory>
#include <string>

namespace engine {

class AudioBackend {
  public:
    virtual ~AudioBackend();
    virtual void preloadEffect(const std::string& file) = 0;
    virtual int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) = 0;
    virtual void stopAllEffects() = 0;
    virtual void playMusic(const std::string& file, bool loop) = 0;
    virtual void stopMusic() = 0;
    virtual bool isMusicPlaying() const = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    virtual void end() = 0;
    // Game time passes (called once per frame with its dt).
    virtual void advance(float dt) { (void)dt; }
};

// The default backend (headless runs): plays nothing, but keeps the music channel's state as a
// real one would, because the game reads it. A looped track plays until stopped; a track played
// once counts as playing for nonLoopedMusicSeconds of game time (the length of a short jingle),
// then stops by itself. Pausing stops that clock.
class SilentAudioBackend : public AudioBackend {
  public:
    float nonLoopedMusicSeconds = 1.0f;

    const std::string& currentMusic() const { return _music; }
    bool isPaused() const { return _paused; }

    void preloadEffect(const std::string&) override {}
    int playEffect(const std::string&, bool, float, float, float) override { return _nextEffectId++; }
    void stopAllEffects() override {}
    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override { _music.clear(); }
    bool isMusicPlaying() const override { return !_music.empty(); }
    void pauseAll() override { _paused = true; }
    void resumeAll() override { _paused = false; }
    void end() override {}
    void advance(float dt) override;

  private:
    std::string _music;
    bool _musicLoops = false;
    float _musicLeft = 0;
    bool _paused = false;
    int _nextEffectId = 1;
};

class SimpleAudio {
  public:
    static SimpleAudio* getInstance();
    // Installs a backend (null: a fresh silent backend). The old one is destroyed.
    static void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend* backend() const { return _backend.get(); }

    void preloadEffect(const std::string& file) { _backend->preloadEffect(file); }
    int playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                   float gain = 1.0f) {
        return _backend->playEffect(file, loop, pitch, pan, gain);
    }
    void stopAllEffects() { _backend->stopAllEffects(); }
    void playBackgroundMusic(const std::string& file, bool loop = false) { _backend->playMusic(file, loop); }
    void stopBackgroundMusic() { _backend->stopMusic(); }
    bool isBackgroundMusicPlaying() const { return _backend->isMusicPlaying(); }

    void advanceClock(float dt) { _backend->advance(dt); }

  private:
    SimpleAudio();
    std::unique_ptr<AudioBackend> _backend;
};

// The general audio engine: paused in the background, resumed in the foreground, ended when
// the application goes.
class AudioEngine {
  public:
    static void pauseAll() { SimpleAudio::getInstance()->backend()->pauseAll(); }
    static void resumeAll() { SimpleAudio::getInstance()->backend()->resumeAll(); }
    static void end() { SimpleAudio::getInstance()->backend()->end(); }
};

}  // namespace engine
