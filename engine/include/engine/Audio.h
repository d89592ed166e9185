// Sound. Two facades: SimpleAudio, the effect player with one background-music channel whose
// "is playing" state the game reads, and AudioEngine, the general engine that is only paused,
// resumed and ended. Both drive one AudioBackend: a recording one by default (headless runs and
// tests), the real one installed by the desktop host.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

// Records every call. The music channel is a state: a looped track plays until stopped; a track
// played once counts as playing for nonLoopedMusicSeconds of game time (the length of a short
// jingle), then stops by itself.
class RecordingAudioBackend : public AudioBackend {
  public:
    struct Call {
        std::string
            what;  // "preload", "effect", "stopEffects", "music", "stopMusic", "pause", "resume", "end"
        std::string file;
        bool loop = false;
    };
    float nonLoopedMusicSeconds = 1.0f;
    std::vector<Call> calls;

    // How many times this file was played as an effect (or as music with music = true).
    int countPlays(const std::string& file, bool music = false) const;
    const std::string& currentMusic() const { return _music; }
    bool isPaused() const { return _paused; }

    void preloadEffect(const std::string& file) override;
    int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopAllEffects() override;
    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    bool isMusicPlaying() const override { return !_music.empty(); }
    void pauseAll() override;
    void resumeAll() override;
    void end() override;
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
    // Installs a backend (null: a fresh recording backend). The old one is destroyed.
    static void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend* backend() const { return _backend.get(); }
    // The recording backend, when that is the one installed.
    RecordingAudioBackend* recorder() const { return dynamic_cast<RecordingAudioBackend*>(_backend.get()); }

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
