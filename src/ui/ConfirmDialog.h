#pragma once
// The small message and question dialog: 300 x 150 points, centred, a message at the top left
// and a row of buttons along the bottom right, optionally a password field and an Enter
// listener. Every button and Enter close the dialog before they run their action, so an action
// may open the next dialog. A closed confirm dialog disposes of itself; the static functions
// create, fill and show one in a single call. Main thread only.
#include "ui/Content.h"
#include "ui/Dialog.h"
#include "ui/TextArray.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

enum class BtnType : int { Confirm = 0, Cancel = 1 };

class ConfirmDialog : public Dialog {
public:
    ConfirmDialog(const std::string& text, Dialog::Format format);
    ~ConfirmDialog() override;

    // Logs the message and the buttons' labels ("Asked: <text> [Cancel|Save]").
    void onOpen() override;
    // Sets `disposed`.
    void onClose() override;

    // The press closes the dialog, then runs `action`.
    void addButton(const std::string& label, BtnType type, std::function<void()> action);
    void addCancelButton(const std::string& label);
    // Enter with no modifier held closes the dialog, then runs `action`.
    void setEnterAction(const std::function<void()>& action);
    // A masked field and an "Ok" button; the typed text must equal expectedText byte for byte.
    void addSetPassword(std::function<void()> onMatch);

    static Button::Format makeButtonFormat(const std::string& label, BtnType type, float width);

    static void showAlert(const std::string& text);
    static void showInfo(const std::string& text);
    // Returns the dialog shown.
    static std::shared_ptr<ConfirmDialog> showConfirm(const std::string& text, const std::string& label,
                                                      std::function<void()> action);
    static void confirmFormatDevice(std::function<void()> action);
    static void confirmEraseAndFormat(std::function<void()> action);
    // The field shows one "*" per character and copies nothing; closing the dialog empties the
    // field and the expected text, so a closed dialog holds no password.
    static void showSetPassword(const std::string& text, const std::string& expectedText,
                                std::function<void()> onMatch);

    float margin = 30.0f;
    std::shared_ptr<Content> content;
    float buttonsWidth = 0.0f;
    std::string text;
    std::string expectedText;
    // The password field of addSetPassword, else empty.
    std::shared_ptr<TextArray> passwordField;

private:
    // The buttons' labels, in their order along the bottom.
    std::vector<std::string> buttonLabels;

    void addDialogButton(const std::string& label, BtnType type, std::function<void()> press);
    void checkPassword(const std::function<void()>& onMatch);
};

} // namespace ks
