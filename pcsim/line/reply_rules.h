// The scripted answers of a device on a serial line: when the bytes it has
// heard since its last answer end with a rule's trigger, it answers with the
// rule's text after the rule's delay.  Rules are tried in the order given;
// a `once` rule is dropped after it has answered.  What the device has heard
// and not yet answered is kept to a bounded tail, so a program that sends
// without end cannot grow it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pcsim {

class ReplyRules {
public:
    struct Answer {
        std::string text;
        double delay_ticks;
    };

    void Add(std::string trigger, std::string answer, double delay_ticks = 0, bool once = false);
    void Clear() { rules_.clear(); }
    bool Empty() const { return rules_.empty(); }

    // One byte heard from the program: the answer it sets off, if any.
    std::optional<Answer> Heard(uint8_t value);

private:
    struct Rule {
        std::string trigger;
        std::string answer;
        double delay_ticks;
        bool once;
    };
    std::vector<Rule> rules_;
    std::string unanswered_;  // bytes heard since the last answer
};

}  // namespace pcsim
