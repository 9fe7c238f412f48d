// The state record of the game objects that run a state machine: a state id
// with the token time it was entered, and per class three tables that map a
// state id to the member function run on update, on entry and on exit.
#pragma once

#include <cstdint>

namespace ro2 {

// Owner is the object class; it answers its tables through three static
// functions, each taking a state id and answering a member function pointer
// or null for a state without that handler:
//   static UpdateHandler updateHandlerOf(int32_t state);
//   static Handler enterHandlerOf(int32_t state);
//   static Handler exitHandlerOf(int32_t state);
// and the machine reads the owner's token time through getTime().
template <class Owner>
class ObjectStateMachine {
public:
    using UpdateHandler = void (Owner::*)(float dt);
    using Handler = void (Owner::*)();

    int32_t getState() const { return state_; }
    float getEntryTime() const { return entryTime_; }

    // Token time since the current state was entered.
    float timeInState(const Owner& owner) const { return owner.getTime() - entryTime_; }

    void callUpdate(Owner& owner, float dt)
    {
        if (UpdateHandler h = Owner::updateHandlerOf(state_))
            (owner.*h)(dt);
    }

    // Exit of the current state, then the new id and the entry time, then the
    // entry of the new state (also when the id does not change). A setState
    // inside an enter handler runs the entered state's exit and the nested
    // entry; the outer call does nothing after its handler returns.
    void setState(Owner& owner, int32_t state)
    {
        if (Handler h = Owner::exitHandlerOf(state_))
            (owner.*h)();
        state_ = state;
        entryTime_ = owner.getTime();
        if (Handler h = Owner::enterHandlerOf(state))
            (owner.*h)();
    }

private:
    int32_t state_ = 0;
    float entryTime_ = 0.0f;
};

} // namespace ro2
