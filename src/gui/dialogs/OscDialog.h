#pragma once
// "OSC Console": the local OSC port, one button that switches receiving on or off, the live list
// of what the receiver does, and a scrolling page of example messages. Built once by the main
// window and reopened on action 77; its pages keep their state between openings. The buttons
// call the receiver directly, so the dialog puts nothing on the status bar. Main thread only.
#include "ui/Content.h"
#include "ui/Dialog.h"
#include "utils/FormatedText.h"

#include <memory>

namespace ks {

class Button;
class ConfigStatusIndicator;
class FormatedPage;
class OscReceiver;
class ScrollableWindow;
class SimpleWindow;
template <typename T>
class TextArrayNumeric;

// The port field, "Enable OSC" or "Disable OSC" (one of them shows, after `oscStatus`), and the
// receiver's status list, which it keeps to its newest ten lines while shown.
class OscSettingContent : public Content {
public:
    OscSettingContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<OscReceiver> receiver);
    ~OscSettingContent() override;

    // The button after `oscStatus`, then a port the field changed restarts a running receiver.
    void update() override;
    void resize() override;
    // Off and on are pressed at one place: a second press soon after the first, which the
    // application takes as a double click, still presses the button shown.
    void mouseDoubleClick(fw::MouseEvent& event) override;

    int lastPort = 0;
    std::shared_ptr<OscReceiver> receiver;
    std::shared_ptr<TextArrayNumeric<int>> portField;
    std::shared_ptr<Button> enableButton;
    std::shared_ptr<Button> disableButton;
    std::shared_ptr<ConfigStatusIndicator> statusIndicator;
};

// Examples of both message forms, inline and with typed arguments.
class OscHelpContent : public Content {
public:
    OscHelpContent(Rectf& parentRect, Rectf& clipRect);
    ~OscHelpContent() override;

    static constexpr float pageHeight = 410.0f;

    FormatedText text;
    float headingIndent = 30.0f;
    float headingLineHeight = 30.0f;
    float lineIndent = 30.0f;
    float lineHeight = 20.0f;
    std::shared_ptr<FormatedPage> page;
};

class OscDialog : public Dialog {
public:
    // 700 x 500 whatever the window's size, close button at (12, 10).
    static Dialog::Format makeFormat();

    OscDialog(std::shared_ptr<OscReceiver> receiver, Dialog::Format format);
    ~OscDialog() override;

    // The settings window: the dialog's width, 250 high, 70 below its top; the help window
    // below it, 40 in from each side, 20 above the bottom.
    void resize() override;
    void draw() override;

    static constexpr float helpScrollbarThickness = 12.0f;

    Rectf settingsRect;
    Rectf helpRect;
    std::shared_ptr<SimpleWindow> settingsWindow;
    std::shared_ptr<OscSettingContent> settings;
    std::shared_ptr<ScrollableWindow> helpWindow;
    std::shared_ptr<OscHelpContent> help;

private:
    void layout();
};

} // namespace ks
