#pragma once
// Test actions that write what is done to them into a shared journal:
// "a start", "a update 0.25", "a stop". Values are rounded to four
// significant digits so tables can name them plainly.

#include "engine/scene/Action.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace e2d {
namespace test {

using Journal = std::vector<std::string>;

inline std::string journalValue(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4g", static_cast<double>(value));
    return text;
}

// Records start, update and stop under a name. `reversible` false makes
// reverse() answer null, like the actions that have no reverse.
template <class Base>
class Journaling : public Base {
public:
    void startWithTarget(Node* target) override
    {
        Base::startWithTarget(target);
        _journal->push_back(_name + " start");
    }
    void stop() override
    {
        _journal->push_back(_name + " stop");
        Base::stop();
    }
    void update(float time) override { _journal->push_back(_name + " update " + journalValue(time)); }

    const std::string& name() const { return _name; }

protected:
    Journal* _journal = nullptr;
    std::string _name;
    bool _reversible = true;
};

class JournalInterval : public Journaling<ActionInterval> {
public:
    static JournalInterval* create(Journal* journal, std::string name, float duration, bool reversible = true)
    {
        auto* action = new JournalInterval();
        action->_journal = journal;
        action->_name = std::move(name);
        action->_reversible = reversible;
        action->initWithDuration(duration);
        action->autorelease();
        return action;
    }
    JournalInterval* clone() const override { return create(_journal, _name + "+", _duration, _reversible); }
    // Named with a trailing apostrophe.
    JournalInterval* reverse() const override
    {
        return _reversible ? create(_journal, _name + "'", _duration) : nullptr;
    }
};

class JournalInstant : public Journaling<ActionInstant> {
public:
    static JournalInstant* create(Journal* journal, std::string name, bool reversible = true)
    {
        auto* action = new JournalInstant();
        action->_journal = journal;
        action->_name = std::move(name);
        action->_reversible = reversible;
        action->autorelease();
        return action;
    }
    JournalInstant* clone() const override { return create(_journal, _name + "+", _reversible); }
    JournalInstant* reverse() const override { return _reversible ? create(_journal, _name + "'") : nullptr; }
};

} // namespace test
} // namespace e2d
