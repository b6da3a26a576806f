#version 330
// A fan at one moment: ribs spread over the upper half circle from the handle at the bottom
// middle, each rib's LEDs showing the picture's column at "position" from the hub (bottom row)
// to the tip (top row). The advanced fan has five ribs, the plain one three.
uniform sampler2D tex0;
uniform float pixelWidth;
uniform float deviceResolution;
uniform float position;
uniform float frameSpacingWidth;
uniform float numOfPix;
uniform bool advanced;

in vec2 TexCoord0;
out vec4 oColor;

const float PI = 3.14159265359;
const float HUB = 0.3;
const float RIB_HALF_WIDTH = 0.035;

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
    vec2 p = vec2(TexCoord0.x * 2.0 - 1.0, TexCoord0.y);
    float r = length(p);
    if (r < HUB || r > 1.0)
        discard;
    float angle = atan(p.x, p.y);
    int ribs = advanced ? 5 : 3;
    float spread = PI * 0.8;
    bool onRib = false;
    for (int k = 0; k < ribs; ++k) {
        float ribAngle = -spread * 0.5 + spread * float(k) / float(ribs - 1);
        if (abs(sin(angle - ribAngle)) * r < RIB_HALF_WIDTH && cos(angle - ribAngle) > 0.0)
            onRib = true;
    }
    if (!onRib)
        discard;
    float leds = max(deviceResolution, 1.0);
    float led = (floor(clamp((r - HUB) / (1.0 - HUB), 0.0, 0.9999) * leds) + 0.5) / leds;
    oColor = vec4(averagedColumns(led), 1.0);
}
