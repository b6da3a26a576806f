#version 330
// Warp of a picture pass onto the circle a spinning prop paints. The picture stands upright as a
// flat rectangle on the inner circle (radius pivotDistance of the outer radius 1), its height
// reaching the outer circle and its width widthRatio times its height; "scale" and "position"
// resize and move it about its centre. Each output column is one moment of a pass that sweeps the
// fraction radialLength of a turn, centred on the picture's axis; each output row is one LED,
// the top row at the outer end of the strip.
uniform sampler2D iTexOrig;
uniform float radialLength;
uniform float widthRatio;
uniform float pivotDistance;
uniform vec2 scale;
uniform vec2 position;

in vec2 TexCoord0;

out vec4 fragColor;

const float TWO_PI = 6.28318530717959;

void main()
{
    float p = pivotDistance;
    float height = max(1.0 - p, 1e-6);
    float radius = p + height * TexCoord0.y;
    float angle = (TexCoord0.x - 0.5) * radialLength * TWO_PI;
    vec2 world = radius * vec2(sin(angle), cos(angle));
    // Picture coordinates about its centre: one unit is the picture's width, or height.
    vec2 centred = vec2(world.x / (height * max(widthRatio, 1e-6)), (world.y - p) / height - 0.5);
    vec2 uv = (centred + position) * scale + 0.5;
    fragColor = vec4(texture(iTexOrig, uv).rgb, 1.0);
}
