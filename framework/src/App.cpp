#include "fw/App.h"

#include "fw/Dialogs.h"
#include "fw/GlState.h"
#include "fw/Log.h"

#include "WindowSystemEvents.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ks::fw {
namespace {

App* currentApp = nullptr;
// A hang-up came (the terminal that started the application closed, the session ended): the
// frame loop, or a wait in the middle of a frame, takes it as a quit.
volatile sig_atomic_t hangUpReceived = 0;
// The hang-up's handling before the application took it over.
struct sigaction hangUpBefore {};

void onHangUp(int)
{
    hangUpReceived = 1;
}

// True once for each hang-up received.
bool takeHangUp()
{
    if (!hangUpReceived)
        return false;
    hangUpReceived = 0;
    KS_LOG_I("Hang-up received: the application quits");
    return true;
}
// Where the pointer is reported once it has left the window: beyond any widget.
constexpr glm::ivec2 outsideWindow{-100000, -100000};
std::optional<std::vector<Display>> displayOverride;

MouseEvent::Button buttonFromSdl(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return MouseEvent::Left;
    case SDL_BUTTON_RIGHT: return MouseEvent::Right;
    case SDL_BUTTON_MIDDLE: return MouseEvent::Middle;
    default: return MouseEvent::None;
    }
}

MouseEvent::Button firstHeld(unsigned buttons)
{
    if (buttons & MouseEvent::Left)
        return MouseEvent::Left;
    if (buttons & MouseEvent::Right)
        return MouseEvent::Right;
    if (buttons & MouseEvent::Middle)
        return MouseEvent::Middle;
    return MouseEvent::None;
}

// First code point of a UTF-8 text; 0 when empty or malformed.
char32_t firstCodePoint(const char* text)
{
    auto b = reinterpret_cast<const unsigned char*>(text);
    if (!b[0])
        return 0;
    if (b[0] < 0x80)
        return b[0];
    int extra = (b[0] & 0xE0) == 0xC0 ? 1 : (b[0] & 0xF0) == 0xE0 ? 2 : (b[0] & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0)
        return 0;
    char32_t cp = b[0] & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((b[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b[i] & 0x3F);
    }
    return cp;
}

Display displayFromSdl(int index)
{
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(index, &r) != 0)
        return Display(index, {0, 0}, {0, 0});
    return Display(index, {r.x, r.y}, {r.w, r.h});
}

} // namespace

std::vector<Display> Display::getDisplays()
{
    if (displayOverride)
        return *displayOverride;
    std::vector<Display> out;
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i)
        out.push_back(displayFromSdl(i));
    return out;
}

void Display::overrideDisplays(std::optional<std::vector<Display>> displays)
{
    displayOverride = std::move(displays);
}

App::App()
{
    currentApp = this;
}

App::~App()
{
    if (started_)
        dialogs::setQuitCheck({});
    if (handlesHangUp_)
        sigaction(SIGHUP, &hangUpBefore, nullptr);
    if (context_) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        gl::markContextDestroyed();
    }
    if (window_)
        SDL_DestroyWindow(window_);
    if (sdlStarted_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (currentApp == this)
        currentApp = nullptr;
}

App* App::get()
{
    return currentApp;
}

double App::getElapsedSeconds() const
{
    if (clock_)
        return clock_();
    return std::chrono::duration<double>(SteadyClock::now() - launch_).count();
}

void App::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

void App::setFrameRate(float framesPerSecond)
{
    if (framesPerSecond > 0.0f)
        frameRate_ = framesPerSecond;
}

bool App::startUp(const std::string& name, std::vector<std::string> args, const SettingsFn& settingsFn)
{
    name_ = name;
    args_ = std::move(args);
    currentApp = this;

    SDL_SetHint(SDL_HINT_APP_NAME, name.c_str());
    // A desktop application should not switch the compositor off.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Closing the window is asked through closeRequested(); a quit from the system (a signal)
    // still quits at once.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        KS_LOG_E("SDL could not start: " << SDL_GetError());
        return false;
    }
    sdlStarted_ = true;
    // Where the window system stamps its presses, they are counted by those stamps
    // (MouseEvent::getClickCount); elsewhere SDL counts them, with the same time and distance.
    detail::enableWindowSystemEvents();
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, std::to_string(ClickCounter::doubleClickMs).c_str());
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, std::to_string(ClickCounter::radius).c_str());
    // These drivers have no input of their own, and their event wait is a 1 ms poll loop.
    const char* driver = SDL_GetCurrentVideoDriver();
    eventWaitBlocks_ = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;

    AppSettings settings;
    settings.setTitle(name);
    if (settingsFn)
        settingsFn(&settings);

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (settings.isHighDensityDisplayEnabled())
        flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.isBorderless())
        flags |= SDL_WINDOW_BORDERLESS;
    int display = settings.getDisplay() ? settings.getDisplay()->getIndex() : 0;
    int x = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    int y = x;
    if (settings.getWindowPos()) {
        x = settings.getWindowPos()->x;
        y = settings.getWindowPos()->y;
    }
    glm::ivec2 size = settings.getWindowSize();
    window_ = SDL_CreateWindow(settings.getTitle().c_str(), x, y, size.x, size.y, flags);
    borderless_ = settings.isBorderless();
    if (!window_) {
        KS_LOG_E("The window could not be created: " << SDL_GetError());
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        KS_LOG_E("No OpenGL 3.3 core context: " << SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    // Our own limiter paces the frames (60 or 10 per second).
    SDL_GL_SetSwapInterval(0);
    displayIndex_ = std::max(0, SDL_GetWindowDisplayIndex(window_));

    started_ = true;
    mainThread_ = std::this_thread::get_id();
    // A hang-up quits as SIGTERM does (SDL's handler), through the cleanup; one ignored from the
    // start (nohup) stays ignored.
    struct sigaction current {};
    if (!handlesHangUp_ && sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
        struct sigaction handler {};
        handler.sa_handler = onHangUp;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        hangUpReceived = 0;
        handlesHangUp_ = sigaction(SIGHUP, &handler, &hangUpBefore) == 0;
    }
    // An open file chooser waits in the middle of a frame: a quit closes it, and so does the
    // window's close, which is then asked at the next frame as always.
    dialogs::setQuitCheck([this] { return pollQuitRequest() || pollCloseRequest(); });
    setup();
    sampleStart_ = nextFrame_ = SteadyClock::now();
    return true;
}

bool App::pollQuitRequest()
{
    if (quitRequested_)
        return true;
    if (!started_ || std::this_thread::get_id() != mainThread_)
        return false;
    if (takeHangUp())
        quitRequested_ = true;
    if (SDL_QuitRequested()) {
        // Taken here, as the next frame's events would take it.
        SDL_FlushEvent(SDL_QUIT);
        quitRequested_ = true;
    }
    return quitRequested_;
}

bool App::pollCloseRequest()
{
    if (!started_ || !window_ || std::this_thread::get_id() != mainThread_)
        return false;
    SDL_PumpEvents();
    // Counted first: however many window events wait, the close may be behind them.
    const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    if (count <= 0)
        return false;
    std::vector<SDL_Event> events(static_cast<size_t>(count));
    const int got = SDL_PeepEvents(events.data(), count, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    const Uint32 id = SDL_GetWindowID(window_);
    return std::any_of(events.begin(), events.begin() + std::max(got, 0), [id](const SDL_Event& e) {
        return e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == id;
    });
}

void App::processEvents()
{
    if (takeHangUp())
        quitRequested_ = true;
    SDL_Event e;
    while (!quitRequested_ && SDL_PollEvent(&e))
        handleEvent(e);
}

bool App::stepFrame()
{
    if (!started_)
        return false;
    frameStart_ = SteadyClock::now();
    processEvents();
    if (quitRequested_)
        return false;
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    update();
    ++frames_;
    // Asked every frame, even when a draw is forced anyway.
    const bool wanted = needsDraw();
    if (!wanted && !drawRequested_)
        return !quitRequested_;
    drawRequested_ = false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glViewport(0, 0, w, h);
    draw();
    SDL_GL_SwapWindow(window_);
    ++drawnFrames_;
    updateFpsSample();
    return !quitRequested_;
}

void App::updateFpsSample()
{
    ++sampleFrames_;
    auto now = SteadyClock::now();
    double span = std::chrono::duration<double>(now - sampleStart_).count();
    if (span >= fpsSampleInterval_ && span > 0.0) {
        averageFps_ = static_cast<float>(sampleFrames_ / span);
        sampleFrames_ = 0;
        sampleStart_ = now;
    }
}

void App::waitForNextFrame()
{
    auto period = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / frameRate_));
    nextFrame_ += period;
    auto now = SteadyClock::now();
    if (nextFrame_ < now) {
        nextFrame_ = now; // behind: start again from here rather than racing to catch up
        return;
    }
    if (!eventWaitBlocks_) {
        std::this_thread::sleep_until(nextFrame_);
        return;
    }
    // An event (input, a window shown or uncovered) starts the next frame early, so the first
    // input after an idle spell is not held back by the slow rate.
    const auto soonest = frameStart_ + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    while (now < nextFrame_) {
        const double left = std::chrono::duration<double, std::milli>(nextFrame_ - now).count();
        if (SDL_WaitEventTimeout(nullptr, std::max(1, static_cast<int>(std::ceil(left)))) == 1) {
            if (now < soonest)
                std::this_thread::sleep_until(soonest);
            nextFrame_ = std::max(soonest, SteadyClock::now());
            return;
        }
        now = SteadyClock::now();
    }
}

void App::shutDown()
{
    if (!started_ || cleanedUp_)
        return;
    cleanedUp_ = true;
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    cleanup();
}

int App::run(const std::string& name, std::vector<std::string> args, const SettingsFn& settings)
{
    if (!startUp(name, std::move(args), settings))
        return 1;
    while (stepFrame())
        waitForNextFrame();
    shutDown();
    return 0;
}

unsigned App::mouseModifiers() const
{
    return modifiersFromSdl(static_cast<uint16_t>(SDL_GetModState())) | buttonsDown_;
}

void App::handleEvent(const SDL_Event& e)
{
    // The window system's report of a press comes just before SDL's own event for it.
    if (e.type == SDL_SYSWMEVENT) {
        stampedPress_ = detail::stampedPressOf(e);
        return;
    }
    const std::optional<StampedPress> stamped = std::exchange(stampedPress_, std::nullopt);
    switch (e.type) {
    case SDL_QUIT:
        quitRequested_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (!window_ || e.window.windowID != SDL_GetWindowID(window_))
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            drawRequested_ = true;
            resize();
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            // The screen may have lost what was drawn.
            drawRequested_ = true;
            break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
            int index = SDL_GetWindowDisplayIndex(window_);
            if (index >= 0 && index != displayIndex_) {
                displayIndex_ = index;
                displayChanged_.emit();
            }
            break;
        }
        case SDL_WINDOWEVENT_CLOSE:
            if (closeRequested())
                quitRequested_ = true;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            // No motion comes from outside the window: a move far off lets whatever is lit or
            // hovered let go. A held button keeps the pointer and its drag.
            if (!buttonsDown_) {
                MouseEvent event(outsideWindow, MouseEvent::None, mouseModifiers());
                mouseMoved_.emit(event);
                mouseMove(event);
            }
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const auto& ks = e.key.keysym;
        int code = keyCodeFromSdl(ks.sym);
        unsigned modifiers = modifiersFromSdl(ks.mod);
        char32_t ch = 0;
        SDL_Event next;
        // The text of a key press arrives as the event right after it.
        if (e.type == SDL_KEYDOWN && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1
            && next.type == SDL_TEXTINPUT) {
            SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
            ch = firstCodePoint(next.text.text);
        }
        if (!ch)
            ch = fallbackCharacter(code, modifiers, ks.mod & KMOD_CAPS);
        KeyEvent event(code, ch, modifiers, static_cast<uint32_t>(ks.scancode));
        if (e.type == SDL_KEYDOWN)
            keyDown(event);
        else
            keyUp(event);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        auto button = buttonFromSdl(e.button.button);
        if (button == MouseEvent::None)
            break;
        // Modifiers after the button's own change, as the handlers expect them.
        if (e.type == SDL_MOUSEBUTTONDOWN)
            buttonsDown_ |= button;
        else
            buttonsDown_ &= ~static_cast<unsigned>(button);
        MouseEvent event({e.button.x, e.button.y}, button, mouseModifiers());
        // SDL counts by when a frame took the press, which a slow frame makes late.
        if (e.type == SDL_MOUSEBUTTONDOWN && stamped && stamped->button == e.button.button)
            event.setClicks(clickCounter_.press(*stamped), stamped->timeMs);
        else
            event.setClicks(std::max<int>(1, e.button.clicks), e.button.timestamp);
        if (e.type == SDL_MOUSEBUTTONDOWN)
            mouseDown(event);
        else
            mouseUp(event);
        break;
    }
    case SDL_MOUSEMOTION:
        if (buttonsDown_) {
            MouseEvent event({e.motion.x, e.motion.y}, firstHeld(buttonsDown_), mouseModifiers());
            mouseDragged_.emit(event);
            mouseDrag(event);
        } else {
            MouseEvent event({e.motion.x, e.motion.y}, MouseEvent::None, mouseModifiers());
            mouseMoved_.emit(event);
            mouseMove(event);
        }
        break;
    case SDL_MOUSEWHEEL: {
        float steps = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        mouseWheel(MouseEvent({e.wheel.mouseX, e.wheel.mouseY}, MouseEvent::None, mouseModifiers(), steps));
        break;
    }
    case SDL_DROPBEGIN:
        dropping_ = true;
        dropped_.clear();
        break;
    case SDL_DROPFILE:
        if (e.drop.file) {
            dropped_.emplace_back(e.drop.file);
            SDL_free(e.drop.file);
        }
        if (dropping_)
            break;
        [[fallthrough]]; // a drop without a begin event carries one file
    case SDL_DROPCOMPLETE:
        dropping_ = false;
        if (!dropped_.empty()) {
            FileDropEvent event(getMousePos(), std::move(dropped_));
            dropped_.clear();
            fileDrop(event);
        }
        break;
    case SDL_DROPTEXT:
        SDL_free(e.drop.file);
        break;
    default:
        break;
    }
}

glm::ivec2 App::getWindowSize() const
{
    glm::ivec2 s{0, 0};
    if (window_)
        SDL_GetWindowSize(window_, &s.x, &s.y);
    return s;
}

void App::setWindowSize(glm::ivec2 size)
{
    if (window_)
        SDL_SetWindowSize(window_, size.x, size.y);
}

glm::ivec2 App::getWindowPos() const
{
    glm::ivec2 p{0, 0};
    if (window_)
        SDL_GetWindowPosition(window_, &p.x, &p.y);
    return p;
}

void App::setWindowPos(glm::ivec2 pos)
{
    if (window_)
        SDL_SetWindowPosition(window_, pos.x, pos.y);
}

bool App::isBorderless() const
{
    return borderless_;
}

void App::setBorderless(bool borderless)
{
    // Kept here too: not every video driver reports the border state back.
    borderless_ = borderless;
    if (window_)
        SDL_SetWindowBordered(window_, borderless ? SDL_FALSE : SDL_TRUE);
}

std::string App::getTitle() const
{
    return window_ ? std::string(SDL_GetWindowTitle(window_)) : std::string();
}

void App::setTitle(const std::string& title)
{
    if (window_)
        SDL_SetWindowTitle(window_, title.c_str());
}

float App::getContentScale() const
{
    if (!window_)
        return 1.0f;
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    return w > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
}

Display App::getDisplay() const
{
    if (displayOverride && !displayOverride->empty()) {
        int i = displayIndex_ < static_cast<int>(displayOverride->size()) ? displayIndex_ : 0;
        return (*displayOverride)[i];
    }
    return displayFromSdl(displayIndex_);
}

void App::showCursor()
{
    SDL_ShowCursor(SDL_ENABLE);
}

void App::hideCursor()
{
    SDL_ShowCursor(SDL_DISABLE);
}

glm::ivec2 App::getMousePos() const
{
    glm::ivec2 p{0, 0};
    SDL_GetMouseState(&p.x, &p.y);
    return p;
}

} // namespace ks::fw
