#pragma once
// The open-file chooser the application's commands use (project open and import, pictures,
// music, video, firmware packages) is the main window's, beside the save chooser, so that the
// dialogs below the application (the device configurator) can ask for a file too.
#include "gui/FileChoosers.h"
