#version 330
// An aerial hoop at one moment: a ring of "thickness" hanging from a rope at its top, its LEDs,
// clockwise from the top, showing the picture's column at "position".
uniform sampler2D tex0;
uniform float pixelWidth;
uniform float position;
uniform float frameSpacingWidth;
uniform float numOfPix;
uniform float thickness;
uniform float resolution;

in vec2 TexCoord0;
out vec4 oColor;

const float TWO_PI = 6.28318530718;
const float RING = 0.85;
const vec2 CENTRE = vec2(0.0, -0.15);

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
    vec2 d = (p - CENTRE) / RING;
    float r = length(d);
    if (r <= 1.0 && r >= 1.0 - thickness) {
        float around = fract(atan(d.x, d.y) / TWO_PI);
        float leds = max(resolution, 1.0);
        float led = 1.0 - (floor(around * leds) + 0.5) / leds;
        oColor = vec4(averagedColumns(led), 1.0);
        return;
    }
    // The rope, above the ring.
    if (abs(p.x) < 0.012 && p.y > CENTRE.y + RING) {
        oColor = vec4(0.45, 0.45, 0.45, 1.0);
        return;
    }
    discard;
}
