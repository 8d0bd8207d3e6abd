/*
 * Gives objects a runtime type by walking a chain of class records, compared by address rather
 * than by name, and sends dump output to AfxTrace.
 */
#include "platform/Object.h"

#include "platform/Trace.h"

const CRuntimeClass CObject::classCObject = {"CObject", nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Dump(CDumpContext& dc) const {
    dc << "a " << GetRuntimeClass()->m_lpszClassName << " at " << 0;
}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
    for (const CRuntimeClass* c = GetRuntimeClass(); c; c = c->m_pBaseClass)
        if (c == cls) return TRUE;
    return FALSE;
}

CDumpContext& CDumpContext::operator<<(LPCSTR text) {
    // Passing the text as an argument keeps percent signs in it from being read as conversions.
    AfxTrace("%s", text ? text : "");
    return *this;
}

CDumpContext& CDumpContext::operator<<(int value) {
    AfxTrace("%d", value);
    return *this;
}
