#pragma once
// A script of the action language that must wait for something (a program's
// end) stops where it stands and goes on at the answer; the screen is not
// held meanwhile.
//
// suspendScript, called by the waiting verb, gives the function to call with
// the verb's answer. Every script level up from the verb then returns at once
// and leaves its rest (the lines left of its block, an if choice that depends
// on the answer, the rest of a click) to run at the answer, innermost first,
// each with the answer of what ran before it. Outside a script it gives a
// function that does nothing.

#include <functional>

namespace scriptsuspension {

std::function<void(bool)> suspendScript();
// Whether a verb of the script running now suspended it.
bool suspended();
// The rest of a level, run at the answer with the answer of what ran
// before it; its own answer goes on to the next rest.
void leaveForAnswer(std::function<bool(bool)> rest);

// A script level: blocks, if lines, and callers that run several blocks one
// after the other. The suspension ends with the outermost level.
class Level
{
public:
    Level();
    ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
};

} // namespace scriptsuspension
