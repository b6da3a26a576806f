#version 330
// A spinning buugeng seen from the front: an S of two half circles of radius "bladeR" (a share of
// the drawing's width) turning clockwise about its middle by "offset" (turns); "flip" mirrors
// the S. The strip runs from one tip (top row) through the middle to the other (bottom row); a
// duplicated blade shows the whole column on each half, tip outwards. A point the blade passed
// within "trailLength" turns shows the column of that moment, fading with age.
uniform sampler2D tex0;
uniform float texPixWidth;
uniform float columnWidth;
uniform float spacingWidth;
uniform float textureWidth;
uniform float pixels;
uniform float bladeR;
uniform float offset;
uniform float startOffset;
uniform float endOffset;
uniform bool flip;
uniform bool duplicateBlade;
uniform float trailLength;
uniform bool beginAndEnd;

in vec2 TexCoord0;
out vec4 oColor;

const float TWO_PI = 6.28318530718;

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
    if (flip)
        p.x = -p.x;
    float r = length(p);
    float radius = clamp(bladeR * 1.9, 0.05, 0.5);
    if (r > 2.0 * radius)
        discard;
    // On the upper blade a point at distance r from the middle lies `side` turns clockwise of the
    // blade's axis, and 0 at the tip to 1 at the middle along it; the lower blade is the same
    // half a turn on.
    float side = acos(clamp(r / (2.0 * radius), 0.0, 1.0)) / TWO_PI;
    float along = 2.0 * acos(clamp(r / (2.0 * radius), 0.0, 1.0)) / 3.14159265359;
    float angle = fract(atan(p.x, p.y) / TWO_PI);
    float ageUpper = fract(offset + side - angle);
    float ageLower = fract(offset + side + 0.5 - angle);
    bool upper = ageUpper <= ageLower;
    float age = max(min(ageUpper, ageLower) - columnWidth, 0.0);
    if (age > trailLength)
        discard;
    float led = duplicateBlade ? 1.0 - along : (upper ? 1.0 - 0.5 * along : 0.5 * along);
    float leds = max(pixels, 1.0);
    led = (floor(clamp(led, 0.0, 0.9999) * leds) + 0.5) / leds;
    vec4 c = columnAt(offset - age, led);
    oColor = vec4(c.rgb, c.a * (1.0 - age / max(trailLength, 1e-4)));
}
