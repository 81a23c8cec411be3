/* The homebrew CV1000 program: it drives every part of the board once at start-up (clock and
   EEPROM, serial flash, FPGA firmware, a YMZ770 phrase, the two stray writes, RAM above 8 MB),
   then every frame copies the input ports to the mailbox and waits for the next VBLANK in its
   idle loop. No division and no struct copies: those would call libgcc. */
#include "mailbox.h"

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

/* Generated from scene.txt: the upload words and the commands. */
#include "scene.h"

#define REG8(a) (*(volatile u8 *)(a))
#define REG16(a) (*(volatile u16 *)(a))
#define REG32(a) (*(volatile u32 *)(a))

enum
{
#define MAILBOX_ENUM(name, offset) MB_##name = offset,
    MAILBOX_ENTRIES(MAILBOX_ENUM)
#undef MAILBOX_ENUM
};
#define MB(name) REG32(MAILBOX_BASE + MB_##name)

/* A mailbox word read for a test. gcc 12 -O2 for SH can drop the test of a volatile word it has
   just stored or compared and branch on a stale T bit; the empty asm makes the value opaque. */
static inline u32 mb_value(u32 offset)
{
    u32 value = REG32(MAILBOX_BASE + offset);
    __asm__ volatile("" : "+r"(value));
    return value;
}
#define MB_VALUE(name) mb_value(MB_##name)

/* The board's registers. */
#define FLASH_DATA 0x10000000u
#define FLASH_CMD 0x10000001u
#define FLASH_ADDR 0x10000002u
#define FLASH_STRAY 0x10000003u
#define YMZ_REG 0x10400000u
#define YMZ_DATA 0x10400001u
#define RTC_STRAY 0x10c00000u
#define RTC_LINES 0x10c00001u
#define FLASH_ENABLE 0x10c00003u
#define BLITTER_EXEC 0x18000004u
#define BLITTER_ADDR 0x18000008u
#define BLITTER_STATUS 0x18000010u
#define BLITTER_SCROLL0_X 0x18000014u
#define BLITTER_SCROLL0_Y 0x18000018u
#define BLITTER_SCROLL1_X 0x18000040u
#define BLITTER_SCROLL1_Y 0x18000044u
#define BLITTER_DSW 0x18000050u
#define BLITTER_IDLE 0x10u
/* The command lists: above 8 MB on the 16 MB board, so the blitter must read past the 8 MB mask. */
#define LIST_8MB 0x0c200000u
#define LIST_16MB 0x0c900000u
#define HEAVY_OFFSET 0x10000u
#define DSW_HEAVY 0x08u
#define HEAVY_SPRITES 300u
/* On-chip: the interrupt priorities of IRQ0-3 and the port data registers. */
#define IPRC 0xa4000016u
#define PCDR 0xa4000124u
#define PDDR 0xa4000126u
#define PFDR 0xa400012au
#define PJDR 0xa4000130u /* I/O 0xc0: the FPGA port */
#define PLDR 0xa4000134u

#define FLASH_PAGE_SIZE 2112u
#define VBLANK_SECOND_CLOCK 600u

/* Changed by every VBLANK; the idle loop polls it. */
volatile u32 idle_word[2] __attribute__((aligned(8)));

static u8 page_buffer[FLASH_PAGE_SIZE];

void idle_wait(u32 old);

void irq_handler(void)
{
    MB(vblanks) = MB(vblanks) + 1;
    idle_word[0] = idle_word[0] + 1;
}

/* ---- RTC9701: bit 0 data, bit 1 clock, bit 2 chip select (0 holds the chip in reset) ---- */

static u8 rtc_lines;

static void rtc_set(u8 bit, int level)
{
    rtc_lines = level ? (u8)(rtc_lines | bit) : (u8)(rtc_lines & ~bit);
    REG8(RTC_LINES) = rtc_lines;
}

static void rtc_edge(int bit)
{
    rtc_set(1, bit);
    rtc_set(2, 1);
    rtc_set(2, 0);
}

static void rtc_send(u32 bits, int count)
{
    int i;
    for (i = count - 1; i >= 0; --i)
        rtc_edge((int)((bits >> i) & 1));
}

static u32 rtc_receive(int count)
{
    u32 value = 0;
    int i;
    for (i = 0; i < count; ++i)
    {
        value = (value << 1) | (REG8(RTC_LINES) & 1);
        rtc_edge(0);
    }
    return value;
}

static void rtc_select(void)
{
    rtc_set(4, 0);
    rtc_set(4, 1);
}

static u32 rtc_read(u32 command, u32 address, int address_bits, int data_bits)
{
    u32 value;
    rtc_select();
    rtc_send(command, 4);
    rtc_send(address, address_bits);
    value = rtc_receive(data_bits);
    rtc_set(4, 0);
    return value;
}

static void rtc_write(u32 command, u32 address, int address_bits, u32 value, int data_bits)
{
    rtc_select();
    rtc_send(command, 4);
    rtc_send(address, address_bits);
    rtc_send(value, data_bits);
    rtc_set(4, 0);
}

static u32 clock_reg(u32 reg)
{
    return rtc_read(0x8, reg, 4, 8);
}

static void read_clock(u32 *date, u32 *time, u32 *wday)
{
    *time = (clock_reg(2) << 16) | (clock_reg(1) << 8) | clock_reg(0);
    *wday = clock_reg(3);
    *date = (clock_reg(6) << 16) | (clock_reg(5) << 8) | clock_reg(4);
}

/* ---- serial flash ---- */

static u32 crc32(u8 const *data, u32 length)
{
    u32 crc = 0xffffffffu;
    u32 i;
    int bit;
    for (i = 0; i < length; ++i)
    {
        crc ^= data[i];
        for (bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

static void flash_address(u32 page)
{
    REG8(FLASH_ADDR) = 0;
    REG8(FLASH_ADDR) = 0;
    REG8(FLASH_ADDR) = (u8)page;
    REG8(FLASH_ADDR) = (u8)(page >> 8);
}

static void flash_read_page(u32 page)
{
    u32 i;
    REG8(FLASH_CMD) = 0x00;
    flash_address(page);
    REG8(FLASH_CMD) = 0x30;
    for (i = 0; i < FLASH_PAGE_SIZE; ++i)
        page_buffer[i] = REG8(FLASH_DATA);
}

static void flash_program_page(u32 page)
{
    u32 i;
    REG8(FLASH_CMD) = 0x80;
    flash_address(page);
    for (i = 0; i < FLASH_PAGE_SIZE; ++i)
        REG8(FLASH_DATA) = page_buffer[i];
    REG8(FLASH_CMD) = 0x10;
    REG8(FLASH_CMD) = 0xff;
}

static u32 flash_id(void)
{
    u32 id = 0;
    int i;
    REG8(FLASH_CMD) = 0x90;
    REG8(FLASH_ADDR) = 0;
    for (i = 0; i < 4; ++i)
        id = (id << 8) | REG8(FLASH_DATA);
    REG8(FLASH_CMD) = 0xff;
    return id;
}

/* ---- the rest of the board ---- */

static void ymz_write(u8 reg, u8 data)
{
    REG8(YMZ_REG) = reg;
    REG8(YMZ_DATA) = data;
}

/* The FPGA firmware stream: one bit per rising edge of bit 4 with bit 3 set, the data in bit 5,
   bit (n & 7) of byte n >> 3 first. Byte 0 is 3 and the rest 0, so the byte sum is 3. */
#define FIRMWARE_BITS 2323240u
static void send_firmware(void)
{
    u32 i;
    for (i = 0; i < FIRMWARE_BITS; ++i)
    {
        u8 const v = (u8)(0x08 | (i < 8 ? ((3u >> i) & 1u) << 5 : 0));
        REG8(PJDR) = v;
        REG8(PJDR) = (u8)(v | 0x10);
    }
}

/* ---- the blitter's command lists, 16-bit words in bus order ---- */

static u32 scene_list;
static u32 heavy_list;

static volatile u16 *put_upload(volatile u16 *w, u16 const *words, u32 dx, u32 dy, u32 width, u32 height)
{
    u32 i;
    w[0] = 0x2000;
    w[1] = w[2] = w[3] = 0;
    w[4] = (u16)dx;
    w[5] = (u16)dy;
    w[6] = (u16)(width - 1);
    w[7] = (u16)(height - 1);
    w += 8;
    for (i = 0; i < width * height; ++i)
        w[i] = words ? words[i] : (u16)(0x8000 | (i & 0x7fff));
    return w + width * height;
}

/* A draw at neutral tint (32, 32, 32); blended: modes s 0, d 5 at alpha 16. */
static volatile u16 *put_draw(volatile u16 *w, u16 flags, int blend, u32 sx, u32 sy, u32 dx, u32 dy, u32 width,
                              u32 height)
{
    w[0] = (u16)(0x1000 | flags | (blend ? 0x0205 : 0));
    w[1] = blend ? (u16)((16 << 11) | (16 << 3)) : (u16)((31 << 11) | (31 << 3));
    w[2] = (u16)sx;
    w[3] = (u16)sy;
    w[4] = (u16)dx;
    w[5] = (u16)dy;
    w[6] = (u16)(width - 1);
    w[7] = (u16)(height - 1);
    w[8] = 32 << 2;
    w[9] = (u16)((32 << 10) | (32 << 2));
    return w + 10;
}

static void build_lists(u32 base)
{
    volatile u16 *w = (volatile u16 *)base;
    u32 i;
    scene_list = base;
    for (i = 0; i < sizeof(scene_commands) / sizeof(scene_commands[0]); ++i)
    {
        struct scene_command const *c = &scene_commands[i];
        if (c->kind == 2)
            w = put_upload(w, c->words, c->dx, c->dy, SCENE_SPRITE_W, SCENE_SPRITE_H);
        else if (c->kind == 0xc)
        {
            w[0] = 0xc000;
            w[1] = c->flags;
            w += 2;
        }
        else
            w = put_draw(w, c->flags, 0, c->sx, c->sy, c->dx, c->dy, SCENE_SPRITE_W, SCENE_SPRITE_H);
    }
    *w = 0x0000;

    /* The benchmark's frame: one 320 x 240 upload, then 300 blended 32 x 32 sprites from it. */
    heavy_list = base + HEAVY_OFFSET;
    w = (volatile u16 *)heavy_list;
    w = put_upload(w, 0, 0, 1000, 320, 240);
    for (i = 0; i < HEAVY_SPRITES; ++i)
        w = put_draw(w, 0, 1, (i * 8u) & 0xff, 1000 + ((i * 4u) & 0x7f), (i * 13u) & 0xff, (i * 7u) & 0xbf, 32, 32);
    *w = 0x0000;
}

static void run_list(u32 list)
{
    REG32(BLITTER_SCROLL0_X) = SCENE_SCROLL0_X;
    REG32(BLITTER_SCROLL0_Y) = SCENE_SCROLL0_Y;
    REG32(BLITTER_SCROLL1_X) = SCENE_SCROLL1_X;
    REG32(BLITTER_SCROLL1_Y) = SCENE_SCROLL1_Y;
    REG32(BLITTER_ADDR) = list;
    REG32(BLITTER_EXEC) = 1;
    while (!(REG32(BLITTER_STATUS) & BLITTER_IDLE))
        ;
}

static void startup(void)
{
    u32 date, time, wday, word3;
    u32 i;

    /* A soft reset keeps main RAM: the mailbox starts over. */
    for (i = 0; i < MAILBOX_SIZE; i += 4)
        REG32(MAILBOX_BASE + i) = 0;
    MB(magic) = 0x4356314bu; /* "CV1K" */
    MB(idle_word) = (u32)&idle_word[0];
    /* IRQ2 at level 15 first, so that every VBLANK counts. */
    REG16(IPRC) = 0x0f00;

    /* Clock, then EEPROM word 3 := old + 1. */
    read_clock(&date, &time, &wday);
    MB(clock1_date) = date;
    MB(clock1_time) = time;
    MB(clock1_wday) = wday;
    word3 = rtc_read(0xa, 3u << 1, 12, 16);
    MB(eeprom_word3) = word3;
    rtc_write(0x2, 3u << 1, 12, (word3 + 1) & 0xffff, 16);

    /* Flash: ID, page 0, then page 7 as the last run left it, then this run's pattern. */
    REG8(FLASH_ENABLE) = 1;
    MB(flash_id) = flash_id();
    flash_read_page(0);
    MB(page0_crc) = crc32(page_buffer, FLASH_PAGE_SIZE);
    flash_read_page(7);
    MB(page7_crc) = crc32(page_buffer, FLASH_PAGE_SIZE);
    for (i = 0; i < FLASH_PAGE_SIZE; ++i)
        page_buffer[i] = (u8)((i * 7u + 3u) ^ (i >> 8));
    flash_program_page(7);

    send_firmware();

    /* Phrase 0 at unity gain, all to output 1, played once. */
    ymz_write(0x01, 0x80);
    ymz_write(0x02, 0x10);
    ymz_write(0x40, 0x00);
    ymz_write(0x41, 0x80);
    ymz_write(0x42, 16);
    ymz_write(0x43, 2);

    /* Writes at offsets no port decodes. */
    REG8(FLASH_STRAY) = 0x12;
    REG8(RTC_STRAY) = 0x34;

    /* RAM above 8 MB: there on the 16 MB board only. */
    REG32(0x0c900000u) = 0x16161616u;
    MB(ram_16mb) = REG32(0x0c900000u) == 0x16161616u;
    build_lists(MB_VALUE(ram_16mb) ? LIST_16MB : LIST_8MB);

    MB(startup_done) = 1;
}

/* Once, after VBLANK 600. The date is never 0 once read. */
static void second_clock_read(void)
{
    u32 date, time, wday;
    if (MB_VALUE(clock2_date) != 0 || MB_VALUE(vblanks) < VBLANK_SECOND_CLOCK)
        return;
    read_clock(&date, &time, &wday);
    MB(clock2_date) = date;
    MB(clock2_time) = time;
    MB(clock2_wday) = wday;
}

static void frame(void)
{
    MB(port_c) = REG8(PCDR);
    MB(port_d) = REG8(PDDR);
    MB(port_f) = REG8(PFDR);
    MB(port_l) = REG8(PLDR);
    MB(dsw) = REG32(BLITTER_DSW);
    run_list((MB_VALUE(dsw) & DSW_HEAVY) ? heavy_list : scene_list);
    second_clock_read();
    MB(frames) = MB(frames) + 1;
}

int main(void)
{
    startup();
    for (;;)
    {
        idle_wait(idle_word[0]);
        frame();
    }
    return 0;
}
