/*
 * Builds a small menu whose picture entry depends on the main element at build time, while its
 * actions look the main element up again when they run. The lambdas hold the raw track list
 * pointer, so it must stay alive as long as they can be called.
 */
#include "timeline/edit/ElementOptionsFactory.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "elements/ImgElement.h"
#include "model/TrackList.h"
#include "ui/Menu.h"

namespace ks {

std::shared_ptr<Menu> ElementOptionsFactory::createMenu(TrackList* trackList)
{
    const bool image = dynamic_cast<ImgElement*>(trackList->getMainElement().get()) != nullptr;
    auto menu = Menu::create();
    menu->addItem("Select same", [trackList] { selectSame(*trackList); });
    menu->addGlobalActionItem("Delete", action::DeleteElements);
    if (image) {
        menu->addSeparator();
        menu->addItem("Save image...", [trackList] { saveImage(*trackList); });
    }
    return menu;
}

void ElementOptionsFactory::selectSame(TrackList& trackList)
{
    // Main element and visible elements are read before deselecting. Without a main element the
    // method therefore still clears the selection, then stops.
    const AbstractElementRef main = trackList.getMainElement();
    const std::vector<AbstractElement*> visible = trackList.getVisibleElementPointers();
    trackList.deselectAllElements();
    if (!main)
        return;
    trackList.setMainElement(main);
    // Written directly, the main element included: it stays selected only when it matches itself.
    for (AbstractElement* element : visible)
        element->selected = element->hasSameParams(main.get());
}

void ElementOptionsFactory::saveImage(TrackList& trackList)
{
    const AbstractElementRef main = trackList.getMainElement();
    // The cast of a null main element gives null, so nothing is requested then.
    if (auto* image = dynamic_cast<ImgElement*>(main.get()))
        onSaveImageRequested.call(image->imageStore, image->imageId);
}

} // namespace ks
