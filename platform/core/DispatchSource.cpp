#include "core/DispatchSource.h"

namespace platform {
namespace {
DispatchSource g_source = DispatchSource::Operator;
}  // namespace

DispatchSource CurrentDispatchSource() { return g_source; }

DispatchScope::DispatchScope(DispatchSource source) : m_previous(g_source) { g_source = source; }

DispatchScope::~DispatchScope() { g_source = m_previous; }

}  // namespace platform
