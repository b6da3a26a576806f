#version 330
// Blend of the gradient element: iColorStart at the left edge (u = 0), iColorEnd at the right
// (u = 1). It is drawn 256 pixels wide, and each pixel column takes the same value as the
// export column x: start + (end - start) * x / 255, cut down to whole 8-bit steps.
uniform vec3 iColorStart;
uniform vec3 iColorEnd;
uniform float iAlpha;

in vec2 TexCoord0;

out vec4 fragColor;

const float kColumns = 256.0;

void main()
{
    float column = floor(clamp(TexCoord0.x, 0.0, 1.0) * kColumns);
    float t = min(column, kColumns - 1.0) / (kColumns - 1.0);
    vec3 color = iColorStart + (iColorEnd - iColorStart) * t;
    fragColor = vec4(floor(clamp(color, 0.0, 1.0) * 255.0) / 255.0, iAlpha);
}
