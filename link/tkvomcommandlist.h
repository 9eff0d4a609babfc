#pragma once
// FIFO of run states from the callers of the module thread to its loop.
// One per module thread: the thread's destructor frees it and the next use
// builds a fresh, empty one.

#include "link/kvomtypes.h"

#include <QMutex>

class TKvomCommandList
{
public:
    static TKvomCommandList* getInstance();
    static void destroyInstance();

    void addCommand(TKvomTypes::ThreadRunState state);
    // The first state, removed; RUN_QUEUE_EMPTY (6) when there is none.
    TKvomTypes::ThreadRunState getCommand();
    void clearCommandList();
    int size();

private:
    struct Node
    {
        int state;
        Node* next;
    };

    TKvomCommandList() = default;
    ~TKvomCommandList();
    void freeNodes();

    Node* first = nullptr;
    Node* last = nullptr;
    QMutex lock;

    static TKvomCommandList* m_pKvomCommandList;
};
