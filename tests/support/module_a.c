/* Loadable test module A: exports only_a and both. */
int only_a(void)
{
    return 'A';
}
int both(void)
{
    return 'A';
}
