#version 330
// Each colour channel turned into its complement; the result is opaque.
uniform sampler2D iTexOrig;

in vec2 TexCoord0;

out vec4 fragColor;

void main()
{
    fragColor = vec4(vec3(1.0) - texture(iTexOrig, TexCoord0).rgb, 1.0);
}
