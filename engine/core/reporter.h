// How the engine shows a message to the user: the window shows a plain message box, the
// renderer prints a line, tests record the texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void ShowMessage(std::string_view text) = 0;
};

// Keeps every message, for tests and for callers that decide afterwards.
class RecordingReporter final : public Reporter {
public:
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
};

} // namespace orvane
