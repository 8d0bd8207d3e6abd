/*
 * A doubly linked list of untyped pointers in which a POSITION is the node itself. The list owns
 * its nodes but not the elements, so removal never frees what data points to. Both ends and the
 * count are kept up to date by the two add methods and RemoveAt, through which the other removals
 * go.
 */
#include "platform/PtrList.h"

struct PtrListNode {
    PtrListNode* next;
    PtrListNode* prev;
    void* data;
};

CPtrList::CPtrList(int /*nBlockSize*/) {}

CPtrList::~CPtrList() { RemoveAll(); }

POSITION CPtrList::AddTail(void* element) {
    auto* node = new PtrListNode{nullptr, m_tail, element};
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    return node;
}

POSITION CPtrList::AddHead(void* element) {
    auto* node = new PtrListNode{m_head, nullptr, element};
    if (m_head)
        m_head->prev = node;
    else
        m_tail = node;
    m_head = node;
    ++m_count;
    return node;
}

// Either neighbour may be missing, in which case the head or tail takes its place. The position is
// invalid afterwards, so a loop must step on before removing.
void CPtrList::RemoveAt(POSITION position) {
    if (!position) return;
    if (position->prev)
        position->prev->next = position->next;
    else
        m_head = position->next;
    if (position->next)
        position->next->prev = position->prev;
    else
        m_tail = position->prev;
    delete position;
    --m_count;
}

void* CPtrList::RemoveHead() {
    if (!m_head) return nullptr;
    void* data = m_head->data;
    RemoveAt(m_head);
    return data;
}

void* CPtrList::RemoveTail() {
    if (!m_tail) return nullptr;
    void* data = m_tail->data;
    RemoveAt(m_tail);
    return data;
}

void CPtrList::RemoveAll() {
    while (m_head) RemoveAt(m_head);
}

// Steps position on before returning, giving null after the last element. The position passed in
// must not be null; the returned reference lets the caller replace the element.
void*& CPtrList::GetNext(POSITION& position) const {
    PtrListNode* node = position;
    position = node->next;
    return node->data;
}

void*& CPtrList::GetAt(POSITION position) const { return position->data; }

void* CPtrList::GetHead() const { return m_head ? m_head->data : nullptr; }

POSITION CPtrList::FindIndex(int index) const {
    if (index < 0 || index >= m_count) return nullptr;
    PtrListNode* node = m_head;
    while (index-- > 0) node = node->next;
    return node;
}

POSITION CPtrList::Find(void* element) const {
    for (PtrListNode* node = m_head; node; node = node->next)
        if (node->data == element) return node;
    return nullptr;
}
