#version 330
// One frame of a trail over a gap between elements: the previous frame, dimmed by
// "blendOpacity", so the trail dies out frame by frame.
uniform sampler2D tex0;
uniform float blendOpacity;

in vec2 TexCoord0;
out vec4 oColor;

void main()
{
    oColor = vec4(texture(tex0, TexCoord0).rgb * blendOpacity, 1.0);
}
