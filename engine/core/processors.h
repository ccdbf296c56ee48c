// How many threads a process should work with: the processors it may run on, not the machine's.
// std::thread::hardware_concurrency() counts every processor of the machine, whatever the
// affinity mask (taskset) and the cgroup's CPU quota (containers, service managers) leave the
// process, and the threads it asks for beyond those only take turns and memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace orvane {

// The environment variable that sets the count outright, for tests and measurements.
inline constexpr const char* kThreadsVariable = "ORVANE_THREADS";

// The processors this process may use, counted once: ORVANE_THREADS where it holds a whole number
// from 1 to 1024; else the processors of its affinity mask, fewer where its cgroup v2 CPU quota
// (cpu.max, rounded up) allows fewer; at least 1.
[[nodiscard]] unsigned UsableProcessors();

// The same counted now, from the parts it is made of, for tests: `variable` the value of
// ORVANE_THREADS (none when unset), `cgroupRoot` where the cgroup v2 hierarchy is mounted and
// `selfCgroup` the text of /proc/self/cgroup.
[[nodiscard]] unsigned CountUsableProcessors(const std::optional<std::string>& variable, const std::string& cgroupRoot,
                                             std::string_view selfCgroup);

// The CPU quota of a cgroup v2 folder's cpu.max and its ancestors' up to `cgroupRoot`, in
// processors rounded up; none where every one of them is "max" or unreadable.
[[nodiscard]] std::optional<unsigned> CgroupProcessors(const std::string& cgroupRoot, std::string_view selfCgroup);

// Lets `helper`, a thread just started to work beside the calling one, run on any processor of the
// caller's mask but the caller's own, where the mask has more than one. Left to itself, the
// scheduler may start a new thread on its creator's processor and move it only tens of
// milliseconds later, when work of a few milliseconds is long done: the two take turns on one
// processor meanwhile. Threads the helper starts inherit its mask: for a helper that works alone.
void StartBesideCaller(std::thread& helper);

} // namespace orvane
