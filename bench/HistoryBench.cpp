/*
 * Times a HistoryBook's saving, loading, encoding and decoding, each on identical data built by
 * fullBook. The book, file or JSON a benchmark starts from is made before its loop, so that work
 * stays out of the timing. Only the in-memory pair reports bytes per second.
 */
#include "collectors/History.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A day of minute samples in each of 20 series, rings wrapped part-way as after a long run.
HistoryBook fullBook()
{
    HistoryBook book;
    const qint64 start = 1'700'000'000'000;
    // Each series gets 1941 samples 60.123 s apart, about 32.4 hours; values repeat every 97
    // samples, from 37.5 to 107.676.
    for (int s = 0; s < 20; ++s)
        for (int i = 0; i < 1441 + 500; ++i)
            book.add(u"series.%1"_s.arg(s), 37.5 + (i % 97) * 0.731,
                     QDateTime::fromMSecsSinceEpoch(start + i * 60'123LL, Qt::UTC));
    return book;
}

void HistoryBookSave(benchmark::State& state)
{
    const HistoryBook book = fullBook();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"history.json"_s);
    for (auto _ : state)
        book.save(path);
}
BENCHMARK(HistoryBookSave)->Unit(benchmark::kMillisecond);

void HistoryBookLoad(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"history.json"_s);
    fullBook().save(path);
    for (auto _ : state) {
        HistoryBook book = HistoryBook::load(path);
        // The book dies at the end of each pass, so its destruction is timed too.
        benchmark::DoNotOptimize(book);
    }
}
BENCHMARK(HistoryBookLoad)->Unit(benchmark::kMillisecond);

// The same without the file: how much is encoding and decoding.
void HistoryBookEncode(benchmark::State& state)
{
    const HistoryBook book = fullBook();
    for (auto _ : state)
        benchmark::DoNotOptimize(book.toJson());
    // This extra encoding, after the loop and untimed, only supplies the size.
    state.SetBytesProcessed(state.iterations() * book.toJson().size());
}
BENCHMARK(HistoryBookEncode)->Unit(benchmark::kMillisecond);

void HistoryBookDecode(benchmark::State& state)
{
    const QByteArray json = fullBook().toJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(HistoryBook::fromJson(json));
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(HistoryBookDecode)->Unit(benchmark::kMillisecond);

} // namespace
