#pragma once
// The headless GL context with the preview's shared programs dropped before and after each test,
// an assets folder of chosen shaders beside the shipped vertex shader and masks, and targets to
// draw into and read back.
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "preview/PropShaders.h"
#include "preview/TrailRenderer.h"
#include "utils/Fbo.h"

#include "fw/Assets.h"
#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {

class PreviewFixture : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (HasFatalFailure())
            return;
        Draw::init();
        PropShaders::release();
        TrailRenderer::releaseShared();
    }

    void TearDown() override
    {
        PropShaders::release();
        TrailRenderer::releaseShared();
        fw::setAssetsRoot({});
        if (!assets.empty())
            std::filesystem::remove_all(assets);
    }

    // The shipped "default.vert" and masks, and `files` (name to source) in place of the rest.
    void useAssets(const std::map<std::string, std::string>& files)
    {
        fw::setAssetsRoot({});
        const std::filesystem::path shipped = fw::getAssetsRoot();
        if (assets.empty())
            assets = std::filesystem::temp_directory_path() / ("ks-preview-" + std::to_string(::getpid()));
        std::filesystem::remove_all(assets);
        std::filesystem::create_directories(assets);
        for (const char* name : {"default.vert", "clubMask.png", "clubAnimatedMask.png"})
            std::filesystem::copy_file(fw::getAssetPath(name), assets / name);
        for (const auto& [name, source] : files)
            std::ofstream(assets / name) << source;
        fw::setAssetsRoot(assets);
        PropShaders::release();
        TrailRenderer::releaseShared();
    }

    // A target of `size` filled with `fill`; 32-bit float channels when `exact`.
    struct Target {
        gl::FboRef fbo;
        bool exact = false;
    };
    static Target makeTarget(ivec2 size, const ColorA& fill, bool exact = false)
    {
        gl::Fbo::Format format;
        if (exact)
            format.colorTexture.internal(GL_RGBA32F);
        Target target{gl::Fbo::create(size.x, size.y, format), exact};
        utils::ScopedFboDraw bound(target.fbo);
        gl::clear(fill, false);
        return target;
    }

    // RGBA of every pixel, rows from the top, as floats from 0 to 1.
    static std::vector<vec4> read(const Target& target)
    {
        const int w = target.fbo->getWidth();
        const int h = target.fbo->getHeight();
        std::vector<vec4> pixels(static_cast<std::size_t>(w * h));
        gl::ScopedFramebuffer bound(target.fbo);
        std::vector<float> raw(pixels.size() * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, raw.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float* p = &raw[static_cast<std::size_t>(((h - 1 - y) * w + x) * 4)];
                pixels[static_cast<std::size_t>(y * w + x)] = vec4(p[0], p[1], p[2], p[3]);
            }
        return pixels;
    }
    static vec4 pixel(const Target& target, int x, int y)
    {
        return read(target)[static_cast<std::size_t>(y * target.fbo->getWidth() + x)];
    }

    std::filesystem::path assets;
};

} // namespace ks::test
