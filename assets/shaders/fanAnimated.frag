#version 330
// A spinning fan seen from the front: ribs evenly around the hub (five on the advanced fan, else
// three) turn clockwise, "offset" the first rib's angle in turns. Each rib shows the picture's
// column of its moment from the hub (bottom row) to the tip (top row). Stopped, only the ribs
// are drawn; spinning, each rib leaves a trail that fades before the next rib arrives.
uniform sampler2D tex0;
uniform float texPixWidth;
uniform float columnWidth;
uniform float spacingWidth;
uniform float textureWidth;
uniform float resolution;
uniform bool stop;
uniform float offset;
uniform float startOffset;
uniform float endOffset;
uniform bool beginAndEnd;
uniform bool advanced;

in vec2 TexCoord0;
out vec4 oColor;

const float TWO_PI = 6.28318530718;
const float HUB = 0.3;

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
    if (r > 1.0 || r < HUB)
        discard;
    float angle = fract(atan(p.x, p.y) / TWO_PI);
    float ribs = advanced ? 5.0 : 3.0;
    // Turns since the nearest rib passed.
    float age = fract((offset - angle) * ribs) / ribs;
    // Within one column of a rib the point is lit by the rib itself.
    float lit = max(age - columnWidth, 0.0);
    float ribWidth = 0.03 / r / TWO_PI;
    if (stop && age > ribWidth)
        discard;
    float leds = max(resolution, 1.0);
    float led = (floor(clamp((r - HUB) / (1.0 - HUB), 0.0, 0.9999) * leds) + 0.5) / leds;
    vec4 c = columnAt(offset - lit, led);
    float alpha = stop ? 1.0 : 1.0 - 0.8 * lit * ribs;
    oColor = vec4(c.rgb, c.a * alpha);
}
