/*
 * Counts the outputs that hold each interrupt level high, passes the first rise and the last fall
 * on to the 8259, and keeps timed work in clock order for the machine loop to run one piece at a
 * time.
 */
#include "pcsim/board.h"

#include "pcsim/chips/pic.h"

namespace pcsim {

void InterruptLine::Set(bool high)
{
    if (!board_ || high == high_) return;
    high_ = high;
    board_->Drive(irq_, high);
}

void InterruptLine::Pulse()
{
    if (board_ && !high_ && board_->outputs_high_[irq_] == 0) board_->Edge(irq_);
}

Board::Board(Cpu& cpu, const Settings& settings) : cpu_(cpu), settings_(settings) {}

void Board::Edge(int irq)
{
    if (Pic* pic = pics_[irq >> 3]) pic->Raise(irq & 7);
}

void Board::Drive(int irq, bool rising)
{
    if (rising) {
        if (outputs_high_[irq]++ == 0) Edge(irq);
        return;
    }
    if (--outputs_high_[irq] == 0)
        if (Pic* pic = pics_[irq >> 3]) pic->Lower(irq & 7);
}

void Board::Reschedule()
{
    reschedule_ = true;
    cpu_.SetAttention(true);
}

void Board::At(uint64_t clock, std::function<void()> action)
{
    events_.emplace(clock, std::move(action));
    Reschedule();
}

bool Board::RunOneDue(uint64_t now)
{
    auto it = events_.begin();
    if (it == events_.end() || it->first > now) return false;
    // Taken out of the map before it runs, since the action may itself schedule more work, as
    // WakeUp's does.
    auto action = std::move(it->second);
    events_.erase(it);
    action();
    return true;
}

}  // namespace pcsim
