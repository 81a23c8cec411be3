// The previous pass with red and blue exchanged.
uniform sampler2D mpass_texture;
void main()
{
    gl_FragColor = vec4(texture2D(mpass_texture, gl_TexCoord[0].st).bgr, 1.0);
}
