#pragma once
// The emulator's scenario of a control unit that offers a group choice:
// entry 2 of its activation list (code 461) chooses among three groups of
// parameters and states, the third polling parameter 101 and state 202.
// A test adds its own sections after these (an erase entry, errors).

#include <QByteArray>

namespace linktest {

inline QByteArray groupChoiceScenario(const QByteArray& more = QByteArray())
{
    return QByteArray(R"(
[module]
mux_ready_after=1
pm_status=true
[parameters]
101=812.5,3,1
102=14.2,5,1
103=7,2,0
[states]
201=1
202=2
[state_values]
list=10,11,12
[infos]
301=WDB2030461A123456
302=SW 1037.3
[activations]
list=501,0,461
[keys]
requests=1A
[groups]
count=3
group=parameters=101; states=201
group=parameters=102; states=202
group=parameters=101; states=202
[activation 2]
step=message=0,0x01,0x12,0x21,1; texts=0:112; values=0,0,3; on=group>3|nogroup>2
step=message=0,0,0,0x20,0; texts=0:122; on=stay
step=message=0,0x01,0,0x21,0; texts=0:1; values=0,0,3; on=polls:10
step=message=4,0,0,0x20,0; on=stay
)") + more;
}

} // namespace linktest
