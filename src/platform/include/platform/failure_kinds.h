#pragma once

// What a failure means for the work asked for: all of it impossible, or part of it left undone.

#include "platform/status.h"

namespace platform {

// Whether a failure leaves the document or the credentials unusable, so that none of the work can be done;
// any other (a failed request or save, a used-up quota) leaves part of it undone.
bool leaves_input_unusable(Status status);

}  // namespace platform
