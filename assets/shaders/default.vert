#version 330
// Common vertex stage of the application's own programs: position through the current
// model-view-projection, texture coordinate and vertex colour passed on unchanged.
uniform mat4 ciModelViewProjection;

in vec4 ciPosition;
in vec2 ciTexCoord0;
in vec4 ciColor;

out vec2 TexCoord0;
out vec4 Color;

void main()
{
    TexCoord0 = ciTexCoord0;
    Color = ciColor;
    gl_Position = ciModelViewProjection * ciPosition;
}
