// The worker that encodes each new map ahead of its save: the file it hands over is the file
// EncodePng writes, of the newest image only, and stopping it mid-encode neither waits for the
// encode nor hangs nor leaks.
#include "png/background_encoder.h"
#include "png/png_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// Busy images, so that each encode takes a while and has several pieces of output.
Bitmap NoisyImage(std::uint32_t seed)
{
    Bitmap image(480, 485, PixelFormat::k32Bit);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < image.Height(); ++y)
        for (std::uint32_t& pixel : image.Row32(y)) {
            state = state * 1664525u + 1013904223u;
            pixel = (state >> 8) & 0x00F0F0F0;
        }
    return image;
}

TEST(BackgroundEncoder, HandsOverTheFileOfTheNewestImageOnly)
{
    const Bitmap first = NoisyImage(1), second = NoisyImage(2);
    BackgroundEncoder encoder;
    EXPECT_EQ(nullptr, encoder.FileOf(first)) << "nothing was asked for yet";
    encoder.Encode(first);
    encoder.Encode(second);
    EXPECT_EQ(nullptr, encoder.FileOf(first)) << "a superseded image has no file";
    const EncodedFile file = encoder.FileOf(second);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(test::EncodePngBytes(second), *file);
    EXPECT_TRUE(encoder.Idle());
}

TEST(BackgroundEncoder, AnswersForTheImageAsItIsNowNotAsItWasGiven)
{
    Bitmap image = NoisyImage(3);
    BackgroundEncoder encoder;
    encoder.Encode(image);
    image.SetPixel(0, 0, 0x123456);
    EXPECT_EQ(nullptr, encoder.FileOf(image)) << "the image changed after it was given";
    encoder.Encode(image);
    const EncodedFile file = encoder.FileOf(image);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(test::EncodePngBytes(image), *file);
}

TEST(BackgroundEncoder, ManyRequestsInARowEndWithTheLast)
{
    std::vector<Bitmap> images;
    for (std::uint32_t seed = 10; seed < 18; ++seed)
        images.push_back(NoisyImage(seed));
    BackgroundEncoder encoder;
    for (int round = 0; round < 3; ++round)
        for (const Bitmap& image : images)
            encoder.Encode(image);
    const EncodedFile file = encoder.FileOf(images.back());
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(test::EncodePngBytes(images.back()), *file);
}

TEST(BackgroundEncoder, StopsMidEncodeWithoutWaitingForIt)
{
    using Clock = std::chrono::steady_clock;
    // Full-size noise: an encode long enough for a wait for it to show, whose output comes in
    // dozens of pieces.
    Bitmap large(960, 970, PixelFormat::k32Bit);
    std::uint32_t state = 7;
    for (int y = 0; y < large.Height(); ++y)
        for (std::uint32_t& pixel : large.Row32(y))
            pixel = (state = state * 1664525u + 1013904223u) >> 8;
    // One encode's time, the middle of three, so that one disturbed run does not set it.
    std::array<Clock::duration, 3> encodes {};
    for (Clock::duration& time : encodes) {
        const Clock::time_point started = Clock::now();
        (void)test::EncodePngBytes(large);
        time = Clock::now() - started;
    }
    std::ranges::sort(encodes);
    const Clock::duration encode = encodes[1];

    Clock::duration stopping {};
    for (int i = 0; i < 20; ++i) {
        auto encoder = std::make_unique<BackgroundEncoder>();
        encoder->Encode(large);
        // Destroyed at once, when the worker may not have begun, or an eighth of the way in.
        std::this_thread::sleep_for(i % 2 == 0 ? Clock::duration::zero() : encode / 8);
        const Clock::time_point stop = Clock::now();
        encoder.reset(); // the worker leaves at its next piece of output
        stopping += Clock::now() - stop;
    }
    // Waiting for the rest of the encodes begun would take more than 8 times as long as one;
    // stopping at the next piece takes a small part of one. The bound between is wide, so that a
    // busy machine does not fail a sound encoder.
    EXPECT_LT(stopping, 4 * encode);
    BackgroundEncoder unused; // never started: nothing to stop
}

} // namespace
} // namespace orvane
