// Sound through SDL_mixer on SDL's dummy device (it plays in real time and needs no sound card):
// the music channel's "is playing" state, as the game reads it, follows play, loop and stop.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Audio.h"
#include "engine/FileUtils.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/testing/Testing.h"

namespace {

using namespace engine;

// A mono 16-bit PCM WAV file of a tone, seconds long.
void writeTone(const std::string& path, double seconds) {
    const uint32_t rate = 44100, samples = static_cast<uint32_t>(rate * seconds), bytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (uint32_t i = 0; i < samples; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
}

class MixerSound : public ::testing::Test {
  protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        FileUtils::getInstance()->setResourceRoot(fx.writableDir());
        writeTone(fx.writableDir() + "beep.wav", 0.2);
        std::string error;
        auto mixer = sdl::MixerAudio::open(&error);
        ASSERT_TRUE(mixer) << error;
        SimpleAudio::setBackend(std::move(mixer));
    }
    static SimpleAudio* audio() { return SimpleAudio::getInstance(); }
    // Waits (real time) until the music state is `playing`; false after the limit.
    static bool waitFor(bool playing, double limitSeconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        while (audio()->isBackgroundMusicPlaying() != playing) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    engine::testing::EngineFixture fx;
};

TEST_F(MixerSound, TheMusicChannelFollowsPlayLoopAndStop) {
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());

    // Looped: still playing well after the track's own length, until stopped.
    audio()->playBackgroundMusic("beep.wav", true);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    audio()->stopBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());

    // Once: playing, then over by itself when the track ends.
    auto started = std::chrono::steady_clock::now();
    audio()->playBackgroundMusic("beep.wav", false);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    EXPECT_TRUE(waitFor(false, 3.0));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));

    // A missing track leaves the channel as it was.
    audio()->playBackgroundMusic("sound/none.wav", true);
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
}

TEST_F(MixerSound, EffectsPlayAlongsideTheMusic) {
    audio()->playBackgroundMusic("beep.wav", true);
    EXPECT_GT(audio()->playEffect("beep.wav"), 0);
    EXPECT_GT(audio()->playEffect("beep.wav", false, 1.0f, -1.0f, 0.5f), 0);
    EXPECT_EQ(audio()->playEffect("sound/none.wav"), 0);
    audio()->stopAllEffects();
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    // Ending the audio engine stops everything; it can play again afterwards.
    AudioEngine::end();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    audio()->playBackgroundMusic("beep.wav", true);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
}

}  // namespace
