/*
 * Runs a picture through a chain of modifiers, each reading the result of the one before. `apply`
 * swaps two framebuffers after every step but the first, so `output` holds the newest picture on
 * return. It also records the size reached in `outputSize`, which `getColumnCount` falls back on
 * when the chain has no curvature modifier.
 */
#include "elements/ModifierList.h"

#include "elements/AdjustmentsModifier.h"
#include "elements/CurvatureModifier.h"
#include "utils/Fbo.h"

namespace ks {

void ModifierList::clear()
{
    modifiers.clear();
    fbo.reset();
}

void ModifierList::add(std::shared_ptr<ElementModifier> modifier)
{
    modifiers.push_back(std::move(modifier));
}

bool ModifierList::hasActiveModifiers() const
{
    if (modifiers.empty())
        return false;
    return !(modifiers.size() == 1 && dynamic_cast<AdjustmentsModifier*>(modifiers.front().get()));
}

double ModifierList::getColumnCount() const
{
    for (const auto& modifier : modifiers) {
        if (auto* curvature = dynamic_cast<CurvatureModifier*>(modifier.get()))
            return curvature->getColumnCount();
    }
    return outputSize.x;
}

bool ModifierList::checkChanged()
{
    for (const auto& modifier : modifiers) {
        if (modifier->checkChanged())
            return true;
    }
    return false;
}

void ModifierList::apply(const gl::TextureRef& input, gl::FboRef& output)
{
    if (modifiers.empty() || !input)
        return;
    const ivec2 size = utils::clampToMaxTextureSize(input->getSize());
    const ivec2 first = utils::clampToMaxTextureSize(modifiers.front()->getOutputSize(size.x, size.y));
    if (!output || output->getSize() != first)
        output = utils::createFbo(first);
    modifiers.front()->apply(input, output);
    outputSize = output->getSize();
    for (std::size_t i = 1; i < modifiers.size(); ++i) {
        const ivec2 want =
            utils::clampToMaxTextureSize(modifiers[i]->getOutputSize(output->getWidth(), output->getHeight()));
        if (!fbo || fbo->getSize() != want)
            fbo = utils::createFbo(want);
        // Source and target must differ, since OpenGL leaves sampling the texture being rendered
        // undefined. With three modifiers the newest result goes from the caller's framebuffer to
        // the chain's own and, through the swaps, back again.
        modifiers[i]->apply(output->getColorTexture(), fbo);
        outputSize = fbo->getSize();
        std::swap(output, fbo);
    }
}

} // namespace ks
