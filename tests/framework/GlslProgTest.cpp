/*
 * Builds shader programs from source strings and assets, and checks how failures are reported, how
 * uniforms arrive and how a mesh is drawn. The drawing tests share one path: bind a 4 x 4
 * framebuffer, set window matrices, clear to black, bind the program, draw, then read pixels back.
 * The matrices must be set before the draw, since the shaders place vertices with them.
 */
#include "fw/Assets.h"
#include "fw/Fbo.h"
#include "fw/GlDraw.h"
#include "fw/GlState.h"
#include "fw/GlslProg.h"

#include "support/GlContext.h"
#include "support/LogCapture.h"

namespace {

using namespace ks;

// The tests never set ciModelViewProjection or ciPosition themselves; the draw calls have to
// supply both by these names, so renaming one here would break the drawing.
const char* kVert = R"(#version 330
uniform mat4 ciModelViewProjection;
in vec4 ciPosition;
void main() { gl_Position = ciModelViewProjection * ciPosition; }
)";

const char* kFrag = R"(#version 330
uniform vec4 uColor;
out vec4 oColor;
void main() { oColor = uColor; }
)";

class GlslProgTest : public test::GlTest {};

TEST_F(GlslProgTest, compileAndLinkFailuresThrowTheirKinds)
{
    EXPECT_THROW(gl::GlslProg::create(kVert, "#version 330\nvoid main() { nonsense; }\n"), gl::GlslProgCompileExc);
    try {
        // The semicolon missing after vec4(0) breaks the vertex stage only, so the message has to
        // name that stage.
        gl::GlslProg::create("#version 330\nvoid main() { gl_Position = vec4(0) }\n", kFrag);
        FAIL() << "no exception";
    } catch (const gl::GlslProgCompileExc& e) {
        EXPECT_NE(std::string(e.what()).find("vertex"), std::string::npos) << e.what();
    }
    // Both stages compile but disagree on the type of the value passed between them.
    const char* sends = "#version 330\nin vec4 ciPosition;\nout vec2 v;\nvoid main() { v = vec2(1); gl_Position = ciPosition; }\n";
    const char* reads = "#version 330\nin vec3 v;\nout vec4 o;\nvoid main() { o = vec4(v, 1); }\n";
    EXPECT_THROW(gl::GlslProg::create(sends, reads), gl::GlslProgLinkExc);
    EXPECT_THROW(gl::GlslProg::createFromAssets("default.vert", "no-such.frag"), std::runtime_error);
}

TEST_F(GlslProgTest, uniformsReachTheProgramAndUnknownNamesWarnOnce)
{
    test::LogCapture log;
    auto prog = gl::GlslProg::create(kVert, kFrag);
    prog->uniform("uColor", ColorA(0, 1, 0, 1));
    prog->uniform("uNope", 1.0f);
    // A second value for the same unknown name must add no log line, while uOther below still gets
    // its own: the limit is per name, not per program.
    prog->uniform("uNope", 2.0f);
    prog->uniform("uOther", 3);
    EXPECT_EQ(log.count("Unknown uniform: \"uNope\""), 1);
    EXPECT_EQ(log.count("Unknown uniform: \"uOther\""), 1);
    EXPECT_EQ(gl::getInteger(GL_CURRENT_PROGRAM), 0) << "setters restore the bound program";

    // Drawn with y-down window matrices: the rectangle on top fills the top rows only.
    auto fbo = gl::Fbo::create(4, 4);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport vp(fbo->getSize());
    gl::ScopedMatrices m;
    gl::setMatricesWindow(4, 4);
    gl::clear(ColorA(0, 0, 0, 1));
    {
        gl::ScopedGlslProg use(prog);
        gl::drawSolidRect(Rectf(0, 0, 4, 1));
    }
    const Surface px = fbo->readPixels8u();
    EXPECT_EQ(px.getPixel({2, 0}), (ColorA8u{0, 255, 0, 255}));
    EXPECT_EQ(px.getPixel({2, 1}), (ColorA8u{0, 0, 0, 255}));
}

TEST_F(GlslProgTest, triMeshDrawsThroughTheCommonVertexShader)
{
    // Shows the texture coordinate as red and green, so a value lost on its way from the mesh
    // through the vertex shader changes the pixel.
    const char* frag = "#version 330\nin vec2 TexCoord0;\nout vec4 oColor;\n"
                       "void main() { oColor = vec4(TexCoord0, 0.0, 1.0); }\n";
    auto vert = fw::loadAsset("default.vert")->text();
    auto prog = gl::GlslProg::create(vert, frag);
    TriMesh mesh(TriMesh::Format().positions(2).texCoords0(2));
    // All four corners carry the coordinate (1, 0), so interpolation gives the same red at every
    // pixel of the square.
    for (vec2 p : {vec2(0, 0), vec2(4, 0), vec2(4, 4), vec2(0, 4)}) {
        mesh.appendPosition(p);
        mesh.appendTexCoord0(vec2(1.0f, 0.0f));
    }
    mesh.appendTriangle(0, 1, 2);
    mesh.appendTriangle(0, 2, 3);
    auto fbo = gl::Fbo::create(4, 4);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport vp(fbo->getSize());
    gl::ScopedMatrices m;
    gl::setMatricesWindow(4, 4);
    gl::clear(ColorA(0, 0, 0, 1));
    gl::ScopedGlslProg use(prog);
    gl::draw(mesh);
    // The centre of this pixel, (1.5, 2.5), lies below the diagonal from (0, 0) to (4, 4), so it
    // is the second triangle that has to cover it.
    EXPECT_EQ(fbo->readPixels8u().getPixel({1, 2}), (ColorA8u{255, 0, 0, 255}));
}

} // namespace
