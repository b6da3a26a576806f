/*
 * Runs the bank page of the upload dialog: four rows that start an upload when pressed, an Erase
 * button per row, a format button, indicators and a message. Nothing is pushed to the page; each
 * update() asks the device list for the upload-selected device, picks the message, shows or hides
 * rows and button, updates the children and only then wraps the message. Drawing uses these stored
 * results, so it depends on an update() before it. Erase and format ask first, and act through a
 * weak pointer to the list once the user agrees.
 */
#include "gui/dialogs/UploadBanks.h"

#include "comm/ConnectHints.h"
#include "comm/DeviceList.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/FitText.h"
#include "gui/DeviceIndicator.h"
#include "gui/MemoryIndicator.h"
#include "gui/dialogs/UploadSelectHandle.h"
#include "ui/ConfirmDialog.h"
#include "upload/UploadManager.h"
#include "utils/WrapText.h"

#include <algorithm>

namespace ks {

namespace {

// Also sets the colour square, 27 - 2 * 4 = 19 on a side. The page places rows 37 apart, which
// leaves a gap of 10.
constexpr float kRowHeight = 27.0f;
constexpr float kFontSize = 13.0f;
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA amber(1.0f, 0.752f, 0.0f, 1.0f);

ColorA opaque(const Color& c)
{
    return ColorA(c.r, c.g, c.b, 1.0f);
}

ColorA grey(float v)
{
    return ColorA(v, v, v, 1.0f);
}

} // namespace

UploadSelectBank::UploadSelectBank(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_, int bank_,
                                   const Color& color_, std::shared_ptr<UploadManager> uploadManager_,
                                   std::shared_ptr<DeviceList> deviceList_)
    : UiComponent(parentRect_, clipRect_, offset_),
      bank(bank_),
      color(color_),
      uploadManager(std::move(uploadManager_)),
      deviceList(std::move(deviceList_))
{
    Button::Format f;
    f.setAlign(1)
        .setVerticalAlign(2)
        .setTextAlign(2)
        .setSize(vec2(60.0f, kRowHeight))
        .setColor(grey(0.22f))
        .setColorHover(grey(0.44f))
        .setColorPressed(grey(0.66f))
        .setText("Erase")
        .setTooltip("Erase bank");
    // Hangs on this row's rect, not on the page's, so it moves along with the row. It stays hidden
    // until update() finds a name, and must exist before resize(), which passes the call on to it.
    eraseButton = std::make_shared<Button>(rect, clipRect, [this] { confirmErase(); }, vec2(0.0f), f);
    eraseButton->hide();
    resize();
}

UploadSelectBank::~UploadSelectBank() = default;

// Banks count from 0 in the code and from 1 for the user, so bank 0 is asked about as "Bank 1".
// The name in the question is the one on show when it opens, while the erase goes to the devices
// selected when it is answered. The bank is captured by value, so the answer does not need this
// row to exist any more.
void UploadSelectBank::confirmErase()
{
    const std::string number = std::to_string(bank + 1);
    // Weak: the list outlives the page, but the question must not keep it.
    std::weak_ptr<DeviceList> devices = deviceList;
    ConfirmDialog::showConfirm("Erase \"" + fullName + "\" from Bank " + number +
                                   "?\n\nBank " + number + " is erased on every selected device.",
                               "Erase", [devices, b = bank] {
                                   if (auto list = devices.lock())
                                       list->eraseBankOnSelected(b);
                               });
}

// An empty result has several causes: no device, an empty bank, or a bank the device has not told
// about. isKnown() separates the last from the others.
std::string UploadSelectBank::getBankName()
{
    const auto handle = deviceList->getUploadSelectedHandle();
    return handle ? handle->getBankName(bank) : std::string();
}

// Without a device the bank counts as known, so the row reads "Empty" and not "Unknown".
bool UploadSelectBank::isKnown()
{
    const auto handle = deviceList->getUploadSelectedHandle();
    return !handle || handle->isBankKnown(bank);
}

bool UploadSelectBank::isEmpty()
{
    return getBankName().empty() && isKnown();
}

Color UploadSelectBank::squareColor()
{
    // Only a show the device named takes the bank's colour.
    return getBankName().empty() ? Color(0.66f, 0.66f, 0.66f) : color;
}

// Returns a reference: the two fixed texts are static, but shownName changes with the next refit,
// so a caller must not hold on to it. A name wins even when the bank does not count as known.
const std::string& UploadSelectBank::shownText() const
{
    static const std::string empty = "Empty";
    // A bank the device did not tell may hold a show: it must not read as empty.
    static const std::string unknown = "Unknown";
    return hasName ? shownName : known ? empty : unknown;
}

void UploadSelectBank::update()
{
    const std::string name = getBankName();
    // Checked apart from the name, because a bank can turn from unknown to empty while its name
    // stays empty.
    if (const bool nowKnown = isKnown(); nowKnown != known) {
        known = nowKnown;
        dirty = true;
    }
    // Everything the row shows follows from the name at once: a refit that left the shown name
    // or Erase of the device shown before would offer another device's show.
    if (name != fullName || refit) {
        refit = false;
        fullName = name;
        shownName = utils::fitText(fullName, true, labelWidth, kFontSize);
        hasName = !shownName.empty();
        // Goes by the full name, not the fitted one, so a show whose name does not fit the label
        // can still be erased.
        eraseButton->setHidden(fullName.empty());
        dirty = true;
    }
    eraseButton->update();
}

void UploadSelectBank::draw()
{
    if (!isVisible())
        return;
    // Pressed outranks hovered, since both hold while the button is down over the label.
    const Color background = pressed ? pressedColor : hovered ? hoverColor : normalColor;
    Draw::rect(labelRect, opaque(background));
    Draw::rect(squareRect, opaque(squareColor()));
    Draw::rectOutline(squareRect, ColorA(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
    Draw::text(shownText(), textPosition, white, 0, kFontSize);
    eraseButton->draw();
}

// For a parent 620 wide the row is 560, the label 480 and the text room 560 - 27 - 8 - 80 = 445.
// Text starts at 33, so it ends 2 before the label does. The 80 on the right hold the 60-wide
// Erase button and a gap.
void UploadSelectBank::resize()
{
    size = vec2(parentRect.getWidth() - 60.0f, kRowHeight);
    localRect = Rectf(0.0f, 0.0f, size.x, size.y);
    // Has to follow size and localRect and precede the lines below, which all build on rect.
    updatePosition();
    labelRect = Rectf(rect.x1, rect.y1, rect.x1 + size.x - 80.0f, rect.y1 + kRowHeight);
    squareRect = Rectf(rect.x1 + 4.0f, rect.y1 + 4.0f, rect.x1 + kRowHeight - 4.0f, rect.y1 + kRowHeight - 4.0f);
    labelWidth = static_cast<float>(static_cast<int>(size.x - 27.0f - 8.0f - 80.0f));
    // Before drawing is set up there is no font to measure, so the font size stands in. With a
    // height of 13 the baseline falls at 7 + 13 - 3 = 17 below the top of the row.
    const float h = Draw::isInitialized() ? Draw::textSize("0", kFontSize).y : kFontSize;
    textPosition = vec2(rect.x1 + 33.0f, rect.y1 + (kRowHeight - h) / 2.0f + h - 3.0f);
    // The name may be the same while the room for it has changed; without this flag update() would
    // keep the old fitted text.
    refit = true;
    eraseButton->resize();
    dirty = true;
}

void UploadSelectBank::mouseMove(fw::MouseEvent& event)
{
    if (!event.isHandled() && isVisible()) {
        if (contains(labelRect, vec2(event.getPos()))) {
            if (!hovered) {
                hovered = true;
                dirty = true;
            }
            // Offers the full name, which the label may show shortened.
            requestTooltip(fullName, labelRect);
        } else if (hovered) {
            hovered = false;
            dirty = true;
        }
    }
    // Passed on even when the event is already handled or the row is hidden, so that the button
    // can settle its own hover state.
    eraseButton->mouseMove(event);
}

void UploadSelectBank::mouseDown(fw::MouseEvent& event)
{
    // The upload starts on the press, not on the release, and only from the label: the Erase area
    // lies outside labelRect.
    if (!event.isHandled() && isVisible() && event.isLeft() && contains(labelRect, vec2(event.getPos()))) {
        uploadManager->uploadTrackToBank(static_cast<uint32_t>(bank));
        currentBank = bank;
        pressed = true;
        dirty = true;
    }
    eraseButton->mouseDown(event);
}

void UploadSelectBank::mouseUp(fw::MouseEvent& event)
{
    // Tests neither the position nor the handled flag, so a release anywhere ends the pressed
    // look.
    if (pressed) {
        pressed = false;
        dirty = true;
    }
    eraseButton->mouseUp(event);
}

bool UploadSelectBank::newRender()
{
    // Asked before the two results are joined: inside the || it could be skipped, and the button's
    // request would linger. Reading also clears dirty, so a second call returns false for the row
    // until something changes again.
    const bool button = eraseButton->newRender();
    const bool own = dirty;
    dirty = false;
    return button || own;
}

UploadBanks::UploadBanks(Rectf& contentRect_, Rectf& viewRect_, std::shared_ptr<UploadManager> uploadManager_,
                         std::shared_ptr<DeviceList> deviceList_, std::function<void()> closeDialog_,
                         std::function<void()> reopenDialog_)
    : Content(contentRect_, viewRect_),
      uploadManager(std::move(uploadManager_)),
      deviceList(std::move(deviceList_)),
      closeDialog(std::move(closeDialog_)),
      reopenDialog(std::move(reopenDialog_))
{
    background = ColorA(0.22f, 0.22f, 0.22f, 1.0f);
    primary = deviceList->getUploadSelectedHandle();
    // Offsets run 60, 97, 134 and 171, so the last row ends at 198, above the message baseline at
    // 225.
    for (int b = 0; b < 4; ++b)
        bankRows.push_back(std::make_shared<UploadSelectBank>(contentRect, viewRect,
                                                              vec2(30.0f, 60.0f + 37.0f * static_cast<float>(b)), b,
                                                              bankColors[static_cast<size_t>(b)], uploadManager,
                                                              deviceList));

    DeviceIndicator::Format indicator;
    indicator.hAlign = 0;
    indicator.vAlign = 1;
    indicator.iconColorNone = ColorA(0.442f, 0.442f, 0.458f, 1.0f);
    indicator.iconColorConnected = ColorA(0.0f, 1.0f, 0.0f, 1.0f);
    indicator.iconColorWarning = amber;
    indicator.textColorNone = white;
    indicator.textColorConnected = ColorA(0.0f, 1.0f, 0.0f, 1.0f);
    indicator.textColorWarning = amber;
    indicator.uploadMode = true;
    deviceIndicator = std::make_shared<DeviceIndicator>(contentRect, viewRect, vec2(30.0f, 35.0f), deviceList, indicator);

    Button::Format f;
    f.setAlign(1)
        .setVerticalAlign(1)
        .setSize(vec2(110.0f, 27.0f))
        .setColor(grey(0.3f))
        .setColorHover(grey(0.44f))
        .setColorPressed(grey(0.159f))
        .setText("Format Memory")
        .setTooltip("Complete format of chip memory.\nUse when experiencing upload or\nplayback issues.");
    formatButton = std::make_shared<Button>(contentRect, viewRect, [this] { formatMemory(); }, vec2(30.0f, 90.0f), f);
    // Hidden from the start; afterwards formatShown mirrors the button's state, so update()
    // touches it only on a change.
    formatButton->hide();

    MemoryIndicator::Settings memory;
    memory.align = 2;
    memory.verticalAlign = 1;
    memory.useMarkedHandle = false;
    memory.backgroundColor = Color(0.159f, 0.159f, 0.159f);
    memory.margin = 30.0f;
    memory.fixedWidth = 100.0f;
    memory.fitToParent = true;
    memoryIndicator = std::make_shared<MemoryIndicator>(contentRect, viewRect, vec2(0.0f, 65.0f), deviceList, memory);

    for (const auto& row : bankRows)
        components.push_back(row);
    components.push_back(deviceIndicator);
    components.push_back(formatButton);
    components.push_back(memoryIndicator);
    for (const auto& c : components)
        c->resize();
    // Rows stay out of sight until update() has found a device whose banks may be shown.
    for (const auto& row : bankRows)
        row->hide();
}

UploadBanks::~UploadBanks() = default;

void UploadBanks::update()
{
    primary = deviceList->getUploadSelectedHandle();
    // Optional fallback that can supply a device the list no longer selects, so that its last
    // message can still be read.
    if (!primary && departedPrimary)
        primary = departedPrimary();
    // Built afresh on each pass. If devices are connected but none can take an upload, it stays
    // empty.
    message.clear();
    if (!primary) {
        if (deviceList->getConnectedDeviceCount() == 0)
            message = noDeviceConnectedText;
        else if (deviceList->getUploadDeviceCount() > 0)
            message = noDeviceChosenText;
        for (const auto& row : bankRows)
            row->hide();
        if (formatShown) {
            formatButton->hide();
            formatShown = false;
        }
    } else {
        const bool gone = primary->isDisconnected();
        bool canFormat = primary->isZpoiHandle() || primary->isRq2Handle();
        const auto prop = primary->getSlaveDevice();
        // For a slave device this replaces the result by handle kind instead of narrowing it: the
        // firmware date, compared as a plain integer with the bound included, and the group both
        // have to agree.
        if (prop)
            canFormat = prop->firmwareDate() >= 20180814 && prop->isInGroup();
        // A device that went cannot be formatted, whatever its kind.
        canFormat = canFormat && !gone;

        // A running activity first; once it stopped, its leftover text must not hide the
        // operation's result (a failed upload says so only in the message).
        std::string leftover;
        if (const auto zpoi = primary->getZpoiDevice(); zpoi && zpoi->isGeneration5()) {
            if (zpoi->getOperationStatus().first)
                message = zpoi->getActivityText();
            else
                leftover = zpoi->getActivityText();
        }
        if (message.empty())
            message = primary->takeLastMessage();
        if (message.empty())
            message = leftover;
        // Comes last, so a result the device left behind is read before the plain news that it is
        // gone.
        if (message.empty() && gone)
            message = primary->getName() + " was disconnected";
        if (message != lastMessage) {
            dirty = true;
            lastMessage = message;
        }
        messagePosition = vec2(30.0f, 225.0f);
        // The negative y counts up from the lower edge of the view, unlike messagePosition, which
        // counts down from the upper edge.
        memoryCaptionPosition = vec2(30.0f, -99.0f);

        // A device that went shows no banks: what it holds is no longer known.
        const bool rowsShown = !gone && (!primary->isSlaveHandle() || (prop && prop->banksLoaded));
        for (const auto& row : bankRows)
            if (row->hidden == rowsShown) {
                // The two flags are opposites, so being equal means the row is in the wrong state.
                // Only then is it switched and a redraw asked for.
                row->setHidden(!rowsShown);
                dirty = true;
            }
        if (canFormat != formatShown) {
            formatShown = canFormat;
            formatButton->setHidden(!canFormat);
            dirty = true;
        }
    }
    for (const auto& c : components)
        c->update();
    // Last, because the wrapping depends on the message, the positions and the primary device
    // settled above.
    layoutMessage();
}

vec2 UploadBanks::messageOrigin() const
{
    return viewRect.getUpperLeft() + messagePosition;
}

// Spans from one pitch above the first baseline to 4 below the last: three lines with pitch p
// reach from y - p to y + 2p + 4. No lines count as one, which keeps the height positive. The
// right margin mirrors the left one.
Rectf UploadBanks::messageRect() const
{
    const vec2 origin = messageOrigin();
    const float lines = static_cast<float>(std::max<size_t>(messageLines.size(), 1));
    return Rectf(origin.x, origin.y - messageLinePitch, viewRect.x2 - messagePosition.x,
                 origin.y + messageLinePitch * (lines - 1.0f) + 4.0f);
}

// Called on each update but wraps only when the text or the view size differs from the last
// layout.
void UploadBanks::layoutMessage()
{
    const std::string shown = getShownMessage();
    const float width = viewRect.getWidth() - 2.0f * messagePosition.x;
    const float height = viewRect.getHeight();
    if (shown == laidOutMessage && width == laidOutWidth && height == laidOutHeight)
        return;
    laidOutMessage = shown;
    laidOutWidth = width;
    laidOutHeight = height;
    dirty = true;
    messageCut = false;
    messageLines.clear();
    if (shown.empty())
        return;
    const auto measure = [](const std::string& text, float size) { return Draw::textWidth(text, size).x; };
    messageLines = utils::wrapText(shown, width, kFontSize, measure);
    // The lines end above the memory caption.
    const float room = viewRect.getHeight() + memoryCaptionPosition.y - messageLinePitch - messagePosition.y;
    // Taking a pitch of 16 and a view 400 high: 400 - 99 - 16 - 225 = 60, which is 3 whole
    // pitches, plus the first line makes 4 lines. The lower bound of 0 keeps one line even in a
    // view too low for it.
    const size_t fitting = static_cast<size_t>(std::max(0.0f, room / messageLinePitch)) + 1;
    if (messageLines.size() > fitting) {
        std::string last = messageLines[fitting - 1];
        for (size_t i = fitting; i < messageLines.size(); ++i)
            last += " " + messageLines[i];
        messageLines.resize(fitting);
        std::string fitted = utils::fitText(last, true, width, kFontSize);
        // Lines joined across a line end may fit again: the dots still say that text is missing.
        if (fitted == last)
            fitted = utils::fitText(last + "...", true, width, kFontSize);
        messageLines.back() = fitted;
        // Lets mouseMove() offer the whole message as a tooltip.
        messageCut = true;
    }
}

void UploadBanks::mouseMove(fw::MouseEvent& event)
{
    if (!event.isHandled() && active && messageCut && UiComponent::contains(messageRect(), vec2(event.getPos())))
        requestTooltip(laidOutMessage, messageRect());
    Content::mouseMove(event);
}

void UploadBanks::keyDown(fw::KeyEvent& event)
{
    if (!event.isHandled()) {
        const char c = event.getChar();
        if (c >= '1' && c <= '4') {
            // Maps the digit to the zero-based bank, '1' to 0 and '4' to 3, and then does the same
            // as a press on that row.
            const int bank = c - '1';
            uploadManager->uploadTrackToBank(static_cast<uint32_t>(bank));
            currentBank = bank;
        }
    }
    if (active)
        for (const auto& c : components)
            c->keyDown(event);
}

// A real message hides the notes. Among the notes, a remote that is too old comes before the hint
// about upload speed.
std::string UploadBanks::getShownMessage()
{
    if (!message.empty())
        return message;
    if (primary) {
        const auto prop = primary->getSlaveDevice();
        if (prop && prop->needsNewerRemote())
            return SlaveDevice::remoteTooOldText;
        if (prop && prop->kindLetter() == "F")
            return "Note: for faster uploads, use USB connection.";
    }
    return {};
}

void UploadBanks::draw()
{
    Content::draw();
    if (!active)
        return;
    const vec2 corner = viewRect.getUpperLeft();
    Draw::text("Select bank:", corner + vec2(30.0f, 40.0f), white, 0, kFontSize);
    // White marks a message from the device or the page; amber marks a standing note, which is
    // shown only while message is empty.
    const ColorA messageColor = message.empty() ? amber : white;
    for (size_t i = 0; i < messageLines.size(); ++i)
        Draw::text(messageLines[i], corner + messagePosition + vec2(0.0f, messageLinePitch * static_cast<float>(i)),
                   messageColor, 0, kFontSize);
    if (primary)
        Draw::text("Memory usage:", vec2(viewRect.x1 + memoryCaptionPosition.x, viewRect.y2 + memoryCaptionPosition.y),
                   white, 0, kFontSize);
}

void UploadBanks::formatMemory()
{
    const auto handle = deviceList->getUploadSelectedHandle();
    // Nothing selected means no question. This handle only decides which question is asked.
    if (!handle)
        return;
    std::weak_ptr<DeviceList> devices = deviceList;
    auto confirmed = [devices] {
        // The device primary at the moment of the answer is the one formatted.
        if (auto list = devices.lock())
            if (auto now = list->getUploadSelectedHandle())
                now->formatMemory();
    };
    const auto zpoi = handle->getZpoiDevice();
    if (zpoi && (zpoi->isGeneration3() || zpoi->isGeneration4()))
        ConfirmDialog::confirmFormatDevice(confirmed);
    else
        ConfirmDialog::confirmEraseAndFormat(confirmed);
}

} // namespace ks
