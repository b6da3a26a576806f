/*
 * Lays out the strip above an image page and passes updates, drawing and events on to its
 * controls. The constructor makes the back button and the search field, and createPatternControls
 * adds two lists for pages that sort and filter patterns. All of them sit in components, whose
 * order is the order of drawing and of event delivery. Changes to the header itself set redraw,
 * which newRender reports once together with the controls' own changes.
 */
#include "library/ImageLibraryHeader.h"

#include "core/Constants.h"
#include "draw/Draw.h"
#include "ui/Combobox.h"
#include "ui/ImgButton.h"
#include "ui/TextArray.h"

#include "fw/Assets.h"
#include "fw/Log.h"

namespace ks {

namespace {

const vec2 backOffset(20.0f, 10.0f);
const vec2 fieldOffsetPlain(23.0f, 10.0f);
// Leaves room for the back button, which starts at 20 and is 25 wide: it ends at 45, and the field
// begins 8 further on.
const vec2 fieldOffsetWithBack(53.0f, 10.0f);
// Wide enough for "Downloads" beside the list's arrow in the interface font.
constexpr float sortListWidth = 100.0f;

// A picture that cannot be loaded is logged and comes back as null, so the exception does not stop
// the header from being built.
fw::DataSourceRef picture(const std::string& name)
{
    try {
        return fw::loadAsset(name);
    } catch (const std::exception& e) {
        KS_LOG_E("library header picture " << name << " not loaded: " << e.what());
        return nullptr;
    }
}

ToolbarMenu::Format listFormat(float minWidth)
{
    ToolbarMenu::Format f;
    f.setColorBackground(colBackground).setColorHighlight(colPanel).setIndent(4.0f);
    f.vAlign = 2;
    f.minWidth = minWidth;
    return f;
}

} // namespace

ImageLibraryHeader::ImageLibraryHeader(Rectf& bounds, Rectf& visibleRect, const vec2& offset_,
                                       const std::function<void()>& onBack,
                                       const std::function<void(const std::string&)>& onSearch)
    : UiComponent(bounds, visibleRect, offset_)
{
    Button::Format back;
    back.setSize(vec2(25.0f, 25.0f))
        .setImagePadding(vec2(3.0f, 3.0f))
        .setColor(ColorA(colBackground, 1.0f))
        .setColorHover(ColorA(colPanel, 1.0f))
        .setColorPressed(ColorA(colAccent, 1.0f))
        .setColorText(ColorA(colWhite, 1.0f))
        .setTooltip("Back");
    // onBack is captured by value because the parameter is only a reference. searchField does not
    // exist yet at this point; the callback reads the member when the button is used.
    backButton = std::make_shared<ImgButton>(
        visibleRect, visibleRect,
        [this, onBack] {
            if (onBack)
                onBack();
            if (searchField && searchField->focused)
                searchField->unfocus();
        },
        backOffset, picture("iconBack.png"), back);
    // The button takes no part until setBackVisible enables it.
    backButton->setEnabled(false);

    TextArray::Format field;
    field.setSize(vec2(170.0f, 25.0f)).setMaxLength(30).setIcon(picture("iconSearch.png"));
    searchField = std::make_shared<TextArray>(visibleRect, visibleRect, fieldOffsetPlain, field);
    searchField->callbackTextChanged = onSearch;
    // Escape, or the clear button, empties the field rather than going back to older text.
    searchField->callbackRevert = [this] { searchField->label.setText(""); };

    components = {backButton, searchField};
}

ImageLibraryHeader::~ImageLibraryHeader() = default;

// A disabled header holds back updates and events from its controls, but draw still shows it.
void ImageLibraryHeader::update()
{
    if (!enabled)
        return;
    for (const auto& c : components)
        c->update();
}

void ImageLibraryHeader::draw()
{
    Draw::rect(rect, ColorA(colBackground, 1.0f));
    for (const auto& c : components)
        c->draw();
}

void ImageLibraryHeader::resize()
{
    // The strip spans the full width of clipRect at its upper left corner; localRect has the same
    // size with its corner at zero. The controls are resized after the header's own rectangles are
    // set.
    rect = Rectf(0.0f, 0.0f, clipRect.getWidth(), height) + clipRect.getUpperLeft();
    localRect = Rectf(0.0f, 0.0f, clipRect.getWidth(), height);
    position = clipRect.getUpperLeft();
    for (const auto& c : components)
        c->resize();
    redraw = true;
}

// Defines one handler for each event kind. The event goes to every control in turn, with no stop
// once one of them has handled it.
#define KS_HEADER_PASS(op, Event)                  \
    void ImageLibraryHeader::op(Event& event)      \
    {                                              \
        if (!enabled)                              \
            return;                                \
        for (const auto& c : components)           \
            c->op(event);                          \
    }

KS_HEADER_PASS(mouseMove, fw::MouseEvent)
KS_HEADER_PASS(mouseDrag, fw::MouseEvent)
KS_HEADER_PASS(mouseDown, fw::MouseEvent)
KS_HEADER_PASS(mouseUp, fw::MouseEvent)
KS_HEADER_PASS(mouseDoubleClick, fw::MouseEvent)
KS_HEADER_PASS(keyDown, fw::KeyEvent)
KS_HEADER_PASS(keyUp, fw::KeyEvent)

#undef KS_HEADER_PASS

bool ImageLibraryHeader::newRender()
{
    bool changed = redraw;
    redraw = false;
    // The call stands left of || so that every control is asked. The other way round, the first
    // change would skip the remaining calls, and those controls would report their changes a frame
    // late.
    for (const auto& c : components)
        changed = c->newRender() || changed;
    return changed;
}

void ImageLibraryHeader::setBackVisible(bool visible)
{
    backButton->setHidden(!visible);
    backButton->setEnabled(visible);
    searchField->setOffset(visible ? fieldOffsetWithBack : fieldOffsetPlain);
    redraw = true;
}

// Empties whatever was typed, so the new placeholder is not left behind old search text.
void ImageLibraryHeader::setLocation(const std::string& text)
{
    searchField->format.placeholder = text;
    searchField->setText("");
    redraw = true;
}

// Both pointers must be valid: they are read here to set up the lists and are also kept in
// members. Call it once, since a second call would add two more lists to components beside the
// first two.
void ImageLibraryHeader::createPatternControls(PatternSort* sort, PatternType* type)
{
    sortValue = sort;
    typeValue = type;
    // The places fit together: the plain search field ends at 193 (23 + 170), this list starts at
    // 195 and with its least width of 70 reaches 265, where the sort list begins. Beside the back
    // button the field would end at 223, so the lists fit only the layout without it.
    typeCombo = std::make_shared<Combobox<PatternType>>(clipRect, clipRect, vec2(195.0f, 12.0f), *type, listFormat(70.0f));
    typeCombo->addOption("All", PatternType::All, false);
    typeCombo->setOptionLabel("Type", PatternType::All);
    typeCombo->addOption("Static", PatternType::Static, true);
    typeCombo->addOption("Dynamic", PatternType::Dynamic, true);
    sortCombo = std::make_shared<Combobox<PatternSort>>(clipRect, clipRect, vec2(265.0f, 12.0f), *sort,
                                                         listFormat(sortListWidth));
    sortCombo->addOption("Trending", PatternSort::Trending, true);
    sortCombo->addOption("Recent", PatternSort::Recent, true);
    // Options added with false get a shorter label in the next call; "Downloads" is the text
    // sortListWidth is measured for.
    sortCombo->addOption("Most Downloaded", PatternSort::Downloads, false);
    sortCombo->setOptionLabel("Downloads", PatternSort::Downloads);
    sortCombo->addOption("Most Liked", PatternSort::Rating, false);
    sortCombo->setOptionLabel("Likes", PatternSort::Rating);
    // Both lists stay disabled until setPatternControlsVisible enables them.
    typeCombo->setEnabled(false);
    sortCombo->setEnabled(false);
    components.push_back(typeCombo);
    components.push_back(sortCombo);
}

void ImageLibraryHeader::setPatternControlsVisible(bool visible)
{
    // The casts give both lists one common type for the loop. On a header without pattern controls
    // the pointers are null and skipped, so the call then only asks for a redraw.
    for (const auto& list : {std::static_pointer_cast<UiComponent>(typeCombo), std::static_pointer_cast<UiComponent>(sortCombo)}) {
        if (!list)
            continue;
        list->setHidden(!visible);
        list->setEnabled(visible);
    }
    redraw = true;
}

} // namespace ks
