#version 330
// Effect renderer fragment stage: draws a show element's texture the way a prop shows it.
// DrawRealtime fills three placeholders before compiling: the sampler count, the members of the
// input block (one per vertex attribute) and one switch case per texture slot.
//
// Inputs (all constant over a quad except uv and uvDefault):
//   uv                  texture rectangle corner; uv.x runs over the element's passes
//   uvDefault           default rectangle corner; x is the position across the quad (0 left,
//                       1 right), y the vertical texture coordinate (1 top, 0 bottom). Values of
//                       y outside 0..1 are the top and bottom spacing of a crossfade: transparent.
//   tid                 texture slot + 1
//   alpha               opacity
//   repeats             passes of the image across the quad
//   spacingFraction     share of one pass (image + spacing) that is empty spacing
//   pixWidth            width of one image column in image coordinates (doubled when a whole
//                       pass falls on less than a point)
//   texturePxPerScreen  texture columns and rows per point of the quad
//   grayscale           desaturation, 0 none .. 1 full
//   useSmooth           1: blend neighbouring columns; 0: show columns as the prop does, as
//                       sharp blocks when zoomed in
//   temporalResolution  columns the prop shows per pass (0: as many as the image has)
//   fadeOptions         crossfade code, see below; 0 = no crossfade
//   fadeValues          x = amount (0..1, how strongly the curve bends),
//                       y = smoothness (0..1, width of the soft front of Ramp and Arrow)
//   offset              phase added to the pass position (a crossfade continues its neighbours'
//                       patterns with it)
//   disableRealtime     1: plain drawing (passes and spacing kept, no column simulation)
//
// Crossfade codes. A crossfade with transition type t (fadeType: 0 "Crossfade", 1 "Ramp",
// 2 "Arrow"), curve s (fadeShape: 0 "Sine", 1 "Exp", 2 linear) and flip f (fadeFlip: 0 or 1) has
// the code c = 1 + t + 3 s + 9 f (1 to 18). The neighbour before the crossfade is drawn with +c
// and fades out; the neighbour after it is drawn with -c and fades in, so the two layers drawn
// over each other always add up to the full picture. Progress p runs from 0 at the left edge of
// the quad (start of the crossfade) to 1 at its right edge, eased by the curve:
//   Sine  e = mix(p, 0.5 - 0.5 cos(pi p), amount)
//   Exp   e = (exp(k p) - 1) / (exp(k) - 1) with k = 8 amount (linear for amount 0)
//   other e = p
// The incoming layer's weight at LED position v (0 top, 1 bottom of the strip):
//   Crossfade  w = e                              (all LEDs together; flip has no effect)
//   Ramp       a front sweeps from the top LED to the bottom one (from the bottom when flipped):
//              w = clamp((e (1 + soft) - v) / soft, 0, 1), soft = max(smoothness, 0.001)
//   Arrow      the same front spreading from the middle LED to both ends (from both ends to the
//              middle when flipped), with v replaced by |2 v - 1|
// The outgoing layer's weight is 1 - w. The weight multiplies the alpha; the exported picture is
// what the two layers blend to.

uniform sampler2D textures[{MAX_TEXTURES}];

in DATA {
{IN_DATA}
} fs_in;

out vec4 oColor;

const float PI = 3.14159265358979;

vec4 sampleSlot(int slot, float x, float y)
{
    vec4 color = vec4(0.0);
    switch (slot) {
{SAMPLING}
    }
    return color;
}

float ease(float p, int shape, float amount)
{
    if (shape == 0)
        return mix(p, 0.5 - 0.5 * cos(PI * p), amount);
    if (shape == 1) {
        float k = 8.0 * amount;
        if (k < 0.001)
            return p;
        return (exp(k * p) - 1.0) / (exp(k) - 1.0);
    }
    return p;
}

float fadeWeight(float code, float p, float v)
{
    int c = int(abs(code) + 0.5) - 1;
    int type = c % 3;
    int shape = (c / 3) % 3;
    bool flip = c >= 9;
    float e = ease(clamp(p, 0.0, 1.0), shape, clamp(fs_in.fadeValues.x, 0.0, 1.0));
    float w = e;
    if (type != 0) {
        float pos = clamp(v, 0.0, 1.0);
        if (type == 2)
            pos = abs(2.0 * pos - 1.0);
        if (flip)
            pos = 1.0 - pos;
        float soft = max(clamp(fs_in.fadeValues.y, 0.0, 1.0), 0.001);
        w = clamp((e * (1.0 + soft) - pos) / soft, 0.0, 1.0);
    }
    return code < 0.0 ? w : 1.0 - w;
}

void main()
{
    int slot = int(fs_in.tid - 0.5);
    float y = fs_in.uvDefault.y;
    if (y < 0.0 || y > 1.0)
        discard;

    // Position in passes; the part of each pass after the image is spacing.
    float pass = fs_in.uv.x * fs_in.repeats + fs_in.offset;
    float imageShare = max(1.0 - fs_in.spacingFraction, 1e-6);
    bool realtime = fs_in.disableRealtime < 0.5;

    float f = fract(pass);
    if (realtime && fs_in.temporalResolution > 0.0)
        f = (floor(f * fs_in.temporalResolution) + 0.5) / fs_in.temporalResolution;
    if (f >= imageShare)
        discard;
    float x = f / imageShare;

    vec4 texel;
    if (realtime && fs_in.useSmooth < 0.5 && fs_in.texturePxPerScreen.x < 1.0) {
        // Zoomed in: every column is one sharp block, as the LEDs hold it.
        x = (floor(x / fs_in.pixWidth) + 0.5) * fs_in.pixWidth;
        texel = sampleSlot(slot, x, y);
    } else if (realtime && fs_in.texturePxPerScreen.x > 1.5) {
        // Zoomed out: several columns fall on one point; the eye sees their mean.
        float span = min(fs_in.texturePxPerScreen.x, 8.0) * fs_in.pixWidth * 0.5 / imageShare;
        texel = vec4(0.0);
        for (int i = 0; i < 4; ++i) {
            float xi = clamp(x + span * ((float(i) + 0.5) / 4.0 - 0.5), 0.0, 1.0);
            texel += sampleSlot(slot, xi, y);
        }
        texel *= 0.25;
    } else {
        texel = sampleSlot(slot, x, y);
    }

    vec4 c = texel;
    if (fs_in.grayscale > 0.0) {
        float l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
        c.rgb = vec3(l) * fs_in.grayscale + c.rgb * (1.0 - fs_in.grayscale);
    }
    c.a *= fs_in.alpha;
    if (fs_in.fadeOptions != 0.0)
        c.a *= fadeWeight(fs_in.fadeOptions, fs_in.uvDefault.x, 1.0 - fs_in.uvDefault.y);
    oColor = c;
}
