#version 330
// A spinning poi seen from the front: the LED strip, the outer "ringSize" of the radius, turns
// clockwise from the top; "offset" is its angle in turns. A point the strip passed `age` turns ago
// shows the picture's column of that moment, the strip's outer end at the top row. While blending
// the turn behind the strip fades out; still, the whole turn is shown evenly.
uniform sampler2D tex0;
uniform float texPixWidth;
uniform float columnWidth;
uniform float ringSize;
uniform float spacingWidth;
uniform float textureWidth;
uniform float resolution;
uniform bool blending;
uniform float alphaAmount;
uniform float offset;
uniform float startOffset;
uniform float endOffset;
uniform bool beginAndEnd;

in vec2 TexCoord0;
out vec4 oColor;

const float TWO_PI = 6.28318530718;

// The column shown at phase p; alpha 0 in the spacing or outside the element's window.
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
    float inner = 1.0 - clamp(ringSize, 0.0, 1.0);
    if (r > 1.0 || r < inner)
        discard;
    float leds = max(resolution, 1.0);
    float led = (floor(clamp((r - inner) / max(1.0 - inner, 1e-4), 0.0, 0.9999) * leds) + 0.5) / leds;
    float angle = fract(atan(p.x, p.y) / TWO_PI);
    float age = fract(offset - angle);
    // Within one column of the strip the point is lit by the strip itself.
    age = max(age - columnWidth, 0.0);
    vec4 c = columnAt(offset - age, led);
    float alpha = blending ? alphaAmount * (1.0 - age) : 1.0;
    oColor = vec4(c.rgb, c.a * alpha);
}
