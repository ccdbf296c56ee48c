// Encodes the newest map into its PNG file on a worker thread, so that a save finds the file ready.
#pragma once

#include "image/bitmap.h"
#include "png/png_writer.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane {

// One worker, started with the first request. A newer image supersedes an older one: an encode
// still running for the older image stops at its next piece of output, and only the newest image
// is ever encoded to the end. The destructor stops the worker in the same way and waits for it.
class BackgroundEncoder {
public:
    BackgroundEncoder() = default;
    ~BackgroundEncoder();
    BackgroundEncoder(const BackgroundEncoder&) = delete;
    BackgroundEncoder& operator=(const BackgroundEncoder&) = delete;

    // Starts encoding a copy of `image` as EncodePng writes it.
    void Encode(const Bitmap& image);

    // The PNG file of `image` when it is the image last given to Encode, waiting for its encode to
    // finish if need be. Nothing when another image (or none) was given last, or when the encode
    // failed: the caller then encodes the image itself, and meets the error there.
    [[nodiscard]] EncodedFile FileOf(const Bitmap& image);

    // Whether the file of the image last given to Encode is ready (or its encode has failed).
    [[nodiscard]] bool Idle() const;

private:
    void Run();
    [[nodiscard]] bool DoneWithNewest() const { return m_finished == m_newest; }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_worker;
    std::shared_ptr<const Bitmap> m_image; // the newest image asked for
    std::uint64_t m_newest { 0 };          // its request number; 0 before any
    std::uint64_t m_finished { 0 };        // the last request the worker is done with
    EncodedFile m_file;                    // its file; empty when that encode failed
    bool m_stopping { false };
};

} // namespace orvane
