// Reads nothing the renderer sets: a plain mid-grey.
void main()
{
    gl_FragColor = vec4(0.5, 0.5, 0.5, 1.0);
}
