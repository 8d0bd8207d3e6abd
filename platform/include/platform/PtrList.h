// CPtrList: a doubly linked list of untyped pointers.
#pragma once

#include "platform/Types.h"

struct PtrListNode;
typedef PtrListNode* POSITION;

class CPtrList {
public:
    explicit CPtrList(int nBlockSize = 10);
    ~CPtrList();
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;

    int GetCount() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }

    POSITION AddTail(void* element);
    POSITION AddHead(void* element);
    void* RemoveHead();
    void* RemoveTail();
    void RemoveAt(POSITION position);  // unlinks; the pointed-to object stays
    void RemoveAll();

    POSITION GetHeadPosition() const { return m_head; }
    POSITION GetTailPosition() const { return m_tail; }
    void*& GetNext(POSITION& position) const;  // returns the element, advances
    void*& GetAt(POSITION position) const;
    void* GetHead() const;
    POSITION FindIndex(int index) const;  // nullptr outside the list
    POSITION Find(void* element) const;

private:
    PtrListNode* m_head = nullptr;
    PtrListNode* m_tail = nullptr;
    int m_count = 0;
};
