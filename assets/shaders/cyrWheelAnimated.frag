#version 330
// A spinning cyr wheel seen from the front.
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
uniform float backAlpha;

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

// The ring seen from the front turns about its upright diameter, "offset" turns from facing the
// viewer. A point inside the ring's outline was crossed by the ring at a few phases: the newest
// within "trailLength" lights it, the far side of the ring at "backAlpha". The LEDs run around the
// ring from the top (top row) clockwise as seen when it faces the viewer.
vec4 ringColor(vec2 q)
{
    if (abs(q.y) > 1.0)
        return vec4(0.0);
    float w = sqrt(1.0 - q.y * q.y);
    if (abs(q.x) > w)
        return vec4(0.0);
    float s1 = acos(clamp(q.y, -1.0, 1.0)) / TWO_PI;
    float a = acos(clamp(q.x / max(w, 1e-5), -1.0, 1.0)) / TWO_PI;
    float phases[4] = float[4](a, -a, 0.5 - a, 0.5 + a);
    float along[4] = float[4](s1, s1, 1.0 - s1, 1.0 - s1);
    float bestAge = 2.0;
    float bestAlong = 0.0;
    float bestPhase = 0.0;
    for (int i = 0; i < 4; ++i) {
        float age = fract(offset - phases[i]);
        if (age < bestAge) {
            bestAge = age;
            bestAlong = along[i];
            bestPhase = phases[i];
        }
    }
    bestAge = max(bestAge - columnWidth, 0.0);
    if (bestAge > trailLength)
        return vec4(0.0);
    bool front = sin(TWO_PI * bestAlong) * sin(TWO_PI * bestPhase) >= 0.0;
    float leds = max(pixels, 1.0);
    float led = 1.0 - (floor(clamp(bestAlong, 0.0, 0.9999) * leds) + 0.5) / leds;
    vec4 c = columnAt(offset - bestAge, led);
    float alpha = (1.0 - bestAge / max(trailLength, 1e-4)) * (front ? 1.0 : backAlpha);
    return vec4(c.rgb, c.a * alpha);
}

void main()
{
    vec4 c = ringColor((TexCoord0 * 2.0 - 1.0) / 0.95);
    if (c.a <= 0.0)
        discard;
    oColor = c;
}
