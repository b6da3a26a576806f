#pragma once
// The application base: one SDL window with an OpenGL 3.3 core context, the frame loop with a
// frame-rate limit, the elapsed-time clock and the input callbacks. An application derives
// from App, overrides the callbacks it needs and is started with runApp<MyApp>(...).
#include "fw/ClickCounter.h"
#include "fw/Events.h"
#include "fw/Signal.h"

#include <glm/vec2.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace ks::fw {

// One attached display, positions and sizes in points.
class Display {
public:
    Display() = default;
    Display(int index, glm::ivec2 origin, glm::ivec2 size, float contentScale = 1.0f)
        : index_(index), origin_(origin), size_(size), contentScale_(contentScale)
    {
    }

    // The displays in system order; never empty on a running system.
    static std::vector<Display> getDisplays();
    // Test seam: replaces the system's displays until reset with std::nullopt.
    static void overrideDisplays(std::optional<std::vector<Display>> displays);

    int getIndex() const { return index_; }
    glm::ivec2 getOrigin() const { return origin_; }
    glm::ivec2 getSize() const { return size_; }
    int getWidth() const { return size_.x; }
    int getHeight() const { return size_.y; }
    float getContentScale() const { return contentScale_; }

private:
    int index_ = 0;
    glm::ivec2 origin_{0, 0};
    glm::ivec2 size_{0, 0};
    float contentScale_ = 1.0f;
};

// What the settings function may choose before the window exists.
class AppSettings {
public:
    void setHighDensityDisplayEnabled(bool enable = true) { highDensity_ = enable; }
    void setDisplay(const Display& display) { display_ = display; }
    void setBorderless(bool borderless = true) { borderless_ = borderless; }
    void setWindowSize(glm::ivec2 size) { size_ = size; }
    void setWindowPos(glm::ivec2 pos) { pos_ = pos; }
    void setTitle(const std::string& title) { title_ = title; }

    bool isHighDensityDisplayEnabled() const { return highDensity_; }
    const std::optional<Display>& getDisplay() const { return display_; }
    bool isBorderless() const { return borderless_; }
    glm::ivec2 getWindowSize() const { return size_; }
    const std::optional<glm::ivec2>& getWindowPos() const { return pos_; }
    const std::string& getTitle() const { return title_; }

private:
    bool highDensity_ = false;
    std::optional<Display> display_;
    bool borderless_ = false;
    glm::ivec2 size_{640, 480};
    std::optional<glm::ivec2> pos_;
    std::string title_;
};

class App {
public:
    using SettingsFn = std::function<void(AppSettings*)>;
    using Clock = std::function<double()>;

    App();
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Callbacks, in the order the frame loop may call them.
    virtual void setup() {}
    virtual void update() {}
    // Asked after update(): whether this frame would show anything new. False skips draw() and
    // the buffer swap, so the last drawn frame stays on the screen.
    virtual bool needsDraw() { return true; }
    virtual void draw() {}
    virtual void mouseDown(MouseEvent event) {}
    virtual void mouseUp(MouseEvent event) {}
    virtual void mouseWheel(MouseEvent event) {}
    virtual void mouseMove(MouseEvent event) {}
    virtual void mouseDrag(MouseEvent event) {}
    virtual void keyDown(KeyEvent event) {}
    virtual void keyUp(KeyEvent event) {}
    virtual void resize() {}
    virtual void fileDrop(FileDropEvent event) {}
    virtual void cleanup() {}
    // The window's close button: true quits now; false keeps running (the application may ask
    // first and call quit() itself). A quit from the system does not ask.
    virtual bool closeRequested() { return true; }

    // The running application (null when none).
    static App* get();

    // Seconds since the application object was made.
    double getElapsedSeconds() const;
    // Test seam: the clock behind getElapsedSeconds (empty restores the real one).
    void setClock(Clock clock);

    void setFrameRate(float framesPerSecond);
    float getFrameRate() const { return frameRate_; }
    // Frames per second averaged over the sampling interval.
    float getAverageFps() const { return averageFps_; }
    void setFpsSampleInterval(double seconds) { fpsSampleInterval_ = seconds; }
    uint64_t getElapsedFrames() const { return frames_; }
    // Frames that were drawn and swapped (the others only updated).
    uint64_t getDrawnFrames() const { return drawnFrames_; }
    bool isMouseButtonDown() const { return buttonsDown_ != 0; }

    const std::vector<std::string>& getCommandLineArgs() const { return args_; }
    const std::string& getName() const { return name_; }
    void quit() { quitRequested_ = true; }
    bool isQuitRequested() const { return quitRequested_; }
    // Also looks for a quit from the system (SIGTERM, SIGINT, a hang-up, the session ending)
    // among the events not delivered yet: what a wait in the middle of a frame (an open file
    // chooser) asks. Other pending events stay queued for the next frame. On another thread than
    // the one that started the application, only what is already known.
    bool pollQuitRequest();
    // Whether the window's close (its close button, Alt+F4) waits among the events not delivered
    // yet: a wait in the middle of a frame ends for it. The close stays queued, and the next frame
    // asks closeRequested() as always. False on another thread.
    bool pollCloseRequest();

    // Window; positions and sizes in points.
    glm::ivec2 getWindowSize() const;
    int getWindowWidth() const { return getWindowSize().x; }
    int getWindowHeight() const { return getWindowSize().y; }
    void setWindowSize(glm::ivec2 size);
    glm::ivec2 getWindowPos() const;
    void setWindowPos(glm::ivec2 pos);
    bool isBorderless() const;
    void setBorderless(bool borderless);
    std::string getTitle() const;
    void setTitle(const std::string& title);
    // Drawable pixels per point.
    float getContentScale() const;
    // The display that holds the window.
    Display getDisplay() const;
    // Emitted when the window moves to another display.
    Signal<>& getSignalDisplayChanged() { return displayChanged_; }
    // Emitted for every mouse move and drag, before the mouseMove/mouseDrag callbacks.
    Signal<MouseEvent&>& getSignalMouseMove() { return mouseMoved_; }
    Signal<MouseEvent&>& getSignalMouseDrag() { return mouseDragged_; }
    void showCursor();
    void hideCursor();
    // The mouse position in window points.
    glm::ivec2 getMousePos() const;

    // Running. runApp() does all of this; tests call the steps themselves.
    // Opens the window and the context and runs setup(); false (and a log entry) on failure.
    bool startUp(const std::string& name, std::vector<std::string> args, const SettingsFn& settings);
    // One frame: pending events, update(), draw(), buffer swap. False once quit was asked for.
    bool stepFrame();
    // Delivers pending window and input events without running a frame.
    void processEvents();
    // Sleeps until the next frame is due at the current frame rate. Where the video driver can
    // wait for events, an event ends the wait early, yet never sooner than one 60th of a second
    // after the previous frame began.
    void waitForNextFrame();
    // Runs cleanup() once; the window and the context live until the object is destroyed.
    void shutDown();
    // startUp, frames until quit, shutDown. Returns the process exit code.
    int run(const std::string& name, std::vector<std::string> args, const SettingsFn& settings);

private:
    void handleEvent(const SDL_Event& e);
    void updateFpsSample();
    unsigned mouseModifiers() const;

    using SteadyClock = std::chrono::steady_clock;
    SteadyClock::time_point launch_ = SteadyClock::now();
    Clock clock_;
    float frameRate_ = 60.0f;
    float averageFps_ = 0.0f;
    double fpsSampleInterval_ = 1.0;
    SteadyClock::time_point sampleStart_ = launch_;
    SteadyClock::time_point nextFrame_ = launch_;
    SteadyClock::time_point frameStart_ = launch_;
    uint64_t sampleFrames_ = 0;
    uint64_t frames_ = 0;
    uint64_t drawnFrames_ = 0;
    // The window was shown, uncovered or resized since the last draw.
    bool drawRequested_ = true;
    // False for the drivers whose event wait polls every millisecond (offscreen, dummy).
    bool eventWaitBlocks_ = false;

    std::string name_;
    std::vector<std::string> args_;
    std::atomic<bool> quitRequested_{false};
    std::thread::id mainThread_;
    bool started_ = false;
    bool cleanedUp_ = false;
    // This object took over SIGHUP; its destructor gives it back.
    bool handlesHangUp_ = false;
    bool sdlStarted_ = false;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool borderless_ = false;
    int displayIndex_ = 0;
    unsigned buttonsDown_ = 0;
    // Presses counted by the window system's time stamps, where it gives them (X11).
    ClickCounter clickCounter_;
    // The window system's report of the press SDL reports next.
    std::optional<StampedPress> stampedPress_;
    bool dropping_ = false;
    std::vector<std::filesystem::path> dropped_;
    Signal<> displayChanged_;
    Signal<MouseEvent&> mouseMoved_;
    Signal<MouseEvent&> mouseDragged_;
};

// Makes the application object, runs it until it quits and destroys it.
template <typename T>
int runApp(const std::string& name, int argc, char** argv, const App::SettingsFn& settings)
{
    std::vector<std::string> args(argv, argv + argc);
    T app;
    return app.run(name, std::move(args), settings);
}

} // namespace ks::fw
