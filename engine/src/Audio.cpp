#include "engine/Audio.h"

namespace engine {

AudioBackend::~AudioBackend() = default;

int RecordingAudioBackend::countPlays(const std::string& file, bool music) const {
    int n = 0;
    for (const Call& c : calls)
        if (c.file == file && c.what == (music ? "music" : "effect")) ++n;
    return n;
}

void RecordingAudioBackend::preloadEffect(const std::string& file) {
    calls.push_back({"preload", file, false});
}

int RecordingAudioBackend::playEffect(const std::string& file, bool loop, float, float, float) {
    calls.push_back({"effect", file, loop});
    return _nextEffectId++;
}

void RecordingAudioBackend::stopAllEffects() {
    calls.push_back({"stopEffects", "", false});
}

void RecordingAudioBackend::playMusic(const std::string& file, bool loop) {
    calls.push_back({"music", file, loop});
    _music = file;
    _musicLoops = loop;
    _musicLeft = nonLoopedMusicSeconds;
}

void RecordingAudioBackend::stopMusic() {
    calls.push_back({"stopMusic", "", false});
    _music.clear();
}

void RecordingAudioBackend::pauseAll() {
    calls.push_back({"pause", "", false});
    _paused = true;
}

void RecordingAudioBackend::resumeAll() {
    calls.push_back({"resume", "", false});
    _paused = false;
}

void RecordingAudioBackend::end() {
    calls.push_back({"end", "", false});
}

void RecordingAudioBackend::advance(float dt) {
    if (_music.empty() || _musicLoops || _paused) return;
    _musicLeft -= dt;
    if (_musicLeft <= 0) _music.clear();
}

SimpleAudio::SimpleAudio() : _backend(std::make_unique<RecordingAudioBackend>()) {}

SimpleAudio* SimpleAudio::getInstance() {
    // Never destroyed: objects torn down at exit (the application delegate) may still end it.
    static SimpleAudio* instance = new SimpleAudio();
    return instance;
}

void SimpleAudio::setBackend(std::unique_ptr<AudioBackend> backend) {
    getInstance()->_backend = backend ? std::move(backend) : std::make_unique<RecordingAudioBackend>();
}

}  // namespace engine
