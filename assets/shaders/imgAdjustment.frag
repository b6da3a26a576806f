#version 330
// The image element's picture settings, the same steps the export takes on the processor, in
// reverse: each output pixel finds its place in the picture through the vertical spacing, the
// mirrors and flips and the vertical repeat, then gets the colour adjustments.
// Texture coordinates have v = 1 at the top of the picture; y below runs from 0 at the top.
uniform sampler2D iTexOrig;
uniform float sourceHeight;
uniform bool iFlipX;
uniform bool iFlipY;
uniform bool iMirrorX;
uniform bool iMirrorY;
uniform float iTexEdgeTop;
uniform float iTexEdgeBottom;
uniform float iRepeatV;
uniform float iContrast;
uniform float iBrightness;
uniform float iHueShift;
uniform float iSaturation;
uniform bool iRecolor;
uniform float iRecolorHue;

in vec2 TexCoord0;

out vec4 fragColor;

// ---- HSV, as the processor computes it (hue in turns) ----

vec3 rgbToHsv(vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    float r = c.r;
    float g = c.g;
    float b = c.b;
    float k = 0.0;
    if (g < b) {
        float t = g;
        g = b;
        b = t;
        k = -1.0;
    }
    if (r < g) {
        float t = r;
        r = g;
        g = t;
        k = -1.0 / 3.0 - k;
    }
    float chroma = r - min(g, b);
    float h = abs(k + (g - b) / (6.0 * chroma + 1e-20));
    return vec3(h, chroma / (r + 1e-20), r);
}

float hueChannel(float h, float k)
{
    return clamp(abs(mod(6.0 * h + k, 6.0) - 3.0) - 1.0, 0.0, 1.0);
}

// Hues of any sign wrap into one turn.
vec3 hsvToRgb(vec3 hsv)
{
    float h = hsv.x - floor(hsv.x);
    float s = clamp(hsv.y, 0.0, 1.0);
    float v = clamp(hsv.z, 0.0, 1.0);
    vec3 y = vec3(hueChannel(h, 0.0), hueChannel(h, 4.0), hueChannel(h, 2.0));
    return v * ((1.0 - s) + s * y);
}

// ---- HSLuv: hue in degrees, saturation and lightness 0..100 ----

const mat3 toLinearRgb = mat3(
    3.240969941904521, -0.96924363628087, 0.055630079696993,
    -1.537383177570093, 1.87596750150772, -0.20397695888897,
    -0.498610760293, 0.041555057407175, 1.056971514242878);
const mat3 toXyz = mat3(
    0.41239079926595, 0.21263900587151, 0.019330818715591,
    0.35758433938387, 0.71516867876775, 0.11919477979462,
    0.18048078840183, 0.072192315360733, 0.95053215224966);
const float refU = 0.19783000664283681;
const float refV = 0.468319994938791;
const float kappa = 903.2962962962963;
const float epsilon = 0.008856451679035631;
const float PI = 3.14159265358979;

// Distance from the grey axis to the gamut edge along hue h at lightness l.
float maxChroma(float l, float h)
{
    float sub1 = pow(l + 16.0, 3.0) / 1560896.0;
    float sub2 = sub1 > epsilon ? sub1 : l / kappa;
    float hrad = radians(h);
    float best = 1e30;
    for (int channel = 0; channel < 3; ++channel) {
        float m1 = toLinearRgb[0][channel];
        float m2 = toLinearRgb[1][channel];
        float m3 = toLinearRgb[2][channel];
        for (int t = 0; t < 2; ++t) {
            float top1 = (284517.0 * m1 - 94839.0 * m3) * sub2;
            float top2 = (838422.0 * m3 + 769860.0 * m2 + 731718.0 * m1) * l * sub2 - 769860.0 * float(t) * l;
            float bottom = (632260.0 * m3 - 126452.0 * m2) * sub2 + 126452.0 * float(t);
            float slope = top1 / bottom;
            float intercept = top2 / bottom;
            float length = intercept / (sin(hrad) - slope * cos(hrad));
            if (length >= 0.0)
                best = min(best, length);
        }
    }
    return best;
}

float toLinear(float c)
{
    return c > 0.04045 ? pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

float fromLinear(float c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * pow(max(c, 0.0), 1.0 / 2.4) - 0.055;
}

vec3 rgbToHsluv(vec3 rgb)
{
    vec3 xyz = toXyz * vec3(toLinear(rgb.r), toLinear(rgb.g), toLinear(rgb.b));
    float l = xyz.y <= epsilon ? xyz.y * kappa : 116.0 * pow(xyz.y, 1.0 / 3.0) - 16.0;
    float divider = xyz.x + 15.0 * xyz.y + 3.0 * xyz.z;
    if (l < 1e-8 || divider == 0.0)
        return vec3(0.0);
    float u = 13.0 * l * (4.0 * xyz.x / divider - refU);
    float v = 13.0 * l * (9.0 * xyz.y / divider - refV);
    float c = sqrt(u * u + v * v);
    float h = 0.0;
    if (c >= 1e-8) {
        h = degrees(atan(v, u));
        if (h < 0.0)
            h += 360.0;
    }
    float s = (l > 99.9999999 || l < 1e-8) ? 0.0 : c / maxChroma(l, h) * 100.0;
    return vec3(h, s, l);
}

vec3 hsluvToRgb(vec3 hsl)
{
    float h = hsl.x;
    float s = hsl.y;
    float l = hsl.z;
    if (l < 1e-8)
        return vec3(0.0);
    float c = l > 99.9999999 ? 0.0 : maxChroma(l, h) / 100.0 * s;
    if (s < 1e-8)
        h = 0.0;
    float hrad = radians(h);
    float varU = cos(hrad) * c / (13.0 * l) + refU;
    float varV = sin(hrad) * c / (13.0 * l) + refV;
    float y = l <= 8.0 ? l / kappa : pow((l + 16.0) / 116.0, 3.0);
    float x = 9.0 * y * varU / (4.0 * varV);
    float z = (9.0 * y - 15.0 * varV * y - varV * x) / (3.0 * varV);
    vec3 lin = toLinearRgb * vec3(x, y, z);
    return vec3(fromLinear(lin.r), fromLinear(lin.g), fromLinear(lin.b));
}

// ---- placement ----

// Output y (0 top) to the row of the flipped and mirrored picture; -1 for a row no step fills.
float undoSpacing(float y)
{
    float t = iTexEdgeTop;
    float b = iTexEdgeBottom;
    if (t == 0.0 && b == 0.0)
        return y;
    float top = max(t, 0.0);
    float bottom = max(b, 0.0);
    // The bottom margin is drawn last and wins where the margins meet.
    if (b > 0.0 && y >= 1.0 - bottom)
        return 1.0;
    if (t > 0.0 && y < top)
        return 0.0;
    float body = 1.0 - t - b;
    if (body <= 0.0)
        return -1.0;
    // Negative offsets crop: the body shows only part of the picture.
    float y0 = t < 0.0 ? -t / body : 0.0;
    float y1 = b < 0.0 ? (1.0 - t) / body : 1.0;
    return y0 + (y - top) / max(1.0 - top - bottom, 1e-6) * (y1 - y0);
}

float mirrored(float x)
{
    return x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
}

void main()
{
    float x = TexCoord0.x;
    float y = undoSpacing(1.0 - TexCoord0.y);
    if (y < 0.0) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    // Half a source row in from the edges, so the repeat below never lands on a seam.
    float halfRow = 0.5 / max(sourceHeight, 1.0);
    y = clamp(y, halfRow, 1.0 - halfRow);
    if (iMirrorX)
        x = mirrored(x);
    if (iMirrorY)
        y = mirrored(y);
    if (iFlipX)
        x = 1.0 - x;
    if (iFlipY)
        y = 1.0 - y;
    // Copies stacked from the bottom up; the topmost is cut when the count is fractional.
    float repeat = iRepeatV > 0.0 ? iRepeatV : 1.0;
    y = 1.0 - fract((1.0 - y) * repeat);

    vec3 c = texture(iTexOrig, vec2(x, 1.0 - y)).rgb;
    bool adjust = iContrast != 1.0 || iBrightness != 1.0 || iSaturation != 1.0 || iHueShift != 0.0 || iRecolor;
    if (adjust) {
        vec3 hsv = rgbToHsv(c);
        hsv.x += iHueShift;
        hsv.y *= iSaturation;
        c = hsvToRgb(hsv);
        if (iRecolor) {
            vec3 hsl = rgbToHsluv(c);
            c = hsluvToRgb(vec3(iRecolorHue * 360.0, hsl.y, hsl.z));
        }
        c = clamp(c * iBrightness * iContrast + (0.5 - iContrast * 0.5), 0.0, 1.0);
        // The export truncates to whole 8-bit steps.
        c = floor(c * 255.0) / 255.0;
    }
    fragColor = vec4(c, 1.0);
}
