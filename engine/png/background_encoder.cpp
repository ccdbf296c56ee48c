#include "png/background_encoder.h"

namespace orvane {
namespace {

// Thrown out of an encode whose image is no longer the newest.
struct Superseded {};

} // namespace

BackgroundEncoder::~BackgroundEncoder()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void BackgroundEncoder::Encode(const Bitmap& image)
{
    auto copy = std::make_shared<const Bitmap>(image.Clone());
    {
        const std::lock_guard lock(m_mutex);
        m_image = std::move(copy);
        ++m_newest;
        m_file.reset();
        if (!m_worker.joinable())
            m_worker = std::thread([this] { Run(); });
    }
    m_changed.notify_all();
}

EncodedFile BackgroundEncoder::FileOf(const Bitmap& image)
{
    std::unique_lock lock(m_mutex);
    if (!m_image || !(*m_image == image))
        return nullptr;
    m_changed.wait(lock, [this] { return DoneWithNewest(); });
    return m_file;
}

bool BackgroundEncoder::Idle() const
{
    const std::lock_guard lock(m_mutex);
    return DoneWithNewest();
}

void BackgroundEncoder::Run()
{
    std::unique_lock lock(m_mutex);
    std::uint64_t request = 0; // the request taken last
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || request != m_newest; });
        if (m_stopping)
            return;
        request = m_newest;
        const std::shared_ptr<const Bitmap> image = m_image;
        lock.unlock();

        auto file = std::make_shared<std::vector<std::uint8_t>>();
        bool complete = false;
        try {
            EncodePng(*image, [&](std::span<const std::uint8_t> bytes) {
                // Reading the newest request number without the lock would race with Encode.
                {
                    const std::lock_guard check(m_mutex);
                    if (m_stopping || m_newest != request)
                        throw Superseded {};
                }
                file->insert(file->end(), bytes.begin(), bytes.end());
            });
            complete = true;
        } catch (...) {
            // Superseded, or out of memory: either way there is no file of this request.
        }

        lock.lock();
        if (m_newest == request) {
            m_finished = request;
            m_file = complete ? EncodedFile(std::move(file)) : nullptr;
            m_changed.notify_all();
        }
    }
}

} // namespace orvane
