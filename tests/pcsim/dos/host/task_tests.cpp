// The coroutine type of the DOS functions (pcsim/dos/task.h), driven here
// as the engine drives it: start the outermost task, and at each wait
// resume the coroutine that stands at it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pcsim/dos/task.h"

namespace pcsim::dos {
namespace {

// A stand-in for the kernel image: the coroutine that waits, and what the
// wait hands back when it is resumed.
struct Machine {
    std::coroutine_handle<> waiting;
    int answer = 0;
    std::vector<std::string> log;
};

struct Pause {
    Machine& m;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { m.waiting = h; }
    int await_resume() const noexcept { return m.answer; }
};

// Destroyed with the frame that holds it.
struct Witness {
    int* destroyed;
    ~Witness() { ++*destroyed; }
};

Task<int> Sum(Machine& m, int waits)
{
    int total = 0;
    for (int i = 0; i < waits; ++i) total += co_await Pause{m};
    m.log.push_back("sum " + std::to_string(total));
    co_return total;
}

Task<int> Twice(Machine& m)
{
    m.log.push_back("start");
    int a = co_await Sum(m, 2);
    int b = co_await Sum(m, 0);  // ends without waiting
    int c = co_await Sum(m, 1);
    co_return a * 100 + b * 10 + c;
}

// Runs the task to its end, answering each wait with the next number.
int Drive(Machine& m, Task<int>& task, std::vector<int> answers)
{
    std::coroutine_handle<> next = task.Start();
    size_t i = 0;
    for (;;) {
        m.waiting = {};
        next.resume();
        if (task.Done()) break;
        EXPECT_TRUE(m.waiting) << "suspended without a wait";
        if (!m.waiting || i == answers.size()) return -1;
        m.answer = answers[i++];
        next = m.waiting;
    }
    EXPECT_EQ(answers.size(), i);
    return task.Result();
}

TEST(DosTask, NestedTasksGiveTheirResultsWhereTheyAreAwaited)
{
    Machine m;
    Task<int> task = Twice(m);
    EXPECT_TRUE(m.log.empty()) << "a task starts only when resumed";
    EXPECT_EQ(304, Drive(m, task, {1, 2, 4}));
    EXPECT_EQ((std::vector<std::string>{"start", "sum 3", "sum 0", "sum 4"}), m.log);
}

TEST(DosTask, DestroyingASuspendedTaskDestroysTheFramesItAwaits)
{
    int destroyed = 0;
    Machine m;
    auto inner = [](Machine& m, int* destroyed) -> Task<int> {
        Witness w{destroyed};
        int v = co_await Pause{m};
        co_return v;
    };
    auto outer = [&inner](Machine& m, int* destroyed) -> Task<int> {
        Witness w{destroyed};
        int v = co_await inner(m, destroyed);
        co_return v;
    };
    {
        Task<int> task = outer(m, &destroyed);
        task.Start().resume();
        ASSERT_TRUE(m.waiting);
        EXPECT_FALSE(task.Done());
        EXPECT_EQ(0, destroyed);
        // Moving keeps one owner: only the last one destroys.
        Task<int> moved = std::move(task);
        EXPECT_EQ(0, destroyed);
    }
    EXPECT_EQ(2, destroyed);
}

TEST(DosTask, AnExceptionReachesTheAwaitingTaskAndTheEngine)
{
    Machine m;
    auto failing = [](Machine& m) -> Task<int> {
        co_await Pause{m};
        throw std::runtime_error("bad");
    };
    auto catching = [&failing](Machine& m) -> Task<int> {
        try {
            int v = co_await failing(m);
            co_return v;
        } catch (const std::runtime_error&) {
            co_return -7;
        }
    };
    Task<int> caught = catching(m);
    EXPECT_EQ(-7, Drive(m, caught, {1}));

    Task<int> uncaught = failing(m);
    uncaught.Start().resume();
    m.waiting.resume();
    ASSERT_TRUE(uncaught.Done());
    EXPECT_THROW(uncaught.Result(), std::runtime_error);
}

}  // namespace
}  // namespace pcsim::dos
