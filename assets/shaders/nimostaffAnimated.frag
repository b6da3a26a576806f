#version 330
// A staff spun about its middle, seen from the front: one strip from end to end, its top row at
// the end that points at "offset" (turns, clockwise from the top). Both ends leave a trail of
// "trailLength" turns that fades out.
uniform sampler2D tex0;
uniform float texPixWidth;
uniform float columnWidth;
uniform float spacingWidth;
uniform float textureWidth;
uniform float pixels;
uniform float offset;
uniform float startOffset;
uniform float endOffset;
uniform float trailLength;
uniform bool beginAndEnd;

in vec2 TexCoord0;
out vec4 oColor;

const float TWO_PI = 6.28318530718;
const float GRIP = 0.06;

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
    float r = length(p);
    if (r > 1.0 || r < GRIP)
        discard;
    float angle = fract(atan(p.x, p.y) / TWO_PI);
    float ageFront = fract(offset - angle);
    float ageBack = fract(offset + 0.5 - angle);
    bool front = ageFront <= ageBack;
    float age = max(min(ageFront, ageBack) - columnWidth, 0.0);
    if (age > trailLength)
        discard;
    float along = (r - GRIP) / (1.0 - GRIP);
    float led = front ? 0.5 + 0.5 * along : 0.5 - 0.5 * along;
    float leds = max(pixels, 1.0);
    led = (floor(clamp(led, 0.0, 0.9999) * leds) + 0.5) / leds;
    vec4 c = columnAt(offset - age, led);
    oColor = vec4(c.rgb, c.a * (1.0 - age / max(trailLength, 1e-4)));
}
