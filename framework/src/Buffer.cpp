/*
 * Wraps OpenGL buffer objects and vertex arrays in owners that delete their GL name on
 * destruction. Vbo uploads go through withBuffer, which binds the buffer for the call and, for
 * GL_ARRAY_BUFFER, puts the earlier binding back. To describe a vertex layout, bind the Vao, then
 * the Vbo, and then call floatAttrib.
 */
#include "fw/Buffer.h"

#include "fw/Texture.h"

namespace ks::fw::gl {
namespace {

GLenum bindingQuery(GLenum target)
{
    return target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING;
}

// Element buffers belong to the bound VAO, so their binding is left as the caller set it up.
template <typename F>
void withBuffer(GLenum target, GLuint id, F&& f)
{
    if (target == GL_ELEMENT_ARRAY_BUFFER) {
        // The buffer stays bound afterwards, and GL records that in whichever VAO is bound now.
        glBindBuffer(target, id);
        f();
        return;
    }
    GLint prev = 0;
    glGetIntegerv(bindingQuery(target), &prev);
    glBindBuffer(target, id);
    f();
    glBindBuffer(target, static_cast<GLuint>(prev));
}

} // namespace

VboRef Vbo::create(GLenum target, std::size_t size, const void* data, GLenum usage)
{
    VboRef vbo(new Vbo());
    vbo->target_ = target;
    vbo->epoch_ = getContextEpoch();
    glGenBuffers(1, &vbo->id_);
    vbo->bufferData(size, data, usage);
    return vbo;
}

Vbo::~Vbo()
{
    // A name from an earlier context epoch is not deleted, since the same number may belong to
    // another object in the present context.
    if (id_ && epoch_ == getContextEpoch())
        glDeleteBuffers(1, &id_);
}

void Vbo::bind() const
{
    glBindBuffer(target_, id_);
}

void Vbo::unbind() const
{
    glBindBuffer(target_, 0);
}

void Vbo::bufferData(std::size_t size, const void* data, GLenum usage)
{
    size_ = size;
    usage_ = usage;
    withBuffer(target_, id_, [&] { glBufferData(target_, static_cast<GLsizeiptr>(size), data, usage); });
}

void Vbo::bufferSubData(std::size_t offset, std::size_t size, const void* data)
{
    withBuffer(target_, id_, [&] {
        glBufferSubData(target_, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
    });
}

VaoRef Vao::create()
{
    VaoRef vao(new Vao());
    vao->epoch_ = getContextEpoch();
    glGenVertexArrays(1, &vao->id_);
    return vao;
}

Vao::~Vao()
{
    if (id_ && epoch_ == getContextEpoch())
        glDeleteVertexArrays(1, &id_);
}

void Vao::bind() const
{
    glBindVertexArray(id_);
}

void Vao::unbind()
{
    glBindVertexArray(0);
}

void Vao::floatAttrib(GLuint location, GLint components, GLsizei stride, std::size_t offset) const
{
    glEnableVertexAttribArray(location);
    // GL takes the source from the buffer bound to GL_ARRAY_BUFFER at this call, and offset counts
    // bytes from its start.
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
}

} // namespace ks::fw::gl
