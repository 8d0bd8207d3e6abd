// CObject with run-time class names and diagnostics.
#pragma once

#include "platform/Types.h"

class CDumpContext;

// Each record points to its base's, so a class's ancestry can be walked as a chain.
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
};

class CObject {
public:
    virtual ~CObject() = default;
    // Virtual, so a call through a base pointer finds the object's own record; a class without the
    // macros reports its nearest base that has one.
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual void AssertValid() const {}
    virtual void Dump(CDumpContext& dc) const;
    BOOL IsKindOf(const CRuntimeClass* cls) const;

    static const CRuntimeClass classCObject;
};

// Writes diagnostics to the debug trace.
class CDumpContext {
public:
    CDumpContext& operator<<(LPCSTR text);
    CDumpContext& operator<<(int value);
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Leaves the access at public for whatever follows it in the class.
#define DECLARE_DYNAMIC(class_name)                      \
public:                                                  \
    static const CRuntimeClass class##class_name;        \
    const CRuntimeClass* GetRuntimeClass() const override;

// The base needs a record under its own name, as RUNTIME_CLASS(CObject) becomes
// &CObject::classCObject. Only that address is stored, so initialization order between source
// files doesn't matter.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                     \
    const CRuntimeClass class_name::class##class_name = {#class_name,                      \
                                                         RUNTIME_CLASS(base_class_name)};  \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }
