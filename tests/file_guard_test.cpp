// The files orvane-makedata lets GDAL read: no pipes, sockets, devices or kernel files, and no
// TIFF of more images than GDAL can walk in reasonable time and memory.
#include "file_guard.h"
#include "test_support.h"
#include "tiff_images.h"

#include <fcntl.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace orvane::makedata;
using orvane::test::TempDir;
namespace fs = std::filesystem;

// The directories of a TIFF, each with one entry (NewSubfileType), the first listing `subIfds`
// SubIFDs as well.
struct TiffShape {
    bool bigEndian = false;
    bool bigTiff = false;
    int directories = 1;
    // Only the count stated in the entry; no such directories are written. Zero leaves the entry
    // out.
    int subIfds = 0;
    bool loopsBack = false; // the last directory links back to the first
};

// Builds the file in memory from front to back, working out each offset from the bytes already
// written. Bytes appends to m_bytes without clearing it, so a writer serves for one call; the
// tests make a new one for every file.
class TiffWriter {
public:
    explicit TiffWriter(const TiffShape& shape)
        : m_shape(shape)
    {
    }

    std::vector<std::uint8_t> Bytes()
    {
        const bool big = m_shape.bigTiff;
        m_bytes.push_back(m_shape.bigEndian ? 'M' : 'I');
        m_bytes.push_back(m_shape.bigEndian ? 'M' : 'I');
        Put(big ? 43 : 42, 2);
        if (big)
            Put(8, 2), Put(0, 2);
        // The first directory follows the offset about to be written: 4 + 4 = 8 in a classic file,
        // 8 + 8 = 16 in BigTIFF.
        const std::uint64_t first = m_bytes.size() + (big ? 8 : 4);
        Put(first, big ? 8 : 4);
        for (int d = 0; d < m_shape.directories; ++d) {
            const bool withSubIfds = d == 0 && m_shape.subIfds > 0;
            const int entries = withSubIfds ? 2 : 1;
            Put(entries, big ? 8 : 2);
            PutEntry(254, 4, 1, 1);
            if (withSubIfds)
                PutEntry(330, 4, m_shape.subIfds, 0);
            const bool last = d + 1 == m_shape.directories;
            // A link holds the position just past itself, where the next directory begins. A
            // classic directory with one entry takes 2 + 12 + 4 = 18 bytes, so a chain starts at
            // 8, 26, 44. The last link is 0, which ends the chain, or the first offset, which
            // closes the loop.
            Put(last ? (m_shape.loopsBack ? first : 0) : m_bytes.size() + (big ? 8 : 4), big ? 8 : 4);
        }
        return m_bytes;
    }

private:
    void Put(std::uint64_t value, int size)
    {
        // With size 2, 42 comes out as 2A 00 in little-endian order and 00 2A in big-endian, where
        // the shift starts at the top byte.
        for (int i = 0; i < size; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * (m_shape.bigEndian ? size - 1 - i : i))));
    }
    void PutEntry(std::uint16_t tag, std::uint16_t type, std::uint64_t count, std::uint64_t value)
    {
        // Count and value widen together, so an entry is 12 bytes in a classic file and 20 in
        // BigTIFF.
        const int size = m_shape.bigTiff ? 8 : 4;
        Put(tag, 2);
        Put(type, 2);
        Put(count, size);
        Put(value, size);
    }

    TiffShape m_shape;
    std::vector<std::uint8_t> m_bytes;
};

std::size_t CountImages(const fs::path& path, std::size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile
    // in a function that returns a count.
    EXPECT_GE(fd, 0) << path;
    const std::size_t images = CountTiffImages(fd, limit);
    ::close(fd);
    return images;
}

TEST(CountTiffImages, CountsTheChainAndTheFirstDirectorysSubIfdsInEitherLayout)
{
    struct Case {
        const char* name;
        TiffShape shape;
        std::size_t images; // counted with a limit of 10
    };
    // Going past the limit of 10 gives 11, limit + 1, for 50 chained directories and for 1000
    // SubIFDs alike. SubIFDs add to the chain, 2 + 4 = 6, and a looping chain counts each
    // directory once.
    const Case kCases[] = {
        { "one image", { false, false, 1, 0, false }, 1 },
        { "big-endian chain", { true, false, 3, 0, false }, 3 },
        { "BigTIFF chain", { false, true, 5, 0, false }, 5 },
        { "big-endian BigTIFF with SubIFDs", { true, true, 2, 4, false }, 6 },
        { "chain past the limit", { false, false, 50, 0, false }, 11 },
        { "SubIFDs past the limit", { false, false, 1, 1000, false }, 11 },
        { "chain looping back", { false, false, 3, 0, true }, 3 },
    };
    TempDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orvane::test::WriteBytes(dir.File("image.tif"), TiffWriter(c.shape).Bytes());
        EXPECT_EQ(c.images, CountImages(dir / "image.tif", 10));
    }
}

TEST(CountTiffImages, StopsWhereTheFileEndsAndCountsNothingInOtherFiles)
{
    TempDir dir;
    std::vector<std::uint8_t> tiff = TiffWriter({ false, false, 3, 0, false }).Bytes();
    // The whole file is 8 + 3 * 18 = 62 bytes. The 52 left end six bytes into the third
    // directory's entry, which starts at 46, so only two directories are complete.
    tiff.resize(tiff.size() - 10); // into the entries of the third directory
    orvane::test::WriteBytes(dir.File("cut.tif"), tiff);
    EXPECT_EQ(2u, CountImages(dir / "cut.tif", 10));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case kCases[] = {
        { "empty", {} },
        { "a PNG", { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13 } },
        { "TIFF byte order, wrong version", { 'I', 'I', 44, 0, 8, 0, 0, 0 } },
        { "mixed byte order", { 'I', 'M', 42, 0, 8, 0, 0, 0 } },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orvane::test::WriteBytes(dir.File("other"), c.bytes);
        EXPECT_EQ(0u, CountImages(dir / "other", 10));
    }
}

TEST(RefusalOf, TurnsAwaySpecialAndKernelFilesAndTiffsOfTooManyImages)
{
    TempDir dir;
    const std::string folder = dir.Path().string() + "/";
    std::ofstream(dir / "plain.bin") << "heights";
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    orvane::test::MakeSocketFile(dir / "socket");
    // The refusal is expected to name the link as given, not the pipe it leads to.
    fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
    fs::create_directory(dir / "folder");
    const auto tiffOf = [](int images) { return TiffWriter({ false, false, images, 0, false }).Bytes(); };
    orvane::test::WriteBytes(dir.File("most.tif"), tiffOf(static_cast<int>(kMaxTiffImages)));
    orvane::test::WriteBytes(dir.File("too-many.tif"), tiffOf(static_cast<int>(kMaxTiffImages) + 1));

    struct Case {
        std::string path;
        std::string refusal;
    };
    // Files under /proc report themselves as regular, so a check of the file type alone would let
    // /proc/self/status pass; hence its own wording.
    const Case kCases[] = {
        { folder + "plain.bin", "" },
        { folder + "folder", "" },
        { folder + "absent", "" },
        { "NETCDF:\"" + folder + "fifo\":z", "" }, // a name for GDAL, which opens the file through the guard
        { folder + "most.tif", "" },
        { folder + "fifo", "'" + folder + "fifo' is not a regular file" },
        { folder + "link-to-fifo", "'" + folder + "link-to-fifo' is not a regular file" },
        { folder + "socket", "'" + folder + "socket' is not a regular file" },
        { "/dev/null", "'/dev/null' is not a regular file" },
        { "/proc/self/status", "'/proc/self/status' is a kernel file, not a regular file" },
        { folder + "too-many.tif",
          "'" + folder
              + "too-many.tif' is a TIFF of more than 1000 images (overviews, masks or pages); this tool reads at "
                "most 1000" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.refusal, RefusalOf(c.path));
    }
}

// While a guard lives GDAL cannot open what it refuses, and it keeps the first refusal; once it
// is gone GDAL opens files as before.
TEST(FileGuard, HoldsGdalOnlyWhileItLives)
{
    TempDir dir;
    {
        // The inner block closes the stream, so the whole text is written out before GDAL reads
        // it. The VRT is itself a regular file; what gets refused is the source it names.
        std::ofstream vrt(dir / "zero.vrt");
        vrt << "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\">\n"
            << "  <VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
            << "    <SourceFilename>/dev/zero</SourceFilename>\n"
            << "  </VRTRasterBand>\n</VRTDataset>\n";
    }
    GDALAllRegister();
    const auto opens = [&] {
        GDALDatasetH ds = GDALOpen(dir.File("zero.vrt").c_str(), GA_ReadOnly);
        if (ds)
            GDALClose(ds);
        return ds != nullptr;
    };
    {
        const FileGuard guard;
        EXPECT_EQ("", guard.Refusal());
        // Silences the error GDAL reports for the expected failure; the matching pop restores the
        // handler from before.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        EXPECT_FALSE(opens());
        CPLPopErrorHandler();
        EXPECT_EQ("'/dev/zero' is not a regular file", guard.Refusal());
    }
    // Same file as above, so the failure came from the guard and not from a broken VRT.
    EXPECT_TRUE(opens());
}

} // namespace
