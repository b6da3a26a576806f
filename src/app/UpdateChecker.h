#pragma once
// The update check lives with its dialog, in gui/.
#include "gui/UpdateChecker.h"
