#version 330
// The LED strip of a prop at one moment: the picture's column at "position" (in image widths,
// the spacing after the image dark), the top row at the strip's outer end. While playing, the
// "numOfPix" columns that pass in 20 ms are averaged, as the eye sees them.
uniform sampler2D tex0;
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
    float leds = max(deviceResolution, 1.0);
    float led = (floor(clamp(TexCoord0.y, 0.0, 0.9999) * leds) + 0.5) / leds;
    oColor = vec4(averagedColumns(led), 1.0);
}
