#version 330
// The LED buffer bar of the device configurator: a hue gradient over the bar. The colour depends
// only on iHueOffset - u / iScale, so a segment's bar drawn with its own offset and scale shows
// the colours of the buffer bar over the same LEDs.
uniform float iHueOffset;
uniform float iScale;

in vec2 TexCoord0;

out vec4 fragColor;

void main()
{
    float hue = fract(iHueOffset - TexCoord0.x / iScale);
    vec3 k = vec3(0.0, 4.0, 2.0);
    vec3 rgb = clamp(abs(mod(6.0 * hue + k, 6.0) - 3.0) - 1.0, 0.0, 1.0);
    fragColor = vec4(mix(vec3(1.0), rgb, 0.9), 1.0);
}
