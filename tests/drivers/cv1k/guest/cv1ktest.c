/* The homebrew CV1000 program: it drives every part of the board once at start-up (clock and
   EEPROM, serial flash, FPGA firmware, a YMZ770 phrase, the two stray writes, RAM above 8 MB),
   then every frame copies the input ports to the mailbox and waits for the next VBLANK in its
   idle loop. No division and no struct copies: those would call libgcc. */
#include "mailbox.h"

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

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
#define BLITTER_DSW 0x18000050u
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

/* A firmware stream whose byte sum is 3. */
static void send_firmware(void)
{
    static u8 const stream[] = {0x01, 0x00, 0x02, 0x00};
    u32 i;
    for (i = 0; i < sizeof(stream); ++i)
        REG8(PJDR) = stream[i];
}

static void startup(void)
{
    u32 date, time, wday, word3;
    u32 i;

    MB(magic) = 0x4356314bu; /* "CV1K" */
    MB(idle_word) = (u32)&idle_word[0];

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

    /* IRQ2 at level 15. */
    REG16(IPRC) = 0x0f00;
    MB(startup_done) = 1;
}

/* Once, after VBLANK 600. The date is never 0 once read. gcc 12 -O2 for SH drops a test of
   this volatile word against 0 and branches on a stale T bit, so the value goes through an empty
   asm first. */
static void second_clock_read(void)
{
    u32 date, time, wday;
    u32 done = MB(clock2_date);
    __asm__ volatile("" : "+r"(done));
    if (done != 0 || MB(vblanks) < VBLANK_SECOND_CLOCK)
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
