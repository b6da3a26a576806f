#version 330
// The progress ring: a band of width iThickness just inside the square's edge, filled
// clockwise from the top for iPercent out of 100 in iFullColor, the rest in iEmptyColor. Its
// edges fade over iBorder (one point) so the ring stays smooth at any size.
uniform float iThickness;
uniform float iPercent;
uniform vec3 iFullColor;
uniform vec3 iEmptyColor;
uniform float iBorder;

in vec2 TexCoord0;

out vec4 fragColor;

const float kTwoPi = 6.28318530718;

void main()
{
    vec2 d = TexCoord0 - vec2(0.5);
    float r = length(d);
    float outer = 0.5 - iBorder;
    float inner = outer - iThickness;
    float coverage = smoothstep(outer + iBorder, outer, r) * smoothstep(inner - iBorder, inner, r);
    // Texture v grows upwards: atan(x, y) is 0 at the top and grows clockwise on screen.
    float turn = mod(atan(d.x, d.y) + kTwoPi, kTwoPi) / kTwoPi;
    vec3 color = turn < clamp(iPercent, 0.0, 100.0) / 100.0 ? iFullColor : iEmptyColor;
    fragColor = vec4(color, coverage);
}
