/* Loadable test module B: exports only_b and both. */
int only_b(void)
{
    return 'B';
}
int both(void)
{
    return 'B';
}
