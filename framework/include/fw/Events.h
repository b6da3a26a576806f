#pragma once
// Mouse, key and file-drop events as the application sees them. Key codes are the classic
// values (Backspace 8, arrows 273-276, F1 282...); modifier masks Shift 8, Alt 16, Ctrl 32, Cmd 64.
// On Linux the Ctrl key reports the Cmd mask, so shortcuts written for Cmd work with Ctrl.
#include <glm/vec2.hpp>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace ks::fw {

namespace mods {
inline constexpr unsigned LeftDown = 0x0001;
inline constexpr unsigned RightDown = 0x0002;
inline constexpr unsigned MiddleDown = 0x0004;
inline constexpr unsigned Shift = 0x0008;
inline constexpr unsigned Alt = 0x0010;
inline constexpr unsigned Ctrl = 0x0020;
inline constexpr unsigned Cmd = 0x0040;
// The keyboard modifiers only (without the mouse button states).
inline constexpr unsigned KeyMask = Shift | Alt | Ctrl | Cmd;
} // namespace mods

class MouseEvent {
public:
    enum Button : unsigned { None = 0, Left = mods::LeftDown, Right = mods::RightDown, Middle = mods::MiddleDown };

    MouseEvent() = default;
    MouseEvent(glm::ivec2 pos, Button initiator, unsigned modifiers, float wheelIncrement = 0.0f)
        : pos_(pos), initiator_(initiator), modifiers_(modifiers), wheel_(wheelIncrement)
    {
    }
    virtual ~MouseEvent() = default;

    glm::ivec2 getPos() const { return pos_; }
    int getX() const { return pos_.x; }
    int getY() const { return pos_.y; }
    // The button that caused a press or release.
    Button getInitiator() const { return initiator_; }
    bool isLeft() const { return initiator_ == Left; }
    bool isRight() const { return initiator_ == Right; }
    bool isMiddle() const { return initiator_ == Middle; }
    // Buttons held while the event happened.
    bool isLeftDown() const { return modifiers_ & mods::LeftDown; }
    bool isRightDown() const { return modifiers_ & mods::RightDown; }
    bool isMiddleDown() const { return modifiers_ & mods::MiddleDown; }
    bool isShiftDown() const { return modifiers_ & mods::Shift; }
    bool isAltDown() const { return modifiers_ & mods::Alt; }
    bool isControlDown() const { return modifiers_ & mods::Ctrl; }
    bool isMetaDown() const { return modifiers_ & mods::Cmd; }
    unsigned getModifiers() const { return modifiers_; }
    // Wheel steps, positive away from the user.
    float getWheelIncrement() const { return wheel_; }
    // Presses of the same button in a row, counted by when they happened (ClickCounter): 2 on the
    // second press of a double click. 1 for anything else.
    int getClickCount() const { return clicks_; }
    // When the desktop took the event, in milliseconds of its own clock; 0 when not known.
    uint32_t getTimeMs() const { return timeMs_; }
    void setClicks(int clicks, uint32_t timeMs)
    {
        clicks_ = clicks;
        timeMs_ = timeMs;
    }

    bool isHandled() const { return handled_; }
    void setHandled(bool handled = true) { handled_ = handled; }

private:
    glm::ivec2 pos_{0, 0};
    Button initiator_ = None;
    unsigned modifiers_ = 0;
    float wheel_ = 0.0f;
    int clicks_ = 1;
    uint32_t timeMs_ = 0;
    bool handled_ = false;
};

namespace key {
inline constexpr int Unknown = 0;
inline constexpr int Backspace = 8;
inline constexpr int Tab = 9;
inline constexpr int Clear = 12;
inline constexpr int Return = 13;
inline constexpr int Pause = 19;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Delete = 127;
inline constexpr int Kp0 = 256; // Kp0..Kp9 are 256..265
inline constexpr int KpPeriod = 266;
inline constexpr int KpDivide = 267;
inline constexpr int KpMultiply = 268;
inline constexpr int KpMinus = 269;
inline constexpr int KpPlus = 270;
inline constexpr int KpEnter = 271;
inline constexpr int KpEquals = 272;
inline constexpr int Up = 273;
inline constexpr int Down = 274;
inline constexpr int Right = 275;
inline constexpr int Left = 276;
inline constexpr int Insert = 277;
inline constexpr int Home = 278;
inline constexpr int End = 279;
inline constexpr int PageUp = 280;
inline constexpr int PageDown = 281;
inline constexpr int F1 = 282; // F1..F15 are 282..296
inline constexpr int NumLock = 300;
inline constexpr int CapsLock = 301;
inline constexpr int ScrollLock = 302;
inline constexpr int RShift = 303;
inline constexpr int LShift = 304;
inline constexpr int RCtrl = 305;
inline constexpr int LCtrl = 306;
inline constexpr int RAlt = 307;
inline constexpr int LAlt = 308;
inline constexpr int RMeta = 309;
inline constexpr int LMeta = 310;
inline constexpr int LSuper = 311;
inline constexpr int RSuper = 312;
inline constexpr int Menu = 319;
} // namespace key

class KeyEvent {
public:
    KeyEvent() = default;
    KeyEvent(int code, char32_t character, unsigned modifiers, uint32_t nativeCode)
        : code_(code), char_(character), modifiers_(modifiers), native_(nativeCode)
    {
    }
    virtual ~KeyEvent() = default;

    int getCode() const { return code_; }
    // The character the key stands for, also while modifiers are held (0 for keys without one).
    char32_t getCharUtf32() const { return char_; }
    // The character when it is ASCII, else 0.
    char getChar() const { return char_ < 128 ? static_cast<char>(char_) : 0; }
    uint32_t getNativeKeyCode() const { return native_; }
    unsigned getModifiers() const { return modifiers_ & mods::KeyMask; }
    bool isShiftDown() const { return modifiers_ & mods::Shift; }
    bool isAltDown() const { return modifiers_ & mods::Alt; }
    bool isControlDown() const { return modifiers_ & mods::Ctrl; }
    bool isMetaDown() const { return modifiers_ & mods::Cmd; }

    bool isHandled() const { return handled_; }
    void setHandled(bool handled = true) { handled_ = handled; }

private:
    int code_ = key::Unknown;
    char32_t char_ = 0;
    unsigned modifiers_ = 0;
    uint32_t native_ = 0;
    bool handled_ = false;
};

class FileDropEvent {
public:
    FileDropEvent(glm::ivec2 pos, std::vector<std::filesystem::path> files)
        : pos_(pos), files_(std::move(files))
    {
    }
    glm::ivec2 getPos() const { return pos_; }
    const std::vector<std::filesystem::path>& getFiles() const { return files_; }
    size_t getNumFiles() const { return files_.size(); }

private:
    glm::ivec2 pos_;
    std::vector<std::filesystem::path> files_;
};

// SDL key symbol (SDL_Keycode) to our key code.
int keyCodeFromSdl(int32_t sdlKey);
// SDL modifier state (SDL_Keymod) to our masks: Ctrl gives Cmd, the Super key gives Ctrl.
unsigned modifiersFromSdl(uint16_t sdlMod);
// The character of a key when no text event came with it (Ctrl held, keys without text),
// on a US layout: letters follow Shift and Caps Lock, digits and signs follow Shift.
char32_t fallbackCharacter(int code, unsigned modifiers, bool capsLock);

} // namespace ks::fw
