// The probe's widgets' texts.
#include "Probe.h"

namespace window_test {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace window_test
