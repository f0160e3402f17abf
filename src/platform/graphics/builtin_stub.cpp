#include "platform/graphics/graphics.h"
// Interim: replaced by the real registrations of the still-picture graphics.
namespace orbelin {
void RegisterBuiltinFormats() {}
} // namespace orbelin
