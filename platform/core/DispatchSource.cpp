/*
 * Keeps one process-wide current source that DispatchScope replaces and restores, so nested scopes
 * must end in reverse order.
 */
#include "core/DispatchSource.h"

namespace platform {
namespace {
DispatchSource g_source = DispatchSource::Operator;
}  // namespace

DispatchSource CurrentDispatchSource() { return g_source; }

DispatchScope::DispatchScope(DispatchSource source) : m_previous(g_source) { g_source = source; }

DispatchScope::~DispatchScope() { g_source = m_previous; }

bool FieldPrompt::ShouldPrompt(const std::string& text) {
    const bool toldAlready = m_prompted && m_text == text;
    if (CurrentDispatchSource() != DispatchSource::Operator && toldAlready) return false;
    // Operator prompts are recorded too, so a later tick with the same text stays silent.
    m_prompted = true;
    m_text = text;
    return true;
}

}  // namespace platform
