/*
 * Implements a locked singly linked queue: addCommand appends at last, getCommand takes from
 * first. Each public method holds the lock throughout, while freeNodes expects its caller to hold
 * it.
 */
#include "link/tkvomcommandlist.h"

#include <QMutexLocker>

TKvomCommandList::~TKvomCommandList()
{
    QMutexLocker guard(&lock);
    freeNodes();
}

void TKvomCommandList::freeNodes()
{
    while (first) {
        Node* n = first;
        first = n->next;
        delete n;
    }
    last = nullptr;
}

void TKvomCommandList::addCommand(TKvomTypes::ThreadRunState state)
{
    QMutexLocker guard(&lock);
    // Serials start at 1 and are not reset by clearing, so a mark taken earlier never covers newer
    // states.
    Node* n = new Node{state, ++added, nullptr};
    if (last)
        last->next = n;
    else
        first = n;
    last = n;
}

TKvomTypes::ThreadRunState TKvomCommandList::getCommand()
{
    QMutexLocker guard(&lock);
    if (!first)
        return TKvomTypes::RUN_QUEUE_EMPTY;
    Node* n = first;
    first = n->next;
    // Without this reset the next addCommand would write through a deleted node.
    if (!first)
        last = nullptr;
    const int state = n->state;
    delete n;
    return static_cast<TKvomTypes::ThreadRunState>(state);
}

void TKvomCommandList::clearCommandList()
{
    QMutexLocker guard(&lock);
    freeNodes();
}

quint64 TKvomCommandList::mark()
{
    QMutexLocker guard(&lock);
    return added;
}

void TKvomCommandList::clearUpTo(quint64 mark)
{
    QMutexLocker guard(&lock);
    // Serials grow from the first node to the last.
    while (first && first->serial <= mark) {
        Node* n = first;
        first = n->next;
        delete n;
    }
    if (!first)
        last = nullptr;
}

int TKvomCommandList::size()
{
    QMutexLocker guard(&lock);
    int n = 0;
    for (Node* p = first; p; p = p->next)
        ++n;
    return n;
}
