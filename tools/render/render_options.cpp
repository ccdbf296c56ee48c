#include "render_options.h"

#include "colour.h"

namespace orvane {
namespace {

PaletteChoice ParsePalette(std::string_view value)
{
    if (value == "0" || value == "1")
        return { value[0] - '0', {} };
    if (value.empty())
        throw UsageError("a palette is 0, 1 or a PNG file");
    return { -1, std::string(value) };
}

} // namespace

RenderOptions ParseRenderOptions(std::span<const std::string_view> args)
{
    RenderOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const auto value = [&]() -> std::string_view {
            if (i + 1 >= args.size())
                throw UsageError(std::string(arg) + " needs a value");
            return args[++i];
        };
        const auto colour = [&]() {
            const std::string_view text = value();
            const auto parsed = ParseColour(text);
            if (!parsed)
                throw UsageError("unknown colour '" + std::string(text) + "' (use #RRGGBB or a colour name)");
            return *parsed;
        };
        const auto mode = [&]() {
            const std::string_view text = value();
            if (text != "single" && text != "gradient")
                throw UsageError(std::string(arg) + " is single or gradient, not '" + std::string(text) + "'");
            return text == "single";
        };

        if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "-o" || arg == "--output")
            options.output = value();
        else if (arg == "--grid") {
            options.grid = value();
            if (options.grid.empty())
                throw UsageError("the grid file name is empty");
        }
        else if (arg == "--land")
            options.settings.landSingleColour = mode();
        else if (arg == "--sea")
            options.settings.seaSingleColour = mode();
        else if (arg == "--borders")
            options.settings.borders = true;
        else if (arg == "--japan-colour" || arg == "--japan-color")
            options.settings.japanColour = colour();
        else if (arg == "--foreign-colour" || arg == "--foreign-color")
            options.settings.foreignColour = colour();
        else if (arg == "--sea-colour" || arg == "--sea-color")
            options.settings.seaColour = colour();
        else if (arg == "--border-colour" || arg == "--border-color")
            options.settings.borderColour = colour();
        else if (arg == "--land-palette")
            options.landPalette = ParsePalette(value());
        else if (arg == "--sea-palette")
            options.seaPalette = ParsePalette(value());
        else if (arg == "--full-size")
            options.fullSize = true;
        else
            throw UsageError("unknown option '" + std::string(arg) + "' (see --help)");
    }
    if (options.output.empty())
        throw UsageError("the output file name is empty");
    return options;
}

std::string RenderUsage()
{
    return R"(Usage: orvane-render [OPTIONS]
Draws the relief map of Japan as the Orvane window does and saves it as a PNG file.

  -o, --output FILE        where to write the map (default: UserMap.png in the current folder);
                           an existing file is replaced only once the new one is complete
      --grid FILE          elevation grid, 960 x 970 little-endian int16 (default: JapanMap.dat
                           beside this program; when that is missing the map is flat)
      --land single|gradient
                           land in two single colours by the land mask, or by height from the
                           land palette (default: single)
      --sea single|gradient
                           sea in one colour, or by depth from the sea palette (default: gradient)
      --borders            dot the prefecture borders (default: off)
      --japan-colour C     colour of Japan's land (default: #606060)
      --foreign-colour C   colour of foreign land (default: silver)
      --sea-colour C       single sea colour (default: silver)
      --border-colour C    colour of the borders (default: silver)
      --land-palette P     land palette: 0 or 1 for a built-in one, or a 256 x 12 PNG file (default: 0)
      --sea-palette P      sea palette, likewise (default: 0)
      --full-size          write the 960 x 970 full-size map instead of the 480 x 485 reduction
  -h, --help               show this help

A colour C is #RRGGBB or one of the standard colours, by its English or Japanese name:
black 黒色, maroon 栗色, green 緑色, olive オリーブ, navy ネイビー, purple 紫色, teal ティール,
gray 灰色, silver 銀色, red 赤色, lime ライム, yellow 黄色, blue 青色, fuchsia 赤紫色, aqua アクア,
white 白色, moneygreen マネー グリーン, skyblue スカイ ブルー, cream クリーム, mediumgray ミディアム グレー.

Exit status: 0 when the map was written, 1 when an input could not be read or the output
could not be written (nothing is left behind), 2 for a bad command line.
)";
}

} // namespace orvane
