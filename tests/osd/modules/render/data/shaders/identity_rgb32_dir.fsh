// The previous pass unchanged (the source image on the first).
uniform sampler2D mpass_texture;
void main()
{
    gl_FragColor = vec4(texture2D(mpass_texture, gl_TexCoord[0].st).rgb, 1.0);
}
