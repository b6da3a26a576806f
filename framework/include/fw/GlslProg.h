#pragma once
// A linked vertex + fragment program. Attribute names bound before linking (a layout qualifier in
// the source wins): ciPosition 0, ciColor 1, ciTexCoord0 2, ciNormal 3. The draw helpers of
// fw/GlDraw.h fill the uniforms ciModelViewProjection, ciModelView, ciModelMatrix, ciViewMatrix and
// ciProjectionMatrix from the matrix stack when a program declares them.
#include "fw/Color.h"
#include "fw/Geometry.h"

#include <epoxy/gl.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace ks::fw::gl {

class GlslProgExc : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class GlslProgCompileExc : public GlslProgExc {
public:
    using GlslProgExc::GlslProgExc;
};
class GlslProgLinkExc : public GlslProgExc {
public:
    using GlslProgExc::GlslProgExc;
};

class GlslProg;
using GlslProgRef = std::shared_ptr<GlslProg>;

enum AttribLocation : GLuint { kPosition = 0, kColor = 1, kTexCoord0 = 2, kNormal = 3 };

class GlslProg {
public:
    // Throw GlslProgCompileExc (with the driver's log) or GlslProgLinkExc.
    static GlslProgRef create(const std::string& vertexSource, const std::string& fragmentSource);
    // Reads both stages from the assets (fw/Assets.h); also throws AssetLoadExc.
    static GlslProgRef createFromAssets(const std::string& vertexAsset, const std::string& fragmentAsset);

    ~GlslProg();
    GlslProg(const GlslProg&) = delete;
    GlslProg& operator=(const GlslProg&) = delete;

    GLuint getHandle() const { return handle_; }
    void bind() const;
    static void unbind();

    // -1 when the program has no such active uniform.
    GLint getUniformLocation(const std::string& name) const;
    bool hasUniform(const std::string& name) const { return getUniformLocation(name) >= 0; }
    GLint getAttribLocation(const std::string& name) const;

    // Setters bind the program for the call and restore the previous one. A name the program does
    // not have is logged once as a warning and otherwise ignored.
    void uniform(const std::string& name, int v) const;
    void uniform(const std::string& name, bool v) const { uniform(name, v ? 1 : 0); }
    void uniform(const std::string& name, float v) const;
    void uniform(const std::string& name, const vec2& v) const;
    void uniform(const std::string& name, const vec3& v) const;
    void uniform(const std::string& name, const vec4& v) const;
    void uniform(const std::string& name, const ivec2& v) const;
    void uniform(const std::string& name, const mat3& v, bool transpose = false) const;
    void uniform(const std::string& name, const mat4& v, bool transpose = false) const;
    void uniform(const std::string& name, const Color& v) const;
    void uniform(const std::string& name, const ColorA& v) const;
    void uniform(const std::string& name, const int* v, int count) const;
    void uniform(const std::string& name, const float* v, int count) const;
    void uniform(const std::string& name, const vec2* v, int count) const;
    void uniform(const std::string& name, const vec4* v, int count) const;

private:
    GlslProg() = default;
    // Location for a setter; warns once for an unknown name.
    GLint locationFor(const std::string& name) const;
    template <typename F>
    void withBound(F&& f) const;

    GLuint handle_ = 0;
    unsigned epoch_ = 0;
    mutable std::unordered_map<std::string, GLint> locations_;
    mutable std::set<std::string> warned_;
};

} // namespace ks::fw::gl

namespace ks {
namespace gl = fw::gl;
}
