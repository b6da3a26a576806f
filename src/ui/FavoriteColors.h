#pragma once
// The user's favourite colours: one process-wide store of two lists of 20 slots, the main RGB
// list and the list used for props whose channels drive white, amber and UV LEDs. The colour
// editors' favourites strip and the live control's buttons read and write the slots directly;
// the settings and every project save and load both lists, and the right-click menu imports and
// exports one list as a ".ksc" file.
//
// Two colours are the same favourite when their channels agree at 8 bits (truncated); only used
// main-list slots take part in that test, whichever list is being written. No lock of its own:
// the main thread uses it, and the project reader and writer call load and save only while they
// hold the project guard the frame loop also takes.
#include "fw/Color.h"
#include "fw/Events.h"
#include "fw/JsonTree.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

struct FavoriteColor {
    Color color{0.0f, 0.0f, 0.0f};
    // An empty slot's colour is ignored.
    bool used = false;

    // Stores the colour and marks the slot used, unless the main list already holds it.
    void setColor(const Color& c);
};

class FavoriteColors {
public:
    static constexpr size_t slotCount = 20;
    using List = std::array<FavoriteColor, slotCount>;

    // The one instance, made on first use and kept until the process ends.
    static std::shared_ptr<FavoriteColors> get();

    FavoriteColors();

    List& getColors() { return colors; }
    List& getWauColors() { return wauColors; }
    const std::vector<Color>& getDefaultColors() const { return defaultColors; }
    const std::vector<Color>& getDefaultWauColors() const { return defaultWauColors; }

    // A used main-list slot holds the colour (8-bit identity).
    bool contains(const Color& color) const;

    // The slot the menu's "Update" and "Erase" act on.
    void setSelected(FavoriteColor* slot) { selected = slot; }
    void clearSelected() { selected = nullptr; }
    FavoriteColor* getSelected() const { return selected; }
    void updateSelected(const Color& color);
    // Black and unused.
    void eraseSelected();
    // Slot i takes default i and is used; slots beyond the defaults become empty.
    void reset(bool wau);

    // Appends "favoriteColors" and "favoriteWauColors" to `parent`, each only when it has an
    // entry (a used slot that differs from its default).
    void save(fw::JsonTree& parent) const;
    // Both lists from `parent` (the settings root or a project's "solution"); a missing key
    // leaves that list at its defaults.
    void load(const fw::JsonTree& parent);
    void loadJson(const fw::JsonTree& parent, const std::string& key, List& list, const std::vector<Color>& defaults);
    fw::JsonTree saveJson(const std::string& key, const List& list, const std::vector<Color>& defaults) const;

    // "Update", "Erase", "Load...", "Save...", "Reset" at the mouse; `wau` chooses the list the
    // last three act on. Marks the event handled.
    void showRightClickMenu(fw::MouseEvent& event, std::function<void()> onUpdate, std::function<void()> onErase,
                            bool wau);
    // "Load...": asks for a ".ksc" file and reads the list from it. A file that cannot be read
    // or is no JSON object leaves the list as it is and is reported in the status line.
    void importList(bool wau);
    // "Save...": asks for a file name, forces the extension "ksc" and writes the list there.
    void exportList(bool wau);
    // The file steps of the two commands; false when nothing was changed or written.
    bool importFile(const std::filesystem::path& file, bool wau);
    bool exportFile(std::filesystem::path file, bool wau);

    static inline const std::string key{"favoriteColors"};
    static inline const std::string wauKey{"favoriteWauColors"};

private:
    List colors;
    List wauColors;
    FavoriteColor* selected = nullptr;
    std::vector<Color> defaultColors;
    std::vector<Color> defaultWauColors;
};

} // namespace ks
