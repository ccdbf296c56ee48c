// Files dragged onto the window from a file manager. The window takes palette files this way as
// 色画像選択 takes them from its dialog; what it does with them is the window's, this only tells a
// drag of local files from any other.
#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

// The local files a drag carries, in its order; empty when it carries no URL, or any URL of
// another kind (a web page, a remote share).
[[nodiscard]] QStringList LocalFilesOf(const QMimeData* data);

// Lets `window` take drops of local files: the drag shows as a copy anywhere over it, and a drop
// hands the files and the point, in the window's coordinates, to `onDrop`. Drags of anything else
// show as refused. A child of `window`, it lives as long as the window.
class LocalFileDrop final : public QObject {
    Q_OBJECT

public:
    using DropHandler = std::function<void(const QStringList& files, QPoint at)>;

    LocalFileDrop(QWidget& window, DropHandler onDrop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    DropHandler m_onDrop;
};
