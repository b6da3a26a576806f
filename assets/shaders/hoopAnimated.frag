#version 330
// A hoop spun around the body, seen from the front: the ring turns clockwise by "offset" (turns)
// while its centre circles the pivot, "hoopR" setting how far. The LEDs run around the ring from
// its top (top row) and show the picture's column of each moment; the ring's positions of the
// last "trailLength" turns fade out behind it.
uniform sampler2D tex0;
uniform float texPixWidth;
uniform float columnWidth;
uniform float spacingWidth;
uniform float textureWidth;
uniform float pixels;
uniform float hoopR;
uniform float offset;
uniform float startOffset;
uniform float endOffset;
uniform float trailLength;
uniform bool beginAndEnd;

in vec2 TexCoord0;
out vec4 oColor;

const float TWO_PI = 6.28318530718;
const float HALF_WIDTH = 0.04;
const int SAMPLES = 8;

vec4 columnAt(float p, float led)
{
    if (beginAndEnd && (p < startOffset || p >= endOffset))
        return vec4(0.0);
    float u = mod(p - startOffset, textureWidth * (1.0 + spacingWidth)) / textureWidth;
    if (u >= 1.0)
        return vec4(0.0);
    u = (floor(u / texPixWidth) + 0.5) * texPixWidth;
    return vec4(texture(tex0, vec2(u, led)).rgb, 1.0);
}

void main()
{
    vec2 p = TexCoord0 * 2.0 - 1.0;
    float swing = clamp(hoopR, 0.0, 1.0) * 0.15;
    float ring = 0.95 - swing;
    for (int k = 0; k < SAMPLES; ++k) {
        // The newest sample one column back, so the ring shows the column it is lighting.
        float age = trailLength * float(k) / float(SAMPLES) + min(columnWidth, trailLength) * 0.5;
        float phase = offset - age;
        vec2 centre = swing * vec2(sin(TWO_PI * phase), cos(TWO_PI * phase));
        vec2 d = p - centre;
        if (abs(length(d) - ring) > HALF_WIDTH)
            continue;
        float around = fract(atan(d.x, d.y) / TWO_PI - phase);
        float leds = max(pixels, 1.0);
        float led = 1.0 - (floor(around * leds) + 0.5) / leds;
        vec4 c = columnAt(phase, led);
        oColor = vec4(c.rgb, c.a * (1.0 - age / max(trailLength, 1e-4)));
        return;
    }
    discard;
}
