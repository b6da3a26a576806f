#version 330
// One full turn of the smoothed hue circle from left (u = 0) to right (u = 1), starting at
// iHueOffset, at the given saturation and value; colorModifier shows it as a white/amber/UV
// strip would when wauMode is on.
uniform float iHueOffset;
uniform float iSaturation;
uniform float iValue;

in vec2 TexCoord0;

out vec4 fragColor;

{COLOR_MODIFIER}

float smoothChannel(float hue, float k)
{
    float y = clamp(abs(mod(6.0 * hue + k, 6.0) - 3.0) - 1.0, 0.0, 1.0);
    y = y * y * (3.0 - 2.0 * y);
    return iValue * ((1.0 - iSaturation) + iSaturation * y);
}

void main()
{
    float hue = iHueOffset + TexCoord0.x;
    vec3 rgb = vec3(smoothChannel(hue, 0.0), smoothChannel(hue, 4.0), smoothChannel(hue, 2.0));
    fragColor = vec4(colorModifier(rgb), 1.0);
}
