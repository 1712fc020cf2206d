#include "pcsim/line/reply_rules.h"

namespace pcsim {

namespace {
// The longest tail of unanswered bytes kept: longer than any trigger.
constexpr size_t kUnansweredLimit = 4096;
}  // namespace

void ReplyRules::Add(std::string trigger, std::string answer, double delay_ticks, bool once)
{
    rules_.push_back({std::move(trigger), std::move(answer), delay_ticks, once});
}

std::optional<ReplyRules::Answer> ReplyRules::Heard(uint8_t value)
{
    unanswered_.push_back(static_cast<char>(value));
    if (unanswered_.size() > kUnansweredLimit) unanswered_.erase(0, unanswered_.size() - kUnansweredLimit / 2);
    for (size_t i = 0; i < rules_.size(); ++i) {
        const Rule& rule = rules_[i];
        if (rule.trigger.empty() || unanswered_.size() < rule.trigger.size() ||
            unanswered_.compare(unanswered_.size() - rule.trigger.size(), rule.trigger.size(), rule.trigger) != 0)
            continue;
        unanswered_.clear();
        Answer answer{rule.answer, rule.delay_ticks};
        if (rule.once) rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(i));
        return answer;
    }
    return std::nullopt;
}

}  // namespace pcsim
