/*
 * Builds GL programs from vertex and fragment source and sets their uniforms by name. Creation
 * compiles both stages, fixes the attribute slots, links, and throws with GL's log on failure.
 * Each uniform setter looks up a cached location, skips unknown names after one warning, and binds
 * the program just for the call if another is in use. A program remembers its context epoch, so
 * that it deletes its handle only while that context lives.
 */
#include "fw/GlslProg.h"

#include "fw/Assets.h"
#include "fw/Texture.h"
#include "fw/Log.h"

#include <glm/gtc/type_ptr.hpp>

#include <vector>

namespace ks::fw::gl {
namespace {

const char* stageName(GLenum type)
{
    return type == GL_VERTEX_SHADER ? "vertex" : "fragment";
}

// Returns a shader the caller must delete. On failure it deletes the shader itself and throws,
// with the stage name ahead of the log.
GLuint compile(GLenum type, const std::string& source)
{
    GLuint shader = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint len = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
        // At least one zero byte, so that log.data() is a valid string even when GL reports no
        // log.
        std::vector<char> log(static_cast<std::size_t>(std::max(len, 1)), '\0');
        glGetShaderInfoLog(shader, len, nullptr, log.data());
        glDeleteShader(shader);
        throw GlslProgCompileExc(std::string(stageName(type)) + " shader: " + log.data());
    }
    return shader;
}

} // namespace

GlslProgRef GlslProg::create(const std::string& vertexSource, const std::string& fragmentSource)
{
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fs = 0;
    try {
        fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        // The vertex shader has no owner object, so it must be freed by hand if the second compile
        // throws.
        glDeleteShader(vs);
        throw;
    }
    // From here the reference owns the program, so a link failure that throws below still deletes
    // it through the destructor.
    GlslProgRef prog(new GlslProg());
    prog->epoch_ = getContextEpoch();
    prog->handle_ = glCreateProgram();
    glAttachShader(prog->handle_, vs);
    glAttachShader(prog->handle_, fs);
    // Slots take effect only at linking, so they are set before it. They are the same slots the
    // mesh drawing code fills, and naming an attribute the shader lacks is no error.
    glBindAttribLocation(prog->handle_, kPosition, "ciPosition");
    glBindAttribLocation(prog->handle_, kColor, "ciColor");
    glBindAttribLocation(prog->handle_, kTexCoord0, "ciTexCoord0");
    glBindAttribLocation(prog->handle_, kNormal, "ciNormal");
    glLinkProgram(prog->handle_);
    // An attached shader is only marked for deletion; detaching first lets GL free it now.
    glDetachShader(prog->handle_, vs);
    glDetachShader(prog->handle_, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(prog->handle_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint len = 0;
        glGetProgramiv(prog->handle_, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<std::size_t>(std::max(len, 1)), '\0');
        glGetProgramInfoLog(prog->handle_, len, nullptr, log.data());
        throw GlslProgLinkExc(log.data());
    }
    return prog;
}

GlslProgRef GlslProg::createFromAssets(const std::string& vertexAsset, const std::string& fragmentAsset)
{
    return create(loadAsset(vertexAsset)->text(), loadAsset(fragmentAsset)->text());
}

GlslProg::~GlslProg()
{
    // In a newer context the same number may name another program, which must not be deleted.
    if (handle_ && epoch_ == getContextEpoch())
        glDeleteProgram(handle_);
}

void GlslProg::bind() const
{
    glUseProgram(handle_);
}

void GlslProg::unbind()
{
    glUseProgram(0);
}

// Caches -1 as well, so an absent name is looked up once. The cache stays valid because the
// program is linked only in create().
GLint GlslProg::getUniformLocation(const std::string& name) const
{
    auto it = locations_.find(name);
    if (it != locations_.end())
        return it->second;
    GLint loc = glGetUniformLocation(handle_, name.c_str());
    // Arrays answer to "name" and "name[0]"; keep whichever the caller used.
    locations_.emplace(name, loc);
    return loc;
}

GLint GlslProg::getAttribLocation(const std::string& name) const
{
    return glGetAttribLocation(handle_, name.c_str());
}

GLint GlslProg::locationFor(const std::string& name) const
{
    GLint loc = getUniformLocation(name);
    // insert().second is true only the first time, so a uniform set every frame logs one warning
    // per program object.
    if (loc < 0 && warned_.insert(name).second)
        KS_LOG_W("Unknown uniform: \"" << name << "\"");
    return loc;
}

// glUniform calls act on the program in use, so this one is swapped in when needed and the earlier
// one put back. No rebinding happens if it is already current.
template <typename F>
void GlslProg::withBound(F&& f) const
{
    GLint prev = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
    if (static_cast<GLuint>(prev) != handle_)
        glUseProgram(handle_);
    f();
    if (static_cast<GLuint>(prev) != handle_)
        glUseProgram(static_cast<GLuint>(prev));
}

// Must be the whole body of a setter: it declares loc, uses the parameter called name, and its
// return leaves the setter itself.
#define KS_UNIFORM_BODY(call)              \
    GLint loc = locationFor(name);         \
    if (loc < 0)                           \
        return;                            \
    withBound([&] { call; })

// Also sets samplers, where the value is a texture unit and not a texture name.
void GlslProg::uniform(const std::string& name, int v) const { KS_UNIFORM_BODY(glUniform1i(loc, v)); }
void GlslProg::uniform(const std::string& name, float v) const { KS_UNIFORM_BODY(glUniform1f(loc, v)); }
void GlslProg::uniform(const std::string& name, const vec2& v) const { KS_UNIFORM_BODY(glUniform2f(loc, v.x, v.y)); }
void GlslProg::uniform(const std::string& name, const vec3& v) const { KS_UNIFORM_BODY(glUniform3f(loc, v.x, v.y, v.z)); }
void GlslProg::uniform(const std::string& name, const vec4& v) const
{
    KS_UNIFORM_BODY(glUniform4f(loc, v.x, v.y, v.z, v.w));
}
void GlslProg::uniform(const std::string& name, const ivec2& v) const { KS_UNIFORM_BODY(glUniform2i(loc, v.x, v.y)); }
// glm stores matrices by column, as GL expects, so transpose is for values laid out by row.
void GlslProg::uniform(const std::string& name, const mat3& v, bool transpose) const
{
    KS_UNIFORM_BODY(glUniformMatrix3fv(loc, 1, transpose ? GL_TRUE : GL_FALSE, glm::value_ptr(v)));
}
void GlslProg::uniform(const std::string& name, const mat4& v, bool transpose) const
{
    KS_UNIFORM_BODY(glUniformMatrix4fv(loc, 1, transpose ? GL_TRUE : GL_FALSE, glm::value_ptr(v)));
}
// Sends three floats and so needs a vec3 in the shader; the ColorA form needs a vec4. GL rejects a
// mismatch and keeps the old value.
void GlslProg::uniform(const std::string& name, const Color& v) const { KS_UNIFORM_BODY(glUniform3f(loc, v.r, v.g, v.b)); }
void GlslProg::uniform(const std::string& name, const ColorA& v) const
{
    KS_UNIFORM_BODY(glUniform4f(loc, v.r, v.g, v.b, v.a));
}
void GlslProg::uniform(const std::string& name, const int* v, int count) const { KS_UNIFORM_BODY(glUniform1iv(loc, count, v)); }
void GlslProg::uniform(const std::string& name, const float* v, int count) const
{
    KS_UNIFORM_BODY(glUniform1fv(loc, count, v));
}
// count is in vectors, not floats: 3 reads 6 floats starting at v[0], so v must point to at least
// count elements.
void GlslProg::uniform(const std::string& name, const vec2* v, int count) const
{
    KS_UNIFORM_BODY(glUniform2fv(loc, count, glm::value_ptr(v[0])));
}
void GlslProg::uniform(const std::string& name, const vec4* v, int count) const
{
    KS_UNIFORM_BODY(glUniform4fv(loc, count, glm::value_ptr(v[0])));
}

#undef KS_UNIFORM_BODY

} // namespace ks::fw::gl
