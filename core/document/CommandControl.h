#pragma once
// CommandControl: the progress channel of the command being applied. Long commands (the boolean) report
// to it and stop, answering Cancelled, at their next check after cancel.
#include "core/interface/ProgressControl.h"

namespace glyptane {

using CommandControl = ProgressControl;

}  // namespace glyptane
