// A DOS function that goes in and out of emulated code is a coroutine: it
// suspends where the kernel image must do something for it (a BIOS call,
// the wait for a key, the slow disk) and goes on, straight-line, when the
// image traps back.  Task<T> is such a coroutine with its result:
// - it starts suspended; the engine (engine.cpp) resumes it;
// - `co_await other_task` runs another one (the Ctrl-C check, the line
//   editor, a function that runs another) and gives its result; control
//   passes straight into it and straight back when it ends;
// - the Task owns its frame: destroying it (a call that is abandoned)
//   destroys the frames of the tasks it awaits as well.
// Exceptions thrown inside go to the awaiting coroutine, and from the
// outermost one to the engine's Result().
//
// Write `T v = co_await task; co_return v;`, never `co_return co_await
// task;`: g++ 12 builds the latter wrong (the awaiting coroutine never
// ends, or ends on an invalid resume point).
#pragma once
#include <coroutine>
#include <exception>
#include <utility>

namespace pcsim::dos {

template <typename T>
class [[nodiscard]] Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        T value{};
        std::exception_ptr error;
        std::coroutine_handle<> continuation;  // the task awaiting this one, if any

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept
            {
                std::coroutine_handle<> next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_value(T v) { value = std::move(v); }
        void unhandled_exception() { error = std::current_exception(); }
    };

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task()
    {
        if (handle_) handle_.destroy();
    }

    // The engine's side: where the task starts, whether it has ended, and
    // what it gave.
    std::coroutine_handle<> Start() const { return handle_; }
    bool Done() const { return !handle_ || handle_.done(); }
    T Result()
    {
        if (handle_.promise().error) std::rethrow_exception(handle_.promise().error);
        return std::move(handle_.promise().value);
    }

    // Awaited from another task: run this one to its end.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> outer) noexcept
    {
        handle_.promise().continuation = outer;
        return handle_;
    }
    T await_resume() { return Result(); }

private:
    explicit Task(Handle h) : handle_(h) {}
    Handle handle_;
};

}  // namespace pcsim::dos
