#pragma once
// The device kinds of the firmware update manager's selection: which procedure and which family
// of the firmware library a device's update uses. -1 is no selection.
namespace ks::fwkind {

constexpr int none = -1;
// Classic and new-type remotes, and the Zuvevu Ziv.
constexpr int remote = 0;
constexpr int remotePro = 1;
// Radio props, updated through a remote.
constexpr int rq1 = 2;
constexpr int rq1nRF52 = 3;
constexpr int rq1Cube = 4;
constexpr int rq1Light = 5;
constexpr int rq2 = 6;
// The pixel prop's main chip, updated over its own port.
constexpr int zpoi = 7;
// The pixel prop's radio chip, and that of generation 5.
constexpr int rqZpoi = 8;
constexpr int rqZpoi5 = 9;

} // namespace ks::fwkind
