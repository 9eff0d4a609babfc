#pragma once
// FIFO of run states from the callers of a module thread to its loop.
// Each module thread owns its own (kvomThread::commandList): a thread that
// is still ending while the next one is made must neither take nor clear
// what the callers queued for the next one.

#include "link/kvomtypes.h"

#include <QMutex>

class TKvomCommandList
{
public:
    TKvomCommandList() = default;
    ~TKvomCommandList();
    TKvomCommandList(const TKvomCommandList&) = delete;
    TKvomCommandList& operator=(const TKvomCommandList&) = delete;

    void addCommand(TKvomTypes::ThreadRunState state);
    // The first state, removed; RUN_QUEUE_EMPTY (6) when there is none.
    TKvomTypes::ThreadRunState getCommand();
    void clearCommandList();
    // How many states were ever added: a mark for clearUpTo.
    quint64 mark();
    // Removes the states added up to `mark`; those added after it stay.
    void clearUpTo(quint64 mark);
    int size();

private:
    friend class KvomTestRig;   // a test holds the lock to order the worker's steps

    struct Node
    {
        int state;
        quint64 serial;
        Node* next;
    };

    void freeNodes();

    Node* first = nullptr;
    Node* last = nullptr;
    quint64 added = 0;
    QMutex lock;
};
