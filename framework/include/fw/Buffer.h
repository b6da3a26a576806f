#pragma once
// Buffer objects (vertex, index) and vertex array objects.
#include <epoxy/gl.h>

#include <cstddef>
#include <memory>

namespace ks::fw::gl {

class Vbo;
using VboRef = std::shared_ptr<Vbo>;
class Vao;
using VaoRef = std::shared_ptr<Vao>;

class Vbo {
public:
    // target GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER; `data` may be null.
    static VboRef create(GLenum target, std::size_t size, const void* data = nullptr, GLenum usage = GL_STATIC_DRAW);
    ~Vbo();
    Vbo(const Vbo&) = delete;
    Vbo& operator=(const Vbo&) = delete;

    GLuint getId() const { return id_; }
    GLenum getTarget() const { return target_; }
    std::size_t getSize() const { return size_; }
    GLenum getUsage() const { return usage_; }

    void bind() const;
    void unbind() const;
    // Reallocates the store.
    void bufferData(std::size_t size, const void* data, GLenum usage);
    // Writes into the existing store; the range must lie inside it.
    void bufferSubData(std::size_t offset, std::size_t size, const void* data);

private:
    Vbo() = default;
    GLuint id_ = 0;
    unsigned epoch_ = 0;
    GLenum target_ = GL_ARRAY_BUFFER;
    GLenum usage_ = GL_STATIC_DRAW;
    std::size_t size_ = 0;
};

class Vao {
public:
    static VaoRef create();
    ~Vao();
    Vao(const Vao&) = delete;
    Vao& operator=(const Vao&) = delete;

    GLuint getId() const { return id_; }
    void bind() const;
    static void unbind();
    // With this VAO and the array buffer bound: enables `location` and points it at floats.
    void floatAttrib(GLuint location, GLint components, GLsizei stride, std::size_t offset) const;

private:
    Vao() = default;
    GLuint id_ = 0;
    unsigned epoch_ = 0;
};

} // namespace ks::fw::gl

namespace ks {
namespace gl = fw::gl;
}
