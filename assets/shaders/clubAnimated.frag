#version 330
// One frame of a spinning club's light trail. The club turns clockwise about its balance point in
// the middle of the square, "offset" turns from pointing up; its grip reaches "throwR" behind the
// point, its body to the edge. Its outline is the mask "tex1" (knob at the bottom row, tip at the
// top row), lit along its length by the picture's column of each moment. The club is drawn at
// the phases of the last "trailLength" turns (the way it went since the previous frame) over the
// previous frame "tex2", dimmed by "blendOpacity".
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform sampler2D tex2;
uniform float texPixWidth;
uniform float columnWidth;
uniform float spacingWidth;
uniform float textureWidth;
uniform float pixels;
uniform float throwR;
uniform float offset;
uniform float startOffset;
uniform float endOffset;
uniform float trailLength;
uniform float squareSize;
uniform float blendOpacity;

in vec2 TexCoord0;
out vec4 oColor;

const float TWO_PI = 6.28318530718;
const float TIP = 0.97;
const float HALF_WIDTH = 0.16;
const int SAMPLES = 8;

vec4 columnAt(float p, float led)
{
    if (p < startOffset || p >= endOffset)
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
    vec3 previous = texture(tex2, TexCoord0).rgb * blendOpacity;
    float grip = clamp(throwR, 0.0, 0.9);
    // Half a pixel of the square, so that a thin club still covers whole pixels.
    float edge = 1.0 / max(squareSize, 1.0);
    vec3 club = vec3(0.0);
    // Only points in the sector the club swept since the previous frame can change.
    float r = length(p);
    float spread = r > 2.0 * HALF_WIDTH ? asin(min(1.0, (HALF_WIDTH + edge) / r)) / TWO_PI : 0.5;
    float angle = atan(p.x, p.y) / TWO_PI;
    float behindBody = fract(offset - angle);
    float behindGrip = fract(offset + 0.5 - angle);
    bool swept = r <= TIP + edge && (behindBody <= trailLength + spread || behindBody >= 1.0 - spread ||
                                     (r <= grip + edge && (behindGrip <= trailLength + spread || behindGrip >= 1.0 - spread)));
    if (!swept) {
        oColor = vec4(previous, 1.0);
        return;
    }
    int samples = trailLength > 0.0 ? SAMPLES : 1;
    for (int k = 0; k < samples; ++k) {
        float phase = offset - trailLength * float(k) / float(SAMPLES);
        float a = TWO_PI * phase;
        // The point in the club's own frame: y along the club, x across it.
        vec2 q = vec2(p.x * cos(a) - p.y * sin(a), p.x * sin(a) + p.y * cos(a));
        float along = (q.y + grip) / (TIP + grip);
        float across = q.x / (HALF_WIDTH + edge) * 0.5 + 0.5;
        if (along < 0.0 || along > 1.0 || across < 0.0 || across > 1.0)
            continue;
        float mask = texture(tex1, vec2(across, along)).a;
        if (mask <= 0.0)
            continue;
        float leds = max(pixels, 1.0);
        float led = (floor(clamp(along, 0.0, 0.9999) * leds) + 0.5) / leds;
        club = max(club, columnAt(phase, led).rgb * mask);
    }
    oColor = vec4(max(previous, club), 1.0);
}
