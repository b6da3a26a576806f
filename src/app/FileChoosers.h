#pragma once
// The choosers live with the dialogs that ask the user, in gui/.
#include "gui/FileChoosers.h"
