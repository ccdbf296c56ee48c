// What the readout tests share: a grid whose every cell tells where it is, orvane-render's answer
// for a place (--query), where gdallocationinfo puts places on a saved map, and the readout's words
// read back.
#pragma once

#include "grid/fine_grid.h"
#include "grid/map_geometry.h"
#include "grid/projection.h"

#include <QByteArray>
#include <QFile>
#include <QPointF>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// A place by its longitude and latitude (WGS 84), and what the band calls the land there.
struct GeoPlace {
    const char* name;
    double lon, lat;
    const char* placeClass; // the readout's last words
};

// Mt Fuji, a bay, an ocean trench and a foreign country: land and sea, shallow and deep, Japan and
// not, north and south and west and east of the map's centre.
inline const GeoPlace kPlaces[] = {
    { "Mt Fuji", 138.7274, 35.3606, "陸 (日本・山梨県)" }, // the summit cell's centre lies north of the border
    { "Tokyo Bay", 139.85, 35.5, "海" },
    { "the Japan Trench", 144.0, 38.5, "海" },
    { "North Korea", 127.0, 40.0, "陸 (外国)" },
};

// The height the grid of WriteCellsGrid gives cell (x, y) of the map.
inline int CellsGridHeight(int x, int y) { return (x * 7 + y * 13) % 12000 - 6000; }

// A grid of 960 K x 970 K cells, each K x K block the height CellsGridHeight of its map cell, so
// that its average to the map's cells is that height too.
inline bool WriteCellsGrid(const QString& path, int scale = 1)
{
    const int width = orvane::kGridWidth * scale;
    const int height = orvane::kGridHeight * scale;
    QByteArray bytes(static_cast<qsizetype>(orvane::GridFileSizeAtScale(scale)), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto metres =
                static_cast<std::uint16_t>(static_cast<std::int16_t>(CellsGridHeight(x / scale, y / scale)));
            const qsizetype at = 2 * (static_cast<qsizetype>(y) * width + x);
            bytes[at] = static_cast<char>(metres & 0xFF);
            bytes[at + 1] = static_cast<char>(metres >> 8);
        }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What a program writes on standard output, given `input`; none when it cannot run or fails.
inline std::optional<QString> ProgramOutput(const QString& program, const QStringList& arguments, const QString& folder,
                                            const QByteArray& input = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForStarted(60'000))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline std::optional<QString> RenderOutput(const QStringList& arguments, const QString& folder)
{
    return ProgramOutput(QStringLiteral(ORVANE_RENDER_PATH), arguments, folder);
}

// orvane-render --query's answer: the cell it names and its readout line.
struct QueryAnswer {
    orvane::projection::Cell cell { -1, -1 };
    QString readout;
};

inline std::optional<QueryAnswer> Query(const QString& grid, double lon, double lat, const QString& folder)
{
    const QString output =
        RenderOutput({ QStringLiteral("-q"), QStringLiteral("--grid"), grid, QStringLiteral("--query"),
                       QStringLiteral("%1,%2").arg(lon, 0, 'f', 6).arg(lat, 0, 'f', 6) },
                     folder)
            .value_or(QString());
    const QRegularExpressionMatch cell =
        QRegularExpression(QStringLiteral("^cell: (\\d+) (\\d+)$"), QRegularExpression::MultilineOption).match(output);
    const QRegularExpressionMatch readout =
        QRegularExpression(QStringLiteral("^readout: (.*)$"), QRegularExpression::MultilineOption).match(output);
    if (!cell.hasMatch() || !readout.hasMatch())
        return std::nullopt;
    return QueryAnswer { { cell.captured(1).toInt(), cell.captured(2).toInt() }, readout.captured(1) };
}

inline bool HaveGdalLocationInfo()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gdallocationinfo")).isEmpty();
}

// The pixel, column and row, that `gdallocationinfo -wgs84` names for each place (longitude,
// latitude) in a georeferenced image, in one run and in order; none where it names none.
inline std::vector<std::optional<orvane::projection::Cell>> GdalPixelsOf(const QString& image,
                                                                         const std::vector<QPointF>& places)
{
    QByteArray input;
    for (const QPointF& place : places)
        input += QByteArray::number(place.x(), 'f', 8) + ' ' + QByteArray::number(place.y(), 'f', 8) + '\n';
    const QString report =
        ProgramOutput(QStringLiteral("gdallocationinfo"), { QStringLiteral("-wgs84"), image }, {}, input)
            .value_or(QString());
    std::vector<std::optional<orvane::projection::Cell>> pixels;
    QRegularExpressionMatchIterator found =
        QRegularExpression(QStringLiteral("Location: \\((\\d+)P,(\\d+)L\\)")).globalMatch(report);
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        pixels.push_back(orvane::projection::Cell { match.captured(1).toInt(), match.captured(2).toInt() });
    }
    pixels.resize(places.size());
    return pixels;
}

// The longitude and latitude a readout begins with (北緯35°21.6′ 東経138°43.6′), as x and y.
inline std::optional<QPointF> PositionOf(const QString& readout)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(北緯|南緯)(\\d+)°(\\d+\\.\\d)′ (東経|西経)(\\d+)°(\\d+\\.\\d)′"))
            .match(readout);
    if (!match.hasMatch())
        return std::nullopt;
    const auto degrees = [&](int whole, int minutes, const char* negative) {
        const double value = match.captured(whole).toInt() + match.captured(minutes).toDouble() / 60;
        return match.captured(whole - 1) == QString::fromUtf8(negative) ? -value : value;
    };
    return QPointF(degrees(5, 6, "西経"), degrees(2, 3, "南緯"));
}

// The height a readout gives: 標高 3,132 m, or 水深 1,250 m for -1250; none without one.
inline std::optional<int> HeightOf(const QString& readout)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("  (標高|水深) ([\\d,]+) m")).match(readout);
    if (!match.hasMatch())
        return std::nullopt;
    const int metres = match.captured(2).remove(u',').toInt();
    return match.captured(1) == QStringLiteral("水深") ? -metres : metres;
}
