#pragma once
// The questions the application asks before an export or a picture copy writes anything: the
// folder of the QSF and pixel-prop exports, the file of a picture's copy. The writers take the
// answer as an argument and never ask themselves. Main thread.
#include <memory>

namespace ks {

class ImageBuffer;
class RqExport;
class TrackList;
class ZpoiGenerator;

// Action 19: the scripts of the active groups into a folder the user picks, starting in the
// previous export's folder.
void exportQsfWithDialog(RqExport& exporter, const std::shared_ptr<TrackList>& trackList);
// Actions 21 and 22: the selected group's pixel-prop show into a folder the user picks.
void exportZpoiWithDialog(ZpoiGenerator& generator, TrackList& trackList, bool secondGeneration);
// A copy of the picture's file where the user picks, starting in the library folder under the
// picture's own file name.
void saveImageWithDialog(ImageBuffer& store, int id);

} // namespace ks
