// The command-line conventions orvane-render and orvane-makedata share, on CLI11: options as
// "--name value" or "--name=value", --help and --version answered on standard output with exit
// status 0, and a command line that cannot be used told in one line with exit status 2.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

inline constexpr int kUsageStatus = 2;

// A command line that cannot be used; what() is one line for stderr.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the command line asked for besides the work itself.
enum class CommandLineRequest : std::uint8_t { kRun, kHelp, kVersion };

// CLI11's words for an option given no value or a value it takes none of, in ours.
inline std::string Reworded(const CLI::ParseError& error)
{
    const std::string text = error.what();
    if (const std::size_t at = text.find(" was given a disallowed flag override"); at != std::string::npos)
        return "option '--" + text.substr(0, at) + "' takes no value";
    if (const std::size_t at = text.find(": ");
        at != std::string::npos && text.ends_with(" missing") && text.find(" required ", at) != std::string::npos)
        return "option '" + text.substr(0, at) + "' needs a value";
    return text;
}

// Parses `args` (the words after the program's name) into `app`, which was set up with
// allow_extras(). Raises UsageError for what CLI11 refuses and for any word left over.
inline CommandLineRequest ParseCommandLine(CLI::App& app, std::span<const std::string_view> args)
{
    // "--name=" with nothing after the "=" would take the next word as its value.
    for (const std::string_view word : args) {
        if (word == "--")
            break;
        if (word.starts_with("--") && word.ends_with('=') && word.find('=') == word.size() - 1)
            throw UsageError("option '" + std::string(word.substr(0, word.size() - 1)) + "' needs a value");
    }
    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        return CommandLineRequest::kHelp;
    } catch (const CLI::CallForVersion&) {
        return CommandLineRequest::kVersion;
    } catch (const CLI::ParseError& error) {
        throw UsageError(Reworded(error) + " (see --help)");
    }
    if (const std::vector<std::string> left = app.remaining(); !left.empty()) {
        const bool option = left.front().starts_with('-') && left.front() != "-";
        throw UsageError((option ? "unknown option '" : "unexpected argument '") + left.front() + "' (see --help)");
    }
    return CommandLineRequest::kRun;
}

// An option given an empty value, which would silently mean the default or no file at all, is
// refused with `message`.
inline void RequireNonEmpty(const std::string& value, const char* message)
{
    if (value.empty())
        throw UsageError(message);
}

} // namespace orvane
