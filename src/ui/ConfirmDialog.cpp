/*
 * Builds question boxes from a wrapped message, a row of buttons and, where asked for, a password
 * field. The static show functions assemble a dialog and open it; the buttons and the Enter
 * shortcut carry the outcome in their callbacks. Plain buttons close first and then act, while the
 * password path goes through checkPassword, which closes only after a match. The order of adding
 * buttons matters, since each takes its place from the width of those before it.
 */
#include "ui/ConfirmDialog.h"

#include "draw/Draw.h"
#include "ui/KeyShortcutListener.h"
#include "ui/SimpleText.h"
#include "utils/Text.h"

#include "fw/Log.h"

#include <algorithm>
#include <cmath>

namespace ks {

namespace {

// Below the message: a gap, the buttons and the margin under them.
constexpr float messageButtonRoom = 50.0f;

} // namespace

ConfirmDialog::ConfirmDialog(const std::string& text_, Dialog::Format format) : Dialog(format)
{
    sizeFraction = vec2(0.0f);
    minSize = vec2(300.0f, 150.0f);
    // `rect` must be current here: the window, the content and the wrap width below are taken from
    // it.
    updateRect();
    text = text_;
    auto window = std::make_shared<SimpleWindow>(rect);
    windows.push_back(window);
    content = std::make_shared<Content>(rect, rect);
    content->background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    window->addContent(content);
    SimpleText::Format f;
    f.color = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    f.fontSize = 13.0f;
    // The message wraps within the margins; the dialog grows to hold its lines above the buttons.
    f.wrapWidth = rect.getWidth() - 2.0f * margin;
    auto message = std::make_shared<SimpleText>(rect, rect, vec2(margin, margin), text, f);
    content->components.push_back(message);
    // Short messages keep the 150 minimum. If the margin were 20, a text 90 high would need 20 +
    // 90 + 50 = 160 and raise it.
    const float needed = std::ceil(margin + message->textSize.y + messageButtonRoom);
    if (needed > minSize.y) {
        minSize.y = needed;
        updateRect();
    }
}

ConfirmDialog::~ConfirmDialog() = default;

void ConfirmDialog::onOpen()
{
    Dialog::onOpen();
    // Lets the log show which choices were offered, such as [Cancel|Format]; labels have to be
    // added before the dialog opens for that.
    std::string buttons;
    for (const auto& label : buttonLabels)
        buttons += (buttons.empty() ? "" : "|") + label;
    KS_LOG_I("Asked: " << utils::oneLine(text) << " [" << buttons << "]");
}

void ConfirmDialog::onClose()
{
    disposed = true;
    // Drops the expected and the typed password once the dialog is done with them; other dialogs
    // have no field, hence the null test.
    expectedText.clear();
    if (passwordField)
        passwordField->setText("");
}

Button::Format ConfirmDialog::makeButtonFormat(const std::string& label, BtnType type, float width)
{
    Button::Format f;
    f.setVerticalAlign(1).setAlign(1).setText(label);
    // The same grey as the content background, so Cancel looks flat until hovered.
    if (type == BtnType::Cancel)
        f.setColor(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    else
        f.setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f));
    f.setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressed(ColorA(0.66f, 0.66f, 0.66f, 1.0f))
        .setSize(vec2(width, 20.0f));
    return f;
}

void ConfirmDialog::addButton(const std::string& label, BtnType type, std::function<void()> action)
{
    // Raw pointer: the button lives inside the dialog, so the dialog outlives every press.
    addDialogButton(label, type, [this, action = std::move(action)] {
        // Closing first lets the action open another dialog without this one still being open.
        close();
        action();
    });
}

void ConfirmDialog::addDialogButton(const std::string& label, BtnType type, std::function<void()> press)
{
    // A label 80 wide gives 100; one 30 wide would give 50 and is raised to 60. The next button's
    // offset then grows by that width plus 5.
    const float width = std::max(Draw::textWidth(label, 13.0f).x + 20.0f, 60.0f);
    buttonLabels.push_back(label);
    content->components.push_back(std::make_shared<Button>(rect, rect, std::move(press),
                                                           vec2(buttonsWidth + margin - 10.0f, margin - 10.0f),
                                                           makeButtonFormat(label, type, width)));
    buttonsWidth += width + 5.0f;
}

void ConfirmDialog::addCancelButton(const std::string& label)
{
    addButton(label, BtnType::Cancel, [] {});
}

void ConfirmDialog::setEnterAction(const std::function<void()>& action)
{
    KeyShortcut enter;
    enter.modifiers = MOD_NONE;
    enter.key = fw::key::Return;
    // Captures `this`, not a shared pointer: the dialog owns the content that holds this callback,
    // and a shared pointer would make a cycle that is never freed.
    content->components.push_back(std::make_shared<KeyShortcutListener>(enter, [this, action] {
        close();
        action();
    }));
}

void ConfirmDialog::addSetPassword(std::function<void()> onMatch)
{
    TextArray::Format f;
    f.setText("Password:")
        .setSize(vec2(150.0f, 16.0f))
        .setAlign(2)
        .setVerticalAlign(2)
        .setTextAlign(0)
        .setMaxLength(32)
        .setColor(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorFocused(ColorA(0.0f, 0.0f, 0.0f, 1.0f))
        .setMasked(true);
    passwordField = std::make_shared<TextArray>(rect, rect, vec2(0.0f), f);
    // Enter and Ok share checkPassword. setEnterAction would not do here, because it closes
    // whatever was typed.
    passwordField->callbackEnter = [this, onMatch] { checkPassword(onMatch); };
    content->components.push_back(passwordField);
    // "Ok" closes only on a match, so it is not a plain closing button.
    addDialogButton("Ok", BtnType::Confirm, [this, onMatch] {
        if (passwordField->focused)
            passwordField->unfocus();
        checkPassword(onMatch);
    });
}

void ConfirmDialog::checkPassword(const std::function<void()>& onMatch)
{
    // onClose clears `expectedText` and resets the field, so a press or Enter arriving after
    // closing must not reach the comparison.
    if (!open)
        return;
    if (passwordField->getText() == expectedText) {
        onMatch();
        close();
    } else {
        passwordField->setText("");
    }
}

namespace {

std::shared_ptr<ConfirmDialog> make(const std::string& text)
{
    return std::make_shared<ConfirmDialog>(text, Dialog::Format());
}

} // namespace

void ConfirmDialog::showAlert(const std::string& text)
{
    auto d = make(text);
    d->addButton("Ok", BtnType::Confirm, [] {});
    d->setEnterAction([] {});
    d->show();
}

void ConfirmDialog::showInfo(const std::string& text)
{
    auto d = make(text);
    // Unlike with showAlert, a stray click outside is not meant to dismiss the message; Ok and
    // Enter are the answers set up here.
    d->showCloseButton = false;
    d->closeOnClickOutside = false;
    d->addButton("Ok", BtnType::Confirm, [] {});
    d->setEnterAction([] {});
    d->show();
}

std::shared_ptr<ConfirmDialog> ConfirmDialog::showConfirm(const std::string& text, const std::string& label,
                                                          std::function<void()> action)
{
    auto d = make(text);
    d->addCancelButton("Cancel");
    // `action` is copied, since the button and Enter each need their own; either one closes the
    // dialog before running it.
    d->addButton(label, BtnType::Confirm, action);
    d->setEnterAction(action);
    d->showCloseButton = false;
    d->show();
    return d;
}

void ConfirmDialog::confirmFormatDevice(std::function<void()> action)
{
    showConfirm("Are you sure you want to format this device?\n\nIt may take up to one minute.", "Format",
                std::move(action));
}

void ConfirmDialog::confirmEraseAndFormat(std::function<void()> action)
{
    showConfirm("\nAre you sure you want to erase all\nshows and format the device memory?", "Format",
                std::move(action));
}

void ConfirmDialog::showSetPassword(const std::string& text, const std::string& expectedText,
                                    std::function<void()> onMatch)
{
    auto d = make(text);
    d->addCancelButton("Cancel");
    // Copied into the dialog, so the caller's string may go away before the user answers.
    d->expectedText = expectedText;
    d->addSetPassword(std::move(onMatch));
    d->showCloseButton = false;
    d->show();
}

} // namespace ks
