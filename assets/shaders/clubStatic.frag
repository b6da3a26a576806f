#version 330
// A club at one moment, upright: the silhouette of "tex1" lit along its length by the picture's
// column at "position", the knob end at the bottom row and the tip at the top row.
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform float pixelWidth;
uniform float deviceResolution;
uniform float position;
uniform float frameSpacingWidth;
uniform float numOfPix;

in vec2 TexCoord0;
out vec4 oColor;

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
    float mask = texture(tex1, TexCoord0).a;
    if (mask <= 0.0)
        discard;
    float leds = max(deviceResolution, 1.0);
    float led = (floor(clamp(TexCoord0.y, 0.0, 0.9999) * leds) + 0.5) / leds;
    // The unlit body stays faintly visible.
    vec3 lit = max(averagedColumns(led), vec3(0.08));
    oColor = vec4(lit, mask);
}
