#version 330
// The colour wheel's hue ring: a band iThickness wide (as a fraction of the side) just inside
// the square's edge, transparent elsewhere. Hue h stands at the screen angle 2 pi h from +x
// towards screen-down, in the smoothed hue circle of the wheel's colour model; with
// iDiscreteColors the ring shows twelve sectors of one hue each, centred on the hues k / 12.
uniform float iThickness;
uniform bool iDiscreteColors;

in vec2 TexCoord0;

out vec4 fragColor;

{COLOR_MODIFIER}

const float kTwoPi = 6.28318530718;

float smoothChannel(float hue, float k)
{
    float y = clamp(abs(mod(6.0 * hue + k, 6.0) - 3.0) - 1.0, 0.0, 1.0);
    return y * y * (3.0 - 2.0 * y);
}

void main()
{
    // Texture v grows upwards; flip it so that angles turn towards screen-down.
    vec2 d = vec2(TexCoord0.x - 0.5, 0.5 - TexCoord0.y);
    float r = length(d);
    float outer = 0.5;
    float inner = outer - iThickness;
    // About one pixel of soft edge at any size.
    float edge = max(fwidth(r), 1e-4);
    float coverage = smoothstep(inner - edge, inner, r) * (1.0 - smoothstep(outer - edge, outer, r));
    if (coverage <= 0.0)
        discard;
    float hue = atan(d.y, d.x) / kTwoPi;
    if (hue < 0.0)
        hue += 1.0;
    if (iDiscreteColors)
        hue = mod(floor(hue * 12.0 + 0.5), 12.0) / 12.0;
    vec3 rgb = vec3(smoothChannel(hue, 0.0), smoothChannel(hue, 4.0), smoothChannel(hue, 2.0));
    fragColor = vec4(colorModifier(rgb), coverage);
}
