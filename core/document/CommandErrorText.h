#pragma once
// The English text of each command error, the same sentences the front end's message table shows, for
// places where the core reports an error itself (a build plan's step, the command line).
#include <string>

#include "core/document/CommandError.h"

namespace glyptane {

std::string commandErrorText(const CommandError& error);

}  // namespace glyptane
