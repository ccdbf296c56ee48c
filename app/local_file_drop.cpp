#include "local_file_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// A copy whatever the file manager proposes: a move would have it delete the file the window
// has only read.
bool AcceptAsCopy(QDropEvent& event)
{
    if (event.proposedAction() == Qt::CopyAction) {
        event.acceptProposedAction();
        return true;
    }
    if (event.possibleActions().testFlag(Qt::CopyAction)) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
        return true;
    }
    event.ignore();
    return false;
}

} // namespace

QStringList LocalFilesOf(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return {};
        files << url.toLocalFile();
    }
    return files;
}

LocalFileDrop::LocalFileDrop(QWidget& window, DropHandler onDrop)
    : QObject(&window)
    , m_window(window)
    , m_onDrop(std::move(onDrop))
{
    m_window.setAcceptDrops(true);
    m_window.installEventFilter(this);
}

// The window's controls take no drops of their own, so Qt brings every drag over the window to
// the window itself, at the point in its coordinates.
bool LocalFileDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto& drag = static_cast<QDragMoveEvent&>(*event);
        if (LocalFilesOf(drag.mimeData()).isEmpty())
            drag.ignore();
        else
            AcceptAsCopy(drag);
        return true;
    }
    case QEvent::Drop: {
        auto& drop = static_cast<QDropEvent&>(*event);
        const QStringList files = LocalFilesOf(drop.mimeData());
        if (files.isEmpty())
            drop.ignore();
        else if (AcceptAsCopy(drop))
            m_onDrop(files, drop.position().toPoint());
        return true;
    }
    default: return false;
    }
}
