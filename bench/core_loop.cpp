// Timer-task scheduling and ticking, posted-message throughput and the wake
// latency from a task's due time to its run.
#include "platform/core/Clock.h"
#include "platform/core/Message.h"
#include "platform/core/TimerTask.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace nuvo::core;

namespace {

struct NopTask : TimerTask {
    // The empty run means a tick measures only the manager's own bookkeeping.
    void run() override {}
};

void BM_ScheduleAndTick(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // The vector never resizes, so the task addresses handed to the scheduler stay valid.
    std::vector<NopTask> tasks(static_cast<size_t>(n));
    GlobalTimerTaskManager& manager = GlobalTimerTaskManager::getInstance();
    uint64_t now = getTimeNs();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            scheduleTimerTaskAtTickNs(&tasks[static_cast<size_t>(i)], static_cast<uint64_t>(i % 17) * 1000);
        // Advancing 20,000 ns past the tick time clears the largest offset of 16,000 ns.
        now = manager.getTickTime() + 20000;
        manager.tick(now);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ScheduleAndTick)->Arg(10)->Arg(100)->Arg(1000);

struct Sink : MessageListener {
    struct Event {
        int v;
    };
    // The sum is atomic because it is the only state the handler touches.
    std::atomic<long long> sum{0};
    void on(const Event& e) { sum.fetch_add(e.v, std::memory_order_relaxed); }
};

void BM_PostAndDispatch(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    constexpr int kBatch = 1000;
    Sink sink;
    MessagePump* pump = MessagePump::getInstance();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&] {
                for (int i = 0; i < kBatch; ++i)
                    pump->post(new TemplateEventMessage<Sink, Sink::Event>(&sink, Sink::Event{1}, &Sink::on));
            });
        // Every thread is joined before onLoop, so all posts of the round happen before the
        // dispatch.
        for (auto& t : threads)
            t.join();
        pump->onLoop();
    }
    state.SetItemsProcessed(state.iterations() * producers * kBatch);
}
// Real time is used because the posting runs on other threads.
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(4)->UseRealTime();

// Due time to run, through the main loop's wait.
void BM_WakeLatency(benchmark::State& state)
{
    struct Probe : TimerTask {
        uint64_t ranAt = 0;
        void run() override { ranAt = getTimeNs(); }
    } probe;
    struct Stop : MainLoopTimeWaitObject {
        Probe* probe;
        // The largest 32-bit value means this object never shortens the loop's wait.
        uint32_t getWaitMilliseconds(uint64_t) override { return 0xFFFFFFFFu; }
        // This returns true until the probe has stamped its run time.
        bool onLoop() override { return probe->ranAt == 0; }
    } stop;
    stop.probe = &probe;
    for (auto _ : state) {
        // A loop ends once; each measurement gets its own.
        MainLoop loop;
        loop.addTimeWaitObject(&GlobalTimerTaskManager::getInstance());
        loop.addTimeWaitObject(&stop);
        probe.ranAt = 0;
        scheduleTimerTask(&probe, 2);
        // The due time is read after scheduling, since scheduling is what sets it.
        uint64_t due = probe.getDue();
        loop.run();
        // The latency in nanoseconds is converted to seconds for manual timing.
        state.SetIterationTime(static_cast<double>(probe.ranAt - due) / 1e9);
    }
}
// 50 iterations are fixed, each running a full main loop.
BENCHMARK(BM_WakeLatency)->UseManualTime()->Iterations(50);

} // namespace
