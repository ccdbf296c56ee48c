#include "program_title.h"

#include <QCoreApplication>
#include <QFileInfo>

QString ProgramTitleOf(const QString& executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    const QString stem = name.left(name.indexOf(u'.'));
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

QString ProgramTitle() { return ProgramTitleOf(QCoreApplication::applicationFilePath()); }
