#pragma once
// Records that the module thread hands to its callers, and its run states.

#include <QString>

namespace TKvomTypes {
enum ThreadRunState {
    RUN_IDLE = 0,
    RUN_COMMUNICATE = 1,
    RUN_INIT_AND_LOAD = 2,
    RUN_QUERY_PROGRAMMING = 3,
    RUN_PROGRAMMING = 4,
    RUN_END = 5,
    RUN_QUEUE_EMPTY = 6  // the queue's answer when it is empty; never a state
};
}

// Value markers of the module.
namespace TKvomValues {
constexpr float NOT_AVAILABLE = 4294967296.0f;  // all bytes 0xFF
constexpr float MARKER_FE = 4278124288.0f;      // all bytes 0xFE
constexpr float MARKER_FD = 4261281280.0f;      // all bytes 0xFD
constexpr float NOT_READ = -1000000.0f;
constexpr int STATE_NO_VALUE = -1;
}

// Capacities of the thread's tables; callers size their arrays to them.
namespace TKvomCapacity {
constexpr int PARAMETERS = 160;
constexpr int STATES = 160;
constexpr int STATE_VALUES = 256;
constexpr int INFOS = 100;
constexpr int ACTIVATIONS = 100;
constexpr int ERRORS = 100;
constexpr int ECUS = 30;
constexpr int ECU_LIST_MAX = 20;  // entries kept from one control-unit list answer
constexpr int ECU_DATA = 255;
}

struct TparametriA
{
    float value = TKvomValues::NOT_READ;
    unsigned char decimals = 0;
    unsigned char enabled = 0;
    int code = 0;
    int unit = 0;
};

struct TstatiA
{
    int value = TKvomValues::STATE_NO_VALUE;
    unsigned char enabled = 0;
    int code = 0;
};

struct TinfoA
{
    int code = 0;
    char text[20] = {0};
    unsigned char enabled = 0;
    // The last answer the module read for this info (not one saying the
    // control unit is still reading it) and the module's activation mark
    // when it read it (-1: none since its list was read). Only the worker
    // writes them: a caller asking for the info again, or "#" answered
    // later, leaves them as they are.
    int readMark = -1;
    char readText[20] = {0};
};

struct TattivaA
{
    int code = 0;
};

struct TerroriA
{
    unsigned char letterClass = 0;
    unsigned char status1 = 0;
    int code = 0;
    unsigned char codeLength = 0;
    unsigned char status2 = 0;
};

struct TecuA
{
    unsigned char bytes[4] = {0, 0, 0, 0};
};

struct TEcuScanTypeA
{
    unsigned char flags = 0;
    unsigned int id = 0;
    unsigned char data[11] = {0};
    unsigned char last = 0;
};

struct TMessage
{
    int number = 0;
    unsigned char format = 0;
    unsigned char kind = 0;
    unsigned char valueType = 0;
    unsigned char base = 0;
    unsigned char decimals = 0;
    unsigned char textKind[4] = {0, 0, 0, 0};
    unsigned char textTable[4] = {0, 0, 0, 0};
    int textCode[4] = {0, 0, 0, 0};
    int unitCode = 0;
    unsigned char entryLength = 0;
    unsigned char entryCount = 0;
    int answer = 0;
    float value1 = 0;
    float value2 = 0;
    float value3 = 0;
    QString text;
};
