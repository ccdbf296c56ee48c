// orvane-decode-resources: the embedded PNG images (resources/) decoded when the program is built,
// so that it decodes none of them at start. Writes a C++ source of kDecodedResources
// (map/resources.h) from the PNG files it is given, each named by its file stem and decoded as
// the program decodes it (png/png_bitmap.h).
//
//   orvane-decode-resources OUTPUT.cpp IMAGE.png...
#include "png/png_bitmap.h"
#include "png/png_reader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace orvane;

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

template <class Value>
void WriteArray(std::FILE* out, const char* type, const std::string& name, const std::vector<Value>& values,
                const char* format)
{
    std::fprintf(out, "alignas(64) const %s %s[] = {\n", type, name.c_str());
    for (std::size_t i = 0; i < values.size(); ++i)
        std::fprintf(out, format, static_cast<unsigned>(values[i]), (i + 1) % 16 == 0 ? ",\n" : ",");
    std::fprintf(out, "};\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvane-decode-resources OUTPUT.cpp IMAGE.png...\n");
        return 2;
    }
    const std::string output = argv[1];
    const std::string temporary = output + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return 1;
    std::fprintf(out,
                 "// Generated at build time by orvane-decode-resources from the images in resources/. Do not edit.\n"
                 "#include \"map/resources.h\"\n\nnamespace orvane {\nnamespace {\n\n");
    std::string table;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        const Bitmap image = BitmapOfPng(DecodePng(ReadFile(path)));
        const std::string array = "kPixels" + std::to_string(i - 2);
        const auto width = std::to_string(image.Width()), height = std::to_string(image.Height());
        const std::string stem = path.stem().string();
        if (image.Format() == PixelFormat::k8Bit) {
            std::vector<std::uint8_t> values;
            for (int y = 0; y < image.Height(); ++y)
                values.insert(values.end(), image.Row8(y).begin(), image.Row8(y).end());
            WriteArray(out, "std::uint8_t", array, values, "%u%s");
            table += "    { \"" + stem + "\", " + width + ", " + height + ", " + array + ", {} },\n";
        } else {
            std::vector<std::uint32_t> values;
            for (int y = 0; y < image.Height(); ++y)
                values.insert(values.end(), image.Row32(y).begin(), image.Row32(y).end());
            WriteArray(out, "std::uint32_t", array, values, "0x%08x%s");
            table += "    { \"" + stem + "\", " + width + ", " + height + ", {}, " + array + " },\n";
        }
    }
    std::fprintf(out,
                 "\n} // namespace\n\nconst DecodedResource kDecodedResources[] = {\n%s};\n"
                 "const std::size_t kDecodedResourceCount = %d;\n\n} // namespace orvane\n",
                 table.c_str(), argc - 2);
    if (std::fclose(out) != 0)
        return 1;
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    return error ? 1 : 0;
}
