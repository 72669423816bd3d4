/*
 * Counts the entries of the process's fd folder, one per descriptor.
 */
#include "OpenDescriptors.h"

#include <QByteArray>

#include <dirent.h>

int openDescriptors(qint64 pid)
{
    DIR* const folder =
        ::opendir(QByteArray("/proc/" + QByteArray::number(pid) + "/fd").constData());
    if (!folder)
        return -1;
    int count = 0;
    // Descriptor names are numbers, so the dot test drops only "." and "..".
    while (const dirent* entry = ::readdir(folder))
        count += entry->d_name[0] != '.';
    ::closedir(folder);
    return count;
}
