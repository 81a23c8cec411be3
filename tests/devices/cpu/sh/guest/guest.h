// The small library of the SH test programs: output, division and hex dumps.
#ifndef ZELK_TESTS_SH_GUEST_H
#define ZELK_TESTS_SH_GUEST_H

typedef unsigned int u32;
typedef int s32;
typedef unsigned long long u64;
typedef long long s64;
typedef unsigned char u8;
typedef unsigned short u16;

int sys_write(int fd, void const *buffer, u32 count);
u32 udiv32(u32 a, u32 b);
void *memcpy(void *d, void const *s, u32 n);
void *memset(void *d, int c, u32 n);

static inline u32 umod32(u32 a, u32 b)
{
    return a - udiv32(a, b) * b;
}

// One system call per line: the output takes no global state.
static void put_str(char const *s)
{
    u32 n = 0;
    while (s[n])
        ++n;
    sys_write(1, s, n);
}

static void put_line(char const *label, u32 v)
{
    char line[48];
    u32 n = 0;
    while (*label && n < 36)
        line[n++] = *label++;
    line[n++] = ' ';
    for (int i = 7; i >= 0; --i)
        line[n++] = "0123456789abcdef"[(v >> (i * 4)) & 15];
    line[n++] = '\n';
    sys_write(1, line, n);
}

static void flush(void) {}

#endif
