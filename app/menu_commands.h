// The commands of the window's menu, beyond its designed buttons: Save As at every size, the page
// saved for print or printed, the zoom view and the About box. The window calls them and lends
// them what they need of it; they own the dialogs they open, kept so that each remembers where
// it was.
#pragma once

#include "dialogs.h"
#include "remembered_folders.h"

#include "grid/frame_view.h"
#include "grid/projection.h"
#include "map/map_settings.h"
#include "map/orvane_map.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class MapView;
class PageDialog;
class QCheckBox;
class QFileDialog;
class QPrinter;
class QProgressDialog;
class QWidget;

namespace orvane {
struct PageOptions;
} // namespace orvane

class MenuCommands {
public:
    // What the commands take from the window.
    struct Window {
        QWidget& widget; // the parent of their dialogs
        Dialogs& dialogs;
        orvane::OrvaneMap& map;
        RememberedFolders& folders;
        // The settings as the controls hold them now, their palettes selected in the map.
        std::function<orvane::MapSettings()> printSettings;
        // The window's own save of the shown or the full-size map.
        std::function<void(const std::string& path, orvane::MapSize size, bool worldFiles)> saveMap;
        std::function<void(const QString& text)> showStatus;
        // Draws the map as 地図作成 does where none is shown yet.
        std::function<void()> drawMap;
    };

    explicit MenuCommands(Window window);
    ~MenuCommands();
    MenuCommands(const MenuCommands&) = delete;
    MenuCommands& operator=(const MenuCommands&) = delete;

    void SaveAs();   // 名前を付けて保存...
    void SavePage(); // 印刷用に保存...
    // The same with the zoom view's area in sight chosen for its 範囲: its この範囲を印刷用に保存....
    void SavePageOf(std::optional<orvane::FrameRect> zoomArea);
    void Print(); // 印刷...
    void About(); // バージョン情報...
    void Zoom();  // 拡大表示...
    // A new map was drawn with `settings`: the zoom view follows it while it is open.
    void MapDrawn(const orvane::MapSettings& settings);
    // Ends the zoom view's drawing at print size, which reads the map's grid.
    void StopDrawing();

    // What the band and the zoom view say of a full-size cell: where it is, and with a grid its
    // height and whether it is land or sea.
    [[nodiscard]] QString PlaceText(orvane::projection::Cell cell) const;

    // The file dialogs, made when first needed (each costs tens of milliseconds to build) and
    // kept from then on.
    QFileDialog& SaveFileDialog();
    QFileDialog& PageFileDialog();
    // 印刷用に保存's own dialog, likewise kept so that it remembers the last page.
    PageDialog& PageSaveDialog();

    MapView* ZoomView { nullptr }; // 拡大表示's window, made when first opened and kept
    QFileDialog* SaveDialog1 { nullptr };
    QCheckBox* WorldFileCheckBox { nullptr }; // in SaveDialog1, made with it
    QFileDialog* SaveDialog2 { nullptr };     // the page's file dialog
    PageDialog* PageDialog1 { nullptr };

    // Called with the progress dialog of each save at print size and of each page before any of
    // the map is drawn, so that tests can cancel the save through it.
    std::function<void(QProgressDialog&)> PrintSaveStarting;

private:
    // Where Save As and 印刷用に保存 open: the last folder saved to, in this run or an earlier
    // one, while it is there; else the pictures folder.
    [[nodiscard]] QString SaveFolder() const;
    // The map `scale` times the full size from the settings as the controls hold them now.
    void SavePrintMapAs(const std::string& path, int scale, bool worldFiles);
    // A page at print size, a PDF or a PNG file by the extension of `path`.
    void SavePageAs(const std::string& path, const orvane::PageOptions& options, const orvane::MapSettings& settings);
    // Paints the page on a printer for the print preview, at the printer's paper and resolution.
    void PaintPrintedPage(QPrinter& printer, const orvane::MapSettings& settings);
    // The map shown, in the zoom view: at full size, and from a grid finer than the map's cells
    // at its print size too, drawn on the view's thread.
    void ShowMapInZoomView();
    void ShowSaved(const char* what, const std::string& path);

    template <class Body>
    void Guarded(Body&& body) noexcept;

    Window m_window;
    // The printer of 印刷..., made when first needed and kept, so that the print preview's choices
    // hold for the next print.
    std::unique_ptr<QPrinter> m_printer;
    orvane::MapSettings m_mapSettings; // those of the map shown
};
