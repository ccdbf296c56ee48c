#include "core/processors.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <sstream>

namespace orvane {
namespace {

constexpr unsigned kMostThreads = 1024;

std::optional<unsigned> WholeNumber(std::string_view text, unsigned most)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > most)
        return std::nullopt;
    return value;
}

unsigned AffinityProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// The quota of one cgroup folder's cpu.max ("max 100000" or "200000 100000": microseconds a
// period), in processors rounded up.
std::optional<unsigned> QuotaOf(const std::string& folder)
{
    std::ifstream file(folder + "/cpu.max");
    std::string quota, period;
    if (!(file >> quota >> period) || quota == "max")
        return std::nullopt;
    const auto q = WholeNumber(quota, ~0u), p = WholeNumber(period, ~0u);
    if (!q || !p)
        return std::nullopt;
    return static_cast<unsigned>(std::ceil(static_cast<double>(*q) / *p));
}

} // namespace

std::optional<unsigned> CgroupProcessors(const std::string& cgroupRoot, std::string_view selfCgroup)
{
    // The unified hierarchy's line: "0::/path/of/the/group".
    std::string path;
    std::istringstream lines { std::string(selfCgroup) };
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("0::"))
            path = line.substr(3);
    if (path.empty() || !path.starts_with('/') || path.find("/..") != std::string::npos)
        return std::nullopt;
    std::optional<unsigned> least;
    for (;;) {
        if (const auto quota = QuotaOf(cgroupRoot + path); quota && (!least || *quota < *least))
            least = quota;
        if (path == "/")
            break;
        // The parent: up to the last slash, or the root when that is the first character.
        path.resize(std::max<std::size_t>(1, path.find_last_of('/')));
    }
    return least;
}

unsigned CountUsableProcessors(const std::optional<std::string>& variable, const std::string& cgroupRoot,
                               std::string_view selfCgroup)
{
    if (variable)
        if (const auto set = WholeNumber(*variable, kMostThreads))
            return *set;
    unsigned processors = std::max(1u, AffinityProcessors());
    if (const auto quota = CgroupProcessors(cgroupRoot, selfCgroup))
        processors = std::min(processors, std::max(1u, *quota));
    return std::min(processors, kMostThreads);
}

unsigned UsableProcessors()
{
    static const unsigned counted = [] {
        const char* variable = std::getenv(kThreadsVariable);
        std::ifstream self("/proc/self/cgroup");
        const std::string cgroup((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
        return CountUsableProcessors(variable ? std::optional<std::string>(variable) : std::nullopt, "/sys/fs/cgroup",
                                     cgroup);
    }();
    return counted;
}

void StartBesideCaller(std::thread& helper)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int here = ::sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE || ::sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2
        || !CPU_ISSET(here, &set))
        return;
    CPU_CLR(here, &set);
    // Only a hint: where it fails, the scheduler places the thread as it would have.
    (void)::pthread_setaffinity_np(helper.native_handle(), sizeof set, &set);
}

} // namespace orvane
