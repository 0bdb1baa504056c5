// One progress report of the tool window, as the stages make it once per row: while the shown
// elapsed time stays the same, and when every report shows a new second.
//   build/bench/panel/morvalen_panel_bench     (runs on the offscreen platform unless told otherwise)
#include "frmMorvalenU.h"

#include <QApplication>
#include <QTime>

#include <benchmark/benchmark.h>

namespace {

TfrmMorvalen *window = nullptr;

double Now() { return QTime::currentTime().msecsSinceStartOfDay() / 86400000.0; }

void ProgressSameText(benchmark::State &state) {
    window->SetStartTime(Now());
    for (auto _ : state) window->ShowProgress();
}
BENCHMARK(ProgressSameText);

void ProgressNewText(benchmark::State &state) {
    const double now = Now();
    int32_t seconds = 0;
    for (auto _ : state) {
        window->SetStartTime(now - (++seconds % 3600) / 86400.0);
        window->ShowProgress();
    }
}
BENCHMARK(ProgressNewText);

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TfrmMorvalen form;
    form.show();
    QApplication::processEvents();
    window = &form;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
