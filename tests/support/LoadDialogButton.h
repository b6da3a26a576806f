#pragma once
// A button of the loading window, found by its label as a user finds it.
#include "project/ProjectTree.h"
#include "ui/Button.h"
#include "ui/LoadDialog.h"

#include <memory>
#include <string>

namespace ks::test {

// The loading window's button labelled `label`; null when the window is not up or has none.
inline std::shared_ptr<Button> loadDialogButton(const ProjectTree& tree, const std::string& label)
{
    const auto dialog = tree.getLoadDialog();
    if (!dialog)
        return nullptr;
    std::shared_ptr<Button> found;
    for (const auto& c : dialog->windows.at(0)->contents.get(0)->components)
        if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == label)
            found = b;
    return found;
}

} // namespace ks::test
