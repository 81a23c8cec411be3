// The negative of the previous pass (the source image on the first: unit 0 by default).
uniform sampler2D mpass_texture;
void main()
{
    vec4 color = texture2D(mpass_texture, gl_TexCoord[0].st);
    gl_FragColor = vec4(1.0 - color.rgb, 1.0);
}
