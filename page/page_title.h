// A page's title set to fit the room over the map: on one line at the title's size where it fits,
// else smaller, down to the smallest title size (page_layout.h), then on two lines at that size,
// and past that refused, with how long a title the page takes.
#pragma once

#include "page/page_layout.h"

#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>

namespace orvane {

struct FittedTitle {
    QStringList lines;
    double pixels { 0 }; // the type's size
};

// The title in the layout's title room, on at most layout.titleLines lines; nothing when it does
// not fit (or is empty).
[[nodiscard]] std::optional<FittedTitle> FitTitle(const PageLayout& layout, const std::string& title);

// A title longer than its page takes, in the words the window shows; the numbers for other words.
class TitleTooLongError : public std::invalid_argument {
public:
    TitleTooLongError(long long fitting, long long characters);
    [[nodiscard]] long long Fitting() const { return m_fitting; }       // of its characters, the most the page takes
    [[nodiscard]] long long Characters() const { return m_characters; } // that it has

private:
    long long m_fitting;
    long long m_characters;
};

// LayOutPage with the room the title needs: one line, or two for a title too long for one. Raises
// LayOutPage's errors, and TitleTooLongError for a title too long for two.
[[nodiscard]] PageLayout LayOutPageForTitle(const PageOptions& options, PaperSize size, int dpi);
[[nodiscard]] PageLayout LayOutPageForTitle(const PageOptions& options);

} // namespace orvane
