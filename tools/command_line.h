// The command-line conventions orvane-render and orvane-makedata share, on CLI11: options as
// "--name value" or "--name=value", the last of a repeated option counting, "--" ending the
// options, --help and --version answered on standard output with exit status 0, and a command
// line that cannot be used told in one line with exit status 2.
#pragma once

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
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

// A word from the command line as messages show it: a long one is cut in the middle, so that a
// mistaken 100 KB argument gives a one-line message that still shows how it starts and ends.
inline std::string Shortened(std::string_view word)
{
    constexpr std::size_t kHead = 48, kTail = 16;
    if (word.size() <= kHead + kTail + 3)
        return std::string(word);
    // Cut between UTF-8 characters, not inside one.
    std::size_t head = kHead, tail = word.size() - kTail;
    while (head > 0 && (static_cast<unsigned char>(word[head]) & 0xC0) == 0x80)
        --head;
    while (tail < word.size() && (static_cast<unsigned char>(word[tail]) & 0xC0) == 0x80)
        ++tail;
    return std::string(word.substr(0, head)) + "..." + std::string(word.substr(tail));
}

// Every run of more than 67 characters without a blank in `text`, shortened.
inline std::string WithLongWordsShortened(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        out += Shortened(text.substr(at, end - at));
        if (end < text.size())
            out += ' ';
        at = end + 1;
    }
    return out;
}

// CLI11's words for an option given no value or a value it takes none of, in ours.
inline std::string Reworded(const CLI::ParseError& error)
{
    const std::string text = WithLongWordsShortened(error.what());
    if (const std::size_t at = text.find(" was given a disallowed flag override"); at != std::string::npos)
        return "option '--" + text.substr(0, at) + "' takes no value";
    if (const std::size_t at = text.find(": ");
        at != std::string::npos && text.ends_with(" missing") && text.find(" required ", at) != std::string::npos)
        return "option '" + text.substr(0, at) + "' needs a value";
    return text;
}

// The request a word before "--" makes, if it is --help or --version; a value given to either is
// refused, as GNU tools refuse it.
inline std::optional<CommandLineRequest> RequestOf(std::string_view word)
{
    for (const auto& [name, request] : { std::pair { std::string_view("--help"), CommandLineRequest::kHelp },
                                         std::pair { std::string_view("-h"), CommandLineRequest::kHelp },
                                         std::pair { std::string_view("--version"), CommandLineRequest::kVersion } }) {
        if (word == name)
            return request;
        if (word.starts_with(name) && word.size() > name.size() && word[name.size()] == '=')
            throw UsageError("option '" + std::string(name) + "' takes no value (see --help)");
    }
    return std::nullopt;
}

// Parses `args` (the words after the program's name) into `app`, which was set up with
// allow_extras(). As getopt tools do, a repeated option takes its last value and "--" ends the
// options, so that the words after it are arguments even when they start with "-". --help and
// --version are answered only when the rest of the line is sound. Raises UsageError for what CLI11
// refuses and for any word left over.
inline CommandLineRequest ParseCommandLine(CLI::App& app, std::span<const std::string_view> args)
{
    const auto optionsEnd = std::ranges::find(args, std::string_view("--"));
    std::optional<CommandLineRequest> request;
    std::vector<std::string> words;
    for (auto word = args.begin(); word != args.end(); ++word) {
        if (word < optionsEnd) {
            if (const auto asked = RequestOf(*word)) {
                request = request.value_or(*asked);
                continue;
            }
            // "--name=" with nothing after the "=" would take the next word as its value.
            if (word->starts_with("--") && word->ends_with('=') && word->find('=') == word->size() - 1)
                throw UsageError("option '" + std::string(word->substr(0, word->size() - 1)) + "' needs a value");
        }
        words.emplace_back(*word);
    }
    for (CLI::Option* option : app.get_options())
        if (!option->get_positional())
            option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // CLI11 takes the words last first.
    std::ranges::reverse(words);
    try {
        app.parse(words);
    } catch (const CLI::ParseError& error) {
        throw UsageError(Reworded(error) + " (see --help)");
    }
    std::vector<std::string> left = app.remaining();
    // CLI11 keeps the "--" itself among the words it did not use.
    const auto mark = std::ranges::find(left, "--");
    const bool afterMark = mark == left.begin();
    if (mark != left.end())
        left.erase(mark);
    if (!left.empty()) {
        const bool option = !afterMark && left.front().starts_with('-') && left.front() != "-";
        throw UsageError((option ? "unknown option '" : "unexpected argument '") + Shortened(left.front())
                         + "' (see --help)");
    }
    return request.value_or(CommandLineRequest::kRun);
}

// An option given an empty value, which would silently mean the default or no file at all, is
// refused with `message`.
inline void RequireNonEmpty(const std::string& value, const char* message)
{
    if (value.empty())
        throw UsageError(message);
}

} // namespace orvane
