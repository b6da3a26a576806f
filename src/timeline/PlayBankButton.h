#pragma once
// The round "Run show on devices" button of the timeline toolbar: a ring in the colour of the
// memory bank the show runs from (grey while disabled) around a dark button with a play icon; the
// inside turns red while the show runs on the devices. A click posts action 61. Main thread only.
#include "ui/ImgButton.h"

namespace ks {

class PlayBankButton : public ImgButton {
public:
    // `bankIndex` (0 to 3) must outlive the button.
    PlayBankButton(Rectf& parentRect, Rectf& clipRect, const vec2& offset, int* bankIndex, const Format& format);
    ~PlayBankButton() override;

    void draw() override;

    // The ring's colour for a bank; grey outside 0 to 3.
    static Color ringColor(int bank);

    int* bankIndex = nullptr;
};

} // namespace ks
