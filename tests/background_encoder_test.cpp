// The worker that encodes each new map ahead of its save: the file it hands over is the file
// EncodePng writes, of the newest image only, and stopping it mid-encode neither hangs nor leaks.
#include "png/background_encoder.h"
#include "png/png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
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

std::vector<std::uint8_t> Encoded(const Bitmap& image)
{
    std::vector<std::uint8_t> file;
    EncodePng(image, [&](std::span<const std::uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); });
    return file;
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
    EXPECT_EQ(Encoded(second), *file);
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
    EXPECT_EQ(Encoded(image), *file);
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
    EXPECT_EQ(Encoded(images.back()), *file);
}

TEST(BackgroundEncoder, StopsMidEncodeWithoutWaitingForIt)
{
    // Full-size images take several times as long as the shown ones to encode.
    Bitmap large(960, 970, PixelFormat::k32Bit);
    std::uint32_t state = 7;
    for (int y = 0; y < large.Height(); ++y)
        for (std::uint32_t& pixel : large.Row32(y))
            pixel = (state = state * 1664525u + 1013904223u) >> 8;
    for (int i = 0; i < 20; ++i) {
        BackgroundEncoder encoder;
        encoder.Encode(large);
        // Destroyed at once: the worker leaves at its next piece of output.
    }
    BackgroundEncoder unused; // never started: nothing to stop
}

} // namespace
} // namespace orvane
