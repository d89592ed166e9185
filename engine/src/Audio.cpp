#include "engine/Audio.h"

namespace engine {

AudioBackend::~AudioBackend() = default;

void SilentAudioBackend::playMusic(const std::string& file, bool loop) {
    _music = file;
    _musicLoops = loop;
    _musicLeft = nonLoopedMusicSeconds;
}

void SilentAudioBackend::advance(float dt) {
    if (_music.empty() || _musicLoops || _paused) return;
    _musicLeft -= dt;
    if (_musicLeft <= 0) _music.clear();
}

SimpleAudio::SimpleAudio() : _backend(std::make_unique<SilentAudioBackend>()) {}

SimpleAudio* SimpleAudio::getInstance() {
    // Never destroyed: objects torn down at exit (the application delegate) may still end it.
    static SimpleAudio* instance = new SimpleAudio();
    return instance;
}

void SimpleAudio::setBackend(std::unique_ptr<AudioBackend> backend) {
    getInstance()->_backend = backend ? std::move(backend) : std::make_unique<SilentAudioBackend>();
}

}  // namespace engine
