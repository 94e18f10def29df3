#pragma once
// CommandResult under its former name, for code written before; new code includes
// app/command_result.h.
#include "app/command_result.h"
