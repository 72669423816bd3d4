#pragma once

#include <QByteArrayList>
#include <QString>

// Every test of this folder logs into one temporary home, set before the first test runs:
// the log's place is fixed on its first use, and no test may reach the real one.
QString logHome();

// The log's lines so far, without their line feeds.
QByteArrayList logLines();
