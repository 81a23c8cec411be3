// Does not compile: the colour is never declared.
void main()
{
    gl_FragColor = undeclared_colour;
}
