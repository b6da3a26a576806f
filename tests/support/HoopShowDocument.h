#pragma once
// The document of a small show for tests that write show files by hand: one RQ group ("Hoop")
// whose track holds two solids, 0-1 s red and 1-2.5 s blue.
#include <string>

namespace ks::test {

inline const std::string kHoopShowDocument = R"({
  "trackGroups": [{
    "name": "Hoop",
    "deviceConfig": {"formatVersion": 3, "type": 1},
    "tracks": [{"elements": [
      {"type": 2, "startTime": 0, "endTime": 1000, "color": {"r": 1, "g": 0, "b": 0}},
      {"type": 2, "startTime": 1000, "endTime": 2500, "color": {"r": 0, "g": 0, "b": 1}}
    ]}]
  }],
  "images": {}, "music": {}, "video": {}, "markers": {},
  "solution": {"start": 0, "end": 2500, "repeat": false},
  "appVersion": "4.5", "formatVersion": 5
})";

} // namespace ks::test
