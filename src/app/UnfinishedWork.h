#pragma once
// What quitting now would leave half done on the devices: a firmware update under way (its prop
// then stays in its boot loader, or half written), uploads still writing, and the devices already
// left in their boot loaders by an update that did not end well. The window's close asks first
// when there is any. Main thread.
#include <memory>
#include <string>
#include <vector>

namespace ks {

class DeviceList;
class UpdateFwManager;
class UploadManager;

// One short line per unfinished piece of work ("Firmware update of Zavio Poi"), empty when none.
std::vector<std::string> describeUnfinishedWork(const UpdateFwManager& firmware, const UploadManager& uploads,
                                                DeviceList& devices);

// The question the close asks with those lines.
std::string quitQuestionText(const std::vector<std::string>& unfinished);

} // namespace ks
