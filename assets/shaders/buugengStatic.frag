#version 330
// A buugeng at one moment: an S of two half circles, the right one above the middle and the left
// one below. The strip runs from the upper tip (top row) through the middle to the lower tip; a
// duplicated blade shows the whole column on each half, tip outwards.
uniform sampler2D tex0;
uniform float pixelWidth;
uniform float position;
uniform float frameSpacingWidth;
uniform float numOfPix;
uniform float resolution;
uniform bool duplicateBlade;

in vec2 TexCoord0;
out vec4 oColor;

const float PI = 3.14159265359;
const float R = 0.48;
const float HALF_WIDTH = 0.05;

vec3 averagedColumns(float led)
{
    int samples = int(clamp(numOfPix, 1.0, 32.0));
    float stepWidth = pixelWidth * max(numOfPix, 1.0) / float(samples);
    vec3 sum = vec3(0.0);
    for (int k = 0; k < samples; ++k) {
        float u = mod(position + float(k) * stepWidth, max(frameSpacingWidth, 1e-6));
        if (u < 1.0)
            sum += texture(tex0, vec2((floor(u / pixelWidth) + 0.5) * pixelWidth, led)).rgb;
    }
    return sum / float(samples);
}

void main()
{
    vec2 p = TexCoord0 * 2.0 - 1.0;
    // Fold the lower blade onto the upper one; remember which it was.
    bool lower = p.x < 0.0;
    vec2 q = lower ? -p : p;
    vec2 d = q - vec2(0.0, R);
    if (q.x < 0.0 || abs(length(d) - R) > HALF_WIDTH)
        discard;
    // 0 at the tip, 1 at the middle of the S.
    float along = atan(d.x, d.y) / PI;
    float led = duplicateBlade ? 1.0 - along : (lower ? 0.5 * along : 1.0 - 0.5 * along);
    float leds = max(resolution, 1.0);
    led = (floor(clamp(led, 0.0, 0.9999) * leds) + 0.5) / leds;
    oColor = vec4(averagedColumns(led), 1.0);
}
